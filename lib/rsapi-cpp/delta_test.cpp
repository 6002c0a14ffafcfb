// Deltas: what rdiff makes of ours, the shape of the commands, a corrupt
// signature, and the time budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lib/rsapi-cpp/block-workers.h"
#include "lib/rsapi-cpp/delta-handler.h"
#include "lib/rsapi-cpp/file-reader.h"
#include "lib/rsapi-cpp/rs-constant.h"
#include "lib/rsapi-cpp/testing/delta-fixture.h"

namespace {

using rstest::Bytes;
using rstest::Concat;
using rstest::Slice;
using rstest::Command;

int64_t StillClock() { return 0; }

class DeltaTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.path(name); }

  // Our signature of `basis` at `block`, then our delta of `target`.
  int MakeDelta(const Bytes& basis, const Bytes& target, uint32_t block) {
    rstest::WriteFile(Path("basis"), basis);
    rstest::WriteFile(Path("new"), target);
    SimpleFileReader sign;
    sign.setFile(Path("basis").c_str());
    sign.setSignature(Path("sig").c_str(), block, 8);
    int r = sign.readFile();
    if (r != 0) return r;
    SimpleFileReader diff;
    diff.setFile(Path("new").c_str());
    diff.setDelta(Path("delta").c_str(), Path("sig").c_str());
    // The shapes asserted here are the search's own: a clock that stands
    // still keeps a slow run from spending the time budget and sending the
    // rest as one literal.
    diff.deltaHandler()->setClock(StillClock);
    return diff.readFile();
  }

  std::vector<Command> Commands() {
    std::vector<Command> cmds;
    EXPECT_TRUE(rstest::ParseDelta(rstest::ReadFile(Path("delta")), &cmds));
    return cmds;
  }

  rstest::TempDir dir_;
};

TEST_F(DeltaTest, RdiffPatchRebuildsTheNewFileFromOurDelta) {
  const Bytes base = rstest::RandomBytes(1, 700000);
  Bytes scattered = base;
  rstest::Overwrite(&scattered, 2, {0, 12345, 300001, 699990}, 17);
  struct Case {
    const char* name;
    Bytes basis;
    Bytes target;
  };
  const Case kCases[] = {
      {"identical", base, base},
      {"scattered edits", base, scattered},
      {"bytes inserted at the front", base, Concat({rstest::RandomBytes(3, 5), base})},
      {"bytes appended", base, Concat({base, rstest::RandomBytes(4, 3000)})},
      {"middle removed", base, Concat({Slice(base, 0, 200000), Slice(base, 400000, 300000)})},
      {"halves swapped", base, Concat({Slice(base, 350000, 350000), Slice(base, 0, 350000)})},
      {"truncated to a short tail", base, Slice(base, 0, 100)},
      {"empty new file", base, {}},
      {"empty basis", {}, base},
      {"unrelated content", base, rstest::RandomBytes(5, 650000)},
      {"repeated block", Bytes(4096, 7), Bytes(100000, 7)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint32_t block = FileReader::getSuggestedBlockSize(c.basis.size());
    ASSERT_EQ(MakeDelta(c.basis, c.target, block), 0);
    ASSERT_EQ(rstest::RdiffPatch(Path("basis"), Path("delta"), Path("rebuilt")), 0);
    EXPECT_EQ(rstest::ReadFile(Path("rebuilt")), c.target);
  }
}

TEST_F(DeltaTest, UnchangedFileOfWholeBlocksIsOneCopy) {
  const Bytes content = rstest::RandomBytes(6, 128 * 300);
  ASSERT_EQ(MakeDelta(content, content, 128), 0);
  std::vector<Command> cmds = Commands();
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].kind, Command::COPY);
  EXPECT_EQ(cmds[0].offset, 0u);
  EXPECT_EQ(cmds[0].length, content.size());
  EXPECT_EQ(cmds[1].kind, Command::END);
}

