/*
 * Turns the hub's requests into queued items and feeds them to worker tasks. Requests, the timer
 * and the ends of restore runs call the dispatch methods, which take items from the queues; the
 * end of a run comes back through the signal mapper to slotHandleTaskDone. Restores draw on three
 * queues in a fixed order: ordered_items_ (missing parents, then the item that needs them),
 * sub_items_ (contents of the folder under way) and waiting_restores_ (requests not yet begun).
 * current_item_, outcome_ and top_task_id_ describe the restore under way, so they are set before
 * its first run and read when a run ends.
 */
#include "ui-backup/explorer/protocol/operation-manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalMapper>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include "filter/white-list.h"
#include "lib/file/file-op.h"
#include "lib/file/path-confinement.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/rsapi-cpp/file-reader.h"
#include "libui/app-folders.h"
#include "libui/bh-manager.h"
#include "libui/protocol-ui.h"
#include "ui-backup/explorer/protocol/download-runner.h"
#include "ui-backup/explorer/protocol/protocol-runner.h"
#include "ui-backup/explorer/protocol/protocol-task.h"
#include "ui-backup/explorer/protocol/restore-runner.h"
#include "ui-backup/global-connecter.h"

namespace {

constexpr char kLog[] = "default_component";
constexpr int kTypeDownload = 0;
constexpr int kTypeRestore = 1;

// The local path of a top-level node: below `location`, or, when the
// explorer shows the task's root (an empty location), the local root the
// node's name maps to ("/" + name on this platform).
QString JoinedPath(const QString& location, const std::string& name) {
  const QString n = QString::fromUtf8(name.c_str());
  return location.isEmpty() ? "/" + n : location + "/" + n;
}

// The joined path is the name's place below `folder` ("" is the root).
bool StaysWithin(const QString& folder, const QString& path) {
  const QByteArray f = folder.toUtf8();
  // The views passed on own no memory; f and p keep the bytes alive until the check returns.
  const QByteArray p = path.toUtf8();
  return IsPathWithin(std::string_view(f.constData(), f.size()), std::string_view(p.constData(), p.size()), false);
}

}  // namespace

