// LarkspanApp: the engine's application object. It owns the queue of
// commands from larkspan-ui and the command thread, the only thread that
// carries commands out: one at a time, in arrival order, each found by its
// "action" in the command table and answered with "ack": "ok" (a failing
// command adds "error" with a text). Because every set-up and tear-down of
// connections and backup tasks happens on this one thread, the handlers
// need no locking among themselves.
//
// The process entry makes one object for the life of the process, calls
// run() once, hands each received command to send_message() and blocks
// there until the command is done, and ends with kill().
//
// Between "link" and "unlink" (or "stop") the object owns the engine's five
// long-lived tasks, at fixed positions (kDetectorTask .. kSnapShotTask);
// "link" also prepares the engine environment (certificate checking, the
// filter and file-status databases, the system black lists, the profile
// manager, the pools' trackers) and "unlink" tears all of it down again,
// ending every long poller and emptying the pools, the registry and the
// connections. Commands that need a task answer with an "error" while
// the engine is not linked.
//
// Threads: send_message and kill are called from the entry's thread (any
// thread would do); the handlers and do_main_loop run on the command
// thread, and so do the task accessors and the session-process methods. msg_lock guards the queue and whether the command thread still
// takes commands; each sender waits on a private one-shot signal, which is
// the only other lock, never held together with msg_lock by the command
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "client/core/registry.h"
#include "lib/platform/thread.h"
#include "lib/protocol/object.h"
#include "libquilcat/lib/lock/thread-conditional-mutex.h"

class Task;  // one of the engine's long-lived tasks
class Detector;
class DetectorVol;
class EventScheduler;
class RecycleCleaner;
class SnapShotWorker;
struct ConnectionInfo;
struct ProxyInfo;
struct TunnelInfo;

// The application object's code space: the results of run, send_message
// and the link and task-creation steps. 0 is success. The values never
// change; the step that failed has logged why.
enum LarkspanAppError : int {
  APP_ERR_FAILED = -1,  // the step failed, or the command thread is not there to run it
};

class LarkspanApp {
 public:
  // A sender's one-shot signal: set once its command is done.
  struct Waiter {
    cat::ThreadConditionalMutex mu;
    bool done = false;         // guarded by mu
    bool carried_out = false;  // guarded by mu; false: dropped at the thread's end
  };

  // One queued command. The pointers are the sender's, valid until the
  // sender is released (it is blocked until then); `result` and `waiter`
  // are null for the internal stop message of kill().
  struct msg_t {
    const PObject* msg = nullptr;
    PObject* result = nullptr;
    Waiter* waiter = nullptr;
  };

  LarkspanApp();
  // Does not stop tasks or the thread: kill() (or "stop") does that before.
  ~LarkspanApp();
  LarkspanApp(const LarkspanApp&) = delete;
  LarkspanApp& operator=(const LarkspanApp&) = delete;

  // Starts the command thread. APP_ERR_FAILED when already running, or when the
  // thread cannot be made (logged "pthread_create: %s (%d)"; the object
  // then counts as running but carries nothing out). 0 on success.
  [[nodiscard]] int run();

  // Queues `request` and blocks until the command thread has carried it
  // out; `reply` then holds "ack": "ok" and whatever the command added.
  // Returns 0; APP_ERR_FAILED, `reply` untouched, when the command thread does not
  // take commands (never started, or ended by "stop" before this command).
  [[nodiscard]] int send_message(const PObject& request, PObject& reply);
  // The same with a reply that is thrown away.
  [[nodiscard]] int send_message(const PObject& request);

  // Queues the internal stop message and joins the command thread: the
  // thread unlinks and ends. Returns at once when it has already ended.
  void kill();

  // True from run() until "stop" (or the internal stop message) is handled.
  bool isRunning() const { return app_running.load(std::memory_order_acquire) != 0; }

  // Positions of the long-lived tasks in the task array.
  static constexpr unsigned kDetectorTask = 0;
  static constexpr unsigned kDetectorVolTask = 1;
  static constexpr unsigned kSchedulerTask = 2;
  static constexpr unsigned kRecycleCleanerTask = 3;
  static constexpr unsigned kSnapShotTask = 4;
  static constexpr unsigned kTaskCount = 5;

  // The reply "error" of a command that needs the tasks before "link".
  static constexpr const char* kNotLinkedError = "Not linked";

  // Fills the three records from a "link_connection" or
  // "reload_connection" request; fields no key fills keep the value they
  // had. Any thread; no lock.
  static void prepare_connection_info(const PObject& request, ConnectionInfo& conn, ProxyInfo& proxy,
                                      TunnelInfo& tunnel);

 private:
  using Handler = void (LarkspanApp::*)(const PObject& request, PObject& reply);
  struct Command {
    const char* action;
    Handler handler;
  };
  static const Command kCommands[];

  static void run_thread(void* self);
  // The command thread's loop: takes one message at a time until "stop".
  void do_main_loop();
  // Finds and runs the handler of one command (exact, case-sensitive
  // match of "action"); an unknown action is logged and left with "ack"
  // alone.
  void handle_control(const PObject& request, PObject& reply);

