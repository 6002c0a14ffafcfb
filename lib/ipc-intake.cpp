/*
 * Runs one thread that waits on the listener, a wake-up counter and the connections still being
 * read, and turns arriving bytes into decoded requests. Inside Run a connection goes from
 * accept_one to read_from, and from there to finish, which queues it, or to drop, which closes it.
 * Next takes from that queue on the serving thread and wakes the loop when a place comes free. The
 * two threads share the queue, the count of unfinished connections and the two state flags, under
 * mu_. Stop joins the thread before it clears what is left.
 */
#include "lib/ipc-intake.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/log.h"
#include "lib/platform/clock.h"
#include "lib/platform/peer-uid.h"
#include "lib/platform/socket.h"
#include "lib/protocol/memory-stream-io.h"
#include "lib/protocol/stream-boundary.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

constexpr const char* kLog = "ipc";
// One read of a connection; a connection gets at most kReadsPerWake of
// them before the others are looked at again.
constexpr size_t kReadBytes = 16384;
constexpr int kReadsPerWake = 16;
// After a failed accept (no descriptors left, say) the listener rests this
// long: it would otherwise stay readable and fail at once, for ever.
constexpr int64_t kAcceptRestMs = 100;

}  // namespace

// A connection whose request is still arriving.
struct IPCRequestIntake::Pending {
  Pending(int fd, uint32_t peer_uid, int64_t deadline_ms, const PStream::Limits& limits)
      : fd(fd), peer_uid(peer_uid), deadline_ms(deadline_ms), boundary(limits) {}
  // Not closed when a Pending is destroyed: drop closes it explicitly, while finish passes it on
  // to the Request.
  int fd;
  uint32_t peer_uid;
  int64_t deadline_ms;  // monotonic
  std::string bytes;    // received so far
  PStreamBoundary boundary;
};

IPCRequestIntake::Request::~Request() {
  if (fd_ >= 0) platform::ShutdownAndClose(fd_);
}

IPCRequestIntake::Request::Request(Request&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), peer_uid_(other.peer_uid_), message_(std::move(other.message_)) {}

IPCRequestIntake::Request& IPCRequestIntake::Request::operator=(Request&& other) noexcept {
  // Without this test a self-move would close the very connection it is meant to keep.
  if (this != &other) {
    if (fd_ >= 0) platform::ShutdownAndClose(fd_);
    fd_ = std::exchange(other.fd_, -1);
    peer_uid_ = other.peer_uid_;
    message_ = std::move(other.message_);
  }
  return *this;
}

int IPCRequestIntake::Request::TakeFd() { return std::exchange(fd_, -1); }

IPCRequestIntake::IPCRequestIntake(IPCListener* listener, Options options)
    : listener_(listener), options_(std::move(options)) {}

IPCRequestIntake::~IPCRequestIntake() { Stop(); }

int IPCRequestIntake::Start() {
  {
    cat::LockGuard guard(mu_);
    // A loop that ended by itself leaves its thread joinable, so a new Start answers -EBUSY until
    // Stop has joined it.
    if (running_ || thread_.joinable()) return -EBUSY;
  }
  const int listening_fd = listener_->GetFd();
  if (listening_fd < 0) return -EBADF;
  if (!wake_.IsOpen()) {
    const int opened = wake_.Open();
    if (opened != 0) return opened;
  }
  auto watch = std::make_unique<platform::ReadinessSet>();
  if (!watch->IsOpen()) return -EMFILE;
  if (const int watched = watch->Watch(wake_.fd(), true, false); watched != 0) return watched;
  // Readiness says a connection waits; a non-blocking accept makes sure a
  // connection that went meanwhile can never hold the thread.
  if (const int nb = platform::sockets::SetNonBlocking(listening_fd, true); nb != 0) return nb;
  watch_ = std::move(watch);
  {
    // Set before the thread exists, so that Run does not see a stop left from an earlier round and
    // Next does not take the intake for stopped.
    cat::LockGuard guard(mu_);
    stopping_ = false;
    running_ = true;
  }
  try {
    thread_ = std::thread([this] { Run(watch_.get()); });
  } catch (const std::system_error&) {
    // watch_ stays set here, so a later Stop still makes the listener blocking again.
    cat::LockGuard guard(mu_);
    running_ = false;
    return -EAGAIN;
  }
  return 0;
}

