// The desktop's own entries of the staged program tree: the desktop entry
// of larkspan-ui as desktop-file-validate and GLib's key-file reader (the
// session's) read it, and the application icon it names in every hicolor
// size, as ImageMagick's `identify` reads the files.
#include <gtest/gtest.h>

#include <string>

#include "lib/testing/peers.h"
#include "lib/testing/shell.h"
#include "ui-backup/testing/ui-root.h"

namespace {

using larkspan::testing::Output;
using ui_testing::Quote;

const std::string kApp = std::string(LARKSPAN_STAGE_DIR) + "/Larkspan.app";
const std::string kEntry = kApp + "/share/applications/larkspan-backup.desktop";

std::string KeyOf(const std::string& key) {
  return Output("/usr/bin/python3 -c " +
                Quote("import sys\n"
                      "from gi.repository import GLib\n"
                      "k = GLib.KeyFile(); k.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
                      "sys.stdout.write(k.get_string('Desktop Entry', sys.argv[2]))\n") +
                " " + Quote(kEntry) + " " + key + " 2>&1");
}

TEST(DesktopEntryTest, TheEntryIsValidAndNamesTheProgramAndItsIcon) {
  LARKSPAN_REQUIRE_PROGRAM("desktop-file-validate");
  ASSERT_TRUE(ui_testing::Exists(kEntry)) << kEntry;
  int status = -1;
  const std::string complaints = platform::testing::RunAndCapture("desktop-file-validate " + Quote(kEntry) + " 2>&1",
                                                                  &status);
  EXPECT_EQ(status, 0) << complaints;
  EXPECT_EQ(complaints, "");
  EXPECT_EQ(KeyOf("Type"), "Application");
  EXPECT_EQ(KeyOf("Name"), "Larkspan Backup");
  EXPECT_EQ(KeyOf("Exec"), "larkspan-ui");
  EXPECT_EQ(KeyOf("Icon"), "larkspan-backup");
}

TEST(DesktopEntryTest, TheIconIsDrawnAtEveryHicolorSize) {
  LARKSPAN_REQUIRE_PROGRAM("identify");
  const std::string hicolor = kApp + "/share/icons/hicolor/";
  for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(side);
    const std::string file = hicolor + std::to_string(side) + "x" + std::to_string(side) + "/apps/larkspan-backup.png";
    ASSERT_TRUE(ui_testing::Exists(file)) << file;
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    EXPECT_EQ(Output("identify -format '%m %wx%h' " + Quote(file)), "PNG " + size);
    // A drawing, not a square of one colour.
    EXPECT_GT(std::stoi(Output("identify -format '%k' " + Quote(file))), 8);
  }
  const std::string scalable = hicolor + "scalable/apps/larkspan-backup.svg";
  ASSERT_TRUE(ui_testing::Exists(scalable)) << scalable;
  EXPECT_NE(Output("head -c 200 " + Quote(scalable)).find("<svg"), std::string::npos);
}

}  // namespace
