// Parallel route tests: the manager's choice, the connection-test worker
// against a loopback server, hole punching against a fake control port.
#include "lib/autoconn.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "lib/testing/route-test-peers.h"

namespace {

// A gate the test opens to let a scripted worker finish.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void Open() {
    {
      std::lock_guard<std::mutex> l(mu);
      open = true;
    }
    cv.notify_all();
  }
  // Waits until opened or the worker is stopped.
  void Wait(const AutoConnectWorker* w) {
    // Stopping a worker does not signal cv, so the wait wakes every 10 ms to look at IsStopped;
    // without that, a gate that stays shut would hold a stopped worker forever.
    std::unique_lock<std::mutex> l(mu);
    while (!open && !w->IsStopped()) cv.wait_for(l, std::chrono::milliseconds(10));
  }
};

// A worker whose outcome the test fixes in advance: it succeeds with the given address or fails,
// at once or after its gate lets it go. The address and the gate are borrowed and must outlive the
// worker's thread.
class ScriptedWorker : public AutoConnectWorker {
 public:
  ScriptedWorker(int priority, const char* ip, Gate* gate) : ip_(ip), gate_(gate) { SetPriority(priority); }
  void DoTask() override {
    if (gate_ != nullptr) gate_->Wait(this);
    // Failing means returning without SetSuccess. A worker released by a stop also records
    // nothing, even when it has an address.
    if (ip_[0] != '\0' && !IsStopped()) {
      AutoConnectResult r;
      r.ip = ip_;
      r.port = 1;
      SetSuccess(r);
    }
  }

 private:
  const char* ip_;   // "" = fail
  Gate* gate_;       // null = finish at once
};

// Polls every millisecond for up to 20000 rounds, so at least 20 seconds pass before it gives up.
// The last call to done decides, which still counts a condition that came true during the final
// sleep.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 20000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

TEST(AutoConnectManager, SuccessCountsOnlyOnceBetterPrioritiesStopped) {
  Gate slow;
  // Priority 1 outranks priority 2. This worker will fail, but only after the gate opens, so its
  // outcome is still unknown when the other one has already succeeded.
  auto* better = new ScriptedWorker(1, "", &slow);
  auto* worse = new ScriptedWorker(2, "10.0.0.2", nullptr);
  AutoConnectManager sorted;  // added in priority order, as TestConnection sorts them
  sorted.AddTest(better);
  sorted.AddTest(worse);
  // Run is called instead of TestConnection, so that the test can look at the manager between the
  // two finishes.
  sorted.Run();
  ASSERT_TRUE(WaitFor([&] { return worse->IsSuccess(); }));
  // The success of priority 2 is not final yet: priority 1 is still running and could beat it.
  EXPECT_FALSE(sorted.IsTestCompleted());
  slow.Open();
  ASSERT_TRUE(WaitFor([&] { return !better->IsRunning(); }));
  EXPECT_TRUE(sorted.IsTestCompleted());
  // The threads are stopped and joined before Cleanup collects the best result; better and worse
  // are not used after that.
  sorted.StopRunningTasks();
  sorted.Join();
  AutoConnectResult r;
  sorted.Cleanup(r);
  EXPECT_EQ(r.ip, "10.0.0.2");
}

