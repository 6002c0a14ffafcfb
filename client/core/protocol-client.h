// ProtocolClient: one request of the engine to its server and the reply,
// over a channel slot of the connection's pool. Every server request of the
// handlers and the long poller goes through it.
//
// Per request: take a slot (waiting while none is free); when it is not
// alive, reopen the channel, check the current route against the
// configured connection, upgrade to TLS ("encrypt_channel") and sign in on
// the channel ("connect"); on a failed reopen give the slot back and ask
// the connection manager for a route search, and once it has found one
// take a slot of the fresh connection and open it once more (no second
// search) for this same request. Then send the request, read
// the reply, keep the channel for the reply's "alive" seconds (or close
// it) and give the slot back.
//
// Wire form of a request: the legacy packet header (length 0; a numeric
// command from a fixed table for servers below build 3200, else 1), then
// the header message (the caller's header plus "@proto": {"type":
// "header", "date", "version": {7, 0}, "body-continue": 0 or 1}), then,
// when the body is not empty, one body message per array element (or one
// for any other body), each with "@proto": {"type": "body",
// "body-continue": 1}, the last with 0. A reply is a header message with
// the same flag and its body messages; "keep_alive" headers before it are
// skipped. Login tokens are masked in every log line.
//
// Files in replies: only the replies of the actions that carry file
// contents (ReceivesFiles) get the receive location, and there only at the
// members those actions carry files in; a file value anywhere else, or in
// any other reply (the handshake's included), is malformed input (ERR_SYS)
// and nothing of it is kept: the stream refuses it before writing, or the
// file is removed at once. A received file is bounded by SetMaxFileBytes.
// Every reply is read within its bounds (reply-bounds.h): the reply's
// budget, the keep-alives' count and wait (a keep-alive carries no file),
// and the budget that all workers' replies in flight share.
//
// Results: 0 or a negative engine error code (error-codes.h). A set abort
// flag makes a request fail with ERR_INT without its own ERROR lines.
// Threading: one thread uses a client at a time; the abort flags are
// written by other threads. The slot is always given back before the
// client calls the connection manager. Log lines go to
// "proto_client_debug".
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "client/core/connection.h"
#include "lib/protocol/object.h"
#include "lib/protocol/shared-reply-budget.h"
#include "lib/protocol/stream.h"
#include "lib/ustring/ustring.h"

class ProtocolClient {
 public:
  using CmdMap = std::map<std::string, int>;

  // Below this server build the packet header carries the action's command.
  static constexpr int32_t kFirstBuildWithGenericCommand = 3200;
  // The channel's time-out between requests (seconds).
  static constexpr uint32_t kIdleChannelTimeoutSeconds = 60;
  // Time-out of "encrypt_channel" and "connect" (seconds).
  static constexpr int kHandshakeTimeoutSeconds = 90;
  // Most body messages one reply may carry; a server past it is broken.
  static constexpr size_t kMaxReplyBodyMessages = 65536;
  // Keep-alives one reply may be preceded by; and the whole wait for one
  // reply, keep-alives and all, is ReplyWaitFor(the request's time-out)
  // (reply-bounds.h). Past either the request fails with ERR_TIMEOUT.
  static constexpr int kMaxKeepAlives = 1000;
  // What one whole reply (header, body messages and keep-alives, file
  // contents excepted) may make us hold: a change page of 500 records is
  // about 0.5 MB, a listing page less; the budget leaves room for far
  // larger pages and stays well below the stream's own per-message limits.
  static constexpr uint64_t kMaxReplyBytes = uint64_t{256} << 20;
  static constexpr uint32_t kMaxReplyValues = 4u << 20;
  // The handshake's replies ("encrypt_channel", "connect") carry no bulk
  // data.
  static constexpr uint64_t kMaxHandshakeReplyBytes = uint64_t{1} << 20;
  static constexpr uint32_t kMaxHandshakeReplyValues = 16384;
  // What the replies all workers are receiving at once may hold together
  // (shared-reply-budget.h): one reply at its whole budget, with room
  // beside it for the other workers' ordinary replies, so that a large
  // reply in one worker does not fail the others' change pages.
  static constexpr uint64_t kSharedReplyBytes = kMaxReplyBytes + (uint64_t{64} << 20);
  // The engine's one shared budget, which every client takes from unless
  // told otherwise.
  static SharedReplyBudget& EngineReplyBudget();

  // `stream` is borrowed and must outlive the client; `connection` is
  // copied (sharing its pool).
  ProtocolClient(PStream* stream, Connection& connection);
  ~ProtocolClient();
  ProtocolClient(const ProtocolClient&) = delete;
  ProtocolClient& operator=(const ProtocolClient&) = delete;

