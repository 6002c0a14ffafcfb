// Holds the boundary scan to the value stream's decoder on arbitrary bytes:
// scanned in pieces (their size from the first byte) or all at once, the
// answer is the same; a message PStream decodes (with no file contents) is
// found whole exactly where PStream stopped; and a message found whole is
// never one that PStream reads past.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/log.h"
#include "lib/protocol/memory-stream-io.h"
#include "lib/protocol/stream-boundary.h"
#include "lib/protocol/stream.h"

namespace {

bool HasFileRegion(const PObject& value) {
  if (value.isBinary() || value.isBinaryEx()) return true;
  for (const PObject& element : value.asArray()) {
    if (HasFileRegion(element)) return true;
  }
  for (const auto& member : value.asMap()) {
    if (HasFileRegion(member.second)) return true;
  }
  return false;
}

}  // namespace

// Error lines for every malformed input would only slow the search down.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Logger::Destroy();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 16;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  PStream::Limits limits;
  limits.max_buffer_bytes = 1u << 12;
  limits.max_text_bytes = 1u << 10;
  limits.max_depth = 8;
  limits.max_message_bytes = 1u << 14;

  PStreamBoundary at_once(limits);
  const PStreamBoundary::Result whole_result = at_once.Scan(input);
  PStreamBoundary in_pieces(limits);
  PStreamBoundary::Result last = PStreamBoundary::kNeedMore;
  for (size_t have = 0; have < input.size();) {
    have = have + piece < input.size() ? have + piece : input.size();
    const PStreamBoundary::Result r = in_pieces.Scan(input.substr(0, have));
    // A whole or malformed answer never changes with more bytes.
    if (last != PStreamBoundary::kNeedMore && r != last) std::abort();
    last = r;
  }
  if (last != whole_result || in_pieces.size() != at_once.size()) std::abort();

  PStream stream(limits);
  MemoryStreamIO io(input);
  PObject value;
  const bool decoded = stream.Recv(io, value) == PStream::ERR_OK && !HasFileRegion(value);
  const size_t consumed = input.size() - io.InputLeft();
  if (decoded && (whole_result != PStreamBoundary::kWhole || at_once.size() != consumed)) std::abort();
  if (whole_result == PStreamBoundary::kWhole) {
    PStream exact(limits);
    MemoryStreamIO prefix(input.substr(0, at_once.size()));
    PObject again;
    if (exact.Recv(prefix, again) == PStream::ERR_OK && prefix.InputLeft() != 0) std::abort();
  }
  return 0;
}
