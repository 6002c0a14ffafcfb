/*
 * Carries out one request and reply at a time over a channel borrowed from the connection's pool,
 * turning stream failures into ERR_ codes. Request pops a channel slot, has ReopenChannel open it
 * and run the handshake when it is expired, lets RequestInternal do the exchange, and gives the
 * slot back on success and failure alike. The handshake in Connect goes through the same
 * RequestInternal, so sending, receiving and the sweep for misplaced files have one path. The
 * stream and the channel outlive a request, so their per-request settings are put on before it and
 * taken off after it.
 */
#include "client/core/protocol-client.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "client/core/connection-manager.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/proto-client.h"
#include "lib/protocol/proto-common.h"
#include "lib/protocol/protocol-builder.h"
#include "lib/protocol/reply-bounds.h"
#include "lib/utility-lock.h"

namespace {

constexpr const char* kLog = "proto_client_debug";

// Constant-initialized: no start-up order, and every worker's client
// takes from the same one.
constinit SharedReplyBudget g_engine_reply_budget(ProtocolClient::kSharedReplyBytes);

// Numeric header commands of the actions, for servers below build 3200.
const ProtocolClient::CmdMap& OldCommands() {
  // The four resume actions share one command. The header message still carries "_action", which
  // tells them apart.
  static const ProtocolClient::CmdMap table = {
      {"pull_event", SCMD_EVT_PULL},
      {"upload", SCMD_EVT_RECV_4},
      {"download", SCMD_EVT_SEND_2},
      {"remove", SCMD_EVT_REMOVE},
      {"resume_upload", SCMD_RESUME_TRANSFER},
      {"resume_download", SCMD_RESUME_TRANSFER},
      {"resume_get_token", SCMD_RESUME_TRANSFER},
      {"resume_get_status", SCMD_RESUME_TRANSFER},
      {"connect", SCMD_REQUEST_CONNECT},
      {"test_connection", SCMD_TEST_CONN},
      {"query_user_info", SCMD_LIST_VIEW},
      {"auth", SCMD_AUTH_2},
      {"encrypt_channel", SCMD_REQUEST_SSL_2},
      {"query_server_info", SCMD_QUERY_SERVER_INFO},
      {"list", SCMD_LIST},
      {"list_version", SCMD_LIST_VERSION},
      {"get_link", SCMD_SHARE_LINK},
  };
  return table;
}

// Where the replies of an action that receives files carry them: member
// paths from the message's top, "[]" standing for any element of an array.
const FileMembers& FileMembersOf(const std::string& action) {
  // The tables are static, so the returned references stay valid. An action that is not named here
  // gets the empty list, which makes any file in its reply a stray one. The path "profile_list",
  // "[]", "file" covers the "file" member of profile_list[0], of profile_list[1] and so on.
  static const FileMembers kNone;
  static const FileMembers kDownload = {{"file", "data"}, {"file", "signature"}, {"mac_attribute", "data"}};
  static const FileMembers kProfile = {{"profile_list", "[]", "file"}, {"on_write_profile_list", "[]", "file"}};
  if (action == "download" || action == "resume_download") return kDownload;
  if (action == "get_profile") return kProfile;
  return kNone;
}

// The flag may be set by another thread during a request, hence the atomic load. Relaxed order
// suffices for a bare stop signal, but data written beside the flag must not be taken as visible
// because the flag is. A null pointer counts as not set.
bool FlagSet(const int* flag) { return flag != nullptr && __atomic_load_n(flag, __ATOMIC_RELAXED) != 0; }

// "body-continue" is 1 when another message follows this one and 0 on the last. RecvResponse reads
// the same member to know when a reply ends.
PObject ProtoMember(const char* type, bool body_continue) {
  PObject proto;
  proto["type"] = type;
  proto["body-continue"] = uint64_t{body_continue ? 1u : 0u};
  return proto;
}

}  // namespace

SharedReplyBudget& ProtocolClient::EngineReplyBudget() { return g_engine_reply_budget; }

