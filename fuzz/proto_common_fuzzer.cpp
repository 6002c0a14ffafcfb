// Feeds arbitrary bytes, as a hostile server would send them, to the
// legacy header reader and then to what follows a header: sections (id
// byte and value, in the form the attribute table gives) when the header
// announces a payload, else one value-stream message read through the
// stream's channel path.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "lib/channel/channel.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/proto-common.h"
#include "lib/protocol/stream.h"

namespace {

// A closed channel whose reads come from memory and whose writes vanish.
class MemoryChannel : public Channel {
 public:
  explicit MemoryChannel(std::string_view input) : Channel(81920), input_(input) {}

  int Read(void* buffer, size_t length, size_t* count) override {
    if (length == 0) {
      if (count != nullptr) *count = 0;
      return 0;
    }
    if (input_.size() - pos_ < length) {
      pos_ = input_.size();
      return ERR_IO;
    }
    std::memcpy(buffer, input_.data() + pos_, length);
    pos_ += length;
    if (count != nullptr) *count = length;
    return 0;
  }
  int Write(const void*, size_t) override { return 0; }
  int FlushWrite(int want) override { return want == 0 ? 0 : -1; }
  void SetTimeout(uint32_t) override {}

 private:
  std::string_view input_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Logger::Destroy();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryChannel channel(std::string_view(reinterpret_cast<const char*>(data), size));
  uint16_t payload_length = 0;
  uint8_t command = 0;
  uint8_t version = 0;
  if (ProtoReadHeader(channel, payload_length, command, version) != 0) return 0;
  (void)ProtoCmd2String(command);
  (void)ProtoCheck(version);

  if (payload_length == 0) {
    PStream::Limits limits;
    limits.max_buffer_bytes = 1u << 20;
    PStream stream(limits);
    PObject reply;
    (void)stream.Discard(channel, reply);
    return 0;
  }

  char buffer[1024];
  for (int sections = 0; sections < 64; ++sections) {
    uint8_t id = 0;
    if (channel.ReadByte(&id) != 0) return 0;
    const SYNC_SECTION_ATTR_tag* attr = ProtoGetSecAttr(id);
    if (attr == nullptr) return 0;
    if (attr->hasLen) {
      // Alternate the two readers; the buffer is smaller than a count can
      // announce, so the bound check is reached.
      if ((id & 1) != 0) {
        std::string text;
        if (ProtoReadString(channel, text) != 0) return 0;
      } else if (ProtoReadVarData(channel, buffer, sizeof(buffer)) < 0) {
        return 0;
      }
    } else {
      uint64_t value = 0;
      int rc;
      switch (attr->len) {
        case 1: { uint8_t v; rc = channel.ReadByte(&v); value = v; break; }
        case 2: { uint16_t v; rc = channel.ReadInt16(&v); value = v; break; }
        case 4: { uint32_t v; rc = channel.ReadInt32(&v); value = v; break; }
        default: rc = channel.ReadInt64(&value); break;
      }
      if (rc != 0) return 0;
    }
  }
  return 0;
}
