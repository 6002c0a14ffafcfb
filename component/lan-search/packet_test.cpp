// The packet codec over small datagrams built byte by byte: what is valid,
// how bad fields are stepped over, what lands in which slot, and that no
// datagram from the network makes it read or write outside its buffers.
#include "component/lan-search/packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/lan-responder/lan-responder.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kMagic = {0x12, 0x34, 0x56, 0x78, 'Q', 'U', 'I', 'L'};

Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Field {
  uint8_t id;
  Bytes value;
};

// Each field as id, length, value.
Bytes Fields(const std::vector<Field>& fields) {
  Bytes out;
  for (const Field& f : fields) {
    out.push_back(f.id);
    out.push_back(static_cast<uint8_t>(f.value.size()));
    out.insert(out.end(), f.value.begin(), f.value.end());
  }
  return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Packet(const std::vector<Field>& fields) { return kMagic + Fields(fields); }

const Field kType2 = {1, Le32(2)};
const Field kVersion = {164, Le32(0x1020000)};

// Records are 12 KB: on the heap, as the search keeps its own.
std::unique_ptr<LanSearchRecord> NewRecord() { return std::make_unique<LanSearchRecord>(); }

int Read(const Bytes& datagram, LanSearchRecord* record) {
  return packet_read(nullptr, datagram.data(), datagram.size(), record);
}

bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

std::unique_ptr<LanSearchQuery> NewQuery() {
  auto q = std::make_unique<LanSearchQuery>();
  packet_clear_query(q.get());
  return q;
}

TEST(LanPacketReadTest, ValidityByMagicFieldsAndType) {
  struct Case {
    const char* name;
    Bytes datagram;
    int want;  // the return value
  };
  Bytes other_magic = Packet({kType2, kVersion});
  other_magic[7] = 'X';
  const Case kCases[] = {
      {"the magic alone (8 bytes)", kMagic, 0},
      {"another magic", other_magic, 0},
      {"shorter than the magic", Bytes(kMagic.begin(), kMagic.begin() + 5), 0},
      {"type 2 and version: 12 field bytes", Packet({kType2, kVersion}), 12},
      {"no version", Packet({kType2, {17, Text("nas")}}), 0},
      {"no type", Packet({kVersion, {17, Text("nas")}}), 0},
      {"type 3 without 41", Packet({{1, Le32(3)}, kVersion, {32, Le32(1)}, {33, Text("n")}}), 0},
      {"type 3 with 32, 33 and 41", Packet({{1, Le32(3)}, kVersion, {32, Le32(1)}, {33, Text("n")}, {41, Text("w")}}),
       24},
      {"a query (type 1) is a valid packet", Packet({kVersion, {166, Le32(120)}, {1, Le32(1)}}), 18},
      {"type 6", Packet({{1, Le32(6)}, kVersion}), 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto record = NewRecord();
    EXPECT_EQ(Read(c.datagram, record.get()), c.want);
  }
}

TEST(LanPacketReadTest, RejectedValueConsumesNothingButSetsItsFlag) {
  auto record = NewRecord();
  // Field 1 with length 2 is rejected and the walk goes on at its length
  // byte: 0x02 (an id outside the table) with length 0, then 164 at once. A
  // reader that skipped the two value bytes would land inside 164 and find
  // no version.
  const Bytes rejected = kMagic + Bytes{1, 2, 0} + Fields({kVersion, {17, Text("nas")}});
  EXPECT_EQ(Read(rejected, record.get()), static_cast<int>(rejected.size() - 8));
  EXPECT_EQ(record->slot1, 0u);  // nothing stored, yet field 1 counts as present
  EXPECT_EQ(record->slot164, 0x1020000u);
  EXPECT_EQ(lanSlotText(record->slot17), "nas");

  // A real field 1 after it is read.
  ASSERT_GT(Read(kMagic + Bytes{1, 2, 0} + Fields({kVersion, kType2}), record.get()), 0);
  EXPECT_EQ(record->slot1, 2u);

  // A text longer than its slot is rejected the same way: its length byte
  // (37 = 0x25, id 37, a fixed field) takes the next byte as its length.
  const Bytes long_name = Packet({kType2, kVersion}) + Bytes{17, 37} + Text(std::string(37, 'n'));
  EXPECT_GT(Read(long_name, record.get()), 0);
  EXPECT_EQ(lanSlotText(record->slot17), "");
}

TEST(LanPacketReadTest, NoReadPastTheDatagram) {
  struct Case {
    const char* name;
    Bytes datagram;
    int want;
  };
  const Case kCases[] = {
      // Only the id and length bytes of an unknown id whose value runs past
      // the end are skipped: the bytes after them are read as fields.
      {"unknown id whose value runs past the end", kMagic + Bytes{0xFE, 200} + Fields({kType2, kVersion}), 14},
      {"unknown id skipped whole when inside", kMagic + Bytes{0xFE, 2, 'x', 'y'} + Fields({kType2, kVersion}), 16},
      {"an unknown id as the last byte", Packet({kType2, kVersion}) + Bytes{0xFE}, 13},
      {"a known text id as the last byte", Packet({kType2, kVersion}) + Bytes{17}, 13},
      {"a fixed id as the last byte is no field 1", kMagic + Fields({kVersion}) + Bytes{1}, 0},
      {"a text running past the end is rejected", Packet({kType2, kVersion}) + Bytes{17, 5, 'a', 'b'}, 16},
      // Rejected, yet present: the packet is valid by its flags.
      {"a fixed value running past the end is rejected", kMagic + Fields({kVersion}) + Bytes{1, 4, 2, 0}, 10},
      {"75 and 76 are skipped", Packet({{75, Text("ab")}, kType2, {76, Text("")}, kVersion}), 18},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The datagram sits at the start of a larger buffer whose tail would be
    // a valid packet if the reader looked past the given length.
    Bytes buffer = c.datagram + Fields({{17, Text("beyond")}, kType2, kVersion});
    auto record = NewRecord();
    EXPECT_EQ(packet_read(nullptr, buffer.data(), c.datagram.size(), record.get()), c.want);
    EXPECT_EQ(lanSlotText(record->slot17), "");
  }
}

TEST(LanPacketReadTest, FieldCountIsAtMost64) {
  for (const int total : {63, 64, 65}) {
    SCOPED_TRACE(total);
    std::vector<Field> fields = {kType2, kVersion};
    while (static_cast<int>(fields.size()) < total) fields.push_back({16, Le32(7)});
    const Bytes datagram = Packet(fields);
    auto record = NewRecord();
    EXPECT_EQ(Read(datagram, record.get()), total <= 64 ? static_cast<int>(datagram.size() - 8) : 0);
  }
  // Rejected and unknown fields count too.
  std::vector<Field> fields = {kType2, kVersion};
  while (fields.size() < 65) fields.push_back({0xFE, {}});
  auto record = NewRecord();
  EXPECT_EQ(Read(Packet(fields), record.get()), 0);
}

TEST(LanPacketReadTest, TextArrayEntriesFollowConsecutiveFields) {
  auto record = NewRecord();
  // Two 188s fill entries 0 and 1; a field of another known id in between
  // starts again at entry 0; an unknown id or 114 does not.
  ASSERT_GT(Read(Packet({kType2, {188, Text("a0")}, {188, Text("a1")}, kVersion, {188, Text("b0")}}), record.get()), 0);
  EXPECT_EQ(lanSlotText(record->slot188[0]), "b0");
  EXPECT_EQ(lanSlotText(record->slot188[1]), "a1");

  ASSERT_GT(Read(Packet({kType2, kVersion, {188, Text("c0")}, {0xFE, {}}, {188, Text("c1")}, {114, Text("t")},
                          {188, Text("c2")}}),
                 record.get()),
            0);
  EXPECT_EQ(lanSlotText(record->slot188[0]), "c0");
  EXPECT_EQ(lanSlotText(record->slot188[1]), "c1");
  EXPECT_EQ(lanSlotText(record->slot188[2]), "c2");

  // Another array id starts its own run.
  ASSERT_GT(Read(Packet({kType2, kVersion, {188, Text("d0")}, {189, Text("e0")}, {188, Text("d0'")}}), record.get()),
            0);
  EXPECT_EQ(lanSlotText(record->slot188[0]), "d0'");
  EXPECT_EQ(lanSlotText(record->slot189[0]), "e0");
  EXPECT_EQ(lanSlotText(record->slot188[1]), "");

  // A 64-byte entry fills its entry; a 65-byte one is rejected (its bytes
  // then read as an unknown id 65 with a 63-byte value and a lone byte).
  ASSERT_GT(Read(Packet({kType2, kVersion, {188, Text(std::string(64, 'x'))}, {189, Bytes{63} + Text(std::string(64, 'y'))}}),
                 record.get()),
            0);
  EXPECT_EQ(lanSlotText(record->slot188[0]), std::string(64, 'x'));
  EXPECT_EQ(lanSlotText(record->slot189[0]), "");
}

TEST(LanPacketReadTest, FortyConsecutiveArrayEntriesWriteNothingPastTheArray) {
  std::vector<Field> fields = {kType2, kVersion};
  for (int i = 0; i < 40; ++i) fields.push_back({188, Text("entry" + std::to_string(i))});
  const Bytes datagram = Packet(fields);
  auto record = NewRecord();
  // The 42 fields are within 64: the packet is valid, entries past the
  // 32nd dropped.
  EXPECT_EQ(Read(datagram, record.get()), static_cast<int>(datagram.size() - 8));
  for (int i = 0; i < 32; ++i) EXPECT_EQ(lanSlotText(record->slot188[i]), "entry" + std::to_string(i));
  EXPECT_TRUE(AllZero(record->slot189, sizeof record->slot189));
  EXPECT_TRUE(AllZero(record->slot190, sizeof record->slot190));
  EXPECT_TRUE(AllZero(record->slot191, sizeof record->slot191));
  EXPECT_TRUE(AllZero(record->slot192, sizeof record->slot192));

  // Dropped entries still count toward the 64 fields.
  for (int i = 40; i < 63; ++i) fields.push_back({188, Text("x")});
  EXPECT_EQ(Read(Packet(fields), record.get()), 0);
}

TEST(LanPacketReadTest, TextOfExactlyItsSlotSizeStaysInItsSlot) {
  const std::string name36(36, 'N');
  auto record = NewRecord();
  ASSERT_GT(Read(Packet({kType2, kVersion, {17, Text(name36)}, {25, Text("next")}}), record.get()), 0);
  EXPECT_EQ(lanSlotText(record->slot17), name36);  // not "NNN...next"
  EXPECT_EQ(lanSlotText(record->slot25), "next");

  // Written back, the name is a field of 36 bytes, not of 40.
  auto query = NewQuery();
  ASSERT_EQ(packet_set_field(nullptr, query.get(), 17, name36.data(), name36.size()), 0);
  ASSERT_EQ(packet_set_field(nullptr, query.get(), 25, "next", 4), 0);
  std::vector<uint8_t> out;
  ASSERT_EQ(packet_write(nullptr, &out, query.get()), 8u + 2 + 36 + 2 + 4);
  EXPECT_EQ(out[8], 17);
  EXPECT_EQ(out[9], 36);
  EXPECT_EQ(out[46], 25);
}

TEST(LanPacketReadTest, ModelTextIsCopiedIntoAnEmptySlot192) {
  struct Case {
    const char* name;
    std::vector<Field> extra;
    std::string want192;
  };
  const Case kCases[] = {
      {"three letters", {{115, Text("X10")}}, "X10"},
      {"a text that fills slot 115", {{115, Text("ABCDEFGHIJKL")}, {162, Text("after")}}, "ABCDEFGHIJKL"},
      {"slot 192 given is kept", {{115, Text("X10")}, {192, Text("own")}}, "own"},
      {"nothing to copy", {}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Field> fields = {kType2, kVersion};
    fields.insert(fields.end(), c.extra.begin(), c.extra.end());
    auto record = NewRecord();
    ASSERT_GT(Read(Packet(fields), record.get()), 0);
    EXPECT_EQ(lanSlotText(record->slot192), c.want192);
  }
}

TEST(LanPacketTest, LongTextRoundTripsThroughItsParts) {
  const std::string first(255, 'a');
  const std::string more = "bbbbbbbbbb";
  auto record = NewRecord();
  ASSERT_GT(Read(Packet({kType2, kVersion, {42, Text(first)}, {114, Text(more)}}), record.get()), 0);
  EXPECT_EQ(lanSlotText(record->slot26), first + more);

  auto query = NewQuery();
  query->record = *record;
  const int ids[] = {42};
  ASSERT_EQ(packet_request_field_list(nullptr, query.get(), ids, 1), 1);
  std::vector<uint8_t> out;
  const size_t n = packet_write(nullptr, &out, query.get());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + n), Packet({{42, Text(first)}, {114, Text(more)}}));

  // The continuations stop at 1536 characters: one that would pass it is
  // rejected and the text stays as it was.
  std::vector<Field> fields = {kType2, kVersion, {42, Text(first)}};
  for (int i = 0; i < 5; ++i) fields.push_back({114, Text(std::string(255, 'c'))});  // 1530 in all
  fields.push_back({114, Text("123456")});                                           // 1536: fits
  fields.push_back({114, Text("7")});                                                // 1537: rejected
  ASSERT_GT(Read(Packet(fields), record.get()), 0);
  const std::string_view text = lanSlotText(record->slot26);
  EXPECT_EQ(text.size(), 1536u);
  EXPECT_EQ(text.substr(1530), "123456");

  // An empty long text is one field 42 of length 0.
  auto empty = NewQuery();
  ASSERT_EQ(packet_request_field_list(nullptr, empty.get(), ids, 1), 1);
  EXPECT_EQ(packet_write(nullptr, &out, empty.get()), 10u);
  EXPECT_EQ(out[8], 42);
  EXPECT_EQ(out[9], 0);
}

TEST(LanPacketWriteTest, TheQueryIsFortyFiveBytes) {
  auto query = NewQuery();
  const uint32_t version = kLanQueryVersion, v166 = kLanQuery166, type = kLanTypeQuery;
  ASSERT_EQ(packet_set_field(nullptr, query.get(), 164, &version, 4), 0);
  ASSERT_EQ(packet_set_field(nullptr, query.get(), 166, &v166, 4), 0);
  ASSERT_EQ(packet_set_field(nullptr, query.get(), 1, &type, 4), 0);
  ASSERT_EQ(packet_set_field(nullptr, query.get(), 124, "02:5a:00:00:00:07", 17), 0);
  std::vector<uint8_t> out(4);  // too small: enlarged
  ASSERT_EQ(packet_write(nullptr, &out, query.get()), 45u);
  const Bytes want = kMagic + Bytes{0xA4, 4, 0, 0, 2, 1, 0xA6, 4, 0x78, 0, 0, 0, 0x01, 4, 1, 0, 0, 0, 0x7C, 17} +
                     Text("02:5a:00:00:00:07");
  EXPECT_EQ(out, want);
  // Setting a listed id again does not list it twice.
  ASSERT_EQ(packet_set_field(nullptr, query.get(), 124, "02:5a:00:00:00:08", 17), 0);
  EXPECT_EQ(query->count, 4);
  // The same query read back.
  auto record = NewRecord();
  EXPECT_EQ(packet_read(nullptr, out.data(), 45, record.get()), 37);
  EXPECT_EQ(record->slot1, 1u);
  EXPECT_EQ(lanSlotText(record->slot124), "02:5a:00:00:00:07");

  // No ids: the magic alone.
  auto none = NewQuery();
  EXPECT_EQ(packet_write(nullptr, &out, none.get()), 8u);
}

TEST(LanPacketWriteTest, FailuresLeaveTheBufferAlone) {
  struct Case {
    const char* name;
    std::vector<int> ids;
    uint32_t array_count;
  };
  const Case kCases[] = {
      {"an id outside the table", {1, 2}, 0},
      {"an id of kind none", {1, 75}, 0},
      {"an array with nothing to write", {1, 188}, 3},
      {"a long text that does not fit", {42, 42, 42, 42, 42, 42, 42}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto query = NewQuery();
    query->record.slot187 = c.array_count;
    std::memset(query->record.slot26, 'L', 1536);
    ASSERT_EQ(packet_request_field_list(nullptr, query.get(), c.ids.data(), static_cast<int>(c.ids.size())),
              static_cast<int>(c.ids.size()));
    std::vector<uint8_t> out = {9, 9};
    EXPECT_EQ(packet_write(nullptr, &out, query.get()), 0u);
    EXPECT_EQ(out, (std::vector<uint8_t>{9, 9}));
  }
}

TEST(LanPacketWriteTest, ArraysWriteTheirCountedNonEmptyEntries) {
  auto query = NewQuery();
  std::strcpy(query->record.slot188[0], "first");
  std::strcpy(query->record.slot188[2], "third");
  std::strcpy(query->record.slot188[3], "past the count");
  query->record.slot187 = 3;
  const int ids[] = {188};
  ASSERT_EQ(packet_request_field_list(nullptr, query.get(), ids, 1), 1);
  std::vector<uint8_t> out;
  const size_t n = packet_write(nullptr, &out, query.get());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + n), Packet({{188, Text("first")}, {188, Text("third")}}));

  // A count beyond the array writes the 32 entries and no more.
  for (auto& entry : query->record.slot188) std::strcpy(entry, "e");
  query->record.slot187 = 1000;
  EXPECT_EQ(packet_write(nullptr, &out, query.get()), 8u + 32 * 3);
}

