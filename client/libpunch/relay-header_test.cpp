// Relay frame headers and the receive buffer.
#include "client/libpunch/relay-header.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace LibPunch {
namespace {

std::string Frame(uint16_t session, uint8_t service, uint8_t event, const std::string& payload) {
  std::string f(kRelayHeaderBytes, '\0');
  EXPECT_TRUE(UdpRelayHeaderHandler::set(f.data(), session, service, event, static_cast<uint16_t>(payload.size())));
  return f + payload;
}

TEST(RelayHeaderTest, SetAndParseRespectTheLimits) {
  struct Case {
    const char* name;
    uint16_t session;
    uint8_t service, event;
    uint16_t size;
    bool valid;
  };
  const Case kCases[] = {
      {"largest data frame", 5, 7, 2, 1400, true},
      {"close-all frame", 0, 0, 4, 0, true},
      {"size one past the limit", 5, 7, 2, 1401, false},
      {"service id 8", 5, 8, 2, 100, false},
      {"event 5", 5, 7, 5, 0, false},
      {"session 65535", 65535, 7, 3, 0, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char buf[kRelayHeaderBytes] = {0};
    EXPECT_EQ(UdpRelayHeaderHandler::set(buf, c.session, c.service, c.event, c.size), c.valid);
    if (!c.valid) {
      EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '\0')) << "a refused header writes nothing";
      // The same fields written by hand with a matching check.
      udp_relay_header_t h{htons(c.session), c.service, c.event,
                           htons(UdpRelayHeaderHandler::Check(c.session, c.service, c.event, c.size)),
                           htons(c.size)};
      std::memcpy(buf, &h, sizeof h);
    }
    udp_relay_header_t parsed;
    EXPECT_EQ(UdpRelayHeaderHandler::parse(buf, &parsed), c.valid);
    EXPECT_EQ(parsed.sessionId, c.session);
    EXPECT_EQ(parsed.size, c.size);
  }
  EXPECT_FALSE(UdpRelayHeaderHandler::set(nullptr, 1, 7, 2, 1));
  udp_relay_header_t h;
  EXPECT_FALSE(UdpRelayHeaderHandler::parse(nullptr, &h));
}

TEST(RelayHeaderTest, EveryFlippedBitOfAHeaderIsRefused) {
  // A single flipped bit changes one field and not the check, or the check
  // alone: either way the XOR no longer matches.
  char good[kRelayHeaderBytes];
  ASSERT_TRUE(UdpRelayHeaderHandler::set(good, 0x1234, 7, 2, 1000));
  for (int byte = 0; byte < kRelayHeaderBytes; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      SCOPED_TRACE("byte " + std::to_string(byte) + " bit " + std::to_string(bit));
      char bad[kRelayHeaderBytes];
      std::memcpy(bad, good, sizeof bad);
      bad[byte] = static_cast<char>(bad[byte] ^ (1 << bit));
      udp_relay_header_t h;
      EXPECT_FALSE(UdpRelayHeaderHandler::parse(bad, &h));
    }
  }
}

// A stream of bytes handed to the buffer in chunks of the sizes a test
// chooses.
struct ChunkedStream {
  std::string bytes;
  size_t at = 0;
  std::function<int()> next_chunk;
  int Receive(char* into, int room) {
    const size_t left = bytes.size() - at;
    if (left == 0) return 0;
    const int n = static_cast<int>(std::min<size_t>({left, static_cast<size_t>(room), static_cast<size_t>(next_chunk())}));
    std::memcpy(into, bytes.data() + at, static_cast<size_t>(n));
    at += static_cast<size_t>(n);
    return n;
  }
};

TEST(RelayRingBufferTest, AFrameIsHandedOutOnlyWhenWhole) {
  RelayRingBuffer ring;
  ChunkedStream s{Frame(9, 7, 2, "hello") + Frame(10, 7, 1, ""), 0, [] { return 3; }};
  auto rx = [&](char* p, int room) { return s.Receive(p, room); };
  udp_relay_header_t h;
  ASSERT_EQ(ring.Read(rx), 3);
  EXPECT_EQ(ring.Pop(&h), nullptr) << "half a header";
  ASSERT_EQ(ring.Read(rx), 3);
  ASSERT_EQ(ring.Read(rx), 3);
  EXPECT_EQ(ring.Pop(&h), nullptr) << "header and part of the payload";
  ASSERT_EQ(ring.Read(rx), 3);
  EXPECT_EQ(ring.Pop(&h), nullptr) << "one payload byte still missing";
  ASSERT_EQ(ring.Read(rx), 3);
  const char* p = ring.Pop(&h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, h.size), "hello");
  EXPECT_EQ(h.sessionId, 9);
  // The empty open frame is complete with its header alone.
  while (ring.Read(rx) > 0) {
  }
  p = ring.Pop(&h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(h.event, 1);
  EXPECT_EQ(h.size, 0);
}

TEST(RelayRingBufferTest, FramesAlreadyReceivedAreHandedOutWithoutMoreData) {
  // Two frames arrive in one receive; nothing follows.
  RelayRingBuffer ring;
  ChunkedStream s{Frame(1, 7, 2, "a") + Frame(2, 7, 2, "b"), 0, [] { return 1 << 20; }};
  ASSERT_GT(ring.Read([&](char* p, int room) { return s.Receive(p, room); }), 0);
  udp_relay_header_t h;
  ASSERT_NE(ring.Pop(&h), nullptr);
  ASSERT_NE(ring.Pop(&h), nullptr);
  EXPECT_EQ(h.sessionId, 2);
}

