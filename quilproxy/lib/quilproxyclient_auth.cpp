// Authentication handlers: none, Basic, NTLMv1, NTLMv2.
#include "quilproxy/lib/quilproxyclient_auth.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "quilproxy/lib/quilproxyclient_http.h"
#include "quilproxy/lib/quilproxyclient_log.h"
#include "quilproxy/lib/quilproxyclient_ntlm.h"

using NetFd = platform::sockets::Handle;
namespace Ntlm = QuilProxy::Ntlm;

namespace {

constexpr QUIL_PROXY_AUTH_CONTROL kAuthTable[] = {
    {PROXY_NO_AUTH, "NO Auth", QUILProxyClientHandleNoAuth},
    {PROXY_BASIC_AUTH, "BASIC Auth", QUILProxyClientHandleBASICAuth},
    {PROXY_NTLM_AUTH, "NTLMv1 Auth", QUILProxyClientHandleNTLMv1Auth},
    {PROXY_NTLMv2_AUTH, "NTLMv2 Auth", QUILProxyClientHandleNTLMv2Auth},
};

// The scheme token of a Proxy-Authenticate value: up to the first blank.
std::string SchemeOf(const std::string& value) { return value.substr(0, value.find(' ')); }

unsigned OfferedSchemes(const ProxyHttpHeaderList& headers) {
  unsigned offered = 0;
  for (const PROXY_HTTP_HEADER_ENTRY* e =
           QUILProxyClientHttpHdrListGetNextEntryByKey(headers, "Proxy-Authenticate", nullptr);
       e != nullptr; e = QUILProxyClientHttpHdrListGetNextEntryByKey(headers, "Proxy-Authenticate", e)) {
    const std::string scheme = SchemeOf(e->szValue);
    if (QUILProxyEqualsNoCase(scheme, "Basic")) offered |= kProxyOffersBasic;
    if (QUILProxyEqualsNoCase(scheme, "NTLM")) offered |= kProxyOffersNtlm;
  }
  return offered;
}

// Reads off the body of a reply that is not the proxy's 2xx to CONNECT (a
// 2xx has no body: what follows is already the target's data).
void DiscardBody(NetFd socket, int code, const ProxyHttpHeaderList& headers) {
  if (code >= 200 && code < 300) return;
  std::string value;
  if (QUILProxyClientHttpHdrListGetValByKey(headers, "Content-Length", &value)) {
    char* end = nullptr;
    const long length = std::strtol(value.c_str(), &end, 10);
    if (end != value.c_str() && length > 0) {
      (void)QUILProxyClientClearHttpContentByLength(socket, length, kProxyIoTimeoutSeconds);
    }
  } else if (QUILProxyClientHttpHdrListGetValByKey(headers, "Content-Type", &value)) {
    (void)QUILProxyClientClearHttpContentByLength(socket, 0, kProxyIoTimeoutSeconds);
  }
}

bool CheckCredentials(const QUIL_PROXY_AUTH_DATA* cred, const PROXY_TARGET_INFO* target) {
  if (cred == nullptr || target == nullptr || target->szTargetAddress == nullptr ||
      target->szTargetAddress[0] == '\0') {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Invalid parameter\n");
    return false;
  }
  if (cred->szUserName == nullptr || cred->szUserName[0] == '\0') {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Need specified user name\n");
    return false;
  }
  if (cred->szUserPasswd == nullptr || cred->szDomainName == nullptr || cred->szHostName == nullptr) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Need specified password\n");
    return false;
  }
  return true;
}

