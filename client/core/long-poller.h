// LongPoller: the engine's listener for changes on one server connection.
// Its thread keeps one "long_poll" request open on the server for the
// subscribed backup tasks of the connection; the server answers when a
// task's view changed (or its own time-out ends). A task whose view
// changed is unsubscribed and handed to the syncer as one pull event; the
// syncer's pull handler subscribes it again (LongPollManager::Subscribe)
// once the task is up to date. When the server says that profiles,
// privileges or groups changed (servers above build 4099 also on every
// change), the poller asks for the user's information ("query_user_info")
// and queues a user-update event per task. Servers below build 3400, and
// every failed poll, get pull events directly.
//
// Tasks: registered (UNSUBSCRIBED) -> SUBSCRIBED (Subscribe) -> back to
// UNSUBSCRIBED with one pull event queued (a change notice or a fall-back
// pull) -> erased (Remove). So each change notice leads to one pull: a
// notice for a view pulls only the tasks the answered request listened for,
// not a task of the same view whose pull is still pending.
//
// Pass of the thread: clear the context, answer a pending abort
// (NotifyAbortDone), stop or sleep while paused, rebuild the context
// (connection copy, subscribed tasks with their sync ids), poll, process
// the reply; then wait 3 s (1 s without connection or task, 5 s for an
// old server), except after an aborted poll, which restarts at once.
//
// Thread contract: the control operations (Register ... NotifyAbortDone
// but DoTask) come from other threads through the long poll manager, which
// holds its own mutex meanwhile; each takes `mutex_`. Lock order: the
// manager's mutex, `mutex_`, then the connection manager's lock, the
// registry's mutex and an event database's lock (UpdateContext reads them
// under `mutex_`). The requests and the reply's processing run without
// `mutex_`. The abort flag is written under `mutex_` and read without it
// by the loop, the channel of the running request and the error handler.
// Log lines go to "long_poller_debug".
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "client/core/connection.h"
#include "client/core/daemon-error-handler.h"
#include "client/core/registry.h"
#include "client/task.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "lib/protocol/object.h"

class Syncer;

class LongPoller : public Task {
 public:
  // Long poll is used for a server build of this or more.
  static constexpr int32_t MIN_LONG_POLL_SUPPORT_VERSION = 3400;
  // The user's information is queried and applied above this build.
  static constexpr int32_t MIN_UPDATE_CONNECTION_INFO_SUPPORT_VERSION = 4099;
  // What the server may hold a "long_poll" (seconds), and how long the
  // client waits for its reply.
  static constexpr uint64_t kLongPollHoldSeconds = 400;
  static constexpr int kLongPollReplySeconds = 600;
  static constexpr int kQueryUserReplySeconds = 90;
  // Waits after a pass (seconds).
  static constexpr int kAfterPollSeconds = 3;
  static constexpr int kAfterFailureSeconds = 3;
  static constexpr int kOldServerPullSeconds = 5;
  static constexpr int kNothingToDoSeconds = 1;

  struct Session {
    enum Status { SUBSCRIBED = 0, UNSUBSCRIBED = 1 };

    explicit Session(uint64_t id = 0) : sess_id(id) {}

    uint64_t sess_id = 0;
    uint64_t sync_id = 0;          // the task's applied server sync id; 0 in sessions_
    Status status = UNSUBSCRIBED;  // a new task is not listened for
    Registry::Entry entry;         // copy of the task's entry; empty in sessions_
  };

  // What one pass works with; rebuilt at the top of every pass.
  struct Context {
    Connection connection;                // copy from the connection manager
    std::list<Session> subscription_list; // ascending task id

    // Empties both; the connection copy drops its share of the pool.
    void Clear();
  };

  // Stopped, no thread; `syncer` is kept for the syncer's use and not
  // touched here (may be null).
  LongPoller(uint64_t conn_id, Syncer* syncer);
  // Releases what it holds; the owner has stopped and joined the thread.
  ~LongPoller() override;

