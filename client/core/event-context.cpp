#include "client/core/event-context.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "client/core/protocol-client.h"
#include "client/event/file-event.h"
#include "lib/log.h"
#include "lib/platform/volume.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

constexpr const char* kLog = "worker_debug";
// The stream's key paths of a file's content: "file.data" (the "file"
// section of an upload request) and the nested form "file.file.data".
constexpr std::string_view kFileDataKeys[] = {"file.data", "file.file.data"};

bool IsFileDataKey(std::string_view key) {
  for (std::string_view want : kFileDataKeys) {
    if (key.compare(0, want.size(), want) == 0 && (key.size() == want.size() || key[want.size()] == '.')) return true;
  }
  return false;
}

std::mutex& SnapShotSourceMutex() {
  static std::mutex mutex;
  return mutex;
}

EventContext::RecentSnapShotSource& SnapShotSource() {
  static EventContext::RecentSnapShotSource source;  // guarded by SnapShotSourceMutex()
  return source;
}

// `a` + `b`, with exactly one "/" between them.
ustring JoinPath(const std::string& a, const std::string& b) {
  std::string head = a;
  while (!head.empty() && head.back() == '/') head.pop_back();
  size_t start = 0;
  while (start < b.size() && b[start] == '/') ++start;
  if (start == b.size()) return ustring(head.empty() ? "/" : head);
  return ustring(head + "/" + b.substr(start));
}

}  // namespace

std::atomic<int> EventContext::id_counter{0};

const FileEvent* EventContext::AsFileEvent(const EventHandle& event) {
  return event && event.GetTypeGroup() == EventSystem::EventTrait<FileEvent>::type_id
             ? static_cast<const FileEvent*>(event.Get())
             : nullptr;
}

void EventContext::SetRecentSnapShotSource(RecentSnapShotSource source) {
  std::lock_guard<std::mutex> guard(SnapShotSourceMutex());
  SnapShotSource() = std::move(source);
}

EventContext::EventContext() : id_(id_counter.fetch_add(1, std::memory_order_relaxed)) {
  cat::LockGuard guard(mutex_);
  ClearLocked();
}

EventContext::~EventContext() {
  // The notification and the callback go first; the entry's shared lists and
  // database are released with the members.
  notification_.reset();
  error_callback_.reset();
}

void EventContext::ClearLocked() {
  current_event_ = EventHandle();
  root_entry_.clear();
  full_path_.clear();
  real_full_path_.clear();
  remote_path_.clear();
  working_directory_.clear();
  sign_directory_.clear();
  database_record_.Clear();
  error_callback_.reset();
  notification_.reset();
  has_source_read_ = false;
  source_read_ = platform::NodeInfo();
}

// --- Event, entry, connection. ---

EventHandle EventContext::GetEvent() {
  cat::LockGuard guard(mutex_);
  return current_event_;
}

void EventContext::SetEvent(const EventHandle& event) {
  EventHandle copy(event);  // cloned outside the lock
  cat::LockGuard guard(mutex_);
  std::swap(current_event_, copy);
}

Registry::Entry& EventContext::GetEntry() {
  cat::LockGuard guard(mutex_);
  return root_entry_;
}

void EventContext::SetEntry(const Registry::Entry& entry) {
  cat::LockGuard guard(mutex_);
  root_entry_ = entry;
}

Connection& EventContext::GetConnection() {
  cat::LockGuard guard(mutex_);
  return connection_;
}

void EventContext::SetConnection(const Connection& connection) {
  cat::LockGuard guard(mutex_);
  connection_ = connection;
}

ConnectionInfo EventContext::GetConnectionInfo() {
  cat::LockGuard guard(mutex_);
  return connection_.getConnectionInfo();
}

