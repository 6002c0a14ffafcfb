// The real larkspan-ui in the languages a user picks, on an Xvfb display of
// the test's own at 96 DPI with the fonts scripts/setup installs and no
// other: the welcome page's language menu (every language by its own name),
// a language picked there (the program restarts in it), the welcome and
// connection pages and the help window in that language, its guide in the
// help folder of that language; then, with a linked NAS whose backup has
// run, the control center, the settings window's pages and the restore
// explorer. Each window is photographed (kept in $KIT_KEEP_SCREENSHOTS when
// set) for a person to look at; the test checks what the program says it
// showed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QString>
#include <QTranslator>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>
#include <string>
#include <thread>

#include "client/testing/engine-e2e.h"
#include "gui-data/system-db.h"
#include "lib/connection-info.h"
#include "lib/channel/channel.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/xvfb-display.h"
#include "libcommon/quil-locale.h"
#include "libui/protocol-ui.h"
#include "ui-backup/testing/linked-connection.h"
#include "ui-backup/testing/screenshot-pixels.h"
#include "ui-backup/testing/ui-root.h"
#include "ui-backup/testing/screen-fixture.h"
#include "ui-backup/testing/x-screen.h"

#ifndef LARKSPAN_TEST_FONTS_CONF
#error "the fonts of the test's own (LARKSPAN_TEST_FONTS_CONF)"
#endif

namespace {

namespace fs = std::filesystem;
using larkspan::testing::EngineE2E;
using larkspan::testing::kXdotool;
using larkspan::testing::WriteFileBytes;
using ui_testing::ButtonRuns;
using ui_testing::FirstBlueRow;
using ui_testing::Quote;
using ui_testing::Screen;
using ui_testing::Size;
using ui_testing::UiProcess;
using ui_testing::UiRoot;
using ui_testing::WaitFor;

// A language as the tests meet it: its code, its place in the welcome
// page's menu (0 is the system's language, then the menu's own order) and
// the folder of its guide.
struct Language {
  const char* code;
  int menu_row;
  const char* help_folder;
};
std::ostream& operator<<(std::ostream& out, const Language& l) { return out << l.code; }

// Places of the 96-DPI design. The welcome page (620 x 420): its language
// button beside Start now.
constexpr int kLanguageButtonX = 387;
constexpr int kLanguageButtonY = 357;
// The control center (620 x 195): the row of its buttons (Version
// Explorer, Settings, Pause, each as wide as its text, found in its
// screenshot), the header that opens the recent activities.
constexpr int kPictureRight = 180;  // the status picture's side; the buttons start right of it
constexpr int kHeaderX = 40;
constexpr int kHeaderY = 168;
// The settings window's tabs.
constexpr int kTabY = 14;
constexpr int kTabX[] = {50, 150, 250};

constexpr int kBackupCeilingMs = 240000;

// The environment the program runs in: the test's fonts only.
std::string FontsEnvironment() { return std::string("FONTCONFIG_FILE=") + LARKSPAN_TEST_FONTS_CONF; }

// The text of the table's English `english` in the language `code`, as the
// program's compiled translation gives it.
std::string Translated(const std::string& code, const char* english) {
  QTranslator translator;
  if (!QuilLocale::isLanguageInstalled(QString::fromStdString(code)) ||
      !translator.load(QString::fromStdString(":/" + code + ".qm"))) return english;
  const QString text = translator.translate("global", english);
  return text.isEmpty() ? std::string(english) : text.toStdString();
}

// Lets a window paint what a click changed before it is photographed.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }

std::string Sqlite(const std::string& file, const std::string& sql) {
  return platform::testing::RunAndCapture("sqlite3 -cmd '.timeout 20000' " + Quote(file) + " " + Quote(sql));
}

// The pid in the program's "ui.pid" (pid="<n>"), or 0.
pid_t UiPid(const UiRoot& root) {
  std::smatch m;
  const std::string text = ui_testing::FileText(root.path("ui.pid"));
  return std::regex_search(text, m, std::regex("pid=\"(\\d+)\"")) ? static_cast<pid_t>(std::stol(m[1])) : 0;
}






// The shared screen's tools, and the tray and the program's other windows.
class TestScreen : public Screen {
 public:
  using Screen::Screen;

