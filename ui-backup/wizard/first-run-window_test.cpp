// What a new user meets between the first start and a running backup, in
// the real larkspan-ui on an Xvfb display of the test's own at 96, 120 and
// 192 DPI (Xft.dpi), driven with xdotool against the real engine and the
// stand-in NAS: the windows the wizard opens, their sizes at each scale,
// and their screenshots (build/test-screenshots/first-run, and
// $KIT_KEEP_SCREENSHOTS when set).
//
// Positions are those of the 96-DPI design times the scale: every length
// of these windows is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/shell.h"
#include "lib/testing/xvfb-display.h"
#include "quilproxy/lib/testing/http-peer.h"
#include "ui-backup/testing/ui-root.h"
#include "ui-backup/testing/x-screen.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::EngineE2E;
using ui_testing::Screen;
using ui_testing::Size;
using ui_testing::UiProcess;
using ui_testing::UiRoot;
using ui_testing::WaitFor;

// The wizard's connection page at 96 DPI.
constexpr int kProxyButtonX = 50;
constexpr int kFooterButtonY = 397;
constexpr int kFieldX = 200;
constexpr int kServerFieldY = 199;
// The folder page at 96 DPI: the tree's second row (the home root), the
// Filter button.
constexpr int kHomeRowTextX = 200;
constexpr int kHomeRowY = 197;
constexpr int kFilterButtonX = 61;
// The Music row's middle (the home's second folder) and where its check
// box's column begins; the box's borders are no lighter than this grey.
constexpr int kMusicRowY = 253;
constexpr int kBoxColumnX = 55;
constexpr int kBoxBorderGrey = 235;
constexpr int kFolderFooterY = 385;
// The backup rules window at 96 DPI: the middle of the check boxes of the
// two rules below the list (names beginning with a point, temporary files).
constexpr int kRuleBoxX = 21;
constexpr int kDotBoxY = 324;
constexpr int kTempBoxY = 356;
constexpr int kRuleBoxReach = 10;  // half the side of the square looked at

// The Music row's tree arrow (8 pixels high at 96 DPI) lies in the square
// of side 20 from (40, 243); the server field's search icon (16 x 16) in
// the 34 x 26 box from (480, 186) of the connection page.
constexpr int kArrowBoxX = 40;
constexpr int kArrowBoxY = 243;
constexpr int kArrowBoxSide = 20;
constexpr int kArrowHeight = 8;
constexpr int kRowHeight = 28;  // the tree's rows at 96 DPI
constexpr int kSearchBoxX = 480;
constexpr int kSearchBoxY = 186;
constexpr int kSearchBoxWidth = 34;
constexpr int kSearchBoxHeight = 26;
constexpr int kSearchIconSide = 16;
// The error picture's red.
constexpr char kErrorRed[] = "#DF4848";

constexpr int kBackupCeilingMs = 180000;  // guards against a hang only

std::string Sqlite(const std::string& db, const std::string& sql) {
  std::string out = larkspan::testing::Output("sqlite3 -cmd '.timeout 20000' " + ui_testing::Quote(db) + " " +
                                              ui_testing::Quote(sql));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// `openssl x509 -fingerprint -sha256` of a PEM file, as 64 lower-case hex
// digits.
std::string Sha256Of(const std::string& pem) {
  std::string out = larkspan::testing::Output("openssl x509 -noout -fingerprint -sha256 -in " + ui_testing::Quote(pem));
  const size_t at = out.find('=');
  std::string hex;
  for (char c : out.substr(at == std::string::npos ? 0 : at + 1)) {
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::tolower(c));
  }
  return hex;
}

// The grey level (0 to 255, the mean of the three channels) of each
// pixel of column `x` of a PNG, top to bottom; empty when it cannot be read.
std::vector<int> ColumnGrey(const std::string& png, int x) {
  const std::string text = larkspan::testing::Output("convert " + ui_testing::Quote(png) + " -crop 1x100000+" +
                                                     std::to_string(x) + "+0 +repage -depth 8 txt:- 2>/dev/null");
  std::vector<int> grey;
  std::istringstream lines(text);
  static const std::regex kPixel(R"(^\d+,(\d+): \((\d+),(\d+),(\d+))");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, kPixel)) continue;
    const size_t y = std::stoul(m[1]);
    if (grey.size() <= y) grey.resize(y + 1, -1);
    grey[y] = (std::stoi(m[2]) + std::stoi(m[3]) + std::stoi(m[4])) / 3;
  }
  return grey;
}

// The grey levels of `width` pixels of row `y` of a PNG from column `x0`.
std::vector<int> RowGrey(const std::string& png, int y, int x0, int width) {
  const std::string text = larkspan::testing::Output("convert " + ui_testing::Quote(png) + " -crop " +
                                                     std::to_string(width) + "x1+" + std::to_string(x0) + "+" +
                                                     std::to_string(y) + " +repage -depth 8 txt:- 2>/dev/null");
  std::vector<int> grey;
  std::istringstream lines(text);
  static const std::regex kPixel(R"(^(\d+),\d+: \((\d+),(\d+),(\d+))");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, kPixel)) continue;
    const size_t x = std::stoul(m[1]);
    if (grey.size() <= x) grey.resize(x + 1, 255);
    grey[x] = (std::stoi(m[2]) + std::stoi(m[3]) + std::stoi(m[4])) / 3;
  }
  return grey;
}

