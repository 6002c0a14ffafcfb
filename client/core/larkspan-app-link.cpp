// LarkspanApp: "link", "unlink" and the engine environment, and the layer
// through which commands join and detach a backup task's pools.
#include <memory>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/event-context.h"
#include "client/core/event-scheduler.h"
#include "client/core/filter-db.h"
#include "client/core/handlers/error-handler.h"
#include "client/core/handlers/dispatch-table.h"
#include "client/core/handlers/worker-pipeline.h"
#include "client/core/larkspan-app.h"
#include "client/core/long-poll-manager.h"
#include "client/core/connection-manager.h"
#include "client/core/recycle-cleaner.h"
#include "client/core/registry.h"
#include "client/core/settings.h"
#include "client/core/snapshot-manager.h"
#include "client/core/snapshot-worker.h"
#include "client/core/syncer-event-manager.h"
#include "client/core/local-change-intake.h"
#include "client/event-trackers.h"
#include "client/task.h"
#include "client/windows/detector-vol.h"
#include "client/windows/detector.h"
#include "filter/black-list.h"
#include "lib/channel/channel.h"
#include "lib/file-status-db/file-status-db.h"
#include "lib/log.h"
#include "lib/selective-sync/profile-manager.h"
#include "lib/utility-lock.h"

namespace {

constexpr const char* kLog = "client_debug";
// The client's build number, logged at every link.
constexpr int kClientBuild = 4421;
// The system black list for servers from this build on.
constexpr int kSystemFilterV4150 = 4150;

}  // namespace

void LarkspanApp::do_link(const PObject& request, PObject& reply) {
  LK_LOG(Logger::L_INFO, kLog, "Link larkspan daemon, version:%d\n", kClientBuild);
  if (!task.empty()) {
    // A second set of tasks would watch, schedule and clean beside the
    // first, and the first set could never be stopped again.
    LK_LOG(Logger::L_ERR, kLog, "daemon is already linked; unlink first\n");
    reply["error"] = "Already linked";
    return;
  }
  const ustring uuid = request["device_uuid"].asString();
  LK_LOG(Logger::L_INFO, kLog, "device_uuid is %s\n", uuid.c_str_utf8());
  DeviceUUID::GetInstance().SetUUID(uuid);

  if (init_env() != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to initialize environment\n");
    reply["error"] = "Failed to initialize environment";
    return;
  }
  if (init_tasks() != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to initialize members\n");
    reply["error"] = "Failed to initialize members";
    return;
  }
  start_all();
}

void LarkspanApp::do_unlink(const PObject&, PObject&) {
  LK_LOG(Logger::L_INFO, kLog, "unlink daemon\n");
  (void)stop_all();
  destroy_tasks();
  destroy_env();
}

void LarkspanApp::print_settings() {
  const Settings& s = Settings::getInstance();
  LK_LOG(Logger::L_DEBUG, kLog, "======= Settings =======\n");
  LK_LOG(Logger::L_DEBUG, kLog, "pid_file_path: %s\n", s.getPidFilePath().c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "log_file_path: %s\n", s.getLogFilePath().c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "log_level_file_path: %s\n", s.getLogLevelFilePath().c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "worker_count: %d\n", static_cast<int>(s.getWorkerCount()));
  LK_LOG(Logger::L_DEBUG, kLog, "socket_path: %s\n", s.getSocketPath().c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "is_foreground: %s\n", s.isForeground() ? "true" : "false");
  LK_LOG(Logger::L_DEBUG, kLog, "fstat_db_path: %s\n", s.getFStatDbPath().c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "filter_db_path: %s\n", s.getFilterDbPath().c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "cert_path: %s\n", s.getCertPath().c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "punchd_port: %d\n", s.getPunchdPort());
}

