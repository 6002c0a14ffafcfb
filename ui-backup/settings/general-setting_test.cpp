// The settings window as the control center opens it (offscreen, at scale
// 1), in a program folder of its own: the footer by page, loads on every
// show, Escape, the backup-rules window, the options page against the
// system database (read back with sqlite3) and the autostart entry, the
// unlink against two stand-in NAS programs with shells that answer at
// once or never, and the connection page's relink against the stand-in.
// The test answers the sheets as a user would.
#include "ui-backup/settings/general-setting.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QtTest/QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "client/testing/engine-e2e.h"
#include "component/quil-combo-box.h"
#include "gui-data/system-db.h"
#include "lib/fernlink.h"
#include "lib/log.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/qt-unprivileged.h"
#include "lib/testing/temp-dir.h"
#include "libui/ShAPI-win.h"
#include "libui/protocol-ui.h"
#include "libui/system-setting.h"
#include "libui/testing/run-program.h"
#include "libui/ui-language.h"
#include "libui/ui-string-table.h"
#include "tools/relay-service/relay-service.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/settings/pref-connection.h"
#include "ui-backup/settings/pref-option.h"
#include "ui-backup/testing/linked-connection.h"
#include "ui-backup/testing/qt-helpers.h"
#include "ui-backup/wizard/testing/sheet-answerer.h"

using larkspan::testing::EngineE2E;
using larkspan::testing::EngineHarness;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using wizard_testing::SheetAnswerer;

namespace {

using ui_testing::Text;
using ui_testing::Q;
using ui_testing::ClosedPort;

QString Sqlite(const QString& file, const QString& sql) {
  const libui::testing::Run r = libui::testing::RunProgram("sqlite3", {"-cmd", ".timeout 20000", file, sql});
  return r.code == 0 ? QString::fromUtf8(r.out).trimmed() : "FAILED: " + QString::fromUtf8(r.out);
}

QString Answered(const SheetAnswerer& answers) { return answers.answered.join(" / "); }

// The host name as the pages take it: at most 15 characters.
QString ComputerName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return QString();
  return QString::fromUtf8(host).left(15);
}

// A program folder of the test's own with an open system database, and
// the settings window as the control center builds it (backup source,
// connection, options; 620 x 420), shown.
class SettingsFixture {
 public:
  explicit SettingsFixture(const std::string& prefix) : dir_(prefix) {
    qputenv("HOME", QByteArray::fromStdString(dir_.path("home")));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.path("xdg-config")));
    QDir().mkpath(Q(dir_.path("db")));
    log_path_ = dir_.path("ui.log");
    WriteFileBytes(dir_.path("levels.conf"), "preference_debug=7\nwizard_debug=7\nproto_ui_debug=7\n");
    ok_ = Logger::Initialize(Logger::FILE_LOGGER, ustring(log_path_), ustring(dir_.path("levels.conf"))) == 0 &&
          SystemDB::initialize(ustring(sys())) == 0;
    (void)SystemSetting::load();
    SystemSetting::resetProxy();
    setUILanguage(QStringLiteral("def"));
    saved_fernlink_ = Fernlink::GetSettings();
    FernlinkSettings loopback;
    loopback.global_endpoint = loopback.default_endpoint = "127.0.0.1:" + std::to_string(ClosedPort());
    loopback.allow_plain_http = true;
    Fernlink::SetSettings(loopback);
  }
  ~SettingsFixture() {
    window_.reset();
    Fernlink::SetSettings(saved_fernlink_);
    SystemDB::deinitialize();
    Logger::Destroy();
  }

  bool ok() const { return ok_; }
  const TempDir& dir() const { return dir_; }
  std::string sys() const { return dir_.path("db/sys.sqlite"); }
  QString sysPath() const { return Q(sys()); }
  std::string log() const { return EngineHarness::ReadUtf16File(log_path_); }

  GeneralSetting* Open() {
    window_ = std::make_unique<GeneralSetting>(0);
    window_->setFixedSize(620, 420);
    window_->addFolderPage();
    window_->addConnectionPage();
    window_->addOptionPage();
    window_->show();
    window_->raise();
    QApplication::setActiveWindow(window_.get());
    return window_.get();
  }
  GeneralSetting* window() const { return window_.get(); }
  void Tab(int row) const { window_->pageList()->setCurrentRow(row); }

 private:
  TempDir dir_;
  std::string log_path_;
  FernlinkSettings saved_fernlink_;
  std::unique_ptr<GeneralSetting> window_;
  bool ok_ = false;
};

// The autostart entry of this test's user.
QString StartupEntry() {
  return QString::fromUtf8(qgetenv("XDG_CONFIG_HOME")) + "/autostart/" + QString::fromLatin1(kStartupEntryName) +
         ".desktop";
}

