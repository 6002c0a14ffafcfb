#include "client/core/connection.h"

#include <algorithm>

#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/proto-client.h"

namespace {

constexpr const char* kLog = "connection_debug";
constexpr size_t kChannelCapacity = 81920;
// At most one non-forced search starts per this many seconds.
constexpr int64_t kMinSecondsBetweenSearches = 5;

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

int BadFunction(int line) {
  Logger::LogMsg(Logger::L_CRIT, kLog, "[CRIT] connection(%d): bad function in use\n", line);
  return ERR_IO;
}

// A new, unopened channel of the class the route's connect method asks for.
// The channel factory looks at the records' own flags, so the method's
// flags decide them here.
std::unique_ptr<Channel> ChannelForRoute(const ConnectionInfo& conn, const ProxyInfo& proxy,
                                         const TunnelInfo& tunnel) {
  ProxyInfo route_proxy;
  TunnelInfo route_tunnel;
  if (AutoConnectResult::IsProxyConnect(conn.c_mode)) {
    route_proxy = proxy;
    route_proxy.use_proxy = true;
  }
  if (AutoConnectResult::IsTunnelConnect(conn.c_mode)) {
    route_tunnel = tunnel;
    route_tunnel.use_tunnel = true;
  }
  return CreateChannelByConnectionType(route_proxy, route_tunnel, conn.use_ssl);
}

}  // namespace

// --- BadChannel ---

BadChannel::BadChannel() : Channel(kChannelCapacity) {}
BadChannel::~BadChannel() = default;

BadChannel& BadChannel::Instance() {
  static BadChannel instance;
  return instance;
}

int BadChannel::Open(const ustring&) { return BadFunction(__LINE__); }
int BadChannel::Open(socket_type, bool) { return BadFunction(__LINE__); }
int BadChannel::Open(const char*, int) { return BadFunction(__LINE__); }
int BadChannel::ConvertToSSLChannel(bool) {
  (void)BadFunction(__LINE__);
  return ERR_SYS;
}
int BadChannel::ReadByte(uint8_t*) { return BadFunction(__LINE__); }
int BadChannel::ReadInt16(uint16_t*) { return BadFunction(__LINE__); }
int BadChannel::ReadInt32(uint32_t*) { return BadFunction(__LINE__); }
int BadChannel::ReadInt64(uint64_t*) { return BadFunction(__LINE__); }
int BadChannel::WriteByte(uint8_t) { return BadFunction(__LINE__); }
int BadChannel::WriteInt16(uint16_t) { return BadFunction(__LINE__); }
int BadChannel::WriteInt32(uint32_t) { return BadFunction(__LINE__); }
int BadChannel::WriteInt64(uint64_t) { return BadFunction(__LINE__); }
int BadChannel::Read(void*, size_t) { return BadFunction(__LINE__); }
int BadChannel::Read(void*, size_t, size_t*) { return BadFunction(__LINE__); }
int BadChannel::Write(const void*, size_t) { return BadFunction(__LINE__); }
int BadChannel::FlushWrite(int) { return BadFunction(__LINE__); }
bool BadChannel::IsClosed() {
  (void)BadFunction(__LINE__);
  return true;
}

// --- ChannelStat ---

Channel& Connection::ChannelStat::getChannel() const {
  return channel != nullptr ? *channel : static_cast<Channel&>(BadChannel::Instance());
}

int Connection::ChannelStat::reopenChannel() {
  if (channel == nullptr) return ERR_SYS;
  channel->Close();
  if (conn_info.c_mode == AutoConnectResult::METHOD_UNKNOWN) return ERR_IO;
  Logger::LogMsg(Logger::L_DEBUG, kLog, "[DEBUG] connection(%d): Reopen channel to server '%s' with port %d.\n",
                 __LINE__, conn_info.server_ip.c_str_utf8(), conn_info.server_port);
  const int rc = channel->Open(conn_info.server_ip.c_str_utf8(), conn_info.server_port);
  // Requests are small messages answered at once: without no-delay each
  // one waits for the peer's delayed acknowledgement.
  if (rc == 0 && channel->SetTcpNoDelay(true) != 0) {
    Logger::LogMsg(Logger::L_WARNING, kLog, "[WARNING] connection(%d): Failed to set tcp nodelay\n", __LINE__);
  }
  return rc;
}

void Connection::ChannelStat::setExpired() {
  expire = kExpireClosed;
  if (channel != nullptr) channel->Close();
}

void Connection::ChannelStat::setConnected() { expire = kExpireConnected; }

void Connection::ChannelStat::setAliveInterval(uint32_t alive) {
  if (alive > 0) {
    // Seconds since 1970 fit 32 bits unsigned until 2106.
    expire = static_cast<uint32_t>(Now() + alive);
    return;
  }
  if (channel != nullptr) channel->Close();
  expire = kExpireClosed;
}

