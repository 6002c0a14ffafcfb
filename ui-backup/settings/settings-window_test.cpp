// The settings window of the real larkspan-ui on an Xvfb display of the
// test's own, met as a person meets it: opened from the control center's
// Settings button, clicked and typed at with xdotool, photographed with
// ImageMagick's import, against the real engine and two stand-in NAS
// programs. The options page removes the autostart entry; the connection
// page relinks the first connection by another name of its NAS, which the
// engine gets as "reload_connection" (its log, DEBUG); the unlink revokes
// both connections on their servers and ends in the wizard.
//
// Positions are those of the 96-DPI design; screenshots go to the test's
// folder, and to $KIT_KEEP_SCREENSHOTS when it is set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "client/testing/engine-e2e.h"
#include "gui-data/system-db.h"
#include "lib/connection-info.h"
#include "lib/testing/peers.h"
#include "lib/testing/xvfb-display.h"
#include "libui/protocol-ui.h"
#include "ui-backup/testing/linked-connection.h"
#include "ui-backup/testing/ui-root.h"
#include "ui-backup/testing/screen-fixture.h"
#include "ui-backup/testing/x-screen.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::EngineE2E;
using larkspan::testing::EngineHarness;
using larkspan::testing::WriteFileBytes;
using ui_testing::Quote;
using ui_testing::Screen;
using ui_testing::Size;
using ui_testing::UiProcess;
using ui_testing::UiRoot;
using ui_testing::WaitFor;

// Places in the settings window (620 x 420) and on its sheets.
// The control center's Settings button.
constexpr int kSettingsButtonX = 237;
constexpr int kSettingsButtonY = 122;
constexpr int kTabY = 14;
constexpr int kConnectionTabX = 150;
constexpr int kOptionTabX = 250;
constexpr int kFooterY = 394;
constexpr int kApplyX = 470;
constexpr int kUnlinkX = 50;
constexpr int kStartBoxX = 30;
constexpr int kStartBoxY = 56;
constexpr int kServerBoxX = 330;
constexpr int kServerBoxY = 65;
constexpr int kPasswordY = 129;

// Lets the window paint what a click changed before it is photographed.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

std::string Sqlite(const std::string& file, const std::string& sql) {
  return platform::testing::RunAndCapture("sqlite3 -cmd '.timeout 20000' " + Quote(file) + " " + Quote(sql));
}

// A linked connection to the stand-in in the root's system database.
bool StoreLinked(const UiRoot& root, const EngineE2E& nas) {
  fs::create_directories(root.data("db"));
  if (SystemDB::initialize(ustring(root.data("db/sys.sqlite"))) != 0) return false;
  char host[256] = {};
  (void)gethostname(host, sizeof host - 1);
  const bool stored = ui_testing::StoreLinkedConnection(nas, std::string(host).substr(0, 15), nullptr);
  SystemDB::deinitialize();
  return stored;
}

// The visible window titled "Larkspan Backup" that is not `other`, or "".
std::string OtherWindow(const Screen& screen, const std::string& other) {
  for (const std::string& id : screen.Windows("Larkspan Backup")) {
    if (id != other) return id;
  }
  return "";
}

class SettingsWindowTest : public ui_testing::ScreenFixture<Screen> {
 protected:
  SettingsWindowTest() : ScreenFixture({"sqlite3"}) {}
};

