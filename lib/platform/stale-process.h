// Ending a companion program that an earlier run left behind: the GUI reads
// the pid file of the engine or of the relay program and ends the process it
// names before it starts a new one, so that no old engine still holds the
// databases. The same check guards the launcher, which ends this user's
// running programs of the per-user copy in its log-on session before it
// replaces them (OwnProcess, HoldProcessesInSession).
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

// One process of ours, held by a pidfd: the check EndStaleProcess makes,
// for every caller that signals one of our programs (the launcher closing
// the programs before an upgrade as well). Once Hold has passed, every
// signal goes through the descriptor, so it reaches that process or none,
// never a newer one that took its id. Move-only; closes the descriptor on
// destruction.
class OwnProcess {
 public:
  OwnProcess() = default;
  ~OwnProcess();
  OwnProcess(OwnProcess&& other) noexcept;
  OwnProcess& operator=(OwnProcess&& other) noexcept;
  OwnProcess(const OwnProcess&) = delete;
  OwnProcess& operator=(const OwnProcess&) = delete;

  // Holds `pid` when it is a running process other than the caller, of the
  // caller's user (real and effective id), whose executable (/proc/PID/exe)
  // is one of `programs` (compared as EndStaleProcess compares them), and,
  // with `same_session`, in the caller's log-on session (/proc/PID/sessionid
  // equal to the caller's). 0 when held; -ESRCH when there is no such
  // process, it is the caller or it ended during the checks; -EPERM for
  // another user's, -ENOEXEC for another program (or one whose executable
  // cannot be read: a zombie's), -EXDEV for another session. Nothing is held
  // on failure.
  [[nodiscard]] int Hold(uint64_t pid, const std::vector<std::string>& programs, bool same_session);

  // Sends `signal_number` through the descriptor: 0, -ESRCH once the
  // process has ended, else -errno. Only after a successful Hold.
  [[nodiscard]] int Signal(int signal_number);
  // Waits up to `timeout_ms` for the process to end (a zombie not yet
  // reaped by its parent counts as ended): true once it has.
  bool WaitForExit(int timeout_ms);

  bool IsHeld() const { return pidfd_ >= 0; }
  uint64_t pid() const { return pid_; }

 private:
  int pidfd_ = -1;  // owned
  uint64_t pid_ = 0;
};

// Every process that OwnProcess::Hold(pid, programs, true) would hold, in
// increasing id order, appended to `*held`: this user's running copies of
// `programs` in the caller's log-on session. 0, or -errno when /proc cannot
// be listed.
[[nodiscard]] int HoldProcessesInSession(const std::vector<std::string>& programs, std::vector<OwnProcess>* held);

}  // namespace platform
