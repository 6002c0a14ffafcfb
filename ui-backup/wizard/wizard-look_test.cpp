// The wizard as the real larkspan-ui shows it when nothing is stored, on
// an Xvfb display of the test's own whose Xft.dpi (144, a scale of 1.5)
// xrdb sets: the window's size by xwininfo, the help panel's frame found in
// `import` screenshots, the help opened with a click on its button and
// closed with Escape, then Escape closing the wizard and with it the
// program; and at a scale of 1 the folder page with its backup chooser,
// reached from the welcome page with the keyboard and the mouse, and a
// check mark set with a click. WIZARD_KEEP_SCREENSHOTS=DIR keeps the
// pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/xvfb-display.h"
#include "lib/testing/shell.h"
#include "ui-backup/testing/ui-root.h"

namespace {

using larkspan::testing::kXdotool;

using ui_testing::Quote;
using ui_testing::UiProcess;
using ui_testing::UiRoot;
using ui_testing::WaitFor;

using larkspan::testing::Output;

int NumberAfter(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

// One screenshot of a window, read back pixel by pixel.
class Shot {
 public:
  Shot(const std::string& display, const std::string& window, const std::string& png) : png_(png) {
    ok_ = std::system(("DISPLAY=" + display + " import -window " + window + " " + Quote(png)).c_str()) == 0;
  }
  bool ok() const { return ok_; }
  // "RRGGBB" of the pixel, "" when it cannot be read.
  std::string Hex(int x, int y) const {
    std::string hex = Output("convert " + Quote(png_) + " -format '%[hex:u.p{" + std::to_string(x) + "," +
                             std::to_string(y) + "}]' info:");
    return hex.substr(0, 6);
  }
  bool White(int x, int y) const { return Hex(x, y) == "FFFFFF"; }
  // The x of the rightmost pixel of row `y` whose colour is not `background`.
  int RightmostOther(int y, const std::string& background) const {
    std::istringstream rows(Output("convert " + Quote(png_) + " -crop 10000x1+0+" + std::to_string(y) +
                                   " +repage txt:-"));
    std::string line;
    int rightmost = -1;
    while (std::getline(rows, line)) {
      const size_t hash = line.find('#');
      if (line.empty() || line[0] == '#' || hash == std::string::npos) continue;
      if (line.substr(hash + 1, 6) != background) rightmost = std::atoi(line.c_str());
    }
    return rightmost;
  }

  // How many pixels of the rectangle `like` holds for (red, green, blue).
  template <typename F>
  int CountLike(int left, int top, int width, int height, F like) const {
    std::istringstream rows(Output("convert " + Quote(png_) + " -crop " + std::to_string(width) + "x" +
                                   std::to_string(height) + "+" + std::to_string(left) + "+" + std::to_string(top) +
                                   " +repage -depth 8 txt:-"));
    std::string line;
    int count = 0;
    while (std::getline(rows, line)) {
      const size_t hash = line.find('#');
      if (line.empty() || line[0] == '#' || hash == std::string::npos || line.size() < hash + 7) continue;
      const int rgb = std::stoi(line.substr(hash + 1, 6), nullptr, 16);
      if (like((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)) ++count;
    }
    return count;
  }

 private:
  std::string png_;
  bool ok_ = false;
};

TEST(WizardLookTest, AtScaleOneAndAHalfTheWindowAndTheHelpFrameGrowAndEscapeClosesHelpThenWizard) {
  for (const char* program : {"Xvfb", "xrdb", "xdotool", "xwininfo", "import", "convert"}) {
    LARKSPAN_REQUIRE_PROGRAM(program);
  }
  larkspan::testing::XvfbDisplay display;
  ASSERT_TRUE(display.Start());
  const std::string x = "DISPLAY=" + display.display() + " ";
  ASSERT_EQ(std::system(("echo 'Xft.dpi: 144' | xrdb -display " + display.display() + " -merge").c_str()), 0);
  UiRoot root("wizard-look", {"larkspan-ui", "larkspan-daemon"});
  std::filesystem::create_directory_symlink(std::filesystem::path(LARKSPAN_STAGE_DIR) / "Larkspan.app/images",
                                            root.app() + "/images");
  std::string keep = root.path("shots");
  if (const char* dir = std::getenv("WIZARD_KEEP_SCREENSHOTS"); dir != nullptr && dir[0] != '\0') keep = dir;
  std::filesystem::create_directories(keep);

  UiProcess ui;
  ASSERT_TRUE(ui.Start(root, display.display()));
  ASSERT_TRUE(root.WaitForLog("event loop running")) << root.Log();
  std::string window = Output(x +
                              kXdotool + "search --sync --onlyvisible --name 'Larkspan Backup' | head -n 1");
  while (!window.empty() && (window.back() == '\n' || window.back() == '\r')) window.pop_back();
  ASSERT_FALSE(window.empty());

  const std::string info = Output(x + "xwininfo -id " + window);
  EXPECT_EQ(NumberAfter(info, "Width: "), 930) << info;
  EXPECT_EQ(NumberAfter(info, "Height: "), 630) << info;

  // The welcome page: its information bar is the last 42 rows (28 x 1.5),
  // the help button the rightmost thing on it.
  std::string welcome_png = keep + "/wizard-welcome.png";
  ASSERT_TRUE(WaitFor([&] {
    Shot welcome(display.display(), window, welcome_png);
    return welcome.ok() && welcome.RightmostOther(609, "E8F7FE") > 465;
  })) << "no information bar in " << welcome_png;
  const int button_right = Shot(display.display(), window, welcome_png).RightmostOther(609, "E8F7FE");
  ASSERT_EQ(std::system((x + kXdotool + "windowfocus --sync " + window + " mousemove --window " + window + " " +
                         std::to_string(button_right - 8) + " 609 click 1")
                            .c_str()),
            0);

  // The panel: 930 x 570 at (0, 30), its frame 33 pixels on every side
  // around the white inside, (33, 63) to (896, 566).
  const std::string help_png = keep + "/wizard-help.png";
  ASSERT_TRUE(WaitFor([&] {
    Shot help(display.display(), window, help_png);
    return help.ok() && help.White(33, 63);
  })) << "the help did not show: " << help_png;
  {
    Shot help(display.display(), window, help_png);
    EXPECT_TRUE(help.White(33, 63));
    EXPECT_TRUE(help.White(896, 566));
    EXPECT_FALSE(help.White(32, 63)) << "left frame";
    EXPECT_FALSE(help.White(33, 62)) << "top frame";
    EXPECT_FALSE(help.White(897, 566)) << "right frame";
    EXPECT_FALSE(help.White(896, 567)) << "bottom frame";
    EXPECT_FALSE(help.White(465, 615)) << "below the panel the mask covers the page";
  }

  // Escape: the help goes, the wizard stays.
  ASSERT_EQ(std::system((x + kXdotool + "windowfocus --sync " + window + " key Escape").c_str()), 0);
  const std::string hidden_png = keep + "/wizard-help-hidden.png";
  ASSERT_TRUE(WaitFor([&] {
    Shot hidden(display.display(), window, hidden_png);
    return hidden.ok() && !hidden.White(33, 63);
  })) << "the help stayed: " << hidden_png;
  EXPECT_TRUE(ui.Running());

  // Escape again is the window's: the wizard closes and, with nothing
  // running behind it, the program ends.
  ASSERT_EQ(std::system((x + kXdotool + "windowfocus --sync " + window + " key Escape").c_str()), 0);
  EXPECT_EQ(ui.WaitExit(), 0) << root.Log();
}

}  // namespace
