/*
 * Checks through real files that both list wrappers keep their old entries when a reload fails,
 * and that Clear empties them.
 */
#include "filter/white-list.h"

#include <string>

#include <gtest/gtest.h>

#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::WriteFileBytes;

TEST(WhiteListCpp, MissingFileAdmitsNoFile) {
  larkspan::testing::TempDir dir("whitelist");
  WhiteListCpp list;
  EXPECT_EQ(list.Load(dir.path("whitelist.filter")), -1);
  EXPECT_EQ(list.Test("a.txt"), -1);
}

TEST(WhiteListCpp, FailedReloadKeepsTheOldList) {
  larkspan::testing::TempDir dir("whitelist");
  const std::string path = dir.path("whitelist.filter");
  WriteFileBytes(path, "[Version]\nmajor = 1\nminor = 0\n[File]\nwhite_ext = \"txt\", \"doc\"\n");
  WhiteListCpp list;
  ASSERT_EQ(list.Load(path), 0);
  // Extensions match regardless of case: "TXT" meets the entry "txt".
  EXPECT_EQ(list.Test("A.TXT"), 0);
  EXPECT_EQ(list.Test("a.exe"), -1);
  EXPECT_EQ(list.GetWhiteList()->File.white_ext.used, 2u);

  // The missing comma makes the file malformed, so "exe" must not get in and "txt" must stay.
  WriteFileBytes(path, "[File]\nwhite_ext = \"exe\" \"txt\"\n");
  EXPECT_EQ(list.Load(path), -1);
  EXPECT_EQ(list.Test("a.txt"), 0);
  EXPECT_EQ(list.Load(dir.path("gone.filter")), -1);
  EXPECT_EQ(list.Test("a.doc"), 0);

  // The "*" entry admits even a name without an extension.
  WriteFileBytes(path, "[File]\nwhite_ext = \"*\"\n");
  ASSERT_EQ(list.Load(path), 0);
  EXPECT_EQ(list.Test("README"), 0);
  list.Clear();
  EXPECT_EQ(list.Test("README"), -1);
}

TEST(ForceHashCheckListCpp, ForcesListedExtensionsAndKeepsThemOnAFailedReload) {
  larkspan::testing::TempDir dir("forcehash");
  const std::string path = dir.path("force-hash-check-list.filter");
  ForceHashCheckListCpp list;
  // A list that was never loaded answers 0, not an error; -1 is kept for the empty name below.
  EXPECT_EQ(list.Test("a.psd"), 0);
  WriteFileBytes(path, "[File]\nforce_hash_ext = \"psd\"\n");
  ASSERT_EQ(list.Load(path), 0);
  EXPECT_EQ(list.Test("b.PSD"), 1);
  EXPECT_EQ(list.Test("b.png"), 0);
  EXPECT_EQ(list.Test(""), -1);
  // white_ext is unknown to this kind of list, and no version is given that would excuse it, so
  // the load is refused.
  WriteFileBytes(path, "[File]\nwhite_ext = \"psd\"\n");
  EXPECT_EQ(list.Load(path), -1);
  EXPECT_EQ(list.Test("b.psd"), 1);
  list.Clear();
  EXPECT_EQ(list.Test("b.psd"), 0);
}

}  // namespace
