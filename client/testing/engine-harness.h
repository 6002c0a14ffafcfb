// Test harness of the engine program: runs the real larkspan-daemon (from
// the build tree) with a "client.conf" in a test folder, and engine-ctl as
// larkspan-ui's notification listener, and drives the engine through
// engine-ctl commands as the GUI would.
//
// Everything the programs write lies in the harness's folder: the
// configuration, the log and level files, the pid file, and what each
// program printed ("gui.out", "engine.out", "engine.err"). Waits have a
// generous ceiling that only guards a test against a hang.
//
// For tests and benchmarks built with LARKSPAN_BINARY_DIR. One harness is
// driven by one thread; the destructor ends both programs.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/platform/child-process.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/ustring/ustring.h"

#ifndef LARKSPAN_BINARY_DIR
#error "engine-harness.h is for tests and benchmarks built with LARKSPAN_BINARY_DIR"
#endif

namespace larkspan::testing {

class EngineHarness {
 public:
  static constexpr int kCeilingMs = 20000;

  // `folder` exists and belongs to this harness alone.
  explicit EngineHarness(std::string folder) : folder_(std::move(folder)) {}
  EngineHarness(const EngineHarness&) = delete;
  EngineHarness& operator=(const EngineHarness&) = delete;

  // A program of the build tree.
  static std::string Program(const std::string& name) { return std::string(LARKSPAN_BINARY_DIR) + "/bin/" + name; }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string conf_path() const { return Path("client.conf"); }
  std::string log_path() const { return Path("daemon.log"); }
  std::string pid_path() const { return Path("daemon.pid"); }
  int ui_port() const { return ui_port_; }

  // Starts engine-ctl as the GUI's listener on a port the kernel picks;
  // that port, or -1.
  int StartGui() {
    if (!gui_.Start(Quote(Program("engine-ctl")) + " listen 0 >" + Quote(Path("gui.out")) + " 2>" +
                    Quote(Path("gui.err")))) {
      return -1;
    }
    const std::string line = WaitForLine(Path("gui.err"), 0, nullptr, kCeilingMs);
    int port = -1;
    if (std::sscanf(line.c_str(), "listening on port %d", &port) != 1) return -1;
    ui_port_ = port;
    return port;
  }

  // Ends the GUI's listener (its port is then free, for a test of a GUI
  // that does not listen).
  void StopGui() {
    int status = 0;
    if (gui_.Signal(SIGTERM)) (void)gui_.WaitWithin(kCeilingMs, &status);
  }

  // Writes the configuration: the GUI's port, the log, level and pid files
  // in the folder (the component "client_debug" at DEBUG), then `extra`
  // lines, which win over those above.
  void WriteConfig(const std::string& extra = "") {
    WriteFileBytes(Path("daemon.debug"), "client_debug=7\n");
    std::ofstream conf(conf_path(), std::ios::binary);
    conf << "ui_port=" << ui_port_ << "\n"
         << "log_file_path=" << log_path() << "\n"
         << "log_level_file_path=" << Path("daemon.debug") << "\n"
         << "pid_file_path=" << pid_path() << "\n"
         << "db_path=" << Path("db") << "\n"
         << extra;
  }

  // Starts the engine as larkspan-ui does: the configuration's path and
  // the GUI's port.
  bool StartEngine() { return StartEngineWith({conf_path(), std::to_string(ui_port_)}); }
  bool StartEngineWith(const std::vector<std::string>& args) {
    std::string command = engine_prefix_ + Quote(Program("larkspan-daemon"));
    for (const std::string& a : args) command += " " + Quote(a);
    return engine_.Start(command + " >" + Quote(Path("engine.out")) + " 2>" + Quote(Path("engine.err")));
  }

  // A shell prefix for the engine's later starts (for example setpriv and
  // its arguments, ending in a space); "" runs it as it is.
  void SetEnginePrefix(std::string prefix) { engine_prefix_ = std::move(prefix); }