// Everything is built in the creating thread and then moved in one step. The tasks, the mapper and
// the timer are children of the manager, so moveToThread takes them along; the manager itself has
// no parent, because Qt refuses to move an object that has one. path_stack_ starts with one node,
// the place of the root, so that the first folder below it has index 1.
OperationManager::OperationManager(BHManager* registry)
    : QObject(nullptr),
      registry_(registry != nullptr ? registry : &BHManager::getInstance()),
      receive_folder_(AppFoldersOfThisProgram().data + "/tmp"),
      force_hash_file_(AppFoldersOfThisProgram().app + "/conf/force-hash-check-list.filter"),
      task_mapper_(new QSignalMapper(this)),
      path_stack_(1),
      restore_task_(new ProtocolTask(this)),
      thread_(new QThread) {
  // What the queued signals between the threads carry.
  qRegisterMetaType<VersionData>("VersionData");
  qRegisterMetaType<RestoreOutcome>("RestoreOutcome");
  qRegisterMetaType<std::vector<Larkspan::Node>>("std::vector<Larkspan::Node>");
  qRegisterMetaType<std::list<uint64_t>>("std::list<uint64_t>");
  qRegisterMetaType<uint64_t>("uint64_t");
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  for (int i = 0; i < kDownloadTasks; ++i) idle_downloads_.append(new ProtocolTask(this));
  QList<ProtocolTask*> all = idle_downloads_;
  all.append(restore_task_);
  for (ProtocolTask* task : all) {
    // The mapper replaces the sender with the task id set for it, so one slot can serve the
    // downloads and the restore task alike.
    connect(task, &ProtocolTask::sigTaskDone, task_mapper_, qOverload<>(&QSignalMapper::map));
    connect(task, &ProtocolTask::sigUpdateProgress, hub, &GlobalConnecter::sigUpdateProgress);
  }
  dispatch_timer_ = new QTimer(this);
  dispatch_timer_->setInterval(kDispatchIntervalMs);
  connect(dispatch_timer_, &QTimer::timeout, this, &OperationManager::slotDispatchIdleTask);
  moveToThread(thread_);
  // The timer belongs to the manager's thread: it runs while that does.
  connect(thread_, &QThread::started, dispatch_timer_, qOverload<>(&QTimer::start));
  // Emitted in the ending thread: the timer stops where it runs.
  connect(thread_, &QThread::finished, dispatch_timer_, &QTimer::stop, Qt::DirectConnection);
  connect(task_mapper_, &QSignalMapper::mappedInt, this, &OperationManager::slotHandleTaskDone);

  connect(this, &OperationManager::sigAddWatch, hub, &GlobalConnecter::sigAddWatch);
  connect(this, &OperationManager::sigRemoveWatch, hub, &GlobalConnecter::sigRemoveWatch);
  connect(this, &OperationManager::sigUpdateProgress, hub, &GlobalConnecter::sigUpdateProgress);
  connect(this, &OperationManager::sigTaskDone, hub, &GlobalConnecter::sigTaskDone);
  connect(this, &OperationManager::sigRestoreOutcome, hub, &GlobalConnecter::sigRestoreOutcome);
  connect(this, &OperationManager::sigAddNewTask, hub, &GlobalConnecter::sigAddNewTask);
  connect(this, &OperationManager::sigStartWaitingTask, hub, &GlobalConnecter::sigStartWaitingTask);
  connect(hub, &GlobalConnecter::sigRequestShowRemovedNode, this, &OperationManager::slotListRemoved);
  connect(hub, &GlobalConnecter::sigRequestDownloadVersion, this, &OperationManager::slotHandleDownloadRequest);
  connect(hub, &GlobalConnecter::sigDownloadAbort, this, &OperationManager::slotHandleDownloadAbort);
  connect(hub,
          qOverload<uint64_t, QString, std::vector<Larkspan::Node>, uint64_t>(&GlobalConnecter::sigRequestRestore),
          this, &OperationManager::slotHandleRestoreRequest);
  connect(hub, &GlobalConnecter::sigAbortAllOperationTask, this, &OperationManager::slotAbortAllTask);
  connect(hub, &GlobalConnecter::sigUpdateNodeList, this, &OperationManager::slotUpdateNodeList);
}

OperationManager::~OperationManager() {
  // A QThread must not be destroyed while it runs, and the children may be deleted from this
  // thread only once their own has stopped.
  thread_->quit();
  thread_->wait();
  // The tasks wait for their worker threads; the timer goes with the
  // manager's children.
  delete thread_;
}

