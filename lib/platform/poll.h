// Readiness wait over a set of descriptors: the one blocking call of the
// event loop's selector.
//
// The loop watches stream sockets (and socket pairs used as wake-up pipes)
// for readability and writability with a bounded wait. On Linux this is
// poll(2): unlike select(2) it has no limit on the descriptor's value, so a
// process that holds more than 1024 open files can still watch its newest
// sockets.
//
// A descriptor counts as readable when it has data, when the peer has hung
// up or when an error is pending, and as writable when there is room or an
// error is pending: the same answers select(2) gives, since callers find the
// reason with their following read or write.
//
// Thread-compatible: one PollSet is used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// One descriptor of a wait and what the wait found for it.
struct PollEntry {
  int fd = -1;             // a negative descriptor is skipped by the wait
  bool want_read = false;  // watch for readability
  bool want_write = false; // watch for writability
  bool readable = false;   // out: set by Wait (only when want_read)
  bool writable = false;   // out: set by Wait (only when want_write)
  bool invalid = false;    // out: the descriptor is not open
};

// Result of PollWait: the number of ready entries (0 on time-out), or a
// negative errno value when the wait itself failed.
//
// Waits at most `timeout_ms` milliseconds (a negative value waits without
// a limit) until any entry of `entries` is ready, and fills in the out
// fields of every entry (all false on time-out or failure). A descriptor
// that is not open makes the wait fail with -EBADF once the others were
// looked at, like select(2) does, with `invalid` set on that entry.
// An interrupted wait (EINTR) returns 0.
[[nodiscard]] int PollWait(std::vector<PollEntry>* entries, int timeout_ms);

}  // namespace platform
