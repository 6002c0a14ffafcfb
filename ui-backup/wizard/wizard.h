// Wizard: the setup wizard's window, through which larkspan-ui links the
// computer to a NAS and creates its backup tasks. The controller
// (ClientManager::showWizard) shows one at start when no connection is
// stored, again after an unlink, and raises it on a second program start;
// the same wizard serves both cases.
//
// It is a stack of four pages, each built with the wizard as parent (the
// welcome page with the wizard, the three behind it once the welcome page
// was first drawn, so that the window shows without waiting for them, or
// at once when something asks for one of them first):
//   0 welcome (welcome-page.h)          Start Now -> 1
//   1 connection (connection-setting-page.h)  Next, after a successful
//     link -> 2 (the folder page is prepared first); no way back
//   2 folders (set-sync-folder-page.h)  Next -> 3, Back -> 1 (the page
//     unlinks the session it no longer needs before it asks)
//   3 finish (finish-page.h)            Done runs the task creation
//     (finish()); Back -> 2
// and the owner of what the pages build together: the connection record
// (connectionEntry, setConnection), the shared folders the signed-in
// account may back up to (serverViews, setServerViews), and through the
// folder page the destination and the chosen folders.
//
// Done runs the task creation (finish): the destination is registered
// with the server (registerBackupSession), then the connection row is
// stored (linked, with the computer name), the destination
// (SystemDB::setBackupRemotePath, share name and path: home/Backup/PC),
// one task per chosen folder (addBackupSyncPaths: its server folder, its
// row and its filter file) and last the shared-folder list. A registration
// the server refuses writes nothing; the local steps are not undone when a
// later one fails, and Done pressed again after such a failure updates the
// connection row of the same server (bh_id) and account instead of adding
// one, and makes no new task for a folder that already has one of that
// connection (its filter file is written again).
// A folder whose task cannot be made (gone since Next, refused by the
// server, a row or filter not written) is listed in one warning; the
// others still get theirs.
//
// Done: when the task creation returns 0 or more the wizard marks the
// services started (ClientManager::setStarted(true)), starts them
// (ClientManager::startServices(true)), turns the application's
// quit-on-last-window-closed off, emits
// sigOpenControlCenter_StartToClientManager and closes; below 0 it warns
// ("wizard_register_session_failed" for -2, "err_database" otherwise) and
// stays on the finish page.
//
// Close (its close button, the system menu, or the close after Done): when
// the services do not run yet and the record holds a session, the session
// is unlinked on the server (unlinkServerConnection, behind its sheet) and
// cleared from the record, so it is unlinked once however often the
// wizard closes; the result is not checked. The close is always accepted.
//
// Keys: the pages take their own (Return and Enter act as the forward
// button); Escape reaching the window closes it; any other key reaching
// the window goes to the current page. While a blocking call runs, its
// sheet takes the window's keys and refuses its close.
//
// Window: fixed 620 x 420 (scaled), title "app_name", icon image 0, a
// dialog's title bar with the system menu and the close button only.
// The folder-list worker (WizardManager) runs on its own thread for the
// wizard's life. Log lines go to "wizard_debug". Main thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <list>
#include <memory>

#include "gui-data/connection-entry.h"
#include "gui-data/session-info.h"
#include "lib/connection-info.h"
#include "libui/app-folders.h"
#include "libui/protocol-ui.h"
#include "ui-backup/wizard/set-sync-folder-page.h"
#include "ui-backup/wizard/task-creation.h"

class ClientManager;
class ConnectionSettingPage;
class FinishPage;
class QStackedWidget;
class WelcomePage;
class WizardManager;

class Wizard : public QWidget {
  Q_OBJECT

 public:
  // Stack indices of the pages.
  static constexpr int kWelcomePage = 0;
  static constexpr int kConnectionPage = 1;
  static constexpr int kFolderPage = 2;
  static constexpr int kFinishPage = 3;

  // `owner` made the wizard and outlives it.
  explicit Wizard(ClientManager* owner);
  ~Wizard() override;
  Wizard(const Wizard&) = delete;
  Wizard& operator=(const Wizard&) = delete;

  // The connection record: empty texts, zero numbers, use_ssl and
  // find_connection true, every other flag false until the connection
  // page fills it.
  const ConnectionEntry& connectionEntry() const { return conn_entry_; }
  // Replaces the record's three parts (the connection page, after a
  // successful sign-in).
  void setConnection(const ConnectionInfo& conn_info, const ProxyInfo& proxy_info, const TunnelInfo& tunnel_info);
  // The shared folders the signed-in account may use, replaced as a whole
  // by the connection page, read by the folder page.
  const std::list<View>& serverViews() const { return server_views_; }
  void setServerViews(const std::list<View>& views) { server_views_ = views; }

  // The folder page's task template and chosen folders.
  SessionInfo getSessionInfo();
  QList<BackupSyncPath> getBackupSyncPaths();

  // The task creation at Done: 0 or more on success, -2 when the server
  // refused or failed to register the backup task, -1 when a local step
  // failed.
  int finish();

  WizardManager* wizardManager() const { return wizard_manager_.get(); }
  int currentPage() const;
  // The pages; the three behind the welcome page are built first when
  // they are not yet.
  WelcomePage* welcomePage() const { return welcome_page_; }
  ConnectionSettingPage* connectionPage();
  SetSyncFolderPage* folderPage();
  FinishPage* finishPage();

 public Q_SLOTS:
  // The page flow (see the opening comment).
  void slotChangeToNextPage();
  void slotChangeToPrevPage();
  // The updater run for the wizard ended with `error_code` (its exit
  // code): a warning "wizard_client_upgrade_failed".
  void slotUpgradeClientFailed(int error_code);

 Q_SIGNALS:
  // Once, when the wizard finishes: the shell opens its control center.
  void sigOpenControlCenter_StartToClientManager();
  // On behalf of the connection page, with the server's build number,
  // after a sign-in refused for the client's version: the shell runs the
  // updater.
  void sigWizardUpgradeClient(long server_build_number);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The welcome page's first paint sets the building of the later pages
  // going.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Builds the connection, folder and finish pages into the stack and
  // connects them, once.
  void buildLaterPages();

  // Its three local steps, 0 or -1 each.
  int saveConnection();
  int saveBackupRemotePath();
  int createSessions();
  // A Done that failed left what it stored: the connection row this
  // wizard made, its tasks (rows, filter rows, folders) and its server
  // views go, so that the next start shows the wizard again instead of a
  // connection whose session the close revoked. Nothing once the services
  // run or when no row was made.
  void removeAbandonedConnection();

  std::list<View> server_views_;
  ClientManager* const owner_;      // not owned
  ConnectionEntry conn_entry_;
  uint64_t stored_conn_id_ = 0;     // the connection row a Done of this wizard made; 0 for none
  QStackedWidget* stack_;           // child
  WelcomePage* welcome_page_;       // in the stack
  // In the stack once built (buildLaterPages); null before.
  ConnectionSettingPage* connection_page_ = nullptr;
  SetSyncFolderPage* folder_page_ = nullptr;
  FinishPage* finish_page_ = nullptr;
  std::unique_ptr<WizardManager> wizard_manager_;  // its thread runs for the wizard's life
  bool forwarding_key_ = false;     // a key is on its way to the current page
};
