// The table of connections, its change counter, and route finding against
// the stand-in NAS (the plain test of a configured address and the gate of
// non-forced searches).
#include "client/core/connection-manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "client/core/testing/standin-fixture.h"
#include "lib/fernlink.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

using enginetest::StandinTest;

ConnectionInfo Record(uint64_t id) {
  ConnectionInfo info;
  info.conn_id = id;
  info.server_name = "nas.example";
  return info;
}

TEST(ConnectionManagerTableTest, AddGetRemoveAndList) {
  ConnectionManager manager;
  EXPECT_EQ(manager.add(Record(7), ProxyInfo(), TunnelInfo()), 0);
  EXPECT_EQ(manager.add(Record(7), ProxyInfo(), TunnelInfo()), -1) << "one connection per id";
  EXPECT_EQ(manager.add(Record(3), ProxyInfo(), TunnelInfo()), 0);

  Connection untouched(Record(99), ProxyInfo(), TunnelInfo());
  EXPECT_EQ(manager.get(42, untouched), -1);
  EXPECT_EQ(untouched.getConnectionInfo().conn_id, 99u) << "the out-handle is left alone";

  Connection a, b;
  ASSERT_EQ(manager.get(7, a), 0);
  ASSERT_EQ(manager.get(7, b), 0);
  EXPECT_EQ(a.getPool(), b.getPool()) << "copies share one pool";

  std::vector<Connection> all;
  ASSERT_EQ(manager.get(all), 0);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].getConnectionInfo().conn_id, 3u);
  EXPECT_EQ(all[1].getConnectionInfo().conn_id, 7u);

  manager.remove(7);
  manager.remove(7);
  EXPECT_EQ(manager.get(7, a), -1);
  EXPECT_NE(a.getPool(), nullptr) << "the pool lives on in the copies";
  manager.clear();
  ASSERT_EQ(manager.get(all), 0);
  EXPECT_TRUE(all.empty());
}

TEST(ConnectionManagerTableTest, StaleChangeCountersAreRefused) {
  ConnectionManager manager;
  ASSERT_EQ(manager.add(Record(1), ProxyInfo(), TunnelInfo()), 0);
  ConnectionInfo route = Record(1);
  route.c_mode = AutoConnectResult::METHOD_DIRECT_LAN;
  route.server_ip = "127.0.0.1";
  ASSERT_EQ(manager.updateCurrentConnectionInfo(1, route, ProxyInfo(), TunnelInfo(), 0u), 0);
  EXPECT_EQ(manager.updateCurrentConnectionInfo(1, Record(1), ProxyInfo(), TunnelInfo(), 0u), -1) << "stale";
  EXPECT_EQ(manager.updateCurrentConnectionInfo(2, route, ProxyInfo(), TunnelInfo()), -1) << "absent";
  Connection conn;
  ASSERT_EQ(manager.get(1, conn), 0);
  EXPECT_EQ(conn.getChangeId(), 1u);
  EXPECT_EQ(conn.getCurrentConnectionInfo().server_ip, ustring("127.0.0.1"));

  ConnectionInfo changed = Record(1);
  changed.server_name = "other.example";
  EXPECT_EQ(manager.reload(changed, ProxyInfo(), TunnelInfo(), 0u), -1) << "one below the stored counter";
  EXPECT_EQ(manager.reload(changed, ProxyInfo(), TunnelInfo(), 1u), 0);
  EXPECT_EQ(manager.reload(changed, ProxyInfo(), TunnelInfo()), 0);
  ASSERT_EQ(manager.get(1, conn), 0);
  EXPECT_EQ(conn.getChangeId(), 3u);
  EXPECT_EQ(conn.getConnectionInfo().server_name, ustring("other.example"));
  EXPECT_EQ(conn.getCurrentConnectionInfo().c_mode, AutoConnectResult::METHOD_UNKNOWN) << "found again next time";
}