TEST_F(DeltaTest, ShortLastBlockIsSentAsLiteral) {
  const Bytes content = rstest::RandomBytes(7, 128 * 300 + 50);
  ASSERT_EQ(MakeDelta(content, content, 128), 0);
  std::vector<Command> cmds = Commands();
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0].kind, Command::COPY);
  EXPECT_EQ(cmds[0].length, 128u * 300);
  EXPECT_EQ(cmds[1].kind, Command::LITERAL);
  EXPECT_EQ(cmds[1].data, Slice(content, 128 * 300, 50));
  EXPECT_EQ(cmds[2].kind, Command::END);
}

TEST_F(DeltaTest, EmptySignatureGivesOneLiteralPerPieceAndTheTail) {
  // The reader's pieces: longer where helper threads share them.
  const size_t piece =
      BlockWorkers::suggestedHelpers() > 0 ? FileReader::PARALLEL_PIECE_BYTES : FileReader::READ_BUFFER_BYTES;
  const Bytes content = rstest::RandomBytes(8, 3 * piece);
  ASSERT_EQ(MakeDelta({}, content, 2048), 0);
  std::vector<Command> cmds = Commands();
  // Each piece leaves the last 2047 bytes (under one block) for the next
  // one; the final piece under a block is the last literal.
  ASSERT_EQ(cmds.size(), 5u);
  EXPECT_EQ(cmds[0].length, piece - 2047);
  EXPECT_EQ(cmds[1].length, piece);
  EXPECT_EQ(cmds[2].length, piece);
  EXPECT_EQ(cmds[3].length, 2047u);
  EXPECT_EQ(cmds[4].kind, Command::END);
  Bytes joined;
  for (const Command& c : cmds) joined.insert(joined.end(), c.data.begin(), c.data.end());
  EXPECT_EQ(joined, content);
}

TEST_F(DeltaTest, EmptyNewFileIsMagicAndEnd) {
  ASSERT_EQ(MakeDelta(rstest::RandomBytes(9, 1000), {}, 128), 0);
  EXPECT_EQ(rstest::ReadFile(Path("delta")), (Bytes{0x72, 0x73, 0x02, 0x36, 0x00}));
}

TEST_F(DeltaTest, RunEndsAtTheLastEntryAndIsSearchedAfresh) {
  // Basis of two blocks A B; new file A B A B: the run A B cannot extend
  // past B, so a second run starts at A again.
  const Bytes basis = rstest::RandomBytes(10, 256);
  ASSERT_EQ(MakeDelta(basis, Concat({basis, basis}), 128), 0);
  std::vector<Command> cmds = Commands();
  ASSERT_EQ(cmds.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cmds[i].kind, Command::COPY);
    EXPECT_EQ(cmds[i].offset, 0u);
    EXPECT_EQ(cmds[i].length, 256u);
  }
}

TEST_F(DeltaTest, CopyOffsetsUseWideParametersPastTheirRange) {
  // A block of basis offset 65536 = 512 * 128: the COPY takes a 4-byte
  // offset and a 1-byte length (opcode 0x4D).
  const Bytes basis = rstest::RandomBytes(11, 128 * 600);
  ASSERT_EQ(MakeDelta(basis, Slice(basis, 65536, 128), 128), 0);
  std::vector<Command> cmds = Commands();
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].opcode, 0x4D);
  EXPECT_EQ(cmds[0].offset, 65536u);
  EXPECT_EQ(cmds[0].length, 128u);
}

