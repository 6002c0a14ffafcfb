// Merging chains of deltas: the merged delta rebuilds what the chain does.
#include <gtest/gtest.h>

#include "lib/rsapi-cpp/delta-file-reader.h"
#include "lib/rsapi-cpp/delta-merger.h"
#include "lib/rsapi-cpp/file-reader.h"
#include "lib/rsapi-cpp/testing/delta-fixture.h"

namespace {

using rstest::Bytes;
using rstest::Concat;
using rstest::Slice;
using rstest::Command;
using rstest::DeltaBuilder;

class MergeTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.path(name); }

  // Pushes the deltas in list order, the one against the oldest basis first, and returns the
  // merger's own code for the test to judge.
  int Merge(const std::vector<std::string>& deltas, const std::string& out) {
    DeltaMerger merger;
    for (const std::string& d : deltas) merger.pushDelta(Path(d).c_str());
    merger.setMergedDelta(Path(out).c_str());
    return merger.mergeDeltas();
  }

  std::vector<Command> Commands(const std::string& name) {
    std::vector<Command> cmds;
    EXPECT_TRUE(rstest::ParseDelta(rstest::ReadFile(Path(name)), &cmds));
    return cmds;
  }

  // Our signature of `from` and delta of `to`, written to `delta`.
  void OurDelta(const std::string& from, const std::string& to, const std::string& delta) {
    // Two passes, because the delta is made against a finished signature file. chain.sig is
    // overwritten at each link of a chain.
    SimpleFileReader sign;
    sign.setFile(Path(from).c_str());
    sign.setSignature(Path("chain.sig").c_str(), 128, 8);
    ASSERT_EQ(sign.readFile(), 0);
    SimpleFileReader diff;
    diff.setFile(Path(to).c_str());
    diff.setDelta(Path(delta).c_str(), Path("chain.sig").c_str());
    ASSERT_EQ(diff.readFile(), 0);
  }

  rstest::TempDir dir_;
};

