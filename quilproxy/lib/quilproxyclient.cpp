// ProxyClient, the function interface and the automatic mode.
//
// Automatic mode asks the proxy first without credentials. A 200 ends it; a
// 407 names the schemes the proxy accepts, and only those are tried, each on
// a fresh connection, strongest first (NTLMv2, NTLMv1, then Basic). So no
// password goes to a proxy in a scheme it did not ask for, and Basic, which
// shows the password to anyone on the path, is tried last.
#include "quilproxy/lib/quilproxyclient.h"

#include <cerrno>
#include <atomic>
#include <cstdio>
#include <string>

#include "quilproxy/lib/quilproxyclient_auth.h"
#include "quilproxy/lib/quilproxyclient_http.h"
#include "quilproxy/lib/quilproxyclient_log.h"

using NetFd = platform::sockets::Handle;

namespace {

// Set once before use (see the header); read by every message.
std::atomic<QUILProxyLogCallback> g_log_callback{nullptr};

constexpr int64_t kConnectWaitStepUs = 800000;   // ProxyClient connect waits
constexpr int kConnectTimeoutSeconds = 10;
constexpr int64_t kTunnelOpenWaitUs = 2000000;   // function interface waits
constexpr int kTunnelOpenMaxWaits = 6;

QUIL_PROXY_AUTH_DATA CredentialsFrom(const PROXY_AUTH_INFO* auth) {
  QUIL_PROXY_AUTH_DATA cred;
  if (auth != nullptr) {
    cred.szUserName = auth->szUserName;
    cred.szUserPasswd = auth->szUserPasswd;
    cred.szDomainName = auth->szUserDomain;
    cred.szHostName = auth->szUserHost;
  }
  return cred;
}

// The schemes to try after a 407 to the plain request, strongest first.
template <typename Attempt>
int RunAutoSchemes(unsigned offered, Attempt attempt) {
  static constexpr struct {
    unsigned needs;
    PROXY_AUTH_TYPE type;
  } kOrder[] = {
      {kProxyOffersNtlm, PROXY_NTLMv2_AUTH},
      {kProxyOffersNtlm, PROXY_NTLM_AUTH},
      {kProxyOffersBasic, PROXY_BASIC_AUTH},
  };
  for (const auto& step : kOrder) {
    if ((offered & step.needs) == 0) continue;
    if (attempt(step.type)) return step.type;
  }
  return -1;
}

}  // namespace

void QUILProxyInitLogger(QUILProxyLogCallback callback) { g_log_callback.store(callback); }

void QUILProxyLogMessage(int level, const char* format, ...) {
  const QUILProxyLogCallback cb = g_log_callback.load();
  if (cb == nullptr) return;
  va_list args;
  va_start(args, format);
  cb(level, "proxy_debug", format, args);
  va_end(args);
}

NetFd QUILProxyConnect(const char* host, uint16_t port) {
  if (host == nullptr || host[0] == '\0') {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Bad parameter\n");
    return -1;
  }
  const NetFd fd = platform::sockets::CreateTcp(platform::sockets::Family::kIPv4);
  if (fd < 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Create proxy socket fail, fd = %d\n", fd);
    return -1;
  }
  QUILPROXY_LOG_INFO(QUILPROXY_SRC_CPP, "Connect to proxy server '%s:%d'\n", host, port);
  auto fail = [&](int code) -> NetFd {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Connect failed:%s\n", platform::ErrorText(code).c_str());
    platform::sockets::Close(fd);
    return -1;
  };
  std::string address;
  if (const int rc = platform::sockets::ResolveIPv4(host, &address); rc != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Proxy server could not be resolved.\n");
    return fail(rc);
  }
  int rc = platform::sockets::SetLinger(fd, true, 1);
  if (rc == 0) rc = platform::sockets::SetNonBlocking(fd, true);
  if (rc == 0) rc = platform::sockets::SetNoDelay(fd, true);
  if (rc != 0) return fail(rc);
  const int started = platform::sockets::ConnectStart(fd, address, port);
  if (started == 0) return fd;
  if (started < 0) return fail(started);
  for (int wait = 1; wait <= kTunnelOpenMaxWaits; ++wait) {
    const int w = platform::sockets::WaitWritable(fd, kTunnelOpenWaitUs);
    if (w < 0) {
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Select fail:%s\n", platform::ErrorText(w).c_str());
      return fail(w);
    }
    if (w == 0) {
      QUILPROXY_LOG_WARN(QUILPROXY_SRC_CPP, "Socket connect timeout\n");
      continue;
    }
    const int err = platform::sockets::PendingError(fd);
    if (err == 0) {
      QUILPROXY_LOG_INFO(QUILPROXY_SRC_CPP, "Connect success\n");
      return fd;
    }
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Error in connection() %d - %s\n", -err,
                      platform::ErrorText(err).c_str());
    return fail(err);
  }
  QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "connect retry %d times and fail\n", kTunnelOpenMaxWaits);
  return fail(-ETIMEDOUT);
}

