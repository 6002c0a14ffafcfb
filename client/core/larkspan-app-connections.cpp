// LarkspanApp: the connection commands and "get_status".
#include "client/core/connection-manager.h"
#include "client/core/error-report-gate.h"
#include "client/core/event-manager.h"
#include "client/core/event-scheduler.h"
#include "client/core/larkspan-app.h"
#include "client/core/long-poll-manager.h"
#include "client/core/registry.h"
#include "client/core/syncer-event-manager.h"
#include "client/core/worker-status.h"
#include "lib/connection-info.h"
#include "lib/log.h"

namespace {

constexpr const char* kLog = "client_debug";
constexpr const char* kInvalidParameters = "Invalid parameters";
constexpr const char* kConnectionNotAdded = "Failed to add connection.";
constexpr const char* kUnknownConnection = "Invalid connection.";

// The keys without which a connection cannot be linked or reloaded.
bool HasConnectionKeys(const PObject& request) {
  // Tests presence only: a key that is there with a zero or empty value passes. The other keys
  // read by prepare_connection_info are not required here.
  for (const char* key : {"connection_id", "server_ip", "server_port", "session"}) {
    if (!request.hasMember(key)) return false;
  }
  return true;
}

// A list of maps, or the key with a null value when it has no member.
void SetList(PObject& reply, const char* key, PObject list) {
  // Taking the slot first creates the key in either case, so a reader of the reply finds all three
  // lists by name even when one has nothing in it.
  PObject& slot = reply[key];
  if (list.isNull()) {
    slot = PObject();
  } else {
    slot = std::move(list);
  }
}

}  // namespace

// Spreads one flat request over the three structs that ConnectionManager takes. It reports no
// errors itself, so both callers run HasConnectionKeys before it.
void LarkspanApp::prepare_connection_info(const PObject& request, ConnectionInfo& conn, ProxyInfo& proxy,
                                          TunnelInfo& tunnel) {
  conn.conn_id = request["connection_id"].asUInt64();
  conn.server_name = request["server_name"].asString();
  // The number in the request is the enum's own value, so renumbering ConnectMethod would change
  // the meaning of requests.
  conn.c_mode = static_cast<AutoConnectResult::ConnectMethod>(request["connection_mode"].asInt32());
  conn.server_ip = request["server_ip"].asString();
  conn.server_port = request["server_port"].asInt32();
  conn.bh_id = request["bh_id"].asString();
  conn.protocol_version = request["protocol_version"].asInt32();
  // The one key with a default other than what the conversion yields: when absent it counts as
  // true, and only an explicit false turns it off.
  conn.find_connection = request.hasMember("find_connection") ? request["find_connection"].asBool() : true;
  conn.use_ssl = request["use_ssl"].asBool();
  conn.ssl_allow_untrust = request["ssl_allow_untrust"].asBool();
  conn.ssl_signature = request["ssl_signature"].asString();
  conn.ssl_certificate_sha256 = request["ssl_certificate_sha256"].asString();
  proxy.use_proxy = request["use_proxy"].asBool();
  proxy.use_sys_proxy = request["use_sys_proxy"].asBool();
  // Proxy and tunnel texts are held as plain strings, hence .str() here, whereas ConnectionInfo
  // takes the ustring directly. get_current_connection_status wraps the tunnel address in ustring
  // again on the way out.
  proxy.proxy_ip = request["proxy_ip"].asString().str();
  proxy.proxy_port = request["proxy_port"].asUInt16();
  proxy.user_name = request["proxy_username"].asString().str();
  proxy.password = request["proxy_password"].asString().str();
  proxy.domain = request["proxy_domain"].asString().str();
  proxy.host = request["proxy_host"].asString().str();
  tunnel.tunnel_ip = request["tunnel_ip"].asString().str();
  tunnel.tunnel_port = request["tunnel_port"].asUInt16();
  conn.session = request["session"].asString();
  conn.username = request["username"].asString();
  conn.computer_name = request["computer_name"].asString();
  // Read as 64 bits and kept in 32. The status reply gives build_number back under the same key,
  // "package_version".
  conn.version_info.build_number = static_cast<int32_t>(request["package_version"].asInt64());
  conn.version_info.major = request["package_major"].asInt32();
  conn.version_info.minor = request["package_minor"].asInt32();
}

