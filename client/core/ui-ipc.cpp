#include "client/core/ui-ipc.h"

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "client/core/settings.h"
#include "lib/log.h"
#include "lib/platform/clock.h"
#include "lib/platform/peer-uid.h"
#include "lib/platform/shared-memory.h"
#include "lib/platform/socket.h"
#include "lib/protocol/memory-stream-io.h"
#include "lib/protocol/stream.h"

namespace {

constexpr const char* kLog = "channel_ui_debug";
// A notification is worth less than the work that reports it: a listener
// that does not take one within this long makes it dropped, not the task
// slower.
constexpr unsigned kNotifyTimeoutS = 1;

// Seconds since 1970 as the wire's unsigned 32-bit field holds them.
uint32_t ReportTimeNow() { return static_cast<uint32_t>(std::time(nullptr)); }

// A signed value as the 64-bit two's complement the GUI reads.
uint64_t TwosComplement(int64_t value) { return static_cast<uint64_t>(value); }

// One queued record, kept small (the queue may hold tens of thousands):
// the map is built only when its connection is open.
struct QueuedRecord {
  enum Kind : uint8_t {
    kSyncingFile,    // "syncing_file": dropped first from a full queue
    kOtherFile,      // the other file records: dropped next
    kSessionError,   // "error" records: never dropped
    kConnectionError,
  };
  Kind kind = kOtherFile;
  const char* notify = nullptr;  // file records: the record's name
  bool has_lock_error = false;   // "locked_file": carries "error"
  int32_t event_type = 0;
  SupportedFileType file_type = SFT_UNKNOWN;
  uint32_t mode = 0;
  uint32_t report_time = 0;      // seconds since 1970, taken when queued
  int error_code = 0;
  uint64_t sess_id = 0;
  uint64_t conn_id = 0;
  ustring path;
  ustring opt;

