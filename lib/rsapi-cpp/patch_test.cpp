// Patching: rdiff's deltas rebuilt by our reader, malformed deltas, and
// reverse deltas checked by rdiff.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "lib/rsapi-cpp/delta-file-reader.h"
#include "lib/rsapi-cpp/file-reader.h"
#include "lib/rsapi-cpp/testing/delta-fixture.h"

namespace {

using rstest::Bytes;
using rstest::Concat;
using rstest::Slice;
using rstest::Command;
using rstest::DeltaBuilder;

class PatchTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.path(name); }

  // Runs one patch and returns readFile's code; an empty `reverse` means that no reverse delta is
  // asked for. The path arguments point into temporaries that end with each statement, so this
  // works only as long as the setters keep their own copies.
  int Patch(const std::string& basis, const std::string& delta, const std::string& out,
            const std::string& reverse = "") {
    DeltaFileReader reader;
    reader.setFile(Path(delta).c_str(), Path(basis).c_str());
    reader.pushCopyFile(Path(out).c_str());
    if (!reverse.empty()) reader.setReverseDeltaFile(Path(reverse).c_str());
    return reader.readFile();
  }

  rstest::TempDir dir_;
};

struct Pair {
  const char* name;
  Bytes basis;
  Bytes target;
};

// The pairs that both round-trip tests share. Repeating a range makes copies overlap in the basis:
// 100000 to 300000 is used twice and nothing from 400000 on, so the reverse delta has to resolve
// the overlap and supply the rest as literals. Swapped halves give copies out of basis order, and
// the empty cases leave one side with nothing to copy.
std::vector<Pair> Pairs() {
  const Bytes base = rstest::RandomBytes(1, 900000);
  Bytes edited = base;
  rstest::Overwrite(&edited, 2, {3, 4096, 500000, 899999}, 31);
  return {
      {"identical", base, base},
      {"scattered edits", base, edited},
      {"insertion near the front", base, Concat({Slice(base, 0, 10), rstest::RandomBytes(3, 1000), Slice(base, 10, 899990)})},
      {"middle removed", base, Concat({Slice(base, 0, 100000), Slice(base, 600000, 300000)})},
      {"a range repeated", base, Concat({Slice(base, 0, 300000), Slice(base, 100000, 300000), Slice(base, 0, 50)})},
      {"halves swapped", base, Concat({Slice(base, 450000, 450000), Slice(base, 0, 450000)})},
      {"empty new file", base, {}},
      {"empty basis", {}, rstest::RandomBytes(4, 5000)},
      {"unrelated", base, rstest::RandomBytes(5, 300000)},
  };
}

TEST_F(PatchTest, RebuildsRdiffDeltasWithHashAndSignatureInOnePass) {
  for (const Pair& c : Pairs()) {
    SCOPED_TRACE(c.name);
    const uint32_t block = FileReader::getSuggestedBlockSize(c.basis.size());
    rstest::WriteFile(Path("basis"), c.basis);
    rstest::WriteFile(Path("new"), c.target);
    ASSERT_EQ(rstest::RdiffSignature(Path("basis"), Path("sig"), block), 0);
    ASSERT_EQ(rstest::RdiffDelta(Path("sig"), Path("new"), Path("delta")), 0);

    // The new file's signature takes its block length from its own size, which can differ from the
    // basis's: the unrelated pair goes from 512 at 900000 bytes to 128 at 300000.
    const uint32_t new_block = FileReader::getSuggestedBlockSize(c.target.size());
    ustring md4;
    DeltaFileReader reader;
    reader.setFile(Path("delta").c_str(), Path("basis").c_str());
    reader.pushCopyFile(Path("rebuilt").c_str());
    reader.pushCopyFile(Path("rebuilt2").c_str());
    reader.setHashString(md4);
    reader.setSignature(Path("new.sig").c_str(), new_block, 8);
    ASSERT_EQ(reader.readFile(), 0);

    EXPECT_EQ(rstest::ReadFile(Path("rebuilt")), c.target);
    EXPECT_EQ(rstest::ReadFile(Path("rebuilt2")), c.target);
    EXPECT_EQ(std::string(md4.c_str_utf8()), rstest::Md4Hex(c.target));
    // rdiff signs the original new file, not our rebuilt one, so an error in rebuilding cannot
    // make the two signatures agree.
    ASSERT_EQ(rstest::RdiffSignature(Path("new"), Path("rdiff-new.sig"), new_block), 0);
    EXPECT_EQ(rstest::ReadFile(Path("new.sig")), rstest::ReadFile(Path("rdiff-new.sig")));
  }
}

