// The formats' building blocks: opcode table, command headers, weak sums,
// MD4 and the block-length table.
#include <gtest/gtest.h>

#include "lib/rsapi-cpp/file-reader.h"
#include "lib/rsapi-cpp/md4.h"
#include "lib/rsapi-cpp/rs-checksum.h"
#include "lib/rsapi-cpp/rs-constant.h"
#include "lib/rsapi-cpp/signature-handler.h"
#include "lib/rsapi-cpp/testing/delta-fixture.h"

namespace {

using rstest::Bytes;

TEST(RSConstantTest, OpcodeTableFollowsTheCommandRules) {
  struct Case {
    const char* name;
    uint8_t opcode;
    uint8_t kind, immediate, len1, len2;
  };
  // The cases lie on both sides of each change of kind: 0x00 and 0x01, 0x40 and 0x41, 0x44 and
  // 0x45, 0x54 and 0x55. Among the copies, the step from 0x48 to 0x49 is where the length width
  // starts again at 1 byte and the offset width doubles.
  const Case kCases[] = {
      {"end", 0x00, RSConstant::KIND_END, 0, 0, 0},
      {"literal of one byte", 0x01, RSConstant::KIND_LITERAL, 1, 0, 0},
      {"literal of 64 bytes", 0x40, RSConstant::KIND_LITERAL, 64, 0, 0},
      {"literal, 1-byte length", 0x41, RSConstant::KIND_LITERAL, 0, 1, 0},
      {"literal, 2-byte length", 0x42, RSConstant::KIND_LITERAL, 0, 2, 0},
      {"literal, 4-byte length", 0x43, RSConstant::KIND_LITERAL, 0, 4, 0},
      {"literal, 8-byte length", 0x44, RSConstant::KIND_LITERAL, 0, 8, 0},
      {"copy 1/1", 0x45, RSConstant::KIND_COPY, 0, 1, 1},
      {"copy 1/2", 0x46, RSConstant::KIND_COPY, 0, 1, 2},
      {"copy 1/8", 0x48, RSConstant::KIND_COPY, 0, 1, 8},
      {"copy 2/1", 0x49, RSConstant::KIND_COPY, 0, 2, 1},
      {"copy 4/1", 0x4D, RSConstant::KIND_COPY, 0, 4, 1},
      {"copy 8/1", 0x51, RSConstant::KIND_COPY, 0, 8, 1},
      {"copy 8/8", 0x54, RSConstant::KIND_COPY, 0, 8, 8},
      {"first reserved", 0x55, RSConstant::KIND_RESERVED, 0, 0, 0},
      {"last reserved", 0xFF, RSConstant::KIND_RESERVED, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const RSConstant::CmdInfo& row = RSConstant::getInfo(c.opcode);
    EXPECT_EQ(row.kind, c.kind);
    EXPECT_EQ(row.immediate, c.immediate);
    EXPECT_EQ(row.len1, c.len1);
    EXPECT_EQ(row.len2, c.len2);
  }
}

TEST(RSConstantTest, LiteralHeadersUseTheSmallestForm) {
  struct Case {
    const char* name;
    uint64_t length;
    Bytes header;
  };
  // The lengths sit at the edges of the forms: 64 is the last that the opcode itself can carry,
  // and 256 and 65536 are the first that need a wider parameter.
  const Case kCases[] = {
      {"64 fits the opcode", 64, {0x40}},
      {"65 takes one byte", 65, {0x41, 65}},
      {"255 takes one byte", 255, {0x41, 0xFF}},
      {"256 takes two bytes", 256, {0x42, 0x01, 0x00}},
      {"65535 takes two bytes", 65535, {0x42, 0xFF, 0xFF}},
      {"65536 takes four bytes", 65536, {0x43, 0x00, 0x01, 0x00, 0x00}},
      {"2^32 takes eight bytes", 1ULL << 32, {0x44, 0, 0, 0, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    uint8_t out[RSConstant::MAX_COMMAND_HEADER];
    size_t n = RSConstant::writeLiteralHeader(out, c.length);
    EXPECT_EQ(Bytes(out, out + n), c.header);
  }
}

TEST(RSConstantTest, CopyHeadersSizeOffsetAndLengthSeparately) {
  struct Case {
    const char* name;
    uint64_t offset, length;
    Bytes header;
  };
  // Each value picks its own width: offset 65536 has width index 2 and length 255 has index 0, so
  // the opcode is 0x45 + 4 * 2 = 0x4D. One width shared by both values would fail the rows that
  // pair a small value with a large one.
  const Case kCases[] = {
      {"both small", 0, 1, {0x45, 0x00, 0x01}},
      {"offset 255, length 256", 255, 256, {0x46, 0xFF, 0x01, 0x00}},
      {"offset 65536, length 255", 65536, 255, {0x4D, 0x00, 0x01, 0x00, 0x00, 0xFF}},
      {"offset 2^32 takes eight bytes", 1ULL << 32, 1, {0x51, 0, 0, 0, 1, 0, 0, 0, 0, 0x01}},
      {"length 2^32 takes eight bytes", 0, 1ULL << 32, {0x48, 0x00, 0, 0, 0, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    uint8_t out[RSConstant::MAX_COMMAND_HEADER];
    size_t n = RSConstant::writeCopyHeader(out, c.offset, c.length);
    EXPECT_EQ(Bytes(out, out + n), c.header);
  }
}

// The weak sum by its definition, one byte at a time.
uint32_t WeakByDefinition(const Bytes& data, uint32_t offset) {
  uint32_t a = 0;
  uint32_t b = 0;
  for (uint8_t x : data) {
    a += x + offset;
    b += a;
  }
  return (b << 16) | (a & 0xffff);
}

TEST(RSChecksumTest, WeakSumOfAbc) {
  Bytes abc = rstest::TextBytes("abc");
  // With the offset 31 the letters count as 128, 129 and 130, so a runs through 128, 257 and 387,
  // and b is the sum of these, 772.
  EXPECT_EQ(RSRollingChecksum::of(abc.data(), abc.size()), (772u << 16) | 387u);
}

TEST(RSChecksumTest, BlockSumsMatchTheDefinitionForAnyLengthAndSplit) {
  // Lengths around 16 and 32 leave no tail, a tail of 15 bytes or a single byte after the 16-byte
  // steps, and 1000 and above also reach the 32-byte path where the processor has AVX2.
  const size_t kLengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 1000, 4096, 70001};
  for (size_t len : kLengths) {
    SCOPED_TRACE(len);
    Bytes data = rstest::RandomBytes(len, len);
    EXPECT_EQ(RSRollingChecksum::of(data.data(), len), WeakByDefinition(data, 31));
    RSRollingChecksum split;
    // For length 1000 the parts are 333 and 667 bytes: the second update starts from sums that are
    // not zero, so the terms that carry the earlier a into b are tested too.
    split.update(data.data(), len / 3);
    split.update(data.data() + len / 3, len - len / 3);
    EXPECT_EQ(split.digest(), WeakByDefinition(data, 31));
  }
  // The largest bytes, where a vector lane would first overflow, and an
  // offset that is not a multiple of any vector width.
  const Bytes high(100003, 0xFF);
  EXPECT_EQ(RSRollingChecksum::of(high.data(), high.size()), WeakByDefinition(high, 31));
  EXPECT_EQ(RSRollingChecksum::of(high.data() + 7, 65, 29), WeakByDefinition(Bytes(high.begin() + 7, high.begin() + 72), 29));
}

TEST(RSChecksumTest, RollingEqualsSummingAfresh) {
  const size_t kWindow = 100;
  Bytes data = rstest::RandomBytes(7, 1000);
  RSPairChecksum pair;
  pair.update(data.data(), kWindow);
  for (size_t p = 0; p + kWindow < data.size(); ++p) {
    // Moves the window from p to p + 1. Each state builds on the one before, so an error would
    // carry through the rest of the 900 steps.
    pair.rotate(data[p], data[p + kWindow]);
    Bytes window(data.begin() + static_cast<long>(p + 1), data.begin() + static_cast<long>(p + 1 + kWindow));
    ASSERT_EQ(pair.weak31(), WeakByDefinition(window, 31)) << "p=" << p;
    ASSERT_EQ(pair.weak29(), WeakByDefinition(window, 29)) << "p=" << p;
  }
  // Shrinking from the front, as at the end of a piece.
  for (size_t left = kWindow; left > 1; --left) {
    // The window is now the last 100 bytes, so the first byte to leave is data[900]; the loop ends
    // with one byte in the window.
    size_t front = data.size() - left;
    pair.rollout(data[front]);
    Bytes window(data.begin() + static_cast<long>(front + 1), data.end());
    ASSERT_EQ(pair.weak31(), WeakByDefinition(window, 31)) << "left=" << left;
  }
}

TEST(Md4Test, KnownDigests) {
  struct Case {
    const char* text;
    const char* hex;
  };
  // RFC 1320, appendix A.5.
  const Case kCases[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {"message digest", "d9130a8164549fe818874806e1c7014b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // The last text has 80 bytes, so it spans more than one 64-byte MD4 block.
    EXPECT_EQ(rstest::Md4Hex(rstest::TextBytes(c.text)), c.hex);
  }
}

TEST(BlockSizeTest, SuggestedBlockSizeFollowsTheTable) {
  constexpr uint64_t KiB = 1024, MiB = 1024 * KiB, GiB = 1024 * MiB;
  struct Case {
    uint64_t size;
    uint32_t block;
  };
  // A limit belongs to the smaller block: 524288 gives 128, and one byte more gives 512. At each
  // limit listed the file is 4096 blocks long, as in 2 MiB / 512, and above 8 GiB the block stays
  // at 8388608 even for the largest size.
  const Case kCases[] = {
      {0, 128},           {524288, 128},           {524289, 512},       {2 * MiB, 512},
      {2 * MiB + 1, 2048}, {8 * MiB, 2048},        {8 * MiB + 1, 8192}, {32 * MiB, 8192},
      {128 * MiB, 32768}, {512 * MiB, 131072},     {2 * GiB, 524288},   {8 * GiB, 2097152},
      {8 * GiB + 1, 8388608}, {UINT64_MAX, 8388608},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(FileReader::getSuggestedBlockSize(c.size), c.block);
  }
}

TEST(SignatureHandlerTest, InvalidLengthsKeepTheDefaults) {
  SignatureHandler handler("unused");
  // A strong sum is at most a 16-byte MD4 digest, so 17 is refused like 0, and the value held
  // before stays.
  handler.setHashSize(0);
  EXPECT_EQ(handler.hashSize(), 8u);
  handler.setHashSize(17);
  EXPECT_EQ(handler.hashSize(), 8u);
  handler.setBlockSize(0);
  EXPECT_EQ(handler.blockSize(), 2048u);
  handler.setHashSize(16);
  handler.setBlockSize(1);
  EXPECT_EQ(handler.hashSize(), 16u);
  EXPECT_EQ(handler.blockSize(), 1u);
  // One entry is 4 + 16 = 20 bytes, and the expected 240 is room for twelve of them, more than the
  // 212 bytes that the header and ten one-byte blocks take.
  EXPECT_EQ(handler.getSignatureSize(10), 20u * 12);
}

}  // namespace
