#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "lib/testing/loopback-server.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::ProgramOnPath;
using larkspan::testing::TempDir;

TEST(TempDirTest, LivesUnderTheBuildTreeAndGoesWithItsContent) {
  std::string root;
  {
    TempDir dir("probe");
    root = dir.path();
    EXPECT_EQ(root.rfind(std::string(LARKSPAN_BINARY_DIR) + "/test-tmp/probe-", 0), 0u) << root;
    std::filesystem::create_directories(dir.path("a/b"));
    std::ofstream(dir.path("a/b/f")) << "x";
    TempDir other("probe");
    EXPECT_NE(other.path(), root);
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

// Whatever $TMPDIR the test run was given (the system's /tmp, above a tree
// cloned there), the program runs with a temporary folder of its own,
// which holds none of the tests' folders: the engine under test refuses
// its temporary folder and everything in it as a backup folder.
TEST(TestMainTest, TheProgramHasATemporaryFolderOfItsOwnAboveNoTestFolder) {
  const char* tmpdir = std::getenv("TMPDIR");
  ASSERT_NE(tmpdir, nullptr);
  const std::string temp = tmpdir;
  EXPECT_TRUE(std::filesystem::is_directory(temp)) << temp;
  EXPECT_EQ(temp.rfind(std::string(LARKSPAN_BINARY_DIR) + "/test-tmp/tmpdir-", 0), 0u) << temp;
  larkspan::testing::TempDir dir("under");
  EXPECT_NE(dir.path().rfind(temp + "/", 0), 0u) << dir.path() << " lies in " << temp;
  // A child of the program (the engine, a stand-in) inherits it.
  EXPECT_EQ(std::system(("test \"$TMPDIR\" = '" + temp + "'").c_str()), 0);
}

TEST(PeersTest, FindsProgramsOnThePath) {
  EXPECT_TRUE(ProgramOnPath("sh"));
  EXPECT_TRUE(ProgramOnPath("/bin/sh"));
  EXPECT_FALSE(ProgramOnPath("no-such-program-larkspan"));
  EXPECT_FALSE(ProgramOnPath("/no/such/program"));
}

// Handlers that block in a read must not keep Stop from returning; every
// connection gets its own handler and number.
TEST(LoopbackServerTest, StopUnblocksHandlersAndJoinsThem) {
  larkspan::testing::LoopbackServer server;
  std::atomic<int> served{0}, ended{0};
  ASSERT_TRUE(server.Start([&](platform::sockets::Handle fd, int connection) {
    served += connection;
    char byte = 0;
    (void)platform::sockets::Receive(fd, &byte, 1);  // blocks until Stop shuts the socket down
    ++ended;
  }));
  const platform::sockets::Handle a = platform::sockets::ConnectBlocking("127.0.0.1", server.port());
  const platform::sockets::Handle b = platform::sockets::ConnectBlocking("127.0.0.1", server.port());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (served.load() != 1 + 2 && std::chrono::steady_clock::now() < ceiling) std::this_thread::yield();
  ASSERT_EQ(served.load(), 1 + 2) << "both connections reach a handler, numbered 1 and 2";
  server.Stop();
  EXPECT_EQ(ended.load(), 2);
  char byte = 0;
  EXPECT_EQ(platform::sockets::Receive(a, &byte, 1), 0) << "the server side is closed";
  platform::sockets::Close(a);
  platform::sockets::Close(b);
  server.Stop();  // a second Stop does nothing
}

}  // namespace
