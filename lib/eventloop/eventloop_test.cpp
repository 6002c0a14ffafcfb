#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/eventloop/event-channel.h"
#include "lib/eventloop/event-loop.h"
#include "lib/eventloop/pipe-channel.h"
#include "lib/eventloop/select-selector.h"
#include "lib/eventloop/socket-channel.h"
#include "lib/eventloop/task-channel.h"
#include "lib/eventloop/testing/test-support.h"
#include "lib/eventloop/timed-event-channel.h"
#include "lib/eventloop/timestamp.h"
#include "lib/platform/socket.h"

namespace EventLoop {
namespace {

using eventloop_testing::Counter;
using eventloop_testing::FatalLine;
using eventloop_testing::RecordingHandler;
using Op = Selector::SelectOp;

constexpr int kRead = Selector::OP_READ;
constexpr int kWrite = Selector::OP_WRITE;
constexpr int kAbort = Selector::OP_ABORT;
constexpr int kOneShot = Selector::OP_ONESHOT;

// Generous number of loop cycles (10 ms each at most) to wait for a state.
constexpr int kCycleCeiling = 2000;

// A pipe channel that opens itself and closes at the end of the test.
class OpenPipe : public PipeChannel {
 public:
  OpenPipe() { EXPECT_TRUE(Open()); }
  ~OpenPipe() override { Close(); }
  void Poke() { EXPECT_EQ(Write("x", 1), 1); }
  int Drain() {
    char buffer[256];
    int total = 0;
    for (int n; (n = Read(buffer, sizeof(buffer))) > 0;) total += n;
    return total;
  }
};

// A channel over any descriptor, closed at the end.
class FdChannel : public EventChannel {
 public:
  explicit FdChannel(int fd) : fd_(fd) {}
  ~FdChannel() override {
    if (fd_ >= 0) (void)platform::sockets::Close(fd_);
  }
  SelectKey GetSelectKey() override {
    return fd_ < 0 ? SelectKey() : SelectKey(static_cast<SelectKey::NativeKey>(fd_));
  }

 private:
  int fd_;
};

// Runs LoopOnce until `done` holds; false when the ceiling passes first.
bool CycleUntil(EventLoop& loop, const std::function<bool()>& done) {
  for (int i = 0; i < kCycleCeiling; ++i) {
    if (done()) return true;
    loop.LoopOnce();
  }
  return done();
}

// One cycle with nothing to do. A near timer ends its wait within a tick
// interval; an idle loop otherwise sleeps up to kLongestWaitMs.
void IdleCycle(EventLoop& loop) {
  loop.RunAfter(Timestamp(1, 0), new RecordingHandler(nullptr), true);
  loop.LoopOnce();
}

// ---------------------------------------------------------------- values

TEST(TimestampTest, ComparesMillisecondsFirstWithoutCarry) {
  struct Case {
    const char* name;
    Timestamp a, b;
    bool a_less;
  };
  const Case kCases[] = {
      {"rest below a millisecond", {5, 999999}, {6, 0}, true},
      {"nanoseconds beyond a millisecond are not carried", {5, 2000000}, {6, 0}, true},
      {"equal milliseconds compare nanoseconds", {7, 1}, {7, 2}, true},
      {"greater milliseconds", {8, 0}, {7, 999999}, false},
      {"equal is not less", {3, 3}, {3, 3}, false},
      {"negative milliseconds", {-2, 0}, {0, -5}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a < c.b, c.a_less);
    EXPECT_EQ(c.b > c.a, c.a_less);
    EXPECT_EQ(c.a >= c.b, !c.a_less);
  }
}

TEST(TimestampTest, ArithmeticIsPartWise) {
  EXPECT_EQ(Timestamp(1, 0) - Timestamp(3, 5), Timestamp(-2, -5));
  EXPECT_EQ(Timestamp(1, 999999) + Timestamp(0, 999999), Timestamp(1, 1999998));
  EXPECT_EQ(Timestamp(4, 4).After(Timestamp(1, 1)), Timestamp(5, 5));
  EXPECT_EQ(Timestamp(4, 4).Before(Timestamp(1, 1)), Timestamp(3, 3));
}

TEST(TimestampTest, FromTimespecAndText) {
  std::timespec ts{};
  ts.tv_sec = 2;
  ts.tv_nsec = 3500000;
  const Timestamp t(ts);
  EXPECT_EQ(t.GetTime(), 2003);
  EXPECT_EQ(t.GetNanos(), 500000);
  EXPECT_EQ(t.ToString(), "{\"milliseconds\": 2003, \"nanoseconds\": 500000}");
  EXPECT_EQ(Timestamp(-2, -5).ToString(), "{\"milliseconds\": -2, \"nanoseconds\": -5}");
  const Timestamp now = Timestamp::Now();
  EXPECT_GT(now.GetTime(), 1600000000000LL);
  EXPECT_GE(now.GetNanos(), 0);
  EXPECT_LT(now.GetNanos(), 1000000);
}

TEST(SelectKeyTest, DefaultIsInvalidZeroIsValid) {
  EXPECT_FALSE(Selector::SelectKey().IsValid());
  EXPECT_TRUE(Selector::SelectKey(0).IsValid());
  EXPECT_EQ(Selector::SelectKey().GetNativeKey(), Selector::SelectKey::invalid_key);
  EXPECT_EQ(static_cast<intptr_t>(Selector::SelectKey::invalid_key), -1);
}

TEST(EventChannelTest, HandlersAndAbortFlag) {
  // The counters outlive the channel, whose end frees its tick handler.
  int handled = 0, ticked = 0, destroyed = 0;
  EventLoop loop;
  FdChannel channel(-1);
  channel.Handle(loop, Timestamp());  // no handler: nothing happens
  channel.Tick(loop, Timestamp());

  channel.SetHandler(new RecordingHandler([&](EventLoop&, EventChannel&, const Timestamp&) { ++handled; }, &destroyed));
  channel.SetTickHandler(new RecordingHandler([&](EventLoop&, EventChannel&, const Timestamp&) { ++ticked; }, &destroyed));
  channel.Handle(loop, Timestamp());
  channel.Tick(loop, Timestamp());
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(ticked, 1);

  EventHandler* same = channel.GetHandler();
  channel.SetHandler(same);  // the same handler again is kept, not freed
  channel.Handle(loop, Timestamp());
  EXPECT_EQ(handled, 2);
  EXPECT_EQ(destroyed, 0);

  channel.SetHandler(nullptr);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(channel.GetHandler(), nullptr);

  EXPECT_FALSE(channel.IsAborted());
  std::atomic<int> flag{0};
  channel.SetAbortFlag(&flag);
  EXPECT_FALSE(channel.IsAborted());
  flag = 3;
  EXPECT_TRUE(channel.IsAborted());
}

// -------------------------------------------------------------- selector

TEST(SelectSelectorTest, OneShotIsReportedOnceUntilUpdated) {
  SelectSelector selector;
  OpenPipe pipe;
  pipe.SetInterestOps(kRead | kOneShot);
  ASSERT_TRUE(selector.Register(&pipe));
  EXPECT_EQ(pipe.GetEffectiveOps(), kRead | kOneShot);
  EXPECT_TRUE(selector.Select(10).empty());

  pipe.Poke();
  ChannelList ready = selector.Select(1000);
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0], &pipe);
  EXPECT_EQ(pipe.GetActiveOps(), kRead | kOneShot);
  EXPECT_EQ(pipe.GetEffectiveOps(), Selector::OP_NONE);

