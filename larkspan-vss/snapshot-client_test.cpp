// The engine's shadow-copy client (SnapShotWorker) against the real
// larkspan-vss program, through the fake provider over copies of a
// loop-mounted ext4 volume: take, read from the copy, delete.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "client/core/event-manager.h"
#include "client/core/registry.h"
#include "client/core/snapshot-manager.h"
#include "client/core/snapshot-worker.h"
#include "client/event/file-event.h"
#include "larkspan-vss/testing/vss-service-process.h"
#include "lib/platform/testing/loop-volume.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::TempDir;
using vss::testing::Eventually;
using vss::testing::ReadFileText;
using vss::testing::VssServiceProcess;

constexpr uint64_t kTask = 5;

EventHandle Held(const std::string& path) {
  FileEvent* event = new FileModifyEvent(ustring(path));
  event->SetSession(kTask);
  event->SetSource(EventBase::SOURCE_LOCAL);
  event->SetFileType(SFT_REGULAR_FILE);
  event->SetSnapShot(true);
  return EventHandle(event);
}

size_t Lines(const std::string& text, const std::string& prefix) {
  size_t n = 0;
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, prefix.size(), prefix) == 0) ++n;
    const size_t end = text.find('\n', at);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return n;
}

class SnapshotClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("mkfs.ext4");
    LARKSPAN_REQUIRE_PEER(volume_.Mount(dir_.path("vol.img"), dir_.path("vol")),
                          "an ext4 image needs root, loop devices and mount");
    task_ = dir_.path("vol/task");
    ASSERT_EQ(mkdir(task_.c_str(), 0755), 0);
    std::ofstream(task_ + "/a.txt") << "old";
    Registry::Entry entry;
    entry.sess_id = kTask;
    entry.local_path = task_;
    registry_.Set(entry);
    pool_ = pools_.GetEventPool(kTask);
    ASSERT_EQ(pool_->PushEvent(Held("/a.txt")), 1);
  }
  void TearDown() override {
    if (worker_) {
      // A case may have stopped and joined it already.
      (void)worker_->Stop();
      (void)worker_->Join();
    }
  }
  // A pass of 1 s, and 100 ms (in place of a minute) before a failed take
  // is tried again.
  void StartWorker() {
    worker_ = std::make_unique<SnapShotWorker>(
        &pools_, &registry_, SnapShotServiceBlock{service_.block(), service_.BlockFolder()}, 1, 100);
    ASSERT_EQ(worker_->Run(), 0);
  }
  size_t Takes() const { return Lines(service_.JournalText(), "take "); }
  size_t Removals() const { return Lines(service_.JournalText(), "remove "); }
  bool InDoneMode() { return pool_->GetMode() == EventManager::EventPool::POOL_MODE_DONE_SNAPSHOT; }
  bool BackToNormal() {
    SnapShotManager::SnapShotResult result;
    SnapShotManager::GetInstance().GetRecentSnapShotResult(result);
    return pool_->GetMode() == EventManager::EventPool::POOL_MODE_NORMAL && service_.Snapshots().empty() &&
           result.session_id == 0;
  }

  TempDir dir_{"snapshot-client"};
  platform::testing::LoopVolume volume_;
  std::string task_;
  VssServiceProcess service_{dir_.path()};
  Registry registry_;
  EventManager pools_;
  EventManager::EventPool* pool_ = nullptr;
  std::unique_ptr<SnapShotWorker> worker_;
};

TEST_F(SnapshotClientTest, TakeReadAndDeleteWithTheService) {
  ASSERT_TRUE(service_.Start());
  SnapShotHelper::Notify(kTask);
  StartWorker();
  ASSERT_TRUE(Eventually([&] { return InDoneMode(); }));
  std::ofstream(task_ + "/a.txt") << "new, written after the snapshot";

  SnapShotManager::SnapShotResult result;
  SnapShotManager::GetInstance().GetRecentSnapShotResult(result);
  EXPECT_EQ(result.session_id, kTask);
  EXPECT_EQ(result.drive_letter.str(), dir_.path("vol"));
  ustring held_path;
  ASSERT_EQ(SnapShotHelper::SnapShotPathOf(result, ustring(task_ + "/a.txt"), &held_path), 0);
  EXPECT_EQ(held_path.str(), result.snapshot_obj.str() + "/task/a.txt");
  EXPECT_EQ(ReadFileText(held_path.str()), "old");

  EventHandle event;
  ASSERT_EQ(pool_->PullEvent(event), 1);
  ASSERT_EQ(pool_->DoneEvent(event), 1);
  EXPECT_TRUE(Eventually([&] { return BackToNormal(); }));
  EXPECT_EQ(Takes(), 1u);
  EXPECT_EQ(Removals(), 1u);
  EXPECT_NE(service_.JournalText().find("context 0x0 ok"), std::string::npos) << "not the engine's context";
}

TEST_F(SnapshotClientTest, AStopDuringTheWaitSwitchesBackAndDeletesTheSnapshot) {
  ASSERT_TRUE(service_.Start());
  SnapShotHelper::Notify(kTask);
  StartWorker();
  ASSERT_TRUE(Eventually([&] { return InDoneMode(); }));
  EXPECT_EQ(service_.Snapshots().size(), 1u);
  EXPECT_EQ(worker_->Stop(), 0);
  EXPECT_EQ(worker_->Join(), 0);
  worker_.reset();
  EXPECT_TRUE(BackToNormal());
}