namespace {

// One attempt of the function interface: a socket, or a negative code.
NetFd TunnelOpenAttempt(const PROXY_SERVER_INFO* server, const PROXY_TARGET_INFO* target,
                        const QUIL_PROXY_AUTH_DATA* cred, PROXY_AUTH_TYPE type, unsigned* offered) {
  const NetFd fd = QUILProxyConnect(server->szProxyAddress, server->ProxyPort);
  if (fd < 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Connect to proxy server phase1 failed\n");
    return -1;
  }
  const QUIL_PROXY_AUTH_CONTROL* row = QUILProxyFindAuthControl(type);
  if (row == nullptr) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "auth not support\n");
    platform::sockets::Close(fd);
    return -3;
  }
  if (row->auth_cb(fd, cred, target, offered) < 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "authentication for (%d) fail\n", type);
    platform::sockets::Close(fd);
    return -2;
  }
  return fd;
}

}  // namespace

NetFd QUILProxyTunnelOpen(const PROXY_SERVER_INFO* server, const PROXY_TARGET_INFO* target,
                          const PROXY_AUTH_INFO* auth) {
  if (server == nullptr || target == nullptr || server->szProxyAddress == nullptr ||
      server->szProxyAddress[0] == '\0' || target->szTargetAddress == nullptr ||
      target->szTargetAddress[0] == '\0') {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Bad parameter\n");
    return -6;
  }
  if (auth == nullptr || auth->szUserName == nullptr || auth->szUserPasswd == nullptr ||
      auth->szUserDomain == nullptr || auth->szUserHost == nullptr) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Bad parameter\n");
    return -6;
  }
  QUILPROXY_LOG_INFO(QUILPROXY_SRC_CPP, "UserName:%s\n\n", auth->szUserName);
  QUILPROXY_LOG_INFO(QUILPROXY_SRC_CPP, "Domain:%s\n\n", auth->szUserDomain);
  QUILPROXY_LOG_INFO(QUILPROXY_SRC_CPP, "Host:%s\n\n", auth->szUserHost);
  const QUIL_PROXY_AUTH_DATA cred = CredentialsFrom(auth);
  NetFd fd = -1;
  int last = -2;
  if (auth->AuthType == PROXY_AUTO_AUTH) {
    unsigned offered = 0;
    fd = TunnelOpenAttempt(server, target, &cred, PROXY_NO_AUTH, &offered);
    if (fd < 0) {
      RunAutoSchemes(offered, [&](PROXY_AUTH_TYPE type) {
        const QUIL_PROXY_AUTH_CONTROL* row = QUILProxyFindAuthControl(type);
        QUILPROXY_LOG_INFO(QUILPROXY_SRC_CPP, "Try %s (%d), type = %d...\n", row->auth_str, type, type);
        fd = TunnelOpenAttempt(server, target, &cred, type, nullptr);
        if (fd >= 0) {
          QUILPROXY_LOG_INFO(QUILPROXY_SRC_CPP, "Try %s (%d) success\n", row->auth_str, type);
        } else {
          QUILPROXY_LOG_INFO(QUILPROXY_SRC_CPP, "Try %s (%d) failed\n", row->auth_str, type);
        }
        return fd >= 0;
      });
    }
  } else {
    fd = TunnelOpenAttempt(server, target, &cred, auth->AuthType, nullptr);
    last = fd;
  }
  if (fd < 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "authentication for (%d) fail,ret = %d\n", auth->AuthType, last);
    return -2;
  }
  QUILPROXY_LOG_INFO(QUILPROXY_SRC_CPP, "Connect to proxy server success\n");
  return fd;
}

