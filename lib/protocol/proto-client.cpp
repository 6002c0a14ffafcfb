// Request runner, argument checks, TLS requests, channel choice and the
// server error-code map.
#include "lib/protocol/proto-client.h"

#include <cstring>

#include "lib/channel/proxy-channel.h"
#include "lib/channel/tunnel-channel.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/proto-common.h"
#include "lib/protocol/protocol-builder.h"
#include "lib/protocol/secret-keys.h"

namespace {

constexpr const char* kLog = "proto_client_debug";
// Tag for the two TLS requests; the other functions log under kLog.
constexpr const char* kLogCommon = "proto_common_debug";
constexpr size_t kChannelCapacity = 81920;
constexpr uint8_t kCommandDownload = 24;   // SCMD_EVT_SEND_2
constexpr uint8_t kCommandShareLink = 29;  // SCMD_SHARE_LINK

// Masks in place and recursively, so it may only run on a copy. Null members and empty texts stay
// as they are, which lets a log show that no secret was given. Any other value under a secret key
// becomes the mask text, so a list [1, 2] there vanishes whole.
void MaskSecrets(PObject& value) {
  // The type test has to come first: the non-const asMap() and asArray() would replace a value of
  // another type by an empty container.
  if (value.isMap()) {
    for (auto& [key, member] : value.asMap()) {
      // A secret sent as a number, a list or a map is masked whole as well:
      // the sender's type does not make it any less secret.
      const bool empty_text = member.isString() && member.asStringRef().empty();
      if (IsProtocolSecretKey(std::string_view(key.c_str_utf8(), key.length())) && !member.isNull() &&
          !empty_text) {
        member = kProtocolSecretMask;
      } else {
        MaskSecrets(member);
      }
    }
  } else if (value.isArray()) {
    // Elements have no key of their own, so a secret in a list is masked only when a map inside
    // the list names it.
    for (PObject& element : value.asArray()) MaskSecrets(element);
  }
}

// Tests presence only: a null or empty member counts. A request that is not a map has no members
// and so no authentication.
bool HasAuthentication(const PObject& request) {
  return request.hasMember("session") || (request.hasMember("username") && request.hasMember("password"));
}

}  // namespace

// The copy is deep, so masking never reaches the request that is sent or the reply handed to the
// caller.
PObject ProtoMaskedCopy(const PObject& value) {
  PObject copy = value;
  MaskSecrets(copy);
  return copy;
}

// Returns a temporary; a pointer from its c_str_utf8() is good only within the same log call.
ustring ProtoMaskedText(const PObject& value) { return ProtoMaskedCopy(value).toString(); }

// Writes the header, then the request, then reads until a message arrives that is not a
// keep-alive. A return of 0 means that a reply was received, not that the server agreed: a reply
// with an "error" member also gives 0, and the caller has to look.
int RunProtocol(Channel& channel, PStream& stream, uint8_t command, const PObject& request, PObject& reply,
                const ReplyBounds& bounds) {
  const int header = ProtoWriteHeader(channel, 0, command);
  if (header < 0) {
    LK_LOG(Logger::L_ERR, kLog, "RunProtocol: %s\n", ErrorCodeText(header));
    return header;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "<<< %s\n", ProtoMaskedText(request).c_str_utf8());
  int rc = stream.Send(channel, request);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "RunProtocol: stream: Error code %d\n", rc);
    // The stream's own code goes to the log only; the caller gets ERR_IO for any failed send.
    return ERR_IO;
  }
  // One reader serves the whole wait, so the bounds are given once per exchange and not anew after
  // each keep-alive.
  ReplyReader reader(stream, bounds);
  for (;;) {
    // Each message is read into a fresh value: a keep-alive's members never
    // merge into the reply, nor its "type" into a reply without one.
    PObject message;
    rc = reader.Recv(channel, message);
    if (rc < 0) {
      LK_LOG(Logger::L_ERR, kLog, "RunProtocol: stream: Error code %d\n", rc);
      // Whatever was read before the failure replaces the caller's reply, so the return code must
      // be checked before the reply is used.
      reply = std::move(message);
      return ReplyReader::CodeOfStreamError(rc);
    }
    // Read through a const reference: the non-const operator would add a null "type" to the reply,
    // or turn a reply that is not a map into one.
    const PObject& seen = message;
    if (seen["type"].asString() == "keep_alive") {
      LK_LOG(Logger::L_DEBUG, kLog, "Get channel keepalive message.\n");
      // A non-zero result ends the exchange with that code, and the caller's reply is left
      // untouched.
      if (const int kept = reader.TakeKeepAlive(message, kLog); kept != 0) return kept;
      continue;
    }
    reply = std::move(message);
    LK_LOG(Logger::L_DEBUG, kLog, ">>> %s\n", ProtoMaskedText(reply).c_str_utf8());
    return 0;
  }
}

