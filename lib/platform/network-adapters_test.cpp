// The adapter list against the kernel, in a network namespace of this
// test's own (two veth pairs and their addresses, a default route), and its
// two text parsers over small tables.
#include "lib/platform/network-adapters.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "lib/testing/net-namespace.h"
#include "lib/testing/peers.h"

namespace platform::adapters {
namespace {

// The result is in network byte order, so it compares directly with the `_be` members. A string
// that does not parse would give 0.
uint32_t Ip(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

// The pointer goes into `list` and holds as long as the vector is unchanged. Null means absent,
// hence the ASSERT_NE before each dereference below.
const Adapter* Find(const std::vector<Adapter>& list, const std::string& name) {
  for (const Adapter& a : list) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

TEST(NetworkAdaptersTest, ListsEachInterfaceWithItsFirstAddressGatewayAndMac) {
  LARKSPAN_REQUIRE_PROGRAM("ip");
  larkspan::testing::NetNamespace ns, peer;
  LARKSPAN_REQUIRE_PEER(ns.Start() && peer.Start(), "network namespaces are not permitted here (needs root)");
  ASSERT_TRUE(ns.LinkTo(peer, "lan0", "far0"));
  ASSERT_TRUE(ns.LinkTo(peer, "lan1", "far1"));
  // lan0: a fixed MAC, a static address with a secondary one under a label
  // and the default route; lan1: a leased-looking address (finite
  // lifetime), down; far0 stays in the other namespace.
  ASSERT_TRUE(ns.Run("ip link set lan0 address 02:5a:00:00:00:07 && ip link set lan0 up && "
                     "ip addr add 192.168.77.2/24 brd + dev lan0 && "
                     "ip addr add 192.168.77.9/24 dev lan0 label lan0:1 && "
                     "ip addr add 192.168.79.2/16 dev lan0 && "
                     "ip route add default via 192.168.77.1 dev lan0 && "
                     "ip addr add 10.78.0.2/8 dev lan1 valid_lft 600 preferred_lft 600"));
  std::vector<Adapter> list;
  // Starts at -1 so that a List that never ran cannot pass for a count.
  int count = -1;
  bool entered = false;
  // List reports the namespace of its calling thread, so it runs on a thread that enters `ns`
  // first, and the test's own thread is left out of it. The results are read after the join, which
  // makes the plain variables enough.
  std::thread inside([&] {
    entered = ns.Enter();
    if (entered) count = List(&list);
  });
  inside.join();
  ASSERT_TRUE(entered);
  // The count also shows that the label lan0:1 did not become an adapter of its own. ASSERT stops
  // here, before the lookups, if it is wrong.
  ASSERT_EQ(count, 3);  // lo, lan0, lan1; nothing of the other namespace
  EXPECT_EQ(Find(list, "far0"), nullptr);

  const Adapter* lo = Find(list, "lo");
  ASSERT_NE(lo, nullptr);
  EXPECT_EQ(lo->kind, Kind::kLoopback);
  EXPECT_EQ(lo->address_be, Ip("127.0.0.1"));
  EXPECT_EQ(lo->gateway_be, 0u);

  const Adapter* lan0 = Find(list, "lan0");
  ASSERT_NE(lan0, nullptr);
  EXPECT_EQ(lan0->kind, Kind::kEthernet);
  EXPECT_GT(lan0->index, 0);
  // Fatal on mismatch, because the comparison below reads exactly six bytes.
  ASSERT_EQ(lan0->hardware_length, 6u);
  const uint8_t mac[6] = {0x02, 0x5a, 0, 0, 0, 0x07};
  EXPECT_EQ(std::vector<uint8_t>(lan0->hardware, lan0->hardware + 6), std::vector<uint8_t>(mac, mac + 6));
  EXPECT_TRUE(lan0->is_up);
  EXPECT_EQ(lan0->address_be, Ip("192.168.77.2"));
  EXPECT_EQ(lan0->netmask_be, Ip("255.255.255.0"));
  EXPECT_EQ(lan0->broadcast_be, Ip("192.168.77.255"));
  EXPECT_EQ(lan0->gateway_be, Ip("192.168.77.1"));
  EXPECT_TRUE(lan0->is_static);

  const Adapter* lan1 = Find(list, "lan1");
  ASSERT_NE(lan1, nullptr);
  // lan1 was never set up, yet it must be listed with its address: List does not filter on the up
  // flag.
  EXPECT_FALSE(lan1->is_up);
  EXPECT_EQ(lan1->address_be, Ip("10.78.0.2"));
  EXPECT_EQ(lan1->netmask_be, Ip("255.0.0.0"));
  EXPECT_EQ(lan1->gateway_be, 0u);
  // The 600-second lifetime keeps the kernel from marking the address permanent.
  EXPECT_FALSE(lan1->is_static);
  EXPECT_NE(lan1->index, lan0->index);
}

TEST(NetworkAdaptersTest, DefaultGatewayIsTheFirstUpDefaultRouteOfTheInterface) {
  // The parser discards the first line whatever it holds, so each table with routes has to begin
  // with this header.
  const std::string kHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  struct Case {
    const char* name;
    std::string table;
    const char* iface;
    const char* want;  // dotted, or nullptr for none
  };
  const Case kCases[] = {
      {"default route via 192.168.1.1", kHeader + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
       "eth0", "192.168.1.1"},
      {"another interface's route is not ours",
       kHeader + "eth1\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", "eth0", nullptr},
      {"a subnet route is no default", kHeader + "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
       "eth0", nullptr},
      {"a default route that is down is skipped",
       kHeader + "eth0\t00000000\t0101A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n" +
           "eth0\t00000000\t0201A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
       "eth0", "192.168.1.2"},
      {"a default route without gateway (onlink) gives none",
       kHeader + "eth0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", "eth0", nullptr},
      {"a garbled line is skipped", kHeader + "eth0\tzz\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", "eth0",
       nullptr},
      {"an empty table", "", "eth0", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // "None" is expected as 0, the value the parser returns when no row qualifies.
    EXPECT_EQ(ParseDefaultGateway(c.table, c.iface), c.want == nullptr ? 0u : Ip(c.want));
  }
}

TEST(NetworkAdaptersTest, FirstDnsServerIsTheFirstIpv4Nameserver) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;  // dotted, or nullptr for -ENOENT
  };
  const Case kCases[] = {
      {"one server", "nameserver 192.168.1.1\n", "192.168.1.1"},
      {"comments and search first", "# made by hand\nsearch lan\nnameserver 10.0.0.53\nnameserver 10.0.0.54\n",
       "10.0.0.53"},
      {"an IPv6 server is passed over", "nameserver fd00::1\nnameserver 10.1.1.1\n", "10.1.1.1"},
      {"only IPv6", "nameserver fd00::1\n", nullptr},
      {"none at all", "search lan\n", nullptr},
      {"a keyword alone", "nameserver\n", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    uint32_t got = 0;
    const int rc = ParseFirstDnsServer(c.text, &got);
    if (c.want == nullptr) {
      EXPECT_EQ(rc, -ENOENT);
    } else {
      // Fatal, so `got` is compared only after a successful parse has written it.
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(got, Ip(c.want));
    }
  }
}

}  // namespace
}  // namespace platform::adapters
