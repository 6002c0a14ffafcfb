// Test helpers of larkspan-ui's start: a per-user base of the test's own
// (root/Larkspan.app/bin with links to the staged programs, so that every
// path the program derives from its own folder lies in the test's folder),
// the real program started in it on an X display of the test's own, and
// its log read back.
//
// One object per root; used by the thread that made it. Waits have a
// ceiling that only guards against a hang.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "client/testing/engine-harness.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/shell.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/wait.h"

#ifndef LARKSPAN_STAGE_DIR
#error "ui-root.h needs the staged program tree (LARKSPAN_STAGE_DIR)"
#endif

namespace ui_testing {

// The real program's start, under the sanitizers on a busy machine, has
// taken more than 20 s before its event loop ran.
constexpr int kCeilingMs = 60000;

using larkspan::testing::Quote;

// Waits until `done()` holds, at most this file's ceiling.
template <typename F>
bool WaitFor(F done, int ceiling_ms = kCeilingMs) {
  return larkspan::testing::WaitFor(done, ceiling_ms);
}

// A base folder with the staged programs linked into its Larkspan.app.
class UiRoot {
 public:
  // `programs`: the names under Larkspan.app/bin to link from the stage.
  explicit UiRoot(const std::string& prefix = "ui-root",
                  const std::vector<std::string>& programs = {"larkspan-ui", "larkspan-daemon", "larkspan-connect"})
      : dir_(prefix) {
    namespace fs = std::filesystem;
    const fs::path stage = fs::path(LARKSPAN_STAGE_DIR) / "Larkspan.app";
    fs::create_directories(app() + "/bin");
    fs::create_directories(app() + "/log_template");
    fs::create_directories(home());
    fs::copy(stage / "conf", app() + "/conf", fs::copy_options::recursive);
    for (const std::string& p : programs) LinkProgram(stage / "bin" / p, bin(p));
    // Start-up's own lines are INFO; the engine logs every request.
    larkspan::testing::WriteFileBytes(app() + "/log_template/syncfolder_c.debug",
                                      "ui_mgr_debug=7\nclient_debug=7\n");
  }

  const std::string& root() const { return dir_.path(); }
  std::string path(const std::string& name) const { return dir_.path(name); }
  std::string app() const { return dir_.path("Larkspan.app"); }
  std::string bin(const std::string& program) const { return app() + "/bin/" + program; }
  std::string home() const { return dir_.path("home"); }
  std::string data(const std::string& name) const { return dir_.path("data/" + name); }

  // The program's log so far (the file is UTF-16LE).
  std::string Log() const { return larkspan::testing::EngineHarness::ReadUtf16File(path("log/ui.log")); }
  bool WaitForLog(const std::string& text, int ceiling_ms = kCeilingMs) const {
    return WaitFor([&] { return Log().find(text) != std::string::npos; }, ceiling_ms);
  }
  // How often `text` occurs in the log.
  size_t CountInLog(const std::string& text) const {
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  // How many commands of `action` the engine logged receiving (its DEBUG
  // lines "recieve msg >>> {...}" under "client_debug", UTF-16LE).
  size_t EngineRequests(const std::string& action) const {
    const std::string log = larkspan::testing::EngineHarness::ReadUtf16File(path("log/daemon.log"));
    static const std::string kMark = "recieve msg >>> ";
    const std::regex named("\"action\" *: *\"" + action + "\"");
    size_t n = 0;
    for (size_t at = log.find(kMark); at != std::string::npos; at = log.find(kMark, at + 1)) {
      const size_t end = log.find('\n', at);
      if (std::regex_search(log.substr(at, end - at), named)) ++n;
    }
    return n;
  }

 private:
  // A hard link keeps /proc/PID/exe at the link's own path (the program
  // derives its folders from it); a copy where linking is refused.
  static void LinkProgram(const std::filesystem::path& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::create_hard_link(from, to, ec);
    if (ec) std::filesystem::copy_file(from, to);
  }

  larkspan::testing::TempDir dir_;
};

// larkspan-ui started in a root on a display, with a home and
// configuration folder of the root's own.
class UiProcess {
 public:
  bool Start(const UiRoot& root, const std::string& display, const std::string& extra_env = "") {
    const std::string command = "env -u XDG_RUNTIME_DIR DISPLAY=" + display + " HOME=" + Quote(root.home()) +
                                " XDG_CONFIG_HOME=" + Quote(root.home() + "/.config") + " " + extra_env + " " +
                                Quote(root.bin("larkspan-ui")) + " >>" + Quote(root.path("ui.out")) + " 2>&1";
    return child_.Start(command);
  }
  pid_t pid() const { return child_.pid(); }
  bool Signal(int signal_number) { return child_.Signal(signal_number); }
  // The exit status (0..255) once it ended by itself within the ceiling;
  // -1 when it still runs or was ended by a signal.
  int WaitExit(int ceiling_ms = kCeilingMs) {
    int status = 0;
    if (!child_.WaitWithin(ceiling_ms, &status)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Running() const { return child_.pid() > 0 && kill(child_.pid(), 0) == 0; }

 private:
  platform::testing::ChildProcess child_;
};

// The text of a small file, "" when missing.
inline std::string FileText(const std::string& path) { return larkspan::testing::ReadFileBytes(path); }
inline bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace ui_testing
