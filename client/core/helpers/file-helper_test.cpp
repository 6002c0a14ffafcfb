/*
 * Runs the walk, hashing, removal and comparison helpers against real files in temporary folders
 * and checks results, return codes and what a failure leaves untouched. WalkTest builds a tree per
 * test and sends it through two entry points: FileHelper::Walk, which hands entries to a
 * RecordingHandler, and the free Walk, which fills a FileList through a LocalFileBuilder. The
 * later tests make smaller setups of their own; those about events put an event and a
 * Registry::Entry into an EventContext. The system black list is process-wide, so the fixture
 * resets it around its tests.
 */
#include "client/core/helpers/file-helper.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "client/core/event-context.h"
#include "client/event/file-event.h"
#include "filter/black-list.h"
#include "filter/white-list.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/unprivileged.h"

namespace fs = std::filesystem;
using larkspan::testing::WriteFileBytes;

namespace {

// Records every entry it is handed, in order.
class RecordingHandler : public WalkHandler {
 public:
  bool IsIgnored(const DIR_ENTRY& entry, const ustring& /*full_path*/) override {
    return entry.name == ignored_name;
  }
  int Handle(const DIR_ENTRY& entry, const ustring& full_path) override {
    // The entry is recorded before the failure is decided, so the path that stops a walk is still
    // the last one in `order`.
    order.push_back(full_path.str());
    entries[full_path.str()] = entry;
    return fail_at == full_path.str() ? -1 : 0;
  }
  // An absent path gives order.size(), which is greater than the index of a recorded one, so a
  // comparison with `<` treats it as coming last.
  size_t IndexOf(const std::string& path) const {
    for (size_t i = 0; i < order.size(); ++i) {
      if (order[i] == path) return i;
    }
    return order.size();
  }

  std::string ignored_name = "ignored";
  std::string fail_at;
  std::vector<std::string> order;
  std::map<std::string, DIR_ENTRY> entries;
};

// bind creates the socket's file and close does not remove it, so the walk finds a socket in the
// tree.
void MakeSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Strictly shorter, because the copy below leaves out the terminating NUL; the zeroed struct
  // supplies it and needs one spare byte.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
}

// The fixture tree:
//   root/a.txt (mtime 1001), root/d/b.txt, root/d/e/c.txt, root/ignored/x,
//   root/skipme/y (the system list's black name), root/fifo, root/sock,
//   root/out-link -> outside/ (a folder beside the root), root/file-link -> a.txt
class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rules loaded by one test would otherwise still be in force for the next one in the same
    // process.
    BlackList2::ResetInstances();
    base_ = fs::canonical(dir_.path()).string();
    root_ = base_ + "/root";
    fs::create_directories(root_ + "/d/e");
    fs::create_directories(root_ + "/ignored");
    fs::create_directories(root_ + "/skipme");
    fs::create_directories(base_ + "/outside");
    WriteFileBytes(root_ + "/a.txt", "aaaa");
    WriteFileBytes(root_ + "/d/b.txt", "bb");
    WriteFileBytes(root_ + "/d/e/c.txt", "c");
    WriteFileBytes(root_ + "/ignored/x", "x");
    WriteFileBytes(root_ + "/skipme/y", "y");
    WriteFileBytes(base_ + "/outside/secret.txt", "secret");
    // Set after the content is written, since writing moves the time. 1001 is odd so that a cut of
    // bit 0 shows: it becomes 1000.
    utimbuf times{1001, 1001};
    ASSERT_EQ(utime((root_ + "/a.txt").c_str(), &times), 0);
    ASSERT_EQ(mkfifo((root_ + "/fifo").c_str(), 0600), 0);
    MakeSocket(root_ + "/sock");
    fs::create_directory_symlink(base_ + "/outside", root_ + "/out-link");
    fs::create_symlink(root_ + "/a.txt", root_ + "/file-link");
  }
  void TearDown() override { BlackList2::ResetInstances(); }

  std::string P(const std::string& rel) const { return root_ + rel; }

  larkspan::testing::TempDir dir_{"file-helper"};
  std::string base_;
  std::string root_;
};

