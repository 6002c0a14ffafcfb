#include "ui-backup/wizard/wizard.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTimer>

#include "component/message-helpers.h"
#include "component/ui-resource-manager.h"
#include "gui-data/system-db.h"
#include "lib/log.h"
#include "libui/ShAPI-win.h"
#include "libui/session-env.h"
#include "libui/share-monitor.h"
#include "libui/ui-string-table.h"
#include "libui/wizard-manager.h"
#include "ui-backup/client-manager.h"
#include "ui-backup/wizard/connection-setting-page.h"
#include "ui-backup/wizard/finish-page.h"
#include "ui-backup/wizard/welcome-page.h"
#include "ui-backup/wizard/wizard-server-calls.h"

namespace {

constexpr const char* kLog = "wizard_debug";
constexpr int kWindowIcon = 0;
// The task creation's result when the server refused the registration.
constexpr int kRegistrationRefused = -2;

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

int Scaled(int px) { return static_cast<int>(px * UIResourceManager::getInstance()->getScale()); }

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
QString FromUtf8(const ustring& text) { return QString::fromUtf8(text.c_str_utf8()); }

}  // namespace

Wizard::Wizard(ClientManager* owner)
    : QWidget(nullptr), owner_(owner), wizard_manager_(std::make_unique<WizardManager>()) {
  setObjectName(QStringLiteral("Wizard"));
  setFixedSize(Scaled(620), Scaled(420));
  setWindowTitle(Text("app_name"));
  setWindowIcon(QIcon(UIResourceManager::getInstance()->getPixmap(kWindowIcon)));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);

  wizard_manager_->start();
  stack_ = new QStackedWidget(this);
  stack_->setFixedSize(Scaled(620), Scaled(420));
  stack_->move(0, 0);
  welcome_page_ = new WelcomePage(this);
  stack_->insertWidget(kWelcomePage, welcome_page_);
  stack_->setCurrentIndex(kWelcomePage);
  connect(welcome_page_, &WelcomePage::sigChangeToNextPage, this, &Wizard::slotChangeToNextPage);
  welcome_page_->installEventFilter(this);
}

bool Wizard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == welcome_page_ && event->type() == QEvent::Paint) {
    welcome_page_->removeEventFilter(this);
    // After this paint and the window's flush, before any input the
    // window's first sight could bring.
    QTimer::singleShot(0, this, &Wizard::buildLaterPages);
  }
  return QWidget::eventFilter(watched, event);
}

void Wizard::buildLaterPages() {
  if (connection_page_ != nullptr) return;
  connection_page_ = new ConnectionSettingPage(this);
  folder_page_ = new SetSyncFolderPage(this);
  finish_page_ = new FinishPage(this);
  stack_->insertWidget(kConnectionPage, connection_page_);
  stack_->insertWidget(kFolderPage, folder_page_);
  stack_->insertWidget(kFinishPage, finish_page_);

  connect(connection_page_, &ConnectionSettingPage::sigShowGeneralPreference, owner_,
          &ClientManager::slotShowGeneralPreference_StartFromWizard);
  connect(connection_page_, &ConnectionSettingPage::sigChangeToNextPage, this, &Wizard::slotChangeToNextPage);
  connect(folder_page_, &SetSyncFolderPage::sigShowGeneralPreference, owner_,
          &ClientManager::slotShowGeneralPreference_StartFromWizard);
  connect(folder_page_, &SetSyncFolderPage::sigChangeToNextPage, this, &Wizard::slotChangeToNextPage);
  connect(folder_page_, &SetSyncFolderPage::sigChangeToPrevPage, this, &Wizard::slotChangeToPrevPage);
  connect(finish_page_, &FinishPage::sigChangeToNextPage, this, &Wizard::slotChangeToNextPage);
  connect(finish_page_, &FinishPage::sigChangeToPrevPage, this, &Wizard::slotChangeToPrevPage);
}

ConnectionSettingPage* Wizard::connectionPage() {
  buildLaterPages();
  return connection_page_;
}

SetSyncFolderPage* Wizard::folderPage() {
  buildLaterPages();
  return folder_page_;
}

FinishPage* Wizard::finishPage() {
  buildLaterPages();
  return finish_page_;
}

