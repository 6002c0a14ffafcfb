// The wizard's server calls against the stand-in NAS program on loopback
// (and, for the relay searches, the relay stand-in inside a network
// namespace of the test's own), each behind its sheet over a real window;
// the test answers the sheets as a user would and reads what the stand-in
// saw from its stats file and request log.
#include "ui-backup/wizard/wizard-server-calls.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <QWidget>
#include <QtTest/QtTest>

#include <json/reader.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/conn-finder.h"
#include "lib/fernlink.h"
#include "lib/log.h"
#include "lib/platform/child-process.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/ui-string-table.h"
#include "tools/nas-server/accounts.h"
#include "tools/relay-service/relay-service.h"
#include "ui-backup/testing/qt-helpers.h"
#include "ui-backup/wizard/testing/sheet-answerer.h"

using larkspan::testing::EngineE2E;
using larkspan::testing::EngineHarness;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using wizard_testing::SheetAnswerer;

namespace {

using ui_testing::Text;
using ui_testing::ClosedPort;

constexpr int kCeilingMs = 30000;  // guards against a hang only
constexpr char kOtpUser[] = "otp-user";
constexpr char kOtpSecret[] = "JBSWY3DPEHPK3PXP";

// The certificate's SHA-256 fingerprint as `openssl x509 -fingerprint`
// prints it ("AB:CD:...") and its subject as `-subject -nameopt RFC2253`
// does.
std::string FingerprintOfCertificate(const std::string& pem) {
  platform::ProgramResult r;
  if (platform::RunProgram({"openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", pem}, "", &r) != 0 ||
      r.exit_code != 0) {
    return "openssl failed";
  }
  const size_t at = r.out.find('=');
  std::string text = at == std::string::npos ? r.out : r.out.substr(at + 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}
std::string SubjectOfCertificate(const std::string& pem) {
  platform::ProgramResult r;
  if (platform::RunProgram({"openssl", "x509", "-noout", "-subject", "-nameopt", "RFC2253", "-in", pem}, "", &r) != 0 ||
      r.exit_code != 0) {
    return "openssl failed";
  }
  std::string text = r.out.rfind("subject=", 0) == 0 ? r.out.substr(8) : r.out;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// The hex of the certificate's signature as `openssl x509 -text` prints it,
// without blanks or line breaks ("ab:cd:...").
std::string SignatureOfCertificate(const std::string& pem) {
  platform::ProgramResult r;
  if (platform::RunProgram({"openssl", "x509", "-noout", "-text", "-in", pem}, "", &r) != 0 || r.exit_code != 0) {
    return "openssl failed";
  }
  const size_t at = r.out.rfind("Signature Value:");
  if (at == std::string::npos) return "no signature in the dump";
  // The label's own line, then indented lines of "xx:" pairs.
  std::istringstream lines(r.out.substr(at));
  std::string line;
  std::getline(lines, line);
  std::string hex;
  while (std::getline(lines, line) && line.find(':') != std::string::npos && line.rfind("    ", 0) == 0) {
    for (char c : line) {
      if (c != ' ' && c != '\t' && c != '\r') hex += c;
    }
  }
  return hex;
}

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') out += c;
  }
  return out;
}

// The request log's lines of `action` (all of them for an empty one).
std::vector<Json::Value> LoggedRequests(const std::string& log_path, const std::string& action) {
  std::vector<Json::Value> lines;
  std::istringstream in(ReadFileBytes(log_path));
  std::string text;
  while (std::getline(in, text)) {
    Json::Value line;
    if (!Json::Reader().parse(text, line)) continue;
    if (action.empty() || line["action"].asString() == action) lines.push_back(line);
  }
  return lines;
}

// A shown window the sheets appear over.
struct Window {
  Window() {
    widget.resize(620, 420);
    widget.show();
    QApplication::setActiveWindow(&widget);
  }
  QWidget widget;
};

}  // namespace

class WizardServerCallsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<TempDir>("wizard-calls");
    log_path_ = dir_->path("ui.log");
    // The protocol client logs every request at DEBUG: the one-time code
    // and the password must not appear there either.
    WriteFileBytes(dir_->path("levels.conf"),
                   "wizard_debug=7\nproto_ui_debug=7\nproto_client_debug=7\nproto_common_debug=7\n"
                   "conn_finder_debug=7\n");
    QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring(log_path_), ustring(dir_->path("levels.conf"))), 0);
    saved_fernlink_ = Fernlink::GetSettings();
    // Route searches stay on this machine: the relay service "lives" on a
    // closed loopback port.
    FernlinkSettings loopback;
    loopback.global_endpoint = loopback.default_endpoint = "127.0.0.1:" + std::to_string(ClosedPort());
    loopback.allow_plain_http = true;
    Fernlink::SetSettings(loopback);
    nas_ = std::make_unique<EngineE2E>(dir_->path("nas-side"));
    window_ = std::make_unique<Window>();
    QVERIFY(QTest::qWaitForWindowExposed(&window_->widget));
  }
  void cleanup() {
    window_.reset();
    nas_.reset();
    Fernlink::SetSettings(saved_fernlink_);
    Logger::Destroy();
    dir_.reset();
  }

  // The route test takes a server whose protocol is 70 to 79 and records
  // it as 70; below 70 the server is too old, from 80 the client.
  void routeTestTakesProtocolsSeventyToSeventyNine_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("warning");  // key; empty: none
    QTest::newRow("69: the server is too old") << 69 << 0 << "err_version_server";
    QTest::newRow("70: the match") << 70 << 1 << "";
    QTest::newRow("75: supported, recorded as 70") << 75 << 1 << "";
    QTest::newRow("79: supported, recorded as 70") << 79 << 1 << "";
    QTest::newRow("80: the client is too old") << 80 << 0 << "err_version_client";
  }
  void routeTestTakesProtocolsSeventyToSeventyNine() {
    QFETCH(int, protocol);
    QFETCH(int, result);
    QFETCH(QString, warning);
    QVERIFY(nas_->StartNas({"protocol_version=" + std::to_string(protocol)}));
    ConnectionInfo info = Typed();
    ProxyInfo proxy;
    TunnelInfo tunnel;
    VersionInfo version;
    SheetAnswerer answers(&window_->widget);
    if (!warning.isEmpty()) answers.add(SheetAnswerer::kOk);
    QCOMPARE(testConnection(&info, &proxy, &tunnel, &version, &window_->widget), result);
    QCOMPARE(answers.answered.size(), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty()) QVERIFY2(answers.answered[0].contains(Text(qPrintable(warning))), qPrintable(answers.answered[0]));
    QVERIFY2(answers.waits.size() == 1 && answers.waits[0].contains(Text("msg_test_connect")),
             qPrintable(answers.waits.join(" / ")));
    // The route found is in the record either way.
    QCOMPARE(info.server_ip.str(), std::string("127.0.0.1"));
    QCOMPARE(info.server_port, nas_->nas_port());
    QVERIFY(!info.bh_id.empty());
    QCOMPARE(info.protocol_version, result == 1 ? 70 : protocol);
  }

  // The identity test refuses package builds 4000 to 4149; a version
  // mismatch reads as the client's to upgrade; the alias comes back as the
  // server has it, an empty one included.
  void identityTestRefusesTheBuildsThatAreTooOld_data() {
    QTest::addColumn<QString>("faults");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("alias");
    QTest::newRow("3999") << "build=3999" << true << "" << "standin";
    QTest::newRow("4000") << "build=4000" << false << "err_version_server" << "standin";
    QTest::newRow("4149") << "build=4149" << false << "err_version_server" << "standin";
    QTest::newRow("4150") << "build=4150" << true << "" << "standin";
    QTest::newRow("an alias of its own") << "alias=Office-NAS" << true << "" << "Office-NAS";
    QTest::newRow("an empty alias") << "alias=" << true << "" << "";
    QTest::newRow("version mismatch") << "error.query_server_info=0x5001" << false << "err_version_client"
                                      << "unchanged";
  }
  void identityTestRefusesTheBuildsThatAreTooOld() {
    QFETCH(QString, faults);
    QFETCH(bool, usable);
    QFETCH(QString, warning);
    QFETCH(QString, alias);
    QVERIFY(nas_->StartNas({faults.toStdString()}));
    ConnectionEntry entry;
    entry.conn_info = Routed();
    ustring got_alias("unchanged");
    VersionInfo version;
    SheetAnswerer answers(&window_->widget);
    if (!warning.isEmpty()) answers.add(SheetAnswerer::kOk);
    QCOMPARE(checkServerVersion(entry, &got_alias, &version, &window_->widget), usable);
    QCOMPARE(answers.answered.size(), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty()) QVERIFY2(answers.answered[0].contains(Text(qPrintable(warning))), qPrintable(answers.answered[0]));
    QCOMPARE(QString::fromStdString(got_alias.str()), alias);
    if (faults.startsWith("build=")) QCOMPARE(version.build_number, faults.mid(6).toInt());
  }

  // The searches that fail show their texts: run in a network namespace of
  // the test's own, where the relay stand-in answers on loopback and a name
  // that is no address resolves to nothing without leaving the machine.
  void routeFailuresShowTheirTexts() {
    LARKSPAN_QREQUIRE_PROGRAM("unshare");
    LARKSPAN_QREQUIRE_PROGRAM("ip");
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start("unshare", {"-rn", "sh", "-c", "ip link set lo up && exec \"$0\" WizardRouteProbe",
                            QCoreApplication::applicationFilePath()});
    QVERIFY(probe.waitForStarted(kCeilingMs));
    QVERIFY2(probe.waitForFinished(4 * kCeilingMs), "the probe hung");
    const QByteArray out = probe.readAll();
    LARKSPAN_QREQUIRE_PEER(!out.contains("unshare: "), "user and network namespaces are not permitted here");
    // The probe's verdicts and any sanitizer report, without its log: a long
    // message is cut short.
    QByteArray verdicts;
    for (const QByteArray& line : out.split('\n')) {
      if (line.startsWith("FAIL!") || line.contains("Loc: [") || line.contains("Actual") ||
          line.contains("Expected") || line.contains("Sanitizer") || line.contains(" leak of ") ||
          line.startsWith("    #"))
        verdicts += line + '\n';
    }
    if (verdicts.isEmpty()) verdicts = out.right(2000);
    // A verify's message is cut at 1 KiB: a leak's whole stack goes to stderr.
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) std::fputs(verdicts.constData(), stderr);
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0, verdicts.constData());
    QVERIFY2(out.count("PASS   : WizardRouteProbe::searchFailureShowsItsText(") == 5, verdicts.constData());
  }

  // Every row of the code table, and a code without one.
  void errorCodesHaveTheirTexts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("key");
    QTest::newRow("-46") << -46 << "err_user_info_unavailable";
    QTest::newRow("-45") << -45 << "err_user_privilege";
    QTest::newRow("-44") << -44 << "err_pwd_expired";
    QTest::newRow("-40") << -40 << "err_otp_enforced";
    QTest::newRow("-39") << -39 << "err_otp_invalid";
    QTest::newRow("-38") << -38 << "err_max_tries";
    QTest::newRow("-37") << -37 << "err_otp_required";
    QTest::newRow("-35") << -35 << "err_ip_not_allowed";
    QTest::newRow("-25") << -25 << "err_ssl_change";
    QTest::newRow("-24") << -24 << "err_ssl_verify_fail";
    QTest::newRow("-14") << -14 << "err_bhmdisable";
    QTest::newRow("-13") << -13 << "msg_test_username_fail";
    QTest::newRow("-12") << -12 << "msg_test_username_fail";
    QTest::newRow("-10") << -10 << "err_proto";
    QTest::newRow("-6") << -6 << "err_auth";
    QTest::newRow("-2") << -2 << "err_network";
    QTest::newRow("-99, no row of its own") << -99 << "err_invalid";
    QTest::newRow("-1, no row of its own") << -1 << "err_invalid";
  }
  void errorCodesHaveTheirTexts() {
    QFETCH(int, code);
    QFETCH(QString, key);
    const QString text = errorCodeToMessage(code);
    QVERIFY(!text.isEmpty());
    if (key == "err_invalid") {
      QCOMPARE(text, Text("err_invalid").arg(code));
      QVERIFY2(text.contains(QString::number(code)), qPrintable(text));
    } else {
      QCOMPARE(text, Text(qPrintable(key)));
    }
  }

  // The first sign-in meets the stand-in's self-signed certificate and asks
  // about it once; after the certificate is swapped, Yes re-pins it and the
  // account's one-time code signs in: the code travels in exactly one
  // "auth", and neither our log nor the stand-in's request log holds it.
  void signInAsksAboutTheCertificateAndTheCodeAndPinsWhatIsServed() {
    QVERIFY(AddAccounts());
    QVERIFY(nas_->StartNas());
    ConnectionInfo info = Typed();
    {
      ProxyInfo proxy;
      TunnelInfo tunnel;
      VersionInfo version;
      QCOMPARE(testConnection(&info, &proxy, &tunnel, &version, &window_->widget), 1);
    }
    const std::string cert = nas_->nas_data() + "/cert.pem";
    int result = 1;
    {
      SheetAnswerer answers(&window_->widget);
      answers.add(SheetAnswerer::kOk);
      loginServer(false, &info, TunnelInfo(), ProxyInfo(), "", &result, &window_->widget);
      QCOMPARE(result, 0);
      QCOMPARE(answers.answered.size(), 1);
      QVERIFY2(answers.answered[0].contains(Text("msg_ssl_error")), qPrintable(answers.answered[0]));
      // The certificate can be checked before it is trusted: its subject
      // and its SHA-256 fingerprint, the one the pin stores.
      const QString fingerprint = QString::fromStdString(FingerprintOfCertificate(cert));
      QVERIFY2(answers.answered[0].contains(Text("msg_ssl_certificate_sha256").arg(fingerprint)),
               qPrintable(answers.answered[0] + " / " + fingerprint));
      QVERIFY2(answers.answered[0].contains(
                   Text("msg_ssl_certificate_subject").arg(QString::fromStdString(SubjectOfCertificate(cert)))),
               qPrintable(answers.answered[0]));
      QCOMPARE(answers.buttons[0], Text("btn_ssl_continue") + "|" + Text("btn_cancel"));
      QVERIFY(info.ssl_allow_untrust);
      QVERIFY(!info.session.empty());
      QCOMPARE(QString::fromStdString(WithoutBlanks(info.ssl_signature.str())), QString::fromStdString(SignatureOfCertificate(cert)));
      QCOMPARE(QString::fromUtf8(info.ssl_certificate_sha256.c_str_utf8()).toUpper(),
               QString(fingerprint).remove(':'));
    }
    const std::string first_pin = info.ssl_signature.str();

    // The same port, a new certificate.
    const int port = nas_->nas_port();
    nas_->StopNas();
    QVERIFY(QFile::remove(QString::fromStdString(cert)));
    QVERIFY(QFile::remove(QString::fromStdString(nas_->nas_data() + "/key.pem")));
    QVERIFY(nas_->StartNas({}, {"--port", std::to_string(port)}));
    QCOMPARE(nas_->nas_port(), port);
    WriteFileBytes(nas_->nas_data() + "/requests.log", "");

    ConnectionInfo account = info;
    account.username = ustring(kOtpUser);
    account.password = ustring(nas_->password());
    account.session = ustring();
    const std::string code = nas::Accounts::TotpCode(kOtpSecret, static_cast<int64_t>(std::time(nullptr)));
    {
      SheetAnswerer answers(&window_->widget);
      answers.add(SheetAnswerer::kOk);
      answers.add(SheetAnswerer::kType, QString::fromStdString(code));
      loginServer(false, &account, TunnelInfo(), ProxyInfo(), "", &result, &window_->widget);
      QCOMPARE(result, 0);
      QCOMPARE(answers.answered.size(), 2);
      QVERIFY2(answers.answered[0].contains(Text("msg_ssl_change")), qPrintable(answers.answered[0]));
      QVERIFY2(answers.answered[0].contains(QString::fromStdString(FingerprintOfCertificate(cert))),
               qPrintable(answers.answered[0]));
      QVERIFY2(answers.answered[1].contains(Text("connection_enter_otp")), qPrintable(answers.answered[1]));
      QCOMPARE(answers.unexpected, 0);
    }
    QVERIFY(!account.session.empty());
    QCOMPARE(QString::fromStdString(WithoutBlanks(account.ssl_signature.str())),
             QString::fromStdString(SignatureOfCertificate(cert)));
    QVERIFY(account.ssl_signature.str() != first_pin);

    const std::vector<Json::Value> auths = LoggedRequests(nas_->nas_data() + "/requests.log", "auth");
    int with_code = 0;
    for (const Json::Value& auth : auths) with_code += !auth["members"]["otp"].asString().empty();
    QCOMPARE(with_code, 1);
    QVERIFY(auths.size() >= 2);  // the refused first try had no code
    for (const std::string& secret : {code, nas_->password()}) {
      QVERIFY2(EngineHarness::ReadUtf16File(log_path_).find(secret) == std::string::npos, "a secret in our log");
      QVERIFY2(ReadFileBytes(nas_->nas_data() + "/requests.log").find(secret) == std::string::npos,
               "a secret in the request log");
    }
    // ... though it logged the sign-ins at DEBUG.
    QVERIFY(EngineHarness::ReadUtf16File(log_path_).find("start auth protocol") != std::string::npos);
  }

  // A question declined, or a code not given, keeps its code, and the
  // record keeps what it had.
  void aDeclinedQuestionKeepsItsCode_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("pinned_elsewhere");
    QTest::addColumn<bool>("allow_untrust");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("key");
    QTest::newRow("untrusted certificate, Cancel")
        << "demo" << false << false << int(SheetAnswerer::kSecond) << "" << -24 << "err_ssl_verify_fail";
    QTest::newRow("untrusted certificate, Escape")
        << "demo" << false << false << int(SheetAnswerer::kEscape) << "" << -24 << "err_ssl_verify_fail";
    QTest::newRow("changed certificate, Cancel")
        << "demo" << true << true << int(SheetAnswerer::kSecond) << "" << -25 << "err_ssl_change";
    QTest::newRow("one-time code cancelled")
        << kOtpUser << false << true << int(SheetAnswerer::kSecond) << "" << -37 << "err_otp_required";
    QTest::newRow("one-time code left empty")
        << kOtpUser << false << true << int(SheetAnswerer::kType) << "" << -37 << "err_otp_required";
    QTest::newRow("one-time code sheet released")
        << kOtpUser << false << true << int(SheetAnswerer::kHide) << "" << -37 << "err_otp_required";
  }
  void aDeclinedQuestionKeepsItsCode() {
    QFETCH(QString, user);
    QFETCH(bool, pinned_elsewhere);
    QFETCH(bool, allow_untrust);
    QFETCH(int, answer);
    QFETCH(QString, typed);
    QFETCH(int, code);
    QFETCH(QString, key);
    QVERIFY(AddAccounts());
    QVERIFY(nas_->StartNas());
    ConnectionInfo info = Routed();
    info.username = ustring(user.toStdString());
    info.ssl_allow_untrust = allow_untrust;
    if (pinned_elsewhere) {
      info.ssl_signature = ustring("00:11:22");
      info.ssl_certificate_sha256 = ustring(std::string(64, 'a'));
    }
    const ConnectionInfo before = info;
    SheetAnswerer answers(&window_->widget);
    answers.add(static_cast<SheetAnswerer::Answer>(answer), typed);
    int result = 0;
    loginServer(false, &info, TunnelInfo(), ProxyInfo(), "", &result, &window_->widget);
    QCOMPARE(result, code);
    QCOMPARE(answers.answered.size(), 1);
    QCOMPARE(answers.unexpected, 0);
    QCOMPARE(errorCodeToMessage(result), Text(qPrintable(key)));
    QVERIFY(info == before);
    QCOMPARE(nas_->Counter("requests.auth"), uint64_t{code == -37 ? 1u : 0u});
  }

  // A chosen folder conflicts with a registered one that holds it or lies
  // in it, comparing whole names without regard to case; a query that
  // fails is -1, never "no conflict".
  void backupPathConflicts_data() {
    QTest::addColumn<QString>("registered");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("want");
    QTest::newRow("an existing /backup holds it, case ignored") << "/backup" << "/Backup/PC" << 1;
    QTest::newRow("an existing /Backup/PC/Docs lies in it") << "/Backup/PC/Docs" << "/Backup/PC" << 1;
    QTest::newRow("/Backup/PC2 is another folder") << "/Backup/PC2" << "/Backup/PC" << 0;
    QTest::newRow("/Backup/P is another folder") << "/Backup/P" << "/Backup/PC" << 0;
    QTest::newRow("the same folder") << "/Backup/PC" << "/backup/pc" << 1;
    QTest::newRow("a registration ending in a slash") << "/Backup/PC/" << "/Backup/PC/Docs" << 1;
    QTest::newRow("the shared folder's root holds everything") << "/" << "/Backup/PC" << 1;
  }
  void backupPathConflicts() {
    QFETCH(QString, registered);
    QFETCH(QString, chosen);
    QFETCH(int, want);
    QVERIFY(nas_->StartNas());
    const ConnectionEntry entry = SignedIn();
    QVERIFY(!entry.conn_info.session.empty());
    QCOMPARE(ProCommonRegisterSession(entry, EngineE2E::kHomeView, false, QStringList{registered}), 0);
    QCOMPARE(checkBackupPathConflict(entry, EngineE2E::kHomeView, chosen, &window_->widget), want);

    nas_->Faults("error.query_backup_task=2\n");
    QCOMPARE(checkBackupPathConflict(entry, EngineE2E::kHomeView, chosen, &window_->widget), -1);
  }

  // The stand-in keeps the backup targets over a restart: another computer
  // of the account that chooses the folder one computer registered before
  // the restart is refused as a conflict, a folder of its own is not. Once
  // the first computer renews its session and unlinks, the folder is free.
  void registrationsOutliveARestart() {
    QVERIFY(nas_->StartNas());
    ConnectionEntry office = SignedIn("office-pc");
    QVERIFY(!office.conn_info.session.empty());
    QCOMPARE(ProCommonRegisterSession(office, EngineE2E::kHomeView, false, QStringList{"/Backup/office-pc"}), 0);
    // The store keeps the registration under no token that signs in.
    const std::string store =
        ReadFileBytes(nas_->nas_data() + "/nas.db") + ReadFileBytes(nas_->nas_data() + "/nas.db-wal");
    QVERIFY(store.find("/Backup/office-pc") != std::string::npos);
    QVERIFY(store.find(office.conn_info.session.str()) == std::string::npos);
    nas_->StopNas();
    QVERIFY(nas_->StartNas());
    const ConnectionEntry home = SignedIn("home-pc");
    QVERIFY(!home.conn_info.session.empty());
    QCOMPARE(checkBackupPathConflict(home, EngineE2E::kHomeView, "/Backup/office-pc", &window_->widget), 1);
    QCOMPARE(checkBackupPathConflict(home, EngineE2E::kHomeView, "/Backup/office-pc/Docs", &window_->widget), 1);
    QCOMPARE(checkBackupPathConflict(home, EngineE2E::kHomeView, "/Backup/home-pc", &window_->widget), 0);

    // The office computer's session is unknown since the restart: it
    // renews it (on the stand-in's new port) and unlinks.
    office.conn_info.server_name = ustring("127.0.0.1:" + std::to_string(nas_->nas_port()));
    office.conn_info.server_port = nas_->nas_port();
    QCOMPARE(ProBHUpdateClientBySession(&office.conn_info, ProxyInfo(), TunnelInfo(), ""), 0);
    QVERIFY(unlinkServerConnection(office, &window_->widget));
    QCOMPARE(checkBackupPathConflict(home, EngineE2E::kHomeView, "/Backup/office-pc", &window_->widget), 0);
  }

  // The read-only question: only OK registers the target read-only; the
  // other button, Escape and a sheet released without an answer register
  // it writable. A refused registration is false.
  void registrationAsksAboutReadOnly_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("mark_readonly");
    QTest::newRow("OK") << int(SheetAnswerer::kOk) << 1;
    QTest::newRow("No need") << int(SheetAnswerer::kSecond) << 0;
    QTest::newRow("Escape") << int(SheetAnswerer::kEscape) << 0;
    QTest::newRow("released without an answer") << int(SheetAnswerer::kHide) << 0;
  }
  void registrationAsksAboutReadOnly() {
    QFETCH(int, answer);
    QFETCH(int, mark_readonly);
    QVERIFY(nas_->StartNas());
    const ConnectionEntry entry = SignedIn();
    SheetAnswerer answers(&window_->widget);
    answers.add(static_cast<SheetAnswerer::Answer>(answer));
    QVERIFY(registerBackupSession(entry, EngineE2E::kHomeView, "/Backup/PC", &window_->widget));
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY(answers.answered[0].contains(Text("wizard_readonly_backup_desc")));
    QCOMPARE(answers.buttons[0], Text("btn_wizard_readonly_yes") + "|" + Text("btn_wizard_readonly_no"));
    const std::vector<Json::Value> registrations =
        LoggedRequests(nas_->nas_data() + "/requests.log", "register_session");
    QCOMPARE(int(registrations.size()), 1);
    QCOMPARE(registrations[0]["members"]["mark_readonly"].asInt(), mark_readonly);
    QCOMPARE(registrations[0]["members"]["session_list"][0]["relative_path"].asString(), std::string("/Backup/PC"));

    nas_->Faults("error.register_session=2\n");
    answers.add(SheetAnswerer::kSecond);
    QVERIFY(!registerBackupSession(entry, EngineE2E::kHomeView, "/Backup/PC", &window_->widget));
  }

  // The shared folders without privilege are left out, the order kept,
  // signed in by session or by password; a failed listing leaves the
  // caller's list as it was.
  void viewListingLeavesOutFoldersWithoutPrivilege() {
    QVERIFY(nas_->StartNas());
    WriteFileBytes(nas_->nas_data() + "/views.conf", "demo photos\ndemo music\n");
    nas_->StopNas();
    QVERIFY(nas_->StartNas());
    WriteFileBytes(nas_->nas_data() + "/state.conf", "view 2 privilege=none\nview 3 privilege=read-only\n");
    const ConnectionEntry entry = SignedIn();
    for (bool by_session : {true, false}) {
      ConnectionInfo info = entry.conn_info;
      if (!by_session) info.session = ustring();
      std::list<View> views;
      QCOMPARE(listServerViews(info, TunnelInfo(), ProxyInfo(), &views, &window_->widget), 0);
      QStringList names;
      for (const View& v : views) names << QString::fromStdString(v.name.str());
      QCOMPARE(names, (QStringList{"home", "music"}));
      QVERIFY(views.back().read_only);
    }
    nas_->Faults("error.query_user_info=0x1004\n");
    std::list<View> kept(1);
    kept.front().name = ustring("kept");
    QVERIFY(listServerViews(entry.conn_info, TunnelInfo(), ProxyInfo(), &kept, &window_->widget) < 0);
    QCOMPARE(int(kept.size()), 1);
    QCOMPARE(kept.front().name.str(), std::string("kept"));
  }

  // The program told to quit while a call runs still waits for the call:
  // the unlink's answer, which the stand-in holds back a second, is the
  // result, not a guess made when the sheet's loop ended.
  void aQuitDuringACallWaitsForIt() {
    QVERIFY(nas_->StartNas());
    const ConnectionEntry entry = SignedIn();
    QVERIFY(!entry.conn_info.session.empty());
    nas_->Faults("delay_ms=1000\n");
    QTimer::singleShot(100, qApp, &QCoreApplication::quit);
    const bool unlinked = unlinkServerConnection(entry, &window_->widget);
    // The quit is spent: later loops of this process run again.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    QVERIFY(unlinked);
    QCOMPARE(int(LoggedRequests(nas_->nas_data() + "/requests.log", "unlink_connection").size()), 1);
  }

  // Calls that fail at once return at once, with their text, never after a
  // time-out: a closed port, a server that hangs up on every connection or
  // in the middle of the sign-in, an unlink without a session.
  void callsThatFailAtOnceReturnAtOnce() {
    QVERIFY(nas_->StartNas({"drop_first=1000"}));
    struct Case {
      const char* name;
      std::function<bool()> call;
    };
    const int closed = ClosedPort();
    const int dropping = nas_->nas_port();
    const Case kCases[] = {
        {"route test to a closed port",
         [&] {
           ConnectionInfo info;
           info.server_name = ustring("127.0.0.1:" + std::to_string(closed));
           ProxyInfo proxy;
           TunnelInfo tunnel;
           VersionInfo version;
           SheetAnswerer answers(&window_->widget);
           answers.add(SheetAnswerer::kOk);
           return testConnection(&info, &proxy, &tunnel, &version, &window_->widget) == -256 &&
                  answers.answered.size() == 1 && answers.answered[0].contains(Text("err_network"));
         }},
        {"route test to a server that hangs up",
         [&] {
           ConnectionInfo info;
           info.server_name = ustring("127.0.0.1:" + std::to_string(dropping));
           ProxyInfo proxy;
           TunnelInfo tunnel;
           VersionInfo version;
           SheetAnswerer answers(&window_->widget);
           answers.add(SheetAnswerer::kOk);
           return testConnection(&info, &proxy, &tunnel, &version, &window_->widget) == -256 &&
                  answers.answered.size() == 1 && answers.answered[0].contains(Text("err_network"));
         }},
        {"sign-in at a server that hangs up",
         [&] {
           ConnectionInfo info = Routed();
           int result = 0;
           loginServer(false, &info, TunnelInfo(), ProxyInfo(), "", &result, &window_->widget);
           return result < 0 && info.session.empty();
         }},
        {"identity test at a closed port",
         [&] {
           ConnectionEntry entry;
           entry.conn_info = Routed();
           entry.conn_info.server_port = closed;
           SheetAnswerer answers(&window_->widget);
           answers.add(SheetAnswerer::kOk);
           return !checkServerVersion(entry, nullptr, nullptr, &window_->widget) && answers.answered.size() == 1;
         }},
        {"unlink without a session", [&] { return !unlinkServerConnection(ConnectionEntry(), &window_->widget); }},
    };
    for (const Case& c : kCases) {
      QElapsedTimer timer;
      timer.start();
      QVERIFY2(c.call(), c.name);
      QVERIFY2(timer.elapsed() < kCeilingMs, c.name);
    }
  }

 private:
  // What the user typed: the stand-in by address, the first account.
  ConnectionInfo Typed() const {
    ConnectionInfo info;
    info.server_name = ustring("127.0.0.1:" + std::to_string(nas_->nas_port()));
    info.username = ustring(EngineE2E::kUser);
    info.password = ustring(nas_->password());
    info.computer_name = ustring("wizard-test-pc");
    return info;
  }
  // Typed, with the direct route the route test finds.
  ConnectionInfo Routed() const {
    ConnectionInfo info = Typed();
    info.c_mode = AutoConnectResult::METHOD_DIRECT_LAN;
    info.server_ip = ustring("127.0.0.1");
    info.server_port = nas_->nas_port();
    info.protocol_version = 70;
    return info;
  }
  // Routed and signed in (the certificate taken on first use), from the
  // computer `computer` when given.
  ConnectionEntry SignedIn(const std::string& computer = "") const {
    ConnectionEntry entry;
    entry.conn_info = Routed();
    if (!computer.empty()) entry.conn_info.computer_name = ustring(computer);
    entry.conn_info.ssl_allow_untrust = true;
    if (ProBHGetSvrAuth(&entry.conn_info, ProxyInfo(), TunnelInfo(), "") != 0) entry.conn_info.session = ustring();
    return entry;
  }
  // The first account and one that asks for a one-time code, both with the
  // harness's password, before the stand-in first starts.
  bool AddAccounts() const {
    QDir().mkpath(QString::fromStdString(nas_->nas_data()));
    for (const std::pair<std::string, std::string>& account :
         {std::make_pair(std::string(EngineE2E::kUser), std::string()),
          std::make_pair(std::string(kOtpUser), std::string(kOtpSecret))}) {
      std::vector<std::string> args = {EngineHarness::Program("nas-server"), "--data", nas_->nas_data(),
                                       "--add-user", account.first};
      if (!account.second.empty()) args.push_back(account.second);
      platform::ProgramResult added;
      if (platform::RunProgram(args, nas_->password() + "\n", &added) != 0 || added.exit_code != 0) return false;
    }
    return true;
  }

  std::unique_ptr<TempDir> dir_;
  std::string log_path_;
  FernlinkSettings saved_fernlink_;
  std::unique_ptr<EngineE2E> nas_;
  std::unique_ptr<Window> window_;
};

