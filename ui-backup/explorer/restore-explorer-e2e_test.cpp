// The restore explorer end to end (offscreen): the window, the real
// controller and the real operation queue, each on its thread, against the
// stand-in NAS program over TLS. The user's road: the listing of a folder
// entered by a double click, rows picked, Restore or Download pressed, the
// save dialog (Qt's own) answered. What lands in the user's folders is
// checked with the system's tools: the restored file equals the stand-in's
// version (cmp) and has its time, a listing with names that would lead
// elsewhere writes nothing outside the folder, a changed local file is
// kept under a conflict name, and a download onto a full volume (a small
// private tmpfs) fails with the old file whole. A hostile stand-in's
// replies (a file larger than the listing said, keep-alives without end,
// keep-alives with large arrays or with files) and a restore onto a volume
// too small for the file are refused, with the reason in the queue's row.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <memory>
#include <string>
#include <vector>

#include "component/quil-button.h"
#include "component/testing/kit-test-env.h"
#include "gui-data/system-db.h"
#include "lib/platform/testing/private-tmpfs.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/wait.h"
#include "libui/bh-manager.h"
#include "libui/ui-pause-cache.h"
#include "libui/ui-string-table.h"
#include "ui-backup/explorer/controller-thread-manager.h"
#include "ui-backup/explorer/controller.h"
#include "ui-backup/explorer/explorer.h"
#include "ui-backup/explorer/protocol/operation-manager.h"
#include "ui-backup/explorer/protocol/testing/nas-stand-in.h"
#include "ui-backup/explorer/restore-explorer.h"
#include "ui-backup/explorer/testing/modal-answerer.h"
#include "ui-backup/explorer/table-widget.h"
#include "ui-backup/explorer/task-queue-dialog.h"
#include "ui-backup/explorer/testing/window-walk.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/wizard/testing/sheet-answerer.h"

using explorer_testing::kCeilingMs;
using explorer_testing::ModalAnswerer;
using explorer_testing::MtimeOf;
using explorer_testing::NasStandIn;
using explorer_testing::Pattern;
using explorer_testing::Q;
using explorer_testing::ReadAll;
using explorer_testing::WriteAll;
using larkspan::testing::TempDir;
using wizard_testing::SheetAnswerer;

namespace {

constexpr uint64_t kConnId = 1;
constexpr uint64_t kSessionId = 31;
constexpr unsigned long kVolumeBytes = 4u << 20;

GlobalConnecter* Hub() { return GlobalConnecter::getInstance(); }

int RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(program, args);
  if (!p.waitForFinished(kCeilingMs)) return -1;
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

}  // namespace

class RestoreExplorerEndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    // The small volume first: its mount namespace is this thread's, and
    // only the threads made after it see it.
    work_ = std::make_unique<TempDir>("explorer-e2e");
    volume_ = std::make_unique<platform::testing::PrivateTmpfs>();
    volume_mounted_ = volume_->Mount(work_->path(), kVolumeBytes);

    Controller::registerQueuedTypes();
    qRegisterMetaType<uint64_t>("uint64_t");
    UiStringTable::init();
    QVERIFY(SystemDB::initialize(ustring(work_->path("sys.sqlite"))) == 0);
    // The task's destination "home": its root inside the view is "/".
    QVERIFY(SystemDB::setBackupRemotePath(ustring("home")) == 0);
    nas_ = std::make_unique<NasStandIn>();
    QVERIFY(nas_->Start());
    entry_ = nas_->Entry();
    QVERIFY(!entry_.conn_info.session.empty());
    entry_.conn_info.conn_id = kConnId;
    view_ = NasStandIn::HomeView(entry_);
    QVERIFY(view_ != 0);

    // The restore folder's place below the task's root on the server is
    // its own local path, so restores land in it.
    folder_ = Q(work_->path("restore"));
    QVERIFY(QDir().mkpath(folder_));
    QVERIFY(QDir().mkpath(Q(work_->path("data/tmp"))));
    report_ = "the stand-in's version of the report\n";
    QVERIFY(nas_->Upload(view_, folder_ + "/report.txt", report_));
    QVERIFY(nas_->Upload(view_, folder_ + "/notes.md", "notes"));
    QVERIFY(nas_->Upload(view_, folder_ + "/big.bin", Pattern(8 << 20, 'b')));

    registry_ = std::make_unique<BHManager>(&pause_cache_, [] { return int64_t{0}; });
    explorer_testing::RegisterTask(registry_.get(), entry_, kSessionId, view_);
    // As the shell: the controller and the queue before the window.
    controller_ = std::make_unique<ControllerThreadManager>(registry_.get());
    controller_->start();
    operations_ = std::make_unique<OperationManager>(registry_.get());
    operations_->setReceiveFolder(Q(work_->path("data/tmp")));
    operations_->start();
    window_ = std::make_unique<RestoreExplorer>();
    window_->showNormal();
    window_->resetView();
    answerer_ = std::make_unique<SheetAnswerer>(window_.get());
    done_ = std::make_unique<QSignalSpy>(Hub(), &GlobalConnecter::sigTaskDone);
    Explorer::setNativeFileDialogs(false);
  }

  void cleanup() {
    if (answerer_) QVERIFY2(answerer_->answered.isEmpty(), qPrintable(answerer_->answered.join(" / ")));
    done_.reset();
    answerer_.reset();
    window_.reset();
    if (operations_) {
      Q_EMIT Hub()->sigAbortAllOperationTask();
      operations_->wait();
      operations_.reset();
    }
    if (controller_) controller_->slotQuit();
    controller_.reset();
    registry_.reset();
    nas_.reset();
    SystemDB::deinitialize();
    volume_.reset();
    if (work_) QVERIFY(Entries(Q(work_->path("data/tmp"))).isEmpty());
    work_.reset();
  }

  // A file picked in the table and restored: the same bytes as the
  // stand-in's version, and its time.
  void aRestoredFileIsTheStandInsVersion() {
    OpenRestoreFolder();
    const Larkspan::Node report = Shown("report.txt");
    // The restore comes in a later second than the upload, so the time is
    // the one set, not the time of writing.
    QVERIFY(larkspan::testing::WaitFor(
        [&] { return QDateTime::currentSecsSinceEpoch() > static_cast<qint64>(report.mtime) + 1; }, kCeilingMs));
    Restore({"report.txt"});
    QTRY_COMPARE_WITH_TIMEOUT(done_->size(), 1, kCeilingMs);
    QCOMPARE(done_->at(0).at(1).toInt(), 0);
    const QString got = Q(work_->path("got.txt"));
    QVERIFY(nas_->Client(view_, {"get", folder_ + "/report.txt", got}));
    QCOMPARE(RunTool("cmp", {got, folder_ + "/report.txt"}), 0);
    QCOMPARE(MtimeOf(folder_ + "/report.txt"), static_cast<qint64>(report.mtime));
    QCOMPARE(Entries(folder_), QStringList({"report.txt"}));
  }

  // A local file changed since the backup is kept under a conflict name;
  // the stand-in's version takes the name.
  void aChangedLocalFileIsKeptUnderAConflictName() {
    QVERIFY(WriteAll(folder_ + "/report.txt", "my newer local work"));
    OpenRestoreFolder();
    Restore({"report.txt"});
    QTRY_COMPARE_WITH_TIMEOUT(done_->size(), 1, kCeilingMs);
    QCOMPARE(done_->at(0).at(1).toInt(), 0);
    QCOMPARE(ReadAll(folder_ + "/report.txt"), report_);
    const QStringList kept = QDir(folder_).entryList({"report_test-pc_*_Conflict.txt"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(ReadAll(folder_ + "/" + kept[0]), QByteArray("my newer local work"));
    QCOMPARE(Entries(folder_).size(), 2);
  }

  // The stand-in's listing with names that would point elsewhere ("..",
  // an absolute one, one with a slash, an empty one): they show as rows,
  // all rows restored together end each hostile one with a failure, and
  // nothing is written outside the folder.
  void unsafeNamesWriteNothingOutsideTheFolder() {
    nas_->Faults("bad_paths.list=1\n");
    OpenRestoreFolder();
    TableWidget* table = window_->explorer()->table();
    QStringList names;
    for (const Larkspan::Node& n : table->shownNodes()) names << Q(n.name);
    for (const char* bad : {"..", "/etc/passwd", "a/b", ""}) QVERIFY2(names.contains(bad), qPrintable(names.join("|")));
    const QStringList before = explorer_testing::Tree(Q(work_->path()));
    const QByteArray passwd = ReadAll("/etc/passwd");
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(table->selectionModel()->selectedRows().size(), table->rowCount());
    QTest::mouseClick(window_->explorer()->restoreButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(done_->size(), table->rowCount(), kCeilingMs);
    int failed = 0;
    for (const QList<QVariant>& d : *done_) failed += d.at(1).toInt() < 0 ? 1 : 0;
    QCOMPARE(failed, 4);
    for (const QString& path : explorer_testing::Tree(Q(work_->path()))) {
      if (!before.contains(path)) QVERIFY2(path.startsWith(folder_ + "/"), qPrintable(path));
    }
    QCOMPARE(Entries(folder_), QStringList({"big.bin", "notes.md", "report.txt"}));
    QCOMPARE(ReadAll("/etc/passwd"), passwd);
    QVERIFY(!QFileInfo::exists(folder_ + "/a"));
  }

  // A download onto a volume too small for it: the queue reports the
  // failure (the task list's "Failed"), the file the user chose to replace
  // is whole, nothing else is left on the volume or in the receive folder.
  void aDownloadOntoAFullVolumeFails() {
    if (!volume_mounted_) QSKIP("needs a private tmpfs (root)");
    const QString old = Q(volume_->path()) + "/old.bin";
    QVERIFY(WriteAll(old, "the old file"));
    OpenRestoreFolder();
    ClickRow("big.bin");
    QVERIFY(window_->explorer()->downloadButton()->isEnabled());
    ModalAnswerer modal;
    modal.add([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      QVERIFY(dialog != nullptr);
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(old);
      QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
    });
    modal.add([](QWidget* box) {
      auto* question = qobject_cast<QMessageBox*>(box);
      QVERIFY(question != nullptr);
      question->button(QMessageBox::Yes)->click();
    });
    QSignalSpy download(Hub(), &GlobalConnecter::sigRequestDownload);
    QTest::mouseClick(window_->explorer()->downloadButton(), Qt::LeftButton);
    QCOMPARE(download.size(), 1);
    QCOMPARE(download[0][0].toString(), old);
    QTRY_COMPARE_WITH_TIMEOUT(done_->size(), 1, kCeilingMs);
    QVERIFY2(done_->at(0).at(1).toInt() < 0, qPrintable(QString::number(done_->at(0).at(1).toInt())));
    QCOMPARE(ReadAll(old), QByteArray("the old file"));
    QCOMPARE(Entries(Q(volume_->path())), QStringList({"old.bin"}));
    QVERIFY(window_->taskQueueDialog()->isVisible());
  }

  // What a hostile NAS answers a restore with, and the reason the queue's
  // row gives for refusing it: the restore ends failed, nothing lands in
  // the folder, the receive folder is left empty (cleanup), and the next
  // restore, with the plan gone, succeeds.
  void hostileRestoreRepliesAreRefused_data() {
    QTest::addColumn<QByteArray>("faults");
    QTest::addColumn<QString>("reason");  // the text row's key
    QTest::newRow("a file far larger than listed") << QByteArray("download_bytes=268435456\n") << "err_proto";
    QTest::newRow("keep-alives without end") << QByteArray("keepalives.restore=forever\n") << "err_network";
    QTest::newRow("keep-alives with large arrays")
        << QByteArray("keepalives.restore=500\nkeepalive_array=20000\n") << "err_proto";
    QTest::newRow("keep-alives with files")
        << QByteArray("keepalives.restore=100\nkeepalive_binary=4194304\n") << "err_proto";
  }
  void hostileRestoreRepliesAreRefused() {
    QFETCH(QByteArray, faults);
    QFETCH(QString, reason);
    OpenRestoreFolder();
    nas_->Faults(faults);
    Restore({"report.txt"});
    QTRY_COMPARE_WITH_TIMEOUT(done_->size(), 1, kCeilingMs);
    QVERIFY2(done_->at(0).at(1).toInt() < 0, qPrintable(QString::number(done_->at(0).at(1).toInt())));
    QCOMPARE(Outcome("report.txt"), RefusedBecause(reason));
    QCOMPARE(Entries(folder_), QStringList());

    nas_->Faults("");
    Restore({"report.txt"});
    QTRY_COMPARE_WITH_TIMEOUT(done_->size(), 2, kCeilingMs);
    QCOMPARE(done_->at(1).at(1).toInt(), 0);
    QCOMPARE(ReadAll(folder_ + "/report.txt"), report_);
  }

  // A file larger than the volume it is restored to has room for: refused
  // before it is asked for, "Out of space" in its row, the volume as it
  // was.
  void aRestoreOntoAVolumeTooSmallIsRefusedBeforeTheTransfer() {
    if (!volume_mounted_) QSKIP("needs a private tmpfs (root)");
    const QString small = Q(volume_->path());
    QVERIFY(nas_->Upload(view_, small + "/big.bin", Pattern(8 << 20, 'c')));
    OpenFolder(small, "big.bin");
    const quint64 restores = nas_->Stat("requests.restore");
    Restore({"big.bin"});
    QTRY_COMPARE_WITH_TIMEOUT(done_->size(), 1, kCeilingMs);
    QVERIFY(done_->at(0).at(1).toInt() < 0);
    QCOMPARE(Outcome("big.bin"), RefusedBecause("err_diskfull"));
    QCOMPARE(Entries(small), QStringList());
    QCOMPARE(nas_->Stat("requests.restore"), restores);
  }

 private:
  // The outcome column of the queue's newest row named `name`.
  QString Outcome(const QString& name) const {
    QTableWidget* table = window_->taskQueueDialog()->table();
    for (int row = 0; row < table->rowCount(); ++row) {
      if (table->item(row, 0)->text() == name) return table->item(row, 1)->text();
    }
    return "(no row)";
  }
  // "Failed" and the text of row `key`, as the queue shows a refusal.
  static QString RefusedBecause(const QString& key) {
    return UiStringTable::get(UiStringTable::indexOf("msg_fail")) + ": " +
           UiStringTable::get(UiStringTable::indexOf(key));
  }

  // The restore folder listed as the user reaches it: a click on each
  // folder of its parent's path in the folder tree, then a double click on
  // the folder's row.
  void OpenRestoreFolder() { OpenFolder(folder_, "report.txt"); }
  // The same for `folder`, until its row `shown` is listed.
  void OpenFolder(const QString& folder, const QString& shown) {
    const QStringList parts = folder.split('/', Qt::SkipEmptyParts);
    explorer_testing::WalkTree(window_.get(), parts.mid(0, parts.size() - 1).join('/'), kCeilingMs);
    TableWidget* table = window_->explorer()->table();
    const QString name = parts.last();
    QTRY_VERIFY_WITH_TIMEOUT(RowOf(name) >= 0 && window_->pendingRequests() == 0, kCeilingMs);
    const QRect cell = table->visualItemRect(table->item(RowOf(name), 0));
    // A double click as the window system gives it: a press and release,
    // then the double click.
    Later([table, cell] {
      QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
      QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    });
    QTRY_VERIFY_WITH_TIMEOUT(RowOf(shown) >= 0 && window_->pendingRequests() == 0, kCeilingMs);
  }
  int RowOf(const QString& name) const {
    const std::vector<Larkspan::Node>& nodes = window_->explorer()->table()->shownNodes();
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (Q(nodes[i].name) == name) return static_cast<int>(i);
    }
    return -1;
  }
  Larkspan::Node Shown(const QString& name) const {
    const int row = RowOf(name);
    return row < 0 ? Larkspan::Node() : window_->explorer()->table()->shownNodes()[static_cast<size_t>(row)];
  }
  void ClickRow(const QString& name) {
    TableWidget* table = window_->explorer()->table();
    const int row = RowOf(name);
    QVERIFY(row >= 0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualItemRect(table->item(row, 0)).center());
  }
  void Restore(const QStringList& names) {
    TableWidget* table = window_->explorer()->table();
    for (int i = 0; i < names.size(); ++i) {
      const int row = RowOf(names[i]);
      QVERIFY(row >= 0);
      QTest::mouseClick(table->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                        table->visualItemRect(table->item(row, 0)).center());
    }
    QVERIFY(window_->explorer()->restoreButton()->isEnabled());
    QTest::mouseClick(window_->explorer()->restoreButton(), Qt::LeftButton);
  }
  static void Later(const std::function<void()>& action) { QTimer::singleShot(0, action); }

  std::unique_ptr<TempDir> work_;
  std::unique_ptr<platform::testing::PrivateTmpfs> volume_;
  bool volume_mounted_ = false;
  std::unique_ptr<NasStandIn> nas_;
  ConnectionEntry entry_;
  uint64_t view_ = 0;
  QString folder_;
  QByteArray report_;
  UIPauseCache pause_cache_;
  std::unique_ptr<BHManager> registry_;
  std::unique_ptr<ControllerThreadManager> controller_;
  std::unique_ptr<OperationManager> operations_;
  std::unique_ptr<RestoreExplorer> window_;
  std::unique_ptr<SheetAnswerer> answerer_;
  std::unique_ptr<QSignalSpy> done_;
};

LARKSPAN_QT_WIDGETS_TEST(RestoreExplorerEndToEndTest);
#include "restore-explorer-e2e_test.moc"