// The pixels of the accent blue (a check box's tick) in the square of
// half side `reach` around (x, y) of a PNG.
int TickPixels(const std::string& png, int x, int y, int reach) {
  const std::string text = larkspan::testing::Output(
      "convert " + ui_testing::Quote(png) + " -crop " + std::to_string(2 * reach) + "x" + std::to_string(2 * reach) +
      "+" + std::to_string(x - reach) + "+" + std::to_string(y - reach) + " +repage -depth 8 txt:- 2>/dev/null");
  int ticks = 0;
  std::istringstream lines(text);
  static const std::regex kPixel(R"(^\d+,\d+: \((\d+),(\d+),(\d+))");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, kPixel)) continue;
    const int r = std::stoi(m[1]);
    const int g = std::stoi(m[2]);
    const int b = std::stoi(m[3]);
    if (r < 100 && g > 90 && g < 190 && b > 180) ++ticks;
  }
  return ticks;
}

// The size of the bounding box of the pixels darker than `grey` (0 to 255)
// in the box `width` x `height` from (x, y) of a PNG; 0 x 0 for none.
Size DarkExtent(const std::string& png, int x, int y, int width, int height, int grey) {
  const std::string text = larkspan::testing::Output(
      "convert " + ui_testing::Quote(png) + " -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
      std::to_string(x) + "+" + std::to_string(y) + " +repage -depth 8 txt:- 2>/dev/null");
  int left = -1, right = -1, top = -1, bottom = -1;
  std::istringstream lines(text);
  static const std::regex kPixel(R"(^(\d+),(\d+): \((\d+),(\d+),(\d+))");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, kPixel)) continue;
    if ((std::stoi(m[3]) + std::stoi(m[4]) + std::stoi(m[5])) / 3 >= grey) continue;
    const int px = std::stoi(m[1]);
    const int py = std::stoi(m[2]);
    if (left < 0 || px < left) left = px;
    if (px > right) right = px;
    if (top < 0 || py < top) top = py;
    if (py > bottom) bottom = py;
  }
  return left < 0 ? Size{} : Size{right - left + 1, bottom - top + 1};
}

// The pixels of a PNG within a fifth of the colour range of `colour`
// ("#RRGGBB"), white never among them.
long PixelsNear(const std::string& png, const std::string& colour) {
  const std::string count = larkspan::testing::Output(
      "convert " + ui_testing::Quote(png) + " -alpha off -fill black -opaque white -fuzz 20% -fill white -opaque '" +
      colour + "' -fuzz 0 -fill black +opaque white -colorspace gray -format '%[fx:round(mean*w*h)]' info: 2>/dev/null");
  return count.empty() ? -1 : std::stol(count);
}

// The clearly red pixels of a PNG (an error picture's, whatever its red).
long RedPixels(const std::string& png) {
  const std::string text = larkspan::testing::Output("convert " + ui_testing::Quote(png) + " -depth 8 txt:- 2>/dev/null");
  long red = 0;
  std::istringstream lines(text);
  static const std::regex kPixel(R"(^\d+,\d+: \((\d+),(\d+),(\d+))");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, kPixel)) continue;
    if (std::stoi(m[1]) > 170 && std::stoi(m[2]) < 100 && std::stoi(m[3]) < 100) ++red;
  }
  return red;
}

// The pure-white pixels of a PNG, or of its `crop` ("WxH+X+Y") when given;
// -1 when it cannot be read.
long WhitePixels(const std::string& png, const std::string& crop = "") {
  const std::string count = larkspan::testing::Output(
      "convert " + ui_testing::Quote(png) + (crop.empty() ? "" : " -crop " + crop + " +repage") +
      " -alpha off -fill black +opaque white -colorspace gray -format '%[fx:round(mean*w*h)]' info: 2>/dev/null");
  return count.empty() ? -1 : std::stol(count);
}

// The pure-white pixels of a screenshot that lie outside the white panel
// of the sheet it shows, the largest white area of the picture. While a
// sheet shows, the mask dims every child of the window, so none is left: a
// widget drawn over the mask (a field, a box's row, a combo box) keeps its
// white. -1 when no panel is found.
long WhiteOutsideSheet(const std::string& png) {
  const std::string areas = larkspan::testing::Output(
      "convert " + ui_testing::Quote(png) +
      " -alpha off -fill black +opaque white -colorspace gray -threshold 50% -define connected-components:verbose=true"
      " -define connected-components:area-threshold=100 -connected-components 4 null: 2>/dev/null");
  static const std::regex kWhiteArea(R"((\d+x\d+\+\d+\+\d+) \S+ (\d+) gray\(255\))");
  std::string panel;
  long largest = 0;
  std::istringstream lines(areas);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, kWhiteArea) || std::stol(m[2]) <= largest) continue;
    largest = std::stol(m[2]);
    panel = m[1];
  }
  if (panel.empty()) return -1;
  const long all = WhitePixels(png);
  const long inside = WhitePixels(png, panel);
  return all < 0 || inside < 0 ? -1 : all - inside;
}

