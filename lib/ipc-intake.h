// IPCRequestIntake: the receiving half of a loopback server (the engine's
// command port, the shadow-copy service, the relay program's control port).
// It takes every connection of an IPCListener and reads each one's single
// request on one thread of its own, all of them at once, so that a client
// that connects and says nothing, or trickles, never holds another
// client's request: each connection has its own deadline, counted from its
// accept, for its whole request, and is dropped unanswered once that has
// passed. The requests then come out whole, one at a time and in the
// order they became whole, to the program's one serving thread (Next),
// which carries each out, replies on the connection it was handed and
// closes it; so requests are still served strictly one at a time.
//
// What the listener refuses (other users) never reaches the intake. A
// request is read as PStream reads one, within `limits`; bytes that came
// after it are dropped. Connections being read and whole requests not yet
// taken count against `max_open`; at that count nothing more is accepted
// until one of them goes, and further clients wait in the listen queue.
//
// Threading: Start, Next and Stop from the serving thread; `on_dropped`
// runs on the intake's thread with no lock held. The listener must outlive
// the intake and is used by the intake's thread alone from Start to Stop
// (non-blocking meanwhile). The queue of whole requests and the counts are
// guarded by mu_; the connections being read are the intake thread's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include "lib/ipc.h"
#include "lib/platform/event-counter.h"
#include "lib/platform/poll.h"
#include "lib/protocol/object.h"
#include "lib/protocol/stream.h"
#include "libquilcat/lib/lock/thread-conditional-mutex.h"

class IPCRequestIntake {
 public:
  // Why a connection went before its request was whole.
  enum class DropReason {
    kDeadline,   // its deadline passed
    kClosed,     // the client ended or reset the connection first
    kMalformed,  // its bytes are no message, or one past the limits
  };
  struct Dropped {
    DropReason reason = DropReason::kClosed;
    uint32_t peer_uid = 0;        // the user who connected
    uint64_t bytes_received = 0;  // of the request, when it was dropped
  };

  struct Options {
    // From accept to the last byte of the request.
    int64_t receive_deadline_ms = 3000;
    // Connections being read plus whole requests not yet taken.
    size_t max_open = 64;
    // The decode's bounds. By default PStream's, but a request of at most
    // 16 MiB: the programs' largest request is a few KiB, and up to
    // max_open of them are buffered at once.
    PStream::Limits limits = DefaultLimits();
    // Hears every connection dropped before its request was whole (the
    // listener logs its own refusals and failed accepts). May be empty.
    std::function<void(const Dropped&)> on_dropped;
  };

  static constexpr PStream::Limits DefaultLimits() {
    PStream::Limits limits;
    limits.max_message_bytes = uint64_t{16} << 20;
    limits.max_buffer_bytes = 16u << 20;
    return limits;
  }

  // One whole request and the connection it came on, for the reply.
  class Request {
   public:
    Request() = default;
    ~Request();  // closes the connection unless it was taken
    Request(Request&& other) noexcept;
    Request& operator=(Request&& other) noexcept;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    const PObject& message() const { return message_; }
    uint32_t peer_uid() const { return peer_uid_; }
    // The connection's descriptor (blocking again), still owned here.
    int fd() const { return fd_; }
    // Hands the connection over (IPCSender::assign takes it): its
    // descriptor, or -1 when there is none; the request no longer closes it.
    int TakeFd();

   private:
    friend class IPCRequestIntake;
    int fd_ = -1;
    uint32_t peer_uid_ = 0;
    PObject message_;
  };

  // `listener` must be prepared already and outlive the intake.
  IPCRequestIntake(IPCListener* listener, Options options);
  ~IPCRequestIntake();  // Stop()
  IPCRequestIntake(const IPCRequestIntake&) = delete;
  IPCRequestIntake& operator=(const IPCRequestIntake&) = delete;

  // Starts the intake's thread. 0; -EBUSY when started already; -EBADF for
  // a listener that is not open; -EAGAIN when the thread cannot be made;
  // another -errno when the wait set or its wake-up cannot be made.
  [[nodiscard]] int Start();

  // Waits at most `timeout_ms` (negative: until Stop) for the next whole
  // request. 1 with it in `*out`; 0 when none came in time; -1 once the
  // intake has stopped (or never started) and holds none. `*out` is
  // untouched unless 1.
  [[nodiscard]] int Next(int64_t timeout_ms, Request* out);

  // Ends the intake's thread and closes, unanswered, every connection
  // still being read and every whole request not taken. Idempotent.
  void Stop();

 private:
  struct Pending;

  // The intake's thread; `watch` is its wait set.
  void Run(platform::ReadinessSet* watch);

  std::unique_ptr<platform::ReadinessSet> watch_;  // made by Start, the intake thread's

  IPCListener* const listener_;
  const Options options_;
  platform::EventCounter wake_;  // raised by Stop and by Next (a place freed)
  std::thread thread_;           // the serving thread starts and joins it

  cat::ThreadConditionalMutex mu_;  // with its condition: a request or the stop
  std::deque<Request> whole_;       // guarded by mu_
  size_t reading_ = 0;              // guarded by mu_: connections being read
  bool stopping_ = false;           // guarded by mu_
  bool running_ = false;            // guarded by mu_: between Start and Stop
};
