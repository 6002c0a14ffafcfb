// The update check against a stand-in updater (testing/updater-standin.cpp)
// placed where the real one is installed, in a program tree of the test's
// own: what each run was given (its arguments, its environment and what
// /proc shows of its command line to anyone), when runs come and what
// their ends bring. The stored versions and the proxy come from a real
// system database; the log is read back.
#include "libui/auto-update-checker.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <filesystem>
#include <memory>
#include <string>

#include "gui-data/system-db.h"
#include "lib/connection-info.h"
#include "lib/log.h"
#include "lib/platform/system-info.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/system-setting.h"

#ifndef LARKSPAN_UPDATER_STANDIN
#error "the test needs the stand-in updater"
#endif

using larkspan::testing::TempDir;

namespace {

constexpr int kCeilingMs = 20000;

QString Q(const std::string& s) { return QString::fromStdString(s); }

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// NUL-ended items of a record file.
QStringList Items(const QByteArray& bytes) {
  QStringList items;
  for (const QByteArray& item : bytes.split('\0')) items << QString::fromUtf8(item);
  if (!items.isEmpty() && items.last().isEmpty()) items.removeLast();
  return items;
}

// The log file (UTF-16LE) as text.
QString LogText(const QString& path) {
  const QByteArray bytes = ReadAll(path);
  QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}

}  // namespace

class AutoUpdateCheckerTest : public QObject {
  Q_OBJECT

  // The program tree: root/Larkspan.app/bin/larkspan-updater is the
  // stand-in; root/install the installation folder (no INFO file).
  QString root() const { return Q(dir_->path()); }
  QString record() const { return root() + "/record"; }
  QString runFile(int run, const char* kind) const {
    return record() + "/run-" + QString::number(run) + "." + kind;
  }
  bool ranAtLeast(int runs) const { return QFile::exists(runFile(runs, "pid")); }
  int runs() const {
    int n = 0;
    while (QFile::exists(record() + "/run-" + QString::number(n + 1))) ++n;
    return n;
  }
  QStringList args(int run) const { return Items(ReadAll(runFile(run, "args"))); }
  QStringList env(int run) const { return Items(ReadAll(runFile(run, "env"))); }
  pid_t pidOf(int run) const { return static_cast<pid_t>(ReadAll(runFile(run, "pid")).toInt()); }
  void setExitCodes(const QByteArray& codes) const {
    QFile file(record() + "/exit-codes");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(codes);
  }
  void hold(bool on) const {
    if (on) {
      QFile file(record() + "/hold");
      QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
      QVERIFY(QFile::remove(record() + "/hold"));
    }
  }

  AutoUpdateChecker::Options options(int first_check_ms = 600000, int daily_ms = 600000,
                                     int retry_ms = 600000) const {
    AutoUpdateChecker::Options o;
    o.folders = AppFoldersFrom(root() + "/Larkspan.app/bin");
    o.install_folder = root() + "/install";
    o.first_check_ms = first_check_ms;
    o.daily_ms = daily_ms;
    o.retry_ms = retry_ms;
    return o;
  }

  void storeConnection(int package_version) {
    ConnectionInfo info;
    info.server_name = ustring("127.0.0.1:" + std::to_string(5000 + stored_));
    info.server_ip = ustring("127.0.0.1");
    info.server_port = 5000 + stored_;
    info.username = ustring("user");
    ++stored_;
    QCOMPARE(SystemDB::setConnectionEntry(info, ProxyInfo(), TunnelInfo()), 0);
    VersionInfo version;
    version.build_number = package_version;
    QCOMPARE(SystemDB::setPackageVersion(info.conn_id, version), 0);
  }

  // Everything before the server versions, as the fixture's tree gives it.
  QStringList head() const {
    return {"--root-path",      root() + "/install",
            "--portable-path",  root(),
            "--identify",       "LarkspanBackup",
            "--os",             "linux",
            "--arch",           Q(platform::MachineArchitecture()),
            "--osversion",      Q(platform::OsVersion()),
            "--installer",      "portable",
            "--client-version", "4421"};
  }

