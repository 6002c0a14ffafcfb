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

#include <csignal>
#include <filesystem>
#include <string>

#include "client/testing/engine-e2e.h"
#include "lib/testing/peers.h"
#include "lib/testing/xvfb-display.h"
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
  // The visible window titled "Larkspan Backup" other than `other`, or "".
  std::string OtherWindow(const std::string& other) const {
    for (const std::string& id : screen_->Windows("Larkspan Backup")) {
      if (id != other) return id;
    }
    return "";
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

INSTANTIATE_TEST_SUITE_P(Dpi, FirstRunWindowTest, ::testing::Values(96, 120, 192),
                         [](const ::testing::TestParamInfo<int>& info) { return "dpi" + std::to_string(info.param); });

}  // namespace
