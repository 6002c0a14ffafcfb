// The operation queue on its own thread against the stand-in NAS program
// over TLS, driven through the hub as the explorer drives it and watched
// through the hub as the task list and the engine link see it: folder
// restores with their percent, skipped identical files, MD4 comparison for
// force-hash-listed names, missing parents first, kept local work, unsafe
// names, the engine's watch, five downloads at a time under a byte rate,
// aborts, and a queue without a connection.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest/QtTest>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "lib/platform/testing/private-tmpfs.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/qt-unprivileged.h"
#include "libui/bh-manager.h"
#include "libui/ui-pause-cache.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "ui-backup/explorer/protocol/operation-manager.h"
#include "ui-backup/explorer/protocol/testing/nas-stand-in.h"
#include "ui-backup/global-connecter.h"

using explorer_testing::kCeilingMs;
using explorer_testing::MtimeOf;
using explorer_testing::NasStandIn;
using explorer_testing::Pattern;
using explorer_testing::Q;
using explorer_testing::ReadAll;
using explorer_testing::WriteAll;
using larkspan::testing::TempDir;

namespace {

constexpr uint64_t kConnId = 1;

// What the hub carried, in order, as the main thread receives it.
struct Event {
  QString kind;  // "add", "start", "progress", "done", "remove_watch", "add_watch"
  int task_id = -1;
  qint64 a = 0;  // start: fake; progress: progress; done: code; watches: number of ids
};

class Recorder : public QObject {
 public:
  Recorder() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    connect(hub, &GlobalConnecter::sigAddNewTask, this,
            [this](int id, VersionData, bool, int type) { events.push_back({"add", id, type}); });
    connect(hub, &GlobalConnecter::sigStartWaitingTask, this,
            [this](int id, bool fake) { events.push_back({"start", id, fake ? 1 : 0}); });
    connect(hub, &GlobalConnecter::sigUpdateProgress, this, [this](int id, uint64_t progress, uint64_t total) {
      if (total == 100) events.push_back({"progress", id, static_cast<qint64>(progress)});
    });
    connect(hub, &GlobalConnecter::sigTaskDone, this,
            [this](int id, int code) { events.push_back({"done", id, code}); });
    connect(hub, &GlobalConnecter::sigRestoreOutcome, this, [this](int id, RestoreOutcome outcome) {
      events.push_back({"outcome", id, outcome.restored_files});
      outcomes[id] = outcome;
    });
    connect(hub, &GlobalConnecter::sigRemoveWatch, this, [this](std::list<uint64_t> ids) {
      events.push_back({"remove_watch", -1, static_cast<qint64>(ids.size())});
      watched_ids = ids;
    });
    connect(hub, &GlobalConnecter::sigAddWatch, this, [this](std::list<uint64_t> ids) {
      events.push_back({"add_watch", -1, static_cast<qint64>(ids.size())});
      watched_ids = ids;
    });
  }
  QList<qint64> Values(const QString& kind, int task_id) const {
    QList<qint64> out;
    for (const Event& e : events) {
      if (e.kind == kind && (task_id < 0 || e.task_id == task_id)) out.append(e.a);
    }
    return out;
  }
  int Count(const QString& kind) const { return Values(kind, -1).size(); }
  // Position of the first such event, or -1.
  int IndexOf(const QString& kind, int task_id) const {
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].kind == kind && events[i].task_id == task_id) return static_cast<int>(i);
    }
    return -1;
  }
  bool Done(int task_id) const { return !Values("done", task_id).isEmpty(); }

  std::vector<Event> events;
  std::list<uint64_t> watched_ids;
  std::map<int, RestoreOutcome> outcomes;
};

// The request log's actions, in order.
QStringList Actions(const QString& log) {
  QStringList out;
  for (const QByteArray& line : ReadAll(log).split('\n')) {
    const int at = line.indexOf("\"action\":");
    if (at < 0) continue;
    const int open = line.indexOf('"', at + 9);
    out.append(QString::fromUtf8(line.mid(open + 1, line.indexOf('"', open + 1) - open - 1)));
  }
  return out;
}

// The request log's lines of `action`, parsed, in order.
QList<QJsonObject> Requests(const QString& log, const QString& action) {
  QList<QJsonObject> out;
  for (const QByteArray& line : ReadAll(log).split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    if (o.value("action").toString() == action) out.append(o);
  }
  return out;
}