// The status pages the control center showed from `from` on in the log
// ("status page: TITLE | DETAIL"), in order.
std::vector<std::string> StatusPages(const std::string& log, size_t from) {
  std::vector<std::string> pages;
  static const std::string kMark = "status page: ";
  for (size_t at = log.find(kMark, from); at != std::string::npos; at = log.find(kMark, at + 1)) {
    const size_t end = log.find('\n', at);
    pages.push_back(log.substr(at + kMark.size(), end == std::string::npos ? std::string::npos : end - at - kMark.size()));
  }
  return pages;
}

std::string ScreenshotFolder() {
  const std::string folder = std::string(LARKSPAN_BINARY_DIR) + "/test-screenshots/first-run";
  fs::create_directories(folder);
  return folder;
}

class FirstRunWindowTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    for (const char* peer : {"Xvfb", "xdotool", "xwininfo", "xrdb", "import"}) LARKSPAN_REQUIRE_PROGRAM(peer);
    ASSERT_TRUE(display_.Start());
    screen_ = std::make_unique<Screen>(display_.display());
    ASSERT_TRUE(screen_->SetXftDpi(GetParam()));
  }

  double scale() const { return GetParam() / 96.0; }
  int At(int design_px) const { return static_cast<int>(design_px * scale()); }
  std::string Name(const std::string& what) const { return "first-run-" + what + "-" + std::to_string(GetParam()); }

  // The program started in `root` showing its wizard; the wizard's window.
  // The wizard, the status pages and the engine log at DEBUG.
  std::string StartWizard(const UiRoot& root, UiProcess* ui, const std::string& env = "") {
    larkspan::testing::WriteFileBytes(root.app() + "/log_template/syncfolder_c.debug",
                                      "ui_mgr_debug=7\nclient_debug=7\nwizard_debug=7\nmain_status_debug=7\n");
    if (!ui->Start(root, display_.display(), env)) return "";
    if (!root.WaitForLog("event loop running")) return "";
    std::string id;
    (void)WaitFor([&] {
      const std::vector<std::string> ids = screen_->Windows("Larkspan Backup");
      if (!ids.empty()) id = ids.front();
      return !id.empty();
    });
    return id;
  }
  // The welcome page's Return: the connection page.
  bool ToConnectionPage(const UiRoot& root, const std::string& wizard) {
    screen_->Keys(wizard, "Return");
    return root.WaitForLog("wizard page 1");
  }
  // Photographs the window once it no longer looks as `reference` (a PNG)
  // does: what a key started has been drawn.
  void ShotOnceChanged(const std::string& id, const std::string& name, const std::string& reference) {
    const std::string folder = ScreenshotFolder();
    const std::string file = folder + "/" + name + ".png";
    (void)WaitFor([&] {
      screen_->Shot(id, folder, name);
      const std::string differing = larkspan::testing::Output(
          "compare -metric AE " + ui_testing::Quote(reference) + " " + ui_testing::Quote(file) + " null: 2>&1; true");
      return !differing.empty() && differing.rfind("0", 0) != 0;
    });
  }
  // The visible window titled "Larkspan Backup" other than `other`, or "".
  std::string OtherWindow(const std::string& other) const {
    for (const std::string& id : screen_->Windows("Larkspan Backup")) {
      if (id != other) return id;
    }
    return "";
  }

  // From the welcome page, signed in to the stand-in `nas` (its
  // certificate trusted) up to the folder page.
  bool SignInToFolderPage(const UiRoot& root, const std::string& wizard, const EngineE2E& nas) {
    if (!ToConnectionPage(root, wizard)) return false;
    screen_->Click(wizard, At(kFieldX), At(kServerFieldY));
    screen_->Keys(wizard, "ctrl+a");
    screen_->Type(wizard, "127.0.0.1:" + std::to_string(nas.nas_port()));
    screen_->Keys(wizard, "Tab");
    screen_->Type(wizard, EngineE2E::kUser);
    screen_->Keys(wizard, "Tab");
    screen_->Type(wizard, nas.password());
    screen_->Keys(wizard, "Return");
    if (!root.WaitForLog("certificate question")) return false;
    screen_->Keys(wizard, "Return");
    return root.WaitForLog("wizard page 2");
  }

  larkspan::testing::XvfbDisplay display_;
  std::unique_ptr<Screen> screen_;
};

