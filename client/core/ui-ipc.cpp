#include "client/core/ui-ipc.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "client/core/settings.h"
#include "lib/log.h"
#include "lib/platform/clock.h"
#include "lib/platform/event-counter.h"
#include "lib/platform/peer-uid.h"
#include "lib/platform/poll.h"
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

// What the opening of a connection gives when it opened none.
constexpr int kNoConnection = -1;

// One notification's connection to the GUI's listener on 127.0.0.1 at
// `port`, checked to belong to `owner_uid` before anything is written
// (whoever listens on the GUI's port while the GUI is away would read
// every path of the backup): its socket, or kNoConnection after the two
// ERROR lines.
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
  return kNoConnection;
}

// Writes `message` (`bytes` encoded) on the open connection `fd` and
// closes the sending direction. 0 with `fd` still open: it must stay so
// until the listener hangs up, since the listener checks who owns this end
// when it accepts, and an end closed before that would be refused unread.
// UI_IPC_ERR_NOT_SENT after the two ERROR lines, `fd` closed.
int SendAndHalfClose(int fd, const PObject& message, const std::string& bytes) {
  if (bytes.empty() || !SendAllWithin(fd, bytes) || platform::sockets::ShutdownSending(fd) != 0) {
    (void)platform::sockets::Close(fd);
    LK_LOG(Logger::L_ERR, kLog, "failed to send message to IPC\n");
    LogNotSent(message);
    return UI_IPC_ERR_NOT_SENT;
  }
  return 0;
}

void LogNotClosed(int waited) {
  LK_LOG(Logger::L_WARNING, kLog, "the listener did not close the connection: %d\n", waited);
}

// SendAndHalfClose, then the wait for the listener's hang-up on the
// caller's thread (at most kNotifyTimeoutS). Closes `fd`. 0 or
// UI_IPC_ERR_NOT_SENT.
int WriteMessage(int fd, const PObject& message, const std::string& bytes) {
  if (SendAndHalfClose(fd, message, bytes) != 0) return UI_IPC_ERR_NOT_SENT;
  // The sending direction is closed already; a second shutdown changes
  // nothing.
  const int waited = platform::HalfCloseAndWaitForClose(fd, int64_t{kNotifyTimeoutS} * 1000000);
  if (waited != 0) LogNotClosed(waited);
  (void)platform::sockets::Close(fd);
  return 0;
}

// The connections the sender has written and half-closed, each waiting
// for the listener to hang up (at most kNotifyTimeoutS), watched together
// so that one thread serves many at once. Used by the sender's thread
// only.
class HangUpWaits {
 public:
  // A full set makes the sender wait for a hang-up before it opens
  // another connection. Few: a connection the listener has not accepted
  // yet waits in its accept queue, and a full queue would keep the next
  // connection from opening at all. Enough for one listener that serves
  // in turn.
  static constexpr size_t kMaxWaiting = 8;

  // `wake` is watched beside the connections; owned by the caller, it
  // outlives this set.
  explicit HangUpWaits(platform::EventCounter& wake)
      : wake_(wake), usable_(set_.IsOpen() && wake_.IsOpen() && set_.Watch(wake_.fd(), true, false) == 0) {}
  ~HangUpWaits() { (void)CloseAll(); }
  HangUpWaits(const HangUpWaits&) = delete;
  HangUpWaits& operator=(const HangUpWaits&) = delete;

  size_t size() const { return deadline_ns_.size(); }
  bool IsFull() const { return size() >= kMaxWaiting; }

  // Whether connections can be watched here at all.
  bool IsUsable() const { return usable_; }

  // Takes `fd` over; false (nothing taken) when it cannot be watched.
  bool Add(int fd) {
    if (!usable_ || set_.Watch(fd, true, false) != 0) return false;
    const int64_t deadline_ns = platform::MonotonicNs() + int64_t{kNotifyTimeoutS} * 1000000000;
    deadline_ns_[fd] = deadline_ns;
    by_deadline_.push_back({fd, deadline_ns});
    return true;
  }