Wizard::~Wizard() {
  // Its thread first: the pages it answers go with the wizard.
  wizard_manager_->stop();
  wizard_manager_.reset();
  // Gone without a close (the program quit from the tray): its session
  // cannot be revoked any more, but the row may still not stay.
  removeAbandonedConnection();
}

int Wizard::currentPage() const { return stack_->currentIndex(); }

void Wizard::setConnection(const ConnectionInfo& conn_info, const ProxyInfo& proxy_info,
                           const TunnelInfo& tunnel_info) {
  conn_entry_.conn_info = conn_info;
  conn_entry_.proxy_info = proxy_info;
  conn_entry_.tunnel_info = tunnel_info;
}

SessionInfo Wizard::getSessionInfo() { return folderPage()->getSessionInfo(); }

QList<BackupSyncPath> Wizard::getBackupSyncPaths() { return folderPage()->getBackupSyncPaths(); }

void Wizard::slotChangeToNextPage() {
  buildLaterPages();
  const int index = stack_->currentIndex();
  switch (index) {
    case kWelcomePage:
    case kFolderPage:
      stack_->setCurrentIndex(index + 1);
      LK_LOG(Logger::L_INFO, kLog, "wizard page %d\n", index + 1);
      return;
    case kConnectionPage:
      folder_page_->prepare();
      stack_->setCurrentIndex(kFolderPage);
      LK_LOG(Logger::L_INFO, kLog, "wizard page %d\n", int(kFolderPage));
      return;
    case kFinishPage:
      break;
    default:
      return;
  }
  const int result = finish();
  if (result < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to finalized\n");
    showErrorMessage(Text("app_name"),
                     result == kRegistrationRefused ? Text("wizard_register_session_failed") : Text("err_database"),
                     this);
    return;
  }
  owner_->setStarted(true);
  owner_->startServices(true);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  Q_EMIT sigOpenControlCenter_StartToClientManager();
  close();
}

void Wizard::slotChangeToPrevPage() {
  const int index = stack_->currentIndex();
  if (index > kWelcomePage) {
    stack_->setCurrentIndex(index - 1);
    LK_LOG(Logger::L_INFO, kLog, "wizard page %d\n", index - 1);
  }
}

int Wizard::finish() {
  const SessionInfo task = getSessionInfo();
  const QString remote_path = FromUtf8(task.remote_path);
  if (!registerBackupSession(conn_entry_, task.view_id, remote_path, this)) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to register session table\n");
    return kRegistrationRefused;
  }
  if (saveConnection() != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to insert connection_table\n");
    return -1;
  }
  if (saveBackupRemotePath() != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to set RemotePath to system db\n");
    return -1;
  }
  if (createSessions() != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to create sessions\n");
    return -1;
  }
  std::list<ServerView> views;
  for (const View& view : server_views_) views.push_back(viewToServerView(view));
  const uint64_t conn_id = conn_entry_.conn_info.conn_id;
  if (SystemDB::setServerViewList(conn_id, views) != 0) {
    LK_LOG(Logger::L_CRIT, kLog, "SystemDB::setServerViewList Failed, conn_id = (%llu)\n",
           static_cast<unsigned long long>(conn_id));
    return -1;
  }
  return 0;
}

int Wizard::saveConnection() {
  ConnectionInfo& info = conn_entry_.conn_info;
  // Done again after a local step failed: the row the earlier attempt
  // stored for this server and account is brought up to date, not doubled.
  ConnectionInfo stored;
  const bool again = !info.bh_id.empty() && SystemDB::getConnectionInfoByBHID(info.bh_id, &stored) == 0 &&
                     stored.username == info.username;
  const int saved = again ? SystemDB::updateConnectionEntry(info, conn_entry_.proxy_info, conn_entry_.tunnel_info)
                          : SystemDB::setConnectionEntry(info, conn_entry_.proxy_info, conn_entry_.tunnel_info);
  if (saved != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to setConnectionInfo.\n");
    return -1;
  }
  if (!again && info.conn_id != 0) stored_conn_id_ = info.conn_id;
  LK_LOG(Logger::L_INFO, kLog, "build= %d, major = %d, mionr = %d\n", info.version_info.build_number,
         info.version_info.major, info.version_info.minor);
  if (info.conn_id == 0) {
    LK_LOG(Logger::L_ERR, kLog, "Invalid connection id %llu.\n", static_cast<unsigned long long>(info.conn_id));
    return -1;
  }
  if (SystemDB::setLinkByConnection(info.conn_id, 1) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to setLink.\n");
    return -1;
  }
  info.linked = 1;
  if (SystemDB::setComputername(info.computer_name, info.conn_id) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to setComputername.\n");
    return -1;
  }
  return 0;
}

