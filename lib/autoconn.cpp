// Parallel route tests: workers, their manager, the connection-test and
// hole-punching workers.
#include "lib/autoconn.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "lib/channel/channel.h"
#include "lib/ipc.h"
#include "lib/log.h"
#include "lib/platform/shared-memory.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/object.h"
#include "lib/protocol/proto-client.h"
#include "lib/protocol/proto-common.h"
#include "lib/protocol/proto-ui/larkspan.h"

namespace {

const char kLog[] = "autoconn_debug";

}  // namespace

// ---- AutoConnectWorker ------------------------------------------------------

void AutoConnectWorker::SetSuccess(const AutoConnectResult& result) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = result;
  }
  if (m_manager != nullptr) m_manager->Notify();
}

bool AutoConnectWorker::IsRunning() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_is_running;
}

bool AutoConnectWorker::IsSuccess() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_result.ip.empty();
}

AutoConnectResult AutoConnectWorker::GetResult() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_result;
}

// ---- AutoConnectManager -----------------------------------------------------

AutoConnectManager::~AutoConnectManager() {
  // A manager torn down mid-test still stops and joins its threads before
  // the workers they run on go away.
  StopRunningTasks();
  Join();
  for (AutoConnectWorker* w : m_task_list) delete w;
}

void AutoConnectManager::AddTest(AutoConnectWorker* worker) {
  worker->m_manager = this;
  m_task_list.push_back(worker);
}

void AutoConnectManager::Notify() {
  {
    std::lock_guard<std::mutex> lock(m_wake_mutex);
    ++m_wake_count;
  }
  m_wake.notify_all();
}

int AutoConnectManager::TestConnection(AutoConnectResult& result) {
  if (m_task_list.empty()) return -1;
  std::stable_sort(m_task_list.begin(), m_task_list.end(), CompareTasks);
  Run();
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard<std::mutex> lock(m_wake_mutex);
      seen = m_wake_count;
    }
    if (IsTestCompleted()) break;
    if (m_aborter != nullptr && m_aborter->ShouldAbort()) break;
    // Wakes as soon as a worker changes state; the aborter is polled at
    // least once a second.
    std::unique_lock<std::mutex> lock(m_wake_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(1000), [&] { return m_wake_count != seen; });
  }
  StopRunningTasks();
  Join();
  Cleanup(result);
  return result.ip.empty() ? -1 : 0;
}

void AutoConnectManager::Run() {
  for (AutoConnectWorker* w : m_task_list) {
    std::unique_lock<std::mutex> lock(w->m_mutex);
    try {
      w->m_tid = std::thread(&AutoConnectManager::TaskFunction, w);
    } catch (const std::system_error&) {
      continue;  // neither running nor successful
    }
    w->m_started = true;
    LK_LOG(Logger::L_DEBUG, kLog, "waiting thread creation\n");
    w->m_cond.wait(lock, [w] { return w->m_has_begun; });
  }
  LK_LOG(Logger::L_DEBUG, kLog, "all threads are running\n");
}

void AutoConnectManager::TaskFunction(AutoConnectWorker* worker) {
  {
    std::lock_guard<std::mutex> lock(worker->m_mutex);
    worker->m_is_running = true;
    worker->m_has_begun = true;
  }
  worker->m_cond.notify_all();
  worker->DoTask();
  {
    std::lock_guard<std::mutex> lock(worker->m_mutex);
    worker->m_is_running = false;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "thread %p (%lu) exit\n", static_cast<void*>(worker),
         static_cast<unsigned long>(std::hash<std::thread::id>()(std::this_thread::get_id())));
  if (worker->m_manager != nullptr) worker->m_manager->Notify();
}