  // Waits up to `timeout_ms` (negative: until the earliest deadline, or
  // without end when none waits) for hang-ups, or for `wake`, which is
  // then lowered. Closes every connection its listener closed and every one
  // past its deadline (logged). Returns how many were closed.
  size_t Reap(int timeout_ms) {
    if (timeout_ms < 0 && !by_deadline_.empty()) {
      const int64_t left_ms = (by_deadline_.front().deadline_ns - platform::MonotonicNs() + 999999) / 1000000;
      timeout_ms = static_cast<int>(std::max<int64_t>(0, left_ms));
    }
    size_t closed = 0;
    std::vector<platform::ReadyFd> ready;
    if (set_.Wait(timeout_ms, &ready) > 0) {
      for (const platform::ReadyFd& r : ready) {
        if (r.fd == wake_.fd()) {
          (void)wake_.Lower(16);  // raised once for each sleep
          continue;
        }
        const int end = ReadToEnd(r.fd);
        if (end == 1) continue;  // still open
        if (end != 0) LogNotClosed(end);
        Finish(r.fd);
        ++closed;
      }
    }
    const int64_t now_ns = platform::MonotonicNs();
    while (!by_deadline_.empty() && by_deadline_.front().deadline_ns <= now_ns) {
      const Waiting oldest = by_deadline_.front();
      by_deadline_.pop_front();
      auto it = deadline_ns_.find(oldest.fd);
      // A number closed and taken again names a later connection.
      if (it == deadline_ns_.end() || it->second != oldest.deadline_ns) continue;
      LogNotClosed(-ETIMEDOUT);
      Finish(oldest.fd);
      ++closed;
    }
    return closed;
  }

  // Closes every waiting connection; returns how many.
  size_t CloseAll() {
    const size_t n = deadline_ns_.size();
    while (!deadline_ns_.empty()) Finish(deadline_ns_.begin()->first);
    by_deadline_.clear();
    return n;
  }

 private:
  struct Waiting {
    int fd;
    int64_t deadline_ns;
  };

  // Drops what the listener sent: 0 once it has closed (a reset counts as
  // a close), 1 while it is open, else the negative errno.
  static int ReadToEnd(int fd) {
    char scratch[512];
    for (;;) {
      // The socket is non-blocking: an open, quiet end would block.
      const long got = platform::sockets::Receive(fd, scratch, sizeof scratch);
      if (got == 0) return 0;
      if (got > 0) continue;
      if (platform::sockets::IsWouldBlock(static_cast<int>(got))) return 1;
      return got == -ECONNRESET ? 0 : static_cast<int>(got);
    }
  }

  void Finish(int fd) {
    set_.Forget(fd);
    (void)platform::sockets::Close(fd);
    deadline_ns_.erase(fd);
  }

  platform::ReadinessSet set_;
  platform::EventCounter& wake_;
  const bool usable_;                             // the set is open and watches `wake_`
  std::unordered_map<int, int64_t> deadline_ns_;  // by descriptor, the connections waiting
  std::deque<Waiting> by_deadline_;               // in the order they were added (deadlines ascend)
};

// Opens the connection the settings name for `message`: its socket, or
// kNoConnection after the two ERROR lines. The local-socket transport is
// not provided on this platform: its connect opens nothing, so the write
// that follows fails (-2, nothing logged yet).
int OpenFromSettings(const PObject& message, platform::SocketOwnerQuery* owners, uint32_t owner_uid,
                     const int* abort_flag) {
  const Settings& settings = Settings::getInstance();
  if (!settings.getUISocketPath().empty()) return -2;
  return OpenConnection(settings.getUIPort(), owner_uid, message, owners, abort_flag);
}

// OpenFromSettings, then WriteMessage.
int Deliver(const PObject& message, platform::SocketOwnerQuery* owners, uint32_t owner_uid, const int* abort_flag) {
  const int fd = OpenFromSettings(message, owners, owner_uid, abort_flag);
  if (fd == kNoConnection) return UI_IPC_ERR_NOT_SENT;
  return WriteMessage(fd, message, fd >= 0 ? EncodedMessage(message) : std::string());
}

