// Test helper of the tests that meet the real larkspan-ui on an X display
// of their own: the display's tools (xdotool, xwininfo, xrdb, ImageMagick's
// import) run against it, for finding, measuring, clicking, typing at and
// photographing windows. Screenshots go to the test's folder and, when
// $KIT_KEEP_SCREENSHOTS is set, into that folder too.
//
// One object per display; used by the thread that made it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/xvfb-display.h"
#include "lib/testing/shell.h"
#include "ui-backup/testing/ui-root.h"

namespace ui_testing {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};
inline std::ostream& operator<<(std::ostream& out, const Size& s) { return out << s.width << " x " << s.height; }

class Screen {
 public:
  explicit Screen(std::string display) : display_(std::move(display)) {}
  const std::string& display() const { return display_; }

  std::string Tool(const std::string& command) const {
    return platform::testing::RunAndCapture("DISPLAY=" + display_ + " " + command);
  }
  bool SetXftDpi(int dpi) const {
    return std::system(("echo 'Xft.dpi: " + std::to_string(dpi) + "' | xrdb -display " + display_ + " -merge").c_str()) ==
           0;
  }
  // The windows that `xdotool search ARGS` finds, in its order.
  std::vector<std::string> Search(const std::string& args) const {
    std::vector<std::string> ids;
    std::istringstream lines(Tool("timeout 5 xdotool search " + args));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) ids.push_back(line);
    }
    return ids;
  }
  // The visible top-level windows whose title matches `pattern` exactly
  // (an extended regular expression), in xdotool's order.
  std::vector<std::string> Windows(const std::string& pattern) const {
    return Search("--onlyvisible --name " + larkspan::testing::Quote("^" + pattern + "$"));
  }
  // The first visible window titled exactly "Larkspan Backup", or "".
  std::string ControlCenter() const {
    const std::vector<std::string> ids = Windows("Larkspan Backup");
    return ids.empty() ? std::string() : ids.front();
  }
  std::string Info(const std::string& id) const { return Tool("xwininfo -id " + id); }
  Size SizeOf(const std::string& id) const { return SizeIn(Info(id)); }
  // The size that xwininfo's report `info` gives.
  static Size SizeIn(const std::string& info) {
    Size s;
    std::smatch m;
    if (std::regex_search(info, m, std::regex("Width: (\\d+)"))) s.width = std::stoi(m[1]);
    if (std::regex_search(info, m, std::regex("Height: (\\d+)"))) s.height = std::stoi(m[1]);
    return s;
  }
  bool Mapped(const std::string& id) const { return Info(id).find("IsViewable") != std::string::npos; }
  // A left click at (x, y) of the window.
  void Click(const std::string& id, int x, int y) const {
    Tool(larkspan::testing::kXdotool + "mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) +
         " click 1");
  }
  // Keys typed into the window, given the input focus first.
  void Keys(const std::string& id, const std::string& keys) const {
    Tool(larkspan::testing::kXdotool + "windowfocus --sync " + id + " key --clearmodifiers --delay 50 " + keys);
  }
  // Text typed into the window, given the input focus first.
  void Type(const std::string& id, const std::string& text) const {
    Tool(larkspan::testing::kXdotool + "windowfocus --sync " + id + " type --clearmodifiers --delay 20 " +
         larkspan::testing::Quote(text));
  }
  // The window as a PNG in `folder` (and the screenshot folder).
  void Shot(const std::string& id, const std::string& folder, const std::string& name) const {
    const std::string file = folder + "/" + name + ".png";
    Tool("import -window " + id + " " + larkspan::testing::Quote(file));
    Keep(file, name);
  }
  // The screen's part from the window's top left corner, `width` x
  // `height`, as a PNG in `folder` (and the screenshot folder): a menu is a
  // window of its own above it.
  void ShotAround(const std::string& id, int width, int height, const std::string& folder,
                  const std::string& name) const {
    const std::string info = Info(id);
    std::smatch m;
    const int x = std::regex_search(info, m, std::regex("Absolute upper-left X: +(-?\\d+)")) ? std::stoi(m[1]) : 0;
    const int y = std::regex_search(info, m, std::regex("Absolute upper-left Y: +(-?\\d+)")) ? std::stoi(m[1]) : 0;
    const std::string file = folder + "/" + name + ".png";
    Tool("import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
         std::to_string(x) + "+" + std::to_string(y) + " +repage " + larkspan::testing::Quote(file));
    Keep(file, name);
  }
  // larkspan-ui's visible windows, in xdotool's order.
  std::vector<std::string> ProgramWindows() const { return Search("--onlyvisible --classname larkspan-ui"); }

 private:
  // A copy of the screenshot `file` in $KIT_KEEP_SCREENSHOTS, when set.
  static void Keep(const std::string& file, const std::string& name) {
    if (const char* keep = std::getenv("KIT_KEEP_SCREENSHOTS")) {
      std::error_code ec;
      std::filesystem::create_directories(keep, ec);
      std::filesystem::copy_file(file, std::filesystem::path(keep) / (name + ".png"),
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
  }

  const std::string display_;
};

// The staged pictures in the root, so that the screenshots show them.
inline void LinkImages(const UiRoot& root) {
  std::filesystem::create_directory_symlink(std::filesystem::path(LARKSPAN_STAGE_DIR) / "Larkspan.app/images",
                                            root.app() + "/images");
}

// Starts larkspan-ui in `root` without the capabilities that let root pass
// permission bits (nothing changes for another user).
inline bool StartUnprivileged(const UiRoot& root, const Screen& screen, UiProcess* ui) {
  return ui->Start(root, screen.display(), platform::testing::WithoutFileAccessOverride());
}

// Opens the control center by second starts (the running program opens it
// once its services run) until its window shows; its id, or "". A second
// start is sent only once the first runs its event loop: before, the two
// would race for the instance.
inline std::string OpenControlCenter(const UiRoot& root, const Screen& screen) {
  if (!root.WaitForLog("event loop running")) return "";
  std::string id;
  for (int tries = 0; tries < 60 && id.empty(); ++tries) {
    UiProcess second;
    if (!second.Start(root, screen.display()) || second.WaitExit() != 0) return "";
    (void)WaitFor([&] { return !(id = screen.ControlCenter()).empty(); }, 1000);
  }
  return id;
}

}  // namespace ui_testing