// The proxy window the connection page's Proxy button opens takes the
// screen's scale, as every other window does: 620 x 420 at 96 DPI.
TEST_P(FirstRunWindowTest, TheProxyWindowScalesWithTheScreen) {
  UiRoot root("first-run-proxy", {"larkspan-ui", "larkspan-daemon"});
  ui_testing::LinkImages(root);
  UiProcess ui;
  const std::string wizard = StartWizard(root, &ui);
  ASSERT_FALSE(wizard.empty()) << root.Log();
  EXPECT_EQ(screen_->SizeOf(wizard), (Size{At(620), At(420)}));
  ASSERT_TRUE(ToConnectionPage(root, wizard)) << root.Log();
  screen_->Click(wizard, At(kProxyButtonX), At(kFooterButtonY));
  std::string proxy;
  ASSERT_TRUE(WaitFor([&] { return !(proxy = OtherWindow(wizard)).empty(); })) << root.Log();
  EXPECT_TRUE(WaitFor([&] { return screen_->SizeOf(proxy) == (Size{At(620), At(420)}); }))
      << screen_->SizeOf(proxy);
  screen_->Shot(proxy, ScreenshotFolder(), Name("proxy-window"));
  ASSERT_TRUE(ui.Signal(SIGTERM));
  EXPECT_EQ(ui.WaitExit(), 0) << root.Log();
}

