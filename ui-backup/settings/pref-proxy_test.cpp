// The proxy window as the shell opens it (the proxy page alone, 620 x 420,
// offscreen at scale 1) over a system database of the test's own, read back
// with sqlite3: the enabling by mode and box, the checks of address, port
// and account with their texts, the account's domain, the dirty check and
// what the log holds, the system proxy of Auto-detect, and a stored manual
// proxy that the connection pages' route test then takes through tinyproxy
// to the stand-in NAS. The test clicks and types as a user would and
// answers the warnings.
#include "ui-backup/settings/pref-proxy.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <unistd.h>

#include <memory>
#include <string>

#include "client/testing/engine-e2e.h"
#include "gui-data/system-db.h"
#include "lib/log.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/system-setting.h"
#include "libui/testing/run-program.h"
#include "libui/testing/standin-connection.h"
#include "libui/worker-info-mgr.h"
#include "quilproxy/lib/testing/proxy-peers.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/settings/general-setting.h"
#include "ui-backup/testing/qt-helpers.h"
#include "ui-backup/wizard/link-steps.h"
#include "ui-backup/wizard/testing/sheet-answerer.h"

using larkspan::testing::EngineE2E;
using larkspan::testing::EngineHarness;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using ui_testing::Q;
using ui_testing::Text;
using wizard_testing::SheetAnswerer;

namespace {

QString Sqlite(const QString& file, const QString& sql) {
  const libui::testing::Run r = libui::testing::RunProgram("sqlite3", {"-cmd", ".timeout 20000", file, sql});
  return r.code == 0 ? QString::fromUtf8(r.out).trimmed() : "FAILED: " + QString::fromUtf8(r.out);
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A program folder of the test's own with an open system database, no
// proxy stored and no system proxy, and the proxy window.
class ProxyWindow {
 public:
  explicit ProxyWindow(const std::string& prefix) : dir_(prefix) {
    qputenv("HOME", QByteArray::fromStdString(dir_.path("home")));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.path("xdg-config")));
    saved_http_proxy_ = qgetenv("http_proxy");
    qunsetenv("http_proxy");
    QDir().mkpath(Q(dir_.path("db")));
    log_path_ = dir_.path("ui.log");
    WriteFileBytes(dir_.path("levels.conf"),
                   "preference_debug=7\nui_mgr_debug=7\nwizard_debug=7\nproto_ui_debug=7\nproto_client_debug=7\n"
                   "conn_finder_debug=7\nautoconn_debug=7\n");
    ok_ = Logger::Initialize(Logger::FILE_LOGGER, ustring(log_path_), ustring(dir_.path("levels.conf"))) == 0 &&
          SystemDB::initialize(ustring(dir_.path("db/sys.sqlite"))) == 0;
    SystemSetting::resetProxy();
    SystemStatusCache::getInstance().setStatus(0);
  }
  ~ProxyWindow() {
    window_.reset();
    SystemSetting::resetProxy();
    SystemDB::deinitialize();
    Logger::Destroy();
    if (!saved_http_proxy_.isEmpty()) qputenv("http_proxy", saved_http_proxy_);
  }

  bool ok() const { return ok_; }
  const TempDir& dir() const { return dir_; }
  std::string log() const { return EngineHarness::ReadUtf16File(log_path_); }

  // A new window, as each opening builds one.
  ProxySettingPage* Open() {
    window_ = std::make_unique<GeneralSetting>(0);
    window_->addProxyPage();
    window_->setFixedSize(620, 420);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    return window_->proxyPage();
  }
  GeneralSetting* window() const { return window_.get(); }
  ProxySettingPage* page() const { return window_->proxyPage(); }

  // The stored proxy keys, "key=value" in key order.
  QString Stored() const {
    return Sqlite(Q(dir_.path("db/sys.sqlite")),
                  "SELECT group_concat(key || '=' || value, ' ') FROM (SELECT key, value FROM system_table "
                  "WHERE key LIKE 'user_%proxy%' ORDER BY key)");
  }
  QString StoredKey(const char* key) const {
    return Sqlite(Q(dir_.path("db/sys.sqlite")),
                  QString("SELECT value FROM system_table WHERE key = '%1'").arg(QLatin1String(key)));
  }

