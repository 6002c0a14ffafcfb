// Connection finder: stage manager, the stages, ranking and error texts.
#include "lib/conn-finder.h"

#include <cstdio>
#include <vector>

#include "lib/autoconn.h"
#include "lib/fernlink.h"
#include "lib/log.h"
#include "lib/platform/name-resolver.h"
#include "libquilcat/lib/utils/net.h"
#include "quilproxy/lib/quilproxyclient.h"
#include "quilproxy/lib/quilproxyclient_auth.h"

namespace {

const char kLog[] = "autoconn_debug";
constexpr unsigned kDefaultPort = 6690;
const char kTriedBest[] = "Cannot connect to server, we've tried our best.";
const char kInvalidName[] = "Input is invalid or cannot be resolved";

// Type-checked reads of relay-service replies: a member that is missing
// reads as absent, one of the wrong JSON type is reported through `bad`
// (first offender kept), never thrown.
class ReplyReader {
 public:
  // The member `key` of `v` when `v` is an object holding it, else null.
  static const Json::Value* Member(const Json::Value& v, const char* key) {
    if (!v.isObject()) return nullptr;
    return v.find(key, key + std::char_traits<char>::length(key));
  }
  bool String(const Json::Value* v, const char* path, std::string* out) {
    if (v == nullptr) return false;
    if (!v->isString()) return Bad(path);
    *out = v->asString();
    return true;
  }
  bool Unsigned(const Json::Value* v, const char* path, unsigned* out) {
    if (v == nullptr) return false;
    if (!v->isUInt()) return Bad(path);
    *out = v->asUInt();
    return true;
  }
  bool Array(const Json::Value* v, const char* path) {
    if (v == nullptr) return false;
    if (!v->isArray()) return Bad(path);
    return true;
  }
  bool Object(const Json::Value* v, const char* path) {
    if (v == nullptr) return false;
    if (!v->isObject()) return Bad(path);
    return true;
  }
  bool failed() const { return !bad_.empty(); }
  const std::string& bad() const { return bad_; }

 private:
  bool Bad(const char* path) {
    if (bad_.empty()) bad_ = path;
    return false;
  }
  std::string bad_;
};

std::string TypeErrorText(const std::string& path) {
  return "invalid fern link response (unexpected type of " + path + ")";
}

void ConfigureFernlink(Fernlink& client, const ProxyInfo* proxy, Aborter* aborter) {
  // Verified HTTPS unless the process asks for plain HTTP.
  client.SetHTTPS(!Fernlink::GetSettings().allow_plain_http, true);
  if (proxy != nullptr && proxy->use_proxy)
    client.SetProxy(proxy->proxy_ip, proxy->proxy_port, proxy->user_name, proxy->password);
  client.SetAborter(aborter);
}

}  // namespace

// ---- Stage manager ----------------------------------------------------------

ConnectionFinder::StageManager::~StageManager() = default;

void ConnectionFinder::StageManager::Add(StageBase* stage) { stages.emplace_back(stage); }

void ConnectionFinder::StageManager::Clear() {
  sharedData.Clear();
  sharedData.result = AutoConnectResult();
  stages.clear();
}

std::vector<std::string> ConnectionFinder::StageManager::StageNames() const {
  std::vector<std::string> names;
  for (const auto& s : stages) names.emplace_back(s->Name());
  return names;
}

int ConnectionFinder::StageManager::Go() {
  SetError(ERROR_IO_INVALID_NAME, kInvalidName);
  success = false;
  ended = false;
  for (auto& stage : stages) {
    stage->SetAborter(aborter_);
    stage->SetManager(this);
    stage->Go();
    if (success) {
      LK_LOG(Logger::L_DEBUG, kLog, "A stage is succeeded, early-stopping\n");
      return 0;
    }
    if (ended) {
      LK_LOG(Logger::L_INFO, kLog, "%s ended the search\n", stage->Name());
      return -1;
    }
    if (aborter_ != nullptr && aborter_->ShouldAbort()) {
      LK_LOG(Logger::L_INFO, kLog, "Connection finder is aborted\n");
      SetError(ERROR_INT, "Interrupted");
      return -1;
    }
  }
  return -1;
}

void ConnectionFinder::StageManager::SetResult(const std::string& server_id, const ProxyInfo* proxy,
                                               const TunnelInfo* tunnel) {
  const AutoConnectResult& r = sharedData.result;
  LK_LOG(Logger::L_DEBUG, kLog, "connect to %s with port %u, method = %x\n", r.ip.c_str(), r.port,
         static_cast<unsigned>(r.method));
  if (AutoConnectResult::IsProxyConnect(r.method) && proxy != nullptr)
    LK_LOG(Logger::L_DEBUG, kLog, "    through proxy %s with port %u, username = %s, domain = %s\n",
           proxy->proxy_ip.c_str(), static_cast<unsigned>(proxy->proxy_port), proxy->user_name.c_str(),
           proxy->domain.c_str());
  if (AutoConnectResult::IsTunnelConnect(r.method) && tunnel != nullptr)
    LK_LOG(Logger::L_DEBUG, kLog, "    through tunnel %s with port %u\n", tunnel->tunnel_ip.c_str(),
           static_cast<unsigned>(tunnel->tunnel_port));
  connFinder.SetResult(server_id, proxy, tunnel);
  success = true;
}