ProtocolClient::ProtocolClient(PStream* stream, Connection& connection) : stream(stream), connection(connection) {
  // For newer builds the map stays empty, and CommandFor then answers SCMD_REQUEST for every
  // action. The choice rests on the configured build at construction.
  if (connection.getConnectionInfo().version_info.build_number < kFirstBuildWithGenericCommand) {
    old_cmd_map = OldCommands();
  }
}

ProtocolClient::~ProtocolClient() {
  old_cmd_map.clear();
  connection.clear();
}

// The pointer is kept, not the value, so the int must stay alive while requests run. Null switches
// aborting off for both directions.
void ProtocolClient::SetAbortFlag(const int* flag) {
  send_abort_flag = flag;
  recv_abort_flag = flag;
}

// With the old table filled, "list" goes out as SCMD_LIST, while "get_profile", which has no
// entry, still goes out as SCMD_REQUEST.
int ProtocolClient::CommandFor(const std::string& action) const {
  auto it = old_cmd_map.find(action);
  return it == old_cmd_map.end() ? SCMD_REQUEST : it->second;
}

bool ProtocolClient::IsAborted() const { return FlagSet(send_abort_flag) || FlagSet(recv_abort_flag); }

// The abort flags are tested first, because a transfer stopped by them surfaces as some stream
// error. A stream timeout and a broken link both become ERR_IO, the one code for which HandleError
// erases the stored route.
int ProtocolClient::ConvertStreamErrorToErrorCode(int stream_code) const {
  if (IsAborted()) return ERR_INT;
  switch (stream_code) {
    case PStream::ERR_IO:
    case PStream::ERR_TIMEOUT: return ERR_IO;
    case PStream::ERR_DISKFULL: return ERR_LOCAL_DISKFULL;
    case PStream::ERR_FBIG: return ERR_FILE_TOO_BIG;
    default: return ERR_SYS;  // system error, malformed stream, invalid input
  }
}

// The empty body means that no body message is sent. A body in the reply is still read off the
// channel and then dropped.
int ProtocolClient::Request(const PObject& header, PObject& reply_header, int timeout) {
  PObject reply_body;
  return Request(header, PObject(), reply_header, reply_body, timeout);
}

// A result of 0 means only that the exchange completed: an "error" member in the reply is left for
// the caller to look at. On a failure the reply objects may hold what was read up to then.
int ProtocolClient::Request(const PObject& header, const PObject& body, PObject& reply_header, PObject& reply_body,
                            int timeout) {
  // The timeout is later cast to uint32_t, where -1 would turn into 4294967295 seconds, so a
  // negative value ends the process here.
  if (timeout < 0) {
    Logger::LogMsg(Logger::L_EMERG, kLog,
                   "[EMERG] protocol-client(%d): Assertion failed on condition '%s', message: 'Timeout must be "
                   "non-nagtive number'.\n",
                   __LINE__, "timeout >= 0");
    std::abort();
  }
  // From here on the slot is borrowed: every return must come after it has been pushed back, here
  // or in ReopenChannel or HandleError.
  Connection::ChannelStat slot = connection.pop();
  if (slot.isExpired()) {
    // The argument true allows a search for a new route. The second attempt below passes false, so
    // one request searches at most once.
    int rc = ReopenChannel(slot, true);
    if (rc == kRouteStored) {
      // A connection without a known route (a new link, or one reloaded)
      // has just had one found: this request goes on over it, so that the
      // first request of a task does not fail and wait for its retry.
      rc = ERR_IO;
      // The first slot was pushed back before the search, so the new route is loaded into the
      // connection and another slot popped. That slot may already be open, in which case no
      // handshake is needed.
      if (ConnectionManager::getInstance().get(connection.getConnectionInfo().conn_id, connection) == 0) {
        slot = connection.pop();
        rc = slot.isExpired() ? ReopenChannel(slot, false) : 0;
      }
    }
    if (rc < 0) return rc;  // the slot is back already
  }
  Channel& channel = slot.getChannel();
  const int rc = RequestInternal(channel, header, body, reply_header, reply_body, timeout);
  if (rc < 0) return HandleError(slot, rc);
  // The server decides whether the channel is used again: an "alive" of 60 sets an interval of 60
  // seconds, while 0 marks the slot expired, so that whoever pops it next has to reopen it.
  const uint32_t alive = reply_header["alive"].asUInt32();
  if (alive != 0) {
    slot.setAliveInterval(alive);
    Logger::LogMsg(Logger::L_DEBUG, kLog, "[DEBUG] protocol-client(%d): Persistent connection for %u seconds.\n",
                   __LINE__, alive);
  } else {
    slot.setExpired();
    Logger::LogMsg(Logger::L_DEBUG, kLog, "[DEBUG] protocol-client(%d): Close connection.\n", __LINE__);
  }
  connection.push(slot);
  return 0;
}

