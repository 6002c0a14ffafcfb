// ui-link add-server and add-task as a user runs them, then ui-link run
// backing the stored task up: the stand-in NAS over TLS on loopback, its
// certificate trusted through the user's CA folder, the staged engine, and
// nas-client reading what reached the stand-in.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest/QtTest>

#include <csignal>
#include <memory>
#include <string>

#include "client/testing/engine-e2e.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"

using larkspan::testing::EngineE2E;
using larkspan::testing::EngineHarness;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;

namespace {

constexpr int kCeilingMs = 120000;  // a first backup on a slow machine; guards against a hang only

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The code stays -1 when the program did not start, ran past the ceiling or crashed, so such a run
// cannot pass for an exit code the tests expect.
struct Result {
  int code = -1;
  QByteArray out;
  QByteArray err;
};

}  // namespace

// Runs the built ui-link as a separate process for each command, so that options, standard input,
// exit codes and the files left in the base are checked as a caller meets them. init() gives every
// test function a new temporary folder, server, home and base, which is why the ids in the first
// test start at 1.
class StoredConfigTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<TempDir>("ui-link-stored");
    nas_ = std::make_unique<EngineE2E>(dir_->path("nas-side"));
    QVERIFY(nas_->StartNas());
    home_ = Q(dir_->path("home"));
    // This folder lies under the home that Environment() hands to the program. PrepareBase exports
    // the CA bundle from the user's folder, so the copy has to be in place before the first
    // command runs.
    const QString ca = home_ + "/.config/LarkspanBackup/certificates/CA";
    QVERIFY(QDir().mkpath(ca));
    QVERIFY(QFile::copy(Q(nas_->nas_data() + "/cert.pem"), ca + "/standin.pem"));
    base_ = Q(dir_->path("base"));
  }
  void cleanup() {
    // The server goes first because its data lies inside the temporary folder.
    nas_.reset();
    dir_.reset();
  }

  // A server signed in with the password from standard input and a task
  // stored as the wizard stores them reach "uptodate" under ui-link run,
  // and a saved file reaches the stand-in; the password is stored nowhere.
  void aStoredServerAndTaskAreBackedUp() {
    const QString folder = Q(dir_->path("local/docs"));
    QVERIFY(QDir().mkpath(folder));
    const Result server = UiLink({"add-server", "--base", base_, "--host", "127.0.0.1", "--port",
                                  QString::number(nas_->nas_port()), "--user", EngineE2E::kUser},
                                 QByteArray::fromStdString(nas_->password() + "\n"));
    QVERIFY2(server.code == 0, server.err.constData());
    QCOMPARE(server.out.trimmed(), QByteArray("{\"connection_id\":1}"));
    const Result task = UiLink({"add-task", "--base", base_, "--connection", "1", "--folder", folder});
    QVERIFY2(task.code == 0, task.err.constData());
    QCOMPARE(task.out.trimmed(), QByteArray("{\"session_id\":1}"));
    const std::string sys = ReadFileBytes((base_ + "/data/db/sys.sqlite").toStdString());
    // An empty read would let the search below succeed without having looked at anything.
    QVERIFY(!sys.empty());
    QVERIFY2(sys.find(nas_->password()) == std::string::npos, "the password was stored");

    // The same folder, or one inside it, is refused for a second task.
    QVERIFY(QDir().mkpath(folder + "/inner"));
    // AddTask checks the local folder before the remote path, so the nested folder is what gets
    // refused here. The code 1 is kExitCrash, distinct from 64 for bad arguments and 70 for a base
    // that cannot be prepared.
    const Result nested = UiLink({"add-task", "--base", base_, "--connection", "1", "--folder", folder + "/inner",
                                  "--remote", "/other"});
    QCOMPARE(nested.code, 1);

    QProcess run;
    run.setProcessEnvironment(Environment());
    run.start(LARKSPAN_UI_LINK, {"run", "--base", base_, "--app", QDir::cleanPath(LARKSPAN_STAGE_DIR "/Larkspan.app")});
    QVERIFY(run.waitForStarted(kCeilingMs));
    QVERIFY2(WaitForLine(&run, "\"status\":\"uptodate\""), run.readAllStandardError().constData());
    // Written only after the link has reported "uptodate", so its arrival shows that the running
    // engine picks up a later change, not just what the first backup found.
    QFile saved(folder + "/saved.txt");
    QVERIFY(saved.open(QIODevice::WriteOnly));
    QVERIFY(saved.write("saved by the user") > 0);
    saved.close();
    QElapsedTimer waited;
    waited.start();
    while (!Versions("/saved.txt").contains("saved.txt") && waited.elapsed() < kCeilingMs) QTest::qWait(200);
    // Asked once more because the loop also ends when the time is up.
    QVERIFY(Versions("/saved.txt").contains("saved.txt"));
    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    // SIGTERM leads to quitDaemon, the end of the manager's thread and then 0 from RunLink; a
    // crash reported on the way would give 1.
    QVERIFY(run.waitForFinished(kCeilingMs));
    QCOMPARE(run.exitCode(), 0);
  }

  // A wrong password: refused, nothing stored.
  void aWrongPasswordStoresNothing() {
    const Result server = UiLink({"add-server", "--base", base_, "--host", "127.0.0.1", "--port",
                                  QString::number(nas_->nas_port()), "--user", EngineE2E::kUser},
                                 "not the password\n");
    QCOMPARE(server.code, 1);
    // Connection 1 is the id a successful sign-in gets in a new base. Its lookup fails, which
    // shows that no row was left.
    const Result task = UiLink({"add-task", "--base", base_, "--connection", "1", "--folder", Q(dir_->path("x"))});
    QCOMPARE(task.code, 1);
  }

  // Each row breaks one rule while its other arguments would pass: 70000 is above 65535,
  // --password is not among the wanted names, "x" is not a number and 3 is above the highest
  // direction, 2.
  void badArgumentsAreRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no host") << QStringList{"add-server", "--user", "demo"};
    QTest::newRow("a port out of range") << QStringList{"add-server", "--host", "h", "--user", "u", "--port", "70000"};
    QTest::newRow("a password argument") << QStringList{"add-server", "--host", "h", "--user", "u", "--password", "x"};
    QTest::newRow("no folder") << QStringList{"add-task", "--connection", "1"};
    QTest::newRow("a connection that is no number") << QStringList{"add-task", "--connection", "x", "--folder", "/"};
    QTest::newRow("a direction out of range")
        << QStringList{"add-task", "--connection", "1", "--folder", "/", "--direction", "3"};
  }
  void badArgumentsAreRefused() {
    QFETCH(QStringList, arguments);
    // The rows are refused while parsing, before PrepareBase creates anything in the base.
    QCOMPARE(UiLink(arguments + QStringList{"--base", base_}).code, 64);
  }

 private:
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home_);
    env.insert("XDG_CONFIG_HOME", home_ + "/.config");
    // ReadPassword prefers this variable to standard input, so an inherited value would replace
    // the password a test writes.
    env.remove("LARKSPAN_PASSWORD");
    return env;
  }

  Result UiLink(const QStringList& arguments, const QByteArray& input = {}) const {
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(LARKSPAN_UI_LINK, arguments);
    Result r;
    if (!p.waitForStarted(kCeilingMs)) return r;
    p.write(input);
    // Ends the program's standard input, so that a read for the password returns even when `input`
    // is empty.
    p.closeWriteChannel();
    if (!p.waitForFinished(kCeilingMs)) {
      p.kill();
      p.waitForFinished();
      return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
  }

  static bool WaitForLine(QProcess* process, const char* part) {
    QElapsedTimer waited;
    waited.start();
    QByteArray seen;
    while (waited.elapsed() < kCeilingMs && process->state() != QProcess::NotRunning) {
      process->waitForReadyRead(200);
      // Gathered over all reads, because a line can arrive in two pieces and neither alone would
      // contain `part`.
      seen += process->readAllStandardOutput();
      if (seen.contains(part)) return true;
    }
    return false;
  }

  QString Versions(const std::string& path) const {
    QProcess p;
    p.start(Q(EngineHarness::Program("nas-client")),
            {"--host", "127.0.0.1", "--port", QString::number(nas_->nas_port()), "--user", EngineE2E::kUser, "--ca",
             Q(nas_->nas_data() + "/cert.pem"), "versions", Q(path)});
    p.waitForStarted(kCeilingMs);
    p.write(QByteArray::fromStdString(nas_->password() + "\n"));
    p.closeWriteChannel();
    p.waitForFinished(kCeilingMs);
    // A failed call gives an empty string, which the polling loop takes as "not there yet" and
    // tries again.
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
  }

  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<EngineE2E> nas_;
  QString home_;
  QString base_;
};

LARKSPAN_QT_TEST(StoredConfigTest);
#include "stored-config_test.moc"