  bool IsDroppable() const { return kind == kSyncingFile || kind == kOtherFile; }
};

QueuedRecord FileRecordOf(const char* notify, QueuedRecord::Kind kind, const Event& event) {
  QueuedRecord record;
  record.kind = kind;
  record.notify = notify;
  record.event_type = event.m_type;
  record.file_type = event.m_file_type;
  record.mode = event.m_mode;
  record.report_time = ReportTimeNow();
  record.sess_id = event.m_sess_id;
  record.path = event.m_path;
  record.opt = event.m_opt;
  return record;
}

PObject BuildErrorRecord(const char* first_key, uint64_t first_id, uint64_t conn_id, uint64_t sess_id,
                         int error_code) {
  PObject record;
  record["notify"] = "error";
  record[first_key] = first_id;
  record["error_type"] = TwosComplement(error_code);
  record["sess_id"] = sess_id;
  record["conn_id"] = conn_id;
  return record;
}

PObject MessageOf(const QueuedRecord& queued) {
  switch (queued.kind) {
    case QueuedRecord::kSessionError:
      return UI_IPC::BuildSessionErrorRecord(queued.conn_id, queued.sess_id, queued.error_code);
    case QueuedRecord::kConnectionError:
      return UI_IPC::BuildConnectionErrorRecord(queued.conn_id, queued.sess_id, queued.error_code);
    default:
      break;
  }
  Event event;
  event.m_type = static_cast<Event::Type>(queued.event_type);
  event.m_file_type = queued.file_type;
  event.m_mode = queued.mode;
  event.m_sess_id = queued.sess_id;
  event.m_path = queued.path;
  event.m_opt = queued.opt;
  PObject record = UI_IPC::BuildFileRecord(queued.notify, event, queued.report_time);
  if (queued.has_lock_error) {
    PObject error;
    error["reason"] = "file locked";
    error["code"] = TwosComplement(queued.error_code);
    record["error"] = error;
  }
  return record;
}

// The bytes of `message` in the value stream format, as a channel would
// write them.
std::string EncodedMessage(const PObject& message) {
  MemoryStreamIO io;
  PStream stream;
  if (stream.Send(io, message) != 0) return std::string();
  return std::move(io.output());
}

void LogNotSent(const PObject& message) {
  LK_LOG(Logger::L_ERR, kLog, "message (%s) is not sent\n", message.toString().c_str_utf8());
}

// Connects the non-blocking socket `fd` to 127.0.0.1 at `port` within
// kNotifyTimeoutS, giving up early once `*abort_flag` is set: true once
// connected.
bool ConnectWithin(int fd, int port, const int* abort_flag) {
  const int started = platform::sockets::ConnectStart(fd, "127.0.0.1", port);
  if (started == 0) return true;
  if (started != 1) return false;
  constexpr int64_t kSliceUs = 100000;  // how soon an abort is seen
  const int64_t deadline_ns = platform::MonotonicNs() + int64_t{kNotifyTimeoutS} * 1000000000;
  while (abort_flag == nullptr || *abort_flag == 0) {
    const int64_t left_us = (deadline_ns - platform::MonotonicNs()) / 1000;
    if (left_us <= 0) return false;
    platform::sockets::WaitResult ready;
    const int rc = platform::sockets::Wait(fd, false, true, std::min(left_us, kSliceUs), &ready);
    if (rc < 0) return false;
    // A refused or reset connect shows as an error condition; a writable
    // socket without one is connected.
    if (rc > 0) return ready.writable && !ready.exception;
  }
  return false;
}

// Writes all of `bytes` to the non-blocking connected socket `fd` within
// kNotifyTimeoutS: true once written.
bool SendAllWithin(int fd, const std::string& bytes) {
  size_t done = 0;
  const int64_t deadline_ns = platform::MonotonicNs() + int64_t{kNotifyTimeoutS} * 1000000000;
  while (done < bytes.size()) {
    const long put = platform::sockets::Send(fd, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<size_t>(put);
      continue;
    }
    const int64_t left_us = (deadline_ns - platform::MonotonicNs()) / 1000;
    if (put == 0 || !platform::sockets::IsWouldBlock(static_cast<int>(put)) || left_us <= 0 ||
        platform::sockets::WaitWritable(fd, left_us) <= 0) {
      return false;
    }
  }
  return true;
}

// One notification's connection to the GUI's listener on 127.0.0.1 at
// `port`, checked to belong to `owner_uid` before anything is written
// (whoever listens on the GUI's port while the GUI is away would read
// every path of the backup): its socket, or -1 after the two ERROR lines.
// `owners` asks the kernel on the caller's thread; `abort_flag` may be null.
int OpenConnection(int port, uint32_t owner_uid, const PObject& message, platform::SocketOwnerQuery* owners,
                   const int* abort_flag) {
  const int fd = platform::sockets::CreateTcpNonBlocking(platform::sockets::Family::kIPv4);
  bool connected = fd >= 0 && ConnectWithin(fd, port, abort_flag);
  if (connected) {
    uint32_t listener_uid = 0;
    const int found = owners->ListenerUserId(fd, &listener_uid);
    if (found != 0) {
      LK_LOG(Logger::L_WARNING, kLog, "port %d: the listener's owner is unknown; nothing sent\n", port);
      connected = false;
    } else if (listener_uid != owner_uid) {
      LK_LOG(Logger::L_WARNING, kLog, "port %d belongs to uid %u, not %u; nothing sent\n", port, listener_uid,
             owner_uid);
      connected = false;
    }
  }
  if (connected) return fd;
  (void)platform::sockets::Close(fd);
  LK_LOG(Logger::L_ERR, kLog, "failed to connect to local port %d\n", port);
  LogNotSent(message);
  return -1;
}

// Writes `message` (`bytes` encoded) on the open connection `fd`, closes
// the sending direction and keeps the socket until the listener hangs up:
// the listener checks who owns this end when it accepts, and an end closed
// before that would be refused unread. Closes `fd`. 0, or -1 after the two
// ERROR lines.
int WriteMessage(int fd, const PObject& message, const std::string& bytes) {
  if (bytes.empty() || !SendAllWithin(fd, bytes)) {
    (void)platform::sockets::Close(fd);
    LK_LOG(Logger::L_ERR, kLog, "failed to send message to IPC\n");
    LogNotSent(message);
    return -1;
  }
  const int waited = platform::HalfCloseAndWaitForClose(fd, int64_t{kNotifyTimeoutS} * 1000000);
  if (waited != 0) LK_LOG(Logger::L_WARNING, kLog, "the listener did not close the connection: %d\n", waited);
  (void)platform::sockets::Close(fd);
  return 0;
}

// Opens the connection the settings name for `message`: its socket, or -1
// after the two ERROR lines. The local-socket transport is not provided on
// this platform: its connect opens nothing, so the write that follows
// fails (-2, nothing logged yet).
int OpenFromSettings(const PObject& message, platform::SocketOwnerQuery* owners, uint32_t owner_uid,
                     const int* abort_flag) {
  const Settings& settings = Settings::getInstance();
  if (!settings.getUISocketPath().empty()) return -2;
  return OpenConnection(settings.getUIPort(), owner_uid, message, owners, abort_flag);
}

// OpenFromSettings, then WriteMessage.
int Deliver(const PObject& message, platform::SocketOwnerQuery* owners, uint32_t owner_uid, const int* abort_flag) {
  const int fd = OpenFromSettings(message, owners, owner_uid, abort_flag);
  if (fd == -1) return -1;
  return WriteMessage(fd, message, fd >= 0 ? EncodedMessage(message) : std::string());
}

// The engine's notification sender (see the header). Made on the first
// report and ended by StopSending or at the process's end.
//
// Threading: mu_ guards the queue and the counts and is a leaf; order_mu_
// is held by one sender thread at a time from taking a record until its
// connection is open, so connections open in queue order. Lock order:
// order_mu_, then mu_.
class NotificationSender {
 public:
  static NotificationSender& Get() {
    static NotificationSender sender;
    return sender;
  }

