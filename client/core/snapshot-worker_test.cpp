// The shadow-copy worker against the real larkspan-vss program (through
// its fake provider over real copies of a loop-mounted ext4 volume): the
// take, the read from the copy and the deletion; a take that fails and
// the pause after it; whose program at the port is trusted; the queue.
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
#include "larkspan-vss/testing/vss-service-process.h"
#include "lib/platform/testing/child-process.h"
#include "lib/platform/testing/loop-volume.h"
#include "lib/testing/another-user.h"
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

class SnapShotWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("mkfs.ext4");
    LARKSPAN_REQUIRE_PEER(volume_.Mount(dir_.path() + "/vol.img", dir_.path() + "/vol"),
                          "an ext4 image needs root, loop devices and mount");
    task_ = dir_.path() + "/vol/task";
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
  // The worker, with a pass of 1 s and a first pause after a failure of
  // `retry_base_ms` (its one-minute default shortened).
  void StartWorker(int64_t retry_base_ms = 100) {
    worker_ = std::make_unique<SnapShotWorker>(&pools_, &registry_, Block(), 1, retry_base_ms);
    ASSERT_EQ(worker_->Run(), 0);
  }
  SnapShotServiceBlock Block() const { return SnapShotServiceBlock{service_.block(), service_.BlockFolder()}; }
  size_t Takes() const { return Lines(service_.JournalText(), "take "); }
  size_t Removals() const { return Lines(service_.JournalText(), "remove "); }
  bool InDoneMode() { return pool_->GetMode() == EventManager::EventPool::POOL_MODE_DONE_SNAPSHOT; }
  bool BackToNormal() {
    SnapShotManager::SnapShotResult result;
    SnapShotManager::GetInstance().GetRecentSnapShotResult(result);
    return pool_->GetMode() == EventManager::EventPool::POOL_MODE_NORMAL && service_.Snapshots().empty() &&
           result.session_id == 0;
  }

  TempDir dir_{"snapshot-worker"};
  platform::testing::LoopVolume volume_;
  std::string task_;
  VssServiceProcess service_{dir_.path()};
  Registry registry_;
  EventManager pools_;
  EventManager::EventPool* pool_ = nullptr;
  std::unique_ptr<SnapShotWorker> worker_;
};

TEST_F(SnapShotWorkerTest, TakeReadAndDeleteWithTheService) {
  ASSERT_TRUE(service_.Start());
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
  EXPECT_EQ(ReadFileText(held_path.str()), "old");

  // As a scheduler worker: the held event is handed out in this mode only.
  EventHandle event;
  ASSERT_EQ(pool_->PullEvent(event), 1);
  ASSERT_EQ(pool_->DoneEvent(event), 1);
  EXPECT_TRUE(Eventually([&] { return BackToNormal(); }));
  EXPECT_EQ(Takes(), 1u);
  EXPECT_EQ(Removals(), 1u);
}

