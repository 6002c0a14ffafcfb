// Connection records: connect-method predicates, text forms without
// secrets, the TLS verification rule per route, and the flag aborter.
#include "lib/connection-info.h"

#include <gtest/gtest.h>

#include "lib/flag-aborter.h"

namespace {

using ACR = AutoConnectResult;

TEST(ConnectMethod, PredicatesReadKindAndFlags) {
  struct Case {
    const char* name;
    uint32_t method;
    bool lan, wan, dn, hole, relay, proxy, tunnel, fernlink;
  };
  const Case kCases[] = {
      {"unknown", ACR::METHOD_UNKNOWN, false, false, false, false, false, false, false, false},
      {"direct LAN", ACR::METHOD_DIRECT_LAN, true, false, false, false, false, false, false, false},
      {"proxy WAN", ACR::METHOD_PROXY_WAN, false, true, false, false, false, true, false, false},
      {"tunnel relay", ACR::METHOD_TUNNEL_RELAY, false, false, false, false, true, false, true, false},
      {"waycast hole", ACR::METHOD_WAYCAST_HOLE, false, false, false, true, false, false, false, true},
      {"waycast proxy tunnel DN", ACR::METHOD_WAYCAST_PROXY_TUNNEL_DN, false, false, true, false, false, true, true,
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ACR::IsLANConnect(c.method), c.lan);
    EXPECT_EQ(ACR::IsWANConnect(c.method), c.wan);
    EXPECT_EQ(ACR::IsDNConnect(c.method), c.dn);
    EXPECT_EQ(ACR::IsHolePunchConnect(c.method), c.hole);
    EXPECT_EQ(ACR::IsRelayConnect(c.method), c.relay);
    EXPECT_EQ(ACR::IsProxyConnect(c.method), c.proxy);
    EXPECT_EQ(ACR::IsTunnelConnect(c.method), c.tunnel);
    EXPECT_EQ(ACR::IsFernlink(c.method), c.fernlink);
  }
  EXPECT_EQ(ACR::METHOD_DIRECT_LAN, 1u);
  EXPECT_EQ(ACR::METHOD_WAYCAST_HOLE, 260u);
  EXPECT_EQ(ACR::METHOD_WAYCAST_PROXY_TUNNEL_RELAY, 309u);
}

TEST(ConnectMethod, SettersOnlyAddTheirFlag) {
  ACR::ConnectMethod m = ACR::METHOD_DIRECT_DN;
  ACR::SetProxyConnect(m);
  EXPECT_EQ(m, ACR::METHOD_PROXY_DN);
  ACR::SetTunnelConnect(m);
  ACR::SetTunnelConnect(m);
  EXPECT_EQ(m, ACR::METHOD_PROXY_TUNNEL_DN);
  ACR::SetFernlink(m);
  EXPECT_EQ(m, ACR::METHOD_WAYCAST_PROXY_TUNNEL_DN);
}

TEST(AutoConnectResultRecord, EmptyByAddressAndOneLineText) {
  ACR r;
  r.port = 6690;
  r.method = ACR::METHOD_WAYCAST_TUNNEL_LAN;
  EXPECT_TRUE(r.IsEmpty());
  r.ip = "10.0.0.5";
  r.proto_version = 70;
  r.database_id = "db";
  r.server_id = "srv";
  EXPECT_FALSE(r.IsEmpty());
  EXPECT_EQ(r.ToString(),
            "{ip: 10.0.0.5, port: 6690, proto_version: 70, database_id: db, server_id: srv, method: 289, "
            "isFernlink: 1, isProxyConnect: 0, isTunnelConnect: 1, isRelayConnect: 0, isLANConnect: 1, "
            "isWANConnect: 0, isDNConnect: 0}");
}

TEST(ProxyInfoRecord, TextShowsEveryFieldButThePassword) {
  ProxyInfo p;
  EXPECT_EQ(p.toString(),
            "{use_proxy: 0, use_sys_proxy: 0, proxy_ip: , proxy_port: 0, auth_type: 0, user_name: , domain: , host: }");
  p.use_proxy = true;
  p.proxy_ip = "proxy.corp";
  p.proxy_port = 3128;
  p.user_name = "alice";
  p.password = "pa55-word";
  p.domain = "CORP";
  p.host = "ws1";
  p.auth_type = ProxyInfo::AUTH_NTLMv2;
  EXPECT_EQ(p.toString(), "{use_proxy: 1, use_sys_proxy: 0, proxy_ip: proxy.corp, proxy_port: 3128, auth_type: 4, "
                          "user_name: alice, domain: CORP, host: ws1}");
  ProxyInfo q = p;
  EXPECT_EQ(q, p);
  q.password = "other";
  EXPECT_NE(q, p);
  q.clear();
  EXPECT_EQ(q, ProxyInfo());

  TunnelInfo t;
  t.use_tunnel = true;
  t.tunnel_ip = "127.0.0.1";
  t.tunnel_port = 443;
  EXPECT_EQ(t.toString(), "{use_tunnel: 1, tunnel_ip: 127.0.0.1, tunnel_port: 443}");
  TunnelInfo u = t;
  EXPECT_EQ(u, t);
  u.clear();
  EXPECT_NE(u, t);
}

TEST(ConnectionInfoRecord, DefaultsAndClear) {
  ConnectionInfo c;
  EXPECT_TRUE(c.use_ssl);
  EXPECT_TRUE(c.find_connection);
  EXPECT_FALSE(c.ssl_allow_untrust);
  EXPECT_FALSE(c.user_is_admin);
  EXPECT_EQ(c.c_mode, ACR::METHOD_UNKNOWN);
  EXPECT_EQ(c.version_info, VersionInfo());
  c.server_name = "nas";
  c.version_info.build_number = 4421;
  c.use_ssl = false;
  ConnectionInfo d = c;
  EXPECT_EQ(d, c);
  d.clear();
  EXPECT_EQ(d, ConnectionInfo());
  EXPECT_NE(d, c);
}

TEST(ConnectionInfoRecord, TextMasksPasswordAndSession) {
  struct Case {
    const char* name;
    const char* password;
    const char* session;
    const char* want_password_part;
    const char* want_session_part;
  };
  const Case kCases[] = {
      {"secrets set", "hunter2", "sess-token-1", "password:********, ", "session:********, "},
      {"secrets empty", "", "", "password:, ", "session:, "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ConnectionInfo info;
    info.server_name = "nas.example:6690";
    info.server_ip = "192.0.2.7";
    info.server_port = 6690;
    info.c_mode = ACR::METHOD_DIRECT_DN;
    info.username = "bob";
    info.password = c.password;
    info.session = c.session;
    info.version_info = {4, 2, 4421};
    const std::string text = info.toString().str();
    EXPECT_NE(text.find(c.want_password_part), std::string::npos) << text;
    EXPECT_NE(text.find(c.want_session_part), std::string::npos) << text;
    if (c.password[0] != '\0') {
      EXPECT_EQ(text.find(c.password), std::string::npos);
    }
    if (c.session[0] != '\0') {
      EXPECT_EQ(text.find(c.session), std::string::npos);
    }
    EXPECT_EQ(text.rfind("{server_name:nas.example:6690, server_ip:192.0.2.7, server_port:6690, mode:3, "
                         "username:bob, ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("version_info: {major: 4, minor: 2, build_number: 4421}, status:0, error:0}"),
              std::string::npos)
        << text;
  }
}

TEST(ConnectionInfoRecord, SslVerifyInfoPerRoute) {
  struct Case {
    const char* name;
    ACR::ConnectMethod mode;
    const char* server_name;
    bool allow_untrust_setting;
    bool want_untrust;
    const char* want_host;  // "(unchanged)" keeps the caller's text
  };
  const Case kCases[] = {
      {"untrusted allowed by the user", ACR::METHOD_DIRECT_LAN, "nas", true, true, "(unchanged)"},
      {"no server name", ACR::METHOD_DIRECT_LAN, "", false, true, "(unchanged)"},
      {"domain name without the relay service", ACR::METHOD_DIRECT_DN, "nas.example:6690", false, false,
       "nas.example"},
      {"domain name without a port", ACR::METHOD_PROXY_DN, "nas.example", false, false, "nas.example"},
      {"LAN address", ACR::METHOD_DIRECT_LAN, "nas", false, false, "192.0.2.7"},
      {"domain name through the relay service", ACR::METHOD_WAYCAST_DN, "nas.example:6690", false, true,
       "(unchanged)"},
      {"relay-service tunnel", ACR::METHOD_WAYCAST_TUNNEL_WAN, "id", false, true, "(unchanged)"},
      {"relay-service hole", ACR::METHOD_WAYCAST_HOLE, "id", false, true, "(unchanged)"},
      {"relay-service WAN", ACR::METHOD_WAYCAST_WAN, "id", false, false, "192.0.2.7"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ConnectionInfo info;
    info.c_mode = c.mode;
    info.server_name = c.server_name;
    info.server_ip = "192.0.2.7";
    info.ssl_allow_untrust = c.allow_untrust_setting;
    bool untrust = !c.want_untrust;
    ustring host = "(unchanged)";
    info.GetSSLVerifyInfo(untrust, host);
    EXPECT_EQ(untrust, c.want_untrust);
    EXPECT_EQ(host.str(), c.want_host);
  }
}

TEST(FlagAborter, FollowsTheFlag) {
  FlagAborter without(nullptr);
  EXPECT_FALSE(without.ShouldAbort());
  int flag = 0;
  FlagAborter aborter(&flag);
  Aborter& as_base = aborter;
  for (int value : {0, 1, 0, -1, 7, 0}) {
    flag = value;
    EXPECT_EQ(as_base.ShouldAbort(), value != 0) << value;
  }
}

}  // namespace
