// Connection finder against loopback peers: the stand-in relay service, a
// server answering the connection test, the stand-in tunnel endpoint and a
// fake control port of the connection relay program.
//
// Relay-service ids in these tests are "localhost": the last stage always
// asks the local resolver for the input, and only that name is answered
// from the hosts file without a query leaving the machine.
#include "lib/conn-finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "lib/autoconn.h"
#include "lib/channel/channel.h"
#include "lib/fernlink.h"
#include "lib/testing/peers.h"
#include "lib/testing/wait.h"
#include "lib/testing/route-test-peers.h"
#include "libquiltunnelclient/quiltunnelclient.h"
#include "quilproxy/lib/testing/http-peer.h"
#include "quilproxy/lib/testing/proxy-peers.h"
#include "tools/relay-service/relay-service.h"
#include "tools/tunnel-endpoint/tunnel-endpoint.h"

namespace {

const char kId[] = "localhost";

class FuncAborter : public Aborter {
 public:
  explicit FuncAborter(std::function<bool()> f) : f_(std::move(f)) {}
  bool ShouldAbort() override { return f_(); }

 private:
  std::function<bool()> f_;
};

class FinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Fernlink::GetSettings();
    routetest::NasOptions o;
    o.server_id = kId;
    o.database_id = "db-1";
    ASSERT_TRUE(nas_.Start(o));
  }
  void TearDown() override { Fernlink::SetSettings(saved_); }

  // Starts `service` with `config` ("NAS" in it stands for the server's
  // port, "SELF" for the service's own endpoint) and makes it the global
  // endpoint.
  void StartRelay(relayservice::RelayService& service, std::string config) {
    relayservice::ServiceOptions options;
    ASSERT_TRUE(service.Start(options));
    Replace(config, "\"NAS\"", std::to_string(nas_.port()));
    Replace(config, "SELF", service.endpoint());
    std::string error;
    ASSERT_TRUE(service.LoadText(config, {}, &error)) << error;
  }
  void UseGlobal(const relayservice::RelayService& service) {
    FernlinkSettings s;
    s.global_endpoint = service.endpoint();
    s.allow_plain_http = true;  // the stand-in speaks plain HTTP here
    Fernlink::SetSettings(s);
  }
  static void Replace(std::string& text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
      text.replace(at, what.size(), with);
  }

  FernlinkSettings saved_;
  routetest::StandInNas nas_;
};