void OperationManager::start() {
  // Without this return, a second call would drop requests posted to the live run and delete the
  // receive folders of its jobs.
  if (thread_->isRunning()) return;
  // Requests posted while the thread stood still (an abort of a shutdown
  // that found it stopped) belong to the run that ended.
  QCoreApplication::removePostedEvents(this);
  // Receive folders of jobs that a killed program left behind.
  const QDir receive(receive_folder_);
  for (const QString& name : receive.entryList({"job-*"}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    QDir(receive.filePath(name)).removeRecursively();
  }
  thread_->start(QThread::InheritPriority);
}

void OperationManager::wait() { thread_->wait(); }

bool OperationManager::isRunning() const { return thread_->isRunning(); }

void OperationManager::abortAllTasks() {
  // The method is looked up by name at run time, so it has to stay Q_INVOKABLE and the string has
  // to follow a renaming. The call returns before anything is aborted.
  QMetaObject::invokeMethod(this, "abortTasksOnThread", Qt::QueuedConnection);
}

// Running tasks are only asked to stop. They stay in running_downloads_ so that slotHandleTaskDone
// can still find them and return them to the idle list. Waiting items vanish without a signal. As
// top_task_id_ is -1 afterwards, the late end of the restore run emits sigTaskDone but no outcome.
void OperationManager::abortTasksOnThread() {
  aborts_.fetch_add(1, std::memory_order_relaxed);
  for (ProtocolTask* task : running_downloads_) task->abort();
  if (restore_task_->isRunning()) restore_task_->abort();
  ordered_items_.clear();
  waiting_downloads_.clear();
  waiting_restores_.clear();
  sub_items_.clear();
  directory_restore_ = false;
  directory_code_ = 0;
  remaining_share_ = 100.0;
  outcome_ = RestoreOutcome();
  top_task_id_ = -1;
}

void OperationManager::slotAbortAllTask() {
  abortTasksOnThread();
  dispatch_timer_->stop();
  thread()->quit();
}

// Read when a folder's contents are listed, so a change also affects restores that are already
// waiting.
void OperationManager::slotListRemoved(bool list) { list_removed_ = list; }

// Keeps path_stack_ in step with the folder on show, one node per level. For "/vol/a/b" the nodes
// of "vol", "a" and "b" belong at indexes 1, 2 and 3; handleRestoreDir relies on this to find the
// node of a missing parent.
void OperationManager::slotUpdateNodeList(std::vector<Larkspan::Node> node_list, bool from_table) {
  if (!from_table) {
    path_stack_ = std::move(node_list);
    return;
  }
  // A step into a folder of the table names that folder first; an empty
  // list names none and leaves the stack as it is.
  if (!node_list.empty()) path_stack_.push_back(node_list.front());
}

// Asked anew for each run, so a changed registry takes effect with the next item. On false, *entry
// is left as it was.
bool OperationManager::firstConnection(ConnectionEntry* entry) {
  QList<ConnectionEntry> entries;
  registry_->getConnectionEntryList(&entries);
  if (entries.isEmpty()) {
    LK_LOG(Logger::L_ERR, kLog, "No connection is registered: the operation cannot run.\n");
    return false;
  }
  *entry = entries.front();
  return true;
}

ProtocolRunner* OperationManager::withReceiveFolder(ProtocolRunner* runner) const {
  runner->setReceiveFolder(receive_folder_);
  return runner;
}

// Picks up what no other event starts: the end of a download, and the end of a whole restore, do
// not dispatch the next waiting one. A sixth download therefore waits for a tick, or for another
// request, after one of the five has ended.
void OperationManager::slotDispatchIdleTask() {
  dispatchDownload();
  dispatchRestore();
}

// ---- downloads ----

void OperationManager::slotHandleDownloadRequest(QString location, VersionData version_data, uint64_t node_id) {
  DownloadQueueItem item;
  item.version = version_data;
  item.location = location;
  item.task_id = next_task_id_++;
  item.node_id = node_id;
  waiting_downloads_.append(item);
  // Announced before the dispatch, so that the task list has the row when sigStartWaitingTask
  // names it.
  Q_EMIT sigAddNewTask(item.task_id, version_data, true, kTypeDownload);
  dispatchDownload();
}

// Starts at most one download per call, oldest first. An item taken while no connection is
// registered ends with -1 and is not queued again.
void OperationManager::dispatchDownload() {
  if (idle_downloads_.isEmpty() || waiting_downloads_.isEmpty()) return;
  const DownloadQueueItem item = waiting_downloads_.takeFirst();
  ConnectionEntry entry;
  if (!firstConnection(&entry)) {
    Q_EMIT sigStartWaitingTask(item.task_id, false);
    Q_EMIT sigTaskDone(item.task_id, -1);
    return;
  }
  ProtocolTask* task = idle_downloads_.takeFirst();
  task->setRunner(withReceiveFolder(new DownloadRunner(item.version.view_id, item.version.sync_id, item.node_id,
                                                       item.location, entry,
                                                       item.version.size + item.version.mac_size)));
  task->setTaskId(item.task_id);
  // The mapping and the entry in running_downloads_ must exist before start(), since the end of
  // the run is recognised by this id alone.
  task_mapper_->setMapping(task, item.task_id);
  running_downloads_.insert(item.task_id, task);
  task->start();
  Q_EMIT sigStartWaitingTask(item.task_id, false);
}

void OperationManager::slotHandleDownloadAbort(int task_id) {
  // Compared with top_task_id_ and not with the task's own id, because the run of the moment may
  // be a missing parent, which has an id the task list never saw.
  if (task_id >= 0 && task_id == top_task_id_ && restore_task_->isRunning()) {
    // The restore under way stops at its next item: what it holds still
    // to do goes, and the run of the moment (the item itself, one of its
    // missing parents or one of its contents) is asked to stop. Its end
    // then reports how far it got.
    outcome_.cancelled = true;
    sub_items_.clear();
    ordered_items_.clear();
    restore_task_->abort();
    return;
  }
  if (auto it = running_downloads_.find(task_id); it != running_downloads_.end()) {
    // The entry stays in the map until the run has ended; slotHandleTaskDone then reports it and
    // frees the task.
    it.value()->abort();
    return;
  }
  for (int i = 0; i < waiting_downloads_.size(); ++i) {
    if (waiting_downloads_.at(i).task_id == task_id) {
      waiting_downloads_.removeAt(i);
      return;
    }
  }
  // A restore that has not started never runs: the task list has ended
  // its row already.
  for (int i = 0; i < waiting_restores_.size(); ++i) {
    if (waiting_restores_.at(i).task_id == task_id) {
      waiting_restores_.removeAt(i);
      return;
    }
  }
}

void OperationManager::slotHandleTaskDone(int task_id) {
  // Downloads and restores draw their ids from the same counter, so an id cannot match one of
  // each. The contents of a folder share the folder's id.
  if (task_id == restore_task_->taskId() && !restore_task_->isRunning()) {
    const bool failed = restore_task_->isFailed();
    if (failed) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to restore file (%s) with node_id: (%llu)\n",
             current_item_.path.toUtf8().constData(), static_cast<unsigned long long>(current_item_.node.node_id));
    }
    const int code = failed ? ProtocolRunner::queueCodeOf(restore_task_->lastCode()) : 0;
    // Counted before restoreEnd, which may report outcome_ as final or dispatch the next item and
    // so overwrite current_item_.
    countRun(current_item_, code, restore_task_->lastConflictKept());
    restoreEnd(task_id, code, true);
    return;
  }
  if (auto it = running_downloads_.find(task_id); it != running_downloads_.end()) {
    ProtocolTask* task = it.value();
    running_downloads_.erase(it);
    task_mapper_->removeMappings(task);
    // A download keeps no connection open after it.
    task->closeSharedChannel();
    idle_downloads_.append(task);
    Q_EMIT sigTaskDone(task_id, task->isFailed() ? ProtocolRunner::queueCodeOf(task->lastCode()) : 0);
    return;
  }
  LK_LOG(Logger::L_ERR, kLog, "Unknown task_id is found!\n");
}

