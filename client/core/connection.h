// Connection: the engine's handle on one configured server. A handle holds
// what the user configured (address, account, proxy, relay tunnel), the
// route in use right now, a change counter, and two pieces of state that
// every copy of the handle shares:
//   ChannelPool         at most five open channels to the server;
//   FindConnectionInfo  the bookkeeping that keeps route searches rare and
//                       one at a time.
// Handles are copied freely (the connection manager keeps one per id and
// hands out copies); a copy is a snapshot of the records and the counter,
// but all copies draw their channels from the same pool.
//
// A ChannelStat is one slot of the pool: a channel (or none), the route it
// was made for, its expiry and the change counter it was made under. The
// protocol client takes a slot with pop, opens the channel when the slot is
// not alive, makes its request, sets the slot's expiry from the reply and
// gives it back with push. A slot without a channel reports the process-wide
// BadChannel, on which every transfer fails with ERR_IO.
//
// Threading: the pool and the route-search state lock themselves; a
// Connection handle is not shared between threads (each thread works on its
// own copy). Every slot taken must be given back with push exactly once, on
// every path, and before its holder calls the connection manager: a reload
// resets the pool, which waits for every slot in use while the manager's
// lock is held. Log lines go to "connection_debug".
#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <list>
#include <mutex>
#include <queue>
#include <vector>

#include "lib/channel/channel.h"
#include "lib/conn-finder.h"
#include "lib/connection-info.h"
#include "lib/shared_pointer.h"

// The placeholder channel of a slot without a channel: every transfer fails
// with ERR_IO (ERR_SYS for the TLS conversion) and logs at CRIT "bad
// function in use"; IsClosed answers true. One instance serves the process.
class BadChannel : public Channel {
 public:
  BadChannel();
  ~BadChannel() override;

  // The process-wide instance, made on first use, destroyed at exit.
  static BadChannel& Instance();

  [[nodiscard]] int Open(const ustring& path) override;
  [[nodiscard]] int Open(socket_type socket, bool nonblock) override;
  [[nodiscard]] int Open(const char* ip, int port) override;
  void Close() override {}
  void SetTimeout(uint32_t) override {}
  void SetFlag(int*) override {}
  [[nodiscard]] int ConvertToSSLChannel(bool is_server) override;
  [[nodiscard]] int ReadByte(uint8_t* value) override;
  [[nodiscard]] int ReadInt16(uint16_t* value) override;
  [[nodiscard]] int ReadInt32(uint32_t* value) override;
  [[nodiscard]] int ReadInt64(uint64_t* value) override;
  [[nodiscard]] int WriteByte(uint8_t value) override;
  [[nodiscard]] int WriteInt16(uint16_t value) override;
  [[nodiscard]] int WriteInt32(uint32_t value) override;
  [[nodiscard]] int WriteInt64(uint64_t value) override;
  [[nodiscard]] int Read(void* buffer, size_t length) override;
  [[nodiscard]] int Read(void* buffer, size_t length, size_t* count) override;
  [[nodiscard]] int Write(const void* buffer, size_t length) override;
  void ClearRead() override {}
  void ClearWrite() override {}
  [[nodiscard]] int FlushWrite(int want) override;
  bool IsClosed() override;
};

class ConnectionManager;

class Connection {
 public:
  // `expire` of a slot without an open channel.
  static constexpr uint32_t kExpireClosed = 0xFFFFFFFFu;
  // `expire` of a channel opened and handshaken, before the server said how
  // long it keeps it (a fixed value, not added to the current time).
  static constexpr uint32_t kExpireConnected = 31536000u;
  // Slots of a new connection's pool.
  static constexpr unsigned kPoolCapacity = 5;

  // One slot of the pool, a plain value. Copying or destroying it never
  // touches the channel, which the pool owns.
  struct ChannelStat {
    ConnectionInfo conn_info;     // the route the channel was made for
    ProxyInfo proxy_info;         // the proxy it was made with
    TunnelInfo tunnel_info;       // the relay tunnel it was made with
    uint32_t expire = kExpireClosed;  // reuse until (seconds since 1970)
    Channel* channel = nullptr;   // owned by the pool; null: none
    uint32_t change_id = 0;       // the connection's counter when made