TEST_F(FinderTest, PlainAddressAndNameNeedNoRelayService) {
  relayservice::RelayService relay;
  StartRelay(relay, "{}");
  UseGlobal(relay);
  const std::string port = std::to_string(nas_.port());
  struct Case { const char* name; std::string input; unsigned method; };
  const Case kCases[] = {
      {"IPv4 address with port", "127.0.0.1:" + port, AutoConnectResult::METHOD_DIRECT_WAN},
      {"host name resolved by the last stage", "localhost:" + port, AutoConnectResult::METHOD_DIRECT_DN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ConnectionFinder finder;
    AutoConnectResult r;
    ASSERT_EQ(finder.FindConnection(c.input, r), 0) << finder.GetLastErrorMessage();
    EXPECT_EQ(r.ip, "127.0.0.1");
    EXPECT_EQ(r.port, nas_.port());
    EXPECT_EQ(static_cast<unsigned>(r.method), c.method);
    EXPECT_EQ(r.server_id, kId);
    EXPECT_EQ(r.database_id, "db-1");
    EXPECT_EQ(finder.GetLastError(), ConnectionFinder::ERROR_OK);
    EXPECT_EQ(finder.GetServerId(), "");
    ConnectionFinder::CachedFernlinkServerResponse cache;
    EXPECT_EQ(finder.GetCachedFernlinkServerResponse(cache), -1);
  }
  // An input with a dot or a colon is never sent to the relay service.
  EXPECT_EQ(relay.Requests().size(), 0u);
}

// The address the user gave answers in another protocol (nginx's 400 to
// the connection test's header): the search ends at once with its own
// code, and the peer is asked once, not again by the later stages. The
// time is in the output; bench/connection-page_bench measures it.
TEST_F(FinderTest, APeerOfAnotherProtocolEndsTheSearchUnasked) {
  LARKSPAN_REQUIRE_PEER(!proxytest::NginxProgramPath().empty(), "nginx is not installed");
  proxytest::HttpPeer http;
  ASSERT_TRUE(http.Start());
  relayservice::RelayService relay;
  StartRelay(relay, "{}");
  UseGlobal(relay);
  for (const std::string& host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    const size_t before = http.Requests().size();
    ConnectionFinder finder;
    AutoConnectResult r;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(finder.FindConnection(host + ":" + std::to_string(http.port()), r), 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("search ended after %.3f s\n", seconds);
    EXPECT_EQ(finder.GetLastError(), ConnectionFinder::ERROR_IO_NOT_LARKSPAN) << finder.GetLastErrorMessage();
    EXPECT_TRUE(larkspan::testing::WaitFor([&] { return http.Requests().size() > before; }, 30000));
    const std::vector<std::string> requests = http.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().rfind("LKSP", 0), 0u) << requests.back();
  }
  EXPECT_EQ(relay.Requests().size(), 0u);
}

TEST_F(FinderTest, RelayIdRoutesThroughServerInformation) {
  relayservice::RelayService relay;
  StartRelay(relay, R"({"servers": {"localhost": {"errno": 0,
      "server": {"serverID": "localhost", "interface": [{"name": "ppp0", "ip": "127.0.0.9"},
                                                        {"name": "eth0", "ip": "127.0.0.1"}],
                 "external": {"ip": "127.0.0.1"}},
      "service": {"port": "NAS", "ext_port": 1}}}})");
  UseGlobal(relay);
  ConnectionFinder finder;
  AutoConnectResult r;
  ASSERT_EQ(finder.FindConnection(kId, r), 0) << finder.GetLastErrorMessage();
  EXPECT_EQ(r.ip, "127.0.0.1");
  EXPECT_EQ(r.port, nas_.port());  // the interface port; the external one (1) fails
  EXPECT_EQ(static_cast<unsigned>(r.method), AutoConnectResult::METHOD_WAYCAST_WAN);
  EXPECT_EQ(finder.GetServerId(), kId);
  EXPECT_EQ(relay.CountCommand("get_server_info"), 1u);

  // The reply is kept for the next search, which then asks nobody.
  ConnectionFinder::CachedFernlinkServerResponse cache;
  ASSERT_EQ(finder.GetCachedFernlinkServerResponse(cache), 0);
  ConnectionFinder next;
  next.SetPolicy(ConnectionFinder::POLICY_NO_FERNLINK);
  next.SetFernlinkServerResponseCache(cache);
  AutoConnectResult r2;
  ASSERT_EQ(next.FindConnection(kId, r2), 0);
  EXPECT_EQ(r2.port, nas_.port());
  EXPECT_EQ(relay.CountCommand("get_server_info"), 1u);
}