int LarkspanApp::init_env() {
  const Settings& settings = Settings::getInstance();
  print_settings();

  Channel::SetVerifyCAPath(settings.getCertPath());
  ConnectionManager::getInstance().SetPunchdPortSource([] {
    const int port = Settings::getInstance().getPunchdPort();
    return port > 0 ? port : -1;
  });

  const ustring filter_db = settings.getFilterDbPath();
  if (FilterDB::getInstance().initialize(filter_db) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to init filter DB at [%s]\n", filter_db.c_str_utf8());
    return APP_ERR_FAILED;
  }

  // Every link starts with no file states.
  (void)FileStatusDB::initialize(settings.getFStatDbPath());
  if (FileStatusDB::removeAllEntry() != 0) {
    LK_LOG(Logger::L_WARNING, kLog, "Failed to empty the file-status database at [%s]\n",
           settings.getFStatDbPath().c_str_utf8());
  }

  const struct {
    int version;
    ustring path;
  } kSystemLists[] = {
      {0, settings.getSystemFilterPath()},
      {kSystemFilterV4150, settings.getSystemFilterV4150Path()},
  };
  for (const auto& list : kSystemLists) {
    if (BlackList2::getInstance(list.version, BlackList2::INST_CREATE)->Load(list.path) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to load system filter from %s.\n", list.path.c_str_utf8());
      // A link that fails leaves no thread of its own running.
      FileStatusDB::destroy();
      return APP_ERR_FAILED;
    }
  }

  if (ProfileManager::GetInstance()->Initialize(ustring(), false) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to initialize Profile managers.\n");
    FileStatusDB::destroy();
    return APP_ERR_FAILED;
  }

  // The thread that commits the tasks' grouped event-database changes.
  FileEventDB::StartGroupCommitter();

  // The observers of every task's event tree: the file states and the
  // workers to abort when a path being handled changes.
  EventManager::getInstance().SetTrackers(std::make_unique<EventTrackers>());
  return 0;
}

int LarkspanApp::init_tasks() {
  task.clear();
  task.reserve(kTaskCount);
  task.push_back(std::make_unique<Detector>(std::make_unique<LocalChangeIntake>()));
  task.push_back(std::make_unique<DetectorVol>());
  task.push_back(
      std::make_unique<EventScheduler>(Settings::getInstance().getWorkerCount(), EngineWorkerPipelineHooks()));
  task.push_back(std::make_unique<RecycleCleaner>());
  task.push_back(std::make_unique<SnapShotWorker>());
  // The error policy queues the task of a readable file that cannot be
  // opened for a shadow copy, and the workers read such held files from
  // the task's latest copy.
  ErrorHandler::SetSnapShotNotify(&SnapShotHelper::Notify);
  EventContext::SetRecentSnapShotSource([](RecentSnapShot& out) {
    SnapShotManager::SnapShotResult result;
    SnapShotManager::GetInstance().GetRecentSnapShotResult(result);
    if (result.session_id == 0 || result.snapshot_obj.empty()) return false;
    out.session_id = result.session_id;
    out.destination = result.snapshot_obj;
    return true;
  });
  task_count = static_cast<unsigned>(task.size());
  LK_LOG(Logger::L_DEBUG, kLog, "totally %lu tasks\n", static_cast<unsigned long>(task_count));
  return 0;
}

void LarkspanApp::start_all() {
  for (const std::unique_ptr<Task>& t : task) (void)t->Run();
}

int LarkspanApp::stop_all() {
  // Every task is told first, so that they wind down together.
  for (const std::unique_ptr<Task>& t : task) (void)t->Stop();
  for (const std::unique_ptr<Task>& t : task) (void)t->Join();
  return LongPollManager::GetInstance().RemoveAll();
}

void LarkspanApp::destroy_tasks() {
  ErrorHandler::SetSnapShotNotify(nullptr);
  EventContext::SetRecentSnapShotSource(nullptr);
  task.clear();
  task_count = 0;
}