// Sends the header block followed by "Proxy-Authorization: <scheme> <value>".
// The log shows the block only. 0, -4 when too long, -1 when sending failed.
int SendWithAuthorization(NetFd socket, const std::string& block, const char* scheme, const std::string& value) {
  std::string request = block;
  request += "Proxy-Authorization: ";
  request += scheme;
  request += ' ';
  request += value;
  request += "\r\n\r\n";
  if (request.size() >= kProxyAuthRequestBytes) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Request too long for the proxy buffer\n");
    std::fill(request.begin(), request.end(), '\0');
    return -4;
  }
  QUILPROXY_LOG_INFO(QUILPROXY_SRC_AUTH, "pkt buf = '%s'\n\n", block.c_str());
  const int rc = QUILProxyClientPacketSend(socket, request.data(), request.size(), kProxyIoTimeoutSeconds);
  std::fill(request.begin(), request.end(), '\0');
  return rc < 0 ? -1 : 0;
}

// Reads the reply to the authenticate message: 0 for 200, -2 otherwise.
int ReadPhase2Reply(NetFd socket) {
  const int code = QUILProxyGetHttpResponseCode(socket);
  if (code < 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Get http response code failed, %d\n", code);
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "handle pahse 2 http auth failed\n");
    return -2;
  }
  QUILPROXY_LOG_INFO(QUILPROXY_SRC_AUTH, "Response code = %d\n", code);
  ProxyHttpHeaderList headers;
  if (QUILProxyClientParseHttpHeader(socket, &headers) != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Pasing http header failed\n");
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "handle pahse 2 http auth failed\n");
    return -2;
  }
  DiscardBody(socket, code, headers);
  QUILProxyClientHttpHdrListFree(&headers);
  if (code == 200) {
    QUILPROXY_LOG_INFO(QUILPROXY_SRC_AUTH, "Connection establish OK\n");
    return 0;
  }
  if (code == 407) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "phase 2 transaction failed\n");
  } else {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Unhandled response code: %d\n", code);
  }
  QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "handle pahse 2 http auth failed\n");
  return -2;
}

// Answers the NTLM challenge of a 407 reply. 0, -2, -3, -4 or -5.
int AnswerNtlmChallenge(NetFd socket, const ProxyHttpHeaderList& headers, const PROXY_TARGET_INFO* target,
                        const QUIL_PROXY_AUTH_DATA* cred) {
  const PROXY_HTTP_HEADER_ENTRY* found = nullptr;
  for (const PROXY_HTTP_HEADER_ENTRY* e =
           QUILProxyClientHttpHdrListGetNextEntryByKey(headers, "Proxy-Authenticate", nullptr);
       e != nullptr; e = QUILProxyClientHttpHdrListGetNextEntryByKey(headers, "Proxy-Authenticate", e)) {
    if (e->szValue.size() > 5 && QUILProxyEqualsNoCase(e->szValue.substr(0, 5), "NTLM ")) {
      found = e;
      break;
    }
  }
  if (found == nullptr) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "No NTLM Proxy-Authenticate, NTLM not supported?\n");
    return -3;
  }
  std::string text = found->szValue.substr(5);
  QUILProxyClientStrimWhiteSpace(&text);
  std::vector<uint8_t> decoded;
  if (!Ntlm::FromBase64(text, &decoded)) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Decode challenge from base64 failed\n");
    return -4;
  }
  Ntlm::Challenge challenge;
  if (Ntlm::ParseChallenge(decoded.data(), decoded.size(), &challenge) != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Proxy server returning invalid challenge!\n");
    return -5;
  }
  QUILPROXY_LOG_INFO(QUILPROXY_SRC_AUTH, "challenge len = %d\n", static_cast<int>(challenge.length));
  QUILPROXY_LOG_INFO(QUILPROXY_SRC_AUTH, "target_info_len = %d, target_info_offset = %d\n",
                     challenge.target_info_len, challenge.target_info_offset);
  QUILPROXY_LOG_INFO(QUILPROXY_SRC_AUTH, "target_name_len = %d, target_name_offset = %d\n",
                     challenge.target_name_len, challenge.target_name_offset);
  if (cred->hashntlm2 && challenge.target_info.empty()) {
    QUILPROXY_LOG_WARN(QUILPROXY_SRC_AUTH, "Target info not found\n");
  }
  Ntlm::ClientNonce nonce;
  if (cred->hashntlm2 && !Ntlm::MakeClientNonce(&nonce)) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "create ntlm2 response failed\n");
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "create type 3 message failed\n");
    return -4;
  }
  std::vector<uint8_t> type3;
  const char* failed_step = nullptr;
  if (Ntlm::BuildAuthenticateMessage(*cred, challenge, nonce, &type3, &failed_step) != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "%s", failed_step != nullptr ? failed_step : "");
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "create type 3 message failed\n");
    return -4;
  }
  const std::string encoded = Ntlm::ToBase64(type3.data(), type3.size());
  if (encoded.empty()) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Encode type3 to base64 failed\n");
    return -4;
  }
  std::string block;
  if (!QUILProxyBuildConnectHeader(target, &block)) return -4;
  if (SendWithAuthorization(socket, block, "NTLM", encoded) != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "send fail\n");
    return -4;
  }
  return ReadPhase2Reply(socket);
}