TEST_F(FinderTest, RelayAndTunnelWhenNothingDirectAnswers) {
  tunnelendpoint::TunnelEndpoint endpoint;
  // The endpoint's certificate, made by openssl; the tunnel channel trusts it.
  larkspan::testing::TempDir dir;
  const std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
  std::string out;
  if (proxytest::RunCapture({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                             "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
                             "-addext", "subjectAltName=IP:127.0.0.1"},
                            &out) != 0) {
    LARKSPAN_REQUIRE_PEER(false, "openssl could not make a certificate");
  }
  tunnelendpoint::EndpointOptions eo;
  eo.tunnel_host = QUILTunnelGetHostName();
  eo.cert_path = cert;
  eo.key_path = key;
  ASSERT_TRUE(endpoint.Start(eo));
  Channel::SetVerifyCAPath(ustring(cert));
  struct Case { const char* name; int drop_first; bool relay_in_info; unsigned method; bool tunnel; size_t tunnel_requests; };
  const Case kCases[] = {
      {"relay named by a tunnel request", 0, false, AutoConnectResult::METHOD_WAYCAST_RELAY, false, 1},
      {"relay already in the server information", 0, true, AutoConnectResult::METHOD_WAYCAST_RELAY, false, 0},
      {"relay through the tunnel endpoint", 1, false, AutoConnectResult::METHOD_WAYCAST_TUNNEL_RELAY, true, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    routetest::StandInNas relay_server;
    routetest::NasOptions o;
    o.server_id = kId;
    o.faults = {"drop_first=" + std::to_string(c.drop_first)};
    ASSERT_TRUE(relay_server.Start(o));
    const std::string relay = "\"relay_ip\": \"127.0.0.1\", \"relay_port\": " + std::to_string(relay_server.port());
    relayservice::RelayService service;
    StartRelay(service, std::string(R"({"servers": {"localhost": {"errno": 0,
        "server": {"serverID": "localhost", "interface": [{"name": "eth0", "ip": "127.0.0.1"}]},
        "env": {"control_host": "SELF"},
        "service": {"port": 1, )") + (c.relay_in_info ? relay + ", " : "") +
        R"("https_ip": "127.0.0.1", "https_port": )" + std::to_string(endpoint.port()) + R"(}}},
      "tunnels": {"localhost": {"errno": 0, "service": {)" + relay + "}}}}");
    UseGlobal(service);
    ConnectionFinder finder;
    AutoConnectResult r;
    ASSERT_EQ(finder.FindConnection(kId, r), 0) << finder.GetLastErrorMessage();
    EXPECT_EQ(r.port, relay_server.port());
    EXPECT_EQ(static_cast<unsigned>(r.method), c.method);
    EXPECT_EQ(finder.GetTunnel().use_tunnel, c.tunnel);
    if (c.tunnel) EXPECT_EQ(finder.GetTunnel().tunnel_port, endpoint.port());
    EXPECT_EQ(service.CountCommand("request_tunnel"), c.tunnel_requests);
  }
}

TEST_F(FinderTest, HolePunchedRouteThroughTheRelayProgram) {
  routetest::FakePunchd punchd;
  ASSERT_TRUE(punchd.Start([&](const PObject& req) {
    PObject r;
    r["ret"] = static_cast<int32_t>(0);
    if (std::string(req["action"].asString().c_str_utf8()) == "GetStatus") {
      r["status_code"] = static_cast<int32_t>(PunchDaemon::SC_Punched);
      r["port"] = static_cast<uint32_t>(nas_.port());
    }
    return r;
  }));
  relayservice::RelayService relay;
  StartRelay(relay, R"({"servers": {"localhost": {"errno": 0,
      "server": {"serverID": "localhost", "udp_punch_port": 70000, "external": {"ip": "127.0.0.1"}},
      "service": {"port": 1}}}})");
  UseGlobal(relay);
  ConnectionFinder finder;
  finder.SetPunchdPort(punchd.port());
  AutoConnectResult r;
  ASSERT_EQ(finder.FindConnection(kId, r), 0) << finder.GetLastErrorMessage();
  EXPECT_EQ(static_cast<unsigned>(r.method), AutoConnectResult::METHOD_WAYCAST_HOLE);
  EXPECT_EQ(r.port, nas_.port());
  const std::vector<PObject> reqs = punchd.Requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs[0]["udpPunchPort"].asUInt32(), 70000u & 0xFFFF);
}