// ---- restores ----

void OperationManager::slotHandleRestoreRequest(uint64_t view_id, QString location,
                                                std::vector<Larkspan::Node> node_list, uint64_t time) {
  for (const Larkspan::Node& node : node_list) {
    RestoreQueueItem item;
    item.view_id = view_id;
    item.node = node;
    item.path = JoinedPath(location, node.name);
    item.task_id = next_task_id_++;
    item.time = time;
    VersionData shown;
    shown.path = ustring(item.path.toUtf8().constData());
    Q_EMIT sigAddNewTask(item.task_id, shown, true, kTypeRestore);
    // Both tests come before the item is queued, so a refused node never reaches a runner.
    if (!IsPlainComponentName(node.name) || !StaysWithin(location, item.path)) {
      LK_LOG(Logger::L_ERR, kLog, "Refused to restore a node named '%s' (node_id %llu) into '%s'\n",
             node.name.c_str(), static_cast<unsigned long long>(node.node_id), location.toUtf8().constData());
      Q_EMIT sigStartWaitingTask(item.task_id, false);
      // A separate outcome, not finishRestore: outcome_ and top_task_id_ may belong to another
      // restore that is running now. The signals follow the order of a normal run, so the row
      // starts and ends like any other.
      RestoreOutcome refused;
      refused.folder = location;
      refused.failed_path = item.path;
      refused.failed_code = -1;
      Q_EMIT sigRestoreOutcome(item.task_id, refused);
      Q_EMIT sigTaskDone(item.task_id, -1);
      continue;
    }
    waiting_restores_.append(item);
  }
  dispatchRestore();
}