TEST(AutoConnectManager, ChoosesAsTheRanksSay) {
  struct W { int priority; const char* ip; bool gated; };
  struct Case { const char* name; std::vector<W> workers; int want_rc; const char* want_ip; };
  const Case kCases[] = {
      {"equal priority: a success counts while the other runs", {{1, "a", false}, {1, "", true}}, 0, "a"},
      {"better priority wins over an earlier worse success", {{2, "worse", false}, {1, "better", false}}, 0,
       "better"},
      {"all fail", {{1, "", false}, {2, "", false}}, -1, ""},
      {"only the worst succeeds", {{1, "", false}, {2, "", false}, {3, "last", false}}, 0, "last"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Gate never;  // opened only at the end; gated workers end when stopped
    AutoConnectManager m;
    // Workers go in as listed, so in the second row priority 2 is added before priority 1 and
    // "better" must win by rank, not by position. In the first row the gated worker ends only by a
    // stop, so the call returns only if the equal-ranked success is enough.
    for (const W& w : c.workers) m.AddTest(new ScriptedWorker(w.priority, w.ip, w.gated ? &never : nullptr));
    AutoConnectResult r;
    EXPECT_EQ(m.TestConnection(r), c.want_rc);
    EXPECT_EQ(r.ip, c.want_ip);
  }
  AutoConnectManager empty;
  AutoConnectResult r;
  EXPECT_EQ(empty.TestConnection(r), -1);
}

class AlwaysAbort : public Aborter {
 public:
  bool ShouldAbort() override { return true; }
};

TEST(AutoConnectManager, AbortStopsAndJoinsEveryWorkerKeepingTheBestSuccess) {
  Gate never;
  AutoConnectManager m;
  AlwaysAbort abort;
  m.SetAborter(&abort);
  m.AddTest(new ScriptedWorker(1, "", &never));       // runs until stopped
  m.AddTest(new ScriptedWorker(2, "found", nullptr));
  AutoConnectResult r;
  // Whether the priority-2 success was recorded before the abort is a race;
  // either way the call returns with every thread joined.
  const int rc = m.TestConnection(r);
  EXPECT_TRUE((rc == 0 && r.ip == "found") || (rc == -1 && r.ip.empty()));
}

TEST(TestConnectionWorker, AcceptsOnlyTheTargetServer) {
  routetest::StandInNas nas;
  routetest::NasOptions o;
  o.server_id = "srv-9";
  o.database_id = "db-9";
  ASSERT_TRUE(nas.Start(o));
  struct Case { const char* name; const char* target; unsigned port; bool ok; };
  const Case kCases[] = {
      {"any server", "", nas.port(), true},
      {"the expected server", "srv-9", nas.port(), true},
      {"another server answers", "srv-1", nas.port(), false},
      {"nothing listens", "", 1, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AutoConnectManager m;
    // An empty target accepts whichever server answers; otherwise the server's own id has to match
    // it, so srv-1 fails against srv-9 although the connection itself works.
    m.AddTest(new TestConnectionWorker("127.0.0.1", c.port, c.target, nullptr, nullptr,
                                       AutoConnectResult::METHOD_DIRECT_LAN));
    AutoConnectResult r;
    EXPECT_EQ(m.TestConnection(r), c.ok ? 0 : -1);
    if (c.ok) {
      EXPECT_EQ(r.ip, "127.0.0.1");
      EXPECT_EQ(r.port, nas.port());
      EXPECT_EQ(r.method, AutoConnectResult::METHOD_DIRECT_LAN);
      EXPECT_EQ(r.proto_version, nas::kTestConnectionVersion);
      EXPECT_EQ(r.database_id, "db-9");
      EXPECT_EQ(r.server_id, "srv-9");
    }
  }
}

TEST(TestConnectionWorker, AServerThatNeverAnswersIsCutByTheStopFlag) {
  routetest::StandInNas mute;
  routetest::NasOptions o;
  o.faults = {"hold=1"};
  ASSERT_TRUE(mute.Start(o));
  AutoConnectManager m;
  AlwaysAbort abort;
  m.SetAborter(&abort);
  m.AddTest(new TestConnectionWorker("127.0.0.1", mute.port(), "", nullptr, nullptr,
                                     AutoConnectResult::METHOD_DIRECT_LAN));
  AutoConnectResult r;
  EXPECT_EQ(m.TestConnection(r), -1);
}

PObject Reply(int ret) {
  PObject o;
  o["ret"] = static_cast<int32_t>(ret);
  return o;
}

TEST(HolePunchingWorker, RelayProgramNotRunningEndsAtOnce) {
  // The arguments are the server id, the external address, the punch port and the daemon's control
  // port; nothing is expected to listen on control port 1.
  HolePunchingWorker w("srv-1", "127.0.0.1", 9000, 1, AutoConnectResult::METHOD_WAYCAST_HOLE);
  EXPECT_EQ(w.Connect(), PunchDaemon::ERR_GENERAL);
  AutoConnectManager m;
  m.AddTest(new HolePunchingWorker("srv-1", "127.0.0.1", 9000, 1, AutoConnectResult::METHOD_WAYCAST_HOLE));
  AutoConnectResult r;
  EXPECT_EQ(m.TestConnection(r), -1);
}

TEST(HolePunchingWorker, ExistingPunchedConnectionIsReused) {
  routetest::StandInNas nas;
  routetest::NasOptions o;
  o.server_id = "srv-7";
  ASSERT_TRUE(nas.Start(o));
  routetest::FakePunchd punchd;
  ASSERT_TRUE(punchd.Start([&](const PObject& req) {
    const std::string action = req["action"].asString().c_str_utf8();
    if (action == "Connect") return Reply(PunchDaemon::ERR_CONNECTION_EXISTS);
    PObject r = Reply(0);
    r["status_code"] = static_cast<int32_t>(PunchDaemon::SC_Punched);
    r["port"] = static_cast<uint32_t>(nas.port());
    return r;
  }));
  AutoConnectManager m;
  m.AddTest(new HolePunchingWorker("srv-7", "127.0.0.1", 9000, punchd.port(), AutoConnectResult::METHOD_WAYCAST_HOLE));
  AutoConnectResult r;
  ASSERT_EQ(m.TestConnection(r), 0);
  EXPECT_EQ(r.ip, "127.0.0.1");
  EXPECT_EQ(r.port, nas.port());
  EXPECT_EQ(r.method, AutoConnectResult::METHOD_WAYCAST_HOLE);
  // The exact sequence matters: a punched connection is used as it is, without Disconnect or a
  // second Connect.
  EXPECT_EQ(punchd.Actions(), (std::vector<std::string>{"Connect", "GetStatus"}));
  const std::vector<PObject> reqs = punchd.Requests();
  // The two requests spell the key differently, serverId in Connect and server_id in GetStatus.
  EXPECT_EQ(std::string(reqs[0]["serverId"].asString().c_str_utf8()), "srv-7");
  EXPECT_EQ(std::string(reqs[0]["bhExternalIp"].asString().c_str_utf8()), "127.0.0.1");
  EXPECT_EQ(reqs[0]["udpPunchPort"].asUInt32(), 9000u);
  EXPECT_EQ(std::string(reqs[1]["server_id"].asString().c_str_utf8()), "srv-7");
}

TEST(HolePunchingWorker, StatusRepliesDecideWhetherTheHoleIsPunched) {
  routetest::StandInNas other;
  routetest::NasOptions o;
  // A live server with the wrong id: the third row must fail because srv-7 is expected there.
  o.server_id = "someone-else";
  ASSERT_TRUE(other.Start(o));
  struct Case { const char* name; bool with_status; int status; uint16_t port; bool want; };
  const Case kCases[] = {
      {"no status_code", false, 0, 0, false},
      {"still punching", true, PunchDaemon::SC_Punching, 0, false},
      {"punched but another server answers", true, PunchDaemon::SC_Punched, other.port(), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    routetest::FakePunchd punchd;
    ASSERT_TRUE(punchd.Start([&](const PObject&) {
      PObject r = Reply(0);
      // Leaves the key out altogether instead of sending 0, so a missing status is tested apart
      // from a real one.
      if (c.with_status) r["status_code"] = static_cast<int32_t>(c.status);
      r["port"] = static_cast<uint32_t>(c.port);
      return r;
    }));
    HolePunchingWorker w("srv-7", "127.0.0.1", 9000, punchd.port(), AutoConnectResult::METHOD_WAYCAST_HOLE);
    EXPECT_EQ(w.CheckPunched(), c.want);
    EXPECT_FALSE(w.IsSuccess());
  }
  // A reply without "ret" is the worker's general failure.
  routetest::FakePunchd broken;
  ASSERT_TRUE(broken.Start([](const PObject&) {
    PObject r;
    // The status says punched on purpose: the missing ret alone has to make both calls fail.
    r["status_code"] = static_cast<int32_t>(PunchDaemon::SC_Punched);
    return r;
  }));
  HolePunchingWorker w("srv-7", "127.0.0.1", 9000, broken.port(), AutoConnectResult::METHOD_WAYCAST_HOLE);
  EXPECT_EQ(w.Connect(), PunchDaemon::ERR_GENERAL);
  EXPECT_FALSE(w.CheckPunched());
}

TEST(HolePunchingWorker, BrokenOldConnectionIsReplacedAndPolled) {
  routetest::StandInNas nas;
  routetest::NasOptions o;
  o.server_id = "srv-7";
  ASSERT_TRUE(nas.Start(o));
  // Declared before punchd, so that the counters outlive the handler that captures them by
  // reference.
  int connects = 0, statuses = 0;
  routetest::FakePunchd punchd;
  ASSERT_TRUE(punchd.Start([&](const PObject& req) {
    const std::string action = req["action"].asString().c_str_utf8();
    // The replies in turn are: Connect exists, GetStatus failed, Disconnect 0, Connect 0,
    // GetStatus punched. Only the first Connect is refused, so the worker has to clear the old
    // entry and try again.
    if (action == "Connect") return Reply(connects++ == 0 ? PunchDaemon::ERR_CONNECTION_EXISTS : 0);
    if (action == "Disconnect") return Reply(0);
    PObject r = Reply(0);
    // The old connection reports a failed punch; the new one is punched.
    r["status_code"] = static_cast<int32_t>(statuses++ == 0 ? PunchDaemon::SC_PunchFailed : PunchDaemon::SC_Punched);
    r["port"] = static_cast<uint32_t>(nas.port());
    return r;
  }));
  AutoConnectManager m;
  m.AddTest(new HolePunchingWorker("srv-7", "127.0.0.1", 9000, punchd.port(), AutoConnectResult::METHOD_WAYCAST_HOLE));
  AutoConnectResult r;
  ASSERT_EQ(m.TestConnection(r), 0);
  EXPECT_EQ(r.port, nas.port());
  EXPECT_EQ(punchd.Actions(), (std::vector<std::string>{"Connect", "GetStatus", "Disconnect", "Connect", "GetStatus"}));
}

TEST(GetNameAndPort, SplitsAtTheLastColon) {
  struct Case { const char* name; const char* input; int rc; const char* host; unsigned port; };
  const Case kCases[] = {
      {"name and port", "nas.example:80", 0, "nas.example", 80},
      {"name alone keeps the port", "nas.example", 0, "nas.example", 6690},
      {"bare colon keeps the port", "nas.example:", 0, "nas.example", 6690},
      {"letter in the port", "nas.example:8a", -1, "nas.example", 6690},
      {"unbracketed IPv6 splits at its last colon", "fe80::1", 0, "fe80:", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string host;
    // Set anew for each row; where 6690 is expected back, the function has left the port alone.
    unsigned port = 6690;
    EXPECT_EQ(GetNameAndPort(c.input, host, port), c.rc);
    // Checked on failure too: nas.example:8a returns -1 yet still sets the host. For fe80::1 the
    // last colon leaves the five characters fe80: as the host and 1 as the port.
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

}  // namespace
