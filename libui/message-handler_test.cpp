// The GUI's notification listener against real senders: the engine's own
// record builders, raw sockets, socat under another uid, a silent peer.
#include "libui/message-handler.h"

#include <QObject>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "client/core/ui-ipc.h"
#include "client/testing/engine-harness.h"
#include "filter/filter.h"
#include "lib/ipc.h"
#include "lib/protocol/memory-stream-io.h"
#include "lib/protocol/stream.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/testing/listener-peers.h"

using larkspan::testing::ConnectionsInState;
using larkspan::testing::EngineHarness;
using larkspan::testing::ListeningAddresses;
using larkspan::testing::SendToListener;
using larkspan::testing::SignalRelay;
using larkspan::testing::TempDir;

namespace {

constexpr int kCeilingMs = 20000;  // guards against a hang only

PObject Marker() {
  PObject marker;
  marker["notify"] = "noop_file";
  marker["path"] = "/marker";
  return marker;
}

bool IsMarker(const PObject& message) { return message["path"].asString() == ustring("/marker"); }

// Sends the marker and waits until the relay has passed it on: every
// message accepted before it has then been routed.
bool SendMarkerAndWait(int port, QSignalSpy& notify_spy) {
  if (SendToListener(port, Marker()) != 0) return false;
  for (int waited = 0; waited < kCeilingMs; waited += 50) {
    for (const QList<QVariant>& call : notify_spy) {
      if (IsMarker(call.at(0).value<PObject>())) return true;
    }
    notify_spy.wait(50);
  }
  return false;
}

// A start port of the test's own: one the kernel just handed out and took
// back. From 1024 the handler would take the lowest free port, which an
// engine of another test running beside this one may still send to.
int PrivateStartPort() {
  IPCListener probe;
  const int port = probe.prepare(0);
  probe.close();
  return port > 0 && port < 65535 ? port : 1024;
}

// The notifications of the spy other than the marker.
std::vector<PObject> NonMarkers(const QSignalSpy& notify_spy) {
  std::vector<PObject> out;
  for (const QList<QVariant>& call : notify_spy) {
    const PObject message = call.at(0).value<PObject>();
    if (!IsMarker(message)) out.push_back(message);
  }
  return out;
}

// The bytes of `message` in the value stream format, as a sender writes them.
std::string Encoded(const PObject& message) {
  MemoryStreamIO io;
  PStream stream;
  if (stream.Send(io, message) != 0) return std::string();
  return io.output();
}

// Equal values encode to equal bytes (maps keep their keys sorted).
bool SameValue(const PObject& a, const PObject& b) { return Encoded(a) == Encoded(b); }

std::vector<std::string> FolderPrefixes(const std::string& path, bool* read_ok) {
  Filter filter;
  (void)filter_init(&filter);
  *read_ok = filter_read(&filter, path.c_str()) == 0;
  std::vector<std::string> out;
  for (size_t i = 0; i < filter.Common.black_dir_prefix.used; ++i) out.emplace_back(filter.Common.black_dir_prefix.set[i]);
  filter_destroy(&filter);
  return out;
}

bool WriteFolderPrefixes(const std::string& path, const std::vector<std::string>& prefixes) {
  Filter filter;
  (void)filter_init(&filter);
  filter.Version.major = 1;
  bool ok = true;
  for (const std::string& p : prefixes) ok = ok && vt_string_set_insert(&filter.Common.black_dir_prefix, p.c_str()) == 0;
  // A rule besides the prefixes, which the edit must keep.
  ok = ok && vt_string_set_insert(&filter.File.black_ext, "tmp") == 0;
  ok = ok && filter_write(&filter, path.c_str()) == 0;
  filter_destroy(&filter);
  return ok;
}

PObject Strings(std::initializer_list<const char*> texts) {
  PObject array;
  PObject::array_type& items = array.asArray();
  for (const char* t : texts) items.emplace_back(PObject(ustring(t)));
  return array;
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<std::string>)

class MessageHandlerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void bindsTheNextFreePortOnLoopbackOnly() {
    LARKSPAN_QREQUIRE_PROGRAM("ss");
    IPCListener holder;
    const int held = holder.prepare(0);
    QVERIFY(held > 0 && held < 65535);
    MessageHandler handler(held, AppFoldersFrom(dir_.path().c_str()));
    QCOMPARE(handler.start(), 0);
    QVERIFY2(handler.port() > held, qPrintable(QString::number(handler.port())));
    QCOMPARE(ListeningAddresses(handler.port()), QStringList{"127.0.0.1"});
    handler.stop();
    QCOMPARE(ListeningAddresses(handler.port()), QStringList{});
  }