// Goes through the queues by priority: parents and the item behind them, then contents, then a new
// request. While a run is under way none of the three starts anything, so calling this at any time
// does no harm.
void OperationManager::dispatchRestore() {
  if (startOrderedItem()) return;
  if (!startNextSubItem()) (void)startNextWaitingRestore();
  // An item that has just queued its missing parents starts them now.
  (void)startOrderedItem();
}

bool OperationManager::startOrderedItem() {
  if (ordered_items_.isEmpty() || restore_task_->isRunning()) return false;
  current_item_ = ordered_items_.takeFirst();
  startRestoreTask(current_item_);
  return true;
}

// Returns true when no new request may begin in this dispatch: a content has started, or the
// folder has just ended. Identical and failed contents are settled in the loop without a run.
bool OperationManager::startNextSubItem() {
  while (!sub_items_.isEmpty() && !restore_task_->isRunning()) {
    current_item_ = sub_items_.takeFirst();
    if (needRestore(current_item_)) {
      if (handleRestoreDir(current_item_, true)) {
        startRestoreTask(current_item_);
        return true;
      }
      // Ended as a failed content: the next one follows at once.
    } else {
      // Identical already: one finished content of its folder.
      ++outcome_.unchanged_files;
      // No dispatch from here: the loop itself moves on, and dispatching would re-enter it once
      // for each identical file.
      restoreEnd(current_item_.task_id, 0, false);
    }
    if (restore_task_->isRunning() || !ordered_items_.isEmpty()) return true;
    if (sub_items_.isEmpty()) return true;  // the folder restore has ended
  }
  return false;
}

// Opens the next request and resets what is reported about it. Identical files are finished in the
// loop, so one call can settle several of them before it reaches an item that needs work.
bool OperationManager::startNextWaitingRestore() {
  while (!waiting_restores_.isEmpty() && !restore_task_->isRunning()) {
    current_item_ = waiting_restores_.takeFirst();
    top_task_id_ = current_item_.task_id;
    outcome_ = RestoreOutcome();
    outcome_.is_folder = current_item_.node.is_dir;
    // For a file this is the folder that holds it: "/a/b/c.txt" gives "/a/b".
    outcome_.folder = current_item_.node.is_dir ? current_item_.path : QFileInfo(current_item_.path).path();
    if (needRestore(current_item_)) {
      Q_EMIT sigStartWaitingTask(current_item_.task_id, false);
      // False means that the item waits behind its parents, which dispatchRestore starts next, or
      // that it has already been reported as failed.
      if (handleRestoreDir(current_item_, false)) startRestoreTask(current_item_);
      return true;
    }
    // Nothing will run, so the item is closed by sigStartWaitingTask with true in place of a
    // sigTaskDone.
    outcome_.unchanged_files = 1;
    Q_EMIT sigRestoreOutcome(current_item_.task_id, outcome_);
    top_task_id_ = -1;
    Q_EMIT sigStartWaitingTask(current_item_.task_id, true);
  }
  return false;
}

