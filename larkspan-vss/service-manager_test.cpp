// The four command words and the systemd form of the service manager, with
// a stand-in systemctl that records how it was called.
#include "larkspan-vss/service-manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "larkspan-vss/testing/vss-service-process.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/another-user.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::TempDir;
using vss::testing::ReadFileText;

// Writes each call down as one line, its arguments joined by blanks, so a test can compare the
// order and the arguments of all calls at once.
class RecordingManager : public vss::ServiceManager {
 public:
  int Install(const std::string& name, const std::string& program) override {
    calls.push_back("install " + name + " " + program);
    return 0;
  }
  int Start(const std::string& name) override {
    calls.push_back("start " + name);
    return 0;
  }
  int Stop(const std::string& name) override {
    calls.push_back("stop " + name);
    // The one failing answer: RunServiceCommand must still return 0 for "stop", since it drops the
    // manager's result.
    return -1;
  }
  int Uninstall(const std::string& name) override {
    calls.push_back("uninstall " + name);
    return 0;
  }
  std::vector<std::string> calls;
};

TEST(ServiceCommandTest, TheFourWordsExactlyAndANameAfterThem) {
  struct Case {
    const char* word;
    bool is_command;
  };
  // The refused words differ by case, by length, or are a settings path, which main reads as its
  // settings file when the first argument is no command word.
  const Case kWords[] = {{"install", true}, {"start", true},    {"stop", true},  {"uninstall", true},
                         {"Install", false}, {"inst", false},   {"", false},     {"/etc/vss.conf", false}};
  for (const Case& c : kWords) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(vss::IsServiceCommand(c.word), c.is_command);
  }
  RecordingManager manager;
  for (const char* word : {"install", "start", "stop", "uninstall"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(vss::RunServiceCommand(&manager, word, "other-vss", "/opt/bin/larkspan-vss"), 0)
        << "every command ends with exit code 0";
  }
  // The program's path goes to the manager with "install" only; the other three commands pass just
  // the name.
  const std::vector<std::string> want = {"install other-vss /opt/bin/larkspan-vss", "start other-vss",
                                         "stop other-vss", "uninstall other-vss"};
  EXPECT_EQ(manager.calls, want);
  // Each name breaks one rule of IsValidServiceName: a leading "." or "-", a character outside the
  // plain set (the blank, the line break), or no character at all. The exit code is 0 for these
  // too, so only the unchanged count of four calls below shows that the manager was not reached.
  const char* kBadNames[] = {"../../etc/passwd", "a b", "-x", ".hidden", "name\n", ""};
  for (const char* name : kBadNames) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(vss::IsValidServiceName(name));
    EXPECT_EQ(vss::RunServiceCommand(&manager, "install", name, "/opt/bin/larkspan-vss"), 0);
  }
  EXPECT_EQ(manager.calls.size(), 4u) << "a bad name reached the service manager";
}

class SystemdManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Install creates its temporary file in this folder and does not make the folder itself.
    ASSERT_EQ(mkdir(dir_.path("units").c_str(), 0755), 0);
    // The script appends its arguments as one line to "calls", then its last line sets the exit
    // code: 0, or 1 when the first argument is "fail" or a file "failing" exists. A test can
    // therefore switch to failure midway by creating that file.
    std::ofstream(dir_.path("systemctl")) << "#!/bin/sh\necho \"$@\" >> '" << dir_.path("calls") << "'\n"
                                          << "[ \"$1\" != fail ] && [ ! -e '" << dir_.path("failing") << "' ]\n";
    // The unnamed stream above is closed at the end of its statement, so the script is completely
    // written before it is made executable and run.
    ASSERT_EQ(chmod(dir_.path("systemctl").c_str(), 0755), 0);
  }
  // A program file "larkspan-vss" in the folder `folder` of the test's own.
  std::string Program(const std::string& folder) {
    const std::string path = dir_.path(folder + "/larkspan-vss");
    // The stream below creates the file but no folders, and `folder` may be several levels deep.
    std::filesystem::create_directories(dir_.path(folder));
    std::ofstream(path) << "#!/bin/sh\n";
    chmod(path.c_str(), 0755);
    return path;
  }

  // Must stay declared before manager_, whose initializer takes its paths from it.
  TempDir dir_{"systemd-manager"};
  vss::SystemdServiceManager manager_{dir_.path("units"), dir_.path("systemctl")};
};