    // Heap order: the smaller `expire` (unsigned) is handed out first.
    bool operator<(const ChannelStat& other) const { return expire > other.expire; }

    // The slot's channel, or the BadChannel when it has none.
    Channel& getChannel() const;
    // Closes the channel and opens it again to the slot's route: -3 without
    // a channel; -2 when no route is known (METHOD_UNKNOWN, after closing);
    // else the channel's Open result.
    [[nodiscard]] int reopenChannel();
    // Closed: expire kExpireClosed, the channel (if any) closed, not deleted.
    void setExpired();
    // Opened and handshaken: expire kExpireConnected.
    void setConnected();
    // `alive` > 0: reusable for that many seconds from now; 0: closed.
    void setAliveInterval(uint32_t alive);
    // Closed, or past its deadline (kExpireConnected counts as past).
    bool isExpired() const;
    // Closed only.
    bool isExpired2() const;
  };

  // The slots of one connection, shared by every copy of its handle.
  // Invariant outside a reset: every slot is ready or in use, and the two
  // counts add up to the capacity. In-use entries are found by their
  // channel pointer. All operations take `lock`; none blocks on I/O.
  class ChannelPool {
   public:
    explicit ChannelPool(unsigned capacity);
    // Waits for every slot in use to come back, then deletes every channel.
    ~ChannelPool();
    ChannelPool(const ChannelPool&) = delete;
    ChannelPool& operator=(const ChannelPool&) = delete;

    // A ready slot fitted to the route: its own channel when it was made
    // under `changeId`, else a new unopened channel of the route's class.
    // Waits without time-out while the pool is frozen or no slot is ready.
    ChannelStat pop(const ConnectionInfo& conn, const ProxyInfo& proxy, const TunnelInfo& tunnel,
                    uint32_t changeId);
    // Gives back the in-use slot that holds `channel`, with `expire`. A
    // channel not in use is ignored.
    void push(Channel* channel, uint32_t expire);
    // Sets the expiry of the in-use entry holding `channel`. Always 0.
    [[nodiscard]] int update(Channel* channel, uint32_t expire);
    // Waits until every slot in use is back (handing none out meanwhile),
    // deletes every channel and refills the pool with `capacity` empty slots.
    void reset(unsigned capacity);
    // Deletes the channels of the ready slots now; slots in use keep
    // theirs. Always 0.
    [[nodiscard]] int disconnectAll();
    // The top ready slot, or else any in-use entry, is open and within its
    // deadline (isConnected) / open at all (isConnected2).
    bool isConnected();
    bool isConnected2();

    // Counts for the status report and tests.
    size_t ReadyCount();
    size_t InUseCount();
    unsigned Capacity();
    // A reset is waiting for the slots in use: pop hands out nothing.
    bool IsFrozen();

   private:
    // Closes and deletes the slot's channel and leaves it closed.
    static void DropChannel(ChannelStat& slot);

    std::mutex lock;
    std::condition_variable return_signal;  // a slot came back, or a reset ended
    std::condition_variable freeze_signal;  // a reset ended
    bool freeze_mode = false;               // guarded by lock
    unsigned total_size = 0;                // guarded by lock
    std::priority_queue<ChannelStat> ready_q;  // guarded by lock
    std::list<ChannelStat> in_use_q;        // guarded by lock; in the order taken
  };

