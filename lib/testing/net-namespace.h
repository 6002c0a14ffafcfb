// Test helper: a network namespace of the test's own, for tests whose
// traffic must leave loopback (broadcasts, adapters, veth pairs). A child
// process holds it: `unshare --net` over a sleeping shell, killed with the
// test process however that ends (parent-death signal), so neither the
// namespace nor anything in it outlives the test, and nothing is named
// under /run/netns. Commands run inside through `nsenter`; a thread of the
// test moves itself in with Enter(). Nothing set up inside reaches the
// machine's own network.
//
// Needs root (CAP_SYS_ADMIN) and util-linux's unshare, nsenter and setpriv;
// Start() is false without them, and the test skips by the missing-peer
// rule. Make the object on the test's main thread: the parent-death signal
// follows the thread that started the holder.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "lib/platform/testing/child-process.h"

namespace larkspan::testing {

class NetNamespace {
 public:
  NetNamespace() = default;
  NetNamespace(const NetNamespace&) = delete;
  NetNamespace& operator=(const NetNamespace&) = delete;
  // SIGKILL: a holder started from a thread that blocks SIGTERM inherits
  // the block, and the holder's own destructor would wait for ever.
  ~NetNamespace() { holder_.Signal(SIGKILL); }

  // Makes the namespace and brings its loopback up.
  bool Start() {
    if (!holder_.Start("setpriv --pdeathsig KILL unshare --net sh -c 'echo ready; exec sleep 1000000'")) {
      return false;
    }
    std::string line;
    if (!holder_.ReadLine(&line) || line != "ready") return false;
    return Run("ip link set lo up");
  }

  // The holder's process id: `nsenter -t <pid> -n` runs a program inside.
  int pid() const { return holder_.pid(); }

  // "nsenter -t <pid> -n " for building a command line that runs inside.
  std::string Prefix() const { return "nsenter -t " + std::to_string(pid()) + " -n "; }

  // Runs `command` (through sh) inside; true when it exits with 0. Its
  // output (standard output and error) goes to `*out` when given.
  bool Run(const std::string& command, std::string* out = nullptr) const {
    int status = -1;
    const std::string text = platform::testing::RunAndCapture(Prefix() + "sh -c '" + command + "'", &status);
    if (out != nullptr) *out = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Moves the calling thread (and the threads it starts from then on) into
  // the namespace. A thread that entered stays there: use a thread of its
  // own.
  bool Enter() const {
    const int fd = open(("/proc/" + std::to_string(pid()) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool entered = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return entered;
  }

  // Waits until `device` here is up with its carrier ("state UP"). The
  // kernel starts a new veth end's queue a moment after "ip link set up"
  // returns (its link watch, up to a second under load), and drops what is
  // sent before: a single datagram must wait for it. False after
  // `ceiling_ms`, which only guards against a hang.
  bool WaitUntilUp(const std::string& device, int ceiling_ms = 20000) const {
    for (int waited_ms = 0; waited_ms <= ceiling_ms; waited_ms += 20) {
      std::string out;
      if (Run("ip -o link show dev " + device, &out) && out.find("state UP") != std::string::npos) return true;
      usleep(20000);
    }
    return false;
  }

  // A veth pair between this namespace (`here`) and `other` (`there`),
  // both ends down and without addresses.
  bool LinkTo(const NetNamespace& other, const std::string& here, const std::string& there) const {
    return Run("ip link add " + here + " type veth peer name " + there + " netns " + std::to_string(other.pid()));
  }

 private:
  platform::testing::ChildProcess holder_;
};

}  // namespace larkspan::testing
