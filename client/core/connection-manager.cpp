#include "client/core/connection-manager.h"

#include "lib/flag-aborter.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/proto-ui/larkspan.h"

namespace {

constexpr const char* kLog = "connection_debug";
constexpr uint32_t kServerQueryTimeoutSeconds = 60;

const char* YesNo(bool b) { return b ? "Yes" : "No"; }

// The protocol client of a route: its address, proxy and tunnel by the
// route's connect method, and the abort flag.
void SetRoute(Larkspan& client, const ConnectionInfo& route, const ProxyInfo& proxy, const TunnelInfo& tunnel,
              const int* abort_flag) {
  client.SetServer(route.server_ip.str(), static_cast<uint32_t>(route.server_port));
  if (AutoConnectResult::IsProxyConnect(route.c_mode)) client.SetProxy(proxy);
  if (AutoConnectResult::IsTunnelConnect(route.c_mode)) client.SetTunnel(tunnel);
  client.SetTimeout(kServerQueryTimeoutSeconds);
  // The channels only read the flag.
  client.SetAbortFlag(const_cast<int*>(abort_flag));
}

}  // namespace

ConnectionManager& ConnectionManager::getInstance() {
  static ConnectionManager instance;
  return instance;
}

ConnectionManager::ConnectionManager() = default;
ConnectionManager::~ConnectionManager() = default;

void ConnectionManager::SetPunchdPortSource(std::function<int()> source) {
  std::lock_guard<std::mutex> guard(source_lock);
  punchd_port_source = std::move(source);
}

int ConnectionManager::PunchdPort() {
  std::function<int()> source;
  {
    std::lock_guard<std::mutex> guard(source_lock);
    source = punchd_port_source;
  }
  return source ? source() : -1;
}

int ConnectionManager::add(const ConnectionInfo& conn, const ProxyInfo& proxy, const TunnelInfo& tunnel) {
  std::lock_guard<std::mutex> guard(lock);
  if (index.count(conn.conn_id) != 0) return kRefused;
  index.emplace(conn.conn_id, shared_pointer<Connection>(new Connection(conn, proxy, tunnel)));
  return 0;
}

Connection* ConnectionManager::ChangeLocked(uint64_t id, std::optional<uint32_t> changeId, const char* what) {
  auto it = index.find(id);
  if (it == index.end()) return nullptr;
  Connection* stored = it->second.get();
  if (changeId.has_value() && *changeId != stored->change_id) {
    Logger::LogMsg(Logger::L_INFO, kLog, "[INFO] connection(%d): %s() is rejected since changeId is not matched\n",
                   __LINE__, what);
    return nullptr;
  }
  stored->change_id = changeId.value_or(stored->change_id) + 1;
  return stored;
}

int ConnectionManager::reload(const ConnectionInfo& conn, const ProxyInfo& proxy, const TunnelInfo& tunnel,
                              std::optional<uint32_t> changeId) {
  std::lock_guard<std::mutex> guard(lock);
  Connection* stored = ChangeLocked(conn.conn_id, changeId, "reload");
  if (stored == nullptr) return kRefused;
  stored->conn_info = conn;
  stored->proxy_info = proxy;
  stored->tunnel_info = tunnel;
  stored->current_conn_info.clear();
  stored->current_proxy_info.clear();
  stored->current_tunnel_info.clear();
  // Waits, under the manager's lock, for every slot in use: holders give
  // their slots back before they call the manager.
  if (Connection::ChannelPool* pool = stored->getPool()) pool->reset(pool->Capacity());
  return 0;
}

int ConnectionManager::updateCurrentConnectionInfo(uint64_t connId, const ConnectionInfo& newConnInfo,
                                                   const ProxyInfo& newProxyInfo, const TunnelInfo& newTunnelInfo,
                                                   std::optional<uint32_t> changeId) {
  std::lock_guard<std::mutex> guard(lock);
  Connection* stored = ChangeLocked(connId, changeId, "updateCurrentConnectionInfo");
  if (stored == nullptr) return kRefused;
  stored->current_conn_info = newConnInfo;
  stored->current_proxy_info = newProxyInfo;
  stored->current_tunnel_info = newTunnelInfo;
  if (Connection::ChannelPool* pool = stored->getPool()) (void)pool->disconnectAll();
  return 0;
}