bool StoreLinked(const EngineE2E& nas, ConnectionInfo* out) {
  return ui_testing::StoreLinkedConnection(nas, ComputerName().toStdString(), out);
}

}  // namespace

class GeneralSettingTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    GeneralSetting::setUnlinkTimeoutMs(GeneralSetting::kDefaultUnlinkTimeoutMs);
    f_ = std::make_unique<SettingsFixture>("settings");
    QVERIFY(f_->ok());
  }
  void cleanup() {
    nas_b_.reset();
    nas_.reset();
    f_.reset();
  }

  // The footer by page: backup source enables OK and shows Backup rules,
  // connection shows Unlink with OK enabled, options disables OK until a
  // change and again after its apply; an apply on the connection page
  // leaves OK enabled.
  void theFooterFollowsThePages() {
    GeneralSetting* w = f_->Open();
    QCOMPARE(w->pages(), (QList<int>{GeneralSetting::kFolderPage, GeneralSetting::kConnectionPage,
                                     GeneralSetting::kOptionPage}));
    QCOMPARE(w->pageList()->currentRow(), 0);
    QVERIFY(w->okButton()->isEnabled());
    QVERIFY(w->syncRuleButton()->isVisible());
    QVERIFY(!w->unlinkButton()->isVisible());
    QCOMPARE(w->okButton()->text(), Text("btn_apply"));

    f_->Tab(1);
    QCOMPARE(w->pageStack()->currentWidget(), static_cast<QWidget*>(w->connectionPage()));
    QVERIFY(w->okButton()->isEnabled());
    QVERIFY(w->unlinkButton()->isVisible());
    QVERIFY(!w->syncRuleButton()->isVisible());
    // An empty server: the warning, nothing stored, OK stays enabled.
    w->connectionPage()->serverBox()->setEditText(QString());
    {
      SheetAnswerer answers(w);
      answers.add(SheetAnswerer::kOk);
      w->okButton()->click();
      QCOMPARE(answers.answered.size(), 1);
      QVERIFY2(answers.answered[0].contains(Text("err_bh_not_match")), qPrintable(Answered(answers)));
    }
    QVERIFY(w->okButton()->isEnabled());

    f_->Tab(2);
    QVERIFY(!w->okButton()->isEnabled());
    QVERIFY(!w->unlinkButton()->isVisible());
    QVERIFY(!w->syncRuleButton()->isVisible());
    w->optionPage()->trayBox()->click();
    QVERIFY(w->okButton()->isEnabled());
    w->okButton()->click();
    QVERIFY(!w->okButton()->isEnabled());
    QCOMPARE(Sqlite(f_->sysPath(), "SELECT value FROM system_table WHERE key = 'use_black_white_icon'"),
             QString("1"));
    // The focus goes from the strip through the page's widgets to the
    // footer.
    QList<QWidget*> chain;
    for (QWidget* at = w->pageList()->nextInFocusChain(); at != w->pageList() && chain.size() < 12;
         at = at->nextInFocusChain()) {
      // The strip's own parts (its viewport, the tab labels) come first.
      if (!w->pageList()->isAncestorOf(at)) chain << at;
    }
    OptionSettingPage* o = w->optionPage();
    const QList<QWidget*> head{o->startBox(), o->trayBox()};
    QCOMPARE(chain.mid(0, 2), head);
    QCOMPARE(chain.value(3), static_cast<QWidget*>(o->languageBox()));
    const int ok_at = chain.indexOf(w->okButton());
    QVERIFY(ok_at > 3);
    QCOMPARE(chain.value(ok_at + 1), static_cast<QWidget*>(w->cancelButton()));
    // The tab strip taking the focus keeps the page and its footer.
    w->pageList()->setFocus();
    QCOMPARE(w->pageList()->currentRow(), 2);
    QVERIFY(!w->okButton()->isEnabled());
  }

  // Edits not applied give way to the stored values at a tab switch and
  // back; Escape closes the window and stores nothing.
  void editsGiveWayToStoredValuesAndEscapeStoresNothing() {
    GeneralSetting* w = f_->Open();
    f_->Tab(2);
    OptionSettingPage* options = w->optionPage();
    QVERIFY(options->startBox()->isChecked());
    options->startBox()->click();
    options->languageBox()->setCurrentIndex(3);
    QVERIFY(!options->startBox()->isChecked());
    f_->Tab(0);
    f_->Tab(2);
    QVERIFY(options->startBox()->isChecked());
    QCOMPARE(options->languageBox()->currentIndex(), 0);
    QVERIFY(!w->okButton()->isEnabled());

    const QString before = Sqlite(f_->sysPath(), "SELECT * FROM system_table ORDER BY key");
    options->trayBox()->click();
    options->languageBox()->setCurrentIndex(3);
    QTest::keyClick(options->languageBox(), Qt::Key_Escape);
    QVERIFY(!w->isVisible());
    QCOMPARE(Sqlite(f_->sysPath(), "SELECT * FROM system_table ORDER BY key"), before);
    QCOMPARE(getUILanguage(), QString("def"));
    GeneralOptions stored;
    SystemSetting::getGeneralOptions(&stored);
    QVERIFY(!stored.use_black_white_icon);
  }

  // Backup rules while its window is open does nothing; an apply there
  // (the hub's sigSyncRuleChanged) closes it and the settings window stays;
  // then a fresh one opens.
  void theBackupRulesWindowOpensOnce() {
    GeneralSetting* w = f_->Open();
    w->syncRuleButton()->click();
    QPointer<GeneralSetting> rules = w->syncRuleWindow();
    QVERIFY(rules != nullptr);
    QVERIFY(rules->isVisible());
    QCOMPARE(rules->pages(), QList<int>{GeneralSetting::kFilterPage});
    QVERIFY(rules->isPageListHidden());
    QCOMPARE(rules->size(), QSize(420, 480));
    QCOMPARE(rules->accessibleName(), Text("accessible_title_filter_setting"));
    w->syncRuleButton()->click();
    QCOMPARE(w->syncRuleWindow(), rules.data());

    QMetaObject::invokeMethod(GlobalConnecter::getInstance(), "sigSyncRuleChanged");
    QVERIFY(!rules->isVisible());
    QVERIFY(w->isVisible());
    w->syncRuleButton()->click();
    QVERIFY(rules.isNull());
    QVERIFY(w->syncRuleWindow() != nullptr);
    QVERIFY(w->syncRuleWindow()->isVisible());
  }

  // A fresh store: start on, tray off, "System default".
  void theOptionsOfAFreshStore() {
    GeneralSetting* w = f_->Open();
    f_->Tab(2);
    OptionSettingPage* options = w->optionPage();
    QVERIFY(options->startBox()->isChecked());
    QVERIFY(!options->trayBox()->isChecked());
    QCOMPARE(options->languageBox()->currentText(), Text("setting_option_language_default"));
    QCOMPARE(options->languageBox()->currentData().toString(), QString("def"));
    QCOMPARE(options->languageBox()->count(), 1 + LanguageTable::getInstance().getList().size());
  }

  // The start option drives the autostart entry; a new language shows the
  // notice once; a language-only change touches neither entry nor tray.
  void applyingTheOptions() {
    GeneralSetting* w = f_->Open();
    f_->Tab(2);
    OptionSettingPage* options = w->optionPage();
    QSignalSpy tray(GlobalConnecter::getInstance(), &GlobalConnecter::sigUpdateTray);
    createStartupShortcut();
    QVERIFY(QFile::exists(StartupEntry()));

    SheetAnswerer answers(w);
    options->startBox()->click();
    w->okButton()->click();
    QVERIFY(!QFile::exists(StartupEntry()));
    QCOMPARE(Sqlite(f_->sysPath(), "SELECT value FROM system_table WHERE key = 'enable_startup'"), QString("0"));
    options->startBox()->click();
    w->okButton()->click();
    QVERIFY(QFile::exists(StartupEntry()));
    QCOMPARE(tray.count(), 0);
    QCOMPARE(answers.answered.size(), 0);

    // Only the language: the entry (removed behind the page's back) stays
    // away, no tray signal, the notice once.
    QVERIFY(QFile::remove(StartupEntry()));
    const int row = options->languageBox()->findData(LanguageTable::getInstance().getList().at(2).first);
    QVERIFY(row > 0);
    options->languageBox()->setCurrentIndex(row);
    answers.add(SheetAnswerer::kOk);
    w->okButton()->click();
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text("setting_option_language_restart").arg(Text("app_name"))),
             qPrintable(Answered(answers)));
    QCOMPARE(getUILanguage(), LanguageTable::getInstance().getList().at(2).first);
    QCOMPARE(Sqlite(f_->sysPath(), "SELECT value FROM system_table WHERE key = 'language'"),
             LanguageTable::getInstance().getList().at(2).first);
    QVERIFY(!QFile::exists(StartupEntry()));
    QCOMPARE(tray.count(), 0);
    // The same language again: no notice.
    options->trayBox()->click();
    w->okButton()->click();
    QCOMPARE(answers.answered.size(), 1);
    QCOMPARE(answers.unexpected, 0);
    QCOMPARE(tray.count(), 1);
  }

  // A stored code the table lacks shows no current item and survives an
  // apply of the other options.
  void anUnknownStoredLanguageSurvivesAnApply() {
    setUILanguage(QStringLiteral("xyz"));
    GeneralSetting* w = f_->Open();
    f_->Tab(2);
    OptionSettingPage* options = w->optionPage();
    QCOMPARE(options->languageBox()->currentIndex(), -1);
    SheetAnswerer answers(w);
    options->trayBox()->click();
    w->okButton()->click();
    QCOMPARE(answers.answered.size(), 0);
    QCOMPARE(getUILanguage(), QString("xyz"));
    QCOMPARE(Sqlite(f_->sysPath(), "SELECT value FROM system_table WHERE key = 'language'"), QString("xyz"));
  }

  // A system database that cannot be written: "err_database", the entry
  // as it was, no tray signal, and the page shows the stored values again.
  void aReadOnlyStoreChangesNothing() {
    LARKSPAN_QRUN_WITHOUT_FILE_ACCESS_OVERRIDE();
    createStartupShortcut();
    ReadOnlyStore();
    GeneralSetting* w = f_->Open();
    f_->Tab(2);
    OptionSettingPage* options = w->optionPage();
    QSignalSpy tray(GlobalConnecter::getInstance(), &GlobalConnecter::sigUpdateTray);
    SheetAnswerer answers(w);
    answers.add(SheetAnswerer::kOk);
    options->startBox()->click();
    options->trayBox()->click();
    w->okButton()->click();
    WritableStore();
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text("err_database")), qPrintable(Answered(answers)));
    QVERIFY(QFile::exists(StartupEntry()));
    QCOMPARE(tray.count(), 0);
    f_->Tab(0);
    f_->Tab(2);
    QVERIFY(options->startBox()->isChecked());
    QVERIFY(!options->trayBox()->isChecked());
  }

  // Cancel on the confirmation: no server call, no signal to the shell.
  void cancellingTheUnlinkChangesNothing() {
    nas_ = std::make_unique<EngineE2E>(f_->dir().path("nas-a"));
    QVERIFY(nas_->StartNas({"alias="}));
    QVERIFY(StoreLinked(*nas_, nullptr));
    GeneralSetting* w = f_->Open();
    f_->Tab(1);
    QSignalSpy asked(w, &GeneralSetting::sigUnlinkClient);
    SheetAnswerer answers(w);
    answers.add(SheetAnswerer::kSecond);
    w->unlinkButton()->click();
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text("connection_unlink_confirm")), qPrintable(Answered(answers)));
    QCOMPARE(asked.count(), 0);
    QCOMPARE(nas_->Counter("requests.unlink_connection"), uint64_t{0});
    QCOMPARE(Sqlite(f_->sysPath(), "SELECT count(*) FROM connection_table WHERE linked = 1"), QString("1"));
  }

  // OK revokes the session of every stored connection (each stand-in counts
  // one "unlink_connection"), then asks the shell; the sheet ends whether
  // the shell answers at once, later, or never (the time-out, with a
  // warning).
  void theUnlinkRevokesEveryConnectionAndEnds_data() {
    QTest::addColumn<int>("shell");  // 0 at once, 1 after 300 ms, 2 never
    QTest::newRow("a shell that answers at once") << 0;
    QTest::newRow("a shell that answers later") << 1;
    QTest::newRow("a shell that never answers") << 2;
  }
  void theUnlinkRevokesEveryConnectionAndEnds() {
    QFETCH(int, shell);
    nas_ = std::make_unique<EngineE2E>(f_->dir().path("nas-a"));
    nas_b_ = std::make_unique<EngineE2E>(f_->dir().path("nas-b"));
    QVERIFY(nas_->StartNas({"alias="}));
    QVERIFY(nas_b_->StartNas({"alias="}));
    ConnectionInfo a;
    ConnectionInfo b;
    QVERIFY(StoreLinked(*nas_, &a));
    QVERIFY(StoreLinked(*nas_b_, &b));
    QVERIFY(a.bh_id != b.bh_id);
    GeneralSetting::setUnlinkTimeoutMs(1500);
    GeneralSetting* w = f_->Open();
    f_->Tab(1);
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    QObject shell_side;
    int asked = 0;
    QObject::connect(hub, &GlobalConnecter::sigUnlinkClient, &shell_side, [&] {
      ++asked;
      if (shell == 0) QMetaObject::invokeMethod(hub, "sigUnlinkSuccess", Qt::DirectConnection);
      if (shell == 1) {
        QTimer::singleShot(300, hub, [hub] { QMetaObject::invokeMethod(hub, "sigUnlinkSuccess"); });
      }
    });
    SheetAnswerer answers(w);
    answers.add(SheetAnswerer::kOk);  // the confirmation
    if (shell == 2) answers.add(SheetAnswerer::kOk);  // the warning
    QElapsedTimer clock;
    clock.start();
    w->unlinkButton()->click();
    QCOMPARE(asked, 1);
    QCOMPARE(answers.unexpected, 0);
    QCOMPARE(answers.answered.size(), shell == 2 ? 2 : 1);
    if (shell == 2) {
      QVERIFY2(answers.answered[1].contains(Text("msg_fail")), qPrintable(Answered(answers)));
      // A coarse timer may fire up to 5% early: the wait lasted about 1.5 s.
      QVERIFY2(clock.elapsed() >= 1400, qPrintable(QString::number(clock.elapsed())));
      QVERIFY(f_->log().find("the unlink did not finish within 1500 ms") != std::string::npos);
    }
    // The "Unlinking..." sheet showed for each server call (and for the
    // wait on the shell unless it had answered already).
    QVERIFY2(answers.waits.size() >= 2, qPrintable(answers.waits.join(" / ")));
    QCOMPARE(nas_->Counter("requests.unlink_connection"), uint64_t{1});
    QCOMPARE(nas_b_->Counter("requests.unlink_connection"), uint64_t{1});
    // The sessions are gone on both servers.
    std::list<View> views;
    QVERIFY(ProBHGetListViewBySession(&views, a, ProxyInfo(), TunnelInfo(), nullptr) != 0);
    QVERIFY(ProBHGetListViewBySession(&views, b, ProxyInfo(), TunnelInfo(), nullptr) != 0);
  }

  // No stored connection: the warning in the log, and the local unlink
  // still runs.
  void anUnlinkWithoutConnectionsStillRunsTheLocalUnlink() {
    GeneralSetting* w = f_->Open();
    f_->Tab(1);
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    QObject shell_side;
    int asked = 0;
    QObject::connect(hub, &GlobalConnecter::sigUnlinkClient, &shell_side, [&] {
      ++asked;
      QMetaObject::invokeMethod(hub, "sigUnlinkSuccess", Qt::DirectConnection);
    });
    SheetAnswerer answers(w);
    answers.add(SheetAnswerer::kOk);
    w->unlinkButton()->click();
    QCOMPARE(asked, 1);
    QVERIFY(f_->log().find("Cannot get connection entry when unlink.") != std::string::npos);
  }

  // The connection page shows the stored server with the account greyed;
  // the password starts empty.
  void theConnectionPageShowsTheStoredConnection() {
    nas_ = std::make_unique<EngineE2E>(f_->dir().path("nas-a"));
    QVERIFY(nas_->StartNas({"alias="}));
    ConnectionInfo a;
    QVERIFY(StoreLinked(*nas_, &a));
    GeneralSetting* w = f_->Open();
    QSignalSpy changed(w->connectionPage(), &PreferencePage::sigContentChanged);
    f_->Tab(1);
    EditConnectionPage* page = w->connectionPage();
    QCOMPARE(page->serverBox()->currentText(), Q(a.server_name.str()));
    QCOMPARE(page->serverBox()->lineEdit()->placeholderText(), Q(a.server_name.str()));
    QCOMPARE(page->userNameEdit()->text(), QString(EngineE2E::kUser));
    QVERIFY(!page->userNameEdit()->isEnabled());
    QVERIFY(page->passwordEdit()->text().isEmpty());
    QVERIFY(!page->sslBox()->isChecked());
    QVERIFY(page->computerNameEdit()->isHidden());
    QCOMPARE(page->computerNameEdit()->text(), ComputerName());
    QCOMPARE(page->serverBox()->size(), QSize(338, 28));
    QCOMPARE(changed.count(), 1);
  }

  // The relink by address (TLS now on): the row holds the new route, TLS
  // flag and linked, the same session; the page hands the row on and closes
  // the window.
  void aRelinkStoresTheNewWayAndHandsItOn() {
    nas_ = std::make_unique<EngineE2E>(f_->dir().path("nas-a"));
    QVERIFY(nas_->StartNas({"alias="}));
    ConnectionInfo a;
    QVERIFY(StoreLinked(*nas_, &a));
    QCOMPARE(SystemDB::setLinkByConnection(a.conn_id, 0), 0);
    GeneralSetting* w = f_->Open();
    f_->Tab(1);
    EditConnectionPage* page = w->connectionPage();
    // Another way to the same NAS: "localhost" in place of the address.
    const QString by_name = "localhost:" + QString::number(nas_->nas_port());
    page->serverBox()->setEditText(by_name);
    page->passwordEdit()->setText(Q(nas_->password()));
    page->sslBox()->setChecked(true);
    QSignalSpy relinked(page, &EditConnectionPage::sigRelinkDS);
    QSignalSpy closing(GlobalConnecter::getInstance(), &GlobalConnecter::sigCloseSettingDialog);
    QSignalSpy changed(page, &PreferencePage::sigContentChanged);
    SheetAnswerer answers(w);
    answers.add(SheetAnswerer::kOk);  // the certificate, should it ask
    w->okButton()->click();
    QCOMPARE(relinked.count(), 1);
    QCOMPARE(closing.count(), 1);
    QCOMPARE(changed.count(), 0);
    const ConnectionEntry handed = relinked[0][0].value<ConnectionEntry>();
    QCOMPARE(handed.conn_info.conn_id, a.conn_id);
    QCOMPARE(Q(handed.conn_info.server_name.str()), by_name);
    QCOMPARE(Sqlite(f_->sysPath(), QString("SELECT server_name, use_ssl, linked, session = '%1' FROM connection_table "
                                           "WHERE id = %2")
                                       .arg(Q(a.session.str()))
                                       .arg(a.conn_id)),
             by_name + "|1|1|0");
    QCOMPARE(Sqlite(f_->sysPath(), "SELECT count(*) FROM connection_table"), QString("1"));
    QVERIFY(f_->log().find(nas_->password()) == std::string::npos);
    QVERIFY(nas_->Counter("requests.auth") >= 2);
  }

  // Another NAS (another bh_id) at the address typed: "err_bh_not_match"
  // after the test, no sign-in there, the row unchanged.
  void anotherNasIsRefused() {
    nas_ = std::make_unique<EngineE2E>(f_->dir().path("nas-a"));
    nas_b_ = std::make_unique<EngineE2E>(f_->dir().path("nas-b"));
    QVERIFY(nas_->StartNas({"alias="}));
    QVERIFY(nas_b_->StartNas({"alias="}));
    QVERIFY(StoreLinked(*nas_, nullptr));
    const QString before = Sqlite(f_->sysPath(), "SELECT * FROM connection_table");
    GeneralSetting* w = f_->Open();
    f_->Tab(1);
    EditConnectionPage* page = w->connectionPage();
    page->serverBox()->setEditText("127.0.0.1:" + QString::number(nas_b_->nas_port()));
    page->passwordEdit()->setText(Q(nas_b_->password()));
    QSignalSpy relinked(page, &EditConnectionPage::sigRelinkDS);
    QSignalSpy changed(page, &PreferencePage::sigContentChanged);
    SheetAnswerer answers(w);
    answers.add(SheetAnswerer::kOk);
    w->okButton()->click();
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text("err_bh_not_match")), qPrintable(Answered(answers)));
    QCOMPARE(relinked.count(), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(nas_b_->Counter("requests.auth"), uint64_t{0});
    QCOMPARE(Sqlite(f_->sysPath(), "SELECT * FROM connection_table"), before);
    QVERIFY(w->isVisible());
  }

  // No lower build bound here: 3999 relinks, 4000 and 4149 are refused by
  // the identity test, 4150 relinks.
  void theBuildGate_data() {
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("relinks");
    QTest::newRow("3999") << 3999 << true;
    QTest::newRow("4000") << 4000 << false;
    QTest::newRow("4149") << 4149 << false;
    QTest::newRow("4150") << 4150 << true;
  }
  void theBuildGate() {
    QFETCH(int, build);
    QFETCH(bool, relinks);
    nas_ = std::make_unique<EngineE2E>(f_->dir().path("nas-a"));
    QVERIFY(nas_->StartNas({"alias="}));
    QVERIFY(StoreLinked(*nas_, nullptr));
    nas_->Faults("alias=\nbuild=" + std::to_string(build) + "\n");
    GeneralSetting* w = f_->Open();
    f_->Tab(1);
    EditConnectionPage* page = w->connectionPage();
    page->passwordEdit()->setText(Q(nas_->password()));
    QSignalSpy relinked(page, &EditConnectionPage::sigRelinkDS);
    SheetAnswerer answers(w);
    if (!relinks) answers.add(SheetAnswerer::kOk);
    w->okButton()->click();
    QCOMPARE(answers.unexpected, 0);
    QCOMPARE(relinked.count(), relinks ? 1 : 0);
    if (!relinks) {
      QVERIFY2(answers.answered.value(0).contains(Text("err_version_server")), qPrintable(Answered(answers)));
    } else {
      QCOMPARE(relinked[0][0].value<ConnectionEntry>().conn_info.version_info.build_number, build);
    }
  }

  // A row that cannot be stored after the sign-in: "err_database", no
  // hand-over, the window stays open and the row as it was.
  void aRelinkThatCannotBeStoredSaysSo() {
    LARKSPAN_QRUN_WITHOUT_FILE_ACCESS_OVERRIDE();
    nas_ = std::make_unique<EngineE2E>(f_->dir().path("nas-a"));
    QVERIFY(nas_->StartNas({"alias="}));
    QVERIFY(StoreLinked(*nas_, nullptr));
    const QString before = Sqlite(f_->sysPath(), "SELECT * FROM connection_table");
    ReadOnlyStore();
    GeneralSetting* w = f_->Open();
    f_->Tab(1);
    EditConnectionPage* page = w->connectionPage();
    page->passwordEdit()->setText(Q(nas_->password()));
    QSignalSpy relinked(page, &EditConnectionPage::sigRelinkDS);
    SheetAnswerer answers(w);
    answers.add(SheetAnswerer::kOk);
    w->okButton()->click();
    WritableStore();
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text("err_database")), qPrintable(Answered(answers)));
    QCOMPARE(relinked.count(), 0);
    QVERIFY(w->isVisible());
    QCOMPARE(Sqlite(f_->sysPath(), "SELECT * FROM connection_table"), before);
  }

  // A refused sign-in shows its text and keeps the stored session.
  void aWrongPasswordKeepsTheStoredSession() {
    nas_ = std::make_unique<EngineE2E>(f_->dir().path("nas-a"));
    QVERIFY(nas_->StartNas({"alias="}));
    ConnectionInfo a;
    QVERIFY(StoreLinked(*nas_, &a));
    const QString before = Sqlite(f_->sysPath(), "SELECT * FROM connection_table");
    GeneralSetting* w = f_->Open();
    f_->Tab(1);
    EditConnectionPage* page = w->connectionPage();
    page->passwordEdit()->setText("not-the-password");
    QSignalSpy relinked(page, &EditConnectionPage::sigRelinkDS);
    SheetAnswerer answers(w);
    answers.add(SheetAnswerer::kOk);
    w->okButton()->click();
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text("msg_test_username_fail")), qPrintable(Answered(answers)));
    QCOMPARE(relinked.count(), 0);
    QCOMPARE(Sqlite(f_->sysPath(), "SELECT * FROM connection_table"), before);
    std::list<View> views;
    QCOMPARE(ProBHGetListViewBySession(&views, a, ProxyInfo(), TunnelInfo(), nullptr), 0);
  }

  // The relinks through the relay service run in a probe of this program
  // in user and network namespaces of its own.
  void relinksThroughTheRelayService() {
    LARKSPAN_QREQUIRE_PROGRAM("unshare");
    LARKSPAN_QREQUIRE_PROGRAM("ip");
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start("unshare", {"-rn", "sh", "-c", "ip link set lo up && exec \"$0\" SettingsRelayProbe",
                            QCoreApplication::applicationFilePath()});
    QVERIFY(probe.waitForStarted(30000));
    QVERIFY2(probe.waitForFinished(300000), "the probe hung");
    const QByteArray out = probe.readAll();
    LARKSPAN_QREQUIRE_PEER(!out.contains("unshare: "), "user and network namespaces are not permitted here");
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0, out.constData());
    QVERIFY2(out.contains(", 0 failed, 0 skipped"), out.constData());
    QVERIFY2(out.count("PASS   : SettingsRelayProbe::relinkByRelay(") == 4, out.constData());
  }

 private:
  // The open system database made read-only under the program: the file
  // and its folder, so that no write can begin (its journal cannot be
  // made); reads go on.
  void ReadOnlyStore() const {
    QVERIFY(::chmod(f_->sys().c_str(), 0444) == 0);
    QVERIFY(::chmod(f_->dir().path("db").c_str(), 0555) == 0);
  }
  void WritableStore() const {
    (void)::chmod(f_->dir().path("db").c_str(), 0755);
    (void)::chmod(f_->sys().c_str(), 0644);
  }

  std::unique_ptr<SettingsFixture> f_;
  std::unique_ptr<EngineE2E> nas_;
  std::unique_ptr<EngineE2E> nas_b_;
};

