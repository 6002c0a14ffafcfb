// Parallel tests of candidate routes to one server.
//
//   AutoConnectWorker     one test on a thread of its own, with a priority
//                         (lower = preferred), a stop flag and its route
//   AutoConnectManager    runs its workers at once and takes the best
//                         route that is certain: a success counts only
//                         once every worker of a strictly better priority
//                         has stopped
//   TestConnectionWorker  tests one address and port (direct, through a
//                         proxy or through a relay tunnel) with the
//                         server's connection test
//   HolePunchingWorker    asks the connection relay program on loopback
//                         for a punched hole and tests its local port
//
// Threading: the manager is used by one thread; each worker's task runs
// on its own thread and shares only its running state and result (under
// the worker's mutex) and its stop flag (written by the manager's thread,
// polled by the task's I/O).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/connection-info.h"

class AutoConnectManager;

class AutoConnectWorker {
 public:
  AutoConnectWorker() = default;
  virtual ~AutoConnectWorker() = default;
  AutoConnectWorker(const AutoConnectWorker&) = delete;
  AutoConnectWorker& operator=(const AutoConnectWorker&) = delete;

  // The test itself; the base version tests nothing.
  virtual void DoTask() {}

  void Stop() { __atomic_store_n(&m_abort_flag, 1, __ATOMIC_RELEASE); }
  bool IsStopped() const { return __atomic_load_n(&m_abort_flag, __ATOMIC_ACQUIRE) != 0; }
  void SetPriority(int priority) { m_priority = priority; }
  int GetPriority() const { return m_priority; }
  // Records the route (copied under the mutex) and wakes the manager.
  void SetSuccess(const AutoConnectResult& result);
  bool IsRunning();
  bool IsSuccess();
  AutoConnectResult GetResult();

 protected:
  int m_abort_flag = 0;   // 1: stop; handed to the task's channels

 private:
  friend class AutoConnectManager;

  std::thread m_tid;
  bool m_started = false;              // the thread was created
  std::mutex m_mutex;
  std::condition_variable m_cond;      // the thread has begun
  bool m_is_running = false;           // guarded by m_mutex
  bool m_has_begun = false;            // guarded by m_mutex
  AutoConnectResult m_result;          // guarded by m_mutex
  int m_priority = 0;
  AutoConnectManager* m_manager = nullptr;
};

class AutoConnectManager {
 public:
  AutoConnectManager() = default;
  ~AutoConnectManager();
  AutoConnectManager(const AutoConnectManager&) = delete;
  AutoConnectManager& operator=(const AutoConnectManager&) = delete;

  // Borrowed; polled while waiting. Null: never abort.
  void SetAborter(Aborter* aborter) { m_aborter = aborter; }
  // Takes ownership of `worker`.
  void AddTest(AutoConnectWorker* worker);
  int AddTask(AutoConnectWorker* worker) {
    AddTest(worker);
    return 0;
  }

  // Runs every worker and waits until the best answer is certain (or the
  // aborter fires), stops and joins the rest. 0 with the winner in
  // `result`, or -1 (no worker, no success). Workers are deleted; the
  // list is empty afterwards. Waits at most one second past the moment
  // the answer is certain (the aborter is polled at that rate).
  [[nodiscard]] int TestConnection(AutoConnectResult& result);

  // The steps of TestConnection.
  void Run();
  bool IsTestCompleted();
  void StopRunningTasks();
  void Join();
  void Cleanup(AutoConnectResult& result);

  static void TaskFunction(AutoConnectWorker* worker);
  static bool CompareTasks(const AutoConnectWorker* a, const AutoConnectWorker* b) {
    return a->m_priority < b->m_priority;
  }

  // Called by workers when their state changes.
  void Notify();

 private:
  std::vector<AutoConnectWorker*> m_task_list;   // owned
  Aborter* m_aborter = nullptr;                  // borrowed

  std::mutex m_wake_mutex;
  std::condition_variable m_wake;                // a worker changed state
  uint64_t m_wake_count = 0;                     // guarded by m_wake_mutex
};

