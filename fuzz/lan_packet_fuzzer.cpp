// Feeds arbitrary bytes to the LAN search's packet reader, as any machine on
// the network may send them. A packet the reader accepts is written back
// with a set of its fields (texts, fixed values, the long text in parts, a
// text array) and read again: the writer never emits what the reader
// refuses, and the texts come back as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

#include "component/lan-search/packet.h"

namespace {

// At most 13 plain fields, 7 parts of the long text and 8 array entries:
// well inside the reader's 64 fields.
constexpr int kWrittenIds[] = {1, 164, 17, 18, 25, 124, 115, 192, 32, 33, 41, 42, 176};
constexpr int kArrayId = 188;
constexpr uint32_t kArrayEntries = 8;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto record = std::make_unique<LanSearchRecord>();
  if (packet_read(nullptr, data, size, record.get()) <= 0) return 0;

  auto query = std::make_unique<LanSearchQuery>();
  packet_clear_query(query.get());
  query->record = *record;
  query->record.slot187 = kArrayEntries;
  Check(packet_request_field_list(nullptr, query.get(), kWrittenIds, static_cast<int>(std::size(kWrittenIds))) > 0);
  // The array only when it has an entry to write: an empty one fails the
  // packet by design.
  bool has_entry = false;
  for (uint32_t e = 0; e < kArrayEntries; ++e) has_entry = has_entry || record->slot188[e][0] != '\0';
  if (has_entry) Check(packet_request_field_list(nullptr, query.get(), &kArrayId, 1) == 1);
  std::vector<uint8_t> out;
  const size_t n = packet_write(nullptr, &out, query.get());
  Check(n > 0 && n <= kLanMaxDatagramBytes && n <= out.size());

  auto again = std::make_unique<LanSearchRecord>();
  Check(packet_read(nullptr, out.data(), n, again.get()) > 0);
  Check(again->slot1 == record->slot1 && again->slot164 == record->slot164 && again->slot18 == record->slot18);
  Check(lanSlotText(again->slot17) == lanSlotText(record->slot17));
  Check(lanSlotText(again->slot26) == lanSlotText(record->slot26));
  Check(lanSlotText(again->slot192) == lanSlotText(record->slot192));
  return 0;
}
