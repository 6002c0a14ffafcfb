// Test helper: the real larkspan-connect program with folders of the test's
// own (log, info, info/data/config), its global server taken from the
// environment, its output on files, and the client side of its control
// port. Test-only.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "lib/ipc.h"
#include "lib/platform/testing/child-process.h"
#include "lib/protocol/object.h"
#include "lib/testing/temp-dir.h"

namespace punchdtest {

inline const char* kProgram = LARKSPAN_BINARY_DIR "/bin/larkspan-connect";

// Waits (at most two minutes, a guard against a hang) for `done`.
template <typename Pred>
bool Eventually(Pred done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The helper's answer where there is no exit code: the status holds none,
// the program still runs, or none was started. An exit code is 0..255.
inline constexpr int kNoExitCode = -1;
// ReadPort's answer when the port file holds no port.
inline constexpr int kNoPort = -1;

// The exit code of a wait status; -1000 - the signal for one killed by a
// signal, kNoExitCode for none.
inline int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -1000 - WTERMSIG(status);
  return kNoExitCode;
}

class PunchdProgram {
 public:
  // `make_config_folder` false leaves out info/data/config, where the port
  // file goes; `levels` is the level file's text (the program's own lines
  // at DEBUG by default).
  explicit PunchdProgram(bool make_config_folder = true, const std::string& levels = "punchd=7\n") {
    mkdir(dir_.path("log").c_str(), 0700);
    mkdir(dir_.path("info").c_str(), 0700);
    if (make_config_folder) {
      mkdir(dir_.path("info/data").c_str(), 0700);
      mkdir(dir_.path("info/data/config").c_str(), 0700);
    }
    std::ofstream(dir_.path("level")) << levels;
  }
  ~PunchdProgram() { (void)Stop(); }

  // Starts the program with `global_endpoint` as its global server; with
  // `wait_for_port` true once the port file is there (false when it never
  // came: the program ended first).
  bool Start(const std::string& global_endpoint, bool wait_for_port = true) {
    child_ = std::make_unique<platform::testing::ChildProcess>();
    const std::string command = "env LARKSPAN_GLOBAL_ENDPOINT='" + global_endpoint + "' '" + kProgram +
                                "' --log_folder '" + dir_.path("log") + "' --info_folder '" + dir_.path("info") +
                                "' --log_level '" + dir_.path("level") + "' >'" + dir_.path("out") + "' 2>'" +
                                dir_.path("err") + "'";
    if (!child_->Start(command)) return false;
    if (!wait_for_port) return true;
    if (!Eventually([&] { return ReadPort() > 0 || Exited(); })) return false;
    port_ = ReadPort();
    return port_ > 0;
  }

  // After Start without waiting: waits until the log holds `count` lines
  // of a listening program (earlier runs in the same folders count), then
  // takes the port from the port file. False when the program ended first.
  bool WaitListening(size_t count) {
    const std::string kLine = "daemon is listening on local port ";
    auto lines = [&] {
      const std::string log = Log();
      size_t n = 0;
      for (size_t at = log.find(kLine); at != std::string::npos; at = log.find(kLine, at + 1)) ++n;
      return n;
    };
    if (!Eventually([&] { return lines() >= count || Exited(); }) || lines() < count) return false;
    port_ = ReadPort();
    return port_ > 0;
  }

  // The port in the port file, or kNoPort.
  int ReadPort() const {
    const std::string text = ReadFileText(PortFile());
    if (text.size() < 2 || text.back() != '\n') return kNoPort;
    return std::atoi(text.c_str());
  }

  // One request; the reply, or a null object when none came. `*rc` is the
  // client's result.
  PObject Ask(const PObject& request, int* rc = nullptr) const {
    IPCSender sender;
    sender.setTimeout(120);
    PObject reply;
    int result = sender.connectToUser(port_, getuid());
    if (result == 0) result = sender.send(request, true, reply);
    if (rc != nullptr) *rc = result;
    return reply;
  }
  PObject GetStatus(const std::string& server_id) const {
    PObject request;
    request["action"] = "GetStatus";
    request["server_id"] = ustring(server_id);
    return Ask(request);
  }
  PObject Connect(const std::string& server_id, const std::string& external_ip = "127.0.0.1",
                  uint32_t punch_port = 0) const {
    PObject request;
    request["action"] = "Connect";
    request["serverId"] = ustring(server_id);
    request["bhExternalIp"] = ustring(external_ip);
    request["udpPunchPort"] = punch_port;
    return Ask(request);
  }
  PObject Disconnect(const std::string& server_id) const {
    PObject request;
    request["action"] = "Disconnect";
    request["server_id"] = ustring(server_id);
    return Ask(request);
  }
  // Sends "stop" as a client that wants no reply: 0 once sent and closed,
  // else the IPC client's failure result.
  [[nodiscard]] int SendStop() const {
    PObject request;
    request["action"] = "stop";
    IPCSender sender;
    sender.setTimeout(120);
    if (const int rc = sender.connectToUser(port_, getuid()); rc != 0) return rc;
    return sender.send(request);
  }

  bool Signal(int signal_number) { return child_ && child_->Signal(signal_number); }
  // Waits (at most two minutes) for the program to end: its exit code (see
  // ExitCodeOf), or kNoExitCode when it still runs or none was started.
  int Reap() {
    int status = 0;
    if (!child_ || !child_->WaitWithin(120000, &status)) return kNoExitCode;
    child_.reset();
    return ExitCodeOf(status);
  }
  // SIGTERM, then Reap; kNoExitCode when no program was started.
  int Stop() {
    if (!child_) return kNoExitCode;
    child_->Signal(SIGTERM);
    return Reap();
  }
  bool Exited() {
    int status = 0;
    if (child_ && child_->WaitWithin(0, &status)) {
      child_.reset();
      exit_code_ = ExitCodeOf(status);
      return true;
    }
    return !child_;
  }
  bool Running() { return !Exited(); }
  pid_t pid() const { return child_ ? child_->pid() : -1; }

  int port() const { return port_; }
  int exit_code() const { return exit_code_; }
  std::string PidFile() const { return dir_.path("info/larkspan-connect.pid"); }
  std::string PortFile() const { return dir_.path("info/data/config/larkspan-connect.port"); }
  // The log (UTF-16LE on disk) with its ASCII kept.
  std::string Log() const {
    std::string text;
    for (char c : ReadFileText(dir_.path("log/larkspan-connect.log")))
      if (c != '\0') text.push_back(c);
    return text;
  }
  std::string Out() const { return ReadFileText(dir_.path("out")); }
  std::string Err() const { return ReadFileText(dir_.path("err")); }
  const larkspan::testing::TempDir& dir() const { return dir_; }

 private:
  larkspan::testing::TempDir dir_{"punchd"};
  std::unique_ptr<platform::testing::ChildProcess> child_;
  int port_ = kNoPort;
  int exit_code_ = kNoExitCode;
};

}  // namespace punchdtest
