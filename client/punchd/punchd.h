// PunchDaemon: the control object of larkspan-connect. Its one control
// thread executes every control request, one at a time and in arrival
// order: "Connect" (start a punch task for a NAS), "GetStatus", "Disconnect"
// (stop the task, wait for its relay to end, delete it) and "stop" (end the
// control thread). The accept loop (client/punchd/punchd-main.h) hands each
// request over with send_message and blocks until the reply is filled.
//
// Requests and replies are PObject maps. Every reply carries "ack": "ok";
// a request without "action" and an unknown action get that alone.
//
//   "Connect"     "serverId" (a text; an integer reads as its decimal
//                 text), "bhExternalIp", "udpPunchPort" (an integer; any
//                 other type reads 0)  ->  "ret", "msg" on failure
//   "GetStatus"   "server_id"  ->  "ret", "status_code", "status_msg", and
//                 "port" when the NAS has a task; "msg" on failure
//   "Disconnect"  "server_id"  ->  "ret", "msg" on failure
//
// "ret" is a PunchDaemon::ErrorCode: 0; -1 for a missing key ("Missing
// parameter: <key>"); -2 for a Connect while the id has a task, whatever
// became of it ("Connection exists; please disconnect first."); -3 for a
// Disconnect without a task ("Connection not found"); -4 when the task's
// thread cannot start ("punch_task.Start() failed").
//
// The codes are the ones lib/autoconn.h gives the client side; the class
// brings their names into its scope.
//
// Threading: run, send_message and kill from the owning (main) thread, or
// send_message from any thread while the daemon runs; handle_control and
// the do_ operations only on the control thread. Lock order: msg_lock_
// alone; connections_mutex_ before a task's own lock.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "client/punchd/punch-task.h"
#include "lib/autoconn.h"
#include "lib/platform/thread.h"
#include "lib/protocol/object.h"
#include "libquilcat/lib/lock/thread-conditional-mutex.h"
#include "libquilcat/lib/lock/thread-mutex.h"

namespace punchd {

// The control object's own code space: the results of run and
// send_message (a reply's "ret" is a ::PunchDaemon::ErrorCode instead).
// 0 is success; the values never change.
enum PunchdError : int {
  PUNCHD_ERR_FAILED = -1,           // the control thread cannot be made (logged), or the daemon is not running
  PUNCHD_ERR_ALREADY_RUNNING = -2,  // run on a daemon that runs
};

class PunchDaemon {
 public:
  using ErrorCode = ::PunchDaemon::ErrorCode;
  using StatusCode = ::PunchDaemon::StatusCode;
  using enum ::PunchDaemon::ErrorCode;
  using enum ::PunchDaemon::StatusCode;

  // Empty table and queue, not running.
  PunchDaemon();
  // kill(), then every task still in the table is stopped, joined and
  // deleted.
  ~PunchDaemon();
  PunchDaemon(const PunchDaemon&) = delete;
  PunchDaemon& operator=(const PunchDaemon&) = delete;

  // Starts the control thread: 0; PUNCHD_ERR_ALREADY_RUNNING when already
  // running; PUNCHD_ERR_FAILED (logged) when the thread cannot be made.
  [[nodiscard]] int run();
  // Queues `request` and blocks until the control thread has filled
  // `reply`: 0. PUNCHD_ERR_FAILED at once, `reply` untouched, when the
  // daemon is not running.
  [[nodiscard]] int send_message(const PObject& request, PObject& reply);
  [[nodiscard]] int send_message(const PObject& request);
  // When running, sends {"action": "stop"} and waits for the control thread
  // to end; then stops, joins and deletes the tasks still in the table (a
  // running task's thread must not outlive its object).
  void kill();

  bool IsRunning() const;

  // The text of a status; "Unknown status" for a value not in the table.
  static std::string GetStatusMessage(StatusCode status);

  // Relay settings every new task gets (tests shorten the punch deadline).
  void SetRelayConfig(const LibPunch::RELAYDAEMON_CONFIG& config) { relay_config_ = config; }

  // On the control thread only.
  void handle_control(const PObject& request, PObject& reply);
  void do_connect(const PObject& request, PObject& reply);
  void do_get_status(const PObject& request, PObject& reply);
  void do_disconnect(const PObject& request, PObject& reply);

 private:
  // One queued request and the caller waiting for it.
  struct msg_t {
    const PObject* msg = nullptr;      // the caller's, read only
    PObject* result = nullptr;         // the caller's, filled by the control thread
    cat::ThreadConditionalMutex* cond = nullptr;  // the caller's; guards `*done`
    bool* done = nullptr;
  };

  static void ControlThreadEntry(void* self);
  void do_main_loop();
  void StopAllTasks();

  LibPunch::RELAYDAEMON_CONFIG relay_config_;  // set before run

  cat::ThreadMutex connections_mutex_;
  std::map<std::string, std::unique_ptr<PunchTask>> connections_;  // guarded by connections_mutex_

  mutable cat::ThreadConditionalMutex msg_lock_;  // with msg_cond: the queue's mutex and condition
  std::deque<msg_t> msg_queue_;                   // guarded by msg_lock_
  bool is_running_ = false;                       // guarded by msg_lock_

  platform::NativeThread thread_daemon_;  // driven by the owning thread
};

}  // namespace punchd