bool SetMtime(const QString& path, qint64 mtime) {
  struct utimbuf t {static_cast<time_t>(mtime), static_cast<time_t>(mtime)};
  return ::utime(path.toUtf8().constData(), &t) == 0;
}

}  // namespace

class OperationManagerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(nas_.Start());
    entry_ = nas_.Entry();
    QVERIFY(!entry_.conn_info.session.empty());
    entry_.conn_info.conn_id = kConnId;
    view_ = NasStandIn::HomeView(entry_);
    QVERIFY(view_ != 0);
    QVERIFY(nas_.Client(view_, {"mkdir", "/docs"}));
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      QVERIFY(nas_.Upload(view_, QString("/docs/") + name, QByteArray("contents of ") + name));
    }
    QVERIFY(nas_.Client(view_, {"mkdir", "/p1"}));
    QVERIFY(nas_.Client(view_, {"mkdir", "/p1/deep"}));
    QVERIFY(nas_.Upload(view_, "/p1/deep/leaf.txt", "leaf"));
    big_ = Pattern(16 << 20, 'q');
    QVERIFY(nas_.Upload(view_, "/big.bin", big_));
    QVERIFY(nas_.Upload(view_, "/mixed/a.txt", "small a"));
    QVERIFY(nas_.Upload(view_, "/mixed/b.txt", "small b"));
    QVERIFY(nas_.Upload(view_, "/mixed/c.bin", Pattern(2 << 20, 'c')));
    QVERIFY(nas_.Client(view_, {"mkdir", "/slow"}));
    QVERIFY(nas_.Upload(view_, "/slow/one.bin", big_));
    QVERIFY(nas_.Upload(view_, "/slow/two.txt", "two"));

    registry_ = std::make_unique<BHManager>(&pause_cache_, [] { return int64_t{0}; });
    registry_->addConnection(entry_);
    registry_->stopShareMonitor(kConnId);
    for (uint64_t id : {11u, 12u}) {
      SessionInfo s;
      s.id = id;
      s.conn_id = kConnId;
      s.view_id = view_;
      registry_->addSession(s);
    }
  }

  void init() {
    work_ = std::make_unique<TempDir>("operations");
    location_ = Q(work_->path()) + "/restore";
    QVERIFY(QDir().mkpath(location_));
    QVERIFY(QDir().mkpath(Q(work_->path()) + "/data/tmp"));
    hash_list_ = Q(work_->path()) + "/force-hash-check-list.filter";
    QVERIFY(WriteAll(hash_list_, "[File]\nforce_hash_ext = \"md\"\n"));
    nas_.Faults("");
    QVERIFY(WriteAll(nas_.requestLog(), ""));
    recorder_ = std::make_unique<Recorder>();
    manager_ = std::make_unique<OperationManager>(registry_.get());
    manager_->setReceiveFolder(Q(work_->path()) + "/data/tmp");
    manager_->setForceHashListFile(hash_list_);
    manager_->start();
  }

  void cleanup() {
    // As the program ends: everything aborted, the thread ended.
    if (manager_) {
      Q_EMIT GlobalConnecter::getInstance()->sigAbortAllOperationTask();
      manager_->wait();
      manager_.reset();
    }
    recorder_.reset();
    QVERIFY(QDir(Q(work_->path()) + "/data/tmp").isEmpty());
  }

  // A folder of three files: the folder first, then its files, 25, 50 and
  // 75 percent and the end 0; the engine does not watch meanwhile and
  // watches again once, at the end. A second restore of the same files
  // transfers nothing and counts as done at once.
  void folderRestoreReportsItsShare() {
    const Larkspan::Node docs = NasStandIn::Find(entry_, view_, "/", "docs");
    QVERIFY(docs.is_dir && docs.node_id != 0);
    Q_EMIT GlobalConnecter::getInstance()->sigRequestRestore(view_, location_, {docs}, 0);
    QTRY_VERIFY_WITH_TIMEOUT(recorder_->Done(0), kCeilingMs);
    QCOMPARE(recorder_->Values("done", 0), QList<qint64>({0}));
    QCOMPARE(recorder_->Values("progress", 0), QList<qint64>({25, 50, 75}));
    QCOMPARE(recorder_->Values("start", 0), QList<qint64>({0}));
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      QCOMPARE(ReadAll(location_ + "/docs/" + name), QByteArray("contents of ") + name);
    }
    QCOMPARE(recorder_->Count("remove_watch"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(recorder_->Count("add_watch"), 1, kCeilingMs);
    QCOMPARE(recorder_->watched_ids, std::list<uint64_t>({11, 12}));
    QCOMPARE(Actions(nas_.requestLog()).count("restore"), 4);

    // The same files again: identical, no request, done at once.
    QVERIFY(WriteAll(nas_.requestLog(), ""));
    const std::vector<Larkspan::Node> files = NasStandIn::List(entry_, view_, "/docs");
    QCOMPARE(int(files.size()), 3);
    Q_EMIT GlobalConnecter::getInstance()->sigRequestRestore(view_, location_ + "/docs", files, 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorder_->Values("start", 3), QList<qint64>({1}), kCeilingMs);
    QTRY_COMPARE_WITH_TIMEOUT(recorder_->Values("start", 1), QList<qint64>({1}), kCeilingMs);
    QCOMPARE(recorder_->Values("done", 1), QList<qint64>());
    QCOMPARE(Actions(nas_.requestLog()).count("restore"), 0);
  }

  // One content that fails (its transfer cut) ends the folder with -1;
  // the others are restored and the share is reported as for any folder.
  void aFailedContentEndsItsFolderWithMinusOne() {
    nas_.Faults("drop_after_bytes.restore=200000\n");
    const Larkspan::Node mixed = NasStandIn::Find(entry_, view_, "/", "mixed");
    QVERIFY(mixed.is_dir && mixed.node_id != 0);
    Q_EMIT GlobalConnecter::getInstance()->sigRequestRestore(view_, location_, {mixed}, 0);
    QTRY_VERIFY_WITH_TIMEOUT(recorder_->Done(0), kCeilingMs);
    QCOMPARE(recorder_->Values("done", 0), QList<qint64>({-1}));
    QCOMPARE(recorder_->Values("progress", 0), QList<qint64>({25, 50, 75}));
    QCOMPARE(ReadAll(location_ + "/mixed/a.txt"), QByteArray("small a"));
    QCOMPARE(ReadAll(location_ + "/mixed/b.txt"), QByteArray("small b"));
    QVERIFY(!QFileInfo::exists(location_ + "/mixed/c.bin"));
    QCOMPARE(QDir(location_ + "/mixed").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(recorder_->Count("add_watch"), 1, kCeilingMs);
  }

  // A local file with the node's contents and size but another time: a
  // force-hash-listed name is compared by MD4 and found identical (no
  // request); any other name is restored, the local file kept aside.
  void forceHashListedNamesAreComparedByDigest() {
    const Larkspan::Node a = NasStandIn::Find(entry_, view_, "/docs", "a.txt");
    const QString local = location_ + "/a.txt";
    QVERIFY(WriteAll(local, "contents of a.txt"));
    QVERIFY(SetMtime(local, a.mtime - 100));
    // The digest compared is the MD4 of the local bytes.
    QProcess dgst;
    dgst.start("openssl", {"dgst", "-md4", "-provider", "legacy", "-provider", "default", "-r", local});
    QVERIFY(dgst.waitForFinished(kCeilingMs));
    if (dgst.exitCode() != 0) QSKIP("openssl has no MD4 (legacy provider)");
    QCOMPARE(QString::fromUtf8(dgst.readAllStandardOutput()).section(' ', 0, 0), Q(a.hash));
    QVERIFY(WriteAll(hash_list_, "[File]\nforce_hash_ext = \"txt\"\n"));
    Q_EMIT GlobalConnecter::getInstance()->sigRequestRestore(view_, location_, {a}, 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorder_->Values("start", 0), QList<qint64>({1}), kCeilingMs);
    QCOMPARE(Actions(nas_.requestLog()).count("restore"), 0);

    QVERIFY(WriteAll(hash_list_, "[File]\nforce_hash_ext = \"md\"\n"));
    Q_EMIT GlobalConnecter::getInstance()->sigRequestRestore(view_, location_, {a}, 0);
    QTRY_VERIFY_WITH_TIMEOUT(recorder_->Done(1), kCeilingMs);
    QCOMPARE(recorder_->Values("done", 1), QList<qint64>({0}));
    QCOMPARE(MtimeOf(local), static_cast<qint64>(a.mtime));
    const QStringList kept = QDir(location_).entryList({"a_test-pc_*_Conflict.txt"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(Actions(nas_.requestLog()).count("restore"), 1);
  }

  // A node whose local parents are missing: the parents are restored first,
  // top-down, from the nodes of the path the explorer shows.
  void missingParentsComeFirst() {
    const Larkspan::Node p1 = NasStandIn::Find(entry_, view_, "/", "p1");
    const Larkspan::Node deep = NasStandIn::Find(entry_, view_, "/p1", "deep");
    const Larkspan::Node leaf = NasStandIn::Find(entry_, view_, "/p1/deep", "leaf.txt");
    QVERIFY(p1.node_id != 0 && deep.node_id != 0 && leaf.node_id != 0);
    const QString folder = location_ + "/p1/deep";
    // The explorer's path stack: the root, then one node per component of
    // the local path, p1 and deep last.
    const int depth = location_.split('/', Qt::SkipEmptyParts).size();
    std::vector<Larkspan::Node> stack(static_cast<size_t>(depth + 1));
    stack.push_back(p1);
    stack.push_back(deep);
    Q_EMIT GlobalConnecter::getInstance()->sigUpdateNodeList(stack, false);
    Q_EMIT GlobalConnecter::getInstance()->sigRequestRestore(view_, folder, {leaf}, 0);
    QTRY_VERIFY_WITH_TIMEOUT(recorder_->Done(0), kCeilingMs);
    QCOMPARE(recorder_->Values("done", 0), QList<qint64>({0}));
    QVERIFY(QFileInfo(location_ + "/p1").isDir());
    QCOMPARE(ReadAll(folder + "/leaf.txt"), QByteArray("leaf"));
    // Three runs, the engine's watch suspended once before them; the
    // parents are no tasks of the list.
    QCOMPARE(recorder_->Count("remove_watch"), 1);
    QCOMPARE(recorder_->Count("done"), 1);
    QList<quint64> asked;
    for (const QJsonObject& r : Requests(nas_.requestLog(), "restore")) {
      asked.append(static_cast<quint64>(r.value("members").toObject().value("node_id").toDouble()));
    }
    QCOMPARE(asked, QList<quint64>({p1.node_id, deep.node_id, leaf.node_id}));
  }

  // Names from the server that would leave the location end their item
  // (or the folder that lists them) with -1, and nothing is written
  // outside the location.
  void unsafeNamesWriteNothingOutside() {
    const QStringList before = explorer_testing::Tree(Q(work_->path()));
    std::vector<Larkspan::Node> nodes;
    for (const char* name : {"..", "", "a/b", "x\\y"}) {
      Larkspan::Node n = NasStandIn::Find(entry_, view_, "/docs", "a.txt");
      n.name = name;
      nodes.push_back(n);
    }
    Q_EMIT GlobalConnecter::getInstance()->sigRequestRestore(view_, location_, nodes, 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorder_->Count("done"), 4, kCeilingMs);
    QCOMPARE(recorder_->Values("done", -1), QList<qint64>({-1, -1, -1, -1}));

    // A listing with unsafe names: the folder restore ends with -1, its
    // good contents restored.
    nas_.Faults("bad_paths.list=1\n");
    const Larkspan::Node docs = NasStandIn::Find(entry_, view_, "/", "docs");
    Q_EMIT GlobalConnecter::getInstance()->sigRequestRestore(view_, location_, {docs}, 0);
    QTRY_VERIFY_WITH_TIMEOUT(recorder_->Done(4), kCeilingMs);
    QCOMPARE(recorder_->Values("done", 4), QList<qint64>({-1}));
    QCOMPARE(ReadAll(location_ + "/docs/a.txt"), QByteArray("contents of a.txt"));
    QStringList after = explorer_testing::Tree(Q(work_->path()));
    for (const QString& path : after) {
      if (!before.contains(path)) QVERIFY2(path.startsWith(location_ + "/"), qPrintable(path));
    }
    QCOMPARE(explorer_testing::Tree(location_).size(), 5);  // restore, docs and its three files
  }

  // Seven downloads under a byte rate: five start at once, side by side in
  // the stand-in's request log; aborting a waiting one drops it without a
  // signal, aborting a running one ends it with -1; the sixth starts only
  // after one has ended.
  void fiveDownloadsAtATime() {
    nas_.Faults("send_bytes_per_second=4000000\n");
    const Larkspan::Node big = NasStandIn::Find(entry_, view_, "/", "big.bin");
    VersionData version;
    version.view_id = view_;
    version.sync_id = big.sync_id;
    version.size = big.file_size;
    for (int i = 0; i < 7; ++i) {
      Q_EMIT GlobalConnecter::getInstance()->sigRequestDownloadVersion(
          location_ + "/big" + QString::number(i), version, big.node_id);
    }
    QTRY_COMPARE_WITH_TIMEOUT(recorder_->Count("start"), 5, kCeilingMs);
    // Five at once in the request log, none of them ended yet.
    QTRY_COMPARE_WITH_TIMEOUT(Requests(nas_.requestLog(), "download").size(), 5, kCeilingMs);
    QCOMPARE(recorder_->Count("done"), 0);
    const qint64 abort_us = QDateTime::currentMSecsSinceEpoch() * 1000;
    Q_EMIT GlobalConnecter::getInstance()->sigDownloadAbort(6);
    QElapsedTimer since_abort;
    since_abort.start();
    Q_EMIT GlobalConnecter::getInstance()->sigDownloadAbort(4);
    QTRY_VERIFY_WITH_TIMEOUT(recorder_->Done(4), kCeilingMs);
    // How long the abort took is measured, not judged: speed goals belong
    // to the benchmarks.
    qInfo("abort of a running download to its sigTaskDone: %lld ms", static_cast<long long>(since_abort.elapsed()));
    QCOMPARE(recorder_->Values("done", 4), QList<qint64>({-1}));
    QTRY_VERIFY_WITH_TIMEOUT(recorder_->Done(5), kCeilingMs);
    for (int i : {0, 1, 2, 3, 5}) {
      QTRY_VERIFY_WITH_TIMEOUT(recorder_->Done(i), kCeilingMs);
      QCOMPARE(recorder_->Values("done", i), QList<qint64>({0}));
      QVERIFY(ReadAll(location_ + "/big" + QString::number(i)) == big_);
    }
    QVERIFY(recorder_->IndexOf("start", 5) > recorder_->IndexOf("done", 4));
    QCOMPARE(recorder_->Values("start", 6), QList<qint64>());
    QCOMPARE(recorder_->Values("done", 6), QList<qint64>());
    QVERIFY(!QFileInfo::exists(location_ + "/big4"));
    QVERIFY(!QFileInfo::exists(location_ + "/big6"));
    // Six requests: the five, then the sixth after the abort had ended
    // one; the aborted waiting one never asked.
    QList<qint64> starts;
    for (const QJsonObject& r : Requests(nas_.requestLog(), "download")) {
      starts.append(static_cast<qint64>(r.value("start_us").toDouble()));
    }
    QCOMPARE(starts.size(), 6);
    std::sort(starts.begin(), starts.end());
    QVERIFY(starts.at(4) < abort_us);
    QVERIFY(starts.at(5) > abort_us);
  }

  // Cancelling a folder restore while a content runs drops the contents
  // still to come; the folder ends with -1, says how far it got, and the
  // engine watches again. A restore that still waits and is cancelled
  // never runs: nothing is asked for it and nothing is written.
  void abortOfAFolderRestoreDropsTheRest() {
    nas_.Faults("send_bytes_per_second=1000000\n");
    const Larkspan::Node slow = NasStandIn::Find(entry_, view_, "/", "slow");
    const Larkspan::Node a = NasStandIn::Find(entry_, view_, "/docs", "a.txt");
    const Larkspan::Node c = NasStandIn::Find(entry_, view_, "/docs", "c.txt");
    QVERIFY(slow.node_id != 0 && a.node_id != 0 && c.node_id != 0);
    QVERIFY(WriteAll(location_ + "/a.txt", "local work"));
    Q_EMIT GlobalConnecter::getInstance()->sigRequestRestore(view_, location_, {slow, a, c}, 0);
    // The folder itself, then its first content (one.bin) under way: its
    // bytes arriving in a job's receive folder.
    const auto receiving = [this] {
      QDirIterator files(Q(work_->path()) + "/data/tmp", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (files.hasNext()) {
        if (QFileInfo(files.next()).size() > 0) return true;
      }
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(receiving(), kCeilingMs);
    Q_EMIT GlobalConnecter::getInstance()->sigDownloadAbort(1);  // waits: dropped
    Q_EMIT GlobalConnecter::getInstance()->sigDownloadAbort(0);
    QTRY_VERIFY_WITH_TIMEOUT(recorder_->Done(0), kCeilingMs);
    QCOMPARE(recorder_->Values("done", 0), QList<qint64>({-1}));
    QVERIFY(recorder_->outcomes.count(0) == 1);
    QVERIFY(recorder_->outcomes[0].cancelled);
    QCOMPARE(recorder_->outcomes[0].restored_files, 0);
    QVERIFY(recorder_->outcomes[0].failed_path.isEmpty());
    QVERIFY(QFileInfo(location_ + "/slow").isDir());
    QVERIFY(!QFileInfo::exists(location_ + "/slow/one.bin"));
    QVERIFY(!QFileInfo::exists(location_ + "/slow/two.txt"));
    // The item queued after the cancelled one runs on its turn; by then the
    // cancelled one would have run before it.
    nas_.Faults("");
    QTRY_VERIFY_WITH_TIMEOUT(recorder_->Done(2), kCeilingMs);
    QCOMPARE(recorder_->Values("done", 2), QList<qint64>({0}));
    QCOMPARE(ReadAll(location_ + "/c.txt"), QByteArray("contents of c.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(recorder_->Count("add_watch"), 1, kCeilingMs);
    QCOMPARE(recorder_->Values("start", 1), QList<qint64>());
    QCOMPARE(recorder_->Values("done", 1), QList<qint64>());
    QCOMPARE(ReadAll(location_ + "/a.txt"), QByteArray("local work"));
    QCOMPARE(QDir(location_).entryList({"a_*_Conflict.txt"}, QDir::Files), QStringList());
    QList<quint64> asked;
    for (const QJsonObject& r : Requests(nas_.requestLog(), "restore")) {
      asked.append(static_cast<quint64>(r.value("members").toObject().value("node_id").toDouble()));
    }
    QVERIFY(!asked.contains(a.node_id));
  }

  // A folder restore over a local copy with one changed, one identical and
  // one missing file: its outcome counts two restored, one local file kept
  // under its conflict name and one left untouched (the same inode).
  void folderRestoreCountsWhatItDid() {
    const Larkspan::Node docs = NasStandIn::Find(entry_, view_, "/", "docs");
    const Larkspan::Node b = NasStandIn::Find(entry_, view_, "/docs", "b.txt");
    QVERIFY(QDir().mkpath(location_ + "/docs"));
    QVERIFY(WriteAll(location_ + "/docs/a.txt", "changed here"));
    QVERIFY(WriteAll(location_ + "/docs/b.txt", "contents of b.txt"));
    QVERIFY(SetMtime(location_ + "/docs/b.txt", static_cast<qint64>(b.mtime)));
    struct stat before {};
    QCOMPARE(::stat((location_ + "/docs/b.txt").toUtf8().constData(), &before), 0);
    Q_EMIT GlobalConnecter::getInstance()->sigRequestRestore(view_, location_, {docs}, 0);
    QTRY_VERIFY_WITH_TIMEOUT(recorder_->Done(0), kCeilingMs);
    QCOMPARE(recorder_->Values("done", 0), QList<qint64>({0}));
    QVERIFY(recorder_->outcomes.count(0) == 1);
    const RestoreOutcome o = recorder_->outcomes[0];
    QCOMPARE(o.restored_files, 2);
    QCOMPARE(o.conflict_copies, 1);
    QCOMPARE(o.unchanged_files, 1);
    QCOMPARE(o.folder, location_ + "/docs");
    QVERIFY(!o.cancelled && o.failed_path.isEmpty());
    // The outcome comes before the end.
    QVERIFY(recorder_->IndexOf("outcome", 0) < recorder_->IndexOf("done", 0));
    struct stat after {};
    QCOMPARE(::stat((location_ + "/docs/b.txt").toUtf8().constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    const QStringList kept = QDir(location_ + "/docs").entryList({"a_test-pc_*_Conflict.txt"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(ReadAll(location_ + "/docs/" + kept.front()), QByteArray("changed here"));
    QCOMPARE(ReadAll(location_ + "/docs/a.txt"), QByteArray("contents of a.txt"));
  }

  // A content that fails names itself in the folder's outcome; what was
  // restored before it stays.
  void aFailedContentNamesItsFile() {
    const Larkspan::Node mixed = NasStandIn::Find(entry_, view_, "/", "mixed");
    QVERIFY(QDir().mkpath(location_ + "/mixed"));
    nas_.Faults("drop_after_bytes.restore=200000\n");
    Q_EMIT GlobalConnecter::getInstance()->sigRequestRestore(view_, location_, {mixed}, 0);
    QTRY_VERIFY_WITH_TIMEOUT(recorder_->Done(0), kCeilingMs);
    QCOMPARE(recorder_->Values("done", 0), QList<qint64>({-1}));
    const RestoreOutcome o = recorder_->outcomes[0];
    QCOMPARE(o.restored_files, 2);
    QCOMPARE(o.failed_path, location_ + "/mixed/c.bin");
    QCOMPARE(o.failed_code, -1);
    QCOMPARE(ReadAll(location_ + "/mixed/a.txt"), QByteArray("small a"));
  }

  // The target taken away while a folder restore runs (removed, made
  // read-only, filled up while its third file, c.bin, is under way): the
  // outcome names c.bin and why, the two files restored before it stay,
  // and no part of c.bin is left under its name or beside it.
  void aTargetRemovedDuringARestoreNamesTheFileAndWhy() {
    const RestoreOutcome o = LoseTargetDuringRestore(location_, [this] {
      QVERIFY(QDir(location_ + "/mixed").removeRecursively());
    });
    QCOMPARE(o.failed_path, location_ + "/mixed/c.bin");
    QCOMPARE(o.failed_code, static_cast<int>(ERR_NOENT));
    QCOMPARE(o.restored_files, 2);
    QVERIFY(!QFileInfo::exists(location_ + "/mixed"));
  }
  void aTargetMadeReadOnlyDuringARestoreNamesTheFileAndWhy() {
    LARKSPAN_QRUN_WITHOUT_FILE_ACCESS_OVERRIDE();
    const RestoreOutcome o = LoseTargetDuringRestore(location_, [this] {
      QVERIFY(::chmod((location_ + "/mixed").toUtf8().constData(), 0555) == 0);
    });
    (void)::chmod((location_ + "/mixed").toUtf8().constData(), 0755);
    QCOMPARE(o.failed_path, location_ + "/mixed/c.bin");
    QCOMPARE(o.failed_code, static_cast<int>(ERR_PERMISS));
    QCOMPARE(o.restored_files, 2);
    CheckTwoRestoredAndNoPart(location_ + "/mixed");
  }
  void aTargetFilledUpDuringARestoreNamesTheFileAndWhy() {
    // The queue's threads are made after the mount, in its namespace.
    Q_EMIT GlobalConnecter::getInstance()->sigAbortAllOperationTask();
    manager_->wait();
    manager_.reset();
    platform::testing::PrivateTmpfs volume;
    if (!volume.Mount(work_->path(), 3u << 20)) QSKIP("needs a private tmpfs (root)");
    manager_ = std::make_unique<OperationManager>(registry_.get());
    manager_->setReceiveFolder(Q(work_->path()) + "/data/tmp");
    manager_->setForceHashListFile(hash_list_);
    manager_->start();
    const QString location = Q(volume.path());
    const RestoreOutcome o = LoseTargetDuringRestore(location, [&location] {
      // Another program takes what is left of the volume.
      QFile filler(location + "/filler");
      QVERIFY(filler.open(QIODevice::WriteOnly));
      const QByteArray block(64 << 10, 'f');
      while (filler.write(block) == block.size() && filler.flush()) {
      }
    });
    QCOMPARE(o.failed_path, location + "/mixed/c.bin");
    QCOMPARE(o.failed_code, static_cast<int>(ERR_LOCAL_DISKFULL));
    QCOMPARE(o.restored_files, 2);
    CheckTwoRestoredAndNoPart(location + "/mixed");
  }

  // A folder restored at an earlier moment brings its versions of then:
  // the older one of a file changed since, no file stored after it.
  void anOlderMomentBringsTheOlderVersion() {
    QVERIFY(nas_.Client(view_, {"mkdir", "/hist"}));
    QVERIFY(nas_.Upload(view_, "/hist/n.txt", "then"));
    const qint64 moment = QDateTime::currentSecsSinceEpoch();
    // The next versions are stored in a later second of the server's clock.
    QTest::qWait(1100);
    QVERIFY(nas_.Upload(view_, "/hist/n.txt", "now, changed"));
    QVERIFY(nas_.Upload(view_, "/hist/later.txt", "later"));
    const Larkspan::Node hist = NasStandIn::Find(entry_, view_, "/", "hist");
    Q_EMIT GlobalConnecter::getInstance()->sigRequestRestore(view_, location_, {hist},
                                                             static_cast<uint64_t>(moment));
    QTRY_VERIFY_WITH_TIMEOUT(recorder_->Done(0), kCeilingMs);
    QCOMPARE(recorder_->Values("done", 0), QList<qint64>({0}));
    QCOMPARE(ReadAll(location_ + "/hist/n.txt"), QByteArray("then"));
    QVERIFY(!QFileInfo::exists(location_ + "/hist/later.txt"));
  }

  // What a killed program left in the receive folder goes at the next
  // start; nothing else there is touched.
  void leftoversOfKilledJobsGoAtStart() {
    Q_EMIT GlobalConnecter::getInstance()->sigAbortAllOperationTask();
    manager_->wait();
    manager_.reset();
    const QString receive = Q(work_->path()) + "/data/tmp";
    QVERIFY(QDir().mkpath(receive + "/job-AbC123"));
    QVERIFY(WriteAll(receive + "/job-AbC123/half", "half a file"));
    QVERIFY(WriteAll(receive + "/other", "not ours"));
    manager_ = std::make_unique<OperationManager>(registry_.get());
    manager_->setReceiveFolder(receive);
    manager_->start();
    QCOMPARE(QDir(receive).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"other"}));
    QVERIFY(QFile::remove(receive + "/other"));
  }

  // Without a registered connection every operation ends with -1.
  void noConnectionEndsEveryOperation() {
    UIPauseCache cache;
    BHManager empty(&cache, [] { return int64_t{0}; });
    manager_.reset();
    manager_ = std::make_unique<OperationManager>(&empty);
    manager_->setReceiveFolder(Q(work_->path()) + "/data/tmp");
    manager_->start();
    VersionData version;
    version.view_id = view_;
    Q_EMIT GlobalConnecter::getInstance()->sigRequestDownloadVersion(location_ + "/x", version, 1);
    Larkspan::Node node;
    node.name = "y";
    node.node_id = 1;
    Q_EMIT GlobalConnecter::getInstance()->sigRequestRestore(view_, location_, {node}, 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorder_->Values("done", -1), QList<qint64>({-1, -1}), kCeilingMs);
    Q_EMIT GlobalConnecter::getInstance()->sigAbortAllOperationTask();
    manager_->wait();
    manager_.reset();
  }

 private:
  // Restores "mixed" into `location` with its replies slowed, and runs
  // `lose` once the third file's bytes are arriving; the outcome.
  RestoreOutcome LoseTargetDuringRestore(const QString& location, const std::function<void()>& lose) {
    const Larkspan::Node mixed = NasStandIn::Find(entry_, view_, "/", "mixed");
    if (mixed.node_id == 0) return RestoreOutcome();
    nas_.Faults("send_bytes_per_second=400000\n");
    Q_EMIT GlobalConnecter::getInstance()->sigRequestRestore(view_, location, {mixed}, 0);
    // Its bytes arrive in a job's receive folder, or beside the target when
    // that lies on another volume.
    const auto receiving_third = [&] {
      if (!QFileInfo::exists(location + "/mixed/b.txt")) return false;
      for (const QString& folder : {Q(work_->path()) + "/data/tmp", location}) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
          const QFileInfo file(files.next());
          if (file.size() > 0 && file.fileName() != "a.txt" && file.fileName() != "b.txt") return true;
        }
      }
      return false;
    };
    if (!QTest::qWaitFor(receiving_third, kCeilingMs)) {
      qWarning("the third file never arrived");
      return RestoreOutcome();
    }
    lose();
    nas_.Faults("");
    if (!QTest::qWaitFor([this] { return recorder_->Done(0); }, kCeilingMs)) {
      qWarning("the restore never ended");
      return RestoreOutcome();
    }
    // The row's end carries the failure's code, as its outcome does.
    const QList<qint64> done = recorder_->Values("done", 0);
    if (done.size() != 1 || recorder_->outcomes.count(0) != 1 || done[0] != recorder_->outcomes[0].failed_code) {
      qWarning("the end %lld does not match the outcome %d", done.isEmpty() ? 0LL : static_cast<long long>(done[0]),
               recorder_->outcomes.count(0) == 1 ? recorder_->outcomes[0].failed_code : 1);
      return RestoreOutcome();
    }
    return recorder_->outcomes[0];
  }
  void CheckTwoRestoredAndNoPart(const QString& folder) {
    QCOMPARE(ReadAll(folder + "/a.txt"), QByteArray("small a"));
    QCOMPARE(ReadAll(folder + "/b.txt"), QByteArray("small b"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList({"a.txt", "b.txt"}));
  }
  NasStandIn nas_;
  ConnectionEntry entry_;
  uint64_t view_ = 0;
  QByteArray big_;
  UIPauseCache pause_cache_;
  std::unique_ptr<BHManager> registry_;
  std::unique_ptr<TempDir> work_;
  QString location_;
  QString hash_list_;
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<OperationManager> manager_;
};

LARKSPAN_QT_TEST(OperationManagerTest);
#include "operation-manager_test.moc"
