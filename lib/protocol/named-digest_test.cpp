/*
 * Checks NamedDigest against published digests, with unknown names, and when a digest is read
 * midway.
 */
#include "lib/protocol/named-digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reference values: RFC 1320 (MD4), RFC 1321 (MD5) and FIPS 180 (SHA-1).
TEST(NamedDigest, KnownDigestsByName) {
  struct Case { const char* name; const char* input; const char* want; };
  const Case kCases[] = {
      {"md4 of abc (legacy provider)", "abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {"md4 of nothing", "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"md5 of abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"sha1 of abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The algorithm is the case name up to its first blank, so "md4 of nothing" asks for md4; a
    // new row must start with the algorithm.
    const std::string name = std::string(c.name).substr(0, std::string(c.name).find(' '));
    auto digest = NamedDigest::Create(name);
    // ASSERT ends the test here, since a null digest would be dereferenced next.
    ASSERT_NE(digest, nullptr);
    digest->Update(c.input, std::string(c.input).size());
    EXPECT_EQ(digest->HexDigest(), c.want);
  }
}

TEST(NamedDigest, UnknownNameGivesNoDigest) {
  EXPECT_EQ(NamedDigest::Create("no-such-digest"), nullptr);
  EXPECT_EQ(NamedDigest::Create(""), nullptr);
}

TEST(NamedDigest, ReadingTheDigestKeepsItRunningAndResetStartsOver) {
  auto digest = NamedDigest::Create("md5");
  ASSERT_NE(digest, nullptr);
  digest->Update("a", 1);
  EXPECT_EQ(digest->HexDigest(), "0cc175b9c0f1b6a831c399e269772661");  // md5("a")
  digest->Update("bc", 2);
  // Had HexDigest finished the running context instead of a copy, this update would not continue
  // from "a".
  EXPECT_EQ(digest->HexDigest(), "900150983cd24fb0d6963f7d28e17f72") << "a, then bc: abc";
  ASSERT_TRUE(digest->Reset());
  EXPECT_EQ(digest->HexDigest(), "d41d8cd98f00b204e9800998ecf8427e");  // md5("")
}

}  // namespace
