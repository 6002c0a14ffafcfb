// Signatures against the rdiff peer, and the handler's own rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "lib/rsapi-cpp/block-workers.h"
#include "lib/rsapi-cpp/delta-handler.h"
#include "lib/rsapi-cpp/file-reader.h"
#include "lib/rsapi-cpp/md4.h"
#include "lib/rsapi-cpp/rs-constant.h"
#include "lib/rsapi-cpp/signature-handler.h"
#include "lib/rsapi-cpp/testing/delta-fixture.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

using rstest::Bytes;

// Blocks hashed side by side give each block's own MD4, whatever the
// length (the padding takes one chunk or two) and the number of blocks
// (whole lane groups and a rest hashed one by one).
TEST(Md4LanesTest, EveryLaneGivesItsInputsDigest) {
  const size_t lengths[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 2048, 100003, 512 * 1024};
  for (size_t len : lengths) {
    for (size_t count : {size_t{1}, size_t{8}, size_t{17}}) {
      SCOPED_TRACE(::testing::Message() << len << " bytes, " << count << " blocks");
      std::vector<Bytes> inputs;
      std::vector<const uint8_t*> data;
      for (size_t i = 0; i < count; ++i) inputs.push_back(rstest::RandomBytes(100 + i + len, len));
      for (const Bytes& b : inputs) data.push_back(b.data());
      std::vector<uint8_t[MD4_DIGEST_BYTES]> got(count);
      md4DigestLanes(data.data(), count, len, got.data());
      for (size_t i = 0; i < count; ++i) {
        uint8_t want[MD4_DIGEST_BYTES];
        md4Digest(inputs[i].data(), len, want);
        EXPECT_EQ(md4Hex(got[i]), md4Hex(want)) << "block " << i;
      }
    }
  }
}

int WriteSignature(const std::string& file, const std::string& sig, uint32_t block, uint32_t strong = 8) {
  SimpleFileReader reader;
  reader.setFile(file.c_str());
  reader.setSignature(sig.c_str(), block, strong);
  return reader.readFile();
}

Bytes WithEdits(Bytes data) {
  // Unaligned edits of various lengths, and one insertion.
  rstest::Overwrite(&data, 99, {1, 4097, 70001, data.size() / 2 + 3}, 13);
  Bytes inserted = rstest::RandomBytes(5, 777);
  data.insert(data.begin() + static_cast<long>(data.size() / 3), inserted.begin(), inserted.end());
  return data;
}

TEST(SignatureTest, ByteIdenticalToRdiffAtTheTableBlockLength) {
  struct Case {
    const char* name;
    Bytes content;
  };
  const Case kCases[] = {
      {"empty file", {}},
      {"one byte", {0x5a}},
      {"exactly ten blocks of 128", rstest::RandomBytes(1, 1280)},
      {"ten blocks of 128 and one byte", rstest::RandomBytes(2, 1281)},
      {"exact multiple of 512", rstest::RandomBytes(3, 512 * 1100)},
      {"multiple of 512 and one byte", rstest::RandomBytes(4, 512 * 1100 + 1)},
      {"3 MiB and an odd tail, block 2048", rstest::RandomBytes(5, (3 << 20) + 123)},
      {"9 MiB with unaligned edits, block 8192", WithEdits(rstest::RandomBytes(6, 9 << 20))},
      {"all zero bytes", Bytes(200000, 0)},
  };
  rstest::TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint32_t block = FileReader::getSuggestedBlockSize(c.content.size());
    rstest::WriteFile(dir.path("file"), c.content);
    ASSERT_EQ(WriteSignature(dir.path("file"), dir.path("ours.sig"), block), 0);
    ASSERT_EQ(rstest::RdiffSignature(dir.path("file"), dir.path("rdiff.sig"), block), 0);
    const Bytes ours = rstest::ReadFile(dir.path("ours.sig"));
    EXPECT_EQ(ours, rstest::ReadFile(dir.path("rdiff.sig")));
    const size_t blocks = (c.content.size() + block - 1) / block;
    EXPECT_EQ(ours.size(), 12 + 12 * blocks);
  }
}

