/*
 * Carries one request to the NAS and brings one reply back, on a connection that is opened for
 * that exchange and closed after it. The setters only store values; RunProtocol reads them when it
 * creates the channel, moves it to TLS if asked, sends the header and the request, and reads past
 * keep-alives to the reply. A reply that refuses the request still counts as received, and
 * CheckReplyError turns it into an error. TestConnection goes its own way, with single-byte
 * section ids in place of streamed objects and without the TLS step. The header and section
 * helpers return raw channel codes, which their callers map to the client's error and message; the
 * exchange methods return 0 or -1.
 */
#include "lib/protocol/proto-ui/larkspan.h"

#include <chrono>

#include "lib/channel/proxy-channel.h"
#include "lib/channel/tunnel-channel.h"
#include "lib/log.h"
#include "lib/platform/socket.h"
#include "lib/protocol/proto-common.h"
#include "lib/protocol/protocol-builder.h"
#include "lib/protocol/reply-bounds.h"
#include "lib/protocol/stream.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/error-codes/server-codes.h"

namespace {

constexpr const char* kLog = "proto_ui_debug";
// Applies to direct connections only; the proxy and tunnel channels are created without it.
constexpr size_t kChannelCapacity = 81920;
constexpr uint8_t kRequestVersion = 70;
constexpr uint32_t kDefaultPort = 6690;
constexpr uint32_t kDefaultTimeoutSeconds = 10;
// The longest text accepted in a section of the connection test. The receive buffer is one byte
// larger, for the closing zero.
constexpr size_t kMaxSectionText = 1023;
// What one reply (keep-alives included) may make us hold: a listing page of
// 200 entries or a file's versions take well under a megabyte; past these a
// server only fills our memory.
constexpr uint64_t kMaxReplyBytes = uint64_t{64} << 20;
// 1,048,576 values, a bound beside the one in bytes, because many tiny values cost more memory
// than their size on the wire suggests.
constexpr uint32_t kMaxReplyValues = 1u << 20;

}  // namespace

Larkspan::Larkspan() { Clear(); }

// Takes nothing from its source: the new client has the defaults, with no address, user or
// session, and must be set up again.
Larkspan::Larkspan(const Larkspan& /*other*/) { Clear(); }

Larkspan::~Larkspan() { Clear(); }

// Sets the defaults for the constructors as well as resetting a used client. A new field needs a
// line here, or it would keep its old value over a Clear.
void Larkspan::Clear() {
  m_session.clear();
  m_user.clear();
  m_password.clear();
  m_otp.clear();
  m_channel.reset();
  // By default the channel is encrypted but the certificate is not verified. With the empty
  // signature set below, this leads RunEncryptProtocol to accept the certificate on first use.
  m_ssl_encrypt_channel = true;
  m_ssl_verify_server = false;
  m_ssl_server_hostname.clear();
  m_ssl_orig_signature.clear();
  m_ssl_current_signature.clear();
  m_ssl_orig_certificate_hash.clear();
  m_ssl_current_certificate_hash.clear();
  m_ssl_current_certificate_subject.clear();
  m_timeout = kDefaultTimeoutSeconds;
  m_ip.clear();
  m_port = kDefaultPort;
  server_version = 0;
  m_proxy.reset();
  m_tunnel.reset();
  // Only the pointer is dropped; the flag is not freed here.
  m_abort_flag = nullptr;
  ClearError();
}

// Leaves a stored session alone. While there is one, AppendAuthInfo sends it and ignores what is
// set here.
void Larkspan::SetUser(const std::string& user, const std::string& password, const std::string& otp) {
  m_user = user;
  m_password = password;
  m_otp = otp;
}

// Keeps a copy, so the caller's object need not live on. A later call replaces the copy, and only
// Clear goes back to no proxy.
void Larkspan::SetProxy(const ProxyInfo& proxy) { m_proxy = std::make_unique<ProxyInfo>(proxy); }
void Larkspan::SetTunnel(const TunnelInfo& tunnel) { m_tunnel = std::make_unique<TunnelInfo>(tunnel); }

