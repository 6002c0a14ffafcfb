// ConnectionFinder: turns what the user typed (an IPv4/IPv6 address, a
// domain or bare host name, each with an optional ":port", or a relay-
// service id or alias) into one tested route to the server.
//
// A search runs an ordered list of stages on the calling thread and stops
// at the first that reports a route; each stage gathers candidates and
// tests them in parallel (AutoConnectManager). Stages, in order:
//   StageTryAsIpOrDomainName          the input as an address or dotted name
//   StageGetFernlinkInfo[FromCache]   the relay service's server information
//   StageTestIpAndDomainNameFromFernlink  its interfaces, external address, ddns
//   StageTestHolePunching             a hole by the connection relay program
//   StageTestRelay                    the relay server (tunnel request if needed)
//   StageTestRelayTunnel              the relay through the HTTPS tunnel endpoint
//   StageTryLocalResolve              the input through the local resolver
// With a proxy in use the whole list runs through the proxy, then again
// without it. Policy POLICY_NO_FERNLINK leaves out the relay service.
//
// Replies of the relay service are checked member by member: a member of
// the wrong JSON type is ERROR_FERNLINK_SERVER_RESPONSE, never an
// exception.
//
// Threading: one finder, one search at a time, on one thread. The aborter
// (borrowed) may be flipped from another thread; it must read its state
// safely.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/connection-info.h"

class ConnectionFinder {
 public:
  enum Error : int32_t {
    ERROR_OK = 0,
    ERROR_IO = -256,
    ERROR_IO_FERNLINK = -257,
    ERROR_IO_INVALID_NAME = -258,
    // The address the user gave answers in another protocol: no NAS of
    // ours listens there, and the search ends at once.
    ERROR_IO_NOT_LARKSPAN = -259,
    ERROR_FERNLINK = -512,
    ERROR_FERNLINK_AUTH = -513,
    ERROR_FERNLINK_INVALID_COMMAND = -514,
    ERROR_FERNLINK_INVALID_ID = -515,
    ERROR_FERNLINK_INVALID_VERSION = -516,
    ERROR_FERNLINK_INVALID_SESSION = -517,
    ERROR_FERNLINK_INVALID_INPUT = -518,
    ERROR_FERNLINK_TUNNEL_ESTABLISHED = -519,
    ERROR_FERNLINK_TUNNEL_FAIL = -520,
    ERROR_FERNLINK_TUNNEL_TIMEOUT = -521,
    ERROR_FERNLINK_SERVER_LIMIT = -522,
    ERROR_FERNLINK_SERVER_RESPONSE = -523,
    ERROR_FERNLINK_TUNNEL_DISABLED = -524,
    ERROR_INT = -768,
  };

  enum FinderPolicy {
    POLICY_FIND_ALL_POSSIBILITIES = 0,
    POLICY_NO_FERNLINK = 1,
  };

  // A server-info reply kept by the caller from an earlier search.
  struct CachedFernlinkServerResponse {
    Json::Value server_info;
  };

  // One candidate address.
  struct Connection {
    std::string ip;        // dotted IPv4 or IPv6 text
    unsigned port = 0;
    unsigned method = 0;   // AutoConnectResult::ConnectMethod word
  };

  class StageBase;
  class StageManager {
   public:
    struct SharedData {
      AutoConnectResult result;
      bool server_info_valid = false;
      Json::Value server_info;
      Json::Value server_info_with_tunnel;
      std::vector<Connection> relay_list;
      void Clear() {
        server_info_valid = false;
        relay_list.clear();
      }
    };

    explicit StageManager(ConnectionFinder& finder) : connFinder(finder) {}
    ~StageManager();
    StageManager(const StageManager&) = delete;
    StageManager& operator=(const StageManager&) = delete;

    void Add(StageBase* stage);   // takes ownership
    void Clear();
    // 0 when a stage reported a route, -1 otherwise (error in the finder).
    [[nodiscard]] int Go();
    void SetAborter(Aborter* aborter) { aborter_ = aborter; }

    void SetResult(const std::string& server_id, const ProxyInfo* proxy, const TunnelInfo* tunnel);
    void SetError(Error e, const std::string& msg);
    void SetFernlinkError(unsigned error);
    // No later stage runs: the search has its answer (an error).
    void EndSearch() { ended = true; }

    size_t StageCount() const { return stages.size(); }
    // Names of the stages in order (for the log and tests).
    std::vector<std::string> StageNames() const;

    SharedData sharedData;

