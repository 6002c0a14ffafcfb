#include "client/core/snapshot-worker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "client/core/event-manager.h"
#include "client/core/registry.h"
#include "client/core/snapshot-manager.h"
#include "client/event/file-event.h"
#include "lib/platform/testing/loop-volume.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"
#include "tools/vss-standin/vss-standin.h"

namespace {

using larkspan::testing::TempDir;

constexpr uint64_t kTask = 5;

template <typename Pred>
bool Eventually(Pred done) {
  for (int i = 0; i < 1500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

EventHandle Held(const std::string& path) {
  FileEvent* event = new FileModifyEvent(ustring(path));
  event->SetSession(kTask);
  event->SetSource(EventBase::SOURCE_LOCAL);
  event->SetFileType(SFT_REGULAR_FILE);
  event->SetSnapShot(true);
  return EventHandle(event);
}

class SnapShotWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("mkfs.ext4");
    LARKSPAN_REQUIRE_PEER(volume_.Mount(dir_.path() + "/vol.img", dir_.path() + "/vol"),
                          "an ext4 image needs root, loop devices and mount");
    task_ = dir_.path() + "/vol/task";
    ASSERT_EQ(mkdir(task_.c_str(), 0755), 0);
    std::ofstream(task_ + "/a.txt") << "old";
    root_ = dir_.path() + "/service";
    ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
    // Each run its own block, so parallel runs never meet.
    block_.name = "Global\\LKSPBackupVSSMappingObject-test-" + std::to_string(getpid());
    block_.folder = dir_.path("run");
    ASSERT_GT(service_.Start(root_, block_.name, 49152, block_.folder), 0);
    Registry::Entry entry;
    entry.sess_id = kTask;
    entry.local_path = task_;
    registry_.Set(entry);
    pool_ = pools_.GetEventPool(kTask);
    ASSERT_EQ(pool_->PushEvent(Held("/a.txt")), 1);
  }
  void TearDown() override { service_.Stop(); }
  bool InDoneMode() { return pool_->GetMode() == EventManager::EventPool::POOL_MODE_DONE_SNAPSHOT; }
  bool BackToNormal() {
    SnapShotManager::SnapShotResult result;
    SnapShotManager::GetInstance().GetRecentSnapShotResult(result);
    return pool_->GetMode() == EventManager::EventPool::POOL_MODE_NORMAL && service_.LiveCopies() == 0 &&
           result.session_id == 0;
  }

  TempDir dir_{"snapshot-worker"};
  platform::testing::LoopVolume volume_;
  std::string task_, root_;
  SnapShotServiceBlock block_;
  vssstandin::VssStandin service_;
  Registry registry_;
  EventManager pools_;
  EventManager::EventPool* pool_ = nullptr;
};

class SnapShotCycleTest : public SnapShotWorkerTest {
 protected:
  void StartWorker() {
    worker_ptr_ = std::make_unique<SnapShotWorker>(&pools_, &registry_, block_, 1);
    ASSERT_EQ(worker_ptr_->Run(), 0);
  }
  void TearDown() override {
    if (worker_ptr_) {
      // A case may have stopped and joined it already.
      (void)worker_ptr_->Stop();
      (void)worker_ptr_->Join();
    }
    SnapShotWorkerTest::TearDown();
  }
  std::unique_ptr<SnapShotWorker> worker_ptr_;
};

TEST_F(SnapShotCycleTest, TakeReadAndDeleteWithTheStandInService) {
  SnapShotHelper::Notify(kTask);
  StartWorker();
  ASSERT_TRUE(Eventually([&] { return InDoneMode(); }));
  std::ofstream(task_ + "/a.txt") << "new, written after the copy";

  SnapShotManager::SnapShotResult result;
  SnapShotManager::GetInstance().GetRecentSnapShotResult(result);
  EXPECT_EQ(result.session_id, kTask);
  EXPECT_EQ(result.drive_letter.str(), dir_.path() + "/vol");
  ustring held_path;
  ASSERT_EQ(SnapShotHelper::SnapShotPathOf(result, ustring(task_ + "/a.txt"), &held_path), 0);
  EXPECT_EQ(held_path.str(), result.snapshot_obj.str() + "/task/a.txt");
  EXPECT_EQ(ReadText(held_path.str()), "old");

  // As a scheduler worker: the held event is handed out in this mode only.
  EventHandle event;
  ASSERT_EQ(pool_->PullEvent(event), 1);
  ASSERT_EQ(pool_->DoneEvent(event), 1);
  EXPECT_TRUE(Eventually([&] { return BackToNormal(); }));
  EXPECT_EQ(service_.takes(), 1);
  EXPECT_EQ(service_.deletes(), 1);
}

TEST_F(SnapShotCycleTest, AStopDuringTheWaitSwitchesBackAndDeletesTheCopy) {
  SnapShotHelper::Notify(kTask);
  StartWorker();
  ASSERT_TRUE(Eventually([&] { return InDoneMode(); }));
  EXPECT_EQ(service_.LiveCopies(), 1u);
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(worker_ptr_->Stop(), 0);
  EXPECT_EQ(worker_ptr_->Join(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(4)) << "the 5 s wait was not cut short";
  worker_ptr_.reset();
  EXPECT_TRUE(BackToNormal());
}

TEST_F(SnapShotCycleTest, AFailingTakeIsRetriedInTheNextPass) {
  service_.FailNextTakes(1);
  SnapShotHelper::Notify(kTask);
  StartWorker();
  ASSERT_TRUE(Eventually([&] { return InDoneMode(); }));
  EXPECT_EQ(service_.takes(), 2);
}

TEST_F(SnapShotCycleTest, ARemovedCurrentTaskIsDroppedAndTheQueueMovesOn) {
  SnapShotHelper::Notify(99);  // not in the registry
  SnapShotHelper::Notify(kTask);
  StartWorker();
  ASSERT_TRUE(Eventually([&] { return InDoneMode(); }));
  EXPECT_EQ(service_.takes(), 1);
}

TEST_F(SnapShotCycleTest, AnUnusableDestinationFailsTheTakeAndTheCopyIsDeleted) {
  const char* kBad[] = {"relative/copy", "/..", "/tmp/../etc", "/does/not/exist", ""};
  StartWorker();
  int takes = 0;
  for (const char* bad : kBad) {
    SCOPED_TRACE(bad);
    service_.SetDestinationOverride(bad[0] == '\0' ? "/." : bad);
    SnapShotHelper::Notify(kTask);
    ASSERT_TRUE(Eventually([&] { return service_.takes() > takes; }));
    takes = service_.takes();
    EXPECT_TRUE(Eventually([&] { return service_.LiveCopies() == 0; }));
    EXPECT_NE(pool_->GetMode(), EventManager::EventPool::POOL_MODE_DONE_SNAPSHOT);
  }
}

TEST(SnapShotManagerTest, ATaskIsQueuedOnceWhileItWaits) {
  SnapShotManager& queue = SnapShotManager::GetInstance();
  while (queue.Pop() != 0) {
  }
  queue.Push(11);
  queue.Push(12);
  queue.Push(11);
  EXPECT_EQ(queue.Pop(), 11u);
  queue.Push(11);
  EXPECT_EQ(queue.Pop(), 12u);
  EXPECT_EQ(queue.Pop(), 11u);
  EXPECT_EQ(queue.Pop(), 0u);
}

TEST(SnapShotHelperTest, NoBlockOrAnAbsentServiceGivesNoPort) {
  larkspan::testing::TempDir dir("snapshot-helper");
  SnapShotServiceBlock block;
  block.name = "Global\\no-such-block-" + std::to_string(getpid());
  EXPECT_EQ(SnapShotHelper::GetSnapShotServicePort(block), -1);
  block.folder = dir.path("run");
  EXPECT_EQ(SnapShotHelper::GetSnapShotServicePort(block), -1);
  // A block whose port is no port.
  ShareMemory zero;
  zero.SetMappedName(block.name);
  zero.SetFolder(block.folder);
  ASSERT_EQ(zero.Create(), 0);
  EXPECT_EQ(SnapShotHelper::GetSnapShotServicePort(block), -1);
}

}  // namespace
