/*
 * Encodes a query's record into a datagram of id, length and value fields, and decodes such a
 * datagram back into a record. Both directions are driven by one sorted table that gives each id
 * its kind and the offset and size of its slot, so a row changed there changes reading and writing
 * together. A caller first clears a query, then fills slots and lists ids; the writer emits the
 * listed ids in list order. The reader walks the bytes once, hands each field to the reader for
 * its kind, and judges the packet's validity only after the walk.
 */
#include "component/lan-search/packet.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

constexpr uint8_t kMagic[kLanMagicBytes] = {0x12, 0x34, 0x56, 0x78, 'Q', 'U', 'I', 'L'};

constexpr uint8_t kContinuationId = 114;  // more of slot 26
constexpr uint8_t kLongTextId = 42;       // slot 26, written in parts

// Gives two initialisers, offset and size, from one member name, so a row cannot pair one slot's
// offset with another's size.
#define LAN_SLOT(member) static_cast<uint16_t>(offsetof(LanSearchRecord, member)), \
                         static_cast<uint16_t>(sizeof(LanSearchRecord::member))
#define TEXT(id, member) {id, LanFieldKind::kText, LAN_SLOT(member), 0, 0}
#define FIXED(id, member) {id, LanFieldKind::kFixed, LAN_SLOT(member), 0, 0}
#define FIXED_MODE2(id, member) {id, LanFieldKind::kFixed, LAN_SLOT(member), 2, 0}
#define ARRAY(id, member) {id, LanFieldKind::kTextArray, LAN_SLOT(member), 0, 0}
#define NONE(id) {id, LanFieldKind::kNone, 0, 0, 0, 0}

}  // namespace

// The header's extern declaration gives this constexpr array external linkage. Rows that set a
// presence flag are spelled out, since the macros put 0 there. Where two ids share a slot, as 16
// and 32 do, the field read last wins, but only 32 sets a flag.
constexpr LanField kLanFields[kLanFieldCount] = {
    {1, LanFieldKind::kFixed, LAN_SLOT(slot1), 0, kLanFlagType},
    FIXED(16, slot16),
    TEXT(17, slot17),
    FIXED_MODE2(18, slot18),
    FIXED_MODE2(19, slot19),
    FIXED_MODE2(20, slot20),
    FIXED_MODE2(21, slot21),
    FIXED(24, slot24),
    TEXT(25, slot25),
    TEXT(26, slot26),
    FIXED_MODE2(30, slot30),
    FIXED(31, slot31),
    {32, LanFieldKind::kFixed, LAN_SLOT(slot16), 0, kLanFlagSetting32},
    {33, LanFieldKind::kText, LAN_SLOT(slot17), 0, kLanFlagSetting33},
    FIXED_MODE2(34, slot18),
    FIXED_MODE2(35, slot19),
    FIXED_MODE2(36, slot20),
    FIXED_MODE2(37, slot21),
    {41, LanFieldKind::kText, LAN_SLOT(slot25), 0, kLanFlagSetting41},
    TEXT(42, slot26),
    FIXED(72, slot72),
    FIXED(73, slot73),
    TEXT(74, slot74),
    NONE(75),
    NONE(76),
    FIXED(77, slot77),
    TEXT(80, slot80),
    TEXT(81, slot81),
    TEXT(82, slot82),
    TEXT(83, slot83),
    FIXED(84, slot84),
    FIXED(85, slot85),
    TEXT(86, slot86),
    TEXT(87, slot87),
    TEXT(88, slot88),
    TEXT(89, slot89),
    TEXT(90, slot90),
    TEXT(91, slot91),
    TEXT(92, slot92),
    TEXT(93, slot93),
    FIXED(96, slot96),
    TEXT(112, slot112),
    FIXED(113, slot113),
    NONE(114),
    TEXT(115, slot115),
    FIXED(117, slot117),
    FIXED(118, slot118),
    TEXT(119, slot119),
    TEXT(120, slot120),
    FIXED(121, slot121),
    FIXED(123, slot123),
    TEXT(124, slot124),
    FIXED(125, slot125),
    TEXT(126, slot126),
    TEXT(127, slot127),
    FIXED(128, slot128),
    FIXED(144, slot144),
    FIXED(160, slot160),
    TEXT(162, slot162),
    FIXED(163, slot163),
    {164, LanFieldKind::kFixed, LAN_SLOT(slot164), 0, kLanFlagVersion},
    FIXED(166, slot166),
    FIXED(167, slot167),
    FIXED(176, slot176),
    FIXED(177, slot177),
    FIXED(184, slot184),
    FIXED(185, slot185),
    FIXED(186, slot186),
    FIXED(187, slot187),
    ARRAY(188, slot188),
    ARRAY(189, slot189),
    ARRAY(190, slot190),
    ARRAY(191, slot191),
    TEXT(192, slot192),
    TEXT(193, slot193),
    FIXED(194, slot194),
};