ustring EventContext::SnapShotPathOf(const ustring& full_path, uint64_t sess_id) {
  RecentSnapShot snapshot;
  {
    std::lock_guard<std::mutex> guard(SnapShotSourceMutex());
    if (!SnapShotSource() || !SnapShotSource()(snapshot)) return full_path;
  }
  if (snapshot.session_id != sess_id) return full_path;

  platform::VolumeInfo volume;
  const std::string full = full_path.c_str_utf8();
  // Like a volume path name, the mount point of a path that is gone is that
  // of its nearest existing folder.
  std::string probe = full;
  int rc = platform::VolumeOf(probe, &volume);
  while (rc == -ENOENT && probe.size() > 1) {
    const size_t slash = probe.rfind('/');
    probe = slash == 0 || slash == std::string::npos ? std::string("/") : probe.substr(0, slash);
    rc = platform::VolumeOf(probe, &volume);
  }
  if (rc != 0 || volume.mount_point.empty() ||
      full.compare(0, volume.mount_point.size(), volume.mount_point) != 0) {
    Logger::LogMsg(Logger::L_ERR, kLog, "Fail to get mounted drive from '%s'\n", full.c_str());
    return full_path;
  }
  Logger::LogMsg(Logger::L_INFO, kLog, "Get mounted drive '%s' from '%s'\n", volume.mount_point.c_str(),
                 full.c_str());
  // The copy holds the volume's tree below its own folder: the item lies
  // there at its path below the mount point.
  const ustring path =
      JoinPath(snapshot.destination.c_str_utf8(), full.substr(volume.mount_point.size()));
  Logger::LogMsg(Logger::L_INFO, kLog, "Get snapshot path '%s' from '%s'\n", path.c_str_utf8(), full.c_str());
  return path;
}

void EventContext::Update() {
  EventHandle event;
  Registry::Entry entry;
  {
    cat::LockGuard guard(mutex_);
    event = current_event_;
    entry = root_entry_;
  }

  DBFileInfo record;
  ustring full_path;
  ustring real_full_path;
  ustring remote_path;
  if (const FileEvent* file_event = AsFileEvent(event)) {
    const ustring path = file_event->GetPath();
    const bool is_root = path == ustring("/");
    full_path = is_root ? entry.local_path : entry.local_path + path;
    if (entry.remote_path == ustring("/")) {
      remote_path = path;
    } else if (is_root) {
      remote_path = entry.remote_path;
    } else {
      remote_path = entry.remote_path + path;
    }
    real_full_path = full_path;
    if (file_event->IsSnapShot()) real_full_path = SnapShotPathOf(full_path, entry.sess_id);
    FileEventDB* db = entry.event_db.get();
    // Outside mutex_: the database takes its own lock, and nothing else can
    // see this context's record yet.
    if (db == nullptr || db->getEventInfo(path, record) != 1) record.Clear();
  }

  cat::LockGuard guard(mutex_);
  full_path_ = full_path;
  real_full_path_ = real_full_path;
  remote_path_ = remote_path;
  sign_directory_ = entry.config_path + "/db/sign";
  working_directory_ = entry.working_dir;
  database_record_ = record;
}

// --- Identifiers. ---

uint64_t EventContext::GetViewId() {
  cat::LockGuard guard(mutex_);
  return root_entry_.view_id;
}

uint64_t EventContext::GetNodeId() {
  cat::LockGuard guard(mutex_);
  return root_entry_.node_id;
}

uint64_t EventContext::GetSessionId() {
  cat::LockGuard guard(mutex_);
  return root_entry_.sess_id;
}

uint64_t EventContext::GetConnectionId() {
  cat::LockGuard guard(mutex_);
  return connection_.getConnectionInfo().conn_id;
}

// --- Paths. ---

ustring EventContext::GetPathLocked() const {
  const FileEvent* file_event = AsFileEvent(current_event_);
  return file_event != nullptr ? file_event->GetPath() : ustring();
}

ustring EventContext::GetPath() {
  cat::LockGuard guard(mutex_);
  return GetPathLocked();
}

#define LK_CONTEXT_TEXT_FIELD(Name, field)          \
  ustring EventContext::Get##Name() {               \
    cat::LockGuard guard(mutex_);                   \
    return field;                                   \
  }                                                 \
  void EventContext::Set##Name(const ustring& path) { \
    cat::LockGuard guard(mutex_);                   \
    field = path;                                   \
  }

LK_CONTEXT_TEXT_FIELD(FullPath, full_path_)
LK_CONTEXT_TEXT_FIELD(RealFullPath, real_full_path_)
LK_CONTEXT_TEXT_FIELD(RemotePath, remote_path_)
LK_CONTEXT_TEXT_FIELD(WorkingDirectory, working_directory_)
LK_CONTEXT_TEXT_FIELD(SignatureDirectory, sign_directory_)

#undef LK_CONTEXT_TEXT_FIELD

ustring EventContext::GetLocalWatch() {
  cat::LockGuard guard(mutex_);
  return root_entry_.local_path;
}

ustring EventContext::GetRemoteWatch() {
  cat::LockGuard guard(mutex_);
  return root_entry_.remote_path;
}

ustring EventContext::GetRecycleBinDir() {
  cat::LockGuard guard(mutex_);
  return working_directory_ + "/" + RECYCLE_BIN;
}

// --- Task lists and database. ---

