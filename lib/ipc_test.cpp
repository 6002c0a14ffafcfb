// Loopback IPC: the port search, the address it listens on, the refusal of
// other users' connections and single-message exchanges, all over real
// sockets on 127.0.0.1.
#include "lib/ipc.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <thread>
#include <atomic>
#include <chrono>

#include "lib/platform/child-process.h"
#include "lib/platform/socket.h"
#include "lib/testing/peers.h"

namespace {

const char* kProbe = LARKSPAN_BINARY_DIR "/tests/ipc_probe";

// A port nobody listens on right now: the kernel picks one, it is let go.
int FreePortWithFreeSuccessor() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    uint16_t port = 0;
    const platform::sockets::Handle fd = platform::sockets::ListenLoopback("127.0.0.1", 0, &port);
    if (fd < 0) continue;
    platform::sockets::Close(fd);
    if (port >= 65535) continue;
    const int next = IPCListener::OpenSocket(port + 1);
    if (next < 0) continue;
    IPCListener::CloseSocket(next);
    return port;
  }
  return -1;
}

// Serves one connection if the listener hands one out: reads the request
// and answers with {"answer": <its action>}. Returns accept()'s result,
// or -6 when no connection came within the listener's time-out.
int ServeOne(IPCListener* listener) {
  if (!listener->isReady()) return -6;
  const int fd = listener->accept();
  if (fd < 0) return fd;
  IPCSender peer;
  if (peer.assign(fd) != 0) return -3;
  PObject request;
  if (peer.recv(request) != 0) return -4;
  PObject reply;
  reply["answer"] = request["action"].asString();
  if (peer.send(reply) != 0) return -5;
  return fd;
}

// Brings up the loopback interface of a network namespace just made.
bool LoopbackUp() {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags |= IFF_UP;
  ok = ok && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
  ::close(s);
  return ok;
}

// Runs `body` on a thread of its own inside a network namespace of its
// own, with only its loopback up: a case that needs particular ports free
// then meets no other test's listeners or connections, which a busy run
// opens and closes by the thousand. Returns why it could not, or "".
std::string RunInPrivateNetwork(const std::function<void()>& body) {
  std::string skip;
  std::thread inside([&] {
    if (::unshare(CLONE_NEWNET) != 0 || !LoopbackUp()) {
      skip = "network namespaces are not permitted here";
      return;
    }
    body();
  });
  inside.join();
  return skip;
}

TEST(IPCListenerTest, TakesTheNextPortWhenOneIsHeld) {
  const std::string skip = RunInPrivateNetwork([] {
    const int port = FreePortWithFreeSuccessor();
    ASSERT_GT(port, 0);
    const int held = IPCListener::OpenSocket(port);
    ASSERT_GE(held, 0);

    IPCListener listener;
    EXPECT_EQ(listener.prepare(port), port + 1);
    EXPECT_GE(listener.GetFd(), 0);
    IPCListener::CloseSocket(held);
  });
  LARKSPAN_REQUIRE_PEER(skip.empty(), skip);
}

// Programs that start together search from the same first port: each
// must end up listening, on a port of its own. Two sockets with address
// reuse may both bind a port that neither listens on yet; the second to
// listen is refused and must move on like a refused bind.
TEST(IPCListenerTest, ListenersStartedTogetherEachTakeAPortOfTheirOwn) {
  const std::string skip = RunInPrivateNetwork([] {
    constexpr int kListeners = 8;
    constexpr int kRounds = 100;
    const int first = FreePortWithFreeSuccessor();
    ASSERT_GT(first, 0);
    for (int round = 0; round < kRounds; ++round) {
      std::vector<IPCListener> listeners(kListeners);
      std::vector<int> ports(kListeners, -1);
      std::atomic<int> ready{0};
      std::vector<std::thread> threads;
      for (int i = 0; i < kListeners; ++i) {
        threads.emplace_back([&, i] {
          ++ready;
          while (ready.load() < kListeners) std::this_thread::yield();
          ports[i] = listeners[i].prepare(first);
        });
      }
      for (std::thread& t : threads) t.join();
      std::vector<int> sorted = ports;
      std::sort(sorted.begin(), sorted.end());
      ASSERT_GT(sorted.front(), 0) << "round " << round << ": a listener found no port";
      ASSERT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "round " << round;
    }
  });
  LARKSPAN_REQUIRE_PEER(skip.empty(), skip);
}