void ConnectionFinder::StageManager::SetError(Error e, const std::string& msg) {
  connFinder.SetError(e, msg);
  success = false;
}

void ConnectionFinder::StageManager::SetFernlinkError(unsigned error) { connFinder.SetFernlinkError(error); }

// ---- Stage base -------------------------------------------------------------

namespace {

// Appends the parsed address `text` as a candidate: LAN or WAN by
// `is_local`, direct or by way of the relay service by `is_direct`.
void AddCandidate(const char* text, unsigned port, bool is_local, bool is_direct,
                  std::vector<ConnectionFinder::Connection>& list) {
  ConnectionFinder::Connection c;
  c.ip = text;
  c.port = port;
  if (is_local) {
    LK_LOG(Logger::L_DEBUG, kLog, "ip '%s' is recognized as a local address\n", text);
    c.method = is_direct ? AutoConnectResult::METHOD_DIRECT_LAN : AutoConnectResult::METHOD_WAYCAST_LAN;
  } else {
    LK_LOG(Logger::L_DEBUG, kLog, "ip '%s' is recognized as a global address\n", text);
    c.method = is_direct ? AutoConnectResult::METHOD_DIRECT_WAN : AutoConnectResult::METHOD_WAYCAST_WAN;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "add %s:%u to test\n", text, c.port);
  list.push_back(c);
}

}  // namespace

int ConnectionFinder::StageBase::ResolveIPv4(const std::string& ip, unsigned port_default, bool is_direct,
                                             std::vector<Connection>& list) {
  unsigned a[4];
  int port = -1;
  if (cat::Net::ParseIPv4(ip.c_str(), a, &port) != 0) {
    LK_LOG(Logger::L_INFO, kLog, "ip '%s' is not a IPv4 address\n", ip.c_str());
    return -1;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
  AddCandidate(text, port >= 1 ? static_cast<unsigned>(port) : port_default, cat::Net::IsLocalAddressv4(a), is_direct, list);
  return 0;
}

int ConnectionFinder::StageBase::ResolveIPv6(const std::string& ip, unsigned port_default, bool is_direct,
                                             std::vector<Connection>& list) {
  unsigned g[8];
  int port = -1;
  if (cat::Net::ParseIPv6(ip.c_str(), g, &port) != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "ip '%s' is not a IPv6 address\n", ip.c_str());
    return -1;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%x:%x:%x:%x:%x:%x:%x:%x", g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]);
  AddCandidate(text, port >= 1 ? static_cast<unsigned>(port) : port_default, cat::Net::IsLocalAddressv6(g), is_direct, list);
  return 0;
}

int ConnectionFinder::StageBase::ResolveName(const std::string& domain_name, unsigned port, unsigned conn_method,
                                             std::vector<Connection>& list) {
  std::vector<platform::ResolvedAddress> addresses;
  platform::ResolveFailure failure;
  if (platform::ResolveStreamAddresses(domain_name, &addresses, &failure) != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "getaddrinfo(%s): %s (%d), %s (%d)\n", domain_name.c_str(),
           failure.resolver_text.c_str(), failure.resolver_code, failure.system_text.c_str(), failure.system_errno);
    return -1;
  }
  for (const platform::ResolvedAddress& a : addresses) {
    if (a.text.empty()) {
      LK_LOG(Logger::L_ERR, kLog, a.family == 4 ? "inet_ntop failed. (IPv4) (skipping) \n"
                                                : "inet_ntop failed. (IPv6) (skipping) \n");
      continue;
    }
    LK_LOG(Logger::L_DEBUG, kLog, "resolve %s -> %s with port %u\n", domain_name.c_str(), a.text.c_str(), port);
    Connection c;
    c.ip = a.text;
    c.port = port;
    c.method = conn_method;
    list.push_back(c);
  }
  return 0;
}

namespace {

// The authentication types to test through `proxy` for a tunnel to
// `host`:`port`: no credentials, then those of the schemes the proxy's 407
// names (the rule of the proxy client's automatic mode).
std::vector<ProxyInfo::AuthType> ProxySchemesToTry(const ProxyInfo& proxy, const std::string& host, unsigned port) {
  std::vector<ProxyInfo::AuthType> schemes = {ProxyInfo::AUTH_NONE};
  PROXY_SERVER_INFO server;
  server.szProxyAddress = proxy.proxy_ip.c_str();
  server.ProxyPort = static_cast<uint16_t>(proxy.proxy_port);
  PROXY_TARGET_INFO target;
  target.szTargetAddress = host.c_str();
  target.TargetPort = static_cast<uint16_t>(port);
  unsigned offered = 0;
  if (QUILProxyOfferedSchemes(&server, &target, &offered) != 1) return schemes;
  if (offered & kProxyOffersBasic) schemes.push_back(ProxyInfo::AUTH_BASIC);
  if (offered & kProxyOffersNtlm) {
    schemes.push_back(ProxyInfo::AUTH_NTLMv1);
    schemes.push_back(ProxyInfo::AUTH_NTLMv2);
  }
  LK_LOG(Logger::L_DEBUG, kLog, "proxy %s:%u offers schemes 0x%x\n", proxy.proxy_ip.c_str(), proxy.proxy_port, offered);
  return schemes;
}

}  // namespace