  // The control operations' answer for a task or connection that has no
  // poller to act on it (LongPollManager answers the same).
  static constexpr int kNotPolled = -1;

  // Control operations, each under `mutex_`; results as told.
  // Enters the task UNSUBSCRIBED unless it is there already. 0.
  [[nodiscard]] int Register(uint64_t sess_id);
  // SUBSCRIBED, and the running request is given up so that the next one
  // carries the task. 0, or kNotPolled for a task not registered.
  [[nodiscard]] int Subscribe(uint64_t sess_id);
  // UNSUBSCRIBED; the running request goes on. 0.
  [[nodiscard]] int Unsubscribe(uint64_t sess_id);
  // Erases the task and gives up the running request. 0.
  [[nodiscard]] int Remove(uint64_t sess_id);
  // Abort and pause / clear the abort flag and resume / abort and end the
  // loop; Task's result.
  [[nodiscard]] int Pause() override;
  [[nodiscard]] int Resume() override;
  [[nodiscard]] int Stop() override;
  // Sets (true) or clears the abort flag. 0.
  [[nodiscard]] int SetAbort(bool abort) override;
  // Sets the abort flag; a non-null `barrier` gets this poller as a
  // participant and is signalled at the top of the thread's next pass.
  void SetAbort(Barrier* barrier);
  // On the poller's thread: signals and forgets a pending barrier, and
  // clears the abort flag.
  void NotifyAbortDone();

  // For status and tests: whether the task is registered / subscribed.
  bool IsRegistered(uint64_t sess_id);
  bool IsSubscribed(uint64_t sess_id);
  uint64_t GetConnectionId() const { return conn_id_; }
  // The flag the requests watch; non-zero: give up. Lock-free.
  bool IsAbortRequested() const;

 protected:
  void DoTask() override;

 private:
  bool UpdateContext();
  bool IsSupportLongPoll() const;
  bool IsSupportUpdateConnectionInfo() const;
  [[nodiscard]] int LongPollEvent();
  // The envelope of `action` for this pass's connection (build, session).
  PObject NewRequest(const char* action) const;
  // One header-only request over this pass's connection, watched by the
  // abort flag; `what` ("Long pull", "Query user") and `failed` ("long
  // poll", "query user") name it in the log lines. 0, the client's code,
  // or the code of the reply's "error".
  [[nodiscard]] int Exchange(const PObject& request, PObject& reply, int timeout, const char* what, const char* failed);
  [[nodiscard]] int LongPoll(PObject& reply);
  [[nodiscard]] int ProcessResponse(const PObject& reply);
  // Whether this pass's request listened for the task.
  bool Listened(uint64_t sess_id) const;
  [[nodiscard]] int QueryUserInfo(PObject& info);
  void UpdateUser(uint64_t sess_id, uint64_t view_id, const PObject& info);
  void FallBackPullEvent();
  [[nodiscard]] int HandleError(int code);
  // Tells the GUI of a connection-type failure (one loopback message).
  void ReportConnectionError(int code);
  // Writes the flag atomically; the caller holds `mutex_`.
  void SetAbortFlagLocked(int value);

  const uint64_t conn_id_;
  [[maybe_unused]] Syncer* const syncer_;  // borrowed, unused here

  // The thread's own; only DoTask and what it calls touch them.
  Context context_;
  DaemonErrorHandler error_handler_;
  std::string profile_digest_;    // the server's last "profile_digest"

  cat::ThreadMutex mutex_;
  std::map<uint64_t, Session> sessions_;  // guarded by mutex_
  Barrier* abort_done_barrier_ = nullptr; // guarded by mutex_; borrowed until signalled

  // Written under mutex_, read lock-free by the loop, the request's channel
  // (which takes a plain int*) and the error handler: every access is an
  // atomic one (std::atomic_ref here, __atomic_load_n in the channel).
  // Relaxed order is enough: the flag publishes nothing but itself.
  alignas(alignof(std::atomic<int>)) int abort_flag_ = 0;
  std::atomic<int> run_{1};       // 1 until Stop; read by the loop
};