BlackList2* EventContext::GetBlackList() {
  cat::LockGuard guard(mutex_);
  return root_entry_.black_list.get();
}

ProfileSet* EventContext::ServerBlackLists() {
  cat::LockGuard guard(mutex_);
  return root_entry_.server_black_lists.get();
}

ProfileSet* EventContext::ServerOnWriteProfileLists() {
  cat::LockGuard guard(mutex_);
  return root_entry_.server_on_write_profile_lists.get();
}

WhiteListCpp* EventContext::GetWhiteList() {
  cat::LockGuard guard(mutex_);
  return root_entry_.white_list.get();
}

ForceHashCheckListCpp* EventContext::GetForceHashCheckList() {
  cat::LockGuard guard(mutex_);
  return root_entry_.force_hash_check_list.get();
}

FileEventDB* EventContext::GetEventDatabase() {
  cat::LockGuard guard(mutex_);
  return root_entry_.event_db.get();
}

FileEventDB* EventContext::GetEventDatabaseSafe() {
  // Made on first use and never opened: a stand-in whose queries all fail.
  static FileEventDB* const unopened = new FileEventDB();
  FileEventDB* db = GetEventDatabase();
  return db != nullptr ? db : unopened;
}

// --- The item's row. ---

DBFileInfo EventContext::GetDatabaseInfo() {
  cat::LockGuard guard(mutex_);
  return database_record_;
}

void EventContext::SetDatabaseInfo(const DBFileInfo& info) {
  cat::LockGuard guard(mutex_);
  database_record_ = info;
}

int EventContext::UpdateDatabaseInfo(const DBFileInfo& info) {
  cat::LockGuard guard(mutex_);
  FileEventDB* db = root_entry_.event_db.get();
  if (db == nullptr) {
    Logger::LogMsg(Logger::L_ERR, kLog, "UpdateDatabaseInfo: Missing database handle.\n");
    return ERR_INT;
  }
  const int rc = db->setEventInfo(info);
  if (rc != 0) {
    Logger::LogMsg(Logger::L_ERR, kLog, "UpdateDatabaseInfo: Failed to update database. (code: %d)\n", rc);
    return ERR_INT;
  }
  database_record_ = info;
  return 0;
}

int EventContext::RenameDatabaseInfo(const ustring& old_path, const ustring& new_path, uint64_t sync_id,
                                     uint64_t max_id) {
  cat::LockGuard guard(mutex_);
  FileEventDB* db = root_entry_.event_db.get();
  if (db == nullptr) {
    Logger::LogMsg(Logger::L_ERR, kLog, "RenameDatabaseInfo: Missing database handle.\n");
    return ERR_INT;
  }
  const int rc = db->renameLocalEventInfo(old_path, new_path, sync_id, max_id);
  if (rc != 0) {
    Logger::LogMsg(Logger::L_ERR, kLog, "RenameDatabaseInfo: Failed to update database. (code: %d)\n", rc);
    return ERR_INT;
  }
  return 0;
}

int EventContext::CommitRemoveDatabase() {
  cat::LockGuard guard(mutex_);
  FileEventDB* db = root_entry_.event_db.get();
  if (db == nullptr) {
    Logger::LogMsg(Logger::L_ERR, kLog, "RemoveDatabaseInfo: Missing database handle.\n");
    return ERR_INT;
  }
  const int rc = db->commitRemove(GetPathLocked());
  if (rc != 0) {
    Logger::LogMsg(Logger::L_ERR, kLog, "RemoveDatabaseInfo: Failed to update database. (code: %d).\n", rc);
    return ERR_INT;
  }
  database_record_.Clear();
  return 0;
}

int EventContext::RemoveLocalDatabaseInfo() {
  cat::LockGuard guard(mutex_);
  FileEventDB* db = root_entry_.event_db.get();
  if (db == nullptr) {
    Logger::LogMsg(Logger::L_ERR, kLog, "RemoveDatabaseInfo: Missing database handle.\n");
    return ERR_INT;
  }
  const int rc = db->rmLocalEventInfo(GetPathLocked());
  if (rc != 0) {
    Logger::LogMsg(Logger::L_ERR, kLog, "RemoveDatabaseInfo: Failed to update database. (code: %d).\n", rc);
    return ERR_INT;
  }
  database_record_.Clear();
  return 0;
}

// --- Protocol. ---

std::unique_ptr<ProtocolClient> EventContext::GetProtocolClient() {
  cat::LockGuard guard(mutex_);
  auto client = std::make_unique<ProtocolClient>(&trans_stream_, connection_);
  client->SetReceiveLocation(working_directory_);
  return client;
}