  // Still readable, but disarmed.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(selector.Select(10).empty());

  ASSERT_TRUE(selector.Update(&pipe));
  ready = selector.Select(1000);
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(pipe.GetActiveOps(), kRead | kOneShot);
}

TEST(SelectSelectorTest, ReportsInRegistrationOrder) {
  SelectSelector selector;
  OpenPipe a, b, c, idle;
  for (OpenPipe* p : {&c, &idle, &a, &b}) {
    p->SetInterestOps(kRead);
    ASSERT_TRUE(selector.Register(p));
  }
  b.Poke();
  a.Poke();
  c.Poke();
  // Level-triggered: the data stays until read, so one select sees all.
  const ChannelList ready = selector.Select(1000);
  EXPECT_EQ(ready, (ChannelList{&c, &a, &b}));
  for (SelectableChannel* ch : ready) EXPECT_EQ(ch->GetActiveOps(), kRead);
}

TEST(SelectSelectorTest, InterestBitsDecideTheSets) {
  struct Case {
    const char* name;
    int interest;
    bool poke;
    int want_active;  // 0: not reported
  };
  const Case kCases[] = {
      {"no interest is never reported", Selector::OP_NONE, true, 0},
      {"read interest without data is quiet", kRead, false, 0},
      {"read interest with data", kRead, true, kRead},
      {"write interest on an empty socket", kWrite, false, kWrite},
      {"both at once are reported once with both bits", kRead | kWrite, true, kRead | kWrite},
      {"one-shot write", kWrite | kOneShot, false, kWrite | kOneShot},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SelectSelector selector;
    SocketChannel first, second;
    ASSERT_TRUE(SocketChannel::CreateSocketPair(first, second));
    first.SetInterestOps(c.interest);
    ASSERT_TRUE(selector.Register(&first));
    if (c.poke) {
      ASSERT_EQ(second.Write("y", 1), 1);
    }
    const ChannelList ready = selector.Select(c.want_active == 0 ? 10 : 1000);
    if (c.want_active == 0) {
      EXPECT_TRUE(ready.empty());
    } else {
      ASSERT_EQ(ready.size(), 1u);
      EXPECT_EQ(first.GetActiveOps(), c.want_active);
    }
    first.Close();
    second.Close();
  }
}

TEST(SelectSelectorTest, UpdateChangesWhatIsWatched) {
  SelectSelector selector;
  SocketChannel first, second;
  ASSERT_TRUE(SocketChannel::CreateSocketPair(first, second));
  first.SetInterestOps(kRead);
  ASSERT_TRUE(selector.Register(&first));
  EXPECT_TRUE(selector.Select(10).empty());  // nothing to read yet
  first.SetInterestOps(kWrite);
  EXPECT_TRUE(selector.Select(10).empty());  // interest alone changes nothing
  ASSERT_TRUE(selector.Update(&first));
  ASSERT_EQ(selector.Select(1000), ChannelList{&first});
  EXPECT_EQ(first.GetActiveOps(), kWrite);
  first.SetInterestOps(Selector::OP_NONE);
  ASSERT_TRUE(selector.Update(&first));
  EXPECT_TRUE(selector.Select(10).empty());
  first.Close();
  second.Close();
}

TEST(SelectSelectorTest, DescriptorReplacedUnderTheSameNumberIsWatchedAfterUpdate) {
  SelectSelector selector;
  SocketChannel channel, old_peer;
  ASSERT_TRUE(SocketChannel::CreateSocketPair(channel, old_peer));
  channel.SetInterestOps(kRead);
  ASSERT_TRUE(selector.Register(&channel));
  EXPECT_TRUE(selector.Select(10).empty());
  // The owner swaps the socket; the lowest free number is the one just
  // closed, so the new socket has the old key.
  const Selector::SelectKey old_key = channel.GetSelectKey();
  channel.Close();
  old_peer.Close();
  SocketChannel fresh, peer;
  ASSERT_TRUE(SocketChannel::CreateSocketPair(fresh, peer));
  ASSERT_EQ(fresh.GetSelectKey(), old_key);
  ASSERT_TRUE(channel.Open(fresh.GetSelectKey()));
  ASSERT_TRUE(selector.Update(&channel));
  ASSERT_EQ(peer.Write("n", 1), 1);
  EXPECT_EQ(selector.Select(1000), ChannelList{&channel});
  channel.Close();
  peer.Close();
}

TEST(SelectSelectorTest, UnknownChannelsAreAcceptedQuietly) {
  SelectSelector selector;
  OpenPipe pipe;
  pipe.SetInterestOps(kRead);
  pipe.SetEffectiveOps(kWrite);
  EXPECT_TRUE(selector.Update(&pipe));  // not registered: ignored
  EXPECT_EQ(pipe.GetEffectiveOps(), kWrite);
  EXPECT_TRUE(selector.Unregister(&pipe));
  EXPECT_EQ(pipe.GetEffectiveOps(), kWrite);

  ASSERT_TRUE(selector.Register(&pipe));
  EXPECT_TRUE(selector.Unregister(&pipe));
  EXPECT_EQ(pipe.GetEffectiveOps(), Selector::OP_NONE);
  EXPECT_TRUE(selector.GetChannels().empty());
  pipe.Poke();
  EXPECT_TRUE(selector.Select(10).empty());
}

TEST(SelectSelectorTest, WatchesDescriptorsAbove1024) {
  namespace ps = platform::sockets;
  ASSERT_GE(ps::RaiseOpenFileLimit(1200), 1200);
  ps::Handle read_end, write_end;
  ASSERT_EQ(ps::MakeConnectedPair(&read_end, &write_end), 0);
  const ps::Handle high = ps::DuplicateAtLeast(read_end, 1100);
  ASSERT_GE(high, 1100);
  (void)ps::Close(read_end);

  SelectSelector selector;
  FdChannel low_neighbour(-1);
  FdChannel channel(high);
  channel.SetInterestOps(kRead);
  low_neighbour.SetInterestOps(kRead);
  ASSERT_TRUE(selector.Register(&low_neighbour));
  ASSERT_TRUE(selector.Register(&channel));
  EXPECT_TRUE(selector.Select(10).empty());
  ASSERT_EQ(ps::Send(write_end, "z", 1), 1);
  const ChannelList ready = selector.Select(1000);
  ASSERT_EQ(ready, ChannelList{&channel});
  EXPECT_EQ(channel.GetActiveOps(), kRead);
  (void)ps::Close(write_end);
}