bool ProtocolClient::ReceivesFiles(const std::string& action) { return !FileMembersOf(action).empty(); }

// Works on a bare channel and leaves the slot alone, since both Request and the handshake call it.
// There is no return between the settings made at the top and their reset at the end; an early one
// would leak this request's limits, timeout and abort flag into the next user of the channel or
// stream.
int ProtocolClient::RequestInternal(Channel& channel, const PObject& header, const PObject& body,
                                    PObject& reply_header, PObject& reply_body, int timeout) {
  // The texts are built only when the line is written: a change page's
  // reply runs to megabytes.
  const bool log_debug = Logger::IsEnabled(Logger::L_DEBUG, kLog);
  if (log_debug) {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "[DEBUG] protocol-client(%d): Send Request header: %s, Request body: %s\n",
                   __LINE__, ProtoMaskedText(header).c_str_utf8(), ProtoMaskedText(body).c_str_utf8());
  }
  const std::string action = header["_action"].asString().str();
  const bool receives_files = ReceivesFiles(action);
  // An action that receives no files gets an empty receive location and a limit of 0 bytes,
  // whatever the client is configured with for downloads.
  stream->SetDefaultRecvLocation(receives_files ? default_receive_location : ustring());
  stream->SetMaxFileBytes(receives_files ? max_file_bytes : 0);
  channel.SetTimeout(static_cast<uint32_t>(timeout));
  channel.SetFlag(const_cast<int*>(send_abort_flag));
  int rc = SendRequest(channel, header, body);
  if (rc == 0) {
    channel.SetFlag(const_cast<int*>(recv_abort_flag));
    // The sink is in place only while the reply is read. It comes off before the error handling,
    // so it cannot be called for a later request.
    stream->SetFileSink(file_sink);
    // Handshake replies arrive before the server has accepted the session, so they get fixed
    // bounds of their own and not the caller's budgets.
    const bool handshake = action == "encrypt_channel" || action == "connect";
    rc = RecvResponse(channel, reply_header, reply_body, timeout,
                      handshake ? kMaxHandshakeReplyBytes : reply_budget_bytes,
                      handshake ? kMaxHandshakeReplyValues : reply_budget_values);
    stream->SetFileSink(nullptr);
    if (rc > 0) rc = 0;
    // Files at members the action does not carry them in are the server's
    // doing: nothing of them stays, and the reply is malformed.
    const FileMembers& allowed = FileMembersOf(action);
    // The sweep also runs after a failed receive, when the reply may be partly read and already
    // have files. Only the header gets reply_target, because RecvResponse starts each header from
    // a copy of it and each body part from an empty value.
    size_t stray = DropFilesOutside(reply_header, allowed, reply_target);
    if (reply_body.isArray()) {
      for (PObject& part : reply_body.asArray()) stray += DropFilesOutside(part, allowed);
    } else {
      stray += DropFilesOutside(reply_body, allowed);
    }
    if (stray != 0) {
      Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] protocol-client(%d): Reply to '%s' carries %zu file(s) where it "
                     "carries none; nothing of them is kept.\n", __LINE__, action.c_str(), stray);
      // An earlier receive error keeps its own code; only an otherwise good reply is turned into
      // ERR_SYS.
      if (rc == 0) rc = ERR_SYS;
    }
    if (const uint64_t refused = stream->GetRefusedFileBytes(); refused != 0) {
      Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] protocol-client(%d): Reply to '%s' brings a file of %llu bytes, "
                     "more than the %llu expected; refused before receiving.\n", __LINE__, action.c_str(),
                     static_cast<unsigned long long>(refused), static_cast<unsigned long long>(max_file_bytes));
    }
  }
  // Back to neutral settings: no receive location, no file limit, the idle timeout. The channel
  // must also let go of the flag pointer, since it can sit in the pool after the flag's owner is
  // gone.
  stream->SetDefaultRecvLocation(ustring());
  stream->SetMaxFileBytes(UINT64_MAX);
  channel.SetTimeout(kIdleChannelTimeoutSeconds);
  channel.SetFlag(nullptr);
  if (log_debug) {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "[DEBUG] protocol-client(%d): Receive response header: %s, body: %s\n",
                   __LINE__, ProtoMaskedText(reply_header).c_str_utf8(), ProtoMaskedText(reply_body).c_str_utf8());
  }
  return rc;
}