int ConnectionManager::get(uint64_t id, Connection& conn) {
  std::lock_guard<std::mutex> guard(lock);
  auto it = index.find(id);
  if (it == index.end()) return kRefused;
  conn = *it->second;
  return 0;
}

int ConnectionManager::get(std::vector<Connection>& conns) {
  std::lock_guard<std::mutex> guard(lock);
  conns.clear();
  for (const auto& [id, conn] : index) conns.push_back(*conn);
  return 0;
}

void ConnectionManager::remove(uint64_t id) {
  // The last copy of a connection may be the stored one: its pool's
  // destructor waits for slots in use, so it runs after the lock is let go.
  shared_pointer<Connection> dropped;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = index.find(id);
    if (it == index.end()) return;
    dropped = it->second;
    index.erase(it);
  }
}

void ConnectionManager::clear() {
  std::map<uint64_t, shared_pointer<Connection>> dropped;
  {
    std::lock_guard<std::mutex> guard(lock);
    dropped.swap(index);
  }
}

int ConnectionManager::findConnection(Connection& conn, ConnectionInfo& new_conn_info, ProxyInfo& new_proxy_info,
                                      TunnelInfo& new_tunnel_info, const int* abort_flag, bool force) {
  const uint32_t change_id = conn.getChangeId();
  const ConnectionInfo& configured = conn.getConnectionInfo();
  ConnectionInfo found_conn;
  ProxyInfo found_proxy;
  TunnelInfo found_tunnel;
  const int rc = configured.find_connection
                     ? findConnectionInternal(conn, found_conn, found_proxy, found_tunnel, force, abort_flag)
                     : testConnection(conn, found_conn, found_proxy, found_tunnel, abort_flag);
  if (rc < 0) return rc;

  Larkspan client;
  SetRoute(client, found_conn, found_proxy, found_tunnel, abort_flag);
  // The same certificate rule as the connection's own requests.
  bool allow_untrust = false;
  ustring hostname;
  found_conn.GetSSLVerifyInfo(allow_untrust, hostname);
  client.SetSSL(configured.use_ssl, !allow_untrust, allow_untrust ? std::string() : hostname.str(),
                configured.ssl_signature.str(), configured.ssl_certificate_sha256.str());

  found_conn.version_info.clear();
  Larkspan::ServerInfo server_info;
  if (client.QueryServer(server_info) != 0) {
    Logger::LogMsg(Logger::L_ERR, kLog,
                   "[ERROR] connection(%d): Successfully to find connection, but failed to query server info.\n",
                   __LINE__);
    // A refused certificate is reported as such, so the user learns why
    // the server cannot be reached (and no login token went out).
    if (client.GetLastError() == Larkspan::ERROR_CHANNEL_SSL_VERIFY) return ERR_SSL_VERIFY_FAIL;
    if (client.GetLastError() == Larkspan::ERROR_CHANNEL_SSL_CHANGE) return ERR_SSL_CHANGE;
    return ERR_IO;
  }
  found_conn.version_info.major = static_cast<int32_t>(server_info.package[0]);
  found_conn.version_info.minor = static_cast<int32_t>(server_info.package[1]);
  found_conn.version_info.build_number = static_cast<int32_t>(server_info.package[2]);
  Logger::LogMsg(Logger::L_DEBUG, kLog,
                 "[DEBUG] connection(%d): Updating current connection info. (ip = '%s', port = '%d', c_mode = '%d')\n",
                 __LINE__, found_conn.server_ip.c_str_utf8(), found_conn.server_port,
                 static_cast<int>(found_conn.c_mode));
  new_conn_info = found_conn;
  new_proxy_info = found_proxy;
  new_tunnel_info = found_tunnel;
  // A refusal (the connection changed meanwhile) keeps the newer record.
  (void)updateCurrentConnectionInfo(configured.conn_id, new_conn_info, new_proxy_info, new_tunnel_info, change_id);
  return 0;
}

