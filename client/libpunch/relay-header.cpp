// Relay frame headers and the receive buffer.
#include "client/libpunch/relay-header.h"

#include <arpa/inet.h>
#include <udt/udt.h>

#include <cstring>

namespace LibPunch {

uint16_t UdpRelayHeaderHandler::Check(uint16_t sessionId, uint8_t serviceId, uint8_t event, uint16_t size) {
  return static_cast<uint16_t>(sessionId ^ size ^ serviceId ^ event ^ kRelayCheckConstant);
}

bool UdpRelayHeaderHandler::set(char* buffer, uint16_t sessionId, uint8_t serviceId, uint8_t event, uint16_t size) {
  if (buffer == nullptr || serviceId > kMaxRelayServiceId || event > kMaxRelayEvent || size > kMaxRelayPayloadBytes)
    return false;
  udp_relay_header_t h;
  h.sessionId = htons(sessionId);
  h.serviceId = serviceId;
  h.event = event;
  h.check = htons(Check(sessionId, serviceId, event, size));
  h.size = htons(size);
  std::memcpy(buffer, &h, sizeof h);
  return true;
}

bool UdpRelayHeaderHandler::parse(const char* buffer, udp_relay_header_t* header) {
  if (buffer == nullptr || header == nullptr) return false;
  std::memcpy(header, buffer, sizeof *header);
  header->sessionId = ntohs(header->sessionId);
  header->check = ntohs(header->check);
  header->size = ntohs(header->size);
  if (header->serviceId > kMaxRelayServiceId || header->event > kMaxRelayEvent ||
      header->size > kMaxRelayPayloadBytes)
    return false;
  return header->check == Check(header->sessionId, header->serviceId, header->event, header->size);
}

int UdpRelayHeaderHandler::close_peer(int udtSocket) {
  char frame[kRelayHeaderBytes];
  (void)set(frame, 0, 0, RELAY_EVENT_CLOSE_ALL, 0);
  const int sent = UDT::send(udtSocket, frame, sizeof frame, 0);
  UDT::close(udtSocket);
  return sent;
}

bool RelayRingBuffer::ParseComplete() {
  while (write_ - parse_ >= kRelayHeaderBytes) {
    udp_relay_header_t h;
    if (!UdpRelayHeaderHandler::parse(buffer_ + parse_, &h)) return false;
    const int end = parse_ + kRelayHeaderBytes + h.size;
    if (end > write_) break;
    parse_ = end;
    // Past the mark nothing more is received until Pop has handed out
    // everything before it, but frames already here are all parsed: the
    // stream may have ended, and they would wait for data that never comes.
    if (parse_ > kPauseBytes) paused_ = true;
  }
  return true;
}

int RelayRingBuffer::Read(const std::function<int(char*, int)>& receive) {
  // Restart from the beginning once Pop has passed the pause mark (or has
  // handed out everything); the bytes beyond the last handed-out frame move
  // along. The last payload Pop returned is no longer needed here.
  if (read_ > kPauseBytes || (read_ > 0 && read_ == write_)) {
    std::memmove(buffer_, buffer_ + read_, static_cast<size_t>(write_ - read_));
    write_ -= read_;
    parse_ -= read_;
    read_ = 0;
    paused_ = parse_ > kPauseBytes;
  }
  if (paused_) return 0;
  // While parse_ is at most kPauseBytes the frame that starts there ends
  // within the buffer, so the room is never 0 before that frame is whole.
  const int room = kBufferBytes - write_;
  int got = 0;
  if (room > 0) {
    got = receive(buffer_ + write_, room);
    if (got < 0) return RELAY_ERR_BROKEN;
    if (got > room) return RELAY_ERR_BROKEN;  // a receiver that overran its room
    write_ += got;
  }
  // Frames completed by earlier receives are parsed too, so that a frame
  // already here is handed out even when nothing more arrives.
  if (!ParseComplete()) return RELAY_ERR_BROKEN;
  return got;
}

int RelayRingBuffer::Read(int udtSocket) {
  return Read([udtSocket](char* at, int room) {
    const int n = UDT::recv(udtSocket, at, room, 0);
    if (n > 0) return n;
    if (n == UDT::ERROR && UDT::getlasterror_code() == CUDTException::EASYNCRCV) return 0;
    return static_cast<int>(RELAY_ERR_BROKEN);
  });
}

const char* RelayRingBuffer::Pop(udp_relay_header_t* header) {
  if (header == nullptr || parse_ - read_ < kRelayHeaderBytes) return nullptr;
  // Every header before parse_ has been checked by ParseComplete.
  (void)UdpRelayHeaderHandler::parse(buffer_ + read_, header);
  const int end = read_ + kRelayHeaderBytes + header->size;
  if (end > parse_) return nullptr;
  const char* payload = buffer_ + read_ + kRelayHeaderBytes;
  read_ = end;
  return payload;
}

}  // namespace LibPunch