TEST_F(SettingsWindowTest, OptionsRelinkAndUnlinkInTheRealProgram) {
  UiRoot root("settings-window", {"larkspan-ui", "larkspan-daemon"});
  WriteFileBytes(root.app() + "/log_template/syncfolder_c.debug",
                 "ui_mgr_debug=7\nclient_debug=7\npreference_debug=7\ndaemon_mgr_debug=7\n");
  LinkImages(root);
  EngineE2E nas_a(root.path("nas-a"));
  EngineE2E nas_b(root.path("nas-b"));
  ASSERT_TRUE(nas_a.StartNas({"alias="}));
  ASSERT_TRUE(nas_b.StartNas({"alias="}));
  ASSERT_TRUE(StoreLinked(root, nas_a));
  ASSERT_TRUE(StoreLinked(root, nas_b));
  const std::string sys = root.data("db/sys.sqlite");
  const std::string entry = root.home() + "/.config/autostart/Quillmar Larkspan Backup.desktop";

  UiProcess ui;
  ASSERT_TRUE(StartUnprivileged(root, *screen_, &ui));
  const std::string center = OpenControlCenter(root, *screen_);
  ASSERT_FALSE(center.empty()) << root.Log();
  // The services made the autostart entry (start at logon is on).
  ASSERT_TRUE(WaitFor([&] { return fs::exists(entry); })) << root.Log();
  screen_->Shot(center, root.root(), "settings-control-center");

  // Settings, from the control center's button.
  screen_->Click(center, kSettingsButtonX, kSettingsButtonY);
  std::string id;
  ASSERT_TRUE(WaitFor([&] { return !(id = OtherWindow(*screen_, center)).empty(); })) << root.Log();
  EXPECT_EQ(screen_->SizeOf(id), (Size{620, 420}));
  Settle();
  screen_->Shot(id, root.root(), "settings-backup-source");
  screen_->Click(id, kConnectionTabX, kTabY);
  Settle();
  screen_->Shot(id, root.root(), "settings-connection");
  screen_->Click(id, kOptionTabX, kTabY);
  Settle();
  screen_->Shot(id, root.root(), "settings-options");

  // Options: start at logon off, Apply: the entry goes, the row says so.
  screen_->Click(id, kStartBoxX, kStartBoxY);
  screen_->Click(id, kApplyX, kFooterY);
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(entry); })) << root.Log();
  EXPECT_EQ(Sqlite(sys, "SELECT value FROM system_table WHERE key = 'enable_startup'"), "0\n");

  // Connection: the first NAS by another of its names; Apply relinks and
  // closes the window, and the engine reloads the connection.
  screen_->Click(id, kConnectionTabX, kTabY);
  screen_->Click(id, kServerBoxX, kServerBoxY);
  screen_->Keys(id, "ctrl+a BackSpace");
  screen_->Type(id, "localhost:" + std::to_string(nas_a.nas_port()));
  screen_->Click(id, kServerBoxX, kPasswordY);
  screen_->Type(id, nas_a.password());
  Settle();
  screen_->Shot(id, root.root(), "settings-connection-typed");
  screen_->Click(id, kApplyX, kFooterY);
  EXPECT_TRUE(WaitFor([&] { return !screen_->Mapped(id); })) << root.Log();
  EXPECT_EQ(Sqlite(sys, "SELECT server_name, linked FROM connection_table ORDER BY id LIMIT 1"),
            "localhost:" + std::to_string(nas_a.nas_port()) + "|1\n");
  EXPECT_TRUE(WaitFor([&] { return root.EngineRequests("reload_connection") >= 1; }))
      << EngineHarness::ReadUtf16File(root.path("log/daemon.log"));

  // Unlink: the confirmation, both servers' sessions revoked, the wizard.
  screen_->Click(center, kSettingsButtonX, kSettingsButtonY);
  ASSERT_TRUE(WaitFor([&] { return !(id = OtherWindow(*screen_, center)).empty(); })) << root.Log();
  screen_->Click(id, kConnectionTabX, kTabY);
  screen_->Click(id, kUnlinkX, kFooterY);
  Settle();
  screen_->Shot(id, root.root(), "settings-unlink-confirm");
  screen_->Keys(id, "Return");
  EXPECT_TRUE(WaitFor([&] { return nas_a.Counter("requests.unlink_connection") == 1; }, 60000));
  EXPECT_TRUE(WaitFor([&] { return nas_b.Counter("requests.unlink_connection") == 1; }, 60000));
  // The control center and the settings window go; a new window, the
  // wizard, shows.
  std::string wizard;
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const std::string& w : screen_->Windows("Larkspan Backup")) {
          if (w != center && w != id) wizard = w;
        }
        return !wizard.empty() && !screen_->Mapped(center) && !screen_->Mapped(id);
      },
      60000))
      << root.Log();
  if (!wizard.empty()) screen_->Shot(wizard, root.root(), "settings-unlinked-wizard");
  EXPECT_EQ(Sqlite(sys, "SELECT count(*) FROM connection_table WHERE linked = 1"), "0\n");

  ASSERT_TRUE(ui.Signal(SIGTERM));
  EXPECT_EQ(ui.WaitExit(), 0) << root.Log();
}

}  // namespace