// Tests one address and port with the server's connection test.
class TestConnectionWorker : public AutoConnectWorker {
 public:
  // `proxy` and `tunnel` (may be null) are copied.
  TestConnectionWorker(const std::string& ip, unsigned port, const std::string& target_server_id,
                       const ProxyInfo* proxy, const TunnelInfo* tunnel, AutoConnectResult::ConnectMethod method);
  void DoTask() override;

  // Borrowed, outlives the test: counts the tests whose peer answered in
  // another protocol (ERROR_PROTOCOL_FOREIGN_PEER). Null: none counted.
  void SetForeignAnswerCounter(std::atomic<int>* counter) { m_foreign_answers = counter; }

  const std::string& ip() const { return m_ip; }
  unsigned port() const { return m_port; }
  AutoConnectResult::ConnectMethod method() const { return m_method; }
  const ProxyInfo* proxy() const { return m_proxy_info.get(); }
  const TunnelInfo* tunnel() const { return m_tunnel_info.get(); }

 private:
  std::string m_ip;
  unsigned m_port;
  std::string m_target_server_id;   // empty: any server
  AutoConnectResult::ConnectMethod m_method;
  std::unique_ptr<ProxyInfo> m_proxy_info;    // null: direct
  std::unique_ptr<TunnelInfo> m_tunnel_info;  // null: no tunnel
  std::atomic<int>* m_foreign_answers = nullptr;  // borrowed; may be null
};

// Result codes and connection states of the connection relay program.
namespace PunchDaemon {
enum ErrorCode {
  ERR_SUCCESS = 0,
  ERR_MALFORMATED = -1,
  ERR_CONNECTION_EXISTS = -2,
  ERR_CONNECTION_NOT_FOUND = -3,
  ERR_GENERAL = -4,
  ERR_UNKNOWN = -5,
};
enum StatusCode {
  SC_Disconnected = 0,
  SC_WaitToPunch = 1,
  SC_Punching = 2,
  SC_Punched = 3,
  SC_PunchFailed = 4,
};
}  // namespace PunchDaemon

// Asks the connection relay program (control port on 127.0.0.1) for a
// punched hole to a server and tests the local port it offers.
class HolePunchingWorker : public AutoConnectWorker {
 public:
  HolePunchingWorker(const std::string& server_id, const std::string& bh_external_ip, uint16_t udp_punch_port,
                     int punchd_port, AutoConnectResult::ConnectMethod method);
  void DoTask() override;

  // One loopback request each: the reply's "ret", or ERR_GENERAL when the
  // program cannot be reached or the reply cannot be read or lacks "ret".
  PunchDaemon::ErrorCode Connect();
  PunchDaemon::ErrorCode GetStatus(PunchDaemon::StatusCode& status, unsigned& port);
  PunchDaemon::ErrorCode Disconnect();
  // Status request, and once punched a test of the local port.
  bool CheckPunched();
  bool TestConnection(unsigned port);

  static constexpr int kPolls = 10;
  static constexpr int kPollIntervalMs = 1000;

 private:
  std::string m_server_id;
  std::string m_bh_external_ip;
  uint16_t m_udp_punch_port;
  [[maybe_unused]] AutoConnectResult::ConnectMethod m_method;
  int m_punchd_port;
};

// Splits "name[:port]" at its last colon. 0, or -1 when the port text
// holds anything but digits (`name` is set either way). An empty port
// text and a missing colon leave `port` alone.
[[nodiscard]] int GetNameAndPort(const std::string& input, std::string& name, unsigned& port);

// The server's connection test on one route (direct, proxy, tunnel or
// both), made with the protocol client's TestConnection. 0 with the three
// facts, or -1 with `*error_code` (a `Larkspan::Error`) and `*error_message`.
// `abort_flag` (may be null) aborts every wait when non-zero.
[[nodiscard]] int TestServerConnection(const std::string& ip, unsigned port, const ProxyInfo* proxy,
                                       const TunnelInfo* tunnel, int* abort_flag, unsigned& proto_version,
                                       std::string& database_id, std::string& server_id, int* error_code,
                                       std::string* error_message);
