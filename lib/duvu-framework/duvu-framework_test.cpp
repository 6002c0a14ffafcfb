/*
 * Exercises the framework with real pipes, a real loop on its own thread and two thread pools. A
 * test pokes a byte into a pipe, the loop reports it, and a probe handler on an executor thread
 * drains the pipe, records what it saw and runs the test's own step. The test's thread follows
 * this through counters instead of timed sleeps. Pipelines, tasks and contexts are also driven
 * directly without a loop, and the death tests check the message of each fatal precondition they
 * trigger.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib/duvu-framework/bootstrap.h"
#include "lib/duvu-framework/channel-bridge-handler.h"
#include "lib/duvu-framework/channel-executor-task.h"
#include "lib/duvu-framework/channel-factory.h"
#include "lib/duvu-framework/channel-handler-context.h"
#include "lib/duvu-framework/channel-pipeline.h"
#include "lib/duvu-framework/channel-task-report.h"
#include "lib/eventloop/event-loop.h"
#include "lib/eventloop/pipe-channel.h"
#include "lib/eventloop/testing/test-support.h"
#include "libquilcat/lib/concurrent/thread-pool-executor.h"

namespace Duvu {
namespace {

using eventloop_testing::Counter;
using eventloop_testing::FatalLine;
using eventloop_testing::RecordingHandler;

// ------------------------------------------------------------- fixtures

// The pipe an engine event pool uses to wake the loop.
class WakePipe : public EventLoop::PipeChannel {
 public:
  // The interest bits must be set before the pipe is added, because AddChannel adds OP_ONESHOT to
  // them. EXPECT is used since gtest's ASSERT macros return from the function, which a constructor
  // does not allow.
  WakePipe() {
    EXPECT_TRUE(Open());
    SetInterestOps(EventLoop::Selector::OP_READ);
  }
  // The framework does not close channels, so the pipe closes itself. A test therefore has to
  // remove its pipe from the bootstrap before the local object goes out of scope.
  ~WakePipe() override { Close(); }
  void Poke(char c = 'x') { EXPECT_EQ(Write(&c, 1), 1); }
  std::string Drain() {
    std::string bytes;
    char buffer[64];
    // Reads up to 64 bytes at a time until Read gives zero or less, so it depends on a Read that
    // does not block on an empty pipe. Two bytes poked before one activation come back together in
    // one string.
    for (int n; (n = Read(buffer, sizeof(buffer))) > 0;) bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
  }
};

// A context that knows which channel it serves by name.
class NamedContext : public ChannelHandlerContext {
 public:
  explicit NamedContext(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// Carries the name of the context that made it, so a test can tell whose report it received.
class NamedReport : public ChannelTaskReport {
 public:
  explicit NamedReport(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

// What the activations of one channel did.
struct Activity {
  // Raised on executor threads and awaited on the test's thread. The order matters to the tests:
  // started goes up before the pipe is drained, finished only after the bytes are recorded and the
  // step has returned.
  Counter started;
  Counter finished;
  Counter detached;
  Counter reported;
  // The activations inside HandleRead at this moment, and the highest value that number has
  // reached.
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  std::mutex mu;
  std::string bytes;                  // guarded by mu
  std::set<std::thread::id> threads;  // guarded by mu
  int factories_destroyed = 0;        // written on the loop's thread
};

using ReadStep = std::function<void(NamedContext&, WakePipe&, Activity&, int activation)>;

// Reads what is in the pipe, then runs the test's step.
class ProbeHandler : public ChannelHandler {
 public:
  ProbeHandler(Activity* activity, ReadStep step, int activation)
      : activity_(activity), step_(std::move(step)), activation_(activation) {}
  // Counts itself in, drains the pipe, records the bytes and the thread, runs the step and counts
  // itself out. The channel is still disarmed meanwhile unless the step detaches it.
  void HandleRead(ChannelHandlerContext& context) override {
    const int now_running = ++activity_->running;
    int seen = activity_->most_running.load();
    // Raises the maximum without a lock. A failed exchange reloads seen: if this thread brings 2
    // and another has just stored 3, the test 2 > 3 fails and the larger value stays.
    while (now_running > seen && !activity_->most_running.compare_exchange_weak(seen, now_running)) {
    }
    activity_->started.Add();
    // The cast holds because Add accepts only WakePipe channels for this handler's factory.
    auto& pipe = static_cast<WakePipe&>(*context.GetChannel());
    const std::string got = pipe.Drain();
    {
      std::lock_guard<std::mutex> lock(activity_->mu);
      activity_->bytes += got;
      activity_->threads.insert(std::this_thread::get_id());
    }
    // Runs without mu, since a step may block until another activation has started, and that one
    // needs mu to record its bytes. A test without a step passes nullptr, which leaves the
    // function empty.
    if (step_) step_(static_cast<NamedContext&>(context), pipe, *activity_, activation_);
    // Lowered before finished is raised: a test that waits for finished and then pokes again
    // cannot find this activation still counted, which would push most_running to 2.
    --activity_->running;
    activity_->finished.Add();
  }

 private:
  Activity* activity_;
  ReadStep step_;
  const int activation_;
};

class ProbePipelineFactory : public ChannelPipelineFactory {
 public:
  ProbePipelineFactory(Activity* activity, ReadStep step) : activity_(activity), step_(std::move(step)) {}
  // The bridge handler owns both factories, so a channel's removal adds two to this count, one
  // from each factory.
  ~ProbePipelineFactory() override { ++activity_->factories_destroyed; }
  ChannelPipeline* GetPipeline(EventLoop::EventChannel&) override {
    // The increment comes first, so the first activation is number 1. The step is copied rather
    // than moved because the factory needs it again for the next activation.
    return new ChannelPipeline(new ProbeHandler(activity_, step_, ++activations_));
  }

 private:
  Activity* activity_;
  ReadStep step_;
  int activations_ = 0;  // the loop's thread only
};

class NamedContextFactory : public ChannelHandlerContextFactory {
 public:
  NamedContextFactory(Activity* activity, std::string name) : activity_(activity), name_(std::move(name)) {}
  ~NamedContextFactory() override { ++activity_->factories_destroyed; }
  ChannelHandlerContext* GetContext(EventLoop::EventChannel&) override { return new NamedContext(name_); }

 private:
  Activity* activity_;
  std::string name_;
};

// Aborts or reports only the activations whose context has `name`, and
// counts the activations it aborted.
class NameFilter : public ChannelTaskFilter {
 public:
  explicit NameFilter(std::string name) : name_(std::move(name)) {}
  // Counts an activation only when it is picked; one that is offered but not picked keeps its flag
  // as it was.
  void Abort(ChannelHandlerContext& context) const override {
    if (Picks(context)) {
      ++aborted_;
      ChannelTaskFilter::Abort(context);
    }
  }
  cat::SharedPointer<ChannelTaskReport> Report(ChannelHandlerContext& context) const override {
    // An empty pointer stands for no report; the test of the filters expects such activations to
    // be absent from the result.
    return Picks(context) ? ChannelTaskFilter::Report(context) : cat::SharedPointer<ChannelTaskReport>();
  }
  int aborted() const { return aborted_.load(); }

 private:
  bool Picks(ChannelHandlerContext& context) const {
    auto* named = dynamic_cast<NamedContext*>(&context);
    // An empty name_ picks every activation, whatever its context type. With a name set, a context
    // that is not a NamedContext gives a null cast and is not picked.
    return name_.empty() || (named != nullptr && named->name() == name_);
  }
  std::string name_;
  // Mutable because Abort is const, atomic because the filter may be called on another thread than
  // the one that reads the count.
  mutable std::atomic<int> aborted_{0};
};

// A loop run by Bootstrap::WaitForStop on its own thread, a 3-thread
// worker executor (group 0 and default) and a 1-thread background executor
// (group 1), as the engine's scheduler sets them up.
class BootstrapTest : public ::testing::Test {
 protected:
  // Everything is configured before the loop's thread starts, because WaitForStop returns at once
  // when it finds no loop or no executor, and the set-up pointers are not guarded by the
  // bootstrap's mutex.
  void SetUp() override {
    workers_.Start();
    background_.Start();
    bootstrap_.SetEventLoop(&loop_);
    bootstrap_.SetDefaultExecutor(&workers_);
    bootstrap_.SetGroupExecutor(0, &workers_);
    bootstrap_.SetGroupExecutor(1, &background_);
    loop_thread_ = std::thread([this] { bootstrap_.WaitForStop(); });
    // From here on only the loop's thread touches the loop's state.
    Counter running;
    // Proves that the loop is really running before the test body starts: the handler can raise
    // the counter only from inside the loop.
    loop_.RunInLoop(new RecordingHandler([&](EventLoop::EventLoop& loop, EventLoop::EventChannel&,
                                             const EventLoop::Timestamp&) {
      // Stored before running goes up, so the test's thread can read it without a lock once the
      // wait below has succeeded.
      loop_thread_id_ = std::this_thread::get_id();
      EXPECT_TRUE(loop.IsInLoopThread());
      running.Add();
    }));
    ASSERT_TRUE(running.WaitAtLeast(1));
  }
  // The loop ends and its thread is joined before the executors stop; otherwise it could still
  // hand a task to an executor that refuses work. The join is also needed because destroying a
  // joinable std::thread terminates the program.
  void TearDown() override {
    loop_.Quit(0);
    loop_thread_.join();
    workers_.Stop();
    background_.Stop();
  }

  // Wraps AddChannel with the probe factories. It is meant for a pipe that is not added yet: on
  // false the factories stay with the caller, and here nobody else holds them. Group -1 is
  // kDefaultGroup, the worker executor.
  bool Add(WakePipe* pipe, Activity* activity, ReadStep step, const std::string& name = "", int group = -1) {
    return bootstrap_.AddChannel(pipe, new ProbePipelineFactory(activity, std::move(step)),
                                 new NamedContextFactory(activity, name), group);
  }

  // The declaration order matters: members are destroyed in reverse, so bootstrap_ goes before the
  // executors and the loop it borrows.
  EventLoop::EventLoop loop_;
  cat::ThreadPoolExecutor workers_{3};
  cat::ThreadPoolExecutor background_{1};
  Bootstrap bootstrap_;
  std::thread loop_thread_;
  std::thread::id loop_thread_id_;
};

// ---------------------------------------------------------------- tests

TEST_F(BootstrapTest, ServesAPipeChannelOnTheWorkerExecutor) {
  WakePipe pipe;
  Activity activity;
  ASSERT_TRUE(Add(&pipe, &activity, nullptr, "pool", /*group=*/0));
  EXPECT_TRUE(bootstrap_.HasChannel(&pipe));
  // WakePipe asked for OP_READ alone; the one-shot bit was added by AddChannel.
  EXPECT_EQ(pipe.GetInterestOps(), EventLoop::Selector::OP_READ | EventLoop::Selector::OP_ONESHOT);
  {
    // Already added: nothing changes, the factories stay with the caller.
    Activity unused;
    // These may live on the stack because the refused call does not take them over. The Activity
    // is declared first, since both factories write to it in their destructors.
    ProbePipelineFactory pipelines(&unused, nullptr);
    NamedContextFactory contexts(&unused, "other");
    EXPECT_FALSE(bootstrap_.AddChannel(&pipe, &pipelines, &contexts, 0));
  }

  // Each activation re-arms the one-shot channel when it ends, so every
  // byte written after the previous activation finished is served.
  const std::string kBytes = "abcdefghijklmnopqrst";
  for (size_t i = 0; i < kBytes.size(); ++i) {
    // finished goes up inside the handler, before RunTask re-arms the channel. The next byte may
    // thus arrive while the channel is still disarmed; it waits in the pipe and has to be reported
    // after the Update.
    pipe.Poke(kBytes[i]);
    ASSERT_TRUE(activity.finished.WaitAtLeast(static_cast<int>(i) + 1));
  }
  {
    std::lock_guard<std::mutex> lock(activity.mu);
    EXPECT_EQ(activity.bytes, kBytes);
    // The handlers ran neither on the loop's thread nor on the test's thread.
    EXPECT_EQ(activity.threads.count(loop_thread_id_), 0u);
    EXPECT_EQ(activity.threads.count(std::this_thread::get_id()), 0u);
  }
  EXPECT_EQ(activity.most_running.load(), 1);  // not detached: one at a time

  ChannelTaskFilter all;
  EXPECT_TRUE(bootstrap_.RemoveChannel(&pipe, all));
  EXPECT_FALSE(bootstrap_.HasChannel(&pipe));
  EXPECT_EQ(pipe.GetHandler(), nullptr);
  // Two objects: the pipeline factory and the context factory, both gone with the bridge handler.
  EXPECT_EQ(activity.factories_destroyed, 2);
  EXPECT_FALSE(bootstrap_.RemoveChannel(&pipe, all));
}