  void startTwiceKeepsTheListenerAndStopTwiceIsHarmless() {
    MessageHandler handler(PrivateStartPort(), AppFoldersFrom(dir_.path().c_str()));
    QCOMPARE(handler.start(), 0);
    const int port = handler.port();
    QCOMPARE(handler.start(), 0);
    QCOMPARE(handler.port(), port);
    handler.stop();
    handler.stop();
    QCOMPARE(handler.port(), port);
    // Nothing listens any more: a sender finds no one.
    QCOMPARE(SendToListener(port, Marker(), 2), -1);
    // A later start searches again from the port last bound.
    QCOMPARE(handler.start(), 0);
    QVERIFY(handler.port() >= port);
  }

  void startFailsWhenNoPortIsLeft() {
    // From the last port up there is nothing but that port; held by us it
    // leaves no port to bind. Another program's connection may have it as
    // its local port for a moment (and free it while the handler starts):
    // the test waits until it can hold the port itself.
    int held = IPCListener::OpenSocket(65535);
    for (int tries = 0; held < 0 && tries < 500; ++tries) {
      QTest::qWait(10);
      held = IPCListener::OpenSocket(65535);
    }
    QVERIFY2(held >= 0, "port 65535 stayed taken for 5 s");
    MessageHandler handler(65535, AppFoldersFrom(dir_.path().c_str()));
    QCOMPARE(handler.start(), -1);
    IPCListener::CloseSocket(held);
  }

  void routesEachMessageByItsKeys_data() {
    QTest::addColumn<PObject>("message");
    QTest::addColumn<QString>("raised");  // "port", "notify", "download", "reload" or "" for nothing
    QTest::addColumn<qulonglong>("value");

    PObject port;
    port["daemon_port"] = 4242;
    QTest::newRow("a port announcement") << port << "port" << qulonglong(4242);
    PObject port_and_action;
    port_and_action["daemon_port"] = 4243;
    port_and_action["action"] = "daemon_reload_session";
    port_and_action["session_id"] = uint64_t{5};
    QTest::newRow("daemon_port wins over action") << port_and_action << "port" << qulonglong(4243);

    Event event;
    event.m_type = Event::EV_MODIFY;
    event.m_path = "/docs/a.txt";
    event.m_sess_id = 7;
    QTest::newRow("the engine's recent_file record")
        << UI_IPC::BuildFileRecord("recent_file", event, 1700000000) << "notify" << qulonglong(7);
    QTest::newRow("the engine's task error record")
        << UI_IPC::BuildSessionErrorRecord(3, 7, -17) << "notify" << qulonglong(7);
    QTest::newRow("the engine's connection error record")
        << UI_IPC::BuildConnectionErrorRecord(3, 0, -24) << "notify" << qulonglong(3);

    PObject list_version;
    list_version["action"] = "list_version";
    QTest::newRow("list_version goes to the download manager") << list_version << "download" << qulonglong(0);
    PObject share_link;
    share_link["action"] = "share_link";
    QTest::newRow("share_link goes to the download manager") << share_link << "download" << qulonglong(0);

    PObject reload;
    reload["action"] = "daemon_reload_session";
    reload["session_id"] = uint64_t{0x8000000000000005ull};
    QTest::newRow("a reload with a 64-bit session id") << reload << "reload" << qulonglong(0x8000000000000005ull);
    PObject reload_without_id;
    reload_without_id["action"] = "daemon_reload_session";
    QTest::newRow("a reload without session_id raises nothing") << reload_without_id << "" << qulonglong(0);
    PObject terminate;
    terminate["action"] = "connection_terminate";
    QTest::newRow("connection_terminate raises nothing") << terminate << "" << qulonglong(0);
    PObject unknown;
    unknown["action"] = "format_disk";
    unknown["session_id"] = uint64_t{7};
    QTest::newRow("an unknown action raises nothing") << unknown << "" << qulonglong(0);
  }
  void routesEachMessageByItsKeys() {
    QFETCH(PObject, message);
    QFETCH(QString, raised);
    QFETCH(qulonglong, value);
    MessageHandler handler(PrivateStartPort(), AppFoldersFrom(dir_.path().c_str()));
    SignalRelay relay(&handler);
    QSignalSpy port_spy(&relay, &SignalRelay::daemonPort);
    QSignalSpy notify_spy(&relay, &SignalRelay::notify);
    QSignalSpy download_spy(&relay, &SignalRelay::download);
    QSignalSpy reload_spy(&relay, &SignalRelay::reload);
    QCOMPARE(handler.start(), 0);

    QCOMPARE(SendToListener(handler.port(), message), 0);
    QVERIFY(SendMarkerAndWait(handler.port(), notify_spy));

    const std::vector<PObject> notifications = NonMarkers(notify_spy);
    QCOMPARE(port_spy.count(), raised == "port" ? 1 : 0);
    QCOMPARE(int(notifications.size()), raised == "notify" ? 1 : 0);
    QCOMPARE(download_spy.count(), raised == "download" ? 1 : 0);
    QCOMPARE(reload_spy.count(), raised == "reload" ? 1 : 0);
    if (raised == "port") QCOMPARE(port_spy.at(0).at(0).toInt(), int(value));
    if (raised == "reload") QCOMPARE(reload_spy.at(0).at(0).toULongLong(), value);
    if (raised == "download") QVERIFY(SameValue(download_spy.at(0).at(0).value<PObject>(), message));
    if (raised == "notify") {
      // The whole map, as the engine built it; ids and the signed error
      // type (64-bit two's complement on the wire) read back.
      QVERIFY(SameValue(notifications[0], message));
      const PObject& got = notifications[0];
      const uint64_t id = got.hasMember("session_id") ? got["session_id"].asUInt64() : got["connection_id"].asUInt64();
      QCOMPARE(qulonglong(id), value);
      if (got.hasMember("error_type")) QCOMPARE(got["error_type"].asInt32(), message["error_type"].asInt32());
    }
  }