bool Connection::ChannelStat::isExpired() const {
  return expire == kExpireClosed || Now() > static_cast<int64_t>(expire);
}

bool Connection::ChannelStat::isExpired2() const { return expire == kExpireClosed; }

// --- ChannelPool ---

Connection::ChannelPool::ChannelPool(unsigned capacity) { reset(capacity); }

Connection::ChannelPool::~ChannelPool() { reset(0); }

void Connection::ChannelPool::DropChannel(ChannelStat& slot) {
  if (slot.channel != nullptr) {
    slot.channel->Close();
    delete slot.channel;
    slot.channel = nullptr;
  }
  slot.expire = kExpireClosed;
}

Connection::ChannelStat Connection::ChannelPool::pop(const ConnectionInfo& conn, const ProxyInfo& proxy,
                                                     const TunnelInfo& tunnel, uint32_t changeId) {
  std::unique_lock<std::mutex> guard(lock);
  while (freeze_mode || ready_q.empty()) {
    if (freeze_mode) {
      freeze_signal.wait(guard);
    } else {
      return_signal.wait(guard);
    }
  }
  ChannelStat slot = ready_q.top();
  ready_q.pop();
  if (slot.channel != nullptr && slot.change_id != changeId) {
    Logger::LogMsg(Logger::L_INFO, kLog, "[INFO] connection(%d): Connection info changed, construct a new channel.\n",
                   __LINE__);
    DropChannel(slot);
  }
  if (slot.channel == nullptr) {
    slot.conn_info = conn;
    slot.proxy_info = proxy;
    slot.tunnel_info = tunnel;
    // The pool owns the channel from here; the raw pointer lives in the
    // slot records until reset, disconnectAll or a refit deletes it.
    slot.channel = ChannelForRoute(conn, proxy, tunnel).release();
    slot.change_id = changeId;
    slot.expire = kExpireClosed;
  }
  in_use_q.push_back(slot);
  return slot;
}

void Connection::ChannelPool::push(Channel* channel, uint32_t expire) {
  std::lock_guard<std::mutex> guard(lock);
  auto it = std::find_if(in_use_q.begin(), in_use_q.end(),
                         [channel](const ChannelStat& s) { return s.channel == channel; });
  if (it == in_use_q.end()) return;
  ChannelStat slot = *it;
  in_use_q.erase(it);
  slot.expire = expire;
  ready_q.push(slot);
  // Every waiter is woken: a reset waiting for the last slot must not lose
  // its wake-up to a pop that was waiting too.
  return_signal.notify_all();
}

int Connection::ChannelPool::update(Channel* channel, uint32_t expire) {
  std::lock_guard<std::mutex> guard(lock);
  for (ChannelStat& s : in_use_q) {
    if (s.channel == channel) {
      s.expire = expire;
      break;
    }
  }
  return 0;
}

void Connection::ChannelPool::reset(unsigned capacity) {
  Logger::LogMsg(Logger::L_INFO, kLog, "[INFO] connection(%d): reset channel pool with capacity %d\n", __LINE__,
                 static_cast<int>(capacity));
  std::unique_lock<std::mutex> guard(lock);
  // Two resets at once: the second waits for the first to end, so that the
  // first's wait for the slots in use is not confused by the second's.
  while (freeze_mode) freeze_signal.wait(guard);
  freeze_mode = true;
  while (ready_q.size() != total_size) return_signal.wait(guard);
  while (!ready_q.empty()) {
    ChannelStat slot = ready_q.top();
    ready_q.pop();
    DropChannel(slot);
  }
  total_size = capacity;
  for (unsigned i = 0; i < capacity; ++i) ready_q.push(ChannelStat());
  freeze_mode = false;
  return_signal.notify_all();
  freeze_signal.notify_all();
}

int Connection::ChannelPool::disconnectAll() {
  std::lock_guard<std::mutex> guard(lock);
  size_t dropped = 0;
  while (!ready_q.empty()) {
    ChannelStat slot = ready_q.top();
    ready_q.pop();
    DropChannel(slot);
    ++dropped;
  }
  for (size_t i = 0; i < dropped; ++i) ready_q.push(ChannelStat());
  return 0;
}

bool Connection::ChannelPool::isConnected() {
  std::lock_guard<std::mutex> guard(lock);
  const int64_t now = Now();
  auto alive = [now](const ChannelStat& s) {
    return s.expire != kExpireClosed && static_cast<int64_t>(s.expire) >= now;
  };
  if (!ready_q.empty() && alive(ready_q.top())) return true;
  return std::any_of(in_use_q.begin(), in_use_q.end(), alive);
}

bool Connection::ChannelPool::isConnected2() {
  std::lock_guard<std::mutex> guard(lock);
  auto open = [](const ChannelStat& s) { return s.expire != kExpireClosed; };
  if (!ready_q.empty() && open(ready_q.top())) return true;
  return std::any_of(in_use_q.begin(), in_use_q.end(), open);
}