int Wizard::saveBackupRemotePath() {
  const SessionInfo task = getSessionInfo();
  std::string path = task.remote_path.str();
  if (path == "/") path.clear();
  if (SystemDB::setBackupRemotePath(ustring(task.share_name.str() + path)) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to setBackupRemotePath\n");
    return -1;
  }
  return 0;
}

int Wizard::createSessions() {
  const SessionInfo task = getSessionInfo();
  const uint64_t conn_id = conn_entry_.conn_info.conn_id;
  // The folders an earlier Done already made tasks of.
  QList<SessionInfo> existing;
  if (SystemDB::getSessionListByConnectionID(&existing, conn_id) != 0) return -1;
  QStringList failed;
  for (const BackupSyncPath& folder : getBackupSyncPaths()) {
    ustring native(Utf8(folder.path));
    toNativePath(native);
    const SessionInfo* made_before = nullptr;
    for (const SessionInfo& row : existing) {
      if (row.sync_folder == native) made_before = &row;
    }
    if (made_before != nullptr) {
      // Its row is there; its filter file may not be (the attempt that
      // made the row failed at it), so it is written again.
      LK_LOG(Logger::L_INFO, kLog, "%s already has its task %llu\n", native.c_str_utf8(),
             static_cast<unsigned long long>(made_before->id));
      if (updateSessionFilter(owner_->folders(), made_before->id, folder) != 0) failed << folder.path;
      continue;
    }
    SessionInfo session = task;
    if (addBackupSyncPaths(owner_->folders(), conn_entry_, &session, folder) < 0) failed << folder.path;
  }
  if (!failed.isEmpty()) showCreateSessionFailMessage(failed, this);
  return 0;
}

void Wizard::slotUpgradeClientFailed(int error_code) {
  showErrorMessage(Text("app_name"), Text("wizard_client_upgrade_failed").arg(Text("app_name")).arg(error_code),
                     this);
}

void Wizard::closeEvent(QCloseEvent* event) {
  if (!owner_->isStarted() && !conn_entry_.conn_info.session.empty()) {
    (void)unlinkServerConnection(conn_entry_, this);
    // Unlinked once: a wizard shown and closed again sends nothing more.
    conn_entry_.conn_info.session = ustring();
    conn_entry_.conn_info.linked = 0;
  }
  removeAbandonedConnection();
  event->accept();
}

void Wizard::removeAbandonedConnection() {
  if (stored_conn_id_ == 0 || owner_->isStarted()) return;
  const uint64_t conn_id = stored_conn_id_;
  stored_conn_id_ = 0;
  LK_LOG(Logger::L_INFO, kLog, "the wizard ends without Done: removing connection %llu it stored\n",
         static_cast<unsigned long long>(conn_id));
  QList<SessionInfo> tasks;
  if (SystemDB::getSessionListByConnectionID(&tasks, conn_id) == 0) {
    for (const SessionInfo& task : tasks) (void)removeSessionEnv(owner_->folders(), task.id);
  }
  if (SystemDB::deleteServerViewList(conn_id) != 0 || SystemDB::deleteConnection(conn_id) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to remove connection %llu\n", static_cast<unsigned long long>(conn_id));
  }
}

void Wizard::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  // A key that reached the window goes to the current page once; when the
  // page ignores it, it comes back here and ends.
  QWidget* page = stack_->currentWidget();
  if (forwarding_key_ || page == nullptr) {
    QWidget::keyPressEvent(event);
    return;
  }
  forwarding_key_ = true;
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                 static_cast<ushort>(event->count()));
  QCoreApplication::sendEvent(page, &copy);
  forwarding_key_ = false;
  event->setAccepted(copy.isAccepted());
}
