// The boundary scan against the stream's own encoder and decoder: every cut
// of a real message needs more, the whole message ends exactly where
// PStream says, and what no message starts with is refused.
#include "lib/protocol/stream-boundary.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/protocol/memory-stream-io.h"
#include "lib/protocol/stream.h"

namespace {

// Uses a fresh stream and a fresh memory buffer, so the result is the bytes of one message and
// nothing else. The check is an EXPECT because gtest's ASSERT macros need a function that returns
// void.
std::string Encode(const PObject& value) {
  MemoryStreamIO io;
  PStream stream;
  EXPECT_EQ(stream.Send(io, value), PStream::ERR_OK);
  return io.output();
}

struct Message {
  const char* name;
  PObject value;
};

std::vector<Message> Messages() {
  std::vector<Message> messages;
  messages.push_back({"null", PObject()});
  messages.push_back({"a one-byte integer", PObject(uint64_t{7})});
  // No byte of this value is zero and no two are alike, so it cannot be encoded in fewer than 8
  // bytes, the widest integer the scan accepts.
  messages.push_back({"an eight-byte integer", PObject(uint64_t{0x0102030405060708})});
  messages.push_back({"an empty text", PObject("")});
  messages.push_back({"a text", PObject("take_snapshot")});
  PObject buffer;
  // 300 is 0x012C, so the buffer's 32-bit count has two bytes that are not zero, and a count read
  // in the wrong byte order would give another length.
  const std::string bytes(300, 'b');
  EXPECT_EQ(buffer.asBuffer().assign(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  messages.push_back({"a buffer", buffer});
  // Empty containers are the shortest nesting: the tag takes the scan's depth from 0 to 1, and the
  // end byte brings it back to 0, which makes the message whole after two bytes.
  PObject empty_map;
  empty_map = PObject::map_type();
  messages.push_back({"an empty map", empty_map});
  PObject empty_array;
  empty_array = PObject::array_type();
  messages.push_back({"an empty array", empty_array});
  PObject command;
  command["action"] = "link_connection";
  command["port"] = static_cast<int32_t>(5001);
  command["nothing"] = PObject();
  command["list"].asArray().push_back(PObject("a"));
  command["list"].asArray().push_back(PObject(uint64_t{1}));
  command["list"].asArray().push_back(empty_map);
  // Two maps inside the command's own take the depth to 3. Their end bytes must not finish the
  // message; that is left to the one that brings the depth back to 0.
  command["nested"]["deeper"]["deepest"] = "x";
  command["after"] = "the nested map";
  messages.push_back({"a command with nested members", command});
  return messages;
}

TEST(PStreamBoundaryTest, EveryCutOfAMessageNeedsMoreAndTheWholeEndsWherePStreamEnds) {
  for (const Message& m : Messages()) {
    SCOPED_TRACE(m.name);
    const std::string bytes = Encode(m.value);
    // Starts at cut 0, where the scan gets no bytes and its loop does not run, and stops one byte
    // short of the whole message.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      PStreamBoundary fresh;
      EXPECT_EQ(fresh.Scan(std::string_view(bytes).substr(0, cut)), PStreamBoundary::kNeedMore) << "cut " << cut;
      EXPECT_EQ(fresh.size(), 0u);
    }
    // The same object fed one byte more at a time, as a connection's bytes
    // arrive, with what a next message would bring behind it.
    const std::string with_more = bytes + Encode(PObject("the next"));
    PStreamBoundary growing;
    size_t whole_at = 0;
    for (size_t have = 1; have <= with_more.size() && whole_at == 0; ++have) {
      const PStreamBoundary::Result r = growing.Scan(std::string_view(with_more).substr(0, have));
      ASSERT_NE(r, PStreamBoundary::kMalformed) << "at " << have;
      if (r == PStreamBoundary::kWhole) whole_at = have;
    }
    EXPECT_EQ(whole_at, bytes.size());
    EXPECT_EQ(growing.size(), bytes.size());
    // Here the scan sees the second message's bytes for the first time in full. Its stored result
    // already ends the loop, so they are not looked at and size() stays put.
    EXPECT_EQ(growing.Scan(with_more), PStreamBoundary::kWhole) << "a whole message stays whole";

    // The decoder gets exactly size() bytes. Were that too few, Recv would fail; were it too many,
    // InputLeft would not be 0.
    MemoryStreamIO io(std::string_view(with_more).substr(0, growing.size()));
    PStream stream;
    PObject decoded;
    ASSERT_EQ(stream.Recv(io, decoded), PStream::ERR_OK);
    EXPECT_EQ(io.InputLeft(), 0u) << "PStream read another length";
    EXPECT_EQ(decoded.toString().str(), m.value.toString().str());
  }
}

TEST(PStreamBoundaryTest, WhatNoMessageStartsWithIsRefusedAsSoonAsItsHeadIsThere) {
  // Limits this small let a few bytes pass them by one: a text of 9 over 8, a buffer of 17 over
  // 16, a fourth array at depth 3.
  PStream::Limits small;
  small.max_depth = 3;
  small.max_buffer_bytes = 16;
  small.max_text_bytes = 8;
  small.max_message_bytes = 20;
  struct Case {
    const char* name;
    std::string bytes;
  };
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes, at which a string built from a plain literal would end.
  // Some literals are split because a hex escape takes in all hex digits that follow, so the b
  // after \x01 would become part of it.
  const Case kCases[] = {
      {"an unknown tag", "\x05"s},
      {"an end byte in a value's place", "\x40"s},
      {"an integer wider than 8 bytes", "\x01\x09"s},
      {"a null with a body", "\x00\x01"s},
      {"a binary (file contents)", "\x30\x00\x00\x00\x00\x00\x00\x00\x01x"s},
      {"a binary inside a map", "\x42\x10\x00\x01" "b\x30"s},
      {"a binary-ex (it carries a binary)", "\x43\x10\x00\x06" "binary\x30"s},
      {"a text past its limit, before its bytes", "\x10\x00\x09"s},
      {"a buffer past its limit, before its bytes", "\x20\x00\x00\x00\x11"s},
      {"nesting past the limit", "\x41\x41\x41\x41"s},
      // 12 bytes of an array and a text, then a text head of 11 more.
      {"a text that would pass the message's bound, before its bytes", "\x41\x10\x00\x08" "12345678\x10\x00\x08"s},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PStreamBoundary boundary(small);
    EXPECT_EQ(boundary.Scan(c.bytes), PStreamBoundary::kMalformed);
    // The refusal is stored in the object, so the scan's loop does not run again and later bytes
    // cannot change the answer.
    EXPECT_EQ(boundary.Scan(c.bytes + "more"), PStreamBoundary::kMalformed) << "a refusal stays";
    EXPECT_EQ(boundary.size(), 0u);
  }
}

}  // namespace
