// The signal hub between threads: every queued type the owners register
// crosses from a sender on one worker thread through the hub (main thread)
// to a receiver on another, value intact; two receivers of one signal get
// it once each on their own threads; the hub is made once when two threads
// ask for it at the same moment.
#include "ui-backup/global-connecter.h"

#include <QThread>
#include <QtTest/QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "lib/testing/qt-test-main.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "ui-backup/client-manager.h"
#include "ui-backup/explorer/controller.h"

namespace {

constexpr int kCeilingMs = 10000;  // guards against a hang only

// Emits, on the thread it lives on, one signal per argument list the hub
// carries across threads.
class Sender : public QObject {
  Q_OBJECT

 Q_SIGNALS:
  // The connections use member pointers, so the compiler checks that these argument lists fit the
  // hub signals they are wired to. A changed hub signature has to be followed here.
  void idList(std::list<uint64_t> ids);
  void sessionLists(QVector<SessionInfo> enabled, QVector<SessionInfo> disabled);
  void sessionList(QVector<SessionInfo> sessions);
  // quint64, as in the hub's session signals, is unsigned long long. uint64_t can be a different
  // type with its own meta-type name, so the two are tested separately.
  void sessionId(quint64 id);
  void entry(ConnectionEntry entry);
  void activities(QVector<FileEventItem> events);
  void response(ServerResponse response);
  void versions(VersionDataList versions);
  void filter(FilterStatus filter);
  void versionDownload(QString location, VersionData version, uint64_t node_id);
  void nodes(std::vector<Larkspan::Node> nodes);
  void timeRange(uint64_t from, uint64_t to, uint32_t interval, bool first);
  void progress(int task, uint64_t done, uint64_t total);
  void errorPath(QString path);
};

// What a receiver saw: the text it made of the arguments and its thread.
struct Arrival {
  // add() runs on the receiver's thread while the main thread polls count(), so both take the
  // lock.
  cat::ThreadMutex mu;
  QStringList texts;                 // guarded by mu
  QList<QThread*> threads;           // guarded by mu
  void add(const QString& text) {
    cat::LockGuard lock(mu);
    texts << text;
    // Recorded inside the slot, so it is the thread the call really ran on and not the one the
    // receiver was meant to live on.
    threads << QThread::currentThread();
  }
  int count() {
    cat::LockGuard lock(mu);
    return texts.size();
  }
};

// Fills just the two fields that Text prints. Everything else keeps its default and is not
// compared.
SessionInfo Session(uint64_t id, const char* folder) {
  SessionInfo task;
  task.id = id;
  task.sync_folder = ustring(folder);
  return task;
}

// Renders a list in order as id:folder pairs, for example "1:/a,2:/b", so a lost, doubled or
// reordered entry changes the text. An empty list gives an empty string.
QString Text(const QVector<SessionInfo>& tasks) {
  QStringList parts;
  for (const SessionInfo& task : tasks) parts << QString("%1:%2").arg(task.id).arg(task.sync_folder.c_str());
  return parts.join(",");
}

QString Text(const std::vector<Larkspan::Node>& nodes) {
  QStringList parts;
  for (const Larkspan::Node& node : nodes) parts << QString("%1:%2").arg(node.node_id).arg(node.name.c_str());
  return parts.join(",");
}

// One row: wires sender -> hub -> receiver (the receiver's slot records
// into `arrival`), and emits the sender's signal once. Returns the text
// the receiver must see.
struct Case {
  const char* name;
  // Runs on the sending thread, where `sender` lives. `receiver` belongs to the other worker and
  // is used only as a connection context. `arrival` is captured by pointer, so it must outlive the
  // receiver.
  std::function<QString(Sender* sender, QObject* receiver, Arrival* arrival)> wire_and_emit;
};

// Each entry connects both hops before it emits. The hub keeps nothing, so a signal sent before
// the second connect would be lost.
std::vector<Case> Cases() {
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  return {
      {"task ids (std::list<uint64_t>) to the engine manager's watch",
       [hub](Sender* s, QObject* r, Arrival* a) {
         QObject::connect(s, &Sender::idList, hub, &GlobalConnecter::sigAddWatch);
         // `r` as context object makes Qt run the lambda on r's thread. Without it the lambda
         // would run on the thread that emits the hub signal. Deleting `r` also ends the
         // connection.
         QObject::connect(hub, &GlobalConnecter::sigAddWatch, r, [a](std::list<uint64_t> ids) {
           QStringList parts;
           for (uint64_t id : ids) parts << QString::number(id);
           a->add(parts.join(","));
         });
         // The second id is the largest 64-bit value, so a signed or narrower type on the way
         // would change the text.
         Q_EMIT s->idList({7, 18446744073709551615ull});
         return QString("7,18446744073709551615");
       }},
      {"enabled and disabled tasks (two QVector<SessionInfo>)",
       [hub](Sender* s, QObject* r, Arrival* a) {
         QObject::connect(s, &Sender::sessionLists, hub, &GlobalConnecter::sigSetSessions);
         // The bar keeps the two lists apart: swapped arguments would read "3:/c|1:/a,2:/b" and
         // fail.
         QObject::connect(hub, &GlobalConnecter::sigSetSessions, r,
                          [a](QVector<SessionInfo> on, QVector<SessionInfo> off) { a->add(Text(on) + "|" + Text(off)); });
         Q_EMIT s->sessionLists({Session(1, "/a"), Session(2, "/b")}, {Session(3, "/c")});
         return QString("1:/a,2:/b|3:/c");
       }},
      {"removed tasks (QVector<SessionInfo>) to the status updater",
       [hub](Sender* s, QObject* r, Arrival* a) {
         QObject::connect(s, &Sender::sessionList, hub, &GlobalConnecter::sigRemoveFromQueue);
         QObject::connect(hub, &GlobalConnecter::sigRemoveFromQueue, r,
                          [a](QVector<SessionInfo> tasks) { a->add(Text(tasks)); });
         Q_EMIT s->sessionList({Session(9, "/home/u/Docs")});
         return QString("9:/home/u/Docs");
       }},
      {"one task id (quint64)",
       [hub](Sender* s, QObject* r, Arrival* a) {
         QObject::connect(s, &Sender::sessionId, hub, &GlobalConnecter::sigRemoveSessionEnvs);
         QObject::connect(hub, &GlobalConnecter::sigRemoveSessionEnvs, r,
                          [a](quint64 id) { a->add(QString::number(id)); });
         // Bit 40 lies beyond 32 bits, so a narrowed id would arrive as 0.
         Q_EMIT s->sessionId(1ull << 40);
         return QString::number(1ull << 40);
       }},
      {"a connection (ConnectionEntry) to relink",
       [hub](Sender* s, QObject* r, Arrival* a) {
         QObject::connect(s, &Sender::entry, hub, &GlobalConnecter::sigRelinkBH);
         QObject::connect(hub, &GlobalConnecter::sigRelinkBH, r, [a](ConnectionEntry e) {
           // Takes values from both nested records, conn_info and proxy_info, so a copy that lost
           // either of them would show.
           a->add(QString("%1@%2:%3").arg(e.conn_info.conn_id).arg(e.conn_info.server_ip.c_str())
                      .arg(e.proxy_info.proxy_port));
         });
         ConnectionEntry e;
         e.conn_info.conn_id = 4;
         e.conn_info.server_ip = ustring("127.0.0.1");
         e.proxy_info.proxy_port = 3128;
         Q_EMIT s->entry(e);
         return QString("4@127.0.0.1:3128");
       }},
      {"recent activity (QVector<FileEventItem>) to the control center",
       [hub](Sender* s, QObject* r, Arrival* a) {
         QObject::connect(s, &Sender::activities, hub, &GlobalConnecter::sigUpdateRecentActivities);
         QObject::connect(hub, &GlobalConnecter::sigUpdateRecentActivities, r, [a](QVector<FileEventItem> events) {
           QStringList parts;
           for (const FileEventItem& item : events) parts << QString("%1=%2").arg(item.path).arg(item.state);
           a->add(parts.join(","));
         });
         // Aggregate initialisation follows the member order of FileEventItem: path first, then
         // state.
         Q_EMIT s->activities({{"/d/a.txt", 0}, {"/d/b.txt", 2}});
         return QString("/d/a.txt=0,/d/b.txt=2");
       }},
      {"a controller response (ServerResponse) to the views",
       [hub](Sender* s, QObject* r, Arrival* a) {
         QObject::connect(s, &Sender::response, hub, &GlobalConnecter::sigResponsePathChange);
         QObject::connect(hub, &GlobalConnecter::sigResponsePathChange, r, [a](ServerResponse resp) {
           // Flattens the plain fields, the node list, the one tree level and the one activity
           // entry into a single line. The size checks come before each [0], so a list that
           // arrives empty gives "?" or -1 and a failed comparison instead of a crash. Node 13 is
           // printed twice, once from node_list and once from the level "D".
           a->add(QString("%1 %2 %3 [%4] %5:%6 %7 %8")
                      .arg(resp.total_count)
                      .arg(resp.path)
                      .arg(resp.node_id)
                      .arg(Text(resp.node_list))
                      .arg(resp.tree_levels.size() == 1 ? resp.tree_levels[0].path : QString("?"))
                      .arg(resp.tree_levels.size() == 1 ? Text(resp.tree_levels[0].node_list) : QString("?"))
                      .arg(resp.activity_list.size() == 1 ? resp.activity_list[0].activity_count : -1)
                      .arg(resp.from_calendar ? "calendar" : "-"));
         });
         ServerResponse resp;
         resp.total_count = 3;
         resp.path = "/photos";
         resp.node_id = 12;
         Larkspan::Node node;
         node.node_id = 13;
         node.name = "a.jpg";
         resp.node_list.push_back(node);
         TreeStructureLevel level;
         level.path = "D";
         level.node_list.push_back(node);
         resp.tree_levels.push_back(level);
         // The 7 is the activity_count that the receiver prints. The 100 is not compared.
         resp.activity_list.push_back({100, 7});
         resp.from_calendar = true;
         Q_EMIT s->response(resp);
         return QString("3 /photos 12 [13:a.jpg] D:13:a.jpg 7 calendar");
       }},
      {"a version list (VersionDataList) to the explorer",
       [hub](Sender* s, QObject* r, Arrival* a) {
         QObject::connect(s, &Sender::versions, hub, &GlobalConnecter::sigResponseBrowseVersionRequest);
         QObject::connect(hub, &GlobalConnecter::sigResponseBrowseVersionRequest, r, [a](VersionDataList list) {
           QStringList parts{list.location, list.name, QString::number(list.node_id)};
           // Both versions have the same path, so only the index shows that two distinct entries
           // arrived in order.
           for (const VersionData& v : list.version_list) parts << QString("%1:%2").arg(v.version_idx).arg(v.path.c_str());
           a->add(parts.join(","));
         });
         VersionData v1;
         v1.version_idx = 1;
         v1.path = ustring("/x");
         VersionData v2;
         v2.version_idx = 2;
         v2.path = ustring("/x");
         VersionDataList list;
         list.location = "/D";
         list.name = "x";
         list.node_id = 9;
         list.version_list = {v1, v2};
         Q_EMIT s->versions(list);
         return QString("/D,x,9,1:/x,2:/x");
       }},
      {"the filter menu's record (FilterStatus, by value) to the controller",
       [hub](Sender* s, QObject* r, Arrival* a) {
         QObject::connect(s, &Sender::filter, hub, &GlobalConnecter::sigRequestFilterChange);
         QObject::connect(hub, &GlobalConnecter::sigRequestFilterChange, r, [a](FilterStatus f) {
           // The two-string form of arg fills %1 and %2 in one step, and the chained calls then
           // take %3 to %6.
           a->add(QString("%1 %2 %3 %4 %5 %6")
                      .arg(f.first_date.toString(Qt::ISODate), f.second_date.isValid() ? "set" : "none")
                      .arg(f.file_type)
                      .arg(f.size_mode)
                      .arg(f.size)
                      .arg(f.keyword));
         });
         FilterStatus f;
         // second_date is left unset. A default QDate is invalid, so the receiver prints "none",
         // which shows that an unset date stays unset across threads.
         f.first_date = QDate(2026, 3, 1);
         f.file_type = 1;
         f.size_mode = 3;
         f.size = 10;
         f.keyword = "report";
         Q_EMIT s->filter(f);
         return QString("2026-03-01 none 1 3 10 report");
       }},
      {"a version to download (QString, VersionData, uint64_t)",
       [hub](Sender* s, QObject* r, Arrival* a) {
         QObject::connect(s, &Sender::versionDownload, hub, &GlobalConnecter::sigRequestDownloadVersion);
         QObject::connect(hub, &GlobalConnecter::sigRequestDownloadVersion, r,
                          [a](QString location, VersionData v, uint64_t node) {
                            a->add(QString("%1 %2 %3").arg(location).arg(v.size).arg(node));
                          });
         VersionData v;
         // Larger than 32 bits can hold: a truncated size would read 705032704.
         v.size = 5000000000ull;
         Q_EMIT s->versionDownload("/tmp/out", v, 77);
         return QString("/tmp/out 5000000000 77");
       }},
      {"server nodes (std::vector<Larkspan::Node>) to the controller",
       [hub](Sender* s, QObject* r, Arrival* a) {
         QObject::connect(s, &Sender::nodes, hub, &GlobalConnecter::sigRequestBrowseVersion);
         QObject::connect(hub, &GlobalConnecter::sigRequestBrowseVersion, r,
                          [a](std::vector<Larkspan::Node> nodes) { a->add(Text(nodes)); });
         Larkspan::Node n1;
         n1.node_id = 1;
         n1.name = "one";
         Larkspan::Node n2;
         n2.node_id = 2;
         n2.name = "two";
         Q_EMIT s->nodes({n1, n2});
         return QString("1:one,2:two");
       }},
      {"a time range (uint64_t, uint64_t, uint32_t, bool)",
       [hub](Sender* s, QObject* r, Arrival* a) {
         QObject::connect(s, &Sender::timeRange, hub, &GlobalConnecter::sigInit);
         QObject::connect(hub, &GlobalConnecter::sigInit, r, [a](uint64_t from, uint64_t to, uint32_t step, bool f) {
           // The bool is printed as a number, so true reads "1" in the expected text.
           a->add(QString("%1-%2/%3 %4").arg(from).arg(to).arg(step).arg(f));
         });
         Q_EMIT s->timeRange(1600000000, 1700000000, 86400, true);
         return QString("1600000000-1700000000/86400 1");
       }},
      {"progress (int, uint64_t, uint64_t) to the task queue",
       [hub](Sender* s, QObject* r, Arrival* a) {
         QObject::connect(s, &Sender::progress, hub, &GlobalConnecter::sigUpdateProgress);
         QObject::connect(hub, &GlobalConnecter::sigUpdateProgress, r, [a](int task, uint64_t done, uint64_t total) {
           a->add(QString("%1 %2/%3").arg(task).arg(done).arg(total));
         });
         // The total is 2^32, which would become 0 in 32 bits. The done count stays small, so
         // swapped arguments would show too.
         Q_EMIT s->progress(3, 1, 4294967296ull);
         return QString("3 1/4294967296");
       }},
  };
}

// A thread with an event loop and an object living on it.
struct LoopThread {
  QThread thread;
  QObject* object = new QObject;
  LoopThread() {
    // moveToThread has to be called from the thread the object lives on now, which is the one
    // building this struct. After the move, calls queued to the object run in the new thread's
    // loop.
    object->moveToThread(&thread);
    thread.start();
  }
  ~LoopThread() {
    // The object is deleted on its own thread while the loop still runs. The blocking call returns
    // once that is done, and only then may the loop be told to quit.
    QMetaObject::invokeMethod(object, [o = object] { delete o; }, Qt::BlockingQueuedConnection);
    thread.quit();
    // A QThread must not be destroyed while it runs, so the destructor waits for the loop to end.
    thread.wait();
  }
  // Runs `work` on the thread and waits for it.
  void run(const std::function<void()>& work) { QMetaObject::invokeMethod(object, work, Qt::BlockingQueuedConnection); }
};

}  // namespace

class GlobalConnecterTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void everyRegisteredTypeCrossesFromOneWorkerToAnother() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    // A QObject lives on the thread that made it. The relay through the main loop, and with it
    // every queued hop below, depends on this being the main thread.
    QCOMPARE(hub->thread(), QThread::currentThread());
    // Registration comes before the first emission, since Qt cannot copy an unregistered type into
    // a queued call.
    ClientManager::registerQueuedTypes();
    Controller::registerQueuedTypes();

    LoopThread sending;
    LoopThread receiving;
    Sender* sender = new Sender;
    sender->moveToThread(&sending.thread);
    for (const Case& c : Cases()) {
      // One Arrival and one receiver per case, so what an earlier case recorded cannot satisfy a
      // later one.
      Arrival arrival;
      auto* receiver = new QObject;
      receiver->moveToThread(&receiving.thread);
      QString want;
      // Emitting on the worker puts the call in the main thread's queue. This thread is blocked
      // until run() returns, so the relay has not happened yet when `want` is set.
      sending.run([&] { want = c.wire_and_emit(sender, receiver, &arrival); });
      // qWaitFor runs the main event loop, which lets the hub pass the signal on. A plain sleep
      // would wait in vain.
      QVERIFY2(QTest::qWaitFor([&] { return arrival.count() > 0; }, kCeilingMs), c.name);
      QTest::qWait(0);
      {
        cat::LockGuard lock(arrival.mu);
        QVERIFY2(arrival.texts.size() == 1, c.name);
        QCOMPARE(arrival.texts.first(), want);
        QVERIFY2(arrival.threads.first() == &receiving.thread, c.name);
      }
      // The sender is shared by all cases, so its link to the hub is removed before the next one
      // wires its own.
      QObject::disconnect(sender, nullptr, hub, nullptr);
      // Blocks until the receiver is gone from its own thread, which also drops its hub
      // connection. The lambda holds a raw pointer to `arrival`, so this must finish before the
      // loop body ends.
      receiving.run([receiver] { delete receiver; });
    }
    // The sender goes the same way, on the thread it lives on and before `sending` is torn down.
    sending.run([sender] { delete sender; });
  }

  void twoReceiversGetOneSignalOnceEachOnTheirOwnThreads() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    ClientManager::registerQueuedTypes();
    LoopThread first;
    LoopThread second;
    Arrival at_first;
    Arrival at_second;
    // The context objects live on different threads, so one hub emission makes two queued calls,
    // each with its own copy of the path.
    connect(hub, &GlobalConnecter::sigUpdateErrorPath, first.object, [&](QString p) { at_first.add(p); });
    connect(hub, &GlobalConnecter::sigUpdateErrorPath, second.object, [&](QString p) { at_second.add(p); });
    Sender sender;
    // This sender lives on the main thread like the hub, so the first hop is a direct call and
    // only the second is queued.
    connect(&sender, &Sender::errorPath, hub, &GlobalConnecter::sigUpdateErrorPath);
    Q_EMIT sender.errorPath("/d/locked.doc");
    QVERIFY(QTest::qWaitFor([&] { return at_first.count() > 0 && at_second.count() > 0; }, kCeilingMs));
    // Anything else in flight would have been delivered by now with it.
    QTest::qWait(50);
    QCOMPARE(at_first.count(), 1);
    QCOMPARE(at_second.count(), 1);
    QCOMPARE(at_first.threads.first(), &first.thread);
    QCOMPARE(at_second.threads.first(), &second.thread);
    QCOMPARE(at_first.texts.first(), QString("/d/locked.doc"));
  }

  void aSignalBeforeAnyReceiverReachesNobodyLater() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    ClientManager::registerQueuedTypes();
    Sender sender;
    connect(&sender, &Sender::progress, hub, &GlobalConnecter::sigUpdateProgress);
    Q_EMIT sender.progress(1, 2, 3);
    // Gives anything queued the chance to run before the receiver connects, so a late delivery
    // could not hide behind the order of events.
    QCoreApplication::processEvents();
    int late = 0;
    connect(hub, &GlobalConnecter::sigUpdateProgress, this, [&](int, uint64_t, uint64_t) { ++late; });
    QCoreApplication::processEvents();
    QCOMPARE(late, 0);
    Q_EMIT sender.progress(4, 5, 6);
    // Sender, hub and receiver share one thread, so the whole relay runs inside the emit and no
    // event processing is needed before the check. The count is 1, not 2: the earlier emission was
    // not stored.
    QCOMPARE(late, 1);
  }

  void isMadeOnceWhenTwoThreadsAskFirst() {
    // This process has not touched the hub yet: both threads race to make it.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    GlobalConnecter* seen[2] = {nullptr, nullptr};
    // Each thread reports in and then spins, so that both leave the loop at nearly the same moment
    // and their getInstance calls overlap as closely as possible.
    auto ask = [&](int i) {
      ready.fetch_add(1);
      while (!go.load()) {
      }
      seen[i] = GlobalConnecter::getInstance();
    };
    std::thread a(ask, 0);
    std::thread b(ask, 1);
    // Waits for both to be spinning. Releasing them earlier would let the first finish before the
    // second had started.
    while (ready.load() < 2) {
    }
    go.store(true);
    // The joins also make the writes to `seen` visible here, so the plain pointers need no lock.
    a.join();
    b.join();
    QVERIFY(seen[0] != nullptr);
    QCOMPARE(seen[0], seen[1]);
    QCOMPARE(GlobalConnecter::getInstance(), seen[0]);
  }
};

LARKSPAN_QT_TEST(GlobalConnecterTest);

#include "global-connecter_test.moc"