// The signature and hash given here are the expected ones. What the server really presented is
// kept in the separate "current" fields, which RunEncryptProtocol fills, so a connection never
// changes the pin by itself. The values take effect with the next exchange.
void Larkspan::SetSSL(bool encrypt_channel, bool verify_server, const std::string& server_hostname,
                      const std::string& signature, const std::string& certificate_hash) {
  m_ssl_encrypt_channel = encrypt_channel;
  m_ssl_verify_server = verify_server;
  m_ssl_server_hostname = server_hostname;
  m_ssl_orig_signature = signature;
  m_ssl_orig_certificate_hash = certificate_hash;
}

void Larkspan::SetServer(const std::string& address, uint32_t port) {
  m_ip = address;
  m_port = port;
}

// The leading :: is needed: without it the method would find its own name and call itself without
// end.
bool Larkspan::IsServerVersionTooOld(int build) { return ::IsServerVersionTooOld(build); }

// --- Errors ---

void Larkspan::ClearError() {
  m_error = ERROR_OK;
  m_error_message.clear();
}

// ERROR_OK drops the message too, so a cleared error never keeps an old text.
void Larkspan::SetError(Error error, const std::string& message) {
  if (error == ERROR_OK) {
    ClearError();
    return;
  }
  m_error = error;
  m_error_message = message;
}

// Maps a channel code to the client's error. The codes without a case of their own, a timeout
// among them, become ERROR_CHANNEL_IO, so only the message tells them apart.
void Larkspan::SetChannelError(int code, const std::string& message) {
  switch (code) {
    case 0: ClearError(); return;
    case ERR_SSL_VERIFY_FAIL: m_error = ERROR_CHANNEL_SSL_VERIFY; break;
    case ERR_SSL_CHANGE: m_error = ERROR_CHANNEL_SSL_CHANGE; break;
    case ERR_PROTO: m_error = ERROR_PROTOCOL_MISMATCH; break;
    default: m_error = ERROR_CHANNEL_IO; break;
  }
  m_error_message = message;
}

// The counterpart for the codes of PStream. Take care to use the mapper that fits the call:
// ERR_INPUT, for instance, blames the request and becomes ERROR_INVALID_ARGUMENT, which the
// channel mapper would not do.
void Larkspan::SetStreamError(int code, const std::string& message) {
  switch (code) {
    case 0: ClearError(); return;
    case PStream::ERR_INPUT: m_error = ERROR_INVALID_ARGUMENT; break;
    case PStream::ERR_STREAM: m_error = ERROR_PROTOCOL_MISMATCH; break;
    default: m_error = ERROR_CHANNEL_IO; break;
  }
  m_error_message = message;
}

