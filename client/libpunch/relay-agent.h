// The relay's endpoints and their registry. One `UdtRelayClient` stands for
// the UDT connection to the NAS; each `TcpPeerClient` for one local TCP
// connection, one relay session with a 16-bit session id. `UdtRelayAgent`
// keeps the relay clients and finds, for a local socket, the relay that
// carries it. The relay loop (udtrelaydaemon.h) drives them all.
//
// Ownership: the agent owns its relay clients; a relay client owns its
// session endpoints; every endpoint owns its queued buffers and its socket,
// and a session endpoint takes its socket out of the loop's readiness set
// when it is deleted.
//
// Thread contract: everything here runs on the relay's thread; nothing is
// locked.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "client/libpunch/relay-header.h"

namespace platform {
class ReadinessSet;
}

namespace LibPunch {

// Event masks of the relay, in UDT's epoll values (what a socket is waited
// for: UDT_EPOLL_IN 1, UDT_EPOLL_OUT 4, UDT_EPOLL_ERR 8).
inline constexpr int kEventsReadError = 9;        // UDT_EPOLL_IN | UDT_EPOLL_ERR
inline constexpr int kEventsWriteError = 12;      // UDT_EPOLL_OUT | UDT_EPOLL_ERR
inline constexpr int kEventsReadWriteError = 13;  // all three

// One queued piece of data.
struct BinaryBuffer {
  BinaryBuffer(const char* bytes, int count, int session);
  const char* Bytes() const { return data.get() + offset; }
  // Drops the first `count` bytes, which have been sent.
  void Consume(int count) {
    offset += count;
    size -= count;
  }

  std::unique_ptr<char[]> data;  // owned copy
  int size = 0;                  // bytes not yet sent
  int sessionId = 0;             // session of a frame toward the NAS; 0 toward a local connection
  int offset = 0;                // bytes of `data` already sent
};

// Base of both endpoints: a socket, its current event mask and the queue
// of buffers waiting to be sent on it.
class Client {
 public:
  explicit Client(int sock) : sock_(sock) {}
  virtual ~Client() = default;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Waits for `mask` (kEvents...) on the socket from now on.
  virtual void SetEvent(int mask) = 0;

  int GetSockFd() const { return sock_; }
  int GetEvent() const { return event_; }
  void BufferEnqueue(std::unique_ptr<BinaryBuffer> buffer);
  // The first buffer, or null.
  BinaryBuffer* GetBuffer();
  void BufferDequeue();
  bool BufferQueueEmpty() const { return queue_.empty(); }
  // Bytes waiting in the queue.
  int64_t QueuedBytes() const { return queued_bytes_; }
  // Called when `count` bytes of the first buffer have been sent.
  void BufferConsume(int count);
  // The queued buffers, first to last.
  const std::deque<std::unique_ptr<BinaryBuffer>>& queue() const { return queue_; }

 protected:
  int sock_ = -1;
  int event_ = 0;

 private:
  std::deque<std::unique_ptr<BinaryBuffer>> queue_;
  int64_t queued_bytes_ = 0;
};

// One local TCP connection, one relay session.
class TcpPeerClient : public Client {
 public:
  // Takes ownership of `sock`, which the loop waits for in `ready` (which
  // must outlive the endpoint).
  TcpPeerClient(int sock, platform::ReadinessSet* ready, int sessionId, int serviceId);
  ~TcpPeerClient() override;
  // Watches the socket in the readiness set for reading and writing as
  // `mask` says (for neither, not at all).
  void SetEvent(int mask) override;
  int GetSessionId() const { return session_id_; }
  int GetServiceId() const { return service_id_; }
  // The NAS has ended the session while data for the local connection was
  // still queued: the connection is no longer read, and the session ends
  // once the queue has been written.
  void SetClosing() { closing_ = true; }
  bool IsClosing() const { return closing_; }

 private:
  bool closing_ = false;
  platform::ReadinessSet* ready_;
  int session_id_;
  int service_id_;
};

// Map from socket to owned client.
template <typename T>
class ClientMap {
 public:
  // Keeps `client` under `sock`, deleting a client already kept there.
  void Insert(int sock, std::unique_ptr<T> client) { map_[sock] = std::move(client); }
  // Deletes the client under `sock`; true when there was one.
  bool Remove(int sock) { return map_.erase(sock) > 0; }
  T* Find(int sock) const {
    const auto it = map_.find(sock);
    return it == map_.end() ? nullptr : it->second.get();
  }
  const std::map<int, std::unique_ptr<T>>& items() const { return map_; }
  size_t size() const { return map_.size(); }

