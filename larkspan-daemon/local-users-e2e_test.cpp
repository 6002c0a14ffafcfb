// What another local user can see of a running backup, end to end: the real
// engine backs a folder up to the real stand-in NAS while the GUI's port is
// taken by another user's listener (socat run as another uid), or by a
// listener of our own that never reads; under a umask that lets everyone
// read; and while another connection (the GUI) holds a write transaction
// on the task's event database.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/ipc.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::EngineE2E;

// A uid no account and no other process of the machine uses.
constexpr uid_t kStrangerUid = 64123;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lines of `text` that hold `part`, for a failure's report.
std::string LinesWith(const std::string& text, const std::string& part) {
  std::string lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(begin, end - begin);
    if (Contains(line, part)) lines += line + "\n";
    begin = end + 1;
  }
  return lines;
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class LocalUsersE2ETest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure()) std::cerr << "--- end of the engine's log ---\n" << e2e_.LogTail(40000);
  }

  void StartLinked(const std::string& extra = "") {
    ASSERT_TRUE(e2e_.StartNas()) << e2e_.engine().Read("../nas.err");
    ASSERT_TRUE(e2e_.StartEngine(extra)) << e2e_.engine().Read("engine.err");
    ASSERT_EQ(e2e_.LinkConnection(1), "");
  }

  // Eight files in task folder `name`, made before its task is resumed.
  void WriteEightFiles(const std::string& name) {
    const platform::ProgramResult made =
        e2e_.Shell(name, "mkdir -p a/b && for i in 1 2 3 4 5 6 7 8; do echo file $i > a/b/f$i.txt; done");
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }

  // Waits until something listens on 127.0.0.1:`port`.
  static bool WaitListening(int port) {
    return EngineE2E::Eventually(
        [port] {
          IPCSender probe;
          probe.setTimeout(1);
          const bool up = probe.connect(port) == 0;
          probe.close();
          return up;
        },
        20000);
  }

  larkspan::testing::TempDir dir_{"local-users-e2e"};
  EngineE2E e2e_{dir_.path()};
};

// The GUI quit and another user listens on its port: the engine's
// notifications (every path of the backup) never reach her, and her
// listener, which never closes a connection, does not slow the backup.
TEST_F(LocalUsersE2ETest, NotificationsNeverReachAnotherUsersListenerOnTheGuiPort) {
  LARKSPAN_REQUIRE_PROGRAM("setpriv");
  LARKSPAN_REQUIRE_PROGRAM("socat");
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "running a listener as another uid needs root");
  StartLinked();
  ASSERT_EQ(e2e_.AddTask(11, 1, "docs"), "");
  WriteEightFiles("docs");

  e2e_.engine().StopGui();
  // Her folder: she may write her capture there, through ours.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0711), 0);
  const std::string hers = dir_.path("hers");
  std::filesystem::create_directory(hers);
  ASSERT_EQ(chown(hers.c_str(), kStrangerUid, kStrangerUid), 0);
  const std::string capture = hers + "/capture";
  platform::testing::ChildProcess stranger;
  const std::string uid = std::to_string(kStrangerUid);
  ASSERT_TRUE(stranger.Start("setpriv --reuid=" + uid + " --regid=" + uid + " --clear-groups socat -u " +
                             "TCP-LISTEN:" + std::to_string(e2e_.engine().ui_port()) +
                             ",bind=127.0.0.1,reuseaddr,fork OPEN:" + Quote(capture) + ",creat,append 2>/dev/null"));
  ASSERT_TRUE(WaitListening(e2e_.engine().ui_port()));

  ASSERT_EQ(e2e_.Resume(11), "");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  EXPECT_EQ(e2e_.DiffWithExport("docs"), "");
  const std::string log = e2e_.Log();
  EXPECT_TRUE(Contains(log, "belongs to uid " + uid + ", not ")) << "the engine saw whose listener it was";
  EXPECT_EQ(larkspan::testing::ReadFileBytes(capture), "") << "she received nothing";
  (void)stranger.Signal(SIGTERM);
  int status = 0;
  (void)stranger.WaitWithin(20000, &status);
}

// Our own GUI hangs: its listener takes connections into its queue and
// never reads them. Each notification gives up after about a second, so
// an eight-file backup still ends within the usual ceiling (at the old
// 60 s per notification it took many minutes).
TEST_F(LocalUsersE2ETest, ANotificationGivesUpOnAListenerThatNeverReads) {
  StartLinked();
  ASSERT_EQ(e2e_.AddTask(11, 1, "docs"), "");
  WriteEightFiles("docs");
  e2e_.engine().StopGui();
  const int held = IPCListener::OpenSocket(e2e_.engine().ui_port());
  ASSERT_GE(held, 0);
  ASSERT_EQ(e2e_.Resume(11), "");
  EXPECT_TRUE(e2e_.WaitIdle(11));
  EXPECT_EQ(e2e_.DiffWithExport("docs"), "");
  EXPECT_TRUE(Contains(e2e_.Log(), "the listener did not close the connection")) << "the listener was reached";
  IPCListener::CloseSocket(held);
}