bool AutoConnectManager::IsTestCompleted() {
  if (m_task_list.empty()) {
    LK_LOG(Logger::L_DEBUG, kLog, "all threads are stopped, test complete\n");
    return true;
  }
  bool running_seen = false;
  for (size_t i = 0; i < m_task_list.size(); ++i) {
    AutoConnectWorker* w = m_task_list[i];
    if (w->IsSuccess()) {
      LK_LOG(Logger::L_DEBUG, kLog, "higher priority thread is successfully stopped, test complete\n");
      return true;
    }
    if (w->IsRunning()) {
      running_seen = true;
    } else {
      LK_LOG(Logger::L_DEBUG, kLog, "higher priority thread is stopped by not succeeded\n");
    }
    if (i + 1 == m_task_list.size()) {
      if (running_seen) {
        LK_LOG(Logger::L_DEBUG, kLog, "lowest priority thread is still running, not yet complete\n");
        return false;
      }
      LK_LOG(Logger::L_DEBUG, kLog, "all threads are stopped, test complete\n");
      return true;
    }
    if (running_seen && m_task_list[i + 1]->m_priority != w->m_priority) {
      LK_LOG(Logger::L_DEBUG, kLog, "higher priority thread is still running, not yet complete\n");
      return false;
    }
  }
  return true;
}

void AutoConnectManager::StopRunningTasks() {
  for (AutoConnectWorker* w : m_task_list) w->Stop();
}

void AutoConnectManager::Join() {
  for (AutoConnectWorker* w : m_task_list) {
    if (!w->m_started || !w->m_tid.joinable()) continue;
    LK_LOG(Logger::L_DEBUG, kLog, "join thread %p (%zu)\n", static_cast<void*>(w),
           std::hash<std::thread::id>()(w->m_tid.get_id()));
    w->m_tid.join();
  }
}

void AutoConnectManager::Cleanup(AutoConnectResult& result) {
  for (AutoConnectWorker* w : m_task_list) {
    if (result.ip.empty() && w->IsSuccess()) result = w->GetResult();
    delete w;
  }
  m_task_list.clear();
}

// ---- The server's connection test ------------------------------------------

int TestServerConnection(const std::string& ip, unsigned port, const ProxyInfo* proxy, const TunnelInfo* tunnel,
                         int* abort_flag, unsigned& proto_version, std::string& database_id,
                         std::string& server_id, int* error_code, std::string* error_message) {
  Larkspan client;
  client.SetServer(ip, port);
  if (proxy != nullptr) client.SetProxy(*proxy);
  if (tunnel != nullptr) client.SetTunnel(*tunnel);
  client.SetAbortFlag(abort_flag);
  if (client.TestConnection(proto_version, database_id, server_id) != 0) {
    *error_code = static_cast<int>(client.GetLastError());
    *error_message = client.GetLastErrorMessage();
    return -1;
  }
  *error_code = 0;
  error_message->clear();
  return 0;
}

// ---- TestConnectionWorker ---------------------------------------------------

TestConnectionWorker::TestConnectionWorker(const std::string& ip, unsigned port, const std::string& target_server_id,
                                           const ProxyInfo* proxy, const TunnelInfo* tunnel,
                                           AutoConnectResult::ConnectMethod method)
    : m_ip(ip), m_port(port), m_target_server_id(target_server_id), m_method(method) {
  if (proxy != nullptr) m_proxy_info = std::make_unique<ProxyInfo>(*proxy);
  if (tunnel != nullptr) m_tunnel_info = std::make_unique<TunnelInfo>(*tunnel);
}

