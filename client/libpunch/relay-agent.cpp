// The relay's endpoints and their registry.
#include "client/libpunch/relay-agent.h"

#include <udt/udt.h>

#include <cstring>

#include "client/libpunch/punch-socket.h"
#include "lib/platform/poll.h"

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

TcpPeerClient::TcpPeerClient(int sock, platform::ReadinessSet* ready, int sessionId, int serviceId)
    : Client(sock), ready_(ready), session_id_(sessionId), service_id_(serviceId) {}

TcpPeerClient::~TcpPeerClient() {
  if (event_ != 0) ready_->Forget(sock_);
  (void)Socket::close_socket(sock_);
}

void TcpPeerClient::SetEvent(int mask) {
  if (mask == event_) return;
  const bool read = (mask & UDT_EPOLL_IN) != 0, write = (mask & UDT_EPOLL_OUT) != 0;
  // Errors and hang-ups show as readiness of what is watched; a socket
  // watched for neither is not watched at all.
  if (read || write) {
    (void)ready_->Watch(sock_, read, write);
  } else {
    ready_->Forget(sock_);
  }
  event_ = mask;
}

UdtRelayClient::UdtRelayClient(int udtSock) : Client(udtSock), ring_(std::make_unique<RelayRingBuffer>()) {
  const bool no = false;
  UDT::setsockopt(udtSock, 0, UDT_SNDSYN, &no, sizeof no);
  UDT::setsockopt(udtSock, 0, UDT_RCVSYN, &no, sizeof no);
}

UdtRelayClient::~UdtRelayClient() {
  (void)UdpRelayHeaderHandler::close_peer(sock_);
  // peers_ goes after this body: each endpoint closes its own socket.
}

int64_t UdtRelayClient::SendQueued() {
  // Frames follow one another on the stream without a separator, so the
  // bytes of several go out in one send exactly as they would one by one;
  // one send per frame of 1,408 bytes would hand UDT a packet at a time
  // and cost it a round of its sending thread for each.
  char gathered[kMaxSendBytes];
  int64_t sent_total = 0;
  while (BinaryBuffer* first = GetBuffer()) {
    const char* bytes = first->Bytes();
    int length = first->size;
    if (length < kMaxSendBytes) {
      // The head and as many whole frames after it as fit.
      length = 0;
      for (const auto& buffer : queue()) {
        if (length + buffer->size > kMaxSendBytes) break;
        std::memcpy(gathered + length, buffer->Bytes(), static_cast<size_t>(buffer->size));
        length += buffer->size;
      }
      bytes = gathered;
    }
    const int n = UDT::send(sock_, bytes, length, 0);
    if (n == UDT::ERROR) {
      if (UDT::getlasterror_code() == CUDTException::EASYNCSND) return sent_total;
      return kBrokenConnection;
    }
    sent_total += n;
    // Whole frames off the queue, each counted off its session; the rest
    // of a frame sent in part stays at the head.
    int left = n;
    while (left > 0) {
      BinaryBuffer* head = GetBuffer();
      if (left < head->size) {
        BufferConsume(left);
        break;
      }
      left -= head->size;
      const int session = head->sessionId;
      BufferDequeue();
      if (TcpPeerClient* peer = session != 0 ? GetTcpPeerClientBySessionId(session) : nullptr)
        DescSessionBuffer(peer);
    }
    if (n < length) break;  // UDT's buffer took what it had room for
  }
  if (BufferQueueEmpty()) SetEvent(kEventsReadError);
  return sent_total;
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

int UdtRelayClient::QueuedFrames(int session) const {
  const auto it = counts_.find(session);
  return it == counts_.end() ? 0 : it->second;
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

