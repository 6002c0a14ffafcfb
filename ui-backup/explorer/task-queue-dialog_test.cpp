// The explorer's task queue dialog, offscreen at scale 1: a row's texts
// and widgets through each sequence of the operation queue's reports (a
// table of scripts), the cancel button, Clear, and names shown as they
// are; then end to end in the real window with the real controller and
// operation queue against the stand-in NAS program over TLS: a restore's
// row from "Preparing" through its bar to "Completed", a cancelled
// download whose bytes stop leaving the stand-in, and the folder tree,
// path bar and mask over a path whose last folder was made after the
// moment shown.
#include <QDesktopServices>
#include <QDir>
#include <QPushButton>
#include <QUrl>
#include <QRegularExpression>
#include <QTextDocument>
#include <QtTest/QtTest>

#include <list>
#include <memory>
#include <vector>

#include "component/quil-button.h"
#include "gui-data/system-db.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/wait.h"
#include "libui/bh-manager.h"
#include "libui/protocol-ui.h"
#include "libui/ui-pause-cache.h"
#include "ui-backup/explorer/controller-thread-manager.h"
#include "ui-backup/explorer/controller.h"
#include "ui-backup/explorer/explorer.h"
#include "ui-backup/explorer/file-filter-menu.h"
#include "ui-backup/explorer/path-bar.h"
#include "ui-backup/explorer/progress-bar.h"
#include "ui-backup/explorer/protocol/operation-manager.h"
#include "ui-backup/explorer/protocol/testing/nas-stand-in.h"
#include "ui-backup/explorer/restore-explorer.h"
#include "ui-backup/explorer/table-widget.h"
#include "ui-backup/explorer/task-queue-dialog.h"
#include "ui-backup/explorer/testing/explorer-views.h"
#include "ui-backup/explorer/testing/scripted-controller.h"
#include "ui-backup/explorer/testing/window-walk.h"
#include "ui-backup/explorer/tree-widget.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/testing/qt-helpers.h"
#include "ui-backup/wizard/testing/sheet-answerer.h"

using larkspan::testing::TempDir;
using ui_testing::Text;

namespace {

// One report of the operation queue, or a press of the dialog's own.
struct Step {
  char kind;  // 'n' new (a: waiting, b: type), 's' start (a: fake), 'p' progress (a of b), 'd' done (a: code),
              // 'c' the row's cancel button, 'x' Clear
  int id;
  qint64 a;
  qint64 b;
  const char* path;
};

// The row's column 1 as a person reads it: its text, or "bar N%".
QString ProgressShown(TaskQueueDialog* dialog, int row) {
  if (ProgressBar* bar = dialog->progressBarOfRow(row)) {
    return QString("bar %1 %2").arg(bar->value()).arg(bar->text());
  }
  return dialog->table()->item(row, 1)->text();
}

void Run(TaskQueueDialog* dialog, const std::vector<Step>& steps) {
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  for (const Step& s : steps) {
    switch (s.kind) {
      case 'n': {
        VersionData version;
        version.path = ustring(s.path);
        Q_EMIT hub->sigAddNewTask(s.id, version, s.a != 0, static_cast<int>(s.b));
        break;
      }
      case 's': Q_EMIT hub->sigStartWaitingTask(s.id, s.a != 0); break;
      case 'p': Q_EMIT hub->sigUpdateProgress(s.id, static_cast<uint64_t>(s.a), static_cast<uint64_t>(s.b)); break;
      case 'd': Q_EMIT hub->sigTaskDone(s.id, static_cast<int>(s.a)); break;
      case 'c': {
        const int row = dialog->rowOfTask(s.id);
        QVERIFY(row >= 0);
        QTest::mouseClick(dialog->table()->cellWidget(row, 3), Qt::LeftButton);
        break;
      }
      case 'x': QTest::mouseClick(dialog->clearButton(), Qt::LeftButton); break;
      default: QFAIL("unknown step");
    }
  }
}

// An end time written between `before` and now.
bool IsEndTime(const QString& text, const QDateTime& before) {
  const QDateTime t = QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss");
  return t.isValid() && t >= before.addSecs(-1) && t <= QDateTime::currentDateTime().addSecs(1);
}

}  // namespace

// Takes the URLs the desktop would open.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public Q_SLOTS:
  void open(const QUrl& url) { opened.append(url); }
};

Q_DECLARE_METATYPE(std::vector<Step>)

class TaskQueueDialogTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { explorer_testing::RegisterExplorerTypes(); }
  void init() {
    dialog_ = std::make_unique<TaskQueueDialog>();
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    hub_ = std::make_unique<explorer_testing::HubRecorder>();
  }
  void cleanup() {
    hub_.reset();
    dialog_.reset();
  }

  void rowFollowsItsReports_data() {
    QTest::addColumn<std::vector<Step>>("steps");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("progress");   // ProgressShown, or a UI text key in braces
    QTest::addColumn<QString>("time");       // "", "end" (an end time) or "--"
    QTest::addColumn<QString>("operation");  // "" or a UI text key
    QTest::addColumn<bool>("pending");       // the cancel button shows, the id is kept
    const char* restore = "/home/ann/report.pdf";
    QTest::newRow("waiting shows Preparing and a cancel button")
        << std::vector<Step>{{'n', 1, 1, 1, restore}} << "report.pdf" << "{main_queue_preparing}" << "" << "" << true;
    QTest::newRow("a waiting row takes no progress")
        << std::vector<Step>{{'n', 1, 1, 1, restore}, {'p', 1, 50, 200, ""}} << "report.pdf"
        << "{main_queue_preparing}" << "" << "" << true;
    QTest::newRow("50 of 200 shows 25%")
        << std::vector<Step>{{'n', 1, 1, 1, restore}, {'s', 1, 0, 0, ""}, {'p', 1, 50, 200, ""}} << "report.pdf"
        << "bar 25 25%" << "" << "" << true;
    QTest::newRow("percentages are truncated")
        << std::vector<Step>{{'n', 1, 0, 0, restore}, {'p', 1, 2, 3, ""}} << "report.pdf" << "bar 66 66%" << ""
        << "" << true;
    QTest::newRow("a total of 0 shows 0%")
        << std::vector<Step>{{'n', 1, 0, 0, restore}, {'p', 1, 30, 200, ""}, {'p', 1, 7, 0, ""}} << "report.pdf"
        << "bar 0 0%" << "" << "" << true;
    QTest::newRow("past its total the bar is full")
        << std::vector<Step>{{'n', 1, 0, 0, restore}, {'p', 1, 900, 200, ""}} << "report.pdf" << "bar 100 100%"
        << "" << "" << true;
    QTest::newRow("huge counts stay in range")
        << std::vector<Step>{{'n', 1, 0, 0, restore}, {'p', 1, -1, 1, ""}} << "report.pdf" << "bar 100 100%" << ""
        << "" << true;
    QTest::newRow("a fake start completes the row")
        << std::vector<Step>{{'n', 1, 1, 1, restore}, {'s', 1, 1, 0, ""}} << "report.pdf" << "{msg_download_done}"
        << "end" << "{op_restore}" << false;
    QTest::newRow("a download ends as a download")
        << std::vector<Step>{{'n', 1, 1, 0, restore}, {'s', 1, 0, 0, ""}, {'d', 1, 0, 0, ""}} << "report.pdf"
        << "{msg_download_done}" << "end" << "{op_download}" << false;
    QTest::newRow("any type but 0 is a restore")
        << std::vector<Step>{{'n', 1, 1, 7, restore}, {'s', 1, 0, 0, ""}, {'d', 1, 3, 0, ""}} << "report.pdf"
        << "{msg_download_done}" << "end" << "{op_restore}" << false;
    QTest::newRow("a negative code fails")
        << std::vector<Step>{{'n', 1, 1, 1, restore}, {'s', 1, 0, 0, ""}, {'d', 1, -7, 0, ""}} << "report.pdf"
        << "{msg_fail}" << "end" << "{op_restore}" << false;
    QTest::newRow("a refusal for want of room says so")
        << std::vector<Step>{{'n', 1, 1, 1, restore}, {'s', 1, 0, 0, ""}, {'d', 1, ERR_LOCAL_DISKFULL, 0, ""}}
        << "report.pdf" << "{msg_fail}: {err_diskfull}" << "end" << "{op_restore}" << false;
    QTest::newRow("a refusal after the keep-alives says so")
        << std::vector<Step>{{'n', 1, 1, 0, restore}, {'s', 1, 0, 0, ""}, {'d', 1, ERR_TIMEOUT, 0, ""}}
        << "report.pdf" << "{msg_fail}: {err_network}" << "end" << "{op_download}" << false;
    QTest::newRow("a refusal of what the server sent says so")
        << std::vector<Step>{{'n', 1, 1, 1, restore}, {'s', 1, 0, 0, ""}, {'d', 1, ERR_PROTO, 0, ""}}
        << "report.pdf" << "{msg_fail}: {err_proto}" << "end" << "{op_restore}" << false;
    QTest::newRow("an ended row never changes again")
        << std::vector<Step>{{'n', 1, 1, 1, restore}, {'s', 1, 0, 0, ""}, {'d', 1, 0, 0, ""}, {'p', 1, 1, 2, ""},
                             {'d', 1, -1, 0, ""}, {'s', 1, 0, 0, ""}, {'s', 1, 1, 0, ""}}
        << "report.pdf" << "{msg_download_done}" << "end" << "{op_restore}" << false;
    QTest::newRow("reports for id -1 leave ended rows alone")
        << std::vector<Step>{{'n', 1, 1, 1, restore}, {'d', 1, 0, 0, ""}, {'d', -1, -1, 0, ""},
                             {'s', -1, 0, 0, ""}, {'p', -1, 1, 2, ""}}
        << "report.pdf" << "{msg_download_done}" << "end" << "{op_restore}" << false;
    QTest::newRow("reports for another id change nothing")
        << std::vector<Step>{{'n', 1, 1, 1, restore}, {'s', 2, 0, 0, ""}, {'p', 2, 1, 2, ""}, {'d', 2, -1, 0, ""}}
        << "report.pdf" << "{main_queue_preparing}" << "" << "" << true;
    QTest::newRow("a cancelled row keeps its end")
        << std::vector<Step>{{'n', 1, 1, 1, restore}, {'s', 1, 0, 0, ""}, {'c', 1, 0, 0, ""}, {'d', 1, 0, 0, ""},
                             {'p', 1, 1, 2, ""}}
        << "report.pdf" << "{btn_cancel}" << "--" << "{op_restore}" << false;
    QTest::newRow("a path ending in a slash shows its last folder")
        << std::vector<Step>{{'n', 1, 1, 1, "/home/ann/2021/"}} << "2021" << "{main_queue_preparing}" << "" << ""
        << true;
    QTest::newRow("a path without parts shows no name")
        << std::vector<Step>{{'n', 1, 1, 1, "//"}} << "" << "{main_queue_preparing}" << "" << "" << true;
  }
  void rowFollowsItsReports() {
    QFETCH(std::vector<Step>, steps);
    QFETCH(QString, name);
    QFETCH(QString, progress);
    QFETCH(QString, time);
    QFETCH(QString, operation);
    QFETCH(bool, pending);
    // Every "{key}" becomes the table's text of that key.
    const auto shown = [](QString text) {
      const QRegularExpression key(QStringLiteral("\\{([a-z_]+)\\}"));
      for (QRegularExpressionMatch m = key.match(text); m.hasMatch(); m = key.match(text)) {
        text.replace(m.capturedStart(), m.capturedLength(), Text(m.captured(1).toLatin1().constData()));
      }
      return text;
    };
    const QDateTime before = QDateTime::currentDateTime();
    Run(dialog_.get(), steps);
    QTableWidget* table = dialog_->table();
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), name);
    QCOMPARE(ProgressShown(dialog_.get(), 0), shown(progress));
    if (time == "end") QCOMPARE(table->item(0, 1)->toolTip(), shown(progress));
    if (time == "end") {
      QVERIFY2(IsEndTime(table->item(0, 2)->text(), before), qPrintable(table->item(0, 2)->text()));
    } else {
      QCOMPARE(table->item(0, 2)->text(), time);
    }
    QCOMPARE(table->item(0, 3)->text(), shown(operation));
    QCOMPARE(table->cellWidget(0, 3) != nullptr, pending);
    QCOMPARE(dialog_->rowOfTask(1) == 0, pending);
    QCOMPARE(table->item(0, 0)->data(Qt::UserRole).toInt(), pending ? 1 : -1);
  }

  // The cancel button ends the row at once and asks the queue to abort
  // once; the queue's later end for that id changes nothing.
  void cancelAsksTheQueueOnce() {
    Run(dialog_.get(), {{'n', 5, 1, 0, "/a/big.iso"}, {'s', 5, 0, 0, ""}, {'p', 5, 10, 100, ""}, {'c', 5, 0, 0, ""}});
    QCOMPARE(hub_->Only("abort"), QStringList({"abort 5"}));
    QCOMPARE(ProgressShown(dialog_.get(), 0), Text("btn_cancel"));
    QCOMPARE(dialog_->table()->item(0, 2)->text(), QString("--"));
    QCOMPARE(dialog_->table()->item(0, 3)->text(), Text("op_download"));
    Run(dialog_.get(), {{'d', 5, -1, 0, ""}});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(ProgressShown(dialog_.get(), 0), Text("btn_cancel"));
    QCOMPARE(hub_->Only("abort").size(), 1);
  }

  // Newer operations show on top; Clear removes the ended rows wherever
  // they lie and keeps the waiting and running ones; the explorer's reset
  // removes all.
  void clearKeepsPendingRows() {
    Run(dialog_.get(), {{'n', 1, 1, 1, "/one"},
                        {'n', 2, 1, 1, "/two"},
                        {'n', 3, 1, 1, "/three"},
                        {'n', 4, 1, 1, "/four"},
                        {'n', 5, 1, 1, "/five"},
                        {'s', 2, 0, 0, ""},
                        {'d', 1, 0, 0, ""},
                        {'d', 3, -1, 0, ""},
                        {'s', 5, 1, 0, ""}});
    QTableWidget* table = dialog_->table();
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row) names << table->item(row, 0)->text();
    QCOMPARE(names, QStringList({"five", "four", "three", "two", "one"}));
    Run(dialog_.get(), {{'x', 0, 0, 0, ""}});
    names.clear();
    for (int row = 0; row < table->rowCount(); ++row) names << table->item(row, 0)->text();
    QCOMPARE(names, QStringList({"four", "two"}));
    QCOMPARE(ProgressShown(dialog_.get(), 0), Text("main_queue_preparing"));
    QCOMPARE(ProgressShown(dialog_.get(), 1), QString("bar 0 0%"));
    // The rows still follow their reports.
    Run(dialog_.get(), {{'p', 2, 1, 2, ""}});
    QCOMPARE(ProgressShown(dialog_.get(), 1), QString("bar 50 50%"));
    dialog_->clearAllTasks();
    QCOMPARE(table->rowCount(), 0);
  }

  // A restore's outcome, reported before its end, goes into its ended row:
  // the counts that are not zero, singular or plural, a failed file's name
  // and reason, and for a restore cancelled while it ran how far it got.
  void restoreRowSaysWhatItDid_data() {
    QTest::addColumn<int>("restored");
    QTest::addColumn<int>("conflicts");
    QTest::addColumn<int>("unchanged");
    QTest::addColumn<QString>("failed");  // the failed path, "" none
    QTest::addColumn<int>("code");        // the end's code, also the failure's
    QTest::addColumn<bool>("cancel");     // the row's cancel button while it runs
    QTest::addColumn<QString>("want");
    const QString done = Text("msg_download_done");
    QTest::newRow("a hundred restored over a hundred changed files")
        << 100 << 100 << 0 << "" << 0 << false
        << done + ": 100 files restored, 100 local files kept under conflict names";
    QTest::newRow("one of each")
        << 1 << 1 << 1 << "" << 0 << false
        << done + ": 1 file restored, 1 local file kept under a conflict name, 1 file already up to date";
    QTest::newRow("nothing to restore") << 0 << 0 << 3 << "" << 0 << false
                                        << done + ": 3 files already up to date";
    QTest::newRow("a folder without files") << 0 << 0 << 0 << "" << 0 << false << done + ": 0 files restored";
    QTest::newRow("the folder filled up")
        << 2 << 0 << 0 << "/home/ann/docs/c.bin" << int(ERR_LOCAL_DISKFULL) << false
        << Text("msg_fail") + ": c.bin: " + Text("err_diskfull") + ": 2 files restored";
    QTest::newRow("the folder was removed")
        << 0 << 0 << 0 << "/home/ann/docs/a.txt" << int(ERR_NOENT) << false
        << Text("msg_fail") + ": a.txt: " + Text("msg_no_such_directory");
    QTest::newRow("the folder is read-only")
        << 1 << 0 << 0 << "/home/ann/docs/b.txt" << int(ERR_PERMISS) << false
        << Text("msg_fail") + ": b.txt: " + Text("err_local_no_permission") + ": 1 file restored";
    QTest::newRow("a plain failure names its file")
        << 0 << 0 << 0 << "/home/ann/docs/a.txt" << -1 << false << Text("msg_fail") + ": a.txt";
    QTest::newRow("cancelled while it ran")
        << 40 << 3 << 0 << "" << -1 << true
        << Text("btn_cancel") + ": 40 files restored, 3 local files kept under conflict names";
  }
  void restoreRowSaysWhatItDid() {
    QFETCH(int, restored);
    QFETCH(int, conflicts);
    QFETCH(int, unchanged);
    QFETCH(QString, failed);
    QFETCH(int, code);
    QFETCH(bool, cancel);
    QFETCH(QString, want);
    Run(dialog_.get(), {{'n', 1, 1, 1, "/home/ann/docs"}, {'s', 1, 0, 0, ""}, {'p', 1, 5, 100, ""}});
    if (cancel) {
      Run(dialog_.get(), {{'c', 1, 0, 0, ""}});
      QCOMPARE(ProgressShown(dialog_.get(), 0), Text("btn_cancel"));
    }
    RestoreOutcome outcome;
    outcome.restored_files = restored;
    outcome.conflict_copies = conflicts;
    outcome.unchanged_files = unchanged;
    outcome.folder = "/home/ann/docs";
    outcome.failed_path = failed;
    outcome.failed_code = failed.isEmpty() ? 0 : code;
    outcome.cancelled = cancel;
    outcome.is_folder = true;
    Q_EMIT GlobalConnecter::getInstance()->sigRestoreOutcome(1, outcome);
    Run(dialog_.get(), {{'d', 1, code, 0, ""}});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(ProgressShown(dialog_.get(), 0), want);
    QCOMPARE(dialog_->table()->item(0, 1)->toolTip(), want);
    QCOMPARE(dialog_->table()->item(0, 3)->text(), Text("op_restore"));
    QVERIFY(dialog_->openFolderButton(0) != nullptr);
    QCOMPARE(dialog_->rowOfTask(1), -1);
    QCOMPARE(dialog_->rowOfCancelledTask(1), -1);
  }

  // One file's row names the file: its outcome adds only a local file kept
  // under its conflict name, and a failure shows its reason alone.
  void fileRestoreRowSaysWhatItKept_data() {
    QTest::addColumn<int>("conflicts");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("want");
    QTest::newRow("restored") << 0 << 0 << Text("msg_download_done");
    QTest::newRow("restored over a changed file")
        << 1 << 0 << Text("msg_download_done") + ": 1 local file kept under a conflict name";
    QTest::newRow("out of space") << 0 << int(ERR_LOCAL_DISKFULL) << Text("msg_fail") + ": " + Text("err_diskfull");
  }
  void fileRestoreRowSaysWhatItKept() {
    QFETCH(int, conflicts);
    QFETCH(int, code);
    QFETCH(QString, want);
    Run(dialog_.get(), {{'n', 1, 1, 1, "/home/ann/report.pdf"}, {'s', 1, 0, 0, ""}});
    RestoreOutcome outcome;
    outcome.restored_files = code == 0 ? 1 : 0;
    outcome.conflict_copies = conflicts;
    outcome.folder = "/home/ann";
    if (code != 0) {
      outcome.failed_path = "/home/ann/report.pdf";
      outcome.failed_code = code;
    }
    Q_EMIT GlobalConnecter::getInstance()->sigRestoreOutcome(1, outcome);
    Run(dialog_.get(), {{'d', 1, code, 0, ""}});
    QCOMPARE(ProgressShown(dialog_.get(), 0), want);
  }

  // The ended restore row's "Open folder" opens the restored folder in the
  // desktop's file manager.
  void openFolderOpensTheRestoredFolder() {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    Run(dialog_.get(), {{'n', 1, 1, 1, "/home/ann/docs"}, {'s', 1, 0, 0, ""}});
    RestoreOutcome outcome;
    outcome.restored_files = 2;
    outcome.is_folder = true;
    outcome.folder = "/home/ann/docs";
    Q_EMIT GlobalConnecter::getInstance()->sigRestoreOutcome(1, outcome);
    Run(dialog_.get(), {{'d', 1, 0, 0, ""}});
    QPushButton* open = dialog_->openFolderButton(0);
    QVERIFY(open != nullptr);
    QCOMPARE(open->text(), Text("btn_open_folder"));
    QVERIFY(open->isVisible());
    QTest::mouseClick(open, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(catcher.opened, QList<QUrl>({QUrl::fromLocalFile("/home/ann/docs")}));
  }

  // A name that Qt would take for markup shows as it is in its tool tip.
  void toolTipsShowNamesAsTheyAre_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("a tag") << "<b>bold.txt";
    QTest::newRow("an entity") << "&lt;x&gt;";
    QTest::newRow("an ampersand") << "R&D";
    QTest::newRow("two spaces") << "a  b.txt";
  }
  void toolTipsShowNamesAsTheyAre() {
    QFETCH(QString, name);
    Run(dialog_.get(), {{'n', 1, 1, 1, ("/x/" + name.toStdString()).c_str()}});
    const QString tip = dialog_->table()->item(0, 0)->toolTip();
    QString read = tip;
    if (Qt::mightBeRichText(tip)) {
      QTextDocument document;
      document.setHtml(tip);
      read = document.toPlainText();
    }
    QCOMPARE(read, name);
  }

 private:
  std::unique_ptr<TaskQueueDialog> dialog_;
  std::unique_ptr<explorer_testing::HubRecorder> hub_;
};