LARKSPAN_QT_WIDGETS_TEST(WizardServerCallsTest);

// Run by routeFailuresShowTheirTexts inside a network namespace of its own
// (only loopback, brought up): each relay search that fails shows its
// text and returns its code.
class WizardRouteProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void searchFailureShowsItsText_data() {
    QTest::addColumn<QString>("input");   // "CLOSED": a closed loopback port
    QTest::addColumn<QString>("config");  // of the relay stand-in; "DOWN": none listens
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("key");
    QTest::newRow("-256 a closed port") << "127.0.0.1:CLOSED" << "{}" << -256 << "err_network";
    QTest::newRow("-257 no relay service listening") << "nas-id" << "DOWN" << -257 << "err_autoconn_ctrl";
    QTest::newRow("-515 an id the relay service does not know") << "nas-id" << "{}" << -515 << "err_autoconn_invalidid";
    QTest::newRow("-524 the tunnel disabled")
        << "nas-id"
        << R"({"servers": {"nas-id": {"errno": 0, "server": {"serverID": "nas-id"}, "env": {"control_host": "SELF"}}},
              "tunnels": {"nas-id": {"errno": 19}}})"
        << -524 << "err_tunnel_disabled";
    QTest::newRow("-512 another failure") << "nas-id" << R"({"servers": {"nas-id": {"errno": 10}}})" << -512
                                          << "err_bh_not_match";
  }
  void searchFailureShowsItsText() {
    QFETCH(QString, input);
    QFETCH(QString, config);
    QFETCH(int, code);
    QFETCH(QString, key);
    const FernlinkSettings saved = Fernlink::GetSettings();
    relayservice::RelayService relay;
    FernlinkSettings settings;
    settings.allow_plain_http = true;
    if (config == "DOWN") {
      settings.global_endpoint = settings.default_endpoint = "127.0.0.1:" + std::to_string(ClosedPort());
    } else {
      QVERIFY(relay.Start(relayservice::ServiceOptions()));
      std::string error;
      QVERIFY2(relay.LoadText(config.replace("SELF", QString::fromStdString(relay.endpoint())).toStdString(), {},
                              &error),
               error.c_str());
      settings.global_endpoint = settings.default_endpoint = relay.endpoint();
    }
    Fernlink::SetSettings(settings);
    Window window;
    QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
    ConnectionInfo info;
    info.server_name = ustring(input.replace("CLOSED", QString::number(ClosedPort())).toStdString());
    const ConnectionInfo before = info;
    ProxyInfo proxy;
    TunnelInfo tunnel;
    VersionInfo version;
    SheetAnswerer answers(&window.widget);
    answers.add(SheetAnswerer::kOk);
    const int got = testConnection(&info, &proxy, &tunnel, &version, &window.widget);
    Fernlink::SetSettings(saved);
    QCOMPARE(got, code);
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text(qPrintable(key))), qPrintable(answers.answered[0]));
    QVERIFY(info == before);
  }
};

LARKSPAN_QT_WIDGETS_TEST(WizardRouteProbe);

#include "wizard-server-calls_test.moc"