TEST_F(WalkTest, BothOrdersLeaveOutSpecialFilesAndNeverFollowLinks) {
  for (int order : {0, static_cast<int>(FileHelper::WALK_OPT_DFS)}) {
    SCOPED_TRACE(order == 0 ? "folder first" : "contents first");
    RecordingHandler handler;
    ASSERT_EQ(FileHelper::Walk(root_, handler, order | FileHelper::WALK_OPT_EXT_INFO, nullptr), 0);
    // Nine paths: the ignored folder with its file, the FIFO, the socket and the file behind
    // out-link are absent. /skipme is present because this test loads no rules that name it.
    const std::map<std::string, FILE_TYPE> want = {
        {P("/a.txt"), FT_FILE},      {P("/d"), FT_DIR},         {P("/d/b.txt"), FT_FILE},
        {P("/d/e"), FT_DIR},         {P("/d/e/c.txt"), FT_FILE}, {P("/skipme"), FT_DIR},
        {P("/skipme/y"), FT_FILE},   {P("/out-link"), FT_SLINK}, {P("/file-link"), FT_SLINK},
    };
    ASSERT_EQ(handler.entries.size(), want.size());
    for (const auto& [path, type] : want) {
      ASSERT_EQ(handler.entries.count(path), 1u) << path;
      EXPECT_EQ(handler.entries[path].type, type) << path;
    }
    EXPECT_EQ(handler.entries[P("/a.txt")].size, 4u);
    EXPECT_EQ(handler.entries[P("/a.txt")].mtime, 1001u);
    const bool folder_first = order == 0;
    // Comparing with folder_first checks both directions: contents first needs the `<` to be
    // false, and as both paths are known to be recorded, false means that the folder came later.
    EXPECT_EQ(handler.IndexOf(P("/d")) < handler.IndexOf(P("/d/b.txt")), folder_first);
    EXPECT_EQ(handler.IndexOf(P("/d")) < handler.IndexOf(P("/d/e")), folder_first);
    EXPECT_EQ(handler.IndexOf(P("/d/e")) < handler.IndexOf(P("/d/e/c.txt")), folder_first);
  }
}

TEST_F(WalkTest, OptionsAndStops) {
  {
    SCOPED_TRACE("no recursion: the top level only");
    RecordingHandler handler;
    // Four of the nine paths lie deeper (/d/b.txt, /d/e, /d/e/c.txt and /skipme/y), which leaves
    // five; /d is reported but not entered.
    ASSERT_EQ(FileHelper::Walk(root_, handler, FileHelper::WALK_OPT_NO_RECURRSIVE, nullptr), 0);
    EXPECT_EQ(handler.entries.size(), 5u);  // a.txt, d, skipme, out-link, file-link
    EXPECT_EQ(handler.entries.count(P("/d")), 1u);
    EXPECT_EQ(handler.entries.count(P("/d/b.txt")), 0u);
  }
  {
    SCOPED_TRACE("two-second times lose bit 0");
    RecordingHandler handler;
    ASSERT_EQ(FileHelper::Walk(root_, handler, FileHelper::WALK_OPT_EXT_INFO | FileHelper::WALK_OPT_CUT_MTIME,
                               nullptr),
              0);
    EXPECT_EQ(handler.entries[P("/a.txt")].mtime, 1000u);
  }
  {
    SCOPED_TRACE("without extended information no times or sizes");
    RecordingHandler handler;
    ASSERT_EQ(FileHelper::Walk(root_, handler, 0, nullptr), 0);
    // The file has time 1001 and 4 bytes on disk, so the zeros show that these fields are not
    // filled without WALK_OPT_EXT_INFO.
    EXPECT_EQ(handler.entries[P("/a.txt")].mtime, 0u);
    EXPECT_EQ(handler.entries[P("/a.txt")].size, 0u);
  }
  {
    SCOPED_TRACE("a negative Handle stops every level");
    RecordingHandler handler;
    // c.txt lies two folders below the root, so the -1 has to pass up through e, d and the root.
    handler.fail_at = P("/d/e/c.txt");
    EXPECT_EQ(FileHelper::Walk(root_, handler, 0, nullptr), -1);
    EXPECT_EQ(handler.order.back(), P("/d/e/c.txt"));
  }
  {
    SCOPED_TRACE("a set abort flag handles nothing");
    RecordingHandler handler;
    const int abort_flag = 1;
    EXPECT_EQ(FileHelper::Walk(root_, handler, 0, &abort_flag), -1);
    EXPECT_TRUE(handler.order.empty());
    fs::create_directories(base_ + "/empty");
    // The flag takes effect at an entry: an empty folder ends with 0 although the flag is set, so
    // 0 does not prove that no abort was asked for.
    EXPECT_EQ(FileHelper::Walk(base_ + "/empty", handler, 0, &abort_flag), 0);
  }
}

