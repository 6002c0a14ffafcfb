// The wizard end to end in process (ClientManager::showWizard, offscreen,
// at scale 1) against the stand-in NAS program: the folder page's Next and
// Back, the summary, and Done's task creation, read back with sqlite3 and
// BlackList2. The stand-in refuses what a case needs through its fault
// file; the system database fails through a trigger made and dropped with
// the sqlite3 program.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest/QtTest>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "client/testing/engine-e2e.h"
#include "component/quil-icon-button.h"
#include "component/testing/kit-test-env.h"
#include "filter/black-list.h"
#include "filter/filter.h"
#include "gui-data/system-db.h"
#include "lib/log.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/qt-unprivileged.h"
#include "lib/testing/temp-dir.h"
#include "libui/app-folders.h"
#include "libui/protocol-ui.h"
#include "libui/testing/run-program.h"
#include "libui/testing/standin-connection.h"
#include "libui/ui-string-table.h"
#include "ui-backup/client-manager.h"
#include "ui-backup/expanded-header.h"
#include "ui-backup/testing/qt-helpers.h"
#include "ui-backup/wizard/backup-chooser.h"
#include "ui-backup/wizard/finish-page.h"
#include "ui-backup/wizard/set-sync-folder-page.h"
#include "ui-backup/wizard/summarize-table.h"
#include "ui-backup/wizard/testing/sheet-answerer.h"
#include "ui-backup/wizard/wizard.h"

using larkspan::testing::EngineE2E;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using wizard_testing::SheetAnswerer;

namespace {

using ui_testing::Text;

QString QPath(const std::string& path) { return QString::fromStdString(path); }

QString Sqlite(const QString& file, const QString& sql) {
  const libui::testing::Run r = libui::testing::RunProgram("sqlite3", {"-cmd", ".timeout 20000", file, sql});
  return r.code == 0 ? QString::fromUtf8(r.out).trimmed() : "FAILED: " + QString::fromUtf8(r.out);
}

// The rules of a filter file, as text, for comparing two files by content.
std::string Rules(const std::string& file, int* loaded) {
  BlackList2 list;
  *loaded = list.Load(ustring(file));
  std::string text;
  Filter* filter = list.GetFilter();
  auto add = [&text](const char* kind, const value_type_string_set& set) {
    for (size_t i = 0; i < set.used; ++i) text += std::string(kind) + " " + set.set[i] + "\n";
  };
  add("path", filter->Common.black_dir_prefix);
  add("name", filter->Common.black_name);
  add("ext", filter->File.black_ext);
  list.ReturnFilter();
  return text;
}

}  // namespace

class TaskCreationTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<TempDir>("task-creation");
    qputenv("HOME", QByteArray::fromStdString(dir_->path("home")));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_->path("xdg-config")));
    QVERIFY(QDir().mkpath(QPath(dir_->path("home"))));
    folders_.base = QPath(dir_->path("base"));
    folders_.data = folders_.base + "/data";
    folders_.app = QDir::cleanPath(LARKSPAN_STAGE_DIR "/Larkspan.app");
    db_ = folders_.data + "/db/sys.sqlite";
    QDir().mkpath(folders_.data + "/db");
    QDir().mkpath(folders_.base + "/log");
    WriteFileBytes(dir_->path("levels.conf"), "wizard_debug=7\n");
    QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring(dir_->path("ui.log")),
                                ustring(dir_->path("levels.conf"))),
             0);
    QCOMPARE(SystemDB::initialize(ustring(db_.toStdString())), 0);
    ClientManager::Options options;
    options.folders = folders_;
    options.first_ui_port = 20000 + static_cast<int>(getpid() % 20000);
    manager_ = std::make_unique<ClientManager>(options);
    manager_->showWizard();
    wizard_ = manager_->wizard();
    QVERIFY(wizard_ != nullptr);
    nas_ = std::make_unique<EngineE2E>(dir_->path("nas-side"));
    QVERIFY(nas_->StartNas());
  }
  void cleanup() {
    manager_.reset();
    nas_.reset();
    SystemDB::deinitialize();
    Logger::Destroy();
    QGuiApplication::setQuitOnLastWindowClosed(true);
    dir_.reset();
  }

  // The task's server folder: the destination, then the local path split
  // at "/" only.
  void theTaskPathSplitsAtSlashesOnly_data() {
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("remote");
    QTest::newRow("a home folder") << "/Backup/PC" << "/home/ann/Documents" << "/Backup/PC/home/ann/Documents";
    QTest::newRow("a colon stays") << "/Backup/PC" << "/data/a:b" << "/Backup/PC/data/a:b";
    QTest::newRow("a backslash stays") << "/Backup/PC" << "/data/a\\b" << "/Backup/PC/data/a\\b";
    QTest::newRow("doubled slashes") << "/Backup/PC/" << "//data//x/" << "/Backup/PC/data/x";
    QTest::newRow("the root of the share") << "/" << "/data" << "/data";
    QTest::newRow("the system root") << "/Backup/PC" << "/" << "/Backup/PC";
    QTest::newRow("a relative path") << "/Backup/PC" << "data/x" << "";
    QTest::newRow("a way out") << "/Backup/PC" << "/data/../etc" << "";
  }
  void theTaskPathSplitsAtSlashesOnly() {
    QFETCH(QString, destination);
    QFETCH(QString, local);
    QFETCH(QString, remote);
    QCOMPARE(backupTaskRemotePath(destination, local), remote);
  }

  // A whole run: Next records the folders, Done registers the destination
  // and stores one linked connection, the destination, one task per folder
  // with its server folder and filter file, and the shared folders.
  void doneCreatesTheConnectionAndOneTaskPerFolder_data() {
    QTest::addColumn<bool>("user_filter");
    QTest::newRow("the shipped filter") << false;
    QTest::newRow("the user's filter") << true;
  }
  void doneCreatesTheConnectionAndOneTaskPerFolder() {
    QFETCH(bool, user_filter);
    if (user_filter) WriteFileBytes((folders_.data + "/blacklist.filter").toStdString(), UserFilter());
    const QStringList folders = MakeFolders({"Documents", "Pictures"});
    QVERIFY(QDir().mkpath(folders[0] + "/Music"));
    QVERIFY(QDir().mkpath(folders[0] + "/Video"));
    ToFolderPage();
    BackupChooser* chooser = wizard_->folderPage()->chooser();
    for (const QString& folder : folders) QVERIFY(chooser->checkPath(folder));
    QVERIFY(chooser->uncheckPath(folders[0] + "/Music"));
    QVERIFY(chooser->uncheckPath(folders[0] + "/Video"));
    NextWithoutSheets();
    QCOMPARE(wizard_->currentPage(), int(Wizard::kFinishPage));
    const QList<BackupSyncPath> recorded = wizard_->getBackupSyncPaths();
    QCOMPARE(recorded.size(), 2);
    QCOMPARE(recorded[0].excluded, (QStringList{"/Music", "/Video"}));
    QVERIFY(recorded[1].excluded.isEmpty());

    SheetAnswerer answers(wizard_);
    answers.add(SheetAnswerer::kSecond);  // "No need": writable for other computers
    QCOMPARE(wizard_->finish(), 0);
    QCOMPARE(answers.unexpected, 0);
    QCOMPARE(nas_->Counter("requests.register_session"), uint64_t(1));

    QCOMPARE(Sqlite(db_, "SELECT count(*), min(linked), min(id) > 0 FROM connection_table"), QString("1|1|1"));
    QCOMPARE(Sqlite(db_, "SELECT value FROM system_table WHERE key = 'backup_remote_path'"),
             QString("home/Backup/wizard-test-pc"));
    QCOMPARE(Sqlite(db_, "SELECT count(*) FROM session_table"), QString("2"));
    const QString conn_id = Sqlite(db_, "SELECT id FROM connection_table");
    for (const QString& folder : folders) {
      const QString remote = "/Backup/wizard-test-pc" + folder;
      const QString row = Sqlite(db_, "SELECT id, conn_id, share_name, remote_path, conflict_policy, sync_direction, "
                                      "node_id FROM session_table WHERE sync_folder = '" + folder + "/'");
      const QStringList cells = row.split('|');
      QCOMPARE(cells.size(), 7);
      QCOMPARE(cells[1], conn_id);
      QCOMPARE(cells[2], QString("home"));
      QCOMPARE(cells[3], remote + "/");
      QCOMPARE(cells[4], QString("overwrite_server"));
      QCOMPARE(cells[5], QString("1"));
      QCOMPARE(cells[6].toULongLong(), NodeIdOf(remote));
      // The filter: the user's or the shipped one, plus the exclusions.
      const std::string filter = TaskFilterFolder(folders_, cells[0].toULongLong()).toStdString() + "/blacklist.filter";
      const std::string source = user_filter ? (folders_.data + "/blacklist.filter").toStdString()
                                             : (folders_.app + "/conf/blacklist.filter").toStdString();
      int loaded = -1;
      std::string want = Rules(source, &loaded);
      QCOMPARE(loaded, 0);
      if (folder == folders[0]) {
        BlackList2 with;
        QCOMPARE(with.Load(ustring(source)), 0);
        Filter* f = with.GetFilter();
        QCOMPARE(BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_PATH, ustring("/Music")), 0);
        QCOMPARE(BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_PATH, ustring("/Video")), 0);
        with.ReturnFilter();
        const std::string expected_file = dir_->path("expected.filter");
        QCOMPARE(with.Write(ustring(expected_file)), 0);
        want = Rules(expected_file, &loaded);
      } else {
        // Without exclusions the file is the copy, byte for byte.
        QCOMPARE(larkspan::testing::ReadFileBytes(filter), larkspan::testing::ReadFileBytes(source));
      }
      QCOMPARE(Rules(filter, &loaded), want);
      QCOMPARE(loaded, 0);
    }
    QCOMPARE(Sqlite(db_, "SELECT group_concat(name) FROM server_view_table WHERE conn_id = " + conn_id),
             QString("home"));
  }

  // The folders whose tasks cannot be made are listed once, as text: one
  // refused of three alone; of twelve refused the first ten and "...". A
  // folder gone since Next gets no row either.
  void foldersWithoutATaskAreListed_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("faults");  // %1: the server folder of the second local folder
    QTest::addColumn<int>("tasks");
    QTest::addColumn<QString>("listed");  // indices of the folders listed, "+" when "<br>..." ends it
    QTest::newRow("the second of three refused") << 3 << "error.upload:%1=0x1004\n" << 2 << "1";
    QTest::newRow("twelve refused") << 12 << "error.upload=0x1004\n" << 0 << "0,1,2,3,4,5,6,7,8,9+";
    QTest::newRow("the second gone since Next") << 3 << "" << 2 << "1";
  }
  void foldersWithoutATaskAreListed() {
    QFETCH(int, count);
    QFETCH(QString, faults);
    QFETCH(int, tasks);
    QFETCH(QString, listed);
    QStringList names;
    for (int i = 0; i < count; ++i) names << QString("f%1<b>").arg(i, 2, 10, QChar('0'));
    const QStringList folders = MakeFolders(names);
    ToFolderPage();
    for (const QString& folder : folders) QVERIFY(wizard_->folderPage()->chooser()->checkPath(folder));
    NextWithoutSheets();
    QCOMPARE(wizard_->currentPage(), int(Wizard::kFinishPage));
    if (faults.isEmpty()) {
      QVERIFY(QDir(folders[1]).removeRecursively());
    } else {
      nas_->Faults(faults.arg("/Backup/wizard-test-pc" + folders[1]).toStdString());
    }
    SheetAnswerer answers(wizard_);
    answers.add(SheetAnswerer::kSecond);
    answers.add(SheetAnswerer::kOk);
    QCOMPARE(wizard_->finish(), 0);
    QCOMPARE(answers.unexpected, 0);
    QCOMPARE(answers.answered.size(), 2);
    QString want = Text("err_create_session_fail");
    for (const QString& index : listed.split(',')) {
      const bool more = index.endsWith('+');
      want += "<br>" + folders[QString(index).remove('+').toInt()].toHtmlEscaped();
      if (more) want += "<br>...";
    }
    QCOMPARE(createSessionFailText(count == 3 ? QStringList{folders[1]} : folders), want);
    // The list is the text of the warning.
    QVERIFY2(answers.answered[1].contains(want), qPrintable(answers.answered[1]));
    QVERIFY2(!answers.answered[1].contains("<b>"), "a name's markup was shown as markup");
    QCOMPARE(Sqlite(db_, "SELECT count(*) FROM session_table"), QString::number(tasks));
    if (count == 3) {
      QCOMPARE(Sqlite(db_, "SELECT count(*) FROM session_table WHERE sync_folder = '" + folders[1] + "/'"),
               QString("0"));
    }
  }

  // A registration the server refuses (a fault, or a shared folder the
  // account lost since Next) writes nothing: Done warns
  // "wizard_register_session_failed" and stays on the finish page.
  void aRefusedRegistrationWritesNothing_data() {
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QString>("state");
    QTest::newRow("refused") << "error.register_session=0x1004\n" << "";
    QTest::newRow("the share lost") << "" << "view 1 privilege=none\n";
  }
  void aRefusedRegistrationWritesNothing() {
    QFETCH(QString, faults);
    QFETCH(QString, state);
    const QStringList folders = MakeFolders({"Documents"});
    ToFolderPage();
    QVERIFY(wizard_->folderPage()->chooser()->checkPath(folders[0]));
    NextWithoutSheets();
    nas_->Faults(faults.toStdString());
    WriteFileBytes(nas_->nas_data() + "/state.conf", state.toStdString());
    SheetAnswerer answers(wizard_);
    answers.add(SheetAnswerer::kSecond);
    answers.add(SheetAnswerer::kOk);
    wizard_->finishPage()->doneButton()->click();
    QCOMPARE(answers.answered.size(), 2);
    QVERIFY2(answers.answered[1].contains(Text("wizard_register_session_failed")), qPrintable(answers.answered[1]));
    QCOMPARE(wizard_->currentPage(), int(Wizard::kFinishPage));
    QVERIFY(!manager_->isStarted());
    QCOMPARE(Sqlite(db_, "SELECT (SELECT count(*) FROM connection_table) + (SELECT count(*) FROM session_table) + "
                         "(SELECT count(*) FROM system_table WHERE key = 'backup_remote_path')"),
             QString("0"));
    QCOMPARE(nas_->Counter("requests.upload"), uint64_t(0));
  }

  // Done again after the shared-folder list failed to be stored: one
  // connection row and one task per folder all the same.
  void doneAgainAfterALocalFailureDoublesNothing() {
    const QStringList folders = MakeFolders({"Documents", "Pictures"});
    ToFolderPage();
    for (const QString& folder : folders) QVERIFY(wizard_->folderPage()->chooser()->checkPath(folder));
    NextWithoutSheets();
    QCOMPARE(Sqlite(db_, "CREATE TRIGGER refuse BEFORE INSERT ON server_view_table "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
             QString());
    SheetAnswerer answers(wizard_);
    answers.add(SheetAnswerer::kSecond);
    answers.add(SheetAnswerer::kSecond);
    QCOMPARE(wizard_->finish(), -1);
    QCOMPARE(Sqlite(db_, "SELECT count(*) FROM session_table"), QString("2"));
    QCOMPARE(Sqlite(db_, "DROP TRIGGER refuse;"), QString());
    // A filter file lost with the failed attempt is written again.
    const uint64_t first = Sqlite(db_, "SELECT min(id) FROM session_table").toULongLong();
    const QString lost = TaskFilterFolder(folders_, first) + "/blacklist.filter";
    QVERIFY(QFile::remove(lost));
    QCOMPARE(wizard_->finish(), 0);
    QCOMPARE(answers.unexpected, 0);
    QCOMPARE(Sqlite(db_, "SELECT count(*) FROM connection_table"), QString("1"));
    QCOMPARE(Sqlite(db_, "SELECT count(*), count(DISTINCT sync_folder) FROM session_table"), QString("2|2"));
    QCOMPARE(Sqlite(db_, "SELECT count(*) FROM server_view_table"), QString("1"));
    QVERIFY(QFileInfo::exists(lost));
  }

  // Next refuses a destination whose shared folder is no candidate (it
  // does not keep the previous share's view), and a choice without folders.
  void nextRefusesAnUnknownShareAndAnEmptyChoice_data() {
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("folder");
    QTest::newRow("no such share after home") << "nosuch" << true;
    QTest::newRow("Home is not home") << "Home" << true;
    QTest::newRow("no folder") << "home" << false;
  }
  void nextRefusesAnUnknownShareAndAnEmptyChoice() {
    QFETCH(QString, destination);
    QFETCH(bool, folder);
    const QStringList folders = MakeFolders({"Documents"});
    ToFolderPage();
    SetSyncFolderPage* page = wizard_->folderPage();
    QCOMPARE(page->getSessionInfo().view_id, uint64_t(EngineE2E::kHomeView));
    page->chooser()->setServerSyncPath(destination);
    if (folder) QVERIFY(page->chooser()->checkPath(folders[0]));
    SheetAnswerer answers(wizard_);
    answers.add(SheetAnswerer::kOk);
    page->nextButton()->click();
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text("backup_chooser_choose_source")), qPrintable(answers.answered[0]));
    QCOMPARE(wizard_->currentPage(), int(Wizard::kFolderPage));
    QCOMPARE(nas_->Counter("requests.query_backup"), uint64_t(0));
  }

  // An unreadable folder is named in a warning and Next stays.
  void nextWarnsOfAnUnreadableFolder() {
    LARKSPAN_QRUN_WITHOUT_FILE_ACCESS_OVERRIDE();
    const QStringList folders = MakeFolders({"Readable", "Locked"});
    QCOMPARE(getReadOnlyFolderWarning(folders), QString());
    ToFolderPage();
    for (const QString& folder : folders) QVERIFY(wizard_->folderPage()->chooser()->checkPath(folder));
    QVERIFY(QFile::setPermissions(folders[1], QFileDevice::Permissions()));
    const QString warning = getReadOnlyFolderWarning(folders);
    QFile::setPermissions(folders[1], QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(warning, Text("wizard_source_readonly_warning") + "<br>" + folders[1] + "<br>");
  }

  // Back unlinks the session once and clears it from the record, also when
  // the server fails the unlink.
  void backUnlinksOnceAndClearsTheSession_data() {
    QTest::addColumn<QString>("faults");
    QTest::newRow("the unlink succeeds") << "";
    QTest::newRow("the unlink fails") << "error.unlink_connection=2\n";
  }
  void backUnlinksOnceAndClearsTheSession() {
    QFETCH(QString, faults);
    ToFolderPage();
    nas_->Faults(faults.toStdString());
    SheetAnswerer answers(wizard_);
    wizard_->folderPage()->backButton()->click();
    QCOMPARE(wizard_->currentPage(), int(Wizard::kConnectionPage));
    QVERIFY(wizard_->connectionEntry().conn_info.session.empty());
    QCOMPARE(wizard_->connectionEntry().conn_info.linked, 0);
    QCOMPARE(nas_->Counter("requests.unlink_connection"), uint64_t(1));
    wizard_->close();  // nothing left to unlink
    QCOMPARE(nas_->Counter("requests.unlink_connection"), uint64_t(1));
    QCOMPARE(answers.answered.size(), 0);
  }

  // The summary: tables 86 and 2 pixels high at scale 1, the sources'
  // tooltips, markup in a path shown as text, the sections' headers.
  void theSummaryShowsTheChoice() {
    SummarizeTable table(nullptr);
    QCOMPARE(table.destinationTable()->height(), 86);
    QCOMPARE(table.sourceTable()->height(), 2);
    BackupSyncPath plain;
    plain.path = "/home/me/<b>bold</b>";
    BackupSyncPath excluding;
    excluding.path = "/home/me";
    excluding.excluded = QStringList{"/Music", "/Video"};
    table.setBackupSyncPaths({plain, excluding});
    QCOMPARE(table.sourceTable()->rowCount(), 2);
    QCOMPARE(table.sourceTable()->height(), 58);
    QCOMPARE(table.sourceTable()->item(0, 1)->text(), plain.path);
    QVERIFY(table.sourceTable()->item(0, 1)->toolTip().isEmpty());
    const QStringList lines = table.sourceTable()->item(1, 1)->toolTip().split("<br>");
    QCOMPARE(lines, (QStringList{Text("wizard_summary_table_except_path"), "/home/me/Music", "/home/me/Video"}));
    excluding.path = "/home/<i>";
    table.setBackupSyncPaths({excluding});
    QVERIFY(table.sourceTable()->item(0, 1)->toolTip().contains("/home/&lt;i&gt;/Music"));
    table.setServerInfo("nas:5001", "ann", "/home/Larkspan/Backup/PC");
    QCOMPARE(table.destinationTable()->item(2, 2)->text(), QString("/home/Larkspan/Backup/PC"));
    QVERIFY(table.destinationTable()->item(0, 1)->font().bold());
    QCOMPARE(table.destinationTable()->item(0, 1)->font().family(), table.font().family());
    table.show();
    QApplication::setActiveWindow(&table);
    QVERIFY(QTest::qWaitForWindowActive(&table));
    // Tab on a header moves the focus once, to the next child, and is
    // consumed there; a table that takes it shows its current row.
    table.destinationHeader()->setFocus();
    QTest::keyClick(table.destinationHeader(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(table.destinationTable()));
    QCOMPARE(table.destinationTable()->currentRow(), 0);
    QTest::keyClick(table.destinationTable(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(table.destinationHeader()));
    table.destinationHeader()->arrowButton()->click();
    QVERIFY(!table.destinationShown());
    QVERIFY(!table.destinationTable()->isVisible());
    table.destinationHeader()->arrowButton()->click();
    QVERIFY(table.destinationShown());
    QVERIFY(table.destinationTable()->isVisible());
  }

  // The finish page shows the record and the folder page's choice.
  void theFinishPageFillsItsSummary() {
    const QStringList folders = MakeFolders({"Documents"});
    ToFolderPage();
    QVERIFY(wizard_->folderPage()->chooser()->checkPath(folders[0]));
    NextWithoutSheets();
    SummarizeTable* summary = wizard_->finishPage()->summary();
    QCOMPARE(summary->destinationTable()->item(0, 2)->text(),
             QString::fromUtf8(wizard_->connectionEntry().conn_info.server_name.c_str_utf8()));
    QCOMPARE(summary->destinationTable()->item(1, 2)->text(), QString(EngineE2E::kUser));
    QCOMPARE(summary->destinationTable()->item(2, 2)->text(), QString("/home/Larkspan/Backup/wizard-test-pc"));
    QCOMPARE(summary->sourceTable()->rowCount(), 1);
    QCOMPARE(summary->sourceTable()->item(0, 1)->text(), folders[0]);
    const QString shots = QString(LARKSPAN_BINARY_DIR) + "/test-screenshots";
    QVERIFY(QDir().mkpath(shots));
    QApplication::processEvents();
    QVERIFY(wizard_->grab().save(shots + "/wizard-finish-page.png"));
    // A short choice fits: no scroll bar.
    auto* scroll = wizard_->finishPage()->findChild<QScrollArea*>();
    QVERIFY(scroll != nullptr);
    QVERIFY2(!scroll->verticalScrollBar()->isVisible(),
             qPrintable(QString("summary %1 high (hint %2), viewport %3")
                            .arg(summary->height())
                            .arg(summary->minimumSizeHint().height())
                            .arg(scroll->viewport()->height())));
  }

 private:
  // Folders under the home folder, made, in their real form.
  QStringList MakeFolders(const QStringList& names) {
    QStringList made;
    for (const QString& name : names) {
      const QString path = QPath(dir_->path("home")) + "/" + name;
      if (!QDir().mkpath(path)) return {};
      made << QFileInfo(path).canonicalFilePath();
    }
    return made;
  }

  // Signs in to the stand-in as the connection page does and moves to the
  // folder page with the account's shared folders.
  void ToFolderPage() {
    ConnectionInfo info = libui::testing::StandinConnection(*nas_);
    info.computer_name = ustring("wizard-test-pc");
    info.ssl_allow_untrust = true;
    info.use_ssl = true;
    ProxyInfo proxy;
    TunnelInfo tunnel;
    VersionInfo unused;
    QCOMPARE(ProCommonTestConnect(&info, &proxy, &tunnel, &unused, nullptr), 0);
    QCOMPARE(ProBHGetSvrAuth(&info, ProxyInfo(), TunnelInfo(), ""), 0);
    info.linked = 1;
    std::list<View> views;
    QCOMPARE(ProBHGetListViewBySession(&views, info, ProxyInfo(), TunnelInfo(), nullptr), 0);
    wizard_->setConnection(info, ProxyInfo(), TunnelInfo());
    wizard_->setServerViews(views);
    wizard_->slotChangeToNextPage();
    wizard_->slotChangeToNextPage();
    QCOMPARE(wizard_->currentPage(), int(Wizard::kFolderPage));
  }

  // Next, which shows only its wait sheet on the way to the finish page.
  void NextWithoutSheets() {
    SheetAnswerer answers(wizard_);
    wizard_->folderPage()->nextButton()->click();
    QCOMPARE(answers.answered, QStringList());
  }

  // The node id of the server folder `path` of the home view.
  uint64_t NodeIdOf(const QString& path) {
    const QString parent = path.section('/', 0, -2);
    const QString name = path.section('/', -1);
    std::vector<Larkspan::Node> nodes;
    if (ProBHGetNodeListBySession(&nodes, wizard_->connectionEntry(), EngineE2E::kHomeView,
                                  ustring(parent.toStdString()), true) != 0) {
      return 0;
    }
    for (const Larkspan::Node& node : nodes) {
      if (QString::fromStdString(node.name) == name) return node.node_id;
    }
    return 0;
  }

  static std::string UserFilter() {
    return "[Version]\nmajor = 1\nminor = 1\n\n[Common]\nblack_name = \"user-rule\"\n\n[File]\nblack_ext = \"tmp\"\n";
  }

  std::unique_ptr<TempDir> dir_;
  AppFolders folders_;
  QString db_;
  std::unique_ptr<ClientManager> manager_;
  Wizard* wizard_ = nullptr;  // the manager's
  std::unique_ptr<EngineE2E> nas_;
};

LARKSPAN_QT_WIDGETS_TEST(TaskCreationTest);

#include "task-creation_test.moc"