// Pieces are gathered whole across commands of any length, so the new
// file's signature at the large block lengths of big files (512 KiB at
// 1 GiB, 2 MiB at 4 GiB) is summed on several threads: it stays rdiff's,
// and the rebuilt bytes and their hash stay right.
TEST_F(PatchTest, LargeBlockSignatureWhilePatchingMatchesRdiff) {
  for (uint32_t block : {524288u, 2097152u}) {
    SCOPED_TRACE("block " + std::to_string(block));
    const size_t b = block;
    const Bytes basis = rstest::RandomBytes(block, 20 * b + 999);
    Bytes target = basis;
    rstest::Overwrite(&target, 6, {7, 3 * b - 1, 8 * b + 12345}, 77);
    // With b the block length, this inserts b / 3 random bytes at 5b + 3, drops 14b + 3 to 16b and
    // repeats a range that starts at 2b. What follows the insertion is shifted off its old block
    // boundaries, and the new file comes to 22b + b / 3 + 1019 bytes, so its last block is a
    // partial one.
    target = Concat({Slice(target, 0, 5 * b + 3), rstest::RandomBytes(7, b / 3), Slice(target, 5 * b + 3, 9 * b),
                     Slice(target, 2 * b, 4 * b + 17), Slice(target, 16 * b, basis.size() - 16 * b)});
    rstest::WriteFile(Path("basis"), basis);
    rstest::WriteFile(Path("new"), target);
    ASSERT_EQ(rstest::RdiffSignature(Path("basis"), Path("sig"), block), 0);
    ASSERT_EQ(rstest::RdiffDelta(Path("sig"), Path("new"), Path("delta")), 0);

    ustring md4;
    DeltaFileReader reader;
    reader.setFile(Path("delta").c_str(), Path("basis").c_str());
    reader.pushCopyFile(Path("rebuilt").c_str());
    reader.setHashString(md4);
    reader.setSignature(Path("new.sig").c_str(), block, 8);
    ASSERT_EQ(reader.readFile(), 0);
    // Compared as a bool, so a failure prints the message and not the contents of files of many
    // megabytes.
    EXPECT_TRUE(rstest::ReadFile(Path("rebuilt")) == target) << "rebuilt file differs";
    EXPECT_EQ(std::string(md4.c_str_utf8()), rstest::Md4Hex(target));
    ASSERT_EQ(rstest::RdiffSignature(Path("new"), Path("rdiff-new.sig"), block), 0);
    EXPECT_TRUE(rstest::ReadFile(Path("new.sig")) == rstest::ReadFile(Path("rdiff-new.sig"))) << "signatures differ";
  }
}

// The delta here is just the four magic bytes and the opcode 00. The output must still be created,
// and the hash is the MD4 digest of no input.
TEST_F(PatchTest, MagicAndEndRebuildAnEmptyFile) {
  rstest::WriteFile(Path("basis"), rstest::RandomBytes(6, 100));
  rstest::WriteFile(Path("delta"), DeltaBuilder().end().bytes());
  ustring md4;
  DeltaFileReader reader;
  reader.setFile(Path("delta").c_str(), Path("basis").c_str());
  reader.pushCopyFile(Path("out").c_str());
  reader.setHashString(md4);
  ASSERT_EQ(reader.readFile(), 0);
  EXPECT_TRUE(rstest::FileExists(Path("out")));
  EXPECT_TRUE(rstest::ReadFile(Path("out")).empty());
  EXPECT_EQ(std::string(md4.c_str_utf8()), "31d6cfe0d16ae931b73c59d7e0c089c0");
}

