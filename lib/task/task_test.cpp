/*
 * Checks tasks, filters and the manager with probe tasks that count what happens to them in a
 * shared Record. Tests wait on those counters instead of sleeping, and a gate counter can hold a
 * task inside RunTask while the test looks at the manager. The fixture's executor has a single
 * worker, so one gated task keeps later ones queued. Waiting for the destroyed counter also keeps
 * a Record alive until its tasks, which point to it, are gone.
 */
#include "lib/task/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/eventloop/testing/test-support.h"
#include "lib/task/task-manager.h"
#include "libquilcat/lib/concurrent/thread-pool-executor.h"

namespace TaskManagement {
namespace {

using eventloop_testing::Counter;
using eventloop_testing::kCeiling;

// What the tasks of one test did.
struct Record {
  // Counted on entry to RunTask, before the gate, while ran is counted after it: started 1 with
  // ran 0 is a task held at the gate.
  Counter started;
  Counter ran;
  // Counted by the destructor, so it includes tasks that were dropped without running.
  Counter destroyed;
  Counter aborted;
  Counter gate;  // a task with `wait_gate` runs until this reaches 1
};

// Records its life in a Record that it doesn't own and that must outlive it.
class ProbeTask : public Task {
 public:
  ProbeTask(uint64_t id, Record* record, bool wait_gate = false, bool null_report = false)
      : Task(id), record_(record), wait_gate_(wait_gate), null_report_(null_report) {}
  ~ProbeTask() override { record_->destroyed.Add(); }

  void RunTask() override {
    record_->started.Add();
    if (wait_gate_) {
      EXPECT_TRUE(record_->gate.WaitAtLeast(1));
    }
    record_->ran.Add();
  }
  void Abort(const TaskFilter& filter) override {
    if (filter.Match(this)) record_->aborted.Add();
  }
  cat::SharedPointer<TaskReport> Report(const TaskFilter& filter) override {
    if (null_report_ || !filter.Match(this)) return cat::SharedPointer<TaskReport>();
    auto report = cat::MakeShared<TaskReport>();
    // The progress carries the task's id, so a test can tell which tasks answered.
    report->SetProgress(static_cast<float>(GetId()));
    return report;
  }

 private:
  Record* record_;
  const bool wait_gate_;
  const bool null_report_;
};

TEST(TaskTest, RunMovesThroughTheStatesAndWaitReturnsWhenFinished) {
  Record record;
  ProbeTask task(5, &record);
  EXPECT_EQ(task.GetState(), Task::STATE_NEW);
  EXPECT_EQ(task.GetId(), 5u);
  task.SetId(6);
  EXPECT_EQ(task.GetId(), 6u);
  task.Run();
  EXPECT_EQ(task.GetState(), Task::STATE_FINISHED);
  EXPECT_TRUE(task.IsFinished());
  // Nobody has called Resolve, since the task ran without a manager; WaitResolved would block
  // here.
  task.Wait();  // finished: at once, though never resolved
  EXPECT_EQ(record.ran.Get(), 1);
  // The qualified name skips ProbeTask's override and reaches the default hook.
  cat::SharedPointer<TaskReport> report = static_cast<Task&>(task).Task::Report(TaskFilter());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->GetProgress(), 0.0f);
}

// Zero is a wildcard in the filter only: filter 7 doesn't match task 0.
TEST(TaskFilterTest, IdZeroMatchesEveryTask) {
  struct Case {
    const char* name;
    uint64_t filter_id;
    uint64_t task_id;
    bool match;
  };
  const Case kCases[] = {
      {"filter 0 matches task 7", 0, 7, true},
      {"filter 0 matches task 0", 0, 0, true},
      {"filter 7 matches task 7", 7, 7, true},
      {"filter 7 skips task 8", 7, 8, false},
      {"filter 7 skips task 0", 7, 0, false},
  };
  Record record;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TaskFilter filter;
    filter.SetId(c.filter_id);
    ProbeTask task(c.task_id, &record);
    EXPECT_EQ(filter.Match(&task), c.match);
  }
}

class TaskManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { executor_.Start(); }
  // Runs after the test body, whose local managers have by then shut down while the executor was
  // still working.
  void TearDown() override { executor_.Stop(); }

  cat::ThreadPoolExecutor executor_{1};
};

TEST_F(TaskManagerTest, RunsEveryTaskAndLetsGoOfIt) {
  Record record;
  TaskManager manager(&executor_);
  for (int i = 0; i < 20; ++i) manager.Start(new ProbeTask(i, &record));
  // Waits for destroyed rather than ran: a task has left the manager's set before its last
  // reference goes, so the count below is surely 0.
  ASSERT_TRUE(record.destroyed.WaitAtLeast(20));
  EXPECT_EQ(record.ran.Get(), 20);
  EXPECT_EQ(manager.GetTaskCount(), 0u);
}