int ConnectionManager::findConnectionInternal(Connection& conn, ConnectionInfo& new_conn_info,
                                              ProxyInfo& new_proxy_info, TunnelInfo& new_tunnel_info, bool force,
                                              const int* abort_flag) {
  Connection::FindConnectionInfo* state = conn.getFindConnectionInfo();
  if (state == nullptr) return ERR_IO;
  const ConnectionInfo& configured = conn.getConnectionInfo();
  ConnectionFinder finder;
  AutoConnectResult result;
  ConnectionFinder::CachedFernlinkServerResponse cache;
  FlagAborter aborter(abort_flag);
  bool use_fernlink = true;
  bool use_cache = false;
  if (!force) {
    bool was_finding = true;
    state->SwapFindingConnection(was_finding);
    if (was_finding) {
      Logger::LogMsg(Logger::L_INFO, kLog,
                     "[INFO] connection(%d): Current connection is finding connection by another thread, returning\n",
                     __LINE__);
      return ERR_IO;
    }
    if (!state->CanPerformFindConnection(use_fernlink, use_cache, cache)) {
      Logger::LogMsg(Logger::L_INFO, kLog, "[INFO] connection(%d): Cannot perform find connection now.\n", __LINE__);
      state->SetFindingConnection(false);
      return ERR_IO;
    }
  }
  Logger::LogMsg(Logger::L_INFO, kLog,
                 "[INFO] connection(%d): Going to find connection for connection: '%s' with proxy '%s', "
                 "use_fern_link_server = %s.\n",
                 __LINE__, configured.toString().c_str_utf8(), conn.getProxyInfo().toString().c_str(),
                 YesNo(use_fernlink));
  finder.SetProxy(conn.getProxyInfo());
  finder.SetPunchdPort(PunchdPort());
  finder.SetAborter(&aborter);
  if (use_fernlink) {
    finder.SetPolicy(ConnectionFinder::POLICY_FIND_ALL_POSSIBILITIES);
  } else {
    finder.SetPolicy(ConnectionFinder::POLICY_NO_FERNLINK);
    if (use_cache) finder.SetFernlinkServerResponseCache(cache);
  }
  int rc = 0;
  if (finder.FindConnection(configured.server_name.str(), result) < 0) {
    state->ReportFindConnectionResult(false, use_fernlink, nullptr);
    Logger::LogMsg(Logger::L_ERR, kLog,
                   "[ERROR] connection(%d): Failed to find connection for server '%s' (use_fern_link_server = %s) "
                   "(reason: '%s')\n",
                   __LINE__, configured.server_name.c_str_utf8(), YesNo(use_fernlink),
                   finder.GetLastErrorMessage().c_str());
    rc = ERR_IO;
  } else {
    ConnectionFinder::CachedFernlinkServerResponse reply;
    const bool has_reply = finder.GetCachedFernlinkServerResponse(reply) >= 0;
    state->ReportFindConnectionResult(true, use_fernlink, has_reply ? &reply : nullptr);
    new_conn_info = configured;
    new_conn_info.server_ip = ustring(result.ip);
    new_conn_info.server_port = static_cast<int32_t>(result.port);
    new_conn_info.c_mode = result.method;
    new_conn_info.bh_id = ustring(result.database_id);
    new_conn_info.protocol_version = static_cast<int32_t>(result.proto_version);
    new_conn_info.version_info.clear();
    new_proxy_info = finder.GetProxy();
    new_tunnel_info = finder.GetTunnel();
  }
  if (!force) state->SetFindingConnection(false);
  return rc;
}

int ConnectionManager::testConnection(Connection& conn, ConnectionInfo& new_conn_info, ProxyInfo& new_proxy_info,
                                      TunnelInfo& new_tunnel_info, const int* abort_flag) {
  const ConnectionInfo& configured = conn.getConnectionInfo();
  Larkspan client;
  SetRoute(client, configured, conn.getProxyInfo(), conn.getTunnelInfo(), abort_flag);
  unsigned proto_version = 0;
  std::string database_id;
  std::string server_id;
  if (client.TestConnection(proto_version, database_id, server_id) != 0) {
    Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] connection(%d): TestConnect: error code %d, error message: '%s'\n",
                   __LINE__, static_cast<int>(client.GetLastError()), client.GetLastErrorMessage().c_str());
    return ERR_IO;
  }
  new_conn_info = configured;
  new_conn_info.protocol_version = static_cast<int32_t>(proto_version);
  new_conn_info.bh_id = ustring(database_id);
  new_proxy_info = conn.getProxyInfo();
  new_tunnel_info = conn.getTunnelInfo();
  return 0;
}