// The checks run before anything is written, so a return of -1 leaves the channel unused. A
// missing view_id is only logged and the request still goes out.
int ProtoDownload(Channel& channel, PStream& stream, const PObject& request, PObject& reply,
                  const ReplyBounds& bounds) {
  if (!HasAuthentication(request)) {
    LK_LOG(Logger::L_ERR, kLog, "ProtoDownload: miss auth information.\n");
    return -1;
  }
  if (!request.hasMember("target_sync_id")) {
    LK_LOG(Logger::L_ERR, kLog, "ProtoDonwload: missing target_sync_id.\n");
    return -1;
  }
  if (!request.hasMember("view_id")) {
    LK_LOG(Logger::L_ERR, kLog, "ProtoDownload: miss view_id.\n");
  }
  return RunProtocol(channel, stream, kCommandDownload, request, reply, bounds);
}

// Uses the same command byte as ProtoDownload, so on the wire the two differ only in the members
// of the request. All three ids are required here, and authentication is not checked.
int ProtoRestore(Channel& channel, PStream& stream, const PObject& request, PObject& reply,
                 const ReplyBounds& bounds) {
  if (!request.hasMember("sync_id") || !request.hasMember("node_id") || !request.hasMember("view_id")) {
    LK_LOG(Logger::L_ERR, kLog, "ProtoRestore: miss argument.\n");
    return -1;
  }
  return RunProtocol(channel, stream, kCommandDownload, request, reply, bounds);
}

int ProtoShareLink(Channel& channel, PStream& stream, const PObject& request, PObject& reply,
                   const ReplyBounds& bounds) {
  if (!HasAuthentication(request)) {
    LK_LOG(Logger::L_ERR, kLog, "ProtoDownlaod: miss auth information \n");
  }
  if (!request.hasMember("view_id")) {
    LK_LOG(Logger::L_ERR, kLog, "ProtoShareLink: miss view_id\n");
  }
  return RunProtocol(channel, stream, kCommandShareLink, request, reply, bounds);
}

// Sends a header with no body and reads no answer. The first flush empties the channel of earlier
// output; the last one pushes the header out, so that it is not still waiting in the buffer when
// the caller goes on.
int ProtoWriteSSLServiceRequest(Channel& channel) {
  int rc = channel.FlushWrite(0);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLogCommon, "ProtoWriteSSLServiceRequest: PreFlush Failed to send data. %s\n",
           ErrorCodeText(rc));
    return rc;
  }
  rc = ProtoWriteHeader(channel, 0, SCMD_REQUEST_SSL);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLogCommon, "ProtoWriteSSLServiceRequest: Failed to request ssl channel. %s\n",
           ErrorCodeText(rc));
    return rc;
  }
  rc = channel.FlushWrite(0);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLogCommon, "ProtoWriteSSLServiceRequest: Failed to send data. %s\n", ErrorCodeText(rc));
    return rc;
  }
  return 0;
}

// Unlike the request above, this one carries a body and waits for an answer. It reads exactly one
// message and does not skip keep-alives. 0 means that the reply had no "error" member.
int ProtoWriteSSLServiceRequest2(Channel& channel, const SSLServiceReq& request_data,
                                 const ConnectionInfo& connection) {
  ProtocolFactory factory;
  factory.SetVersionBuilderNumber(connection.version_info.build_number);
  PObject request;
  factory.BuildProtocol("encrypt_channel", request);
  // Inserted if the builder left no such member. The reference stays valid while members are added
  // to the request.
  PObject& ver = request["proto_ver"];
  ver["major"] = request_data.proto_ver.major;
  ver["minor"] = request_data.proto_ver.minor;
  ver["build"] = request_data.proto_ver.build;
  request["ssl_option"] = request_data.ssl_option;

  const int header = ProtoWriteHeader(channel, 0, SCMD_REQUEST_SSL_2);
  if (header < 0) {
    LK_LOG(Logger::L_ERR, kLogCommon, "RunProtocol: %s\n", ErrorCodeText(header));
    return header;
  }
  LK_LOG(Logger::L_DEBUG, kLogCommon, "<<< %s\n", ProtoMaskedText(request).c_str_utf8());
  PStream stream;
  PObject reply;
  int rc = stream.Send(channel, request);
  // Receives only after a send that returned 0, so the one check below covers both steps.
  if (rc == 0) rc = stream.Recv(channel, reply);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLogCommon, "RunProtocol: stream: Error code %d\n", rc);
    return ERR_IO;
  }
  if (reply.hasMember("error")) {
    // An error without a numeric code reads as 0 and ends in ERR_SYS.
    switch (reply["error"]["code"].asUInt8()) {
      case 2: return ERR_SERVER;
      case 10: return ERR_VERSION;
      default: return ERR_SYS;
    }
  }
  return 0;
}

