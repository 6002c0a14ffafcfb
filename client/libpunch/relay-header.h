// Relay frames on the UDT connection to the NAS: an 8-byte header
// `udp_relay_header_t` and at most 1400 payload bytes, frames of all
// sessions following one another on the byte stream with no separator.
// `UdpRelayHeaderHandler` writes and checks headers; `RelayRingBuffer`
// collects the bytes received from the UDT stream and hands out complete
// frames. The NAS end speaks the same framing (tools/nas-relay-end links
// this module, so both ends share the check constant).
//
// Header, multi-byte fields in network byte order:
//
//   offset size field
//        0    2 session id   0 in the close-all frame
//        2    1 service id   SERVICE_ID, at most 7
//        3    1 event        at most 4 (RelayEvent)
//        4    2 check        session ^ size ^ service ^ event ^
//                            kRelayCheckConstant, on host-order values
//        6    2 size         payload bytes after the header, at most 1400
//
// Thread contract: a RelayRingBuffer is used by one thread (the relay's).
#pragma once

#include <cstdint>
#include <functional>

namespace LibPunch {

inline constexpr int kRelayHeaderBytes = 8;
inline constexpr int kMaxRelayPayloadBytes = 1400;
inline constexpr int kMaxRelayFrameBytes = kRelayHeaderBytes + kMaxRelayPayloadBytes;  // 1408
inline constexpr int kMaxRelayServiceId = 7;
inline constexpr int kMaxRelayEvent = 4;
// Part of the relay protocol: the same at both ends.
inline constexpr uint16_t kRelayCheckConstant = 0x4c6b;

enum RelayEvent : uint8_t {
  RELAY_EVENT_NONE = 0,       // never sent; received, ends the session like 3
  RELAY_EVENT_OPEN = 1,       // a local connection opened the session
  RELAY_EVENT_DATA = 2,       // 1 to 1400 payload bytes
  RELAY_EVENT_CLOSE = 3,      // the session is closed
  RELAY_EVENT_CLOSE_ALL = 4,  // the relay connection ends
};

struct udp_relay_header_t {
  uint16_t sessionId;
  uint8_t serviceId;
  uint8_t event;
  uint16_t check;
  uint16_t size;
};
static_assert(sizeof(udp_relay_header_t) == kRelayHeaderBytes, "relay headers are 8 bytes on the wire");

// The relay framing's code space: the failure of RelayRingBuffer::Read,
// whose other results are counts, and of the receive function it is given.
// The value never changes.
enum RelayFrameError : int {
  RELAY_ERR_BROKEN = -1,  // the stream failed for good, or a complete header is out of range or fails its check
};

class UdpRelayHeaderHandler {
 public:
  // Writes the 8 header bytes to `buffer`. False, writing nothing, when the
  // buffer is missing or the service id, the event or the size is beyond
  // its limit.
  [[nodiscard]] static bool set(char* buffer, uint16_t sessionId, uint8_t serviceId, uint8_t event, uint16_t size);
  // Copies the 8 bytes at `buffer` into `*header` in host order. True only
  // when every field is within its limit and the check matches; `*header`
  // is filled either way (but for a missing buffer).
  [[nodiscard]] static bool parse(const char* buffer, udp_relay_header_t* header);
  // Sends one close-all frame with a single UDT send, closes the UDT socket
  // and returns the send's result.
  static int close_peer(int udtSocket);
  // The check of a header's host-order fields.
  static uint16_t Check(uint16_t sessionId, uint8_t serviceId, uint8_t event, uint16_t size);
};

// Receive buffer of one UDT relay connection. Frames are received in place
// and handed out as pointers into the buffer. It never grows: once the
// parse position has passed kPauseBytes, reading pauses until Pop has
// handed out every frame before it, and there is room for exactly one more
// largest frame. Bytes received beyond the last complete frame are kept
// when the buffer restarts from its beginning.
class RelayRingBuffer {
 public:
  static constexpr int kBufferBytes = 8 * kMaxRelayFrameBytes;  // 11264
  static constexpr int kPauseBytes = 7 * kMaxRelayFrameBytes;   // 9856

  // One receive into the free room. Returns the count (may be 0 = nothing
  // to read, or reading is paused), or RELAY_ERR_BROKEN when the receive
  // failed for good or a complete header is out of range or fails its
  // check. `receive(buffer, room)` returns a count > 0, 0 for nothing to
  // read now, or RELAY_ERR_BROKEN (or any other negative value) for a
  // broken stream.
  [[nodiscard]] int Read(const std::function<int(char*, int)>& receive);
  // The same over a non-blocking UDT socket (EASYNCRCV is "nothing now").
  [[nodiscard]] int Read(int udtSocket);
  // The payload of the next complete frame with its header in `*header`,
  // or null when none is complete. The payload stays readable until the
  // next Read.
  const char* Pop(udp_relay_header_t* header);

  bool IsPaused() const { return paused_; }
  // Bytes received and not yet handed out.
  int BufferedBytes() const { return write_ - read_; }

 private:
  // Moves the parse position over every complete, valid frame. False on
  // an invalid header.
  bool ParseComplete();

  char buffer_[kBufferBytes] = {};
  int read_ = 0;    // start of the next frame for Pop
  int parse_ = 0;   // end of the last complete, checked frame
  int write_ = 0;   // where the next received byte goes
  bool paused_ = false;
};

}  // namespace LibPunch
