// Test helper: the real larkspan-vss program in the foreground, with a
// settings file, a state folder and a port block (name and folder) of the
// test's own, its log on a file, and the client side of its requests.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "lib/ipc.h"
#include "lib/platform/testing/child-process.h"
#include "lib/protocol/object.h"
#include "lib/testing/temp-dir.h"
#include "lib/win-utils/share-memory.h"

namespace vss::testing {

inline const char* kProgram = LARKSPAN_BINARY_DIR "/bin/larkspan-vss";

// Waits (at most a minute, a guard against a hang) for `done`.
template <typename Pred>
bool Eventually(Pred done) {
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class VssServiceProcess {
 public:
  // Everything lives under `folder`; `settings` are extra key = value lines.
  explicit VssServiceProcess(std::string folder) : folder_(std::move(folder)) {
    static int runs = 0;
    block_ = "Global\\LKSPBackupVSSMappingObject-test-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
  }
  ~VssServiceProcess() { Stop(); }

  // Writes the settings (the fake provider, its journal, and `extra`
  // lines) and starts the program; true once it serves, with its port.
  bool Start(const std::string& extra = "") {
    const std::string settings = folder_ + "/vss.conf";
    {
      std::ofstream out(settings, std::ios::trunc);
      out << "state_folder = " << folder_ << "/state\n"
          << "mapped_name = '" << block_ << "'\n"
          << "block_folder = " << BlockFolder() << "\n"
          << "provider = fake\n"
          << "fake_journal = " << Journal() << "\n"
          << extra;
    }
    chmod(settings.c_str(), 0600);
    const size_t started_before = Count("Start running service from port ");
    child_ = std::make_unique<platform::testing::ChildProcess>();
    if (!child_->Start(std::string(kProgram) + " '" + settings + "' 2>>'" + Log() + "'")) return false;
    if (!Eventually([&] { return Count("Start running service from port ") > started_before || Exited(); }))
      return false;
    if (Exited()) return false;
    const std::string log = ReadFileText(Log());
    const size_t at = log.rfind("Start running service from port ");
    port_ = std::stoi(log.substr(at + std::string("Start running service from port ").size()));
    return port_ > 0;
  }
  // SIGTERM and the wait for its end: its exit status, or -1.
  int Stop() {
    if (!child_) return -1;
    child_->Signal(SIGTERM);
    return Reap();
  }
  bool Signal(int signal_number) { return child_ && child_->Signal(signal_number); }
  // Waits (at most a minute) for the program to end: its exit status, or -1.
  int Reap() {
    int status = -1;
    if (!child_ || !child_->WaitWithin(60000, &status)) return -1;
    child_.reset();
    return status;
  }

  // One request and its reply (null when none came); `*rc` the client's result.
  PObject Ask(const PObject& request, int* rc = nullptr) const {
    IPCSender sender;
    sender.setTimeout(120);
    PObject reply;
    int result = sender.connect(port_);
    if (result == 0) result = sender.send(request, true, reply);
    if (rc != nullptr) *rc = result;
    return reply;
  }
  PObject Take(const std::string& source, int persistent = -1, int with_writer = -1) const {
    PObject request;
    request["action"] = "take_snapshot";
    request["source"] = ustring(source);
    if (persistent >= 0) request["persistent"] = static_cast<int32_t>(persistent);
    if (with_writer >= 0) request["with-writer"] = static_cast<int32_t>(with_writer);
    return Ask(request);
  }
  PObject Delete(const std::string& id) const {
    PObject request;
    request["action"] = "delete_snapshot";
    request["snapshot_id"] = ustring(id);
    return Ask(request);
  }

  // The names in the service's folder of copies.
  std::vector<std::string> Snapshots() const {
    std::vector<std::string> names;
    const std::string listing =
        platform::testing::RunAndCapture("ls -A '" + folder_ + "/state/snapshots' 2>/dev/null");
    size_t start = 0;
    while (start < listing.size()) {
      const size_t end = listing.find('\n', start);
      names.push_back(listing.substr(start, end - start));
      start = end == std::string::npos ? listing.size() : end + 1;
    }
    return names;
  }
  size_t Count(const std::string& text) const {
    const std::string log = ReadFileText(Log());
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  bool Exited() {
    int status = 0;
    if (child_ && child_->WaitWithin(0, &status)) {
      child_.reset();
      return true;
    }
    return !child_;
  }

  int port() const { return port_; }
  pid_t pid() const { return child_ ? child_->pid() : -1; }
  const std::string& block() const { return block_; }
  // The folder of the port block, which the service makes (the superuser's
  // /run/larkspan-vss in its place).
  std::string BlockFolder() const { return folder_ + "/run"; }
  std::string BlockFile() const { return BlockFolder() + "/" + ShareMemory::FileNameFor(block_); }
  std::string Journal() const { return folder_ + "/journal"; }
  std::string JournalText() const { return ReadFileText(Journal()); }
  std::string Log() const { return folder_ + "/vss.log"; }
  std::string State() const { return folder_ + "/state"; }

 private:
  std::string folder_;
  std::string block_;
  std::unique_ptr<platform::testing::ChildProcess> child_;
  int port_ = -1;
};

}  // namespace vss::testing