size_t Connection::ChannelPool::ReadyCount() {
  std::lock_guard<std::mutex> guard(lock);
  return ready_q.size();
}

size_t Connection::ChannelPool::InUseCount() {
  std::lock_guard<std::mutex> guard(lock);
  return in_use_q.size();
}

bool Connection::ChannelPool::IsFrozen() {
  std::lock_guard<std::mutex> guard(lock);
  return freeze_mode;
}

unsigned Connection::ChannelPool::Capacity() {
  std::lock_guard<std::mutex> guard(lock);
  return total_size;
}

// --- FindConnectionInfo ---

uint64_t Connection::FindConnectionInfo::BackOffSeconds(uint32_t failures) {
  static constexpr uint64_t kBackOff[] = {0, 30, 60, 120, 180, 240};
  return failures < std::size(kBackOff) ? kBackOff[failures] : 300;
}

bool Connection::FindConnectionInfo::CanPerformFindConnection(
    bool& useFernlinkServer, bool& useCache, ConnectionFinder::CachedFernlinkServerResponse& cache) {
  std::lock_guard<std::mutex> guard(lockState);
  const int64_t now = Now();
  if (lastTimePerformedFindConnection + kMinSecondsBetweenSearches > now) return false;
  const int64_t interval = static_cast<int64_t>(BackOffSeconds(timesTriedWithFernlinkServerButFailed));
  Logger::LogMsg(Logger::L_DEBUG, kLog,
                 "[DEBUG] connection(%d): CanPerformFindConnection: now = '%llu', last = '%llu', interval = '%llu'\n",
                 __LINE__, static_cast<unsigned long long>(now),
                 static_cast<unsigned long long>(lastTimeQueryWithFernlinkServer),
                 static_cast<unsigned long long>(interval));
  if (lastTimeQueryWithFernlinkServer + interval < now) {
    useFernlinkServer = true;
    return true;
  }
  useFernlinkServer = false;
  if (isCachedResponseValid) {
    useCache = true;
    cache = cachedResponse;
  } else {
    useCache = false;
  }
  return true;
}

void Connection::FindConnectionInfo::ReportFindConnectionResult(
    bool isSuccess, bool withFernlinkServer, const ConnectionFinder::CachedFernlinkServerResponse* cache) {
  std::lock_guard<std::mutex> guard(lockState);
  const int64_t now = Now();
  lastTimePerformedFindConnection = now;
  if (withFernlinkServer) {
    lastTimeQueryWithFernlinkServer = now;
    if (isSuccess) {
      timesTriedWithFernlinkServerButFailed = 0;
    } else if (timesTriedWithFernlinkServerButFailed != 0xFFFFFFFFu) {
      ++timesTriedWithFernlinkServerButFailed;
    }
  } else if (isSuccess) {
    timesTriedWithFernlinkServerButFailed = 0;
  }
  if (cache != nullptr) {
    cachedResponse = *cache;
    isCachedResponseValid = true;
  }
}

void Connection::FindConnectionInfo::SwapFindingConnection(bool& value) {
  std::lock_guard<std::mutex> guard(lockFindingConnection);
  std::swap(findingConnection, value);
}

void Connection::FindConnectionInfo::SetFindingConnection(bool isFindingConnection) {
  std::lock_guard<std::mutex> guard(lockFindingConnection);
  findingConnection = isFindingConnection;
}

// --- Connection ---

Connection::Connection(const ConnectionInfo& conn, const ProxyInfo& proxy, const TunnelInfo& tunnel)
    : pool(new ChannelPool(kPoolCapacity)),
      find_conn_info(new FindConnectionInfo),
      conn_info(conn),
      proxy_info(proxy),
      tunnel_info(tunnel) {}

Connection::Connection() : pool(nullptr), find_conn_info(nullptr) {}

void Connection::clear() {
  pool = shared_pointer<ChannelPool>(nullptr);
  conn_info.clear();
  proxy_info.clear();
  tunnel_info.clear();
  change_id = 0;
}

Connection::ChannelStat Connection::pop() {
  if (!pool) return ChannelStat();
  return pool->pop(current_conn_info, current_proxy_info, current_tunnel_info, change_id);
}

void Connection::push(const ChannelStat& slot) {
  if (!pool || slot.channel == nullptr) return;
  pool->push(slot.channel, slot.expire);
}

void Connection::update(const ChannelStat& slot) {
  if (!pool || slot.channel == nullptr) return;
  (void)pool->update(slot.channel, slot.expire);
}

bool Connection::isConnected() const { return pool && pool.get()->isConnected(); }

bool Connection::isConnected2() const {
  if (!pool) {
    Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] connection(%d): no connection pool!\n", __LINE__);
    return false;
  }
  return pool.get()->isConnected2();
}
