// The wizard's connection page as the real larkspan-ui shows it when
// nothing is stored, on an Xvfb display of the test's own, driven with
// xdotool as a person would against the stand-in NAS program on loopback:
// the fields typed, Return as Next, the offer of the server's Fernlink
// alias declined with Escape, the certificate taken with Return, the
// folder page reached, its backup chooser with "/" blocked, the destination
// below the account's home share and a root checked by a click; then
// Escape closes the wizard, which unlinks the
// session it no longer needs. `import` screenshots of each step are read
// back pixel by pixel; CONNECTION_PAGE_KEEP_SCREENSHOTS=DIR keeps them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/testing/peers.h"
#include "lib/testing/xvfb-display.h"
#include "lib/testing/shell.h"
#include "ui-backup/testing/ui-root.h"

namespace {

using larkspan::testing::kXdotool;

using larkspan::testing::EngineE2E;
using ui_testing::Quote;
using ui_testing::UiProcess;
using ui_testing::UiRoot;
using ui_testing::WaitFor;

using larkspan::testing::Output;

// Waits until `done()` holds, at most a ceiling that only guards against a
// hang. Each try takes screenshots, so the ceiling is kept by the clock,
// not by counting tries.
template <typename F>
bool Within(F done) {
  const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < ceiling) {
    if (done()) return true;
    usleep(50000);
  }
  return done();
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
    const std::string hex = Output("convert " + Quote(png_) + " -format '%[hex:u.p{" + std::to_string(x) + "," +
                                   std::to_string(y) + "}]' info:");
    return hex.substr(0, 6);
  }
  // How many pixels of `area` have colour `colour`.
  struct Area {
    int x, y, width, height;
  };
  long Count(const std::string& colour, const Area& area) const {
    const std::string histogram =
        Output("convert " + Quote(png_) + " -crop " + std::to_string(area.width) + "x" + std::to_string(area.height) +
               "+" + std::to_string(area.x) + "+" + std::to_string(area.y) + " +repage -format %c histogram:info:-");
    std::istringstream lines(histogram);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.find("#" + colour) != std::string::npos) return std::atol(line.c_str());
    }
    return 0;
  }
  // How many pixels of the area are like `like(r, g, b)`.
  template <typename F>
  int CountLike(const Area& area, F like) const {
    std::istringstream rows(Output("convert " + Quote(png_) + " -crop " + std::to_string(area.width) + "x" +
                                   std::to_string(area.height) + "+" + std::to_string(area.x) + "+" +
                                   std::to_string(area.y) + " +repage -depth 8 txt:-"));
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
  // The rows of column `x` whose colour is `colour`, top to bottom.
  std::vector<int> RowsOf(int x, const std::string& colour) const {
    std::istringstream rows(Output("convert " + Quote(png_) + " -crop 1x10000+" + std::to_string(x) +
                                   "+0 +repage txt:-"));
    std::vector<int> found;
    std::string line;
    while (std::getline(rows, line)) {
      const size_t hash = line.find('#');
      const size_t comma = line.find(',');
      if (line.empty() || line[0] == '#' || hash == std::string::npos || comma == std::string::npos) continue;
      if (line.substr(hash + 1, 6) == colour) found.push_back(std::atoi(line.c_str() + comma + 1));
    }
    return found;
  }

 private:
  std::string png_;
  bool ok_ = false;
};

// The line edits' frame colour, unfocused.
constexpr char kEditBorder[] = "C8D2DC";
// The frame of the edit with the focus.
constexpr char kFocusBorder[] = "0086E6";
// The fill of a blue button (OK on a sheet, Next on the footbar).
constexpr char kButtonFill[] = "2EA6FC";