TEST_F(SystemdManagerTest, InstallWritesAndEnablesTheUnitAndUninstallRemovesIt) {
  // The path holds characters that the unit's command line needs escaped: each double quote gets a
  // backslash and "50%" becomes "50%%", while the blank stays as it is inside the outer quotes.
  const std::string program = Program("with space/\"quoted\"/50%");
  ASSERT_EQ(manager_.Install("larkspan-vss", program), 0);
  const std::string unit = ReadFileText(dir_.path("units/larkspan-vss.service"));
  EXPECT_NE(unit.find("ExecStart=\"" + dir_.path("with space/\\\"quoted\\\"/50%%/larkspan-vss") + "\"\n"),
            std::string::npos)
      << unit;
  EXPECT_NE(unit.find("Type=simple\n"), std::string::npos);
  EXPECT_NE(unit.find("WantedBy=multi-user.target\n"), std::string::npos);
  // Root's service for every user, sandboxed where no snapshot suffers.
  const char* kPresent[] = {"NoNewPrivileges=yes\n", "CapabilityBoundingSet=CAP_CHOWN ", "IPAddressDeny=any\n",
                            "ProtectKernelModules=yes\n", "UMask=0077\n"};
  for (const char* line : kPresent) EXPECT_NE(unit.find(line), std::string::npos) << line;
  // A user of its own could read no one's files; the others hide, freeze
  // or refuse what a snapshot or a copy needs.
  const char* kAbsent[] = {"User=", "DynamicUser=", "ProtectSystem=", "ProtectHome=", "ReadOnlyPaths=",
                           "PrivateDevices=", "ProtectClock=", "RestrictSUIDSGID="};
  for (const char* key : kAbsent) EXPECT_EQ(unit.find(key), std::string::npos) << key;
  EXPECT_EQ(manager_.Start("larkspan-vss"), 0);
  EXPECT_EQ(manager_.Stop("larkspan-vss"), 0);
  EXPECT_EQ(manager_.Uninstall("larkspan-vss"), 0);
  struct stat st;
  EXPECT_NE(stat(dir_.path("units/larkspan-vss.service").c_str(), &st), 0);
  // Install accounts for the first two lines, Uninstall for the last two. The reload comes before
  // "enable" so that systemd knows the new unit, and again after the unit file is removed so that
  // it forgets it.
  EXPECT_EQ(ReadFileText(dir_.path("calls")),
            "daemon-reload\nenable --now larkspan-vss.service\nstart larkspan-vss.service\nstop larkspan-vss.service\n"
            "disable larkspan-vss.service\ndaemon-reload\n");
  // A line break would end ExecStart and let the rest of the path stand as a directive of its own.
  // UnitText answers with empty text, which Install turns into -1 before it writes anything.
  EXPECT_EQ(vss::SystemdServiceManager::UnitText("x", "/a\nExecStartPre=/bin/evil"), "");
}

// The unit's program runs as root: one that another user could change is
// refused before anything is written or asked.
TEST_F(SystemdManagerTest, AProgramAnotherUserCouldChangeIsNotInstalled) {
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "another user's program needs root (chown)");
  const std::string hers = Program("hers");
  ASSERT_EQ(chown(hers.c_str(), larkspan::testing::kAnotherUserUid, larkspan::testing::kAnotherUserUid), 0);
  const std::string in_her_folder = Program("her-folder");
  ASSERT_EQ(chown(dir_.path("her-folder").c_str(), larkspan::testing::kAnotherUserUid, 0), 0);
  const std::string writable = Program("open");
  ASSERT_EQ(chmod(writable.c_str(), 0777), 0);
  // Four reasons to refuse: the file belongs to another user; its folder does, so she could swap
  // the file; its mode 0777 lets everyone write it; or it does not exist and cannot be checked.
  const std::string kRefused[] = {hers, in_her_folder, writable, dir_.path("missing/larkspan-vss")};
  for (const std::string& program : kRefused) {
    SCOPED_TRACE(program);
    EXPECT_EQ(manager_.Install("larkspan-vss", program), -1);
    struct stat st;
    EXPECT_NE(stat(dir_.path("units/larkspan-vss.service").c_str(), &st), 0);
  }
  EXPECT_EQ(ReadFileText(dir_.path("calls")), "") << "systemctl was asked";
}

// The unit as systemd reads it, sandboxing options included.
TEST_F(SystemdManagerTest, SystemdTakesTheUnit) {
  LARKSPAN_REQUIRE_PROGRAM("systemd-analyze");
  ASSERT_EQ(manager_.Install("larkspan-vss", Program("bin")), 0);
  int status = -1;
  // Error output is captured together with standard output, so a mere warning about an option
  // fails the test through the empty-output check, even when the exit code is 0.
  const std::string out = platform::testing::RunAndCapture(
      "systemd-analyze verify --man=no '" + dir_.path("units/larkspan-vss.service") + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "");
}

TEST_F(SystemdManagerTest, AFailingSystemctlFailsTheCommand) {
  std::ofstream(dir_.path("failing")) << "";
  EXPECT_EQ(manager_.Install("larkspan-vss", Program("bin")), -1);
  EXPECT_EQ(manager_.Start("larkspan-vss"), -1);
  EXPECT_EQ(manager_.Stop("larkspan-vss"), -1);
  EXPECT_EQ(manager_.Uninstall("larkspan-vss"), -1);
  // Here systemctl does not exist, rather than running and reporting failure; Start must give the
  // same -1.
  vss::SystemdServiceManager missing(dir_.path("units"), dir_.path("no-such-systemctl"));
  EXPECT_EQ(missing.Start("larkspan-vss"), -1);
}

}  // namespace
