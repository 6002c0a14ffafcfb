// The channel pool and the route-search gate, without a network: slots are
// taken and given back by many threads, refitted to new routes, reset and
// dropped while in use.
#include "client/core/connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <typeinfo>
#include <vector>

#include "lib/channel/proxy-channel.h"
#include "lib/channel/tunnel-channel.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

using Slot = Connection::ChannelStat;
// Upper bound for waits that are expected to end: each returns as soon as its condition holds, so
// the full time passes only when something hangs.
constexpr auto kCeiling = std::chrono::seconds(20);
// Only to show that something does NOT happen; never a speed goal.
constexpr auto kNotYet = std::chrono::milliseconds(100);

// Whole seconds since the epoch, the unit of the deadlines the tests hand to push, as in Now() +
// 60.
uint32_t Now() { return static_cast<uint32_t>(std::time(nullptr)); }

// Address and port serve only to tell routes apart: the tests look at server_ip and at the channel
// class chosen from the mode, and never call reopenChannel on such a route.
ConnectionInfo Route(AutoConnectResult::ConnectMethod mode, const char* ip = "127.0.0.1") {
  ConnectionInfo info;
  info.c_mode = mode;
  info.server_ip = ip;
  info.server_port = 1;
  return info;
}

TEST(ChannelPoolTest, SixThreadsOnFiveSlotsOneWaitsUntilASlotComesBack) {
  Connection conn{ConnectionInfo(), ProxyInfo(), TunnelInfo()};
  std::atomic<int> served{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::future<void>> holders;
  for (int i = 0; i < 6; ++i) {
    // Each thread gets its own copy of the shared_future, because waiting on one such object from
    // several threads at once would be a data race.
    holders.push_back(std::async(std::launch::async, [&conn, &served, released] {
      // A copied Connection shares the pool with its source, so the six handles compete for the
      // same five slots and conn's counts below cover them all.
      Connection mine = conn;
      Slot slot = mine.pop();
      // Counted only after pop has returned, so a thread still waiting for a slot does not show up
      // here.
      ++served;
      released.wait();
      mine.push(slot);
    }));
  }
  const auto deadline = std::chrono::steady_clock::now() + kCeiling;
  while (served.load() < 5 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(served.load(), 5);
  EXPECT_EQ(conn.getPool()->InUseCount(), 5u);
  EXPECT_EQ(conn.getPool()->ReadyCount(), 0u);
  std::this_thread::sleep_for(kNotYet);
  EXPECT_EQ(served.load(), 5) << "the sixth caller must wait for a slot";

  release.set_value();
  // A future is ready only after its thread's push has returned, so the counts below are final.
  // The sixth thread takes a slot one of the five gave back and, with the release already set,
  // returns it at once.
  for (auto& h : holders) ASSERT_EQ(h.wait_for(kCeiling), std::future_status::ready);
  EXPECT_EQ(served.load(), 6);
  EXPECT_EQ(conn.getPool()->ReadyCount(), 5u);
  EXPECT_EQ(conn.getPool()->InUseCount(), 0u);
}

TEST(ChannelPoolTest, HandsOutPastDeadlinesFirstThenSoonestThenClosedSlots) {
  Connection::ChannelPool pool(3);
  const ConnectionInfo route = Route(AutoConnectResult::METHOD_DIRECT_LAN);
  // Three pops with nothing given back use up the capacity of 3, so a, b and c are different
  // channels and the later pops can return only these.
  Slot a = pool.pop(route, ProxyInfo(), TunnelInfo(), 1);
  Slot b = pool.pop(route, ProxyInfo(), TunnelInfo(), 1);
  Slot c = pool.pop(route, ProxyInfo(), TunnelInfo(), 1);
  // Given back as a, b, c and expected as c, b, a: a pool that handed slots out in order of
  // arrival would fail.
  pool.push(a.channel, Connection::kExpireClosed);
  pool.push(b.channel, Now() + 60);
  pool.push(c.channel, Now() - 10);
  EXPECT_EQ(pool.pop(route, ProxyInfo(), TunnelInfo(), 1).channel, c.channel) << "past its deadline first";
  EXPECT_EQ(pool.pop(route, ProxyInfo(), TunnelInfo(), 1).channel, b.channel) << "then alive for a minute";
  EXPECT_EQ(pool.pop(route, ProxyInfo(), TunnelInfo(), 1).channel, a.channel) << "closed only when nothing else";
  for (Channel* ch : {a.channel, b.channel, c.channel}) pool.push(ch, Connection::kExpireClosed);
}

TEST(ChannelPoolTest, SlotMadeUnderAnOlderCounterGetsANewChannelOfTheNewRoutesClass) {
  // With one slot, every pop below gets that same slot, so a changed channel class can only come
  // from refitting it to the new route.
  Connection::ChannelPool pool(1);
  Slot old_slot = pool.pop(Route(AutoConnectResult::METHOD_DIRECT_LAN), ProxyInfo(), TunnelInfo(), 3);
  EXPECT_EQ(old_slot.change_id, 3u);
  // Returned with a minute to live, so the kExpireClosed seen after the next pop means the channel
  // was replaced, not that it had run out.
  pool.push(old_slot.channel, Now() + 60);

  struct Case {
    const char* name;
    AutoConnectResult::ConnectMethod mode;
    bool proxy, tunnel;
  };
  const Case kCases[] = {
      {"plain", AutoConnectResult::METHOD_DIRECT_WAN, false, false},
      {"through a proxy", AutoConnectResult::METHOD_PROXY_LAN, true, false},
      {"through a tunnel", AutoConnectResult::METHOD_TUNNEL_WAN, false, true},
      {"through a proxy and a tunnel", AutoConnectResult::METHOD_PROXY_TUNNEL_WAN, true, true},
  };
  ProxyInfo proxy;
  proxy.proxy_ip = "127.0.0.1";
  proxy.proxy_port = 3128;
  TunnelInfo tunnel;
  tunnel.tunnel_ip = "127.0.0.1";
  tunnel.tunnel_port = 443;
  // One above the 3 the slot was made under. The loop uses 4, 5, 6 and 7, so each pass finds the
  // slot one counter behind and refits it; afterwards counter is 8 and counter - 1 is the 7 of the
  // last refit.
  uint32_t counter = 4;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ConnectionInfo route = Route(c.mode, "127.0.0.2");
    Slot slot = pool.pop(route, proxy, tunnel, counter);
    ASSERT_NE(slot.channel, nullptr);
    EXPECT_EQ(slot.change_id, counter);
    EXPECT_EQ(slot.expire, Connection::kExpireClosed) << "made, not opened";
    EXPECT_EQ(slot.conn_info.server_ip, ustring("127.0.0.2"));
    // typeid on the dereferenced pointer gives the exact dynamic class, so a derived channel does
    // not pass as a plain Channel. It throws on a null pointer, which the assertion above rules
    // out.
    const std::type_info& kind = typeid(*slot.channel);
    EXPECT_EQ(kind == typeid(ProxyTunnelChannel), c.proxy && c.tunnel);
    EXPECT_EQ(kind == typeid(ProxyChannel), c.proxy && !c.tunnel);
    EXPECT_EQ(kind == typeid(TunnelChannel), !c.proxy && c.tunnel);
    EXPECT_EQ(kind == typeid(Channel), !c.proxy && !c.tunnel);
    pool.push(slot.channel, Now() + 60);
    ++counter;
  }
  // The same counter keeps the channel it was made with.
  Slot same = pool.pop(Route(AutoConnectResult::METHOD_DIRECT_LAN), ProxyInfo(), TunnelInfo(), counter - 1);
  EXPECT_EQ(same.conn_info.server_ip, ustring("127.0.0.2"));
  pool.push(same.channel, Connection::kExpireClosed);
}

TEST(ChannelPoolTest, ReopenNeedsAChannelAndAKnownRoute) {
  Slot empty;
  // The two failures have different codes: ERR_SYS when the slot has no channel at all, ERR_IO
  // further down when it has one but its route names no way to connect.
  EXPECT_EQ(empty.reopenChannel(), ERR_SYS);
  EXPECT_TRUE(empty.getChannel().IsClosed()) << "a slot without a channel reports the placeholder";
  EXPECT_EQ(empty.getChannel().Write("x", 1), ERR_IO);

  Connection::ChannelPool pool(1);
  // pop makes a channel even for a default route; the missing connect method shows only when the
  // channel is to be reopened.
  Slot unknown = pool.pop(ConnectionInfo(), ProxyInfo(), TunnelInfo(), 0);
  ASSERT_NE(unknown.channel, nullptr);
  EXPECT_EQ(unknown.reopenChannel(), ERR_IO);
  pool.push(unknown.channel, Connection::kExpireClosed);
}

TEST(ChannelPoolTest, ResetWaitsForSlotsInUseAndServesWaitersFromNewSlots) {
  Connection::ChannelPool pool(5);
  const ConnectionInfo route = Route(AutoConnectResult::METHOD_DIRECT_LAN);
  Slot a = pool.pop(route, ProxyInfo(), TunnelInfo(), 1);
  Slot b = pool.pop(route, ProxyInfo(), TunnelInfo(), 1);
  // reset blocks until the slots in use are back, and this thread is the one that returns them, so
  // calling it here directly would never end.
  auto reset = std::async(std::launch::async, [&pool] { pool.reset(5); });
  // The waiter must come after the freeze: before it, a ready slot is hers.
  const auto deadline = std::chrono::steady_clock::now() + kCeiling;
  while (!pool.IsFrozen() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(pool.IsFrozen());
  EXPECT_EQ(reset.wait_for(kNotYet), std::future_status::timeout) << "two slots are still in use";
  auto waiter = std::async(std::launch::async, [&] { return pool.pop(route, ProxyInfo(), TunnelInfo(), 1); });
  // Only two of the five slots are taken, so it is the freeze and not a lack of slots that holds
  // this caller.
  EXPECT_EQ(waiter.wait_for(kNotYet), std::future_status::timeout) << "a frozen pool hands out nothing";
  pool.push(a.channel, Now() + 60);
  EXPECT_EQ(reset.wait_for(kNotYet), std::future_status::timeout);
  pool.push(b.channel, Now() + 60);
  ASSERT_EQ(reset.wait_for(kCeiling), std::future_status::ready);
  ASSERT_EQ(waiter.wait_for(kCeiling), std::future_status::ready);
  Slot fresh = waiter.get();
  // Both channels came back with a minute to live, so a closed slot shows that reset discarded the
  // old ones instead of passing them on.
  EXPECT_EQ(fresh.expire, Connection::kExpireClosed) << "served from a new empty slot";
  // Five new slots less the one the waiter holds.
  EXPECT_EQ(pool.ReadyCount(), 4u);
  pool.push(fresh.channel, Connection::kExpireClosed);
  EXPECT_EQ(pool.ReadyCount(), 5u);
}

TEST(ChannelPoolTest, ResetUnderLoadLosesNoSlot) {
  Connection conn{ConnectionInfo(), ProxyInfo(), TunnelInfo()};
  std::atomic<bool> stop{false};
  std::vector<std::thread> users;
  // Eight threads on three or five slots keep some of them waiting in pop while the pool is reset.
  for (int i = 0; i < 8; ++i) {
    users.emplace_back([&conn, &stop, i] {
      Connection mine = conn;
      ConnectionInfo route = Route(AutoConnectResult::METHOD_DIRECT_LAN);
      mine.setCurrentConnectionInfo(route);
      for (int n = 0; !stop.load(); ++n) {
        Slot slot = mine.pop();
        // Gives 0, 30 or 60 in turn; thread 1, for example, starts with 30, 60, 0. An interval of
        // 0 marks the slot closed, so the pool gets back both live and closed slots.
        slot.setAliveInterval(static_cast<uint32_t>((n + i) % 3) * 30);
        if (n % 4 == 0) mine.update(slot);
        mine.push(slot);
      }
    });
  }
  for (int r = 0; r < 30; ++r) {
    // Each reset needs the slots in use to come back, so the users must still be running here;
    // that is why stop is raised only after the loop.
    conn.getPool()->reset(r % 2 == 0 ? 3 : 5);
    (void)conn.getPool()->disconnectAll();
    (void)conn.isConnected();
  }
  stop = true;
  for (std::thread& t : users) t.join();
  // With all users joined nobody holds a slot, so a slot lost or doubled in any reset would show
  // as a count different from the capacity.
  EXPECT_EQ(conn.getPool()->InUseCount(), 0u);
  EXPECT_EQ(conn.getPool()->ReadyCount(), conn.getPool()->Capacity());
}

TEST(ChannelPoolTest, DisconnectAllDropsIdleChannelsOnly) {
  Connection::ChannelPool pool(5);
  const ConnectionInfo route = Route(AutoConnectResult::METHOD_DIRECT_LAN);
  std::vector<Slot> slots;
  for (int i = 0; i < 5; ++i) slots.push_back(pool.pop(route, ProxyInfo(), TunnelInfo(), 1));
  // Slots 0 and 1 stay in use; 2, 3 and 4 go back alive and are the ones disconnectAll may drop.
  for (int i = 2; i < 5; ++i) pool.push(slots[i].channel, Now() + 60);
  ASSERT_TRUE(pool.isConnected());
  EXPECT_EQ(pool.disconnectAll(), 0);
  EXPECT_EQ(pool.ReadyCount(), 3u);
  EXPECT_EQ(pool.InUseCount(), 2u);
  EXPECT_FALSE(pool.isConnected2()) << "the ready slots are empty now, the in-use ones closed";
  // The slots in use come back with their channels as usual.
  pool.push(slots[0].channel, Now() + 60);
  pool.push(slots[1].channel, Now() + 60);
  EXPECT_EQ(pool.ReadyCount(), 5u);
  EXPECT_TRUE(pool.isConnected());
}

TEST(ChannelPoolTest, PushOfAChannelNotInUseChangesNothing) {
  Connection::ChannelPool pool(2);
  Channel stranger(81920);
  // A channel the pool did not hand out, and a null one, are ignored: the counts stay at 2 and 0,
  // and the deadline of a minute makes no slot count as connected.
  pool.push(&stranger, Now() + 60);
  pool.push(nullptr, Now() + 60);
  EXPECT_EQ(pool.ReadyCount(), 2u);
  EXPECT_EQ(pool.InUseCount(), 0u);
  EXPECT_FALSE(pool.isConnected2());
}

TEST(ChannelPoolTest, ExpiryStatesAndConnectedAnswers) {
  Slot slot;
  // The value set here, read as a time, is one year after the epoch. isExpired compares with the
  // clock and says yes; isExpired2 says yes only once the slot is marked closed, as by an interval
  // of 0 or setExpired.
  slot.setConnected();
  EXPECT_TRUE(slot.isExpired()) << "a handshaken channel has no deadline yet";
  EXPECT_FALSE(slot.isExpired2());
  slot.setAliveInterval(30);
  EXPECT_FALSE(slot.isExpired());
  slot.setAliveInterval(0);
  EXPECT_TRUE(slot.isExpired2());
  slot.setConnected();
  slot.setExpired();
  EXPECT_TRUE(slot.isExpired2());

  Connection::ChannelPool pool(2);
  Slot in_use = pool.pop(Route(AutoConnectResult::METHOD_DIRECT_LAN), ProxyInfo(), TunnelInfo(), 0);
  in_use.setConnected();
  // Passes the new state to the pool while the slot stays in use, so the connected answers below
  // take account of a channel that was not pushed back.
  EXPECT_EQ(pool.update(in_use.channel, in_use.expire), 0);
  EXPECT_TRUE(pool.isConnected2());
  EXPECT_FALSE(pool.isConnected()) << "31536000 lies in the past";
  pool.push(in_use.channel, Connection::kExpireClosed);

  // A default Connection has no pool: its questions answer no, pop yields a slot without a channel
  // instead of waiting, and push accepts that slot.
  Connection none;
  EXPECT_FALSE(none.isConnected());
  EXPECT_FALSE(none.isConnected2());
  Slot from_none = none.pop();
  EXPECT_EQ(from_none.channel, nullptr);
  none.push(from_none);  // nothing to give back, nothing happens
}

TEST(ChannelPoolTest, ClearDropsTheHandlesShareOfThePool) {
  Connection conn(Route(AutoConnectResult::METHOD_DIRECT_LAN), ProxyInfo(), TunnelInfo());
  Connection copy = conn;
  ASSERT_EQ(copy.getPool(), conn.getPool());
  ASSERT_EQ(copy.getFindConnectionInfo(), conn.getFindConnectionInfo());
  copy.clear();
  EXPECT_EQ(copy.getPool(), nullptr);
  EXPECT_NE(copy.getFindConnectionInfo(), nullptr) << "the route-search state stays";
  EXPECT_EQ(copy.getConnectionInfo().c_mode, AutoConnectResult::METHOD_UNKNOWN);
  EXPECT_NE(conn.getPool(), nullptr);
}

TEST(FindConnectionGateTest, SearchesAreRareAndBackOffAfterRelayFailures) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // One row sets the gate's state by age in seconds and names the answer wanted: whether a search
  // may run, whether it may ask the relay service, and whether the cached reply stands in for it.
  struct Case {
    const char* name;
    int64_t last_search_ago;
    int64_t last_relay_query_ago;
    uint32_t failures;
    bool cache_valid;
    bool want_allowed, want_relay, want_cache;
  };
  // After 3 failures the relay wait lies above 100 s and at most 125 s; with the count saturated
  // it is 300 s, so 299 holds the relay back and 301 does not. Until then a search is still
  // allowed, only without the relay. A valid cache is used only while the relay is held back,
  // hence not at 125 s.
  const Case kCases[] = {
      {"3 s after the last search", 3, 3, 0, false, false, false, false},
      {"never searched", now, now, 0, false, true, true, false},
      {"3 failures, 100 s ago, no cache", 100, 100, 3, false, true, false, false},
      {"3 failures, 100 s ago, cached reply", 100, 100, 3, true, true, false, true},
      {"3 failures, 125 s ago", 125, 125, 3, true, true, true, false},
      {"saturated failures, 299 s ago", 299, 299, 0xFFFFFFFFu, false, true, false, false},
      {"saturated failures, 301 s ago", 301, 301, 0xFFFFFFFFu, false, true, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Connection::FindConnectionInfo info;
    info.lastTimePerformedFindConnection = now - c.last_search_ago;
    info.lastTimeQueryWithFernlinkServer = now - c.last_relay_query_ago;
    info.timesTriedWithFernlinkServerButFailed = c.failures;
    info.isCachedResponseValid = c.cache_valid;
    // Filled in every row, so isCachedResponseValid alone decides whether the reply may be used.
    info.cachedResponse.server_info["server"]["serverID"] = "cached";
    bool relay = false, use_cache = false;
    ConnectionFinder::CachedFernlinkServerResponse cache;
    EXPECT_EQ(info.CanPerformFindConnection(relay, use_cache, cache), c.want_allowed);
    // After a refusal the two flags and the cache have no expected values, so they are not looked
    // at.
    if (!c.want_allowed) continue;
    EXPECT_EQ(relay, c.want_relay);
    EXPECT_EQ(use_cache, c.want_cache);
    if (c.want_cache) {
      EXPECT_EQ(cache.server_info["server"]["serverID"].asString(), "cached");
    }
  }
}

TEST(FindConnectionGateTest, ResultsCountRelayFailuresAndKeepTheCache) {
  Connection::FindConnectionInfo info;
  // One below the maximum: the first failure reaches 0xFFFFFFFF and a second plain increment would
  // wrap to 0, which would end the back-off.
  info.timesTriedWithFernlinkServerButFailed = 0xFFFFFFFEu;
  info.ReportFindConnectionResult(false, true, nullptr);
  info.ReportFindConnectionResult(false, true, nullptr);
  EXPECT_EQ(info.timesTriedWithFernlinkServerButFailed, 0xFFFFFFFFu) << "saturates";
  EXPECT_EQ(Connection::FindConnectionInfo::BackOffSeconds(0xFFFFFFFFu), 300u);
  info.ReportFindConnectionResult(false, false, nullptr);
  EXPECT_EQ(info.timesTriedWithFernlinkServerButFailed, 0xFFFFFFFFu) << "a failure without the relay service";
  ConnectionFinder::CachedFernlinkServerResponse reply;
  reply.server_info["x"] = 1;
  // A success clears the failure count even when the relay took no part, and the reply passed
  // along becomes the valid cache.
  info.ReportFindConnectionResult(true, false, &reply);
  EXPECT_EQ(info.timesTriedWithFernlinkServerButFailed, 0u);
  EXPECT_TRUE(info.isCachedResponseValid);
  info.ReportFindConnectionResult(true, true, nullptr);
  EXPECT_TRUE(info.isCachedResponseValid) << "a cache once valid stays valid";
  // Allows for the clock moving on by a second between the report and this check.
  EXPECT_GE(info.lastTimePerformedFindConnection, static_cast<int64_t>(std::time(nullptr)) - 1);

  // The swap stores the caller's value and hands back the previous one. Getting false back means
  // this caller may search; getting true means another search is running. The one who searched
  // must clear the flag afterwards, or later callers would keep seeing true.
  bool finding = true;
  info.SwapFindingConnection(finding);
  EXPECT_FALSE(finding);
  finding = true;
  info.SwapFindingConnection(finding);
  EXPECT_TRUE(finding) << "the second searcher sees the first one's flag";
  info.SetFindingConnection(false);
}

}  // namespace