TEST(SelectSelectorTest, SetHoldsAtMost1024Keys) {
  ASSERT_GE(platform::sockets::RaiseOpenFileLimit(4000), 2100);
  const int kPipes = SelectSelector::kMaxKeysPerSet + 1;
  std::vector<std::unique_ptr<OpenPipe>> pipes;
  SelectSelector selector;
  for (int i = 0; i < kPipes; ++i) {
    pipes.push_back(std::make_unique<OpenPipe>());
    pipes.back()->SetInterestOps(kRead);
    ASSERT_TRUE(selector.Register(pipes.back().get()));
  }
  pipes.front()->Poke();
  pipes.back()->Poke();  // the 1025th key is never watched
  EXPECT_EQ(selector.Select(1000), ChannelList{pipes.front().get()});
}

TEST(SelectSelectorTest, ClosedKeyFailsTheWaitWithoutBlocking) {
  namespace ps = platform::sockets;
  SelectSelector selector;
  OpenPipe ready_pipe;
  ps::Handle a, b;
  ASSERT_EQ(ps::MakeConnectedPair(&a, &b), 0);
  (void)ps::Close(a);
  (void)ps::Close(b);
  // A key naming a descriptor that is no longer open, as after a channel
  // was closed behind the loop's back.
  class StaleKey : public EventChannel {
   public:
    explicit StaleKey(int fd) : fd_(fd) {}
    SelectKey GetSelectKey() override { return SelectKey(static_cast<SelectKey::NativeKey>(fd_)); }
    int fd_;
  } closed(b);
  ready_pipe.SetInterestOps(kRead);
  closed.SetInterestOps(kRead);
  ASSERT_TRUE(selector.Register(&ready_pipe));
  ASSERT_TRUE(selector.Register(&closed));
  ready_pipe.Poke();
  // Like a select() error: nothing is reported, and the call does not wait
  // (Select() without a limit would otherwise never return here).
  EXPECT_TRUE(selector.Select().empty());
}

// --------------------------------------------------------------- sockets

