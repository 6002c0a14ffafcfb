#include "client/windows/detector-vol.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/settings.h"
#include "client/core/ui-ipc.h"
#include "client/testing/engine-harness.h"
#include "client/windows/umount-notifyer.h"
#include "lib/platform/testing/child-process.h"
#include "lib/platform/testing/loop-volume.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"
#include "tools/engine-ctl/pobject-json.h"

namespace {

using larkspan::testing::TempDir;

struct Report {
  uint64_t conn_id;
  uint64_t sess_id;
  int error;
};

// Collects the notifier's reports and lets a test wait for a count.
class ReportLog {
 public:
  // Records each report; with `forward`, also hands it on (to the GUI).
  WinUmountNotifyer::Reporter Reporter(WinUmountNotifyer::Reporter forward = {}) {
    return [this, forward](uint64_t conn_id, uint64_t sess_id, int error) {
      if (forward) forward(conn_id, sess_id, error);
      std::lock_guard<std::mutex> hold(mutex_);
      reports_.push_back({conn_id, sess_id, error});
      changed_.notify_all();
    };
  }
  // The reports once there are at least `n` (ceiling against a hang).
  std::vector<Report> WaitFor(size_t n, std::chrono::milliseconds ceiling = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait_for(hold, ceiling, [&] { return reports_.size() >= n; });
    return reports_;
  }
  // Waits until `n` reports of tasks other than the probe (99) came; those.
  std::vector<Report> WaitForTasks(size_t n) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait_for(hold, std::chrono::seconds(20), [&] { return TasksLocked().size() >= n; });
    return TasksLocked();
  }
  std::vector<Report> Tasks() {
    std::lock_guard<std::mutex> hold(mutex_);
    return TasksLocked();
  }
  std::vector<Report> Now() {
    std::lock_guard<std::mutex> hold(mutex_);
    return reports_;
  }

 private:
  std::vector<Report> TasksLocked() const {
    std::vector<Report> out;
    for (const Report& r : reports_)
      if (r.sess_id != 99) out.push_back(r);
    return out;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
};

std::string MakeDir(const std::string& path) {
  mkdir(path.c_str(), 0755);
  return path;
}

TEST(WinUmountNotifyerTest, TaskIsOnAVolumeOnlyAtAComponentBoundary) {
  struct Case {
    const char* name;
    const char* path;
    const char* mount_point;
    bool want;
  };
  const Case kCases[] = {
      {"the mount point itself", "/mnt/a", "/mnt/a", true},
      {"a folder below it", "/mnt/a/x/y", "/mnt/a", true},
      {"a sibling sharing the prefix", "/mnt/ab", "/mnt/a", false},
      {"a sibling's subfolder", "/mnt/ab/x", "/mnt/a", false},
      {"a mount point given with a trailing slash", "/mnt/a/x", "/mnt/a/", true},
      {"the root holds everything", "/home/u", "/", true},
      {"a parent of the mount point", "/mnt", "/mnt/a", false},
      {"an empty mount point matches nothing", "/mnt/a", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WinUmountNotifyer::IsOnVolume(c.path, c.mount_point), c.want);
  }
}

TEST(WinUmountNotifyerTest, ReportsEachTaskOnceInAscendingIdAcrossNestedVolumes) {
  WinUmountNotifyer notifyer;
  ReportLog log;
  notifyer.SetReporter(log.Reporter());
  ASSERT_EQ(notifyer.AddWatch("/mnt/b/inner/x", 9), 0);
  ASSERT_EQ(notifyer.AddWatch("/mnt/b/y", 4), 0);
  ASSERT_EQ(notifyer.AddWatch("/mnt/bb", 2), 0);
  ASSERT_EQ(notifyer.AddWatch("/elsewhere", 1), 0);
  ASSERT_EQ(notifyer.AddWatch("/mnt/b/old", 7), 0);
  ASSERT_EQ(notifyer.AddWatch("/mnt/c/replaced", 7), 0);  // replaces the earlier folder
  notifyer.RemoveWatch(42);                                // unknown: nothing

  EXPECT_EQ(notifyer.NotifyUnmount(std::vector<ustring>{"/mnt/b", "/mnt/b/inner"}), 2);
  const std::vector<Report> reports = log.Now();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].sess_id, 4u);
  EXPECT_EQ(reports[1].sess_id, 9u);
  for (const Report& r : reports) {
    EXPECT_EQ(r.conn_id, 0u);
    EXPECT_EQ(r.error, ERR_WATCH_VOL_UMOUNT);
  }
  notifyer.RemoveWatch(4);
  EXPECT_EQ(notifyer.NotifyUnmount(ustring("/mnt/b")), 1);  // only task 9 is left on it
}

class DetectorVolMountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Before any thread starts: the namespace moves only this thread.
    LARKSPAN_REQUIRE_PEER(platform::testing::EnterPrivateMountNamespace(),
                          "a private mount namespace needs root (unshare -m)");
    notifyer_.SetReporter(log_.Reporter());
  }
  void TearDown() override {
    // A case may have stopped and joined it already, or never run it.
    (void)detector_.Stop();
    (void)detector_.Join();
  }

  TempDir dir_{"detector-vol"};
  WinUmountNotifyer notifyer_;
  ReportLog log_;
  DetectorVol detector_{&notifyer_};
};

// Mounts and unmounts a tmpfs at `probe` (watched as task 99) until the
// detector has reported it, which tells that its loop has read the table and
// waits; with `findmnt`, also until findmnt has printed its removal.
// The text of the file at `path` ("" when it cannot be read).
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls the file until it holds `needle`, under a ceiling of `ceiling_ms`.
bool FileShows(const std::string& path, const std::string& needle, int ceiling_ms) {
  for (int waited = 0;; waited += 10) {
    if (ReadText(path).find(needle) != std::string::npos) return true;
    if (waited >= ceiling_ms) return false;
    usleep(10000);
  }
}

void SyncWithProbe(const std::string& probe, ReportLog* log, const std::string& findmnt_out) {
  for (int attempt = 0; attempt < 400 && log->Now().empty(); ++attempt) {
    ASSERT_EQ(::mount("tmpfs", probe.c_str(), "tmpfs", 0, "size=64k"), 0);
    // A mount and unmount that both come before the loop reads the table
    // again look like no change at all: give the loop time to see the mount.
    usleep(20000);
    ASSERT_EQ(::umount2(probe.c_str(), 0), 0);
    // Short: the first rounds may come before the loop has read the table.
    (void)log->WaitFor(1, std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(log->Now().empty());
  ASSERT_EQ(log->Now()[0].sess_id, 99u);
  if (findmnt_out.empty()) return;
  bool seen = false;
  for (int attempt = 0; attempt < 400 && !seen; ++attempt) {
    // findmnt may have started polling after the probe's removal: one more
    // round each time until it shows one (the detector reports it as well).
    ASSERT_EQ(::mount("tmpfs", probe.c_str(), "tmpfs", 0, "size=64k"), 0);
    usleep(20000);
    ASSERT_EQ(::umount2(probe.c_str(), 0), 0);
    seen = FileShows(findmnt_out, probe, 50);
  }
  ASSERT_TRUE(seen) << ReadText(findmnt_out);
}

TEST_F(DetectorVolMountTest, UnmountingAnExt4ImageReportsEachTaskOnItAndNoOther) {
  LARKSPAN_REQUIRE_PROGRAM("mkfs.ext4");
  LARKSPAN_REQUIRE_PROGRAM("findmnt");
  platform::testing::LoopVolume volume;
  const std::string mount_point = dir_.path() + "/vol";
  LARKSPAN_REQUIRE_PEER(volume.Mount(dir_.path() + "/vol.img", mount_point),
                        "an ext4 image needs loop devices and mount");
  const std::string on_a = MakeDir(mount_point + "/a");
  const std::string on_b = MakeDir(mount_point + "/b");
  const std::string sibling = MakeDir(dir_.path() + "/volume-b");  // shares the prefix "vol"
  const std::string probe = MakeDir(dir_.path() + "/probe");
  ASSERT_EQ(detector_.AddWatch(on_b, 5), 0);
  ASSERT_EQ(detector_.AddWatch(on_a, 3), 0);
  ASSERT_EQ(detector_.AddWatch(sibling, 4), 0);
  ASSERT_EQ(detector_.AddWatch(dir_.path(), 1), 0);
  ASSERT_EQ(detector_.AddWatch(probe, 99), 0);

  // The reports go to the real GUI listener as well, as the engine sends them.
  larkspan::testing::EngineHarness gui(dir_.path());
  const int gui_port = gui.StartGui();
  ASSERT_GT(gui_port, 0);
  std::ofstream(dir_.path() + "/ui.conf") << "ui_port=" << gui_port << "\n";
  ASSERT_EQ(Settings::getInstance().loadConfigSettings(dir_.path() + "/ui.conf"), 0);
  notifyer_.SetReporter(log_.Reporter([](uint64_t conn_id, uint64_t sess_id, int error) {
    (void)UI_IPC::ReportSessionErrorToUI(conn_id, sess_id, error, nullptr);
  }));
  ASSERT_EQ(detector_.Run(), 0);
  ASSERT_EQ(detector_.Pause(), 0);  // a paused engine still hears of removals

  // The reference: util-linux's own poll of the mount table.
  const std::string findmnt_out = dir_.path() + "/findmnt.out";
  platform::testing::ChildProcess findmnt;
  ASSERT_TRUE(findmnt.Start("findmnt --poll=umount --noheadings --output ACTION,TARGET > '" + findmnt_out + "'"));
  SyncWithProbe(probe, &log_, findmnt_out);
  if (HasFatalFailure()) return;

  ASSERT_TRUE(volume.Unmount());
  EXPECT_TRUE(FileShows(findmnt_out, " " + mount_point + "\n", 20000)) << ReadText(findmnt_out);
  EXPECT_NE(ReadText(findmnt_out).find("umount"), std::string::npos);

  const std::vector<Report> reports = log_.WaitForTasks(2);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].sess_id, 3u);
  EXPECT_EQ(reports[1].sess_id, 5u);
  for (const Report& r : reports) {
    EXPECT_EQ(r.error, ERR_WATCH_VOL_UMOUNT);
    EXPECT_EQ(r.conn_id, 0u);
  }
  EXPECT_EQ(detector_.Stop(), 0);
  EXPECT_EQ(detector_.Join(), 0);
  EXPECT_EQ(log_.Tasks().size(), 2u) << "no task elsewhere is reported";

  // What the GUI read: the probe's records, then one per task on the image.
  std::vector<uint64_t> gui_tasks;
  for (int i = 0; i < 1000 && gui_tasks.size() < 2; ++i) {
    const std::string text = gui.NextNotification();
    ASSERT_FALSE(text.empty()) << "the GUI got fewer than two task errors";
    PObject message;
    std::string error;
    ASSERT_EQ(ParseJsonToPObject(text, &message, &error), 0) << error;
    EXPECT_EQ(message["notify"].asString(), ustring("error"));
    EXPECT_EQ(message["error_type"].asInt64(), ERR_WATCH_VOL_UMOUNT);
    EXPECT_EQ(message["conn_id"].asUInt64(), 0u);
    EXPECT_EQ(message["session_id"].asUInt64(), message["sess_id"].asUInt64());
    if (message["sess_id"].asUInt64() != 99) gui_tasks.push_back(message["sess_id"].asUInt64());
  }
  EXPECT_EQ(gui_tasks, (std::vector<uint64_t>{3, 5}));
}