TEST(IPCListenerTest, ListensOnLoopbackOnlyAsSocketTableShows) {
  IPCListener listener;
  const int port = listener.prepare(FreePortWithFreeSuccessor());
  ASSERT_GT(port, 0);

  platform::ProgramResult ss;
  ASSERT_EQ(platform::RunProgram({"ss", "-ltnH", "sport = :" + std::to_string(port)}, "", &ss), 0);
  ASSERT_EQ(ss.exit_code, 0) << ss.err;
  // Columns: State Recv-Q Send-Q Local-Address:Port Peer-Address:Port.
  std::istringstream lines(ss.out);
  std::string line;
  std::vector<std::string> locals;
  while (std::getline(lines, line)) {
    std::istringstream cols(line);
    std::string state, recv_q, send_q, local;
    if (cols >> state >> recv_q >> send_q >> local) locals.push_back(local);
  }
  EXPECT_EQ(locals, std::vector<std::string>{"127.0.0.1:" + std::to_string(port)}) << ss.out;
}

TEST(IPCListenerTest, PortZeroReportsThePortInUse) {
  IPCListener listener;
  const int port = listener.prepare(0);
  ASSERT_GT(port, 0);
  IPCSender sender;
  sender.setTimeout(10);
  EXPECT_EQ(sender.connect(port), 0);
}

TEST(IPCListenerTest, PortSearchEndsAtTheLastPort) {
  const std::string skip = RunInPrivateNetwork([] {
    const int held = IPCListener::OpenSocket(65535);
    ASSERT_GE(held, 0);
    IPCListener listener;
    EXPECT_EQ(listener.prepare(65535), -1);
    EXPECT_EQ(listener.GetFd(), -1);
    IPCListener::CloseSocket(held);
  });
  LARKSPAN_REQUIRE_PEER(skip.empty(), skip);
}