// Writes the command header, then the header message, then the body messages if there are any. An
// abort while a message is being sent returns ERR_INT without an error line, as it is no fault of
// the connection.
int ProtocolClient::SendRequest(Channel& channel, const PObject& header, const PObject& body) {
  const int command = CommandFor(header["_action"].asString().str());
  if (int rc = ProtoWriteHeader(channel, 0, static_cast<uint8_t>(command)); rc != 0) {
    Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] protocol-client(%d): Failed to send protocol header. (code: %d)\n",
                   __LINE__, rc);
    return ERR_IO;
  }
  const bool has_body = !body.isEmpty();
  // A copy, because "@proto" is added for the wire and the caller's header has to stay as it was.
  PObject message = header;
  PObject& proto = message["@proto"];
  proto = ProtoMember("header", has_body);
  proto["date"] = static_cast<uint64_t>(std::time(nullptr));
  proto["version"]["major"] = uint64_t{7};
  proto["version"]["minor"] = uint64_t{0};
  // A body follows: the header message leaves with it, in one write.
  if (int rc = has_body ? stream->SendUnflushed(channel, message) : stream->Send(channel, message); rc < 0) {
    rc = ConvertStreamErrorToErrorCode(rc);
    if (rc != ERR_INT) {
      Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] protocol-client(%d): Failed to send message header. (code: %d)\n",
                     __LINE__, rc);
    }
    return rc;
  }
  if (!has_body) return 0;

  // Only the last piece is flushed. For an array of three parts, parts 0 and 1 go out unflushed
  // with "body-continue" 1, and part 2 goes through Send with 0, which pushes the rest out. A last
  // part marked 1 would leave the server waiting for more.
  auto send_part = [&](const PObject& part, bool more) {
    PObject piece = part;
    piece["@proto"] = ProtoMember("body", more);
    int rc = more ? stream->SendUnflushed(channel, piece) : stream->Send(channel, piece);
    if (rc < 0) {
      rc = ConvertStreamErrorToErrorCode(rc);
      if (rc != ERR_INT) {
        Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] protocol-client(%d): Failed to send message body. (code: %d)\n",
                       __LINE__, rc);
      }
    }
    return rc < 0 ? rc : 0;
  };
  if (!body.isArray()) return send_part(body, false);
  const PObject::array_type& parts = body.asArray();
  for (size_t i = 0; i < parts.size(); ++i) {
    if (int rc = send_part(parts[i], i + 1 < parts.size()); rc != 0) return rc;
  }
  return 0;
}