TEST_F(TaskManagerTest, FiltersReachRunningAndQueuedTasks) {
  Record record;
  TaskManager manager(&executor_);
  manager.Start(new ProbeTask(7, &record, /*wait_gate=*/true));
  // Once the first task is known to hold the only worker, the next two stay queued, and the cases
  // cover running and queued tasks alike.
  ASSERT_TRUE(record.started.WaitAtLeast(1));
  manager.Start(new ProbeTask(8, &record));
  manager.Start(new ProbeTask(7, &record, false, /*null_report=*/true));

  struct Case {
    const char* name;
    uint64_t filter_id;
    int aborted;
    // The manager reports in address order, which can differ from run to run, so the values are
    // sorted before they are compared.
    std::vector<float> progress;  // sorted
  };
  // Id 0 aborts three tasks but gets two reports, 7 and 8, because the third task returns a null
  // one; for id 7 the same task makes it two aborts and one report.
  const Case kCases[] = {
      {"id 0 reaches all three", 0, 3, {7.0f, 8.0f}},
      {"id 7 reaches the two sevens", 7, 2, {7.0f}},
      {"id 9 reaches none", 9, 0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TaskFilter filter;
    filter.SetId(c.filter_id);
    // The counter runs on across the cases: it goes from 0 to 3, then to 5, so the second case
    // sees 5 - 3 = 2.
    const int before = record.aborted.Get();
    manager.Abort(filter);
    EXPECT_EQ(record.aborted.Get() - before, c.aborted);
    std::vector<float> progress;
    for (const auto& report : manager.Report(filter)) progress.push_back(report->GetProgress());
    std::sort(progress.begin(), progress.end());
    EXPECT_EQ(progress, c.progress);
  }
  // The probe's Abort only counts, so the running task still needs the gate to finish.
  record.gate.Add();
  ASSERT_TRUE(record.destroyed.WaitAtLeast(3));
  EXPECT_TRUE(manager.Report(TaskFilter()).empty());
}

TEST_F(TaskManagerTest, ShutdownDropsQueuedTasksAndWaitsForTheRunningOne) {
  Record record;
  TaskManager manager(&executor_);
  manager.Start(new ProbeTask(1, &record, /*wait_gate=*/true));
  ASSERT_TRUE(record.started.WaitAtLeast(1));
  for (int i = 0; i < 3; ++i) manager.Start(new ProbeTask(2, &record));

  std::atomic<bool> shut_down{false};
  // Shutdown blocks until the gated task is done, so it needs its own thread while this one opens
  // the gate.
  std::thread closer([&] {
    manager.Shutdown();
    shut_down = true;
  });
  // The queued three go at once, unrun, while the running one holds on.
  ASSERT_TRUE(record.destroyed.WaitAtLeast(3));
  // Not a matter of timing: Shutdown can't return before the gated task's promise is resolved, and
  // the gate is still closed.
  EXPECT_FALSE(shut_down.load());
  EXPECT_EQ(record.ran.Get(), 0);
  record.gate.Add();
  closer.join();
  EXPECT_TRUE(shut_down.load());
  EXPECT_EQ(record.ran.Get(), 1);
  // The three queued tasks were destroyed without ever entering RunTask.
  EXPECT_EQ(record.started.Get(), 1);
  EXPECT_EQ(manager.GetTaskCount(), 0u);
  // The executor's worker still comes for the dropped ones and finds nothing.
  Record after;
  TaskManager next(&executor_);
  next.Start(new ProbeTask(3, &after));
  ASSERT_TRUE(after.destroyed.WaitAtLeast(1));
  EXPECT_EQ(record.ran.Get(), 1);
}

TEST(TaskManagerStandaloneTest, StartOnAStoppedExecutorThrowsAndKeepsNothing) {
  // Never started, so Execute throws a plain string, caught below as const char*.
  cat::ThreadPoolExecutor executor(1);
  TaskManager manager(&executor);
  Record record;
  std::string what;
  try {
    manager.Start(new ProbeTask(1, &record));
  } catch (const char* text) {
    what = text;
  }
  EXPECT_EQ(what, "No thread pool!");
  EXPECT_EQ(manager.GetTaskCount(), 0u);
  // Start took the task out of the set, and its own reference, the last one, went as the exception
  // left it; the task is gone before the handler runs.
  EXPECT_EQ(record.destroyed.Get(), 1);
  EXPECT_EQ(record.ran.Get(), 0);
}

TEST(TaskManagerStandaloneTest, DestroyingManagersWhileTasksFinishIsSafe) {
  // Many short tasks on several threads, each manager destroyed right
  // away: its shutdown races with runners finishing. Under the sanitizers a
  // runner touching a destroyed manager is reported.
  cat::ThreadPoolExecutor executor(3);
  executor.Start();
  Record record;
  constexpr int kRounds = 200;
  constexpr int kTasks = 4;
  for (int round = 0; round < kRounds; ++round) {
    TaskManager manager(&executor);
    // The manager ends right after this loop, so some tasks may have run, some may be running and
    // others are cancelled.
    for (int i = 0; i < kTasks; ++i) manager.Start(new ProbeTask(i, &record));
  }
  // Ran or cancelled, each of the 200 * 4 = 800 tasks is destroyed once. The wait is needed
  // because a runner may drop the last reference after Shutdown has returned, and the destructor
  // still writes to record.
  ASSERT_TRUE(record.destroyed.WaitAtLeast(kRounds * kTasks));
  executor.Stop();
}

class TaskManagerDeathTest : public ::testing::Test {
 protected:
  // This style runs the death test in a freshly started copy of the test program instead of a bare
  // fork, which is unreliable once threads exist.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TaskManagerDeathTest, NullExecutorOrTaskAborts) {
  // The pattern leaves the line number open, so the assertion may move within its file, but the
  // condition's text and the message must stay as they are.
  EXPECT_DEATH(TaskManager manager(nullptr),
               "\\[EMERG\\] task-manager\\([0-9]+\\): Assertion failed on condition 'executor != NULL', "
               "message: 'Executor can't be null'\\.");
  EXPECT_DEATH(
      {
        cat::ThreadPoolExecutor executor(1);
        TaskManager manager(&executor);
        manager.Start(nullptr);
      },
      "\\[EMERG\\] task-manager\\([0-9]+\\): Assertion failed on condition 'task != NULL', "
      "message: 'Task can't be null'\\.");
}

}  // namespace
}  // namespace TaskManagement