int ConnectionFinder::StageBase::TestConnectionList(const std::vector<Connection>& list,
                                                    const std::string& target_server_id, const ProxyInfo* proxy,
                                                    const TunnelInfo* tunnel, AutoConnectResult& result,
                                                    bool* all_foreign) {
  if (all_foreign != nullptr) *all_foreign = false;
  AutoConnectManager manager;
  std::atomic<int> foreign_answers{0};
  int tests = 0;
  // The proxy is asked once which schemes it wants; credentials go only in
  // those (a password never goes as Basic to a proxy that asked for NTLM).
  bool asked_proxy = false;
  std::vector<ProxyInfo::AuthType> schemes = {ProxyInfo::AUTH_NONE};
  for (const Connection& c : list) {
    auto method = static_cast<AutoConnectResult::ConnectMethod>(c.method);
    if (proxy != nullptr && proxy->use_proxy && !proxy->proxy_ip.empty()) AutoConnectResult::SetProxyConnect(method);
    if (tunnel != nullptr && tunnel->use_tunnel) AutoConnectResult::SetTunnelConnect(method);
    const int rank = GetConnectionModeRank(method);
    if (AutoConnectResult::IsProxyConnect(method)) {
      if (!asked_proxy) {
        asked_proxy = true;
        schemes = ProxySchemesToTry(*proxy, tunnel != nullptr && tunnel->use_tunnel ? tunnel->tunnel_ip : c.ip,
                                    tunnel != nullptr && tunnel->use_tunnel ? tunnel->tunnel_port : c.port);
      }
      for (ProxyInfo::AuthType auth : schemes) {
        ProxyInfo copy = *proxy;
        copy.auth_type = auth;
        auto* w = new TestConnectionWorker(c.ip, c.port, target_server_id, &copy, tunnel, method);
        w->SetPriority(rank);
        w->SetForeignAnswerCounter(&foreign_answers);
        ++tests;
        manager.AddTest(w);
      }
    } else {
      auto* w = new TestConnectionWorker(c.ip, c.port, target_server_id, proxy, tunnel, method);
      w->SetPriority(rank);
      w->SetForeignAnswerCounter(&foreign_answers);
      ++tests;
      manager.AddTest(w);
    }
  }
  manager.SetAborter(aborter);
  // The manager joins every worker before it returns.
  const int rc = manager.TestConnection(result) == 0 ? 0 : -1;
  if (rc != 0 && all_foreign != nullptr) *all_foreign = tests > 0 && foreign_answers.load() == tests;
  return rc;
}

int ConnectionFinder::StageBase::TestHolePunching(const std::string& server_id, const std::string& external_ip,
                                                  uint16_t udp_punch_port, const ProxyInfo* proxy, int punchd_port,
                                                  AutoConnectResult& result) {
  if (proxy != nullptr && proxy->use_proxy) return -1;
  AutoConnectManager manager;
  manager.AddTest(new HolePunchingWorker(server_id, external_ip, udp_punch_port, punchd_port,
                                         AutoConnectResult::METHOD_WAYCAST_HOLE));
  manager.SetAborter(aborter);
  return manager.TestConnection(result) == 0 ? 0 : -1;
}

bool ConnectionFinder::StageBase::ReadServerId(std::string* id) {
  id->clear();
  const Json::Value* server = ReplyReader::Member(mgr->sharedData.server_info, "server");
  const Json::Value* sid = server != nullptr ? ReplyReader::Member(*server, "serverID") : nullptr;
  if (sid == nullptr) return true;  // a missing id reads as empty
  if (!sid->isString()) {
    LK_LOG(Logger::L_ERR, kLog, "Fernlink: failed at getting server.serverID\n");
    mgr->SetError(ERROR_FERNLINK, "Failed at parsing server.serverID");
    return false;
  }
  *id = sid->asString();
  return true;
}

// ---- Stages -----------------------------------------------------------------

namespace {

using Stage = ConnectionFinder::StageBase;
using Conn = ConnectionFinder::Connection;

class StageTryAsIpOrDomainName : public Stage {
 public:
  StageTryAsIpOrDomainName(const std::string& input, const ProxyInfo* proxy) : input_(input), proxy_(proxy) {}
  const char* Name() const override { return "StageTryAsIpOrDomainName"; }
  void Go() override {
    std::vector<Conn> list;
    const int v4 = ResolveIPv4(input_, kDefaultPort, true, list);
    const int v6 = ResolveIPv6(input_, kDefaultPort, true, list);
    if (v4 == -1 && v6 == -1) {
      std::string name;
      unsigned port = kDefaultPort;
      if (GetNameAndPort(input_, name, port) != 0) {
        LK_LOG(Logger::L_DEBUG, kLog, "try domain name: not a valid domain name (%s)\n", input_.c_str());
      } else if (name.find('.') == std::string::npos) {
        LK_LOG(Logger::L_DEBUG, kLog, "try domain name: the name is not a domain name (%s)\n", name.c_str());
      } else {
        (void)ResolveName(name, port, AutoConnectResult::METHOD_DIRECT_DN, list);
      }
    }
    TestAndReport(list);
  }

