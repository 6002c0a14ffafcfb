#include "ui-backup/wizard/wizard.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QStackedWidget>

#include "component/message-helpers.h"
#include "component/ui-resource-manager.h"
#include "filter/black-list.h"
#include "gui-data/system-db.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/platform/local-roots.h"
#include "libui/ShAPI-win.h"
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

// How many folders a warning lists before it ends with "<br>...".
constexpr int kListedFolders = 10;

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
QString FromUtf8(const ustring& text) { return QString::fromUtf8(text.c_str_utf8()); }

// "<br>" and each of the first ten folders as text, "<br>..." after them
// when there are more.
QString FolderLines(const QStringList& folders) {
  QString lines;
  for (int i = 0; i < folders.size() && i < kListedFolders; ++i) lines += "<br>" + folders[i].toHtmlEscaped();
  if (folders.size() > kListedFolders) lines += "<br>...";
  return lines;
}

QString TaskFilterFile(const AppFolders& folders, uint64_t session_id) {
  return TaskFilterFolder(folders, session_id) + "/blacklist.filter";
}

}  // namespace

QString backupTaskRemotePath(const QString& destination, const QString& local_folder) {
  std::string below;
  if (!platform::ServerPathOfLocalFolder(Utf8(local_folder), &below)) return QString();
  QString path = destination;
  while (path.endsWith('/')) path.chop(1);
  if (!below.empty()) path += "/" + QString::fromStdString(below);
  return path.isEmpty() ? QStringLiteral("/") : path;
}

int addBackupSyncPaths(const AppFolders& folders, const ConnectionEntry& conn, SessionInfo* session,
                       const BackupSyncPath& folder) {
  const std::string local = Utf8(folder.path);
  const QString remote_path = backupTaskRemotePath(FromUtf8(session->remote_path), folder.path);
  if (remote_path.isEmpty()) {
    LK_LOG(Logger::L_ERR, kLog, "%s is no absolute folder path.\n", local.c_str());
    return -1;
  }
  session->remote_path = ustring(Utf8(remote_path));
  // A folder removed since it was chosen gets no task (and is not made
  // again empty, which would back up nothing under its name).
  const QFileInfo info(folder.path);
  if (!info.isDir()) {
    LK_LOG(Logger::L_ERR, kLog, "%s is no folder any more.\n", local.c_str());
    return -1;
  }
  ustring native(local);
  toNativePath(native);
  uint64_t node_id = 0;
  const int made = ProBHUploadEmptyFolder(&node_id, conn, session->view_id, session->remote_path);
  if (made != 0 || node_id == 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to UploadEmptyFolder for %s.\n", session->remote_path.c_str_utf8());
    return -1;
  }
  session->conn_id = conn.conn_info.conn_id;
  session->sync_folder = native;
  session->node_id = node_id;
  session->sync_direction = 1;
  session->ignore_local_remove = SystemDB::getIgnoreLocalRemove();
  session->conflict_policy = ustring("overwrite_server");
  session->id = SystemDB::getMaxSessionId() + 1;
  if (SystemDB::addNewSessionInfo(*session) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to addNewSessionInfo for %s.\n", local.c_str());
    return -1;
  }
  if (session->id == 0) {
    LK_LOG(Logger::L_ERR, kLog, "Invalid session id 0 for connection %llu.\n",
           static_cast<unsigned long long>(session->conn_id));
    return -1;
  }
  if (updateSessionFilter(folders, session->id, folder) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to updateSessionFilter for session %llu\n",
           static_cast<unsigned long long>(session->id));
    return -1;
  }
  LK_LOG(Logger::L_INFO, kLog, "Add backup sync path %s (session %llu, connection %llu) success\n", local.c_str(),
         static_cast<unsigned long long>(session->id), static_cast<unsigned long long>(session->conn_id));
  return 0;
}

int updateSessionFilter(const AppFolders& folders, uint64_t session_id, const BackupSyncPath& folder) {
  const unsigned long long id = session_id;
  if (resetSessionFilter(folders, session_id) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to resetSessionFilter for session %llu\n", id);
    return -1;
  }
  if (writeBlackPrefix(folders, session_id, folder) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to writeBlackPrefix for session %llu\n", id);
    return -1;
  }
  return 0;
}