void Larkspan::SetProtocolError(unsigned code, const std::string& reason) {
  // A refusal is a failure even when the server gives it code 0: report it
  // as a server error so the caller sees the reason.
  Error e;
  // The top four of the low sixteen bits name the family of a code: 0x2013, for example, is looked
  // up as 0x2000. This first step gives a general error, so that a code without a case below still
  // tells the caller its area.
  switch (code & 0xF000) {
    case SPROTO_ERR_USER: e = ERROR_USER; break;
    case SPROTO_ERR_SESSION: e = ERROR_SESSION; break;
    case SPROTO_ERR_VIEW: e = ERROR_VIEW; break;
    case SPROTO_ERR_VERSION: e = ERROR_PROTOCOL; break;
    default: e = ERROR_SERVER; break;
  }
  // The exact code comes second and overrides the family's error where there is a closer match.
  // The default must stay empty, or it would undo the first step.
  switch (code) {
    case SPROTO_ERR_USER_DISABLE: e = ERROR_USER_DISABLED; break;
    case SPROTO_ERR_USER_BHM_DISABLE: e = ERROR_USER_BHM_DISABLED; break;
    case SPROTO_ERR_USER_HOME_DISABLE: e = ERROR_USER_HOME_DISABLED; break;
    case SPROTO_ERR_USER_PASSWD: e = ERROR_USER_PASSWORD; break;
    case SPROTO_ERR_USER_ADMIN_REQUIRED: e = ERROR_USER_ADMIN_REQUIRED; break;
    case SPROTO_ERR_USER_MAX_TRIES: e = ERROR_USER_MAX_TRIES; break;
    case SPROTO_ERR_USER_EXPIRED: e = ERROR_USER_EXPIRED; break;
    case SPROTO_ERR_USER_OTP_REQUIRED: e = ERROR_USER_OTP_REQUIRED; break;
    case SPROTO_ERR_USER_OTP_INVALID: e = ERROR_USER_OTP_INVALID; break;
    case SPROTO_ERR_USER_OTP_ENFORCED: e = ERROR_USER_OTP_ENFORCED; break;
    case SPROTO_ERR_USER_PASSWD_EXPIRED: e = ERROR_USER_PASSWORD_EXPIRED; break;
    case SPROTO_ERR_USER_NO_PRIVILEGE: e = ERROR_USER_NO_PRIVILEGE; break;
    case SPROTO_ERR_USER_SERVICE_UNAVAILABLE: e = ERROR_USER_INFO_UNAVAIL; break;
    case SPROTO_ERR_SESSION_MISS: e = ERROR_SESSION_INVALID; break;
    case SPROTO_ERR_INVALID_VIEW_ID: case SPROTO_ERR_VIEW_HAS_MOUNT_POINT: case SPROTO_ERR_VIEW_MISMATCH: e = ERROR_VIEW_INVALID; break;
    case SPROTO_ERR_ACCESS_DENY: e = ERROR_VIEW_ACCESS_DENIED; break;
    case SPROTO_ERR_VIEW_INVALID_PATH: e = ERROR_VIEW_INVALID_PATH; break;
    case SPROTO_ERR_READ_ONLY: e = ERROR_VIEW_READ_ONLY; break;
    case SPROTO_ERR_QUOTA: e = ERROR_QUOTA; break;
    case SPROTO_ERR_DISKFULL: e = ERROR_DISKFULL; break;
    case SPROTO_ERR_SHARE_QUOTA_FULL: e = ERROR_SHARE_QUOTA; break;
    case SPROTO_ERR_VERSION_TOO_LOW: e = ERROR_PROTOCOL_VERSION_TOO_LOW; break;
    case SPROTO_ERR_VERSION_TOO_HIGH: e = ERROR_PROTOCOL_VERSION_TOO_HIGH; break;
    case SPROTO_ERR_CONFLICT: e = ERROR_CONFLICT; break;
    case SPROTO_ERR_INTERNAL: e = ERROR_SERVER_INTERNAL; break;
    case SPROTO_ERR_UPLOAD_NO_ACCESS: e = ERROR_NO_UPLOAD_ACCESS; break;
    case SPROTO_ERR_UPLOAD_NO_PERMISSION: e = ERROR_NO_UPLOAD_PERM; break;
    case SPROTO_ERR_CONNECTION_IP_NOT_ALLOW: e = ERROR_CHANNEL_IP_NOT_ALLOWED; break;
    default: break;
  }
  m_error = e;
  m_error_message = "protocol error, reason = '" + reason + "'";
}

// The presence of "error" alone decides, so a refusal with code 0 fails as well. A return of 0
// leaves the error state as it is and does not clear it.
int Larkspan::CheckReplyError(const PObject& reply) {
  if (!reply.hasMember("error")) return 0;
  SetProtocolError(reply["error"]["code"].asUInt32(), reply["error"]["reason"].asString().str());
  return -1;
}

// --- Channel and exchange ---

std::unique_ptr<Channel> Larkspan::CreateChannel() const {
  std::unique_ptr<Channel> channel;
  // The case with both must be tested first: either single test would also match it and leave out
  // the other half of the route.
  if (m_proxy && m_tunnel) {
    channel = std::make_unique<ProxyTunnelChannel>(*m_proxy, *m_tunnel);
  } else if (m_proxy) {
    channel = std::make_unique<ProxyChannel>(*m_proxy);
  } else if (m_tunnel) {
    channel = std::make_unique<TunnelChannel>(*m_tunnel);
  } else {
    channel = std::make_unique<Channel>(kChannelCapacity);
  }
  // The relay service decides where a tunnel goes, so the tunnel
  // endpoint's certificate is always checked against the trusted CA file.
  if (m_tunnel) channel->SetAllowUntrust(false);
  // A timeout of 0 means that none is set, and the channel keeps its own default.
  if (m_timeout != 0) channel->SetTimeout(m_timeout);
  // The channel gets the pointer itself, so the flag must stay alive for as long as a request
  // runs.
  if (m_abort_flag != nullptr) channel->SetFlag(m_abort_flag);
  return channel;
}