void IPCRequestIntake::Stop() {
  {
    cat::LockGuard guard(mu_);
    stopping_ = true;
    mu_.Broadcast();
  }
  // The broadcast reaches only waiters on mu_; the intake thread may be asleep in its readiness
  // wait and needs this to see stopping_.
  if (wake_.IsOpen()) (void)wake_.Raise();
  if (thread_.joinable()) thread_.join();
  std::deque<Request> untaken;
  {
    cat::LockGuard guard(mu_);
    running_ = false;
    untaken.swap(whole_);
  }
  // Closed here, unanswered, outside the lock.
  untaken.clear();
  // A set watch_ also records that Start made the listener non-blocking, so a repeated Stop leaves
  // the listener alone.
  if (watch_) {
    watch_.reset();
    if (listener_->GetFd() >= 0) (void)platform::sockets::SetNonBlocking(listener_->GetFd(), false);
  }
}

int IPCRequestIntake::Next(int64_t timeout_ms, Request* out) {
  const int64_t until_ms = timeout_ms < 0 ? -1 : platform::MonotonicMs() + timeout_ms;
  bool was_full = false;
  {
    cat::LockGuard guard(mu_);
    for (;;) {
      // Looked at before the flags, so requests already whole are still handed out after the loop
      // has ended by itself.
      if (!whole_.empty()) {
        // Counted before the pop. With max_open 2, one connection being read and one whole request
        // make 2, so the intake had stopped listening and must be woken.
        was_full = whole_.size() + reading_ >= options_.max_open;
        *out = std::move(whole_.front());
        whole_.pop_front();
        break;
      }
      if (stopping_ || !running_) return -1;
      if (until_ms < 0) {
        mu_.Wait();
        continue;
      }
      const int64_t left_ms = until_ms - platform::MonotonicMs();
      if (left_ms <= 0) return 0;
      (void)mu_.WaitWithTimeoutMs(static_cast<unsigned>(left_ms));
    }
  }
  // A place came free: the intake accepts again.
  if (was_full) (void)wake_.Raise();
  return 1;
}

