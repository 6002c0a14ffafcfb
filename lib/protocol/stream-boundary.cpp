#include "lib/protocol/stream-boundary.h"

namespace {

// The tags of stream.h.
constexpr uint8_t kTagNull = 0x00;
constexpr uint8_t kTagInteger = 0x01;
constexpr uint8_t kTagString = 0x10;
constexpr uint8_t kTagBuffer = 0x20;
constexpr uint8_t kTagEnd = 0x40;
constexpr uint8_t kTagArray = 0x41;
constexpr uint8_t kTagMap = 0x42;
constexpr uint8_t kTagBinaryEx = 0x43;

constexpr int kMaxIntegerWidth = 8;

uint64_t BigEndianAt(std::string_view bytes, size_t at, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

}  // namespace

int64_t PStreamBoundary::ItemLength(std::string_view received) const {
  const size_t left = received.size() - scanned_;
  const uint8_t tag = static_cast<uint8_t>(received[scanned_]);
  // A scalar's length is known once its count has arrived: the tag, the
  // count's bytes, then what the count says.
  auto counted = [&](int count_bytes, uint64_t limit) -> int64_t {
    const size_t head = 1 + static_cast<size_t>(count_bytes);
    if (left < head) return 0;
    const uint64_t count = BigEndianAt(received, scanned_ + 1, count_bytes);
    if (count > limit) return -1;
    return static_cast<int64_t>(head + count);
  };
  switch (tag) {
    case kTagNull:
      if (left < 2) return 0;
      return received[scanned_ + 1] == 0 ? 2 : -1;
    case kTagInteger: {
      if (left < 2) return 0;
      const int width = static_cast<uint8_t>(received[scanned_ + 1]);
      if (width > kMaxIntegerWidth) return -1;
      return 2 + width;
    }
    case kTagString: return counted(2, limits_.max_text_bytes);
    case kTagBuffer: return counted(4, limits_.max_buffer_bytes);
    case kTagArray:
    case kTagMap:
    case kTagBinaryEx:
      return depth_ >= limits_.max_depth ? -1 : 1;
    case kTagEnd: return depth_ == 0 ? -1 : 1;
    default: return -1;  // the binary (0x30) and every unknown tag
  }
}

PStreamBoundary::Result PStreamBoundary::Scan(std::string_view received) {
  while (result_ == kNeedMore && scanned_ < received.size()) {
    const uint8_t tag = static_cast<uint8_t>(received[scanned_]);
    const int64_t length = ItemLength(received);
    if (length < 0) {
      result_ = kMalformed;
      break;
    }
    if (length == 0) break;  // its head has not all arrived
    // The head tells how long the item will be: one that cannot fit the
    // message's bound is refused now, not once its bytes have arrived.
    if (scanned_ + static_cast<uint64_t>(length) > limits_.max_message_bytes) {
      result_ = kMalformed;
      break;
    }
    if (received.size() - scanned_ < static_cast<uint64_t>(length)) break;
    scanned_ += static_cast<size_t>(length);
    if (tag == kTagArray || tag == kTagMap || tag == kTagBinaryEx) {
      ++depth_;
      continue;
    }
    if (tag == kTagEnd) --depth_;
    if (depth_ == 0) result_ = kWhole;
  }
  return result_;
}