// Reads messages until a header arrives whose type is not "keep_alive", and hands over that header
// with its body. One reader serves the whole loop, so the bounds are set once for the reply and
// not anew for each keep-alive.
int ProtocolClient::RecvResponse(Channel& channel, PObject& reply_header, PObject& reply_body, int timeout,
                                 uint64_t budget_bytes, uint32_t budget_values) {
  ReplyBounds bounds;
  bounds.max_bytes = budget_bytes;
  bounds.max_values = budget_values;
  bounds.max_keep_alives = kMaxKeepAlives;
  bounds.max_wait = ReplyWaitFor(timeout);
  bounds.shared = shared_budget;
  ReplyReader reader(*stream, bounds);
  auto failed = [this](int stream_code) {
    const int rc = ConvertStreamErrorToErrorCode(stream_code);
    if (rc != ERR_INT) {
      Logger::LogMsg(Logger::L_ERR, kLog,
                     "[ERROR] protocol-client(%d): Failed to receive message header. (code: %d)\n", __LINE__, rc);
    }
    return rc;
  };
  for (;;) {
    // Each header is read into a fresh value, and a keep-alive's body goes
    // with it: nothing of a keep-alive survives into the reply.
    reply_body.clear();
    PObject message = reply_target;
    if (int rc = reader.Recv(channel, message); rc < 0) {
      // What was read stays with the caller, with the file it went into.
      reply_header = std::move(message);
      return failed(rc);
    }
    if (message["@proto"]["body-continue"].asBool()) {
      for (size_t count = 0;; ++count) {
        // The count is tested before the next read: with a limit of 3, three body messages are
        // taken, and a third that still announces more ends in ERR_SYS without a fourth being
        // received.
        if (count == kMaxReplyBodyMessages) {
          Logger::LogMsg(Logger::L_ERR, kLog,
                         "[ERROR] protocol-client(%d): Reply carries more than %zu body messages.\n", __LINE__,
                         kMaxReplyBodyMessages);
          return ERR_SYS;
        }
        PObject part;
        if (int rc = reader.Recv(channel, part); rc < 0) {
          reply_header = std::move(message);
          return failed(rc);
        }
        const bool more = part["@proto"]["body-continue"].asBool();
        // The shape of the body depends on the number of messages. A single one is handed over as
        // it is. With "body-continue" values 1, 1, 0 the first creates the array, and the last
        // joins it because the array is already there, giving three elements.
        if (more || reply_body.isArray()) {
          if (!reply_body.isArray()) reply_body = PObject::array_type();
          reply_body.asArray().push_back(std::move(part));
        } else {
          reply_body = std::move(part);
        }
        if (!more) break;
      }
    }
    if (message["type"].asString() != "keep_alive") {
      reply_header = std::move(message);
      return 0;
    }
    Logger::LogMsg(Logger::L_DEBUG, kLog, "[DEBUG] protocol-client(%d): Get channel keepalive message.\n", __LINE__);
    // A keep-alive with files is malformed input, as files anywhere a
    // reply does not carry them are.
    if (const size_t files = DropFilesOutside(reply_body, FileMembers()); files != 0) {
      Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] protocol-client(%d): A keep-alive's body carries %zu file(s); "
                     "nothing of them is kept.\n", __LINE__, files);
      return ERR_SYS;
    }
    if (int rc = reader.TakeKeepAlive(message, kLog, reply_target); rc != 0) {
      // ERR_TIMEOUT stays distinct from ERR_IO here, so a server that only keeps sending
      // keep-alives does not cost the connection its stored route in HandleError.
      return rc == ERR_TIMEOUT ? ERR_TIMEOUT : ERR_SYS;
    }
  }
}

// On 0 the channel is open and connected and the caller still holds the slot. On a failure or
// kRouteStored the slot has been marked expired and pushed back, and the caller must not use it
// again.
int ProtocolClient::ReopenChannel(Connection::ChannelStat& slot, bool search_route) {
  // The channel only reads the flag.
  slot.getChannel().SetFlag(const_cast<int*>(send_abort_flag));
  int rc = slot.reopenChannel();
  if (rc < 0 && !search_route) {
    Logger::LogMsg(Logger::L_INFO, kLog, "[INFO] protocol-client(%d): Failed to establish a new channel (%d).\n",
                   __LINE__, rc);
    slot.setExpired();
    connection.push(slot);
    return rc;
  }
  if (rc < 0) {
    Logger::LogMsg(Logger::L_INFO, kLog,
                   "[INFO] protocol-client(%d): Failed to establish a new channel (%d), trying to find a new "
                   "connection.\n",
                   __LINE__, rc);
    // The slot goes back before the search, so none is held while routes are tried, which can take
    // a while. The search gets the abort flag and can be cut short.
    slot.setExpired();
    connection.push(slot);
    ConnectionInfo conn;
    ProxyInfo proxy;
    TunnelInfo tunnel;
    const int found =
        ConnectionManager::getInstance().findConnection(connection, conn, proxy, tunnel, send_abort_flag, false);
    return found < 0 ? found : kRouteStored;
  }
  // Opening the channel may have changed what is known of the server, so the current data is
  // checked against the configured data before any handshake message is sent.
  rc = IsCurrentConnectionValid();
  if (rc < 0) {
    Logger::LogMsg(Logger::L_INFO, kLog,
                   "[INFO] protocol-client(%d): Current connection info is not valid '%d', marking channel expired "
                   "to trigger finding connection at next run.\n",
                   __LINE__, rc);
    slot.setExpired();
    connection.push(slot);
    return rc;
  }
  rc = Connect(slot.getChannel());
  if (rc == 0) {
    slot.setConnected();
    // The slot is updated but not pushed: Request goes on to use it and returns it after the
    // exchange.
    connection.update(slot);
    return 0;
  }
  Logger::LogMsg(Logger::L_INFO, kLog, "[INFO] protocol-client(%d): Failed to connect via the new channel.\n",
                 __LINE__);
  slot.setExpired();
  connection.push(slot);
  return rc;
}