#undef LAN_SLOT
#undef TEXT
#undef FIXED
#undef FIXED_MODE2
#undef ARRAY
#undef NONE

constexpr LanArrayCount grgFieldArrayCountMap[kLanArrayCountMapSize] = {{188, 187}, {189, 187}, {190, 187}, {191, 187}};

namespace {

const LanField* const kTable = kLanFields;

// Aggregate initialisation zero-fills rows that are not given, so a table one row short ends in id
// 0 and fails here. The >= below refuses duplicate ids as well as wrong order.
constexpr bool SortedById() {
  if (kLanFields[kLanFieldCount - 1].id == 0) return false;  // a row missing
  for (size_t i = 1; i < kLanFieldCount; ++i) {
    if (kLanFields[i - 1].id >= kLanFields[i].id) return false;
  }
  return true;
}
static_assert(SortedById(), "the field table is sorted by id for its binary search");

// A row of kind none has offset 0, which is where slot17 lies, so its result must not be read or
// written.
uint8_t* SlotOf(LanSearchRecord* record, const LanField& field) {
  return reinterpret_cast<uint8_t*>(record) + field.offset;
}
const uint8_t* SlotOf(const LanSearchRecord* record, const LanField& field) {
  return reinterpret_cast<const uint8_t*>(record) + field.offset;
}

// The readers get the datagram, its length, the position of the field's
// length byte (inside the datagram), and the slot. Each returns the bytes
// it consumed after the id byte: 1 (the length byte) for an empty value,
// 1 + n for a stored one, 0 for a rejected one (the next field then starts
// at this field's length byte).

size_t ReadText(const uint8_t* data, size_t length, size_t at, uint8_t* slot, size_t size) {
  // The caller guarantees at < length; the subtraction two lines down relies on it not to wrap.
  const size_t n = data[at];
  // An empty value leaves the slot as it is, so text from an earlier field of the same slot stays.
  if (n == 0) return 1;
  // Compares with the bytes left rather than adding to a position: with length 20 and at 17, two
  // bytes follow, so n = 5 is rejected before anything is copied.
  if (n > length - at - 1 || n > size) return 0;
  std::memcpy(slot, data + at + 1, n);
  // Needed when a slot is filled twice: "xy" over "abcd" would otherwise read as "xycd".
  if (n < size) slot[n] = 0;
  return 1 + n;
}

size_t ReadFixed(const uint8_t* data, size_t length, size_t at, uint8_t* slot, size_t size) {
  const size_t n = data[at];
  if (n == 0) return 1;
  // Only the exact width is stored, so a 2-byte value for a 4-byte slot is rejected and not
  // widened.
  if (n != size || n > length - at - 1) return 0;
  std::memcpy(slot, data + at + 1, n);
  return 1 + n;
}

// An entry past the array's end: consumed by the text reader's rules, kept
// nowhere.
size_t SkipArrayEntry(const uint8_t* data, size_t length, size_t at) {
  const size_t n = data[at];
  if (n == 0) return 1;
  if (n > length - at - 1 || n > kLanArrayEntryBytes) return 0;
  return 1 + n;
}

bool IsListed(const LanSearchQuery* query, uint32_t id) {
  return std::find(query->ids, query->ids + query->count, id) != query->ids + query->count;
}

// The packet under construction: at most 8192 bytes.
struct PacketBuilder {
  uint8_t bytes[kLanMaxDatagramBytes];
  size_t length = 0;