void LarkspanApp::destroy_env() {
  // The tasks' workers are stopped: each task's run ends before its pools
  // are emptied.
  std::vector<Registry::Entry> entries;
  Registry::getInstance().GetAll(entries);
  for (Registry::Entry& entry : entries) end_upload_run(entry);
  FileEventDB::StopGroupCommitter();
  FilterDB::getInstance().destroy();
  BlackList2::getInstance(0, BlackList2::INST_CREATE)->Destroy();
  BlackList2::getInstance(kSystemFilterV4150, BlackList2::INST_CREATE)->Destroy();
  EventManager::getInstance().Clear();
  EventManager::getInstance().SetTrackers(nullptr);
  // Emptying the pools still writes file states through the trackers, so
  // the file-status database is forgotten only once they are gone.
  FileStatusDB::destroy();
  SyncerEventManager::GetInstance()->Clear();
  Registry::getInstance().Clear();
  ConnectionManager::getInstance().clear();
}

bool LarkspanApp::require_tasks(const char* action, PObject& reply) {
  if (is_linked()) return true;
  LK_LOG(Logger::L_ERR, kLog, "'%s' is refused: the daemon is not linked\n", action);
  reply["error"] = kNotLinkedError;
  return false;
}

Detector* LarkspanApp::detector() const {
  return is_linked() ? static_cast<Detector*>(task[kDetectorTask].get()) : nullptr;
}
DetectorVol* LarkspanApp::detector_vol() const {
  return is_linked() ? static_cast<DetectorVol*>(task[kDetectorVolTask].get()) : nullptr;
}
EventScheduler* LarkspanApp::scheduler() const {
  return is_linked() ? static_cast<EventScheduler*>(task[kSchedulerTask].get()) : nullptr;
}
RecycleCleaner* LarkspanApp::recycle_cleaner() const {
  return is_linked() ? static_cast<RecycleCleaner*>(task[kRecycleCleanerTask].get()) : nullptr;
}
SnapShotWorker* LarkspanApp::snapshot_worker() const {
  return is_linked() ? static_cast<SnapShotWorker*>(task[kSnapShotTask].get()) : nullptr;
}

void LarkspanApp::add_session_sync_process(uint64_t sess_id) {
  if (EventScheduler* s = scheduler()) (void)s->AddSessionSyncProcess(sess_id);
}
void LarkspanApp::remove_session_sync_process(uint64_t sess_id) {
  if (EventScheduler* s = scheduler()) (void)s->RemoveSessionSyncProcess(sess_id);
}
void LarkspanApp::add_session_background_process(uint64_t sess_id) {
  if (EventScheduler* s = scheduler()) (void)s->AddSessionBackgroundProcess(sess_id);
}
void LarkspanApp::remove_session_background_process(uint64_t sess_id) {
  if (EventScheduler* s = scheduler()) (void)s->RemoveSessionBackgroundProcess(sess_id);
}

void LarkspanApp::add_all_session_process(uint64_t conn_id) {
  Registry::SearchCriteria criteria;
  criteria.connection_id = conn_id;
  std::vector<Registry::Entry> entries;
  if (Registry::getInstance().Find(criteria, entries) == 0) return;
  for (const Registry::Entry& entry : entries) {
    if (entry.pause) continue;
    add_session_background_process(entry.sess_id);
    add_session_sync_process(entry.sess_id);
  }
}

void LarkspanApp::remove_all_session_process(uint64_t conn_id) {
  Registry::SearchCriteria criteria;
  criteria.connection_id = conn_id;
  std::vector<Registry::Entry> entries;
  if (Registry::getInstance().Find(criteria, entries) == 0) return;
  for (const Registry::Entry& entry : entries) {
    if (entry.pause) continue;
    remove_session_sync_process(entry.sess_id);
    remove_session_background_process(entry.sess_id);
  }
}

void LarkspanApp::pause_cleand() {
  RecycleCleaner* cleaner = recycle_cleaner();
  if (cleaner == nullptr) return;
  // A cleaner whose thread never started (or has ended) would never reach
  // the barrier; one that runs answers it at the top of its next pass.
  const bool has_thread = cleaner->GetId() >= 0 && cleaner->GetState() != Task::STOP;
  (void)cleaner->Pause();
  if (!has_thread) return;
  Barrier barrier;
  cleaner->SetAbort(&barrier);
  barrier.Wait();
}

void LarkspanApp::resume_cleand() {
  if (RecycleCleaner* cleaner = recycle_cleaner()) (void)cleaner->Resume();
}