TEST_F(SnapshotClientTest, AFailingTakeIsRetriedInTheNextPass) {
  ASSERT_TRUE(service_.Start("fake_fail_takes = 1\n"));
  SnapShotHelper::Notify(kTask);
  StartWorker();
  ASSERT_TRUE(Eventually([&] { return InDoneMode(); }));
  EXPECT_EQ(Takes(), 2u);
}

TEST_F(SnapshotClientTest, AnUnusableDestinationFailsTheTakeAndTheSnapshotIsDeleted) {
  const char* kBad[] = {"relative/copy", "/..", "/tmp/../etc", "/does/not/exist"};
  for (const char* bad : kBad) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(service_.Start(std::string("fake_destination = '") + bad + "'\n"));
    const size_t takes = Takes();
    SnapShotHelper::Notify(kTask);
    if (!worker_) StartWorker();
    ASSERT_TRUE(Eventually([&] { return Takes() > takes; }));
    EXPECT_TRUE(Eventually([&] { return service_.Snapshots().empty(); }));
    EXPECT_NE(pool_->GetMode(), EventManager::EventPool::POOL_MODE_DONE_SNAPSHOT);
    EXPECT_EQ(service_.Stop(), 0);
  }
}

// Any local user can make the POSIX shared-memory object of the block's
// name (/dev/shm) first, here with a listener of its own behind the port it
// wrote: the service stopped at "failed to save port information" when it
// published there. The block lives where only the service's user makes
// names; the squatter's attempts there fail, the service starts, and the
// engine reads the service's port, never the squatter's.
TEST(SnapshotServiceBlockTest, ASquattedBlockNameStopsNeitherTheServiceNorTheEngine) {
  // Debian's own: a python3 found on root's PATH may live where the other
  // user cannot reach it.
  const std::string python = "/usr/bin/python3";
  LARKSPAN_REQUIRE_PROGRAM(python);
  LARKSPAN_REQUIRE_PROGRAM("setpriv");
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "a squatter of another user needs root (setpriv)");
  TempDir dir("block-squat");
  // Others may look in, as in /run; only its owner makes names there.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  VssServiceProcess service(dir.path());
  const std::string name = ShareMemory::FileNameFor(service.block());
  const std::string squatted = "/dev/shm/" + name;
  // The squatter's object goes however the test ends.
  struct Unlinker {
    const std::string& path;
    ~Unlinker() { (void)unlink(path.c_str()); }
  } unlinker{squatted};
  // Its port in the block, then its attempts on the service's own places.
  const std::string script =
      "import os, socket, struct, sys\n"
      "name, folder = sys.argv[1], sys.argv[2]\n"
      "listener = socket.socket()\n"
      "listener.bind((\"127.0.0.1\", 0))\n"
      "listener.listen(8)\n"
      "port = listener.getsockname()[1]\n"
      "with open(\"/dev/shm/\" + name, \"wb\") as block:\n"
      "    block.write(struct.pack(\"<i\", port) + bytes(28))\n"
      "for plant in (lambda: os.mkdir(folder), lambda: open(os.path.join(folder, name), \"xb\")):\n"
      "    try:\n"
      "        plant()\n"
      "        print(\"planted\", flush=True)\n"
      "    except OSError as e:\n"
      "        print(\"refused\", e.errno, flush=True)\n"
      "print(\"squatting\", port, flush=True)\n"
      "while True:\n"
      "    connection, _ = listener.accept()\n"
      "    print(\"connected\", flush=True)\n"
      "    connection.close()\n";
  platform::testing::ChildProcess squatter;
  ASSERT_TRUE(squatter.Start(platform::testing::WithoutFileAccessOverride() +
                             "--reuid=65534 --regid=65534 --clear-groups " + python + " -c '" + script + "' '" +
                             name + "' '" + service.BlockFolder() + "'"));
  std::string line, before;
  while (squatter.ReadLine(&line) && line.rfind("squatting ", 0) != 0) before += line + "\n";
  ASSERT_EQ(line.rfind("squatting ", 0), 0u) << before << line;
  const int squatter_port = std::stoi(line.substr(std::string("squatting ").size()));
  EXPECT_EQ(before.find("planted"), std::string::npos) << before;

  ASSERT_TRUE(service.Start()) << "the service did not start beside the squatted name: "
                               << ReadFileText(service.Log());
  EXPECT_NE(service.port(), squatter_port);
  const SnapShotServiceBlock block{service.block(), service.BlockFolder()};
  EXPECT_EQ(SnapShotHelper::GetSnapShotServicePort(block), service.port());
  // Nowhere the engine looks does the squatter's port stand.
  EXPECT_EQ(SnapShotHelper::GetSnapShotServicePort(SnapShotServiceBlock{service.block(), ""}), -1);
  EXPECT_EQ(service.Stop(), 0);
  EXPECT_EQ(SnapShotHelper::GetSnapShotServicePort(block), -1) << "a port outlived the service";

  ASSERT_TRUE(squatter.Signal(SIGTERM));
  EXPECT_EQ(squatter.ReadAll().find("connected"), std::string::npos) << "someone connected to the squatter";
}

}  // namespace
