// SIGTERM to the real larkspan-ui with a stored connection, so that its
// services run the real engine: the program quits through its orderly
// shutdown (aboutToQuit), exits 0, leaves no engine and no "ui.pid"; and a
// program it starts gets SIGTERM neither blocked nor ignored. The relay's
// place holds a probe script for that: the real relay and engine block
// SIGTERM themselves (they wait for it on a signalfd), so their masks say
// nothing of what the GUI handed them. The probe's masks are read once it
// has become `sleep`: the shell itself blocks every signal while it waits
// for a command it started, so a mask read from inside the script (by
// grep, say) is sometimes the shell's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gui-data/system-db.h"
#include "lib/connection-info.h"
#include "lib/testing/peers.h"
#include "lib/testing/xvfb-display.h"
#include "ui-backup/testing/ui-root.h"

namespace {

using ui_testing::Exists;
using ui_testing::FileText;
using ui_testing::UiProcess;
using ui_testing::UiRoot;
using ui_testing::WaitFor;

pid_t PidIn(const std::string& path) {
  const std::string text = FileText(path);
  const size_t digit = text.find_first_of("0123456789");
  return digit == std::string::npos ? 0 : static_cast<pid_t>(std::strtol(text.c_str() + digit, nullptr, 10));
}

// A hex signal mask line ("SigBlk", "SigIgn") of /proc/<pid>/status.
unsigned long long Mask(pid_t pid, const std::string& name) {
  const std::string status = FileText("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find(name + ":");
  if (at == std::string::npos) return ~0ull;
  return std::strtoull(status.c_str() + at + name.size() + 1, nullptr, 16);
}

constexpr unsigned long long kTermBit = 1ull << (SIGTERM - 1);

// One linked connection to a server nobody listens on: enough for the
// services, and so the engine, to start.
void StoreConnection(const UiRoot& root) {
  std::filesystem::create_directories(root.data("db"));
  ASSERT_EQ(SystemDB::initialize(ustring(root.data("db/sys.sqlite"))), 0);
  ConnectionInfo info;
  info.server_name = ustring("127.0.0.1:9");
  info.server_ip = ustring("127.0.0.1");
  info.server_port = 9;
  info.username = ustring("user");
  info.computer_name = ustring("test-computer");
  ASSERT_EQ(SystemDB::setConnectionEntry(info, ProxyInfo(), TunnelInfo()), 0);
  ASSERT_EQ(SystemDB::setLinkByConnection(info.conn_id, 1), 0);
  SystemDB::deinitialize();
}

TEST(TerminateTest, SigtermEndsInOrderAndStartedProgramsKeepSigterm) {
  LARKSPAN_REQUIRE_PROGRAM("Xvfb");
  larkspan::testing::XvfbDisplay display;
  ASSERT_TRUE(display.Start());
  UiRoot root("terminate", {"larkspan-ui", "larkspan-daemon"});
  StoreConnection(root);
  // The probe names itself in the relay's pid file and becomes a program
  // that keeps the masks it was handed, waiting to be ended as the relay is.
  larkspan::testing::WriteFileBytes(root.bin("larkspan-connect"),
                                    "#!/bin/sh\n"
                                    "echo $$ > larkspan-connect.pid.tmp\n"
                                    "mv larkspan-connect.pid.tmp larkspan-connect.pid\n"
                                    "exec sleep 600\n");
  ASSERT_EQ(chmod(root.bin("larkspan-connect").c_str(), 0755), 0);

  UiProcess ui;
  ASSERT_TRUE(ui.Start(root, display.display()));
  pid_t engine = 0;
  ASSERT_TRUE(WaitFor([&] {
    engine = PidIn(root.path("daemon.pid"));
    return engine > 0 && kill(engine, 0) == 0;
  })) << root.Log();
  ASSERT_TRUE(WaitFor([&] { return Exists(root.path("larkspan-connect.pid")); })) << root.Log();
  const pid_t relay = PidIn(root.path("larkspan-connect.pid"));
  ASSERT_GT(relay, 0);
  ASSERT_TRUE(WaitFor([&] { return FileText("/proc/" + std::to_string(relay) + "/comm") == "sleep\n"; }));
  for (const char* name : {"SigBlk", "SigIgn"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Mask(relay, name) & kTermBit, 0u) << FileText("/proc/" + std::to_string(relay) + "/status");
  }
  ASSERT_TRUE(Exists(root.path("ui.pid")));
  EXPECT_EQ(Mask(ui.pid(), "SigBlk") & kTermBit, 0u);

  ASSERT_TRUE(ui.Signal(SIGTERM));
  EXPECT_EQ(ui.WaitExit(), 0) << root.Log();
  EXPECT_NE(root.Log().find("signal 15: quit"), std::string::npos) << root.Log();
  EXPECT_NE(root.Log().find("quit larkspan"), std::string::npos) << root.Log();
  EXPECT_TRUE(WaitFor([&] { return kill(engine, 0) != 0; }));
  EXPECT_TRUE(WaitFor([&] { return kill(relay, 0) != 0; }));
  EXPECT_FALSE(Exists(root.path("ui.pid")));
}

}  // namespace
