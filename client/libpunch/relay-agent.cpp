// The relay's endpoints and their registry.
#include "client/libpunch/relay-agent.h"

#include <udt/udt.h>

#include <cstring>

#include "client/libpunch/punch-socket.h"

namespace LibPunch {

BinaryBuffer::BinaryBuffer(const char* bytes, int count, int session)
    : data(new char[count > 0 ? count : 1]), size(count), sessionId(session) {
  if (count > 0) std::memcpy(data.get(), bytes, static_cast<size_t>(count));
}

void Client::BufferEnqueue(std::unique_ptr<BinaryBuffer> buffer) {
  queued_bytes_ += buffer->size;
  queue_.push_back(std::move(buffer));
}

BinaryBuffer* Client::GetBuffer() { return queue_.empty() ? nullptr : queue_.front().get(); }

void Client::BufferDequeue() {
  if (queue_.empty()) return;
  queued_bytes_ -= queue_.front()->size;
  queue_.pop_front();
}

void Client::BufferConsume(int count) {
  if (queue_.empty()) return;
  queue_.front()->Consume(count);
  queued_bytes_ -= count;
}

TcpPeerClient::TcpPeerClient(int sock, int eid, int sessionId, int serviceId)
    : Client(sock), eid_(eid), session_id_(sessionId), service_id_(serviceId) {}

TcpPeerClient::~TcpPeerClient() {
  if (event_ != 0) UDT::epoll_remove_ssock(eid_, sock_);
  (void)Socket::close_socket(sock_);
}

void TcpPeerClient::SetEvent(int mask) {
  if (mask == event_) return;
  if (event_ != 0) UDT::epoll_remove_ssock(eid_, sock_);
  UDT::epoll_add_ssock(eid_, sock_, &mask);
  event_ = mask;
}

UdtRelayClient::UdtRelayClient(int udtSock, int eid)
    : Client(udtSock), eid_(eid), ring_(std::make_unique<RelayRingBuffer>()) {
  const bool no = false;
  UDT::setsockopt(udtSock, 0, UDT_SNDSYN, &no, sizeof no);
  UDT::setsockopt(udtSock, 0, UDT_RCVSYN, &no, sizeof no);
}

UdtRelayClient::~UdtRelayClient() {
  if (event_ != 0) UDT::epoll_remove_usock(eid_, sock_);
  (void)UdpRelayHeaderHandler::close_peer(sock_);
  // peers_ goes after this body: each endpoint closes its own socket.
}

void UdtRelayClient::SetEvent(int mask) {
  if (mask == event_) return;
  if (event_ != 0) UDT::epoll_remove_usock(eid_, sock_);
  UDT::epoll_add_usock(eid_, sock_, &mask);
  event_ = mask;
}

void UdtRelayClient::InsertTcpPeerClient(std::unique_ptr<TcpPeerClient> peer) {
  const int sock = peer->GetSockFd();
  sessions_[peer->GetSessionId()] = sock;
  peers_.Insert(sock, std::move(peer));
}

TcpPeerClient* UdtRelayClient::GetTcpPeerClientBySessionId(int session) const {
  const auto it = sessions_.find(session);
  return it == sessions_.end() ? nullptr : peers_.Find(it->second);
}

int UdtRelayClient::NextFreeSessionId(uint16_t* counter) const {
  for (int tries = 0; tries < 65536; ++tries) {
    const uint16_t id = (*counter)++;
    if (id != 0 && !HasSession(id)) return id;
  }
  return kNoFreeSession;
}

void UdtRelayClient::IncSessionBuffer(TcpPeerClient* peer) {
  ++counts_[peer->GetSessionId()];
  UpdateSessionBuffer(peer);
}

void UdtRelayClient::DescSessionBuffer(TcpPeerClient* peer) {
  int& count = counts_[peer->GetSessionId()];
  count = count > 0 ? count - 1 : 0;
  UpdateSessionBuffer(peer);
}

bool UdtRelayClient::IsSessionBufferFull(int session) const {
  const auto it = counts_.find(session);
  return it != counts_.end() && it->second > kMaxQueuedFrames;
}

bool UdtRelayClient::IsSessionBufferEmpty(int session) const {
  const auto it = counts_.find(session);
  return it == counts_.end() || it->second <= 0;
}

void UdtRelayClient::UpdateSessionBuffer(TcpPeerClient* peer) {
  const int session = peer->GetSessionId();
  if (IsSessionBufferFull(session)) {
    peer->SetEvent(peer->GetEvent() & ~UDT_EPOLL_IN);
  } else if (IsSessionBufferEmpty(session) && !peer->IsClosing()) {
    peer->SetEvent(peer->GetEvent() | UDT_EPOLL_IN);
  }
}

bool UdtRelayClient::QueueEmptyFrame(int session, int service, uint8_t event) {
  char frame[kRelayHeaderBytes];
  if (!UdpRelayHeaderHandler::set(frame, static_cast<uint16_t>(session), static_cast<uint8_t>(service), event, 0))
    return false;
  BufferEnqueue(std::make_unique<BinaryBuffer>(frame, kRelayHeaderBytes, session));
  SetEvent(kEventsReadWriteError);
  return true;
}

void UdtRelayClient::TcpTearDown(int session, int service) {
  if (GetTcpPeerClientBySessionId(session) == nullptr) return;
  char frame[kRelayHeaderBytes];
  if (!UdpRelayHeaderHandler::set(frame, static_cast<uint16_t>(session), static_cast<uint8_t>(service),
                                  RELAY_EVENT_CLOSE, 0))
    return;
  // sessionId 0: the close frame counts against no session, whose count is
  // forgotten right after.
  BufferEnqueue(std::make_unique<BinaryBuffer>(frame, kRelayHeaderBytes, 0));
  SetEvent(kEventsReadWriteError);
}

void UdtRelayClient::RemoveTcpPeerClient(TcpPeerClient* peer) {
  if (peer == nullptr) return;
  const int session = peer->GetSessionId();
  TcpTearDown(session, peer->GetServiceId());
  counts_.erase(session);
  sessions_.erase(session);
  peers_.Remove(peer->GetSockFd());
}

void UdtRelayAgent::InsertUdtRelayClient(std::unique_ptr<UdtRelayClient> relay) {
  const int sock = relay->GetSockFd();
  RemoveUdtRelayClient(sock);
  relays_.Insert(sock, std::move(relay));
}

void UdtRelayAgent::InsertTcpPeerClient(UdtRelayClient* relay, std::unique_ptr<TcpPeerClient> peer) {
  tcp_to_udt_[peer->GetSockFd()] = relay->GetSockFd();
  relay->InsertTcpPeerClient(std::move(peer));
}

UdtRelayClient* UdtRelayAgent::GetUdtRelayClientByTcpFd(int tcpSock) const {
  const auto it = tcp_to_udt_.find(tcpSock);
  return it == tcp_to_udt_.end() ? nullptr : relays_.Find(it->second);
}

TcpPeerClient* UdtRelayAgent::GetTcpPeerClient(int tcpSock) const {
  UdtRelayClient* relay = GetUdtRelayClientByTcpFd(tcpSock);
  return relay == nullptr ? nullptr : relay->GetTcpPeerClient(tcpSock);
}

void UdtRelayAgent::RemoveTcpPeerClient(int tcpSock) {
  UdtRelayClient* relay = GetUdtRelayClientByTcpFd(tcpSock);
  tcp_to_udt_.erase(tcpSock);
  if (relay != nullptr) relay->RemoveTcpPeerClient(tcpSock);
}

void UdtRelayAgent::RemoveTcpPeerClient(TcpPeerClient* peer) {
  if (peer != nullptr) RemoveTcpPeerClient(peer->GetSockFd());
}

void UdtRelayAgent::RemoveUdtRelayClient(int udtSock) {
  UdtRelayClient* relay = relays_.Find(udtSock);
  if (relay == nullptr) return;
  for (const auto& [sock, peer] : relay->peers().items()) tcp_to_udt_.erase(sock);
  relays_.Remove(udtSock);
}

}  // namespace LibPunch

