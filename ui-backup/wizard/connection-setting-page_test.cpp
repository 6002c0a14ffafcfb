// The wizard's connection page as the controller shows it (offscreen, at
// scale 1), its Next against the stand-in NAS program on loopback: the
// record and the shared folders it leaves in the wizard, the build gates,
// the refused sign-ins, the clean-up of a session it cannot use (counted by
// the stand-in), the fields as typed, the stored proxy (tinyproxy with
// Basic authentication), the keys and the LAN list. The test answers the
// sheets as a user would. Searches that go to the relay service, and the
// computer's name, run in a probe of this program inside user, network and
// host-name namespaces of the test's own, where the relay stand-in and the
// stand-in NAS answer on the namespace's loopback and nothing leaves it.
#include "ui-backup/wizard/connection-setting-page.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest/QtTest>

#include <json/reader.h>
#include <unistd.h>

#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "component/quil-button.h"
#include "component/quil-combo-box.h"
#include "gui-data/system-db.h"
#include "lib/fernlink.h"
#include "lib/log.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/protocol-ui.h"
#include "libui/system-setting.h"
#include "libui/ui-string-table.h"
#include "quilproxy/lib/testing/proxy-peers.h"
#include "tools/relay-service/relay-service.h"
#include "ui-backup/client-manager.h"
#include "ui-backup/testing/qt-helpers.h"
#include "ui-backup/wizard/link-steps.h"
#include "ui-backup/wizard/testing/sheet-answerer.h"
#include "ui-backup/wizard/welcome-page.h"
#include "ui-backup/wizard/wizard.h"

using larkspan::testing::EngineE2E;
using larkspan::testing::EngineHarness;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using wizard_testing::SheetAnswerer;

namespace {

using ui_testing::Text;
using ui_testing::Q;
using ui_testing::ClosedPort;

// The request log's lines of `action`.
std::vector<Json::Value> LoggedRequests(const EngineE2E& nas, const std::string& action) {
  std::vector<Json::Value> lines;
  std::istringstream in(ReadFileBytes(nas.nas_data() + "/requests.log"));
  std::string text;
  while (std::getline(in, text)) {
    Json::Value line;
    if (Json::Reader().parse(text, line) && line["action"].asString() == action) lines.push_back(line);
  }
  return lines;
}

QString Answered(const SheetAnswerer& answers) { return answers.answered.join(" / "); }

// The host name as the wizard takes it: at most 15 characters.
QString ComputerName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return QString();
  return QString::fromUtf8(host).left(15);
}

// A wizard as the controller shows it, on its connection page, in a
// program folder of its own, with the route searches kept on this
// machine: the relay service "lives" on a closed loopback port unless a
// test says otherwise.
class WizardOnConnectionPage {
 public:
  explicit WizardOnConnectionPage(const std::string& prefix) : dir_(prefix) {
    qputenv("HOME", QByteArray::fromStdString(dir_.path("home")));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.path("xdg-config")));
    AppFolders folders;
    folders.base = Q(dir_.path("base"));
    folders.data = folders.base + "/data";
    folders.app = QDir::cleanPath(LARKSPAN_STAGE_DIR "/Larkspan.app");
    QDir().mkpath(folders.data + "/db");
    QDir().mkpath(folders.base + "/log");
    log_path_ = dir_.path("ui.log");
    // The protocol client and the route search log their requests at
    // DEBUG: no password may show there either.
    WriteFileBytes(dir_.path("levels.conf"),
                   "wizard_debug=7\nproto_ui_debug=7\nproto_client_debug=7\nproto_common_debug=7\n"
                   "conn_finder_debug=7\nautoconn_debug=7\nui_mgr_debug=6\n");
    ok_ = Logger::Initialize(Logger::FILE_LOGGER, ustring(log_path_), ustring(dir_.path("levels.conf"))) == 0 &&
          SystemDB::initialize(ustring((folders.data + "/db/sys.sqlite").toStdString())) == 0;
    SystemSetting::resetProxy();
    saved_fernlink_ = Fernlink::GetSettings();
    FernlinkSettings loopback;
    loopback.global_endpoint = loopback.default_endpoint = "127.0.0.1:" + std::to_string(ClosedPort());
    loopback.allow_plain_http = true;
    Fernlink::SetSettings(loopback);
    ClientManager::Options options;
    options.folders = folders;
    options.first_ui_port = 20000 + static_cast<int>(getpid() % 20000);
    manager_ = std::make_unique<ClientManager>(options);
    manager_->showWizard();
    wizard_ = manager_->wizard();
    if (wizard_ == nullptr) {
      ok_ = false;
      return;
    }
    QApplication::setActiveWindow(wizard_);
    wizard_->welcomePage()->startButton()->click();
    ok_ = ok_ && wizard_->currentPage() == Wizard::kConnectionPage;
  }
  ~WizardOnConnectionPage() {
    manager_.reset();
    Fernlink::SetSettings(saved_fernlink_);
    SystemSetting::resetProxy();
    SystemDB::deinitialize();
    Logger::Destroy();
    QGuiApplication::setQuitOnLastWindowClosed(true);
  }

  bool ok() const { return ok_; }
  const TempDir& dir() const { return dir_; }
  Wizard* wizard() const { return wizard_; }
  ConnectionSettingPage* page() const { return wizard_->connectionPage(); }
  ConnectionSettingWidget* fields() const { return page()->connectionWidget(); }
  std::string log() const { return EngineHarness::ReadUtf16File(log_path_); }

  // Types the fields as a user would.
  void Fill(const QString& server, const QString& user, const QString& password, bool use_ssl = true) const {
    fields()->serverBox()->setEditText(server);
    fields()->userNameEdit()->setText(user);
    fields()->passwordEdit()->setText(password);
    fields()->sslBox()->setChecked(use_ssl);
  }
  // Next; true when the wizard went on to the folder page.
  bool Next() const {
    page()->nextButton()->click();
    return wizard_->currentPage() == Wizard::kFolderPage;
  }

 private:
  TempDir dir_;
  std::string log_path_;
  FernlinkSettings saved_fernlink_;
  std::unique_ptr<ClientManager> manager_;
  Wizard* wizard_ = nullptr;  // the manager's
  bool ok_ = false;
};