// A start folder that cannot be found counts as empty and succeeds, unless the task folder is
// missing too; otherwise an absent task folder would look just like an empty one. Both walkers
// must give the same code.
TEST_F(WalkTest, GoneFoldersListEmptyUnlessTheTaskFolderIsGone) {
  struct Case {
    const char* name;
    std::string start;
    std::string task_root;
    int want;
  };
  // In the second row no task folder is named, so its absence cannot be noticed and the result
  // stays 0. In the last two rows base_/unmounted does not exist, and that decides for ERR_IO.
  const Case kCases[] = {
      {"a vanished folder", P("/gone"), root_, 0},
      {"a vanished folder, no task folder given", P("/gone"), "", 0},
      {"a file in the folder's place", P("/a.txt"), root_, 0},
      {"a link in the folder's place is not followed", P("/out-link"), root_, 0},
      {"the task folder itself is missing", base_ + "/unmounted", base_ + "/unmounted", ERR_IO},
      {"a folder below a missing task folder", base_ + "/unmounted/sub", base_ + "/unmounted", ERR_IO},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingHandler handler;
    EXPECT_EQ(FileHelper::Walk(c.start, handler, 0, nullptr, c.task_root), c.want);
    EXPECT_TRUE(handler.order.empty());
    StringBuffer buffer;
    FileList list(buffer);
    LocalFileBuilder builder{list, 0, static_cast<uint32_t>(c.start.size()), 0, c.task_root};
    EXPECT_EQ(Walk(ustring(c.start), builder, 0, nullptr, true), c.want);
    EXPECT_TRUE(list.rbegin() == list.rend());
  }
}

TEST_F(WalkTest, UnreadableFolderFailsTheWalk) {
  // A process that may override file permissions, such as one run by root, would list the mode-0
  // folder, and the expected error would not come.
  LARKSPAN_RUN_WITHOUT_FILE_ACCESS_OVERRIDE();
  ASSERT_EQ(chmod(P("/d").c_str(), 0700), 0);
  fs::create_directories(P("/d/locked"));
  ASSERT_EQ(chmod(P("/d/locked").c_str(), 0), 0);
  const std::string root = P("/d");
  RecordingHandler handler;
  // Its permissions keep the engine out: no access, as for a file.
  EXPECT_EQ(FileHelper::Walk(root, handler, 0, nullptr, root), ERR_NO_ACCESS_PERM);
  // Starting at the locked folder gives the same code as meeting it one level down; unlike a
  // vanished folder, it is not taken for an empty one.
  EXPECT_EQ(FileHelper::Walk(root + "/locked", handler, 0, nullptr, root), ERR_NO_ACCESS_PERM);
  StringBuffer buffer;
  FileList list(buffer);
  LocalFileBuilder builder{list, 0, static_cast<uint32_t>(root.size()), 0, ustring(root)};
  EXPECT_EQ(Walk(ustring(root), builder, 0, nullptr, true), ERR_NO_ACCESS_PERM);
  ASSERT_EQ(chmod(P("/d/locked").c_str(), 0700), 0);
}

