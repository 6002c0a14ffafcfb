// Faults the stand-in NAS can be told to show, for tests: from its command
// line ("--fault key=value") and from "faults.conf" in its data folder,
// which is read again before every request (lines "key=value", '#' starts
// a comment), so a test can change them while the server runs. Keys:
//   keepalives=N        N keep-alive messages before each reply
//   keepalives.<action>=N  the same for that action's replies (in place of
//                       keepalives); N "forever": keep-alives without end,
//                       until the client hangs up or the server stops
//   keepalive_interval_ms=N  wait N ms before each keep-alive
//   keepalive_array=N   each keep-alive carries "items", an array of N
//                       integers
//   keepalive_binary=N  each keep-alive carries "data" {"file": a file value
//                       of N bytes (zeros)}, where a reply carries its file
//   reply_without_type=1  replies carry no "type" member
//   error.<action>=CODE refuse that action with the server error CODE
//                       (decimal or 0x hexadecimal; 0 is allowed)
//   error.<action>:<path>=CODE  the same for requests whose "path" is <path>
//   drop_after_bytes.<action>=N  drop_after_bytes for that action's replies
//   bad_paths.<action>=1  "list" and "pull_event" replies gain entries with
//                       unsafe paths ("..", absolute, a "/" in a name); the
//                       GUI's "list" ("merge_local" true, or by search
//                       criteria) also an empty name
//   twin_folders=1      the explorer's listings (by search criteria) list
//                       every folder twice under its name: first a twin
//                       with a node id nobody knows (its own + 1000000),
//                       then the folder itself
//   pull_page_size=N    records per "pull_event" page (500)
//   stored_at_file_time=1  (at start, with --fault, only) every version is
//                       stored as received at its file's own modification
//                       time: a history of versions made at chosen times,
//                       which the listings at a moment and the explorer's
//                       histogram then both place at those times
//   download_delta=off|rdiff|corrupt  downloads of a newer version send a
//                       patch made with `rdiff delta` (rdiff), the same
//                       patch with its middle byte flipped (corrupt), or
//                       the whole file (off, the default)
//   cut_request.<action>=N  read only the first N bytes of the body
//                       messages of that action's requests, then drop the
//                       connection (what arrived of a file stays received)
//   hash_offload=1      an upload's dry run asks the client to send the
//                       MD4 with the data
//   signature_offload=1 an upload's dry run asks for the new signature
//   delay_ms=N          wait N ms before answering a request
//   delay_ms.<action>=N wait N ms more before answering that action
//   receive_bytes_per_second=N  read each request at most N bytes per second
//                       (the channel's own bandwidth control; 0: no limit),
//                       so that uploads take time on loopback too (the
//                       sockets' buffers still take the first megabytes
//                       of a request at once)
//   send_bytes_per_second=N  write each reply at most N bytes per second
//                       (the same bandwidth control; 0: no limit), for slow
//                       downloads and restores
//   drop_after_bytes=N  send only the first N bytes of each reply, then
//                       drop the connection
//   reply_bulk.<action>=N  that action's replies gain body messages, each
//                       {"bulk": a buffer of 4 MiB}, the last the rest, N
//                       bytes in all, made as they are sent (a reply far
//                       larger than the server holds)
//   hold_after_bytes.<action>=N  send the first N bytes of that action's
//                       replies (keep-alives included), then hold the rest
//                       until the key is gone from faults.conf (the server
//                       stopping or the client hanging up end the reply)
//   hold=1              take the request, never answer until the server
//                       stops (a server that accepts and then hangs)
//   drop_first=N        close the first N connections of the server's life
//                       at once, unanswered
//   omit.<action>=A,B   drop the members A and B from that action's replies
//   profile_digest=TEXT the digest of the users' profiles: a "long_poll"
//                       whose "profile_digest" differs is answered at once
//                       with "profile_changed" (empty: profiles never change)
//   profile_changed=1   every "long_poll" is answered at once with
//                       "profile_changed"
//   long_poll_hold_ms=N hold a "long_poll" at most N ms, whatever its
//                       "timeout" asks (0: as asked)
//   binary_member.<action>=N  that action's replies gain the member
//                       "attachment": a file value of N bytes (zeros)
//   download_bytes=N    downloads send N bytes of zeros as the file's data
//                       (the announced size and hash stay the file's)
//   announce_size=N     "pull_event" records announce every file as N bytes
//   working_folder_records=1  "pull_event" replies gain records inside the
//                       engine's working folder: a new file there, a new
//                       folder in its recycle bin, and removals of the
//                       recycle bin and of the folder
// and the session layer's keys (build, protocol_version, database_id,
// alive, connect_without_alive; see session-layer.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/nas-server/session-layer.h"

namespace nas {

// A file of `bytes` zeros (sparse) below `data_dir` for the faults that
// send made-up file contents; "" when it cannot be made.
std::string FaultFileOf(const std::string& data_dir, uint64_t bytes);

struct FaultPlan {
  static constexpr int64_t kKeepAlivesForever = -1;

  int keepalives = 0;
  std::map<std::string, int64_t> keepalives_for_action;  // kKeepAlivesForever: no end
  int keepalive_interval_ms = 0;
  uint64_t keepalive_array = 0;    // 0: none
  uint64_t keepalive_binary = 0;   // 0: none
  std::map<std::string, int64_t> hold_after_bytes_for_action;
  std::map<std::string, uint64_t> reply_bulk_for_action;
  bool reply_without_type = false;
  std::map<std::string, unsigned> error_for_action;
  std::map<std::string, int64_t> cut_request_for_action;
  bool hash_offload = false;
  bool signature_offload = false;
  int delay_ms = 0;
  std::map<std::string, int> delay_ms_for_action;
  uint64_t receive_bytes_per_second = 0;  // 0: no limit
  uint64_t send_bytes_per_second = 0;     // 0: no limit
  int64_t drop_after_bytes = -1;  // -1: never
  bool hold = false;
  int drop_first = 0;             // 0: none
  std::map<std::string, std::vector<std::string>> omit_for_action;
  std::string profile_digest;     // empty: profiles never change
  bool profile_changed = false;
  int64_t long_poll_hold_ms = 0;  // 0: the request's "timeout"
  std::map<std::string, int64_t> drop_after_bytes_for_action;
  std::map<std::string, bool> bad_paths;
  bool twin_folders = false;
  bool stored_at_file_time = false;  // read at start only
  size_t pull_page_size = 500;
  std::string download_delta = "off";
  std::map<std::string, uint64_t> binary_member_for_action;
  int64_t download_bytes = -1;    // -1: the file itself
  int64_t announce_size = -1;     // -1: the files' own sizes
  bool working_folder_records = false;

  // The engine's session layer: build, database id, "alive".
  SessionPlan session;

  // Keep-alives before a reply to `action`: its own count, else
  // keepalives; kKeepAlivesForever without end.
  int64_t KeepAlivesFor(const std::string& action) const;

  // Applies one "key=value". 0, or -1 for an unknown key or a bad value
  // (the plan unchanged).
  [[nodiscard]] int Apply(const std::string& assignment);
  // Applies every line of `path` on top of this plan; a missing file
  // changes nothing. 0, or -1 at the first bad line.
  [[nodiscard]] int ApplyFile(const std::string& path);
};

}  // namespace nas
