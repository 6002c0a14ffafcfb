#include "client/core/helpers/pobject-helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/event-db.h"
#include "client/flist.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace fs = std::filesystem;
using larkspan::testing::WriteFileBytes;

namespace {

PObject FileRef(const std::string& path) {
  PObject::binary_type b;
  b.path = path;
  b.length = 1;
  PObject p;
  p = b;
  return p;
}

PObject FileRefEx(const std::string& path) {
  PObject::binary_ex_type b;
  b.path = path;
  b.hash_algorithm = "md4";
  PObject p;
  p = b;
  return p;
}

// ClearPObject removes a named file only from below the task's working
// folder (data) or its working or signature folder (signature, Mac
// attribute), whatever the reply names.
TEST(ClearPObject, RemovesOnlyInsideTheTasksFolders) {
  larkspan::testing::TempDir dir("clear-pobject");
  const std::string base = fs::canonical(dir.path()).string();
  const std::string wd = base + "/work";
  const std::string sd = base + "/sign";
  fs::create_directories(wd + "/sub");
  fs::create_directories(sd);
  fs::create_directories(base + "/work-old");
  fs::create_directories(base + "/elsewhere");
  fs::create_directory_symlink(base + "/elsewhere", wd + "/linked");

  enum Member { kData, kDataEx, kSignature, kMacData };
  struct Case {
    const char* name;
    Member member;
    std::string file;  // created before the call
    std::string named; // what the object names (empty: `file`)
    std::string working_dir;
    bool removed;
  };
  const std::vector<Case> kCases = {
      {"data in the working folder", kData, wd + "/d1", "", wd, true},
      {"data deeper in the working folder", kData, wd + "/sub/d2", "", wd, true},
      {"extended data in the working folder", kDataEx, wd + "/d3", "", wd, true},
      {"data with a trailing slash on the folder", kData, wd + "/d4", "", wd + "/", true},
      {"data in a sibling sharing the folder's bytes", kData, base + "/work-old/d5", "", wd, false},
      {"data that climbs out with ..", kData, base + "/user1.txt", wd + "/../user1.txt", wd, false},
      {"data named through a . step", kData, wd + "/d6", wd + "/./d6", wd, false},
      {"data with an empty working folder", kData, base + "/user2.txt", "", "", false},
      {"data in the signature folder", kData, sd + "/d7", "", wd, false},
      {"a data file that is a prefix match only", kData, wd + "x", "", wd, false},
      {"data through a linked folder inside the working folder", kData, base + "/elsewhere/d8",
       wd + "/linked/d8", wd, false},
      {"signature in the signature folder", kSignature, sd + "/s1", "", wd, true},
      {"signature in the working folder", kSignature, wd + "/s2", "", wd, true},
      {"signature elsewhere", kSignature, base + "/user3.sig", "", wd, false},
      {"signature climbing out of the signature folder", kSignature, base + "/user4", sd + "/../user4", wd, false},
      {"Mac attribute in the working folder", kMacData, wd + "/m1", "", wd, true},
      {"Mac attribute elsewhere", kMacData, base + "/user5", "", wd, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(c.file, "x");
    const std::string named = c.named.empty() ? c.file : c.named;
    PObject p;
    p["action"] = "upload";
    switch (c.member) {
      case kData: p["file"]["data"] = FileRef(named); break;
      case kDataEx: p["file"]["data"] = FileRefEx(named); break;
      case kSignature: p["file"]["signature"] = FileRef(named); break;
      case kMacData: p["mac_attribute"]["data"] = FileRef(named); break;
    }
    PObjectHelper::ClearPObject(p, c.working_dir, sd);
    EXPECT_EQ(!fs::exists(c.file), c.removed);
    EXPECT_TRUE(p.isNull());
  }
}

TEST(ClearPObject, NeverFollowsALinkNorRemovesAFolder) {
  larkspan::testing::TempDir dir("clear-pobject");
  const std::string base = fs::canonical(dir.path()).string();
  const std::string wd = base + "/work";
  fs::create_directories(wd + "/folder/inner");
  WriteFileBytes(base + "/target.txt", "keep");
  fs::create_symlink(base + "/target.txt", wd + "/link");

  PObject p;
  p["file"]["data"] = FileRef(wd + "/link");
  p["file"]["signature"] = FileRef(wd + "/folder");
  PObjectHelper::ClearPObject(p, wd);
  EXPECT_FALSE(fs::is_symlink(wd + "/link"));
  EXPECT_TRUE(fs::exists(base + "/target.txt"));
  EXPECT_TRUE(fs::exists(wd + "/folder/inner"));
}

TEST(ClearPObject, EmptiesObjectsWithoutFiles) {
  for (PObject p : {PObject(), PObject("text"), PObject(uint64_t{7})}) {
    PObjectHelper::ClearPObject(p, "/w");
    EXPECT_TRUE(p.isNull());
  }
  PObject p;
  p["file"] = "not a map";
  p["mac_attribute"]["data"] = "not a file";
  PObjectHelper::ClearPObject(p, "/w");
  EXPECT_TRUE(p.isNull());
}

TEST(PObjectHelper, SupportedFileTypes) {
  struct Case {
    const char* name;
    const char* file_type;  // null: no member
    int is_dir;             // -1: no member
    SupportedFileType want;
  };
  const Case kCases[] = {
      {"file", "file", -1, SFT_REGULAR_FILE},
      {"dir", "dir", -1, SFT_DIRECTORY},
      {"symlink", "symlink", -1, SFT_SYMBOLIC_LINK},
      {"another text", "socket", -1, SFT_UNKNOWN},
      {"the type text wins over is_dir", "dir", 0, SFT_DIRECTORY},
      {"is_dir true", nullptr, 1, SFT_DIRECTORY},
      {"is_dir false", nullptr, 0, SFT_REGULAR_FILE},
      {"neither member", nullptr, -1, SFT_UNKNOWN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PObject p;
    p = PObject::map_type();
    if (c.file_type != nullptr) p["file_type"] = c.file_type;
    if (c.is_dir >= 0) p["is_dir"] = c.is_dir == 1;
    EXPECT_EQ(PObjectHelper::GetSupportedFileType(p), c.want);
  }
  EXPECT_EQ(PObjectHelper::GetSupportedFileTypeString(SFT_REGULAR_FILE), ustring("file"));
  EXPECT_EQ(PObjectHelper::GetSupportedFileTypeString(SFT_DIRECTORY), ustring("dir"));
  EXPECT_EQ(PObjectHelper::GetSupportedFileTypeString(SFT_SYMBOLIC_LINK), ustring("symlink"));
  EXPECT_EQ(PObjectHelper::GetSupportedFileTypeString(SFT_UNKNOWN), ustring("unknown"));
  // A value the enumeration can hold that names no type (its range is -4 to 3).
  EXPECT_EQ(PObjectHelper::GetSupportedFileTypeString(static_cast<SupportedFileType>(3)), ustring("unknown"));
}

TEST(PObjectHelper, MergeIfNotExistKeepsTheLeftValues) {
  PObject lhs;
  lhs["a"] = uint64_t{1};
  PObject rhs;
  rhs["a"] = uint64_t{2};
  rhs["b"] = uint64_t{3};
  const PObject merged = PObjectHelper::MergeIfNotExist(lhs, rhs);
  EXPECT_EQ(merged["a"].asInteger(), 1u);
  EXPECT_EQ(merged["b"].asInteger(), 3u);
  EXPECT_EQ(merged.asMap().size(), 2u);
  EXPECT_FALSE(lhs.hasMember("b"));
  EXPECT_EQ(PObjectHelper::MergeIfNotExist(PObject(), rhs).asMap().size(), 2u);
  EXPECT_EQ(PObjectHelper::MergeIfNotExist(lhs, PObject("x")).asMap().size(), 1u);
}

// The server's attributes come from the reply's sections; an older
// server's reply without the ACL or share sections keeps what the caller
// had (an upload keeps the recorded values, a download passes empty ones).
TEST(PObjectHelper, ReplyAttributesTakeEachSectionThatIsThere) {
  FileAttributes recorded;
  recorded.exec_bit = 9;
  recorded.acl = "old-acl";
  recorded.acl_hash = "old-acl-hash";
  recorded.share_priv_disabled = 1;
  recorded.share_priv_deny_list = "old-deny";
  recorded.share_priv_hash = "old-share-hash";

  PObject without_sections;
  without_sections["exec_bit"]["exec_bit"] = 1;
  without_sections["unix_perm"]["uid"] = 1026;
  without_sections["unix_perm"]["gid"] = 100;
  without_sections["unix_perm"]["mode"] = 0100644;
  PObject full = without_sections;
  full["quillmar_acl"]["acl"] = "acl";
  full["quillmar_acl"]["hash"] = "acl-hash";
  full["share_priv"]["disabled"] = false;
  full["share_priv"]["deny_list"] = "deny";
  full["share_priv"]["ro_list"] = "ro";
  full["share_priv"]["rw_list"] = "rw";
  full["share_priv"]["hash"] = "share-hash";
  PObject sections_not_maps = without_sections;
  sections_not_maps["quillmar_acl"] = "text";
  sections_not_maps["share_priv"] = 1;

  struct Case {
    const char* name;
    const PObject* reply;
    bool takes_sections;
  };
  const Case kCases[] = {
      {"every section", &full, true},
      {"no ACL or share section", &without_sections, false},
      {"sections that are no maps", &sections_not_maps, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const FileAttributes got = PObjectHelper::ReplyAttributes(*c.reply, recorded);
    EXPECT_EQ(got.exec_bit, 1u);
    EXPECT_EQ(got.unix_uid, 1026u);
    EXPECT_EQ(got.unix_gid, 100u);
    EXPECT_EQ(got.unix_mode, 0100644u);
    if (c.takes_sections) {
      EXPECT_EQ(got.acl.str(), "acl");
      EXPECT_EQ(got.acl_hash.str(), "acl-hash");
      EXPECT_EQ(got.share_priv_disabled, 0u);
      EXPECT_EQ(got.share_priv_deny_list.str(), "deny");
      EXPECT_EQ(got.share_priv_ro_list.str(), "ro");
      EXPECT_EQ(got.share_priv_rw_list.str(), "rw");
      EXPECT_EQ(got.share_priv_hash.str(), "share-hash");
    } else {
      FileAttributes want = recorded;
      want.exec_bit = 1;
      want.unix_uid = 1026;
      want.unix_gid = 100;
      want.unix_mode = 0100644;
      EXPECT_TRUE(got == want);
    }
  }
  // Missing numbers and texts read as 0 and empty.
  EXPECT_TRUE(PObjectHelper::ReplyAttributes(PObject(), FileAttributes()) == FileAttributes());
}

TEST(UnixPermissionHelper, HashAndStubs) {
  EXPECT_EQ(UnixPermissionHelper::MakeHash(1026, 100, 33188), "1026+100+33188");
  EXPECT_EQ(UnixPermissionHelper::MakeHash(0, 0, 0), "0+0+0");
  EXPECT_EQ(UnixPermissionHelper::MakeHash(UINT32_MAX, 1, 2), "4294967295+1+2");
  EXPECT_EQ(UnixPermissionHelper::PermissionToUnixMode(0755), 0u);
  EXPECT_EQ(UnixPermissionHelper::UnixModeToPermission(0755), 0u);
  EXPECT_EQ(UnixPermissionHelper::UnixModeToExecBit(0755), 0u);
}

// The map holds every field but localFileModTime; a map's members come out
// in byte order of their keys.
TEST(DBFileInfoToPObject, EveryFieldUnderItsNameInKeyOrder) {
  DBFileInfo info;
  info.isExist = 1;
  info.syncID = 0x100000000ull;
  info.maxSyncID = 42;
  info.fileType = DBFileInfo::FT_UNKNOWN;
  info.fileSize = 7;
  info.fileCheckSum = "md4sum";
  info.localFileModTime = 999;
  info.fileModTime = 1234;
  info.serverSharePrivHash = "last";
  info.path = "/a.txt";
  const PObject p = info.ToPObject();
  std::vector<std::string> keys;
  for (const auto& [key, value] : p.asMap()) keys.push_back(key.str());
  const std::vector<std::string> want = {
      "aclAttribute", "aclHash", "execBit", "fileCheckSum", "fileModTime", "fileSize", "fileType",
      "inode", "isExist", "macHash", "maxSyncID", "path", "serverAclAttribute", "serverAclHash",
      "serverExecBit", "serverSharePrivDenyList", "serverSharePrivDisabled", "serverSharePrivHash",
      "serverSharePrivRoList", "serverSharePrivRwList", "serverUnixGid", "serverUnixMode", "serverUnixUid",
      "sharePrivDenyList", "sharePrivDisabled", "sharePrivHash", "sharePrivRoList", "sharePrivRwList",
      "signaturePath", "syncID", "unixGid", "unixHash", "unixMode", "unixUid",
  };
  EXPECT_EQ(keys, want);
  EXPECT_EQ(p["syncID"].asUInt64(), 0x100000000ull);
  EXPECT_EQ(p["fileType"].asInt32(), -1);
  EXPECT_EQ(p["fileType"].asInt64(), -1);
  EXPECT_EQ(p["fileModTime"].asUInt32(), 1234u);
  EXPECT_EQ(p["fileCheckSum"].asString(), ustring("md4sum"));
  EXPECT_EQ(p["serverSharePrivHash"].asString(), ustring("last"));
  EXPECT_FALSE(p.hasMember("localFileModTime"));
  EXPECT_TRUE(p["macHash"].isString());
}

TEST(FileListAttribute, TextForm) {
  EXPECT_EQ(FileList::Attribute({42, 7, ""}).toString(), ustring("(42, 7, )"));
  EXPECT_EQ(FileList::Attribute().toString(), ustring("(0, 0, )"));
  EXPECT_EQ(FileList::Attribute({4294967295u, 18446744073709551615ull, "h"}).toString(),
            ustring("(4294967295, 18446744073709551615, h)"));
}

}  // namespace