TEST(SignatureTest, OtherBlockAndStrongLengthsMatchRdiff) {
  struct Case {
    uint32_t block;
    uint32_t strong;
  };
  const Case kCases[] = {{1, 8}, {7, 1}, {2048, 16}, {100000, 4}, {1 << 20, 8}};
  rstest::TempDir dir;
  const Bytes content = rstest::RandomBytes(11, 300000 + 5);
  rstest::WriteFile(dir.path("file"), content);
  for (const Case& c : kCases) {
    SCOPED_TRACE("block " + std::to_string(c.block) + " strong " + std::to_string(c.strong));
    ASSERT_EQ(WriteSignature(dir.path("file"), dir.path("ours.sig"), c.block, c.strong), 0);
    ASSERT_EQ(rstest::RdiffSignature(dir.path("file"), dir.path("rdiff.sig"), c.block, c.strong), 0);
    EXPECT_EQ(rstest::ReadFile(dir.path("ours.sig")), rstest::ReadFile(dir.path("rdiff.sig")));
  }
}

TEST(SignatureTest, AbcGivesOneEntryOfItsWeakSumAndMd4) {
  rstest::TempDir dir;
  rstest::WriteFile(dir.path("abc"), rstest::TextBytes("abc"));
  ASSERT_EQ(WriteSignature(dir.path("abc"), dir.path("abc.sig"), 2048), 0);
  const Bytes sig = rstest::ReadFile(dir.path("abc.sig"));
  ASSERT_EQ(sig.size(), 12u + 12u);
  EXPECT_EQ(RSConstant::getBE32(sig.data()), RSConstant::MAGIC_SIGNATURE);
  EXPECT_EQ(RSConstant::getBE32(sig.data() + 4), 2048u);
  EXPECT_EQ(RSConstant::getBE32(sig.data() + 8), 8u);
  EXPECT_EQ(RSConstant::getBE32(sig.data() + 12), (772u << 16) | 387u);
  // MD4("abc") = a448017aaf21d852...
  const Bytes md4_prefix = {0xa4, 0x48, 0x01, 0x7a, 0xaf, 0x21, 0xd8, 0x52};
  EXPECT_EQ(Bytes(sig.begin() + 16, sig.end()), md4_prefix);
}

TEST(SignatureTest, AnyChunkingGivesTheSameOutput) {
  const uint32_t kBlock = 1000;
  const Bytes content = rstest::RandomBytes(21, 3 * 1024 * 1024 + 17);
  rstest::TempDir dir;

  auto sign = [&](const std::string& name, const std::vector<size_t>& pieces) {
    SignatureHandler handler(dir.path(name).c_str());
    handler.setBlockSize(kBlock);
    EXPECT_EQ(handler.begin(), 0);
    size_t at = 0;
    for (size_t piece : pieces) {
      EXPECT_EQ(handler.update(content.data() + at, piece), 0);
      EXPECT_EQ(handler.wait(), 0);
      at += piece;
    }
    EXPECT_EQ(at, content.size());
    EXPECT_EQ(handler.end(), 0);
    return rstest::ReadFile(dir.path(name));
  };

  const Bytes whole = sign("whole.sig", {content.size()});
  std::mt19937 gen(3);
  std::vector<size_t> random_pieces;
  for (size_t left = content.size(); left > 0;) {
    size_t piece = std::min<size_t>(left, gen() % 5000 == 0 ? 1 : gen() % 300000);
    if (piece == 0) continue;
    random_pieces.push_back(piece);
    left -= piece;
  }
  std::vector<size_t> bytewise_tail(2500, 1);
  std::vector<size_t> mostly_whole = {content.size() - 2500};
  mostly_whole.insert(mostly_whole.end(), bytewise_tail.begin(), bytewise_tail.end());

  EXPECT_EQ(sign("random.sig", random_pieces), whole);
  EXPECT_EQ(sign("bytes.sig", mostly_whole), whole);
  rstest::WriteFile(dir.path("content"), content);
  ASSERT_EQ(rstest::RdiffSignature(dir.path("content"), dir.path("rdiff.sig"), kBlock), 0);
  EXPECT_EQ(rstest::ReadFile(dir.path("rdiff.sig")), whole);
}

