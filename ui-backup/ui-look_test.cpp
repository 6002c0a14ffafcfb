// The look larkspan-ui takes at start: the real program in a root of the
// test's own on an Xvfb display whose Xft.dpi xrdb sets, and the scaled
// copies of the style sheets' images it writes, read back by ImageMagick's
// `identify`, at two scales in turn.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "lib/platform/child-process.h"
#include "lib/testing/peers.h"
#include "lib/testing/xvfb-display.h"
#include "lib/testing/shell.h"
#include "ui-backup/testing/ui-root.h"

namespace {

using ui_testing::Quote;
using ui_testing::UiProcess;
using ui_testing::UiRoot;
using ui_testing::WaitFor;

using larkspan::testing::Output;

bool SetXftDpi(const std::string& display, int dpi) {
  return std::system(("echo 'Xft.dpi: " + std::to_string(dpi) + "' | xrdb -display " + display + " -merge").c_str()) == 0;
}

std::string SizeOf(const std::string& png) { return Output("identify -format '%m %wx%h' " + Quote(png)); }

TEST(UiLookTest, TheScaledCopiesFollowTheDisplaysDpiAtEveryStart) {
  LARKSPAN_REQUIRE_PROGRAM("Xvfb");
  LARKSPAN_REQUIRE_PROGRAM("xrdb");
  LARKSPAN_REQUIRE_PROGRAM("identify");
  larkspan::testing::XvfbDisplay display;
  ASSERT_TRUE(display.Start());
  UiRoot root("ui-look", {"larkspan-ui", "larkspan-daemon"});
  std::filesystem::create_directory_symlink(std::filesystem::path(LARKSPAN_STAGE_DIR) / "Larkspan.app/images",
                                            root.app() + "/images");
  struct Start {
    int dpi;
    const char* tab;       // 16 x 10, fitted into trunc(scale * 16) x trunc(scale * 10)
    const char* title;     // 10 x 30
    const char* arrow;     // 16 x 16
  };
  const Start kStarts[] = {
      {120, "PNG 19x12", "PNG 12x37", "PNG 20x20"},
      {144, "PNG 24x15", "PNG 15x45", "PNG 24x24"},
  };
  size_t starts = 0;
  for (const Start& start : kStarts) {
    SCOPED_TRACE(start.dpi);
    ASSERT_TRUE(SetXftDpi(display.display(), start.dpi));
    UiProcess ui;
    ASSERT_TRUE(ui.Start(root, display.display()));
    ++starts;
    ASSERT_TRUE(WaitFor([&] { return root.CountInLog("event loop running") >= starts; })) << root.Log();
    const std::string copies = root.data("tmp_images/");
    EXPECT_EQ(SizeOf(copies + "tmp_tab.png"), start.tab);
    EXPECT_EQ(SizeOf(copies + "tmp_tab2.png"), start.tab);
    EXPECT_EQ(SizeOf(copies + "tmp_bg_title.png"), start.title);
    for (const char* arrow : {"tmp_tree_arrow1-1.png", "tmp_tree_arrow1-2.png", "tmp_tree_arrow2-1.png",
                              "tmp_tree_arrow2-2.png"}) {
      EXPECT_EQ(SizeOf(copies + arrow), start.arrow) << arrow;
    }
    ASSERT_TRUE(ui.Signal(SIGTERM));
    EXPECT_EQ(ui.WaitExit(), 0);
  }
}

}  // namespace