 protected:
  void TestAndReport(const std::vector<Conn>& list) {
    if (list.empty()) return;
    bool all_foreign = false;
    if (TestConnectionList(list, std::string(), proxy_, nullptr, mgr->sharedData.result, &all_foreign) == 0) {
      mgr->SetResult(std::string(), proxy_, nullptr);
    } else if (all_foreign) {
      // Whatever listens at the address the user gave answered at once, in
      // another protocol: no other way to the same address and port would
      // find a NAS there, and trying them only keeps the user waiting.
      mgr->SetError(ConnectionFinder::ERROR_IO_NOT_LARKSPAN, "Not a Larkspan server: " + input_);
      mgr->EndSearch();
    } else {
      mgr->SetError(ConnectionFinder::ERROR_IO, "Failed to connect to server address: " + input_);
    }
  }
  std::string input_;
  const ProxyInfo* proxy_;   // the finder's copy, or null
};

class StageTryLocalResolve : public StageTryAsIpOrDomainName {
 public:
  using StageTryAsIpOrDomainName::StageTryAsIpOrDomainName;
  const char* Name() const override { return "StageTryLocalResolve"; }
  void Go() override {
    std::vector<Conn> list;
    std::string name;
    unsigned port = kDefaultPort;
    if (GetNameAndPort(input_, name, port) != 0) {
      LK_LOG(Logger::L_DEBUG, kLog, "try domain name: not a valid domain name (%s)\n", input_.c_str());
    } else {
      (void)ResolveName(name, port, AutoConnectResult::METHOD_DIRECT_DN, list);
    }
    TestAndReport(list);
  }
};

bool IsValidFernlinkIdAndAlias(const std::string& input) {
  if (input.empty()) return false;
  for (unsigned char c : input) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

class StageGetFernlinkInfo : public Stage {
 public:
  StageGetFernlinkInfo(const std::string& input, const ProxyInfo* proxy) : input_(input), proxy_(proxy) {}
  const char* Name() const override { return "StageGetFernlinkInfo"; }
  void Go() override {
    mgr->sharedData.server_info_valid = false;
    if (!IsValidFernlinkIdAndAlias(input_)) return;
    if (FernlinkGetServerInfo(input_, mgr->sharedData.server_info) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "GetServerInfo(%s) failed\n", input_.c_str());
      return;
    }
    mgr->sharedData.server_info_valid = true;
    mgr->SetError(ConnectionFinder::ERROR_IO, kTriedBest);
  }

 private:
  // errno of a reply: 1 with it, 0 when missing, -1 when of the wrong type.
  static int ReadErrno(const Json::Value& reply, unsigned* error) {
    const Json::Value* e = ReplyReader::Member(reply, "errno");
    if (e == nullptr) return 0;
    if (!e->isUInt()) return -1;
    *error = e->asUInt();
    return 1;
  }

  int FernlinkGetServerInfo(const std::string& server_id, Json::Value& server_info) {
    Fernlink client;
    ConfigureFernlink(client, proxy_, aborter);
    client.SetServerToGlobal();
    client.SetServerId(server_id);
    if (client.GetServerInfo(server_info) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Fernlink: failed to get server info for '%s' from global server.\n",
             server_id.c_str());
      mgr->SetError(ConnectionFinder::ERROR_IO_FERNLINK, "failed to get server info from global server.");
      return -1;
    }
    unsigned error = 0;
    if (ReadErrno(server_info, &error) <= 0) {
      LK_LOG(Logger::L_ERR, kLog, "Fernlink: expect field 'errno'\n");
      mgr->SetError(ConnectionFinder::ERROR_FERNLINK_SERVER_RESPONSE, "invalid fern link response (expect errno)");
      return -1;
    }
    if (error == 0) {
      LK_LOG(Logger::L_INFO, kLog, "Fernlink: Successfully get server info for '%s' from global server\n",
             server_id.c_str());
      return 0;
    }
    LK_LOG(Logger::L_INFO, kLog, "Fernlink: Failed to get server info for '%s' from global server [errno = '%u']\n",
           server_id.c_str(), error);
    const Json::Value* sites_member = ReplyReader::Member(server_info, "sites");
    if (sites_member == nullptr) {
      mgr->SetFernlinkError(error);
      return -1;
    }
    bool sites_ok = sites_member->isArray();
    if (sites_ok)
      for (const Json::Value& s : *sites_member) sites_ok = sites_ok && s.isString();
    if (!sites_ok) {
      LK_LOG(Logger::L_ERR, kLog, "Fernlink: invalid response, expecting 'sites' as an array\n");
      mgr->SetError(ConnectionFinder::ERROR_FERNLINK_SERVER_RESPONSE,
                    "invalid fern link response (expect sites array)");
      return -1;
    }
    const Json::Value sites = *sites_member;  // the reply is replaced below
    unsigned last_error = error;
    for (const Json::Value& s : sites) {
      const std::string site = s.asString();
      client.SetServer(site);
      if (client.GetServerInfo(server_info) < 0) {
        LK_LOG(Logger::L_ERR, kLog, "Fernlink(%s@%s): Failed to get server info.\n", server_id.c_str(),
               site.c_str());
        mgr->SetError(ConnectionFinder::ERROR_IO_FERNLINK, "failed to get server info from " + site);
        if (aborter != nullptr && aborter->ShouldAbort()) return -1;
        continue;
      }
      unsigned site_error = 0;
      const int has = ReadErrno(server_info, &site_error);
      if (has > 0 && site_error != 0) {
        LK_LOG(Logger::L_INFO, kLog, "Fernlink: Failed to get server info for '%s' from server '%s'\n",
               server_id.c_str(), site.c_str());
        last_error = site_error;
        continue;
      }
      if (has > 0) {
        LK_LOG(Logger::L_INFO, kLog, "Fernlink(%s@%s): Successfully get server info.\n", server_id.c_str(),
               site.c_str());
        return 0;
      }
      LK_LOG(Logger::L_ERR, kLog, "Fernlink(%s@%s): Expect field 'errno'.\n", server_id.c_str(), site.c_str());
      mgr->SetError(ConnectionFinder::ERROR_FERNLINK_SERVER_RESPONSE, "invalid fern link response (expect errno)");
      return -1;
    }
    mgr->SetFernlinkError(last_error);
    return -1;
  }