TEST_F(FinderTest, ErrorsCarryTheirCodesAndTexts) {
  relayservice::RelayService site_down_then_ok;  // a second site that answers
  StartRelay(site_down_then_ok, R"({"servers": {"localhost": {"errno": 11}}})");
  const std::string second_site = site_down_then_ok.endpoint();
  struct Case { const char* name; std::string input; std::string config; int code; std::string text; };
  const Case kCases[] = {
      {"empty input", "", "{}", ConnectionFinder::ERROR_IO_INVALID_NAME, "Input is invalid or cannot be resolved"},
      {"address that does not answer", "127.0.0.1:1", "{}", ConnectionFinder::ERROR_IO,
       "Failed to connect to server address: 127.0.0.1:1"},
      {"invalid port text", "nas.example:8a", "{}", ConnectionFinder::ERROR_IO_INVALID_NAME,
       "Input is invalid or cannot be resolved"},
      {"unknown id", kId, R"({"servers": {"localhost": {"errno": 4}}})", ConnectionFinder::ERROR_FERNLINK_INVALID_ID,
       "fern link: invalid server id"},
      {"unknown errno", kId, R"({"servers": {"localhost": {"errno": 10}}})", ConnectionFinder::ERROR_FERNLINK,
       "unknown error code 10"},
      {"no errno", kId, R"({"servers": {"localhost": {"server": {}}}})", ConnectionFinder::ERROR_FERNLINK_SERVER_RESPONSE,
       "invalid fern link response (expect errno)"},
      {"errno of the wrong type", kId, R"({"servers": {"localhost": {"errno": "0"}}})",
       ConnectionFinder::ERROR_FERNLINK_SERVER_RESPONSE, "invalid fern link response (expect errno)"},
      {"reply is not an object", kId, R"({"servers": {"localhost": {"_raw": "[0]"}}})",
       ConnectionFinder::ERROR_FERNLINK_SERVER_RESPONSE, "invalid fern link response (expect errno)"},
      {"sites not an array", kId, R"({"servers": {"localhost": {"errno": 1, "sites": "x"}}})",
       ConnectionFinder::ERROR_FERNLINK_SERVER_RESPONSE, "invalid fern link response (expect sites array)"},
      {"first site down, second answers an errno", kId,
       R"({"servers": {"localhost": {"errno": 1, "sites": ["127.0.0.1:1", "SITE2"]}}})",
       ConnectionFinder::ERROR_FERNLINK_SERVER_LIMIT, "fern link: server limit is reached"},
      {"relay service unreachable", kId, "DOWN", ConnectionFinder::ERROR_IO_FERNLINK,
       "failed to get server info from global server."},
      {"server id of the wrong type", kId, R"({"servers": {"localhost": {"errno": 0, "server": {"serverID": 5}}}})",
       ConnectionFinder::ERROR_FERNLINK, "Failed at parsing server.serverID"},
      {"interface list of the wrong type", kId,
       R"({"servers": {"localhost": {"errno": 0, "server": {"serverID": "localhost", "interface": {"ip": 1}}}}})",
       ConnectionFinder::ERROR_FERNLINK_SERVER_RESPONSE, "invalid fern link response (unexpected type of server.interface)"},
      {"port of the wrong type", kId,
       R"({"servers": {"localhost": {"errno": 0, "server": {"serverID": "localhost"}, "service": {"port": "6690"}}}})",
       ConnectionFinder::ERROR_FERNLINK_SERVER_RESPONSE, "invalid fern link response (unexpected type of service.port)"},
      {"no env for the relay", kId,
       R"({"servers": {"localhost": {"errno": 0, "server": {"serverID": "localhost"}}}})",
       ConnectionFinder::ERROR_FERNLINK_SERVER_RESPONSE, "invalid fern link response (expect env)"},
      {"no control host", kId,
       R"({"servers": {"localhost": {"errno": 0, "server": {"serverID": "localhost"}, "env": {}}}})",
       ConnectionFinder::ERROR_FERNLINK_SERVER_RESPONSE, "invalid fern link response (expect env.control_host)"},
      {"tunnel disabled", kId,
       R"({"servers": {"localhost": {"errno": 0, "server": {"serverID": "localhost"}, "env": {"control_host": "SELF"}}},
           "tunnels": {"localhost": {"errno": 19}}})",
       ConnectionFinder::ERROR_FERNLINK_TUNNEL_DISABLED, "fern link: tunnel is disabled"},
      {"tunnel request not answered", kId,
       R"({"servers": {"localhost": {"errno": 0, "server": {"serverID": "localhost"}, "env": {"control_host": "127.0.0.1:1"}}}})",
       ConnectionFinder::ERROR_IO, "failed to request tunnel from 127.0.0.1:1"},
      {"relay port 0", kId,
       R"({"servers": {"localhost": {"errno": 0, "server": {"serverID": "localhost"}, "env": {"control_host": "SELF"}}},
           "tunnels": {"localhost": {"errno": 0, "service": {"relay_ip": "127.0.0.1", "relay_port": 0}}}})",
       ConnectionFinder::ERROR_IO, "Cannot connect to server, we've tried our best."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    relayservice::RelayService relay;
    std::string config = c.config;
    Replace(config, "SITE2", second_site);
    if (config == "DOWN") {
      FernlinkSettings s;
      s.global_endpoint = "127.0.0.1:1";
      s.allow_plain_http = true;
      Fernlink::SetSettings(s);
    } else {
      StartRelay(relay, config);
      UseGlobal(relay);
    }
    ConnectionFinder finder;
    // Errors follow "the last one set wins", and the last stage (the local
    // resolver on the input) fails last; every error the stages left is
    // read from the finder between and during its stages.
    std::vector<std::pair<int, std::string>> seen;
    auto note = [&] {
      std::pair<int, std::string> e(finder.GetLastError(), finder.GetLastErrorMessage());
      if (seen.empty() || seen.back() != e) seen.push_back(e);
    };
    FuncAborter watcher([&] {
      note();
      return false;
    });
    finder.SetAborter(&watcher);
    AutoConnectResult r;
    EXPECT_EQ(finder.FindConnection(c.input, r), -1);
    note();
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(c.code, c.text)), seen.end())
        << "last: " << finder.GetLastError() << " " << finder.GetLastErrorMessage();
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_FALSE(finder.GetTunnel().use_tunnel);
  }
}