TEST_F(MergeTest, MergedChainPatchesToTheLastVersion) {
  const Bytes v0 = rstest::RandomBytes(1, 200000);
  Bytes v1 = v0;
  rstest::Overwrite(&v1, 2, {10, 50000, 199990}, 40);
  // v2 swaps the halves of v1 around 3000 new bytes, and v3 takes one stretch of v2 twice, so
  // later copies are out of order and overlap in their sources.
  const Bytes v2 = Concat({Slice(v1, 100000, 100000), rstest::RandomBytes(3, 3000), Slice(v1, 0, 100000)});
  const Bytes v3 = Concat({Slice(v2, 0, 150000), Slice(v2, 20000, 60000)});
  // No byte of v1 survives an empty version, so a chain through it can rebuild v5 only from
  // literals.
  const Bytes v4 = {};
  const Bytes v5 = rstest::RandomBytes(4, 1000);
  struct Case {
    const char* name;
    std::vector<Bytes> versions;
    bool ours;  // deltas by the engine, else by rdiff
  };
  const Case kCases[] = {
      {"one delta by rdiff", {v0, v1}, false},
      {"three deltas by rdiff", {v0, v1, v2, v3}, false},
      {"three deltas by the engine", {v0, v1, v2, v3}, true},
      {"through an empty version", {v0, v1, v4, v5}, true},
      {"back and forth", {v0, v2, v0, v2, v0}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> deltas;
    // n versions make n - 1 deltas: four give d0, d1 and d2. Writing the bound as i + 1 keeps it
    // free of unsigned wrap for an empty list.
    for (size_t i = 0; i + 1 < c.versions.size(); ++i) {
      const std::string from = "v" + std::to_string(i);
      const std::string to = "v" + std::to_string(i + 1);
      const std::string delta = "d" + std::to_string(i);
      rstest::WriteFile(Path(from), c.versions[i]);
      rstest::WriteFile(Path(to), c.versions[i + 1]);
      if (c.ours) {
        OurDelta(from, to, delta);
      } else {
        ASSERT_EQ(rstest::RdiffSignature(Path(from), Path("chain.sig"), 128), 0);
        ASSERT_EQ(rstest::RdiffDelta(Path("chain.sig"), Path(to), Path(delta)), 0);
      }
      deltas.push_back(delta);
    }
    ASSERT_EQ(Merge(deltas, "merged"), 0);
    // Only v0 and the merged delta go into the patch, so the versions in between must have been
    // folded in.
    ASSERT_EQ(rstest::RdiffPatch(Path("v0"), Path("merged"), Path("out")), 0);
    EXPECT_EQ(rstest::ReadFile(Path("out")), c.versions.back());
  }
}

TEST_F(MergeTest, OneDeltaKeepsItsCopiesAndJoinsItsLiterals) {
  rstest::WriteFile(Path("d0"),
                    DeltaBuilder().literal({1, 2}).literal({3}).copy(10, 5).copy(15, 5).literal({4}).end().bytes());
  ASSERT_EQ(Merge({"d0"}, "merged"), 0);
  // The exact bytes are fixed here: the first two literals become one of 3 bytes, while the copies
  // stay two although 10 + 5 = 15 makes them adjoin.
  EXPECT_EQ(rstest::ReadFile(Path("merged")),
            DeltaBuilder().literal({1, 2, 3}).copy(10, 5).copy(15, 5).literal({4}).end().bytes());
}

TEST_F(MergeTest, WholeCopyOfThePreviousOutputGivesThePreviousCommands) {
  rstest::WriteFile(Path("d0"), DeltaBuilder().copy(100, 50).literal({9, 8}).literal({7}).copy(0, 10).end().bytes());
  // 63 is the whole output of d0: 50 + 2 + 1 + 10.
  rstest::WriteFile(Path("d1"), DeltaBuilder().copy(0, 63).end().bytes());
  ASSERT_EQ(Merge({"d0", "d1"}, "merged"), 0);
  EXPECT_EQ(rstest::ReadFile(Path("merged")),
            DeltaBuilder().copy(100, 50).literal({9, 8, 7}).copy(0, 10).end().bytes());
}

TEST_F(MergeTest, CopySpanningALiteralAndACopyTakesTheLiteralsBytes) {
  // d0 makes "abcd" + basis[1000, 1100); d1 copies from inside the literal
  // into the copied range.
  rstest::WriteFile(Path("d0"), DeltaBuilder().literal(rstest::TextBytes("abcd")).copy(1000, 100).end().bytes());
  // Of the 12 bytes from offset 2, the first 2 are "cd" from the literal and the other 10 come
  // from the basis at 1000.
  rstest::WriteFile(Path("d1"), DeltaBuilder().copy(2, 12).end().bytes());
  ASSERT_EQ(Merge({"d0", "d1"}, "merged"), 0);
  EXPECT_EQ(rstest::ReadFile(Path("merged")), DeltaBuilder().literal(rstest::TextBytes("cd")).copy(1000, 10).end().bytes());
}

TEST_F(MergeTest, FailuresReturnTheirCodes) {
  const Bytes d0 = DeltaBuilder().literal({1, 2, 3}).copy(0, 7).end().bytes();  // output of 10 bytes
  struct Case {
    const char* name;
    Bytes second;
    int want;
  };
  // Copies outside the 10 bytes give ERROR_UNKNOWN, malformed commands ERROR_FILE_FORMAT, and
  // input that ends early ERROR_SYSTEM_CALL. In the wrap rows 5 + (2^64 - 3) comes to 2 and (2^64
  // - 1) + 2 to 1 in 64 bits, so a plain sum would look small and valid.
  const Case kCases[] = {
      {"copy starting at the end", DeltaBuilder().copy(10, 1).end().bytes(), FileReader::ERROR_UNKNOWN},
      {"copy starting beyond the end", DeltaBuilder().copy(11, 1).end().bytes(), FileReader::ERROR_UNKNOWN},
      {"copy running past the end", DeltaBuilder().copy(5, 6).end().bytes(), FileReader::ERROR_UNKNOWN},
      {"copy whose end wraps 64 bits", DeltaBuilder().copy(5, UINT64_MAX - 2).end().bytes(), FileReader::ERROR_UNKNOWN},
      {"wrong magic", {0, 1, 2, 3, 0}, FileReader::ERROR_FILE_FORMAT},
      {"reserved opcode", DeltaBuilder().raw({0x60}).bytes(), FileReader::ERROR_FILE_FORMAT},
      {"no END", DeltaBuilder().copy(0, 1).bytes(), FileReader::ERROR_SYSTEM_CALL},
      {"literal data cut short", Concat({DeltaBuilder().bytes(), {0x05, 1}}), FileReader::ERROR_SYSTEM_CALL},
      {"lengths wrapping 64 bits",
       DeltaBuilder().copy(0, UINT64_MAX).copy(0, 2).end().bytes(), FileReader::ERROR_FILE_FORMAT},
  };
  rstest::WriteFile(Path("d0"), d0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    rstest::WriteFile(Path("d1"), c.second);
    EXPECT_EQ(Merge({"d0", "d1"}, "merged"), c.want);
  }
  SCOPED_TRACE("missing delta");
  EXPECT_EQ(Merge({"d0", "no-such-delta"}, "merged"), FileReader::ERROR_SYSTEM_CALL);
}

TEST_F(MergeTest, EmptyChainWritesNothing) {
  // An empty chain is refused before the output is created, so no file is left that could pass for
  // a delta.
  EXPECT_EQ(Merge({}, "merged"), FileReader::ERROR_SYSTEM_CALL);
  EXPECT_FALSE(rstest::FileExists(Path("merged")));
}

TEST_F(MergeTest, LongChainOfSplitCopiesMergesToTheFirstLiteral) {
  // 300 deltas, each copying the output of the one before in two halves.
  const Bytes base = rstest::RandomBytes(5, 64);
  rstest::WriteFile(Path("d0"), DeltaBuilder().literal(base).end().bytes());
  rstest::WriteFile(Path("dn"), DeltaBuilder().copy(0, 32).copy(32, 32).end().bytes());
  DeltaMerger merger;
  merger.pushDelta(Path("d0").c_str());
  // The same file serves as 300 separate links, each applied to the output of the links before it.
  for (int i = 0; i < 300; ++i) merger.pushDelta(Path("dn").c_str());
  merger.setMergedDelta(Path("merged").c_str());
  ASSERT_EQ(merger.mergeDeltas(), 0);
  // The two 32-byte halves lie next to each other in the literal and are joined again, so one
  // literal of 64 bytes remains after 301 deltas.
  EXPECT_EQ(rstest::ReadFile(Path("merged")), DeltaBuilder().literal(base).end().bytes());
}

}  // namespace
