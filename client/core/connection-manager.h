// ConnectionManager: the engine's process-wide table of server connections
// by connection id, and the only place where a connection's configured or
// current route changes. The command thread adds, reloads, lists and
// removes connections; workers, the long poller and the error table take
// copies (get), and the protocol client asks it to find a route again when
// a channel cannot be opened (findConnection).
//
// Finding a route: a search through the connection finder (when the
// connection's find_connection is set; gated per connection so that
// searches are rare and one at a time) or a plain test of the configured
// address, then the server's identity and version (query_server_info);
// the result becomes the connection's current route.
//
// Every operation returns 0 or a negative value. Changes carry the change
// counter of the handle they started from: a stale counter is refused (kRefused),
// so that an older copy never overwrites a newer change.
//
// Threading: `lock` guards the table and every change of a stored
// connection; it is held only for table work, except by reload, which
// waits under it for the connection's slots in use. A thread that holds a
// channel slot of any connection must give it back before it calls here.
// Route searches and server queries run on the calling thread without the
// lock. Log lines go to "connection_debug".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "client/core/connection.h"
#include "lib/shared_pointer.h"

class ConnectionManager {
 public:
  // The single instance, made on first use, destroyed at exit.
  static ConnectionManager& getInstance();

  ConnectionManager();
  ~ConnectionManager();
  ConnectionManager(const ConnectionManager&) = delete;
  ConnectionManager& operator=(const ConnectionManager&) = delete;

  // Where route searches read the connection relay program's local port
  // (-1: none known). The engine points it at its settings at start-up;
  // until then searches pass -1.
  void SetPunchdPortSource(std::function<int()> source);

  // The table's answer when it refuses a change or a lookup (the id is
  // taken, absent, or the change counter is stale); the route searches
  // return the engine's ERR_ codes.
  static constexpr int kRefused = -1;

  // kRefused when conn.conn_id is already stored; else stores a new
  // connection.
  [[nodiscard]] int add(const ConnectionInfo& conn, const ProxyInfo& proxy, const TunnelInfo& tunnel);
  // Replaces the configured records of conn.conn_id, empties its current
  // route and resets its pool (waiting for its slots in use). kRefused for an
  // absent id or a stale `changeId`.
  [[nodiscard]] int reload(const ConnectionInfo& conn, const ProxyInfo& proxy, const TunnelInfo& tunnel,
                           std::optional<uint32_t> changeId = std::nullopt);
  // Stores a new current route and drops the pool's idle channels. kRefused for
  // an absent id or a stale `changeId`.
  [[nodiscard]] int updateCurrentConnectionInfo(uint64_t connId, const ConnectionInfo& newConnInfo,
                                                const ProxyInfo& newProxyInfo, const TunnelInfo& newTunnelInfo,
                                                std::optional<uint32_t> changeId = std::nullopt);
  // A copy of the stored connection (sharing its pool); kRefused and `conn`
  // untouched when the id is absent.
  [[nodiscard]] int get(uint64_t id, Connection& conn);
  // Copies of every connection in ascending id order; always 0.
  [[nodiscard]] int get(std::vector<Connection>& conns);
  void remove(uint64_t id);
  void clear();

  // Finds and confirms a route for `conn`, writes it to the out-records
  // and stores it. `abort_flag` (may be null, borrowed) stops the search
  // and the server exchanges once it is non-zero; `force` skips the
  // per-connection gate. 0, or a negative code with the out-records as they
  // were: -2, or -24 / -25 when the server's certificate was refused.
  [[nodiscard]] int findConnection(Connection& conn, ConnectionInfo& new_conn_info, ProxyInfo& new_proxy_info,
                                   TunnelInfo& new_tunnel_info, const int* abort_flag, bool force);
  // The route search through the connection finder: 0 or -2.
  [[nodiscard]] int findConnectionInternal(Connection& conn, ConnectionInfo& new_conn_info,
                                           ProxyInfo& new_proxy_info, TunnelInfo& new_tunnel_info, bool force,
                                           const int* abort_flag);
  // The plain test of the configured address: 0 or -2.
  [[nodiscard]] int testConnection(Connection& conn, ConnectionInfo& new_conn_info, ProxyInfo& new_proxy_info,
                                   TunnelInfo& new_tunnel_info, const int* abort_flag);

 private:
  // The stored connection of `id` with its counter checked and raised, or
  // null (logged with `what` when the counter is stale). Caller holds lock.
  Connection* ChangeLocked(uint64_t id, std::optional<uint32_t> changeId, const char* what);
  int PunchdPort();

  std::mutex source_lock;                // guards punchd_port_source only
  std::function<int()> punchd_port_source;

  std::mutex lock;
  std::map<uint64_t, shared_pointer<Connection>> index;  // guarded by lock
};