  // Appends a whole field or nothing; on false the length and bytes are unchanged.
  bool Put(uint8_t id, const void* value, size_t n) {
    // length never exceeds the array, so the subtraction cannot wrap. At length 8100, 92 bytes are
    // left: n = 90 fits with its two head bytes, n = 91 does not.
    if (n > 255 || n + 2 > sizeof bytes - length) return false;
    bytes[length++] = id;
    bytes[length++] = static_cast<uint8_t>(n);
    if (n > 0) std::memcpy(bytes + length, value, n);
    length += n;
    return true;
  }
};

const LanArrayCount* CountOf(uint8_t array_id) {
  for (const LanArrayCount& c : grgFieldArrayCountMap) {
    if (c.array_id == array_id) return &c;
  }
  return nullptr;
}

// Writes the entries of text array `field`: -1 on failure (nothing written
// counts as one), else the number written.
int WriteArray(const LanSearchLogger* logger, PacketBuilder* out, const LanSearchQuery* query, const LanField& field) {
  // Two lookups lead to the count: 188 maps to id 187, whose table row then gives the slot. The
  // size check below protects the 4-byte copy into count.
  const LanArrayCount* count_map = CountOf(field.id);
  const LanField* count_field = count_map != nullptr ? lanFindField(count_map->count_id) : nullptr;
  if (count_field == nullptr || count_field->kind != LanFieldKind::kFixed || count_field->size != sizeof(uint32_t)) {
    LAN_LOG(logger, 1, "%s:%d unknown FIELD_ARRAY PKT-ID in grgFieldArrayCountMap: [0x%X]\n", field.id);
    LAN_LOG(logger, 1, "%s:%d Failed to get Array Count Offset.\n");
    return -1;
  }
  uint32_t count = 0;
  std::memcpy(&count, SlotOf(&query->record, *count_field), sizeof count);
  // The count comes from the caller's record: never past the array.
  count = std::min<uint32_t>(count, kLanArrayEntries);
  const auto* entries = reinterpret_cast<const char*>(SlotOf(&query->record, field));
  int written = 0;
  for (uint32_t e = 0; e < count; ++e) {
    const std::string_view text = lanSlotText(entries + e * kLanArrayEntryBytes, kLanArrayEntryBytes);
    // Gaps are not sent, so the receiver's entries close up: "first", "", "third" with a count of
    // 3 arrive as entries 0 and 1.
    if (text.empty()) continue;
    // Entries already put stay in the builder; the caller drops the whole packet on -1.
    if (!out->Put(field.id, text.data(), text.size())) return -1;
    ++written;
  }
  return written > 0 ? written : -1;
}

}  // namespace

const LanField* lanFindField(int id) {
  if (id < 1 || id > 255) return nullptr;
  const LanField* end = kTable + kLanFieldCount;
  const LanField* it =
      std::lower_bound(kTable, end, id, [](const LanField& row, int key) { return row.id < key; });
  // lower_bound gives the first row whose id is not below the key: 2 lands on row 16 and fails the
  // comparison, 195 gives end, which must be ruled out before it is dereferenced.
  return it != end && it->id == id ? it : nullptr;
}

void packet_clear_query(LanSearchQuery* query) { std::memset(query, 0, sizeof *query); }

int packet_request_field_list(const LanSearchLogger* logger, LanSearchQuery* query, const int* ids, int count) {
  if (query == nullptr || count < 0 || query->count + count > kLanMaxRequestIds) {
    LAN_LOG(logger, 1, "%s:%d too many PKT-IDs requested\n");
    return -1;
  }
  // Checks every id before the first append, so a bad id late in the list leaves the query
  // unchanged.
  for (int i = 0; i < count; ++i) {
    if (ids[i] < 1 || ids[i] > 255) {
      LAN_LOG(logger, 1, "%s:%d invalid PKT-ID: [0x%X]\n", ids[i]);
      return -1;
    }
  }
  for (int i = 0; i < count; ++i) query->ids[query->count++] = static_cast<uint32_t>(ids[i]);
  return count;
}

// The arguments must be ints and end with 0, as va_arg has no other way to know where they stop. A
// first id of 0 appends nothing and returns 0.
int packet_request_fields(const LanSearchLogger* logger, LanSearchQuery* query, int id, ...) {
  // One place more than a query can list: 257 collected ids are enough for the list function to
  // refuse the request, however many follow.
  int ids[kLanMaxRequestIds + 1];
  int count = 0;
  va_list args;
  va_start(args, id);
  for (int next = id; next != 0; next = va_arg(args, int)) {
    if (count == kLanMaxRequestIds + 1) break;  // already too many
    ids[count++] = next;
  }
  va_end(args);
  return packet_request_field_list(logger, query, ids, count);
}

// With neither pair chosen the count stays 0, nothing is appended and the result is 0.
int packet_request_time_fields(const LanSearchLogger* logger, LanSearchQuery* query, bool first_pair,
                               bool second_pair) {
  int ids[4];
  int count = 0;
  if (first_pair) {
    ids[count++] = 176;
    ids[count++] = 177;
  }
  if (second_pair) {
    ids[count++] = 184;
    ids[count++] = 185;
  }
  return packet_request_field_list(logger, query, ids, count);
}

