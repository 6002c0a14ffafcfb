#include "ui-backup/ui-updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QThread>

#include <string>
#include <unordered_map>

#include "gui-data/history-db.h"
#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "libui/bh-manager.h"
#include "libui/worker-info-mgr.h"
#include "ui-backup/global-connecter.h"

namespace {

constexpr char kLog[] = "ui_updator_debug";

bool IsRename(const FileNotifyEntry& entry) { return (entry.type & UIUpdater::kRenameBit) != 0; }

}  // namespace

// The tasks' local folders as one pass meets them: one registry lookup per
// task and pass, however many of its files the queues hold.
class UIUpdater::TaskFolders {
 public:
  struct Folder {
    bool known = false;
    std::string utf8;     // the task's local folder
    QString history_name; // its last component, or the whole folder when that is empty
  };

  // The task's folder, or null when the registry does not know the task.
  const Folder* find(uint64_t session_id) {
    auto it = folders_.find(session_id);
    if (it == folders_.end()) {
      SessionInfo info;
      Folder folder;
      folder.known = BHManager::getInstance().getSessionInfo(session_id, &info) == 0;
      if (folder.known) {
        folder.utf8 = info.sync_folder.str();
        const QString native = UIUpdater::toNativePath(folder.utf8);
        folder.history_name = QFileInfo(native).fileName();
        // A root, or a folder written with a trailing separator.
        if (folder.history_name.isEmpty()) folder.history_name = native;
      }
      it = folders_.emplace(session_id, std::move(folder)).first;
    }
    return it->second.known ? &it->second : nullptr;
  }

 private:
  std::unordered_map<uint64_t, Folder> folders_;
};

namespace {

// The last component of a native path, as QFileInfo::fileName gives it.
QString FileNameOf(const QString& path) {
  return path.mid(path.lastIndexOf(QDir::separator()) + 1);
}

ustring Utf8Of(const QString& text) { return ustring(text.toUtf8().toStdString()); }

}  // namespace

UIUpdater::UIUpdater(ClientManager* manager) : QObject(nullptr), client_manager_(manager), thread_(new QThread) {
  qRegisterMetaType<FileEventItem>("FileEventItem");
  qRegisterMetaType<QVector<FileEventItem>>("QVector<FileEventItem>");
  qRegisterMetaType<QVector<SessionInfo>>("QVector<SessionInfo>");
  moveToThread(thread_);
}

UIUpdater::~UIUpdater() {
  if (thread_->isRunning()) {
    thread_->quit();
    thread_->wait();
  }
  delete thread_;
}

QString UIUpdater::toNativePath(const std::string& utf8) {
  return QDir::toNativeSeparators(QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())));
}

namespace {

// The history row of a completed file of the task `folder`.
HistoryEntry HistoryRowOf(const UIUpdater::TaskFolders::Folder& folder, const FileNotifyEntry& entry) {
  const QString old_path = UIUpdater::toNativePath(folder.utf8 + entry.path);
  const QString new_path = IsRename(entry) ? UIUpdater::toNativePath(folder.utf8 + entry.opt) : QString();
  const QString& shown = IsRename(entry) ? new_path : old_path;
  LK_LOG(Logger::L_DEBUG, kLog, "iconOverlay List: push path:[%s]\n", shown.toUtf8().constData());

  HistoryEntry row;
  row.session_id = entry.session_id;
  row.action = entry.type;
  row.update_time = entry.report_time;
  row.is_dir = entry.is_dir;
  row.name = Utf8Of(FileNameOf(shown));
  row.path = Utf8Of(old_path);
  row.opt = Utf8Of(new_path);
  row.sync_folder = Utf8Of(folder.history_name);
  return row;
}

}  // namespace

int UIUpdater::start() {
  if (thread_->isRunning()) return 0;
  thread_->start(QThread::InheritPriority);
  loadRecentHistory();
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(this, &UIUpdater::sigUpdateRecentActivities, hub, &GlobalConnecter::sigUpdateRecentActivities);
  connect(hub, &GlobalConnecter::sigUpdateSystemStatus, this, &UIUpdater::updateAllStatus);
  connect(hub, &GlobalConnecter::sigRemoveFromQueue, this, &UIUpdater::slotRemoveFromQueue);
  return 0;
}

bool UIUpdater::isRunning() const { return thread_->isRunning(); }

void UIUpdater::stop() {
  LK_LOG(Logger::L_INFO, kLog, "Stoping UIUpdater Thread\n");
  // Without this, a restart after an unlink would connect a second time
  // and run two passes per status refresh; and a stopped updater would
  // pile up the hub's refreshes in its queue.
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  disconnect(this, &UIUpdater::sigUpdateRecentActivities, hub, &GlobalConnecter::sigUpdateRecentActivities);
  disconnect(hub, &GlobalConnecter::sigUpdateSystemStatus, this, &UIUpdater::updateAllStatus);
  disconnect(hub, &GlobalConnecter::sigRemoveFromQueue, this, &UIUpdater::slotRemoveFromQueue);
  if (thread_->isRunning()) {
    // Passes queued but not begun are dropped; one in progress ends first.
    QCoreApplication::removePostedEvents(this, 0);
    thread_->quit();
    thread_->wait();
  }
  LK_LOG(Logger::L_INFO, kLog, "Stoping UIUpdater Thread done\n");
}

void UIUpdater::clearWaitingActivities() {
  cat::LockGuard hold(list_mu_);
  waiting_paths_.clear();
  locked_paths_.clear();
}

void UIUpdater::clearAll() {
  cat::LockGuard hold(list_mu_);
  recent_paths_.clear();
  waiting_paths_.clear();
  locked_paths_.clear();
}