// Says false only when the local file is known to match; any doubt, such as a failed stat, list or
// read, leads to a restore. Equal size and time settle it without reading the file. If they
// differ, a path on the force-hash-check list is still skipped when its digest equals the node's:
// a file with the same content but time 60 instead of 50 stays untouched.
bool OperationManager::needRestore(const RestoreQueueItem& item) {
  const QByteArray path = item.path.toUtf8();
  platform::NodeInfo info;
  if (platform::StatNoFollow(path.constData(), &info) != 0) return true;
  // A folder that exists still has to be gone through, because its contents may differ.
  if (item.node.is_dir) return true;
  if (info.kind == platform::NodeKind::kRegular && info.size_bytes == item.node.file_size &&
      info.mtime_s == static_cast<int64_t>(item.node.mtime)) {
    return false;
  }
  if (info.kind != platform::NodeKind::kRegular) return true;
  // Loaded for each file that gets this far, so an edited list applies from the next item on.
  ForceHashCheckListCpp list;
  if (list.Load(ustring(force_hash_file_.toUtf8().constData())) != 0) return true;
  if (list.Test(ustring(path.constData())) <= 0) return true;
  ustring digest;
  SimpleFileReader reader;
  reader.setFile(ustring(path.constData()));
  reader.setHashString(digest);
  reader.setAbortFlag(nullptr);
  if (reader.readFile() < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to calculate checksum for '%s'\n", path.constData());
    return true;
  }
  return std::string(digest.c_str_utf8()) != item.node.hash;
}

// Prepares any item, file or folder: it queues the missing parents and, for a folder, lists the
// contents into sub_items_. The item itself is not started here. Where it fails, it has already
// reported the end, so the caller must not do so again.
bool OperationManager::handleRestoreDir(const RestoreQueueItem& item, bool is_content) {
  const QStringList parts = item.path.split('/', Qt::SkipEmptyParts);
  // Parent paths p0 .. p(n-2); p0, the drive, is never tested.
  QStringList parents;
  QString joined;
  // Stops before the last part, which is the item itself: "/vol/a/b/f" gives "/vol", "/vol/a" and
  // "/vol/a/b" as p0 to p2.
  for (int k = 0; k + 1 < parts.size(); ++k) {
    joined += "/" + parts.at(k);
    parents.append(joined);
  }
  QList<int> missing;
  // Walks up from the deepest parent and stops at the first that is a directory, since those above
  // it must then exist. Prepending keeps the result top-down: if only "/vol" is there, missing
  // becomes 1, 2. Something that is not a directory counts as missing.
  for (int k = parents.size() - 1; k >= 1; --k) {
    platform::NodeInfo info;
    if (platform::StatNoFollow(parents.at(k).toUtf8().constData(), &info) == 0 &&
        info.kind == platform::NodeKind::kDirectory) {
      break;
    }
    missing.prepend(k);
  }
  if (!missing.isEmpty()) {
    // A content's folder has just been restored: when it is missing, that
    // restore failed, and the explorer's path says nothing about it. A
    // top-level item takes its parents from the path the explorer shows.
    if (is_content || static_cast<size_t>(missing.back() + 1) >= path_stack_.size()) {
      LK_LOG(Logger::L_ERR, kLog, "No node to restore the missing parents of '%s' from\n",
             item.path.toUtf8().constData());
      countRun(item, -1, false);
      if (is_content) {
        restoreEnd(item.task_id, -1, false);
      } else {
        finishRestore(item.task_id, -1);
        if (waiting_restores_.isEmpty()) addWatch();
      }
      return false;
    }
    for (int k : missing) {
      RestoreQueueItem parent;
      parent.view_id = item.view_id;
      parent.node = path_stack_.at(static_cast<size_t>(k + 1));
      parent.path = parents.at(k);
      parent.task_id = next_task_id_++;
      ordered_items_.append(parent);
    }
    // The item goes last, so each parent is tried before it; the return value at the end keeps the
    // caller from starting it early.
    ordered_items_.append(item);
  }
  if (item.node.is_dir) {
    // Remembered before the flag is set: it tells a subfolder of a restore under way from the
    // top-level folder that begins one, and the two fail differently below.
    const bool was_content = directory_restore_;
    directory_restore_ = true;
    // The byte progress of single runs would mix with the percentage that restoreEnd reports under
    // the same id.
    connectRestoreProgress(false);
    ConnectionEntry entry;
    std::vector<Larkspan::Node> children;
    int32_t total = 0;
    Larkspan::SearchNodeFilter filter;
    filter.limit = 0;
    filter.list_removed = list_removed_;
    filter.version_ctime_upper_bound = item.time;
    if (!firstConnection(&entry) ||
        ProBHGetNodeListBySessionWithFilter(&children, &total, entry, item.view_id, item.node.node_id, filter) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to get node list when handleRestoreDir for node_id %llu and view_id %llu\n",
             static_cast<unsigned long long>(item.node.node_id), static_cast<unsigned long long>(item.view_id));
      countRun(item, -1, false);
      if (was_content && is_content) {
        // One failed content of the folder under way.
        restoreEnd(item.task_id, -1, false);
      } else {
        // The parents queued above would otherwise be restored for a folder that has already
        // failed.
        ordered_items_.clear();
        endFolderRestore(item.task_id, -1);
      }
      return false;
    }
    for (const Larkspan::Node& child : children) {
      RestoreQueueItem sub;
      sub.view_id = item.view_id;
      // Contents carry the folder's id, so their progress and their end appear in its one row.
      sub.task_id = item.task_id;
      sub.time = item.time;
      sub.node = child;
      sub.path = item.path + "/" + QString::fromUtf8(child.name.c_str());
      if (!IsPlainComponentName(child.name) || !StaysWithin(item.path, sub.path)) {
        LK_LOG(Logger::L_ERR, kLog, "Refused to restore a node named '%s' (node_id %llu) into '%s'\n",
               child.name.c_str(), static_cast<unsigned long long>(child.node_id), item.path.toUtf8().constData());
        // Noted directly instead of through restoreEnd, since the folder has not run yet; the
        // other contents go on, and the folder ends with this code.
        if (directory_code_ == 0) directory_code_ = -1;
        countRun(sub, -1, false);
        continue;
      }
      // Appending gives the order by level: a subfolder runs before its own contents, which queue
      // up behind its siblings.
      sub_items_.append(sub);
    }
  }
  return missing.isEmpty();
}