TEST(ConnectionPageLookTest, TheRealWizardSignsInByAddressAndMovesOnToTheFolders) {
  for (const char* program : {"Xvfb", "xdotool", "xwininfo", "import", "convert"}) LARKSPAN_REQUIRE_PROGRAM(program);
  larkspan::testing::XvfbDisplay display;
  ASSERT_TRUE(display.Start());
  const std::string x = "DISPLAY=" + display.display() + " ";
  UiRoot root("connection-page-look", {"larkspan-ui", "larkspan-daemon"});
  std::filesystem::create_directory_symlink(std::filesystem::path(LARKSPAN_STAGE_DIR) / "Larkspan.app/images",
                                            root.app() + "/images");
  // The wizard's lines too, at INFO and above.
  larkspan::testing::WriteFileBytes(root.app() + "/log_template/syncfolder_c.debug",
                                    "ui_mgr_debug=7\nclient_debug=7\nwizard_debug=7\n");
  for (const char* folder : {"Documents", "Music", "Pictures"}) {
    std::filesystem::create_directories(root.home() + "/" + folder);
  }
  const std::string home = std::filesystem::canonical(root.home()).string();
  std::string keep = root.path("shots");
  if (const char* dir = std::getenv("CONNECTION_PAGE_KEEP_SCREENSHOTS"); dir != nullptr && dir[0] != '\0') {
    keep = dir;
  }
  std::filesystem::create_directories(keep);
  EngineE2E nas(root.path("nas-side"));
  ASSERT_TRUE(nas.StartNas({"database_id=look-nas"}));

  UiProcess ui;
  // The backup chooser's roots: "/" and the user's home folder.
  ASSERT_TRUE(ui.Start(root, display.display(), "LARKSPAN_LOCAL_ROOTS=" + Quote(home)));
  ASSERT_TRUE(root.WaitForLog("event loop running")) << root.Log();
  std::string window = Output(x +
                              kXdotool + "search --sync --onlyvisible --name 'Larkspan Backup' | head -n 1");
  while (!window.empty() && (window.back() == '\n' || window.back() == '\r')) window.pop_back();
  ASSERT_FALSE(window.empty());
  auto keys = [&](const std::string& what) {
    return std::system((x + kXdotool + "windowfocus --sync " + window + " " + what).c_str()) == 0;
  };

  // Start Now by Return: the connection page, three fields framed at
  // x = 200 (the server box, the user name, the password), one above the
  // other, each 28 rows and 4 apart at the window's scale.
  const std::string info = Output(x + "xwininfo -id " + window);
  const size_t width_at = info.find("Width: ");
  ASSERT_NE(width_at, std::string::npos) << info;
  const double scale = std::atoi(info.c_str() + width_at + 7) / 620.0;
  ASSERT_TRUE(keys("key Return"));
  const std::string page_png = keep + "/connection-page.png";
  std::vector<int> frames;
  ASSERT_TRUE(Within([&] {
    Shot page(display.display(), window, page_png);
    frames = page.ok() ? page.RowsOf(200, kEditBorder) : std::vector<int>();
    return frames.size() >= 6;
  })) << "no connection page in " << page_png;
  ASSERT_EQ(frames.size(), 6u) << page_png;
  for (int field = 0; field < 3; ++field) {
    const int height = frames[2 * field + 1] - frames[2 * field] + 1;
    EXPECT_NEAR(height, 28 * scale, 1.0) << "field " << field << " in " << page_png;
    if (field > 0) EXPECT_NEAR(frames[2 * field] - frames[2 * field - 1] - 1, 4 * scale, 1.0) << page_png;
  }
  const int server_y = (frames[0] + frames[1]) / 2;
  // Between the title band and the footbar: where a sheet over the page
  // shows its buttons, and no blue button of the page's own is.
  const Shot::Area sheet_area{0, static_cast<int>(120 * scale), static_cast<int>(620 * scale),
                              static_cast<int>(240 * scale)};
  ASSERT_EQ(Shot(display.display(), window, page_png).Count(kButtonFill, sheet_area), 0) << page_png;

  // The fields typed as a person would: a click into the server box's
  // edit (not its arrow, which would search the LAN), then Tab.
  ASSERT_TRUE(keys("mousemove --window " + window + " 200 " + std::to_string(server_y) + " click 1"));
  ASSERT_TRUE(keys("type --delay 20 '127.0.0.1:" + std::to_string(nas.nas_port()) + "'"));
  ASSERT_TRUE(keys("key Tab type --delay 20 " + std::string(EngineE2E::kUser)));
  ASSERT_TRUE(keys("key Tab type --delay 20 '" + nas.password() + "'"));
  const std::string filled_png = keep + "/connection-filled.png";
  ASSERT_TRUE(Within([&] {
    Shot filled(display.display(), window, filled_png);
    return filled.ok() && !filled.RowsOf(200, kFocusBorder).empty();
  })) << "the password edit has no focus frame: " << filled_png;

  // Next by Return: the offer of the alias over the page, its mask
  // darkening even the page's corner, declined with Escape.
  const std::string page_corner = Shot(display.display(), window, filled_png).Hex(5, 300);
  ASSERT_FALSE(page_corner.empty()) << filled_png;
  ASSERT_TRUE(keys("key Return"));
  const std::string offer_png = keep + "/connection-offer.png";
  ASSERT_TRUE(Within([&] {
    if (root.Log().find("server package") == std::string::npos) return false;
    Shot offer(display.display(), window, offer_png);
    return offer.ok() && offer.Hex(5, 300) != page_corner && offer.Count(kButtonFill, sheet_area) > 0;
  })) << "no offer over the page: " << offer_png << "\n" << root.Log();
  EXPECT_EQ(nas.Counter("requests.encrypt_channel"), 0u) << "the sign-in began before the offer was answered";
  ASSERT_TRUE(keys("key Escape"));
  // The sign-in meets the stand-in's self-signed certificate: its question
  // over the page, with its own button, once the channel was asked for and
  // before anything was signed in. Return takes it.
  const std::string certificate_png = keep + "/connection-certificate.png";
  ASSERT_TRUE(Within([&] {
    if (nas.Counter("requests.encrypt_channel") < 1) return false;
    Shot question(display.display(), window, certificate_png);
    return question.ok() && question.Count(kButtonFill, sheet_area) > 0;
  })) << "no certificate question: " << certificate_png << "\n" << root.Log();
  EXPECT_EQ(nas.Counter("requests.auth"), 0u) << "signed in before the certificate was taken";
  ASSERT_TRUE(keys("key Return"));
  ASSERT_TRUE(root.WaitForLog("the user accepted it")) << root.Log();
  ASSERT_TRUE(root.WaitForLog("usable for backup")) << root.Log();
  ASSERT_TRUE(WaitFor([&] { return nas.Counter("requests.query_user_info") == 1; }));
  EXPECT_EQ(nas.Counter("requests.auth"), 1u);
  const std::string folders_png = keep + "/folder-page.png";
  ASSERT_TRUE(Within([&] {
    Shot folders(display.display(), window, folders_png);
    return folders.ok() && folders.RowsOf(200, kEditBorder).empty();
  })) << "still the connection page: " << folders_png;
  EXPECT_EQ(root.Log().find(nas.password()), std::string::npos) << "the password in the program's log";

  // The folder page's backup chooser lists "/" (blocked) and the home root;
  // the account has a "home" share, so the destination is set below it, in
  // plain text rather than the red of "Not yet selected".
  EXPECT_TRUE(root.WaitForLog("/ is blocked (system root)")) << root.Log();
  const auto red = [](int r, int g, int b) { return r > 200 && g < 60 && b < 60; };
  Shot before(display.display(), window, folders_png);
  ASSERT_TRUE(before.ok());
  EXPECT_EQ(before.CountLike({140, 330, 200, 30}, red), 0) << "no destination below home: " << folders_png;
  // A click on the home root's check box (the tree's second row, 28 pixels
  // below "/"; its box at x = 55) checks it and the folders listed below
  // it: blue boxes where white ones were.
  const auto blue = [](int r, int g, int b) { return r < 40 && g > 110 && g < 160 && b > 200; };
  const int blue_before = before.CountLike({20, 150, 580, 175}, blue);
  ASSERT_EQ(std::system((x + kXdotool + "mousemove --window " + window + " 55 198 click 1").c_str()), 0);
  const std::string checked_png = keep + "/folder-page-checked.png";
  EXPECT_TRUE(Within([&] {
    Shot page(display.display(), window, checked_png);
    return page.ok() && page.CountLike({20, 150, 580, 175}, blue) > blue_before + 30;
  })) << "the home root's check box did not fill: " << checked_png;

  // Escape closes the wizard: the session it made is unlinked, and with
  // nothing running behind it the program ends.
  ASSERT_TRUE(keys("key Escape"));
  EXPECT_EQ(ui.WaitExit(), 0) << root.Log();
  EXPECT_EQ(nas.Counter("requests.unlink_connection"), 1u);
}

}  // namespace
