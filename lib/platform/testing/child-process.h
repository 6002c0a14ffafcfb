// Test helper: runs a peer program ("/bin/sh -c <command>") with its
// standard output (and error) on a pipe that the test reads line by line;
// the destructor ends the program (SIGTERM to its process, SIGKILL when it
// outlives a ceiling) and reaps it. No call waits for ever: a line that
// does not come within a ceiling ends the output, named on standard error,
// so that a hung peer fails its test with a report rather than in ctest's
// time-out.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform::testing {

class ChildProcess {
 public:
  // Starts `command`; false when the pipe or process cannot be made. With
  // `replace_shell` the shell execs the command, so that the destructor's
  // signal reaches the program itself (a single command only).
  bool Start(const std::string& command, bool replace_shell = true) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) {
      close(fds[0]);
      close(fds[1]);
      return false;
    }
    if (pid_ == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      const std::string line = (replace_shell ? "exec " : "") + command;
      execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
    return true;
  }
  // Next line of output without its line break; false at the end. The end
  // is also where no line break comes within line_ceiling_ms (reported on
  // standard error): what came of the line is then in `*line`, and every
  // later call is false at once.
  bool ReadLine(std::string* line) {
    line->clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(line_ceiling_ms_);
    for (;;) {
      const size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        line->assign(pending_, 0, end);
        pending_.erase(0, end + 1);
        return true;
      }
      if (out_ < 0) {
        line->swap(pending_);
        pending_.clear();
        return !line->empty();
      }
      // Once the ceiling has passed, output already there is still taken.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{out_, POLLIN, 0};
      const int polled = poll(&ready, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) {
        std::fprintf(stderr, "child process %d (%s) wrote no line within %d ms: its output is taken as ended\n",
                     static_cast<int>(pid_), ProgramName(pid_).c_str(), line_ceiling_ms_);
        cut_ = true;
        EndOutput();
        line->swap(pending_);
        pending_.clear();
        return false;
      }
      char chunk[4096];
      const ssize_t got = polled < 0 ? -1 : read(out_, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        EndOutput();
        continue;
      }
      pending_.append(chunk, static_cast<size_t>(got));
    }
  }
  // Reads lines until one starts with `prefix`; false at the end.
  bool WaitForLine(const std::string& prefix, std::string* line) {
    while (ReadLine(line)) {
      if (line->compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
  }
  // All remaining output, after the program ended.
  std::string ReadAll() {
    std::string all, line;
    while (ReadLine(&line)) all += line + "\n";
    return all + line;  // what came of a line that its ceiling cut
  }
  // Waits at most `timeout_ms` for the program to end by itself: true with
  // its exit status in `*status`; false when it still runs (a ceiling that
  // guards a test against a hang, not a timing).
  bool WaitWithin(int timeout_ms, int* status) { return Await(timeout_ms, status) == kEnded; }
  // Sends `signal_number` to the program; false when it is not running.
  bool Signal(int signal_number) { return pid_ > 0 && kill(pid_, signal_number) == 0; }
  // The program's process id (the shell's without `replace_shell`); -1
  // once it has been reaped.
  pid_t pid() const { return pid_; }
  // Waits for the program to end by itself; its exit status.
  int Wait() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return status;
  }
  // How long the destructor waits after its SIGTERM, and ReadLine for one
  // line (a test of the helper itself shortens them).
  void set_end_ceiling_ms(int ms) { end_ceiling_ms_ = ms; }
  void set_line_ceiling_ms(int ms) { line_ceiling_ms_ = ms; }
  int line_ceiling_ms() const { return line_ceiling_ms_; }
  // True once ReadLine has ended the output at its ceiling: the program
  // hung.
  bool output_cut() const { return cut_; }
  // Ends the program with SIGTERM and reaps it. A program that still runs
  // end_ceiling_ms after the signal (hung, or blocked on writing to a pipe
  // that nobody reads) is named on standard error and killed, so that a
  // hang ends as a report rather than in ctest's time-out.
  ~ChildProcess() {
    if (pid_ > 0) {
      const pid_t pid = pid_;
      kill(pid, SIGTERM);
      int status = 0;
      if (Await(end_ceiling_ms_, &status) == kRunning) {
        std::fprintf(stderr, "child process %d (%s) still runs %d ms after SIGTERM: killed\n", static_cast<int>(pid),
                     ProgramName(pid).c_str(), end_ceiling_ms_);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    EndOutput();
  }

 private:
  // By its name alone: a command line can carry a test's password.
  static std::string ProgramName(pid_t pid) {
    char name[64] = "?";
    if (FILE* comm = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r")) {
      if (std::fgets(name, sizeof name, comm) != nullptr) name[std::strcspn(name, "\n")] = '\0';
      std::fclose(comm);
    }
    return name;
  }
  void EndOutput() {
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

  enum Outcome { kEnded, kNotOurs, kRunning };
  // Polls for the program's end for at most `timeout_ms`: kEnded (reaped,
  // its status in `*status`), kNotOurs (nothing to wait for: never started,
  // or reaped elsewhere) or kRunning.
  Outcome Await(int timeout_ms, int* status) {
    if (pid_ <= 0) return kNotOurs;
    for (int waited_ms = 0;; waited_ms += 5) {
      const pid_t done = waitpid(pid_, status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return kEnded;
      }
      if (done < 0 && errno != EINTR) return kNotOurs;
      if (waited_ms >= timeout_ms) return kRunning;
      usleep(5000);
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;         // the pipe's reading end; -1 once the output ended
  std::string pending_;  // read from the pipe, not yet handed out
  bool cut_ = false;     // the output was ended at a line's ceiling
  int end_ceiling_ms_ = 30000;
  int line_ceiling_ms_ = 120000;
};

// For a test run as root: the setpriv prefix (ending in a space) that
// runs a command without the two capabilities that let root pass
// permission bits (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so that it meets
// them like any user; "" for any other user.
inline std::string WithoutFileAccessOverride() {
  if (geteuid() != 0) return std::string();
  return "setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search ";
}

// Runs `command` to its end and returns its output ("" when it fails).
// A command that hangs (no line within the helper's ceiling, or no end
// within it once its output ended) is ended by the helper; `*status` is
// then -1.
inline std::string RunAndCapture(const std::string& command, int* status = nullptr) {
  ChildProcess child;
  if (!child.Start(command, /*replace_shell=*/false)) return std::string();
  std::string all = child.ReadAll();
  int rc = 0;
  // A program that hung is not waited for a second time.
  if (!child.WaitWithin(child.output_cut() ? 0 : child.line_ceiling_ms(), &rc)) rc = -1;
  if (status != nullptr) *status = rc;
  return all;
}

}  // namespace platform::testing