 private:
  std::map<int, std::unique_ptr<T>> map_;
};

// The UDT connection to the NAS with its sessions.
class UdtRelayClient : public Client {
 public:
  // Takes ownership of the connected UDT socket and makes it non-blocking.
  explicit UdtRelayClient(int udtSock);
  // Sends the close-all frame, closes the socket and deletes every session
  // endpoint.
  ~UdtRelayClient() override;
  // Records what the loop waits for on the UDT socket (UdtReadiness).
  void SetEvent(int mask) override { event_ = mask; }

  // Keeps `peer` as the endpoint of its session.
  void InsertTcpPeerClient(std::unique_ptr<TcpPeerClient> peer);
  TcpPeerClient* GetTcpPeerClientBySessionId(int session) const;
  TcpPeerClient* GetTcpPeerClient(int sock) const { return peers_.Find(sock); }
  bool HasSession(int session) const { return sessions_.count(session) > 0; }
  // NextFreeSessionId's answer when every id is in use.
  static constexpr int kNoFreeSession = -1;
  // The id for a new session: the counter's value, moving on (wrapping at
  // 65536) past 0, which names the close-all frame, and past ids in use,
  // which would hand one connection's data to another. Advances `*counter`
  // past the id; kNoFreeSession when every id is in use.
  [[nodiscard]] int NextFreeSessionId(uint16_t* counter) const;

  // Flow control toward the NAS: frames of a session queued and not yet
  // sent. Reading a local connection pauses once more than
  // kMaxQueuedFrames of its frames are queued and resumes at 0.
  static constexpr int kMaxQueuedFrames = 3;
  void IncSessionBuffer(TcpPeerClient* peer);
  void DescSessionBuffer(TcpPeerClient* peer);
  void UpdateSessionBuffer(TcpPeerClient* peer);
  bool IsSessionBufferFull(int session) const;
  // Frames of `session` queued and not yet sent (0 for an unknown one).
  int QueuedFrames(int session) const;
  bool IsSessionBufferEmpty(int session) const;

  // Queues a frame of `event` with no payload for `session`. False when
  // the header is refused.
  bool QueueEmptyFrame(int session, int service, uint8_t event);
  // Queues the close frame of a session that has an endpoint and asks for
  // writability; nothing otherwise.
  void TcpTearDown(int session, int service);
  // Ends a session: its close frame, its count and table entry, its
  // endpoint (closing the socket). Nothing for null.
  void RemoveTcpPeerClient(TcpPeerClient* peer);
  void RemoveTcpPeerClient(int sock) { RemoveTcpPeerClient(peers_.Find(sock)); }

  // Frames gathered for one UDT send, at most (the queue's first ones).
  static constexpr int kMaxSendBytes = 64 * 1024;
  // Sends the queued bytes, several frames per UDT send, until the queue
  // is empty or UDT takes no more: each frame sent whole counts off its
  // session (DescSessionBuffer), a frame sent in part keeps exactly its
  // unsent bytes at the head of the queue, and the write wait ends with
  // the queue. Returns the bytes sent (0: none, UDT's buffer is full), or
  // kBrokenConnection when the UDT send failed for good.
  static constexpr int64_t kBrokenConnection = -1;
  [[nodiscard]] int64_t SendQueued();

  RelayRingBuffer& ring() { return *ring_; }
  const ClientMap<TcpPeerClient>& peers() const { return peers_; }

 private:
  std::map<int, int> counts_;     // session id -> frames queued toward the NAS
  std::map<int, int> sessions_;   // session id -> local TCP socket
  ClientMap<TcpPeerClient> peers_;
  std::unique_ptr<RelayRingBuffer> ring_;
};

// Registry of one daemon's relay clients.
class UdtRelayAgent {
 public:
  UdtRelayAgent() = default;
  UdtRelayAgent(const UdtRelayAgent&) = delete;
  UdtRelayAgent& operator=(const UdtRelayAgent&) = delete;

  void InsertUdtRelayClient(std::unique_ptr<UdtRelayClient> relay);
  // Enters `peer` (owned from now on by `relay`) in the tables.
  void InsertTcpPeerClient(UdtRelayClient* relay, std::unique_ptr<TcpPeerClient> peer);
  UdtRelayClient* GetUdtRelayClient(int udtSock) const { return relays_.Find(udtSock); }
  UdtRelayClient* GetUdtRelayClientByTcpFd(int tcpSock) const;
  TcpPeerClient* GetTcpPeerClient(int tcpSock) const;
  void RemoveTcpPeerClient(int tcpSock);
  void RemoveTcpPeerClient(TcpPeerClient* peer);
  // Forgets the relay's sessions, then deletes the relay client (which
  // sends the close-all frame and closes everything it owns).
  void RemoveUdtRelayClient(int udtSock);

 private:
  std::map<int, int> tcp_to_udt_;   // local TCP socket -> UDT socket of its relay
  ClientMap<UdtRelayClient> relays_;
};

}  // namespace LibPunch