  ~NotificationSender() { Stop(0); }

  int Post(QueuedRecord record) {
    {
      std::lock_guard<std::mutex> guard(mu_);
      if (is_stopped_) {
        LK_LOG(Logger::L_ERR, kLog, "message (%s) is not sent: the sender is stopped\n",
               MessageOf(record).toString().c_str_utf8());
        return -1;
      }
      StartLocked();
      if (!threads_.empty()) {
        if (record.IsDroppable() && queue_.size() >= UI_IPC::kMaxQueuedNotifications) MakeRoomLocked();
        queue_.push_back(std::move(record));
        changed_.notify_one();
        return 0;
      }
    }
    const PObject message = MessageOf(record);
    (void)UI_IPC::SendMessageW(message, nullptr);
    return 0;
  }

  void Start() {
    std::lock_guard<std::mutex> guard(mu_);
    if (!is_stopped_) StartLocked();
  }

  void WaitIdle() {
    std::unique_lock<std::mutex> lock(mu_);
    changed_.wait(lock, [this] { return (queue_.empty() && in_flight_ == 0) || is_stopped_; });
  }

  size_t GetPendingCount() {
    std::lock_guard<std::mutex> guard(mu_);
    return queue_.size() + in_flight_;
  }

  uint64_t GetDroppedCount() {
    std::lock_guard<std::mutex> guard(mu_);
    return dropped_total_;
  }

  void Stop(int64_t drain_ms) {
    std::vector<std::thread> threads;
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (is_stopped_) return;
      changed_.wait_for(lock, std::chrono::milliseconds(drain_ms < 0 ? 0 : drain_ms),
                        [this] { return queue_.empty() && in_flight_ == 0; });
      is_stopped_ = true;
      if (!queue_.empty()) {
        LK_LOG(Logger::L_WARNING, kLog, "%zu notifications dropped at the sender's end\n", queue_.size());
        queue_.clear();
      }
      threads.swap(threads_);
    }
    // The connections in progress give up at their next blocking step.
    stop_flag_ = 1;
    changed_.notify_all();
    for (std::thread& thread : threads) thread.join();
  }