int packet_set_field(const LanSearchLogger* logger, LanSearchQuery* query, int id, const void* value, size_t length) {
  const LanField* field = lanFindField(id);
  if (field == nullptr) {
    std::printf("unknown PKT-ID: [0x%X]\n", static_cast<unsigned>(id));
    return -1;
  }
  if (field->kind != LanFieldKind::kNone) {
    uint8_t* slot = SlotOf(&query->record, *field);
    // A null value counts as length 0, so the whole slot is zeroed.
    const size_t n = value != nullptr ? std::min<size_t>(length, field->size) : 0;
    if (n > 0) std::memcpy(slot, value, n);
    // Clears what a longer earlier value left: "ab" set over 36 characters reads back as "ab".
    std::memset(slot + n, 0, field->size - n);
  }
  // The slot is already written here, so a -1 from a full list still leaves the new value in the
  // record.
  if (!IsListed(query, static_cast<uint32_t>(id))) {
    const int one[] = {id};
    if (packet_request_field_list(logger, query, one, 1) < 0) return -1;
  }
  return 0;
}

size_t packet_write(const LanSearchLogger* logger, std::vector<uint8_t>* buffer, const LanSearchQuery* query) {
  if (buffer == nullptr || query == nullptr || query->count < 0 || query->count > kLanMaxRequestIds) return 0;
  // Builds the packet apart from the caller's buffer, which is what keeps that buffer unchanged on
  // failure, and on the heap, since it takes 8 KB.
  auto out = std::make_unique<PacketBuilder>();
  std::memcpy(out->bytes, kMagic, sizeof kMagic);
  out->length = sizeof kMagic;
  for (int i = 0; i < query->count; ++i) {
    const uint32_t id = query->ids[i];
    // Continuations are written by the branch for 42 below; a listed 114 by itself adds nothing.
    if (id == kContinuationId) continue;
    if (id == kLongTextId) {
      // The long text in parts of 255: 42 first, 114 for every further part.
      const std::string_view text = lanSlotText(query->record.slot26);
      size_t at = 0;
      // The body runs at least once, so an empty text still gives one field 42 of length 0. 600
      // characters go out as 42 with 255, 114 with 255 and 114 with 90; exactly 255 gives no empty
      // continuation.
      do {
        const size_t n = std::min(text.size() - at, kLanLongTextPartChars);
        if (!out->Put(at == 0 ? kLongTextId : kContinuationId, text.data() + at, n)) {
          LAN_LOG(logger, 1, "%s:%d fail to write!\n");
          return 0;
        }
        at += n;
      } while (at < text.size());
      continue;
    }
    const LanField* field = lanFindField(static_cast<int>(id));
    if (field == nullptr) LAN_LOG(logger, 1, "%s:%d unknown PKT-ID: [0x%X]\n", id);
    bool ok = field != nullptr;
    if (ok) {
      const uint8_t* slot = SlotOf(&query->record, *field);
      switch (field->kind) {
        case LanFieldKind::kText: {
          const std::string_view text = lanSlotText(reinterpret_cast<const char*>(slot), field->size);
          // Slots 26, 82 and 83 are larger than a length byte can express, so their text is cut at
          // 255 here. Listed as 26, the long text is cut too; only 42 sends it in parts.
          ok = out->Put(field->id, text.data(), std::min(text.size(), size_t{255}));
          break;
        }
        case LanFieldKind::kFixed:
          ok = out->Put(field->id, slot, field->size);
          break;
        case LanFieldKind::kTextArray:
          ok = WriteArray(logger, out.get(), query, *field) > 0;
          break;
        case LanFieldKind::kNone:
          ok = false;
          break;
      }
    }
    if (!ok) {
      LAN_LOG(logger, 1, "%s:%d fail to write [0x%X]!\n", id);
      return 0;
    }
  }
  // The buffer never shrinks, so bytes past the returned length may be left from earlier use;
  // callers must go by the return value.
  if (buffer->size() < out->length) buffer->resize(out->length);
  std::memcpy(buffer->data(), out->bytes, out->length);
  return out->length;
}