// Picks the channel class from the proxy and tunnel settings. use_ssl appears only in the log
// lines: the same class is created either way, and no TLS is set up here.
std::unique_ptr<Channel> CreateChannelByConnectionType(const ProxyInfo& proxy, const TunnelInfo& tunnel,
                                                       bool use_ssl) {
  // A proxy that is switched on but has no address counts as off, so the choice falls to the
  // tunnel or the plain channel.
  const bool use_proxy = proxy.use_proxy && !proxy.proxy_ip.empty();
  const int ssl = use_ssl ? 1 : 0;
  // Has to be tested first, since either single check below would also match and drop the other
  // hop.
  if (use_proxy && tunnel.use_tunnel) {
    LK_LOG(Logger::L_DEBUG, kLog, "CreateChannelByConnectionType: Using ProxyTunnelChannel, use ssl %d\n", ssl);
    return std::make_unique<ProxyTunnelChannel>(proxy, tunnel);
  }
  if (use_proxy) {
    LK_LOG(Logger::L_DEBUG, kLog, "CreateChannelByConnectionType: Using ProxyChannel, use ssl %d\n", ssl);
    return std::make_unique<ProxyChannel>(proxy);
  }
  if (tunnel.use_tunnel) {
    LK_LOG(Logger::L_DEBUG, kLog, "CreateChannelByConnectionType: Using TunnelChannel, use ssl %d\n", ssl);
    return std::make_unique<TunnelChannel>(tunnel);
  }
  LK_LOG(Logger::L_DEBUG, kLog, "CreateChannelByConnectionType: Using Channel, use ssl %d\n", ssl);
  return std::make_unique<Channel>(kChannelCapacity);
}

// Codes with a meaning of their own are matched first; the rest are judged by group. Some results
// merge several codes, so the caller cannot recover the server's code from the return value.
int ProtoResp2ErrorCode(unsigned code) {
  switch (code) {
    case SPROTO_ERR_USER_BHM_DISABLE:
    case SPROTO_ERR_USER_EXPIRED: return ERR_BHMDISABLE;
    case SPROTO_ERR_USER_HOME_DISABLE: return ERR_USER_HOME_DISABLED;
    case SPROTO_ERR_USER_NO_PRIVILEGE: return ERR_USER_NO_PRIVILEGE;
    case SPROTO_ERR_USER_SERVICE_UNAVAILABLE: return ERR_USER_INFO_UNAVAILABLE;
    case SPROTO_ERR_SESSION_WIPE: return ERR_AUTH_WIPE;
    case SPROTO_ERR_ACCESS_DENY: return ERR_PERMISS;
    case SPROTO_ERR_VIEW_INVALID_PATH:
      LK_LOG(Logger::L_CRIT, kLog, "Server error(invalid path in view): %u\n", code);
      return ERR_VIEW_PATH;
    case SPROTO_ERR_READ_ONLY: return ERR_PERMISS_READ_ONLY;
    case SPROTO_ERR_NOT_MOUNTED: return ERR_NOT_MOUNTED;
    case SPROTO_ERR_QUOTA: return ERR_QUOTA;
    case SPROTO_ERR_DISKFULL: return ERR_DISKFULL;
    case SPROTO_ERR_SHARE_QUOTA_FULL: return ERR_SHARE_QUOTA_FULL;
    case SPROTO_ERR_INTERNAL_PATH_NOT_FOUND:
    case SPROTO_ERR_DOWNLOAD_NOFILE: return ERR_QUERY_PATH_NOT_FOUND;
    case SPROTO_ERR_CONNECTION_IP_NOT_ALLOW: return ERR_IP_NOT_ALLOW;
    default: break;
  }
  // Bits 12 to 15 are the group: 0x3012, if no case above names it, gives 3 and so ERR_VIEW.
  // Higher bits are ignored, so 0x13012 lands in the same group.
  switch ((code >> 12) & 0xF) {
    case 1:
    case 2: return ERR_AUTH;
    case 3: return ERR_VIEW;
    case 5: return ERR_VERSION;
    case 8:
    case 9:
    case 10:
    case 13: return ERR_INT;
    default: return ERR_SYS;  // groups 0, 4, 6, 7, 11, 12 and the unnamed 14, 15
  }
}