TEST_F(DetectorVolMountTest, EveryVolumeThatVanishesTogetherIsReported) {
  const std::string outer = MakeDir(dir_.path() + "/outer");
  ASSERT_EQ(::mount("tmpfs", outer.c_str(), "tmpfs", 0, "size=256k"), 0);
  const std::string inner = MakeDir(outer + "/inner");
  ASSERT_EQ(::mount("tmpfs", inner.c_str(), "tmpfs", 0, "size=256k"), 0);
  const std::string probe = MakeDir(dir_.path() + "/probe");
  ASSERT_EQ(detector_.AddWatch(MakeDir(outer + "/x"), 1), 0);
  ASSERT_EQ(detector_.AddWatch(MakeDir(inner + "/y"), 2), 0);
  ASSERT_EQ(detector_.AddWatch(dir_.path(), 3), 0);
  ASSERT_EQ(detector_.AddWatch(probe, 99), 0);
  ASSERT_EQ(detector_.Run(), 0);
  SyncWithProbe(probe, &log_, "");
  if (HasFatalFailure()) return;

  // One detach takes both mounts in one change of the table.
  ASSERT_EQ(::umount2(outer.c_str(), MNT_DETACH), 0);
  const std::vector<Report> reports = log_.WaitForTasks(2);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].sess_id, 1u);
  EXPECT_EQ(reports[1].sess_id, 2u);
  EXPECT_EQ(detector_.Stop(), 0);
  EXPECT_EQ(detector_.Join(), 0);
  EXPECT_EQ(log_.Tasks().size(), 2u);
}

TEST(DetectorVolTest, StopEndsTheLoopWhenItComesFirstOrDuringTheWait) {
  {
    SCOPED_TRACE("stop right after the start, before the thread waits");
    DetectorVol detector;
    ASSERT_EQ(detector.Run(), 0);
    EXPECT_EQ(detector.Stop(), 0);
    EXPECT_EQ(detector.Join(), 0);
  }
  {
    SCOPED_TRACE("stop of a task never run, then a run: the old stop is not kept");
    DetectorVol detector;
    EXPECT_EQ(detector.Stop(), 0);
    ASSERT_EQ(detector.Run(), 0);
    EXPECT_EQ(detector.GetState(), Task::RUN);
    EXPECT_EQ(detector.Stop(), 0);
    EXPECT_EQ(detector.Join(), 0);
  }
  {
    SCOPED_TRACE("stop during the wait, then a second run and stop");
    DetectorVol detector;
    for (int run = 0; run < 2; ++run) {
      ASSERT_EQ(detector.Run(), 0);
      EXPECT_EQ(detector.Stop(), 0);
      EXPECT_EQ(detector.Join(), 0);
    }
  }
}

}  // namespace