// The stand-in's first account at its address.
QString Address(const EngineE2E& nas) { return "127.0.0.1:" + QString::number(nas.nas_port()); }

// Views of the stand-in's first account before its first start: "home"
// (view 1) and, from views.conf, views 2 to 7.
void WriteViews(const EngineE2E& nas) {
  QDir().mkpath(Q(nas.nas_data()));
  WriteFileBytes(nas.nas_data() + "/views.conf",
                 "demo zulu\ndemo photos\ndemo vault\ndemo secure\ndemo alpha\ndemo music\n");
}

}  // namespace

class ConnectionSettingPageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    w_ = std::make_unique<WizardOnConnectionPage>("connection-page");
    QVERIFY(w_->ok());
    nas_ = std::make_unique<EngineE2E>(w_->dir().path("nas-side"));
  }
  void cleanup() {
    nas_.reset();
    w_.reset();
  }

  // The fields as the page starts: TLS on, the computer's name in the
  // hidden edit, each field 410 x 28, the password hidden as typed.
  void theFieldsStartAsDesigned() {
    ConnectionSettingWidget* f = w_->fields();
    QVERIFY(f->sslBox()->isChecked());
    QVERIFY(f->computerNameEdit()->isHidden());
    QCOMPARE(f->computerNameEdit()->text(), ComputerName());
    QCOMPARE(f->passwordEdit()->echoMode(), QLineEdit::Password);
    for (QWidget* field : std::vector<QWidget*>{f->serverBox(), f->userNameEdit(), f->passwordEdit(), f->sslBox()}) {
      QCOMPARE(field->size(), QSize(410, 28));
      QVERIFY(field->isVisible());
    }
    QVERIFY(f->serverBox()->isEditable());
    QCOMPARE(f->serverBox()->insertPolicy(), QComboBox::NoInsert);
    QVERIFY(f->serverBox()->completer() == nullptr);
    QCOMPARE(f->serverBox()->lineEdit()->placeholderText(), Text("connection_server"));
    QCOMPARE(w_->page()->size(), QSize(620, 420));
  }

  // Next by address: the wizard holds the signed-in record (the route,
  // bh_id, protocol 70, the package version, a session the server knows,
  // linked) and the shares a backup may go to, in the order received; the
  // offer to switch to the alias was declined, and the certificate taken
  // on first use when TLS is on.
  void nextByAddressSignsInAndKeepsTheUsableShares_data() {
    QTest::addColumn<bool>("use_ssl");
    QTest::newRow("TLS on: the certificate question") << true;
    QTest::newRow("TLS off: no certificate") << false;
  }
  void nextByAddressSignsInAndKeepsTheUsableShares() {
    QFETCH(bool, use_ssl);
    WriteViews(*nas_);
    QVERIFY(nas_->StartNas({"database_id=nas-a-id"}));
    // Views 2 to 7 by their names: zulu read-only, photos without access,
    // vault encrypted and not mounted, secure encrypted and mounted, alpha
    // with a node id of 0, music as the store has it.
    WriteFileBytes(nas_->nas_data() + "/state.conf",
                   "view 2 privilege=read-only\nview 3 privilege=none\nview 4 encrypted=1 mounted=0\n"
                   "view 5 encrypted=1 mounted=1\nview 6 node_id=0\n");
    w_->Fill(Address(*nas_), EngineE2E::kUser, Q(nas_->password()), use_ssl);
    SheetAnswerer answers(w_->wizard());
    answers.add(SheetAnswerer::kSecond);  // Not now
    if (use_ssl) answers.add(SheetAnswerer::kOk);
    QSignalSpy next(w_->page(), &ConnectionSettingPage::sigChangeToNextPage);
    QVERIFY2(w_->Next(), qPrintable(Answered(answers)));
    QCOMPARE(next.count(), 1);
    QCOMPARE(answers.unexpected, 0);
    QCOMPARE(answers.answered.size(), use_ssl ? 2 : 1);
    QVERIFY2(answers.answered[0].contains(Text("connection_use_fernlink")), qPrintable(Answered(answers)));
    QCOMPARE(answers.buttons[0], Text("btn_ok") + "|" + Text("btn_no_need"));
    if (use_ssl) QVERIFY2(answers.answered[1].contains(Text("msg_ssl_error")), qPrintable(Answered(answers)));

    const ConnectionEntry& entry = w_->wizard()->connectionEntry();
    const ConnectionInfo& c = entry.conn_info;
    QCOMPARE(Q(c.server_name.str()), Address(*nas_));
    QCOMPARE(Q(c.bh_id.str()), QString("nas-a-id"));
    // A direct route: neither proxy, tunnel nor relay service.
    QVERIFY2(AutoConnectResult::IsLANConnect(c.c_mode) || AutoConnectResult::IsWANConnect(c.c_mode),
             qPrintable(QString::number(c.c_mode)));
    QVERIFY(!AutoConnectResult::IsProxyConnect(c.c_mode) && !AutoConnectResult::IsTunnelConnect(c.c_mode) &&
            !AutoConnectResult::IsFernlink(c.c_mode));
    QCOMPARE(Q(c.server_ip.str()), QString("127.0.0.1"));
    QCOMPARE(c.server_port, nas_->nas_port());
    QCOMPARE(c.protocol_version, 70);
    QCOMPARE(c.version_info.build_number, 4421);
    QCOMPARE(Q(c.username.str()), QString(EngineE2E::kUser));
    QCOMPARE(Q(c.computer_name.str()), ComputerName());
    QCOMPARE(c.use_ssl, use_ssl);
    QCOMPARE(c.ssl_allow_untrust, use_ssl);
    QCOMPARE(c.linked, 1);
    QVERIFY(!c.session.empty());
    QVERIFY(!entry.proxy_info.use_proxy);
    QVERIFY(!entry.tunnel_info.use_tunnel);

    QStringList names;
    for (const View& v : w_->wizard()->serverViews()) names << Q(v.name.str());
    QCOMPARE(names, (QStringList{"home", "secure", "alpha", "music"}));
    QCOMPARE(w_->wizard()->serverViews().back().view_id, uint64_t{7});
    for (const View& v : w_->wizard()->serverViews()) {
      if (v.name == "alpha") QCOMPARE(v.node_id, v.view_id);
    }
    // The server knows the session; one sign-in, nothing unlinked.
    std::list<View> listed;
    QCOMPARE(ProBHGetListViewBySession(&listed, c, entry.proxy_info, entry.tunnel_info, nullptr), 0);
    QCOMPARE(nas_->Counter("requests.auth"), uint64_t{1});
    QCOMPARE(nas_->Counter("requests.unlink_connection"), uint64_t{0});
    const std::vector<Json::Value> auths = LoggedRequests(*nas_, "auth");
    QCOMPARE(int(auths.size()), 1);
    QCOMPARE(Q(auths[0]["members"]["client"].asString()), ComputerName());
    QVERIFY2(w_->log().find(nas_->password()) == std::string::npos, "the password in our log");
  }

  // Builds up to 4099 are refused by this page, 4000 to 4149 already by
  // the identity test: one warning either way and no sign-in; 4150 is the
  // lowest that signs in.
  void theBuildGatesAddUp_data() {
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("linked");
    QTest::newRow("3999") << 3999 << false;
    QTest::newRow("4099") << 4099 << false;
    QTest::newRow("4100") << 4100 << false;
    QTest::newRow("4149") << 4149 << false;
    QTest::newRow("4150") << 4150 << true;
  }
  void theBuildGatesAddUp() {
    QFETCH(int, build);
    QFETCH(bool, linked);
    QVERIFY(nas_->StartNas({"build=" + std::to_string(build), "alias="}));
    w_->Fill(Address(*nas_), EngineE2E::kUser, Q(nas_->password()), /*use_ssl=*/false);
    SheetAnswerer answers(w_->wizard());
    if (!linked) answers.add(SheetAnswerer::kOk);
    QCOMPARE(w_->Next(), linked);
    QCOMPARE(answers.unexpected, 0);
    QCOMPARE(answers.answered.size(), linked ? 0 : 1);
    if (!linked) QVERIFY2(answers.answered[0].contains(Text("err_version_server")), qPrintable(Answered(answers)));
    QCOMPARE(nas_->Counter("requests.auth"), uint64_t{linked ? 1u : 0u});
    QCOMPARE(w_->wizard()->connectionEntry().conn_info.session.empty(), !linked);
    if (linked) QCOMPARE(w_->wizard()->connectionEntry().conn_info.version_info.build_number, build);
  }

  // A sign-in refused for the client's version: the upgrade message, and
  // the wizard asks the shell for an upgrade with the server's build.
  void aSignInRefusedForTheClientsVersionAsksForAnUpgrade() {
    QVERIFY(nas_->StartNas({"build=4300", "alias=", "error.auth=0x5001"}));
    w_->Fill(Address(*nas_), EngineE2E::kUser, Q(nas_->password()), /*use_ssl=*/false);
    QSignalSpy upgrade(w_->wizard(), &Wizard::sigWizardUpgradeClient);
    SheetAnswerer answers(w_->wizard());
    answers.add(SheetAnswerer::kOk);
    QVERIFY(!w_->Next());
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text("err_version_client")), qPrintable(Answered(answers)));
    QCOMPARE(answers.buttons[0], Text("wizard_client_upgrade") + "|");
    QCOMPARE(upgrade.count(), 1);
    QCOMPARE(upgrade[0][0].value<long>(), 4300L);
    QVERIFY(w_->wizard()->connectionEntry().conn_info.session.empty());
    QCOMPARE(nas_->Counter("requests.unlink_connection"), uint64_t{0});
  }

  // Any other refusal shows that code's text and leaves no session to
  // unlink.
  void aRefusedSignInShowsItsTextAndLeavesNoSession_data() {
    QTest::addColumn<QString>("fault");     // empty: a wrong password
    QTest::addColumn<QString>("key");
    QTest::newRow("wrong password") << "" << "msg_test_username_fail";
    QTest::newRow("no privilege") << "error.auth=0x100D" << "err_user_privilege";
    QTest::newRow("password expired") << "error.auth=0x100B" << "err_pwd_expired";
    QTest::newRow("address not allowed") << "error.auth=0xD001" << "err_ip_not_allowed";
    QTest::newRow("general refusal") << "error.auth=2" << "err_invalid";
  }
  void aRefusedSignInShowsItsTextAndLeavesNoSession() {
    QFETCH(QString, fault);
    QFETCH(QString, key);
    std::vector<std::string> faults{"alias="};
    if (!fault.isEmpty()) faults.push_back(fault.toStdString());
    QVERIFY(nas_->StartNas(faults));
    w_->Fill(Address(*nas_), EngineE2E::kUser, fault.isEmpty() ? "not-the-password" : Q(nas_->password()),
             /*use_ssl=*/false);
    SheetAnswerer answers(w_->wizard());
    answers.add(SheetAnswerer::kOk);
    QVERIFY(!w_->Next());
    QCOMPARE(answers.answered.size(), 1);
    const QString want = key == "err_invalid" ? Text("err_invalid").split('%').first() : Text(qPrintable(key));
    QVERIFY2(answers.answered[0].contains(want), qPrintable(Answered(answers)));
    QVERIFY(nas_->Counter("requests.auth") >= 1);
    QCOMPARE(nas_->Counter("requests.unlink_connection"), uint64_t{0});
    QCOMPARE(nas_->Counter("requests.query_user_info"), uint64_t{0});
    QVERIFY(w_->wizard()->connectionEntry().conn_info.session.empty());
  }

  // An account whose password has blanks and accents (added by
  // `nas-server --add-user`) signs in with the password typed into the
  // field, key by key: Next goes on with a session. The same letters
  // without the last blank are refused as a wrong password.
  void aPasswordOfBlanksAndAccentsSignsInAsTyped() {
    const QString password = QString::fromUtf8(" Gr\xc3\xbc\xc3\x9f""e aus K\xc3\xb6ln, \xe5\xaf\x86\xe7\xa0\x81 ");
    nas_->set_password(password.toStdString());
    QVERIFY(nas_->StartNas({"alias="}));
    w_->Fill(Address(*nas_), EngineE2E::kUser, "", /*use_ssl=*/false);
    QLineEdit* field = w_->fields()->passwordEdit();
    // One key press per character, carrying its text as a keyboard layout
    // (or an input method's commit) hands it over: keyClicks takes ASCII only.
    for (const QChar c : password.chopped(1)) {
      QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QCOMPARE(field->text(), password.chopped(1));
    {
      SheetAnswerer answers(w_->wizard());
      answers.add(SheetAnswerer::kOk);
      QVERIFY(!w_->Next());
      QCOMPARE(answers.answered.size(), 1);
      QVERIFY2(answers.answered[0].contains(Text("msg_test_username_fail")), qPrintable(Answered(answers)));
    }
    QTest::keyClick(field, Qt::Key_Space);
    QCOMPARE(field->text(), password);
    SheetAnswerer answers(w_->wizard());
    QVERIFY2(w_->Next(), qPrintable(Answered(answers)));
    QCOMPARE(answers.unexpected, 0);
    QVERIFY(!w_->wizard()->connectionEntry().conn_info.session.empty());
    QCOMPARE(nas_->Counter("requests.auth"), uint64_t{2});
    QVERIFY2(w_->log().find(nas_->password()) == std::string::npos, "the password in our log");
  }

  // A failure after the sign-in unlinks the new session once and clears it
  // from the wizard's record; the server forgets it. A second Next, once
  // the server offers a usable share, signs in afresh.
  void aFailureAfterTheSignInUnlinksItsSessionOnce_data() {
    QTest::addColumn<QString>("state");  // state.conf
    QTest::addColumn<QString>("fault");  // faults.conf
    QTest::addColumn<QString>("key");
    QTest::newRow("every share read-only") << "view 1 privilege=read-only\nview 2 privilege=read-only\n" << ""
                                           << "err_no_valid_folder";
    QTest::newRow("encrypted and not mounted, or no access")
        << "view 1 encrypted=1 mounted=0\nview 2 privilege=none\n" << "" << "err_no_valid_folder";
    QTest::newRow("the listing refused") << "" << "error.query_user_info=0x100D\n" << "err_user_privilege";
  }
  void aFailureAfterTheSignInUnlinksItsSessionOnce() {
    QFETCH(QString, state);
    QFETCH(QString, fault);
    QFETCH(QString, key);
    QDir().mkpath(Q(nas_->nas_data()));
    WriteFileBytes(nas_->nas_data() + "/views.conf", "demo photos\n");
    QVERIFY(nas_->StartNas({"alias="}));
    WriteFileBytes(nas_->nas_data() + "/state.conf", state.toStdString());
    nas_->Faults(fault.toStdString());
    w_->Fill(Address(*nas_), EngineE2E::kUser, Q(nas_->password()));
    ConnectionInfo signed_in;
    {
      SheetAnswerer answers(w_->wizard());
      answers.add(SheetAnswerer::kOk);  // the certificate
      answers.add(SheetAnswerer::kOk);  // the warning
      QVERIFY(!w_->Next());
      QCOMPARE(answers.unexpected, 0);
      QCOMPARE(answers.answered.size(), 2);
      QVERIFY2(answers.answered[1].contains(Text(qPrintable(key))), qPrintable(Answered(answers)));
      QVERIFY2(answers.waits.last().contains(Text("connection_unlinking")), qPrintable(answers.waits.join(" / ")));
    }
    QCOMPARE(nas_->Counter("requests.auth"), uint64_t{1});
    QCOMPARE(nas_->Counter("requests.unlink_connection"), uint64_t{1});
    const ConnectionInfo& held = w_->wizard()->connectionEntry().conn_info;
    QVERIFY(held.session.empty());
    QCOMPARE(held.linked, 0);
    QCOMPARE(w_->wizard()->currentPage(), int(Wizard::kConnectionPage));
    const std::vector<Json::Value> unlinks = LoggedRequests(*nas_, "unlink_connection");
    QCOMPARE(int(unlinks.size()), 1);
    QCOMPARE(unlinks[0]["error"].asInt(), 0);

    // The server offers a usable share again: Next signs in afresh, and a
    // close of the wizard unlinks that one session only.
    WriteFileBytes(nas_->nas_data() + "/state.conf", "");
    nas_->Faults("");
    SheetAnswerer answers(w_->wizard());
    answers.add(SheetAnswerer::kOk);
    QVERIFY2(w_->Next(), qPrintable(Answered(answers)));
    QCOMPARE(nas_->Counter("requests.auth"), uint64_t{2});
    QCOMPARE(nas_->Counter("requests.unlink_connection"), uint64_t{1});
    w_->wizard()->close();
    QCOMPARE(nas_->Counter("requests.unlink_connection"), uint64_t{2});
  }

  // The field check trims nothing: an empty server or user name sends
  // nothing at all, a user name of blanks and an empty password go to the
  // sign-in as typed.
  void theFieldsAreTakenAsTyped_data() {
    QTest::addColumn<QString>("server");  // "NAS": the stand-in's address
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");  // "PW": the account's
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("sent");
    QTest::newRow("empty server name") << "" << EngineE2E::kUser << "PW" << "err_bh_not_match" << false;
    QTest::newRow("empty user name") << "NAS" << "" << "PW" << "err_bh_not_match" << false;
    QTest::newRow("everything empty") << "" << "" << "" << "err_bh_not_match" << false;
    QTest::newRow("a user name of blanks") << "NAS" << "  " << "PW" << "msg_test_username_fail" << true;
    QTest::newRow("empty password") << "NAS" << EngineE2E::kUser << "" << "msg_test_username_fail" << true;
  }
  void theFieldsAreTakenAsTyped() {
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, key);
    QFETCH(bool, sent);
    QVERIFY(nas_->StartNas({"alias="}));
    w_->Fill(server == "NAS" ? Address(*nas_) : server, user, password == "PW" ? Q(nas_->password()) : password,
             /*use_ssl=*/false);
    SheetAnswerer answers(w_->wizard());
    answers.add(SheetAnswerer::kOk);
    QVERIFY(!w_->Next());
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text(qPrintable(key))), qPrintable(Answered(answers)));
    QCOMPARE(answers.waits.isEmpty(), !sent);
    QCOMPARE(nas_->Counter("accepted_connections") > 0, sent);
    const std::vector<Json::Value> auths = LoggedRequests(*nas_, "auth");
    QCOMPARE(auths.size() > 0, sent);
    if (sent) QCOMPARE(Q(auths[0]["members"]["username"].asString()), user);
  }

  // The proxy is the stored setting: through tinyproxy with Basic
  // authentication the route, the sign-in and the listing go through it
  // and the record says so; its password is in no line of our log. A
  // proxy that cannot be reached is left for the direct route, and
  // without one the test fails with "err_network".
  void theStoredProxyIsUsed_data() {
    QTest::addColumn<QString>("proxy");  // "tinyproxy", "closed"
    QTest::addColumn<bool>("server_up");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<bool>("through_proxy");
    QTest::newRow("tinyproxy with Basic") << "tinyproxy" << true << true << true;
    QTest::newRow("a closed proxy, the server reached directly") << "closed" << true << true << false;
    QTest::newRow("a closed proxy, a closed server") << "closed" << false << false << false;
  }
  void theStoredProxyIsUsed() {
    QFETCH(QString, proxy);
    QFETCH(bool, server_up);
    QFETCH(bool, linked);
    QFETCH(bool, through_proxy);
    const std::string proxy_password = "px-" + std::to_string(getpid()) + "-secret";
    proxytest::TinyproxyPeer tinyproxy;
    ProxyInfo stored;
    stored.use_proxy = true;
    stored.proxy_ip = "127.0.0.1";
    stored.user_name = "proxy-user";
    stored.password = proxy_password;
    stored.domain = "proxy-domain";
    stored.host = "proxy-host";
    stored.auth_type = ProxyInfo::AUTH_BASIC;
    if (proxy == "tinyproxy") {
      LARKSPAN_QREQUIRE_PEER(tinyproxy.Start(stored.user_name, proxy_password), "tinyproxy did not start");
      stored.proxy_port = tinyproxy.port();
    } else {
      stored.proxy_port = static_cast<uint16_t>(ClosedPort());
    }
    SystemSetting::setProxyInfo(stored);
    QVERIFY(nas_->StartNas({"alias="}));
    const QString server = server_up ? Address(*nas_) : "127.0.0.1:" + QString::number(ClosedPort());
    w_->Fill(server, EngineE2E::kUser, Q(nas_->password()));
    SheetAnswerer answers(w_->wizard());
    answers.add(SheetAnswerer::kOk);
    QCOMPARE(w_->Next(), linked);
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text(linked ? "msg_ssl_error" : "err_network")),
             qPrintable(Answered(answers)));
    if (linked) {
      const ConnectionEntry& entry = w_->wizard()->connectionEntry();
      QCOMPARE(AutoConnectResult::IsProxyConnect(entry.conn_info.c_mode), through_proxy);
      QCOMPARE(entry.proxy_info.use_proxy, through_proxy);
      QCOMPARE(entry.proxy_info.proxy_port, stored.proxy_port);
    }
    if (through_proxy) {
      const QByteArray seen = QByteArray::fromStdString(ReadFileBytes(tinyproxy.LogPath()));
      QVERIFY2(seen.contains("CONNECT 127.0.0.1:" + QByteArray::number(nas_->nas_port())), seen.constData());
    }
    const std::string log = w_->log();
    QVERIFY2(log.find(proxy_password) == std::string::npos, "the proxy password in our log");
    QVERIFY2(log.find("proxy: 127.0.0.1:" + std::to_string(stored.proxy_port) +
                      ", user 'proxy-user', use_proxy 1, use_sys_proxy 0, domain 'proxy-domain', host 'proxy-host'") !=
                 std::string::npos,
             "no proxy line in our log");
  }

  // Return and Enter anywhere on the page act as Next (here Next warns of
  // the empty fields); the Proxy button asks for the proxy page.
  void returnAndEnterActAsNext_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::newRow("Return in the server box") << "server" << int(Qt::Key_Return);
    QTest::newRow("Enter in the user name") << "user" << int(Qt::Key_Enter);
    QTest::newRow("Return in the password") << "password" << int(Qt::Key_Return);
    QTest::newRow("Enter on the TLS box") << "ssl" << int(Qt::Key_Enter);
    QTest::newRow("Return on the Proxy button") << "proxy" << int(Qt::Key_Return);
    QTest::newRow("Enter on the Next button") << "next" << int(Qt::Key_Enter);
  }
  void returnAndEnterActAsNext() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    ConnectionSettingWidget* f = w_->fields();
    const QMap<QString, QWidget*> widgets = {{"server", f->serverBox()},
                                             {"user", f->userNameEdit()},
                                             {"password", f->passwordEdit()},
                                             {"ssl", f->sslBox()},
                                             {"proxy", w_->page()->proxyButton()},
                                             {"next", w_->page()->nextButton()}};
    QWidget* target = widgets.value(focus);
    QVERIFY(target != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(w_->wizard()));
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    QSignalSpy preference(w_->page(), &ConnectionSettingPage::sigShowGeneralPreference);
    SheetAnswerer answers(w_->wizard());
    answers.add(SheetAnswerer::kOk);
    QTest::keyClick(w_->wizard()->windowHandle(), static_cast<Qt::Key>(key));
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text("err_bh_not_match")), qPrintable(Answered(answers)));
    QCOMPARE(preference.count(), 0);
    QCOMPARE(w_->wizard()->currentPage(), int(Wizard::kConnectionPage));

    // Other keys are the fields' own; the Proxy button opens the proxy page.
    f->userNameEdit()->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), "ab");
    QCOMPARE(f->userNameEdit()->text(), QString("ab"));
    QCOMPARE(answers.answered.size(), 1);
    w_->page()->proxyButton()->click();
    QCOMPARE(preference.count(), 1);
    QCOMPARE(preference[0][0].toInt(), 1);
  }

  // A NAS picked from the LAN list (the items put there as the search
  // would, never by opening the list) fills in its address.
  void pickingAListedNasFillsItsAddress() {
    BHListComboBox* box = w_->fields()->serverBox();
    box->addItem("127.0.0.2(NAS-one)", "127.0.0.2");
    box->addItem("127.0.0.3(NAS-two)", "127.0.0.3");
    w_->fields()->changeEditText(-1);
    box->setEditText("typed");
    QVERIFY(QTest::qWaitForWindowActive(w_->wizard()));
    box->setFocus();
    box->setCurrentIndex(0);
    box->setEditText("typed");
    QTest::keyClick(w_->wizard()->windowHandle(), Qt::Key_Down);
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(box->currentText(), QString("127.0.0.3"));
    QCOMPARE(Q(w_->fields()->serverName().str()), QString("127.0.0.3"));
    // An index below 0 leaves the text.
    w_->fields()->changeEditText(-1);
    QCOMPARE(box->currentText(), QString("127.0.0.3"));
    QVERIFY(!box->view()->isVisible());
  }

  // The filter of the shares: no access, read-only and encrypted without
  // being mounted are dropped, the order stays.
  void usableSharesKeepTheirOrder() {
    auto view = [](uint64_t id, bool no_access, bool read_only, bool encrypted, bool mounted) {
      View v;
      v.view_id = id;
      v.no_access = no_access;
      v.read_only = read_only;
      v.is_encryption = encrypted;
      v.is_mounted = mounted;
      return v;
    };
    const std::list<View> given = {view(9, false, false, false, false), view(2, true, false, false, false),
                                   view(5, false, true, false, false),  view(1, false, false, true, false),
                                   view(7, false, false, true, true),   view(3, false, false, false, true)};
    std::vector<uint64_t> ids;
    for (const View& v : usableBackupViews(given)) ids.push_back(v.view_id);
    QCOMPARE(ids, (std::vector<uint64_t>{9, 7, 3}));
  }

  // The searches that ask the relay service and the computer's name run
  // in a probe of this program in namespaces of its own, in three entries
  // (each row starts stand-ins and a wizard; together they came near
  // CTest's ceiling under the sanitizers on a busy machine).
  void relaySearchesThatFindTheRoute() {
    RunProbe({"relayRoutes:a Fernlink ID through the relay: no offer", "relayRoutes:an ID the relay service does not know",
              "relayRoutes:the alias accepted, the same NAS", "relayRoutes:the alias accepted, another NAS",
              "relayRoutes:the alias declined"},
             "relayRoutes", 5);
  }
  void relaySearchesThatFindNoRoute() {
    RunProbe({"relayRoutes:an empty alias: no offer", "relayRoutes:a relay answer that is not JSON",
              "relayRoutes:the tunnel disabled", "relayRoutes:no relay service listening",
              "relayRoutes:a server name of blanks"},
             "relayRoutes", 5);
  }
  void theComputersNameIsTheHostName() { RunProbe({"computerNames"}, "computerNames", 2); }

 private:
  // Runs the probe's `selected` functions or rows ("function:row") and
  // wants `passes` passing rows of `function`, none failed or skipped.
  static void RunProbe(const QStringList& selected, const QString& function, int passes) {
    LARKSPAN_QREQUIRE_PROGRAM("unshare");
    LARKSPAN_QREQUIRE_PROGRAM("ip");
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start("unshare", QStringList{"-rnu", "sh", "-c",
                                       "ip link set lo up && exec \"$0\" ConnectionPageNamespaceProbe \"$@\"",
                                       QCoreApplication::applicationFilePath()} +
                               selected);
    QVERIFY(probe.waitForStarted(30000));
    QVERIFY2(probe.waitForFinished(300000), "the probe hung");
    const QByteArray out = probe.readAll();
    LARKSPAN_QREQUIRE_PEER(!out.contains("unshare: "), "user, network and UTS namespaces are not permitted here");
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0, out.constData());
    QVERIFY2(out.contains(", 0 failed, 0 skipped"), out.constData());
    QVERIFY2(out.count(("PASS   : ConnectionPageNamespaceProbe::" + function + "(").toUtf8()) == passes,
             out.constData());
  }

  std::unique_ptr<WizardOnConnectionPage> w_;
  std::unique_ptr<EngineE2E> nas_;
};