// The whole first run as a new user meets it, against the real engine and
// the stand-in NAS, with the home folder below a system folder:
//   - the port of another service (nginx) is told at once to be no NAS of
//     ours, and that service is asked once;
//   - the certificate question shows the certificate's fingerprint, the
//     one that is then pinned;
//   - the home is a root of the folder tree and opens; a folder in it is
//     chosen; the backup rules window takes the screen's scale;
//   - right after Done the control center says the backup is being
//     prepared, never completed, until it is; an edit of a file already
//     uploaded moves "Last uploaded".
TEST_P(FirstRunWindowTest, FromTheWrongPortToARunningBackup) {
  for (const char* peer : {"sqlite3", "openssl"}) LARKSPAN_REQUIRE_PROGRAM(peer);
  LARKSPAN_REQUIRE_PEER(!proxytest::NginxProgramPath().empty(), "nginx is not installed");
  UiRoot root("first-run", {"larkspan-ui", "larkspan-daemon"});
  ui_testing::LinkImages(root);
  // The home below a folder that counts as a system folder, as /var does.
  const std::string var = fs::weakly_canonical(root.path("var")).string();
  const std::string home = var + "/home/ann";
  const std::string documents = home + "/Documents";
  fs::create_directories(documents + "/sub");
  fs::create_directories(home + "/Music");
  for (int i = 0; i < 20; ++i) {
    larkspan::testing::WriteFileBytes(documents + "/file-" + std::to_string(i) + ".txt", "text " + std::to_string(i));
  }
  larkspan::testing::WriteFileBytes(documents + "/sub/b.bin", std::string(70000, 'b'));
  EngineE2E nas(root.path("nas-side"));
  ASSERT_TRUE(nas.StartNas({"alias="}));
  proxytest::HttpPeer other_service;
  ASSERT_TRUE(other_service.Start());

  // The user's rules leave out files whose names begin with a point; the
  // temporary files are left out by the stored option's default.
  fs::create_directories(root.data(""));
  larkspan::testing::WriteFileBytes(root.data("blacklist.filter"),
                                    "[Version]\nmajor = 1\nminor = 1\n[Common]\nblack_prefix = \".\"\n");

  UiProcess ui;
  const std::string env = "HOME=" + ui_testing::Quote(home) + " LARKSPAN_SYSTEM_PREFIXES=" +
                          ui_testing::Quote(var + ":/proc:/sys:/dev:/run:/boot:/usr:/etc:/var:/bin:/sbin:/lib");
  const std::string wizard = StartWizard(root, &ui, env);
  ASSERT_FALSE(wizard.empty()) << root.Log();
  ASSERT_TRUE(ToConnectionPage(root, wizard)) << root.Log();

  // The port of another service.
  const std::string wrong = "127.0.0.1:" + std::to_string(other_service.port());
  screen_->Click(wizard, At(kFieldX), At(kServerFieldY));
  screen_->Keys(wizard, "ctrl+a");
  screen_->Type(wizard, wrong);
  screen_->Keys(wizard, "Tab");
  screen_->Type(wizard, EngineE2E::kUser);
  screen_->Keys(wizard, "Tab");
  screen_->Type(wizard, nas.password());
  const auto asked = std::chrono::steady_clock::now();
  screen_->Keys(wizard, "Return");
  const std::string not_ours = "warning shown: The server at " + wrong + " is not a Quillmar NAS";
  ASSERT_TRUE(root.WaitForLog(not_ours, 30000)) << root.Log();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  std::printf("the wrong port's message showed %.2f s after Return\n", seconds);
  // Asked again, the other service cost two tries 11 s apart before the
  // message; answered at once, the message comes within the route test's
  // own time (milliseconds), far inside this bound.
  EXPECT_LT(seconds, 2.0) << "the other service was not told at once to be no NAS of ours";
  EXPECT_EQ(root.CountInLog("Connection failed"), 0u);
  EXPECT_EQ(other_service.Requests().size(), 1u) << "the other service was asked again";
  // The message's sheet over the page: every child of the window (the
  // server, account and password fields, the SSL box's row, the footer's
  // buttons) lies under the mask, none keeps the white it has without it.
  {
    const std::string shot = ScreenshotFolder() + "/" + Name("wrong-port") + ".png";
    long left_white = -1;
    EXPECT_TRUE(WaitFor([&] {
      screen_->Shot(wizard, ScreenshotFolder(), Name("wrong-port"));
      left_white = WhiteOutsideSheet(shot);
      return left_white == 0;
    })) << left_white << " white pixels outside the sheet in " << shot;
    // An error shows the error picture, a red disc of 42 pixels at 96 DPI
    // (it was the green of success).
    EXPECT_GT(PixelsNear(shot, kErrorRed), At(30) * At(30) / 2) << shot;
  }
  screen_->Keys(wizard, "Return");

  // The stand-in's address: its certificate's question, with the
  // fingerprint that is then pinned.
  screen_->Click(wizard, At(kFieldX), At(kServerFieldY));
  screen_->Keys(wizard, "ctrl+a");
  screen_->Type(wizard, "127.0.0.1:" + std::to_string(nas.nas_port()));
  const std::string typed = ScreenshotFolder() + "/" + Name("typed") + ".png";
  screen_->Shot(wizard, ScreenshotFolder(), Name("typed"));
  // The server field's search icon takes the scale (at 192 DPI it kept its
  // 16 pixels).
  {
    const Size icon = DarkExtent(typed, At(kSearchBoxX), At(kSearchBoxY), At(kSearchBoxWidth), At(kSearchBoxHeight), 200);
    EXPECT_GE(icon.width, At(kSearchIconSide) * 8 / 10) << icon << " in " << typed;
    EXPECT_GE(icon.height, At(kSearchIconSide) * 8 / 10) << icon << " in " << typed;
  }
  screen_->Keys(wizard, "Return");
  ASSERT_TRUE(root.WaitForLog("certificate question")) << root.Log();
  const std::string sha256 = Sha256Of(nas.nas_data() + "/cert.pem");
  ASSERT_EQ(sha256.size(), 64u);
  EXPECT_TRUE(root.WaitForLog("SHA-256 " + sha256)) << root.Log();
  ShotOnceChanged(wizard, Name("certificate-question"), typed);
  // The page without a sheet has white to lose (its background, the
  // fields, the box); with the question, nothing outside the sheet is white.
  {
    const Size size = screen_->SizeOf(wizard);
    const std::string question = ScreenshotFolder() + "/" + Name("certificate-question") + ".png";
    EXPECT_GT(WhitePixels(typed), static_cast<long>(size.width) * size.height / 4) << typed;
    long left_white = -1;
    EXPECT_TRUE(WaitFor([&] {
      screen_->Shot(wizard, ScreenshotFolder(), Name("certificate-question"));
      left_white = WhiteOutsideSheet(question);
      return left_white == 0;
    })) << left_white << " white pixels outside the sheet in " << question;
  }
  // Under the sheet's shadow the page is shaded, most beside the sheet:
  // just below the sheet's last white row, the page is clearly darker
  // than before the sheet came (beside a shadow that faded toward the
  // sheet it stood out almost as it was, as if drawn above the shadow).
  {
    const std::string question = ScreenshotFolder() + "/" + Name("certificate-question") + ".png";
    const int x = screen_->SizeOf(wizard).width / 2;
    const std::vector<int> with_sheet = ColumnGrey(question, x);
    const std::vector<int> without = ColumnGrey(typed, x);
    int bottom = -1;
    for (size_t y = 0; y < with_sheet.size(); ++y) {
      if (with_sheet[y] == 255) bottom = static_cast<int>(y);
    }
    ASSERT_GT(bottom, 0) << question;
    const size_t below = static_cast<size_t>(bottom) + 2;
    ASSERT_LT(below, std::min(with_sheet.size(), without.size())) << question;
    EXPECT_LT(with_sheet[below], without[below] * 85 / 100)
        << "row " << below << " of " << question << ": " << with_sheet[below] << " against " << without[below];
  }
  screen_->Keys(wizard, "Return");
  ASSERT_TRUE(root.WaitForLog("wizard page 2")) << root.Log();

  // The folder page: the home is a root and opens below its system folder.
  ShotOnceChanged(wizard, Name("folder-page-home-below-var"),
                  ScreenshotFolder() + "/" + Name("certificate-question") + ".png");
  // The backup rules, from the page's Filter button, at the screen's scale.
  screen_->Click(wizard, At(kFilterButtonX), At(kFolderFooterY));
  std::string rules;
  ASSERT_TRUE(WaitFor([&] { return !(rules = OtherWindow(wizard)).empty(); })) << root.Log();
  EXPECT_TRUE(WaitFor([&] { return screen_->SizeOf(rules) == (Size{At(420), At(480)}); })) << screen_->SizeOf(rules);
  // Under "Files that match these rules are not backed up." both rules'
  // boxes are ticked: such files are left out, as the heading says.
  const std::string rules_shot = ScreenshotFolder() + "/" + Name("filter-dialog") + ".png";
  EXPECT_TRUE(WaitFor([&] {
    screen_->Shot(rules, ScreenshotFolder(), Name("filter-dialog"));
    return TickPixels(rules_shot, At(kRuleBoxX), At(kDotBoxY), At(kRuleBoxReach)) > 0 &&
           TickPixels(rules_shot, At(kRuleBoxX), At(kTempBoxY), At(kRuleBoxReach)) > 0;
  })) << "a rule's box is not ticked though its files are left out: " << rules_shot;
  screen_->Keys(rules, "Escape");
  ASSERT_TRUE(WaitFor([&] { return OtherWindow(wizard).empty(); })) << root.Log();

  // Documents chosen: the home root's row gives the tree the focus, Down
  // reaches its first folder, Space checks it.
  screen_->Click(wizard, At(kHomeRowTextX), At(kHomeRowY));
  screen_->Keys(wizard, "Down space");
  screen_->Shot(wizard, ScreenshotFolder(), Name("folder-page-chosen"));
  // The check boxes take the scale: across the middle of the Music row, the
  // unchecked box's two borders stand well over half the indicator's
  // scaled 22 pixels apart (at 192 DPI they stood at its 96-DPI 16).
  {
    const std::string chosen = ScreenshotFolder() + "/" + Name("folder-page-chosen") + ".png";
    const std::vector<int> row = RowGrey(chosen, At(kMusicRowY), At(kBoxColumnX), At(32));
    int left = -1;
    int right = -1;
    for (size_t x = 0; x < row.size(); ++x) {
      if (row[x] > kBoxBorderGrey) continue;
      if (left < 0) left = static_cast<int>(x);
      right = static_cast<int>(x);
    }
    ASSERT_GE(left, 0) << chosen;
    EXPECT_GE(right - left + 1, At(22) * 6 / 10) << chosen;
    // So does the row's tree arrow.
    const Size arrow = DarkExtent(chosen, At(kArrowBoxX), At(kArrowBoxY), At(kArrowBoxSide), At(kArrowBoxSide), 160);
    EXPECT_GE(arrow.height, At(kArrowHeight) * 8 / 10) << arrow << " in " << chosen;
    // The chosen Documents row, one above, holds a folder too: its arrow
    // stands out in white from the row's blue band (it was drawn in that
    // very blue, and could not be seen).
    const std::string arrow_box = std::to_string(At(kArrowBoxSide)) + "x" + std::to_string(At(kArrowBoxSide)) + "+" +
                                  std::to_string(At(kArrowBoxX)) + "+" + std::to_string(At(kArrowBoxY - kRowHeight));
    EXPECT_GT(WhitePixels(chosen, arrow_box), 0) << arrow_box << " of " << chosen;
  }
  screen_->Keys(wizard, "Return");
  ASSERT_TRUE(root.WaitForLog("wizard page 3")) << root.Log();

  // Done; the registration's question answered "No need" with Escape.
  const size_t done_at = root.Log().size();
  screen_->Keys(wizard, "Return");
  ASSERT_TRUE(root.WaitForLog("question shown: ")) << root.Log();
  screen_->Keys(wizard, "Escape");
  ASSERT_TRUE(root.WaitForLog("Add backup sync path " + documents)) << root.Log();
  const std::string db = root.data("db/sys.sqlite");
  EXPECT_EQ(Sqlite(db, "SELECT sync_folder FROM session_table"), documents + "/");
  // The pin (the signature and the hash in one column) is the certificate
  // the question showed.
  const std::string pin = Sqlite(db, "SELECT ssl_signature FROM connection_table");
  EXPECT_TRUE(pin.size() > sha256.size() && pin.substr(pin.size() - sha256.size()) == sha256) << pin;

  // The control center right after Done: preparing, then backing up, and
  // "Backup completed." only once the engine has backed the folder up.
  const std::string center = screen_->ControlCenter();
  std::string shown;
  ASSERT_TRUE(WaitFor([&] { return !(shown = screen_->ControlCenter()).empty(); })) << root.Log();
  screen_->Shot(shown, ScreenshotFolder(), Name("control-center-after-done"));
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::vector<std::string> pages = StatusPages(root.Log(), done_at);
        return !pages.empty() && pages.back().rfind("Backup completed.", 0) == 0 &&
               pages.back().find("Last uploaded: --") == std::string::npos;
      },
      kBackupCeilingMs))
      << root.Log();
  const std::vector<std::string> pages = StatusPages(root.Log(), done_at);
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.front().rfind("Backing up... | Preparing", 0), 0u) << pages.front();
  // Once completed, the backup stays completed: a "completed" said before
  // the engine had begun went back to backing up. (The last upload's time
  // may follow its page by a moment: the history hears of the uploads on
  // a channel of its own.)
  bool completed = false;
  for (const std::string& page : pages) {
    if (page.rfind("Backup completed.", 0) == 0) completed = true;
    EXPECT_FALSE(completed && page.rfind("Backing up", 0) == 0)
        << "completed before anything was backed up; the log from Done on:\n" << root.Log().substr(done_at);
  }
  screen_->Shot(shown, ScreenshotFolder(), Name("control-center-completed"));

  // An edit of a file already uploaded moves "Last uploaded".
  const std::string before = pages.back();
  const time_t uploaded = std::time(nullptr);
  ASSERT_TRUE(WaitFor([&] { return std::time(nullptr) > uploaded + 1; }));
  const uint64_t uploads = nas.Counter("requests.upload");
  larkspan::testing::WriteFileBytes(documents + "/file-0.txt", "edited text");
  ASSERT_TRUE(WaitFor([&] { return nas.Counter("requests.upload") > uploads; }, kBackupCeilingMs)) << root.Log();
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::vector<std::string> now = StatusPages(root.Log(), done_at);
        return now.back().rfind("Backup completed.", 0) == 0 && now.back() != before;
      },
      kBackupCeilingMs))
      << before << "\n" << root.Log();

  // The engine gone: the program says so in a box of its own with the
  // error picture at the screen's scale, 42 pixels at 96 DPI (it was an
  // information box, its picture the style's 32 pixels at every scale).
  const std::vector<std::string> windows = screen_->Windows("Larkspan Backup");
  const std::string pid_text = larkspan::testing::ReadFileBytes(root.path("daemon.pid"));
  const pid_t engine = static_cast<pid_t>(std::atoll(pid_text.c_str() + pid_text.find_first_of("0123456789")));
  ASSERT_GT(engine, 1) << pid_text;
  ASSERT_EQ(kill(engine, SIGKILL), 0);
  std::string box;
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& id : screen_->Windows("Larkspan Backup")) {
      if (std::find(windows.begin(), windows.end(), id) == windows.end()) box = id;
    }
    return !box.empty();
  })) << root.Log();
  const std::string box_shot = ScreenshotFolder() + "/" + Name("engine-gone") + ".png";
  EXPECT_TRUE(WaitFor([&] {
    screen_->Shot(box, ScreenshotFolder(), Name("engine-gone"));
    return RedPixels(box_shot) > At(30) * At(30) / 2;
  })) << box_shot;
  screen_->Keys(box, "Return");
  EXPECT_TRUE(WaitFor([&] { return !screen_->Mapped(box); })) << root.Log();

  ASSERT_TRUE(ui.Signal(SIGTERM));
  EXPECT_EQ(ui.WaitExit(), 0) << root.Log();
}