TEST(LanPacketQueryTest, RequestAndSetCheckTheirIds) {
  auto query = NewQuery();
  EXPECT_EQ(packet_request_fields(nullptr, query.get(), 164, 166, 1, 0), 3);
  EXPECT_EQ(query->count, 3);
  EXPECT_EQ(query->ids[0], 164u);
  EXPECT_EQ(query->ids[2], 1u);
  EXPECT_EQ(packet_request_fields(nullptr, query.get(), 5, 256, 0), -1);  // 256 is no id
  EXPECT_EQ(query->count, 3);
  EXPECT_EQ(packet_request_time_fields(nullptr, query.get(), true, true), 4);
  EXPECT_EQ(query->ids[3], 176u);
  EXPECT_EQ(query->ids[6], 185u);

  std::vector<int> many(kLanMaxRequestIds - query->count, 16);
  EXPECT_EQ(packet_request_field_list(nullptr, query.get(), many.data(), static_cast<int>(many.size())),
            static_cast<int>(many.size()));
  EXPECT_EQ(packet_request_fields(nullptr, query.get(), 16, 0), -1);  // the 257th
  EXPECT_EQ(query->count, kLanMaxRequestIds);

  auto fresh = NewQuery();
  EXPECT_EQ(packet_set_field(nullptr, fresh.get(), 2, "x", 1), -1);
  EXPECT_EQ(fresh->count, 0);
  // A value longer than its slot is cut to the slot; the rest is zeroed.
  const std::string long_value(50, 'v');
  ASSERT_EQ(packet_set_field(nullptr, fresh.get(), 17, long_value.data(), long_value.size()), 0);
  EXPECT_EQ(lanSlotText(fresh->record.slot17), std::string(36, 'v'));
  EXPECT_TRUE(AllZero(fresh->record.slot25, sizeof fresh->record.slot25));
  ASSERT_EQ(packet_set_field(nullptr, fresh.get(), 17, "ab", 2), 0);
  EXPECT_EQ(lanSlotText(fresh->record.slot17), "ab");
}