void OperationManager::startRestoreTask(const RestoreQueueItem& item) {
  ConnectionEntry entry;
  if (!firstConnection(&entry)) {
    // No other item could run without a connection either, so the rest of this restore is dropped
    // and the whole ends with -1.
    ordered_items_.clear();
    sub_items_.clear();
    countRun(item, -1, false);
    if (directory_restore_) {
      endFolderRestore(item.task_id, -1);
    } else {
      finishRestore(item.task_id, -1);
      if (waiting_restores_.isEmpty()) addWatch();
    }
    return;
  }
  restore_task_->setRunner(withReceiveFolder(new RestoreRunner(item.view_id, item.node.sync_id, item.node.node_id,
                                                              item.path, entry,
                                                              item.node.is_dir ? 0 : item.node.file_size)));
  restore_task_->setTaskId(item.task_id);
  // Set for each run; it replaces the mapping of the run before, which may have had the id of a
  // parent.
  task_mapper_->setMapping(restore_task_, item.task_id);
  // Has to come before start(), so that the request to stop watching is out before the run writes
  // files.
  removeWatch();
  restore_task_->start();
}

// Decides what follows an ended item: more parents, more contents, or the end of the restore.
// `dispatch` is false for callers inside startNextSubItem's loop, which carries on by itself.
void OperationManager::restoreEnd(int task_id, int code, bool dispatch) {
  // A folder ends with the first failure among its contents.
  if (code < 0 && directory_restore_ && directory_code_ == 0) directory_code_ = code;
  // A parent or the item behind it is still to come. A failed parent does not stop them; each
  // reports its own result.
  if (!ordered_items_.isEmpty()) {
    if (dispatch) dispatchRestore();
    return;
  }
  if (!sub_items_.isEmpty()) {
    // Takes one equal part for the item just ended out of what is left. A folder with four files
    // has five parts: after the folder 100 becomes 80 (20 percent reported), then 60, 40 and 20.
    // Contents added by a subfolder only make the later parts smaller, so the percentage never
    // goes back.
    remaining_share_ -= remaining_share_ / (sub_items_.size() + 1);
    Q_EMIT sigUpdateProgress(task_id, static_cast<uint64_t>(100 - static_cast<int>(remaining_share_)), 100);
    if (dispatch) dispatchRestore();
    return;
  }
  // A restore cancelled while one of its missing parents ran ends as the
  // item the task list shows.
  const int shown_id = outcome_.cancelled && top_task_id_ >= 0 ? top_task_id_ : task_id;
  if (directory_restore_) {
    // The stored code, not that of the last run: a folder whose last file succeeded still ends
    // with an earlier failure.
    endFolderRestore(shown_id, directory_code_);
    return;
  }
  finishRestore(shown_id, code);
  if (waiting_restores_.isEmpty()) addWatch();
}