TEST(SocketChannelTest, BindListenConnectAccept) {
  SocketChannel listener;
  ASSERT_TRUE(listener.Open());
  EXPECT_FALSE(listener.Open());  // already open: refused, first socket kept
  ASSERT_TRUE(listener.Bind("127.0.0.1", 0));
  ASSERT_TRUE(listener.Listen(4));
  std::string address;
  int port = 0;
  ASSERT_TRUE(listener.GetLocalAddress(address, port));
  EXPECT_EQ(address, "127.0.0.1");
  ASSERT_GT(port, 0);

  SocketChannel client;
  ASSERT_TRUE(client.Open());
  // Non-blocking: normally still in progress, reported as false.
  (void)client.Connect("127.0.0.1", port);

  SelectSelector selector;
  listener.SetInterestOps(kRead);
  ASSERT_TRUE(selector.Register(&listener));
  ASSERT_EQ(selector.Select(5000), ChannelList{&listener});

  SocketChannel accepted;
  ASSERT_TRUE(listener.Accept(accepted));
  std::string peer_address, client_address;
  int peer_port = 0, client_port = 0;
  ASSERT_TRUE(accepted.GetPeerAddress(peer_address, peer_port));
  ASSERT_TRUE(client.GetLocalAddress(client_address, client_port));
  EXPECT_EQ(peer_address, client_address);
  EXPECT_EQ(peer_port, client_port);

  // The connection completes: the client becomes writable.
  client.SetInterestOps(kWrite);
  ASSERT_TRUE(selector.Register(&client));
  const ChannelList ready = selector.Select(5000);
  EXPECT_NE(std::find(ready.begin(), ready.end(), &client), ready.end());

  ASSERT_EQ(client.Write("hello", 5), 5);
  accepted.SetInterestOps(kRead);
  ASSERT_TRUE(selector.Register(&accepted));
  for (int i = 0; i < 100; ++i) {
    const ChannelList r = selector.Select(100);
    if (std::find(r.begin(), r.end(), &accepted) != r.end()) break;
  }
  char buffer[16] = {};
  EXPECT_EQ(accepted.Read(buffer, sizeof(buffer)), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  // Accepted sockets are non-blocking: an empty read fails at once.
  EXPECT_EQ(accepted.Read(buffer, sizeof(buffer)), -1);

  client.Close();
  for (int i = 0; i < 100; ++i) {
    const ChannelList r = selector.Select(100);
    if (std::find(r.begin(), r.end(), &accepted) != r.end()) break;
  }
  EXPECT_EQ(accepted.Read(buffer, sizeof(buffer)), 0);  // peer closed
  EXPECT_TRUE(accepted.Close());
  EXPECT_TRUE(listener.Close());
  EXPECT_FALSE(listener.Close());
}

TEST(SocketChannelTest, BindAddresses) {
  struct Case {
    const char* name;
    const char* address;
    bool ok;
    const char* local;
  };
  const Case kCases[] = {
      {"any address", "*", true, "0.0.0.0"},
      {"loopback", "127.0.0.1", true, "127.0.0.1"},
      {"not an address", "localhost", false, ""},
      {"out of range", "127.0.0.300", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SocketChannel channel;
    ASSERT_TRUE(channel.Open());
    EXPECT_EQ(channel.Bind(c.address, 0), c.ok);
    if (c.ok) {
      std::string address;
      int port = 0;
      ASSERT_TRUE(channel.GetLocalAddress(address, port));
      EXPECT_EQ(address, c.local);
      EXPECT_GT(port, 0);
    }
    channel.Close();
  }
}

TEST(SocketChannelTest, FailuresAreReportedNotFatal) {
  SocketChannel none;
  EXPECT_FALSE(none.Close());
  EXPECT_FALSE(none.Open(Selector::SelectKey()));
  std::string address;
  int port = 0;
  EXPECT_FALSE(none.GetLocalAddress(address, port));
  EXPECT_FALSE(none.SetNonBlocking(true));

  // Connecting to a port nobody listens on: refused (or still pending).
  SocketChannel probe;
  ASSERT_TRUE(probe.Open());
  ASSERT_TRUE(probe.Bind("127.0.0.1", 0));
  ASSERT_TRUE(probe.GetLocalAddress(address, port));
  probe.Close();
  SocketChannel blocking;
  ASSERT_TRUE(blocking.Open());
  ASSERT_TRUE(blocking.SetNonBlocking(false));
  EXPECT_FALSE(blocking.Connect("127.0.0.1", port));
  blocking.Close();
}

TEST(SocketChannelTest, SocketPairIsConnectedAndNonBlocking) {
  SocketChannel a, b;
  ASSERT_TRUE(SocketChannel::CreateSocketPair(a, b));
  char buffer[8];
  EXPECT_EQ(a.Read(buffer, sizeof(buffer)), -1);  // would block: fails at once
  ASSERT_EQ(b.Write("ab", 2), 2);
  EXPECT_EQ(a.Read(buffer, sizeof(buffer)), 2);
  // Peers that already hold a socket are refused rather than leaked.
  EXPECT_FALSE(SocketChannel::CreateSocketPair(a, b));
  a.Close();
  EXPECT_EQ(b.Write("c", 1), -1);  // closed peer: an error, no signal
  b.Close();
}

TEST(PipeChannelTest, OneByteMakesTheReadEndReadable) {
  PipeChannel pipe;
  char buffer[256];
  EXPECT_EQ(pipe.Read(buffer, sizeof(buffer)), -1);  // not open
  EXPECT_EQ(pipe.Write("a", 1), -1);
  ASSERT_TRUE(pipe.Open());
  EXPECT_FALSE(pipe.Open());
  EXPECT_TRUE(pipe.GetSelectKey().IsValid());
  EXPECT_NE(pipe.GetSelectKey(), pipe.GetWriteKey());
  EXPECT_EQ(pipe.Read(buffer, sizeof(buffer)), -1);  // non-blocking, empty
  ASSERT_EQ(pipe.Write("a", 1), 1);
  EXPECT_EQ(pipe.Read(buffer, sizeof(buffer)), 1);
  EXPECT_EQ(buffer[0], 'a');
  EXPECT_TRUE(pipe.SetNonBlocking(true));
  EXPECT_TRUE(pipe.Close());
  EXPECT_FALSE(pipe.Close());
  EXPECT_FALSE(pipe.GetSelectKey().IsValid());
}

// ---------------------------------------------------- task/timer channels

TEST(TaskChannelTest, RunsAtMost128PostedHandlersPerCycle) {
  EventLoop loop;
  std::vector<int> order;
  for (int i = 0; i < 300; ++i) {
    loop.RunInLoop(new RecordingHandler([&order, i](EventLoop&, EventChannel&, const Timestamp&) { order.push_back(i); }));
  }
  const size_t kWant[] = {128, 256, 300, 300};
  for (size_t want : kWant) {
    loop.LoopOnce();
    EXPECT_EQ(order.size(), want);
  }
  for (int i = 0; i < 300; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], i);  // pushed order
}

TEST(TaskChannelTest, HandlerPostedDuringTheTaskPassRunsNextCycle) {
  EventLoop loop;
  int inner_runs = 0;
  loop.RunInLoop(new RecordingHandler([&](EventLoop& l, EventChannel& channel, const Timestamp&) {
    EXPECT_EQ(&channel, &l.GetTaskChannel());
    l.RunInLoop(new RecordingHandler([&](EventLoop&, EventChannel&, const Timestamp&) { ++inner_runs; }));
  }));
  loop.LoopOnce();
  EXPECT_EQ(inner_runs, 0);
  EXPECT_EQ(loop.GetTaskChannel().GetQueuedCount(), 1u);
  loop.LoopOnce();
  EXPECT_EQ(inner_runs, 1);
}

TEST(TaskChannelTest, RemoveAndDestroy) {
  int destroyed = 0;
  {
    TaskChannel channel;
    EXPECT_EQ(channel.GetInterestOps(), kRead);
    EXPECT_FALSE(channel.GetSelectKey().IsValid());
    auto* kept = new RecordingHandler(nullptr, &destroyed);
    auto* queued = new RecordingHandler(nullptr, &destroyed);
    RecordingHandler never(nullptr);
    channel.PushHandler(kept);
    channel.PushHandler(queued);
    EXPECT_FALSE(channel.RemoveHandler(&never));
    EXPECT_TRUE(channel.RemoveHandler(kept));
    EXPECT_FALSE(channel.RemoveHandler(kept));
    EXPECT_EQ(destroyed, 0);
    delete kept;  // removed: ours again
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_EQ(destroyed, 2);  // the queued one went with the channel
}

// A timer handler that records its name and the tick's time.
struct TimerLog {
  std::vector<std::string> runs;
  int destroyed = 0;
  RecordingHandler* Make(const std::string& name) {
    return new RecordingHandler([this, name](EventLoop&, EventChannel&, const Timestamp&) { runs.push_back(name); },
                                &destroyed);
  }
};

TEST(TimedEventChannelTest, DueTimersRunInTimeThenAddressOrder) {
  EventLoop loop;
  TimerLog log;  // outlives the channel, which frees the timers still queued
  TimedEventChannel timers;
  RecordingHandler* a = log.Make("a");
  RecordingHandler* b = log.Make("b");
  RecordingHandler* c = log.Make("c");
  RecordingHandler* later = log.Make("later");
  timers.RunAt(Timestamp(1000, 0), a, Timestamp(0, 0));
  timers.RunAt(Timestamp(500, 0), b, Timestamp(0, 0));
  timers.RunAt(Timestamp(1000, 0), c, Timestamp(0, 0));
  timers.RunAt(Timestamp(3000, 0), later, Timestamp(0, 0));
  timers.Tick(loop, Timestamp(2000, 0));
  const bool a_first = std::less<EventHandler*>()(a, c);
  EXPECT_EQ(log.runs, (std::vector<std::string>{"b", a_first ? "a" : "c", a_first ? "c" : "a"}));
  EXPECT_EQ(log.destroyed, 3);
  EXPECT_EQ(timers.GetQueue().size(), 1u);
}

TEST(TimedEventChannelTest, TimerIsNotDueAtItsOwnTime) {
  struct Case {
    const char* name;
    Timestamp tick;
    bool runs;
  };
  const Case kCases[] = {
      {"a tick before", {999, 999999}, false},
      {"a tick exactly at the due time", {1000, 0}, false},
      {"one nanosecond later", {1000, 1}, true},
      {"a millisecond later", {1001, 0}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EventLoop loop;
    TimerLog log;  // outlives the channel, which frees the timers still queued
    TimedEventChannel timers;
    timers.RunAt(Timestamp(1000, 0), log.Make("t"), Timestamp(0, 0));
    timers.Tick(loop, c.tick);
    EXPECT_EQ(log.runs.size(), c.runs ? 1u : 0u);
  }
}

TEST(TimedEventChannelTest, IntervalDecidesWhatFollowsARun) {
  struct Case {
    const char* name;
    Timestamp interval;
    bool requeued;
    bool deleted;
  };
  const Case kCases[] = {
      {"positive interval repeats from the tick's time", {500, 0}, true, false},
      {"zero milliseconds deletes, whatever the nanoseconds", {0, 500000}, false, true},
      {"negative interval hands the handler back", {-1, 0}, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EventLoop loop;
    TimerLog log;
    RecordingHandler* handler = log.Make("t");
    {
      TimedEventChannel timers;
      timers.RunAt(Timestamp(100, 0), handler, c.interval);
      timers.Tick(loop, Timestamp(250, 7));
      EXPECT_EQ(log.runs.size(), 1u);
      EXPECT_EQ(log.destroyed, c.deleted ? 1 : 0);
      if (c.requeued) {
        ASSERT_EQ(timers.GetQueue().size(), 1u);
        EXPECT_EQ(timers.GetQueue().begin()->first, Timestamp(750, 7));  // late ticks are not caught up
        timers.Tick(loop, Timestamp(750, 7));
        EXPECT_EQ(log.runs.size(), 1u);
        timers.Tick(loop, Timestamp(751, 0));
        EXPECT_EQ(log.runs.size(), 2u);
      } else {
        EXPECT_TRUE(timers.GetQueue().empty());
      }
    }
    if (!c.requeued && !c.deleted) {
      EXPECT_EQ(log.destroyed, 0);  // not the channel's any more
      delete handler;
    }
    EXPECT_EQ(log.destroyed, 1);
  }
}

TEST(TimedEventChannelTest, SameHandlerSameTimeIsQueuedOnce) {
  TimerLog log;
  RecordingHandler* h = log.Make("t");
  {
    TimedEventChannel timers;
    timers.RunAt(Timestamp(10, 0), h, Timestamp(0, 0));
    timers.RunAt(Timestamp(10, 0), h, Timestamp(5, 0));
    EXPECT_EQ(timers.GetQueue().size(), 1u);
    timers.RunAt(Timestamp(20, 0), h, Timestamp(-1, 0));
    EXPECT_EQ(timers.GetQueue().size(), 2u);
    RecordingHandler other(nullptr);
    EXPECT_FALSE(timers.RemoveHandler(&other));
    EXPECT_EQ(timers.GetQueue().size(), 2u);
  }
  EXPECT_EQ(log.destroyed, 1);  // one handler queued twice is deleted once
}

TEST(TimedEventChannelTest, DestructionDeletesEveryPendingHandler) {
  TimerLog log;
  {
    TimedEventChannel timers;
    EXPECT_EQ(timers.GetInterestOps(), kRead);
    EXPECT_TRUE(timers.GetSelectKey().IsValid());
    timers.RunAt(Timestamp(1, 0), log.Make("once"), Timestamp(0, 0));
    timers.RunAt(Timestamp(2, 0), log.Make("repeat"), Timestamp(100, 0));
    timers.RunAt(Timestamp(3, 0), log.Make("kept"), Timestamp(-1, 0));
  }
  EXPECT_EQ(log.destroyed, 3);
  EXPECT_TRUE(log.runs.empty());
}

TEST(TimedEventChannelTest, HandlersRemovingTimersDuringATick) {
  EventLoop loop;
  TimedEventChannel timers;
  int destroyed = 0;
  std::vector<std::string> runs;
  RecordingHandler* victim = new RecordingHandler(
      [&](EventLoop&, EventChannel&, const Timestamp&) { runs.push_back("victim"); }, &destroyed);
  RecordingHandler* self_remover = nullptr;
  self_remover = new RecordingHandler(
      [&](EventLoop&, EventChannel&, const Timestamp&) {
        runs.push_back("self");
        EXPECT_FALSE(timers.RemoveHandler(self_remover));  // already out of the queue
      },
      &destroyed);
  RecordingHandler* killer = new RecordingHandler(
      [&](EventLoop&, EventChannel&, const Timestamp&) {
        runs.push_back("killer");
        // A timer of the same batch, not yet run: it must not run later.
        if (timers.RemoveHandler(victim)) timers.DeleteHandler(victim);
      },
      &destroyed);
  RecordingHandler* early = new RecordingHandler(
      [&](EventLoop&, EventChannel&, const Timestamp& now) {
        runs.push_back("early");
        timers.RunAt(now - Timestamp(50, 0), new RecordingHandler([&](EventLoop&, EventChannel&, const Timestamp&) {
                       runs.push_back("scheduled in the past");
                     }, &destroyed),
                     Timestamp(0, 0));
      },
      &destroyed);
  timers.RunAt(Timestamp(10, 0), early, Timestamp(0, 0));
  timers.RunAt(Timestamp(20, 0), self_remover, Timestamp(0, 0));
  timers.RunAt(Timestamp(30, 0), killer, Timestamp(0, 0));
  timers.RunAt(Timestamp(40, 0), victim, Timestamp(0, 0));
  timers.Tick(loop, Timestamp(100, 0));
  EXPECT_EQ(runs, (std::vector<std::string>{"early", "self", "killer"}));
  EXPECT_EQ(destroyed, 4);
  timers.Tick(loop, Timestamp(100, 0));  // the timer scheduled before now
  EXPECT_EQ(runs.back(), "scheduled in the past");
  EXPECT_EQ(destroyed, 5);
}

// ------------------------------------------------------------------ loop

// Counts its runs and what it saw; reads the pipe only when told to.
struct ChannelProbe {
  int handled = 0;
  int last_active = 0;
  bool drain = false;
  void Attach(OpenPipe* pipe) {
    pipe->SetHandler(new RecordingHandler([this, pipe](EventLoop&, EventChannel& channel, const Timestamp&) {
      ++handled;
      last_active = channel.GetActiveOps();
      if (drain) pipe->Drain();
    }));
  }
};

TEST(EventLoopTest, OneShotChannelIsRearmedByUpdate) {
  EventLoop loop;
  OpenPipe pipe;
  ChannelProbe probe;
  probe.Attach(&pipe);
  pipe.SetInterestOps(kRead | kOneShot);
  ASSERT_TRUE(loop.RegisterSync(&pipe));
  EXPECT_EQ(pipe.GetEventLoop(), &loop);
  pipe.Poke();
  ASSERT_TRUE(CycleUntil(loop, [&] { return probe.handled == 1; }));
  EXPECT_EQ(probe.last_active, kRead | kOneShot);
  // The byte is still there, but the channel is disarmed.
  for (int i = 0; i < 5; ++i) IdleCycle(loop);
  EXPECT_EQ(probe.handled, 1);
  for (int round = 2; round <= 4; ++round) {
    ASSERT_TRUE(loop.UpdateSync(&pipe));
    ASSERT_TRUE(CycleUntil(loop, [&] { return probe.handled == round; }));
    IdleCycle(loop);
    EXPECT_EQ(probe.handled, round);
  }
  EXPECT_TRUE(loop.UnregisterSync(&pipe));
}

TEST(EventLoopTest, SyncCallsOnTheLoopThreadAnswerAtOnce) {
  EventLoop loop;
  OpenPipe registered, stranger;
  registered.SetInterestOps(kRead);
  EXPECT_FALSE(loop.UpdateSync(&stranger));   // not registered
  EXPECT_TRUE(loop.UnregisterSync(&stranger));
  bool answered = false;
  loop.RunInLoop(new RecordingHandler([&](EventLoop& l, EventChannel&, const Timestamp&) {
    answered = l.RegisterSync(&registered);  // inside a handler: no wait
  }));
  loop.LoopOnce();
  EXPECT_TRUE(answered);
  EXPECT_EQ(loop.GetChannels().count(&registered), 1u);
  EXPECT_TRUE(loop.UpdateSync(&registered));
  EXPECT_TRUE(loop.UnregisterSync(&registered));
  EXPECT_EQ(loop.GetChannels().count(&registered), 0u);
}

TEST(EventLoopTest, CallsFromOtherThreadsArePostedAndResolvedByTheLoop) {
  EventLoop loop;  // this thread is the loop's thread
  OpenPipe pipe;
  pipe.SetInterestOps(kRead);
  auto promise = cat::MakeShared<cat::Promise<bool>>();
  cat::Future<bool> future = promise->GetFuture();
  bool returned = false;
  std::thread other([&] { returned = loop.Register(&pipe, promise); });
  other.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(future.IsResolved());
  EXPECT_EQ(loop.GetChannels().count(&pipe), 0u);
  loop.LoopOnce();
  ASSERT_TRUE(future.IsResolved());
  EXPECT_TRUE(future.Get());
  EXPECT_EQ(loop.GetChannels().count(&pipe), 1u);

  // A waiting variant from another thread returns once the loop ran it.
  std::atomic<int> outcome{-1};
  std::thread waiter([&] { outcome = loop.UnregisterSync(&pipe) ? 1 : 0; });
  ASSERT_TRUE(CycleUntil(loop, [&] { return outcome.load() != -1; }));
  waiter.join();
  EXPECT_EQ(outcome.load(), 1);
  EXPECT_EQ(loop.GetChannels().count(&pipe), 0u);
}

TEST(EventLoopTest, DestroyedLoopReleasesWaitingCallers) {
  auto loop = std::make_unique<EventLoop>();
  OpenPipe pipe;
  std::atomic<int> outcome{-1};
  std::thread waiter([&] { outcome = loop->RegisterSync(&pipe) ? 1 : 0; });
  // The request is queued once the count moves; the loop never runs it.
  const auto deadline = std::chrono::steady_clock::now() + eventloop_testing::kCeiling;
  while (loop->GetTaskChannel().GetQueuedCount() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_EQ(loop->GetTaskChannel().GetQueuedCount(), 1u);
  // Pushing takes the queue's mutex, so the waiter has left it by now and
  // touches the loop no more.
  loop->RunInLoop(new RecordingHandler(nullptr));
  loop.reset();
  waiter.join();
  EXPECT_EQ(outcome.load(), 0);
}

TEST(EventLoopTest, AbortedChannelIsHandledOnceMoreAndDropped) {
  struct Case {
    const char* name;
    bool ready_when_aborted;
    int want_active;
  };
  const Case kCases[] = {
      {"ready: dropped in the active pass", true, kRead | kAbort},
      {"idle: dropped in the next tick pass", false, kRead | kAbort},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EventLoop loop;
    OpenPipe pipe;
    ChannelProbe probe;
    probe.Attach(&pipe);
    std::atomic<int> flag{0};
    pipe.SetAbortFlag(&flag);
    pipe.SetInterestOps(kRead);
    ASSERT_TRUE(loop.RegisterSync(&pipe));
    loop.LoopOnce();
    EXPECT_EQ(probe.handled, 0);
    flag = 1;
    if (c.ready_when_aborted) pipe.Poke();
    ASSERT_TRUE(CycleUntil(loop, [&] { return probe.handled == 1; }));
    EXPECT_EQ(probe.last_active & c.want_active, c.want_active);
    EXPECT_EQ(loop.GetChannels().count(&pipe), 0u);
    EXPECT_EQ(pipe.GetEffectiveOps(), Selector::OP_NONE);
    pipe.Poke();
    for (int i = 0; i < 3; ++i) IdleCycle(loop);
    EXPECT_EQ(probe.handled, 1);
  }
}

TEST(EventLoopTest, TicksRegisteredChannelsAtLeast100msApart) {
  EventLoop loop;
  OpenPipe pipe;
  std::vector<Timestamp> ticks;
  pipe.SetTickHandler(new RecordingHandler([&](EventLoop&, EventChannel&, const Timestamp& now) { ticks.push_back(now); }));
  pipe.SetInterestOps(kRead);
  ASSERT_TRUE(loop.RegisterSync(&pipe));
  ASSERT_TRUE(CycleUntil(loop, [&] { return ticks.size() >= 3; }));
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i].GetTime() - ticks[i - 1].GetTime(), 99);
  EXPECT_TRUE(loop.UnregisterSync(&pipe));
}

TEST(EventLoopTest, TimersNeverRunBeforeTheyAreDueAndRunInDueOrder) {
  EventLoop loop;
  struct Run {
    int id;
    Timestamp due;
    Timestamp tick;
    Timestamp clock;
  };
  std::vector<Run> runs;
  const Timestamp start = Timestamp::Now();
  // Scheduled out of order, some from another thread.
  const int kDelaysMs[] = {260, 20, 140, 0, 330, 140, 75};
  std::thread other([&] {
    for (int i = 0; i < 7; i += 2) {
      const Timestamp due = start + Timestamp(kDelaysMs[i], 0);
      loop.RunAt(due, new RecordingHandler([&runs, i, due](EventLoop&, EventChannel&, const Timestamp& now) {
        runs.push_back({i, due, now, Timestamp::Now()});
      }), Timestamp(0, 0));
    }
  });
  other.join();
  for (int i = 1; i < 7; i += 2) {
    const Timestamp due = start + Timestamp(kDelaysMs[i], 0);
    loop.RunAt(due, new RecordingHandler([&runs, i, due](EventLoop&, EventChannel&, const Timestamp& now) {
      runs.push_back({i, due, now, Timestamp::Now()});
    }), Timestamp(0, 0));
  }
  ASSERT_TRUE(CycleUntil(loop, [&] { return runs.size() == 7; }));
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(runs[i].id);
    EXPECT_GT(runs[i].tick, runs[i].due);
    EXPECT_GE(runs[i].clock, runs[i].due);
    if (i > 0) {
      EXPECT_LE(runs[i - 1].due, runs[i].due);
    }
  }
}

TEST(EventLoopTest, RunAfterAndRemoveTimer) {
  EventLoop loop;
  int destroyed = 0;
  Timestamp ran_at;
  const Timestamp before = Timestamp::Now();
  loop.RunAfter(Timestamp(250, 0), new RecordingHandler([&](EventLoop&, EventChannel&, const Timestamp& now) {
    ran_at = now;
  }, &destroyed), true);
  int removed_runs = 0;
  auto* removed = new RecordingHandler([&](EventLoop&, EventChannel&, const Timestamp&) { ++removed_runs; }, &destroyed);
  loop.RunAfter(Timestamp(250, 0), removed, true);
  loop.RemoveTimerSync(removed);
  EXPECT_EQ(destroyed, 1);  // deleted without running

  int kept_runs = 0, kept_destroyed = 0;
  RecordingHandler kept([&](EventLoop&, EventChannel&, const Timestamp&) { ++kept_runs; }, &kept_destroyed);
  loop.RunAfter(Timestamp(20, 0), &kept, false);  // the caller keeps it

  ASSERT_TRUE(CycleUntil(loop, [&] { return destroyed == 2 && kept_runs == 1; }));
  EXPECT_GT(ran_at.GetTime() - before.GetTime(), 250 - 1);
  EXPECT_EQ(removed_runs, 0);
  EXPECT_EQ(kept_destroyed, 0);
  loop.RemoveTimerSync(&kept);  // nothing queued: nothing deleted
  EXPECT_EQ(kept_destroyed, 0);
}

// An idle loop sleeps until its earliest timer is due instead of waking
// on a short cadence: a timer 300 ms away runs after a cycle or two.
TEST(EventLoopTest, IdleLoopSleepsUntilItsTimerIsDue) {
  EventLoop loop;
  OpenPipe pipe;  // a registered channel that never becomes ready
  pipe.SetInterestOps(kRead);
  ASSERT_TRUE(loop.RegisterSync(&pipe));
  bool ran = false;
  const Timestamp before = Timestamp::Now();
  loop.RunAfter(Timestamp(300, 0), new RecordingHandler([&](EventLoop&, EventChannel&, const Timestamp&) { ran = true; }),
                true);
  int cycles = 0;
  while (!ran && cycles < kCycleCeiling) {
    loop.LoopOnce();
    ++cycles;
  }
  ASSERT_TRUE(ran);
  EXPECT_GE(Timestamp::Now().GetTime() - before.GetTime(), 300);
  EXPECT_LE(cycles, 3);
  EXPECT_TRUE(loop.UnregisterSync(&pipe));
}

TEST(EventLoopTest, RunEveryRepeatsUntilRemoved) {
  EventLoop loop;
  int runs = 0, destroyed = 0;
  auto* every = new RecordingHandler([&](EventLoop&, EventChannel&, const Timestamp&) { ++runs; }, &destroyed);
  loop.RunEvery(Timestamp(1, 0), every);
  ASSERT_TRUE(CycleUntil(loop, [&] { return runs >= 3; }));
  loop.RemoveTimer(every);
  EXPECT_EQ(destroyed, 1);
  const int seen = runs;
  for (int i = 0; i < 3; ++i) IdleCycle(loop);
  EXPECT_EQ(runs, seen);
}

TEST(EventLoopTest, QuitFromAnotherThreadEndsLoopWithItsCode) {
  EventLoop loop;
  loop.Quit(9);  // before Loop(): lost
  std::atomic<int> result{-1};
  std::atomic<bool> saw_loop_thread{false};
  std::thread runner([&] { result = loop.Loop(); });
  // The loop's thread is the runner now: posted work runs there.
  Counter ran;
  loop.RunInLoop(new RecordingHandler([&](EventLoop& l, EventChannel&, const Timestamp&) {
    saw_loop_thread = l.IsInLoopThread();
    ran.Add();
  }));
  ASSERT_TRUE(ran.WaitAtLeast(1));
  EXPECT_TRUE(saw_loop_thread.load());
  EXPECT_FALSE(loop.IsInLoopThread());
  loop.Quit(3);
  runner.join();
  EXPECT_EQ(result.load(), 3);
  EXPECT_FALSE(loop.IsRunning());
}

// The loop's wait ended because its wake channel became readable (not by
// running out its kSelectWaitMs): the test clears the channel's active bits
// before each cycle, and only a report from the selector sets them again.
bool CycleEndedByWake(EventLoop& loop) { return loop.GetWakeChannel().GetActiveOps() == kRead; }
void ForgetWake(EventLoop& loop) { loop.GetWakeChannel().SetActiveOps(Selector::OP_NONE); }

TEST(EventLoopTest, WorkPostedFromAnotherThreadEndsTheWait) {
  EventLoop loop;  // this thread drives it; nothing else is registered
  constexpr int kRounds = 20;
  int woken = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::atomic<bool> ran{false};
    std::atomic<bool> waiting{false};
    std::thread poster([&] {
      while (!waiting.load()) std::this_thread::yield();
      loop.RunInLoop(new RecordingHandler([&](EventLoop&, EventChannel&, const Timestamp&) { ran = true; }));
    });
    // An idle cycle ends by its wait running out: no wake is pending.
    ForgetWake(loop);
    IdleCycle(loop);
    EXPECT_FALSE(CycleEndedByWake(loop));
    // The post lands during (or just before) this cycle's wait and ends it:
    // the work runs in the cycle whose wait the wake cut short.
    ForgetWake(loop);
    waiting = true;
    for (int cycles = 0; !ran.load() && cycles < kCycleCeiling; ++cycles) {
      loop.LoopOnce();
      if (!ran.load()) ForgetWake(loop);
    }
    poster.join();
    ASSERT_TRUE(ran.load());
    if (CycleEndedByWake(loop)) {
      ++woken;
      continue;
    }
    // A wait ran out between the push and the poster's wake (the poster was
    // descheduled there): the wake still came, and ends the next wait.
    ForgetWake(loop);
    loop.LoopOnce();
    EXPECT_TRUE(CycleEndedByWake(loop));
  }
  // That window is a few instructions wide against a wait of up to a tick.
  EXPECT_GE(woken, kRounds / 2);
}

TEST(EventLoopTest, ManyPostsCoalesceIntoOneWake) {
  EventLoop loop;
  constexpr int kPosts = 300;  // more than two cycles' worth
  std::vector<int> order;
  std::thread poster([&] {
    for (int i = 0; i < kPosts; ++i) {
      loop.RunInLoop(new RecordingHandler([&order, i](EventLoop&, EventChannel&, const Timestamp&) { order.push_back(i); }));
    }
  });
  poster.join();
  // One byte stands for all of them (put back after looking).
  char buffer[512];
  EXPECT_EQ(loop.GetWakeChannel().Read(buffer, sizeof(buffer)), 1);
  ASSERT_EQ(loop.GetWakeChannel().Write("w", 1), 1);
  // 128 per cycle; work left over wakes the next cycle at once.
  const size_t kWant[] = {128, 256, 300};
  for (size_t want : kWant) {
    ForgetWake(loop);
    loop.LoopOnce();
    EXPECT_TRUE(CycleEndedByWake(loop));
    EXPECT_EQ(order.size(), want);
  }
  for (int i = 0; i < kPosts; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], i);
  // Drained: the next idle wait runs out, nothing stale wakes it.
  ForgetWake(loop);
  IdleCycle(loop);
  EXPECT_FALSE(CycleEndedByWake(loop));
  EXPECT_LE(loop.GetWakeChannel().Read(buffer, sizeof(buffer)), 0);
  // And a later post wakes it again.
  std::thread again([&] { loop.RunInLoop(new RecordingHandler(nullptr)); });
  again.join();
  ForgetWake(loop);
  loop.LoopOnce();
  EXPECT_TRUE(CycleEndedByWake(loop));
}