// Ends in one of three ways: an identical link changes nothing, a known id with other settings
// goes through the reload, and an unknown id is added. Success is silent: the reply gets an
// "error" only when something failed, so callers must test for that key.
void LarkspanApp::add_connection(const PObject& request, PObject& reply) {
  if (!HasConnectionKeys(request)) {
    LK_LOG(Logger::L_ERR, kLog, "invalid parameters.\n");
    reply["error"] = kInvalidParameters;
    return;
  }
  ConnectionInfo conn;
  ProxyInfo proxy;
  TunnelInfo tunnel;
  prepare_connection_info(request, conn, proxy, tunnel);

  LK_LOG(Logger::L_INFO, kLog, "connection #%llu is added:\n", static_cast<unsigned long long>(conn.conn_id));
  LK_LOG(Logger::L_INFO, kLog, "server = %s, port = %u\n", conn.server_ip.c_str_utf8(),
         static_cast<unsigned>(conn.server_port));
  LK_LOG(Logger::L_INFO, kLog, "ssl = %u, allow untrust = %u\n", static_cast<unsigned>(conn.use_ssl),
         static_cast<unsigned>(conn.ssl_allow_untrust));
  // The proxy and tunnel lines are written only for modes that go through them. Session and proxy
  // password do not belong in these log lines.
  if (AutoConnectResult::IsProxyConnect(conn.c_mode)) {
    LK_LOG(Logger::L_INFO, kLog, "proxy: %s, port = %u\n", proxy.proxy_ip.c_str(),
           static_cast<unsigned>(proxy.proxy_port));
  }
  if (AutoConnectResult::IsTunnelConnect(conn.c_mode)) {
    LK_LOG(Logger::L_INFO, kLog, "tunnel: %s, port = %u\n", tunnel.tunnel_ip.c_str(),
           static_cast<unsigned>(tunnel.tunnel_port));
  }
  Connection linked;
  // A return of 0 means the id is known and linked has been filled in, so it may be read only
  // inside this branch.
  if (ConnectionManager::getInstance().get(conn.conn_id, linked) == 0) {
    // The GUI links its connections at every start, so the same link can
    // come twice: the engine already has what it asks for, and the
    // connection's transfers go on undisturbed.
    if (linked.getConnectionInfo() == conn && linked.getProxyInfo() == proxy && linked.getTunnelInfo() == tunnel) {
      LK_LOG(Logger::L_INFO, kLog, "connection #%llu is linked already with these settings\n",
             static_cast<unsigned long long>(conn.conn_id));
      // All three comparisons must hold to get here; a differing tunnel alone leads to the reload
      // below. The reply stays without "error", and what ErrorReportGate remembers is kept, since
      // nothing about the connection changed.
      return;
    }
    // New settings for a linked connection (a fresh session after the NAS
    // forgot the old one): they replace the old ones.
    LK_LOG(Logger::L_INFO, kLog, "connection #%llu is linked again with new settings\n",
           static_cast<unsigned long long>(conn.conn_id));
    // The reply is passed along because the reload can still fail, and then carries "Invalid
    // connection." rather than the text for a failed add.
    apply_connection_reload(conn, proxy, tunnel, reply);
    return;
  }
  if (ConnectionManager::getInstance().add(conn, proxy, tunnel) != 0) {
    LK_LOG(Logger::L_WARNING, kLog, "connection #%llu (%s:%d) is not added\n",
           static_cast<unsigned long long>(conn.conn_id), conn.server_ip.c_str_utf8(), conn.server_port);
    reply["error"] = kConnectionNotAdded;
    return;
  }
  // What an earlier connection of this id was last told no longer holds.
  ErrorReportGate::getInstance().ForgetConnection(conn.conn_id);
}