std::string Larkspan::ConnectAddress() const {
  // With a proxy the address is passed on as given and not looked up here. A colon marks an IPv6
  // literal, which an IPv4 lookup cannot take. A tunnel alone does not prevent the lookup.
  if (m_proxy || m_ip.find(':') != std::string::npos) return m_ip;
  std::string address;
  if (platform::sockets::ResolveIPv4(m_ip, &address) != 0) return m_ip;  // the open then reports it
  return address;
}

// A session takes the place of the user's credentials, so the password is not sent along with it.
// The one-time code is left out when empty, while the user name and password are written even when
// they are empty.
void Larkspan::AppendAuthInfo(PObject& request) const {
  if (!m_session.empty()) {
    request["session"] = m_session;
    return;
  }
  request["username"] = m_user;
  request["password"] = m_password;
  if (!m_otp.empty()) request["otp"] = m_otp;
}

// Writes eight bytes: four of magic, one of version, one of command and two of length. RecvHeader
// reads the same fields in the same order, so the two must change together. The first failure ends
// the header and its raw code is returned for the caller to map.
int Larkspan::SendHeader(Channel& channel, uint8_t version, uint8_t command) {
  int rc = channel.WriteInt32(PROTO_MAGIC);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "SendHeader: Failed to write magic\n");
    return rc;
  }
  if ((rc = channel.WriteByte(version)) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "SendHeader: Failed to write version (%u)\n", version);
    return rc;
  }
  if ((rc = channel.WriteByte(command)) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "SendHeader: Failed to write command (%u)\n", command);
    return rc;
  }
  // The length is zero even when a request follows, as the request travels as a stream after the
  // header and is not counted here.
  if ((rc = channel.WriteInt16(0)) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "SendHeader: Failed to write payload length\n");
    return rc;
  }
  return 0;
}

// Asks in plain form for encryption, waits for the answer and only then starts TLS on the same
// connection. Both sides have to switch at the same point, so nothing else may be sent or read in
// between. On failure it sets the error itself and returns -1.
int Larkspan::RunEncryptProtocol(Channel& channel) {
  ProtocolFactory factory;
  factory.SetVersionBuilderNumber(server_version);
  PObject request;
  factory.BuildProtocol("encrypt_channel", request);

  // Both branches set both values, so the result does not depend on what the channel was given
  // before. The host name is of use only when the certificate is verified and is emptied
  // otherwise.
  if (m_ssl_verify_server) {
    channel.SetAllowUntrust(false);
    channel.SetSSLHostname(ustring(m_ssl_server_hostname));
  } else {
    channel.SetAllowUntrust(true);
    channel.SetSSLHostname(ustring(""));
  }
  channel.SetSSLSignature(ustring(m_ssl_orig_signature));
  channel.SetSSLCertificateHash(ustring(m_ssl_orig_certificate_hash));
  // Without verification and without a pin the certificate is taken as
  // the server presents it; its signature is kept for the caller to pin.
  // A pin, once stored, is always checked.
  channel.SetTrustOnFirstUse(!m_ssl_verify_server && m_ssl_orig_signature.empty());

  // Has the same header form as an ordinary request; only the command tells the server that a
  // switch to TLS is wanted.
  int rc = SendHeader(channel, kRequestVersion, SCMD_REQUEST_SSL_2);
  if (rc != 0) {
    SetChannelError(rc, "channel error while sending encrypt_channel header");
    return -1;
  }
  {
    PStream stream;
    if ((rc = stream.Send(channel, request)) != 0) {
      SetStreamError(rc, "stream error while sending encrypt_channel request");
      return -1;
    }
  }
  {
    PStream stream;
    PObject reply;
    if ((rc = stream.Recv(channel, reply)) != 0) {
      SetStreamError(rc, "stream error while receiving encrypt_channel response");
      return -1;
    }
  }
  rc = channel.ConvertToSSLChannel(false);
  // The certificate details are read before the result is tested. When the handshake fails, say
  // because the signature no longer matches the pin, the caller can still see what the server
  // presented. Checking rc first would leave the values of an earlier connection in place.
  ustring signature;
  (void)channel.GetPeerSSLSignature(&signature);
  m_ssl_current_signature = signature.str();
  ustring certificate_hash;
  (void)channel.GetPeerSSLCertificateHash(&certificate_hash);
  m_ssl_current_certificate_hash = certificate_hash.str();
  ustring subject;
  (void)channel.GetPeerSSLCertificateSubject(&subject);
  m_ssl_current_certificate_subject = subject.str();
  if (rc != 0) {
    SetChannelError(rc, "channel error while converting SSL channel");
    return -1;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "channel is encrypted using SSL\n");
  return 0;
}