   private:
    ConnectionFinder& connFinder;
    std::vector<std::unique_ptr<StageBase>> stages;
    Aborter* aborter_ = nullptr;
    bool success = false;
    bool ended = false;
  };

  class StageBase {
   public:
    virtual ~StageBase() = default;
    virtual void Go() = 0;
    virtual const char* Name() const = 0;

    void SetManager(StageManager* mgr) { this->mgr = mgr; }
    void SetAborter(Aborter* aborter) { this->aborter = aborter; }

    // 0 after appending one candidate, -1 when `ip` is not such an address.
    static int ResolveIPv4(const std::string& ip, unsigned port_default, bool is_direct,
                           std::vector<Connection>& list);
    static int ResolveIPv6(const std::string& ip, unsigned port_default, bool is_direct,
                           std::vector<Connection>& list);
    // 0 when the name resolved, -1 when it did not.
    static int ResolveName(const std::string& domain_name, unsigned port, unsigned conn_method,
                           std::vector<Connection>& list);
    // 0 with the best route in `result`, -1 when none answered. With
    // `all_foreign`, whether every test's peer answered in another
    // protocol (false when the list is empty).
    int TestConnectionList(const std::vector<Connection>& list, const std::string& target_server_id,
                           const ProxyInfo* proxy, const TunnelInfo* tunnel, AutoConnectResult& result,
                           bool* all_foreign = nullptr);
    int TestHolePunching(const std::string& server_id, const std::string& external_ip, uint16_t udp_punch_port,
                         const ProxyInfo* proxy, int punchd_port, AutoConnectResult& result);

   protected:
    // "server"."serverID" of the shared reply; false (error set) when it
    // is not a string.
    bool ReadServerId(std::string* id);

    StageManager* mgr = nullptr;
    Aborter* aborter = nullptr;
  };

  ConnectionFinder();
  ~ConnectionFinder();
  ConnectionFinder(const ConnectionFinder&) = delete;
  ConnectionFinder& operator=(const ConnectionFinder&) = delete;

  void SetAborter(Aborter* aborter) { this->aborter = aborter; }
  void SetPolicy(FinderPolicy p) { policy = p; }
  void SetProxy(const ProxyInfo& proxy);
  void ClearProxy() { proxy_info.reset(); }
  void SetPunchdPort(int port) { punchd_port = port; }
  void SetFernlinkServerResponseCache(const CachedFernlinkServerResponse& cache);
  void ClearFernlinkServerResponseCache() { cached_fern_link_server_response_valid = false; }

  // 0 with the route in `result`, or -1 with the error set.
  [[nodiscard]] int FindConnection(const std::string& input, AutoConnectResult& result);

  const std::string& GetServerId() const { return result_server_id; }
  const ProxyInfo& GetProxy() const { return result_proxy; }
  const TunnelInfo& GetTunnel() const { return result_tunnel; }
  Error GetLastError() const { return error_code; }
  const std::string& GetLastErrorMessage() const { return error_message; }
  [[nodiscard]] int GetCachedFernlinkServerResponse(CachedFernlinkServerResponse& out) const;
  const StageManager& GetStageManager() const { return stageMgr; }

  static int GetConnectionModeRank(AutoConnectResult::ConnectMethod connMode);
  static int IsConnectionBetter(AutoConnectResult::ConnectMethod oldMode, AutoConnectResult::ConnectMethod newMode);

  // The relay service's errno as the finder's code and text.
  static void FernlinkErrorFor(unsigned error, Error* code, std::string* message);

 private:
  friend class StageManager;
  void SetError(Error e, const std::string& msg);
  void SetFernlinkError(unsigned error);
  void ClearError() { SetError(ERROR_OK, std::string()); }
  void ClearResult();
  void SetResult(const std::string& server_id, const ProxyInfo* proxy, const TunnelInfo* tunnel);
  void AddFindConnectionStages(const std::string& input, const ProxyInfo* proxy);

  StageManager stageMgr;
  int policy = POLICY_FIND_ALL_POSSIBILITIES;
  Aborter* aborter = nullptr;
  std::unique_ptr<ProxyInfo> proxy_info;
  int punchd_port = -1;
  bool cached_fern_link_server_response_valid = false;
  CachedFernlinkServerResponse cached_fern_link_server_response;
  ProxyInfo result_proxy;
  TunnelInfo result_tunnel;
  std::string result_server_id;
  Error error_code = ERROR_OK;
  std::string error_message;
};

// The system's proxy settings are not read: leaves `proxy` alone, -1.
int GetSystemProxy(ProxyInfo& proxy);