TEST_F(WalkTest, BuilderFillsTheListAndLeavesOutWhatTheSystemListRejects) {
  ASSERT_EQ(BlackList2::getInstance(0, BlackList2::INST_CREATE)->Load([&] {
    const std::string rules = base_ + "/sys.filter";
    // Both names are needed: no RecordingHandler takes part here, so `ignored` has to be rejected
    // by the system rules as well.
    WriteFileBytes(rules, "[Common]\nblack_name = \"skipme\", \"ignored\"\n");
    return rules;
  }()),
            0);
  struct Case {
    const char* name;
    bool recursive;
    std::map<std::string, SupportedFileType> want;
  };
  // Of the nine paths in the first walk test, /skipme and /skipme/y drop out, which leaves seven;
  // without recursion the three below /d go too, which leaves four.
  const Case kCases[] = {
      {"recursive",
       true,
       {{"/a.txt", SFT_REGULAR_FILE},
        {"/d", SFT_DIRECTORY},
        {"/d/b.txt", SFT_REGULAR_FILE},
        {"/d/e", SFT_DIRECTORY},
        {"/d/e/c.txt", SFT_REGULAR_FILE},
        {"/out-link", SFT_SYMBOLIC_LINK},
        {"/file-link", SFT_SYMBOLIC_LINK}}},
      {"one level",
       false,
       {{"/a.txt", SFT_REGULAR_FILE},
        {"/d", SFT_DIRECTORY},
        {"/out-link", SFT_SYMBOLIC_LINK},
        {"/file-link", SFT_SYMBOLIC_LINK}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StringBuffer buffer;
    FileList list(buffer);
    LocalFileBuilder builder{list, 0, static_cast<uint32_t>(root_.size()), 0, ustring(root_)};
    ASSERT_EQ(Walk(ustring(root_), builder, FileHelper::WALK_OPT_EXT_INFO | FileHelper::WALK_OPT_CUT_MTIME,
                   nullptr, c.recursive),
              0);
    std::map<std::string, FileList::Entry> got;
    for (auto it = list.rbegin(); it != list.rend(); ++it) got[it->path.str()] = *it;
    ASSERT_EQ(got.size(), c.want.size());
    for (const auto& [path, type] : c.want) {
      ASSERT_EQ(got.count(path), 1u) << path;
      EXPECT_EQ(got[path].file_type, type) << path;
      EXPECT_EQ(got[path].attr.acl_hash, type == SFT_SYMBOLIC_LINK ? ustring("\x01") : ustring()) << path;
    }
    EXPECT_EQ(got["/a.txt"].attr.mtime, 1000u);
    EXPECT_EQ(got["/a.txt"].attr.size, 4u);
  }
  {
    SCOPED_TRACE("an abort flag already set");
    StringBuffer buffer;
    FileList list(buffer);
    LocalFileBuilder builder{list, 0, static_cast<uint32_t>(root_.size()), 0, ustring()};
    const int abort_flag = 1;
    EXPECT_EQ(Walk(ustring(root_), builder, 0, &abort_flag, true), -1);
  }
}

// "/w/root" has 7 bytes, so cutting 7 from "/w/root/a/b" leaves "/a/b". A path as long as the
// prefix, or shorter, gives "/" and not an empty string.
TEST(LocalFileBuilder, RelativePath) {
  EXPECT_EQ(LocalFileBuilder::GetRelativePath("/w/root/a/b", 7), ustring("/a/b"));
  EXPECT_EQ(LocalFileBuilder::GetRelativePath("/w/root", 7), ustring("/"));
  EXPECT_EQ(LocalFileBuilder::GetRelativePath("/w", 7), ustring("/"));
}

// The openssl command line's MD4 of a file.
std::string OpensslMd4(const std::string& path) {
  // MD4 sits in OpenSSL's legacy provider, and naming a provider stops the default one from
  // loading by itself, so both are named. With -r the digest comes first on the line, before a
  // space; 2>&1 brings back an error message in its place.
  const std::string command = "openssl dgst -md4 -provider legacy -provider default -r '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char line[256] = {};
  std::string out = std::fgets(line, sizeof line, pipe) != nullptr ? line : "";
  pclose(pipe);
  return out.substr(0, out.find(' '));
}

TEST(CalculateMd4FromFile, EqualsOpensslAtBlockEdges) {
  LARKSPAN_REQUIRE_PROGRAM("openssl");
  larkspan::testing::TempDir dir("md4");
  constexpr size_t kMiB = 1 << 20;
  // For a reader that takes 1 MiB at a time, these sizes give no data, a short block, an exactly
  // full one, a full one followed by 1 byte, and three full ones followed by 7 bytes.
  for (size_t size : {size_t{0}, size_t{1}, kMiB - 1, kMiB, kMiB + 1, 3 * kMiB + 7}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    // The xorshift steps below make content that is the same in each run but differs between
    // sizes, because the size goes into the start value. That value must not be 0, since xorshift
    // would then stay at 0.
    uint32_t x = 2463534242u + static_cast<uint32_t>(size);
    for (char& b : bytes) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<char>(x);
    }
    const std::string path = dir.path("f" + std::to_string(size));
    WriteFileBytes(path, bytes);
    ustring hash;
    ASSERT_EQ(FileHelper::CalculateMd4FromFile(path, hash, nullptr), 0);
    const std::string want = OpensslMd4(path);
    // MD4 has 16 bytes, thus 32 hex digits; the first word of an openssl error message fails here
    // and is printed.
    ASSERT_EQ(want.size(), 32u) << want;
    EXPECT_EQ(hash.str(), want);
  }
}

TEST(CalculateMd4FromFile, RefusesWhatIsNotARegularFile) {
  larkspan::testing::TempDir dir("md4");
  const std::string fifo = dir.path("fifo");
  // Opening a FIFO for reading normally blocks until a writer comes, so a wrong open would show as
  // a test that hangs.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteFileBytes(dir.path("file"), "content");
  fs::create_symlink(dir.path("file"), dir.path("link"));
  const int set = 1;
  struct Case {
    const char* name;
    std::string path;
    const int* abort_flag;
  };
  // The link and the last case lead to a readable regular file, so the refusal can come only from
  // the link itself and from the flag.
  const Case kCases[] = {
      {"a FIFO is never opened", fifo, nullptr},
      {"a link is not followed", dir.path("link"), nullptr},
      {"a missing file", dir.path("missing"), nullptr},
      {"a folder", dir.path(), nullptr},
      {"an abort flag already set", dir.path("file"), &set},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ustring hash("unchanged");
    EXPECT_EQ(FileHelper::CalculateMd4FromFile(c.path, hash, c.abort_flag), -1);
    EXPECT_EQ(hash, ustring("unchanged"));
  }
}

TEST(FileHelper, RemoveByRename) {
  larkspan::testing::TempDir dir("remove-by-rename");
  const std::string path = dir.path("doomed.txt");
  WriteFileBytes(path, "x");
  File file(path);
  EXPECT_TRUE(FileHelper::RemoveByRename(file, dir.path()));
  EXPECT_FALSE(fs::exists(path));
  // After success the File object names the place the file was moved to, and nothing is there any
  // more: the rename came first, then the removal.
  EXPECT_NE(file.GetPath(), ustring(path));
  EXPECT_FALSE(fs::exists(file.GetPath().str()));
  EXPECT_TRUE(fs::is_empty(dir.path()));

  File missing(dir.path("missing"));
  EXPECT_FALSE(FileHelper::RemoveByRename(missing, dir.path()));
  WriteFileBytes(path, "x");
  File kept(path);
  // The target folder does not exist, so the rename cannot succeed; the call returns false and the
  // file keeps its old name.
  EXPECT_FALSE(FileHelper::RemoveByRename(kept, dir.path("no-such-folder")));
  EXPECT_TRUE(fs::exists(path));
}

TEST(FileHelper, NamesAndAttributes) {
  EXPECT_EQ(FileHelper::GetBaseName("/a/b.txt"), ustring("b.txt"));
  EXPECT_EQ(FileHelper::GetBaseName("b.txt"), ustring("b.txt"));
  EXPECT_EQ(FileHelper::GetBaseName("/a/"), ustring(""));
  DIR_ENTRY dir_entry;
  dir_entry.name = "d";
  dir_entry.type = FT_DIR;
  dir_entry.mtime = 5;
  dir_entry.size = 4096;
  ustring name;
  // Starts with values that differ from the entry's: mtime 1 must become 5, size 2 must become 0
  // because a folder's 4096 is dropped, and "acl" must survive the call.
  FileList::Attribute attr{1, 2, "acl"};
  EXPECT_EQ(FileHelper::GetNameAndAttribute(dir_entry, "", name, attr), 0);
  EXPECT_EQ(name, ustring("d"));
  EXPECT_EQ(attr.mtime, 5u);
  EXPECT_EQ(attr.size, 0u);
  EXPECT_EQ(attr.acl_hash, ustring("acl"));
  ustring out("keep");
  uint64_t size = 9;
  // `out` is passed for both string outputs, so a changed value written through either one would
  // show.
  EXPECT_EQ(FileHelper::CreateMacAttrFile("/a", "/t", out, size, out), -1);
  EXPECT_EQ(out, ustring("keep"));
  EXPECT_EQ(size, 9u);
}

// The local file against its record: type, time (bit 0 cut on MS-DOS
// volumes) and size, and the force-hash list for regular files.
TEST(LocallyModified, TimesSizesTypesAndTheForceHashList) {
  larkspan::testing::TempDir dir("locally-modified");
  const std::string local = dir.path("local");
  fs::create_directories(local + "/folder.iso");
  WriteFileBytes(local + "/even.txt", "12345");
  WriteFileBytes(local + "/odd.txt", "12345");
  WriteFileBytes(local + "/disk.iso", "12345");
  fs::create_symlink(local + "/even.txt", local + "/link.iso");
  for (const auto& [name, mtime] : std::map<std::string, time_t>{
           {"/even.txt", 1000}, {"/odd.txt", 1001}, {"/disk.iso", 1000}, {"/folder.iso", 1000}, {"/link.iso", 1000}}) {
    // Times are set once the files stand, since writing moves them. AT_SYMLINK_NOFOLLOW gives the
    // link its own time instead of changing its target's.
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (local + name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
  }
  const std::string rules = dir.path("force-hash.filter");
  WriteFileBytes(rules, "[File]\nforce_hash_ext = \"iso\"\n");

  struct Case {
    const char* name;
    const char* path;
    bool msdos;
    bool with_force_list;
    DBFileInfo::FileType record_type;
    uint32_t record_mtime;
    uint64_t record_size;
    bool want;
  };
  // Each case that expects true has one cause. On an MS-DOS volume the local 1001 is cut to 1000
  // and equals a record of 1000; the record is not cut, so a record of 1001 differs. disk.iso
  // matches in type, time and size, and the force-hash list alone makes it count as modified,
  // which it does not do for a folder.
  const Case kCases[] = {
      {"everything matches", "/even.txt", false, true, DBFileInfo::FT_REGULAR_FILE, 1000, 5, false},
      {"the size differs", "/even.txt", false, true, DBFileInfo::FT_REGULAR_FILE, 1000, 6, true},
      {"the time differs", "/even.txt", false, true, DBFileInfo::FT_REGULAR_FILE, 1002, 5, true},
      {"the type differs", "/even.txt", false, true, DBFileInfo::FT_DIRECTORY, 1000, 5, true},
      {"an unknown recorded type differs", "/even.txt", false, true, static_cast<DBFileInfo::FileType>(3), 1000, 5,
       true},
      {"bit 0 differs off an MS-DOS volume", "/odd.txt", false, true, DBFileInfo::FT_REGULAR_FILE, 1000, 5, true},
      {"bit 0 is cut on an MS-DOS volume", "/odd.txt", true, true, DBFileInfo::FT_REGULAR_FILE, 1000, 5, false},
      {"an odd record stays odd on an MS-DOS volume", "/odd.txt", true, true, DBFileInfo::FT_REGULAR_FILE, 1001, 5,
       true},
      {"a file on the force-hash list", "/disk.iso", false, true, DBFileInfo::FT_REGULAR_FILE, 1000, 5, true},
      {"the same file without a force-hash list", "/disk.iso", false, false, DBFileInfo::FT_REGULAR_FILE, 1000, 5,
       false},
      {"a folder on the force-hash list", "/folder.iso", false, true, DBFileInfo::FT_DIRECTORY, 1000, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Registry::Entry entry;
    entry.sess_id = 3;
    entry.local_path = ustring(local);
    entry.isMSDOS = c.msdos;
    if (c.with_force_list) {
      entry.force_hash_check_list = new ForceHashCheckListCpp;
      ASSERT_EQ(entry.force_hash_check_list->Load(rules), 0);
    }
    EventContext context;
    FileModifyEvent* event = new FileModifyEvent(c.path);
    event->SetSession(entry.sess_id);
    context.SetEvent(EventHandle(event));
    context.SetEntry(entry);
    // Comes last, when the context holds both the event's relative path and the entry's local
    // folder.
    context.Update();
    DBFileInfo record;
    record.fileType = c.record_type;
    record.localFileModTime = c.record_mtime;
    record.fileModTime = 7;  // the server's time is not compared
    record.fileSize = c.record_size;
    const File file(local + c.path);
    EXPECT_EQ(FileHelper::LocallyModified(context, file, record), c.want);
  }
}

TEST(TestForceHash, RootAndLastComponent) {
  larkspan::testing::TempDir dir("force-hash");
  const std::string rules = dir.path("force-hash.filter");
  WriteFileBytes(rules, "[File]\nforce_hash_ext = \"iso\"\n");
  struct Case {
    const char* path;
    bool with_list;
    int want;
  };
  // 1 means on the list, 0 not on it, -1 no name to test. /x.iso/a.txt gives 0, so a listed
  // extension on a folder above does not count; .ISO matches iso, so case is ignored.
  const Case kCases[] = {
      {"/", true, -1}, {"/a.iso", true, 1}, {"/x.iso/a.txt", true, 0}, {"/d/b.ISO", true, 1}, {"/a.iso", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    Registry::Entry entry;
    entry.local_path = ustring(dir.path("local"));
    if (c.with_list) {
      entry.force_hash_check_list = new ForceHashCheckListCpp;
      ASSERT_EQ(entry.force_hash_check_list->Load(rules), 0);
    }
    EventContext context;
    context.SetEvent(EventHandle(new FileModifyEvent(c.path)));
    context.SetEntry(entry);
    context.Update();
    EXPECT_EQ(FileHelper::TestForceHash(context), c.want);
  }
  // With neither event nor entry set, TestForceHash reports an error, while UpdatePathInode
  // returns 0.
  EventContext empty;
  EXPECT_EQ(FileHelper::TestForceHash(empty), -1);
  EXPECT_EQ(FileHelper::UpdatePathInode(empty), 0);
}

}  // namespace