  // One request with `body` (null, or an empty map or array: none);
  // `timeout` in seconds, never negative. 0 or a negative engine code;
  // on failure the reply values hold what was read.
  [[nodiscard]] int Request(const PObject& header, const PObject& body, PObject& reply_header,
                            PObject& reply_body, int timeout);
  // The same without a body; the reply body is read and dropped.
  [[nodiscard]] int Request(const PObject& header, PObject& reply_header, int timeout);

  // Flags (owned by the caller, outliving the requests) that abort the
  // sending or receiving once they are non-zero; null clears.
  void SetAbortFlag(const int* flag);
  void SetSendAbortFlag(const int* flag) { send_abort_flag = flag; }
  void SetRecvAbortFlag(const int* flag) { recv_abort_flag = flag; }
  // Folder for file contents in the replies of the actions that carry
  // them (ReceivesFiles); empty: none are taken.
  void SetReceiveLocation(const ustring& path) { default_receive_location = path; }
  // Most bytes one received file may have (what the server announced for
  // it, with the room a patch needs); a longer one fails the request before
  // it is received. Default: no bound.
  void SetMaxFileBytes(uint64_t bytes) { max_file_bytes = bytes; }
  // Replaces the budget of one reply (bytes and values as above) for the
  // requests other than the handshake's; for tests.
  void SetReplyBudget(uint64_t bytes, uint32_t values) {
    reply_budget_bytes = bytes;
    reply_budget_values = values;
  }
  // The shared budget the replies take from (borrowed; outlives the
  // requests); null: none. Default: EngineReplyBudget(). For tests and the
  // benchmark.
  void SetSharedReplyBudget(SharedReplyBudget* budget) { shared_budget = budget; }
  // Whether replies to `action` carry file contents: "download",
  // "resume_download" (the file and its attributes) and "get_profile"
  // (the profile files).
  static bool ReceivesFiles(const std::string& action);
  // A prepared reply for the next requests: each reply header is read into
  // a copy of it, so a file reference with a path receives into that file
  // at its offset (the rest of a partly received file); members the reply
  // sends replace the prepared ones. Null: a fresh value each time.
  void SetReplyTarget(const PObject& target) { reply_target = target; }
  // A sink (borrowed, outliving the requests) that sees the files of the
  // next replies as they are stored (PStream::FileSink); null: none.
  void SetFileSink(PStream::FileSink* sink) { file_sink = sink; }

  // The header command sent for `action` (1 for any action not in the
  // table, or with a server from build 3200).
  int CommandFor(const std::string& action) const;

  // Engine code of a stream failure: -1 system, -5 malformed, -6 invalid
  // input -> ERR_SYS; -2 channel, -3 time-out -> ERR_IO; -4 -> disk full
  // locally; -7 -> file too big. A set abort flag gives ERR_INT first.
  [[nodiscard]] int ConvertStreamErrorToErrorCode(int stream_code) const;

 private:
  [[nodiscard]] int RequestInternal(Channel& channel, const PObject& header, const PObject& body,
                                    PObject& reply_header, PObject& reply_body, int timeout);
  [[nodiscard]] int SendRequest(Channel& channel, const PObject& header, const PObject& body);
  [[nodiscard]] int RecvResponse(Channel& channel, PObject& reply_header, PObject& reply_body, int timeout,
                                 uint64_t budget_bytes, uint32_t budget_values);
  // Reopens the slot's channel and signs in on it: 0 (the slot stays
  // taken), or a negative code with the slot given back. A channel that
  // cannot be opened (no route known, or the route fails) gives the slot
  // back and, with `search_route`, has the connection manager search for a
  // route: its failure, or kRouteStored once a route was found.
  static constexpr int kRouteStored = 1;
  [[nodiscard]] int ReopenChannel(Connection::ChannelStat& slot, bool search_route);
  [[nodiscard]] int IsCurrentConnectionValid() const;
  [[nodiscard]] int Connect(Channel& channel);
  [[nodiscard]] int HandleError(Connection::ChannelStat& slot, int rc);
  [[nodiscard]] int UpdateCurrentConnectionInfo(const ConnectionInfo& conn, const ProxyInfo& proxy,
                                                const TunnelInfo& tunnel);
  bool IsAborted() const;

  PStream* stream;                       // borrowed
  Connection connection;                 // a copy sharing the pool
  const int* send_abort_flag = nullptr;  // borrowed; may be null
  const int* recv_abort_flag = nullptr;  // borrowed; may be null
  ustring default_receive_location;
  uint64_t max_file_bytes = UINT64_MAX;
  uint64_t reply_budget_bytes = kMaxReplyBytes;
  uint32_t reply_budget_values = kMaxReplyValues;
  SharedReplyBudget* shared_budget = &EngineReplyBudget();  // borrowed; may be null
  PObject reply_target;                  // null: replies read into fresh values
  PStream::FileSink* file_sink = nullptr;  // borrowed; may be null
  CmdMap old_cmd_map;                    // filled only for old servers
};