void IPCRequestIntake::Run(platform::ReadinessSet* watch) {
  const int listening_fd = listener_->GetFd();
  std::unordered_map<int, std::unique_ptr<Pending>> pending;
  std::vector<Dropped> dropped;  // told once the lock is let go
  bool listening = false;
  int64_t accept_rest_until_ms = 0;
  std::vector<platform::ReadyFd> ready;

  auto set_reading = [&] {
    cat::LockGuard guard(mu_);
    reading_ = pending.size();
  };
  // Leaves reading_ alone; the loop brings it up to date later. An fd no longer pending is
  // ignored, which lets callers drop without checking first.
  auto drop = [&](int fd, DropReason reason) {
    auto it = pending.find(fd);
    if (it == pending.end()) return;
    watch->Forget(fd);
    platform::ShutdownAndClose(fd);
    dropped.push_back({reason, it->second->peer_uid, it->second->bytes.size()});
    pending.erase(it);
  };
  // The request of `p` is whole: decoded and queued, or dropped.
  auto finish = [&](Pending* p) {
    // Copied because both drop and pending.erase destroy `p`.
    const int fd = p->fd;
    MemoryStreamIO io(std::string_view(p->bytes).substr(0, p->boundary.size()));
    PStream stream(options_.limits);
    Request request;
    // Input left over means the decode ended before the boundary the scan found, so the request is
    // refused although it decoded.
    if (stream.Recv(io, request.message_) != PStream::ERR_OK || io.InputLeft() != 0) {
      drop(fd, DropReason::kMalformed);
      return;
    }
    watch->Forget(fd);
    // The serving thread writes its reply as a blocking socket is written.
    (void)platform::sockets::SetNonBlocking(fd, false);
    request.fd_ = fd;
    request.peer_uid_ = p->peer_uid;
    pending.erase(fd);
    // Queueing and recounting under one lock keeps Next from counting this connection twice or not
    // at all.
    cat::LockGuard guard(mu_);
    whole_.push_back(std::move(request));
    reading_ = pending.size();
    mu_.Signal();
  };
  auto read_from = [&](Pending* p) {
    char chunk[kReadBytes];
    // At most 16 reads of 16384 bytes, 256 KiB, for one connection in a turn.
    for (int i = 0; i < kReadsPerWake; ++i) {
      const long got = platform::sockets::Receive(p->fd, chunk, sizeof chunk);
      if (got < 0 && platform::sockets::IsWouldBlock(static_cast<int>(got))) return;
      if (got <= 0) {
        drop(p->fd, DropReason::kClosed);
        return;
      }
      p->bytes.append(chunk, static_cast<size_t>(got));
      const PStreamBoundary::Result r = p->boundary.Scan(p->bytes);
      if (r == PStreamBoundary::kMalformed) {
        drop(p->fd, DropReason::kMalformed);
        return;
      }
      if (r == PStreamBoundary::kWhole) {
        // `p` is gone after this call, so the loop must not go round again.
        finish(p);
        return;
      }
    }
  };
  auto accept_one = [&] {
    uint32_t peer_uid = 0;
    const int fd = listener_->accept(&peer_uid);
    if (fd == IPCListener::kRefused) return;  // counted and logged by the listener
    if (fd < 0) {
      accept_rest_until_ms = platform::MonotonicMs() + kAcceptRestMs;
      return;
    }
    // A blocking socket here would let one silent client stall read_from, and with it all the
    // other connections.
    if (platform::sockets::SetNonBlocking(fd, true) != 0 || watch->Watch(fd, true, false) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "cannot watch an accepted connection; closed\n");
      platform::ShutdownAndClose(fd);
      return;
    }
    pending[fd] = std::make_unique<Pending>(fd, peer_uid, platform::MonotonicMs() + options_.receive_deadline_ms,
                                            options_.limits);
  };

  for (;;) {
    size_t open = 0;
    {
      cat::LockGuard guard(mu_);
      if (stopping_) break;
      reading_ = pending.size();
      open = whole_.size() + pending.size();
    }
    const int64_t now_ms = platform::MonotonicMs();
    const bool want_listen = open < options_.max_open && now_ms >= accept_rest_until_ms;
    if (want_listen != listening) {
      if (want_listen) {
        if (watch->Watch(listening_fd, true, false) != 0) {
          LK_LOG(Logger::L_ERR, kLog, "cannot watch the listener; no more connections are taken\n");
          break;
        }
      } else {
        watch->Forget(listening_fd);
      }
      listening = want_listen;
    }
    // -1 waits without limit; otherwise the nearest time wins. At now 1000, deadlines 4000 and
    // 1200 give a wait of 200 ms.
    int64_t wait_ms = -1;
    for (const auto& [fd, p] : pending) {
      const int64_t left = p->deadline_ms - now_ms;
      if (wait_ms < 0 || left < wait_ms) wait_ms = left < 0 ? 0 : left;
    }
    // Below max_open and still not listening means a rest after a failed accept, so the wait must
    // end when that rest does.
    if (!listening && open < options_.max_open) {
      const int64_t rest = accept_rest_until_ms - now_ms;
      if (wait_ms < 0 || rest < wait_ms) wait_ms = rest < 0 ? 0 : rest;
    }
    const int n = watch->Wait(static_cast<int>(wait_ms), &ready);
    if (n < 0) {
      LK_LOG(Logger::L_ERR, kLog, "the wait for requests failed (%d); no more requests are read\n", n);
      break;
    }
    for (const platform::ReadyFd& r : ready) {
      if (r.fd == wake_.fd()) {
        (void)wake_.Lower(1 << 20);
      } else if (r.fd == listening_fd) {
        // One accept a round keeps to the count taken above: at 63 of 64 open, a second would go
        // past max_open.
        accept_one();
      } else if (auto it = pending.find(r.fd); it != pending.end()) {
        read_from(it->second.get());
      }
    }
    // What has arrived by the deadline counts: an overdue connection is
    // read once more before it is dropped, so that bytes which came while
    // the thread was busy with others are not held against their client.
    const int64_t after_ms = platform::MonotonicMs();
    // Collected first, since read_from and drop erase from `pending` and would upset the
    // iteration.
    std::vector<int> overdue;
    for (const auto& [fd, p] : pending)
      if (p->deadline_ms <= after_ms) overdue.push_back(fd);
    for (int fd : overdue) {
      if (auto it = pending.find(fd); it != pending.end()) read_from(it->second.get());
      // Does nothing when the last read already finished or dropped the connection.
      drop(fd, DropReason::kDeadline);
    }
    set_reading();
    if (options_.on_dropped) {
      for (const Dropped& d : dropped) options_.on_dropped(d);
    }
    dropped.clear();
  }
  // Connections closed by the end of the loop are not reported to on_dropped.
  for (auto& [fd, p] : pending) {
    watch->Forget(fd);
    platform::ShutdownAndClose(fd);
  }
  pending.clear();
  if (listening) watch->Forget(listening_fd);
  cat::LockGuard guard(mu_);
  reading_ = 0;
  // Next answers -1 from now on, also when the loop ended by itself.
  stopping_ = true;
  mu_.Broadcast();
}