int resetSessionFilter(const AppFolders& folders, uint64_t session_id) {
  const QString user_filter = folders.data + "/blacklist.filter";
  const QString default_filter = folders.app + "/conf/blacklist.filter";
  const QString sessions = folders.data + "/session";
  const QString task = sessions + "/" + QString::number(session_id);
  const QString conf = TaskFilterFolder(folders, session_id);
  for (const QString& level : {sessions, task, conf}) (void)QDir().mkdir(level);
  if (!QFileInfo(conf).isDir()) {
    LK_LOG(Logger::L_ERR, kLog, "cannot make %s\n", Utf8(conf).c_str());
    return -1;
  }
  const std::string target = Utf8(TaskFilterFile(folders, session_id));
  if (IsFileExist(ustring(Utf8(user_filter)), true)) {
    if (FSCopy(ustring(Utf8(user_filter)), ustring(target), false) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "failed to copy user filter to %s\n", target.c_str());
      return -1;
    }
  } else if (FSCopy(ustring(Utf8(default_filter)), ustring(target), false) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to copy default filter to %s\n", target.c_str());
    return -1;
  }
  return 0;
}

int writeBlackPrefix(const AppFolders& folders, uint64_t session_id, const BackupSyncPath& folder) {
  if (folder.excluded.isEmpty()) return 0;
  const ustring file(Utf8(TaskFilterFile(folders, session_id)));
  BlackList2 list;
  if (list.Load(file) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to read filter file %s\n", file.c_str_utf8());
    return -1;
  }
  int inserted = 0;
  Filter* filter = list.GetFilter();
  for (const QString& excluded : folder.excluded) {
    if (BlackList2::InsertFilter(&filter->Common, BlackList2::FILTER_KEY_PATH, ustring(Utf8(excluded))) != 0) {
      inserted = -1;
    }
  }
  list.ReturnFilter();
  if (inserted != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to add the excluded folders to %s\n", file.c_str_utf8());
    return -1;
  }
  if (list.Write(file) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to write filter file %s\n", file.c_str_utf8());
    return -1;
  }
  return 0;
}

QString createSessionFailText(const QStringList& folders) { return Text("err_create_session_fail") + FolderLines(folders); }

void showCreateSessionFailMessage(const QStringList& folders, QWidget* parent) {
  showWarningMessage(Text("app_name"), createSessionFailText(folders), parent);
}

QString getReadOnlyFolderWarning(const QStringList& folders) {
  QStringList blocked;
  for (const QString& folder : folders) {
    if (isFileLocked(ustring(Utf8(folder)), FS_ACCESS_READ)) {
      LK_LOG(Logger::L_DEBUG, kLog, "%s is blocked by isFileLocked\n", Utf8(folder).c_str());
      blocked << folder;
    }
  }
  if (blocked.isEmpty()) return QString();
  return Text("wizard_source_readonly_warning") + FolderLines(blocked) + "<br>";
}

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
  connection_page_ = new ConnectionSettingPage(this);
  folder_page_ = new SetSyncFolderPage(this);
  finish_page_ = new FinishPage(this);
  stack_->insertWidget(kWelcomePage, welcome_page_);
  stack_->insertWidget(kConnectionPage, connection_page_);
  stack_->insertWidget(kFolderPage, folder_page_);
  stack_->insertWidget(kFinishPage, finish_page_);
  stack_->setCurrentIndex(kWelcomePage);

  connect(welcome_page_, &WelcomePage::sigChangeToNextPage, this, &Wizard::slotChangeToNextPage);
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

Wizard::~Wizard() {
  // Its thread first: the pages it answers go with the wizard.
  wizard_manager_->stop();
  wizard_manager_.reset();
}

int Wizard::currentPage() const { return stack_->currentIndex(); }

void Wizard::setConnection(const ConnectionInfo& conn_info, const ProxyInfo& proxy_info,
                           const TunnelInfo& tunnel_info) {
  conn_entry_.conn_info = conn_info;
  conn_entry_.proxy_info = proxy_info;
  conn_entry_.tunnel_info = tunnel_info;
}

SessionInfo Wizard::getSessionInfo() const { return folder_page_->getSessionInfo(); }

QList<BackupSyncPath> Wizard::getBackupSyncPaths() const { return folder_page_->getBackupSyncPaths(); }

void Wizard::slotChangeToNextPage() {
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
    showWarningMessage(Text("app_name"),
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
  showWarningMessage(Text("app_name"), Text("wizard_client_upgrade_failed").arg(Text("app_name")).arg(error_code),
                     this);
}

void Wizard::closeEvent(QCloseEvent* event) {
  if (!owner_->isStarted() && !conn_entry_.conn_info.session.empty()) {
    (void)unlinkServerConnection(conn_entry_, this);
    // Unlinked once: a wizard shown and closed again sends nothing more.
    conn_entry_.conn_info.session = ustring();
    conn_entry_.conn_info.linked = 0;
  }
  event->accept();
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
