// The wizard's window as the controller shows it (ClientManager::showWizard,
// offscreen, at scale 1): the page flow, the help overlay and its keys, the
// unlink at close against the stand-in NAS program (its stats file counts
// the unlinks), and the welcome page's language choice, stored in the
// system database (read back with sqlite3).
#include "ui-backup/wizard/wizard.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QtTest>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "client/testing/engine-e2e.h"
#include "component/file-system-tree-widget-item.h"
#include "component/quil-button.h"
#include "component/quil-icon-button.h"
#include "component/quil-icon-menu.h"
#include "component/quil-tree-widget.h"
#include "component/testing/kit-test-env.h"
#include "component/treedialog/set-sync-folder.h"
#include "gui-data/system-db.h"
#include "lib/log.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/testing/run-program.h"
#include "libui/testing/standin-connection.h"
#include "libui/ui-language.h"
#include "libui/ui-string-table.h"
#include "ui-backup/client-manager.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/testing/qt-helpers.h"
#include "ui-backup/wizard/backup-chooser.h"
#include "ui-backup/wizard/connection-setting-page.h"
#include "ui-backup/wizard/finish-page.h"
#include "ui-backup/wizard/page-mask.h"
#include "ui-backup/wizard/set-sync-folder-page.h"
#include "ui-backup/wizard/testing/sheet-answerer.h"
#include "ui-backup/wizard/welcome-page.h"
#include "ui-backup/wizard/wizard-server-calls.h"

using larkspan::testing::EngineE2E;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using wizard_testing::SheetAnswerer;

namespace {

using ui_testing::Text;

constexpr int kCeilingMs = 60000;  // an engine start on a busy machine; guards against a hang only

QString QPath(const std::string& path) { return QString::fromStdString(path); }

QString Sqlite(const QString& file, const QString& sql) {
  const libui::testing::Run r = libui::testing::RunProgram("sqlite3", {"-cmd", ".timeout 20000", file, sql});
  return r.code == 0 ? QString::fromUtf8(r.out).trimmed() : "FAILED: " + QString::fromUtf8(r.out);
}

// Sends a key to the window as the keyboard does: to its focus widget,
// from there up to the window.
void Press(QWidget* window, Qt::Key key) { QTest::keyClick(window->windowHandle(), key); }

}  // namespace

class WizardTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<TempDir>("wizard");
    qputenv("HOME", QByteArray::fromStdString(dir_->path("home")));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_->path("xdg-config")));
    folders_.base = QPath(dir_->path("base"));
    folders_.data = folders_.base + "/data";
    folders_.app = QDir::cleanPath(LARKSPAN_STAGE_DIR "/Larkspan.app");
    QDir().mkpath(folders_.data + "/db");
    QDir().mkpath(folders_.base + "/log");
    WriteFileBytes(dir_->path("levels.conf"), "wizard_debug=7\nui_mgr_debug=6\n");
    QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring(dir_->path("ui.log")), ustring(dir_->path("levels.conf"))),
             0);
    QCOMPARE(SystemDB::initialize(ustring((folders_.data + "/db/sys.sqlite").toStdString())), 0);
    ClientManager::Options options;
    options.folders = folders_;
    options.first_ui_port = 20000 + static_cast<int>(getpid() % 20000);
    manager_ = std::make_unique<ClientManager>(options);
    manager_->showWizard();
    wizard_ = manager_->wizard();
    QVERIFY(wizard_ != nullptr);
    QApplication::setActiveWindow(wizard_);
    QVERIFY(QTest::qWaitForWindowActive(wizard_));
  }
  void cleanup() {
    manager_.reset();
    nas_.reset();
    SystemDB::deinitialize();
    Logger::Destroy();
    QGuiApplication::setQuitOnLastWindowClosed(true);
    dir_.reset();
  }

  // The window, its stack and the help overlay at their designed sizes;
  // the pages follow the buttons.
  void pagesFollowTheirButtons() {
    QCOMPARE(wizard_->size(), QSize(620, 420));
    QCOMPARE(wizard_->windowTitle(), Text("app_name"));
    PageMask* mask = wizard_->welcomePage()->mask();
    QCOMPARE(mask->parentWidget(), static_cast<QWidget*>(wizard_));
    QCOMPARE(mask->geometry(), QRect(0, 0, 620, 420));
    QCOMPARE(mask->panel()->geometry(), QRect(0, 20, 620, 380));
    QCOMPARE(mask->panel()->objectName(), QString("mask_panel"));
    QVERIFY(!mask->isVisible());

    QCOMPARE(wizard_->currentPage(), int(Wizard::kWelcomePage));
    wizard_->welcomePage()->startButton()->click();
    QCOMPARE(wizard_->currentPage(), int(Wizard::kConnectionPage));
    // The connection page's Next signs in first
    // (connection-setting-page_test.cpp); here its success is the wizard's.
    wizard_->slotChangeToNextPage();
    QCOMPARE(wizard_->currentPage(), int(Wizard::kFolderPage));
    wizard_->folderPage()->backButton()->click();
    QCOMPARE(wizard_->currentPage(), int(Wizard::kConnectionPage));
    wizard_->slotChangeToNextPage();
    // Next checks the choice first (task-creation_test.cpp); here its
    // success is the wizard's.
    wizard_->slotChangeToNextPage();
    QCOMPARE(wizard_->currentPage(), int(Wizard::kFinishPage));
    wizard_->finishPage()->backButton()->click();
    QCOMPARE(wizard_->currentPage(), int(Wizard::kFolderPage));
    // Return on a page acts as its forward button: Next, which asks for a
    // source and a destination first.
    SheetAnswerer answers(wizard_);
    answers.add(SheetAnswerer::kOk);
    wizard_->folderPage()->nextButton()->setFocus();
    Press(wizard_, Qt::Key_Return);
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text("backup_chooser_choose_source")), qPrintable(answers.answered[0]));
    QCOMPARE(wizard_->currentPage(), int(Wizard::kFolderPage));
  }

  // The folder page holds the backup chooser, prepared from the record and
  // the usable shared folders: with "home" among them (exactly so named)
  // the destination starts at home/Backup/<computer name>, else it reads
  // "Not yet selected"; the candidates come in ascending view id.
  void folderPageHoldsTheChooser_data() {
    QTest::addColumn<QStringList>("shares");  // "<view id>:<name>" in the server's order
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("shown");
    QTest::newRow("with home") << QStringList{"9:photo", "3:home", "5:Home"} << "home/Backup/PC1"
                               << "/home/Larkspan/Backup/PC1";
    QTest::newRow("Home is not home") << QStringList{"9:photo", "5:Home"} << "" << Text("backup_chooser_no_folder_selected");
  }
  void folderPageHoldsTheChooser() {
    QFETCH(QStringList, shares);
    QFETCH(QString, destination);
    QFETCH(QString, shown);
    QVERIFY(QDir().mkpath(QPath(dir_->path("home/Documents"))));
    ConnectionInfo info;
    info.computer_name = ustring("PC1");
    info.conn_id = 7;
    wizard_->setConnection(info, ProxyInfo(), TunnelInfo());
    std::list<View> views;
    for (const QString& share : shares) {
      View view;
      view.view_id = share.section(':', 0, 0).toULongLong();
      view.node_id = view.view_id + 100;
      view.name = ustring(share.section(':', 1).toStdString());
      views.push_back(view);
    }
    wizard_->setServerViews(views);
    wizard_->welcomePage()->startButton()->click();
    wizard_->slotChangeToNextPage();  // as the connection page does once it has linked
    QCOMPARE(wizard_->currentPage(), int(Wizard::kFolderPage));
    SetSyncFolderPage* page = wizard_->folderPage();
    BackupChooser* chooser = page->chooser();
    QVERIFY(chooser->isVisible());
    QVERIFY(page->rect().contains(chooser->geometry()));
    QCOMPARE(chooser->getServerSyncPath(), destination);
    QCOMPARE(chooser->destinationLabel()->text(), shown);
    QCOMPARE(chooser->computerName(), QString("PC1"));
    QList<quint64> ids;
    for (const SessionInfo& candidate : page->candidates()) {
      ids << candidate.view_id;
      QCOMPARE(candidate.conn_id, quint64(7));
      QCOMPARE(QString(candidate.remote_path.c_str_utf8()), QString("/"));
      QCOMPARE(candidate.node_id, candidate.view_id + 100);
    }
    QCOMPARE(ids, shares.size() == 3 ? (QList<quint64>{3, 5, 9}) : (QList<quint64>{5, 9}));
    // The tree opens at home.
    auto* current = dynamic_cast<FileSystemTreeWidgetItem*>(chooser->tree()->currentItem());
    QVERIFY(current != nullptr);
    QCOMPARE(current->path, QFileInfo(QPath(dir_->path("home"))).canonicalFilePath());
    const QString shots = QString(LARKSPAN_BINARY_DIR) + "/test-screenshots";
    QVERIFY(QDir().mkpath(shots));
    QApplication::processEvents();  // the destination's row laid out for its text
    QCOMPARE(chooser->destinationLabel()->width() >= chooser->destinationLabel()->sizeHint().width(), true);
    QVERIFY(wizard_->grab().save(shots + "/wizard-folder-page-" + QTest::currentDataTag() + ".png"));
  }

  // Select on the folder page, against the stand-in: the shared folders
  // are fetched again and become the candidates, then the server folder
  // dialog opens over the page with the computer name; OK on a folder
  // makes the destination that folder (home with its Backup folder) and
  // the name typed in the dialog, which is taken only as one clean name.
  void selectPicksTheDestinationOnTheServer_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("name");
    QTest::newRow("photo, a new name") << "NEW-PC" << "photo" << "photo/NEW-PC" << "NEW-PC";
    QTest::newRow("home, a new name") << "NEW-PC" << "home" << "home/Backup/NEW-PC" << "NEW-PC";
    QTest::newRow("a name that leads elsewhere") << "../x" << "photo" << "photo/wizard-test-pc"
                                                 << "wizard-test-pc";
    QTest::newRow("a name with a separator") << "a/b" << "docs" << "docs/wizard-test-pc" << "wizard-test-pc";
  }
  void selectPicksTheDestinationOnTheServer() {
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    QFETCH(QString, destination);
    QFETCH(QString, name);
    QVERIFY(QDir().mkpath(QPath(dir_->path("home"))));
    nas_ = std::make_unique<EngineE2E>(dir_->path("nas-side"));
    std::filesystem::create_directories(nas_->nas_data());
    std::string shares;
    for (const char* share : {"photo", "docs", "locked", "vault", "open-vault", "hidden"}) {
      shares += std::string(EngineE2E::kUser) + " " + share + "\n";
    }
    WriteFileBytes(nas_->nas_data() + "/views.conf", shares);
    QVERIFY(nas_->StartNas());
    ConnectionInfo info = SignedIn();
    QVERIFY(!info.session.empty());
    // Read-only, encrypted and not mounted, and out of reach: never
    // offered; encrypted and mounted is.
    QVERIFY(SetViewStates(info, {{"locked", "privilege=read-only"},
                                 {"vault", "encrypted=1 mounted=0"},
                                 {"open-vault", "encrypted=1 mounted=1"},
                                 {"hidden", "privilege=none"}}));
    wizard_->setConnection(info, ProxyInfo(), TunnelInfo());
    wizard_->setServerViews({});  // nothing yet: Select fetches them
    wizard_->slotChangeToNextPage();
    wizard_->slotChangeToNextPage();
    QCOMPARE(wizard_->currentPage(), int(Wizard::kFolderPage));
    SetSyncFolderPage* page = wizard_->folderPage();
    BackupChooser* chooser = page->chooser();
    QCOMPARE(chooser->getServerSyncPath(), QString());

    QStringList seen;  // what the dialog showed
    bool accepted = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = chooser->findChild<QuilTreeDialog*>();
      if (dialog == nullptr || !dialog->isVisible() || accepted) return;
      QuilTreeDialogContext* c = dialog->context();
      QTreeWidget* tree = c->tree;
      for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        auto* share = dynamic_cast<FileSystemTreeWidgetItem*>(tree->topLevelItem(i));
        if (share == nullptr || share->path != folder) continue;
        seen << c->nameEdit->text() << QString::number(dialog->isModal());
        c->nameEdit->setText(typed);
        tree->setCurrentItem(share);
        accepted = true;
        QTimer::singleShot(0, c->okButton, &QPushButton::click);
      }
    });
    poll.start();
    QTest::mouseClick(chooser->selectButton(), Qt::LeftButton);  // returns once the dialog has closed
    poll.stop();
    QVERIFY2(accepted, "the dialog did not show the folder");
    QCOMPARE(seen, (QStringList{"wizard-test-pc", "1"}));
    QVERIFY(chooser->findChild<QuilTreeDialog*>() == nullptr);  // deleted once it ended
    QCOMPARE(chooser->getServerSyncPath(), destination);
    QCOMPARE(chooser->computerName(), name);
    QStringList offered;
    for (const SessionInfo& candidate : page->candidates()) offered << QString(candidate.share_name.c_str_utf8());
    offered.sort();
    QCOMPARE(offered, (QStringList{"docs", "home", "open-vault", "photo"}));
    QCOMPARE(int(wizard_->serverViews().size()), 4);
  }

  // A server that cannot be reached, and one without a shared folder the
  // account may back up to, are a warning over the page; the destination
  // and the candidates stay as they were and no dialog opens.
  void selectWithoutAUsableFolderWarnsAndKeepsTheDestination_data() {
    QTest::addColumn<bool>("reachable");
    QTest::newRow("the server is gone") << false;
    QTest::newRow("home is read-only") << true;
  }
  void selectWithoutAUsableFolderWarnsAndKeepsTheDestination() {
    QFETCH(bool, reachable);
    QVERIFY(QDir().mkpath(QPath(dir_->path("home"))));
    nas_ = std::make_unique<EngineE2E>(dir_->path("nas-side"));
    QVERIFY(nas_->StartNas());
    ConnectionInfo info = SignedIn();
    View home;
    home.view_id = 1;
    home.name = ustring("home");
    wizard_->setConnection(info, ProxyInfo(), TunnelInfo());
    wizard_->setServerViews({home});
    wizard_->slotChangeToNextPage();
    wizard_->slotChangeToNextPage();
    SetSyncFolderPage* page = wizard_->folderPage();
    BackupChooser* chooser = page->chooser();
    QCOMPARE(chooser->getServerSyncPath(), QString("home/Backup/wizard-test-pc"));
    QString warning = Text("err_no_valid_folder");
    if (reachable) {
      QVERIFY(SetViewStates(info, {{"home", "privilege=read-only"}}));
    } else {
      nas_->StopNas();
      std::list<View> none;
      const int code = listServerViews(info, TunnelInfo(), ProxyInfo(), &none, page);
      QVERIFY(code < 0);
      warning = errorCodeToMessage(code);
    }
    SheetAnswerer answers(wizard_);
    answers.add(SheetAnswerer::kOk);
    QTest::mouseClick(chooser->selectButton(), Qt::LeftButton);
    QTRY_COMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(warning), qPrintable(answers.answered[0]));
    QCOMPARE(answers.unexpected, 0);
    QCOMPARE(chooser->getServerSyncPath(), QString("home/Backup/wizard-test-pc"));
    QCOMPARE(page->candidates().size(), 1);
    QVERIFY(chooser->findChild<QuilTreeDialog*>() == nullptr);
  }

  // Return and Enter on the welcome page start the wizard.
  void returnOrEnterOnTheWelcomePageStarts_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
  }
  void returnOrEnterOnTheWelcomePageStarts() {
    QFETCH(int, key);
    Press(wizard_, static_cast<Qt::Key>(key));
    QCOMPARE(wizard_->currentPage(), int(Wizard::kConnectionPage));
  }

  // While the help shows, Tab stays in its panel and every key is the
  // panel's; Return, Enter and Escape (or OK) hide it. Afterwards the
  // page's labels and its language button take the focus with Tab, and
  // Escape, now the window's, closes the wizard.
  void theHelpTakesTheKeysWhileItShows_data() {
    QTest::addColumn<int>("key");  // 0: OK clicked
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("OK") << 0;
  }
  void theHelpTakesTheKeysWhileItShows() {
    QFETCH(int, key);
    WelcomePage* page = wizard_->welcomePage();
    PageMaskPanel* panel = page->mask()->panel();
    bool shown = false;
    bool focus_kept_in_panel = true;
    bool other_keys_swallowed = false;
    QTimer::singleShot(0, wizard_, [&] {
      shown = page->isHelpShown() && panel->isVisible() && QApplication::focusWidget() == panel->textLabel() &&
              panel->okButton()->isDefault();
      for (int i = 0; i < 6; ++i) {
        Press(wizard_, Qt::Key_Tab);
        focus_kept_in_panel = focus_kept_in_panel && panel->isAncestorOf(QApplication::focusWidget());
      }
      Press(wizard_, Qt::Key_X);
      other_keys_swallowed = page->isHelpShown() && wizard_->currentPage() == Wizard::kWelcomePage;
      if (key == 0) {
        panel->okButton()->click();
      } else {
        Press(wizard_, static_cast<Qt::Key>(key));
      }
    });
    page->infoButton()->click();  // returns once the help is hidden
    QVERIFY(shown);
    QVERIFY(focus_kept_in_panel);
    QVERIFY(other_keys_swallowed);
    QVERIFY(!page->isHelpShown());
    QVERIFY(!page->mask()->isVisible());
    QVERIFY(!panel->okButton()->isDefault());
    QVERIFY(wizard_->isVisible());
    QCOMPARE(wizard_->currentPage(), int(Wizard::kWelcomePage));

    QSet<QWidget*> reached;
    for (int i = 0; i < 12; ++i) {
      Press(wizard_, Qt::Key_Tab);
      reached << QApplication::focusWidget();
    }
    QVERIFY(reached.contains(page->languageMenu()->button()));
    int labels = 0;
    for (QLabel* label : page->findChildren<QLabel*>()) labels += reached.contains(label);
    QVERIFY2(labels >= 3, "the title, the description and the information text");

    page->startButton()->setFocus();
    Press(wizard_, Qt::Key_Escape);
    QVERIFY(!wizard_->isVisible());
  }

  // A window closed while its help shows takes the help with it: the
  // help's loop ends, and the page takes the focus again when shown anew.
  void closingTheWindowEndsItsHelp() {
    WelcomePage* page = wizard_->welcomePage();
    bool shown = false;
    bool outlived = false;
    QTimer::singleShot(0, wizard_, [&] {
      shown = page->isHelpShown();
      wizard_->close();
    });
    // A help that outlives its window would hold the click below for ever.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, page, [&] {
      outlived = page->isHelpShown();
      page->mask()->panel()->okButton()->click();
    });
    watchdog.start(5000);
    page->infoButton()->click();  // returns once the help is hidden
    QVERIFY(shown);
    QVERIFY(!outlived);
    QVERIFY(!page->isHelpShown());
    QVERIFY(!wizard_->isVisible());
    wizard_->show();
    QVERIFY(!page->mask()->isVisible());
    QVERIFY(page->startButton()->focusPolicy() == Qt::StrongFocus);
  }

  // Closing unlinks a session that a sign-in made and the wizard has not
  // used up, once however often it closes; before any sign-in and after
  // Done nothing goes to the server.
  // A Done that fails after storing the connection (here the server views'
  // table refuses rows) leaves nothing behind once the wizard closes: the
  // session is revoked and the row, its task and the task's folder go, so
  // the next start shows the wizard instead of a connection that cannot
  // sign in.
  void closingUnlinksAnUnusedSessionOnce_data() {
    QTest::addColumn<bool>("signed_in");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("done_fails");
    QTest::addColumn<int>("unlinks");
    QTest::newRow("before any sign-in") << false << false << false << 0;
    QTest::newRow("after a sign-in") << true << false << false << 1;
    QTest::newRow("after Done") << true << true << false << 0;
    QTest::newRow("after a failed Done") << true << true << true << 1;
  }
  void closingUnlinksAnUnusedSessionOnce() {
    QFETCH(bool, signed_in);
    QFETCH(bool, finished);
    QFETCH(bool, done_fails);
    QFETCH(int, unlinks);
    const QString sys = folders_.data + "/db/sys.sqlite";
    if (done_fails) {
      QCOMPARE(Sqlite(sys, "CREATE TRIGGER refuse_views BEFORE INSERT ON server_view_table "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
               QString());
    }
    nas_ = std::make_unique<EngineE2E>(dir_->path("nas-side"));
    QVERIFY(nas_->StartNas());
    ConnectionInfo info = libui::testing::StandinConnection(*nas_);
    info.computer_name = ustring("wizard-test-pc");
    info.ssl_allow_untrust = true;
    if (signed_in) {
      QCOMPARE(ProBHGetSvrAuth(&info, ProxyInfo(), TunnelInfo(), ""), 0);
      info.linked = 1;
      wizard_->setConnection(info, ProxyInfo(), TunnelInfo());
    }
    QSignalSpy control_center(wizard_, &Wizard::sigOpenControlCenter_StartToClientManager);
    QSignalSpy unblocked(GlobalConnecter::getInstance(), &GlobalConnecter::sigUnBlockUI);
    if (finished) {
      std::list<View> views;
      QCOMPARE(ProBHGetListViewBySession(&views, info, ProxyInfo(), TunnelInfo(), nullptr), 0);
      wizard_->setServerViews(views);
      const QString folder = QPath(dir_->path("home/Documents"));
      QVERIFY(QDir().mkpath(folder));
      wizard_->slotChangeToNextPage();
      wizard_->slotChangeToNextPage();
      QVERIFY(wizard_->folderPage()->chooser()->checkPath(QFileInfo(folder).canonicalFilePath()));
      SheetAnswerer done(wizard_);
      done.add(SheetAnswerer::kSecond);  // the read-only question of the registration
      if (done_fails) done.add(SheetAnswerer::kOk);  // the warning
      wizard_->folderPage()->nextButton()->click();
      QCOMPARE(wizard_->currentPage(), int(Wizard::kFinishPage));
      wizard_->finishPage()->doneButton()->click();
      QCOMPARE(done.unexpected, 0);
      if (done_fails) {
        QCOMPARE(done.answered.size(), 2);
        QVERIFY2(done.answered[1].contains(Text("err_database")), qPrintable(done.answered[1]));
        QVERIFY(!manager_->isStarted());
        QCOMPARE(Sqlite(sys, "SELECT count(*) FROM connection_table"), QString("1"));
        QCOMPARE(Sqlite(sys, "SELECT count(*) FROM session_table"), QString("1"));
      } else {
        QCOMPARE(control_center.count(), 1);
        QVERIFY(manager_->isStarted());
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
        // The services the wizard started are up before the test ends them.
        QVERIFY(unblocked.count() > 0 || unblocked.wait(kCeilingMs));
      }
    }
    const QString task_id = Sqlite(sys, "SELECT id FROM session_table");
    SheetAnswerer answers(wizard_);
    wizard_->close();
    QVERIFY(!wizard_->isVisible());
    wizard_->show();
    wizard_->close();
    QCOMPARE(nas_->Counter("requests.unlink_connection"), uint64_t(unlinks));
    QCOMPARE(answers.answered.size(), 0);
    QCOMPARE(answers.waits.size(), unlinks);
    if (unlinks > 0) {
      QVERIFY(answers.waits[0].contains(Text("connection_unlinking")));
      QVERIFY(wizard_->connectionEntry().conn_info.session.empty());
      // The server forgot the token.
      std::list<View> views;
      QVERIFY(ProBHGetListViewBySession(&views, info, ProxyInfo(), TunnelInfo(), nullptr) < 0);
    }
    QCOMPARE(control_center.count(), finished && !done_fails ? 1 : 0);
    if (done_fails) {
      QCOMPARE(Sqlite(sys, "SELECT count(*) FROM connection_table"), QString("0"));
      QCOMPARE(Sqlite(sys, "SELECT count(*) FROM session_table"), QString("0"));
      QVERIFY(!task_id.isEmpty());
      QVERIFY(!QFileInfo::exists(folders_.data + "/session/" + task_id));
    } else if (finished) {
      QCOMPARE(Sqlite(sys, "SELECT count(*) FROM connection_table"), QString("1"));
    }
  }

  // A failed updater run warns with its exit code.
  void aFailedUpgradeWarnsWithItsExitCode() {
    SheetAnswerer answers(wizard_);
    answers.add(SheetAnswerer::kOk);
    wizard_->slotUpgradeClientFailed(32);
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text("wizard_client_upgrade_failed").arg(Text("app_name")).arg(32)),
             qPrintable(answers.answered[0]));
  }

 private:
  std::unique_ptr<TempDir> dir_;
  AppFolders folders_;
  std::unique_ptr<ClientManager> manager_;
  Wizard* wizard_ = nullptr;  // the manager's
  // The record of a sign-in to the stand-in as the connection page makes it.
  ConnectionInfo SignedIn() {
    ConnectionInfo info = libui::testing::StandinConnection(*nas_);
    info.computer_name = ustring("wizard-test-pc");
    info.ssl_allow_untrust = true;
    if (ProBHGetSvrAuth(&info, ProxyInfo(), TunnelInfo(), "") != 0) return ConnectionInfo();
    info.linked = 1;
    return info;
  }

  // Gives the stand-in's shared folders named in `states` those words of
  // its state file ("privilege=read-only", "encrypted=1 mounted=0"), by
  // their ids as the signed-in account lists them.
  bool SetViewStates(const ConnectionInfo& info, const std::map<std::string, std::string>& states) {
    std::list<View> views;
    if (ProBHGetListViewBySession(&views, info, ProxyInfo(), TunnelInfo(), nullptr) != 0) return false;
    std::string text;
    for (const View& view : views) {
      const auto state = states.find(view.name.str());
      if (state != states.end()) text += "view " + std::to_string(view.view_id) + " " + state->second + "\n";
    }
    WriteFileBytes(nas_->nas_data() + "/state.conf", text);
    return !text.empty();
  }

  std::unique_ptr<EngineE2E> nas_;
};