int QUILProxyOfferedSchemes(const PROXY_SERVER_INFO* server, const PROXY_TARGET_INFO* target, unsigned* offered) {
  if (server == nullptr || target == nullptr || offered == nullptr || server->szProxyAddress == nullptr ||
      server->szProxyAddress[0] == '\0' || target->szTargetAddress == nullptr || target->szTargetAddress[0] == '\0') {
    return -6;
  }
  *offered = 0;
  const QUIL_PROXY_AUTH_DATA no_credentials;
  unsigned named = 0;
  const NetFd fd = TunnelOpenAttempt(server, target, &no_credentials, PROXY_NO_AUTH, &named);
  if (fd >= 0) {
    QUILProxyTunnelClose(fd);
    return 0;
  }
  if (named == 0) return -1;
  *offered = named;
  return 1;
}

void QUILProxyTunnelClose(NetFd socket) {
  if (socket < 0) return;
  if (const int rc = platform::sockets::Shutdown(socket); rc != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "shutdown error: %s\n", platform::ErrorText(rc).c_str());
  }
  platform::sockets::Close(socket);
}

namespace QuilProxy {

ProxyClient::~ProxyClient() { Close(); }

void ProxyClient::SetInfo(const PROXY_SERVER_INFO* server, const PROXY_TARGET_INFO* target,
                          const PROXY_AUTH_INFO* auth) {
  pProxyServerInfo = server;
  pProxyTargetInfo = target;
  pProxyAuthInfo = auth;
  realAuthType = auth != nullptr ? auth->AuthType : PROXY_AUTO_AUTH;
}

NetFd ProxyClient::Handover() {
  const NetFd fd = socket;
  socket = invalid_socket;
  return fd;
}

void ProxyClient::Close() {
  platform::sockets::Close(socket);
  socket = invalid_socket;
}

int ProxyClient::CheckParameters() {
  if (pProxyServerInfo == nullptr) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "proxy not set\n");
    return -1;
  }
  if (pProxyServerInfo->szProxyAddress == nullptr || pProxyServerInfo->szProxyAddress[0] == '\0') {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "proxy ip is not set\n");
    return -1;
  }
  if (pProxyServerInfo->ProxyPort == 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "proxy port is not valid: '%u'\n", pProxyServerInfo->ProxyPort);
    return -1;
  }
  if (pProxyTargetInfo == nullptr) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "target not set\n");
    return -1;
  }
  if (pProxyTargetInfo->szTargetAddress == nullptr || pProxyTargetInfo->szTargetAddress[0] == '\0') {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "target ip is not set\n");
    return -1;
  }
  if (pProxyTargetInfo->TargetPort == 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "target port is not valid: '%u'\n", pProxyTargetInfo->TargetPort);
    return -1;
  }
  return 0;
}

int ProxyClient::CreateSocket() {
  socket = platform::sockets::CreateTcp(platform::sockets::Family::kIPv4);
  if (socket < 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Cannot create proxy socket\n");
  } else if (platform::sockets::SetLinger(socket, true, 1) != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Set linger failed\n");
  } else if (platform::sockets::SetNonBlocking(socket, true) != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Set non-blocking failed\n");
  } else {
    return 0;
  }
  QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Failed to create socket\n");
  Close();
  return -1;
}