TEST(ConnectionManagerTableTest, ReloadWaitsForSlotsInUse) {
  ConnectionManager manager;
  ASSERT_EQ(manager.add(Record(1), ProxyInfo(), TunnelInfo()), 0);
  Connection holder;
  ASSERT_EQ(manager.get(1, holder), 0);
  Connection::ChannelStat slot = holder.pop();
  auto reload = std::async(std::launch::async, [&] { return manager.reload(Record(1), ProxyInfo(), TunnelInfo()); });
  EXPECT_EQ(reload.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  holder.push(slot);
  ASSERT_EQ(reload.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(reload.get(), 0);
  EXPECT_EQ(holder.getPool()->ReadyCount(), Connection::kPoolCapacity);
  EXPECT_FALSE(holder.isConnected2()) << "only empty slots after a reload";
}

class ConnectionManagerTest : public StandinTest {};

TEST_F(ConnectionManagerTest, TestOfTheConfiguredAddressKeepsItsMethodAndReadsTheServer) {
  Faults("database_id=db-under-test\nprotocol_version=71\nbuild=4300\n");
  ConnectionInfo info = DirectConnection(1);
  ConnectionManager& manager = ConnectionManager::getInstance();
  ASSERT_EQ(manager.add(info, ProxyInfo(), TunnelInfo()), 0);
  Connection conn;
  ASSERT_EQ(manager.get(1, conn), 0);
  ConnectionInfo found;
  ProxyInfo proxy;
  TunnelInfo tunnel;
  ASSERT_EQ(manager.findConnection(conn, found, proxy, tunnel, nullptr, false), 0);
  EXPECT_EQ(found.c_mode, AutoConnectResult::METHOD_DIRECT_LAN);
  EXPECT_EQ(found.bh_id, ustring("db-under-test"));
  EXPECT_EQ(found.protocol_version, 71);
  EXPECT_EQ(found.version_info.build_number, 4300);
  Connection stored;
  ASSERT_EQ(manager.get(1, stored), 0);
  EXPECT_EQ(stored.getCurrentConnectionInfo(), found);
  EXPECT_EQ(stored.getChangeId(), conn.getChangeId() + 1);
}

TEST_F(ConnectionManagerTest, FailedServerQueryStoresNothing) {
  Faults("error.query_server_info=0x7000\n");
  ConnectionManager& manager = ConnectionManager::getInstance();
  ASSERT_EQ(manager.add(DirectConnection(1), ProxyInfo(), TunnelInfo()), 0);
  Connection conn;
  ASSERT_EQ(manager.get(1, conn), 0);
  ConnectionInfo found;
  found.server_ip = "untouched";
  ProxyInfo proxy;
  TunnelInfo tunnel;
  EXPECT_EQ(manager.findConnection(conn, found, proxy, tunnel, nullptr, false), ERR_IO);
  EXPECT_EQ(found.server_ip, ustring("untouched"));
  Connection stored;
  ASSERT_EQ(manager.get(1, stored), 0);
  EXPECT_EQ(stored.getCurrentConnectionInfo().c_mode, AutoConnectResult::METHOD_UNKNOWN);
}

TEST_F(ConnectionManagerTest, RouteFoundWhileAReloadRaisedTheCounterIsNotStored) {
  ConnectionManager& manager = ConnectionManager::getInstance();
  ConnectionInfo info = DirectConnection(1);
  ASSERT_EQ(manager.add(info, ProxyInfo(), TunnelInfo()), 0);
  Connection older;
  ASSERT_EQ(manager.get(1, older), 0);
  ASSERT_EQ(manager.reload(info, ProxyInfo(), TunnelInfo()), 0);
  ConnectionInfo found;
  ProxyInfo proxy;
  TunnelInfo tunnel;
  EXPECT_EQ(manager.findConnection(older, found, proxy, tunnel, nullptr, false), 0);
  EXPECT_EQ(found.server_ip, ustring("127.0.0.1"));
  Connection stored;
  ASSERT_EQ(manager.get(1, stored), 0);
  EXPECT_EQ(stored.getCurrentConnectionInfo().c_mode, AutoConnectResult::METHOD_UNKNOWN);
}

TEST_F(ConnectionManagerTest, NonForcedSearchesAreGated) {
  // Should a stage ask the relay service, it asks on loopback.
  FernlinkSettings relay = Fernlink::GetSettings();
  relay.default_endpoint = relay.global_endpoint = "127.0.0.1:9";
  Fernlink::SetSettings(relay);
  ConnectionManager& manager = ConnectionManager::getInstance();
  ConnectionInfo info = DirectConnection(1);
  info.find_connection = true;
  info.server_name = "127.0.0.1:" + std::to_string(server_->port());
  ASSERT_EQ(manager.add(info, ProxyInfo(), TunnelInfo()), 0);
  Connection conn;
  ASSERT_EQ(manager.get(1, conn), 0);
  Connection::FindConnectionInfo* state = conn.getFindConnectionInfo();
  ConnectionInfo found;
  ProxyInfo proxy;
  TunnelInfo tunnel;

  // Another thread's search runs: the flag stays that thread's.
  state->SetFindingConnection(true);
  EXPECT_EQ(manager.findConnectionInternal(conn, found, proxy, tunnel, false, nullptr), ERR_IO);
  bool flag = false;
  state->SwapFindingConnection(flag);
  EXPECT_TRUE(flag);

  // A search 3 seconds ago: refused, and the flag is cleared again.
  {
    std::lock_guard<std::mutex> guard(state->lockState);
    state->lastTimePerformedFindConnection = static_cast<int64_t>(std::time(nullptr)) - 3;
  }
  EXPECT_EQ(manager.findConnectionInternal(conn, found, proxy, tunnel, false, nullptr), ERR_IO);
  flag = true;
  state->SwapFindingConnection(flag);
  EXPECT_FALSE(flag);
  state->SetFindingConnection(false);

  // A forced search passes the gate; the address is tested as typed.
  ASSERT_EQ(manager.findConnection(conn, found, proxy, tunnel, nullptr, true), 0);
  EXPECT_EQ(found.server_ip, ustring("127.0.0.1"));
  EXPECT_EQ(found.server_port, server_->port());
  EXPECT_EQ(found.bh_id, ustring(server_->storage().database_id()));
  EXPECT_EQ(found.version_info.build_number, 4421);
}

}  // namespace