TEST_F(PatchTest, MalformedDeltasFailWithTheirCode) {
  const Bytes basis = rstest::RandomBytes(7, 1000);
  rstest::WriteFile(Path("basis"), basis);
  // Nine bytes with the magic: a slice of 6 keeps one byte of the 2-byte offset, and a slice of 8
  // keeps the whole offset and one byte of the length.
  const Bytes copy_2_2 = DeltaBuilder().copy(256, 300).bytes();  // 0x4A 01 00 01 2C
  struct Case {
    const char* name;
    Bytes delta;
    int want;
  };
  // A wrong magic or a reserved opcode is a format error; a stream that ends early, or a copy that
  // the basis cannot supply, counts as a failed system call. The numbers sit just past a limit:
  // 900 + 101 is 1001 in a basis of 1000 bytes, 2^63 does not fit a signed 64-bit file offset, and
  // the last row declares 2^64 - 1 literal bytes but holds one.
  const Case kCases[] = {
      {"wrong magic", Concat({{0x72, 0x73, 0x01, 0x36}, {0x00}}), FileReader::ERROR_FILE_FORMAT},
      {"empty file", {}, FileReader::ERROR_SYSTEM_CALL},
      {"magic cut short", {0x72, 0x73}, FileReader::ERROR_SYSTEM_CALL},
      {"first reserved opcode", DeltaBuilder().raw({0x55}).bytes(), FileReader::ERROR_FILE_FORMAT},
      {"last reserved opcode after a literal", DeltaBuilder().literal({1, 2}).raw({0xFF}).bytes(),
       FileReader::ERROR_FILE_FORMAT},
      {"no END", DeltaBuilder().literal({1, 2, 3}).bytes(), FileReader::ERROR_SYSTEM_CALL},
      {"cut inside parameter 1", Slice(copy_2_2, 0, 6), FileReader::ERROR_SYSTEM_CALL},
      {"cut inside parameter 2", Slice(copy_2_2, 0, 8), FileReader::ERROR_SYSTEM_CALL},
      {"literal data cut short", Concat({DeltaBuilder().bytes(), {0x41, 200, 1, 2, 3}}), FileReader::ERROR_SYSTEM_CALL},
      {"copy past the basis", DeltaBuilder().copy(900, 101).end().bytes(), FileReader::ERROR_SYSTEM_CALL},
      {"copy starting past the basis", DeltaBuilder().copy(5000, 1).end().bytes(), FileReader::ERROR_SYSTEM_CALL},
      {"copy at an offset beyond 2^63", DeltaBuilder().copy(1ULL << 63, 1).end().bytes(), FileReader::ERROR_SYSTEM_CALL},
      {"huge literal length", Concat({DeltaBuilder().bytes(), {0x44, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 9}}),
       FileReader::ERROR_SYSTEM_CALL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    rstest::WriteFile(Path("delta"), c.delta);
    EXPECT_EQ(Patch("basis", "delta", "out"), c.want);
  }
}

TEST_F(PatchTest, WrongMagicFeedsNothing) {
  rstest::WriteFile(Path("basis"), rstest::RandomBytes(8, 100));
  // If the magic were ignored, 05 would be read as a literal of five bytes with 41 as its first
  // data byte, and that byte could reach the output.
  rstest::WriteFile(Path("delta"), {0x01, 0x02, 0x03, 0x04, 0x05, 0x41});
  EXPECT_EQ(Patch("basis", "delta", "out"), FileReader::ERROR_FILE_FORMAT);
  EXPECT_TRUE(rstest::ReadFile(Path("out")).empty());
}

TEST_F(PatchTest, MissingPathsFailBeforeAnyFileIsOpened) {
  struct Case {
    const char* name;
    const char* basis;
    const char* delta;
  };
  const Case kCases[] = {{"no basis", "", "delta"}, {"no delta", "basis", ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DeltaFileReader reader;
    reader.setFile(c.delta[0] ? Path(c.delta).c_str() : "", c.basis[0] ? Path(c.basis).c_str() : "");
    reader.pushCopyFile(Path("out").c_str());
    EXPECT_EQ(reader.readFile(), FileReader::ERROR_ARGUMENT);
    // This also shows that pushCopyFile does not create the file by itself.
    EXPECT_FALSE(rstest::FileExists(Path("out")));
  }
}

TEST_F(PatchTest, MissingBasisRecordsTheSystemError) {
  rstest::WriteFile(Path("delta"), DeltaBuilder().end().bytes());
  DeltaFileReader reader;
  reader.setFile(Path("delta").c_str(), Path("no-such-basis").c_str());
  reader.pushCopyFile(Path("out").c_str());
  EXPECT_EQ(reader.readFile(), FileReader::ERROR_SYSTEM_CALL);
  // The return code says only that a system call failed; the errno value behind it is recorded on
  // the reader.
  EXPECT_TRUE(reader.HasError(ENOENT));
}

TEST_F(PatchTest, AbortFlagAlreadySetStopsAfterBeginningAndEndingTheHandlers) {
  rstest::WriteFile(Path("basis"), rstest::RandomBytes(9, 100));
  rstest::WriteFile(Path("delta"), DeltaBuilder().copy(0, 100).end().bytes());
  // The flag is non-zero before the run starts, so none of the 100 bytes that the delta would copy
  // may be written, yet the output file has to exist.
  int abort_flag = 1;
  DeltaFileReader reader;
  reader.setFile(Path("delta").c_str(), Path("basis").c_str());
  reader.pushCopyFile(Path("out").c_str());
  reader.setAbortFlag(&abort_flag);
  EXPECT_EQ(reader.readFile(), FileReader::ERROR_ABORT);
  EXPECT_TRUE(rstest::FileExists(Path("out")));
  EXPECT_TRUE(rstest::ReadFile(Path("out")).empty());
}

TEST_F(PatchTest, FailingOutputIsAFailedSystemCall) {
  rstest::WriteFile(Path("basis"), rstest::RandomBytes(10, 5000));
  rstest::WriteFile(Path("delta"), DeltaBuilder().copy(0, 5000).end().bytes());
  DeltaFileReader reader;
  reader.setFile(Path("delta").c_str(), Path("basis").c_str());
  // On Linux this device opens normally and fails writes with ENOSPC, so the error comes from
  // writing and not from opening.
  reader.pushCopyFile("/dev/full");
  EXPECT_EQ(reader.readFile(), FileReader::ERROR_SYSTEM_CALL);
  EXPECT_TRUE(reader.HasError(ENOSPC));
}

TEST_F(PatchTest, ReverseDeltaRebuildsTheBasisWithRdiffAndWithUs) {
  for (const Pair& c : Pairs()) {
    SCOPED_TRACE(c.name);
    const uint32_t block = FileReader::getSuggestedBlockSize(c.basis.size());
    rstest::WriteFile(Path("basis"), c.basis);
    rstest::WriteFile(Path("new"), c.target);
    ASSERT_EQ(rstest::RdiffSignature(Path("basis"), Path("sig"), block), 0);
    ASSERT_EQ(rstest::RdiffDelta(Path("sig"), Path("new"), Path("delta")), 0);
    ASSERT_EQ(Patch("basis", "delta", "rebuilt", "reverse"), 0);
    ASSERT_EQ(rstest::ReadFile(Path("rebuilt")), c.target);

    // The roles are now swapped: the rebuilt file is the basis, and the old basis is the expected
    // result. rdiff applies the reverse delta first, which checks it independently of our own
    // reader; our reader then has to agree.
    ASSERT_EQ(rstest::RdiffPatch(Path("rebuilt"), Path("reverse"), Path("basis-by-rdiff")), 0);
    EXPECT_EQ(rstest::ReadFile(Path("basis-by-rdiff")), c.basis);
    ASSERT_EQ(Patch("rebuilt", "reverse", "basis-by-us"), 0);
    EXPECT_EQ(rstest::ReadFile(Path("basis-by-us")), c.basis);
  }
}

TEST_F(PatchTest, ReverseOfOneWholeCopyIsOneCopy) {
  const Bytes basis = rstest::RandomBytes(11, 70000);
  rstest::WriteFile(Path("basis"), basis);
  rstest::WriteFile(Path("delta"), DeltaBuilder().copy(0, basis.size()).end().bytes());
  ASSERT_EQ(Patch("basis", "delta", "out", "reverse"), 0);
  // Copying the whole file maps every offset to itself, so the reverse equals the forward delta
  // byte for byte: the magic, then 47 00 00 01 11 70 for offset 0 and length 70000, then END. A
  // reverse split into several copies would fail here even if it rebuilt the same file.
  EXPECT_EQ(rstest::ReadFile(Path("reverse")), DeltaBuilder().copy(0, basis.size()).end().bytes());
}

// A command starts in the new file at the sum of the lengths before it, and each expected block
// maps a basis range to such a position. In the bridging case the copies start at 0, 10 and 20:
// the longest, 5 to 25, stays whole, the first is cut to 0 to 5, and the second loses its first 5
// bytes, so its new-file start moves from 10 to 15.
TEST(ReverseBlocksTest, OverlappingCopiesLeaveDisjointBlocks) {
  using Block = DeltaFileReader::Block;
  auto copy = [](uint64_t start, uint64_t length) { return PatchCommand{start, length, false}; };
  // A literal yields no block but still moves later commands along: 10 copied bytes and 5 literal
  // ones put the next copy at 15.
  auto literal = [](uint64_t length) { return PatchCommand{0, length, true}; };
  struct Case {
    const char* name;
    std::vector<PatchCommand> commands;
    std::vector<Block> want;  // start, length, new-file start
  };
  const Case kCases[] = {
      {"literals only", {literal(10)}, {}},
      {"disjoint copies come out by basis offset", {copy(100, 10), literal(5), copy(0, 20)},
       {{0, 20, 15}, {100, 10, 0}}},
      {"same offset: the longer one", {copy(0, 10), copy(0, 30)}, {{0, 30, 10}}},
      {"same offset: the longer one, first", {copy(0, 30), copy(0, 10)}, {{0, 30, 0}}},
      {"same offset, equal length: the later one", {copy(0, 10), copy(0, 10)}, {{0, 10, 10}}},
      {"range inside an earlier one", {copy(0, 100), copy(20, 10)}, {{0, 100, 0}}},
      {"earlier one inside a later one", {copy(20, 10), copy(0, 100)}, {{0, 100, 10}}},
      {"partial overlap trims the shorter, later", {copy(0, 100), copy(90, 20)}, {{0, 100, 0}, {100, 10, 110}}},
      {"partial overlap trims the shorter, earlier", {copy(0, 20), copy(10, 100)}, {{0, 10, 0}, {10, 100, 20}}},
      {"partial overlap of equal lengths trims the second", {copy(0, 50), copy(25, 50)}, {{0, 50, 0}, {50, 25, 75}}},
      {"one copy bridging two", {copy(0, 10), copy(20, 10), copy(5, 20)}, {{0, 5, 0}, {5, 20, 20}, {25, 5, 15}}},
      {"zero-length copies are ignored", {copy(7, 0), copy(0, 3)}, {{0, 3, 0}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Block> got = DeltaFileReader::reverseBlocks(c.commands);
    // Ends the test on a size mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].start, c.want[i].start);
      EXPECT_EQ(got[i].length, c.want[i].length);
      EXPECT_EQ(got[i].new_start, c.want[i].new_start);
    }
  }
}

}  // namespace
