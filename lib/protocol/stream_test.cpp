/*
 * Checks the tagged byte format that PStream writes and reads, using in-memory channels in place
 * of a connection and temporary directories for file contents. Most tests walk a table of cases: a
 * value or a string of hex goes in, and exact bytes, the decoded value's text, a result code or
 * the state of the disk is compared with what the row wants. The helpers at the top turn readable
 * hex into bytes and back, and values into messages, so one test's encoder output can serve as
 * another's decoder input. Streams are mostly made anew per case, because limits, budgets, receive
 * locations and digest settings live on the stream. Random trees, cuts at every byte and channels
 * that break or show little of their buffer then cover what the tables do not spell out.
 */
#include "lib/protocol/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lib/log.h"
#include "lib/platform/thread.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/memory-stream-io.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;

// Gives upper-case pairs with one space between them, so "ab" becomes "61 62". The loop variable
// is unsigned so that a byte such as C3 yields the table indexes 12 and 3 and not a negative one.
std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

// The inverse of Hex, except that it takes any run of spaces between pairs, or none. The two
// digits of a byte must stand together: "01 2C" gives the bytes 01 and 2C. std::stoi throws on
// text that is not hex.
std::string Bytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// Hex of an ASCII text, for readable golden rows.
std::string A(const std::string& text) { return Hex(text); }