int HandleNtlm(NetFd socket, const QUIL_PROXY_AUTH_DATA* cred_in, const PROXY_TARGET_INFO* target,
               unsigned* offered, bool v2) {
  if (!CheckCredentials(cred_in, target)) return -6;
  QUIL_PROXY_AUTH_DATA cred = *cred_in;
  cred.hashntlm2 = v2 ? 1 : 0;
  cred.hashnt = v2 ? 0 : 1;
  cred.hashlm = v2 ? 0 : 1;
  std::vector<uint8_t> type1;
  const int built = Ntlm::BuildNegotiateMessage(cred, &type1);
  if (built == -1) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Unknown auth op\n");
    return -1;
  }
  std::string block;
  if (built != 0 || !QUILProxyBuildConnectHeader(target, &block)) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Create NTLM header failed\n");
    return -1;
  }
  if (SendWithAuthorization(socket, block, "NTLM", Ntlm::ToBase64(type1.data(), type1.size())) != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Send failed\n");
    return -1;
  }
  if (QUILProxyClientHandleHttpResponse(socket, v2 ? PROXY_NTLMv2_AUTH : PROXY_NTLM_AUTH, target, &cred,
                                        offered) != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Handle http response failed\n");
    return -2;
  }
  return 0;
}

}  // namespace

bool QUILProxyBuildConnectHeader(const PROXY_TARGET_INFO* target, std::string* out) {
  if (target == nullptr || target->szTargetAddress == nullptr) return false;
  char buf[kProxyRequestBytes];
  const int n = std::snprintf(buf, sizeof buf,
                              "CONNECT %s:%d HTTP/1.1\r\nProxy-Connection: Keep-Alive\r\nHost: %s:%d\r\n"
                              "Content-Length: 0\r\n",
                              target->szTargetAddress, target->TargetPort, target->szTargetAddress,
                              target->TargetPort);
  // Room is kept for the closing empty line; a longer target is refused
  // rather than sent cut.
  if (n < 0 || static_cast<size_t>(n) + 2 >= sizeof buf) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Target too long for the request buffer\n");
    return false;
  }
  out->assign(buf, static_cast<size_t>(n));
  return true;
}