  std::string input_;
  const ProxyInfo* proxy_;
};

class StageGetFernlinkInfoFromCache : public Stage {
 public:
  explicit StageGetFernlinkInfoFromCache(const ConnectionFinder::CachedFernlinkServerResponse& cache)
      : cache_(cache) {}
  const char* Name() const override { return "StageGetFernlinkInfoFromCache"; }
  void Go() override {
    mgr->sharedData.server_info = cache_.server_info;
    mgr->sharedData.server_info_valid = true;
    mgr->SetError(ConnectionFinder::ERROR_IO, kTriedBest);
  }

 private:
  ConnectionFinder::CachedFernlinkServerResponse cache_;
};

class StageTestIpAndDomainNameFromFernlink : public Stage {
 public:
  explicit StageTestIpAndDomainNameFromFernlink(const ProxyInfo* proxy) : proxy_(proxy) {}
  const char* Name() const override { return "StageTestIpAndDomainNameFromFernlink"; }
  void Go() override {
    if (!mgr->sharedData.server_info_valid) return;
    std::string server_id;
    if (!ReadServerId(&server_id)) return;
    std::vector<Conn> list;
    ReplyReader reader;
    const int rc = GetConnectionListFromServerInfo(mgr->sharedData.server_info, list, reader);
    if (reader.failed()) {
      LK_LOG(Logger::L_ERR, kLog, "Fernlink: unexpected type of '%s' in server info\n", reader.bad().c_str());
      mgr->SetError(ConnectionFinder::ERROR_FERNLINK_SERVER_RESPONSE, TypeErrorText(reader.bad()));
      return;
    }
    if (rc != 0) return;
    if (TestConnectionList(list, server_id, proxy_, nullptr, mgr->sharedData.result) == 0)
      mgr->SetResult(server_id, proxy_, nullptr);
  }

  static int GetConnectionListFromServerInfo(const Json::Value& info, std::vector<Conn>& list, ReplyReader& r) {
    list.clear();
    unsigned port = kDefaultPort, ext_port = kDefaultPort;
    const Json::Value* service = ReplyReader::Member(info, "service");
    if (r.Object(service, "service")) {
      const bool has_port = r.Unsigned(ReplyReader::Member(*service, "port"), "service.port", &port);
      unsigned ext = 0;
      if (r.Unsigned(ReplyReader::Member(*service, "ext_port"), "service.ext_port", &ext)) {
        if (ext != 0) ext_port = ext;
        else if (has_port) ext_port = port;
      }
    }
    const Json::Value* server = ReplyReader::Member(info, "server");
    if (r.Object(server, "server")) {
      std::string ddns;
      if (r.String(ReplyReader::Member(*server, "ddns"), "server.ddns", &ddns))
        (void)ResolveName(ddns, ext_port, AutoConnectResult::METHOD_WAYCAST_DN, list);
      const Json::Value* interfaces = ReplyReader::Member(*server, "interface");
      if (r.Array(interfaces, "server.interface")) {
        for (const Json::Value& itf : *interfaces) {
          if (!itf.isObject()) {
            r.Object(&itf, "server.interface[]");
            break;
          }
          std::string name;
          (void)r.String(ReplyReader::Member(itf, "name"), "server.interface[].name", &name);
          if (name.compare(0, 3, "ppp") == 0) continue;  // a dial-up link
          AddAddresses(itf, port, "server.interface[]", list, r);
        }
      }
      const Json::Value* external = ReplyReader::Member(*server, "external");
      if (r.Object(external, "server.external")) AddAddresses(*external, ext_port, "server.external", list, r);
    }
    if (r.failed()) list.clear();
    return list.empty() ? -1 : 0;
  }

 private:
  static void AddAddresses(const Json::Value& holder, unsigned port, const std::string& path,
                           std::vector<Conn>& list, ReplyReader& r) {
    std::string ip;
    const std::string ip_path = path + ".ip";
    if (r.String(ReplyReader::Member(holder, "ip"), ip_path.c_str(), &ip)) (void)ResolveIPv4(ip, port, false, list);
    const Json::Value* v6 = ReplyReader::Member(holder, "ipv6");
    const std::string v6_path = path + ".ipv6";
    if (v6 != nullptr && v6->isArray()) {
      for (const Json::Value& a : *v6) {
        std::string address;
        const std::string a_path = v6_path + "[].address";
        if (r.String(ReplyReader::Member(a, "address"), a_path.c_str(), &address))
          (void)ResolveIPv6(address, port, false, list);
      }
    } else if (v6 != nullptr) {
      r.Array(v6, v6_path.c_str());
    }
  }

  const ProxyInfo* proxy_;
};