// Mode bits of `path` and of everything below it that are not the
// owner's, as "path mode" lines; "" when there are none.
std::string WiderThanOwner(const std::string& path) {
  std::string wide;
  const auto check = [&wide](const std::filesystem::path& p) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    if ((st.st_mode & 077) != 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
      wide += p.string() + " " + mode + "\n";
    }
  };
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return wide;
  check(path);
  if (std::filesystem::is_directory(path, ec)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec)) check(entry.path());
  }
  return wide;
}

// With umask 000 every file and folder the engine makes would be readable
// by all, and they name the user's files and carry their hashes. Each is
// the owner's alone, and a wider one left from before is narrowed at start.
TEST_F(LocalUsersE2ETest, EveryFileAndFolderTheEngineMakesIsTheOwnersAloneWhateverTheUmask) {
  const mode_t old_umask = umask(0);
  // Left by an older engine: a log, a kept log and the status database.
  for (const char* name : {"daemon.log", "daemon.log_0", "file-status.sqlite"}) {
    larkspan::testing::WriteFileBytes(e2e_.engine().Path(name), "");
    ASSERT_EQ(chmod(e2e_.engine().Path(name).c_str(), 0666), 0);
  }
  StartLinked();
  ASSERT_EQ(e2e_.AddTask(11, 1, "docs"), "");
  WriteEightFiles("docs");
  ASSERT_EQ(e2e_.Resume(11), "");
  ASSERT_TRUE(e2e_.WaitIdle(11));

  std::string wide;
  // The files of the engine's folder that the engine itself opens or makes
  // (the rest are the harness's own), while it runs.
  for (const char* name : {"daemon.log", "daemon.log_0", "daemon.pid", "file-status.sqlite", "file-status.sqlite-wal",
                           "file-status.sqlite-shm", "filter.sqlite", "filter.sqlite-wal", "filter.sqlite-shm",
                           "daemon.debug"}) {
    wide += WiderThanOwner(e2e_.engine().Path(name));
  }
  EXPECT_TRUE(std::filesystem::exists(e2e_.engine().Path("daemon.pid")));
  // The task's databases and signatures, and its working folder.
  wide += WiderThanOwner(e2e_.Config("docs") + "/db");
  wide += WiderThanOwner(e2e_.Local("docs") + "/.QuillmarWorkingDirectory");
  EXPECT_TRUE(std::filesystem::exists(e2e_.Config("docs") + "/db/event-db.sqlite"));
  EXPECT_EQ(wide, "");
  umask(old_umask);
}

// The GUI opens the task's event database too. While one of its write
// transactions lasts a second, the engine's own writes wait for it instead
// of failing: here the re-adding of a task, which writes the database at
// once, succeeds.
TEST_F(LocalUsersE2ETest, AnEngineWriteWaitsForTheGuisWriteTransaction) {
  StartLinked();
  ASSERT_EQ(e2e_.AddTask(11, 1, "docs"), "");
  ASSERT_EQ(e2e_.Resume(11), "");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  ASSERT_EQ(EngineE2E::Error(e2e_.Send(R"({"action":"remove_session","session_id":11})")), "");

  sqlite3* gui = nullptr;
  ASSERT_EQ(sqlite3_open((e2e_.Config("docs") + "/db/event-db.sqlite").c_str(), &gui), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(gui, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
  // Held until the engine has begun adding the task, then a second more.
  std::atomic<bool> committed{false};
  std::thread holder([&] {
    (void)EngineE2E::Eventually([&] { return Contains(e2e_.Log(), "session #11 is added"); }, 60000);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    committed.store(sqlite3_exec(gui, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK);
  });
  const std::string added = e2e_.AddTask(11, 1, "docs");
  holder.join();
  sqlite3_close(gui);
  EXPECT_TRUE(committed.load());
  EXPECT_EQ(added, "") << "the engine's write waited for the transaction";
  EXPECT_EQ(LinesWith(e2e_.Log(), "locked"), "");

  ASSERT_EQ(e2e_.Resume(11), "");
  ASSERT_EQ(e2e_.Shell("docs", "echo after > after.txt").exit_code, 0);
  ASSERT_TRUE(e2e_.WaitIdle(11));
  EXPECT_EQ(e2e_.DiffWithExport("docs"), "");
}

}  // namespace
