// The stand-in NAS's request log, for tests and benchmarks that need to see
// what a client sent, in order: "requests.log" in the data folder, beside
// the stats file, one JSON object per line and request, appended once the
// request is answered, before the reply leaves (so a client that holds its
// reply finds the line, and the stats file counts the request too):
//
//   {"action": "auth", "command": 1, "members": {...}, "start_us": N,
//    "end_us": N, "error": 0}
//
//   action    the request's "action" ("" for the connection test, command
//             11, which carries no message)
//   command   the header's command byte
//   members   the whole request message (body messages joined in) as JSON
//             (tools/engine-ctl/pobject-json.h: integers unsigned, booleans
//             0 and 1), every secret masked as the protocol log masks it
//             (ProtoMaskedCopy: passwords, one-time codes and session
//             tokens read "********"); file contents sent in a buffer
//             stand as {"buffer_bytes": N}
//   start_us  when the request's header arrived, end_us when its reply
//             was ready to go (or the request was given up): wall-clock
//             microseconds since 1970
//   error     the server error code of an "error" reply, 0 for a success;
//             absent when no reply was sent (a cut request, a hold)
//
// The file is made owner-only when missing and only ever appended to, so a
// test may empty it between steps. Lines of concurrent connections never
// mix: each is one write under the log's mutex.
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "lib/protocol/object.h"

namespace nas {

class RequestLog {
 public:
  RequestLog() = default;
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  // Opens (creating) `path` for appending. 0, or -1 when it cannot be
  // opened; the log then writes nothing.
  [[nodiscard]] int Open(const std::string& path);
  void Close();

  // Wall-clock microseconds since 1970.
  static int64_t NowUs();

  // Appends one line. `error` < 0: no reply was sent.
  void Append(const std::string& action, int command, const PObject& request, int64_t start_us, int64_t end_us,
              int64_t error);

 private:
  std::mutex mu_;
  int fd_ = -1;  // guarded by mu_
};

}  // namespace nas