  // The next line engine-ctl printed as the GUI's listener; "" when none
  // came within `wait_ms` (the ceiling unless a test looks for absence).
  std::string NextNotification(int wait_ms = kCeilingMs) {
    return WaitForLine(Path("gui.out"), gui_read_, &gui_read_, wait_ms);
  }

  // Passes over every whole line the listener has printed so far (before a
  // restart, so that the next line read is the new announcement; reading
  // them one by one costs a read of the file per line).
  void SkipNotifications() {
    const std::string text = ReadFile(Path("gui.out"));
    const size_t end = text.rfind('\n');
    if (end != std::string::npos && end + 1 > gui_read_) gui_read_ = end + 1;
  }

  // The port of the {"daemon_port": N} announcement, or -1. Lines before it
  // are passed over: a notification that an engine sent just before it was
  // killed can still reach the listener, and be printed, after the
  // restart's SkipNotifications.
  int WaitForDaemonPort() {
    for (;;) {
      const std::string line = NextNotification();
      if (line.empty()) return -1;
      int port = -1;
      if (std::sscanf(line.c_str(), "{\"daemon_port\":%d}", &port) == 1) {
        daemon_port_ = port;
        return port;
      }
    }
  }
  int daemon_port() const { return daemon_port_; }

  // engine-ctl PORT json, after `prefix` (for example setpriv and its
  // arguments) and followed by `suffix` (--with FILE); the port is the
  // announced one unless given.
  platform::ProgramResult Command(const std::string& json, const std::vector<std::string>& prefix = {},
                                  int port = 0, const std::vector<std::string>& suffix = {}) {
    std::vector<std::string> argv = prefix;
    argv.push_back(Program("engine-ctl"));
    argv.push_back(std::to_string(port != 0 ? port : daemon_port_));
    argv.push_back(json);
    argv.insert(argv.end(), suffix.begin(), suffix.end());
    platform::ProgramResult result;
    (void)platform::RunProgram(argv, "", &result);
    return result;
  }

  // The engine's exit code once it has ended, or -1000 when it still runs
  // after the ceiling or was ended by a signal.
  int WaitEngineExit() {
    int status = 0;
    if (!engine_.WaitWithin(kCeilingMs, &status)) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
  }
  bool SignalEngine(int signal_number) { return engine_.Signal(signal_number); }
  int engine_pid() const { return engine_.pid(); }

  // The engine's log so far, as UTF-8 (the file is UTF-16LE).
  std::string LogText() const { return ReadUtf16File(log_path()); }
  // Everything in a file of the folder.
  std::string Read(const std::string& name) const { return ReadFile(Path(name)); }

  static std::string ReadFile(const std::string& path) { return ReadFileBytes(path); }

  static std::string ReadUtf16File(const std::string& path) {
    const std::string bytes = ReadFile(path);
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
      if (unit == 0xFEFF && units.empty()) continue;  // byte-order mark
      units.push_back(unit);
    }
    return ustring(units.c_str()).str();
  }

 private:
  // Single-quoted for /bin/sh.
  static std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }

  // The first whole line of the file at or after byte `from`; `*next` (if
  // given) moves past it. "" after `wait_ms`.
  static std::string WaitForLine(const std::string& path, size_t from, size_t* next, int wait_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    do {
      const std::string text = ReadFile(path);
      const size_t end = text.find('\n', from);
      if (from < text.size() && end != std::string::npos) {
        if (next != nullptr) *next = end + 1;
        return text.substr(from, end - from);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::string();
  }

  const std::string folder_;
  platform::testing::ChildProcess gui_;
  platform::testing::ChildProcess engine_;
  std::string engine_prefix_;
  int ui_port_ = 0;
  int daemon_port_ = 0;
  size_t gui_read_ = 0;  // bytes of gui.out already handed out
};

}  // namespace larkspan::testing