 private:
  // The settings are made first, so that they outlive the sender's
  // threads at the process's end.
  NotificationSender() : owner_uid_(platform::CurrentUserId()) { (void)Settings::getInstance(); }

  void StartLocked() {
    if (!threads_.empty()) return;
    for (int i = 0; i < UI_IPC::kSenderThreads; ++i) {
      try {
        threads_.emplace_back([this] { Run(); });
      } catch (const std::system_error& e) {
        // Fewer threads only deliver more slowly; with none, Post
        // delivers on the caller's thread.
        LK_LOG(Logger::L_ERR, kLog, "cannot start a notification sender thread: %s\n", e.what());
        break;
      }
    }
  }

  // The queue is full: the queued "syncing_file" records go first, then the
  // oldest other file records, down to three quarters of the bound.
  void MakeRoomLocked() {
    const size_t before = queue_.size();
    std::deque<QueuedRecord> kept;
    for (QueuedRecord& record : queue_) {
      if (record.kind != QueuedRecord::kSyncingFile) kept.push_back(std::move(record));
    }
    queue_.swap(kept);
    const size_t target = UI_IPC::kMaxQueuedNotifications / 4 * 3;
    if (queue_.size() > target) {
      std::deque<QueuedRecord> rest;
      size_t excess = queue_.size() - target;
      for (QueuedRecord& record : queue_) {
        if (excess > 0 && record.IsDroppable()) {
          --excess;
          continue;
        }
        rest.push_back(std::move(record));
      }
      queue_.swap(rest);
    }
    const size_t dropped = before - queue_.size();
    dropped_total_ += dropped;
    LK_LOG(Logger::L_WARNING, kLog,
           "the GUI takes notifications more slowly than they come: %zu queued file notifications dropped "
           "(%llu in all)\n",
           dropped, static_cast<unsigned long long>(dropped_total_));
  }

  void Run() {
    platform::SocketOwnerQuery owners;  // this thread's questions to the kernel
    for (;;) {
      PObject message;
      int fd = -1;
      {
        std::lock_guard<std::mutex> order(order_mu_);
        QueuedRecord record;
        {
          std::unique_lock<std::mutex> lock(mu_);
          changed_.wait(lock, [this] { return !queue_.empty() || is_stopped_; });
          if (is_stopped_) return;
          record = std::move(queue_.front());
          queue_.pop_front();
          ++in_flight_;
        }
        message = MessageOf(record);
        fd = OpenFromSettings(message, &owners, owner_uid_, &stop_flag_);
      }
      if (fd != -1) (void)WriteMessage(fd, message, fd >= 0 ? EncodedMessage(message) : std::string());
      {
        std::lock_guard<std::mutex> guard(mu_);
        --in_flight_;
      }
      changed_.notify_all();
    }
  }

  const uint32_t owner_uid_;  // the user whose listener may read the records

  std::mutex order_mu_;  // taken before mu_; see the class comment

  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<QueuedRecord> queue_;  // guarded by mu_
  size_t in_flight_ = 0;            // guarded by mu_; records taken and not yet done
  uint64_t dropped_total_ = 0;      // guarded by mu_
  bool is_stopped_ = false;         // guarded by mu_
  std::vector<std::thread> threads_;  // guarded by mu_; started by the first Post

  // Set once by Stop; read by the channels of the connections in progress
  // as their abort flag (an int, as the channel takes it).
  int stop_flag_ = 0;
};

int PostFileRecord(const char* notify, QueuedRecord::Kind kind, const Event& event) {
  return NotificationSender::Get().Post(FileRecordOf(notify, kind, event));
}

}  // namespace