// Unlike add_connection, this does not compare the settings with the linked ones, so even an
// identical request interrupts the poll and restarts the tasks. Nor does it fall back to adding: a
// reload that ConnectionManager turns down is answered with an error.
void LarkspanApp::reload_connection(const PObject& request, PObject& reply) {
  if (!HasConnectionKeys(request)) {
    LK_LOG(Logger::L_ERR, kLog, "invalid parameters.\n");
    reply["error"] = kInvalidParameters;
    return;
  }
  // The connection's tasks are held still through the scheduler.
  if (!require_tasks("reload_connection", reply)) return;

  ConnectionInfo conn;
  ProxyInfo proxy;
  TunnelInfo tunnel;
  prepare_connection_info(request, conn, proxy, tunnel);
  LK_LOG(Logger::L_INFO, kLog, "connection #%llu is reloaded:\n", static_cast<unsigned long long>(conn.conn_id));
  apply_connection_reload(conn, proxy, tunnel, reply);
}

// Holds everything that uses the connection, swaps the settings, then lets it all go on. There
// must be no early return between the first step and the last two, or the connection would stay
// without tasks and with its poller paused. Both add_connection and reload_connection end up here.
void LarkspanApp::apply_connection_reload(const ConnectionInfo& conn, const ProxyInfo& proxy,
                                          const TunnelInfo& tunnel, PObject& reply) {
  const uint64_t conn_id = conn.conn_id;
  // The tasks go before the swap, so that they do not work on the connection while its settings
  // are replaced.
  remove_all_session_process(conn_id);
  // Pause comes before Interrupt: the other way round, a poll that was cut short could start again
  // on the old settings before the pause took hold.
  LongPollManager& polls = LongPollManager::GetInstance();
  (void)polls.Pause(conn_id);
  (void)polls.Interrupt(conn_id);

  LK_LOG(Logger::L_INFO, kLog, "server = %s:%u\n", conn.server_ip.c_str_utf8(), static_cast<unsigned>(conn.server_port));
  LK_LOG(Logger::L_INFO, kLog, "ssl = %u:%u\n", static_cast<unsigned>(conn.use_ssl),
         static_cast<unsigned>(conn.ssl_allow_untrust));
  LK_LOG(Logger::L_INFO, kLog, "use_proxy: '%d', proxy: %s, port = %u\n", static_cast<int>(proxy.use_proxy),
         proxy.proxy_ip.c_str(), static_cast<unsigned>(proxy.proxy_port));
  if (AutoConnectResult::IsTunnelConnect(conn.c_mode)) {
    LK_LOG(Logger::L_INFO, kLog, "tunnel: %s, port = %u\n", tunnel.tunnel_ip.c_str(),
           static_cast<unsigned>(tunnel.tunnel_port));
  }
  // A failure is only noted in the reply, and control carries on to the release steps below.
  if (ConnectionManager::getInstance().reload(conn, proxy, tunnel) != 0) {
    LK_LOG(Logger::L_WARNING, kLog, "connection #%llu (%s:%d) is not reloaded\n",
           static_cast<unsigned long long>(conn_id), conn.server_ip.c_str_utf8(), conn.server_port);
    reply["error"] = kUnknownConnection;
  }
  // A new session, route or server: the connection's next failure is
  // news to the GUI, whatever it was told before.
  ErrorReportGate::getInstance().ForgetConnection(conn_id);
  // Also after a failed reload: the tasks and the poller must not stay held.
  add_all_session_process(conn_id);
  (void)polls.Resume(conn_id);
}

// Id 0 stands for all connections, so it cannot serve as the id of a single one. The reply
// parameter is unnamed and unused: the caller is not told whether the id was known.
void LarkspanApp::remove_connection(const PObject& request, PObject&) {
  const uint64_t conn_id = request["connection_id"].asUInt64();
  if (conn_id != 0) {
    (void)LongPollManager::GetInstance().Remove(conn_id, 0);
    // The long poll is removed before the connection it runs on, and the branch for id 0 keeps the
    // same order.
    ConnectionManager::getInstance().remove(conn_id);
    ErrorReportGate::getInstance().ForgetConnection(conn_id);
  } else {
    (void)LongPollManager::GetInstance().RemoveAll();
    ConnectionManager::getInstance().clear();
  }
  // Shows #0 when all connections were cleared.
  LK_LOG(Logger::L_INFO, kLog, "connection #%llu is removed\n", static_cast<unsigned long long>(conn_id));
}

