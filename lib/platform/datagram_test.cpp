// Datagram sockets in network namespaces of this test's own: a limited
// broadcast leaves by the interface SendOutOf names, not by the routing
// table's choice, and no broadcast goes without SO_BROADCAST.
//
//   ns: a0 10.71.0.1/24 (default route) --- b0 10.71.0.2  in side_a
//       a1 10.72.0.1/24                 --- b1 10.72.0.2  in side_b
#include "lib/platform/datagram.h"

#include <gtest/gtest.h>
#include <net/if.h>

#include <string>
#include <thread>

#include "lib/testing/net-namespace.h"
#include "lib/testing/peers.h"

namespace platform::datagrams {
namespace {

constexpr uint16_t kPort = 9911;
constexpr int kHangMs = 20000;  // guards against a hang only

// A socket made by a thread inside `ns` (it keeps that namespace).
int SocketIn(const larkspan::testing::NetNamespace& ns, const std::string& address, uint16_t port, int* index,
             const char* interface = nullptr) {
  int h = -1;
  std::thread inside([&] {
    if (!ns.Enter()) return;
    h = CreateUdp(address, port, true);
    if (interface != nullptr) *index = static_cast<int>(if_nametoindex(interface));
  });
  inside.join();
  return h;
}

std::string ReceiveText(int h) {
  if (sockets::WaitReadable(h, int64_t{kHangMs} * 1000) <= 0) return "(nothing)";
  char buffer[64];
  const long n = ReceiveFrom(h, buffer, sizeof buffer, nullptr);
  return n < 0 ? "(error)" : std::string(buffer, static_cast<size_t>(n));
}

TEST(DatagramNamespaceTest, LimitedBroadcastLeavesByTheNamedInterface) {
  LARKSPAN_REQUIRE_PROGRAM("ip");
  larkspan::testing::NetNamespace ns, side_a, side_b;
  LARKSPAN_REQUIRE_PEER(ns.Start() && side_a.Start() && side_b.Start(),
                        "network namespaces are not permitted here (needs root)");
  ASSERT_TRUE(ns.LinkTo(side_a, "a0", "b0") && ns.LinkTo(side_b, "a1", "b1"));
  ASSERT_TRUE(ns.Run("ip addr add 10.71.0.1/24 dev a0 && ip addr add 10.72.0.1/24 dev a1 && ip link set a0 up && "
                     "ip link set a1 up && ip route add default via 10.71.0.254 dev a0"));
  ASSERT_TRUE(side_a.Run("ip addr add 10.71.0.2/24 dev b0 && ip link set b0 up"));
  ASSERT_TRUE(side_b.Run("ip addr add 10.72.0.2/24 dev b1 && ip link set b1 up"));
  ASSERT_TRUE(ns.WaitUntilUp("a0") && ns.WaitUntilUp("a1") && side_a.WaitUntilUp("b0") && side_b.WaitUntilUp("b1"));

  int unused = 0, a1_index = 0;
  const int on_a = SocketIn(side_a, "*", kPort, &unused);
  const int on_b = SocketIn(side_b, "*", kPort, &unused);
  const int sender = SocketIn(ns, "10.72.0.1", 0, &a1_index, "a1");
  const int unbound = SocketIn(ns, "*", 0, &unused);
  ASSERT_GE(unbound, 0);
  ASSERT_GE(on_a, 0);
  ASSERT_GE(on_b, 0);
  ASSERT_GE(sender, 0);
  ASSERT_GT(a1_index, 0);
  Ipv4Endpoint everyone;
  ASSERT_EQ(MakeEndpoint("255.255.255.255", kPort, &everyone), 0);

  EXPECT_EQ(SendOutOf(sender, "first", 5, everyone, a1_index, 0), -EACCES);  // no SO_BROADCAST yet
  ASSERT_EQ(SetBroadcast(sender, true), 0);
  ASSERT_EQ(SendOutOf(sender, "out of a1", 9, everyone, a1_index, 0), 9);
  EXPECT_EQ(ReceiveText(on_b), "out of a1");
  // The routing table's way, from a socket bound to no address: out of a0.
  // Side a's first datagram is this one, so the first never went there.
  ASSERT_EQ(SetBroadcast(unbound, true), 0);
  ASSERT_EQ(SendTo(unbound, "by the table", 12, everyone), 12);
  EXPECT_EQ(ReceiveText(on_a), "by the table");
  EXPECT_EQ(SendOutOf(sender, "x", 1, everyone, 0, 0), -ENODEV);
  sockets::Close(on_a);
  sockets::Close(on_b);
  sockets::Close(sender);
  sockets::Close(unbound);
}

}  // namespace
}  // namespace platform::datagrams