class StageTestHolePunching : public Stage {
 public:
  StageTestHolePunching(const ProxyInfo* proxy, int punchd_port) : proxy_(proxy), punchd_port_(punchd_port) {}
  const char* Name() const override { return "StageTestHolePunching"; }
  void Go() override {
    if (!mgr->sharedData.server_info_valid) return;
    std::string server_id;
    if (!ReadServerId(&server_id)) return;
    const Json::Value* server = ReplyReader::Member(mgr->sharedData.server_info, "server");
    unsigned punch_port = 0;
    std::string external_ip;
    if (server != nullptr) {
      const Json::Value* p = ReplyReader::Member(*server, "udp_punch_port");
      if (p != nullptr && p->isUInt()) punch_port = p->asUInt();
      else if (p != nullptr) LK_LOG(Logger::L_DEBUG, kLog, "Fernlink: failed at parsing server.udp_punch_port (ignoring)\n");
      const Json::Value* ext = ReplyReader::Member(*server, "external");
      const Json::Value* ip = ext != nullptr ? ReplyReader::Member(*ext, "ip") : nullptr;
      if (ip != nullptr && ip->isString()) external_ip = ip->asString();
      else if (ip != nullptr) LK_LOG(Logger::L_DEBUG, kLog, "Fernlink: failed at parsing server.external.ip (ignoring)\n");
    }
    if (TestHolePunching(server_id, external_ip, static_cast<uint16_t>(punch_port & 0xFFFF), proxy_, punchd_port_,
                         mgr->sharedData.result) == 0)
      mgr->SetResult(server_id, proxy_, nullptr);
  }

 private:
  const ProxyInfo* proxy_;
  int punchd_port_;
};

// "service"."relay_dualstack" | "relay_ip", "relay_port" resolved into
// relay candidates. 0, or -1 (no relay, not resolvable, wrong types).
int GetRelayConnectionList(const Json::Value& json, std::vector<Conn>& list, ReplyReader& r) {
  const Json::Value* service = ReplyReader::Member(json, "service");
  if (!r.Object(service, "service")) return -1;
  std::string host;
  if (!r.String(ReplyReader::Member(*service, "relay_dualstack"), "service.relay_dualstack", &host))
    (void)r.String(ReplyReader::Member(*service, "relay_ip"), "service.relay_ip", &host);
  unsigned port = 0;
  (void)r.Unsigned(ReplyReader::Member(*service, "relay_port"), "service.relay_port", &port);
  if (r.failed()) return -1;
  LK_LOG(Logger::L_DEBUG, kLog, "Got relay server info: '%s', '%u'\n", host.c_str(), port);
  if (port == 0 || host.empty()) {
    LK_LOG(Logger::L_WARNING, kLog, "No available relay server.\n");
    return -1;
  }
  if (Stage::ResolveName(host, port, AutoConnectResult::METHOD_WAYCAST_RELAY, list) != 0) {
    LK_LOG(Logger::L_INFO, kLog, "Failed to resolve relay server name '%s'\n", host.c_str());
    return -1;
  }
  return 0;
}

class StageTestRelay : public Stage {
 public:
  explicit StageTestRelay(const ProxyInfo* proxy) : proxy_(proxy) {}
  const char* Name() const override { return "StageTestRelay"; }
  void Go() override {
    auto& shared = mgr->sharedData;
    if (!shared.server_info_valid) return;
    shared.relay_list.clear();
    std::string server_id;
    if (!ReadServerId(&server_id)) return;
    std::string site;
    if (FernlinkGetControlServer(shared.server_info, site) != 0) return;
    ReplyReader r;
    if (GetRelayConnectionList(shared.server_info, shared.relay_list, r) == 0) {
      LK_LOG(Logger::L_DEBUG, kLog, "tunnel info already fetched from server id %s\n", server_id.c_str());
    } else if (r.failed()) {
      ReportType(r);
      return;
    } else {
      shared.relay_list.clear();
      LK_LOG(Logger::L_DEBUG, kLog, "requesting tunnel with server id %s from '%s'\n", server_id.c_str(),
             site.c_str());
      if (FernlinkRequestTunnel(site, server_id, shared.server_info_with_tunnel) != 0) {
        LK_LOG(Logger::L_ERR, kLog, "Failed in FernlinkRequestTunnel: '%s' '%s'\n", server_id.c_str(), site.c_str());
        return;
      }
      ReplyReader tr;
      if (GetRelayConnectionList(shared.server_info_with_tunnel, shared.relay_list, tr) != 0) {
        if (tr.failed()) ReportType(tr);
        LK_LOG(Logger::L_ERR, kLog, "Failed in GetRelayConnectionList from server response.\n");
        return;
      }
      LK_LOG(Logger::L_DEBUG, kLog, "Successfully request tunnel with server id %s from '%s'\n", server_id.c_str(),
             site.c_str());
    }
    if (TestConnectionList(shared.relay_list, server_id, proxy_, nullptr, shared.result) == 0)
      mgr->SetResult(server_id, proxy_, nullptr);
  }

 private:
  void ReportType(const ReplyReader& r) {
    LK_LOG(Logger::L_ERR, kLog, "Fernlink: unexpected type of '%s' in relay info\n", r.bad().c_str());
    mgr->SetError(ConnectionFinder::ERROR_FERNLINK_SERVER_RESPONSE, TypeErrorText(r.bad()));
  }

