// The restore and download runners against the stand-in NAS program over
// TLS on loopback: contents saved byte for byte and put in place without
// destroying what was there, the server's time on a restore, folders, the
// failures (error reply, cut transfer, refused connection, full volume)
// that leave the old file whole and the receive folder empty, and aborts.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QtTest/QtTest>

#include <stdio.h>
#include <sys/stat.h>

#include <memory>

#include "lib/platform/testing/private-tmpfs.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/qt-unprivileged.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/wait.h"
#include "ui-backup/explorer/protocol/download-runner.h"
#include "ui-backup/explorer/protocol/protocol-task.h"
#include "ui-backup/explorer/protocol/restore-runner.h"
#include "ui-backup/explorer/protocol/testing/nas-stand-in.h"

using explorer_testing::kCeilingMs;
using explorer_testing::NasStandIn;
using explorer_testing::Q;
using explorer_testing::ReadAll;
using explorer_testing::WriteAll;
using larkspan::testing::TempDir;

namespace {

QByteArray Pattern(int bytes, char seed) {
  QByteArray b(bytes, Qt::Uninitialized);
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<char>(seed + (static_cast<qint64>(i) * 7919) % 251);
  return b;
}

// Runs the runner's job in this thread; its end code.
int RunJob(ProtocolRunner* runner) {
  QSignalSpy done(runner, &ProtocolRunner::sigJobDone);
  runner->slotStartTask();
  return done.count() == 1 ? done.at(0).at(0).toInt() : 1000;
}

qint64 MtimeOf(const QString& path) {
  struct stat st {};
  return ::stat(path.toUtf8().constData(), &st) == 0 ? static_cast<qint64>(st.st_mtime) : -1;
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

}  // namespace

class RunnersTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(nas_.Start());
    entry_ = nas_.Entry();
    QVERIFY(!entry_.conn_info.session.empty());
    view_ = NasStandIn::HomeView(entry_);
    QVERIFY(view_ != 0);
    big_ = Pattern(50 << 20, 'a');
    QVERIFY(nas_.Upload(view_, "/docs/big.bin", big_));
    QVERIFY(nas_.Upload(view_, "/docs/note.txt", "first version"));
    QVERIFY(nas_.Upload(view_, "/docs/note.txt", "second version, longer"));
    QVERIFY(nas_.Client(view_, {"mkdir", "/docs/empty"}));
  }

  void init() {
    work_ = std::make_unique<TempDir>("runners");
    receive_ = Q(work_->path()) + "/data/tmp";
    QVERIFY(QDir().mkpath(receive_));
    nas_.Faults("");
  }

  // A restored file is the stored one byte for byte with the server's time;
  // a local file in the way survives under its conflict name.
  void restoreSavesTheFileAndKeepsLocalWork() {
    const Larkspan::Node big = NasStandIn::Find(entry_, view_, "/docs", "big.bin");
    QVERIFY(big.node_id != 0);
    const QString target = Q(work_->path()) + "/big.bin";
    QVERIFY(WriteAll(target, "my own changes"));
    RestoreRunner runner(view_, big.sync_id, big.node_id, target, entry_, big.file_size);
    runner.setReceiveFolder(receive_);
    QCOMPARE(RunJob(&runner), 0);
    // Byte for byte, by cmp against the bytes uploaded.
    const QString uploaded = Q(work_->path()) + "/uploaded.bin";
    QVERIFY(WriteAll(uploaded, big_));
    QCOMPARE(QProcess::execute("cmp", {"-s", uploaded, target}), 0);
    QVERIFY(QFile::remove(uploaded));
    QCOMPARE(MtimeOf(target), static_cast<qint64>(big.mtime));
    const QStringList kept = QDir(Q(work_->path())).entryList({"big_test-pc_*_Conflict.bin"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(ReadAll(Q(work_->path()) + "/" + kept.front()), QByteArray("my own changes"));
    QVERIFY(Entries(receive_).isEmpty());
  }

  void restoreOfAFolderMakesIt() {
    const Larkspan::Node folder = NasStandIn::Find(entry_, view_, "/docs", "empty");
    QVERIFY(folder.node_id != 0);
    const QString target = Q(work_->path()) + "/empty";
    RestoreRunner runner(view_, folder.sync_id, folder.node_id, target, entry_, 0);
    runner.setReceiveFolder(receive_);
    QCOMPARE(RunJob(&runner), 0);
    QVERIFY(QFileInfo(target).isDir());
    QVERIFY(Entries(receive_).isEmpty());

    // A link at the folder's name would lead its contents elsewhere: it
    // moves aside, and a real folder takes its place.
    const QString elsewhere = Q(work_->path()) + "/elsewhere";
    QVERIFY(QDir().mkpath(elsewhere));
    const QString linked = Q(work_->path()) + "/linked";
    QVERIFY(QFile::link(elsewhere, linked));
    RestoreRunner onto_link(view_, folder.sync_id, folder.node_id, linked, entry_, 0);
    onto_link.setReceiveFolder(receive_);
    QCOMPARE(RunJob(&onto_link), 0);
    QVERIFY(QFileInfo(linked).isDir() && !QFileInfo(linked).isSymLink());
    const QStringList kept = QDir(Q(work_->path())).entryList({"linked_test-pc_*_Conflict"}, QDir::AllEntries | QDir::System);
    QCOMPARE(kept.size(), 1);
    QVERIFY(QFileInfo(Q(work_->path()) + "/" + kept.front()).isSymLink());
  }

  // Every failure ends with a negative code, the old file whole and
  // nothing left in the receive folder.
  void failuresLeaveTheOldFileWhole_data() {
    QTest::addColumn<QByteArray>("faults");
    QTest::addColumn<bool>("download");
    QTest::newRow("restore refused") << QByteArray("error.restore=0x1200\n") << false;
    QTest::newRow("restore cut") << QByteArray("drop_after_bytes.restore=2000000\n") << false;
    QTest::newRow("download refused") << QByteArray("error.download=0x1200\n") << true;
    QTest::newRow("download cut") << QByteArray("drop_after_bytes.download=2000000\n") << true;
  }
  void failuresLeaveTheOldFileWhole() {
    QFETCH(QByteArray, faults);
    QFETCH(bool, download);
    const Larkspan::Node big = NasStandIn::Find(entry_, view_, "/docs", "big.bin");
    const QString target = Q(work_->path()) + "/big.bin";
    QVERIFY(WriteAll(target, "old file"));
    nas_.Faults(faults);
    std::unique_ptr<ProtocolRunner> runner;
    if (download) {
      runner = std::make_unique<DownloadRunner>(view_, big.sync_id, big.node_id, target, entry_, big.file_size);
    } else {
      runner = std::make_unique<RestoreRunner>(view_, big.sync_id, big.node_id, target, entry_, big.file_size);
    }
    runner->setReceiveFolder(receive_);
    QVERIFY(RunJob(runner.get()) < 0);
    QCOMPARE(ReadAll(target), QByteArray("old file"));
    QCOMPARE(Entries(Q(work_->path())), QStringList({"big.bin", "data"}));
    QVERIFY(Entries(receive_).isEmpty());
  }

  void refusedConnectionEndsTheJob() {
    ConnectionEntry closed = entry_;
    TempDir unused("closed");
    closed.conn_info.server_port = 1;  // nobody listens on loopback port 1
    const QString target = Q(work_->path()) + "/x";
    RestoreRunner runner(view_, 1, 1, target, closed, 0);
    runner.setReceiveFolder(receive_);
    QVERIFY(RunJob(&runner) < 0);
    QVERIFY(!QFileInfo::exists(target));
  }

  // A download saves the chosen (older) version and keeps its own time.
  void downloadSavesTheChosenVersion() {
    const Larkspan::Node note = NasStandIn::Find(entry_, view_, "/docs", "note.txt");
    std::list<VersionData> versions;
    QCOMPARE(ProBHGetListVersionBySessionAndNodeId(&versions, entry_, note.node_id, view_), 0);
    QCOMPARE(int(versions.size()), 2);
    VersionData older;
    older.sync_id = UINT64_MAX;
    for (const VersionData& v : versions) {
      if (v.sync_id < older.sync_id) older = v;
    }
    const QString target = Q(work_->path()) + "/note.txt";
    DownloadRunner runner(view_, older.sync_id, note.node_id, target, entry_, older.size);
    runner.setReceiveFolder(receive_);
    QCOMPARE(RunJob(&runner), 0);
    QCOMPARE(ReadAll(target), QByteArray("first version"));
    QVERIFY(Entries(receive_).isEmpty());
  }

  // A restored or saved file gets the mode the server records for its
  // path, else a new file's (0666 less the umask), and a folder likewise
  // (0777); a download keeps the version's time as a restore does. The
  // local file moved aside keeps its own mode.
  void restoredItemsGetTheirModes_data() {
    QTest::addColumn<QString>("kind");      // "restore", "download" or "folder"
    QTest::addColumn<int>("umask");
    QTest::addColumn<QByteArray>("state");  // state.conf
    QTest::addColumn<int>("want");
    QTest::newRow("restore, umask 022") << "restore" << 022 << QByteArray() << 0644;
    QTest::newRow("restore, umask 077") << "restore" << 077 << QByteArray() << 0600;
    QTest::newRow("restore, umask 002") << "restore" << 002 << QByteArray() << 0664;
    QTest::newRow("restore, mode recorded") << "restore" << 077 << QByteArray("path /docs/note.txt mode=0x640\n")
                                            << 0640;
    QTest::newRow("download, umask 022") << "download" << 022 << QByteArray() << 0644;
    QTest::newRow("download, mode recorded") << "download" << 022 << QByteArray("path /docs/note.txt mode=0x604\n")
                                             << 0604;
    QTest::newRow("folder, umask 022") << "folder" << 022 << QByteArray() << 0755;
    QTest::newRow("folder, umask 027") << "folder" << 027 << QByteArray() << 0750;
    QTest::newRow("folder, mode recorded") << "folder" << 022 << QByteArray("path /docs/empty mode=0x751\n") << 0751;
  }
  void restoredItemsGetTheirModes() {
    QFETCH(QString, kind);
    QFETCH(int, umask);
    QFETCH(QByteArray, state);
    QFETCH(int, want);
    QVERIFY(WriteAll(nas_.data() + "/state.conf", state));
    const Larkspan::Node note = NasStandIn::Find(entry_, view_, "/docs", "note.txt");
    const Larkspan::Node empty = NasStandIn::Find(entry_, view_, "/docs", "empty");
    const QString target = Q(work_->path()) + (kind == "folder" ? "/empty" : "/note.txt");
    if (kind != "folder") {
      QVERIFY(WriteAll(target, "local work"));
      QVERIFY(::chmod(target.toUtf8().constData(), 0620) == 0);
    }
    std::unique_ptr<ProtocolRunner> runner;
    if (kind == "restore") {
      runner = std::make_unique<RestoreRunner>(view_, note.sync_id, note.node_id, target, entry_, note.file_size);
    } else if (kind == "download") {
      runner = std::make_unique<DownloadRunner>(view_, note.sync_id, note.node_id, target, entry_, note.file_size);
    } else {
      runner = std::make_unique<RestoreRunner>(view_, empty.sync_id, empty.node_id, target, entry_, 0);
    }
    runner->setReceiveFolder(receive_);
    const mode_t before = ::umask(static_cast<mode_t>(umask));
    const int code = RunJob(runner.get());
    ::umask(before);
    QVERIFY(WriteAll(nas_.data() + "/state.conf", ""));
    QCOMPARE(code, 0);
    struct stat st {};
    QCOMPARE(::lstat(target.toUtf8().constData(), &st), 0);
    QCOMPARE(static_cast<int>(st.st_mode & 07777), want);
    if (kind == "folder") return;
    QCOMPARE(ReadAll(target), QByteArray("second version, longer"));
    QCOMPARE(MtimeOf(target), static_cast<qint64>(note.mtime));
    QVERIFY(runner->conflictKept());
    const QStringList kept = QDir(Q(work_->path())).entryList({"note_test-pc_*_Conflict.txt"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(::lstat((Q(work_->path()) + "/" + kept.front()).toUtf8().constData(), &st), 0);
    QCOMPARE(static_cast<int>(st.st_mode & 07777), 0620);
  }

  // The target's folder removed or made read-only before the file is put
  // in place: the job ends with the code that says why, nothing stands at
  // the target's name and nothing is left in the receive folder. (One
  // function for both: the run without root's override takes no rows.)
  void placingFailuresSayWhy() {
    LARKSPAN_QRUN_WITHOUT_FILE_ACCESS_OVERRIDE();
    const Larkspan::Node note = NasStandIn::Find(entry_, view_, "/docs", "note.txt");
    const struct {
      const char* fault;
      int want;
    } cases[] = {{"removed", ERR_NOENT}, {"read-only", ERR_PERMISS}};
    for (const auto& c : cases) {
      const QString folder = Q(work_->path()) + "/target-" + c.fault;
      QVERIFY(QDir().mkpath(folder));
      if (QByteArray(c.fault) == "removed") {
        QVERIFY(QDir(folder).removeRecursively());
      } else {
        QVERIFY(::chmod(folder.toUtf8().constData(), 0555) == 0);
      }
      const QString target = folder + "/note.txt";
      RestoreRunner runner(view_, note.sync_id, note.node_id, target, entry_, note.file_size);
      runner.setReceiveFolder(receive_);
      QCOMPARE(RunJob(&runner), c.want);
      QVERIFY(!QFileInfo::exists(target));
      if (QFileInfo::exists(folder)) QVERIFY(Entries(folder).isEmpty());
      QVERIFY(Entries(receive_).isEmpty());
      (void)::chmod(folder.toUtf8().constData(), 0755);
    }
  }

  // Onto another file system the content is copied beside the target
  // first. A file announced larger than the volume has room for is refused
  // before it is asked for; one that fits as announced but arrives larger
  // (within its room) fills the volume in the copy. Either ends the job,
  // the old file whole, no copy left.
  void fullVolumeLeavesTheOldFileWhole_data() {
    QTest::addColumn<qint64>("announced");  // -1: the listing's own size
    QTest::addColumn<QByteArray>("faults");
    QTest::addColumn<int>("want");
    QTest::addColumn<bool>("transferred");
    QTest::newRow("announced larger than the volume") << qint64(-1) << QByteArray() << int(ERR_LOCAL_DISKFULL)
                                                        << false;
    QTest::newRow("larger than announced, filling the volume")
        << qint64(4150000) << QByteArray("download_bytes=6000000\n") << int(ERR_LOCAL_DISKFULL) << true;
  }
  void fullVolumeLeavesTheOldFileWhole() {
    QFETCH(qint64, announced);
    QFETCH(QByteArray, faults);
    QFETCH(int, want);
    QFETCH(bool, transferred);
    platform::testing::PrivateTmpfs volume;
    if (!volume.Mount(work_->path(), 4u << 20)) QSKIP("needs a private tmpfs (root)");
    // What fits arrives through the copy.
    const Larkspan::Node note = NasStandIn::Find(entry_, view_, "/docs", "note.txt");
    RestoreRunner small(view_, note.sync_id, note.node_id, Q(volume.path()) + "/note.txt", entry_, note.file_size);
    small.setReceiveFolder(receive_);
    QCOMPARE(RunJob(&small), 0);
    QCOMPARE(ReadAll(Q(volume.path()) + "/note.txt"), QByteArray("second version, longer"));
    QVERIFY(QFile::remove(Q(volume.path()) + "/note.txt"));
    const QString target = Q(volume.path()) + "/big.bin";
    QVERIFY(WriteAll(target, "old file"));
    const Larkspan::Node big = NasStandIn::Find(entry_, view_, "/docs", "big.bin");
    nas_.Faults(faults);
    const quint64 sent = nas_.Stat("file_bytes.restore");
    RestoreRunner runner(view_, big.sync_id, big.node_id, target, entry_,
                         announced < 0 ? big.file_size : static_cast<uint64_t>(announced));
    runner.setReceiveFolder(receive_);
    QCOMPARE(RunJob(&runner), want);
    QCOMPARE(ReadAll(target), QByteArray("old file"));
    QCOMPARE(Entries(Q(volume.path())), QStringList({"big.bin"}));
    QVERIFY(Entries(receive_).isEmpty());
    QCOMPARE(nas_.Stat("file_bytes.restore") > sent, transferred);
  }

  // What a hostile NAS answers a restore or a download with: each is
  // refused with the code that says why, the old file whole, the receive
  // folder empty, and far less taken in than the server offered.
  void hostileRepliesAreRefused_data() {
    QTest::addColumn<bool>("download");
    QTest::addColumn<QByteArray>("faults");  // "ACTION" stands for the request's action
    QTest::addColumn<int>("want");
    for (const bool download : {false, true}) {
      const QByteArray kind = download ? "download: " : "restore: ";
      QTest::newRow(kind + "a file far larger than listed")
          << download << QByteArray("download_bytes=268435456\n") << int(ERR_PROTO);
      QTest::newRow(kind + "keep-alives without end")
          << download << QByteArray("keepalives.ACTION=forever\n") << int(ERR_TIMEOUT);
      QTest::newRow(kind + "keep-alives with large arrays")
          << download << QByteArray("keepalives.ACTION=1500\nkeepalive_array=20000\n") << int(ERR_PROTO);
      QTest::newRow(kind + "keep-alives with files")
          << download << QByteArray("keepalives.ACTION=400\nkeepalive_binary=4194304\n") << int(ERR_PROTO);
    }
  }
  void hostileRepliesAreRefused() {
    QFETCH(bool, download);
    QFETCH(QByteArray, faults);
    QFETCH(int, want);
    const QByteArray action = download ? "download" : "restore";
    const Larkspan::Node note = NasStandIn::Find(entry_, view_, "/docs", "note.txt");
    const QString target = Q(work_->path()) + "/note.txt";
    QVERIFY(WriteAll(target, "old file"));
    nas_.Faults(QByteArray(faults).replace("ACTION", action));
    const quint64 before = nas_.Stat("bytes_out." + action);
    std::unique_ptr<ProtocolRunner> runner;
    if (download) {
      runner = std::make_unique<DownloadRunner>(view_, note.sync_id, note.node_id, target, entry_, note.file_size);
    } else {
      runner = std::make_unique<RestoreRunner>(view_, note.sync_id, note.node_id, target, entry_, note.file_size);
    }
    runner->setReceiveFolder(receive_);
    QCOMPARE(RunJob(runner.get()), want);
    QCOMPARE(ReadAll(target), QByteArray("old file"));
    QCOMPARE(Entries(Q(work_->path())), QStringList({"data", "note.txt"}));
    QVERIFY(Entries(receive_).isEmpty());
    // The client hung up long before the server was through (its counts
    // come once the server has given up on the connection).
    QVERIFY(larkspan::testing::WaitFor([&] { return nas_.Stat("bytes_out." + action) > before; }, kCeilingMs));
    QVERIFY2(nas_.Stat("bytes_out." + action) - before < (64u << 20),
             qPrintable(QString::number(nas_.Stat("bytes_out." + action) - before)));
  }

  // An abort given before the job began in the worker thread holds: the
  // job ends negative and no content leaves the server.
  void earlyAbortTransfersNothing() {
    const Larkspan::Node big = NasStandIn::Find(entry_, view_, "/docs", "big.bin");
    const quint64 before = nas_.Stat("file_bytes.download");
    ProtocolTask task;
    auto* runner = new DownloadRunner(view_, big.sync_id, big.node_id, Q(work_->path()) + "/big.bin", entry_,
                                      big.file_size);
    runner->setReceiveFolder(receive_);
    task.setRunner(runner);
    QSignalSpy done(&task, &ProtocolTask::sigTaskDone);
    task.abort();
    task.start();
    QVERIFY(done.wait(explorer_testing::kCeilingMs));
    QVERIFY(task.isFailed());
    QVERIFY(!task.isRunning());
    QCOMPARE(nas_.Stat("file_bytes.download"), before);
    QVERIFY(!QFileInfo::exists(Q(work_->path()) + "/big.bin"));
    QVERIFY(Entries(receive_).isEmpty());
  }

  // A running task reports the bytes of its transfer and its end; the task
  // takes the next runner afterwards.
  void taskRunsOneJobAfterAnother() {
    const Larkspan::Node big = NasStandIn::Find(entry_, view_, "/docs", "big.bin");
    ProtocolTask task;
    task.setTaskId(7);
    for (int round = 0; round < 2; ++round) {
      const QString target = Q(work_->path()) + "/big" + QString::number(round);
      auto* runner = new DownloadRunner(view_, big.sync_id, big.node_id, target, entry_, big.file_size);
      runner->setReceiveFolder(receive_);
      task.setRunner(runner);
      QSignalSpy done(&task, &ProtocolTask::sigTaskDone);
      task.start();
      QVERIFY(task.isRunning());
      QVERIFY(done.wait(explorer_testing::kCeilingMs));
      QVERIFY(!task.isFailed());
      QVERIFY(!task.hasRunner());
      QVERIFY(ReadAll(target) == big_);
    }
  }

  // The task's next channel (after the queue closed the last one) resumes
  // the TLS session of the last; the pin is still checked on a resumed
  // session; and a server that no longer knows the session (a context
  // with new ticket keys) makes a full handshake and serves the job.
  void nextChannelResumesTheTaskSession() {
    QVERIFY(!entry_.conn_info.ssl_certificate_sha256.empty());
    const Larkspan::Node note = NasStandIn::Find(entry_, view_, "/docs", "note.txt");
    QVERIFY(note.node_id != 0);
    ProtocolTask task;
    auto run = [&](const ConnectionEntry& entry, const QString& name) {
      auto* runner = new DownloadRunner(view_, note.sync_id, note.node_id, Q(work_->path()) + "/" + name, entry,
                                        note.file_size);
      runner->setReceiveFolder(receive_);
      task.setRunner(runner);
      QSignalSpy done(&task, &ProtocolTask::sigTaskDone);
      task.start();
      if (!done.wait(explorer_testing::kCeilingMs)) return false;
      task.closeSharedChannel();
      return !task.isFailed();
    };
    const quint64 handshakes = nas_.Stat("tls_handshakes");
    const quint64 resumed = nas_.Stat("tls_resumed");
    QVERIFY(run(entry_, "first"));
    QCOMPARE(nas_.Stat("tls_resumed"), resumed);
    QVERIFY(run(entry_, "second"));
    QCOMPARE(nas_.Stat("tls_handshakes"), handshakes + 2);
    QCOMPARE(nas_.Stat("tls_resumed"), resumed + 1);
    QCOMPARE(ReadAll(Q(work_->path()) + "/second"), QByteArray("second version, longer"));

    // Another certificate pinned: the session is offered as before, and the
    // certificate it holds is refused.
    ConnectionEntry repinned = entry_;
    repinned.conn_info.ssl_certificate_sha256 = ustring(std::string(64, 'a'));
    QVERIFY(!run(repinned, "refused"));
    QCOMPARE(task.lastCode(), static_cast<int>(ERR_SSL_CHANGE));
    QVERIFY(!QFileInfo::exists(Q(work_->path()) + "/refused"));
    QVERIFY(run(entry_, "third"));
    QCOMPARE(nas_.Stat("tls_resumed"), resumed + 2);

    // Its certificate files replaced (the same key, renewed in place): the
    // stand-in's new context knows no earlier session, the client's offer
    // is refused and a full handshake serves the job.
    for (const char* name : {"/key.pem", "/cert.pem"}) {
      const QString file = nas_.data() + name;
      QVERIFY(QFile::copy(file, file + ".renewed"));
      QVERIFY(::rename((file + ".renewed").toUtf8().constData(), file.toUtf8().constData()) == 0);
    }
    const quint64 before_renewal = nas_.Stat("tls_handshakes");
    QVERIFY2(run(entry_, "after-renewal"), qPrintable(QString::number(task.lastCode())));
    QCOMPARE(nas_.Stat("tls_handshakes"), before_renewal + 1);
    QCOMPARE(nas_.Stat("tls_resumed"), resumed + 2);
    QCOMPARE(ReadAll(Q(work_->path()) + "/after-renewal"), QByteArray("second version, longer"));
    QVERIFY(run(entry_, "resumed-again"));
    QCOMPARE(nas_.Stat("tls_resumed"), resumed + 3);
  }

 private:
  NasStandIn nas_;
  ConnectionEntry entry_;
  uint64_t view_ = 0;
  QByteArray big_;
  std::unique_ptr<TempDir> work_;
  QString receive_;
};

LARKSPAN_QT_TEST(RunnersTest);
#include "runners_test.moc"
