// DaemonLink against a scripted fake engine (every reply the engine never
// gives as well as those it gives), a listener of another user, and the
// real larkspan-daemon, announced to our own MessageHandler.
#include "libui/ipc.h"

#include <QObject>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <string>
#include <unistd.h>

#include "client/testing/engine-harness.h"
#include "lib/ipc.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/message-handler.h"
#include "libui/testing/listener-peers.h"

using larkspan::testing::EngineHarness;
using larkspan::testing::FakeEngine;
using larkspan::testing::ListeningAddresses;
using larkspan::testing::SignalRelay;
using larkspan::testing::TempDir;

namespace {

constexpr int kCeilingMs = 20000;  // guards against a hang only

PObject Reply(std::initializer_list<std::pair<const char*, const char*>> members) {
  PObject reply;
  for (const auto& [key, value] : members) reply[key] = value;
  return reply;
}

// The real engine, started from the staged program tree as the GUI starts
// it from its app folder, with our own listener as its GUI; the engine's
// port once it has announced itself.
class RealEngine {
 public:
  explicit RealEngine(const std::string& folder) : harness_(folder), handler_(1024, AppFolders{}) {}
  ~RealEngine() {
    if (engine_.state() != QProcess::NotRunning) {
      engine_.kill();
      engine_.waitForFinished(kCeilingMs);
    }
  }

  // Starts the listener and the engine; the announced port, or -1.
  int Start() {
    if (handler_.start() != 0) return -1;
    relay_ = std::make_unique<SignalRelay>(&handler_);
    spy_ = std::make_unique<QSignalSpy>(relay_.get(), &SignalRelay::daemonPort);
    harness_.WriteConfig("ui_port=" + std::to_string(handler_.port()) + "\n");
    const AppFolders staged = AppFoldersFrom(LARKSPAN_STAGE_DIR "/Larkspan.app/bin");
    engine_.setStandardOutputFile(QString::fromStdString(harness_.Path("engine.out")));
    engine_.setStandardErrorFile(QString::fromStdString(harness_.Path("engine.err")));
    engine_.start(staged.app + "/bin/larkspan-daemon",
                  {QString::fromStdString(harness_.conf_path()), QString::number(handler_.port())});
    if (!engine_.waitForStarted(kCeilingMs)) return -1;
    if (spy_->count() == 0 && !spy_->wait(kCeilingMs)) return -1;
    return spy_->at(0).at(0).toInt();
  }
  // The engine's exit code once it has ended by itself; -1000 otherwise.
  int WaitExit() {
    if (!engine_.waitForFinished(kCeilingMs) || engine_.exitStatus() != QProcess::NormalExit) return -1000;
    return engine_.exitCode();
  }
  EngineHarness& harness() { return harness_; }

 private:
  EngineHarness harness_;  // the configuration and the files it names
  MessageHandler handler_;
  std::unique_ptr<SignalRelay> relay_;
  std::unique_ptr<QSignalSpy> spy_;
  QProcess engine_;
};

}  // namespace

class DaemonLinkTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { DaemonLink::setTimeout(20); }

  void judgesEachReplyOfTheEngine_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<PObject>("reply");
    QTest::addColumn<bool>("reply_nothing");
    QTest::addColumn<int>("want");
    QTest::addColumn<QString>("kept_error");

    QTest::newRow("ack alone is success") << "get_status" << Reply({{"ack", "ok"}}) << false << 0 << "";
    QTest::newRow("ack with error fails and keeps the text")
        << "remove_session" << Reply({{"ack", "ok"}, {"error", "Invalid session."}}) << false << -1
        << "Invalid session.";
    QTest::newRow("error without ack fails") << "link" << Reply({{"error", "Failed to initialize members"}}) << false
                                             << -1 << "Failed to initialize members";
    QTest::newRow("an ack other than ok fails") << "pause" << Reply({{"ack", "okay"}}) << false << -1 << "";
    QTest::newRow("no ack fails") << "get_status" << Reply({{"session_list", "x"}}) << false << -1 << "";
    QTest::newRow("a close without reply fails") << "get_status" << PObject() << true << -1 << "";
    QTest::newRow("a request without action is sent like any other") << "" << Reply({{"ack", "ok"}}) << false << 0
                                                                    << "";
    QTest::newRow("stop reads no reply and succeeds once written") << "stop" << PObject() << true << 0 << "";
  }
  void judgesEachReplyOfTheEngine() {
    QFETCH(QString, action);
    QFETCH(PObject, reply);
    QFETCH(bool, reply_nothing);
    QFETCH(int, want);
    QFETCH(QString, kept_error);

    FakeEngine engine;
    QVERIFY(engine.port() > 0);
    FakeEngine::Script script;
    script.reply = reply;
    script.reply_nothing = reply_nothing;
    script.wait_for_close = action == "stop";
    engine.Serve(script);
    QCOMPARE(DaemonLink::setDaemonPort(engine.port()), 0);

    PObject request;
    if (!action.isEmpty()) request["action"] = action.toUtf8().constData();
    request["connection_id"] = uint64_t{0};
    PObject answer;
    answer["prepared"] = "by the caller";
    QCOMPARE(DaemonLink::sendCommand(request, answer), want);
    engine.Finish();

    QVERIFY(engine.received());
    QCOMPARE(QString::fromStdString(engine.request()["action"].asString().str()), action);
    QCOMPARE(engine.request()["connection_id"].asUInt64(), uint64_t{0});
    // The caller's reply keeps what it held and what was read.
    QCOMPARE(QString::fromStdString(answer["prepared"].asString().str()), QString("by the caller"));
    if (!reply_nothing) {
      QCOMPARE(QString::fromStdString(answer["error"].asString().str()), kept_error);
      QCOMPARE(answer.hasMember("ack"), reply.hasMember("ack"));
    } else {
      QCOMPARE(int(answer.asMap().size()), 1);
    }
    // "stop": the fake saw the request and then our end of the stream,
    // before it hung up.
    if (action == "stop") QVERIFY(engine.saw_end_of_stream());
  }

  void failsWithoutAPortOrAnEngine_data() {
    QTest::addColumn<bool>("port_zero");
    QTest::newRow("port 0: none announced yet") << true;
    QTest::newRow("a port nobody listens on") << false;
  }
  void failsWithoutAPortOrAnEngine() {
    QFETCH(bool, port_zero);
    int port = 0;
    if (!port_zero) {
      IPCListener gone;
      port = gone.prepare(0);
      gone.close();
    }
    QCOMPARE(DaemonLink::setDaemonPort(port), 0);
    QCOMPARE(DaemonLink::daemonPort(), port);
    PObject request;
    request["action"] = "get_status";
    PObject reply;
    QCOMPARE(DaemonLink::sendCommand(request, reply), -1);
    QVERIFY(reply.isNull());
  }

  void listenerOfAnotherUserGetsNoCommand() {
    LARKSPAN_QREQUIRE_PROGRAM("socat");
    LARKSPAN_QREQUIRE_PROGRAM("setpriv");
    LARKSPAN_QREQUIRE_PROGRAM("ss");
    if (geteuid() != 0) QSKIP("only root can listen as another uid");
    IPCListener probe;
    const int port = probe.prepare(0);
    probe.close();
    // nobody squats on the engine's port, as any local user could while
    // the engine is away.
    QProcess squatter;
    squatter.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "socat", "-u",
                               QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1").arg(port), "STDOUT"});
    QVERIFY(squatter.waitForStarted(kCeilingMs));
    QTRY_VERIFY_WITH_TIMEOUT(!ListeningAddresses(port).isEmpty(), kCeilingMs);

    QCOMPARE(DaemonLink::setDaemonPort(port), 0);
    PObject request;
    request["action"] = "link_connection";
    request["session"] = "secret-session-id";
    PObject reply;
    QCOMPARE(DaemonLink::sendCommand(request, reply), -1);
    squatter.terminate();
    QVERIFY(squatter.waitForFinished(kCeilingMs));
    QVERIFY(!squatter.readAllStandardOutput().contains("secret-session-id"));
  }

  void stagedTreeGivesTheFoldersOfAnInstallation() {
    const AppFolders folders = AppFoldersFrom(LARKSPAN_STAGE_DIR "/Larkspan.app/bin");
    QCOMPARE(folders.base, QDir::cleanPath(LARKSPAN_STAGE_DIR));
    QCOMPARE(folders.data, QDir::cleanPath(LARKSPAN_STAGE_DIR "/data"));
    QCOMPARE(folders.app, QDir::cleanPath(LARKSPAN_STAGE_DIR "/Larkspan.app"));
    QVERIFY(QFileInfo(folders.app + "/bin/larkspan-daemon").isExecutable());
    QVERIFY(QFileInfo(folders.app + "/log_template/syncfolder_c.debug").isFile());
    QVERIFY(QFileInfo(folders.app + "/conf/filter").isFile());
    QVERIFY(QFileInfo(folders.app + "/conf/filter-v4150").isFile());
    // A trailing slash and dot segments change nothing.
    const AppFolders same = AppFoldersFrom(LARKSPAN_STAGE_DIR "/Larkspan.app/./bin/");
    QCOMPARE(same.base, folders.base);
  }

  void realEngineAnnouncesItselfAndAnswersGetStatus() {
    LARKSPAN_QREQUIRE_PROGRAM("ss");
    TempDir dir("daemon-link");
    RealEngine engine(dir.path());
    const int port = engine.Start();
    QVERIFY2(port > 0, engine.harness().Read("engine.err").c_str());
    // The port announced is the one the engine listens on, loopback only.
    QCOMPARE(ListeningAddresses(port), QStringList{"127.0.0.1"});

    QCOMPARE(DaemonLink::setDaemonPort(port), 0);
    PObject request;
    request["action"] = "get_status";
    PObject reply;
    QCOMPARE(DaemonLink::sendCommand(request, reply), 0);
    // An idle engine: the three lists are there, empty (null).
    QCOMPARE(QString::fromStdString(reply["ack"].asString().str()), QString("ok"));
    QVERIFY(reply.hasMember("session_list") && reply.hasMember("connection_list") && reply.hasMember("worker_list"));

    // A failed command (no "link" yet): the engine's own error text comes
    // back beside its "ack".
    PObject remove;
    remove["action"] = "remove_session";
    remove["session_id"] = uint64_t{12345};
    PObject failed;
    QCOMPARE(DaemonLink::sendCommand(remove, failed), -1);
    QVERIFY(!failed["error"].asString().empty());
    QCOMPARE(QString::fromStdString(failed["ack"].asString().str()), QString("ok"));
  }

  void stopEndsTheRealEngine() {
    TempDir dir("daemon-link-stop");
    RealEngine engine(dir.path());
    const int port = engine.Start();
    QVERIFY2(port > 0, engine.harness().Read("engine.err").c_str());
    QVERIFY(QFile::exists(QString::fromStdString(engine.harness().pid_path())));

    QCOMPARE(DaemonLink::setDaemonPort(port), 0);
    PObject stop;
    stop["action"] = "stop";
    PObject reply;
    reply["untouched"] = "yes";
    QCOMPARE(DaemonLink::sendCommand(stop, reply), 0);
    QCOMPARE(int(reply.asMap().size()), 1);
    QCOMPARE(engine.WaitExit(), 0);
    QVERIFY(!QFile::exists(QString::fromStdString(engine.harness().pid_path())));
  }
};
LARKSPAN_QT_TEST(DaemonLinkTest);

#include "ipc_test.moc"