void UIUpdater::loadRecentHistory() {
  HistoryFilter filter;
  filter.files_only = true;
  filter.group_by_path = true;
  filter.offset = 0;
  filter.limit = kMaxRecent;
  QList<HistoryEntry> rows;
  if (HistoryDB::getInstance().getFileEntryList(filter, &rows) != 0) return;
  cat::LockGuard hold(list_mu_);
  for (const HistoryEntry& row : rows) {
    const ustring& shown = (row.action & kRenameBit) != 0 ? row.opt : row.path;
    recent_paths_.append(toNativePath(shown.str()));
  }
}

void UIUpdater::updateAllStatus() {
  QVector<FileEventItem> events;
  {
    cat::LockGuard hold(list_mu_);
    TaskFolders folders;
    drainSyncingLocked(&folders);
    drainErrorsLocked(&folders);
    for (NotificationList* discarded :
         {&FileNotificationCaches::getReadOnlyFileList(), &FileNotificationCaches::getNoPermFileList()}) {
      FileNotifyEntry entry;
      for (int n = discarded->size(); n > 0 && discarded->takeFirst(&entry) == 0; --n) {
      }
    }
    drainNoopLocked(&folders);
    drainRecentLocked(&folders);
    events = resultLocked();
  }
  // Built under the lock, sent after it: the vector is a copy, and a
  // receiver connected directly may call back into clearWaitingActivities.
  Q_EMIT sigUpdateRecentActivities(events);
}

void UIUpdater::drainSyncingLocked(TaskFolders* folders) {
  NotificationList& queue = FileNotificationCaches::getSyncingFileList();
  FileNotifyEntry entry;
  for (int n = queue.size(); n > 0 && queue.takeFirst(&entry) == 0; --n) {
    const TaskFolders::Folder* folder = folders->find(entry.session_id);
    if (folder == nullptr) {
      LK_LOG(Logger::L_ERR, kLog, "Get getSessionInfoBySessId failed for session %llu\n",
             static_cast<unsigned long long>(entry.session_id));
      continue;
    }
    waiting_paths_.append(toNativePath(folder->utf8 + (IsRename(entry) ? entry.opt : entry.path)));
  }
}

void UIUpdater::drainErrorsLocked(TaskFolders* folders) {
  NotificationList& queue = FileNotificationCaches::getErrorFileList();
  FileNotifyEntry entry;
  for (int n = queue.size(); n > 0 && queue.takeFirst(&entry) == 0; --n) {
    const TaskFolders::Folder* folder = folders->find(entry.session_id);
    if (folder == nullptr) continue;
    // A failed rename is listed where the engine found it: its path.
    const QString path = toNativePath(folder->utf8 + entry.path);
    if (locked_paths_.contains(path)) continue;
    locked_paths_.append(path);
    waiting_paths_.removeOne(path);
  }
}

void UIUpdater::drainNoopLocked(TaskFolders* folders) {
  NotificationList& queue = FileNotificationCaches::getNoopFileList();
  FileNotifyEntry entry;
  for (int n = queue.size(); n > 0 && queue.takeFirst(&entry) == 0; --n) {
    const TaskFolders::Folder* folder = folders->find(entry.session_id);
    if (folder == nullptr) {
      LK_LOG(Logger::L_ERR, kLog, "Get getSessionInfoBySessionID failed for session %llu\n",
             static_cast<unsigned long long>(entry.session_id));
      continue;
    }
    removeFinishedLocked(toNativePath(folder->utf8 + entry.path));
  }
}

void UIUpdater::drainRecentLocked(TaskFolders* folders) {
  NotificationList& queue = FileNotificationCaches::getRecentFileList();
  FileNotifyEntry entry;
  for (int n = queue.size(); n > 0 && queue.takeFirst(&entry) == 0; --n) {
    const TaskFolders::Folder* folder = folders->find(entry.session_id);
    if (folder == nullptr) {
      LK_LOG(Logger::L_ERR, kLog, "Get getSessionInfoBySessId failed for session %llu\n",
             static_cast<unsigned long long>(entry.session_id));
      continue;
    }
    // A failed insert is not reported: the file is still listed as done.
    (void)HistoryDB::getInstance().updateFileEntry(HistoryRowOf(*folder, entry));
    const QString shown = toNativePath(folder->utf8 + (IsRename(entry) ? entry.opt : entry.path));
    recent_paths_.prepend(shown);
    removeFinishedLocked(shown);
  }
}

void UIUpdater::removeFinishedLocked(const QString& path) {
  if (!locked_paths_.removeOne(path)) waiting_paths_.removeOne(path);
}

QVector<FileEventItem> UIUpdater::resultLocked() {
  while (recent_paths_.size() > kMaxRecent) recent_paths_.removeLast();
  if (SystemStatusCache::getInstance().getStatus() == kStatusUpToDate) {
    waiting_paths_.clear();
    locked_paths_.clear();
  }
  QVector<FileEventItem> events;
  const QStringList locked = locked_paths_.first(kMaxShown);
  const QStringList waiting = waiting_paths_.first(kMaxShown);
  events.reserve(locked.size() + waiting.size() + recent_paths_.size());
  for (const QString& path : locked) events.append({path, kStateLocked});
  for (const QString& path : waiting) events.append({path, kStateWaiting});
  for (const QString& path : recent_paths_) events.append({path, kStateCompleted});
  return events;
}

void UIUpdater::slotRemoveFromQueue(QVector<SessionInfo> sess_infos) {
  cat::LockGuard hold(list_mu_);
  for (const SessionInfo& task : sess_infos) {
    // The separator keeps "/data" from taking "/database/a.txt" along.
    const QString prefix = toNativePath(task.sync_folder.str() + "/");
    waiting_paths_.removeStartingWith(prefix);
    locked_paths_.removeStartingWith(prefix);
  }
}