// A task queued while the worker waits between passes is served at once,
// not at the end of the pass: a held file is read within seconds of its
// event.
TEST_F(SnapShotWorkerTest, AQueuedTaskWakesTheWorker) {
  ASSERT_TRUE(service_.Start());
  worker_ = std::make_unique<SnapShotWorker>(&pools_, &registry_, Block(), 600, 100);
  ASSERT_EQ(worker_->Run(), 0);
  ASSERT_TRUE(Eventually([&] { return worker_->GetState() == Task::RUN; }));
  const auto queued = std::chrono::steady_clock::now();
  SnapShotHelper::Notify(kTask);
  ASSERT_TRUE(Eventually([&] { return InDoneMode(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - queued, std::chrono::seconds(30)) << "waited out the pass";
}

TEST_F(SnapShotWorkerTest, AStopDuringTheWaitSwitchesBackAndDeletesTheCopy) {
  ASSERT_TRUE(service_.Start());
  SnapShotHelper::Notify(kTask);
  StartWorker();
  ASSERT_TRUE(Eventually([&] { return InDoneMode(); }));
  EXPECT_EQ(service_.Snapshots().size(), 1u);
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(worker_->Stop(), 0);
  EXPECT_EQ(worker_->Join(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(4)) << "the 5 s wait was not cut short";
  worker_.reset();
  EXPECT_TRUE(BackToNormal());
}

TEST_F(SnapShotWorkerTest, AFailingTakeIsRetriedAfterAPause) {
  ASSERT_TRUE(service_.Start("fake_fail_takes = 1\n"));
  SnapShotHelper::Notify(kTask);
  StartWorker();
  ASSERT_TRUE(Eventually([&] { return InDoneMode(); }));
  EXPECT_EQ(Takes(), 2u);
}

// A service that refuses every take is asked again after 1, 2, 4, ...
// times the first pause (a minute, here 300 ms): over five of those, a
// few attempts, not one per pass.
TEST_F(SnapShotWorkerTest, RefusedTakesArePutOffLongerEachTime) {
  constexpr int64_t kBaseMs = 300;
  ASSERT_TRUE(service_.Start("fake_fail_takes = 1000\n"));
  SnapShotHelper::Notify(kTask);
  StartWorker(kBaseMs);
  ASSERT_TRUE(Eventually([&] { return Takes() >= 1; }));
  const auto first = std::chrono::steady_clock::now();
  // Attempts at 0, 1, 3 and 7 times the base: three within five.
  while (std::chrono::steady_clock::now() - first < std::chrono::milliseconds(5 * kBaseMs)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const size_t within_five = Takes();
  EXPECT_GE(within_five, 2u);
  EXPECT_LE(within_five, 4u);
  EXPECT_TRUE(Eventually([&] { return Takes() > within_five; })) << "never asked again";
  EXPECT_NE(pool_->GetMode(), EventManager::EventPool::POOL_MODE_DONE_SNAPSHOT);
}

// The held file was read the normal way meanwhile: no copy is asked for
// once the pause ends.
TEST_F(SnapShotWorkerTest, NoCopyIsTakenForATaskThatHoldsNothingAnyMore) {
  constexpr int64_t kBaseMs = 200;
  ASSERT_TRUE(service_.Start("fake_fail_takes = 1\n"));
  SnapShotHelper::Notify(kTask);
  StartWorker(kBaseMs);
  ASSERT_TRUE(Eventually([&] { return Takes() == 1; }));
  // The normal event of the path is done: its held one goes with it.
  FileEvent* normal = new FileModifyEvent(ustring("/a.txt"));
  normal->SetSession(kTask);
  normal->SetSource(EventBase::SOURCE_LOCAL);
  normal->SetFileType(SFT_REGULAR_FILE);
  ASSERT_EQ(pool_->DoneEvent(EventHandle(normal)), 1);
  EXPECT_FALSE(pools_.HasSnapShotEvent(kTask));
  // Well past the pause, the worker has let the task go.
  const auto done = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - done < std::chrono::milliseconds(10 * kBaseMs)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(Takes(), 1u) << "a copy was taken for nothing";
  EXPECT_EQ(service_.Snapshots().size(), 0u);
}

TEST_F(SnapShotWorkerTest, ARemovedCurrentTaskIsDroppedAndTheQueueMovesOn) {
  ASSERT_TRUE(service_.Start());
  SnapShotHelper::Notify(99);  // not in the registry
  SnapShotHelper::Notify(kTask);
  StartWorker();
  ASSERT_TRUE(Eventually([&] { return InDoneMode(); }));
  EXPECT_EQ(Takes(), 1u);
}

TEST_F(SnapShotWorkerTest, AnUnusableDestinationFailsTheTakeAndTheCopyIsDeleted) {
  const char* kBad[] = {"relative/copy", "/..", "/tmp/../etc", "/does/not/exist", "/."};
  for (const char* bad : kBad) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(service_.Start(std::string("fake_destination = '") + bad + "'\n"));
    const size_t takes = Takes();
    SnapShotHelper::Notify(kTask);
    if (!worker_) StartWorker(50);
    ASSERT_TRUE(Eventually([&] { return Takes() > takes; }));
    EXPECT_TRUE(Eventually([&] { return service_.Snapshots().empty(); }));
    EXPECT_NE(pool_->GetMode(), EventManager::EventPool::POOL_MODE_DONE_SNAPSHOT);
    EXPECT_EQ(service_.Stop(), 0);
  }
}

// A program of another user at the port that the superuser's block names
// (the service ended, and she took the port) is never sent anything; the
// machine's service, the block's owner, is.
TEST_F(SnapShotWorkerTest, AnotherUsersProgramAtThePortIsRefused) {
  const std::string python = "/usr/bin/python3";
  LARKSPAN_REQUIRE_PROGRAM(python);
  LARKSPAN_REQUIRE_PROGRAM("setpriv");
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "a program of another user needs root (setpriv)");
  platform::testing::ChildProcess fake;
  ASSERT_TRUE(fake.Start(larkspan::testing::AsAnotherUser() + python + " -c '" +
                         "import socket\n"
                         "listener = socket.socket()\n"
                         "listener.bind((\"127.0.0.1\", 0))\n"
                         "listener.listen(8)\n"
                         "print(\"listening\", listener.getsockname()[1], flush=True)\n"
                         "while True:\n"
                         "    connection, _ = listener.accept()\n"
                         "    print(\"got\", len(connection.recv(65536)), flush=True)\n"
                         "    connection.close()\n'"));
  std::string line;
  ASSERT_TRUE(fake.WaitForLine("listening ", &line)) << line;
  const int32_t port = std::stoi(line.substr(std::string("listening ").size()));
  ShareMemory block;
  block.SetMappedName(service_.block());
  block.SetFolder(service_.BlockFolder());
  ASSERT_EQ(block.Create(), 0);
  ASSERT_EQ(block.Write(&port, sizeof(port)), 0);
  SnapShotWorker worker(&pools_, &registry_, Block(), 1, 100);
  EXPECT_EQ(worker.TakeProcessSnapShot(kTask), SNAPSHOT_ERR_NO_SERVICE);
  ASSERT_EQ(block.Close(), 0);
  ASSERT_TRUE(fake.Signal(SIGTERM));
  const std::string heard = fake.ReadAll();
  EXPECT_EQ(heard.find("got 1"), std::string::npos) << heard;
  for (char digit = '2'; digit <= '9'; ++digit) EXPECT_EQ(heard.find(std::string("got ") + digit), std::string::npos);

  ASSERT_TRUE(service_.Start());
  EXPECT_EQ(worker.TakeProcessSnapShot(kTask), 0) << "the block's owner's service is refused";
  worker.RemoveLatelySnapShot();
  EXPECT_TRUE(service_.Snapshots().empty());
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
  int port = 7;
  uint32_t owner = 7;
  EXPECT_EQ(SnapShotHelper::FindSnapShotService(block, &port, &owner), SNAPSHOT_ERR_NO_SERVICE);
  // A block whose port is no port.
  ShareMemory zero;
  zero.SetMappedName(block.name);
  zero.SetFolder(block.folder);
  ASSERT_EQ(zero.Create(), 0);
  EXPECT_EQ(SnapShotHelper::GetSnapShotServicePort(block), -1);
  EXPECT_EQ(SnapShotHelper::FindSnapShotService(block, &port, &owner), SNAPSHOT_ERR_NO_SERVICE);
  EXPECT_EQ(port, 7);
  const int32_t real = 50000;
  ASSERT_EQ(zero.Write(&real, sizeof(real)), 0);
  EXPECT_EQ(SnapShotHelper::FindSnapShotService(block, &port, &owner), 0);
  EXPECT_EQ(port, 50000);
  EXPECT_EQ(owner, geteuid());
}

}  // namespace