// Returns 0 when a final reply has arrived, which says nothing about whether the server granted
// the request; the caller has to look at that with CheckReplyError. On -1 the error is set and
// reply is as the caller passed it.
int Larkspan::RunProtocol(uint8_t command, const PObject& request, PObject& reply) {
  m_channel = CreateChannel();
  const std::string action = request["_action"].asString().str();
  LK_LOG(Logger::L_DEBUG, kLog, "start %s protocol\n", action.c_str());
  // The loop body runs once. A break from any step leads to the single exit below, where the
  // channel is closed, and result stays -1 unless the last step is reached.
  int result = -1;
  do {
    int rc = m_channel->Open(ConnectAddress().c_str(), static_cast<int>(m_port));
    if (rc != 0) {
      SetChannelError(rc, "channel error while connecting to server");
      break;
    }
    // Without this option the exchange may be slower but still works, so a failure is only logged.
    if ((rc = m_channel->SetTcpNoDelay(true)) != 0) {
      LK_LOG(Logger::L_WARNING, kLog, "Failed to set tcp nodelay (code: %d)\n", rc);
    }
    // Comes before the request is sent, because that may hold the password or the session. The
    // method has already set the error, so there is none to set here.
    if (m_ssl_encrypt_channel && RunEncryptProtocol(*m_channel) != 0) break;
    if ((rc = SendHeader(*m_channel, kRequestVersion, command)) != 0) {
      SetChannelError(rc, "channel error while sending header");
      break;
    }
    {
      PStream stream;
      if ((rc = stream.Send(*m_channel, request)) != 0) {
        SetStreamError(rc, "stream error while sending request");
        break;
      }
    }
    // Each message is read on its own, so that a keep-alive's "type" never
    // lingers into a final reply that has no "type" of its own.
    // Keep-alives tell that the server still works on the request, not
    // that it ever answers: the whole wait for one reply is bounded, in
    // time and in their number, and they carry no files.
    bool got_reply = false;
    // The limits cover the whole wait for one reply, not each message, so the reader is made once,
    // outside the loop. Making it anew for each keep-alive would start the counting over.
    ReplyBounds bounds;
    bounds.max_bytes = kMaxReplyBytes;
    bounds.max_values = kMaxReplyValues;
    bounds.max_keep_alives = kMaxKeepAlives;
    bounds.max_wait = std::chrono::seconds(MaxReplyWaitSeconds());
    PStream stream;
    stream.SetDefaultRecvLocation(ustring(m_receive_location));
    ReplyReader reader(stream, bounds);
    for (;;) {
      PObject message;
      rc = reader.Recv(*m_channel, message);
      if (rc != 0) {
        (void)DropFilesOutside(message, FileMembers());
        SetStreamError(rc, "stream error while receiving response");
        break;
      }
      // Read-only lookup: a reply without "type" must not gain one here.
      const PObject& seen = message;
      if (seen["type"].asString() == ustring("keep_alive")) {
        LK_LOG(Logger::L_DEBUG, kLog, "Get channel keepalive message.\n");
        // The reader counts the keep-alive against the limits and returns nonzero when the wait
        // must end. ERR_TIMEOUT means that the limits are used up; any other code is reported as a
        // breach of the protocol.
        if (const int kept = reader.TakeKeepAlive(message, kLog); kept != 0) {
          if (kept == ERR_TIMEOUT) {
            SetChannelError(ERR_TIMEOUT, "no reply after the server's keep-alives");
          } else {
            SetChannelError(ERR_PROTO, "a keep-alive with files");
          }
          break;
        }
        continue;
      }
      // Hands the reply over without copying it. This is the only place that touches the caller's
      // object.
      reply.swap(message);
      got_reply = true;
      break;
    }
    if (!got_reply) break;
    LK_LOG(Logger::L_DEBUG, kLog, "end %s protocol\n", action.c_str());
    result = 0;
  } while (false);
  // Success and failure both pass here, so no connection stays open between requests and the next
  // one starts with a new channel.
  m_channel.reset();
  return result;
}