TEST_F(DeltaTest, UnusableSignatureFailsBegin) {
  Bytes good(12 + 12, 0);
  RSConstant::putBE32(good.data(), RSConstant::MAGIC_SIGNATURE);
  RSConstant::putBE32(good.data() + 4, 128);
  RSConstant::putBE32(good.data() + 8, 8);
  auto with = [&](size_t at, uint32_t value) {
    Bytes b = good;
    RSConstant::putBE32(b.data() + at, value);
    return b;
  };
  struct Case {
    const char* name;
    Bytes signature;
  };
  const Case kCases[] = {
      {"body not a multiple of the entry", Slice(good, 0, good.size() - 1)},
      {"wrong magic", with(0, RSConstant::MAGIC_DELTA)},
      {"block length 0", with(4, 0)},
      {"strong length 0", with(8, 0)},
      {"strong length 17", with(8, 17)},
      {"header cut short", Slice(good, 0, 11)},
      {"empty file", {}},
  };
  rstest::WriteFile(Path("new"), rstest::RandomBytes(12, 1000));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    rstest::WriteFile(Path("sig"), c.signature);
    SimpleFileReader diff;
    diff.setFile(Path("new").c_str());
    diff.setDelta(Path("delta").c_str(), Path("sig").c_str());
    EXPECT_EQ(diff.readFile(), FileReader::ERROR_SIGNATURE_CORRUPT);
  }
  SCOPED_TRACE("missing signature");
  SimpleFileReader diff;
  diff.setFile(Path("new").c_str());
  diff.setDelta(Path("delta").c_str(), Path("no-such.sig").c_str());
  EXPECT_EQ(diff.readFile(), FileReader::ERROR_SIGNATURE_CORRUPT);

  SCOPED_TRACE("a valid header with no entries");
  rstest::WriteFile(Path("sig"), Slice(good, 0, 12));
  SimpleFileReader ok;
  ok.setFile(Path("new").c_str());
  ok.setDelta(Path("delta").c_str(), Path("sig").c_str());
  EXPECT_EQ(ok.readFile(), 0);
}

TEST(DeltaBudgetTest, BudgetFollowsTheFileSize) {
  struct Case {
    uint64_t size;
    uint64_t seconds;
  };
  const Case kCases[] = {{0, 6}, {(256ULL << 20) - 1, 6}, {256ULL << 20, 8}, {1ULL << 30, 32}, {10ULL << 30, 320}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.size);
    DeltaHandler handler("unused", "unused");
    handler.setFileSize(c.size);
    EXPECT_EQ(handler.timeBudgetSeconds(), c.seconds);
  }
}

// A clock that jumps far ahead after its first two readings (the start and
// the check within the first piece).
int64_t g_clock_reads = 0;
int64_t JumpingClock() { return g_clock_reads++ < 2 ? 1000 : 5000; }

TEST_F(DeltaTest, SpentBudgetSendsTheRestAsLiteralAndStaysCorrect) {
  const uint32_t kBlock = 128;
  const Bytes content = rstest::RandomBytes(13, 128 * 1000);
  rstest::WriteFile(Path("basis"), content);
  SimpleFileReader sign;
  sign.setFile(Path("basis").c_str());
  sign.setSignature(Path("sig").c_str(), kBlock, 8);
  ASSERT_EQ(sign.readFile(), 0);

  g_clock_reads = 0;
  DeltaHandler handler(Path("delta").c_str(), Path("sig").c_str());
  handler.setClock(JumpingClock);
  handler.setFileSize(content.size());
  ASSERT_EQ(handler.begin(), 0);
  const size_t kPiece = 128 * 250;
  for (size_t at = 0; at < content.size(); at += kPiece) {
    ASSERT_EQ(handler.update(content.data() + at, kPiece), 0);
    ASSERT_EQ(handler.wait(), 0);
  }
  ASSERT_EQ(handler.end(), 0);
  EXPECT_TRUE(handler.timedOut());

  // The first piece was matched before the clock moved; all the rest is
  // literal data.
  std::vector<Command> cmds = Commands();
  ASSERT_GE(cmds.size(), 3u);
  EXPECT_EQ(cmds[0].kind, Command::COPY);
  for (size_t i = 1; i + 1 < cmds.size(); ++i) EXPECT_EQ(cmds[i].kind, Command::LITERAL) << i;
  ASSERT_EQ(rstest::RdiffPatch(Path("basis"), Path("delta"), Path("rebuilt")), 0);
  EXPECT_EQ(rstest::ReadFile(Path("rebuilt")), content);
}