  // Route-search bookkeeping shared by every copy of one handle. A
  // non-forced search runs only when CanPerformFindConnection allows it and
  // no other non-forced search runs (findingConnection, test-and-set).
  class FindConnectionInfo {
   public:
    // Decides whether a non-forced search may start now and whether it
    // asks the relay service or uses the cached reply. Changes nothing.
    bool CanPerformFindConnection(bool& useFernlinkServer, bool& useCache,
                                  ConnectionFinder::CachedFernlinkServerResponse& cache);
    // Records the end of a search; `cache` (may be null) replaces the
    // cached relay-service reply.
    void ReportFindConnectionResult(bool isSuccess, bool withFernlinkServer,
                                    const ConnectionFinder::CachedFernlinkServerResponse* cache);
    // Exchanges / sets the flag, under lockFindingConnection.
    void SwapFindingConnection(bool& findingConnection);
    void SetFindingConnection(bool isFindingConnection);

    // Back-off before the relay service is asked again after `failures`
    // consecutive failed searches that asked it (seconds).
    static uint64_t BackOffSeconds(uint32_t failures);

    // Guards the counters, times and cache below: a forced search may end
    // while a non-forced one of the same connection runs.
    std::mutex lockState;
    uint32_t timesTriedWithFernlinkServerButFailed = 0;  // saturates at 0xFFFFFFFF
    int64_t lastTimePerformedFindConnection = 0;          // seconds since 1970
    int64_t lastTimeQueryWithFernlinkServer = 0;          // seconds since 1970
    bool isCachedResponseValid = false;
    ConnectionFinder::CachedFernlinkServerResponse cachedResponse;

   private:
    std::mutex lockFindingConnection;  // guards findingConnection only
    bool findingConnection = false;
  };

  // A new pool of kPoolCapacity slots, a new route-search state, the
  // configured records from the arguments, the current route empty.
  Connection(const ConnectionInfo& conn, const ProxyInfo& proxy, const TunnelInfo& tunnel);
  // No pool and no route-search state.
  Connection();
  // Copies share the pool and the route-search state and copy the records.
  Connection(const Connection&) = default;
  Connection& operator=(const Connection&) = default;
  ~Connection() = default;

  // Drops this handle's share of the pool, empties the configured records
  // and sets the counter to 0; the route-search state and current route stay.
  void clear();

  // A slot for the route in use; without a pool an empty slot (BadChannel).
  ChannelStat pop();
  // Gives back / refreshes the slot through the pool; nothing without a
  // pool or a channel.
  void push(const ChannelStat& slot);
  void update(const ChannelStat& slot);
  // The pool's answers; false without a pool (isConnected2 then logs
  // "no connection pool!" at ERROR).
  bool isConnected() const;
  bool isConnected2() const;

  const ConnectionInfo& getConnectionInfo() const { return conn_info; }
  const ProxyInfo& getProxyInfo() const { return proxy_info; }
  const TunnelInfo& getTunnelInfo() const { return tunnel_info; }
  const ConnectionInfo& getCurrentConnectionInfo() const { return current_conn_info; }
  const ProxyInfo& getCurrentProxyInfo() const { return current_proxy_info; }
  const TunnelInfo& getCurrentTunnelInfo() const { return current_tunnel_info; }
  uint32_t getChangeId() const { return change_id; }
  // The shared route-search state; null in a default handle.
  FindConnectionInfo* getFindConnectionInfo() const { return find_conn_info.get(); }
  // The shared pool; null in a default handle or after clear().
  ChannelPool* getPool() const { return pool.get(); }

  // Copy a record into this handle only; the stored connection changes
  // through the connection manager.
  void setCurrentConnectionInfo(const ConnectionInfo& info) { current_conn_info = info; }
  void setCurrentProxyInfo(const ProxyInfo& info) { current_proxy_info = info; }
  void setCurrentTunnelInfo(const TunnelInfo& info) { current_tunnel_info = info; }

 private:
  friend class ConnectionManager;

  shared_pointer<ChannelPool> pool;
  shared_pointer<FindConnectionInfo> find_conn_info;
  ConnectionInfo conn_info;
  ProxyInfo proxy_info;
  TunnelInfo tunnel_info;
  ConnectionInfo current_conn_info;
  ProxyInfo current_proxy_info;
  TunnelInfo current_tunnel_info;
  uint32_t change_id = 0;
};