// --- Connection test ---

int Larkspan::RecvHeader(Channel& channel, uint8_t& version, uint8_t& command, bool* foreign) {
  // Cleared first, so the caller never reads an old value. It becomes true only after four bytes
  // have arrived and differ from the magic; a connection that breaks off earlier is an ordinary
  // channel error.
  if (foreign != nullptr) *foreign = false;
  uint32_t magic = 0;
  uint16_t length = 0;
  int rc = channel.ReadInt32(&magic);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to recv header magic\n");
    return rc;
  }
  // The first four bytes tell whether the peer speaks this protocol at
  // all; the rest of the header need not come from one that does not.
  if (magic != PROTO_MAGIC) {
    LK_LOG(Logger::L_ERR, kLog, "invalid header\n");
    if (foreign != nullptr) *foreign = true;
    return ERR_PROTO;
  }
  if ((rc = channel.ReadByte(&version)) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to recv header version\n");
    return rc;
  }
  if ((rc = channel.ReadByte(&command)) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to recv header command\n");
    return rc;
  }
  // The length is not used, but its two bytes must be taken off the channel, or the first section
  // would be read from the wrong place.
  if ((rc = channel.ReadInt16(&length)) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to recv header length\n");
    return rc;
  }
  return 0;
}

namespace {

// Takes one byte off the channel and compares it with the expected id. A wrong id is not put back,
// so after ERR_PROTO the position is lost and the exchange has to be given up.
int RecvSectionId(Channel& channel, uint8_t id) {
  uint8_t got = 0;
  const int rc = channel.ReadByte(&got);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to recv section\n");
    return rc;
  }
  if (got != id) {
    LK_LOG(Logger::L_ERR, kLog, "invalid section (expect %u, but get %u)\n", id, got);
    return ERR_PROTO;
  }
  return 0;
}

}  // namespace

// The type of the caller's variable selects the overload and with it the number of bytes read
// after the id: one here, four for uint32_t, and a length with text for std::string. A variable of
// the wrong type would swallow part of the next section.
int Larkspan::RecvSection(Channel& channel, uint8_t id, uint8_t& value) {
  int rc = RecvSectionId(channel, id);
  if (rc != 0) return rc;
  if ((rc = channel.ReadByte(&value)) != 0) LK_LOG(Logger::L_ERR, kLog, "failed to recv section value\n");
  return rc;
}

int Larkspan::RecvSection(Channel& channel, uint8_t id, uint32_t& value) {
  int rc = RecvSectionId(channel, id);
  if (rc != 0) return rc;
  if ((rc = channel.ReadInt32(&value)) != 0) LK_LOG(Logger::L_ERR, kLog, "failed to recv section value\n");
  return rc;
}

int Larkspan::RecvSection(Channel& channel, uint8_t id, std::string& value) {
  int rc = RecvSectionId(channel, id);
  if (rc != 0) return rc;
  uint16_t length = 0;
  if ((rc = channel.ReadInt16(&length)) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to recv value length\n");
    return rc;
  }
  // The length field can say up to 65535, so it must be checked before reading into the fixed
  // buffer. At the limit of 1023 the closing zero goes into the last of the 1024 bytes.
  if (length > kMaxSectionText) {
    LK_LOG(Logger::L_ERR, kLog, "invalid value length\n");
    return ERR_PROTO;
  }
  char buffer[kMaxSectionText + 1];
  if ((rc = channel.Read(buffer, length)) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to recv value data\n");
    return rc;
  }
  buffer[length] = '\0';
  // All bytes of the section have been consumed even if the text is shorter: five bytes "ab",
  // zero, "cd" give the value "ab", and the next section still starts at the right place.
  value = buffer;  // up to the first zero byte
  return 0;
}