  // The waits of the timer cases: long enough for a wrong run to show.
  static void settle(int ms) { QTest::qWait(ms); }

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<TempDir>("auto-update");
    QVERIFY(QDir().mkpath(root() + "/Larkspan.app/bin"));
    QVERIFY(QDir().mkpath(root() + "/install"));
    QVERIFY(QDir().mkpath(root() + "/data/db"));
    QVERIFY(QDir().mkpath(record()));
    std::error_code ec;
    const std::string updater = dir_->path("Larkspan.app/bin/larkspan-updater");
    std::filesystem::create_hard_link(LARKSPAN_UPDATER_STANDIN, updater, ec);
    if (ec) std::filesystem::copy_file(LARKSPAN_UPDATER_STANDIN, updater);
    qputenv("LARKSPAN_STANDIN_RECORD", record().toUtf8());
    // One the parent happens to have must not reach the updater.
    qputenv(AutoUpdateChecker::kProxyPasswordVariable, "inherited-password");
    {
      QFile levels(root() + "/levels.conf");
      QVERIFY(levels.open(QIODevice::WriteOnly));
      levels.write("auto_updater = 7\nsystem_db_debug = 7\nsystem_setting_debug = 7\n");
    }
    QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring((root() + "/ui.log").toStdString()),
                                ustring((root() + "/levels.conf").toStdString())),
             0);
    QCOMPARE(SystemDB::initialize(ustring((root() + "/data/db/sys.sqlite").toStdString())), 0);
  }

  void cleanup() {
    if (QFile::exists(record() + "/hold")) QFile::remove(record() + "/hold");
    SystemDB::deinitialize();
    Logger::Destroy();
    dir_.reset();
    stored_ = 0;
  }

  // The whole command line, in its order, for the stored versions and a
  // wizard's request.
  void commandLine_data() {
    QTest::addColumn<QList<int>>("stored");
    QTest::addColumn<int>("wizard");  // 0: a daily run
    QTest::addColumn<QStringList>("tail");
    QTest::newRow("two stored versions go ascending") << QList<int>{4200, 3500} << 0
                                                      << QStringList{"--server-version", "3500", "--server-version",
                                                                     "4200"};
    QTest::newRow("the wizard's version alone, the dialog last")
        << QList<int>{} << 4421 << QStringList{"--server-version", "4421", "--show-dialog"};
    QTest::newRow("the wizard's version after the stored ones, unsorted")
        << QList<int>{4200, 3300} << 4100
        << QStringList{"--server-version", "3300", "--server-version", "4200", "--server-version", "4100",
                       "--show-dialog"};
    QTest::newRow("a server never reached stores 0 and is left out")
        << QList<int>{0, 3900} << 0 << QStringList{"--server-version", "3900"};
    QTest::newRow("equal versions are both passed")
        << QList<int>{3500, 3500} << 0 << QStringList{"--server-version", "3500", "--server-version", "3500"};
  }
  void commandLine() {
    QFETCH(QList<int>, stored);
    QFETCH(int, wizard);
    QFETCH(QStringList, tail);
    for (int version : stored) storeConnection(version);
    AutoUpdateChecker checker(options());
    if (wizard != 0) {
      checker.slotUpgradeClient_StartFromWizard(wizard);
    } else {
      checker.slotPackageUpdate_StartFromClientManager();
    }
    QTRY_VERIFY_WITH_TIMEOUT(ranAtLeast(1), kCeilingMs);
    QCOMPARE(args(1), head() + tail);
    QTRY_VERIFY_WITH_TIMEOUT(!checker.isRunning(), kCeilingMs);
    QCOMPARE(runs(), 1);
  }

  // Off, the proxy adds nothing, whatever it holds, and the environment
  // carries no password; on, all four options come, even empty, and the
  // password is in the environment only.
  void proxy_data() {
    QTest::addColumn<bool>("use_proxy");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("switched off") << false << "alice" << "S3cret pass" << QStringList{};
    QTest::newRow("on with an account")
        << true << "alice" << "S3cret pass"
        << QStringList{"--proxy-server", "127.0.0.1", "--proxy-port", "3128", "--proxy-username", "alice",
                       "--proxy-password", ""};
    QTest::newRow("on without an account")
        << true << "" << ""
        << QStringList{"--proxy-server", "127.0.0.1", "--proxy-port", "3128", "--proxy-username", "",
                       "--proxy-password", ""};
  }
  void proxy() {
    QFETCH(bool, use_proxy);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QStringList, options);
    storeConnection(4300);
    ProxyInfo p;
    p.use_proxy = use_proxy;
    p.proxy_ip = "127.0.0.1";
    p.proxy_port = 3128;
    p.user_name = user.toStdString();
    p.password = password.toStdString();
    SystemSetting::setProxyInfo(p);
    AutoUpdateChecker checker(this->options());
    checker.slotUpgradeClient_StartFromWizard(4421);
    QTRY_VERIFY_WITH_TIMEOUT(ranAtLeast(1), kCeilingMs);
    const QStringList want =
        head() + QStringList{"--server-version", "4300", "--server-version", "4421"} + options + QStringList{"--show-dialog"};
    QCOMPARE(args(1), want);
    const QStringList passwords = env(1).filter(QRegularExpression("^LARKSPAN_PROXY_PASSWORD="));
    if (use_proxy) {
      QCOMPARE(passwords, QStringList{"LARKSPAN_PROXY_PASSWORD=" + password});
    } else {
      QCOMPARE(passwords, QStringList{});
    }
    QTRY_VERIFY_WITH_TIMEOUT(!checker.isRunning(), kCeilingMs);
  }

  // While the updater runs, what any local user may read of it
  // (/proc/PID/cmdline) holds no password; its environment, readable only
  // by its own user, does. The log holds neither the password nor the
  // command line.
  void thePasswordIsNeitherOnTheCommandLineNorInTheLog() {
    const QByteArray kPassword = "Pr0xy-S3cret";
    storeConnection(4300);
    ProxyInfo p;
    p.use_proxy = true;
    p.proxy_ip = "127.0.0.1";
    p.proxy_port = 8080;
    p.user_name = "bob";
    p.password = kPassword.toStdString();
    SystemSetting::setProxyInfo(p);
    hold(true);
    AutoUpdateChecker checker(options());
    checker.slotPackageUpdate_StartFromClientManager();
    QTRY_VERIFY_WITH_TIMEOUT(ranAtLeast(1), kCeilingMs);
    const QString proc = "/proc/" + QString::number(pidOf(1));
    const QByteArray cmdline = ReadAll(proc + "/cmdline");
    QVERIFY(cmdline.contains("--proxy-password"));
    QVERIFY2(!cmdline.contains(kPassword), cmdline.constData());
    QCOMPARE(ReadAll(runFile(1, "cmdline")), cmdline);
    QVERIFY(ReadAll(proc + "/environ").contains("LARKSPAN_PROXY_PASSWORD=" + kPassword + '\0'));
    hold(false);
    QTRY_VERIFY_WITH_TIMEOUT(!checker.isRunning(), kCeilingMs);
    const QString log = LogText(root() + "/ui.log");
    QVERIFY(log.contains("Start auto updater."));
    QVERIFY2(!log.contains(QString::fromUtf8(kPassword)), qPrintable(log));
    QVERIFY2(!log.contains("--proxy-server") && !log.contains("--root-path"), qPrintable(log));
  }

  // What an end brings: another run after the retry delay for each 32 of
  // a daily run; for the wizard, every non-zero code and no retry.
  void ends_data() {
    QTest::addColumn<bool>("for_wizard");
    QTest::addColumn<QByteArray>("codes");
    QTest::addColumn<int>("want_runs");
    QTest::addColumn<QList<int>>("want_signals");
    QTest::newRow("32 after a daily run: one more run") << false << QByteArray("32 0") << 2 << QList<int>{};
    QTest::newRow("each 32 gets its own retry") << false << QByteArray("32 32 0") << 3 << QList<int>{};
    QTest::newRow("another failure of a daily run: nothing") << false << QByteArray("5") << 1 << QList<int>{};
    QTest::newRow("32 after the wizard's run: reported, no retry")
        << true << QByteArray("32 0") << 1 << QList<int>{32};
    QTest::newRow("a failure of the wizard's run is reported") << true << QByteArray("7") << 1 << QList<int>{7};
    QTest::newRow("success of the wizard's run: nothing") << true << QByteArray("0") << 1 << QList<int>{};
  }
  void ends() {
    QFETCH(bool, for_wizard);
    QFETCH(QByteArray, codes);
    QFETCH(int, want_runs);
    QFETCH(QList<int>, want_signals);
    storeConnection(4300);
    setExitCodes(codes);
    constexpr int kRetryMs = 100;
    AutoUpdateChecker checker(options(600000, 600000, kRetryMs));
    QSignalSpy failed(&checker, &AutoUpdateChecker::sigUpgradeClientFailed_StartToWizard);
    if (for_wizard) {
      checker.slotUpgradeClient_StartFromWizard(4421);
    } else {
      checker.slotLaunchAutoUpdater_StartFromTimer();
    }
    QTRY_VERIFY_WITH_TIMEOUT(ranAtLeast(want_runs) && !checker.isRunning(), kCeilingMs);
    // Ten retry delays more: a run too many would have come.
    settle(10 * kRetryMs);
    QVERIFY(!checker.isRunning());
    QCOMPARE(runs(), want_runs);
    QList<int> signalled;
    for (const QList<QVariant>& s : failed) signalled << s.at(0).toInt();
    QCOMPARE(signalled, want_signals);
  }

  // A request while the updater runs is ignored, the wizard's too: no
  // second run, and the end of the daily run is not reported to it.
  void aRequestWhileItRunsIsIgnored() {
    storeConnection(4300);
    setExitCodes("9");
    hold(true);
    AutoUpdateChecker checker(options());
    QSignalSpy failed(&checker, &AutoUpdateChecker::sigUpgradeClientFailed_StartToWizard);
    checker.slotLaunchAutoUpdater_StartFromTimer();
    QTRY_VERIFY_WITH_TIMEOUT(ranAtLeast(1), kCeilingMs);
    QVERIFY(checker.isRunning());
    checker.slotUpgradeClient_StartFromWizard(4421);
    checker.slotPackageUpdate_StartFromClientManager();
    checker.slotLaunchAutoUpdater_StartFromTimer();
    hold(false);
    QTRY_VERIFY_WITH_TIMEOUT(!checker.isRunning(), kCeilingMs);
    QCOMPARE(runs(), 1);
    QVERIFY(!args(1).contains("--show-dialog"));
    QCOMPARE(failed.count(), 0);
  }

  // Nothing to ask about: no run, a DEBUG line.
  void noServerVersionStartsNothing() {
    storeConnection(0);
    AutoUpdateChecker checker(options());
    checker.slotPackageUpdate_StartFromClientManager();
    checker.slotUpgradeClient_StartFromWizard(0);
    QVERIFY(!checker.isRunning());
    QCOMPARE(runs(), 0);
    QCOMPARE(LogText(root() + "/ui.log").count("Empty server list, skip update check."), 2);
  }

  // A database that cannot be read counts as no stored version.
  void anUnreadableDatabaseLeavesTheWizardsVersionAlone() {
    SystemDB::deinitialize();
    AutoUpdateChecker checker(options());
    checker.slotUpgradeClient_StartFromWizard(4421);
    QTRY_VERIFY_WITH_TIMEOUT(ranAtLeast(1), kCeilingMs);
    const QStringList want = head() + QStringList{"--server-version", "4421", "--show-dialog"};
    QCOMPARE(args(1), want);
    QVERIFY(LogText(root() + "/ui.log").contains("Failed to get package version list."));
  }

  // No updater program: logged; the wizard learns that none came.
  void anUpdaterThatCannotStartIsReportedToTheWizardOnly() {
    QVERIFY(QFile::remove(root() + "/Larkspan.app/bin/larkspan-updater"));
    storeConnection(4300);
    AutoUpdateChecker checker(options());
    QSignalSpy failed(&checker, &AutoUpdateChecker::sigUpgradeClientFailed_StartToWizard);
    checker.slotPackageUpdate_StartFromClientManager();
    QCOMPARE(failed.count(), 0);
    checker.slotUpgradeClient_StartFromWizard(4421);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toInt(), AutoUpdateChecker::kNotStarted);
    QCOMPARE(LogText(root() + "/ui.log").count("Failed to start auto updater."), 2);
    QVERIFY(!checker.isRunning());
  }

  // start: the first run after the first delay, then one a day (here a
  // short one) after each end; stop ends the timers and a running updater,
  // whose end brings nothing.
  void timersRunTheUpdaterUntilStop() {
    storeConnection(4300);
    AutoUpdateChecker checker(options(/*first_check_ms=*/50, /*daily_ms=*/200, /*retry_ms=*/100));
    QSignalSpy failed(&checker, &AutoUpdateChecker::sigUpgradeClientFailed_StartToWizard);
    checker.start();
    QTRY_VERIFY_WITH_TIMEOUT(ranAtLeast(2), kCeilingMs);
    hold(true);
    // The run that is held (one under way may still end by itself).
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(runFile(runs(), "held")) && ranAtLeast(runs()), kCeilingMs);
    const int held = runs();
    QVERIFY(checker.isRunning());
    const pid_t running = pidOf(held);
    checker.stop();
    QVERIFY(!checker.isRunning());
    QCOMPARE(::kill(running, 0), -1);
    hold(false);
    settle(1000);
    QCOMPARE(runs(), held);
    QCOMPARE(failed.count(), 0);
  }

  // The kind of installation comes from the INFO file of the installation
  // folder.
  void installationKind_data() {
    QTest::addColumn<QByteArray>("info");  // "" no file, "/" a folder in its place
    QTest::addColumn<QString>("kind");
    QTest::newRow("no INFO file") << QByteArray() << "portable";
    QTest::newRow("the installer of the package") << QByteArray("[Package]\ninstaller=msi\n") << "msi";
    QTest::newRow("no installer key") << QByteArray("[Package]\nversion=4.2.8\n") << "unknown";
    QTest::newRow("unreadable: a folder in its place") << QByteArray("/") << "unknown";
  }
  void installationKind() {
    QFETCH(QByteArray, info);
    QFETCH(QString, kind);
    const QString folder = root() + "/install";
    if (info == "/") {
      QVERIFY(QDir().mkpath(folder + "/INFO"));
    } else if (!info.isEmpty()) {
      QFile file(folder + "/INFO");
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(info);
    }
    QCOMPARE(AutoUpdateChecker::installationKind(folder), kind);
  }

 private:
  std::unique_ptr<TempDir> dir_;
  int stored_ = 0;
};

LARKSPAN_QT_TEST(AutoUpdateCheckerTest);

#include "auto-update-checker_test.moc"