TEST_F(BootstrapTest, DetachedChannelRunsActivationsInParallel) {
  WakePipe pipe;
  Activity activity;
  // Uses the default group, whose executor has three threads. On the one-thread background
  // executor the first activation would occupy the only thread while it waits for the second to
  // start.
  ASSERT_TRUE(Add(&pipe, &activity, [](NamedContext& context, WakePipe&, Activity& a, int activation) {
    // Only the first activation detaches. The later ones take the normal path, in which RunTask
    // re-arms the channel after the handlers.
    if (activation != 1) return;
    context.DetachChannel();
    EXPECT_TRUE(context.IsChannelDetached());
    a.detached.Add();
    // Still working; the next byte starts a second activation meanwhile.
    EXPECT_TRUE(a.started.WaitAtLeast(2));
  }));
  pipe.Poke('1');
  ASSERT_TRUE(activity.detached.WaitAtLeast(1));
  // Written only after the first activation has drained the pipe and detached; sent earlier, both
  // bytes could end up in the first activation and the second would never start.
  pipe.Poke('2');
  ASSERT_TRUE(activity.finished.WaitAtLeast(2));
  // The second activation raises most_running before started, and the first cannot leave before
  // started reaches 2, so the overlap is certain and not a matter of timing.
  EXPECT_EQ(activity.most_running.load(), 2);
  {
    std::lock_guard<std::mutex> lock(activity.mu);
    // The order is fixed too: the first activation records its byte before its step detaches the
    // channel.
    EXPECT_EQ(activity.bytes, "12");
    // Two activations that overlap must occupy two different threads.
    EXPECT_EQ(activity.threads.size(), 2u);
  }
  // The second activation re-armed the channel: it is still served.
  pipe.Poke('3');
  ASSERT_TRUE(activity.finished.WaitAtLeast(3));
  EXPECT_TRUE(bootstrap_.RemoveChannel(&pipe, ChannelTaskFilter()));
}