// Asks the server for its protocol version and ids without credentials, so it can run before any
// sign-in. The sections come in a fixed order and are read one after the other; the first that
// fails ends the test with -1 and an error.
int Larkspan::TestConnection(unsigned& proto_version, std::string& database_id, std::string& server_id) {
  if (m_ip.empty()) {
    SetError(ERROR_INVALID_ARGUMENT, "missing server ip address");
    return -1;
  }
  m_channel = CreateChannel();
  int result = -1;
  do {
    int rc = m_channel->Open(ConnectAddress().c_str(), static_cast<int>(m_port));
    if (rc != 0) {
      LK_LOG(Logger::L_ERR, kLog, "failed to connect to server at %s:%u\n", m_ip.c_str(), m_port);
      SetChannelError(rc, "channel error while connecting to server");
      break;
    }
    if ((rc = SendHeader(*m_channel, kRequestVersion, SCMD_TEST_CONN)) != 0) {
      SetChannelError(rc, "chennal error while sending test header");
      break;
    }
    // Nothing follows the header, so it has to be pushed out now. If it stayed in the write
    // buffer, the server would wait for the request while this side waits for the answer.
    if ((rc = m_channel->FlushWrite(0)) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "flushwrite\n");
      SetChannelError(rc, "chennal error while sending test header");
      break;
    }
    uint8_t version = 0, command = 0;
    bool foreign = false;
    if ((rc = RecvHeader(*m_channel, version, command, &foreign)) != 0) {
      // Must be looked at before the code is mapped: RecvHeader returns ERR_PROTO for a foreign
      // peer, which SetChannelError would report as a plain protocol mismatch.
      if (foreign) {
        SetError(ERROR_PROTOCOL_FOREIGN_PEER, "the peer does not speak this protocol");
      } else {
        SetChannelError(rc, "chennal error while receiving test header");
      }
      break;
    }
    if (command != SCMD_TEST_CONN) {
      LK_LOG(Logger::L_ERR, kLog, "invalid header command, expect %u but get %u\n", unsigned{SCMD_TEST_CONN},
             unsigned{command});
      SetError(ERROR_PROTOCOL_MISMATCH, "invalid test response");
      break;
    }
    uint8_t res = 0;
    if ((rc = RecvSection(*m_channel, SPROTO_ID_RES, res)) != 0) {
      SetChannelError(rc, "channel error while receiving response section");
      break;
    }
    if (res != SPROTO_RES_OK) {
      LK_LOG(Logger::L_ERR, kLog, "error response code: %u\n", unsigned{res});
      SetError(ERROR_SERVER_INTERNAL, "server error during test connection");
      break;
    }
    // The version handed to the caller comes from this section, not from the version byte in the
    // reply's header.
    uint8_t version_byte = 0;
    if ((rc = RecvSection(*m_channel, SPROTO_ID_PROTO_VERSION, version_byte)) != 0) {
      SetChannelError(rc, "channel error while receiving protocol version section");
      break;
    }
    // Held in local variables until the last section has been read.
    std::string db, id;
    if ((rc = RecvSection(*m_channel, SPROTO_ID_SERIAL_NUMBER, db)) != 0) {
      SetChannelError(rc, "channel error while receiving database id section");
      break;
    }
    if ((rc = RecvSection(*m_channel, SPROTO_ID_SERVER_ID, id)) != 0) {
      SetChannelError(rc, "channel error while receiving server id section");
      break;
    }
    // The three outputs are set together, after everything has succeeded, so a failed test leaves
    // the caller's earlier values whole and never a mix of two servers.
    proto_version = version_byte;
    database_id = db;
    server_id = id;
    ClearError();
    result = 0;
  } while (false);
  m_channel.reset();
  return result;
}