// The side that closes a connection first keeps it in TIME_WAIT for a
// minute, and the GUI closes the engine's connections first: a GUI started
// again must still get its port. A port another socket listens on is
// still refused.
//
// The case runs in a network namespace of its own: the kernel also keeps
// a bounded number of TIME_WAIT entries per namespace and closes further
// connections without one, so beside a busy test run the entry this case
// needs might never be made.
TEST(IPCListenerTest, APortWhoseConnectionsWaitInTimeWaitIsListenedOnAgain) {
  const std::string skip = RunInPrivateNetwork([] {
    const int port = FreePortWithFreeSuccessor();
    ASSERT_GT(port, 0);
    const int listening = IPCListener::OpenSocket(port);
    ASSERT_GE(listening, 0);
    IPCSender client;
    ASSERT_EQ(client.connect(port), 0);
    const int accepted = ::accept(listening, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    ASSERT_EQ(::close(accepted), 0);  // the listener's side closes first
    client.close();
    IPCListener::CloseSocket(listening);

    platform::ProgramResult ss;
    ASSERT_EQ(platform::RunProgram({"ss", "-Htan", "state", "time-wait", "sport", "=", ":" + std::to_string(port)},
                                   "", &ss),
              0);
    ASSERT_NE(ss.out, "") << "the closed connection waits in TIME_WAIT on the port";

    const int again = IPCListener::OpenSocket(port);
    EXPECT_GE(again, 0) << "a GUI started again gets its port";
    EXPECT_EQ(IPCListener::OpenSocket(port), -1) << "a port another socket listens on is refused";
    if (again >= 0) IPCListener::CloseSocket(again);
  });
  LARKSPAN_REQUIRE_PEER(skip.empty(), skip);
}

TEST(IPCListenerTest, ClosedListenerNeitherWaitsNorAccepts) {
  IPCListener listener;
  listener.setTimeout({3600, 0});  // a wait would hang the test
  EXPECT_FALSE(listener.isReady());
  EXPECT_EQ(listener.accept(), -1);
  EXPECT_EQ(listener.prepare(std::string("/tmp/some.sock")), -1);
  EXPECT_EQ(listener.GetFd(), -1);

  // A failed prepare after a good one leaves nothing open either.
  ASSERT_GT(listener.prepare(FreePortWithFreeSuccessor()), 0);
  EXPECT_EQ(listener.prepare(std::string("/tmp/some.sock")), -1);
  EXPECT_GE(listener.GetFd(), 0) << "the path variant leaves the listener as it was";
  listener.close();
  EXPECT_FALSE(listener.isReady());
}

TEST(IPCListenerTest, OpenSocketRefusesPortsOutsideTheRange) {
  for (int port : {0, -1, 65536}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(IPCListener::OpenSocket(port), -1);
  }
  EXPECT_EQ(IPCListener::CloseSocket(-1), -1);
}

TEST(IPCListenerTest, IsReadyWaitsOutItsTimeoutWithoutAConnection) {
  IPCListener listener;
  ASSERT_GT(listener.prepare(FreePortWithFreeSuccessor()), 0);
  listener.setTimeout({0, 1000});
  EXPECT_FALSE(listener.isReady());
}

// The probe runs as the given user; only our own user's requests are
// served.
TEST(IPCListenerTest, AnswersOnlyConnectionsOfTheSameUser) {
  struct Case {
    const char* name;
    std::vector<std::string> prefix;  // how the probe is started
    bool served;
  };
  const Case kCases[] = {
      {"same user", {}, true},
      {"nobody via setpriv", {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, false},
      {"nobody via runuser", {"runuser", "-u", "nobody", "--"}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    IPCListener listener;
    listener.setTimeout({30, 0});
    const int port = listener.prepare(FreePortWithFreeSuccessor());
    ASSERT_GT(port, 0);

    std::vector<std::string> argv = c.prefix;
    argv.push_back(kProbe);
    argv.push_back(std::to_string(port));
    platform::ProgramResult probe;
    int started = -1;
    std::thread client([&] { started = platform::RunProgram(argv, "", &probe); });
    const int served = ServeOne(&listener);
    client.join();
    ASSERT_EQ(started, 0);
    if (c.served) {
      EXPECT_GE(served, 0);
      EXPECT_EQ(probe.exit_code, 0) << probe.err;
    } else {
      // Told apart from a failure of the listener: the caller logs nothing.
      EXPECT_EQ(served, IPCListener::kRefused);
      EXPECT_EQ(probe.exit_code, 3) << probe.err;
    }
  }
}

// A peer that has closed its socket before the listener accepts is listed
// by the kernel without an owner (uid 0, which is root's): a listener
// running as root must not take it for one of its own. A sender of our own
// user that wants no reply keeps its end open until the listener is done,
// so a busy listener still serves it.
TEST(IPCListenerTest, RefusesClosedPeersAndServesLateAcceptedNotifications) {
  struct Case {
    const char* name;
    std::vector<std::string> prefix;  // how the probe is started
    const char* mode;
    bool served;
  };
  const Case kCases[] = {
      {"other user, closed before the accept", {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
       "drop", false},
      {"same user, closed before the accept", {}, "drop", false},
      {"same user, notification accepted late", {}, "notify", true},
      {"other user, notification accepted late", {"runuser", "-u", "nobody", "--"}, "notify", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    IPCListener listener;
    listener.setTimeout({30, 0});
    const int port = listener.prepare(FreePortWithFreeSuccessor());
    ASSERT_GT(port, 0);
    std::vector<std::string> argv = c.prefix;
    argv.push_back(kProbe);
    argv.push_back(std::to_string(port));
    argv.push_back(c.mode);
    platform::ProgramResult probe;
    int started = -1;
    std::atomic<bool> probe_done{false};
    std::thread client([&] {
      started = platform::RunProgram(argv, "", &probe);
      probe_done = true;
    });
    ASSERT_TRUE(listener.isReady());
    // A busy listener: the request waits in the queue for a while; a peer
    // that does not wait is gone by then.
    for (int i = 0; i < 40 && !(std::string(c.mode) == "drop" && probe_done); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (std::string(c.mode) == "notify") {
      EXPECT_FALSE(probe_done) << "the sender left before the listener read its message";
    }
    const int fd = listener.accept();
    PObject request;
    if (fd >= 0) {
      IPCSender peer;
      ASSERT_EQ(peer.assign(fd), 0);
      EXPECT_EQ(peer.recv(request), 0);
    }
    client.join();
    ASSERT_EQ(started, 0);
    EXPECT_EQ(probe.exit_code, 0) << probe.err;
    EXPECT_EQ(fd >= 0, c.served);
    if (c.served) EXPECT_EQ(request["action"].asString(), ustring(c.mode));
  }
}

// A listener given a list of users serves exactly those, tells which one
// connected, and no longer serves its own user unless listed.
TEST(IPCListenerTest, AllowedUsersAreServedAndNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "a peer of another user needs root (setpriv)";
  struct Case {
    const char* name;
    std::vector<uint32_t> allowed;
    std::vector<std::string> prefix;  // how the probe is started
    bool served;
    uint32_t peer_uid;
  };
  const uint32_t me = geteuid();
  const std::vector<std::string> nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  const Case kCases[] = {
      {"another user, listed", {me, 65534}, nobody, true, 65534},
      {"another user, not listed", {me, 1}, nobody, false, 0},
      {"own user, not listed", {65534}, {}, false, 0},
      {"own user, empty list", {}, {}, true, me},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    IPCListener listener;
    listener.setTimeout({30, 0});
    listener.setAllowedUsers(c.allowed);
    const int port = listener.prepare(FreePortWithFreeSuccessor());
    ASSERT_GT(port, 0);
    std::vector<std::string> argv = c.prefix;
    argv.push_back(kProbe);
    argv.push_back(std::to_string(port));
    argv.push_back("notify");
    platform::ProgramResult probe;
    int started = -1;
    std::thread client([&] { started = platform::RunProgram(argv, "", &probe); });
    ASSERT_TRUE(listener.isReady());
    uint32_t peer_uid = 12345;
    const int fd = listener.accept(&peer_uid);
    if (fd >= 0) {
      IPCSender peer;
      ASSERT_EQ(peer.assign(fd), 0);
      PObject request;
      EXPECT_EQ(peer.recv(request), 0);
    }
    client.join();
    ASSERT_EQ(started, 0);
    EXPECT_EQ(fd >= 0, c.served);
    EXPECT_EQ(peer_uid, c.served ? c.peer_uid : 12345u);
  }
}

TEST(IPCSenderTest, ExchangesOneRequestAndReply) {
  IPCListener listener;
  listener.setTimeout({30, 0});
  const int port = listener.prepare(FreePortWithFreeSuccessor());
  ASSERT_GT(port, 0);
  int served = 0;
  std::thread server([&] { served = ServeOne(&listener); });

  IPCSender sender;
  sender.setTimeout(10);
  ASSERT_EQ(sender.connect(port), 0);
  PObject request;
  request["action"] = "get_status";
  PObject reply;
  reply["kept"] = uint64_t{7};
  EXPECT_EQ(sender.send(request, true, reply), 0);
  server.join();
  EXPECT_GE(served, 0);
  EXPECT_EQ(reply["answer"].asString(), ustring("get_status"));
  EXPECT_EQ(reply["kept"].asUInt64(), 7u) << "a prepared reply keeps its members";
}

TEST(IPCSenderTest, ResponseUntouchedWithoutReplyOrAfterFailure) {
  struct Case {
    const char* name;
    bool connect;
    bool need_response;
    int want;
  };
  const Case kCases[] = {
      {"no response wanted", true, false, 0},
      {"send on a closed sender fails and never reads", false, true, -1},
      {"peer closes before replying", true, true, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    IPCListener listener;
    listener.setTimeout({30, 0});
    const int port = listener.prepare(FreePortWithFreeSuccessor());
    ASSERT_GT(port, 0);
    std::thread server;
    if (c.connect) {
      // Reads the request and hangs up without a reply.
      server = std::thread([&] {
        if (!listener.isReady()) return;
        IPCSender peer;
        if (peer.assign(listener.accept()) != 0) return;
        PObject request;
        (void)peer.recv(request);
      });
    }
    IPCSender sender;
    sender.setTimeout(10);
    if (c.connect) ASSERT_EQ(sender.connect(port), 0);
    PObject request;
    request["action"] = "x";
    PObject response;
    response["before"] = "as it was";
    EXPECT_EQ(sender.send(request, c.need_response, response), c.want);
    if (server.joinable()) server.join();
    EXPECT_EQ(response["before"].asString(), ustring("as it was"));
    EXPECT_FALSE(response.hasMember("answer"));
  }
}

TEST(IPCSenderTest, PathVariantOpensNothing) {
  IPCSender sender;
  EXPECT_EQ(sender.connect(std::string("/tmp/some.sock")), 0);
  PObject request;
  request["a"] = "b";
  EXPECT_EQ(sender.send(request), -1);
}

}  // namespace

// A sender that must reach one user's program checks who listens on the
// port before it writes anything: a connection still waiting in the
// listener's queue is judged by the listening socket's owner.
TEST(IPCSenderTest, ConnectsOnlyToAListenerOfTheGivenUser) {
  IPCListener listener;
  const int port = listener.prepare(0);
  ASSERT_GT(port, 0);
  const uint32_t me = static_cast<uint32_t>(geteuid());
  struct Case {
    const char* name;
    uint32_t owner;  // the user the sender wants
    int want;
  };
  const Case kCases[] = {
      {"the listener is the wanted user's", me, 0},
      {"the listener is another user's", me + 64123, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    IPCSender sender;
    sender.setTimeout(5);
    EXPECT_EQ(sender.connectToUser(port, c.owner), c.want);
    sender.close();
  }
  listener.close();
  IPCSender nobody_listens;
  nobody_listens.setTimeout(5);
  EXPECT_EQ(nobody_listens.connectToUser(port, me), -1);
}