  int FernlinkGetControlServer(const Json::Value& info, std::string& site) {
    const Json::Value* env = ReplyReader::Member(info, "env");
    const Json::Value* host = env != nullptr ? ReplyReader::Member(*env, "control_host") : nullptr;
    if (env == nullptr || host == nullptr || !host->isString()) {
      const char* text = env == nullptr ? "invalid fern link response (expect env)"
                                        : "invalid fern link response (expect env.control_host)";
      mgr->SetError(ConnectionFinder::ERROR_FERNLINK_SERVER_RESPONSE, text);
      LK_LOG(Logger::L_ERR, kLog, "Cannot get control server info from response. \n'%s'\n",
             info.toStyledString().c_str());
      return -1;
    }
    site = host->asString();
    LK_LOG(Logger::L_DEBUG, kLog, "Fernlink: Got control server '%s'\n", site.c_str());
    return 0;
  }

  int FernlinkRequestTunnel(const std::string& site, const std::string& server_id, Json::Value& response) {
    Fernlink client;
    client.SetTimeout(30);
    ConfigureFernlink(client, proxy_, aborter);
    client.SetServerId(server_id);
    client.SetServer(site);
    if (client.RequestTunnel(response) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Fernlink(%s@%s): failed to request tunnel\n", server_id.c_str(), site.c_str());
      mgr->SetError(ConnectionFinder::ERROR_IO, "failed to request tunnel from " + site);
      return -1;
    }
    unsigned error = 0;
    const Json::Value* e = ReplyReader::Member(response, "errno");
    if (e != nullptr && !e->isUInt()) {
      mgr->SetError(ConnectionFinder::ERROR_FERNLINK_SERVER_RESPONSE, "invalid fern link response (expect errno)");
      return -1;
    }
    if (e != nullptr) error = e->asUInt();
    if (error != 0) {
      LK_LOG(Logger::L_INFO, kLog, "Fernlink(%s@%s): request tunnel (%d)\n", server_id.c_str(), site.c_str(),
             static_cast<int>(error));
      mgr->SetFernlinkError(error);
      return -1;
    }
    return 0;
  }

  const ProxyInfo* proxy_;
};

class StageTestRelayTunnel : public Stage {
 public:
  explicit StageTestRelayTunnel(const ProxyInfo* proxy) : proxy_(proxy) {}
  const char* Name() const override { return "StageTestRelayTunnel"; }
  void Go() override {
    TunnelInfo tunnel;
    auto& shared = mgr->sharedData;
    if (!shared.server_info_valid || shared.relay_list.empty()) return;
    std::string server_id;
    if (!ReadServerId(&server_id)) return;
    if (GetTunnelInfo(shared.server_info, tunnel) != 0) return;
    if (TestConnectionList(shared.relay_list, server_id, proxy_, &tunnel, shared.result) == 0)
      mgr->SetResult(server_id, proxy_, &tunnel);
  }

 private:
  int GetTunnelInfo(const Json::Value& info, TunnelInfo& tunnel) {
    tunnel.clear();
    const Json::Value* service = ReplyReader::Member(info, "service");
    if (service == nullptr) return -1;
    ReplyReader r;
    std::string ip;
    unsigned port = 0;
    (void)r.String(ReplyReader::Member(*service, "https_ip"), "service.https_ip", &ip);
    const bool has_port = r.Unsigned(ReplyReader::Member(*service, "https_port"), "service.https_port", &port);
    if (r.failed()) {
      mgr->SetError(ConnectionFinder::ERROR_FERNLINK_SERVER_RESPONSE, TypeErrorText(r.bad()));
      return -1;
    }
    if (!has_port || port == 0 || ip.empty()) return -1;
    tunnel.use_tunnel = true;
    tunnel.tunnel_ip = ip;
    tunnel.tunnel_port = static_cast<uint16_t>(port & 0xFFFF);
    return 0;
  }

  const ProxyInfo* proxy_;
};

}  // namespace

// ---- Finder -----------------------------------------------------------------

ConnectionFinder::ConnectionFinder() : stageMgr(*this) {}
ConnectionFinder::~ConnectionFinder() = default;

void ConnectionFinder::SetProxy(const ProxyInfo& proxy) {
  if (!proxy_info) proxy_info = std::make_unique<ProxyInfo>();
  *proxy_info = proxy;
}

void ConnectionFinder::SetFernlinkServerResponseCache(const CachedFernlinkServerResponse& cache) {
  cached_fern_link_server_response = cache;
  cached_fern_link_server_response_valid = true;
}

int ConnectionFinder::GetCachedFernlinkServerResponse(CachedFernlinkServerResponse& out) const {
  if (!stageMgr.sharedData.server_info_valid) return -1;
  out.server_info = stageMgr.sharedData.server_info;
  return 0;
}

void ConnectionFinder::SetError(Error e, const std::string& msg) {
  error_code = e;
  error_message = msg;
}