  // Types into an edit as a user does: its text selected and replaced.
  static void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  // Manual with an address and a port, optionally with an account.
  void Manual(const QString& address, const QString& port, const QString& user = {},
              const QString& password = {}) const {
    ProxySettingPage* p = page();
    p->manualButton()->click();
    Type(p->addressEdit(), address);
    Type(p->portEdit(), port);
    if (p->authBox()->isChecked() != !user.isNull()) p->authBox()->click();
    if (!user.isNull()) {
      Type(p->userNameEdit(), user);
      Type(p->passwordEdit(), password);
    }
  }
  // Apply; the texts of the warnings it showed.
  QStringList Apply() const {
    SheetAnswerer answers(window_.get());
    for (int i = 0; i < 3; ++i) answers.add(SheetAnswerer::kOk);
    window_->okButton()->click();
    return answers.answered;
  }

 private:
  TempDir dir_;
  std::string log_path_;
  QByteArray saved_http_proxy_;
  std::unique_ptr<GeneralSetting> window_;
  bool ok_ = false;
};

// Whether each group of fields is enabled, as "address on, box off,
// account off": the address and port with their labels, the box, the user
// name and password with their labels; "mixed" for a group that is split.
QString EnabledOf(const ProxySettingPage* p) {
  QList<const QWidget*> address{p->addressEdit(), p->portEdit()};
  QList<const QWidget*> account{p->userNameEdit(), p->passwordEdit()};
  for (const QLabel* label : p->findChildren<QLabel*>()) {
    if (label->buddy() == p->addressEdit() || label->buddy() == p->portEdit()) address << label;
    if (label->buddy() == p->userNameEdit() || label->buddy() == p->passwordEdit()) account << label;
  }
  auto of = [](const QList<const QWidget*>& widgets) {
    int on = 0;
    for (const QWidget* w : widgets) on += w->isEnabled() ? 1 : 0;
    return on == 0 ? QString("off") : on == widgets.size() ? QString("on") : QString("mixed");
  };
  return QString("address %1, box %2, account %3")
      .arg(of(address), p->authBox()->isEnabled() ? "on" : "off", of(account));
}

}  // namespace

class ProxySettingPageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    w_ = std::make_unique<ProxyWindow>("proxy-page");
    QVERIFY(w_->ok());
  }
  void cleanup() { w_.reset(); }

  // A fresh store opens on No proxy with every field off; then the fields
  // follow the mode picked (from Manual) and the box.
  void theFieldsFollowTheModeAndTheBox_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("box");
    QTest::addColumn<QString>("enabled");
    QTest::newRow("No proxy") << "none" << false << "address off, box off, account off";
    QTest::newRow("No proxy, the box checked") << "none" << true << "address off, box off, account off";
    QTest::newRow("Auto-detect") << "auto" << false << "address off, box on, account off";
    QTest::newRow("Auto-detect, the box checked") << "auto" << true << "address off, box on, account on";
    QTest::newRow("Manual") << "manual" << false << "address on, box on, account off";
    QTest::newRow("Manual, the box checked") << "manual" << true << "address on, box on, account on";
  }
  void theFieldsFollowTheModeAndTheBox() {
    QFETCH(QString, mode);
    QFETCH(bool, box);
    QFETCH(QString, enabled);
    ProxySettingPage* p = w_->Open();
    QVERIFY(p->noProxyButton()->isChecked());
    QVERIFY(!p->authBox()->isChecked());
    QCOMPARE(EnabledOf(p), QString("address off, box off, account off"));
    QVERIFY(!w_->window()->okButton()->isEnabled());

    p->manualButton()->click();
    if (box) p->authBox()->click();
    QRadioButton* pick = mode == "none" ? p->noProxyButton() : mode == "auto" ? p->autoDetectButton()
                                                                               : p->manualButton();
    pick->click();
    QCOMPARE(EnabledOf(p), enabled);
    QVERIFY(w_->window()->okButton()->isEnabled());
    // The same again after a round through the other modes.
    for (QRadioButton* other : {p->noProxyButton(), p->autoDetectButton(), p->manualButton()}) other->click();
    pick->click();
    QCOMPARE(EnabledOf(p), enabled);
  }

  // Address and port: blank ones, and ports that are no number from 1 to
  // 65535, are refused with their texts and store nothing; the others are
  // stored, trimmed, and announced.
  void addressAndPortAreChecked_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("warning");  // empty: stored
    QTest::addColumn<QString>("stored_port");
    QTest::newRow("an empty port") << "127.0.0.1" << "" << "setting_proxy_err_ipport_empty" << "";
    QTest::newRow("a blank port") << "127.0.0.1" << " " << "setting_proxy_err_ipport_empty" << "";
    QTest::newRow("a blank address") << "  " << "80" << "setting_proxy_err_ipport_empty" << "";
    QTest::newRow("port 0") << "127.0.0.1" << "0" << "setting_proxy_err_invalid_port" << "";
    QTest::newRow("port 65536") << "127.0.0.1" << "65536" << "setting_proxy_err_invalid_port" << "";
    QTest::newRow("a port with a letter") << "127.0.0.1" << "8a" << "setting_proxy_err_invalid_port" << "";
    QTest::newRow("a negative port") << "127.0.0.1" << "-1" << "setting_proxy_err_invalid_port" << "";
    QTest::newRow("port 1") << "127.0.0.1" << "1" << "" << "1";
    QTest::newRow("port 65535") << "127.0.0.1" << "65535" << "" << "65535";
    QTest::newRow("a port and an address between blanks") << " 127.0.0.1 " << " 80 " << "" << "80";
  }
  void addressAndPortAreChecked() {
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, warning);
    QFETCH(QString, stored_port);
    // Paused connections get the new proxy as well.
    SystemStatusCache::getInstance().setStatus(1);
    w_->Open();
    const QString before = w_->Stored();
    QSignalSpy announced(GlobalConnecter::getInstance(), &GlobalConnecter::sigProxySettingChange);
    w_->Manual(address, port);
    const QStringList warnings = w_->Apply();
    QVERIFY(!w_->window()->okButton()->isEnabled());
    if (!warning.isEmpty()) {
      QCOMPARE(warnings.size(), 1);
      QVERIFY2(warnings[0].contains(Text(warning.toLatin1().constData())), qPrintable(warnings[0]));
      QCOMPARE(w_->Stored(), before);
      QCOMPARE(announced.count(), 0);
      return;
    }
    QCOMPARE(warnings, QStringList());
    QCOMPARE(w_->StoredKey("user_use_proxy"), QString("1"));
    QCOMPARE(w_->StoredKey("user_use_sys_proxy"), QString("0"));
    QCOMPARE(w_->StoredKey("user_proxy_ip"), QString("127.0.0.1"));
    QCOMPARE(w_->StoredKey("user_proxy_port"), stored_port);
    QCOMPARE(announced.count(), 1);
    // A new window shows what was stored.
    ProxySettingPage* p = w_->Open();
    QVERIFY(p->manualButton()->isChecked());
    QCOMPARE(p->addressEdit()->text(), QString("127.0.0.1"));
    QCOMPARE(p->portEdit()->text(), stored_port);
    QVERIFY(p->addressEdit()->isEnabled());
    QVERIFY(!p->userNameEdit()->isEnabled());
  }

  // An account typed with a domain, by either separator, is stored as the
  // domain and the user and shown with a slash; a name without one has no
  // domain. Accounts without a user name are refused.
  void theAccountIsCheckedAndSplit_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a backslash") << "CORP\\ann" << "" << "CORP" << "ann" << "CORP/ann";
    QTest::newRow("a slash") << "CORP/ann" << "" << "CORP" << "ann" << "CORP/ann";
    QTest::newRow("the last backslash") << "A\\B\\ann" << "" << "A\\B" << "ann" << "A\\B/ann";
    QTest::newRow("no domain") << "ann" << "" << "" << "ann" << "ann";
    QTest::newRow("no user name") << "" << "setting_proxy_err_empty_username" << "" << "" << "";
    QTest::newRow("a domain alone") << "CORP\\" << "setting_proxy_err_empty_username" << "" << "" << "";
  }
  void theAccountIsCheckedAndSplit() {
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    QFETCH(QString, domain);
    QFETCH(QString, user);
    QFETCH(QString, shown);
    w_->Open();
    const QString before = w_->Stored();
    w_->Manual("127.0.0.1", "3128", typed, "secret");
    const QStringList warnings = w_->Apply();
    if (!warning.isEmpty()) {
      QCOMPARE(warnings.size(), 1);
      QVERIFY2(warnings[0].contains(Text(warning.toLatin1().constData())), qPrintable(warnings[0]));
      QCOMPARE(w_->Stored(), before);
      return;
    }
    QCOMPARE(warnings, QStringList());
    QCOMPARE(w_->StoredKey("user_proxy_domain"), domain);
    QCOMPARE(w_->StoredKey("user_proxy_user"), user);
    char host[256] = {};
    QCOMPARE(gethostname(host, sizeof host - 1), 0);
    QCOMPARE(w_->StoredKey("user_proxy_host"), QString::fromUtf8(host));
    ProxySettingPage* p = w_->Open();
    QVERIFY(p->authBox()->isChecked());
    QCOMPARE(p->userNameEdit()->text(), shown);
    QCOMPARE(p->passwordEdit()->text(), QString("secret"));
    QVERIFY(p->userNameEdit()->isEnabled());
  }

  // The dirty check: an unchanged apply stores nothing, announces nothing
  // and logs no "DIRTY" line; a change of the domain alone, or of the
  // password alone, is stored; no line of the log carries the password.
  void onlyAChangeIsStoredAndThePasswordIsNeverLogged() {
    const QString password = QString("px-%1-secret").arg(getpid());
    const QString second = QString("px-%1-other").arg(getpid());
    QSignalSpy announced(GlobalConnecter::getInstance(), &GlobalConnecter::sigProxySettingChange);
    w_->Open();
    w_->Manual("127.0.0.1", "3128", "CORP\\ann", password);
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(announced.count(), 1);
    QCOMPARE(Count(w_->log(), "DIRTY : "), 1);

    // Unchanged: the mode clicked again, Apply.
    ProxySettingPage* p = w_->Open();
    const QString stored = w_->Stored();
    p->manualButton()->click();
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(announced.count(), 1);
    QCOMPARE(Count(w_->log(), "DIRTY : "), 1);
    QCOMPARE(w_->Stored(), stored);

    // The domain alone.
    p = w_->Open();
    ProxyWindow::Type(p->userNameEdit(), "OTHER\\ann");
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(w_->StoredKey("user_proxy_domain"), QString("OTHER"));
    QCOMPARE(w_->StoredKey("user_proxy_user"), QString("ann"));
    QCOMPARE(announced.count(), 2);
    QVERIFY(w_->log().find("DIRTY : domain is not equal, old = CORP, new = OTHER") != std::string::npos);

    // The password alone.
    p = w_->Open();
    ProxyWindow::Type(p->passwordEdit(), second);
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(announced.count(), 3);
    QVERIFY(w_->log().find("DIRTY : password is not equal\n") != std::string::npos);
    QCOMPARE(Count(w_->log(), "save: proxy 127.0.0.1:3128, user 'ann'"), 4);
    p = w_->Open();
    QCOMPARE(p->passwordEdit()->text(), second);

    const std::string log = w_->log();
    QVERIFY2(log.find(password.toStdString()) == std::string::npos, "the first password in the log");
    QVERIFY2(log.find(second.toStdString()) == std::string::npos, "the second password in the log");
  }

  // No proxy stores an empty setting: no address, port, account or
  // password remain.
  void noProxyClearsTheAddressAndTheAccount() {
    w_->Open();
    w_->Manual("127.0.0.1", "3128", "CORP\\ann", "secret");
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(w_->StoredKey("user_proxy_user"), QString("ann"));
    ProxySettingPage* p = w_->Open();
    p->noProxyButton()->click();
    QSignalSpy announced(GlobalConnecter::getInstance(), &GlobalConnecter::sigProxySettingChange);
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(announced.count(), 1);
    QCOMPARE(w_->Stored(), QString("user_proxy_domain= user_proxy_host= user_proxy_ip= user_proxy_pass= "
                                   "user_proxy_port=0 user_proxy_user= user_use_proxy=0 user_use_sys_proxy=0"));
    p = w_->Open();
    QVERIFY(p->noProxyButton()->isChecked());
    QVERIFY(!p->authBox()->isChecked());
    QVERIFY(p->addressEdit()->text().isEmpty() && p->userNameEdit()->text().isEmpty());
  }

  // Auto-detect takes the system's proxy, and the page shows it; applying
  // it again unchanged is no change.
  void autoDetectShowsTheSystemProxy() {
    QVERIFY(QDir().mkpath(Q(w_->dir().path("xdg-config/LarkspanBackup"))));
    WriteFileBytes(w_->dir().path("xdg-config/LarkspanBackup/proxy.conf"),
                   "[General]\nProxyEnable=1\nProxyServer=10.1.2.3:3128\n");
    ProxySettingPage* p = w_->Open();
    p->autoDetectButton()->click();
    QSignalSpy announced(GlobalConnecter::getInstance(), &GlobalConnecter::sigProxySettingChange);
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(announced.count(), 1);
    QCOMPARE(w_->StoredKey("user_use_sys_proxy"), QString("1"));
    QCOMPARE(w_->StoredKey("user_proxy_ip"), QString("10.1.2.3"));
    QCOMPARE(w_->StoredKey("user_proxy_port"), QString("3128"));

    p = w_->Open();
    QVERIFY(p->autoDetectButton()->isChecked());
    QCOMPARE(p->addressEdit()->text(), QString("10.1.2.3"));
    QCOMPARE(p->portEdit()->text(), QString("3128"));
    QVERIFY(!p->addressEdit()->isEnabled());
    QVERIFY(p->authBox()->isEnabled());
    const int dirty = Count(w_->log(), "DIRTY : ");
    p->autoDetectButton()->click();
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(announced.count(), 1);
    QCOMPARE(Count(w_->log(), "DIRTY : "), dirty);
  }

  // The focus walks the modes, the address, the box and the account, and
  // on to the footer.
  void theFocusWalksThePageInOrder() {
    ProxySettingPage* p = w_->Open();
    p->manualButton()->click();
    p->authBox()->click();
    const QList<QWidget*> order{p->noProxyButton(), p->autoDetectButton(),     p->manualButton(),
                                p->addressEdit(),   p->portEdit(),             p->authBox(),
                                p->userNameEdit(),  p->passwordEdit(),         w_->window()->okButton(),
                                w_->window()->cancelButton()};
    QCOMPARE(ui_testing::FocusOrderBreak(w_->window()->pageList(), order), QString());
  }

  // The widgets stand where the design puts them, at their sizes; a
  // picture for the eye (kept with KIT_KEEP_SCREENSHOTS=DIR).
  void theWindowAsItLooks() {
    ProxySettingPage* p = w_->Open();
    QVERIFY(QTest::qWaitForWindowExposed(w_->window()));
    QCOMPARE(p->size(), QSize(620, 320));
    const QList<QPair<QWidget*, QPoint>> places = {
        {p->noProxyButton(), {20, 12}},  {p->autoDetectButton(), {20, 44}}, {p->manualButton(), {20, 76}},
        {p->addressEdit(), {160, 108}},  {p->portEdit(), {160, 140}},       {p->authBox(), {160, 172}},
        {p->userNameEdit(), {160, 204}}, {p->passwordEdit(), {160, 236}}};
    for (const auto& [widget, at] : places) QCOMPARE(widget->pos(), at);
    QCOMPARE(p->addressEdit()->size(), QSize(150, 28));
    QCOMPARE(p->portEdit()->size(), QSize(50, 28));
    QCOMPARE(p->authBox()->width(), 500);
    for (const QLabel* label : p->findChildren<QLabel*>()) {
      QCOMPARE(label->size(), QSize(120, 32));
      QCOMPARE(label->x(), 50);
      QCOMPARE(label->y(), label->buddy()->y());
    }
    QCOMPARE(p->passwordEdit()->echoMode(), QLineEdit::Password);
    w_->Manual("proxy.example", "3128", "CORP\\ann", "secret");
    QVERIFY(ui_testing::SaveWindowPicture(w_->window(), w_->dir().path(), "proxy-window.png"));
  }

  // A manual proxy stored here is the one the connection pages' route test
  // takes: through tinyproxy with Basic authentication to the stand-in.
  void aStoredManualProxyCarriesTheRouteTestThroughTinyproxy() {
    LARKSPAN_QREQUIRE_PROGRAM("tinyproxy");
    const QString password = QString("px-%1-secret").arg(getpid());
    proxytest::TinyproxyPeer tinyproxy;
    LARKSPAN_QREQUIRE_PEER(tinyproxy.Start("proxy-user", password.toStdString()), "tinyproxy did not start");
    EngineE2E nas(w_->dir().path("nas"));
    QVERIFY(nas.StartNas({"alias="}));
    w_->Open();
    w_->Manual("127.0.0.1", QString::number(tinyproxy.port()), "proxy-user", password);
    QCOMPARE(w_->Apply(), QStringList());

    ConnectionEntry entry;
    entry.conn_info = libui::testing::StandinConnection(nas);
    entry.conn_info.use_ssl = false;
    SystemSetting::getProxyInfo(&entry.proxy_info);
    ustring alias;
    SheetAnswerer answers(w_->window());
    QVERIFY2(reachServer(&entry, &alias, w_->window()), qPrintable(answers.answered.join(" / ")));
    QVERIFY(AutoConnectResult::IsProxyConnect(entry.conn_info.c_mode));
    const QByteArray seen = QByteArray::fromStdString(ReadFileBytes(tinyproxy.LogPath()));
    QVERIFY2(seen.contains("CONNECT 127.0.0.1:" + QByteArray::number(nas.nas_port())), seen.constData());
    QVERIFY2(w_->log().find(password.toStdString()) == std::string::npos, "the proxy password in the log");
  }

 private:
  std::unique_ptr<ProxyWindow> w_;
};

LARKSPAN_QT_WIDGETS_TEST(ProxySettingPageTest);

#include "pref-proxy_test.moc"