  // Command handlers, in the order of the command table. A handler that
  // fails says so in `reply` ("error" and its own keys) and its log lines.
  void do_stop(const PObject& request, PObject& reply);
  void do_link(const PObject& request, PObject& reply);
  void do_unlink(const PObject& request, PObject& reply);
  void pause_session(const PObject& request, PObject& reply);
  void resume_session(const PObject& request, PObject& reply);
  void add_connection(const PObject& request, PObject& reply);
  void reload_connection(const PObject& request, PObject& reply);
  // Gives linked connection `conn.conn_id` new settings, its tasks and
  // its long poll held still meanwhile; an unknown connection leaves
  // "error" in `reply`.
  void apply_connection_reload(const ConnectionInfo& conn, const ProxyInfo& proxy, const TunnelInfo& tunnel,
                               PObject& reply);
  void remove_connection(const PObject& request, PObject& reply);
  void reload_session(const PObject& request, PObject& reply);
  void add_session(const PObject& request, PObject& reply);
  void remove_session(const PObject& request, PObject& reply);
  void get_status(const PObject& request, PObject& reply);
  void add_event(const PObject& request, PObject& reply);
  void remove_watch_session(const PObject& request, PObject& reply);
  void add_watch_session(const PObject& request, PObject& reply);
  void dump_event(const PObject& request, PObject& reply);

  // Backup tasks (session-commands.cpp). Creation: 0, or APP_ERR_FAILED at the first
  // failing step, leaving what was done before it in place.
  [[nodiscard]] int create_registry_entry(const PObject& info);
  [[nodiscard]] int create_session_environment(const ustring& local_path, const ustring& config_path,
                                               const ustring& working_dir, uint64_t sess_id);
  [[nodiscard]] int convert_server_filtered_to_file_status_db(Registry::Entry& entry);
  static bool is_dir(const ustring& path);
  void remove_one_session(uint64_t sess_id, PObject& reply);
  // Ends the task's upload run (its run marker), once its workers are
  // stopped and before its pools are emptied.
  static void end_upload_run(Registry::Entry entry);
  // Setting changes, each on a copy of the task's entry.
  void reload_filter(Registry::Entry& entry, PObject& reply);
  void force_update_conflict_policy(Registry::Entry& entry);
  void change_recursive(Registry::Entry& entry, bool value);
  void change_permission_mode(Registry::Entry& entry, PermissionMode mode);
  void change_sync_mode(Registry::Entry& entry, bool value);
  void change_sync_direction(Registry::Entry& entry, SyncDirection direction);
  void change_conflict_policy(Registry::Entry& entry, const ustring& policy);
  void change_rename_conflict(Registry::Entry& entry, bool value);
  void change_ignore_server_remove(Registry::Entry& entry, bool value);
  void change_ignore_local_remove(Registry::Entry& entry, bool value);
  void change_attribute_check_strength(Registry::Entry& entry, int value);
  void change_sync_temp_file(Registry::Entry& entry, bool value);
  // The server build of the task's connection; 0, with a warning, when the
  // connection is unknown.
  int64_t server_build_number(const Registry::Entry& entry);
  // --- Link, unlink and the environment (command thread) ---
  // 0, or APP_ERR_FAILED with the reason in the log: init_env stops at its first
  // failure and leaves what it opened for destroy_env.
  [[nodiscard]] int init_env();
  [[nodiscard]] int init_tasks();
  void start_all();
  [[nodiscard]] int stop_all();
  void destroy_tasks();
  void destroy_env();
  void print_settings();

  // True while the five tasks exist.
  bool is_linked() const { return task_count == kTaskCount; }
  // With the tasks: true. Without: sets "error" kNotLinkedError in
  // `reply`, logs the refused `action` and returns false.
  bool require_tasks(const char* action, PObject& reply);
  // The task at its position, null while unlinked.
  Detector* detector() const;
  DetectorVol* detector_vol() const;
  EventScheduler* scheduler() const;
  RecycleCleaner* recycle_cleaner() const;
  SnapShotWorker* snapshot_worker() const;

  // --- Status (command thread) ---
  void get_session_status(PObject& list);
  void get_current_connection_status(PObject& list);
  void get_worker_status(PObject& list);

  // --- Session processes (command thread; nothing while unlinked) ---
  // A task's file-event pool joins the worker executor (its sync process)
  // and its syncer pool the background executor (its background process).
  // Both joined: background first; both detached: sync first.
  void add_session_sync_process(uint64_t sess_id);
  void remove_session_sync_process(uint64_t sess_id);
  void add_session_background_process(uint64_t sess_id);
  void remove_session_background_process(uint64_t sess_id);
  // Both processes of every task of the connection that is not paused.
  void add_all_session_process(uint64_t conn_id);
  void remove_all_session_process(uint64_t conn_id);
  // Pauses the recycle-bin cleaner and returns once it has let go of its
  // copy of a task; resume_cleand lets it go on.
  void pause_cleand();
  void resume_cleand();

  // 1 from run() until "stop"; written by run() and the command thread,
  // read by both; release/acquire so that the stop's effects are seen by
  // whoever reads 0.
  std::atomic<int> app_running{0};

  // The engine's long-lived tasks, empty until "link", kTaskCount after
  // it, in position order; read and changed only on the command thread.
  std::vector<std::unique_ptr<Task>> task;
  unsigned task_count = 0;

  cat::ThreadConditionalMutex msg_lock;  // its condition: the queue received work
  std::deque<msg_t> msg_queue;           // guarded by msg_lock
  bool takes_commands = false;           // guarded by msg_lock

  platform::NativeThread msg_thread;  // started by run(), joined by kill()
};