  // The program's tray icon: its small window inside the notification area
  // at the top of the screen.
  std::string TrayIcon() const {
    for (const std::string& id : ProgramWindows()) {
      const std::string info = Info(id);
      const Size size = SizeIn(info);
      std::smatch m;
      const int y = std::regex_search(info, m, std::regex("Absolute upper-left Y: +(-?\\d+)")) ? std::stoi(m[1]) : 999;
      if (size.width > 0 && size.width <= 64 && size.height <= 64 && y < 64) return id;
    }
    return "";
  }
  // Right click on the tray icon, then `keys` into the menu it opens.
  void TrayMenu(const std::string& icon, const std::string& keys) const {
    Tool(kXdotool + "mousemove --window " + icon + " 4 4 click 3");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the menu maps and grabs the keyboard
    Tool(kXdotool + "key --delay 100 " + keys);
  }
  // The visible window of the program that is 700 x 500 (the help window).
  std::string HelpWindow() const {
    for (const std::string& id : ProgramWindows()) {
      if (SizeOf(id) == (Size{700, 500})) return id;
    }
    return "";
  }
};

// The linked connection with one upload task of `local`, and the UI
// language `code`, in the root's system database. The task's id, or 0.
uint64_t StoreBackup(const UiRoot& root, const EngineE2E& nas, const std::string& local, const std::string& code) {
  return ui_testing::StoreUploadTask(root, nas, nas.nas_port(), local, "office-pc", code);
}

// A few documents, as a user's folder holds them.
void MakeDocuments(const std::string& folder) {
  for (const char* sub : {"Reports", "Photos", "Letters"}) fs::create_directories(folder + "/" + sub);
  WriteFileBytes(folder + "/Reports/annual-report.odt", std::string(40000, 'r'));
  WriteFileBytes(folder + "/Reports/budget.ods", std::string(12000, 'b'));
  WriteFileBytes(folder + "/Photos/garden.jpg", std::string(90000, 'g'));
  WriteFileBytes(folder + "/Letters/insurance.txt", "Dear Sir or Madam,\n");
  WriteFileBytes(folder + "/notes.txt", "to do\n");
}

class TranslatedWindowsTest : public ui_testing::ScreenFixture<TestScreen, ::testing::TestWithParam<Language>> {
 protected:
  TranslatedWindowsTest() : ScreenFixture({"convert", "sqlite3", "trayer"}) {}
};

// Picked on the welcome page, a language takes over the program at its
// restart: the welcome and connection pages speak it, and Help opens the
// guide of its folder.
TEST_P(TranslatedWindowsTest, APickedLanguageTakesOverTheWizardAndTheGuide) {
  const Language language = GetParam();
  const std::string code = language.code;
  platform::testing::ChildProcess trayer;
  ASSERT_TRUE(trayer.Start("env DISPLAY=" + display_.display() +
                           " trayer --edge top --align right --widthtype pixel --width 120 --height 32"
                           " --transparent false --tint 0x404040 >/dev/null 2>&1"));
  ASSERT_TRUE(WaitFor([&] { return !screen_->Search("--class trayer").empty(); }));
  UiRoot root("translated-wizard-" + code, {"larkspan-ui", "larkspan-daemon"});
  WriteFileBytes(root.app() + "/log_template/syncfolder_c.debug", "ui_mgr_debug=7\nui_debug=7\nwizard_debug=7\n");
  ui_testing::LinkImages(root);
  fs::create_directory_symlink(fs::path(LARKSPAN_STAGE_DIR) / "Larkspan.app/help", root.app() + "/help");

  UiProcess ui;
  ASSERT_TRUE(ui.Start(root, display_.display(), FontsEnvironment() + " LARKSPAN_HELP_HOST="));
  ASSERT_TRUE(root.WaitForLog("event loop running")) << root.Log();
  std::string wizard;
  ASSERT_TRUE(WaitFor([&] { return !(wizard = screen_->ControlCenter()).empty(); })) << root.Log();
  EXPECT_EQ(screen_->SizeOf(wizard), (Size{620, 420}));

  // The menu: every language by its own name.
  const size_t windows = screen_->ProgramWindows().size();
  screen_->Click(wizard, kLanguageButtonX, kLanguageButtonY);
  ASSERT_TRUE(WaitFor([&] { return screen_->ProgramWindows().size() > windows; })) << "no menu";
  Settle();
  screen_->ShotAround(wizard, 620, 880, root.root(), "language-menu-" + code);
  std::string keys;
  for (int i = 0; i <= language.menu_row; ++i) keys += "Down ";
  screen_->Tool(kXdotool + "key --delay 50 " + keys + "Return");

  // The program stores the choice and starts again in it.
  ASSERT_TRUE(root.WaitForLog("UI language " + code + " chosen; restarting")) << root.Log();
  EXPECT_EQ(ui.WaitExit(), 0) << root.Log();
  EXPECT_EQ(Sqlite(root.data("db/sys.sqlite"), "SELECT value FROM system_table WHERE key = 'language'"), code + "\n");
  pid_t again = 0;
  ASSERT_TRUE(WaitFor([&] { return (again = UiPid(root)) > 0 && again != ui.pid() && kill(again, 0) == 0; }))
      << root.Log();
  struct EndAgain {
    pid_t pid;
    ~EndAgain() {
      if (pid > 0) (void)kill(pid, SIGTERM);
      (void)WaitFor([&] { return kill(pid, 0) != 0; });
    }
  } end_again{again};
  ASSERT_TRUE(WaitFor([&] {
    wizard = screen_->ControlCenter();
    return !wizard.empty() && root.CountInLog("event loop running") >= 2;
  }))
      << root.Log();
  Settle();
  screen_->Shot(wizard, root.root(), "welcome-" + code);
  screen_->Keys(wizard, "Return");  // Start now
  Settle();
  screen_->Shot(wizard, root.root(), "connection-" + code);

  // Help, from the tray: the first enabled entry while the wizard shows.
  std::string icon;
  ASSERT_TRUE(WaitFor([&] { return !(icon = screen_->TrayIcon()).empty(); })) << "no tray icon";
  std::string help;
  for (int tries = 0; tries < 5 && help.empty(); ++tries) {
    screen_->TrayMenu(icon, "Down Return");
    (void)WaitFor([&] { return !(help = screen_->HelpWindow()).empty(); }, 4000);
  }
  ASSERT_FALSE(help.empty()) << root.Log();
  EXPECT_TRUE(root.WaitForLog("help page: offline")) << root.Log();
  EXPECT_EQ(root.CountInLog("help: language " + code + ", offline folder " +
                            (fs::path(root.app()) / "help" / language.help_folder).string()),
            1u)
      << root.Log();
  Settle();
  screen_->Shot(help, root.root(), "help-" + code);
}

// With a linked NAS and a backup that has run, the control center, the
// settings window and the restore explorer in the stored language.
TEST_P(TranslatedWindowsTest, TheControlCenterSettingsAndExplorerSpeakTheStoredLanguage) {
  const std::string code = GetParam().code;
  UiRoot root("translated-services-" + code, {"larkspan-ui", "larkspan-daemon"});
  WriteFileBytes(root.app() + "/log_template/syncfolder_c.debug",
                 "ui_mgr_debug=7\nclient_debug=7\nmain_status_debug=7\nexplorer_debug=7\n");
  ui_testing::LinkImages(root);
  EngineE2E nas(root.path("nas-side"));
  ASSERT_TRUE(nas.StartNas());
  const std::string ca = root.home() + "/.config/LarkspanBackup/certificates/CA";
  fs::create_directories(ca);
  fs::copy_file(nas.nas_data() + "/cert.pem", ca + "/standin.pem");
  const std::string local = nas.Local("Documents");
  MakeDocuments(local);
  ASSERT_NE(StoreBackup(root, nas, local, code), 0u);

  UiProcess ui;
  ASSERT_TRUE(ui.Start(root, display_.display(), FontsEnvironment() + " " + platform::testing::WithoutFileAccessOverride()));
  const std::string center = ui_testing::OpenControlCenter(root, *screen_);
  ASSERT_FALSE(center.empty()) << root.Log();
  EXPECT_EQ(screen_->SizeOf(center), (Size{620, 195}));
  ASSERT_TRUE(WaitFor([&] { return nas.DiffWithExport("Documents").empty(); }, kBackupCeilingMs)) << root.Log();
  // The page says so in the language.
  const std::string completed = "status page: " + Translated(code, "Backup completed.");
  if (code != "enu") ASSERT_NE(completed, "status page: Backup completed.");
  ASSERT_TRUE(WaitFor([&] { return root.CountInLog(completed) > 0; })) << root.Log();
  Settle();
  screen_->Shot(center, root.root(), "control-center-" + code);
  screen_->Click(center, kHeaderX, kHeaderY);
  EXPECT_TRUE(WaitFor([&] { return screen_->SizeOf(center) == (Size{620, 420}); })) << screen_->SizeOf(center);
  Settle();
  screen_->Shot(center, root.root(), "control-center-activities-" + code);
  screen_->Click(center, kHeaderX, kHeaderY);
  EXPECT_TRUE(WaitFor([&] { return screen_->SizeOf(center) == (Size{620, 195}); })) << screen_->SizeOf(center);

  // The buttons as this language draws them: Version Explorer, Settings
  // and Pause.
  const std::string center_png = root.path("control-center-" + code + ".png");
  const int buttons_top = FirstBlueRow(center_png, kPictureRight + 25);
  ASSERT_GT(buttons_top, 0) << center_png;
  const int buttons_y = buttons_top + 14;  // the row the labels sit on
  const std::vector<std::pair<int, int>> buttons = ButtonRuns(center_png, buttons_top, kPictureRight, 40);
  ASSERT_EQ(buttons.size(), 3u) << "control-center-" << code << ".png";
  const auto middle = [](const std::pair<int, int>& run) { return (run.first + run.second) / 2; };

  // Settings, from its button: each page.
  screen_->Click(center, middle(buttons[1]), buttons_y);
  std::string settings;
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& id : screen_->ProgramWindows()) {
      if (screen_->SizeOf(id) == (Size{620, 420}) && id != center) settings = id;
    }
    return !settings.empty();
  })) << root.Log();
  for (int page = 0; page < 3; ++page) {
    screen_->Click(settings, kTabX[page], kTabY);
    Settle();
    screen_->Shot(settings, root.root(), "settings-" + std::to_string(page) + "-" + code);
  }
  screen_->Keys(settings, "Escape");
  EXPECT_TRUE(WaitFor([&] { return !screen_->Mapped(settings); }));

  // The restore explorer, from its button: the folder backed up, once the
  // NAS has answered its listing.
  const uint64_t listings = nas.Counter("requests.list");
  screen_->Click(center, middle(buttons[0]), buttons_y);
  std::string explorer;
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& id : screen_->ProgramWindows()) {
      const Size size = screen_->SizeOf(id);
      if (size.width > 620 && id != center) explorer = id;
    }
    return !explorer.empty();
  })) << root.Log();
  EXPECT_TRUE(WaitFor(
      [&] { return nas.Counter("requests.list") > listings; }));
  Settle();
  screen_->Shot(explorer, root.root(), "explorer-" + code);

  ASSERT_TRUE(ui.Signal(SIGTERM));
  EXPECT_EQ(ui.WaitExit(), 0) << root.Log();
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedWindowsTest,
                         ::testing::Values(Language{"deu", 5, "ger"}, Language{"jpn", 11, "jpn"},
                                           Language{"rus", 18, "rus"}, Language{"plk", 15, "plk"},
                                           Language{"enu", 6, "enu"}, Language{"chs", 1, "chs"},
                                           Language{"cht", 2, "cht"}, Language{"krn", 12, "krn"},
                                           Language{"fra", 8, "fre"}, Language{"ita", 10, "ita"},
                                           Language{"esn", 7, "spn"}, Language{"nld", 13, "nld"},
                                           Language{"csy", 3, "csy"}),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.code); });

}  // namespace