const QUIL_PROXY_AUTH_CONTROL* QUILProxyFindAuthControl(int type) {
  for (const QUIL_PROXY_AUTH_CONTROL& row : kAuthTable) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

int QUILProxyClientHandleHttpResponse(NetFd socket, PROXY_AUTH_TYPE scheme, const PROXY_TARGET_INFO* target,
                                      const QUIL_PROXY_AUTH_DATA* cred, unsigned* offered) {
  if (cred == nullptr && scheme != PROXY_NO_AUTH) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Invalid Parameter\n");
    return -6;
  }
  if (target == nullptr || target->szTargetAddress == nullptr) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Invalid parameter\n");
    return -6;
  }
  const int code = QUILProxyGetHttpResponseCode(socket);
  if (code < 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Get http response code failed, %d\n", code);
    return -1;
  }
  QUILPROXY_LOG_INFO(QUILPROXY_SRC_AUTH, "Response code = %d\n", code);
  ProxyHttpHeaderList headers;
  if (QUILProxyClientParseHttpHeader(socket, &headers) != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Pasing http header failed\n");
    QUILProxyClientHttpHdrListFree(&headers);
    return -1;
  }
  DiscardBody(socket, code, headers);
  int rc = 0;
  if (code == 200) {
    QUILPROXY_LOG_INFO(QUILPROXY_SRC_AUTH, "Connection establish OK\n");
  } else if (code != 407) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Unhandled response code: %d\n", code);
    rc = -5;
  } else {
    if (offered != nullptr) *offered = OfferedSchemes(headers);
    if (scheme == PROXY_NO_AUTH) {
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Peer proxy server need authentication\n");
      rc = -3;
    } else if (scheme == PROXY_BASIC_AUTH) {
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Basic proxy auth failed, Not support basic auth?\n");
      rc = -3;
    } else if (AnswerNtlmChallenge(socket, headers, target, cred) != 0) {
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "NTLM auth failed\n");
      rc = -2;
    }
  }
  QUILProxyClientHttpHdrListFree(&headers);
  return rc;
}

int QUILProxyClientHandleNoAuth(NetFd socket, const QUIL_PROXY_AUTH_DATA* /*cred*/,
                                const PROXY_TARGET_INFO* target, unsigned* offered) {
  std::string block;
  if (!QUILProxyBuildConnectHeader(target, &block)) return -6;
  block += "\r\n";
  QUILPROXY_LOG_INFO(QUILPROXY_SRC_AUTH, "pkt buf = '%s'\n\n", block.c_str());
  if (QUILProxyClientPacketSend(socket, block.data(), block.size(), kProxyIoTimeoutSeconds) != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Send failed\n");
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Send proxy connect request failed\n");
    return -1;
  }
  const int rc = QUILProxyClientHandleHttpResponse(socket, PROXY_NO_AUTH, target, nullptr, offered);
  if (rc != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Hanlde http response failed\n");
    return -1;
  }
  return 0;
}

int QUILProxyClientHandleBASICAuth(NetFd socket, const QUIL_PROXY_AUTH_DATA* cred,
                                   const PROXY_TARGET_INFO* target, unsigned* offered) {
  if (!CheckCredentials(cred, target)) return -6;
  std::string block;
  if (!QUILProxyBuildConnectHeader(target, &block)) return -6;
  std::string plain = std::string(cred->szUserName) + ":" + cred->szUserPasswd;
  std::string encoded =
      QuilProxy::Ntlm::ToBase64(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
  std::fill(plain.begin(), plain.end(), '\0');
  const int sent = SendWithAuthorization(socket, block, "Basic", encoded);
  std::fill(encoded.begin(), encoded.end(), '\0');
  if (sent != 0) {
    if (sent == -4) {
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Compute basic auth data failed\n");
    } else {
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Send failed\n");
    }
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Send basic req failed\n");
    return -1;
  }
  if (QUILProxyClientHandleHttpResponse(socket, PROXY_BASIC_AUTH, target, cred, offered) != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_AUTH, "Handle http response failed\n");
    return -2;
  }
  return 0;
}

int QUILProxyClientHandleNTLMv1Auth(NetFd socket, const QUIL_PROXY_AUTH_DATA* cred,
                                    const PROXY_TARGET_INFO* target, unsigned* offered) {
  return HandleNtlm(socket, cred, target, offered, /*v2=*/false);
}

int QUILProxyClientHandleNTLMv2Auth(NetFd socket, const QUIL_PROXY_AUTH_DATA* cred,
                                    const PROXY_TARGET_INFO* target, unsigned* offered) {
  return HandleNtlm(socket, cred, target, offered, /*v2=*/true);
}
