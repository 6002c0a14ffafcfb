// The real larkspan-ui as a screen reader meets it: the program shows its
// wizard (no stored connection) on an Xvfb display of the test's own,
// inside a session bus of the test's own (dbus-run-session), which starts
// the AT-SPI bus and registry of at-spi2-core on demand; Qt's AT-SPI bridge
// is on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1), and a pyatspi reader
// (testing/read-accessible-tree.py) prints what it finds of the program.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <string>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/xvfb-display.h"
#include "ui-backup/testing/ui-root.h"

#ifndef LARKSPAN_ACCESSIBLE_TREE_READER
#error "the test needs the reader script"
#endif

namespace {

using ui_testing::Quote;
using ui_testing::UiRoot;

bool Inside(const QJsonArray& inner, const QJsonArray& outer) {
  if (inner.size() != 4 || outer.size() != 4) return false;
  const int x = inner[0].toInt(), y = inner[1].toInt(), w = inner[2].toInt(), h = inner[3].toInt();
  const int ox = outer[0].toInt(), oy = outer[1].toInt(), ow = outer[2].toInt(), oh = outer[3].toInt();
  return x >= ox && y >= oy && x + w <= ox + ow && y + h <= oy + oh && w > 0 && h > 0;
}

TEST(AccessibilityAtSpiTest, AScreenReaderReadsTheWizardsVisibleChildrenAndAQuietApplication) {
  for (const char* peer : {"Xvfb", "dbus-run-session", "python3", "timeout"}) LARKSPAN_REQUIRE_PROGRAM(peer);
  // pyatspi is a Debian package: the system's interpreter has it, one of
  // a version manager earlier on the PATH may not.
  const std::string python = ui_testing::Exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  int status = -1;
  (void)platform::testing::RunAndCapture(python + " -c 'import pyatspi' 2>&1", &status);
  LARKSPAN_REQUIRE_PEER(status == 0, "python3-pyatspi is not installed");
  LARKSPAN_REQUIRE_PEER(ui_testing::Exists("/usr/libexec/at-spi-bus-launcher"), "at-spi2-core is not installed");

  larkspan::testing::XvfbDisplay display;
  ASSERT_TRUE(display.Start());
  UiRoot root("atspi", {"larkspan-ui", "larkspan-daemon"});
  // Inside the private session the accessibility bus and its registry
  // come up first, as on a desktop where a screen reader runs: Qt's
  // bridge, started while the bus was still being launched on demand,
  // could miss it for good. Then the program in the background of the
  // shell, the reader beside it; then the program is asked to quit. The
  // reader waits up to two minutes for the window, as long as the
  // program's start may take on a crowded machine (ui-root.h).
  const std::string reader = python + " " + Quote(LARKSPAN_ACCESSIBLE_TREE_READER);
  const std::string ui = "env -u XDG_RUNTIME_DIR QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 DISPLAY=" + display.display() +
                         " HOME=" + Quote(root.home()) + " XDG_CONFIG_HOME=" + Quote(root.home() + "/.config") +
                         " " + Quote(root.bin("larkspan-ui")) + " >>" + Quote(root.path("ui.out")) + " 2>&1";
  const std::string script = reader + " --ready 60 || exit 1; " + ui + " & ui=$!; " + reader +
                             " $ui 120; rc=$?; kill -TERM $ui; wait $ui; exit $rc";
  const std::string out = platform::testing::RunAndCapture(
      "DISPLAY=" + display.display() + " timeout 240 dbus-run-session -- sh -c " + Quote(script) + " 2>/dev/null",
      &status);
  ASSERT_EQ(status, 0) << out << "\nThe program's output:\n"
                       << larkspan::testing::ReadFileBytes(root.path("ui.out")) << "\nIts log:\n"
                       << root.Log();

  // The reader's JSON is its last line; the bus's own messages may come
  // before it.
  QJsonObject tree;
  for (const QByteArray& line : QByteArray::fromStdString(out).split('\n')) {
    if (line.startsWith('{')) tree = QJsonDocument::fromJson(line).object();
  }
  ASSERT_FALSE(tree.isEmpty()) << out;
  // The application object tells nothing of itself.
  EXPECT_EQ(tree["app_name"].toString(), QString()) << out;
  EXPECT_EQ(tree["app_role"].toString(), QString("application")) << out;

  QJsonObject wizard;
  for (const QJsonValue& w : tree["windows"].toArray()) {
    if (w.toObject()["name"].toString() == "Larkspan Backup") wizard = w.toObject();
  }
  ASSERT_FALSE(wizard.isEmpty()) << out;
  EXPECT_TRUE(wizard["showing"].toBool()) << out;
  // The program's own wrapper, role Client (a filler to AT-SPI), not
  // Qt's window.
  EXPECT_EQ(wizard["role"].toString(), QString("filler")) << out;
  // Its children are its visible widgets, inside it.
  const QJsonArray children = wizard["children"].toArray();
  ASSERT_GE(children.size(), 1) << out;
  for (const QJsonValue& c : children) {
    EXPECT_TRUE(c.toObject()["showing"].toBool()) << out;
    EXPECT_TRUE(Inside(c.toObject()["extents"].toArray(), wizard["extents"].toArray())) << out;
  }
  // The hit test at its centre goes down through them (the bridge asks
  // each level's childAt) to a showing widget inside it.
  const QJsonObject at_centre = wizard["at_centre"].toObject();
  ASSERT_FALSE(at_centre.isEmpty()) << out;
  EXPECT_TRUE(at_centre["showing"].toBool()) << out;
  EXPECT_TRUE(Inside(at_centre["extents"].toArray(), wizard["extents"].toArray())) << out;
  // Through them the reader reaches the welcome page's button.
  EXPECT_TRUE(wizard["buttons"].toArray().contains(QJsonValue("Start now"))) << out;
  // The welcome page's two buttons that show only an icon are named, and
  // their tool tips say what they do; no button is without a name.
  const QJsonObject descriptions = wizard["button_descriptions"].toObject();
  EXPECT_EQ(descriptions["Language"].toString(), QString("Language")) << out;
  EXPECT_EQ(descriptions["Information"].toString(), QString("Help")) << out;
  EXPECT_FALSE(wizard["buttons"].toArray().contains(QJsonValue(""))) << out;
}

}  // namespace
