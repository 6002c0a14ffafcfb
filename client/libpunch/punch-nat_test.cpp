// A punch through a NAT: three network namespaces of this test's own, a
// client behind a router that masquerades its traffic, and the relay
// service, echo servers and NAS end on the public side. Nothing of them
// reaches any other network.
//
//   client ns: 192.168.84.2 --- 192.168.84.1 router ns 198.18.84.1 --- 198.18.84.2/.3 nas ns
//                               (masquerade out of the public side)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "client/libpunch/testing/punch-rig.h"
#include "lib/testing/peers.h"

namespace LibPunch {
namespace {

using libpunchtest::DaemonRun;
using libpunchtest::PunchPeers;
using libpunchtest::TcpEchoPort;
namespace ss = platform::sockets;

constexpr int kHangMs = 60000;

bool Sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class NatNamespaces {
 public:
  NatNamespaces() {
    const std::string id = std::to_string(getpid());
    client_ = "lp84-client-" + id;
    router_ = "lp84-router-" + id;
    nas_ = "lp84-nas-" + id;
    const std::string c = " -n " + client_, r = " -n " + router_, n = " -n " + nas_;
    ok_ = Sh("ip netns add " + client_) && Sh("ip netns add " + router_) && Sh("ip netns add " + nas_) &&
          Sh("ip link add c0 netns " + client_ + " type veth peer name r0 netns " + router_) &&
          Sh("ip link add r1 netns " + router_ + " type veth peer name n0 netns " + nas_) &&
          Sh("ip" + c + " addr add 192.168.84.2/24 dev c0") && Sh("ip" + c + " link set c0 up") &&
          Sh("ip" + c + " link set lo up") && Sh("ip" + c + " route add default via 192.168.84.1") &&
          Sh("ip" + r + " addr add 192.168.84.1/24 dev r0") && Sh("ip" + r + " addr add 198.18.84.1/24 dev r1") &&
          Sh("ip" + r + " link set r0 up") && Sh("ip" + r + " link set r1 up") && Sh("ip" + r + " link set lo up") &&
          Sh("ip netns exec " + router_ + " sysctl -w net.ipv4.ip_forward=1") &&
          Sh("ip netns exec " + router_ + " nft add table ip nat") &&
          Sh("ip netns exec " + router_ +
             " nft add chain ip nat post '{ type nat hook postrouting priority 100 ; }'") &&
          Sh("ip netns exec " + router_ + " nft add rule ip nat post oifname r1 masquerade") &&
          Sh("ip" + n + " addr add 198.18.84.2/24 dev n0") && Sh("ip" + n + " addr add 198.18.84.3/24 dev n0") &&
          Sh("ip" + n + " link set n0 up") && Sh("ip" + n + " link set lo up");
  }
  ~NatNamespaces() {
    for (const std::string& ns : {client_, router_, nas_}) Sh("ip netns del " + ns);
  }
  bool ok() const { return ok_; }
  // Moves the calling thread (and the threads it starts) into `ns`.
  static bool Enter(const std::string& ns) {
    const int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool entered = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return entered;
  }
  const std::string& client() const { return client_; }
  const std::string& nas() const { return nas_; }

 private:
  std::string client_, router_, nas_;
  bool ok_ = false;
};

TEST(PunchNatTest, PunchesThroughAMasqueradingRouter) {
  LARKSPAN_REQUIRE_PROGRAM("ip");
  LARKSPAN_REQUIRE_PROGRAM("nft");
  NatNamespaces spaces;
  LARKSPAN_REQUIRE_PEER(spaces.ok(), "network namespaces with nftables are not permitted here (needs root)");

  // The public side lives on a thread of its own inside the nas namespace,
  // from its first socket to its last.
  std::promise<std::string> nas_ready;  // the global server URL, or "" on failure
  std::promise<void> done;
  std::shared_future<void> done_future = done.get_future().share();
  std::string nas_error;
  platform::datagrams::Ipv4Endpoint seen_client;
  std::thread nas_side([&] {
    if (!NatNamespaces::Enter(spaces.nas())) {
      nas_error = "cannot enter the nas namespace";
      nas_ready.set_value("");
      return;
    }
    TcpEchoPort echo_port;
    PunchPeers peers;
    peers.echo_addresses = {"198.18.84.2", "198.18.84.3"};
    peers.relay_address = "198.18.84.2";
    peers.extra_addresses = {"198.18.84.2", "198.18.84.3"};
    if (!peers.Start(&nas_error) || !peers.StartNas(nasrelay::ConnectMode::kRendezvous, echo_port.port())) {
      if (nas_error.empty()) nas_error = "nas end";
      nas_ready.set_value("");
      return;
    }
    nas_ready.set_value(peers.Options().globalServerUrl);
    done_future.wait();
    seen_client = peers.nas.ClientEndpoint();
  });
  const std::string url = nas_ready.get_future().get();
  if (url.empty()) {
    done.set_value();
    nas_side.join();
    FAIL() << nas_error;
  }

  int code = -1;
  std::string echoed;
  std::thread client_side([&] {
    if (!NatNamespaces::Enter(spaces.client())) return;
    DaemonRun run;
    RELAYDAEMON_OPTIONS options;
    options.globalServerUrl = url;
    options.fernlinkId = PunchPeers::kServerId;
    run.Start(options);
    const auto info = run.WaitPunch(kHangMs);
    if (!info.has_value()) return;
    code = info->errCode;
    if (code != ERR_SUCCESS) return;
    const int fd = ss::ConnectBlocking("127.0.0.1", info->tcpListenPort);
    const std::string text = "across the NAT";
    if (ss::Send(fd, text.data(), text.size()) == static_cast<long>(text.size())) {
      char buf[64];
      while (echoed.size() < text.size() && ss::WaitReadable(fd, 20LL * 1000 * 1000) > 0) {
        const long n = ss::Receive(fd, buf, sizeof buf);
        if (n <= 0) break;
        echoed.append(buf, static_cast<size_t>(n));
      }
    }
    ss::Close(fd);
    (void)run.daemon().Stop();
  });
  client_side.join();
  done.set_value();
  nas_side.join();

  EXPECT_EQ(code, ERR_SUCCESS);
  EXPECT_EQ(echoed, "across the NAT");
  EXPECT_EQ(platform::datagrams::DottedAddress(seen_client), "198.18.84.1")
      << "the NAS reached the client through the router's public address";
}

}  // namespace
}  // namespace LibPunch