TEST(LanPacketTest, FieldTableIsSortedAndItsSlotsLieInTheRecord) {
  EXPECT_EQ(kLanFieldCount, 76u);
  for (size_t i = 0; i < kLanFieldCount; ++i) {
    const LanField& f = kLanFields[i];
    SCOPED_TRACE(static_cast<int>(f.id));
    EXPECT_EQ(lanFindField(f.id), &f);
    EXPECT_LE(size_t{f.offset} + f.size, sizeof(LanSearchRecord));
    if (f.kind == LanFieldKind::kFixed) EXPECT_TRUE(f.size == 4 || f.size == 8);
  }
  for (const int missing : {0, 2, 15, 195, 255, 256, -1}) EXPECT_EQ(lanFindField(missing), nullptr) << missing;
}

// The stand-in's encoder, written apart from ours, against our reader.
TEST(LanPacketTest, ReadsWhatTheStandInResponderWrites) {
  lanresponder::Options options;
  auto record = NewRecord();
  const std::vector<uint8_t> answer = lanresponder::EncodeAnswer({2, "192.168.1.20", "a"}, options);
  ASSERT_GT(packet_read(nullptr, answer.data(), answer.size(), record.get()), 0);
  EXPECT_EQ(record->slot1, 2u);
  EXPECT_EQ(lanSlotText(record->slot17), "a");
  const uint8_t want_address[4] = {192, 168, 1, 20};
  EXPECT_EQ(std::memcmp(&record->slot18, want_address, 4), 0);

  for (const std::vector<uint8_t>& bad : lanresponder::BadDatagrams()) {
    EXPECT_EQ(packet_read(nullptr, bad.data(), bad.size(), record.get()), 0);
  }
  options.fields = 65;
  const std::vector<uint8_t> too_many = lanresponder::EncodeAnswer({2, "192.168.1.20", "a"}, options);
  EXPECT_EQ(packet_read(nullptr, too_many.data(), too_many.size(), record.get()), 0);
  options.fields = 64;
  options.unknown_last_id = true;
  const std::vector<uint8_t> padded = lanresponder::EncodeAnswer({2, "192.168.1.20", "a"}, options);
  EXPECT_GT(packet_read(nullptr, padded.data(), padded.size(), record.get()), 0);
}

}  // namespace

