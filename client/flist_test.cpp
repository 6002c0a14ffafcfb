#include "client/flist.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

std::vector<std::string> Walk(const FileList& list) {
  std::vector<std::string> out;
  for (auto it = list.rbegin(); it != list.rend(); ++it) out.push_back(it->path.str());
  return out;
}

FileList::reverse_iterator At(const FileList& list, const std::string& path) {
  auto it = list.rbegin();
  while (it != list.rend() && it->path.str() != path) ++it;
  return it;
}

TEST(FileListTest, EmptyListWalksNothing) {
  StringBuffer buffer;
  FileList list(buffer);
  EXPECT_TRUE(list.rbegin() == list.rend());
  auto it = list.rbegin();
  ++it;
  ++it;
  EXPECT_TRUE(Walk(list).empty());
}

TEST(FileListTest, WalkIsDescendingWithContentsBeforeTheirFolder) {
  StringBuffer buffer;
  FileList list(buffer);
  ASSERT_EQ(list.AddFile(ustring("/a/x"), 1, 1, ustring()), 0);
  ASSERT_EQ(list.AddFile(ustring("/a.txt"), 1, 1, ustring()), 0);
  ASSERT_EQ(list.AddSymbolicLink(ustring("b"), 1, 1, ustring()), 0);
  EXPECT_EQ(Walk(list), (std::vector<std::string>{"/b", "/a.txt", "/a/x", "/a"}));
  EXPECT_EQ(At(list, "/b")->file_type, SFT_SYMBOLIC_LINK);
  EXPECT_EQ(At(list, "/a")->file_type, SFT_DIRECTORY);

  EXPECT_TRUE(At(list, "/b") > At(list, "/a/x"));
  EXPECT_TRUE(At(list, "/a.txt") > At(list, "/a/x"));
  EXPECT_FALSE(At(list, "/a") > At(list, "/a/x"));
  EXPECT_TRUE(At(list, "/a") < At(list, "/a/x"));
}

TEST(FileListTest, NamesCompareByBytes) {
  StringBuffer buffer;
  FileList list(buffer);
  ASSERT_EQ(list.AddFile(ustring("/B"), 1, 1, ustring()), 0);
  ASSERT_EQ(list.AddFile(ustring("/a"), 1, 1, ustring()), 0);
  ASSERT_EQ(list.AddFile(ustring("/\xc3\xa9"), 1, 1, ustring()), 0);
  EXPECT_EQ(Walk(list), (std::vector<std::string>{"/\xc3\xa9", "/a", "/B"}));
}

TEST(FileListTest, FoldersMadeForAFileTakeLaterAttributes) {
  StringBuffer buffer;
  FileList list(buffer);
  ASSERT_EQ(list.AddFile(ustring("/a/b.txt"), 5, 7, ustring("h")), 0);
  EXPECT_EQ(Walk(list), (std::vector<std::string>{"/a/b.txt", "/a"}));
  EXPECT_EQ(At(list, "/a")->attr.mtime, 0u);
  EXPECT_EQ(At(list, "/a/b.txt")->attr.size, 7u);
  EXPECT_EQ(list.AddDirectory(ustring("/a"), FileList::Attribute{9, 99, ustring("acl")}), 0);
  EXPECT_EQ(At(list, "/a")->attr.mtime, 9u);
  EXPECT_EQ(At(list, "/a")->attr.size, 0u);
  EXPECT_EQ(At(list, "/a")->attr.acl_hash.str(), "acl");

  EXPECT_EQ(list.AddDirectory(ustring("/c/d"), 1, ustring()), 2);
  EXPECT_EQ(list.AddDirectory(ustring("/c/d"), 1, ustring()), 0);
  EXPECT_EQ(list.AddDirectory(ustring("//c///d/e"), 1, ustring()), 1);
}

TEST(FileListTest, NameConflictsAndBadParentsFail) {
  StringBuffer buffer;
  FileList list(buffer);
  const int d = list.AddDirectory(0, ustring("d"), FileList::Attribute{1, 99, ustring()});
  ASSERT_EQ(d, 1);
  EXPECT_EQ(At(list, "/d")->attr.size, 0u);
  EXPECT_EQ(list.AddDirectory(0, ustring("d"), 1, ustring()), -1);
  EXPECT_EQ(list.AddFile(0, ustring("d"), 1, 1, ustring()), -1);
  ASSERT_EQ(list.AddFile(d, ustring("x"), 1, 11, ustring()), 0);
  EXPECT_EQ(list.AddFile(d, ustring("x"), 2, 22, ustring()), -1);
  EXPECT_EQ(At(list, "/d/x")->attr.size, 11u);
  EXPECT_EQ(list.AddDirectory(d, ustring("x"), 1, ustring()), -1);
  EXPECT_EQ(list.AddFile(ustring("/x/"), 1, 1, ustring()), -1);
  EXPECT_EQ(list.AddFile(ustring(""), 1, 1, ustring()), -1);
  EXPECT_EQ(list.AddFile(ustring("/d/x/g"), 1, 1, ustring()), -1);
  EXPECT_EQ(list.AddFile(-1, ustring("y"), 1, 1, ustring()), -1);
  EXPECT_EQ(list.AddFile(99, ustring("y"), 1, 1, ustring()), -1);
  EXPECT_EQ(list.AddDirectory(-1, ustring("y"), 1, ustring()), -1);
}