void TestConnectionWorker::DoTask() {
  LK_LOG(Logger::L_DEBUG, kLog, "test connection to %s port:%u\n", m_ip.c_str(), m_port);
  const ProxyInfo* proxy = nullptr;
  const TunnelInfo* tunnel = nullptr;
  if (m_proxy_info && m_proxy_info->use_proxy && !m_proxy_info->proxy_ip.empty()) {
    LK_LOG(Logger::L_DEBUG, kLog, "through proxy: %s@%s port:%u\n", m_proxy_info->user_name.c_str(),
           m_proxy_info->proxy_ip.c_str(), static_cast<unsigned>(m_proxy_info->proxy_port));
    proxy = m_proxy_info.get();
  }
  if (m_tunnel_info && m_tunnel_info->use_tunnel) {
    LK_LOG(Logger::L_DEBUG, kLog, "through tunnel at %s port:%u\n", m_tunnel_info->tunnel_ip.c_str(),
           static_cast<unsigned>(m_tunnel_info->tunnel_port));
    tunnel = m_tunnel_info.get();
  }
  unsigned version = 0;
  std::string database_id, server_id, message;
  int code = 0;
  if (TestServerConnection(m_ip, m_port, proxy, tunnel, &m_abort_flag, version, database_id, server_id, &code,
                           &message) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "TestConnect: error code %d, error message: '%s'\n", code, message.c_str());
    if (code == Larkspan::ERROR_PROTOCOL_FOREIGN_PEER && m_foreign_answers != nullptr) m_foreign_answers->fetch_add(1);
    return;
  }
  if (!m_target_server_id.empty() && m_target_server_id != server_id) {
    LK_LOG(Logger::L_ERR, kLog, "TestConnect: connect to a different server: '%s' != '%s'\n",
           m_target_server_id.c_str(), server_id.c_str());
    return;
  }
  AutoConnectResult route;
  route.ip = m_ip;
  route.port = m_port;
  route.method = m_method;
  route.proto_version = version;
  route.database_id = database_id;
  route.server_id = server_id;
  LK_LOG(Logger::L_DEBUG, kLog, "test connection to %s via port %u is successful\n", m_ip.c_str(), m_port);
  SetSuccess(route);
}

// ---- HolePunchingWorker -----------------------------------------------------

HolePunchingWorker::HolePunchingWorker(const std::string& server_id, const std::string& bh_external_ip,
                                       uint16_t udp_punch_port, int punchd_port,
                                       AutoConnectResult::ConnectMethod method)
    : m_server_id(server_id),
      m_bh_external_ip(bh_external_ip),
      m_udp_punch_port(udp_punch_port),
      m_method(method),
      m_punchd_port(punchd_port) {}

namespace {

// One loopback exchange with the relay program: a fresh connection, one
// request, one reply.
PunchDaemon::ErrorCode PunchdExchange(int port, const PObject& request, PObject& reply, bool is_connect) {
  IPCSender sender;
  if (port <= 0 || port > 65535 || sender.connectToUser(port, platform::CurrentUserId()) != 0) {
    if (is_connect) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to connect to punchd via port '%d'\n", port);
    } else {
      LK_LOG(Logger::L_ERR, kLog, "Failed to connect to punchd via port %d\n", port);
    }
    return PunchDaemon::ERR_GENERAL;
  }
  const ustring text = request.toString();
  LK_LOG(Logger::L_DEBUG, kLog, "Sending '%s'\n", text.c_str_utf8());
  if (sender.send(request) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to send message to punchd '%s' via port %d\n", text.c_str_utf8(), port);
    return PunchDaemon::ERR_GENERAL;
  }
  if (sender.recv(reply) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to receive message from punchd '%s'\n", text.c_str_utf8());
    return PunchDaemon::ERR_GENERAL;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "Received '%s'\n", reply.toString().c_str_utf8());
  if (!reply.isMap() || !reply.hasMember("ret")) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to parse received message: missing field 'ret'\n");
    return PunchDaemon::ERR_GENERAL;
  }
  return static_cast<PunchDaemon::ErrorCode>(reply["ret"].asInt32());
}

}  // namespace

PunchDaemon::ErrorCode HolePunchingWorker::Connect() {
  PObject request;
  request["action"] = "Connect";
  request["serverId"] = ustring(m_server_id);
  request["bhExternalIp"] = ustring(m_bh_external_ip);
  request["udpPunchPort"] = static_cast<uint32_t>(m_udp_punch_port);
  PObject reply;
  return PunchdExchange(m_punchd_port, request, reply, true);
}

PunchDaemon::ErrorCode HolePunchingWorker::GetStatus(PunchDaemon::StatusCode& status, unsigned& port) {
  PObject request;
  request["action"] = "GetStatus";
  request["server_id"] = ustring(m_server_id);
  PObject reply;
  const PunchDaemon::ErrorCode rc = PunchdExchange(m_punchd_port, request, reply, false);
  if (reply.isMap() && reply.hasMember("ret")) {
    if (reply.hasMember("status_code")) status = static_cast<PunchDaemon::StatusCode>(reply["status_code"].asInt32());
    if (reply.hasMember("port")) port = reply["port"].asUInt32();
  }
  return rc;
}