int packet_read(const LanSearchLogger* logger, const uint8_t* data, size_t length, LanSearchRecord* record) {
  if (record == nullptr) return 0;
  std::memset(record, 0, sizeof *record);
  // The length test comes first so that the comparison never reads past a short datagram.
  if (data == nullptr || length <= kLanMagicBytes || std::memcmp(data, kMagic, sizeof kMagic) != 0) return 0;

  uint32_t present = 0;
  int fields = 0;
  uint8_t array_id = 0;  // the text array of the run of fields going on, 0 for none
  size_t array_index = 0;
  size_t p = kLanMagicBytes;
  while (p < length) {
    const uint8_t id = data[p];
    // An id as the datagram's last byte has no length byte: there is no
    // field left to read.
    if (length - p < 2) {
      LAN_LOG(logger, 2, "%s:%d id without length: [0x%02X] at offset (%d)\n", id, static_cast<int>(p - kLanMagicBytes));
      // The lone byte counts as read: two 4-byte fields and a stray id return 13.
      p = length;
      break;
    }
    const size_t at = p + 1;  // the length byte
    const LanField* field = lanFindField(id);
    size_t consumed = 0;
    if (field != nullptr && field->kind != LanFieldKind::kNone) {
      uint8_t* slot = SlotOf(record, *field);
      switch (field->kind) {
        case LanFieldKind::kText:
          // A text or fixed field ends an array run; unknown ids, 75, 76 and 114 do not. So 188,
          // 188, 16, 188 fill entries 0, 1 and then 0 again.
          array_id = 0;
          consumed = ReadText(data, length, at, slot, field->size);
          break;
        case LanFieldKind::kFixed:
          array_id = 0;
          consumed = ReadFixed(data, length, at, slot, field->size);
          break;
        case LanFieldKind::kTextArray:
          // The index moves on for each field of the run, even when its value is empty or
          // rejected, so such a field leaves its entry as it was.
          if (array_id == id) {
            ++array_index;
          } else {
            array_id = id;
            array_index = 0;
          }
          // Entries past the 32nd are dropped; they still count as fields.
          consumed = array_index < kLanArrayEntries
                         ? ReadText(data, length, at, slot + array_index * kLanArrayEntryBytes, kLanArrayEntryBytes)
                         : SkipArrayEntry(data, length, at);
          break;
        case LanFieldKind::kNone:
          break;
      }
      // Records that the id came, whatever became of its value: a field 1 of length 2 sets the bit
      // while slot1 stays 0.
      present |= field->flag;
    } else if (id == kContinuationId) {
      const size_t have = lanSlotText(record->slot26).size();
      // What is left of 1536 characters: after a first part of 255 it is 1281. At 0, ReadText
      // rejects any non-empty part and the text stays whole.
      const size_t room = have < kLanLongTextChars ? kLanLongTextChars - have : 0;
      auto* tail = reinterpret_cast<uint8_t*>(record->slot26) + have;
      consumed = ReadText(data, length, at, tail, room);
      // Within the 1540-byte slot there is always room for the terminator.
      if (consumed > 1) tail[consumed - 1] = 0;
    } else {
      LAN_LOG(logger, 2, "%s:%d unknown id: [0x%02X] at offset (%d)\n", id, static_cast<int>(p - kLanMagicBytes));
      const size_t n = data[at];
      // A value that would run past the end is not trusted for its length: only the id and length
      // bytes are passed, and the walk reads on right after them.
      consumed = n <= length - at - 1 ? 1 + n : 1;
    }
    // A rejected field has consumed 0, so its length byte is taken as the next id. p still grows
    // by at least one each round, and no reader returns more than the bytes left, so the loop ends
    // with p at length.
    p = at + consumed;
    // Counts rejected, unknown and dropped fields too; the 64th passes and the 65th ends the read.
    if (++fields > kLanMaxFields) {
      LAN_LOG(logger, 2, "%s:%d Maybe some virus try to hack me\n");
      return 0;
    }
  }

  // The model text has at most 12 characters, so it fits the 32-byte slot with its terminator.
  if (record->slot192[0] == '\0') {
    const std::string_view model = lanSlotText(record->slot115);
    std::memcpy(record->slot192, model.data(), model.size());
    record->slot192[model.size()] = '\0';
  }
  if ((present & (kLanFlagType | kLanFlagVersion)) != (kLanFlagType | kLanFlagVersion)) {
    LAN_LOG(logger, 2, "%s:%d Basic is not satifsfied\n");
    return 0;
  }
  constexpr uint32_t kNetSettingFlags = kLanFlagSetting32 | kLanFlagSetting33 | kLanFlagSetting41;
  // Tests the ids, not the slots: 16, 17 and 25 fill the same members but set no bits. With 32 and
  // 33 but no 41, present is 15, and masked with 28 it gives 12, so the packet is refused.
  if (record->slot1 == kLanTypeNetSetting && (present & kNetSettingFlags) != kNetSettingFlags) {
    LAN_LOG(logger, 1, "%s:%d not enough fields for netsetting 0x%X\n", present);
    return 0;
  }
  // The magic is left out: a type and a version field, 6 bytes each, return 12.
  return static_cast<int>(p - kLanMagicBytes);
}