// The order decides the code. A different bh_id wins over everything, and a build below the
// minimum gives ERR_VERSION even though it also differs from the configured one. Any remaining
// difference in version_info gives ERR_BUILD_NUM_CHANGED.
int ProtocolClient::IsCurrentConnectionValid() const {
  const ConnectionInfo& current = connection.getCurrentConnectionInfo();
  const ConnectionInfo& configured = connection.getConnectionInfo();
  if (current.bh_id != configured.bh_id) return ERR_BH_ID_CHANGE;
  const PV_TEST_CODE check = ProtoCheck(current.protocol_version);
  if (check == PV_UNSUPPORT_OLD_SERVER || check == PV_UNSUPPORT_OLD_CLIENT) {
    Logger::LogMsg(Logger::L_ERR, kLog,
                   "[ERROR] protocol-client(%d): Server protocol version not support or degradation\n", __LINE__);
    return ERR_VERSION;
  }
  if (IsServerVersionTooOld(current.version_info.build_number)) {
    Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] protocol-client(%d): Server build number %d is too old\n",
                   __LINE__, current.version_info.build_number);
    return ERR_VERSION;
  }
  return current.version_info == configured.version_info ? 0 : ERR_BUILD_NUM_CHANGED;
}

// Runs the handshake on an opened channel: with use_ssl first "encrypt_channel" and the conversion
// to SSL, then "connect". It leaves the slot to ReopenChannel, which marks it expired on failure.
int ProtocolClient::Connect(Channel& channel) {
  const ConnectionInfo& configured = connection.getConnectionInfo();
  ProtocolFactory factory;
  factory.SetVersionBuilderNumber(configured.version_info.build_number);
  auto refused = [](const PObject& reply) {
    Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] protocol-client(%d): Fail to request channel. (reason: %s)\n",
                   __LINE__, ProtoMaskedText(reply["error"]).c_str_utf8());
    return ProtoResp2ErrorCode(reply["error"]["code"].asUInt32());
  };
  // One handshake request without a body; 0, or its failure, or the code
  // of the server's "error".
  auto exchange = [&](const char* action, PObject& reply) {
    PObject request;
    factory.BuildProtocol(action, request);
    PObject reply_body;
    if (int rc = RequestInternal(channel, request, PObject(), reply, reply_body, kHandshakeTimeoutSeconds); rc < 0) {
      return rc;
    }
    return reply.hasMember("error") ? refused(reply) : 0;
  };

  if (configured.use_ssl) {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "[DEBUG] protocol-client(%d): Request ssl channel.\n", __LINE__);
    PObject reply;
    if (int rc = exchange("encrypt_channel", reply); rc != 0) return rc;

    bool allow_untrust = false;
    ustring hostname;
    // The verify settings come from the route in use, while the stored signature and certificate
    // hash come from the configured connection. With allow_untrust the channel is given an empty
    // host name.
    connection.getCurrentConnectionInfo().GetSSLVerifyInfo(allow_untrust, hostname);
    channel.SetAllowUntrust(allow_untrust);
    channel.SetSSLHostname(allow_untrust ? ustring() : hostname);
    channel.SetSSLSignature(configured.ssl_signature);
    channel.SetSSLCertificateHash(configured.ssl_certificate_sha256);
    // An unknown certificate is taken on first use only when the user said
    // so; an empty server name or a relay-found route needs a stored pin.
    channel.SetTrustOnFirstUse(configured.ssl_allow_untrust && configured.ssl_signature.empty());
    Logger::LogMsg(Logger::L_DEBUG, kLog, "[DEBUG] protocol-client(%d): Convert to SSL channel. allow_untrust = \n",
                   __LINE__);
    if (int rc = channel.ConvertToSSLChannel(false); rc != 0) {
      Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] protocol-client(%d): Convert to SSL channel failed. (code: %d)\n",
                     __LINE__, rc);
      return rc;
    }
    Logger::LogMsg(Logger::L_DEBUG, kLog, "[DEBUG] protocol-client(%d): Channel is now encrypted using SSL.\n",
                   __LINE__);
  }

  // The session and device UUID are given to the factory only now. Set earlier, they would be at
  // hand when "encrypt_channel" is built, which travels before the conversion.
  factory.SetSession(configured.session);
  factory.SetDeviceUUID(DeviceUUID::GetInstance().GetUUID());
  PObject reply;
  if (int rc = exchange("connect", reply); rc != 0) return rc;
  const int32_t build = reply["server"]["package_version"]["build"].asInt32();
  // Requests and commands are built for the configured build number, so a server that reports
  // another one is not used further under the old assumptions.
  if (build != configured.version_info.build_number) {
    Logger::LogMsg(Logger::L_WARNING, kLog,
                   "[WARNING] protocol-client(%d): Worker: detect server build number changed from %d to %d\n",
                   __LINE__, configured.version_info.build_number, build);
    return ERR_BUILD_NUM_CHANGED;
  }
  // In the reply to "connect" an "alive" of 0 is a refusal. In an ordinary reply, handled in
  // Request, it only closes the channel after a successful exchange.
  if (reply["alive"].asUInt32() == 0) {
    Logger::LogMsg(Logger::L_INFO, kLog, "[INFO] protocol-client(%d): Connection refused by server.\n", __LINE__);
    return ERR_IO;
  }
  return 0;
}