TEST(RelayRingBufferTest, BadHeaderEndsTheStream) {
  RelayRingBuffer ring;
  std::string bytes = Frame(1, 7, 2, "ok") + Frame(2, 7, 2, "xy");
  bytes[kRelayHeaderBytes + 2 + 3] ^= 0x01;  // event of the second frame
  ChunkedStream s{bytes, 0, [] { return 1 << 20; }};
  EXPECT_EQ(ring.Read([&](char* p, int room) { return s.Receive(p, room); }), -1);
  RelayRingBuffer broken;
  EXPECT_EQ(broken.Read([](char*, int) { return -1; }), -1);
}

TEST(RelayRingBufferTest, PausesNearTheEndAndKeepsTheBytesBeyondWhenItRestarts) {
  RelayRingBuffer ring;
  const std::string payload(kMaxRelayPayloadBytes, 'p');
  std::string bytes;
  for (int i = 0; i < 12; ++i) bytes += Frame(static_cast<uint16_t>(i + 1), 7, 2, payload);
  ChunkedStream s{bytes, 0, [] { return 1 << 20; }};
  int receives = 0;
  auto rx = [&](char* p, int room) {
    ++receives;
    EXPECT_LE(room, RelayRingBuffer::kBufferBytes);
    return s.Receive(p, room);
  };
  ASSERT_EQ(ring.Read(rx), RelayRingBuffer::kBufferBytes) << "fills the buffer, never beyond";
  EXPECT_TRUE(ring.IsPaused());
  EXPECT_EQ(ring.Read(rx), 0) << "paused: nothing is received";
  EXPECT_EQ(receives, 1);
  udp_relay_header_t h;
  for (int i = 0; i < 8; ++i) {
    const char* p = ring.Pop(&h);
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(h.sessionId, i + 1);
  }
  EXPECT_EQ(ring.Pop(&h), nullptr);
  // The rest arrives after the restart, in order.
  for (int i = 8; i < 12;) {
    ASSERT_GE(ring.Read(rx), 0);
    while (ring.Pop(&h) != nullptr) {
      EXPECT_EQ(h.sessionId, i + 1);
      ++i;
    }
  }
}

TEST(RelayRingBufferTest, WholeFramesBeyondThePauseMarkAreHandedOutWhenTheStreamEnds) {
  // One receive brings frames past the pause mark; then nothing more comes.
  RelayRingBuffer ring;
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += Frame(static_cast<uint16_t>(i + 1), 7, 2, std::string(100, 'q'));
  ASSERT_LT(bytes.size(), static_cast<size_t>(RelayRingBuffer::kBufferBytes));
  ChunkedStream s{bytes, 0, [] { return 1 << 20; }};
  auto rx = [&](char* p, int room) { return s.Receive(p, room); };
  ASSERT_EQ(ring.Read(rx), static_cast<int>(bytes.size()));
  EXPECT_TRUE(ring.IsPaused());
  udp_relay_header_t h;
  int popped = 0;
  while (ring.Pop(&h) != nullptr) ++popped;
  EXPECT_EQ(popped, 100);
}

TEST(RelayRingBufferTest, AMillionFramesInRandomChunksArriveIntact) {
  std::mt19937 rng(84);
  std::uniform_int_distribution<int> size_of(0, kMaxRelayPayloadBytes);
  std::uniform_int_distribution<int> chunk_of(1, 3 * kMaxRelayFrameBytes);
  std::uniform_int_distribution<int> small(0, 40);
  constexpr int kFrames = 1000000;
  // Frames are made as the buffer asks for bytes and checked as they come
  // out; sizes lean to short frames so that pauses and restarts land on
  // every offset.
  std::deque<std::pair<uint16_t, std::string>> expected;
  std::string pending;
  size_t pending_at = 0;
  int made = 0, seen = 0;
  auto make_frames = [&](size_t want) {
    while (pending.size() - pending_at < want && made < kFrames) {
      const int size = (made % 3 == 0) ? size_of(rng) : small(rng);
      std::string payload(static_cast<size_t>(size), '\0');
      for (int i = 0; i < size; ++i) payload[i] = static_cast<char>(made + i);
      const auto session = static_cast<uint16_t>(made & 0xffff);
      pending += Frame(session, 7, size == 0 ? 3 : 2, payload);
      expected.emplace_back(session, std::move(payload));
      ++made;
    }
  };
  RelayRingBuffer ring;
  auto rx = [&](char* into, int room) {
    const int want = std::min(room, chunk_of(rng));
    make_frames(static_cast<size_t>(want));
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(want), pending.size() - pending_at));
    std::memcpy(into, pending.data() + pending_at, static_cast<size_t>(n));
    pending_at += static_cast<size_t>(n);
    if (pending_at > (1u << 20)) {
      pending.erase(0, pending_at);
      pending_at = 0;
    }
    return n;
  };
  int idle_reads = 0;
  while (seen < kFrames) {
    const int got = ring.Read(rx);
    ASSERT_GE(got, 0);
    idle_reads = got == 0 ? idle_reads + 1 : 0;
    ASSERT_LT(idle_reads, 3) << "no progress at frame " << seen;
    udp_relay_header_t h;
    while (const char* p = ring.Pop(&h)) {
      ASSERT_FALSE(expected.empty());
      const auto& [session, payload] = expected.front();
      ASSERT_EQ(h.sessionId, session) << "frame " << seen;
      ASSERT_EQ(std::string(p, h.size), payload) << "frame " << seen;
      expected.pop_front();
      ++seen;
    }
  }
  EXPECT_EQ(ring.BufferedBytes(), 0);
}

}  // namespace
}  // namespace LibPunch