void ConnectionFinder::FernlinkErrorFor(unsigned error, Error* code, std::string* message) {
  switch (error) {
    case 0: *code = ERROR_OK; *message = ""; return;
    case 2: *code = ERROR_FERNLINK_AUTH; *message = "fern link: authentication failure"; return;
    case 3: *code = ERROR_FERNLINK_INVALID_COMMAND; *message = "fern link: invalid command"; return;
    case 4: *code = ERROR_FERNLINK_INVALID_ID; *message = "fern link: invalid server id"; return;
    case 5: *code = ERROR_FERNLINK_INVALID_VERSION; *message = "fern link: version mismatch"; return;
    case 6: *code = ERROR_FERNLINK_INVALID_SESSION; *message = "fern link: invalid session"; return;
    case 7: *code = ERROR_FERNLINK_TUNNEL_ESTABLISHED; *message = "fern link: tunnel is already established"; return;
    case 8:
      *code = ERROR_FERNLINK_TUNNEL_FAIL;
      *message = "fern link: failed to construct a tunnel to relay server";
      return;
    case 9: *code = ERROR_FERNLINK_INVALID_INPUT; *message = "fern link: invalid input"; return;
    case 11: *code = ERROR_FERNLINK_SERVER_LIMIT; *message = "fern link: server limit is reached"; return;
    case 12:
      *code = ERROR_FERNLINK_TUNNEL_TIMEOUT;
      *message = "fern link: timeout during requesting a tunnel";
      return;
    case 19: *code = ERROR_FERNLINK_TUNNEL_DISABLED; *message = "fern link: tunnel is disabled"; return;
    default: *code = ERROR_FERNLINK; *message = "unknown error code " + std::to_string(error); return;
  }
}

void ConnectionFinder::SetFernlinkError(unsigned error) {
  Error code;
  std::string message;
  FernlinkErrorFor(error, &code, &message);
  SetError(code, message);
}

void ConnectionFinder::ClearResult() {
  result_proxy.clear();
  result_proxy.auth_type = ProxyInfo::AUTH_AUTO;
  result_tunnel.clear();
  result_server_id.clear();
  ClearError();
}

void ConnectionFinder::SetResult(const std::string& server_id, const ProxyInfo* proxy, const TunnelInfo* tunnel) {
  result_server_id = server_id;
  if (proxy != nullptr) {
    result_proxy.proxy_ip = proxy->proxy_ip;
    result_proxy.proxy_port = proxy->proxy_port;
    result_proxy.auth_type = proxy->auth_type;
    result_proxy.user_name = proxy->user_name;
    result_proxy.password = proxy->password;
    result_proxy.domain = proxy->domain;
    result_proxy.host = proxy->host;
    result_proxy.use_proxy = true;
  } else {
    result_proxy.clear();
  }
  result_proxy.use_sys_proxy = false;
  if (tunnel != nullptr) {
    result_tunnel = *tunnel;
  } else {
    result_tunnel.clear();
  }
  ClearError();
}

void ConnectionFinder::AddFindConnectionStages(const std::string& input, const ProxyInfo* proxy) {
  const bool cached = cached_fern_link_server_response_valid;
  stageMgr.Add(new StageTryAsIpOrDomainName(input, proxy));
  if (policy == POLICY_NO_FERNLINK) {
    if (cached) {
      stageMgr.Add(new StageGetFernlinkInfoFromCache(cached_fern_link_server_response));
      stageMgr.Add(new StageTestIpAndDomainNameFromFernlink(proxy));
    }
  } else {
    if (cached) {
      stageMgr.Add(new StageGetFernlinkInfoFromCache(cached_fern_link_server_response));
    } else {
      stageMgr.Add(new StageGetFernlinkInfo(input, proxy));
    }
    stageMgr.Add(new StageTestIpAndDomainNameFromFernlink(proxy));
    stageMgr.Add(new StageTestHolePunching(proxy, punchd_port));
    stageMgr.Add(new StageTestRelay(proxy));
    stageMgr.Add(new StageTestRelayTunnel(proxy));
  }
  stageMgr.Add(new StageTryLocalResolve(input, proxy));
}

int ConnectionFinder::FindConnection(const std::string& input, AutoConnectResult& result) {
  ClearResult();
  stageMgr.SetAborter(aborter);
  stageMgr.Clear();
  AddFindConnectionStages(input, proxy_info.get());
  if (proxy_info && proxy_info->use_proxy && !proxy_info->proxy_ip.empty()) AddFindConnectionStages(input, nullptr);
  const int rc = stageMgr.Go();
  const AutoConnectResult& found = stageMgr.sharedData.result;
  result.ip = found.ip;
  result.port = found.port;
  result.method = found.method;
  result.proto_version = found.proto_version;
  result.database_id = found.database_id;
  result.server_id = found.server_id;
  return rc;
}

int ConnectionFinder::GetConnectionModeRank(AutoConnectResult::ConnectMethod connMode) {
  int rank = 0;
  if (AutoConnectResult::IsTunnelConnect(connMode)) rank += 0x10000;
  if (AutoConnectResult::IsRelayConnect(connMode)) rank += 0x1000;
  if (AutoConnectResult::IsHolePunchConnect(connMode)) rank += 0x800;
  if (AutoConnectResult::IsWANConnect(connMode) || AutoConnectResult::IsDNConnect(connMode)) rank += 0x400;
  if (AutoConnectResult::IsLANConnect(connMode)) rank += 0x200;
  return rank;
}

int ConnectionFinder::IsConnectionBetter(AutoConnectResult::ConnectMethod oldMode,
                                         AutoConnectResult::ConnectMethod newMode) {
  const int o = GetConnectionModeRank(oldMode), n = GetConnectionModeRank(newMode);
  return n < o ? 1 : n > o ? -1 : 0;
}

int GetSystemProxy(ProxyInfo&) { return -1; }