// A post that lands while the loop drains its wake channel must leave the
// channel able to wake a later wait: otherwise every later post waits out a
// whole kSelectWaitMs (a one-shot pool re-armed from a worker then hands out
// one event per wait, and the second worker idles).
TEST(EventLoopTest, PostsRacingTheDrainLeaveLaterPostsWaking) {
  EventLoop loop;
  std::atomic<bool> stop{false};
  std::atomic<int> posted{0};
  Counter ran;
  std::thread poster([&] {
    while (!stop.load()) {
      // A short queue: the posts keep meeting drains instead of piling up.
      if (posted.load() - ran.Get() >= 64) {
        std::this_thread::yield();
        continue;
      }
      loop.RunInLoop(new RecordingHandler([&](EventLoop&, EventChannel&, const Timestamp&) { ran.Add(); }));
      posted.fetch_add(1);
    }
  });
  // Many drains, each raced by posts from the other thread.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) loop.LoopOnce();
  stop = true;
  poster.join();
  for (int cycles = 0; ran.Get() < posted.load() && cycles < kCycleCeiling * 100; ++cycles) loop.LoopOnce();
  ASSERT_EQ(ran.Get(), posted.load());
  // The last post's wake may come after its work ran (the poster was
  // descheduled between the push and the wake): one cycle takes it. Idle
  // then; one more post from another thread ends the next wait.
  ForgetWake(loop);
  IdleCycle(loop);
  if (CycleEndedByWake(loop)) {
    ForgetWake(loop);
    IdleCycle(loop);
  }
  EXPECT_FALSE(CycleEndedByWake(loop));
  std::thread again([&] { loop.RunInLoop(new RecordingHandler(nullptr)); });
  again.join();
  ForgetWake(loop);
  loop.LoopOnce();
  EXPECT_TRUE(CycleEndedByWake(loop));
}