// Must run once for each ended item and before the restore's end is reported. Conflict copies
// count even if the run then failed; folders do not count as restored files; of several failures
// only the first is kept.
void OperationManager::countRun(const RestoreQueueItem& item, int code, bool conflict_kept) {
  if (conflict_kept) ++outcome_.conflict_copies;
  if (code == 0) {
    if (!item.node.is_dir) ++outcome_.restored_files;
    return;
  }
  // A run the user stopped is no failure of its own.
  if (outcome_.cancelled || !outcome_.failed_path.isEmpty()) return;
  outcome_.failed_path = item.path;
  outcome_.failed_code = code;
}

void OperationManager::finishRestore(int task_id, int code) {
  // Missing parents have other ids, and after an abort there is no top-level item; in both cases
  // only the end is sent. The outcome goes first, so that it is known when the row ends.
  if (task_id == top_task_id_) {
    Q_EMIT sigRestoreOutcome(task_id, outcome_);
    top_task_id_ = -1;
  }
  Q_EMIT sigTaskDone(task_id, code);
}

// Resets the folder state before it reports, so that the next request starts with a full share and
// no old failure. Dropping sub_items_ matters when the folder ends early, as leftovers would run
// ahead of the next request.
void OperationManager::endFolderRestore(int task_id, int code) {
  directory_restore_ = false;
  directory_code_ = 0;
  remaining_share_ = 100.0;
  sub_items_.clear();
  finishRestore(task_id, code);
  connectRestoreProgress(true);
  if (waiting_restores_.isEmpty()) addWatch();
}

void OperationManager::connectRestoreProgress(bool on) {
  // Qt delivers a signal once per connection, so connecting twice would double each progress
  // report. The constructor makes the first connection, which is why the flag starts as true.
  if (on == restore_progress_connected_) return;
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  if (on) {
    connect(restore_task_, &ProtocolTask::sigUpdateProgress, hub, &GlobalConnecter::sigUpdateProgress);
  } else {
    disconnect(restore_task_, &ProtocolTask::sigUpdateProgress, hub, &GlobalConnecter::sigUpdateProgress);
  }
  restore_progress_connected_ = on;
}

void OperationManager::removeWatch() {
  // Once per stretch of restores: the engine keeps its watch off until
  // addWatch, so telling it again before every file would cost a command
  // per task and file.
  if (watch_removed_) return;
  watch_removed_ = true;
  watchSessions(false);
}

void OperationManager::addWatch() {
  // Cleared so that the next restore run sends sigRemoveWatch again.
  watch_removed_ = false;
  // The restores are over: the task's kept channel is closed.
  restore_task_->closeSharedChannel();
  watchSessions(true);
}

// Names the sessions of the first registered connection only. If there is no connection or the
// session list cannot be read, nothing is emitted.
void OperationManager::watchSessions(bool add) {
  ConnectionEntry entry;
  if (!firstConnection(&entry)) return;
  QList<SessionInfo> sessions;
  if (registry_->getSessionListByConnection(entry.conn_info.conn_id, &sessions) != 0) return;
  std::list<uint64_t> ids;
  for (const SessionInfo& s : sessions) ids.push_back(s.id);
  if (add) {
    Q_EMIT sigAddWatch(ids);
  } else {
    Q_EMIT sigRemoveWatch(ids);
  }
}
