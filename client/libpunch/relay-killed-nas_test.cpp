// The relay when its NAS end dies: the stand-in NAS end runs as a program
// of its own and is killed with SIGKILL in the middle of a session.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "client/libpunch/testing/punch-rig.h"
#include "lib/platform/socket.h"

extern char** environ;

namespace LibPunch {
namespace {

using libpunchtest::DaemonRun;
using libpunchtest::PunchPeers;
using libpunchtest::TcpEchoPort;
namespace ss = platform::sockets;

constexpr int kHangMs = 120000;

// nas-relay-end as a child process; its standard output is read up to the
// line that begins with `word`.
class NasEndProgram {
 public:
  explicit NasEndProgram(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> all = {std::string(LARKSPAN_BINARY_DIR) + "/bin/nas-relay-end"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  ~NasEndProgram() {
    Kill();
    close(out_);
  }
  bool WaitLine(const std::string& word) {
    while (true) {
      const size_t at = text_.find(word);
      if (at != std::string::npos && text_.find('\n', at) != std::string::npos) return true;
      if (ss::WaitReadable(out_, static_cast<int64_t>(kHangMs) * 1000) <= 0) return false;
      char buf[256];
      const long n = read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      text_.append(buf, static_cast<size_t>(n));
    }
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
};

TEST(RelayKilledNasTest, AKilledNasEndEndsTheRelayAndItsSessions) {
  TcpEchoPort echo_port;
  PunchPeers peers;
  std::string error;
  ASSERT_TRUE(peers.Start(&error)) << error;
  const std::string port = std::to_string(peers.echo.port());
  NasEndProgram nas({"--id", PunchPeers::kServerId, "--echo", "127.0.0.1:" + port, "--echo", "127.0.0.2:" + port,
                     "--target-port", std::to_string(echo_port.port())});
  ASSERT_TRUE(nas.started());
  ASSERT_TRUE(nas.WaitLine("punch-port"));
  DaemonRun run;
  run.Start(peers.Options());
  const auto info = run.WaitPunch(kHangMs);
  ASSERT_TRUE(info.has_value());
  ASSERT_EQ(info->errCode, ERR_SUCCESS);
  ASSERT_TRUE(nas.WaitLine("connected"));

  const int fd = ss::ConnectBlocking("127.0.0.1", info->tcpListenPort);
  const char ping[] = "ping";
  ASSERT_EQ(ss::Send(fd, ping, sizeof ping), static_cast<long>(sizeof ping));
  char back[sizeof ping];
  size_t got = 0;
  while (got < sizeof back && ss::WaitReadable(fd, static_cast<int64_t>(kHangMs) * 1000) > 0) {
    const long n = ss::Receive(fd, back + got, sizeof back - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ASSERT_EQ(got, sizeof ping);

  nas.Kill();
  // UDT notices the silent peer after its own time-outs; the relay then
  // ends, closing the session.
  EXPECT_EQ(run.WaitReturned(kHangMs), 0);
  bool closed = false;
  while (ss::WaitReadable(fd, static_cast<int64_t>(kHangMs) * 1000) > 0) {
    char buf[64];
    if (ss::Receive(fd, buf, sizeof buf) <= 0) {
      closed = true;
      break;
    }
  }
  EXPECT_TRUE(closed);
  EXPECT_EQ(run.daemon().GetInfo().status, RD_STOPPED);
  ss::Close(fd);
}

}  // namespace
}  // namespace LibPunch