namespace {

TEST(LanLogTest, PrintersLevelsAndTheLockHook) {
  std::vector<std::string> errors, details, locks;
  LanSearchLogger logger;
  ASSERT_EQ(lan_set_printer(&logger, 1, [&](const char* t) { errors.push_back(t); }), 0);
  ASSERT_EQ(lan_set_printer(&logger, 2, [&](const char* t) { details.push_back(t); }), 0);
  EXPECT_EQ(lan_set_printer(&logger, 3, [](const char*) {}), -1);
  EXPECT_FALSE(lan_get_printer(&logger, 0));
  EXPECT_TRUE(lan_get_printer(&logger, 2));
  logger.lock = [&](int on) {
    locks.push_back(on == 1 ? "on" : "off");
    return 0;
  };

  const int line = __LINE__ + 1;
  const int printed = LAN_LOG(&logger, 1, "%s:%d fail to write [0x%X]!\n", 0x2Au);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "packet_test.cpp:" + std::to_string(line) + " fail to write [0x2A]!\n");
  EXPECT_EQ(printed, static_cast<int>(errors[0].size()));
  EXPECT_EQ(locks, (std::vector<std::string>{"on", "off"}));
  EXPECT_TRUE(details.empty());

  struct Case {
    const char* name;
    const LanSearchLogger* logger;
    int level;
    const char* format;
    int want;
  };
  LanSearchLogger silent;  // no printers
  const Case kCases[] = {
      {"no logger", nullptr, 1, "x", -1},
      {"no format", &logger, 1, nullptr, -1},
      {"level 0", &logger, 0, "x", -1},
      {"level 3", &logger, 3, "x", -1},
      {"a level without printer is silent", &silent, 2, "x", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
    EXPECT_EQ(lan_log(c.logger, c.level, c.format), c.want);  // a null format among them
#pragma GCC diagnostic pop
  }

  // A lock hook that answers -1 cancels the message.
  logger.lock = [](int) { return -1; };
  EXPECT_EQ(lan_log(&logger, 2, "cancelled"), -1);
  EXPECT_TRUE(details.empty());
  EXPECT_EQ(lan_call_lock(&logger, 1), -1);
  EXPECT_EQ(lan_call_lock(nullptr, 1), -1);
  EXPECT_EQ(lan_call_lock(&silent, 1), 0);

  // At most 8191 characters.
  logger.lock = nullptr;
  const std::string long_text(10000, 'x');
  EXPECT_EQ(lan_log(&logger, 2, "%s", long_text.c_str()), 8191);
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0].size(), 8191u);
}

}  // namespace
