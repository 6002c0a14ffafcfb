// The search loop against the stand-in responder program (tools/lan-responder):
// on loopback, where the query goes by unicast to 127.0.0.1, and inside
// network namespaces of the test's own, where it goes out as a broadcast
// on veth adapters. No datagram of these tests leaves loopback or the
// test's namespaces.
#include "component/lan-search/udp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "component/lan-search/testing/lan-test-net.h"
#include "lib/platform/datagram.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/net-namespace.h"
#include "lib/testing/peers.h"
#include "tools/lan-responder/lan-responder.h"

namespace {

namespace dg = platform::datagrams;
using lansearch::testing::FreePort;
using lansearch::testing::LanPair;
using lansearch::testing::Queries;
using lansearch::testing::ResponderRun;

constexpr int kHangMs = 60000;  // guards against a hang only

std::unique_ptr<LanSearchQuery> TheQuery() {
  auto q = std::make_unique<LanSearchQuery>();
  packet_clear_query(q.get());
  const uint32_t version = kLanQueryVersion, v166 = kLanQuery166, type = kLanTypeQuery;
  std::memcpy(&q->record.slot164, &version, 4);
  std::memcpy(&q->record.slot166, &v166, 4);
  std::memcpy(&q->record.slot1, &type, 4);
  EXPECT_EQ(packet_request_fields(nullptr, q.get(), 164, 166, 1, 0), 3);
  return q;
}

std::string Dotted(uint32_t address_be) {
  dg::Ipv4Endpoint e;
  e.address_be = address_be;
  return dg::DottedAddress(e);
}

// What a search's hooks saw: "address(name) type" per kept packet.
struct Seen {
  std::vector<std::string> results;
  int locks = 0;
  LanSearchCallbacks Hooks(bool answers_only = true) {
    LanSearchCallbacks c;
    c.lock = [this](int on) {
      locks += on == 1 ? 1 : -1;
      return 0;
    };
    if (answers_only) {
      c.filter = [](const LanSearchRecord* r) { return (r->slot1 & ~4u) == 2 ? 1 : 0; };
    }
    c.result = [this](const LanSearchRecord* r) {
      EXPECT_EQ(locks, 1);  // inside lock(1) ... lock(0)
      results.push_back(Dotted(r->slot18) + "(" + std::string(lanSlotText(r->slot17)) + ") " +
                        std::to_string(r->slot1));
      return 0;
    };
    return c;
  }
};

TEST(LanSearchLoopbackTest, AnswersReachTheResultHookAndBadDatagramsAreDropped) {
  const uint16_t listen_port = FreePort();
  ResponderRun nas;
  ASSERT_TRUE(nas.Start("", "--port 0 --answer-port " + std::to_string(listen_port) +
                                " --garbage --answer 192.168.1.20=a --typed 1:10.1.1.1=query"
                                " --typed 3:10.3.3.3=setting --answer 192.168.1.3=b --typed 6:10.6.6.6=six"
                                " --answer 192.168.1.20=z"));
  LanSearchEndpoint listen, send;
  lan_endpoint(&listen, "127.0.0.1", listen_port, 1);
  lan_endpoint(&send, "127.0.0.1", nas.port(), -1);  // once, on the first pass
  Seen seen;
  const LanSearchCallbacks hooks = seen.Hooks();
  auto query = TheQuery();
  EXPECT_EQ(udp_search(&listen, &hooks, &send, query.get()), 0);
  const std::vector<std::string> queries = Queries(nas.Stop());

  // In arrival order; the filter keeps types 2 and 6 only; the search keeps
  // duplicates (the list box drops them).
  EXPECT_EQ(seen.results, (std::vector<std::string>{"192.168.1.20(a) 2", "192.168.1.3(b) 2", "10.6.6.6(six) 6",
                                                    "192.168.1.20(z) 2"}));
  EXPECT_EQ(seen.locks, 0);
  // One query, without adapters: the 26 bytes of fields 164, 166 and 1.
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].rfind("query 26 127.0.0.1:", 0), 0u) << queries[0];
  EXPECT_EQ(queries[0].substr(queries[0].size() - 2), " -");
}

TEST(LanSearchLoopbackTest, TimeOutFourAndIntervalFourSendOneQuery) {
  const uint16_t listen_port = FreePort();
  ResponderRun nas;
  ASSERT_TRUE(nas.Start("", "--port 0 --answer-port " + std::to_string(listen_port) + " --answer 10.0.0.1=n"));
  LanSearchEndpoint listen, send;
  lan_endpoint(&listen, "127.0.0.1", listen_port, 4);
  lan_endpoint(&send, "127.0.0.1", nas.port(), 4);
  std::vector<int> elapsed;
  LanSearchCallbacks hooks;
  hooks.progress = [&](int timeout, int seconds, int zero) {
    EXPECT_EQ(timeout, 4);
    EXPECT_EQ(zero, 0);
    elapsed.push_back(seconds);
  };
  auto query = TheQuery();
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(udp_search(&listen, &hooks, &send, query.get()), 0);
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(Queries(nas.Stop()).size(), 1u);
  // It ends on the first pass after more than four whole seconds: never
  // before four seconds have passed (the upper bound only guards a hang).
  EXPECT_GE(took, std::chrono::seconds(4));
  EXPECT_LT(took, std::chrono::milliseconds(kHangMs));
  ASSERT_FALSE(elapsed.empty());
  EXPECT_EQ(elapsed.front(), 0);
  EXPECT_LE(elapsed.back(), 4);
  for (size_t i = 1; i < elapsed.size(); ++i) EXPECT_LE(elapsed[i - 1], elapsed[i]);
}