PunchDaemon::ErrorCode HolePunchingWorker::Disconnect() {
  PObject request;
  request["action"] = "Disconnect";
  request["server_id"] = ustring(m_server_id);
  PObject reply;
  return PunchdExchange(m_punchd_port, request, reply, false);
}

bool HolePunchingWorker::CheckPunched() {
  PunchDaemon::StatusCode status = PunchDaemon::SC_Disconnected;
  unsigned port = 0;
  if (GetStatus(status, port) != PunchDaemon::ERR_SUCCESS) return false;
  LK_LOG(Logger::L_DEBUG, kLog, "Punchd response with status [%d]\n", static_cast<int>(status));
  if (!IsStopped() && status == PunchDaemon::SC_Punched) return TestConnection(port);
  return false;
}

bool HolePunchingWorker::TestConnection(unsigned port) {
  static const char kLoopback[] = "127.0.0.1";
  LK_LOG(Logger::L_DEBUG, kLog, "test connection to %s:%u\n", kLoopback, port);
  unsigned version = 0;
  std::string database_id, server_id, message;
  int code = 0;
  if (TestServerConnection(kLoopback, port, nullptr, nullptr, &m_abort_flag, version, database_id, server_id, &code,
                           &message) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "TestConnection: error code %d, error message: '%s'\n", code, message.c_str());
    return false;
  }
  if (!m_server_id.empty() && m_server_id != server_id) {
    LK_LOG(Logger::L_ERR, kLog, "HolePunch TestConnect: connect to a different server: '%s' != '%s'\n",
           m_server_id.c_str(), server_id.c_str());
    return false;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "test connection to %s:%u is successful\n", kLoopback, port);
  AutoConnectResult route;
  route.ip = kLoopback;
  route.port = port;
  route.method = AutoConnectResult::METHOD_WAYCAST_HOLE;
  route.proto_version = version;
  route.database_id = database_id;
  route.server_id = server_id;
  SetSuccess(route);
  return true;
}

void HolePunchingWorker::DoTask() {
  PunchDaemon::ErrorCode rc = Connect();
  if (rc == PunchDaemon::ERR_CONNECTION_EXISTS) {
    LK_LOG(Logger::L_DEBUG, kLog, "Connection exists in punch daemon, checking if it is good to use...\n");
    if (CheckPunched()) {
      LK_LOG(Logger::L_INFO, kLog, "Old punched connection is working; use it.\n");
      return;
    }
    if (IsStopped()) return;
    LK_LOG(Logger::L_INFO, kLog, "Old hole punch connection seems to be broken, reconnect a new one...\n");
    if (Disconnect() != PunchDaemon::ERR_SUCCESS || IsStopped()) return;
    if (Connect() != PunchDaemon::ERR_SUCCESS || IsStopped()) return;
  } else if (rc != PunchDaemon::ERR_SUCCESS) {
    return;
  }
  for (int poll = 0; poll < kPolls; ++poll) {
    if (CheckPunched()) return;
    if (IsStopped()) {
      LK_LOG(Logger::L_INFO, kLog, "HolePunchingWorker aborted by abort flag\n");
      return;
    }
    // The pause between polls ends early when the manager stops us.
    for (int waited = 0; waited < kPollIntervalMs && !IsStopped(); waited += 50)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  LK_LOG(Logger::L_ERR, kLog, "Failed to punch hole (timed out)\n");
}

int GetNameAndPort(const std::string& input, std::string& name, unsigned& port) {
  const size_t colon = input.rfind(':');
  if (colon == std::string::npos) {
    name = input;
    return 0;
  }
  name = input.substr(0, colon);
  const std::string port_text = input.substr(colon + 1);
  if (port_text.find_first_not_of("0123456789") != std::string::npos) {
    LK_LOG(Logger::L_ERR, kLog, "invalid port: %s\n", port_text.c_str());
    return -1;
  }
  if (!port_text.empty()) port = static_cast<unsigned>(std::strtoul(port_text.c_str(), nullptr, 10));
  return 0;
}