// The pieces a reader feeds for each block length of the table: whole
// blocks, at least one for every summing thread when that many fit, and
// never more than the limit (the signing reader's, or the lower one of a
// reader that also diffs), so that memory stays bounded at every size.
TEST(SignatureTest, PiecesAreWholeBlocksWithWorkForEveryThread) {
  const size_t threads = size_t{BlockWorkers::suggestedHelpers()} + 1;
  const size_t kMinimum = FileReader::READ_BUFFER_BYTES;
  for (uint32_t block = 128; block <= (8u << 20); block *= 4) {
    for (size_t limit : {SignatureHandler::MAX_PIECE_BYTES, DeltaHandler::MAX_PIECE_BYTES}) {
      SCOPED_TRACE("block " + std::to_string(block) + " limit " + std::to_string(limit));
      SignatureHandler handler("unused");
      handler.setBlockSize(block);
      const size_t piece = handler.pieceBytes(kMinimum, limit);
      EXPECT_EQ(piece % block, 0u);
      EXPECT_LE(piece, std::max(limit, kMinimum));
      EXPECT_GE(piece / block, std::min(threads, limit / block));
      if (limit / block >= 2 * threads) {
        EXPECT_GE(piece, kMinimum);
      }
    }
  }
}

// A sparse file of `size` bytes with 16 random bytes about every
// `interval` bytes and at its very end: made in a moment and taking little
// disk, yet every block's entry differs, so a block summed over the wrong
// bytes or written in the wrong place changes the signature. The stamps
// drift off the interval so that some straddle block boundaries.
void WriteStampedSparseFile(const std::string& path, uint64_t size, uint64_t interval) {
  { std::ofstream create(path, std::ios::binary); }
  std::filesystem::resize_file(path, size);
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  std::mt19937_64 gen(size);
  auto stamp = [&](uint64_t at) {
    uint64_t words[2] = {gen(), gen()};
    const uint64_t n = std::min<uint64_t>(sizeof words, size - at);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(reinterpret_cast<const char*>(words), static_cast<std::streamsize>(n));
  };
  for (uint64_t k = 0; k * interval < size; ++k) stamp(k * interval + (k * 7919) % 4093 % (size - k * interval));
  stamp(size - std::min<uint64_t>(size, 5));
  ASSERT_TRUE(f.good());
}

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kGiB = 1 << 30;

struct LargeCase {
  const char* name;
  uint64_t size;
};

class LargeSignatureTest : public ::testing::TestWithParam<LargeCase> {};

// The engine's reader at the table's block length: many blocks per piece
// (128 MiB, 32 KiB blocks), a few (1 GiB, 512 KiB) and pieces of whole
// 2 MiB blocks, each with a short last block where the size allows.
TEST_P(LargeSignatureTest, ByteIdenticalToRdiffAtTheDefaultBlockLength) {
  LARKSPAN_REQUIRE_PROGRAM("rdiff");
  const uint64_t size = GetParam().size;
  const uint32_t block = FileReader::getSuggestedBlockSize(size);
  larkspan::testing::TempDir dir("signature");
  WriteStampedSparseFile(dir.path("file"), size, std::min<uint64_t>(block / 2, 64 << 10));
  ASSERT_EQ(WriteSignature(dir.path("file"), dir.path("ours.sig"), block), 0);
  ASSERT_EQ(rstest::RdiffSignature(dir.path("file"), dir.path("rdiff.sig"), block), 0);
  const Bytes ours = rstest::ReadFile(dir.path("ours.sig"));
  EXPECT_EQ(ours.size(), 12 + 12 * ((size + block - 1) / block));
  EXPECT_TRUE(ours == rstest::ReadFile(dir.path("rdiff.sig"))) << "signatures differ";
}

const LargeCase kLargeCases[] = {
    {"OneHundredTwentyEightMiB", 128 * kMiB},
    {"OneGiBAndATail", kGiB + 777},
    // Sparse, so even instrumented builds sign it in well under a minute
    // (most of the time is rdiff's).
    {"FourGiBAndATail", 4 * kGiB + 12345},
};
INSTANTIATE_TEST_SUITE_P(Sizes, LargeSignatureTest, ::testing::ValuesIn(kLargeCases),
                         [](const ::testing::TestParamInfo<LargeCase>& info) { return info.param.name; });

}  // namespace