TEST(FileListTest, LongPathsAndNamesAreKeptWhole) {
  StringBuffer buffer;
  FileList list(buffer);
  const std::string name(5000, 'n');
  std::string path;
  for (int i = 0; i < 3; ++i) path += "/" + name;
  ASSERT_EQ(list.AddFile(ustring(path), 1, 1, ustring()), 0);
  const std::vector<std::string> walked = Walk(list);
  ASSERT_EQ(walked.size(), 3u);
  EXPECT_EQ(walked[0], path);
}

TEST(FileListTest, TwoListsOverOneBufferCompareInStep) {
  StringBuffer buffer;
  FileList disk(buffer);
  FileList stored(buffer);
  ASSERT_EQ(disk.AddFile(ustring("/same"), 1, 1, ustring()), 0);
  ASSERT_EQ(stored.AddDirectory(ustring("/same"), 1, ustring()), 1);
  ASSERT_EQ(disk.AddFile(ustring("/only-disk"), 1, 1, ustring()), 0);
  ASSERT_EQ(stored.AddFile(ustring("/m/only-stored"), 1, 1, ustring()), 0);
  auto a = At(disk, "/same");
  auto b = At(stored, "/same");
  EXPECT_FALSE(a > b);
  EXPECT_FALSE(a < b);
  EXPECT_TRUE(At(disk, "/only-disk") > At(stored, "/m/only-stored"));
  EXPECT_TRUE(At(stored, "/m") < At(disk, "/only-disk"));
}

// The walk order is Python's sorted() of the paths split into components,
// reversed, over every path and every folder that the paths create.
TEST(FileListTest, WalkOrderMatchesPythonOnRandomPaths) {
  LARKSPAN_REQUIRE_PROGRAM("python3");
  larkspan::testing::TempDir dir("flist");
  const std::vector<std::string> alphabet = {"a", "b", "B", "Z", ".", "-", " ", "0", "_", "\xc3\xa9", "\xe2\x82\xac"};
  std::mt19937 random(20261215);
  StringBuffer buffer;
  FileList list(buffer);
  std::string accepted;
  int added = 0;
  while (added < 100000) {
    std::string path;
    const int depth = 1 + static_cast<int>(random() % 5);
    for (int d = 0; d < depth; ++d) {
      path += "/";
      const int length = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < length; ++i) path += alphabet[random() % alphabet.size()];
    }
    if (list.AddFile(ustring(path), 1, 1, ustring()) == 0) {
      accepted += path + "\n";
      ++added;
    }
  }
  std::ofstream(dir.path("paths.txt"), std::ios::binary) << accepted;
  std::ofstream(dir.path("order.py")) << R"PY(
import sys
entries = set()
for p in open(sys.argv[1], encoding='utf-8').read().split('\n')[:-1]:
    parts = p.split('/')
    for i in range(2, len(parts) + 1):
        entries.add('/'.join(parts[:i]))
for p in sorted(entries, key=lambda p: p.split('/'), reverse=True):
    sys.stdout.write(p + '\n')
)PY";
  int status = 0;
  const std::string want = platform::testing::RunAndCapture(
      "python3 '" + dir.path("order.py") + "' '" + dir.path("paths.txt") + "'", &status);
  ASSERT_EQ(status, 0);
  std::string got;
  for (auto it = list.rbegin(); it != list.rend(); ++it) got += it->path.str() + "\n";
  EXPECT_TRUE(got == want) << "walk order differs from Python's";

  // Walking in step: every entry is greater than the next.
  auto prev = list.rbegin();
  auto it = prev;
  ++it;
  int steps = 0;
  for (; it != list.rend(); ++it, ++prev, ++steps) {
    ASSERT_TRUE(prev > it) << prev->path.str() << " vs " << it->path.str();
    ASSERT_TRUE(it < prev);
  }
  EXPECT_GT(steps, 100000);
}

TEST(StringBufferTest, InternsEachTextOnce) {
  StringBuffer buffer;
  StringBuffer::String a, b, c;
  ASSERT_EQ(buffer.insert(ustring("name"), a), 0);
  ASSERT_EQ(buffer.insert(ustring("name"), b), 0);
  ASSERT_EQ(buffer.insert(ustring(std::string(3000, 'x')), c), 0);
  EXPECT_EQ(a.ptr, b.ptr);
  EXPECT_STREQ(c.ptr, std::string(3000, 'x').c_str());
  EXPECT_STREQ(StringBuffer::String().ptr, "");
}

}  // namespace
