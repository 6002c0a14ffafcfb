// The proxy client against real proxies on loopback (tinyproxy without
// authentication and with Basic; squid with basic_ncsa_auth and
// ntlm_fake_auth; curl as the reference client of the same squid) and
// against a scripted stand-in proxy for the replies real proxies do not
// give on demand.
#include "quilproxy/lib/quilproxyclient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "lib/testing/peers.h"
#include "quilproxy/lib/quilproxyclient_auth.h"
#include "quilproxy/lib/quilproxyclient_ntlm.h"
#include "quilproxy/lib/testing/proxy-peers.h"

namespace {

using proxytest::HttpOkTarget;
using proxytest::ScriptedProxy;
using proxytest::SeenRequest;
using proxytest::SquidPeer;
using proxytest::TinyproxyPeer;

// Peers are started once per test program and stopped at exit.
TinyproxyPeer* Tinyproxy(bool basic) {
  // Slot 0 holds the proxy without authentication, slot 1 the one with Basic. tried is kept apart
  // from the pointers so that a proxy that failed to start is not started again for each test;
  // callers then get null. The slots keep ownership.
  static std::unique_ptr<TinyproxyPeer> peers[2];
  static bool tried[2] = {false, false};
  const int i = basic ? 1 : 0;
  if (!tried[i]) {
    tried[i] = true;
    auto p = std::make_unique<TinyproxyPeer>();
    if (basic ? p->Start("alice", "secret") : p->Start()) peers[i] = std::move(p);
  }
  return peers[i].get();
}

// The values index the arrays in Squid, so a new kind needs larger arrays and a fresh look at the
// two Start arguments.
enum class SquidKind { kBasic, kNtlm, kBoth };
SquidPeer* Squid(SquidKind kind) {
  static std::unique_ptr<SquidPeer> peers[3];
  static bool tried[3] = {false, false, false};
  const int i = static_cast<int>(kind);
  if (!tried[i]) {
    tried[i] = true;
    auto p = std::make_unique<SquidPeer>();
    // The first argument turns Basic on, the second NTLM: kBasic gives (true, false), kNtlm
    // (false, true) and kBoth (true, true).
    if (p->Start(kind != SquidKind::kNtlm, kind != SquidKind::kBasic)) peers[i] = std::move(p);
  }
  return peers[i].get();
}

// LARKSPAN_PROXY_LOG=1 shows the library's messages on stderr.
void StderrLog(int, const char*, const char* format, va_list args) { vfprintf(stderr, format, args); }
// Runs while globals are initialised, so the callback is in place before the first test.
// LogsNeitherPasswordNorAuthorization installs its own callback and then nullptr, and does not put
// this one back.
const bool kLogToStderr = [] {
  if (getenv("LARKSPAN_PROXY_LOG") != nullptr) QUILProxyInitLogger(StderrLog);
  return true;
}();

// Built on first use and shared from then on. RunPeerCases asserts ok() first, so that a target
// that did not start is not taken for a proxy failure.
HttpOkTarget& Target() {
  static HttpOkTarget target;
  return target;
}

struct Attempt {
  int rc = -1;
  PROXY_AUTH_TYPE used = PROXY_NO_AUTH;
  std::string reply;  // what the target answered through the tunnel
};

Attempt ConnectThrough(uint16_t proxy_port, PROXY_AUTH_TYPE type, const char* user, const char* password,
                       uint16_t target_port, const char* domain = "Domain", const char* host = "ws1") {
  PROXY_SERVER_INFO server{"127.0.0.1", proxy_port};
  PROXY_TARGET_INFO target{"127.0.0.1", target_port};
  PROXY_AUTH_INFO auth{user, password, domain, host, type};
  QuilProxy::ProxyClient client;
  client.SetInfo(&server, &target, &auth);
  Attempt a;
  a.rc = client.Connect();
  if (a.rc == 0) {
    a.used = client.UsedAuthType();
    // Handover passes the socket to the caller, so it is closed here and not left to the client.
    // The HTTP request then runs over it as over a direct connection to the target.
    const platform::sockets::Handle fd = client.Handover();
    a.reply = proxytest::HttpGetOverSocket(fd);
    platform::sockets::Close(fd);
  }
  return a;
}

bool RepliedOk(const std::string& reply) {
  // rfind with position 0 is a prefix test. Because the text must start with the target's status
  // line, bytes of the proxy's own reply left in the socket would fail the check too.
  return reply.rfind("HTTP/1.0 200 OK", 0) == 0 && reply.size() >= 2 && reply.substr(reply.size() - 2) == "ok";
}

struct PeerCase {
  const char* name;
  PROXY_AUTH_TYPE type;
  const char* user;
  const char* password;
  int want_rc;
  PROXY_AUTH_TYPE want_used;
};

// A failed ASSERT_ returns from this function only, hence the void result, and the remaining cases
// are skipped. want_used is compared only when success is wanted, so PROXY_NO_AUTH in a refused
// case is a filler.
void RunPeerCases(uint16_t port, const PeerCase* cases, size_t count) {
  ASSERT_TRUE(Target().ok());
  for (size_t i = 0; i < count; ++i) {
    const PeerCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const Attempt a = ConnectThrough(port, c.type, c.user, c.password, Target().port());
    ASSERT_EQ(a.rc, c.want_rc);
    if (c.want_rc == 0) {
      EXPECT_EQ(a.used, c.want_used);
      EXPECT_TRUE(RepliedOk(a.reply)) << a.reply;
    }
  }
}

TEST(ProxyClientPeers, TinyproxyWithoutAuthentication) {
  TinyproxyPeer* peer = Tinyproxy(false);
  LARKSPAN_REQUIRE_PEER(peer != nullptr, "tinyproxy did not start");
  // The second case has credentials to offer, yet the plain attempt works and automatic mode stops
  // there, so the type reported is PROXY_NO_AUTH.
  const PeerCase kCases[] = {
      {"no authentication", PROXY_NO_AUTH, "", "", 0, PROXY_NO_AUTH},
      {"automatic mode uses the plain connection", PROXY_AUTO_AUTH, "alice", "secret", 0, PROXY_NO_AUTH},
  };
  RunPeerCases(peer->port(), kCases, std::size(kCases));
}

TEST(ProxyClientPeers, TinyproxyWithBasic) {
  TinyproxyPeer* peer = Tinyproxy(true);
  LARKSPAN_REQUIRE_PEER(peer != nullptr, "tinyproxy did not start");
  // In automatic mode the proxy turns the plain attempt down, which leads on to Basic. The last
  // two cases leave out the credentials in whole or in part and must fail with the same -1 as a
  // wrong password.
  const PeerCase kCases[] = {
      {"basic with the right password", PROXY_BASIC_AUTH, "alice", "secret", 0, PROXY_BASIC_AUTH},
      {"automatic mode falls back to basic", PROXY_AUTO_AUTH, "alice", "secret", 0, PROXY_BASIC_AUTH},
      {"basic with a wrong password", PROXY_BASIC_AUTH, "alice", "wrong", -1, PROXY_NO_AUTH},
      {"no authentication is refused", PROXY_NO_AUTH, "", "", -1, PROXY_NO_AUTH},
      {"basic without a user name", PROXY_BASIC_AUTH, "", "secret", -1, PROXY_NO_AUTH},
  };
  RunPeerCases(peer->port(), kCases, std::size(kCases));
}

TEST(ProxyClientPeers, SquidWithBasicNcsaAuth) {
  SquidPeer* peer = Squid(SquidKind::kBasic);
  LARKSPAN_REQUIRE_PEER(peer != nullptr, "squid did not start");
  // The NTLMv2 case has the right credentials and fails only because this squid does not offer the
  // scheme: a type chosen by the caller is not swapped for one that is offered.
  const PeerCase kCases[] = {
      {"basic", PROXY_BASIC_AUTH, "alice", "secret", 0, PROXY_BASIC_AUTH},
      {"automatic mode picks basic", PROXY_AUTO_AUTH, "alice", "secret", 0, PROXY_BASIC_AUTH},
      {"wrong password", PROXY_BASIC_AUTH, "alice", "nope", -1, PROXY_NO_AUTH},
      {"NTLM is not offered", PROXY_NTLMv2_AUTH, "alice", "secret", -1, PROXY_NO_AUTH},
  };
  RunPeerCases(peer->port(), kCases, std::size(kCases));
}

TEST(ProxyClientPeers, SquidWithNtlmFakeAuth) {
  SquidPeer* peer = Squid(SquidKind::kNtlm);
  LARKSPAN_REQUIRE_PEER(peer != nullptr, "squid did not start");
  // ntlm_fake_auth does not check the password, so these cases prove the exchange and the message
  // layout, not the hashes. Those are compared with known answers in
  // quilproxyclient_ntlm_test.cpp.
  const PeerCase kCases[] = {
      {"NTLMv1", PROXY_NTLM_AUTH, "bob", "pw", 0, PROXY_NTLM_AUTH},
      {"NTLMv2", PROXY_NTLMv2_AUTH, "bob", "pw", 0, PROXY_NTLMv2_AUTH},
      {"automatic mode picks NTLMv2", PROXY_AUTO_AUTH, "bob", "pw", 0, PROXY_NTLMv2_AUTH},
      {"basic is not offered", PROXY_BASIC_AUTH, "bob", "pw", -1, PROXY_NO_AUTH},
  };
  RunPeerCases(peer->port(), kCases, std::size(kCases));
}

TEST(ProxyClientPeers, SquidOfferingBothPrefersNtlm) {
  SquidPeer* peer = Squid(SquidKind::kBoth);
  LARKSPAN_REQUIRE_PEER(peer != nullptr, "squid did not start");
  const PeerCase kCases[] = {
      {"automatic mode tries NTLMv2 first", PROXY_AUTO_AUTH, "alice", "secret", 0, PROXY_NTLMv2_AUTH},
      {"basic when chosen", PROXY_BASIC_AUTH, "alice", "secret", 0, PROXY_BASIC_AUTH},
  };
  RunPeerCases(peer->port(), kCases, std::size(kCases));
}

TEST(ProxyClientPeers, CurlReferenceClientPassesTheSameSquid) {
  struct Case {
    const char* name;
    SquidKind kind;
    const char* scheme_flag;
  };
  const Case kCases[] = {
      {"curl NTLM", SquidKind::kNtlm, "--proxy-ntlm"},
      {"curl basic", SquidKind::kBasic, "--proxy-basic"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SquidPeer* peer = Squid(c.kind);
    LARKSPAN_REQUIRE_PEER(peer != nullptr, "squid did not start");
    std::string out;
    // The -p option makes curl use CONNECT even for a plain http address, and the empty --noproxy
    // list overrides a no_proxy variable that could bypass the proxy for loopback. The body goes
    // to /dev/null, so out holds only the status code of the target's answer.
    const int rc = proxytest::RunCapture(
        {"curl", "-s", "-p", "--noproxy", "", "-x", "http://127.0.0.1:" + std::to_string(peer->port()),
         c.scheme_flag, "--proxy-user", "alice:secret", "-w", "%{http_code}", "-o", "/dev/null",
         "http://127.0.0.1:" + std::to_string(Target().port()) + "/"},
        &out);
    LARKSPAN_REQUIRE_PEER(rc != 127, "curl missing");
    EXPECT_EQ(out, "200");
  }
}

TEST(ProxyClientPeers, FunctionInterfaceOpensAndClosesATunnel) {
  SquidPeer* peer = Squid(SquidKind::kNtlm);
  LARKSPAN_REQUIRE_PEER(peer != nullptr, "squid did not start");
  struct Case {
    const char* name;
    PROXY_AUTH_TYPE type;
    bool want_socket;
  };
  const Case kCases[] = {
      {"NTLMv2", PROXY_NTLMv2_AUTH, true},
      {"automatic", PROXY_AUTO_AUTH, true},
      {"basic refused", PROXY_BASIC_AUTH, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PROXY_SERVER_INFO server{"localhost", peer->port()};
    PROXY_TARGET_INFO target{"127.0.0.1", Target().port()};
    PROXY_AUTH_INFO auth{"bob", "pw", "", "", c.type};
    const platform::sockets::Handle fd = QUILProxyTunnelOpen(&server, &target, &auth);
    if (!c.want_socket) {
      // This squid offers NTLM only. The function interface tells causes apart, -2 here and -6 for
      // the empty proxy address below, where ProxyClient::Connect gives -1 for both.
      EXPECT_EQ(fd, -2);
      continue;
    }
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(RepliedOk(proxytest::HttpGetOverSocket(fd)));
    QUILProxyTunnelClose(fd);
  }
  PROXY_SERVER_INFO server{"", 3128};
  PROXY_TARGET_INFO target{"127.0.0.1", 1};
  PROXY_AUTH_INFO auth{"u", "p", "", "", PROXY_NO_AUTH};
  EXPECT_EQ(QUILProxyTunnelOpen(&server, &target, &auth), -6);
}

// --- scripted proxy -------------------------------------------------------

std::string Reply407(const std::string& extra_headers, const std::string& body = "") {
  // Content-Length is taken from the body, so the client can find the end of the reply on a
  // connection that stays open. extra_headers must be empty or end in \r\n, or its last line would
  // run into the length header.
  return "HTTP/1.1 407 Proxy Authentication Required\r\n" + extra_headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A challenge with NetBIOS target information.
std::string ChallengeBase64(size_t length = 0) {
  std::vector<uint8_t> m(48, 0);
  const char sig[] = "NTLMSSP";
  std::copy(sig, sig + 8, m.begin());
  m[8] = 2;
  m[20] = 0x05;
  m[21] = 0x82;
  for (int i = 0; i < 8; ++i) m[24 + i] = static_cast<uint8_t>(0x11 * (i + 1));
  // One entry of type 2 with 4 bytes, "DM" in UTF-16, then the end entry of type 0 and length 0: 4
  // + 4 + 4 = 12 bytes, which makes 60 for the whole message.
  const uint8_t ti[] = {2, 0, 4, 0, 'D', 0, 'M', 0, 0, 0, 0, 0};
  m[40] = sizeof ti;
  m[42] = sizeof ti;
  m[44] = 48;
  m.insert(m.end(), ti, ti + sizeof ti);
  // Zero keeps the whole message. A length of 30 leaves 6 of the 8 bytes of server challenge,
  // which the client must refuse.
  if (length != 0) m.resize(length);
  return QuilProxy::Ntlm::ToBase64(m.data(), m.size());
}

// The NTLM message type (1 or 3) of a request, 0 when it carries none.
int NtlmTypeOf(const SeenRequest& r) {
  // The four-byte type starts at offset 8, so 12 bytes are needed, and its low byte is enough to
  // tell 1 from 3. A value that is not NTLM, not Base64 or too short counts as no message.
  const std::string auth = r.Header("Proxy-Authorization");
  if (auth.rfind("NTLM ", 0) != 0) return 0;
  std::vector<uint8_t> raw;
  if (!QuilProxy::Ntlm::FromBase64(auth.substr(5), &raw) || raw.size() < 12) return 0;
  return raw[8];
}

// A proxy that offers NTLM only (in the header case given), answers the
// negotiate message with a challenge and accepts the authenticate message.
ScriptedProxy::Script NtlmOnlyScript(std::string header_name, std::string challenge_prefix = "NTLM ") {
  // Captures by value because the returned function outlives the parameters. The answer depends on
  // the message in the request and not on a count, so one script serves both automatic mode, with
  // its plain first request, and a chosen NTLM type.
  return [=](const SeenRequest& r, int) -> std::string {
    switch (NtlmTypeOf(r)) {
      case 1:
        // Two headers of the same name, the wrong scheme first: a client that looks only at the
        // first finds no challenge. The body must be read off, or its bytes would be taken for the
        // start of the next reply.
        return Reply407(header_name + ": Basic realm=\"first is not NTLM\"\r\n" + header_name + ": " +
                            challenge_prefix + ChallengeBase64() + "\r\n",
                        "<html>body the client must read off</html>");
      case 3:
        return "HTTP/1.1 200 Connection established\r\n\r\n";
      default:
        if (!r.Header("Proxy-Authorization").empty()) return Reply407(header_name + ": NTLM\r\n");
        return Reply407(header_name + ": NTLM\r\n", "denied");
    }
  };
}

TEST(ProxyClientScripted, AutomaticModeSendsOnlyTheOfferedSchemes) {
  ASSERT_TRUE(Target().ok());
  struct Case {
    const char* name;
    std::string header_name;
  };
  const Case kCases[] = {
      {"canonical header name", "Proxy-Authenticate"},
      {"lower-case header name", "proxy-authenticate"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScriptedProxy proxy(
        [&](const SeenRequest& r, int i) -> std::string {
          // The first 407 offers NTLM only.
          if (r.Header("Proxy-Authorization").empty()) return Reply407(c.header_name + ": NTLM\r\n", "x");
          return NtlmOnlyScript(c.header_name)(r, i);
        },
        Target().port());
    const Attempt a = ConnectThrough(proxy.port(), PROXY_AUTO_AUTH, "alice", "secret", Target().port());
    ASSERT_EQ(a.rc, 0);
    EXPECT_EQ(a.used, PROXY_NTLMv2_AUTH);
    EXPECT_TRUE(RepliedOk(a.reply));
    // Basic would hand the password over in readable form, so it must not be tried on a proxy
    // whose first 407 offered only NTLM. Every request is looked at, because an early attempt
    // would already have given it away.
    for (const SeenRequest& r : proxy.Seen()) {
      EXPECT_EQ(r.Header("Proxy-Authorization").rfind("Basic", 0), std::string::npos) << r.lines[0];
    }
  }
}

TEST(ProxyClientScripted, SchemeNamesMatchWithoutRegardToCase) {
  ASSERT_TRUE(Target().ok());
  ScriptedProxy proxy(
      [](const SeenRequest& r, int) -> std::string {
        // Either spelling of the scheme passes in the request. The point is the 407 below, with a
        // lower-case header name and an upper-case scheme, which automatic mode must still take as
        // an offer of Basic.
        if (r.Header("Proxy-Authorization") == "basic YWxpY2U6c2VjcmV0" ||
            r.Header("Proxy-Authorization") == "Basic YWxpY2U6c2VjcmV0") {
          return "HTTP/1.1 200 Connection established\r\n\r\n";
        }
        return Reply407("proxy-authenticate: BASIC realm=\"x\"\r\n");
      },
      Target().port());
  const Attempt a = ConnectThrough(proxy.port(), PROXY_AUTO_AUTH, "alice", "secret", Target().port());
  ASSERT_EQ(a.rc, 0);
  EXPECT_EQ(a.used, PROXY_BASIC_AUTH);
  // The lower-case "ntlm" scheme answers an NTLM challenge too.
  ScriptedProxy lower(NtlmOnlyScript("Proxy-Authenticate", "ntlm "), Target().port());
  EXPECT_EQ(ConnectThrough(lower.port(), PROXY_NTLM_AUTH, "u", "p", Target().port()).rc, 0);
}

TEST(ProxyClientScripted, NtlmExchangeReadsBodiesAndPicksTheNtlmHeader) {
  ASSERT_TRUE(Target().ok());
  struct Case {
    const char* name;
    PROXY_AUTH_TYPE type;
  };
  const Case kCases[] = {{"NTLMv1", PROXY_NTLM_AUTH}, {"NTLMv2", PROXY_NTLMv2_AUTH}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScriptedProxy proxy(NtlmOnlyScript("Proxy-Authenticate"), Target().port());
    const Attempt a = ConnectThrough(proxy.port(), c.type, "alice", "secret", Target().port());
    ASSERT_EQ(a.rc, 0);
    EXPECT_TRUE(RepliedOk(a.reply));
    const std::vector<SeenRequest> seen = proxy.Seen();
    // Exactly two requests: with a chosen NTLM type the client sends the negotiate message at
    // once, without a plain attempt. They must share a connection because NTLM authenticates the
    // connection and not the single request.
    ASSERT_EQ(seen.size(), 2u);
    // Both messages went on one connection, the body in between read off.
    EXPECT_EQ(seen[0].connection, seen[1].connection);
    EXPECT_EQ(NtlmTypeOf(seen[0]), 1);
    EXPECT_EQ(NtlmTypeOf(seen[1]), 3);
    EXPECT_EQ(seen[1].lines[0], "CONNECT 127.0.0.1:" + std::to_string(Target().port()) + " HTTP/1.1");
  }
}

TEST(ProxyClientScripted, RefusesBadReplies) {
  struct Case {
    const char* name;
    PROXY_AUTH_TYPE type;
    std::string reply_to_first;
    std::string reply_to_second;
  };
  // An empty reply is used where the proxy closes without an answer. In the cases that already
  // fail on the first reply, the second is not needed.
  const Case kCases[] = {
      {"status 503", PROXY_NO_AUTH, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n", ""},
      {"status line without a number", PROXY_NO_AUTH, "HTTP/1.1 OK\r\n\r\n", ""},
      {"closed before any reply", PROXY_NO_AUTH, "", ""},
      {"407 to basic", PROXY_BASIC_AUTH, Reply407("Proxy-Authenticate: Basic realm=\"x\"\r\n"), ""},
      {"407 without an NTLM challenge", PROXY_NTLMv2_AUTH, Reply407("Proxy-Authenticate: Basic x\r\n"), ""},
      {"challenge shorter than its server challenge", PROXY_NTLMv2_AUTH,
       Reply407("Proxy-Authenticate: NTLM " + ChallengeBase64(30) + "\r\n"), ""},
      {"challenge that is not Base64", PROXY_NTLM_AUTH, Reply407("Proxy-Authenticate: NTLM %%%%\r\n"), ""},
      {"authenticate message refused", PROXY_NTLM_AUTH,
       Reply407("Proxy-Authenticate: NTLM " + ChallengeBase64() + "\r\n"), Reply407("")},
      {"second reply cut off", PROXY_NTLM_AUTH, Reply407("Proxy-Authenticate: NTLM " + ChallengeBase64() + "\r\n"),
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScriptedProxy proxy([&](const SeenRequest&, int i) { return i == 0 ? c.reply_to_first : c.reply_to_second; });
    EXPECT_EQ(ConnectThrough(proxy.port(), c.type, "alice", "secret", 443).rc, -1);
  }
}

TEST(ProxyClientScripted, HandlerCodesFromTheReply) {
  struct Case {
    const char* name;
    std::string reply;
    int want_no_auth;
    int want_basic;
  };
  // The same refusal gives a different code from each handler, -1 without authentication and -2
  // from Basic, and neither code tells 407 from 503.
  const Case kCases[] = {
      {"200", "HTTP/1.1 200 OK\r\n\r\n", 0, 0},
      {"407", Reply407("Proxy-Authenticate: Basic realm=\"x\"\r\n"), -1, -2},
      {"503", "HTTP/1.1 503 No\r\nContent-Length: 0\r\n\r\n", -1, -2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScriptedProxy proxy([&](const SeenRequest&, int) { return c.reply; });
    QUIL_PROXY_AUTH_DATA cred;
    cred.szUserName = "alice";
    cred.szUserPasswd = "secret";
    cred.szDomainName = "";
    cred.szHostName = "";
    PROXY_TARGET_INFO target{"example.test", 443};
    for (int basic = 0; basic < 2; ++basic) {
      // Each handler gets a new connection, as the earlier one has already had its reply. The
      // handlers work on an open socket and leave closing it to the caller, whatever they return.
      const platform::sockets::Handle fd = QUILProxyConnect("127.0.0.1", proxy.port());
      ASSERT_GE(fd, 0);
      const int rc = basic ? QUILProxyClientHandleBASICAuth(fd, &cred, &target)
                           : QUILProxyClientHandleNoAuth(fd, &cred, &target);
      EXPECT_EQ(rc, basic ? c.want_basic : c.want_no_auth);
      platform::sockets::Close(fd);
    }
    // The target host travels as given, in both CONNECT and Host.
    ASSERT_FALSE(proxy.Seen().empty());
    EXPECT_EQ(proxy.Seen()[0].lines[0], "CONNECT example.test:443 HTTP/1.1");
    EXPECT_EQ(proxy.Seen()[0].Header("Host"), "example.test:443");
    EXPECT_EQ(proxy.Seen()[0].Header("Proxy-Connection"), "Keep-Alive");
  }
}

TEST(ProxyClientScripted, BytesAfterTheReplyStayForTheCaller) {
  struct Case {
    const char* name;
    std::string reply;
  };
  // None of these replies announces a body, so all that follows the blank line belongs to the
  // tunnel. A content type alone must not make the client wait for a body, and a header line
  // without a colon must not fail the reply.
  const Case kCases[] = {
      {"content length 0", "HTTP/1.1 200 Connection established\r\nContent-Length: 0\r\n\r\nfirst bytes"},
      {"header without colon and padded value",
       "HTTP/1.1 200 Connection established\r\nno colon here\r\nVia:  1.1 x\r\n\r\nfirst bytes"},
      {"content type without length", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nfirst bytes"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScriptedProxy proxy([&](const SeenRequest&, int) { return c.reply; });
    PROXY_SERVER_INFO server{"127.0.0.1", proxy.port()};
    PROXY_TARGET_INFO target{"127.0.0.1", 9};
    PROXY_AUTH_INFO auth{"", "", "", "", PROXY_NO_AUTH};
    QuilProxy::ProxyClient client;
    client.SetInfo(&server, &target, &auth);
    ASSERT_EQ(client.Connect(), 0);
    const platform::sockets::Handle fd = client.Handover();
    std::string got;
    char buf[64];
    // 11 is the length of "first bytes". A stream may deliver them in pieces, so the loop collects
    // until all are there and stops early when the wait fails or the peer closes. Had the client
    // read past the blank line, they would be missing here.
    while (got.size() < 11 && platform::sockets::WaitReadable(fd, 10000000) > 0) {
      const long n = platform::sockets::Receive(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, "first bytes");
    platform::sockets::Close(fd);
  }
}

TEST(ProxyClientScripted, BadParametersFailBeforeAnyTraffic) {
  // The script would accept any request, so a bad target that slipped through would show both as a
  // result of 0 and as an entry in Seen.
  ScriptedProxy proxy([](const SeenRequest&, int) { return std::string("HTTP/1.1 200 OK\r\n\r\n"); });
  const std::string long_host(2100, 'h');
  struct Case {
    const char* name;
    const char* proxy_host;
    uint16_t proxy_port;
    const char* target_host;
    uint16_t target_port;
  };
  const Case kCases[] = {
      {"proxy port 0", "127.0.0.1", 0, "127.0.0.1", 80},
      {"target port 0", "127.0.0.1", proxy.port(), "127.0.0.1", 0},
      {"empty proxy address", "", proxy.port(), "127.0.0.1", 80},
      {"empty target address", "127.0.0.1", proxy.port(), "", 80},
      {"target too long for the request", "127.0.0.1", proxy.port(), long_host.c_str(), 80},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PROXY_SERVER_INFO server{c.proxy_host, c.proxy_port};
    PROXY_TARGET_INFO target{c.target_host, c.target_port};
    PROXY_AUTH_INFO auth{"", "", "", "", PROXY_NO_AUTH};
    QuilProxy::ProxyClient client;
    client.SetInfo(&server, &target, &auth);
    EXPECT_EQ(client.Connect(), -1);
  }
  EXPECT_TRUE(proxy.Seen().empty());
  QuilProxy::ProxyClient unset;
  EXPECT_EQ(unset.Connect(), -1);
}

TEST(ProxyClientScripted, RefusedProxyConnectionFails) {
  const uint16_t closed_port = proxytest::PickFreePort();
  EXPECT_EQ(ConnectThrough(closed_port, PROXY_NO_AUTH, "", "", 80).rc, -1);
  // The lower-level function reports the refusal as a negative handle, so callers test for less
  // than 0 and not for one value.
  EXPECT_LT(QUILProxyConnect("127.0.0.1", closed_port), 0);
}

// Messages reach the installed callback with the component name, and never
// carry the password or an authorization value.
std::string* g_logged = nullptr;
// Writes through g_logged without a check, so the pointer must be set for as long as this callback
// is installed. Messages longer than the buffer are cut.
void CaptureLog(int, const char* component, const char* format, va_list args) {
  char buf[16384];
  vsnprintf(buf, sizeof buf, format, args);
  *g_logged += std::string(component) + " " + buf;
}

TEST(ProxyClientScripted, LogsNeitherPasswordNorAuthorization) {
  ASSERT_TRUE(Target().ok());
  std::string logged;
  g_logged = &logged;
  QUILProxyInitLogger(CaptureLog);
  {
    ScriptedProxy basic(
        [](const SeenRequest& r, int) -> std::string {
          if (!r.Header("Proxy-Authorization").empty()) return "HTTP/1.1 200 Connection established\r\n\r\n";
          return Reply407("Proxy-Authenticate: Basic realm=\"x\"\r\n");
        },
        Target().port());
    EXPECT_EQ(ConnectThrough(basic.port(), PROXY_AUTO_AUTH, "alice", "s3cr3t-pw", Target().port()).rc, 0);
    ScriptedProxy ntlm(NtlmOnlyScript("Proxy-Authenticate"), Target().port());
    EXPECT_EQ(ConnectThrough(ntlm.port(), PROXY_NTLMv2_AUTH, "alice", "s3cr3t-pw", Target().port()).rc, 0);
  }
  // The callback goes before the pointer, the reverse of how they were set, since a message after
  // g_logged is cleared would write through null. Both proxies have already ended with the block
  // above.
  QUILProxyInitLogger(nullptr);
  g_logged = nullptr;
  // These two checks show that messages did arrive; without them the searches below would pass on
  // an empty log.
  EXPECT_NE(logged.find("proxy_debug "), std::string::npos);
  EXPECT_NE(logged.find("[INFO]lib/quilproxyclient_auth ["), std::string::npos);
  EXPECT_EQ(logged.find("s3cr3t-pw"), std::string::npos);
  // Searching for the header name also catches NTLM tokens, whose text the test does not know in
  // advance.
  EXPECT_EQ(logged.find("Proxy-Authorization"), std::string::npos);
  EXPECT_EQ(logged.find("YWxpY2U6czNjcjN0LXB3"), std::string::npos);  // Base64 of alice:s3cr3t-pw
}

}  // namespace