  void readsTheSignedErrorTypeOfTheEnginesRecord() {
    const PObject record = UI_IPC::BuildSessionErrorRecord(3, 7, -17);
    QCOMPARE(record["error_type"].asInt32(), -17);
  }

  void messageFromAnotherUserRaisesNothing_data() {
    QTest::addColumn<bool>("as_other_user");
    QTest::newRow("our own user: delivered") << false;
    QTest::newRow("nobody via setpriv: refused unread") << true;
  }
  void messageFromAnotherUserRaisesNothing() {
    QFETCH(bool, as_other_user);
    LARKSPAN_QREQUIRE_PROGRAM("socat");
    if (as_other_user) {
      LARKSPAN_QREQUIRE_PROGRAM("setpriv");
      if (geteuid() != 0) QSKIP("only root can send as another uid");
    }
    MessageHandler handler(PrivateStartPort(), AppFoldersFrom(dir_.path().c_str()));
    SignalRelay relay(&handler);
    QSignalSpy notify_spy(&relay, &SignalRelay::notify);
    QCOMPARE(handler.start(), 0);

    // A forged task error: the engine manager would act on it.
    const std::string bytes = Encoded(UI_IPC::BuildSessionErrorRecord(3, 7, -17));
    QVERIFY(!bytes.empty());
    const QString bytes_path = QString::fromStdString(dir_.path("forged.bin"));
    QFile file(bytes_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
    file.close();

    QStringList args;
    QString program = "socat";
    if (as_other_user) {
      program = "setpriv";
      args << "--reuid=65534" << "--regid=65534" << "--clear-groups" << "socat";
    }
    // After its write socat half-closes and waits (up to 5 s) for the
    // listener to hang up, as the engine's sender does: a sender that has
    // gone by the accept is refused whoever it was.
    args << "-t" << "5" << "STDIO" << QStringLiteral("TCP:127.0.0.1:%1").arg(handler.port());
    QProcess socat;
    socat.setStandardInputFile(bytes_path);  // opened here, by us
    socat.start(program, args);
    QVERIFY(socat.waitForFinished(kCeilingMs));

    QVERIFY(SendMarkerAndWait(handler.port(), notify_spy));
    QCOMPARE(int(NonMarkers(notify_spy).size()), as_other_user ? 0 : 1);
  }

  void unreadableMessageIsDroppedUnanswered() {
    LARKSPAN_QREQUIRE_PROGRAM("socat");
    MessageHandler handler(PrivateStartPort(), AppFoldersFrom(dir_.path().c_str()));
    SignalRelay relay(&handler);
    QSignalSpy notify_spy(&relay, &SignalRelay::notify);
    QCOMPARE(handler.start(), 0);
    const std::string garbage = "\xff\xfe not a value \x01\x02";
    const QString path = QString::fromStdString(dir_.path("garbage.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(garbage.data(), qint64(garbage.size()));
    file.close();
    QProcess socat;
    socat.setStandardInputFile(path);
    socat.start("socat", {"-t", "5", "STDIO", QStringLiteral("TCP:127.0.0.1:%1").arg(handler.port())});
    QVERIFY(socat.waitForFinished(kCeilingMs));
    QCOMPARE(socat.readAllStandardOutput(), QByteArray());
    // The listener goes on with the next message.
    QVERIFY(SendMarkerAndWait(handler.port(), notify_spy));
    QCOMPARE(int(NonMarkers(notify_spy).size()), 0);
  }

  void silentSenderDelaysTheNextAnnouncementByTheReadTimeoutAtMost() {
    MessageHandler handler(PrivateStartPort(), AppFoldersFrom(dir_.path().c_str()));
    SignalRelay relay(&handler);
    QSignalSpy port_spy(&relay, &SignalRelay::daemonPort);
    QCOMPARE(handler.start(), 0);

    IPCSender silent;
    silent.setTimeout(30);
    QCOMPARE(silent.connect(handler.port()), 0);

    PObject announcement;
    announcement["daemon_port"] = 5001;
    const auto begin = std::chrono::steady_clock::now();
    QCOMPARE(SendToListener(handler.port(), announcement, 30), 0);
    const auto waited_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    // The bound under test is the read time-out (the channel's own is 60 s);
    // the margin above it only absorbs a loaded machine.
    QVERIFY2(waited_ms < (MessageHandler::kReadTimeoutS + 10) * 1000, qPrintable(QString::number(waited_ms)));
    qInfo("waited %lld ms", static_cast<long long>(waited_ms));
    QVERIFY(port_spy.count() == 1 || port_spy.wait(kCeilingMs));
    QCOMPARE(port_spy.at(0).at(0).toInt(), 5001);
    // The silent connection was closed by the listener: its read ends.
    PObject nothing;
    QCOMPARE(silent.recv(nothing), -1);
  }

  void realEnginesAnnouncementOutlastsALateAccept() {
    LARKSPAN_QREQUIRE_PROGRAM("ss");
    // The GUI's listener, busy elsewhere: it accepts only once the
    // engine has written its announcement and ended its side of the stream.
    IPCListener gui;
    const int ui_port = gui.prepare(0);
    QVERIFY(ui_port > 0);
    EngineHarness engine(dir_.path());
    engine.WriteConfig("ui_port=" + std::to_string(ui_port) + "\n");
    QVERIFY(engine.StartEngineWith({engine.conf_path(), std::to_string(ui_port)}));
    QTRY_VERIFY_WITH_TIMEOUT(ConnectionsInState(ui_port, "close-wait") == 1, kCeilingMs);

    // The engine still holds its end, so the owner check lets it in.
    const int fd = gui.accept();
    QVERIFY2(fd >= 0, "the announcement was refused: its sender had gone");
    IPCSender connection;
    QCOMPARE(connection.assign(fd), 0);
    connection.setTimeout(20);
    PObject announcement;
    QCOMPARE(connection.recv(announcement), 0);
    QVERIFY(announcement["daemon_port"].asInt32() > ui_port);
    connection.close();
    QVERIFY(engine.SignalEngine(SIGTERM));
    QCOMPARE(engine.WaitEngineExit(), 0);
  }

  void applyFolderFilterEditsTheTasksBlackList_data() {
    QTest::addColumn<std::vector<std::string>>("before");
    QTest::addColumn<PObject>("message");
    QTest::addColumn<std::vector<std::string>>("after");
    QTest::addColumn<bool>("reloads");

    const auto message = [](const char* action, PObject folders, bool with_id = true) {
      PObject m;
      if (with_id) m["session_id"] = uint64_t{42};
      m["action"] = action;
      m["folders"] = folders;
      return m;
    };
    QTest::newRow("filter_folders adds each folder")
        << std::vector<std::string>{"/old"} << message("filter_folders", Strings({"/a", "/b c"}))
        << std::vector<std::string>{"/old", "/a", "/b c"} << true;
    QTest::newRow("a folder already left out is not added twice")
        << std::vector<std::string>{"/a"} << message("filter_folders", Strings({"/a"}))
        << std::vector<std::string>{"/a"} << true;
    QTest::newRow("resume_folders removes each folder")
        << std::vector<std::string>{"/a", "/b", "/c"} << message("resume_folders", Strings({"/a", "/c"}))
        << std::vector<std::string>{"/b"} << true;
    QTest::newRow("resuming a folder not left out changes nothing")
        << std::vector<std::string>{"/a"} << message("resume_folders", Strings({"/z"}))
        << std::vector<std::string>{"/a"} << true;
    QTest::newRow("an unknown action changes no folder")
        << std::vector<std::string>{"/a"} << message("drop_folders", Strings({"/a"}))
        << std::vector<std::string>{"/a"} << true;
    QTest::newRow("a message without session_id is ignored")
        << std::vector<std::string>{"/a"} << message("filter_folders", Strings({"/b"}), false)
        << std::vector<std::string>{"/a"} << false;
  }
  void applyFolderFilterEditsTheTasksBlackList() {
    QFETCH(std::vector<std::string>, before);
    QFETCH(PObject, message);
    QFETCH(std::vector<std::string>, after);
    QFETCH(bool, reloads);
    const AppFolders folders = AppFoldersFrom(QString::fromStdString(dir_.path("base/Larkspan.app/bin")));
    QCOMPARE(folders.data, QString::fromStdString(dir_.path("base/data")));
    const QString conf = TaskFilterFolder(folders, 42);
    QCOMPARE(conf, QString::fromStdString(dir_.path("base/data/session/42/conf")));
    QVERIFY(QDir().mkpath(conf));
    const std::string path = (conf + "/blacklist.filter").toStdString();
    QVERIFY(WriteFolderPrefixes(path, before));

    MessageHandler handler(PrivateStartPort(), folders);
    QSignalSpy reload_spy(&handler, &MessageHandler::sigReloadSession_StartToDaemonManager);
    handler.applyFolderFilter(message);

    bool read_ok = false;
    QCOMPARE(FolderPrefixes(path, &read_ok), after);
    QVERIFY(read_ok);
    // The rest of the file is kept.
    Filter filter;
    (void)filter_init(&filter);
    QCOMPARE(filter_read(&filter, path.c_str()), 0);
    QCOMPARE(filter.File.black_ext.used, size_t{1});
    filter_destroy(&filter);
    QCOMPARE(reload_spy.count(), reloads ? 1 : 0);
    if (reloads) QCOMPARE(reload_spy.at(0).at(0).toULongLong(), qulonglong(42));
  }

  void applyFolderFilterWithoutTheFileWritesNothing() {
    const AppFolders folders = AppFoldersFrom(QString::fromStdString(dir_.path("base/Larkspan.app/bin")));
    MessageHandler handler(PrivateStartPort(), folders);
    QSignalSpy reload_spy(&handler, &MessageHandler::sigReloadSession_StartToDaemonManager);
    PObject m;
    m["session_id"] = uint64_t{9};
    m["action"] = "filter_folders";
    m["folders"] = Strings({"/a"});
    handler.applyFolderFilter(m);
    QCOMPARE(reload_spy.count(), 0);
    QVERIFY(!QFile::exists(TaskFilterFolder(folders, 9) + "/blacklist.filter"));
  }

 private:
  TempDir dir_{"message-handler"};
};
LARKSPAN_QT_TEST(MessageHandlerTest);

#include "message-handler_test.moc"
