// Test helpers of larkspan-updater's run: a per-user base of the test's
// own (root/Larkspan.app/bin with a link to the staged program, its
// conf/update.conf, the build's test signing key as the key it ships, a
// level file that logs everything, a home with its own configuration
// folder), the real program started in it on an X
// display of the test's own, its log read back, and what the fake updater
// recorded.
//
// One object per root; used by the thread that made it. Waits have a
// ceiling that only guards against a hang.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/shell.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/wait.h"
#include "updater/testing/update-peers.h"

#ifndef LARKSPAN_STAGE_DIR
#error "updater-root.h needs the staged program tree (LARKSPAN_STAGE_DIR)"
#endif

namespace updatertest {

constexpr int kCeilingMs = 60000;

using larkspan::testing::Quote;

// Waits until `done()` holds, at most this file's ceiling.
template <typename F>
bool WaitFor(F done, int ceiling_ms = kCeilingMs) {
  return larkspan::testing::WaitFor(done, ceiling_ms);
}

// Splits NUL-ended entries.
inline std::vector<std::string> SplitNul(const std::string& text) {
  std::vector<std::string> out;
  std::string entry;
  for (char c : text) {
    if (c == '\0') {
      out.push_back(entry);
      entry.clear();
    } else {
      entry.push_back(c);
    }
  }
  return out;
}

inline bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

class UpdaterRoot {
 public:
  UpdaterRoot() : dir_("updater-root") {
    namespace fs = std::filesystem;
    fs::create_directories(app() + "/bin");
    fs::create_directories(app() + "/conf");
    fs::create_directories(app() + "/log_template");
    fs::create_directories(home() + "/.config");
    std::error_code ec;
    fs::create_hard_link(fs::path(LARKSPAN_STAGE_DIR) / "Larkspan.app/bin/larkspan-updater", program(), ec);
    if (ec) fs::copy_file(fs::path(LARKSPAN_STAGE_DIR) / "Larkspan.app/bin/larkspan-updater", program());
    larkspan::testing::WriteFileBytes(app() + "/log_template/syncfolder_c.debug", "auto_updater=7\n");
    fs::copy_file(TestSigningPublicKey(), signingKey());
  }

  std::string path(const std::string& name) const { return dir_.path(name); }
  std::string app() const { return dir_.path("Larkspan.app"); }
  std::string program() const { return app() + "/bin/larkspan-updater"; }
  std::string home() const { return dir_.path("home"); }
  // The signing key the installation ships.
  std::string signingKey() const { return app() + "/conf/update-signing-key.pem"; }
  // The default temp folder of the downloads.
  std::string temp() const { return dir_.path("data/tmp/updater"); }
  std::string record() const { return dir_.path("record"); }

  void WriteUpdateConf(const std::string& text) const {
    larkspan::testing::WriteFileBytes(app() + "/conf/update.conf", text);
  }
  void WriteUserSettings(const std::string& text) const {
    std::filesystem::create_directories(home() + "/.config/Quillmar");
    larkspan::testing::WriteFileBytes(home() + "/.config/Quillmar/LarkspanBackup.ini", text);
  }

  // The program's log so far (UTF-16LE), as UTF-8; ASCII is all it holds
  // here.
  std::string Log() const {
    const std::string raw = larkspan::testing::ReadFileBytes(dir_.path("log/auto_updater.log"));
    std::string out;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
      const unsigned unit = static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8);
      if (unit == 0xFEFF) continue;
      out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return out;
  }
  bool WaitForLog(const std::string& text, int ceiling_ms = kCeilingMs) const {
    return WaitFor([&] { return Log().find(text) != std::string::npos; }, ceiling_ms);
  }
  size_t CountInLog(const std::string& text) const {
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  // What the fake updater recorded; empty when it did not run.
  bool FakeRan() const { return Exists(record() + ".env"); }
  std::vector<std::string> FakeArgs() const { return SplitNul(larkspan::testing::ReadFileBytes(record() + ".args")); }
  std::vector<std::string> FakeEnv() const { return SplitNul(larkspan::testing::ReadFileBytes(record() + ".env")); }
  std::string FakeCwd() const { return larkspan::testing::ReadFileBytes(record() + ".cwd"); }

 private:
  larkspan::testing::TempDir dir_;
};

// larkspan-updater started in a root on a display, with the root's home
// and configuration folder, and the fake updater's record path.
class UpdaterProcess {
 public:
  bool Start(const UpdaterRoot& root, const std::string& display, const std::vector<std::string>& args,
             const std::string& extra_env = "") {
    std::string command = "env -u XDG_RUNTIME_DIR -u LARKSPAN_PROXY_PASSWORD DISPLAY=" + display +
                          " HOME=" + Quote(root.home()) + " XDG_CONFIG_HOME=" + Quote(root.home() + "/.config") +
                          " LARKSPAN_FAKE_UPDATER_RECORD=" + Quote(root.record()) + " " + extra_env + " " +
                          Quote(root.program());
    for (const std::string& a : args) command += " " + Quote(a);
    command += " >>" + Quote(root.path("updater.out")) + " 2>&1";
    return child_.Start(command);
  }
  pid_t pid() const { return child_.pid(); }
  // The exit status (0..255) once it ended by itself within the ceiling;
  // -1 when it still runs or was ended by a signal.
  int WaitExit(int ceiling_ms = kCeilingMs) {
    int status = 0;
    if (!child_.WaitWithin(ceiling_ms, &status)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  platform::testing::ChildProcess child_;
};

}  // namespace updatertest
