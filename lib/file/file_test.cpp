#include "lib/file/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/platform/known-folders.h"
#include "lib/testing/temp-dir.h"

namespace fs = std::filesystem;

namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(dir_.path()).string();
  }
  std::string P(const std::string& rel) const { return root_ + "/" + rel; }
  void Write(const std::string& rel, const std::string& body) {
    std::ofstream out(P(rel), std::ios::binary);
    out << body;
  }

  larkspan::testing::TempDir dir_{"file"};
  std::string root_;
};

TEST_F(FileTest, KindsAndSupportedTypes) {
  Write("f", "abc");
  fs::create_directory(P("d"));
  fs::create_symlink(P("f"), P("l"));
  struct Case {
    const char* name;
    std::string path;
    bool exists;
    int sft;
  };
  const Case kCases[] = {
      {"missing path", P("ghost"), false, SFT_UNKNOWN},
      {"regular file", P("f"), true, SFT_REGULAR_FILE},
      {"folder", P("d"), true, SFT_DIRECTORY},
      {"symbolic link", P("l"), true, SFT_SYMBOLIC_LINK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    File file(c.path, true);
    EXPECT_EQ(file.Exists(), c.exists);
    EXPECT_EQ(file.GetSupportedFileType(), c.sft);
    EXPECT_EQ(File::IsExist(c.path), c.exists);
    EXPECT_EQ(File::IsRegularFile(c.path), c.sft == SFT_REGULAR_FILE);
    EXPECT_EQ(File::IsDirectory(c.path), c.sft == SFT_DIRECTORY);
    EXPECT_EQ(File::IsSymbolicLink(c.path), c.sft == SFT_SYMBOLIC_LINK);
  }
  EXPECT_EQ(File::GetSize(P("f")), 3u);
  EXPECT_FALSE(File(P("ghost")).Rename(P("other")));
  EXPECT_FALSE(File::CreateSymbolicLink(P("f"), P("l2")));
  EXPECT_TRUE(File::ReadSymbolicLink(P("l")).empty());
}

TEST_F(FileTest, ChangesFollowTheFile) {
  Write("old-name", "x");
  File file(P("old-name"));
  ASSERT_TRUE(file.Rename(P("new-name")));
  EXPECT_EQ(std::string(file.GetName().c_str_utf8()), "new-name");
  EXPECT_EQ(std::string(file.GetPath().c_str_utf8()), P("new-name"));
  EXPECT_TRUE(file.Exists());

  ASSERT_TRUE(file.SetLastModifiedTime(1234567890u));
  EXPECT_EQ(file.GetLastModifiedTime(), 1234567890u);

  File copy = file;
  EXPECT_TRUE(copy == file);
  ASSERT_TRUE(file.Remove());
  EXPECT_FALSE(file.Exists());
  EXPECT_TRUE(copy != file);

  File dir(P("a/b/c"));
  EXPECT_TRUE(dir.CreateDirectoryW());
  EXPECT_TRUE(fs::is_directory(P("a/b/c")));
  EXPECT_TRUE(File(P("a")).CanRead());
  EXPECT_TRUE(File(P("a")).HasReadPermission());
}

TEST_F(FileTest, StatusTextOfMissingAndPresentFiles) {
  FileStatus missing = FileStatus::Stat(P("ghost"), true);
  EXPECT_EQ(std::string(missing.ToString().c_str_utf8()),
            "{\"name\": \"\", \"path\": \"\", \"type\": 0, \"mtime\": 0, \"size\": 0, \"isExist\": 0, "
            "\"uid\": 0, \"gid\": 0, \"mode\": 0, \"dev_id\": 0}");
  Write("f", "12");
  FileStatus present = FileStatus::Stat(P("f"), true);
  std::string text = present.ToString().c_str_utf8();
  EXPECT_EQ(text.rfind("{\"name\": \"f\", \"path\": \"" + P("f") + "\", \"type\": 1, \"mtime\": ", 0), 0u) << text;
  EXPECT_NE(text.find(", \"size\": 2, \"isExist\": 1, \"uid\": "), std::string::npos) << text;
}

TEST_F(FileTest, TempFileOwnersShareOneFile) {
  struct Case {
    const char* name;
    bool make_permanent;  // on the last owner
    bool kept;
  };
  const Case kCases[] = {
      {"the last owner removes the file", false, false},
      {"a permanent file stays after the last owner", true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path;
    {
      TempFile first(root_);
      ASSERT_EQ(first.create(), 0);
      EXPECT_EQ(first.create(), -1);
      path = first.getPath().c_str_utf8();
      ASSERT_TRUE(fs::exists(path));
      {
        TempFile second;
        second = first;
        EXPECT_EQ(std::string(second.getPath().c_str_utf8()), path);
        {
          TempFile third(second);
        }
        EXPECT_TRUE(fs::exists(path)) << "a copy's end keeps the file";
        if (c.make_permanent) second.convert_permanent();
        if (c.make_permanent) first.convert_permanent();
      }
      EXPECT_TRUE(fs::exists(path)) << "one owner is left";
    }
    EXPECT_EQ(fs::exists(path), c.kept);
  }
}

TEST_F(FileTest, TempFileRemoveAndDefaultPrefix) {
  TempFile a(root_);
  ASSERT_EQ(a.create(), 0);
  std::string path = a.getPath().c_str_utf8();
  TempFile b(a);
  a.remove();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(a.getPath().empty());
  ASSERT_EQ(a.create(), 0) << "a removed TempFile can make a new file";
  EXPECT_NE(std::string(a.getPath().c_str_utf8()), path);

  ASSERT_EQ(TempFile::initialize(ustring(root_ + "/")), 0);
  TempFile dflt;
  ASSERT_EQ(dflt.create(), 0);
  EXPECT_EQ(std::string(dflt.getPath().c_str_utf8()).rfind(root_ + "/", 0), 0u);
  ASSERT_EQ(TempFile::initialize(ustring(platform::TempDir() + "/")), 0);

  TempFile bad(P("no/such/dir"));
  EXPECT_EQ(bad.create(), -1);
  File tmp = File::CreateTempFile(root_);
  EXPECT_TRUE(tmp.IsFile());
  EXPECT_TRUE(File::CreateTempFile(P("no/such")).GetPath().empty());
}

}  // namespace