LARKSPAN_QT_WIDGETS_TEST(ConnectionSettingPageTest);

// Run by the relay-search and computer-name cases inside user, network and UTS
// namespaces of its own (only loopback, brought up): names that are no
// address go to the relay stand-in, and a name the relay service does not
// know resolves to nothing without leaving the namespace.
class ConnectionPageNamespaceProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // What the relay service says decides the route; the alias offered must
  // lead to the same NAS, or the password is not sent.
  void relayRoutes_data() {
    QTest::addColumn<QString>("typed");     // "NAS": stand-in A's address
    QTest::addColumn<QString>("alias");     // stand-in A's alias
    QTest::addColumn<QString>("relay");     // the relay stand-in's servers; "DOWN": none listens
    QTest::addColumn<QString>("answers");   // "offer,OK" ... in order: O OK, N Not now
    QTest::addColumn<QString>("outcome");   // "linked" or the warning's key
    QTest::addColumn<QString>("server_name");  // in the record after a link
    QTest::addColumn<bool>("fernlink");     // the route found through the relay service
    const QString a = R"("A": {"errno": 0, "server": {"interface": [{"ip": "127.0.0.1"}]}, "service": {"port": PORT_A}})";
    QTest::newRow("a Fernlink ID through the relay: no offer")
        << "nas-id" << "office-nas" << QString(a).replace("\"A\"", "\"nas-id\"") << "OK" << "linked" << "nas-id"
        << true;
    QTest::newRow("an ID the relay service does not know")
        << "nas-unknown" << "office-nas" << QString(a).replace("\"A\"", "\"nas-id\"") << "OK"
        << "err_autoconn_invalidid" << "" << false;
    QTest::newRow("the alias accepted, the same NAS")
        << "NAS" << "office-nas" << QString(a).replace("\"A\"", "\"office-nas\"") << "O,OK" << "linked"
        << "office-nas" << true;
    QTest::newRow("the alias accepted, another NAS")
        << "NAS" << "office-nas"
        << QString(a).replace("\"A\"", "\"office-nas\"").replace("PORT_A", "PORT_B") << "O,OK"
        << "err_bh_not_match" << "" << false;
    QTest::newRow("the alias declined") << "NAS" << "office-nas" << QString(a).replace("\"A\"", "\"office-nas\"")
                                        << "N,OK" << "linked" << "NAS" << false;
    QTest::newRow("an empty alias: no offer") << "NAS" << "" << QString(a).replace("\"A\"", "\"office-nas\"")
                                              << "OK" << "linked" << "NAS" << false;
    QTest::newRow("a relay answer that is not JSON")
        << "nas-id" << "office-nas" << R"("nas-id": {"_raw": "<html>not json</html>"})" << "OK"
        << "err_autoconn_ctrl" << "" << false;
    QTest::newRow("the tunnel disabled")
        << "nas-id" << "office-nas"
        << R"("nas-id": {"errno": 0, "server": {"serverID": "nas-id"}, "env": {"control_host": "SELF"}}},
              "tunnels": {"nas-id": {"errno": 19}})"
        << "OK" << "err_tunnel_disabled" << "" << false;
    QTest::newRow("no relay service listening") << "nas-id" << "office-nas" << "DOWN" << "OK" << "err_autoconn_ctrl"
                                                << "" << false;
    QTest::newRow("a server name of blanks") << "   " << "office-nas" << "" << "OK" << "err_bh_not_match" << ""
                                             << false;
  }
  void relayRoutes() {
    QFETCH(QString, typed);
    QFETCH(QString, alias);
    QFETCH(QString, relay);
    QFETCH(QString, answers);
    QFETCH(QString, outcome);
    QFETCH(QString, server_name);
    QFETCH(bool, fernlink);
    WizardOnConnectionPage w("connection-page-relay");
    QVERIFY(w.ok());
    EngineE2E nas_a(w.dir().path("nas-a"));
    EngineE2E nas_b(w.dir().path("nas-b"));
    QVERIFY(nas_a.StartNas({"database_id=nas-a-id", "alias=" + alias.toStdString()}));
    QVERIFY(nas_b.StartNas({"database_id=nas-b-id"}));

    relayservice::RelayService service;
    FernlinkSettings settings;
    settings.allow_plain_http = true;
    if (relay == "DOWN") {
      settings.global_endpoint = settings.default_endpoint = "127.0.0.1:" + std::to_string(ClosedPort());
    } else {
      QVERIFY(service.Start(relayservice::ServiceOptions()));
      QString config = "{\"servers\": {" + relay + "}}";
      config.replace("PORT_A", QString::number(nas_a.nas_port()))
                                 .replace("PORT_B", QString::number(nas_b.nas_port()))
                                 .replace("SELF", Q(service.endpoint()));
      std::string error;
      QVERIFY2(service.LoadText(config.toStdString(), {}, &error), error.c_str());
      settings.global_endpoint = settings.default_endpoint = service.endpoint();
    }
    Fernlink::SetSettings(settings);

    const QString box_text = typed == "NAS" ? Address(nas_a) : typed;
    w.Fill(box_text, EngineE2E::kUser, Q(nas_a.password()));
    SheetAnswerer sheets(w.wizard());
    for (const QString& step : answers.split(',')) {
      sheets.add(step == "N" ? SheetAnswerer::kSecond : SheetAnswerer::kOk);
    }
    const bool linked = outcome == "linked";
    QCOMPARE(w.Next(), linked);
    QVERIFY2(sheets.unexpected == 0 && sheets.pending() == 0, qPrintable(Answered(sheets)));
    const QString first_step = answers.split(',').first();
    const bool offered = first_step == "O" || first_step == "N";
    QVERIFY(!sheets.answered.isEmpty());
    QCOMPARE(sheets.answered.first().contains(Text("connection_use_fernlink")), offered);
    const QString last = sheets.answered.last();
    QVERIFY2(last.contains(Text(linked ? "msg_ssl_error" : qPrintable(outcome))), qPrintable(Answered(sheets)));

    // The box keeps what was typed; the record has the name used.
    QCOMPARE(w.fields()->serverBox()->currentText(), box_text);
    const ConnectionInfo& c = w.wizard()->connectionEntry().conn_info;
    if (linked) {
      QCOMPARE(Q(c.server_name.str()), server_name == "NAS" ? Address(nas_a) : server_name);
      QCOMPARE(Q(c.bh_id.str()), QString("nas-a-id"));
      QCOMPARE(AutoConnectResult::IsFernlink(c.c_mode), fernlink);
      QCOMPARE(c.server_port, nas_a.nas_port());
      QVERIFY(!c.session.empty());
      QCOMPARE(nas_a.Counter("requests.auth"), uint64_t{1});
    } else {
      QVERIFY(c.session.empty());
      QCOMPARE(nas_a.Counter("requests.auth"), uint64_t{0});
    }
    // The other NAS never sees the account.
    QCOMPARE(nas_b.Counter("requests.auth"), uint64_t{0});
    QCOMPARE(nas_b.Counter("password_checks"), uint64_t{0});
  }

  // The computer's name is the host name, cut to 15 characters; when the
  // host has no name every Next shows "err_bh_not_match" and sends nothing.
  void computerNames_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("computer");
    QTest::newRow("no host name") << "" << "";
    QTest::newRow("a long host name") << "larkspan-host-with-a-long-name" << "larkspan-host-w";
  }
  void computerNames() {
    QFETCH(QString, host);
    QFETCH(QString, computer);
    const QByteArray name = host.toUtf8();
    QVERIFY2(sethostname(name.constData(), static_cast<size_t>(name.size())) == 0, strerror(errno));
    WizardOnConnectionPage w("connection-page-host");
    QVERIFY(w.ok());
    QCOMPARE(w.fields()->computerNameEdit()->text(), computer);
    EngineE2E nas(w.dir().path("nas"));
    QVERIFY(nas.StartNas({"alias="}));
    w.Fill(Address(nas), EngineE2E::kUser, Q(nas.password()), /*use_ssl=*/false);
    for (int press = 0; press < (computer.isEmpty() ? 2 : 1); ++press) {
      SheetAnswerer sheets(w.wizard());
      if (computer.isEmpty()) sheets.add(SheetAnswerer::kOk);
      QCOMPARE(w.Next(), !computer.isEmpty());
      QCOMPARE(sheets.answered.size(), computer.isEmpty() ? 1 : 0);
      if (computer.isEmpty()) QVERIFY(sheets.answered[0].contains(Text("err_bh_not_match")));
    }
    if (computer.isEmpty()) {
      QCOMPARE(nas.Counter("accepted_connections"), uint64_t{0});
    } else {
      QCOMPARE(Q(w.wizard()->connectionEntry().conn_info.computer_name.str()), computer);
      const std::vector<Json::Value> auths = LoggedRequests(nas, "auth");
      QCOMPARE(int(auths.size()), 1);
      QCOMPARE(Q(auths[0]["members"]["client"].asString()), computer);
    }
  }
};

LARKSPAN_QT_WIDGETS_TEST(ConnectionPageNamespaceProbe);

#include "connection-setting-page_test.moc"