// Builds three independent lists in one reply. As they are gathered one after the other, they are
// not a single snapshot: a session may name a connection that was removed before "connection_list"
// was collected.
void LarkspanApp::get_status(const PObject&, PObject& reply) {
  // Each source is copied under its own lock, one after the other.
  PObject sessions;
  // The helper appends to a null object, which becomes an array at the first asArray() call. With
  // no sessions it stays null, and SetList passes that on as a null value. The other two lists
  // work the same way.
  get_session_status(sessions);
  SetList(reply, "session_list", std::move(sessions));
  PObject connections;
  get_current_connection_status(connections);
  SetList(reply, "connection_list", std::move(connections));
  PObject workers;
  get_worker_status(workers);
  SetList(reply, "worker_list", std::move(workers));
}

void LarkspanApp::get_session_status(PObject& list) {
  std::vector<Registry::Entry> entries;
  Registry::getInstance().GetAll(entries);
  for (const Registry::Entry& entry : entries) {
    const int32_t syncing = EventManager::getInstance().GetSyncingPathCount(entry.sess_id);
    // A count that went below zero is a miscount, not work done twice.
    const uint32_t unfinished = syncing > 0 ? static_cast<uint32_t>(syncing) : 0;
    PObject item;
    item["connection_id"] = entry.conn_id;
    item["session_id"] = entry.sess_id;
    item["unfinished_files"] = unfinished;
    // Up to date only once the start's first scan and the work it led to
    // are over: before it, nothing may have been compared yet.
    const bool busy = unfinished > 0 || !SyncerEventManager::GetInstance()->HasStarted(entry.sess_id);
    // Pause wins over everything else, yet "unfinished_files" still holds the real count: a paused
    // session with 3 files left reports "pause" and 3. A running session with 0 files that has not
    // finished its start reports "syncing".
    item["status"] = entry.pause ? "pause" : (busy ? "syncing" : "uptodate");
    list.asArray().push_back(std::move(item));
  }
}

void LarkspanApp::get_current_connection_status(PObject& list) {
  std::vector<Connection> connections;
  (void)ConnectionManager::getInstance().get(connections);
  for (const Connection& conn : connections) {
    const ConnectionInfo& route = conn.getCurrentConnectionInfo();
    const TunnelInfo& tunnel = conn.getCurrentTunnelInfo();
    PObject item;
    // The id comes from the linked settings, the ones add_connection compares with a request.
    // Mode, address and versions below come from the current route, so they describe the
    // connection as it is in use and need not equal what was asked for.
    item["connection_id"] = conn.getConnectionInfo().conn_id;
    item["status"] = conn.isConnected2() ? "connected" : "disconnected";
    item["connection_mode"] = static_cast<int32_t>(route.c_mode);
    item["server_ip"] = route.server_ip;
    item["server_port"] = route.server_port;
    item["tunnel_ip"] = ustring(tunnel.tunnel_ip);
    item["tunnel_port"] = static_cast<int32_t>(tunnel.tunnel_port);
    item["bh_id"] = route.bh_id;
    item["package_major"] = route.version_info.major;
    item["package_minor"] = route.version_info.minor;
    item["package_version"] = route.version_info.build_number;
    item["protocol_version"] = route.protocol_version;
    list.asArray().push_back(std::move(item));
  }
}

// Without a scheduler the list stays null, so get_status can still answer with sessions and
// connections before the tasks exist.
void LarkspanApp::get_worker_status(PObject& list) {
  EventScheduler* s = scheduler();
  if (s == nullptr) return;
  for (const cat::SharedPointer<WorkerStatus>& status : s->GetWorkingStatus()) {
    // Empty pointers and idle workers are skipped, so a position in the list says nothing about
    // which worker it is, and the length is the number of busy ones.
    if (!status || status->GetWorkingType() == W_TYPE_NONE) continue;
    PObject item;
    item["session_id"] = status->GetSessionId();
    item["path"] = status->GetPath();
    // Only uploads are told apart: each other type that is not W_TYPE_NONE shows as "downloading".
    // A new working type would need its own case here.
    item["status"] = status->GetWorkingType() == W_TYPE_UPLOAD ? "uploading" : "downloading";
    // A byte count, not a percentage: 512 of 2048 bytes is sent as those two numbers, and the
    // receiver works out the share.
    item["progress"] = status->GetSentBytes();
    item["total_size"] = status->GetTotalSize();
    list.asArray().push_back(std::move(item));
  }
}