// The views in the real window over the real controller and operation
// queue, the stand-in NAS program behind them; each case starts with the
// window showing the folder the restores go to, reached through the tree.
class ExplorerEndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    explorer_testing::RegisterExplorerTypes();
    RestoreExplorer::setWaitTimeoutMs(kCeiling);
    QVERIFY(SystemDB::initialize(ustring((ui_testing::Q(db_dir_.path()) + "/sys.sqlite").toStdString())) == 0);
    QVERIFY(SystemDB::setBackupRemotePath(ustring("home")) == 0);
    QVERIFY(nas_.Start());
    entry_ = nas_.Entry();
    QVERIFY(!entry_.conn_info.session.empty());
    entry_.conn_info.conn_id = 1;
    view_ = explorer_testing::NasStandIn::HomeView(entry_);
    QVERIFY(view_ != 0);
    // The restore's folder on the server is this computer's folder, as a
    // task's destination holds it.
    folder_ = ui_testing::Q(local_.path());
    QVERIFY(QDir().mkpath(folder_));
    payload_ = QByteArray(4 << 20, 'r');
    for (int i = 0; i < payload_.size(); i += 97) payload_[i] = static_cast<char>(i);
    QVERIFY(nas_.Upload(view_, folder_ + "/doc.bin", payload_));
    QVERIFY(nas_.Upload(view_, folder_ + "/big.bin", QByteArray(16 << 20, 'b')));

    // As the program: the process's registry, the controller and the
    // queue before the window.
    explorer_testing::RegisterTask(&BHManager::getInstance(), entry_, 21, view_);
    controller_ = std::make_unique<ControllerThreadManager>();
    controller_->start();
    queue_ = std::make_unique<OperationManager>();
    QVERIFY(QDir().mkpath(ui_testing::Q(work_.path()) + "/tmp"));
    queue_->setReceiveFolder(ui_testing::Q(work_.path()) + "/tmp");
    queue_->start();
    window_ = std::make_unique<RestoreExplorer>();
    window_->showNormal();
    window_->resetView();
    answerer_ = std::make_unique<wizard_testing::SheetAnswerer>(window_.get());
  }
  void init() { explorer_testing::WalkTree(window_.get(), folder_.mid(1), kCeiling); }
  void cleanup() { QVERIFY2(answerer_->answered.isEmpty(), qPrintable(answerer_->answered.join(" / "))); }
  void cleanupTestCase() {
    answerer_.reset();
    window_.reset();
    if (queue_) {
      Q_EMIT GlobalConnecter::getInstance()->sigAbortAllOperationTask();
      queue_->wait();
    }
    queue_.reset();
    if (controller_) controller_->slotQuit();
    controller_.reset();
    SystemDB::deinitialize();
  }

  // The current folder made after the moment shown: the tree holds it
  // grey, the body masks its table and the path bar's segment is
  // disabled; at a later moment it is there again.
  void aFolderMadeLaterIsGreyAtAnEarlierMoment() {
    QVERIFY(nas_.Upload(view_, "/T/a/first.txt", "first"));
    std::list<VersionData> versions;
    const Larkspan::Node first = explorer_testing::NasStandIn::Find(entry_, view_, "/T/a", "first.txt");
    QCOMPARE(ProBHGetListVersionBySessionAndNodeId(&versions, entry_, first.node_id, view_), 0);
    QCOMPARE(versions.size(), size_t{1});
    const qint64 before_b = versions.front().ctime;
    // b must come in a later second of the server's clock.
    QVERIFY(larkspan::testing::WaitFor([&] { return QDateTime::currentSecsSinceEpoch() > before_b; }, kCeiling));
    QVERIFY(nas_.Client(view_, {"mkdir", "/T/a/b"}));

    explorer_testing::WalkTree(window_.get(), "T/a/b", kCeiling);
    Explorer* body = window_->explorer();
    TreeWidget* tree = body->tree();
    PathBar* bar = body->pathBar();
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    const auto moment = [&](const QDateTime& at, bool b_exists) {
      QTimer::singleShot(0, [hub, at] { Q_EMIT hub->sigRequestDateTimeChange(at); });
      QTRY_VERIFY_WITH_TIMEOUT(tree->findItemByPath("T/a/b") != nullptr &&
                                   TreeWidget::itemExists(tree->findItemByPath("T/a/b")) == b_exists &&
                                   window_->pendingRequests() == 0,
                               kCeiling);
    };
    moment(QDateTime::fromSecsSinceEpoch(before_b), false);
    QCOMPARE(tree->itemPath(), QString("T/a/b"));
    QVERIFY(TreeWidget::itemExists(tree->findItemByPath("T/a")));
    // Over the table once the new listing has faded in.
    QTRY_VERIFY_WITH_TIMEOUT(body->noSuchDirectorySheet()->isVisible(), kCeiling);
    QCOMPARE(bar->segmentText(0), QString("test-pc"));
    QVERIFY(bar->segmentButton(2)->isEnabled());
    QVERIFY(!bar->segmentButton(3)->isEnabled());

    moment(QDateTime::currentDateTime().addSecs(60), true);
    QTRY_VERIFY_WITH_TIMEOUT(body->noSuchDirectorySheet()->isHidden(), kCeiling);
    QVERIFY(bar->segmentButton(3)->isEnabled());
  }

  // Each range of the filter menu, as its Search sends it (local midnight
  // at the start of both dates), lists in the window exactly the files
  // whose modification date lies in it: the stand-in reads the upper bound
  // as the end of the day it starts.
  void filterRangesListTheirDays_data() {
    QTest::addColumn<int>("range");
    QTest::newRow("Today") << int(FileFilterMenu::kToday);
    QTest::newRow("Yesterday") << int(FileFilterMenu::kYesterday);
    QTest::newRow("Last Week") << int(FileFilterMenu::kLastWeek);
    QTest::newRow("Last Month") << int(FileFilterMenu::kLastMonth);
    QTest::newRow("a custom range") << int(FileFilterMenu::kCustomize);
  }
  void filterRangesListTheirDays() {
    QFETCH(int, range);
    const QDate today = QDate::currentDate();
    QDate week_first, week_last, month_first, month_last;
    QVERIFY(FileFilterMenu::rangeDates(FileFilterMenu::kLastWeek, today, &week_first, &week_last));
    QVERIFY(FileFilterMenu::rangeDates(FileFilterMenu::kLastMonth, today, &month_first, &month_last));
    // Files stamped at the edges of the days the ranges name, in the
    // test's own time zone.
    const QList<QPair<QString, QDateTime>> stamps = {
        {"today-start", QDateTime(today, QTime(0, 0, 0))},
        {"today-noon", QDateTime(today, QTime(12, 0, 0))},
        {"today-end", QDateTime(today, QTime(23, 59, 59))},
        {"yesterday-start", QDateTime(today.addDays(-1), QTime(0, 0, 0))},
        {"yesterday-end", QDateTime(today.addDays(-1), QTime(23, 59, 59))},
        {"two-days-ago", QDateTime(today.addDays(-2), QTime(12, 0, 0))},
        {"last-week-first", QDateTime(week_first, QTime(0, 0, 1))},
        {"last-week-last", QDateTime(week_last, QTime(23, 59, 58))},
        {"before-last-week", QDateTime(week_first.addDays(-1), QTime(23, 59, 59))},
        {"last-month-last", QDateTime(month_last, QTime(23, 0, 0))},
        {"before-last-month", QDateTime(month_first.addDays(-1), QTime(12, 0, 0))},
    };
    const QString folder = folder_ + "/ranges";
    if (explorer_testing::NasStandIn::List(entry_, view_, folder).empty()) {
      TempDir local("ranges-upload");
      const QString file = ui_testing::Q(local.path()) + "/f";
      QVERIFY(explorer_testing::WriteAll(file, "dated"));
      for (const auto& stamp : stamps) {
        QVERIFY(nas_.Client(view_, {"--mtime", QString::number(stamp.second.toSecsSinceEpoch()), "upload", file,
                                    folder + "/" + stamp.first}));
      }
    }
    QDate first, last;
    if (range == FileFilterMenu::kCustomize) {
      first = today.addDays(-2);
      last = today.addDays(-1);
    } else {
      QVERIFY(FileFilterMenu::rangeDates(range, today, &first, &last));
    }
    QStringList want;
    for (const auto& stamp : stamps) {
      if (stamp.second.date() >= first && stamp.second.date() <= last) want << stamp.first;
    }
    want.sort();
    QVERIFY(!want.isEmpty());
    explorer_testing::WalkTree(window_.get(), folder.mid(1), kCeiling);
    FilterStatus filter;
    filter.first_date = first;
    filter.second_date = last;
    filter.date_range = range;
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    QTimer::singleShot(0, [hub, filter] { Q_EMIT hub->sigRequestFilterChange(filter); });
    const auto shown = [&] {
      QStringList names;
      for (const Larkspan::Node& n : window_->explorer()->table()->shownNodes()) names << QString::fromStdString(n.name);
      names.sort();
      return names;
    };
    QTRY_COMPARE_WITH_TIMEOUT(shown(), want, kCeiling);
    QTRY_COMPARE_WITH_TIMEOUT(window_->pendingRequests(), 0, kCeiling);
    QCOMPARE(shown(), want);
    QTimer::singleShot(0, [hub] { Q_EMIT hub->sigRequestFilterChange(FilterStatus()); });
    QTRY_COMPARE_WITH_TIMEOUT(shown().size(), stamps.size(), kCeiling);
  }

  // A restore of a row chosen in the table: the queue comes up and the
  // row goes "Preparing", a bar, "Completed", the file in the folder as
  // the server keeps it.
  void restoreRowGoesFromPreparingToCompleted() {
    nas_.Faults("send_bytes_per_second=2000000\n");
    TaskQueueDialog* dialog = window_->taskQueueDialog();
    QStringList seen;
    QObject watcher;
    const auto look = [&](int id) {
      const int row = dialog->rowOfTask(id);
      const QString state = row >= 0 ? ProgressShown(dialog, row).section(' ', 0, 0) : "ended";
      if (seen.isEmpty() || seen.last() != state) seen << state;
    };
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    // After the dialog's own connections: each look sees the row as the
    // report left it.
    connect(hub, &GlobalConnecter::sigAddNewTask, &watcher, [&](int id) { look(id); });
    connect(hub, &GlobalConnecter::sigStartWaitingTask, &watcher, [&](int id) { look(id); });
    connect(hub, &GlobalConnecter::sigUpdateProgress, &watcher, [&](int id) { look(id); });
    int ended = -2;
    connect(hub, &GlobalConnecter::sigTaskDone, &watcher, [&](int id, int code) {
      look(id);
      ended = code;
    });
    ClickRow("doc.bin");
    QuilButton* restore = window_->explorer()->restoreButton();
    QVERIFY(restore->isEnabled());
    QTimer::singleShot(0, [restore] { QTest::mouseClick(restore, Qt::LeftButton); });
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), kCeiling);
    QTRY_COMPARE_WITH_TIMEOUT(ended, 0, kCeiling);
    QCOMPARE(seen, QStringList({Text("main_queue_preparing"), "bar", "ended"}));
    QTableWidget* table = dialog->table();
    QCOMPARE(table->item(0, 0)->text(), QString("doc.bin"));
    QCOMPARE(table->item(0, 1)->text(), Text("msg_download_done"));
    QCOMPARE(table->item(0, 3)->text(), Text("op_restore"));
    QCOMPARE(explorer_testing::ReadAll(folder_ + "/doc.bin"), payload_);
    dialog->hide();
    nas_.Faults("");
  }

  // A running download cancelled from its row: the row ends "Cancel"
  // and "--" and the stand-in stops sending the file's bytes.
  void cancelledDownloadStopsItsBytes() {
    nas_.Faults("send_bytes_per_second=1000000\n");
    const quint64 sent_before = nas_.Stat("bytes_out.download");
    const QString target = ui_testing::Q(work_.path()) + "/big-copy.bin";
    ClickRow("big.bin");
    std::vector<Larkspan::Node> selected;
    window_->explorer()->table()->selectedNodes(&selected);
    QCOMPARE(selected.size(), size_t{1});
    // What the body sends once its save dialog has the location.
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    QTimer::singleShot(0, [hub, target, selected] {
      Q_EMIT hub->sigRequestDownload(target, selected);
      Q_EMIT hub->sigShowTaskQueue();
    });
    TaskQueueDialog* dialog = window_->taskQueueDialog();
    QTableWidget* table = dialog->table();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible() && table->rowCount() > 0 && table->item(0, 0)->text() == "big.bin",
                             kCeiling);
    const int id = table->item(0, 0)->data(Qt::UserRole).toInt();
    // Under way: some bytes have arrived.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->progressBarOfRow(0) != nullptr && dialog->progressBarOfRow(0)->value() > 0,
                             kCeiling);
    QTest::mouseClick(table->cellWidget(0, 3), Qt::LeftButton);
    QCOMPARE(ProgressShown(dialog, 0), Text("btn_cancel"));
    QCOMPARE(table->item(0, 2)->text(), QString("--"));
    QCOMPARE(dialog->rowOfTask(id), -1);
    // The stand-in counts the download's bytes once its send fails; it
    // sent less than the file and then nothing more.
    const quint64 file_bytes = 16u << 20;
    QTRY_VERIFY_WITH_TIMEOUT(nas_.Stat("bytes_out.download") - sent_before > 100000, kCeiling);
    const quint64 sent = nas_.Stat("bytes_out.download") - sent_before;
    QVERIFY2(sent < file_bytes / 2, qPrintable(QString::number(sent)));
    // Another request passes through the stand-in: the download's count
    // has not moved.
    nas_.Faults("");
    QVERIFY(!explorer_testing::NasStandIn::List(entry_, view_, folder_).empty());
    QCOMPARE(nas_.Stat("bytes_out.download") - sent_before, sent);
    QVERIFY(!QFileInfo::exists(target));
    dialog->hide();
  }

 private:
  static constexpr int kCeiling = explorer_testing::kCeilingMs;

  void ClickRow(const QString& name) {
    TableWidget* table = window_->explorer()->table();
    int row = -1;
    QTRY_VERIFY_WITH_TIMEOUT((row = RowOf(table, name)) >= 0, kCeiling);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualItemRect(table->item(row, 0)).center());
  }
  static int RowOf(TableWidget* table, const QString& name) {
    const std::vector<Larkspan::Node>& nodes = table->shownNodes();
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (QString::fromStdString(nodes[i].name) == name) return static_cast<int>(i);
    }
    return -1;
  }

  TempDir db_dir_{"queue-db"};
  TempDir local_{"queue-restore"};
  TempDir work_{"queue-work"};
  explorer_testing::NasStandIn nas_;
  ConnectionEntry entry_;
  uint64_t view_ = 0;
  QString folder_;
  QByteArray payload_;
  std::unique_ptr<ControllerThreadManager> controller_;
  std::unique_ptr<OperationManager> queue_;
  std::unique_ptr<RestoreExplorer> window_;
  std::unique_ptr<wizard_testing::SheetAnswerer> answerer_;
};

LARKSPAN_QT_WIDGETS_TEST(TaskQueueDialogTest);
LARKSPAN_QT_WIDGETS_TEST(ExplorerEndToEndTest);
#include "task-queue-dialog_test.moc"