LARKSPAN_QT_WIDGETS_TEST(GeneralSettingTest);

// Run by relinksThroughTheRelayService inside user and network namespaces
// of its own (only loopback): the Fernlink ID in place of the address
// relinks by the relay's route; an accepted alias that leads to another
// NAS, and an ID of another NAS, are refused with the row unchanged.
class SettingsRelayProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void relinkByRelay_data() {
    QTest::addColumn<QString>("typed");    // "NAS": stand-in A's address
    QTest::addColumn<QString>("alias");    // stand-in A's alias
    QTest::addColumn<QString>("relay");    // the relay stand-in's servers
    QTest::addColumn<QString>("answers");  // in order: O OK, N Not now
    QTest::addColumn<bool>("relinks");
    const QString a = R"("ID": {"errno": 0, "server": {"interface": [{"ip": "127.0.0.1"}]}, "service": {"port": PORT}})";
    QTest::newRow("the Fernlink ID of the linked NAS")
        << "nas-id" << "" << QString(a).replace("ID", "nas-id").replace("PORT", "PORT_A") << "OK" << true;
    QTest::newRow("the Fernlink ID of another NAS")
        << "nas-id" << "" << QString(a).replace("ID", "nas-id").replace("PORT", "PORT_B") << "OK" << false;
    QTest::newRow("the alias accepted, the linked NAS")
        << "NAS" << "office-nas" << QString(a).replace("ID", "office-nas").replace("PORT", "PORT_A") << "O,OK"
        << true;
    QTest::newRow("the alias accepted, another NAS")
        << "NAS" << "office-nas" << QString(a).replace("ID", "office-nas").replace("PORT", "PORT_B") << "O,OK"
        << false;
  }
  void relinkByRelay() {
    QFETCH(QString, typed);
    QFETCH(QString, alias);
    QFETCH(QString, relay);
    QFETCH(QString, answers);
    QFETCH(bool, relinks);
    SettingsFixture f("settings-relay");
    QVERIFY(f.ok());
    EngineE2E nas_a(f.dir().path("nas-a"));
    EngineE2E nas_b(f.dir().path("nas-b"));
    QVERIFY(nas_a.StartNas({"alias=" + alias.toStdString()}));
    QVERIFY(nas_b.StartNas({"alias="}));
    ConnectionInfo a;
    QVERIFY(StoreLinked(nas_a, &a));
    const QString before = Sqlite(f.sysPath(), "SELECT * FROM connection_table");

    relayservice::RelayService service;
    QVERIFY(service.Start(relayservice::ServiceOptions()));
    QString config = "{\"servers\": {" + relay + "}}";
    config.replace("PORT_A", QString::number(nas_a.nas_port())).replace("PORT_B", QString::number(nas_b.nas_port()));
    std::string error;
    QVERIFY2(service.LoadText(config.toStdString(), {}, &error), error.c_str());
    FernlinkSettings settings;
    settings.allow_plain_http = true;
    settings.global_endpoint = settings.default_endpoint = service.endpoint();
    Fernlink::SetSettings(settings);

    GeneralSetting* w = f.Open();
    f.Tab(1);
    EditConnectionPage* page = w->connectionPage();
    page->serverBox()->setEditText(typed == "NAS" ? Q(a.server_name.str()) : typed);
    page->passwordEdit()->setText(Q(nas_a.password()));
    page->sslBox()->setChecked(true);
    QSignalSpy relinked(page, &EditConnectionPage::sigRelinkDS);
    QSignalSpy closing(page, &EditConnectionPage::sigCloseSettingDialog);
    SheetAnswerer sheets(w);
    for (const QString& step : answers.split(',')) {
      sheets.add(step == "N" ? SheetAnswerer::kSecond : SheetAnswerer::kOk);
    }
    w->okButton()->click();
    QVERIFY2(sheets.unexpected == 0 && sheets.pending() == 0, qPrintable(Answered(sheets)));
    QCOMPARE(relinked.count(), relinks ? 1 : 0);
    QCOMPARE(closing.count(), relinks ? 1 : 0);
    QCOMPARE(nas_b.Counter("requests.auth"), uint64_t{0});
    if (!relinks) {
      QVERIFY2(sheets.answered.last().contains(Text("err_bh_not_match")), qPrintable(Answered(sheets)));
      QCOMPARE(Sqlite(f.sysPath(), "SELECT * FROM connection_table"), before);
      return;
    }
    const ConnectionInfo& c = relinked[0][0].value<ConnectionEntry>().conn_info;
    QVERIFY(AutoConnectResult::IsFernlink(c.c_mode));
    // The name used: the ID typed, or the alias taken in place of the
    // address (the box keeps what was typed).
    const QString used = typed == "NAS" ? alias : typed;
    QCOMPARE(Q(c.server_name.str()), used);
    QCOMPARE(c.server_port, nas_a.nas_port());
    QCOMPARE(Sqlite(f.sysPath(), QString("SELECT server_name, use_ssl, linked, conn_mode = %1 FROM connection_table")
                                     .arg(c.c_mode)),
             used + "|1|1|1");
    QVERIFY(nas_a.Counter("requests.auth") >= 2);
  }
};

LARKSPAN_QT_WIDGETS_TEST(SettingsRelayProbe);

#include "general-setting_test.moc"