// A Done that fails after storing the connection (the server views' table
// refuses rows), then the wizard closed: the next start shows the wizard
// again. The close revokes the session on the server, so a connection row
// left behind would have the next start skip the wizard with a connection
// that can never sign in. Met once, at 96 DPI.
class FailedDoneWindowTest : public FirstRunWindowTest {};

TEST_P(FailedDoneWindowTest, AfterAFailedDoneTheNextStartShowsTheWizard) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  UiRoot root("failed-done", {"larkspan-ui", "larkspan-daemon"});
  ui_testing::LinkImages(root);
  const std::string home = fs::weakly_canonical(root.path("ann")).string();
  fs::create_directories(home + "/Documents");
  larkspan::testing::WriteFileBytes(home + "/Documents/a.txt", "a");
  EngineE2E nas(root.path("nas-side"));
  ASSERT_TRUE(nas.StartNas({"alias="}));
  const std::string env = "HOME=" + ui_testing::Quote(home);

  UiProcess ui;
  const std::string wizard = StartWizard(root, &ui, env);
  ASSERT_FALSE(wizard.empty()) << root.Log();
  ASSERT_TRUE(SignInToFolderPage(root, wizard, nas)) << root.Log();

  // The system database refuses the server views from now on.
  const std::string db = root.data("db/sys.sqlite");
  ASSERT_EQ(Sqlite(db, "CREATE TRIGGER refuse_views BEFORE INSERT ON server_view_table "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
            "");
  // Documents, the home's first folder, chosen; Next; Done, the
  // registration's question answered "No need" with Escape.
  screen_->Click(wizard, At(kHomeRowTextX), At(kHomeRowY));
  screen_->Keys(wizard, "Down space");
  screen_->Keys(wizard, "Return");
  ASSERT_TRUE(root.WaitForLog("wizard page 3")) << root.Log();
  screen_->Keys(wizard, "Return");
  ASSERT_TRUE(root.WaitForLog("question shown: ")) << root.Log();
  screen_->Keys(wizard, "Escape");
  ASSERT_TRUE(root.WaitForLog("Failed to finalized")) << root.Log();
  // The failure's message (the error picture's red shows while it does)
  // answered, then the wizard closed with Escape: the program ends.
  const std::string shot = ScreenshotFolder() + "/" + Name("failed-done") + ".png";
  ASSERT_TRUE(WaitFor([&] {
    screen_->Shot(wizard, ScreenshotFolder(), Name("failed-done"));
    return PixelsNear(shot, kErrorRed) > 0;
  })) << shot;
  screen_->Keys(wizard, "Return");
  ASSERT_TRUE(WaitFor([&] {
    screen_->Shot(wizard, ScreenshotFolder(), Name("failed-done"));
    return PixelsNear(shot, kErrorRed) == 0;
  })) << shot;
  EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM connection_table"), "1") << "the failed Done stored no connection";
  screen_->Keys(wizard, "Escape");
  EXPECT_EQ(ui.WaitExit(), 0) << root.Log();
  EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM connection_table"), "0");
  EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM session_table"), "0");

  // The next start: the wizard again, whose welcome page's Return leads on.
  UiProcess again;
  ASSERT_TRUE(again.Start(root, display_.display(), env));
  std::string next;
  ASSERT_TRUE(WaitFor([&] {
    const std::string log = root.Log();
    const size_t started = log.rfind("Larkspan UI startup");
    if (started == std::string::npos || log.find("event loop running", started) == std::string::npos) return false;
    next = screen_->ControlCenter();
    return !next.empty();
  })) << root.Log();
  screen_->Keys(next, "Return");
  EXPECT_TRUE(WaitFor([&] {
    const std::string log = root.Log();
    const size_t started = log.rfind("Larkspan UI startup");
    return started != std::string::npos && log.find("wizard page 1", started) != std::string::npos;
  })) << "the next start did not show the wizard:\n" << root.Log();
  ASSERT_TRUE(again.Signal(SIGTERM));
  EXPECT_EQ(again.WaitExit(), 0) << root.Log();
}