TEST(EventLoopTest, QuitFromAnotherThreadWakesTheWait) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    EventLoop loop;
    std::atomic<int> result{-1};
    std::thread runner([&] { result = loop.Loop(); });
    Counter running;
    loop.RunInLoop(new RecordingHandler([&](EventLoop& l, EventChannel&, const Timestamp&) {
      ForgetWake(l);  // the post's own wake is behind us
      running.Add();
    }));
    ASSERT_TRUE(running.WaitAtLeast(1));
    // The loop drained the post's byte before that handler ran; from here
    // on only Quit writes one.
    loop.Quit(4);
    runner.join();
    EXPECT_EQ(result.load(), 4);
    // Quit's byte either ended the wait that was running (reported), or
    // came after the last wait and is still there.
    char buffer[8];
    const bool pending = loop.GetWakeChannel().Read(buffer, sizeof(buffer)) == 1;
    EXPECT_TRUE(CycleEndedByWake(loop) || pending);
  }
}

TEST(EventLoopTest, ServesAPipeWhoseDescriptorIsAbove1024) {
  namespace ps = platform::sockets;
  ASSERT_GE(ps::RaiseOpenFileLimit(1300), 1300);
  ps::Handle read_end, write_end;
  ASSERT_EQ(ps::MakeConnectedPair(&read_end, &write_end), 0);
  const ps::Handle high = ps::DuplicateAtLeast(read_end, 1200);
  (void)ps::Close(read_end);
  ASSERT_GE(high, 1200);
  ASSERT_EQ(ps::SetNonBlocking(high, true), 0);

  EventLoop loop;
  FdChannel channel(high);
  std::string received;
  channel.SetHandler(new RecordingHandler([&](EventLoop&, EventChannel&, const Timestamp&) {
    char buffer[64];
    for (int n; (n = ps::Receive(high, buffer, sizeof(buffer))) > 0;) received.append(buffer, static_cast<size_t>(n));
  }));
  channel.SetInterestOps(kRead);
  ASSERT_TRUE(loop.RegisterSync(&channel));
  std::thread writer([&] { ASSERT_EQ(ps::Send(write_end, "high fd", 7), 7); });
  writer.join();
  ASSERT_TRUE(CycleUntil(loop, [&] { return received == "high fd"; }));
  EXPECT_TRUE(loop.UnregisterSync(&channel));
  (void)ps::Close(write_end);
}

