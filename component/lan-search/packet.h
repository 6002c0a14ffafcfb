// The packet codec of the LAN search for NAS servers: every datagram, query
// or answer, is
//
//   offset 0  4 bytes  0x12 0x34 0x56 0x78
//   offset 4  4 bytes  "QUIL"
//   offset 8  rest     fields: id (1 byte, 1-255), length n (1 byte), n bytes
//
// with no overall length, version, checksum or padding; the fields run to
// the end of the datagram, which is at most 8192 bytes. The field table
// (kLanFields, sorted by id) says what each id holds and where in a
// LanSearchRecord it goes:
//   text        n characters without terminator (0 to 255); in the record
//               followed by a zero when there is room: a text of exactly
//               its slot's size fills the slot, so every reader of a text
//               slot bounds it with lanSlotText() (strnlen), never strlen;
//   fixed       a value whose length byte equals the slot's size (4 or 8),
//               copied as it is: integers little-endian, the server's IPv4
//               address (ids 18 and 34) in network order;
//   text array  the same id in consecutive fields, one text of at most 64
//               bytes each, the k-th into entry k of a 32-entry array; on
//               writing, slot 187 holds how many entries to write;
//   none        known, without a slot: 114 continues the long text of slot
//               26, 75 and 76 are skipped on reading.
//
// Answers come from any machine on the network: packet_read checks every
// length against the datagram's length and every index against its array,
// and never reads or writes outside the datagram, the record or the field
// table.
//
// Plain functions; no state. Any thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "component/lan-search/lan-log.h"

// The fixed slots hold the wire's bytes as they are, and the wire is
// little-endian: the record's integers read right only on such a host.
static_assert(std::endian::native == std::endian::little, "the LAN search record assumes a little-endian host");

inline constexpr size_t kLanMaxDatagramBytes = 8192;  // received and built packets
inline constexpr size_t kLanMagicBytes = 8;
inline constexpr int kLanMaxFields = 64;              // a 65th field rejects a packet
inline constexpr int kLanMaxRequestIds = 256;         // ids listed in one query
inline constexpr size_t kLanArrayEntries = 32;        // entries of a text array
inline constexpr size_t kLanArrayEntryBytes = 64;     // bytes of one entry
inline constexpr size_t kLanLongTextChars = 1536;     // slot 26 after continuations
inline constexpr size_t kLanLongTextPartChars = 255;  // one field of the long text

// Packet types (slot 1).
inline constexpr uint32_t kLanTypeQuery = 1;
inline constexpr uint32_t kLanTypeAnswer = 2;
inline constexpr uint32_t kLanTypeNetSetting = 3;
inline constexpr uint32_t kLanTypeAnswerAlt = 6;

// The version the query carries in field 164 (goes out as 00 00 02 01) and
// the value it carries in field 166.
inline constexpr uint32_t kLanQueryVersion = 0x1020000;
inline constexpr uint32_t kLanQuery166 = 120;

// Presence bits that reading sets (LanField::flag).
inline constexpr uint32_t kLanFlagType = 1;       // id 1
inline constexpr uint32_t kLanFlagVersion = 2;    // id 164
inline constexpr uint32_t kLanFlagSetting32 = 4;  // id 32
inline constexpr uint32_t kLanFlagSetting33 = 8;  // id 33
inline constexpr uint32_t kLanFlagSetting41 = 16; // id 41

// The values of one packet, one member per slot, all zero when empty.
// Members are named by the id whose slot they are; two ids may fill the
// same member (32 fills slot16, 33 slot17, 34 to 37 slots 18 to 21, 41
// slot25, 42 and 114 slot26). A record is handed to the search's hooks by
// address and is valid only during the call: a caller that keeps it copies
// it whole.
struct LanSearchRecord {
  char slot17[36];    // server name (text; also id 33)
  char slot25[36];    // (also id 41)
  char slot124[36];   // hardware address of the sending adapter (query)
  char slot26[1540];  // long text (ids 26, 42 and 114)
  char slot80[20];
  char slot81[20];
  char slot82[260];
  char slot83[260];
  char slot86[128];
  char slot87[128];
  char slot88[128];
  char slot89[128];
  char slot90[128];
  char slot91[128];
  char slot92[4];
  char slot93[4];
  char slot112[68];
  char slot115[12];   // copied into slot192 when a packet leaves it empty
  char slot162[36];
  char slot74[496];
  char slot119[8];
  char slot126[8];
  char slot120[48];
  char slot127[48];
  uint32_t slot84;
  uint32_t slot85;
  uint32_t slot16;    // (also id 32)
  uint32_t slot18;    // server IPv4 address, network byte order (also id 34)
  uint32_t slot19;
  uint32_t slot20;
  uint32_t slot21;
  uint32_t slot24;
  uint32_t slot31;
  uint32_t slot30;
  uint32_t slot117;
  uint32_t slot118;
  uint32_t slot167;
  uint32_t slot72;
  uint32_t slot73;
  uint32_t slot125;
  uint32_t slot113;
  uint32_t slot164;   // protocol version; required in every packet
  uint32_t slot160;
  uint32_t slot163;
  uint32_t slot1;     // packet type; required in every packet
  uint32_t slot166;
  uint32_t slot96;
  uint32_t slot121;
  uint32_t slot128;
  uint32_t slot123;
  uint64_t slot176;
  uint64_t slot177;
  uint64_t slot184;
  uint64_t slot185;
  uint32_t slot77;
  uint32_t slot186;
  uint32_t slot187;   // entries of the text arrays 188 to 191 (writing)
  char slot188[kLanArrayEntries][kLanArrayEntryBytes];
  char slot189[kLanArrayEntries][kLanArrayEntryBytes];
  char slot190[kLanArrayEntries][kLanArrayEntryBytes];
  char slot191[kLanArrayEntries][kLanArrayEntryBytes];
  char slot192[32];   // filled from slot115 when empty after reading
  uint32_t slot144;
  char slot193[8];
  uint32_t slot194;
};