// Uses a new stream and channel per call, so nothing carries over between messages. What was
// written before a failure is returned too, which is how the refusal tests see the bytes that had
// already gone out. Callers that do not need the result code leave rc null.
std::string Encode(const PObject& value, int* rc = nullptr) {
  PStream stream;
  MemoryStreamIO io;
  const int result = stream.Send(io, value);
  if (rc != nullptr) *rc = result;
  return io.output();
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces earlier contents. The stream is closed when the function returns, so the bytes can be
// read back straight away.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

PObject Int(uint64_t v) { return PObject(v); }

// Serves both directions. For sending, offset and length choose the region of the file that
// travels; for receiving, offset is where the body will be stored, and the tests pass a length of
// 0 because the count on the wire decides how much arrives.
PObject BinaryOf(const fs::path& path, uint64_t offset, uint64_t length) {
  PObject::binary_type b;
  b.path = path.string();
  b.offset = offset;
  b.length = length;
  PObject v;
  v = b;
  return v;
}

using larkspan::testing::TempDir;

// ------------------------------------------------------------ encoding

TEST(PStreamTest, EncodesEveryTypeByteExact) {
  TempDir dir;
  WriteFile(fs::path(dir.path("hello")), "hello");
  PObject buffer;
  ASSERT_EQ(buffer.asBuffer().assign("xyz", 3), 0);
  PObject map_a;
  map_a["a"] = Int(1);
  PObject ordered;
  // Capital Z is 5A, below both the underscore (5F) and a small letter (61 and up), so Zeta leads
  // although _action was added first. The values 1, 2 and 3 show in the expected bytes which
  // member went where.
  ordered["_action"] = Int(1);
  ordered["Zeta"] = Int(2);
  ordered["b"] = Int(3);
  PObject array;
  array.asArray().push_back(Int(1));
  array.asArray().push_back(PObject("a"));
  array.asArray().push_back(PObject());
  PObject nested;
  nested["x"].asArray().push_back(PObject());
  PObject::binary_ex_type ex;
  ex.path = dir.path("hello");
  ex.offset = 1;
  ex.length = 3;
  PObject binary_ex;
  // Taken before the algorithm is set below, so the two binary-ex values differ in nothing but
  // hash_algorithm.
  binary_ex = ex;
  ex.hash_algorithm = "md4";
  PObject binary_ex_md4;
  binary_ex_md4 = ex;

  struct Case { const char* name; PObject value; std::string want; };
  // The rows show the layout. An integer is sent in 1, 2, 4 or 8 bytes, the least of these that
  // holds it: 255 takes one, 256 takes two, 65536 takes four. Counts are big-endian, two bytes for
  // a text, four for a buffer and eight for file contents. Containers carry no count and end with
  // the byte 40. In a binary-ex the digest follows the file body as the text send_hash, which is
  // empty without an algorithm; an md4 digest is 16 bytes, so 32 (hex 20) digits.
  const Case kCases[] = {
      {"null", PObject(), "00 00"},
      {"integer 0", Int(0), "01 01 00"},
      {"integer 255", Int(255), "01 01 FF"},
      {"integer 256", Int(256), "01 02 01 00"},
      {"integer 300", Int(300), "01 02 01 2C"},
      {"integer 65535", Int(65535), "01 02 FF FF"},
      {"integer 65536", Int(65536), "01 04 00 01 00 00"},
      {"integer 2^32", Int(1ull << 32), "01 08 00 00 00 01 00 00 00 00"},
      {"integer all bits", Int(UINT64_MAX), "01 08 FF FF FF FF FF FF FF FF"},
      {"empty text", PObject(""), "10 00 00"},
      {"text", PObject("ab"), "10 00 02 61 62"},
      {"text counts UTF-8 bytes", PObject("\xC3\xA9"), "10 00 02 C3 A9"},
      {"buffer", buffer, "20 00 00 00 03 78 79 7A"},
      {"empty buffer", [] { PObject v; v.asBuffer(); return v; }(), "20 00 00 00 00"},
      {"empty map", [] { PObject v; v.asMap(); return v; }(), "42 40"},
      {"empty array", [] { PObject v; v.asArray(); return v; }(), "41 40"},
      {"map with one member", map_a, "42 10 00 01 61 01 01 01 40"},
      {"keys in byte order, underscore dropped", ordered,
       "42 10 00 04 " + A("Zeta") + " 01 01 02 10 00 06 " + A("action") + " 01 01 01 10 00 01 62 01 01 03 40"},
      {"array", array, "41 01 01 01 10 00 01 61 00 00 40"},
      {"nested containers", nested, "42 10 00 01 78 41 00 00 40 40"},
      {"binary region", BinaryOf(fs::path(dir.path("hello")), 1, 3), "30 00 00 00 00 00 00 00 03 " + A("ell")},
      {"binary of length 0", BinaryOf(fs::path(dir.path("hello")), 0, 0), "30 00 00 00 00 00 00 00 00"},
      {"binary-ex without digest", binary_ex,
       "43 10 00 06 " + A("binary") + " 30 00 00 00 00 00 00 00 03 " + A("ell") + " 10 00 09 " + A("send_hash") +
           " 10 00 00 40"},
      {"binary-ex with md4", binary_ex_md4,
       "43 10 00 06 " + A("binary") + " 30 00 00 00 00 00 00 00 03 " + A("ell") + " 10 00 09 " + A("send_hash") +
           " 10 00 20 " + A("115d80715dfb52c477ad73fb6d429f20") + " 40"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts as something other than ERR_OK, so the check below cannot pass on a value that was
    // never stored.
    int rc = 1;
    const std::string bytes = Encode(c.value, &rc);
    EXPECT_EQ(rc, PStream::ERR_OK);
    // The wanted text goes through Bytes and Hex to even out its spacing, and a mismatch is then
    // printed as hex on both sides.
    EXPECT_EQ(Hex(bytes), Hex(Bytes(c.want)));
  }
}

// The tags are part of the wire format, so a changed one stops the build here and does not wait
// for a test run. The three container tags, 41 to 43, sit just above the end byte 40.
static_assert(PStream::GetTag<PObject::integer_type>() == 0x01);
static_assert(PStream::GetTag<ustring>() == 0x10);
static_assert(PStream::GetTag<PObject::buffer_type>() == 0x20);
static_assert(PStream::GetTag<PObject::binary_type>() == 0x30);
static_assert(PStream::GetTag<PObject::array_type>() == 0x41);
static_assert(PStream::GetTag<PObject::map_type>() == 0x42);
static_assert(PStream::GetTag<PObject::binary_ex_type>() == 0x43);
static_assert(PStream::GetType<PObject::map_type>() == PObject::TYPE_MAP);

TEST(PStreamTest, DefaultHashAlgorithmAppliesToBinaryEx) {
  TempDir dir;
  WriteFile(fs::path(dir.path("f")), "hello");
  PObject::binary_ex_type ex;
  ex.path = dir.path("f");
  ex.offset = 1;
  ex.length = 3;
  PObject value;
  value = ex;
  PStream stream;
  // The value itself names no algorithm. The digest looked for below is the one the byte-exact
  // table wants for the same region, "ell" out of "hello".
  stream.SetDefaultHashAlgorithm(ustring("md4"));
  MemoryStreamIO io;
  ASSERT_EQ(stream.Send(io, value), PStream::ERR_OK);
  EXPECT_NE(io.output().find("115d80715dfb52c477ad73fb6d429f20"), std::string::npos);
}

TEST(PStreamTest, RefusesWhatTheWireCannotCarry) {
  TempDir dir;
  // A text's count has two bytes and so ends at 65535; this text is one byte longer.
  PObject long_text(ustring(std::string(65536, 'x')));
  PObject long_key;
  long_key[ustring(std::string(70000, 'k'))] = Int(1);
  PObject inside_map;
  inside_map["ok"] = Int(1);
  inside_map["z"] = long_text;

  struct Case { const char* name; PObject value; int want; std::string want_prefix; };
  // A refusal does not take back what is already out. The length of a text is checked before its
  // tag is written, so the long key leaves just the map's 42, and the long member leaves the
  // finished member "ok" and the key "z". For a file the order is the other way round: the tag and
  // the eight-byte count go out first, and the missing file is noticed after that.
  const Case kCases[] = {
      {"text longer than its count", long_text, PStream::ERR_INPUT, ""},
      {"key longer than its count", long_key, PStream::ERR_INPUT, "42"},
      {"long text inside a map, after a member", inside_map, PStream::ERR_INPUT,
       "42 10 00 02 6F 6B 01 01 01 10 00 01 7A"},
      {"binary whose file is missing: tag and count already out", BinaryOf(fs::path(dir.path("missing")), 0, 5),
       PStream::ERR_SYS, "30 00 00 00 00 00 00 00 05"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int rc = 0;
    const std::string bytes = Encode(c.value, &rc);
    EXPECT_EQ(rc, c.want);
    EXPECT_EQ(Hex(bytes), Hex(Bytes(c.want_prefix))) << "nothing of the refused value is written";
  }
}

TEST(PStreamTest, TextWithExactlyMaximumLengthTravels) {
  PObject text(ustring(std::string(65535, 'y')));
  int rc = 1;
  const std::string bytes = Encode(text, &rc);
  ASSERT_EQ(rc, PStream::ERR_OK);
  // The head is the tag 10 and a two-byte count. 65535 fills that count completely, giving FF FF.
  EXPECT_EQ(bytes.size(), 3u + 65535u);
  EXPECT_EQ(Hex(bytes.substr(0, 3)), "10 FF FF");
}

TEST(PStreamTest, WriteFailureIsIoError) {
  PObject value;
  value["a"] = PObject("some text");
  // Tries a break at each byte of the message, which has 18: one for the map, four for the key,
  // twelve for the text and one for the end. The loop stops short of the full length, because a
  // channel that takes all 18 bytes has no failure to report.
  for (size_t limit = 0; limit < Encode(value).size(); ++limit) {
    PStream stream;
    MemoryStreamIO io;
    io.FailWritesAfter(limit);
    EXPECT_EQ(stream.Send(io, value), PStream::ERR_IO) << "limit " << limit;
    // Set to 1 beforehand so that the zero expected below must have come from GetStatus. A failed
    // message leaves no item and no position behind.
    uint64_t sent = 1, total = 1;
    ustring item;
    stream.GetStatus(item, sent, total);
    EXPECT_TRUE(item.empty());
    EXPECT_EQ(sent, 0u);
  }
}

// ------------------------------------------------------------ decoding

struct DecodeCase {
  const char* name;
  std::string hex;
  int want;               // result code
  const char* want_text;  // toString of the result when want is 0
};

// Gives each row its own stream, channel and value, so a refused message cannot influence the next
// row. For a refused row the code alone is compared; for an accepted one the value's text and the
// position in the input are too. The row count is passed separately because the array arrives as a
// plain pointer.
void RunDecodeCases(const DecodeCase* cases, size_t n, const PStream::Limits& limits = PStream::Limits()) {
  for (size_t i = 0; i < n; ++i) {
    const DecodeCase& c = cases[i];
    SCOPED_TRACE(c.name);
    // Kept in a named variable so that the bytes stay alive for as long as the channel reads them.
    const std::string input = Bytes(c.hex);
    PStream stream(limits);
    MemoryStreamIO io(input);
    PObject value;
    EXPECT_EQ(stream.Recv(io, value), c.want);
    if (c.want == PStream::ERR_OK) {
      EXPECT_EQ(std::string(value.toString().c_str_utf8()), c.want_text);
      EXPECT_EQ(io.InputLeft(), 0u) << "a message ends where its value ends";
    }
  }
}

TEST(PStreamTest, DecodesEveryType) {
  // The reader takes more than the writer sends: integers of width 0 and 3 are valid here. 01 02
  // 03 is 1*65536 + 2*256 + 3 = 66051. A text with a zero byte inside is cut there in the value,
  // yet all of its counted bytes are consumed, as the check for leftover input confirms.
  const DecodeCase kCases[] = {
      {"null", "00 00", 0, "null"},
      {"integer width 0 is 0", "01 00", 0, "0"},
      {"integer width 1", "01 01 FF", 0, "255"},
      {"integer width 3 big-endian", "01 03 01 02 03", 0, "66051"},
      {"integer width 8", "01 08 00 00 00 01 00 00 00 00", 0, "4294967296"},
      {"text", "10 00 02 61 62", 0, "\"ab\""},
      {"text ends at a zero byte", "10 00 03 61 00 62", 0, "\"a\""},
      {"empty text", "10 00 00", 0, "\"\""},
      {"buffer", "20 00 00 00 02 01 02", 0, "{data_length: 2, }"},
      {"map", "42 10 00 01 61 01 01 01 40", 0, "{\"a\": 1}"},
      {"keys stored as they arrive", "42 10 00 05 " + A("agent") + " 00 00 40", 0, "{\"agent\": null}"},
      {"array", "41 01 01 01 10 00 01 61 00 00 40", 0, "[1, \"a\", null]"},
      {"nested", "42 10 00 01 78 41 41 40 42 40 40 40", 0, "{\"x\": [[], {}]}"},
  };
  RunDecodeCases(kCases, std::size(kCases));
}

TEST(PStreamTest, RejectsMalformedInput) {
  // Two kinds of failure are told apart. Input that stops before the value is complete gives
  // ERR_IO, as a lost connection would; bytes that are present but break the format give
  // ERR_STREAM. The end byte 40 is an error wherever a value must stand, at the top or after a map
  // key.
  const DecodeCase kCases[] = {
      {"empty input", "", PStream::ERR_IO, nullptr},
      {"end byte in a value's place", "40", PStream::ERR_STREAM, nullptr},
      {"unknown tag", "02 00", PStream::ERR_STREAM, nullptr},
      {"null body not zero", "00 01", PStream::ERR_STREAM, nullptr},
      {"integer wider than 8 bytes", "01 09 00 00 00 00 00 00 00 00 01", PStream::ERR_STREAM, nullptr},
      {"integer width 255", "01 FF", PStream::ERR_STREAM, nullptr},
      {"map key not a text", "42 01 01 01 01 01 01 40", PStream::ERR_STREAM, nullptr},
      {"map value missing", "42 10 00 01 61 40", PStream::ERR_STREAM, nullptr},
      {"truncated integer", "01 04 00 00", PStream::ERR_IO, nullptr},
      {"truncated text", "10 00 05 61 62", PStream::ERR_IO, nullptr},
      {"truncated buffer", "20 00 00 00 09 01", PStream::ERR_IO, nullptr},
      {"map without end", "42 10 00 01 61 00 00", PStream::ERR_IO, nullptr},
      {"array without end", "41 00 00", PStream::ERR_IO, nullptr},
      {"binary-ex member key not a text", "43 01 01 00", PStream::ERR_STREAM, nullptr},
  };
  RunDecodeCases(kCases, std::size(kCases));
}

TEST(PStreamTest, EnforcesDecodingLimits) {
  // Small limits keep the rows short. All three are inclusive: four text bytes, eight buffer bytes
  // and three open containers are still accepted.
  PStream::Limits limits;
  limits.max_text_bytes = 4;
  limits.max_buffer_bytes = 8;
  limits.max_depth = 3;
  // The over-limit buffers stop right after their count. Getting ERR_STREAM for them and not
  // ERR_IO shows that the announced size is refused before the body is waited for. Keys fall under
  // the text limit, and maps and arrays share one depth: the last row opens two maps and two
  // arrays, four levels against three.
  const DecodeCase kCases[] = {
      {"text at the limit", "10 00 04 61 62 63 64", 0, "\"abcd\""},
      {"text over the limit", "10 00 05 61 62 63 64 65", PStream::ERR_STREAM, nullptr},
      {"key over the limit", "42 10 00 05 61 62 63 64 65 00 00 40", PStream::ERR_STREAM, nullptr},
      {"buffer at the limit", "20 00 00 00 08 00 00 00 00 00 00 00 00", 0, "{data_length: 8, }"},
      {"buffer over the limit", "20 00 00 00 09", PStream::ERR_STREAM, nullptr},
      {"huge buffer announced", "20 FF FF FF FF", PStream::ERR_STREAM, nullptr},
      {"depth at the limit", "41 41 41 40 40 40", 0, "[[[]]]"},
      {"depth over the limit", "41 41 41 41 40 40 40 40", PStream::ERR_STREAM, nullptr},
      {"maps count toward depth", "42 10 00 01 61 42 10 00 01 62 41 41 40 40 40 40", PStream::ERR_STREAM, nullptr},
  };
  RunDecodeCases(kCases, std::size(kCases), limits);
}

TEST(PStreamTest, EnforcesMessageByteAndValueLimits) {
  PStream::Limits limits;
  limits.max_message_bytes = 16;
  limits.max_values = 3;
  // The byte limit takes in the heads as well: tag, four count bytes and 11 data bytes make
  // exactly 16, while a count of 12 would make 17. The accepted tree holds three values below its
  // outermost array: an empty array, a map and that map's null.
  const DecodeCase kCases[] = {
      {"message at the byte limit", "20 00 00 00 0B 00 00 00 00 00 00 00 00 00 00 00", 0, "{data_length: 11, }"},
      {"buffer past the message limit, refused before it is read", "20 00 00 00 0C", PStream::ERR_STREAM,
       nullptr},
      {"many small values past the byte limit", "41 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40",
       PStream::ERR_STREAM, nullptr},
      {"values at the limit", "41 41 40 42 10 00 01 61 00 00 40 40", 0, "[[], {\"a\": null}]"},
      {"elements past the limit", "41 41 40 41 40 41 40 41 40 40", PStream::ERR_STREAM, nullptr},
      {"members count too", "41 42 10 00 01 61 00 00 10 00 01 62 00 00 40 41 40 40", PStream::ERR_STREAM, nullptr},
  };
  RunDecodeCases(kCases, std::size(kCases), limits);
}

// What a peer that has not signed in can make the reader allocate: a
// 200 MiB buffer or a message of empty arrays is refused under the small
// limits, while the default ones still take the buffer.
TEST(PStreamTest, PreSignInLimitsRefuseBulkAllocations) {
  // The count 0C800000 is 209715200, which is 200 * 1024 * 1024. No body follows, so the reader
  // has to decide from these five bytes.
  const std::string huge_buffer = Bytes("20 0C 80 00 00");   // 200 MiB announced
  std::string empty_arrays = "\x41";
  // Two bytes on the wire per element make 10002 bytes in all for 5000 values, so a bound on
  // single buffers or texts would not catch this message.
  for (int i = 0; i < 5000; ++i) empty_arrays += "\x41\x40";
  empty_arrays += "\x40";
  for (const std::string* input : std::vector<const std::string*>{&huge_buffer, &empty_arrays}) {
    PStream stream(PStream::PreSignInLimits());
    MemoryStreamIO io(*input);
    PObject value;
    EXPECT_EQ(stream.Recv(io, value), PStream::ERR_STREAM);
  }
  // The same array message passes with default limits, so its refusal above comes from the limits
  // and not from the bytes.
  PStream signed_in;
  MemoryStreamIO io(empty_arrays);
  PObject value;
  EXPECT_EQ(signed_in.Recv(io, value), PStream::ERR_OK);
  EXPECT_EQ(value.asArray().size(), 5000u);
}

TEST(PStreamTest, DefaultDepthLimitStopsHostileNesting) {
  // The input also ends without closing anything, which would be ERR_IO. ERR_STREAM therefore
  // shows that the depth limit stops the reader long before the last of the 100000 openings.
  std::string input(100000, '\x41');  // arrays opened without end
  PStream stream;
  MemoryStreamIO io(input);
  PObject value;
  EXPECT_EQ(stream.Recv(io, value), PStream::ERR_STREAM);
}

TEST(PStreamTest, ReceivingIntoPreparedValues) {
  // A prepared map keeps members that did not arrive and replaces those
  // that did; a prepared array gets the new elements appended.
  PObject map;
  map["keep"] = PObject("kept");
  map["replace"] = Int(1);
  PObject array;
  array.asArray().push_back(PObject("old"));
  PObject text("old text");

  struct Case { const char* name; PObject prepared; std::string hex; const char* want; };
  // The wanted texts list keys in sorted order, so "new" stands between "keep" and "replace"
  // whatever order they arrived in. Merging happens when the prepared type matches the arriving
  // one; otherwise the prepared value is dropped, also for a null.
  const Case kCases[] = {
      {"map keeps and replaces", map, "42 10 00 07 " + A("replace") + " 01 01 02 10 00 03 " + A("new") + " 00 00 40",
       "{\"keep\": \"kept\", \"new\": null, \"replace\": 2}"},
      {"array appends", array, "41 10 00 03 " + A("new") + " 40", "[\"old\", \"new\"]"},
      {"another type is replaced", text, "42 40", "{}"},
      {"null clears a prepared value", map, "00 00", "null"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string input = Bytes(c.hex);
    PStream stream;
    MemoryStreamIO io(input);
    // Each row works on its own copy, since the prepared map serves two rows.
    PObject value = c.prepared;
    ASSERT_EQ(stream.Recv(io, value), PStream::ERR_OK);
    EXPECT_EQ(std::string(value.toString().c_str_utf8()), c.want);
  }
}

TEST(PStreamTest, FailureDeepInAMapLogsTheKeyPath) {
  struct Case { const char* name; std::string hex; int want; const char* path; };
  // The path joins the keys of the open members with dots. Arrays add no part to it, so the row
  // that wraps its maps in an array still wants "z". A key that is itself cut, like those
  // announced with 4096 bytes (10 00), is not on the path either; the member whose map was being
  // read is the last one named.
  const Case kCases[] = {
      {"the member b of the member a is truncated", "42 10 00 01 61 42 10 00 01 62 10 00 09 61", PStream::ERR_IO,
       "a.b"},
      // The path names the keys of the members themselves, not a buffer
      // that the nested map's keys have overwritten since.
      {"after a nested map ended, the next member fails",
       "42 10 00 01 61 42 10 00 05 " + A("inner") + " 01 01 05 40 10 00 01 63 10 00 09 61", PStream::ERR_IO, "c"},
      {"a member of a binary-ex is truncated", "42 10 00 01 61 43 10 00 09 " + A("send_hash") + " 10 00 20 61",
       PStream::ERR_IO, "a.send_hash"},
      {"a binary-ex member key is not a text", "42 10 00 01 61 43 10 00 09 " + A("send_hash") + " 10 00 00 01",
       PStream::ERR_STREAM, "a"},
      // The keys of the maps being read share one store, which a long key
      // grows (and moves); the failing member's key is found again by its
      // place in the store, not where it was before the nested map.
      {"a nested map's long key moves the key store, then is cut", "42 10 00 01 7a 42 10 10 00 61", PStream::ERR_IO,
       "z"},
      {"the same inside an array (found by the fuzzer)",
       "41 42 10 00 01 7a 42 10 10 00 01 61 41 42 10 00 01 6b 10 00 01 76 10 00 01 6a 10 00 01 77 40 40 40 40",
       PStream::ERR_IO, "z"},
      // A binary-ex member is read into a value of its own, which goes
      // before the error stack is shown: the path keeps copies of its keys.
      {"a map inside a binary-ex member is cut (found by the fuzzer)",
       "43 10 00 01 78 42 10 00 01 61 01 01 01 10 00 04 " + A("k258") + " 01 01 02 10 00 01 62 10 00 09 61",
       PStream::ERR_IO, "x.b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string input = Bytes(c.hex);
    PStream stream;
    MemoryStreamIO io(input);
    PObject value;
    // The path is reported through the log on stderr, so that output is caught around the one
    // call.
    testing::internal::CaptureStderr();
    EXPECT_EQ(stream.Recv(io, value), c.want);
    const std::string log = testing::internal::GetCapturedStderr();
    // The newline after the path makes the match exact: a logged "a.b" does not satisfy a row that
    // wants "a".
    EXPECT_NE(log.find("Error stack: " + std::string(c.path) + "\n"), std::string::npos) << log;
    EXPECT_TRUE(stream.GetHistory().empty()) << "the path is cleared after every message";
  }
}

// A map read off the wire in any order, or with a key twice, holds what
// reading it member by member into the map gives: the oracle is the same
// bytes read into a prepared map (which takes that path), whose extra
// member is then dropped.
TEST(PStreamTest, MembersInAnyOrderOrTwiceDecodeAsMemberByMember) {
  // Hex for a key or text on the wire: the tag, the length as two big-endian bytes, then the
  // characters. text("k15") gives "10 00 03 6B 31 35".
  const auto text = [](const std::string& key) {
    return "10 " + Hex(std::string{static_cast<char>(key.size() >> 8), static_cast<char>(key.size() & 0xFF)}) + " " +
           A(key);
  };
  // Writes one value byte, so v must lie between 0 and 255.
  const auto integer = [](int v) { return "01 01 " + Hex(std::string(1, static_cast<char>(v))); };
  // Twenty members in descending order, then one of them again: past the
  // members a map compares one by one.
  std::string many = "42";
  // Runs from k29 down to k10. Adding 10 keeps the numbers at two digits, so byte order and number
  // order agree and the wanted text below can be built by counting upwards.
  for (int i = 19; i >= 0; --i) many += " " + text("k" + std::to_string(10 + i)) + " " + integer(i);
  many += " " + text("k15") + " " + integer(99) + " 40";
  std::string many_want = "{";
  for (int i = 0; i < 20; ++i) {
    if (i != 0) many_want += ", ";
    // The key k15 belongs to i = 5. It arrives a second time with 99, and the later value wins.
    many_want += "\"k" + std::to_string(10 + i) + "\": " + std::to_string(i == 5 ? 99 : i);
  }
  many_want += "}";

  struct Case { const char* name; std::string hex; int want_rc; std::string want; };
  // A repeated key acts like receiving into a prepared value: maps merge, arrays append, other
  // values are replaced. In the last row the member "a" is cut inside its text, and the result
  // still holds it with an empty text beside the finished "b".
  const std::vector<Case> kCases = {
      {"keys out of order", "42 " + text("b") + " " + integer(1) + " " + text("a") + " " + integer(2) + " " +
                                text("c") + " " + integer(3) + " 40",
       PStream::ERR_OK, "{\"a\": 2, \"b\": 1, \"c\": 3}"},
      {"a key twice: the later text wins", "42 " + text("s") + " " + text("one") + " " + text("s") + " " +
                                              integer(5) + " 40",
       PStream::ERR_OK, "{\"s\": 5}"},
      {"a map twice: merged", "42 " + text("m") + " 42 " + text("x") + " " + integer(1) + " 40 " + text("z") + " " +
                                 integer(0) + " " + text("m") + " 42 " + text("y") + " " + integer(2) + " 40 40",
       PStream::ERR_OK, "{\"m\": {\"x\": 1, \"y\": 2}, \"z\": 0}"},
      {"an array twice: appended", "42 " + text("k") + " 41 " + integer(1) + " 40 " + text("k") + " 41 " +
                                      integer(2) + " 40 40",
       PStream::ERR_OK, "{\"k\": [1, 2]}"},
      {"a key cut at its NUL names the same member", "42 10 00 03 61 00 62 " + integer(1) + " " + text("a") + " " +
                                                         integer(2) + " 40",
       PStream::ERR_OK, "{\"a\": 2}"},
      {"many members, descending, one twice", many, PStream::ERR_OK, many_want},
      {"failure after keys out of order keeps what was read",
       "42 " + text("b") + " " + integer(1) + " " + text("a") + " 10 00 09 61", PStream::ERR_IO,
       "{\"a\": \"\", \"b\": 1}"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string input = Bytes(c.hex);
    PStream stream;
    PObject fresh;
    {
      MemoryStreamIO io(input);
      // The failing row logs an error stack. Catching it keeps expected errors out of the test
      // output.
      testing::internal::CaptureStderr();
      EXPECT_EQ(stream.Recv(io, fresh), c.want_rc);
      (void)testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(std::string(fresh.toString().c_str_utf8()), c.want);
    PObject prepared;
    // The extra member makes this a map with contents before reading starts. None of the rows uses
    // the key "~", so it cannot collide with what arrives.
    prepared["~"] = Int(0);
    {
      MemoryStreamIO io(input);
      testing::internal::CaptureStderr();
      EXPECT_EQ(stream.Recv(io, prepared), c.want_rc);
      (void)testing::internal::GetCapturedStderr();
    }
    // Erasing exactly one member also shows that the prepared map was added to and not replaced,
    // even in the row that fails. After this the two results must read the same.
    EXPECT_EQ(prepared.asMap().erase("~"), 1u);
    EXPECT_EQ(std::string(prepared.toString().c_str_utf8()), std::string(fresh.toString().c_str_utf8()));
  }
}

TEST(PStreamTest, UnderscoreKeysArriveWithoutItAndSorted) {
  // "_agent" travels as "agent", after "action" on the wire but before it
  // in the sender's map: the reader sorts them.
  PObject request;
  // The underscore (5F) sorts below "a" (61), so the sender's map holds _agent and _b ahead of
  // action. With the underscores gone the sorted order is action, agent, b.
  request["_agent"]["type"] = "backup";
  request["action"] = "list";
  request["_b"] = Int(1);
  PStream stream;
  const std::string wire = Encode(request);
  MemoryStreamIO io(wire);
  PObject received;
  ASSERT_EQ(stream.Recv(io, received), PStream::ERR_OK);
  EXPECT_EQ(std::string(received.toString().c_str_utf8()),
            "{\"action\": \"list\", \"agent\": {\"type\": \"backup\"}, \"b\": 1}");
  // Looks members up by key as well, because a map whose members were stored in the wrong order
  // could still print plausibly while lookups miss.
  EXPECT_EQ(received[ustring("agent")]["type"].asString(), ustring("backup"));
  EXPECT_TRUE(received.hasMember(ustring("b")));
}

TEST(PStreamTest, DecodedMapsOutliveTheStreamAndTheMessage) {
  // The keys of a map read off the wire live in the map's own block: the
  // map, its copies and members moved out of it need neither the stream
  // nor the message bytes. (The sanitizer run checks every access.)
  PObject original;
  original["a_rather_long_key_that_no_inline_buffer_holds"]["inner"] = "value";
  original["short"] = Int(7);
  PObject received;
  PObject copy;
  PObject moved_out;
  {
    // Stream and message are on the heap so that both are really freed at the end of this block,
    // before any of the checks on the received map.
    auto stream = std::make_unique<PStream>();
    auto wire = std::make_unique<std::string>(Encode(original));
    MemoryStreamIO io(*wire);
    ASSERT_EQ(stream->Recv(io, received), PStream::ERR_OK);
    // Overwrites the message before it is freed. A key or text that still pointed into it would
    // now read as a run of x, which the comparisons below would show.
    std::fill(wire->begin(), wire->end(), 'x');
  }
  copy = received;
  // Takes a member out of the received map after the copy was made. The copy is later compared
  // with the whole original, so it must not share this change.
  moved_out = std::move(received["a_rather_long_key_that_no_inline_buffer_holds"]);
  // With the source map emptied as well, the copy and the moved member have nothing left to lean
  // on but their own storage.
  received.clear();
  EXPECT_EQ(std::string(copy.toString().c_str_utf8()), std::string(original.toString().c_str_utf8()));
  EXPECT_EQ(std::string(moved_out.toString().c_str_utf8()), "{\"inner\": \"value\"}");
  EXPECT_EQ(moved_out.asMap().begin()->first, ustring("inner"));
}

TEST(PStreamTest, DeepestAllowedNestingDecodesOnASmallStack) {
  // Worker threads run with 1 MiB stacks; a reply nested as deep as the
  // limit allows must not need more than a small part of that.
  const PStream::Limits limits;
  std::string message;
  // Opens one level less than the limit, as maps with the single member "k". The innermost map
  // added next brings the depth to exactly max_depth. Writing the test as i + 1 < max_depth avoids
  // subtracting from an unsigned number.
  for (uint32_t i = 0; i + 1 < limits.max_depth; ++i) message += Bytes("42 10 00 01 6B");
  message += Bytes("42 10 00 01 74 10 00 04 ") + "text" + Bytes("40");
  for (uint32_t i = 0; i + 1 < limits.max_depth; ++i) message += Bytes("40");

  struct Run {
    const std::string* message;
    int rc;
    // Starts at a value of its own so that a thread body that never stored a result cannot look
    // like success.
    std::string innermost;
  } run{&message, -100, {}};
  platform::ThreadAttributes attributes;
  // A quarter of the 1 MiB that worker threads get, which leaves the rest for whatever calls the
  // reader.
  ASSERT_EQ(attributes.SetStackSize(256 * 1024), 0);
  platform::NativeThread thread;
  // The lambda captures nothing, so it can be passed as a plain function, and it reaches its data
  // through the pointer to run. That object lives in this function, which must not return before
  // Join. The decoded value is also destroyed on the small stack, so tearing down the nesting has
  // to fit in it too.
  ASSERT_EQ(thread.Start(attributes, [](void* arg) {
    Run* r = static_cast<Run*>(arg);
    PStream stream;
    MemoryStreamIO io(*r->message);
    PObject value;
    r->rc = stream.Recv(io, value);
    // Steps down through the "k" members until a map has none. That is the innermost one, whose
    // member is "t".
    const PObject* at = &value;
    while (at->isMap() && at->hasMember("k")) at = &(*at)["k"];
    r->innermost = (*at)["t"].asString().str();
  }, &run), 0);
  ASSERT_EQ(thread.Join(), 0);
  EXPECT_EQ(run.rc, PStream::ERR_OK);
  EXPECT_EQ(run.innermost, "text");
}

// What `run` logs under the component "stream" with its debug trace on
// (the level goes back to warnings afterwards).
std::string StreamTraceOf(const std::function<void()>& run) {
  TempDir dir;
  const fs::path levels = fs::path(dir.path("levels"));
  WriteFile(levels, "stream=7\n");
  EXPECT_EQ(Logger::Initialize(Logger::STDERR_LOGGER, ustring(""), ustring(levels.string())), 0);
  // Capturing begins after the logger is set up, so the result holds what was written during run.
  testing::internal::CaptureStderr();
  run();
  const std::string log = testing::internal::GetCapturedStderr();
  // The level belongs to the whole process. Without this second initialisation later tests would
  // keep tracing, and those that read stderr would find the extra lines.
  WriteFile(levels, "stream=4\n");
  EXPECT_EQ(Logger::Initialize(Logger::STDERR_LOGGER, ustring(""), ustring(levels.string())), 0);
  return log;
}

TEST(PStreamTest, DebugTraceIndentsByNesting) {
  PObject value;
  value["a"].asArray().push_back(Int(1));
  const std::string log = StreamTraceOf([&] { (void)Encode(value); });

  // Each line carries the logger's time prefix; compare what follows it.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    const size_t end = log.find('\n', start);
    const std::string line = log.substr(start, end - start);
    // Drops the 16 characters in front of the message. A shorter line has no full prefix and is
    // kept whole, so it shows up in the comparison.
    lines.push_back(line.size() >= 16 ? line.substr(16) : line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Each open container indents by two spaces. The key stands on its own line, its array starts
  // one level in and the element one level further.
  const std::vector<std::string> want = {"{", "  \"a\"", "  [", "    1", "  ]", "}"};
  EXPECT_EQ(lines, want) << log;
}

// Secrets never reach the trace, in either direction; other texts do.
TEST(PStreamTest, DebugTraceMasksSecrets) {
  PObject value;
  value["username"] = "alice";
  value["password"] = "hunter2-secret";
  value["otp_code"] = "918273";
  value["session"] = "sess-0123456789";
  // A secret inside a nested map must be masked as well. The plain member of that map has to
  // appear in the trace, so masking one member must not hide its neighbours.
  value["nested"]["token"] = "tok-abcdef";
  value["nested"]["after"] = "plain-after";
  PObject back;
  int received = -1;
  // Sends and receives inside one traced run, so a secret missing from the log is missing from
  // both directions.
  const std::string log = StreamTraceOf([&] {
    const std::string bytes = Encode(value);
    PStream reader;
    MemoryStreamIO io(bytes);
    received = reader.Recv(io, back);
  });
  ASSERT_EQ(received, PStream::ERR_OK);
  EXPECT_EQ(back["password"].asString(), ustring("hunter2-secret")) << "only the trace is masked";
  for (const char* secret : {"hunter2-secret", "918273", "sess-0123456789", "tok-abcdef"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
  }
  // The names of masked members stay readable; the asterisks stand in for their values.
  for (const char* shown : {"alice", "plain-after", "password", "********"}) {
    EXPECT_NE(log.find(shown), std::string::npos) << shown << " missing from\n" << log;
  }
}

// ----------------------------------------------------------- round trips

bool SameValue(const PObject& a, const PObject& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case PObject::TYPE_BUFFER: {
      const auto& x = a.asBuffer();
      const auto& y = b.asBuffer();
      // An empty buffer may have no data pointer, and memcmp must not be given a null one even for
      // length 0.
      return x.data_length == y.data_length && (x.data_length == 0 || std::memcmp(x.data, y.data, x.data_length) == 0);
    }
    case PObject::TYPE_ARRAY: {
      if (a.asArray().size() != b.asArray().size()) return false;
      for (size_t i = 0; i < a.asArray().size(); ++i) {
        if (!SameValue(a.asArray()[i], b.asArray()[i])) return false;
      }
      return true;
    }
    case PObject::TYPE_MAP: {
      if (a.asMap().size() != b.asMap().size()) return false;
      // Both maps are walked side by side, which works because they keep their keys in the same
      // order. The size check above keeps this iterator from running past the end.
      auto it = b.asMap().begin();
      for (const auto& [key, member] : a.asMap()) {
        if (!(key == it->first) || !SameValue(member, it->second)) return false;
        ++it;
      }
      return true;
    }
    default:
      // Enough for the remaining types, since their text shows the value itself and the types were
      // found equal first.
      return a.toString() == b.toString();
  }
}

// Kinds 0 to 4 are leaves, 5 and 6 are containers. At depth 0 the range stops at 4, and containers
// pass on depth - 1, so the recursion ends. File values are not generated, as they would need
// files behind them.
PObject RandomValue(std::mt19937_64& rng, int depth) {
  std::uniform_int_distribution<int> kind(0, depth > 0 ? 6 : 4);
  PObject v;
  switch (kind(rng)) {
    case 0: break;
    case 1: {
      // Picks a bit width first so that short integers come up as often as long ones; a plain
      // 64-bit draw would nearly always need all eight bytes. With 9 bits the mask is 511. Width
      // 64 is handled apart because shifting by 64 is undefined.
      const int bits = std::uniform_int_distribution<int>(0, 64)(rng);
      v = bits == 64 ? rng() : (rng() & ((1ull << bits) - 1));
      break;
    }
    case 2: {
      std::string s(std::uniform_int_distribution<int>(0, 40)(rng), 'a');
      // Leaves out zero, at which the reader would end the text, and stays within ASCII so that
      // any sequence is valid UTF-8. Buffers below have no such rule and get any byte.
      for (char& c : s) c = static_cast<char>(std::uniform_int_distribution<int>(1, 127)(rng));
      v = ustring(s);
      break;
    }
    case 3: {
      std::string s(std::uniform_int_distribution<int>(0, 300)(rng), '\0');
      for (char& c : s) c = static_cast<char>(rng());
      PObject::buffer_type b;
      // Aborts because the fatal gtest checks can be used only in functions that return void.
      if (b.assign(s.data(), static_cast<uint32_t>(s.size())) != 0) std::abort();
      v = b;
      break;
    }
    case 4: v = static_cast<uint64_t>(std::uniform_int_distribution<int>(0, 3)(rng)); break;
    case 5: {
      // Turns the null into an array before any element is added, so a draw of n = 0 gives an
      // empty array. The map case does the same.
      v.asArray();
      const int n = std::uniform_int_distribution<int>(0, 5)(rng);
      for (int i = 0; i < n; ++i) v.asArray().push_back(RandomValue(rng, depth - 1));
      break;
    }
    case 6: {
      v.asMap();
      const int n = std::uniform_int_distribution<int>(0, 5)(rng);
      for (int i = 0; i < n; ++i) {
        // Keys without a leading underscore travel unchanged.
        std::string key(std::uniform_int_distribution<int>(0, 8)(rng), 'k');
        for (char& c : key) c = "abcXYZ019-."[std::uniform_int_distribution<int>(0, 10)(rng)];
        // The same key can be drawn twice, and so can the empty key. Assignment replaces the
        // earlier member, so the map may end up with fewer than n.
        v[ustring(key)] = RandomValue(rng, depth - 1);
      }
      break;
    }
  }
  return v;
}

TEST(PStreamTest, RandomTreesRoundTrip) {
  // A fixed seed makes a run repeatable, so the index printed with a failure leads back to the
  // same tree.
  std::mt19937_64 rng(20261215);
  for (int i = 0; i < 500; ++i) {
    const PObject original = RandomValue(rng, 5);
    int rc = 1;
    const std::string bytes = Encode(original, &rc);
    ASSERT_EQ(rc, PStream::ERR_OK);
    PStream stream;
    MemoryStreamIO io(bytes);
    PObject decoded;
    ASSERT_EQ(stream.Recv(io, decoded), PStream::ERR_OK) << i;
    EXPECT_TRUE(SameValue(original, decoded)) << original.toString().c_str_utf8();
    EXPECT_EQ(io.InputLeft(), 0u);
    // Encoding the decoded value again must give the identical message, so neither member order
    // nor integer width may drift on the way.
    EXPECT_EQ(Encode(decoded), bytes);
  }
}

TEST(PStreamTest, EveryTruncationOfAMessageFailsCleanly) {
  std::mt19937_64 rng(7);
  // Draws again until the message has at least 200 bytes, because a random value is often a short
  // leaf with few places to cut.
  PObject value;
  while (Encode(value).size() < 200) value = RandomValue(rng, 4);
  const std::string bytes = Encode(value);
  // Covers the empty prefix and stops one byte short of the whole. A value is complete only with
  // its last byte, so each cut must end in ERR_IO.
  for (size_t n = 0; n < bytes.size(); ++n) {
    const std::string prefix = bytes.substr(0, n);
    PStream stream;
    MemoryStreamIO io(prefix);
    PObject decoded;
    EXPECT_EQ(stream.Recv(io, decoded), PStream::ERR_IO) << "cut at " << n;
  }
}

// -------------------------------------------------------- file contents

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131) ^ (i >> 8));
  return s;
}

// Builds the message by hand so that no source file is needed: the tag, the length as eight
// big-endian bytes, then the body. "abc" gives 30, seven zero bytes, 03 and the three letters. The
// length is widened to 64 bits because the first shift is by 56.
std::string BinaryMessage(const std::string& contents) {
  std::string m = Bytes("30");
  for (int i = 7; i >= 0; --i) m.push_back(static_cast<char>(static_cast<uint64_t>(contents.size()) >> (8 * i)));
  return m + contents;
}

TEST(PStreamTest, BinaryLandsInPreparedFileAtItsOffset) {
  TempDir dir;
  const fs::path target = fs::path(dir.path("target"));
  WriteFile(target, std::string(100, 'p'));
  const std::string contents = Pattern(5000);
  const std::string input = BinaryMessage(contents);
  PStream stream;
  MemoryStreamIO io(input);
  // The length of 0 puts no bound on what arrives.
  PObject value = BinaryOf(target, 100, 0);
  ASSERT_EQ(stream.Recv(io, value), PStream::ERR_OK);
  EXPECT_EQ(ReadFile(target), std::string(100, 'p') + contents);
  // After receiving, offset and length both give the position behind the last stored byte, counted
  // from the start of the file: 100 + 5000.
  EXPECT_EQ(value.asBinary().offset, 5100u);
  EXPECT_EQ(value.asBinary().length, 5100u);
}

TEST(PStreamTest, BinaryWithoutTargetGoesToAFreshTemporaryFile) {
  TempDir dir;
  struct Case { const char* name; std::string contents; };
  const Case kCases[] = {
      {"empty body makes an empty file", ""},
      {"small body", "abc"},
      {"several chunks", Pattern(200000)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string input = BinaryMessage(c.contents);
    PStream stream;
    // Names the directory for files whose value has no target path. Without it such a file is
    // refused, as the next test shows.
    stream.SetDefaultRecvLocation(ustring(dir.path()));
    MemoryStreamIO io(input);
    PObject value;
    ASSERT_EQ(stream.Recv(io, value), PStream::ERR_OK);
    ASSERT_TRUE(value.isBinary());
    const fs::path got = value.asBinary().path.c_str_utf8();
    EXPECT_EQ(got.parent_path(), fs::path(dir.path()));
    EXPECT_EQ(got.filename().string().size(), 8u);
    EXPECT_EQ(ReadFile(got), c.contents);
    // A fresh file starts at 0, so the end position equals the size of the contents.
    EXPECT_EQ(value.asBinary().offset, c.contents.size());
    EXPECT_EQ(value.asBinary().length, c.contents.size());
  }
}

TEST(PStreamTest, BinaryWithNoReceiveLocationIsRefused) {
  const std::string input = BinaryMessage("abc");
  PStream stream;
  MemoryStreamIO io(input);
  PObject value;
  EXPECT_EQ(stream.Recv(io, value), PStream::ERR_STREAM);
  EXPECT_TRUE(value.asBinary().path.empty());
  // The nine bytes of tag and count are consumed, and the three bytes of the body remain. After
  // such a refusal the channel stands in the middle of a message.
  EXPECT_EQ(io.InputLeft(), 3u) << "the body was not read anywhere";
}

// A binary longer than the caller expects is refused before a byte of it
// is read or a file made, into a fresh file or a prepared one.
TEST(PStreamTest, BinaryLongerThanExpectedIsRefusedBeforeReceiving) {
  larkspan::testing::TempDir dir("stream-max-file");
  struct Case { const char* name; uint64_t max; bool prepared; int want; };
  const Case kCases[] = {
      {"exactly the bound", 3, false, PStream::ERR_OK},
      {"one byte over", 2, false, PStream::ERR_STREAM},
      {"one byte over, prepared target", 2, true, PStream::ERR_STREAM},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string input = BinaryMessage("abc");
    PStream stream;
    stream.SetDefaultRecvLocation(ustring(dir.path()));
    stream.SetMaxFileBytes(c.max);
    MemoryStreamIO io(input);
    PObject value;
    const std::string target = dir.path() + "/prepared";
    if (c.prepared) value = BinaryOf(fs::path(target), 0, 0);
    EXPECT_EQ(stream.Recv(io, value), c.want);
    if (c.want != PStream::ERR_OK) {
      EXPECT_EQ(io.InputLeft(), 3u) << "nothing of the body was read";
      // Holds for the prepared row as well: its target is named in the value but does not exist
      // yet.
      EXPECT_TRUE(fs::is_empty(dir.path())) << "no file was made";
    }
    // Empties the directory after each row. The accepted row leaves a file behind, which would
    // break the emptiness check of the rows after it.
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
  }
}

// The files of one message and of the messages after it share one budget:
// each takes its length off it, and the one that no longer fits is refused
// before a byte of it is read or its file made.
TEST(PStreamTest, FilesTogetherAreBoundedByTheirBudget) {
  larkspan::testing::TempDir source("stream-file-budget-source");
  larkspan::testing::TempDir dir("stream-file-budget");
  WriteFile(fs::path(source.path("a")), std::string(600, 'a'));
  WriteFile(fs::path(source.path("b")), std::string(600, 'b'));
  PObject sent;
  sent["a"] = BinaryOf(fs::path(source.path("a")), 0, 600);
  sent["b"] = BinaryOf(fs::path(source.path("b")), 0, 600);
  MemoryStreamIO out;
  PStream writer;
  ASSERT_EQ(writer.Send(out, sent), PStream::ERR_OK);
  struct Case { const char* name; uint64_t budget; int want; uint64_t left; size_t files; };
  // With 1199 the first file leaves 1199 - 600 = 599, one byte too few for the second. The refused
  // file takes nothing off, so 599 is still left at the end and one file is on disk.
  const Case kCases[] = {
      {"both fit", 1200, PStream::ERR_OK, 0, 2},
      {"the second does not", 1199, PStream::ERR_STREAM, 599, 1},
      {"no room at all", 0, PStream::ERR_STREAM, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PStream stream;
    stream.SetDefaultRecvLocation(ustring(dir.path()));
    stream.SetFileBytesBudget(c.budget);
    MemoryStreamIO io(out.output());
    PObject value;
    EXPECT_EQ(stream.Recv(io, value), c.want);
    EXPECT_EQ(stream.GetFileBytesBudgetLeft(), c.left);
    // Reports the length of the file that was turned away, which is 600 whichever of the two it
    // was.
    EXPECT_EQ(stream.GetRefusedFileBytes(), c.want == PStream::ERR_OK ? 0u : 600u);
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator())),
              c.files);
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
  }
}

TEST(PStreamTest, BrokenTransferLeavesOffsetPlusReceivedBytes) {
  TempDir dir;
  const std::string contents = Pattern(200000);
  const std::string message = BinaryMessage(contents);
  // The nine bytes before the body. Cutting at head + arrived lets a row state how many body bytes
  // got through.
  const size_t head = message.size() - contents.size();
  // The memory channel stores whole 81920-byte chunks, like a channel's
  // chunked path: a break inside a chunk keeps the chunks before it.
  struct Case { const char* name; uint64_t offset; size_t arrived; uint64_t want_received; };
  // What counts as received is the arrived bytes rounded down to whole chunks: 170000 holds two
  // chunks of 81920, so 163840, and 1000 holds none.
  const Case kCases[] = {
      {"nothing arrived", 0, 0, 0},
      {"break in the first chunk", 0, 1000, 0},
      {"break right after the first chunk", 0, 81920, 81920},
      {"break in the third chunk", 0, 170000, 163840},
      {"at an offset, break in the second chunk", 100, 90000, 81920},
      {"at an offset, break after two chunks", 100, 163840, 163840},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path target = fs::path(dir.path("partial"));
    // The old file reaches far beyond the break, with different letters before and after the
    // offset. The size check below then proves that the stale tail is cut off behind the last
    // received byte.
    WriteFile(target, std::string(c.offset, 'o') + std::string(300000, 'z'));
    const std::string input = message.substr(0, head + c.arrived);
    PStream stream;
    MemoryStreamIO io(input);
    PObject value = BinaryOf(target, c.offset, 0);
    EXPECT_EQ(stream.Recv(io, value), PStream::ERR_IO);
    // Offset and length name the place where the stored data ends, also after a failure, so a
    // caller can tell from the value how far the transfer came.
    EXPECT_EQ(value.asBinary().offset, c.offset + c.want_received);
    EXPECT_EQ(value.asBinary().length, c.offset + c.want_received);
    if (c.want_received > 0) {
      const std::string stored = ReadFile(target);
      EXPECT_EQ(stored.size(), c.offset + c.want_received);
      EXPECT_EQ(stored.substr(static_cast<size_t>(c.offset)), contents.substr(0, c.want_received));
    }
  }
}

TEST(PStreamTest, LocalDiskFaultsMapToStreamCodes) {
  TempDir dir;
  const std::string contents = Pattern(100000);
  const std::string input = BinaryMessage(contents);
  struct Case { const char* name; int channel_code; int want; };
  // The codes in the middle are the channel's own and those on the right are the stream's. The two
  // sets are separate, even where both have a name ERR_IO.
  const Case kCases[] = {
      {"disk full", ERR_DISKFULL, PStream::ERR_DISKFULL},
      {"file too big", ERR_FILE_TOO_BIG, PStream::ERR_FBIG},
      {"other failure", ERR_IO, PStream::ERR_IO},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path target = fs::path(dir.path("full"));
    WriteFile(target, "");
    PStream stream;
    MemoryStreamIO io(input);
    io.FailFileReceiveAfter(50000, c.channel_code);
    PObject value = BinaryOf(target, 10, 0);
    EXPECT_EQ(stream.Recv(io, value), c.want);
    // The bytes stored before the fault stay in the file. Writing began at 10, so the size is
    // 50010, and the value reports the same end position.
    EXPECT_EQ(fs::file_size(target), 10u + 50000u);
    EXPECT_EQ(value.asBinary().length, 10u + 50000u);
  }
}

TEST(PStreamTest, DiscardReadsFileContentsAndKeepsNothing) {
  TempDir dir;
  const fs::path target = fs::path(dir.path("untouched"));
  WriteFile(target, "before");
  const std::string contents = Pattern(90000);
  // Puts a member behind the file contents. It can be decoded only if Discard has consumed exactly
  // the 90000 body bytes before it.
  std::string input = Bytes("42 10 00 04 ") + "file" + BinaryMessage(contents) + Bytes("10 00 01 78 01 01 07 40");
  PStream stream;
  MemoryStreamIO io(input);
  PObject value;
  // Names a real file as the target, so the unchanged contents below show that discarding also
  // overrides a prepared place to store.
  value["file"] = BinaryOf(target, 0, 0);
  ASSERT_EQ(stream.Discard(io, value), PStream::ERR_OK);
  EXPECT_EQ(stream.GetMode(), PStream::MODE_DISCARD);
  EXPECT_EQ(ReadFile(target), "before");
  EXPECT_EQ(value["x"].asUInt64(), 7u);
  EXPECT_EQ(io.InputLeft(), 0u);
}

TEST(PStreamTest, BinaryExRoundTripWithDigests) {
  TempDir send_dir;
  TempDir recv_dir;
  const std::string contents = Pattern(150000);
  // The two leading bytes lie outside the region. If they were sent or put into the digest, the
  // comparisons below would fail.
  WriteFile(fs::path(send_dir.path("source")), "xx" + contents);
  PObject::binary_ex_type ex;
  ex.path = send_dir.path("source");
  ex.offset = 2;
  ex.length = contents.size();
  ex.hash_algorithm = "md4";
  PObject value;
  value["data"] = [&] { PObject v; v = ex; return v; }();
  const std::string bytes = Encode(value);

  PStream stream;
  stream.SetDefaultRecvLocation(ustring(recv_dir.path()));
  // Makes the receiver compute a digest of its own while it stores the file. recv_hash is
  // therefore independent of the send_hash that came over the wire, and comparing them means
  // something.
  stream.SetDefaultHashAlgorithm(ustring("md4"));
  MemoryStreamIO io(bytes);
  PObject got;
  ASSERT_EQ(stream.Recv(io, got), PStream::ERR_OK);
  const PObject::binary_ex_type& r = got["data"].asBinaryEx();
  EXPECT_EQ(ReadFile(r.path.c_str_utf8()), contents);
  EXPECT_EQ(r.length, contents.size());
  EXPECT_EQ(r.offset, contents.size());
  EXPECT_EQ(std::string(r.hash_algorithm.c_str_utf8()), "md4");
  EXPECT_EQ(r.send_hash.length(), 32u);
  EXPECT_EQ(std::string(r.recv_hash.c_str_utf8()), std::string(r.send_hash.c_str_utf8()));

  // The digest is the real md4 of the region, as openssl computes it.
  const std::string command = "openssl dgst -md4 -provider legacy -provider default -r " +
                              std::string(r.path.c_str_utf8());
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
  pclose(p);
  EXPECT_EQ(std::string(line).substr(0, 32), std::string(r.send_hash.c_str_utf8()));
}

// Memory input that shows at most `peek_limit` bytes in place (0: none, as
// a channel without a view of its buffer), so that decoding switches
// between bytes read in place and reads that wait.
class PeekLimitedIO : public MemoryStreamIO {
 public:
  PeekLimitedIO(std::string_view input, size_t peek_limit) : MemoryStreamIO(input), peek_limit_(peek_limit) {}
  // Shortens the view without touching the data behind it. The reader has to fetch the rest
  // through the ordinary reading calls.
  const char* Peek(size_t* available) override {
    const char* view = MemoryStreamIO::Peek(available);
    *available = std::min(*available, peek_limit_);
    // Nothing to show is reported as null together with a count of 0, which is what a limit of 0
    // gives on each call.
    return *available == 0 ? nullptr : view;
  }

 private:
  size_t peek_limit_;
};

TEST(PStreamTest, DecodingIsTheSameWhateverTheIOShowsInPlace) {
  TempDir send_dir;
  TempDir recv_dir;
  const std::string contents = Pattern(100000);
  WriteFile(fs::path(send_dir.path("source")), contents);
  PObject::binary_ex_type ex;
  ex.path = send_dir.path("source");
  ex.length = contents.size();
  ex.hash_algorithm = "md4";
  std::mt19937_64 rng(20261216);
  std::vector<PObject> values;
  for (int i = 0; i < 40; ++i) values.push_back(RandomValue(rng, 4));
  PObject with_file;
  with_file["a"] = "before the file";
  with_file["data"] = [&] { PObject v; v = ex; return v; }();
  with_file["z"] = "after the file";
  // The value with the file must stay last: the loop below stops before it, and it is checked by
  // hand because the received file has another path than the source.
  values.push_back(with_file);

  // Zero sends all reading down the waiting path and SIZE_MAX leaves the view whole. The small
  // sizes make a view end inside a head, such as the nine bytes in front of a file, so the reader
  // must change over in the middle of a field.
  for (const size_t peek_limit : {size_t{0}, size_t{1}, size_t{3}, size_t{7}, size_t{64}, SIZE_MAX}) {
    SCOPED_TRACE("peek limit " + std::to_string(peek_limit));
    // All the messages back to back on one input, as on a connection.
    std::string input;
    // With messages directly behind one another, a reader that took a byte too many or too few
    // would spoil the message after it.
    for (const PObject& v : values) input += Encode(v);
    PeekLimitedIO io(input, peek_limit);
    // One stream reads all the messages, so this also covers that nothing from one message lingers
    // into the next.
    PStream stream;
    stream.SetDefaultRecvLocation(ustring(recv_dir.path()));
    stream.SetDefaultHashAlgorithm(ustring("md4"));
    for (size_t i = 0; i + 1 < values.size(); ++i) {
      PObject decoded;
      ASSERT_EQ(stream.Recv(io, decoded), PStream::ERR_OK) << i;
      EXPECT_TRUE(SameValue(values[i], decoded)) << i;
    }
    PObject got;
    ASSERT_EQ(stream.Recv(io, got), PStream::ERR_OK);
    EXPECT_EQ(std::string(got["z"].asString().c_str_utf8()), "after the file");
    const PObject::binary_ex_type& r = got["data"].asBinaryEx();
    EXPECT_EQ(ReadFile(r.path.c_str_utf8()), contents);
    EXPECT_EQ(r.recv_hash.length(), 32u);
    EXPECT_EQ(std::string(r.recv_hash.c_str_utf8()), std::string(r.send_hash.c_str_utf8()))
        << "the digest covers the file's bytes only";
    EXPECT_EQ(io.InputLeft(), 0u);
  }
}

TEST(PStreamTest, BinaryExDropsUnknownMembersAndTheirFiles) {
  TempDir dir;
  const std::string input = Bytes("43 10 00 05 ") + "extra" + BinaryMessage("junk") + Bytes("10 00 09 ") +
                            "send_hash" + Bytes("10 00 02 ") + "ab" + Bytes("40");
  PStream stream;
  // The unknown member carries a file, and that file is received before the member is dropped. It
  // therefore needs a place to go, or the message would be refused.
  stream.SetDefaultRecvLocation(ustring(dir.path()));
  MemoryStreamIO io(input);
  PObject value;
  ASSERT_EQ(stream.Recv(io, value), PStream::ERR_OK);
  EXPECT_TRUE(value.isBinaryEx());
  EXPECT_EQ(std::string(value.asBinaryEx().send_hash.c_str_utf8()), "ab");
  EXPECT_TRUE(value.asBinaryEx().path.empty());
  EXPECT_TRUE(fs::is_empty(dir.path())) << "the dropped member's file is deleted";
}

TEST(PStreamTest, BinaryPastAnyFileIsRefused) {
  TempDir dir;
  const fs::path target = fs::path(dir.path("t"));
  // The count is 2^64 - 1. Added to the offset 10 in 64 bits it would wrap round to 9, so the sum
  // alone would look like a small file.
  const std::string input = Bytes("30 FF FF FF FF FF FF FF FF");
  PStream stream;
  MemoryStreamIO io(input);
  PObject value = BinaryOf(target, 10, 0);
  EXPECT_EQ(stream.Recv(io, value), PStream::ERR_STREAM);
  EXPECT_FALSE(fs::exists(target)) << "refused before any file is made";
}

// Watches the stream's status from inside the transfer, as another thread
// showing progress would.
class StatusWatchingIO : public MemoryStreamIO {
 public:
  // Keeps a pointer to the stream it observes. The stream must therefore be created first and
  // outlive the channel.
  StatusWatchingIO(std::string_view input, PStream* stream) : MemoryStreamIO(input), stream_(stream) {}
  // Asks for the status after the base class has moved the body but before Recv has returned, the
  // moment at which item and position are final and not yet cleared.
  int RecvfileFallback(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter) override {
    const int rc = MemoryStreamIO::RecvfileFallback(file, offset, length, reporter);
    stream_->GetStatus(item, sent, total);
    return rc;
  }
  // What the last sample saw, left public for the test to read once Recv is done.
  ustring item;
  uint64_t sent = 0;
  uint64_t total = 0;

 private:
  PStream* stream_;
};

TEST(PStreamTest, StatusShowsKeyPathAndPosition) {
  TempDir dir;
  const fs::path target = fs::path(dir.path("t"));
  const std::string contents = Pattern(100000);
  const std::string input = Bytes("42 10 00 01 ") + "a" + Bytes("42 10 00 01 ") + "b" + BinaryMessage(contents) +
                            Bytes("40 40");
  PStream stream;
  StatusWatchingIO io(input, &stream);
  PObject value;
  value["a"]["b"] = BinaryOf(target, 7, 0);
  ASSERT_EQ(stream.Recv(io, value), PStream::ERR_OK);
  // Recvfile of the memory channel runs through RecvfileFallback.
  EXPECT_EQ(std::string(io.item.c_str_utf8()), "a.b");
  // The position counts from the start of the file, so the offset of 7 is part of it, and the
  // total is given in the same terms.
  EXPECT_EQ(io.sent, 7u + contents.size());
  EXPECT_EQ(io.total, 7u + contents.size());
  ustring item;
  // Set to 1 so that the zeros below must be written by GetStatus. Once the message is complete,
  // path and position are cleared.
  uint64_t sent = 1, total = 1;
  stream.GetStatus(item, sent, total);
  EXPECT_TRUE(item.empty());
  EXPECT_EQ(sent, 0u);
  EXPECT_EQ(total, 0u);
}

}  // namespace