ProtocolFactory EventContext::GetProtocolFactory() {
  cat::LockGuard guard(mutex_);
  ProtocolFactory factory;
  const ConnectionInfo& info = connection_.getConnectionInfo();
  factory.SetVersionBuilderNumber(info.version_info.build_number);
  factory.SetViewId(root_entry_.view_id);
  factory.SetRootId(root_entry_.node_id);
  factory.SetSession(info.session);
  return factory;
}

TransferStatus EventContext::GetTransferStatus() {
  ustring item;
  uint64_t sent = 0;
  uint64_t total = 0;
  trans_stream_.GetStatus(item, sent, total);
  TransferStatus status;
  const std::string key = item.c_str_utf8();
  if (IsFileDataKey(key)) {
    status.sent_size = sent;
    status.total_size = total;
  }
  return status;
}

// --- Abort and pause. ---

void EventContext::SetAbort(bool is_abort, int reason) {
  {
    cat::LockGuard guard(mutex_);
    abort_reason_ = reason;
  }
  SetAbort(is_abort);
}

const int* EventContext::GetAbortFlagValue() const {
  static_assert(sizeof(std::atomic<int>) == sizeof(int) && alignof(std::atomic<int>) == alignof(int) &&
                    std::atomic<int>::is_always_lock_free,
                "the abort flag is read as a plain int");
  // Readers only test the flag for non-zero; a lock-free atomic int has the
  // layout of an int.
  return reinterpret_cast<const int*>(GetAbortFlag());
}

bool EventContext::IsAbortable() {
  cat::LockGuard guard(mutex_);
  return is_abortable_;
}

void EventContext::SetAbortable(bool is_abortable, int reason) {
  cat::LockGuard guard(mutex_);
  is_abortable_ = is_abortable;
  accept_abort_reason_ = reason;
}

int EventContext::GetAcceptedAbortReason() {
  cat::LockGuard guard(mutex_);
  return accept_abort_reason_;
}

int EventContext::GetAbortReason() {
  cat::LockGuard guard(mutex_);
  return abort_reason_;
}

void EventContext::SetSourceRead(const platform::NodeInfo& info) {
  cat::LockGuard guard(mutex_);
  has_source_read_ = true;
  source_read_ = info;
}

bool EventContext::IsSourceUnchanged() {
  platform::NodeInfo read;
  ustring path;
  {
    cat::LockGuard guard(mutex_);
    if (!has_source_read_) return false;
    read = source_read_;
    path = real_full_path_;
  }
  platform::NodeInfo now;
  if (path.empty() || platform::StatNoFollow(path.str(), &now) != 0) return false;
  return now.kind == read.kind && now.size_bytes == read.size_bytes && now.mtime_ns == read.mtime_ns &&
         now.dev == read.dev && now.ino == read.ino;
}

bool EventContext::IsPaused() {
  cat::LockGuard guard(mutex_);
  return abort_reason_ == AbortFilter::REASON_PAUSE;
}

// --- Outcome. ---

int EventContext::GetError() {
  cat::LockGuard guard(mutex_);
  return error_;
}

void EventContext::SetError(int error) {
  cat::LockGuard guard(mutex_);
  error_ = error;
}

ErrorAction EventContext::GetErrorAction() {
  cat::LockGuard guard(mutex_);
  return error_action_;
}

void EventContext::SetErrorAction(ErrorAction action) {
  cat::LockGuard guard(mutex_);
  error_action_ = action;
}

ErrorCallback* EventContext::GetErrorCallback() {
  cat::LockGuard guard(mutex_);
  return error_callback_.get();
}

void EventContext::SetErrorCallback(ErrorCallback* callback) {
  std::unique_ptr<ErrorCallback> previous;
  cat::LockGuard guard(mutex_);
  if (callback == error_callback_.get()) return;
  previous = std::move(error_callback_);
  error_callback_.reset(callback);
}

UINotify::Notification* EventContext::GetUINotification() {
  cat::LockGuard guard(mutex_);
  return notification_.get();
}

void EventContext::SetUINotification(UINotify::Notification* notification) {
  std::unique_ptr<UINotify::Notification> previous;  // deleted after the lock
  cat::LockGuard guard(mutex_);
  if (notification == notification_.get()) return;
  previous = std::move(notification_);
  notification_.reset(notification);
}

WorkingType EventContext::GetWorkingType() {
  cat::LockGuard guard(mutex_);
  return working_type_;
}

void EventContext::SetWorkingType(WorkingType type) {
  cat::LockGuard guard(mutex_);
  working_type_ = type;
}
