// Ending a companion program that an earlier run left behind: the GUI and
// the launcher read the pid file of the engine or of the relay program and
// end the process it names before they start a new one, so that no old
// engine still holds the databases.
//
// A pid file outlives its process (kill -9, a crash, a reboot), and after a
// reboot its number may belong to any program of the user. So the file's
// number is trusted only as far as it is checked: a decimal id above 1
// (never "0" or "-1", which would reach the process group or every process
// of the user), a running process other than the caller, of the caller's
// user (real and effective id), whose executable (/proc/PID/exe) is one of
// the given program files. The process is held by a pidfd from before the
// checks until after the last signal, so an id that is reused meanwhile
// never receives one. It gets SIGTERM, then, if it has not ended within the
// grace time, SIGKILL, and the call returns once it has ended (or the
// bounded wait for SIGKILL ran out). The pid file itself is never changed:
// the program removes its own file when it ends normally.
//
// Results follow lib/platform/error.h: 0, or a negative errno value; what
// was found and done is in the outcome. Thread-safe: no state. Blocks the
// caller for at most the grace time plus kKillWaitMs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What EndStaleProcess found at the pid file and did about it.
enum class StaleProcess {
  kNoPidFile,    // nothing at the path
  kUnreadable,   // the file exists but cannot be opened or read (the result says why)
  kNoValidId,    // empty, not a decimal number, 0, 1, or out of range
  kNotOurs,      // no such process, the caller itself, another user's, or another program
  kEnded,        // ended after SIGTERM within the grace time
  kKilled,       // still running after the grace time; ended by SIGKILL
  kSignalFailed, // it was ours but a signal could not be sent, or SIGKILL did not end it in time
};

struct StaleProcessOutcome {
  StaleProcess what = StaleProcess::kNoPidFile;
  uint64_t pid = 0;  // the id the file named; 0 when it named none
};

// How long EndStaleProcess waits for a process to end after SIGKILL.
constexpr int kKillWaitMs = 5000;

// Reads the id in the first line of `pid_file` (at most 15 characters: the
// digits, then an optional line break) and ends that process when its
// executable is one of `programs` (paths of program files; compared after
// resolving links, and also matched when the file was replaced or removed
// since the process started). `grace_ms` is the time SIGTERM gets.
// Returns 0 whatever was found (see `*outcome`); a negative errno when the
// file cannot be read (kUnreadable) or a signal failed (kSignalFailed).
[[nodiscard]] int EndStaleProcess(const std::string& pid_file, const std::vector<std::string>& programs,
                                  int grace_ms, StaleProcessOutcome* outcome);

// The id a pid file's text names: digits only (at most 10), followed by
// nothing, "\n" or "\r\n", with a value from 2 to 2^31 - 1. 0 for anything
// else.
uint64_t ParseStalePid(const std::string& text);

}  // namespace platform
