// ui-link as a user runs it: a base of the test's own, the staged engine,
// the JSON lines it prints, and its end on SIGTERM, on SIGINT and after the
// engine was killed.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest/QtTest>

#include <json/reader.h>
#include <json/value.h>

#include <csignal>
#include <unistd.h>
#include <vector>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "client/testing/engine-harness.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"

using larkspan::testing::EngineHarness;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;

namespace {

constexpr int kCeilingMs = 20000;  // guards against a hang only
constexpr char kUuid[] = "5a4b3c2d-1e0f-4a9b-8c7d-6e5f4a3b2c1d";

// One ui-link run over a base in `folder`, with a home and configuration
// folder of its own.
class UiLink {
 public:
  explicit UiLink(const std::string& folder) : base_(folder + "/base") {
    const QString home = QString::fromStdString(folder + "/home");
    QDir().mkpath(home);
    WriteFileBytes(folder + "/home/.uuid", std::string("[\"") + kUuid + "\"]\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    process_.setProcessEnvironment(env);
  }
  ~UiLink() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(kCeilingMs);
    }
  }

  void Start(const QStringList& arguments) { process_.start(LARKSPAN_UI_LINK, arguments); }
  void StartRun() {
    Start({"run", "--base", QString::fromStdString(base_), "--app", QDir::cleanPath(LARKSPAN_STAGE_DIR "/Larkspan.app")});
  }

  // The first JSON line (of all it printed) whose "event" is `event`;
  // null when the program ended or none came within the ceiling.
  Json::Value WaitForEvent(const std::string& event) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
      while (process_.canReadLine()) lines_.push_back(process_.readLine().trimmed().toStdString());
      for (const std::string& line : lines_) {
        Json::Value parsed;
        std::string error;
        std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        if (!reader->parse(line.data(), line.data() + line.size(), &parsed, &error)) continue;
        if (parsed.isObject() && parsed["event"].asString() == event) return parsed;
      }
      if (process_.state() == QProcess::NotRunning || clock.elapsed() > kCeilingMs) return Json::Value();
      process_.waitForReadyRead(200);
    }
  }
  // The exit code once it has ended; -1000 when it did not, or crashed.
  int WaitExit() {
    if (!process_.waitForFinished(kCeilingMs) || process_.exitStatus() != QProcess::NormalExit) return -1000;
    return process_.exitCode();
  }
  void Signal(int signal_number) { ::kill(static_cast<pid_t>(process_.processId()), signal_number); }
  std::string Errors() { return process_.readAllStandardError().toStdString(); }

  const std::string& base() const { return base_; }
  pid_t EnginePid() const { return static_cast<pid_t>(std::atoll(ReadFileBytes(base_ + "/daemon.pid").c_str())); }
  std::string EngineLog() const { return EngineHarness::ReadUtf16File(base_ + "/log/daemon.log"); }
  std::string Output() {
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all + process_.readAll().toStdString();
  }

 private:
  const std::string base_;
  QProcess process_;
  std::vector<std::string> lines_;
};

}  // namespace

class UiLinkTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // As larkspan-ui keeps it: under umask 000 every folder of the base is
  // the user's alone, made so or narrowed from an older release's 0777;
  // a database that another user put into the open data/db is refused and
  // the link does not start.
  void theBaseIsTheUsersAloneWhateverTheUmask_data() {
    QTest::addColumn<bool>("older_release");
    QTest::addColumn<bool>("her_database");
    QTest::newRow("a fresh base") << false << false;
    QTest::newRow("folders an older release left 0777") << true << false;
    QTest::newRow("another user's database in the open data/db") << true << true;
  }
  void theBaseIsTheUsersAloneWhateverTheUmask() {
    QFETCH(bool, older_release);
    QFETCH(bool, her_database);
    if (her_database && geteuid() != 0) QSKIP("handing a file to another user needs root");
    TempDir dir("ui-link");
    UiLink link(dir.path());
    const std::vector<std::string> folders = {"", "/data", "/data/db", "/log"};
    if (older_release) {
      for (const std::string& folder : folders) {
        QVERIFY(QDir().mkpath(QString::fromStdString(link.base() + folder)));
        QCOMPARE(::chmod((link.base() + folder).c_str(), 0777), 0);
      }
    }
    const std::string db = link.base() + "/data/db/sys.sqlite";
    if (her_database) {
      WriteFileBytes(db, "");
      QCOMPARE(::chown(db.c_str(), 65534, 65534), 0);
    }
    const mode_t old_umask = ::umask(0);
    link.StartRun();
    ::umask(old_umask);
    if (her_database) {
      QCOMPARE(link.WaitExit(), 70);
      const std::string errors = link.Errors();
      QVERIFY2(errors.find("refused the folders of " + link.base() + ": '" + db + "': owned by uid 65534") !=
                   std::string::npos,
               errors.c_str());
      QVERIFY(!QFileInfo::exists(QString::fromStdString(link.base() + "/daemon.pid")));
      return;
    }
    QVERIFY2(link.WaitForEvent("linked").isObject(), link.Output().c_str());
    for (const std::string& folder : folders) {
      struct stat st {};
      QCOMPARE(::stat((link.base() + folder).c_str(), &st), 0);
      QCOMPARE(st.st_mode & 07777, 0700u);
    }
    link.Signal(SIGTERM);
    QCOMPARE(link.WaitExit(), 0);
  }

  void runsTheLinkUntilAStopSignal_data() {
    QTest::addColumn<int>("signal_number");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
  }
  // Each line is one JSON value; the first reports no active connection
  // (nothing is registered), then the link.
  void runsTheLinkUntilAStopSignal() {
    QFETCH(int, signal_number);
    TempDir dir("ui-link");
    UiLink link(dir.path());
    link.StartRun();
    const Json::Value linked = link.WaitForEvent("linked");
    QVERIFY2(linked.isObject(), link.Output().c_str());
    QVERIFY(linked["daemon_port"].asInt() > 0);
    // The engine runs on the base's configuration, linked with the stored
    // identity; the system database is where the GUI keeps it.
    const pid_t engine = link.EnginePid();
    QVERIFY(engine > 0);
    QVERIFY(link.EngineLog().find(std::string("\"device_uuid\": \"") + kUuid + "\"") != std::string::npos);
    struct stat st {};
    QCOMPARE(stat((link.base() + "/data/config/client.conf").c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    QVERIFY(QFileInfo::exists(QString::fromStdString(link.base() + "/data/db/sys.sqlite")));
    const Json::Value status = link.WaitForEvent("system_status");
    QCOMPARE(status["status"].asInt(), 5);

    link.Signal(signal_number);
    const Json::Value stopped = link.WaitForEvent("stopped");
    QVERIFY2(stopped.isObject(), link.Output().c_str());
    QCOMPARE(stopped["exit_code"].asInt(), 0);
    QCOMPARE(link.WaitExit(), 0);
    QVERIFY(link.EngineLog().find("\"action\": \"stop\"") != std::string::npos);
    QVERIFY(!QFileInfo::exists(QString::fromStdString(link.base() + "/daemon.pid")));
  }

  void aKilledEngineEndsTheLinkAsACrash() {
    TempDir dir("ui-link-kill");
    UiLink link(dir.path());
    link.StartRun();
    QVERIFY2(link.WaitForEvent("linked").isObject(), link.Output().c_str());
    QCOMPARE(::kill(link.EnginePid(), SIGKILL), 0);
    QVERIFY2(link.WaitForEvent("crash").isObject(), link.Output().c_str());
    const Json::Value stopped = link.WaitForEvent("stopped");
    QCOMPARE(stopped["exit_code"].asInt(), -1);
    QCOMPARE(link.WaitExit(), 1);
  }

  // A link killed outright takes its engine along: the next run is not
  // refused by an engine left holding the pid file.
  void aLinkKilledOutrightLeavesNoEngineBehind() {
    TempDir dir("ui-link-kill9");
    const pid_t engine = [&] {
      UiLink first(dir.path());
      first.StartRun();
      if (!first.WaitForEvent("linked").isObject()) return pid_t{0};
      const pid_t pid = first.EnginePid();
      first.Signal(SIGKILL);
      (void)first.WaitExit();
      return pid;
    }();
    QVERIFY(engine > 0);
    QTRY_VERIFY_WITH_TIMEOUT(::kill(engine, 0) != 0, kCeilingMs);

    UiLink second(dir.path());
    second.StartRun();
    QVERIFY2(second.WaitForEvent("linked").isObject(), second.Output().c_str());
    second.Signal(SIGTERM);
    QCOMPARE(second.WaitExit(), 0);
  }

  void refusesBadUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("an unknown command") << QStringList{"start"};
    QTest::newRow("an unknown option") << QStringList{"run", "--port", "1"};
    QTest::newRow("an option without its value") << QStringList{"run", "--base"};
  }
  void refusesBadUsage() {
    QFETCH(QStringList, arguments);
    TempDir dir("ui-link-usage");
    UiLink link(dir.path());
    link.Start(arguments);
    QCOMPARE(link.WaitExit(), 64);
  }
};
LARKSPAN_QT_TEST(UiLinkTest);

#include "ui-link_test.moc"