// Gives the slot of a failed request back and returns the code unchanged, so that Request can
// return the call directly.
int ProtocolClient::HandleError(Connection::ChannelStat& slot, int rc) {
  Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] protocol-client(%d): Failed to send protocol. (code: %d)\n", __LINE__,
                 rc);
  // An aborted request (a pause, a newer change) gives its channel up: the
  // close must not wait for a slow server to take the rest of an upload.
  if (rc == ERR_INT && IsAborted()) slot.getChannel().Abandon();
  slot.setExpired();
  connection.push(slot);
  // Only ERR_IO speaks against the route itself; after ERR_SYS or ERR_INT, for example, it is
  // kept. Storing empty infos erases it.
  if (rc == ERR_IO && !connection.getConnectionInfo().server_name.empty()) {
    Logger::LogMsg(Logger::L_INFO, kLog,
                   "[INFO] protocol-client(%d): This channel is with an I/O error, erasing the connection info to "
                   "enforce finding connection in the next run.\n",
                   __LINE__);
    // Refused only when the connection is gone or another request has
    // replaced the route since (a newer change id): nothing left to erase.
    (void)UpdateCurrentConnectionInfo(ConnectionInfo(), ProxyInfo(), TunnelInfo());
  }
  return rc;
}

// The change id held by this connection goes along, so the manager can tell an update based on an
// outdated route from a current one.
int ProtocolClient::UpdateCurrentConnectionInfo(const ConnectionInfo& conn, const ProxyInfo& proxy,
                                                const TunnelInfo& tunnel) {
  return ConnectionManager::getInstance().updateCurrentConnectionInfo(
      connection.getConnectionInfo().conn_id, conn, proxy, tunnel, connection.getChangeId());
}