TEST_F(BootstrapTest, RemoveChannelAbortsAndWaitsForRunningWork) {
  WakePipe pipe;
  Activity activity;
  std::atomic<bool> saw_abort{false};
  // Sleep gives false only when the abort flag was seen, so saw_abort stays false if the whole
  // time passes. The 20000 ms are 2000 steps of 10 ms, each preceded by a look at the flag.
  ASSERT_TRUE(Add(&pipe, &activity, [&](NamedContext& context, WakePipe&, Activity&, int) {
    // Works until aborted; the ceiling only turns a hang into a failure.
    saw_abort = !context.Sleep(20000);
  }, "pool"));
  pipe.Poke();
  // Makes sure an activation is running when the removal begins; without it there might be nothing
  // to abort, and the filter's count would be 0.
  ASSERT_TRUE(activity.started.WaitAtLeast(1));
  NameFilter filter("pool");
  EXPECT_TRUE(bootstrap_.RemoveChannel(&pipe, filter));
  // Returned only after the activation saw the abort and ended.
  EXPECT_EQ(activity.finished.Get(), 1);
  // Read without any further wait, like the count above: RemoveChannel itself must have waited for
  // the activation.
  EXPECT_TRUE(saw_abort.load());
  EXPECT_EQ(filter.aborted(), 1);
  EXPECT_EQ(pipe.GetHandler(), nullptr);
  EXPECT_EQ(activity.factories_destroyed, 2);
  // The loop no longer holds the channel; the caller may destroy it now.
  Counter checked;
  // The loop's channel table belongs to the loop's thread, so the check is sent there instead of
  // being made from the test.
  loop_.RunInLoop(new RecordingHandler([&](EventLoop::EventLoop& loop, EventLoop::EventChannel&,
                                           const EventLoop::Timestamp&) {
    EXPECT_EQ(loop.GetChannels().count(&pipe), 0u);
    checked.Add();
  }));
  ASSERT_TRUE(checked.WaitAtLeast(1));
}