// ----------------------------------------------------- fatal preconditions

class EventLoopDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EventLoopDeathTest, NullArgumentsAndBadValuesAbort) {
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string line;
  };
  const Case kCases[] = {
      {"RunInLoop", [] { EventLoop l; l.RunInLoop(nullptr); },
       FatalLine("event-loop", "handler != NULL", "Can't run null handler")},
      {"Register", [] { EventLoop l; l.Register(nullptr); },
       FatalLine("event-loop", "channel != NULL", "Can't register null channel")},
      {"UpdateSync", [] { EventLoop l; l.UpdateSync(nullptr); },
       FatalLine("event-loop", "channel != NULL", "Can't update null channel")},
      {"Unregister", [] { EventLoop l; l.Unregister(nullptr); },
       FatalLine("event-loop", "channel != NULL", "Can't unreigster null channel")},
      {"RemoveTimer", [] { EventLoop l; l.RemoveTimer(nullptr); },
       FatalLine("event-loop", "handler != NULL", "Can't run null handler")},
      {"RunAfter", [] { EventLoop l; l.RunAfter(Timestamp(1, 0), nullptr, true); },
       FatalLine("event-loop", "handler != NULL", "Can't run null handler")},
      {"Select timeout", [] { SelectSelector s; s.Select(0); },
       FatalLine("select-selector", "timeout_msec > 0", "Invalid timeout value '0'.\n")},
      {"selector Unregister", [] { SelectSelector s; s.Unregister(nullptr); },
       FatalLine("select-selector", "channel != NULL", "Can't unregister null channel")},
      {"PushHandler", [] { TaskChannel t; t.PushHandler(nullptr); },
       FatalLine("task-channel", "handler != NULL", "Can't push null handler")},
      {"timer RemoveHandler", [] { TimedEventChannel t; (void)t.RemoveHandler(nullptr); },
       FatalLine("timed-event-channel", "handler != NULL", "Can't remove null handler")},
      {"Bind", [] { SocketChannel s; (void)s.Bind("*", -1); },
       FatalLine("socket-channel", "port >= 0", "No nagtive port number -1")},
      {"Listen", [] { SocketChannel s; (void)s.Listen(0); },
       FatalLine("socket-channel", "backlog > 0", "No nagtive backlog number 0")},
      {"Connect", [] { SocketChannel s; (void)s.Connect("127.0.0.1", 0); },
       FatalLine("socket-channel", "port > 0", "No nagtive port number 0")},
      {"socket Read", [] { SocketChannel s; (void)s.Read(nullptr, 1); },
       FatalLine("socket-channel", "buffer != NULL", "Can't read to null buffer")},
      {"socket Write", [] { SocketChannel s; char b = 0; (void)s.Write(&b, -2); },
       FatalLine("socket-channel", "size > 0", "No nagtive size -2")},
      {"pipe Write", [] { PipeChannel p; (void)p.Write(nullptr, 1); },
       FatalLine("pipe-channel", "buffer != NULL", "Can't write from null buffer")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.call(), c.line);
  }
}

}  // namespace
}  // namespace EventLoop