TEST(LanSearchLoopbackTest, ListeningOnlyAndTheCancelHook) {
  // No send endpoint: nothing goes out; what arrives is still read. With no
  // time-out, only the cancel hook ends the search.
  const uint16_t listen_port = FreePort();
  LanSearchEndpoint listen;
  lan_endpoint(&listen, "127.0.0.1", listen_port, 0);
  std::atomic<int> kept{0};
  listen.cancel = [&] { return kept.load() >= 2 ? 1 : 0; };
  LanSearchCallbacks hooks;
  hooks.result = [&](const LanSearchRecord* r) {
    EXPECT_EQ(r->slot1, 6u);
    ++kept;
    return 0;
  };
  lanresponder::Options options;
  const std::vector<uint8_t> answer = lanresponder::EncodeAnswer({6, "10.0.0.6", "n"}, options);
  std::atomic<bool> done{false};
  std::thread sender([&] {
    const int h = dg::CreateUdp("127.0.0.1", 0, true);
    dg::Ipv4Endpoint to;
    (void)dg::MakeEndpoint("127.0.0.1", listen_port, &to);
    // Until the search has read two: it may not be listening yet.
    for (int i = 0; i < kHangMs / 50 && !done.load(); ++i) {
      (void)dg::SendTo(h, answer.data(), answer.size(), to);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    platform::sockets::Close(h);
  });
  EXPECT_EQ(udp_search(&listen, &hooks, nullptr, nullptr), 0);
  done = true;
  sender.join();
  EXPECT_GE(kept.load(), 2);
}

TEST(LanSearchLoopbackTest, FailuresEndTheSearchWithMinusOne) {
  const uint16_t port = FreePort();
  auto query = TheQuery();
  struct Case {
    const char* name;
    const char* listen_address;
    const char* adapters;
    bool send_cancels;
  };
  const Case kCases[] = {
      {"a listening address that does not parse", "300.1.2.3", "", false},
      {"a listening address that is not ours", "192.0.2.1", "", false},
      // Adapters are only listed here, never sent on: none has the name.
      {"a named adapter that is not there", "127.0.0.1", "no-such-adapter", false},
      {"the send endpoint's cancel hook", "127.0.0.1", "", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LanSearchEndpoint listen, send;
    lan_endpoint(&listen, c.listen_address, port, 1);
    lan_endpoint(&send, "127.0.0.1", port, -1);
    send.adapters = c.adapters;
    if (c.send_cancels) send.cancel = [] { return 1; };
    std::vector<std::string> lines;
    LanSearchLogger logger;
    logger.printers[0] = [&](const char* text) { lines.push_back(text); };
    listen.logger = &logger;
    send.logger = &logger;
    EXPECT_EQ(udp_search(&listen, nullptr, &send, query.get()), -1);
    ASSERT_FALSE(lines.empty());
    // Every message names its source unit and line.
    EXPECT_EQ(lines.back().rfind("udp.cpp:", 0), 0u) << lines.back();
  }
}

// ---- Inside network namespaces of the test's own ---------------------------

// The client namespace gets a second veth, lan1 (192.168.2.10/24) to a
// third namespace, beside lan0 of the pair; its default route stays on lan0.
struct ThreeSpaces {
  LanPair pair;
  larkspan::testing::NetNamespace other;
  bool Start() {
    return pair.Start() && other.Start() && lansearch::testing::WithoutIpv6(other) &&
           pair.client.LinkTo(other, "lan1", "far1") &&
           pair.client.Run("ip link set lan1 address 02:4c:41:4e:01:0a && ip addr add 192.168.2.10/24 brd + dev lan1 "
                           "&& ip link set lan1 up") &&
           other.Run("ip addr add 192.168.2.2/24 brd + dev far1 && ip link set far1 up") &&
           pair.client.WaitUntilUp("lan1") && other.WaitUntilUp("far1");
  }
};

// Runs `body` on a thread inside `ns`.
template <typename Body>
bool RunInside(const larkspan::testing::NetNamespace& ns, Body body) {
  bool entered = false;
  std::thread inside([&] {
    entered = ns.Enter();
    if (entered) body();
  });
  inside.join();
  return entered;
}

TEST(LanSearchNamespaceTest, QueryGoesOutOfEachChosenAdapterWithItsHardwareAddress) {
  LARKSPAN_REQUIRE_PROGRAM("ip");
  ThreeSpaces net;
  LARKSPAN_REQUIRE_PEER(net.Start(), "network namespaces are not permitted here (needs root)");
  // A responder on each side, each answering with its own name.
  ResponderRun near_nas, far_nas;
  ASSERT_TRUE(near_nas.Start(net.pair.nas.Prefix(), "--listen 0.0.0.0 --answer 192.168.1.2=near"));
  ASSERT_TRUE(far_nas.Start(net.other.Prefix(), "--listen 0.0.0.0 --answer 192.168.2.2=far"));

  // Only lan1 is chosen; the routing table alone would send a limited
  // broadcast out of lan0.
  Seen seen;
  int rc = 0;
  ASSERT_TRUE(RunInside(net.pair.client, [&] {
    LanSearchEndpoint listen, send;
    lan_endpoint(&listen, "0.0.0.0", 9999, 1);
    lan_endpoint(&send, "255.255.255.255", 9999, -1);
    send.adapters = "lan1";
    const LanSearchCallbacks hooks = seen.Hooks();
    auto query = TheQuery();
    rc = udp_search(&listen, &hooks, &send, query.get());
  }));
  EXPECT_EQ(rc, 0);
  const std::vector<std::string> near_queries = Queries(near_nas.Stop());
  const std::vector<std::string> far_queries = Queries(far_nas.Stop());
  // Out of lan1: from its address and port 1234, with its MAC.
  ASSERT_EQ(far_queries.size(), 1u);
  EXPECT_EQ(far_queries[0], "query 45 192.168.2.10:1234 02:4c:41:4e:01:0a");
  // Out of lan0 only the final unbound send, which carries the last
  // adapter's packet, from a port the system picked.
  ASSERT_EQ(near_queries.size(), 1u);
  EXPECT_EQ(near_queries[0].rfind("query 45 192.168.1.10:", 0), 0u) << near_queries[0];
  EXPECT_EQ(near_queries[0].find(":1234 "), std::string::npos) << near_queries[0];
  std::vector<std::string> sorted = seen.results;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"192.168.1.2(near) 2", "192.168.2.2(far) 2"}));
}