TEST_F(BootstrapTest, FiltersAbortAndReportChosenActivations) {
  WakePipe pipe_a, pipe_b;
  Activity a, b;
  const ReadStep work_until_aborted = [](NamedContext& context, WakePipe&, Activity& activity, int) {
    // The report is set and its progress filled in before reported goes up, so a test that waited
    // for the counter sees both. The activation then stays alive until a filter aborts it, which
    // keeps it available for the queries.
    context.SetTaskReport(new NamedReport(context.name()));
    // Both values are exact in binary floating point, so the comparisons below can use plain
    // equality.
    context.GetTaskReport()->SetProgress(context.name() == "a" ? 0.25f : 0.75f);
    activity.reported.Add();
    EXPECT_FALSE(context.Sleep(20000));
  };
  // The two channels sit on different executors, so the queries and aborts below have to cross
  // both groups.
  ASSERT_TRUE(Add(&pipe_a, &a, work_until_aborted, "a", 0));
  ASSERT_TRUE(Add(&pipe_b, &b, work_until_aborted, "b", 1));
  pipe_a.Poke();
  pipe_b.Poke();
  ASSERT_TRUE(a.reported.WaitAtLeast(1));
  ASSERT_TRUE(b.reported.WaitAtLeast(1));

  struct Case {
    const char* name;
    std::string pick;
    std::vector<std::string> names;
  };
  const Case kCases[] = {
      {"every activation", "", {"a", "b"}},
      {"only a", "a", {"a"}},
      {"nobody", "c", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names;
    for (const auto& report : bootstrap_.GetTaskReports(NameFilter(c.pick))) {
      ASSERT_TRUE(report);
      // Valid because the step above sets no other type of report on these channels.
      names.push_back(static_cast<NamedReport&>(*report).name_);
      EXPECT_EQ(report->GetProgress(), names.back() == "a" ? 0.25f : 0.75f);
    }
    // The bootstrap keeps its channels in a map keyed by pointer, so the order of the reports
    // depends on the addresses of the two pipes. Sorting makes the comparison independent of that.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names);
  }

  NameFilter only_a("a");
  EXPECT_TRUE(bootstrap_.AbortTask(only_a));
  // The filter only raises the flag, so the end of the activation has to be awaited separately.
  ASSERT_TRUE(a.finished.WaitAtLeast(1));
  // The other activation was offered to the same filter but not picked, and goes on sleeping. It
  // ends only after the default filter below, which aborts whatever it is offered.
  EXPECT_EQ(b.finished.Get(), 0);
  EXPECT_EQ(only_a.aborted(), 1);
  EXPECT_TRUE(bootstrap_.AbortTask(ChannelTaskFilter()));
  ASSERT_TRUE(b.finished.WaitAtLeast(1));
  EXPECT_TRUE(bootstrap_.RemoveChannel(&pipe_a, ChannelTaskFilter()));
  EXPECT_TRUE(bootstrap_.RemoveChannel(&pipe_b, ChannelTaskFilter()));
}

TEST_F(BootstrapTest, RemoveChannelFromTheLoopThreadDoesNotWaitForItself) {
  WakePipe pipe;
  Activity activity;
  ASSERT_TRUE(Add(&pipe, &activity, nullptr));
  Counter done;
  bool removed = false;
  // Runs the removal as a handler on the loop's thread. A RemoveChannel that waited there for the
  // loop would wait for itself, done would never be raised, and the wait below would report it.
  loop_.RunInLoop(new RecordingHandler([&](EventLoop::EventLoop&, EventLoop::EventChannel&,
                                           const EventLoop::Timestamp&) {
    // A plain bool is enough: it is written before done goes up and read only after the wait.
    removed = bootstrap_.RemoveChannel(&pipe, ChannelTaskFilter());
    done.Add();
  }));
  ASSERT_TRUE(done.WaitAtLeast(1));
  EXPECT_TRUE(removed);
  EXPECT_FALSE(bootstrap_.HasChannel(&pipe));
}

// Records the order in which a pipeline visits its handlers.
class OrderHandler : public ChannelHandler {
 public:
  OrderHandler(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void HandleRead(ChannelHandlerContext&) override { log_->push_back("read " + name_); }
  void HandleWrite(ChannelHandlerContext&) override { log_->push_back("write " + name_); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

TEST(ChannelPipelineTest, ReadsForwardWritesBackward) {
  std::vector<std::string> log;
  // The pipeline owns the handlers, while the log they write to is a local declared earlier and so
  // outlives them.
  ChannelPipeline pipeline(new OrderHandler(&log, "1"));
  pipeline.AddLast(new OrderHandler(&log, "2"));
  pipeline.AddLast(new ChannelHandler());  // the defaults do nothing
  pipeline.AddLast(new OrderHandler(&log, "3"));
  ChannelHandlerContext context;
  pipeline.HandleRead(context);
  pipeline.HandleWrite(context);
  // The plain handler sits third and leaves no entry in either direction; the remaining three
  // appear as 1, 2, 3 for reading and 3, 2, 1 for writing.
  EXPECT_EQ(log, (std::vector<std::string>{"read 1", "read 2", "read 3", "write 3", "write 2", "write 1"}));
}

TEST(ChannelExecutorTaskTest, RunsTheStagesOfTheOperationsThatFired) {
  struct Case {
    const char* name;
    int active_ops;
    std::vector<std::string> want;
  };
  // The last case sets neither the read nor the write bit, so the task runs no handler and still
  // finishes.
  const Case kCases[] = {
      {"read", EventLoop::Selector::OP_READ, {"read h"}},
      {"write", EventLoop::Selector::OP_WRITE, {"write h"}},
      {"read then write", EventLoop::Selector::OP_READ | EventLoop::Selector::OP_WRITE, {"read h", "write h"}},
      {"one-shot and abort bits only", EventLoop::Selector::OP_ONESHOT | EventLoop::Selector::OP_ABORT, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    WakePipe channel;  // never registered: no loop to re-arm it on
    cat::SharedPointer<ChannelPipeline> pipeline(new ChannelPipeline(new OrderHandler(&log, "h")));
    cat::SharedPointer<ChannelHandlerContext> context(new ChannelHandlerContext());
    context->SetChannel(&channel);
    ChannelExecutorTask task(pipeline, context, c.active_ops);
    // The id is the 0 that the task's constructor passes to its base class.
    EXPECT_EQ(task.GetId(), 0u);
    // The constructor has bound the task's own flag, which starts at 0.
    EXPECT_FALSE(context->IsAborted());
    // Runs on the test's own thread. The channel has no loop, so RunTask skips the Update at its
    // end.
    task.Run();
    EXPECT_EQ(log, c.want);
    EXPECT_TRUE(task.IsFinished());
  }
}

TEST(ChannelHandlerContextTest, SleepStopsAtTheAbortFlag) {
  struct Case {
    const char* name;
    int ms;
    bool bind_flag;
    int flag;
    bool want;
  };
  // Steps are 10 ms long: 5 ms makes no step, so even a raised flag goes unseen and the result is
  // true; 25 ms makes two steps and 15 ms one. Without a bound flag the sleep cannot be aborted.
  const Case kCases[] = {
      {"less than one step returns at once", 5, true, 1, true},
      {"two steps without abort", 25, true, 0, true},
      {"raised flag stops before the first step", 25, true, 1, false},
      {"no flag bound never aborts", 15, false, 0, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ChannelHandlerContext context;
    std::atomic<int> flag{c.flag};
    if (c.bind_flag) context.SetAbortFlag(&flag);
    EXPECT_EQ(context.IsAborted(), c.bind_flag && c.flag != 0);
    EXPECT_EQ(context.Sleep(c.ms), c.want);
  }
  ChannelHandlerContext context;
  std::atomic<int> flag{0};
  context.SetAbortFlag(&flag);
  context.SetAbort(true);
  EXPECT_EQ(flag.load(), 1);
  // An abort can be taken back, since SetAbort writes 0 as well as 1.
  context.SetAbort(false);
  EXPECT_EQ(flag.load(), 0);
  EXPECT_EQ(context.GetAbortFlag(), &flag);
  EXPECT_FALSE(context.GetTaskReport());
  context.SetTaskReport(new ChannelTaskReport());
  // Each GetTaskReport call returns another pointer to the same report, so progress set through
  // one is visible through the next.
  context.GetTaskReport()->SetProgress(0.5f);
  EXPECT_EQ(context.GetTaskReport()->GetProgress(), 0.5f);
}

TEST(BootstrapSetupTest, WaitForStopNeedsALoopAndAnExecutor) {
  {
    Bootstrap bootstrap;
    // Called on the test's own thread: if the loop did start, the test would hang here, as nobody
    // calls Quit.
    bootstrap.WaitForStop();  // no loop: returns at once
  }
  EventLoop::EventLoop loop;
  {
    Bootstrap bootstrap;
    bootstrap.SetEventLoop(&loop);
    bootstrap.WaitForStop();  // no executor: returns at once
  }
  // The loop is declared outside the block so that its state can still be checked after the
  // bootstrap is gone.
  EXPECT_FALSE(loop.IsRunning());
}

// --------------------------------------------------- fatal preconditions

class DuvuDeathTest : public ::testing::Test {
 protected:
  // In this style gtest runs the test binary anew for each death statement instead of only
  // forking, which avoids a fork while other threads exist.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Used in two ways: to trigger the fatal null pipeline, and elsewhere merely as a non-null
// argument, in cases that die before GetPipeline is called.
class NullPipelineFactory : public ChannelPipelineFactory {
 public:
  ChannelPipeline* GetPipeline(EventLoop::EventChannel&) override { return nullptr; }
};
class PlainContextFactory : public ChannelHandlerContextFactory {
 public:
  ChannelHandlerContext* GetContext(EventLoop::EventChannel&) override { return new ChannelHandlerContext(); }
};

TEST_F(DuvuDeathTest, PreconditionsAbortWithTheirLine) {
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string line;
  };
  const Case kCases[] = {
      {"null channel", [] { Bootstrap b; b.AddChannel(nullptr, new NullPipelineFactory, new PlainContextFactory, -1); },
       FatalLine("bootstrap", "channel != NULL", "Can't add null channel")},
      {"null pipeline factory", [] { Bootstrap b; WakePipe p; b.AddChannel(&p, nullptr, new PlainContextFactory, -1); },
       FatalLine("bootstrap", "pipeline_factory != NULL", "Can't add null pipeline factory")},
      {"null context factory", [] { Bootstrap b; WakePipe p; b.AddChannel(&p, new NullPipelineFactory, nullptr, -1); },
       FatalLine("bootstrap", "context_factory != NULL", "Can't add null context factory")},
      {"remove null channel", [] { Bootstrap b; b.RemoveChannel(nullptr, ChannelTaskFilter()); },
       FatalLine("bootstrap", "channel != NULL", "Can't remove null channel")},
      {"null default executor", [] { Bootstrap b; b.SetDefaultExecutor(nullptr); },
       FatalLine("bootstrap", "executor != NULL", "Can't set null default executor")},
      {"null loop", [] { Bootstrap b; b.SetEventLoop(nullptr); },
       FatalLine("bootstrap", "event_loop != NULL", "Can't set null event loop")},
      {"null group executor", [] { Bootstrap b; b.SetGroupExecutor(5, nullptr); },
       FatalLine("bootstrap", "executor != NULL", "Can't set null group executor to group 5")},
      {"group without executor",
       [] {
         // The loop and both factories are supplied, so the missing executor of group 5 is the
         // precondition that fails.
         EventLoop::EventLoop loop;
         Bootstrap b;
         b.SetEventLoop(&loop);
         WakePipe p;
         b.AddChannel(&p, new NullPipelineFactory, new PlainContextFactory, 5);
       },
       eventloop_testing::Literal("[EMERG] bootstrap(") + "[0-9]+" +
           eventloop_testing::Literal("): Fail termiation, message: 'Can't find group executor 5 for channel ")},
      {"null handler in a pipeline", [] { ChannelPipeline p; p.AddLast(nullptr); },
       FatalLine("channel-pipeline", "handler != NULL", "Can't use null handler")},
      {"pipeline made with a null handler", [] { ChannelPipeline p(nullptr); },
       FatalLine("channel-pipeline", "handler != NULL", "Can't use null handler")},
      {"context without channel", [] { ChannelHandlerContext c; c.SetChannel(nullptr); },
       FatalLine("channel-handler-context", "channel != NULL", "Can't set null channel")},
      {"context without bootstrap", [] { ChannelHandlerContext c; c.SetBootstrap(nullptr); },
       FatalLine("channel-handler-context", "bootstrap != NULL", "Can't set null bootstrap")},
      {"abort flag read before binding", [] { ChannelHandlerContext c; (void)c.GetAbortFlag(); },
       FatalLine("channel-handler-context", "this->abort_flag != NULL", "Can't get null abort flag")},
      {"abort raised before binding", [] { ChannelHandlerContext c; c.SetAbort(true); },
       FatalLine("channel-handler-context", "this->abort_flag != NULL", "Can't set abort to null abort flag")},
      {"bridge without task manager",
       [] { Bootstrap b; ChannelBridgeHandler h(nullptr, new NullPipelineFactory, new PlainContextFactory, &b); },
       FatalLine("channel-bridge-handler", "task_manager != NULL", "Task manager must not null")},
      {"factory without pipeline",
       [] {
         EventLoop::EventLoop loop;
         cat::ThreadPoolExecutor executor(1);
         TaskManagement::TaskManager manager(&executor);
         Bootstrap b;
         WakePipe p;
         ChannelBridgeHandler h(&manager, new NullPipelineFactory, new PlainContextFactory, &b);
         // Calls the handler directly, without a registration. The executor is never started,
         // which does not matter because the check of the pipeline fails before any task is made.
         h.Handle(loop, p, EventLoop::Timestamp());
       },
       FatalLine("channel-bridge-handler", "pipeline", "Pipeline factory must create pipeline")},
      {"task without pipeline",
       [] {
         ChannelExecutorTask t(cat::SharedPointer<ChannelPipeline>(),
                               cat::SharedPointer<ChannelHandlerContext>(new ChannelHandlerContext()), 1);
       },
       FatalLine("channel-executor-task", "this->pipeline", "Pipeline must not null")},
      {"task without context",
       [] {
         // The pipeline is valid here because the constructor checks it first; an empty one would
         // end the process before the check of the context.
         ChannelExecutorTask t(cat::SharedPointer<ChannelPipeline>(new ChannelPipeline()),
                               cat::SharedPointer<ChannelHandlerContext>(), 1);
       },
       FatalLine("channel-executor-task", "this->context", "Context must not null")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The call runs in a child process, which must die with output matching the line; the objects
    // the cases create with new end with that process.
    EXPECT_DEATH(c.call(), c.line);
  }
}

}  // namespace
}  // namespace Duvu