// The values to send and the ids to send them under, in list order.
struct LanSearchQuery {
  LanSearchRecord record;
  int count;                          // ids listed
  uint32_t ids[kLanMaxRequestIds];    // the first `count` are in use
};

enum class LanFieldKind : uint8_t { kText, kFixed, kTextArray, kNone };

// One row of the field table.
struct LanField {
  uint8_t id;
  LanFieldKind kind;
  uint16_t offset;  // of the slot in LanSearchRecord (0 for kind none)
  uint16_t size;    // of the slot in bytes (a whole array for text arrays; 0 for none)
  uint8_t mode;     // 0, or 2 for ids 18 to 21, 30 and 34 to 37 (reads and writes alike)
  uint8_t flag;     // the presence bit reading sets, 0 for none
};

// The 76 rows, sorted by id.
inline constexpr size_t kLanFieldCount = 76;
extern const LanField kLanFields[kLanFieldCount];

// The count slot of each text-array id: 188, 189, 190 and 191 map to 187.
struct LanArrayCount {
  uint8_t array_id;
  uint8_t count_id;
};
inline constexpr size_t kLanArrayCountMapSize = 4;
extern const LanArrayCount grgFieldArrayCountMap[kLanArrayCountMapSize];

// The row of `id` by binary search, nullptr when the table has none.
const LanField* lanFindField(int id);

// The text in a text slot of `size` bytes, bounded by the slot: a text of
// exactly the slot's size has no terminator.
inline std::string_view lanSlotText(const char* slot, size_t size) {
  const void* end = std::memchr(slot, '\0', size);
  return std::string_view(slot, end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - slot) : size);
}
template <size_t N>
std::string_view lanSlotText(const char (&slot)[N]) {
  return lanSlotText(slot, N);
}

// Clears `query` (record and list).
void packet_clear_query(LanSearchQuery* query);

// Appends the ids of `ids` (in order) to the query's list. Returns how
// many it appended, or -1 when an id lies outside 1-255 or the list would
// exceed 256 ids; the list is then unchanged.
int packet_request_field_list(const LanSearchLogger* logger, LanSearchQuery* query, const int* ids, int count);
// The same for a list of ids ended by 0: packet_request_fields(logger, q,
// 164, 166, 1, 0).
int packet_request_fields(const LanSearchLogger* logger, LanSearchQuery* query, int id, ...);

// Copies `value` (at most the slot's size) into the slot of `id`, zero-fills
// the rest of the slot, and lists the id when it is not listed yet. Returns
// 0, or -1 with "unknown PKT-ID: [0x%X]\n" on standard output when the
// table has no such id (an id of kind none is listed and nothing copied).
int packet_set_field(const LanSearchLogger* logger, LanSearchQuery* query, int id, const void* value, size_t length);

// Adds the ids 176 and 177 (`first_pair`) and 184 and 185 (`second_pair`)
// to the query's list; the count appended or -1 as above.
int packet_request_time_fields(const LanSearchLogger* logger, LanSearchQuery* query, bool first_pair,
                               bool second_pair);

// Writes the packet of `query` into `*buffer`, which it enlarges when the
// packet is longer than its size. Returns the packet's length, or 0 when the
// packet cannot be written (an unknown id or one of kind none listed, a
// field that does not fit in 8192 bytes, an array with nothing to write);
// `*buffer` is then unchanged. A query without ids gives the magic alone.
size_t packet_write(const LanSearchLogger* logger, std::vector<uint8_t>* buffer, const LanSearchQuery* query);

// Clears `*record` and decodes the datagram `data` of `length` bytes into
// it. Returns the number of field bytes read (more than 0) for a valid
// packet, 0 otherwise: shorter than 9 bytes, another magic, more than 64
// fields, no field 1 or 164, a network-setting packet (type 3) without the
// fields 32, 33 and 41. Bad fields inside a packet are stepped over as the
// format says; the record may hold part of an invalid packet.
int packet_read(const LanSearchLogger* logger, const uint8_t* data, size_t length, LanSearchRecord* record);