TEST_F(DeltaTest, LargeFileWithEditsAgainstRdiffBothWays) {
  // Big enough for several pieces and the threads that sum ahead.
  const Bytes basis = rstest::RandomBytes(14, 12 << 20);
  Bytes target = basis;
  rstest::Overwrite(&target, 15, {5, 1 << 20, (3 << 20) + 77, (7 << 20) + 1, (12 << 20) - 9}, 200);
  target.insert(target.begin() + (5 << 20), 33, 0xEE);
  const uint32_t block = FileReader::getSuggestedBlockSize(basis.size());
  ASSERT_EQ(MakeDelta(basis, target, block), 0);
  ASSERT_EQ(rstest::RdiffPatch(Path("basis"), Path("delta"), Path("rebuilt")), 0);
  EXPECT_EQ(rstest::ReadFile(Path("rebuilt")), target);
  // Nearly everything is copied: the delta is a few blocks per edit.
  EXPECT_LT(rstest::ReadFile(Path("delta")).size(), 8u * 2 * block);

  // rdiff's own delta against our signature rebuilds the same file.
  ASSERT_EQ(rstest::RdiffDelta(Path("sig"), Path("new"), Path("rdiff.delta")), 0);
  ASSERT_EQ(rstest::RdiffPatch(Path("basis"), Path("rdiff.delta"), Path("rebuilt2")), 0);
  EXPECT_EQ(rstest::ReadFile(Path("rebuilt2")), target);
}

// The table's block lengths of 128 MiB, 1 GiB and 4 GiB files, on files of
// a couple of dozen blocks: the reader's pieces then hold several windows,
// are searched on the handler's search thread where they lie, and carry a
// window's bytes over into the room before the next piece. Edits sit inside
// blocks and at their ends, an insertion shifts the rest off the basis's
// blocks, an unrelated stretch longer than any piece is rolled over byte by
// byte, and a removal cuts a run. The handler fed directly, in pieces large
// (searched in the background on its own copy) and small (searched at
// once), rebuilds the same file.
TEST_F(DeltaTest, LargeBlockLengthsRebuildWithRdiffThroughTheReaderAndDirectly) {
  const uint32_t kBlocks[] = {32768, 524288, 2097152};
  for (uint32_t block : kBlocks) {
    SCOPED_TRACE("block " + std::to_string(block));
    const size_t b = block;
    const Bytes basis = rstest::RandomBytes(block, 24 * b + 1234);
    Bytes target = basis;
    rstest::Overwrite(&target, 16, {b - 3, 5 * b + b / 2, 9 * b - 1}, 40);
    const Bytes unrelated = rstest::RandomBytes(17, 7 * b + 5);
    target = Concat({Slice(target, 0, 11 * b + 100), rstest::RandomBytes(18, 7),
                     Slice(target, 11 * b + 100, 3 * b), unrelated,
                     Slice(target, 21 * b + 105, 2 * b),
                     Slice(target, 23 * b + 105 + b / 2, basis.size() - 23 * b - 105 - b / 2)});
    ASSERT_EQ(MakeDelta(basis, target, block), 0);
    ASSERT_EQ(rstest::RdiffPatch(Path("basis"), Path("delta"), Path("rebuilt")), 0);
    EXPECT_TRUE(rstest::ReadFile(Path("rebuilt")) == target) << "rebuilt file differs";
    // About two blocks of literal data per edit besides the unrelated
    // stretch: everything else is copied.
    EXPECT_LT(rstest::ReadFile(Path("delta")).size(), unrelated.size() + 6 * 2 * b);

    DeltaHandler direct(Path("direct.delta").c_str(), Path("sig").c_str());
    ASSERT_EQ(direct.begin(), 0);
    size_t at = 0;
    for (int k = 0; at < target.size(); ++k) {
      const size_t piece = std::min(target.size() - at, k % 3 == 2 ? size_t{1000} : size_t{300} << 10);
      ASSERT_EQ(direct.update(target.data() + at, piece), 0);
      ASSERT_EQ(direct.wait(), 0);
      at += piece;
    }
    ASSERT_EQ(direct.end(), 0);
    ASSERT_EQ(rstest::RdiffPatch(Path("basis"), Path("direct.delta"), Path("rebuilt-direct")), 0);
    EXPECT_TRUE(rstest::ReadFile(Path("rebuilt-direct")) == target) << "rebuilt file differs";
  }
}

}  // namespace
