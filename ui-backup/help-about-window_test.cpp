// The real larkspan-ui's Help and About, as a person opens them: from the
// tray icon's menu (a right click on the icon embedded in a notification
// area, trayer, on an Xvfb display of the test's own), while the program
// shows its wizard (no stored connection). Help here has no host to ask
// (the default), so the installed guide shows at once; the online page is
// help-window_test's. Each window is photographed (and kept in
// $KIT_KEEP_SCREENSHOTS when set).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/xvfb-display.h"
#include "ui-backup/testing/ui-root.h"
#include "ui-backup/testing/x-screen.h"

namespace {

using larkspan::testing::kXdotool;

namespace fs = std::filesystem;
using larkspan::testing::WriteFileBytes;
using ui_testing::UiProcess;
using ui_testing::UiRoot;
using ui_testing::WaitFor;

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// The shared screen's tools, and what finding the tray and its menu needs more.
class Screen : public ui_testing::Screen {
 public:
  using ui_testing::Screen::Screen;

  Geometry GeometryOf(const std::string& id) const {
    const std::string info = Info(id);
    Geometry g;
    std::smatch m;
    if (std::regex_search(info, m, std::regex("Absolute upper-left X: +(-?\\d+)"))) g.x = std::stoi(m[1]);
    if (std::regex_search(info, m, std::regex("Absolute upper-left Y: +(-?\\d+)"))) g.y = std::stoi(m[1]);
    const ui_testing::Size size = SizeIn(info);
    g.width = size.width;
    g.height = size.height;
    return g;
  }
  // The visible window titled exactly `title` whose size is `width` x
  // `height` (0: any), or "".
  std::string Window(const std::string& title, int width = 0, int height = 0) const {
    for (const std::string& id : Windows(title)) {
      const Geometry g = GeometryOf(id);
      if ((width == 0 || g.width == width) && (height == 0 || g.height == height)) return id;
    }
    return "";
  }
  // The program's tray icon: its small window inside the notification
  // area at the top of the screen.
  std::string TrayIcon() const {
    for (const std::string& id : Search("--onlyvisible --classname larkspan-ui")) {
      const Geometry g = GeometryOf(id);
      if (g.width > 0 && g.width <= 64 && g.height <= 64 && g.y < 64) return id;
    }
    return "";
  }
  // Right click on the tray icon, then `keys` into the menu it opens.
  void TrayMenu(const std::string& icon, const std::string& keys) const {
    Tool(kXdotool + "mousemove --window " + icon + " 4 4 click 3");
    usleep(500 * 1000);  // the menu maps and grabs the keyboard
    Tool(kXdotool + "key --delay 100 " + keys);
  }
};

TEST(HelpAboutWindowTest, TheTrayMenuOpensTheInstalledGuideAndTheVersionBox) {
  for (const char* peer : {"Xvfb", "trayer", "xdotool", "xwininfo", "import"}) LARKSPAN_REQUIRE_PROGRAM(peer);
  larkspan::testing::XvfbDisplay display;
  ASSERT_TRUE(display.Start());
  Screen screen(display.display());
  platform::testing::ChildProcess trayer;
  ASSERT_TRUE(trayer.Start("env DISPLAY=" + display.display() +
                           " trayer --edge top --align right --widthtype pixel --width 120 --height 32"
                           " --transparent false --tint 0x404040 >/dev/null 2>&1"));
  ASSERT_TRUE(WaitFor([&] { return !screen.Search("--class trayer").empty(); }));

  UiRoot root("help-about", {"larkspan-ui", "larkspan-daemon"});
  WriteFileBytes(root.app() + "/log_template/syncfolder_c.debug", "ui_mgr_debug=7\nui_debug=7\n");
  const fs::path stage = fs::path(LARKSPAN_STAGE_DIR) / "Larkspan.app";
  fs::create_directory_symlink(stage / "images", root.app() + "/images");
  fs::create_directory_symlink(stage / "help", root.app() + "/help");
  UiProcess ui;
  ASSERT_TRUE(ui.Start(root, display.display(), "LARKSPAN_HELP_HOST="));
  ASSERT_TRUE(root.WaitForLog("event loop running")) << root.Log();
  std::string icon;
  ASSERT_TRUE(WaitFor([&] { return !(icon = screen.TrayIcon()).empty(); })) << "no tray icon";

  // Help: the first enabled entry while the wizard shows.
  std::string help;
  for (int tries = 0; tries < 5 && help.empty(); ++tries) {
    screen.TrayMenu(icon, "Down Return");
    (void)WaitFor([&] { return !(help = screen.Window("Larkspan Backup", 700, 500)).empty(); }, 4000);
  }
  ASSERT_FALSE(help.empty()) << root.Log();
  EXPECT_TRUE(root.WaitForLog("help page: offline")) << root.Log();
  EXPECT_EQ(root.CountInLog("Retrieve online help failed. Fall back to offline help."), 1u);
  screen.Shot(help, root.root(), "help-offline");
  // Closing it (Escape, as the display has no window manager to send the
  // close button's request) only hides it; the next Help shows the same
  // window and asks for nothing.
  screen.Keys(help, "Escape");
  EXPECT_TRUE(WaitFor([&] { return !screen.Mapped(help); }));
  screen.TrayMenu(icon, "Down Return");
  EXPECT_TRUE(WaitFor([&] { return screen.Mapped(help); })) << root.Log();
  EXPECT_EQ(screen.Window("Larkspan Backup", 700, 500), help);
  EXPECT_EQ(root.CountInLog("help: language"), 1u) << "a second window or request";

  // About: the entry after Help.
  std::string about;
  for (int tries = 0; tries < 5 && about.empty(); ++tries) {
    screen.TrayMenu(icon, "Down Down Return");
    (void)WaitFor([&] { return !(about = screen.Window("About Larkspan Backup")).empty(); }, 4000);
  }
  ASSERT_FALSE(about.empty()) << root.Log();
  screen.Shot(about, root.root(), "about");
  // Not modal: the help window stays usable beside it.
  EXPECT_TRUE(screen.Mapped(help));
  // OK hides it.
  screen.Keys(about, "Return");
  EXPECT_TRUE(WaitFor([&] { return !screen.Mapped(about); }));
  EXPECT_TRUE(ui.Running());

  ASSERT_TRUE(ui.Signal(SIGTERM));
  EXPECT_EQ(ui.WaitExit(), 0) << root.Log();
}

}  // namespace