int ProxyClient::DoConnect(const char* address, uint16_t port, int timeout_seconds) {
  if (address == nullptr) return -1;
  const int started = platform::sockets::ConnectStart(socket, address, port);
  if (started == 0) return 0;
  if (started < 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Failed to connect '%d'\n", -started);
    return -1;
  }
  int64_t budget_us = static_cast<int64_t>(timeout_seconds) * 1000000;
  for (;;) {
    const int w = platform::sockets::WaitWritable(socket, kConnectWaitStepUs);
    if (w > 0) {
      // Writable also means a refused connect: its pending error tells.
      const int err = platform::sockets::PendingError(socket);
      if (err == 0) return 0;
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Failed to connect '%d'\n", -err);
      return -1;
    }
    if (w < 0) {
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Select failed\n");
      return -1;
    }
    if (budget_us < kConnectWaitStepUs) {
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Select timed out\n");
      return -1;
    }
    budget_us -= kConnectWaitStepUs;
  }
}

int ProxyClient::ConnectToProxy(int timeout_seconds) {
  std::string address;
  const int resolved = platform::sockets::ResolveIPv4(pProxyServerInfo->szProxyAddress, &address);
  if (resolved == -EAFNOSUPPORT) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Failed to resolve proxy\n");
    return -1;
  }
  if (resolved != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "getaddrinfo failed\n");
    return -1;
  }
  if (CreateSocket() != 0) return -1;
  if (DoConnect(address.c_str(), pProxyServerInfo->ProxyPort, timeout_seconds) != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Failed to DoConnect()\n");
    return -1;
  }
  return 0;
}

int ProxyClient::ConnectWith(PROXY_AUTH_TYPE type, unsigned* offered) {
  Close();
  if (ConnectToProxy(kConnectTimeoutSeconds) != 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Failed to establish a connection to proxy\n");
    return -1;
  }
  const QUIL_PROXY_AUTH_DATA cred = CredentialsFrom(pProxyAuthInfo);
  const QUIL_PROXY_AUTH_CONTROL* row = QUILProxyFindAuthControl(type);
  if (row == nullptr) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Invalid auth type: %d\n", type);
    return -1;
  }
  const int rc = row->auth_cb(socket, &cred, pProxyTargetInfo, offered);
  if (rc < 0) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Auth failed; rc='%d'; auth_type = '%d'\n", rc, type);
    return -1;
  }
  used_auth_type_ = type;
  return 0;
}

int ProxyClient::HandleAutoAuth() {
  QUILPROXY_LOG_INFO(QUILPROXY_SRC_CPP, "ProxyClient::HandleAutoAuth entering\n");
  unsigned offered = 0;
  if (ConnectWith(PROXY_NO_AUTH, &offered) == 0) {
    QUILPROXY_LOG_INFO(QUILPROXY_SRC_CPP, "Use proxy auth '%d' as result\n", PROXY_NO_AUTH);
    return 0;
  }
  Close();
  QUILPROXY_LOG_INFO(QUILPROXY_SRC_CPP, "Connect fail for auth type '%d'\n", PROXY_NO_AUTH);
  const int used = RunAutoSchemes(offered, [&](PROXY_AUTH_TYPE type) {
    if (ConnectWith(type, nullptr) == 0) return true;
    QUILPROXY_LOG_INFO(QUILPROXY_SRC_CPP, "Connect fail for auth type '%d'\n", type);
    Close();
    return false;
  });
  if (used < 0) return -1;
  QUILPROXY_LOG_INFO(QUILPROXY_SRC_CPP, "Use proxy auth '%d' as result\n", used);
  return 0;
}

int ProxyClient::Connect() {
  if (CheckParameters() != 0) return -1;
  Close();
  if (realAuthType == PROXY_AUTO_AUTH) return HandleAutoAuth();
  if (realAuthType < PROXY_NO_AUTH || realAuthType > PROXY_NTLMv2_AUTH) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_CPP, "Invalid auth type: %d\n", realAuthType);
    return -1;
  }
  return ConnectWith(realAuthType, nullptr);
}

}  // namespace QuilProxy