// The folder page with a home and extra roots that are not plain folders:
// a home reached through a link opens as the folder it names; a home that
// is missing or a file adds no root, and extra roots that are missing or
// files are left out, so the second row is the one extra root that
// exists. Nothing crashes: the folder chosen there is backed up.
TEST_P(FailedDoneWindowTest, AFolderPageOverHomesAndRootsThatAreNoFolders) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  struct Case {
    const char* name;
    const char* home;         // below the test's folder
    bool extra_roots;         // "gone:a-file:extra" as $LARKSPAN_LOCAL_ROOTS
    const char* keys;         // on the tree's second row
    const char* chosen;       // the task's folder, below the test's folder
  };
  const Case kCases[] = {
      {"a home that is a link", "home-link", false, "Down space", "var/home/ann/Documents"},
      {"a missing home", "nobody", true, "space", "extra"},
      {"a home that is a file", "a-file", true, "space", "extra"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UiRoot root("odd-roots", {"larkspan-ui", "larkspan-daemon"});
    ui_testing::LinkImages(root);
    const std::string base = fs::weakly_canonical(root.path("")).string();
    fs::create_directories(base + "/var/home/ann/Documents");
    fs::create_directories(base + "/extra/inside");
    larkspan::testing::WriteFileBytes(base + "/var/home/ann/Documents/a.txt", "a");
    larkspan::testing::WriteFileBytes(base + "/extra/inside/b.txt", "b");
    larkspan::testing::WriteFileBytes(base + "/a-file", "not a folder");
    fs::create_directory_symlink(base + "/var/home/ann", base + "/home-link");
    EngineE2E nas(root.path("nas-side"));
    ASSERT_TRUE(nas.StartNas({"alias="}));
    std::string env = "HOME=" + ui_testing::Quote(base + "/" + c.home) +
                      " LARKSPAN_SYSTEM_PREFIXES=" + ui_testing::Quote(base + "/var:/proc:/sys:/dev:/run:/usr:/etc:/var");
    if (c.extra_roots) {
      env += " LARKSPAN_LOCAL_ROOTS=" + ui_testing::Quote(base + "/gone:" + base + "/a-file:" + base + "/extra");
    }

    UiProcess ui;
    const std::string wizard = StartWizard(root, &ui, env);
    ASSERT_FALSE(wizard.empty()) << root.Log();
    ASSERT_TRUE(SignInToFolderPage(root, wizard, nas)) << root.Log();
    screen_->Click(wizard, At(kHomeRowTextX), At(kHomeRowY));
    screen_->Keys(wizard, c.keys);
    screen_->Shot(wizard, ScreenshotFolder(), Name(std::string("odd-roots-") + c.home));
    screen_->Keys(wizard, "Return");
    ASSERT_TRUE(root.WaitForLog("wizard page 3")) << root.Log();
    screen_->Keys(wizard, "Return");
    ASSERT_TRUE(root.WaitForLog("question shown: ")) << root.Log();
    screen_->Keys(wizard, "Escape");
    ASSERT_TRUE(root.WaitForLog("Add backup sync path ")) << root.Log();
    EXPECT_EQ(Sqlite(root.data("db/sys.sqlite"), "SELECT sync_folder FROM session_table"),
              base + "/" + c.chosen + "/");
    EXPECT_TRUE(ui.Running());
    ASSERT_TRUE(ui.Signal(SIGTERM));
    EXPECT_EQ(ui.WaitExit(), 0) << root.Log();
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, FailedDoneWindowTest, ::testing::Values(96),
                         [](const ::testing::TestParamInfo<int>& info) { return "dpi" + std::to_string(info.param); });

INSTANTIATE_TEST_SUITE_P(Dpi, FirstRunWindowTest, ::testing::Values(96, 120, 192),
                         [](const ::testing::TestParamInfo<int>& info) { return "dpi" + std::to_string(info.param); });

}  // namespace