LARKSPAN_QT_WIDGETS_TEST(WizardTest);

// The welcome page's language menu, without a controller (whose restart
// would start the program): a new code is stored and restarts once; the
// current one does nothing.
class WelcomePageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<TempDir>("welcome-page");
    db_ = QPath(dir_->path("sys.sqlite"));
    QCOMPARE(SystemDB::initialize(ustring(db_.toStdString())), 0);
  }
  void cleanup() {
    setUILanguage("def");
    SystemDB::deinitialize();
    dir_.reset();
  }

  void aLanguageChoiceRestartsOnlyWhenItChanges_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("chosen");  // the menu entry's text
    QTest::addColumn<int>("restarts");
    QTest::addColumn<QString>("stored");  // "language" in system_table afterwards
    QTest::newRow("system default over system default") << "def" << Text("setting_option_language_default") << 0
                                                        << "def";
    QTest::newRow("system default after another language") << "deu" << Text("setting_option_language_default") << 1
                                                           << "def";
    QTest::newRow("another language") << "def" << "Deutsch" << 1 << "deu";
    QTest::newRow("the same language") << "fra" << QString::fromUtf8("Fran\xC3\xA7" "ais") << 0 << "fra";
  }
  void aLanguageChoiceRestartsOnlyWhenItChanges() {
    QFETCH(QString, current);
    QFETCH(QString, chosen);
    QFETCH(int, restarts);
    QFETCH(QString, stored);
    setUILanguage(current);
    QWidget window;
    WelcomePage page(&window);
    QSignalSpy hub(GlobalConnecter::getInstance(), &GlobalConnecter::sigRestartApp);
    QMenu* menu = page.languageMenu()->button()->menu();
    QVERIFY(menu != nullptr);
    QStringList entries;
    QAction* entry = nullptr;
    for (QAction* action : menu->actions()) {
      entries << action->text();
      if (action->text() == chosen) entry = action;
    }
    QCOMPARE(entries.size(), 1 + LanguageTable::getInstance().getList().size());
    QCOMPARE(entries.first(), Text("setting_option_language_default"));
    QVERIFY(entry != nullptr);
    entry->trigger();
    QCOMPARE(hub.count(), restarts);
    QCOMPARE(getUILanguage(), stored);
    QCOMPARE(Sqlite(db_, "SELECT value FROM system_table WHERE key = 'language'"), stored);
  }

 private:
  std::unique_ptr<TempDir> dir_;
  QString db_;
};

LARKSPAN_QT_WIDGETS_TEST(WelcomePageTest);

#include "wizard_test.moc"