PObject UI_IPC::BuildFileRecord(const char* notify, const Event& event, uint32_t report_time) {
  PObject record;
  record["notify"] = notify;
  record["session_id"] = event.m_sess_id;
  record["path"] = event.m_path;
  record["opt"] = event.m_opt;
  record["is_dir"] = uint64_t{event.m_file_type == SFT_DIRECTORY ? 1u : 0u};
  record["event_type"] = TwosComplement(event.m_type);
  record["is_server"] = uint64_t{(event.m_mode & Event::kServerMode) != 0 ? 1u : 0u};
  record["report_time"] = uint64_t{report_time};
  return record;
}

PObject UI_IPC::BuildSessionErrorRecord(uint64_t conn_id, uint64_t sess_id, int error_code) {
  return BuildErrorRecord("session_id", sess_id, conn_id, sess_id, error_code);
}

PObject UI_IPC::BuildConnectionErrorRecord(uint64_t conn_id, uint64_t sess_id, int error_code) {
  return BuildErrorRecord("connection_id", conn_id, conn_id, sess_id, error_code);
}

int UI_IPC::ReportFileSyncingEventToUI(const Event& event, const int* /*abort_flag*/) {
  return PostFileRecord("syncing_file", QueuedRecord::kSyncingFile, event);
}

int UI_IPC::ReportFileROToUI(const Event& event, const int* /*abort_flag*/) {
  return PostFileRecord("readonly_file", QueuedRecord::kOtherFile, event);
}

int UI_IPC::ReportFileNoPermToUI(const Event& event, const int* /*abort_flag*/) {
  return PostFileRecord("no_perm_file", QueuedRecord::kOtherFile, event);
}

int UI_IPC::ReportFileEventToUI(const Event& event, const int* /*abort_flag*/) {
  return PostFileRecord("recent_file", QueuedRecord::kOtherFile, event);
}

int UI_IPC::ReportNoopFileEventToUI(const Event& event, const int* /*abort_flag*/) {
  return PostFileRecord("noop_file", QueuedRecord::kOtherFile, event);
}

int UI_IPC::ReportFileLockedEventToUI(const Event& event, int error_code, const int* /*abort_flag*/) {
  QueuedRecord record = FileRecordOf("locked_file", QueuedRecord::kOtherFile, event);
  record.has_lock_error = true;
  record.error_code = error_code;
  return NotificationSender::Get().Post(std::move(record));
}

namespace {

int PostErrorRecord(QueuedRecord::Kind kind, uint64_t conn_id, uint64_t sess_id, int error_code) {
  QueuedRecord record;
  record.kind = kind;
  record.conn_id = conn_id;
  record.sess_id = sess_id;
  record.error_code = error_code;
  return NotificationSender::Get().Post(std::move(record));
}

}  // namespace

int UI_IPC::ReportSessionErrorToUI(unsigned long long conn_id, unsigned long long sess_id, int error_code,
                                   const int* /*abort_flag*/) {
  return PostErrorRecord(QueuedRecord::kSessionError, conn_id, sess_id, error_code);
}

int UI_IPC::ReportConnectionErrorToUI(unsigned long long conn_id, unsigned long long sess_id, int error_code,
                                      const int* /*abort_flag*/) {
  return PostErrorRecord(QueuedRecord::kConnectionError, conn_id, sess_id, error_code);
}

void UI_IPC::StartSending() { NotificationSender::Get().Start(); }

void UI_IPC::WaitForQueuedSends() { NotificationSender::Get().WaitIdle(); }

size_t UI_IPC::GetQueuedSendCount() { return NotificationSender::Get().GetPendingCount(); }

uint64_t UI_IPC::GetDroppedSendCount() { return NotificationSender::Get().GetDroppedCount(); }

void UI_IPC::StopSending(int64_t drain_ms) { NotificationSender::Get().Stop(drain_ms); }

int UI_IPC::SendMessageW(const PObject& message, const int* abort_flag) {
  platform::SocketOwnerQuery owners;
  return Deliver(message, &owners, platform::CurrentUserId(), abort_flag);
}