// A proxy that asks only for NTLM never sees the password as Basic from
// the finder's route tests; with a proxy that offers both, Basic is tried.
TEST_F(FinderTest, ProxyCredentialsGoOnlyInTheSchemesItOffers) {
  relayservice::RelayService relay;
  StartRelay(relay, "{}");
  UseGlobal(relay);
  struct Case {
    const char* name;
    const char* offers;   // Proxy-Authenticate lines of the 407
    bool basic_allowed;
  };
  const Case kCases[] = {
      {"NTLM only", "Proxy-Authenticate: NTLM\r\n", false},
      {"NTLM and Basic", "Proxy-Authenticate: NTLM\r\nProxy-Authenticate: Basic realm=\"x\"\r\n", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Every request is refused, so every scheme the finder tries shows.
    proxytest::ScriptedProxy proxy([&](const proxytest::SeenRequest&, int) {
      return std::string("HTTP/1.1 407 Proxy Authentication Required\r\n") + c.offers +
             "Content-Length: 0\r\n\r\n";
    });
    ProxyInfo info;
    info.use_proxy = true;
    info.proxy_ip = "127.0.0.1";
    info.proxy_port = proxy.port();
    info.user_name = "carol";
    info.password = "s3cret-pass";
    info.domain = "CORP";
    info.host = "pc";
    ConnectionFinder finder;
    finder.SetPolicy(static_cast<ConnectionFinder::FinderPolicy>(1));
    finder.SetProxy(info);
    AutoConnectResult r;
    (void)finder.FindConnection("127.0.0.1:" + std::to_string(nas_.port()), r);
    bool saw_basic = false, saw_ntlm = false;
    const std::vector<proxytest::SeenRequest> seen = proxy.Seen();
    for (const proxytest::SeenRequest& request : seen) {
      const std::string auth = request.Header("Proxy-Authorization");
      saw_basic = saw_basic || auth.rfind("Basic", 0) == 0;
      saw_ntlm = saw_ntlm || auth.rfind("NTLM", 0) == 0;
    }
    EXPECT_FALSE(seen.empty());
    EXPECT_TRUE(saw_ntlm);
    EXPECT_EQ(saw_basic, c.basic_allowed);
  }
}

TEST_F(FinderTest, AbortInTheMiddleOfARequestReturnsInterrupted) {
  relayservice::RelayService relay;
  StartRelay(relay, R"({"servers": {"localhost": {"_stall": true}}})");
  UseGlobal(relay);
  FuncAborter aborter([&] { return relay.CountCommand("get_server_info") > 0; });
  ConnectionFinder finder;
  finder.SetAborter(&aborter);
  AutoConnectResult r;
  EXPECT_EQ(finder.FindConnection(kId, r), -1);
  EXPECT_EQ(finder.GetLastError(), ConnectionFinder::ERROR_INT);
  EXPECT_EQ(finder.GetLastErrorMessage(), "Interrupted");
  // The stage after the interrupted one never ran.
  EXPECT_EQ(relay.CountCommand("get_server_info"), 1u);
}

TEST_F(FinderTest, AbortBeforeTheSearchStillRunsTheFirstStage) {
  FuncAborter aborter([] { return true; });
  ConnectionFinder finder;
  finder.SetAborter(&aborter);
  AutoConnectResult r;
  // The first stage's test may or may not finish before it is stopped.
  const int rc = finder.FindConnection("127.0.0.1:" + std::to_string(nas_.port()), r);
  if (rc == 0) {
    EXPECT_EQ(r.port, nas_.port());
  } else {
    EXPECT_EQ(finder.GetLastError(), ConnectionFinder::ERROR_INT);
  }
}

TEST(ConnectionFinderStages, ChoiceAndOrderFollowPolicyProxyAndCache) {
  ProxyInfo proxy;
  proxy.use_proxy = true;
  proxy.proxy_ip = "127.0.0.1";
  proxy.proxy_port = 1;
  const std::vector<std::string> all = {"StageTryAsIpOrDomainName", "StageGetFernlinkInfo",
                                        "StageTestIpAndDomainNameFromFernlink", "StageTestHolePunching",
                                        "StageTestRelay", "StageTestRelayTunnel", "StageTryLocalResolve"};
  std::vector<std::string> cached_all = all;
  cached_all[1] = "StageGetFernlinkInfoFromCache";
  std::vector<std::string> twice = all;
  twice.insert(twice.end(), all.begin(), all.end());
  struct Case { const char* name; int policy; bool cache; bool with_proxy; std::vector<std::string> want; };
  const Case kCases[] = {
      {"all, no cache", 0, false, false, all},
      {"all, cached", 0, true, false, cached_all},
      {"all through a proxy, then direct", 0, false, true, twice},
      {"no relay service", 1, false, false, {"StageTryAsIpOrDomainName", "StageTryLocalResolve"}},
      {"no relay service, cached", 1, true, false,
       {"StageTryAsIpOrDomainName", "StageGetFernlinkInfoFromCache", "StageTestIpAndDomainNameFromFernlink",
        "StageTryLocalResolve"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ConnectionFinder finder;
    finder.SetPolicy(static_cast<ConnectionFinder::FinderPolicy>(c.policy));
    if (c.cache) finder.SetFernlinkServerResponseCache({Json::Value(Json::objectValue)});
    if (c.with_proxy) finder.SetProxy(proxy);
    AutoConnectResult r;
    (void)finder.FindConnection("", r);  // empty input: no candidate anywhere, nothing is sent
    EXPECT_EQ(finder.GetStageManager().StageNames(), c.want);
  }
}

TEST(ConnectionFinderRanks, LowerRankIsTheBetterRoute) {
  using M = AutoConnectResult;
  struct Case { M::ConnectMethod m; int rank; };
  const Case kCases[] = {
      {M::METHOD_DIRECT_LAN, 0x200}, {M::METHOD_WAYCAST_LAN, 0x200}, {M::METHOD_TUNNEL_WAN, 0x10400},
      {M::METHOD_WAYCAST_RELAY, 0x1000}, {M::METHOD_WAYCAST_HOLE, 0x800}, {M::METHOD_DIRECT_DN, 0x400},
      {M::METHOD_UNKNOWN, 0}, {M::METHOD_WAYCAST_PROXY_TUNNEL_RELAY, 0x11000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<unsigned>(c.m));
    EXPECT_EQ(ConnectionFinder::GetConnectionModeRank(c.m), c.rank);
  }
  EXPECT_EQ(ConnectionFinder::IsConnectionBetter(M::METHOD_DIRECT_WAN, M::METHOD_DIRECT_LAN), 1);
  EXPECT_EQ(ConnectionFinder::IsConnectionBetter(M::METHOD_DIRECT_LAN, M::METHOD_PROXY_LAN), 0);
  EXPECT_EQ(ConnectionFinder::IsConnectionBetter(M::METHOD_DIRECT_LAN, M::METHOD_WAYCAST_RELAY), -1);
}

TEST(ConnectionFinderErrors, EveryRelayErrnoHasItsCodeAndText) {
  struct Case { unsigned e; int code; const char* text; };
  const Case kCases[] = {
      {0, ConnectionFinder::ERROR_OK, ""},
      {2, ConnectionFinder::ERROR_FERNLINK_AUTH, "fern link: authentication failure"},
      {3, ConnectionFinder::ERROR_FERNLINK_INVALID_COMMAND, "fern link: invalid command"},
      {4, ConnectionFinder::ERROR_FERNLINK_INVALID_ID, "fern link: invalid server id"},
      {5, ConnectionFinder::ERROR_FERNLINK_INVALID_VERSION, "fern link: version mismatch"},
      {6, ConnectionFinder::ERROR_FERNLINK_INVALID_SESSION, "fern link: invalid session"},
      {7, ConnectionFinder::ERROR_FERNLINK_TUNNEL_ESTABLISHED, "fern link: tunnel is already established"},
      {8, ConnectionFinder::ERROR_FERNLINK_TUNNEL_FAIL, "fern link: failed to construct a tunnel to relay server"},
      {9, ConnectionFinder::ERROR_FERNLINK_INVALID_INPUT, "fern link: invalid input"},
      {11, ConnectionFinder::ERROR_FERNLINK_SERVER_LIMIT, "fern link: server limit is reached"},
      {12, ConnectionFinder::ERROR_FERNLINK_TUNNEL_TIMEOUT, "fern link: timeout during requesting a tunnel"},
      {19, ConnectionFinder::ERROR_FERNLINK_TUNNEL_DISABLED, "fern link: tunnel is disabled"},
      {1, ConnectionFinder::ERROR_FERNLINK, "unknown error code 1"},
      {20, ConnectionFinder::ERROR_FERNLINK, "unknown error code 20"},
      {4294967295u, ConnectionFinder::ERROR_FERNLINK, "unknown error code 4294967295"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.e);
    ConnectionFinder::Error code;
    std::string text;
    ConnectionFinder::FernlinkErrorFor(c.e, &code, &text);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(text, c.text);
  }
}

TEST(ConnectionFinderCandidates, AddressesBecomeCandidatesWithMethodAndPort) {
  struct Case { const char* name; const char* ip; bool direct; int rc; const char* text; unsigned port; unsigned method; };
  const Case kCases[] = {
      {"private IPv4", "192.168.1.20", true, 0, "192.168.1.20", 6690, 1},
      {"global IPv4 with port", "203.0.113.7:7000", true, 0, "203.0.113.7", 7000, 2},
      {"private IPv4 from the relay service", "192.168.1.20", false, 0, "192.168.1.20", 6690, 257},
      {"global IPv4 from the relay service", "203.0.113.7:7000", false, 0, "203.0.113.7", 7000, 258},
      {"port 0 takes the default", "203.0.113.7:0", true, 0, "203.0.113.7", 6690, 2},
      {"not an address", "nas.example", true, -1, "", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<ConnectionFinder::Connection> list;
    EXPECT_EQ(ConnectionFinder::StageBase::ResolveIPv4(c.ip, 6690, c.direct, list), c.rc);
    if (c.rc == 0) {
      ASSERT_EQ(list.size(), 1u);
      EXPECT_EQ(list[0].ip, c.text);
      EXPECT_EQ(list[0].port, c.port);
      EXPECT_EQ(list[0].method, c.method);
    } else {
      EXPECT_TRUE(list.empty());
    }
  }
  std::vector<ConnectionFinder::Connection> v6;
  ASSERT_EQ(ConnectionFinder::StageBase::ResolveIPv6("fd00::1", 6690, false, v6), 0);
  EXPECT_EQ(v6[0].ip, "fd00:0:0:0:0:0:0:1");
  EXPECT_EQ(v6[0].method, 257u);
}

}  // namespace

// ---- LAN over WAN, inside a network namespace of this test -----------------
// The namespace is private to one thread (and the threads it starts): its
// own loopback plus two addresses on it, a private one standing for the
// server's LAN interface and a benchmarking-range one for its external
// address. Nothing of it reaches any other network.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool SetUpLinks(const char* lan, const char* wan) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  bool ok = true;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  ok = ok && ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags |= IFF_UP;
  ok = ok && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
  const char* names[] = {"lo:1", "lo:2"};
  const char* addrs[] = {lan, wan};
  for (int i = 0; ok && i < 2; ++i) {
    ifreq a{};
    std::strncpy(a.ifr_name, names[i], IFNAMSIZ - 1);
    auto* sin = reinterpret_cast<sockaddr_in*>(&a.ifr_addr);
    sin->sin_family = AF_INET;
    inet_pton(AF_INET, addrs[i], &sin->sin_addr);
    ok = ioctl(s, SIOCSIFADDR, &a) == 0;
  }
  close(s);
  return ok;
}

int ListenOn(const char* address, uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  inet_pton(AF_INET, address, &sin.sin_addr);
  socklen_t len = sizeof sin;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *port = ntohs(sin.sin_port);
  return fd;
}

TEST(ConnectionFinderNamespace, LanAddressPreferredOverWan) {
  const char kLan[] = "10.231.0.2";
  const char kWan[] = "198.18.0.2";
  std::string skip, failure;
  AutoConnectResult route;
  int rc = -2;
  std::thread inside([&] {
    if (unshare(CLONE_NEWNET) != 0 || !SetUpLinks(kLan, kWan)) {
      skip = "network namespaces are not permitted here";
      return;
    }
    routetest::NasOptions o;
    o.server_id = kId;
    routetest::StandInNas lan, wan;
    uint16_t lan_port = 0, wan_port = 0;
    const int lan_fd = ListenOn(kLan, &lan_port), wan_fd = ListenOn(kWan, &wan_port);
    if (lan_fd < 0 || wan_fd < 0 || !lan.Start(o, lan_fd) || !wan.Start(o, wan_fd)) {
      failure = "no listeners in the namespace";
      return;
    }
    relayservice::RelayService relay;
    std::string error;
    const std::string config = std::string(R"({"servers": {"localhost": {"errno": 0,
        "server": {"serverID": "localhost", "interface": [{"name": "eth0", "ip": ")") + kLan + R"("}],
                   "external": {"ip": ")" + kWan + R"("}},
        "service": {"port": )" + std::to_string(lan_port) + R"(, "ext_port": )" + std::to_string(wan_port) + "}}}}";
    if (!relay.Start(relayservice::ServiceOptions()) || !relay.LoadText(config, {kLan, kWan}, &error)) {
      failure = "relay service: " + error;
      return;
    }
    FernlinkSettings s;
    s.global_endpoint = relay.endpoint();
    s.allow_plain_http = true;
    Fernlink::SetSettings(s);
    ConnectionFinder finder;
    rc = finder.FindConnection(kId, route);
    if (rc != 0) failure = finder.GetLastErrorMessage();
  });
  inside.join();
  Fernlink::SetSettings(FernlinkSettings());
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_EQ(rc, 0) << failure;
  EXPECT_EQ(route.ip, kLan);
  EXPECT_EQ(static_cast<unsigned>(route.method), AutoConnectResult::METHOD_WAYCAST_LAN);
}

}  // namespace
