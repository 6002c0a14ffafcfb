// Runs another program to completion and collects what it printed: the
// test peers (iconv, rdiff, ...) and helper tools. No shell is involved:
// the arguments reach the program exactly as given.
// Thread-safe; blocks the calling thread until the program exits.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ProgramResult {
  int exit_code = -1;  // the program's exit status; -1 when killed by a signal
  std::string out;     // everything written to its standard output
  std::string err;     // everything written to its standard error stream
};

// Starts argv[0] (looked up in PATH when it has no "/") with argv as its
// arguments and `input` on its standard input, waits for it and fills
// `*result`. Returns 0, or -1 when the program could not be started
// (`*result` then holds exit_code -1 and empty texts). With a non-empty
// `input` the process ignores SIGPIPE from then on.
[[nodiscard]] int RunProgram(const std::vector<std::string>& argv, const std::string& input,
                             ProgramResult* result);

// In a child between fork and exec (async-signal-safe): the kernel sends
// the child SIGTERM when the thread that started it ends, so a program that
// supervises a background child (the GUI its engine) does not leave it
// running after being killed outright. `parent_pid` is the starter's
// process id, read before the fork: when it is no longer the parent (it
// ended before the request took effect) the child exits with status 127.
void StopWhenParentEndsInChild(int parent_pid);

}  // namespace platform