TEST(LanSearchNamespaceTest, AdapterListKeepsUpEthernetAdaptersWithAnAddress) {
  LARKSPAN_REQUIRE_PROGRAM("ip");
  ThreeSpaces net;
  LARKSPAN_REQUIRE_PEER(net.Start(), "network namespaces are not permitted here (needs root)");
  // A third veth that is down, a fourth with a /32 address whose peer has
  // none.
  ASSERT_TRUE(net.pair.client.Run(
      "ip link add lan2 type veth peer name lan2p && ip addr add 10.2.0.1/24 dev lan2 && "
      "ip link add lan3 type veth peer name lan3p && ip addr add 10.3.0.1/32 dev lan3 && ip link set lan3 up && "
      "ip link set lan3p up"));
  LanInterface table[kLanMaxInterfaces];
  int count = -1;
  ASSERT_TRUE(RunInside(net.pair.client, [&] { count = iface_list(nullptr, table, kLanMaxInterfaces); }));
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(table[i].name);
  // lo is no Ethernet adapter; lan2 is down; lan3p has no address.
  EXPECT_EQ(names, (std::vector<std::string>{"lan0", "lan1", "lan3"}));
  ASSERT_EQ(count, 3);
  const LanInterface& lan0 = table[0];
  EXPECT_EQ(Dotted(lan0.address), "192.168.1.10");
  EXPECT_EQ(Dotted(lan0.netmask), "255.255.255.0");
  EXPECT_EQ(Dotted(lan0.broadcast), "192.168.1.255");
  EXPECT_EQ(Dotted(lan0.gateway), "192.168.1.1");
  EXPECT_EQ(lan0.is_active, 1);
  EXPECT_EQ(lan0.is_static, 1);
  EXPECT_EQ(lansearch::testing::MacText(lan0.mac), "02:4c:41:4e:00:0a");
  EXPECT_EQ(lan0.mac_length, 6u);
  // A /32 mask reads as none, so its broadcast is every address.
  EXPECT_EQ(table[2].netmask, 0u);
  EXPECT_EQ(Dotted(table[2].broadcast), "255.255.255.255");

  // Two at most when asked for two.
  ASSERT_TRUE(RunInside(net.pair.client, [&] { count = iface_list(nullptr, table, 2); }));
  EXPECT_EQ(count, 2);

  // The dump names every adapter with the module's formats.
  std::string dump;
  LanSearchLogger logger;
  logger.printers[0] = [&](const char* text) { dump += text; };
  int dump_rc = -1;
  ASSERT_TRUE(RunInside(net.pair.client, [&] { dump_rc = iface_dump(&logger); }));
  EXPECT_EQ(dump_rc, 0);
  EXPECT_NE(dump.find(" [lan0]\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find(" Mac Address:\t02:4C:41:4E:00:0A\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find(" ulGateway:\t192.168.1.1\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find(" DHCP:\tNO\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("iface.cpp:"), std::string::npos) << dump;
}

}  // namespace