// The engine's notification sender (see the header). Made on the first
// report and ended by StopSending or at the process's end.
//
// One thread delivers the records in queue order: it opens a record's
// connection, writes it and half-closes it, and leaves it among the
// connections that wait for the listener's hang-up (HangUpWaits) while it
// goes on with the next record; so connections open in queue order, and
// no record waits for an earlier one's listener to hang up.
//
// Threading: mu_ guards the queue and the counts and is a leaf. The
// sender's thread sleeps on `changed_` when nothing is queued or waiting,
// and in its readiness wait (is_waiting_in_set_) while connections wait for
// hang-ups; Post wakes it the way it sleeps.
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
        return UI_IPC_ERR_NOT_SENT;
      }
      StartLocked();
      if (thread_.joinable()) {
        if (record.IsDroppable() && queue_.size() >= UI_IPC::kMaxQueuedNotifications) MakeRoomLocked();
        queue_.push_back(std::move(record));
        WakeLocked();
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
    std::thread thread;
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
      thread.swap(thread_);
      // The connection in progress gives up at its next blocking step.
      stop_flag_ = 1;
      WakeLocked();
      changed_.notify_all();
    }
    if (thread.joinable()) thread.join();
  }

 private:
  // The settings are made first, so that they outlive the sender's thread
  // at the process's end.
  NotificationSender() : owner_uid_(platform::CurrentUserId()) {
    (void)Settings::getInstance();
    if (wake_.Open() != 0) LK_LOG(Logger::L_WARNING, kLog, "notifications wait for their listeners one by one\n");
  }

  void StartLocked() {
    if (thread_.joinable()) return;
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error& e) {
      // Without the thread, Post delivers on the caller's thread.
      LK_LOG(Logger::L_ERR, kLog, "cannot start the notification sender thread: %s\n", e.what());
    }
  }

  // The sender's thread notices new work (or the end): a wake-up by the way
  // it sleeps.
  void WakeLocked() {
    if (is_waiting_in_set_) {
      is_waiting_in_set_ = false;
      (void)wake_.Raise();
    } else {
      changed_.notify_one();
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

  // `n` records are done.
  void Finished(size_t n) {
    if (n == 0) return;
    {
      std::lock_guard<std::mutex> guard(mu_);
      in_flight_ -= n;
    }
    changed_.notify_all();
  }

  // Opens and writes `record`'s connection; it then waits for its hang-up
  // in `waits` (or here, when it cannot be watched there).
  void Deliver(const QueuedRecord& record, platform::SocketOwnerQuery* owners, HangUpWaits* waits) {
    const PObject message = MessageOf(record);
    const int fd = OpenFromSettings(message, owners, owner_uid_, &stop_flag_);
    if (fd == kNoConnection) {
      Finished(1);
      return;
    }
    const std::string bytes = fd >= 0 ? EncodedMessage(message) : std::string();
    if (!waits->IsUsable()) {
      (void)WriteMessage(fd, message, bytes);
      Finished(1);
      return;
    }
    if (SendAndHalfClose(fd, message, bytes) != 0) {
      Finished(1);
      return;
    }
    if (!waits->Add(fd)) {
      const int waited = platform::HalfCloseAndWaitForClose(fd, int64_t{kNotifyTimeoutS} * 1000000);
      if (waited != 0) LogNotClosed(waited);
      (void)platform::sockets::Close(fd);
      Finished(1);
    }
  }

  void Run() {
    // Hang-ups are collected after every few records even while records
    // keep coming, so that a closed connection's descriptor goes soon.
    constexpr int kRecordsBetweenReaps = 8;
    platform::SocketOwnerQuery owners;  // this thread's questions to the kernel
    HangUpWaits waits(wake_);
    int since_reap = 0;
    for (;;) {
      QueuedRecord record;
      bool have_record = false;
      {
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
          if (is_stopped_) break;
          if (!queue_.empty() && !waits.IsFull()) {
            record = std::move(queue_.front());
            queue_.pop_front();
            ++in_flight_;
            have_record = true;
            break;
          }
          if (waits.size() > 0) {
            is_waiting_in_set_ = true;
            break;
          }
          changed_.wait(lock);
        }
        if (is_stopped_) break;
      }
      if (have_record) {
        Deliver(record, &owners, &waits);
        if (++since_reap >= kRecordsBetweenReaps || waits.IsFull()) {
          since_reap = 0;
          Finished(waits.Reap(0));
        }
        continue;
      }
      // Nothing to open now: hang-ups, deadlines or a new record.
      Finished(waits.Reap(-1));
      std::lock_guard<std::mutex> guard(mu_);
      is_waiting_in_set_ = false;
    }
    Finished(waits.CloseAll());
  }

  const uint32_t owner_uid_;  // the user whose listener may read the records
  platform::EventCounter wake_;  // raised to end the thread's readiness wait; opened by the constructor

  std::mutex mu_;
  std::condition_variable changed_;  // queue grew, records finished, or the end
  std::deque<QueuedRecord> queue_;  // guarded by mu_
  size_t in_flight_ = 0;            // guarded by mu_; records taken and not yet done
  uint64_t dropped_total_ = 0;      // guarded by mu_
  bool is_stopped_ = false;         // guarded by mu_
  bool is_waiting_in_set_ = false;  // guarded by mu_; the thread sleeps in its readiness wait
  std::thread thread_;              // guarded by mu_; started by the first Post

  // Set once by Stop; read by the connection in progress as its abort flag.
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
