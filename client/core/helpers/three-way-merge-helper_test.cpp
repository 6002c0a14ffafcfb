/*
 * Tests the three listings and the walk that compares them. The fixture registers a task with a
 * real folder and event database, and hangs a recorder on the task's event pool, so a test can
 * compare the pushed events and the queued subfolders as plain strings. The walk is mostly fed
 * with hand-made lists, whereas the local and database listings read real files and records. Most
 * tests are tables whose rows run one after another in one fixture, so state that a row changes
 * has to be set again or reset for the next.
 */
#include "client/core/helpers/three-way-merge-helper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/testing/registered-task.h"
#include "client/event-db.h"
#include "client/event/file-event.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/unprivileged.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"

namespace {

namespace fs = std::filesystem;
using FileInfo = ThreeWayMergeHelper::FileInfo;
using FileInfoList = ThreeWayMergeHelper::FileInfoList;

// The same number registers the task and selects its event pool. If the two differed, the recorder
// would hang on a pool that gets no events.
constexpr uint64_t kTask = 37;
// MD4 of "abc" (RFC 1320, appendix A.5).
constexpr const char* kMd4OfAbc = "a448017aaf21d8525fc10ae87aa6729d";

constexpr auto F = SFT_REGULAR_FILE;
constexpr auto D = SFT_DIRECTORY;

// Every push the task's event tree accepts, in push order, as
// "<kind> <path> <type>[ force]" with the event itself.
class PushRecorder : public LKEvent::EventTreeObserver {
 public:
  // The text joins the event's source with its type, so one EV_CREATE reads "download" from the
  // server and "local-add" from the local side. The walk pushes its uploads as local EV_MODIFY,
  // which is why a file new on the disk shows up as "upload" in the tables.
  void Update(LKEvent::EventTree*, LKEvent::EventTreeNotification notification,
              const LKEvent::Event& event) override {
    if (notification != LKEvent::NOTIFY_EVENT_PUSH) return;
    const bool server = event.GetSource() == LKEvent::Event::SOURCE_SERVER;
    std::string kind;
    switch (event.GetType()) {
      case LKEvent::Event::EV_CREATE: kind = server ? "download" : "local-add"; break;
      case LKEvent::Event::EV_MODIFY: kind = server ? "server-modify" : "upload"; break;
      case LKEvent::Event::EV_REMOVE: kind = server ? "server-remove" : "local-remove"; break;
      default: kind = "other"; break;
    }
    // A symbolic link is neither of the two and reads "other".
    const char* type = event.IsDirectory() ? "dir" : event.IsFile() ? "file" : "other";
    std::string text = kind + " " + event.GetPath() + " " + type;
    if (event.GetFlags() & FileEvent::F_FORCE) text += " force";
    texts.push_back(text);
    // The event is kept beside its text, at the same index, for tests that look at its fields.
    events.push_back(EventManager::EventPool::ConvertToEvent(event));
  }
  std::vector<std::string> texts;
  std::vector<EventHandle> events;
};

// One listing entry of a table row.
struct Ent {
  // The defaults make a file that is equal on all sides, so a row spells out only what differs.
  // Values go by position: {"a", F, 11} changes the size, {"a", F, 10, 11} the sync id.
  std::string name;
  SupportedFileType type = F;
  uint64_t size = 10;
  uint64_t sync_id = 10;
  std::string hash = {};
  uint32_t mtime = 100;
};

// Builds the list of any side, so equal rows give equal entries. The result is sorted, as
// WalkListings steps through its lists in name order and needs them that way.
FileInfoList Listing(const std::vector<Ent>& entries) {
  FileInfoList list;
  for (const Ent& e : entries) {
    FileInfo info;
    info.m_name = e.name;
    info.m_file_type = e.type;
    // Folders have size 0 whatever the row says, in line with the real listings.
    info.m_file_size = e.type == D ? 0 : e.size;
    info.m_sync_id = e.sync_id;
    // The highest id lies 2 above the entry's own, 12 for the default 10, so the two ids are never
    // equal in these lists.
    info.m_max_sync_id = e.sync_id + 2;
    info.m_file_hash = e.hash;
    // The time goes to the local side alone; m_server_attr stays all zero, in the server's list
    // too.
    info.m_local_attr.mtime = e.mtime;
    list.push_back(info);
  }
  ThreeWayMergeHelper::Sort(list);
  return list;
}

// The three digits stand for the local, database and server scans: "/a 011" is the folder /a
// queued for the database and the server but not for the disk.
std::string QueueText(const ThreeWayMergeHelper::DirInfo& dir) {
  return dir.m_path.str() + " " + std::to_string(dir.m_scan_local) + std::to_string(dir.m_scan_db) +
         std::to_string(dir.m_scan_server) + (dir.m_root_only ? " root-only" : "");
}

class ThreeWayMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(task_.init_result(), 0);
    // Clearing comes before the recorder is added, since a cleared manager hands out a new pool
    // without observers.
    EventManager::getInstance().Clear();
    EventManager::getInstance().GetEventPool(kTask)->AddObserver(&recorder_);
    local_ = task_.entry().local_path.str();
    fs::create_directories(local_);
    // This is a copy, so a test can change paths, lists or flags in context_.entry without
    // touching the registered task. The database behind it is shared.
    context_.entry = task_.entry();
    context_.current_dir_info.m_path = "/";
  }
  // The event manager outlives the fixture and its pool points at recorder_, a member. Clearing
  // here drops that pool before the recorder is destroyed.
  void TearDown() override { EventManager::getInstance().Clear(); }

  // A fresh pool (with the recorder) and an empty queue for the next run.
  void Reset() {
    // Only the events and the queue start anew. The database, the files and the other fields of
    // context_ stay as the previous row left them.
    EventManager::getInstance().Clear();
    EventManager::getInstance().GetEventPool(kTask)->AddObserver(&recorder_);
    recorder_.texts.clear();
    recorder_.events.clear();
    context_.scan_queue.clear();
  }
  std::vector<std::string> Queued() const {
    std::vector<std::string> out;
    for (const auto& dir : context_.scan_queue) out.push_back(QueueText(dir));
    return out;
  }
  // Size 10 and local time 100 match the defaults of Ent, but the highest sync id equals the
  // record's own here.
  DBFileInfo Record(const std::string& path, DBFileInfo::FileType type, uint64_t sync_id) {
    DBFileInfo info;
    info.Clear();
    info.isExist = true;
    info.path = path;
    info.fileType = type;
    info.syncID = sync_id;
    info.maxSyncID = sync_id;
    info.fileSize = type == DBFileInfo::FT_DIRECTORY ? 0 : 10;
    info.localFileModTime = 100;
    return info;
  }
  bool HasRecord(const std::string& path) {
    DBFileInfo info;
    info.Clear();
    // 1 means that a record was found; no record and a failed query both give false.
    return task_.db().getEventInfo(ustring(path), info) == 1;
  }

  // Declared first and so destroyed last, after context_, whose entry shares the task's database.
  larkspan::testing::RegisteredTask task_{kTask};
  std::string local_;
  PushRecorder recorder_;
  ThreeWayMergeHelper::Context context_;
};

// Each row walks three small lists and names the events and queued folders it must give, in order.
// A number at the start of a row's name is the case it exercises, and "2/4" or "11/12" marks a row
// that covers two.
TEST_F(ThreeWayMergeTest, CaseTable) {
  // The strict rows compare the MD4 of a file on the disk with the server's hash, so "h" must
  // really exist, with the three bytes that kMd4OfAbc belongs to. The row for "gone" uses a name
  // without a file, and the hash then cannot be made.
  larkspan::testing::WriteFileBytes(local_ + "/h", "abc");
  struct Row {
    const char* name;
    std::vector<Ent> local, db, server;
    std::vector<std::string> want_events;
    std::vector<std::string> want_queue;
    // 0 is the strict comparison, 1 the loose one. A row that names neither has to give the same
    // result under both.
    int strength = -1;         // -1 both settings, else only this one
    int merge = -1;            // -1 both, else only this merge flag
    // The rescan has no server listing and passes the database's in its place. No name can then
    // look changed on the server, and `server` is ignored.
    bool db_as_server = false;  // the rescan form: the database list walked as the server list too
  };
  const Ent mod{"a", F, 11};        // a size changed locally
  const Ent newer{"a", F, 10, 11};  // a server sync id above the record's
  // Take the first mixed row: local a and c, database b, server a, b and c. The smallest name, a,
  // is on the disk and the server without a record and is downloaded. Then b is recorded and on
  // the server but not on the disk, so merging downloads it and not merging removes it on the
  // server. Last, c goes the way of a.
  const std::vector<Row> kRows = {
      {"three empty listings", {}, {}, {}, {}, {}},
      {"1: nothing changed", {{"a"}}, {{"a"}}, {{"a"}}, {}, {}},
      {"1: a folder unchanged is queued for all three", {{"a", D}}, {{"a", D}}, {{"a", D}}, {}, {"/a 111"}},
      {"1: an older server sync id is no change", {{"a"}}, {{"a"}}, {{"a", F, 10, 9}}, {}, {}},
      {"2/4: changed locally uploads", {mod}, {{"a"}}, {{"a"}}, {"upload /a file"}, {}},
      {"2/4: a file become a folder uploads the folder", {{"a", D}}, {{"a"}}, {{"a"}}, {"upload /a dir"},
       {"/a 100"}},
      {"3: changed on the server downloads", {{"a"}}, {{"a"}}, {newer}, {"download /a file force"}, {}},
      {"5: changed on both: download, then upload", {mod}, {{"a"}}, {newer},
       {"download /a file force", "upload /a file"}, {}},
      {"6: removed on the server removes locally", {{"a"}}, {{"a"}}, {}, {"server-remove /a file"}, {}},
      {"6: a removed folder is not queued", {{"a", D}}, {{"a", D}}, {}, {"server-remove /a dir"}, {}},
      {"7: removed on the server, changed locally, uploads", {mod}, {{"a"}}, {}, {"upload /a file"}, {}},
      {"7: a changed folder is queued locally and recorded", {{"a", D}}, {{"a"}}, {}, {"upload /a dir"},
       {"/a 100"}},
      {"8 merging: removed locally downloads again", {}, {{"a", D}}, {{"a", D}}, {"download /a dir force"},
       {"/a 011"}, -1, 1},
      {"8 not merging: removed locally removes on the server", {}, {{"a", D}}, {{"a", D}},
       {"local-remove /a dir"}, {}, -1, 0},
      {"9: removed locally, changed on the server, downloads", {}, {{"a", D}}, {{"a", D, 0, 11}},
       {"download /a dir force"}, {"/a 011"}},
      {"10: gone from both sides gives no event", {}, {{"a"}}, {}, {}, {}},
      {"11/12: new on both with other sizes: download, then upload", {{"a", F, 10}}, {}, {{"a", F, 20}},
       {"download /a file force", "upload /a file"}, {}},
      {"15 loose: new on both with one size downloads only", {{"a", F, 10}}, {}, {{"a", F, 10, 10, "x"}},
       {"download /a file force"}, {}, 1},
      {"15 strict: equal MD4", {{"h", F, 3}}, {}, {{"h", F, 3, 10, kMd4OfAbc}}, {"download /h file force"}, {}, 0},
      {"11/12 strict: other MD4", {{"h", F, 3}}, {}, {{"h", F, 3, 10, "0123456789abcdef0123456789abcdef"}},
       {"download /h file force", "upload /h file"}, {}, 0},
      {"11/12 strict: an empty server hash never matches", {{"h", F, 3}}, {}, {{"h", F, 3}},
       {"download /h file force", "upload /h file"}, {}, 0},
      {"11/12 strict: a file that cannot be hashed", {{"gone", F, 3}}, {}, {{"gone", F, 3, 10, kMd4OfAbc}},
       {"download /gone file force", "upload /gone file"}, {}, 0},
      {"15: a folder new on both", {{"x", D}}, {}, {{"x", D}}, {"download /x dir force"}, {"/x 101"}},
      {"13: new locally uploads; a folder is queued locally", {{"a"}, {"d", D}}, {}, {},
       {"upload /a file", "upload /d dir"}, {"/d 100"}},
      {"14: new on the server downloads; a folder is queued", {}, {}, {{"a"}, {"d", D}},
       {"download /a file force", "download /d dir force"}, {"/d 001"}},
      {"case-sensitive: A.txt and a.txt are two names", {{"A.txt"}}, {}, {{"a.txt"}},
       {"upload /A.txt file", "download /a.txt file force"}, {}},
      {"unsigned bytes: z comes before \xC3\xA9", {{"\xC3\xA9"}}, {}, {{"z"}},
       {"download /z file force", "upload /\xC3\xA9 file"}, {}},
      {"mixed: a by L/S, b by D/S, c by L/S (merging)", {{"a"}, {"c"}}, {{"b"}}, {{"a"}, {"b"}, {"c"}},
       {"download /a file force", "download /b file force", "download /c file force"}, {}, 1, 1},
      {"mixed: a by L/S, b by D/S, c by L/S (not merging)", {{"a"}, {"c"}}, {{"b"}}, {{"a"}, {"b"}, {"c"}},
       {"download /a file force", "local-remove /b file", "download /c file force"}, {}, 1, 0},
      {"mixed: b newer on the server is case 9", {{"a"}, {"c"}}, {{"b"}}, {{"a"}, {"b", F, 10, 11}, {"c"}},
       {"download /a file force", "download /b file force", "download /c file force"}, {}, 1},
      {"rescan form: 1, then 8, then 13 (not merging)", {{"a"}, {"c"}}, {{"a"}, {"b"}}, {},
       {"local-remove /b file", "upload /c file"}, {}, -1, 0, true},
      {"rescan form: 1, then 8, then 13 (merging)", {{"a"}, {"c"}}, {{"a"}, {"b"}}, {},
       {"download /b file force", "upload /c file"}, {}, -1, 1, true},
      {"expand form: every local entry is new", {{"a"}, {"d", D}, {"e", D}}, {}, {},
       {"upload /a file", "upload /d dir", "upload /e dir"}, {"/d 100", "/e 100"}},
  };
  for (const Row& row : kRows) {
    // A row without limits runs four times, strict and loose, each with and without merging. A row
    // limited to strength 1 and merge 1 runs once.
    for (int strength = 0; strength <= 1; ++strength) {
      if (row.strength >= 0 && row.strength != strength) continue;
      for (int merge = 0; merge <= 1; ++merge) {
        if (row.merge >= 0 && row.merge != merge) continue;
        SCOPED_TRACE(std::string(row.name) + (strength == 0 ? " / strict" : " / loose") +
                     (merge ? " / merge" : " / no merge"));
        // Without this, events and queued folders of the previous combination would be counted
        // again.
        Reset();
        // The cast relies on the values 0 and 1 of the setting, which the trace below names strict
        // and loose.
        context_.entry.attribute_check_strength = static_cast<Comparator::UserConfig>(strength);
        ThreeWayMergeHelper helper(context_);
        const FileInfoList local = Listing(row.local);
        const FileInfoList db = Listing(row.db);
        const FileInfoList server = Listing(row.server);
        // In the rescan row, local a and c against a list of a and b: a is unchanged, b is missing
        // on the disk, and c is new and uploaded. One list serves both parameters, each with its
        // own iterator.
        EXPECT_EQ(helper.WalkListings(local, db, row.db_as_server ? db : server, merge != 0), 0);
        EXPECT_EQ(recorder_.texts, row.want_events);
        EXPECT_EQ(Queued(), row.want_queue);
      }
    }
  }
}

// Both cases must drop the record of the path and everything below it, but not a sibling whose
// name merely begins with the same letters.
TEST_F(ThreeWayMergeTest, RemovalCasesDropTheRecordsBelowThePath) {
  struct Row {
    const char* name;
    std::vector<Ent> local;
    std::vector<std::string> want_events;
  };
  const Row kRows[] = {
      {"10: gone from both", {}, {}},
      {"7: changed locally", {{"a", D}}, {"upload /a dir"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Reset();
    // Set again for each row, because the row before has dropped the records. Storing "/a/x" also
    // makes a record for its folder "/a", which the assertion below confirms.
    ASSERT_EQ(task_.db().setEventInfo(Record("/a/x", DBFileInfo::FT_REGULAR_FILE, 5)), 0);
    // "/ab" begins with "/a" but does not lie below it. A removal that compared the bare prefix
    // without the slash would take it along.
    ASSERT_EQ(task_.db().setEventInfo(Record("/ab", DBFileInfo::FT_REGULAR_FILE, 5)), 0);
    ASSERT_TRUE(HasRecord("/a"));
    ThreeWayMergeHelper helper(context_);
    // The list calls "a" a file, so the folder on the disk in the second row counts as a local
    // change and leads to case 7.
    const FileInfoList db = Listing({{"a", F}});
    EXPECT_EQ(helper.WalkListings(Listing(row.local), db, FileInfoList(), true), 0);
    EXPECT_EQ(recorder_.texts, row.want_events);
    EXPECT_FALSE(HasRecord("/a"));
    EXPECT_FALSE(HasRecord("/a/x"));
    EXPECT_TRUE(HasRecord("/ab"));
  }
}

// The entry is on the server only, so the walk takes it as new there and pushes one download.
// Nearly all values differ from each other, so a field filled from the wrong source would show.
TEST_F(ThreeWayMergeTest, DownloadEventsCarryTheServerEntrysAttributes) {
  FileInfo server;
  server.m_name = "a";
  server.m_file_type = F;
  server.m_file_size = 77;
  server.m_file_hash = "hash";
  server.m_sync_id = 41;
  server.m_max_sync_id = 42;
  server.m_server_attr.mtime = 1234;
  server.m_server_attr.exec_bit = 1;
  server.m_server_attr.uid = 1001;
  server.m_server_attr.gid = 100;
  server.m_server_attr.mode = 0644;
  server.m_server_attr.mac_attr_hash = "ea";
  server.m_server_attr.quil_acl = "acl-text";
  server.m_server_attr.quil_acl_hash = "acl-hash";
  server.m_server_attr.share_priv_disabled = 1;
  server.m_server_attr.share_priv_rw_list = "alice";
  server.m_server_attr.share_priv_hash = "sp";
  ThreeWayMergeHelper helper(context_);
  const FileInfoList list{server};
  ASSERT_EQ(helper.WalkListings(FileInfoList(), FileInfoList(), list, true), 0);
  // Asserted, not just expected, since the next line reads the first event.
  ASSERT_EQ(recorder_.events.size(), 1u);
  // The cast is unchecked and relies on the walk pushing a FileEvent for a file.
  const auto* event = static_cast<const FileEvent*>(recorder_.events[0].Get());
  EXPECT_TRUE(event->IsForce());
  EXPECT_EQ(event->GetPath(), "/a");
  EXPECT_EQ(event->GetFileSize(), 77u);
  EXPECT_EQ(event->GetFileHash(), "hash");
  EXPECT_EQ(event->GetSyncId(), 41u);
  EXPECT_EQ(event->GetMaxSyncId(), 42u);
  EXPECT_EQ(event->GetFileMTime(), 1234u);
  EXPECT_EQ(event->GetExecutionBit(), 1u);
  EXPECT_EQ(event->GetUnixMode().GetUid(), 1001u);
  EXPECT_EQ(event->GetUnixMode().GetMode(), 0644u);
  EXPECT_EQ(event->GetEaHash(), "ea");
  EXPECT_EQ(event->GetQuilAcl().GetAcl(), "acl-text");
  EXPECT_EQ(event->GetSharePrivilege().GetRwList(), "alice");
  EXPECT_TRUE(event->GetSharePrivilege().IsDisabled());
}

// The walk pairs entries by comparing names, so sorting and comparing must follow one and the same
// order.
TEST(ThreeWayMergeOrder, NamesSortAsUnsignedBytesWithAPrefixFirst) {
  // "a" is there twice, at positions 3 and 6, to show a stable sort. The two-byte name starts with
  // 0xC3, which is negative as a signed char and would then sort before the letters instead of
  // after them.
  const std::vector<std::string> names = {"ab", "\xC3\xA9", "", "a", "z", "B", "a"};
  FileInfoList list;
  for (size_t i = 0; i < names.size(); ++i) {
    FileInfo info;
    info.m_name = names[i];
    info.m_file_size = i;  // the original position, to see stability
    list.push_back(info);
  }
  ThreeWayMergeHelper::Sort(list);
  std::vector<std::string> got;
  std::vector<uint64_t> positions;
  for (const FileInfo& info : list) {
    got.push_back(info.m_name.str());
    positions.push_back(info.m_file_size);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"", "B", "a", "a", "ab", "z", "\xC3\xA9"}));
  EXPECT_EQ(positions[2], 3u);  // equal names keep their order
  EXPECT_EQ(positions[3], 6u);
  // ustring's operators agree with the unsigned byte order on every pair.
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      // The expected order is worked out on unsigned bytes, apart from ustring. The pairs include
      // each name with itself, where neither operator may hold.
      const bool less = std::lexicographical_compare(
          a.begin(), a.end(), b.begin(), b.end(),
          [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
      EXPECT_EQ(ustring(a) < ustring(b), less) << a << " / " << b;
      EXPECT_EQ(ustring(b) > ustring(a), less) << a << " / " << b;
      EXPECT_EQ(ustring::compare(ustring(a), ustring(b), false) < 0, less) << a << " / " << b;
    }
  }
}

// Pins the whole text, including the -1 that stands for SFT_UNKNOWN.
TEST(ThreeWayMergeText, AFreshEntryShowsZeroesAndEmptyStrings) {
  EXPECT_EQ(FileInfo().ToString(),
            "name = , file_type = -1, file_hash = , file_size = 0, sync_id = 0, max_sync_id = 0, "
            "server_attr: {mtime: 0, exec_bit: 0, uid:0, gid: 0, mode: 0, mac_attr_size: 0, mac_attr_hash: '', "
            "acl: '', acl_hash: '', share_priv_hash: ''}, local_attr: {mtime: 0, exec_bit: 0, uid:0, gid: 0, "
            "mode: 0, mac_attr_size: 0, mac_attr_hash: '', acl: '', acl_hash: '', share_priv_hash: ''}");
}

// The name takes part in the scan path only; the server path is always that of the folder. For x
// in /a/b with remote path /backup they are "/a/b/x" and "/backup/a/b".
TEST_F(ThreeWayMergeTest, PathsOfEntriesAndOnTheServer) {
  struct Row {
    const char* folder;
    const char* remote;
    const char* name;
    const char* scan_path;
    const char* server_path;
  };
  const Row kRows[] = {
      {"/", "/", "x", "/x", "/"},          {"/", "/backup", "", "/", "/backup"},
      {"/a", "/", "x", "/a/x", "/a"},      {"/a", "/backup", "", "/a", "/backup/a"},
      {"/a/b", "/backup", "x", "/a/b/x", "/backup/a/b"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.folder) + " in " + row.remote);
    context_.current_dir_info.m_path = row.folder;
    context_.entry.remote_path = row.remote;
    ThreeWayMergeHelper helper(context_);
    EXPECT_EQ(helper.GetScanPath(row.name), row.scan_path);
    EXPECT_EQ(helper.GetServerPath(), row.server_path);
  }
}

// Sets access and modification time alike, on a link itself and not on its target. A failed
// assertion in here ends only this helper, and the calling test runs on, marked as failed.
void SetMtime(const std::string& path, time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The find program serves as a second opinion on names, kinds, sizes and times of a real folder,
// so the expected values are not written by hand.
TEST_F(ThreeWayMergeTest, LocalListingEqualsFind) {
  LARKSPAN_REQUIRE_PROGRAM("find");
  larkspan::testing::WriteFileBytes(local_ + "/b", "12345");
  larkspan::testing::WriteFileBytes(local_ + "/Zed", "");
  larkspan::testing::WriteFileBytes(local_ + "/a", "1");
  larkspan::testing::WriteFileBytes(local_ + "/\xC3\xA9t\xC3\xA9", "caf\xC3\xA9");
  fs::create_directories(local_ + "/c/inner");
  // Lies two levels down. Neither the listing nor find, held to one level, may show it.
  larkspan::testing::WriteFileBytes(local_ + "/c/inner/deep", "not listed");
  SetMtime(local_ + "/a", 1001);
  SetMtime(local_ + "/b", 1700000001);

  platform::testing::ChildProcess find;
  // LC_ALL=C makes sort compare bytes, which is the listing order. It sorts whole lines, not
  // names, but that gives the same order here, as no name is the beginning of another.
  ASSERT_TRUE(find.Start("cd '" + local_ + "' && find . -mindepth 1 -maxdepth 1 -printf '%f %y %s %Ts\\n' | "
                         "LC_ALL=C sort", false));
  std::vector<std::string> want;
  std::string line;
  while (find.ReadLine(&line)) {
    std::istringstream fields(line);
    std::string name, type, size, mtime;
    // The fields are split at blanks, so the names in this test must not hold any.
    fields >> name >> type >> size >> mtime;
    // find prints the size a folder has on the disk, whereas the listing holds 0 for folders.
    want.push_back(name + " " + type + " " + (type == "d" ? "0" : size) + " " + mtime);
  }
  EXPECT_EQ(find.Wait(), 0);
  // Four files and the folder c. Without this check, a find that printed nothing would be compared
  // with a listing that is just as empty.
  ASSERT_EQ(want.size(), 5u);

  ThreeWayMergeHelper helper(context_);
  FileInfoList list;
  ASSERT_EQ(helper.GetLocalFileList(list), 0);
  ThreeWayMergeHelper::Sort(list);
  std::vector<std::string> got;
  for (const FileInfo& info : list) {
    // A local listing does not hash files and knows no sync ids, so these fields must still be as
    // in a fresh entry.
    EXPECT_TRUE(info.m_file_hash.empty() && info.m_sync_id == 0 && info.m_server_attr.mtime == 0);
    got.push_back(info.m_name.str() + " " + (info.IsDirectory() ? "d" : "f") + " " +
                  std::to_string(info.m_file_size) + " " + std::to_string(info.m_local_attr.mtime));
  }
  EXPECT_EQ(got, want);
  // Building a listing pushes nothing; events come from the walk alone.
  EXPECT_TRUE(recorder_.texts.empty());
}

TEST_F(ThreeWayMergeTest, LocalListingDropsLinksSpecialFilesAndFilteredNamesAndCutsMsdosTimes) {
  larkspan::testing::WriteFileBytes(local_ + "/keep", "x");
  larkspan::testing::WriteFileBytes(local_ + "/skip.tmp", "x");
  // The link, the FIFO and skip.tmp are to be left out, each for its own reason, so that only
  // "keep" remains.
  ASSERT_EQ(symlink("keep", (local_ + "/link").c_str()), 0);
  ASSERT_EQ(mkfifo((local_ + "/fifo").c_str(), 0600), 0);
  SetMtime(local_ + "/keep", 1001);
  context_.entry.black_list = new BlackList2;
  // The rules lie beside the task folder, not in it, or the file would turn up in the listing.
  const std::string rules = local_ + "/../black.filter";
  larkspan::testing::WriteFileBytes(rules, "[File]\nblack_ext = \"tmp\"\n");
  ASSERT_EQ(context_.entry.black_list->Load(rules), 0);

  struct Row {
    const char* name;
    bool msdos;
    bool root_only;
    const char* folder;
    std::vector<std::string> want;
  };
  // An odd time, 1001, shows the cut to even seconds on both ways into the listing, the walk and
  // the single stat. The root-only entry has an empty name, so its text begins with the blank. The
  // two gone paths give 0 and no entries because the task folder itself is still there.
  const Row kRows[] = {
      {"walk", false, false, "/", {"keep 1001"}},
      {"walk on an MS-DOS volume", true, false, "/", {"keep 1000"}},
      {"root-only of a file on an MS-DOS volume", true, true, "/keep", {" 1000"}},
      {"root-only of a gone entry below a present task folder", false, true, "/gone", {}},
      {"a gone subfolder lists as empty", false, false, "/gone", {}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    context_.entry.isMSDOS = row.msdos;
    context_.current_dir_info.m_path = row.folder;
    context_.current_dir_info.m_root_only = row.root_only;
    ThreeWayMergeHelper helper(context_);
    FileInfoList list;
    ASSERT_EQ(helper.GetLocalFileList(list), 0);
    std::vector<std::string> got;
    for (const FileInfo& info : list) got.push_back(info.m_name.str() + " " + std::to_string(info.m_local_attr.mtime));
    EXPECT_EQ(got, row.want);
  }
}

// A folder's entries are judged by the folders above them: reached
// through a link, nothing of a folder is listed, at any depth; a real
// folder lists its files, and its links stay out.
TEST_F(ThreeWayMergeTest, LocalListingBelowALinkIsEmpty) {
  fs::create_directories(local_ + "/real/deeper");
  larkspan::testing::WriteFileBytes(local_ + "/real/inner", "x");
  larkspan::testing::WriteFileBytes(local_ + "/real/deeper/file", "y");
  // The link leads to a folder that exists and can be read, so /via/deeper can be opened too.
  // Their listings come out empty because the folder is refused, not because there is nothing to
  // find.
  ASSERT_EQ(symlink("real", (local_ + "/via").c_str()), 0);
  ASSERT_EQ(symlink("inner", (local_ + "/real/link").c_str()), 0);
  struct Row {
    const char* name;
    const char* folder;
    std::vector<std::string> want;
  };
  const Row kRows[] = {
      {"a real folder", "/real", {"deeper", "inner"}},
      {"a real folder below a real folder", "/real/deeper", {"file"}},
      {"a folder reached through a link", "/via", {}},
      {"a folder below one reached through a link", "/via/deeper", {}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    context_.current_dir_info.m_path = row.folder;
    context_.current_dir_info.m_root_only = false;
    ThreeWayMergeHelper helper(context_);
    FileInfoList list;
    // A folder behind a link is no error: the call gives 0 and the list stays empty.
    ASSERT_EQ(helper.GetLocalFileList(list), 0);
    ThreeWayMergeHelper::Sort(list);
    std::vector<std::string> got;
    for (const FileInfo& info : list) got.push_back(info.m_name.str());
    EXPECT_EQ(got, row.want);
  }
}

// With the task folder itself gone, for instance when its volume is not mounted, even a subfolder
// must fail. "/a" would list as empty if the task folder still existed, and its records would then
// look removed on the disk.
TEST_F(ThreeWayMergeTest, MissingTaskFolderFailsEveryLocalListing) {
  fs::remove_all(local_);
  struct Row {
    const char* folder;
    bool root_only;
  };
  const Row kRows[] = {{"/", false}, {"/", true}, {"/a", false}, {"/a", true}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.folder) + (row.root_only ? " root-only" : ""));
    context_.current_dir_info.m_path = row.folder;
    context_.current_dir_info.m_root_only = row.root_only;
    ThreeWayMergeHelper helper(context_);
    FileInfoList list;
    EXPECT_EQ(helper.GetLocalFileList(list), ERR_IO);
    EXPECT_TRUE(list.empty());
  }
  EXPECT_TRUE(recorder_.texts.empty());
}

// The flag is up before either call. The list given to WalkListings holds a file that would be
// uploaded, so the empty recorder shows that the flag is read before the first name is settled.
TEST_F(ThreeWayMergeTest, AbortStopsTheLocalWalk) {
  larkspan::testing::WriteFileBytes(local_ + "/a", "x");
  const int raised = 1;
  context_.abort_flag = &raised;
  ThreeWayMergeHelper helper(context_);
  FileInfoList list;
  EXPECT_EQ(helper.GetLocalFileList(list), ERR_INT);
  EXPECT_EQ(helper.WalkListings(Listing({{"a"}}), FileInfoList(), FileInfoList(), false), ERR_INT);
  EXPECT_TRUE(recorder_.texts.empty());
}

TEST_F(ThreeWayMergeTest, UnreadableFolderFailsItsListing) {
  // A process with root's rights reads a folder whatever its mode, and the locked folder below
  // would then be readable.
  LARKSPAN_RUN_WITHOUT_FILE_ACCESS_OVERRIDE();
  fs::create_directories(local_ + "/locked");
  larkspan::testing::WriteFileBytes(local_ + "/locked/x", "x");
  ASSERT_EQ(chmod((local_ + "/locked").c_str(), 0), 0);
  // A context of its own with just the two paths: the local listing needs no database here, and no
  // filter lists are set.
  ThreeWayMergeHelper::Context context;
  context.entry.local_path = local_.c_str();
  context.entry.remote_path = "/";
  struct Row {
    const char* folder;
    bool root_only;
    int want;
  };
  // The stat of /locked/x fails with EACCES. That does not prove the file is gone, so the
  // root-only row must give an error and not the empty listing of a vanished entry.
  const Row kRows[] = {
      {"/locked", false, ERR_NO_ACCESS_PERM},    // exists, its permissions keep the engine out
      {"/locked/x", true, ERR_IO},               // cannot be looked up
      {"/locked/x", false, ERR_NO_ACCESS_PERM},  // its folder's permissions keep the engine out
      {"/", false, 0},                  // the readable parent still lists
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.folder);
    context.current_dir_info.m_path = row.folder;
    context.current_dir_info.m_root_only = row.root_only;
    ThreeWayMergeHelper helper(context);
    FileInfoList list;
    EXPECT_EQ(helper.GetLocalFileList(list), row.want);
    if (row.want != 0) EXPECT_TRUE(list.empty());
  }
  // Gives the rights back so that the folder can be emptied and removed afterwards.
  ASSERT_EQ(chmod((local_ + "/locked").c_str(), 0700), 0);
  EXPECT_TRUE(recorder_.texts.empty());
}

// The folder's name holds a quote and both LIKE wildcards, "%" for any run of characters and "_"
// for a single one. Unless the name is matched literally, the query breaks or returns rows of
// other folders.
TEST_F(ThreeWayMergeTest, DatabaseListingOfAFolderWithLikeAndQuoteCharacters) {
  const std::string folder = "/a'%_b";
  // The other paths are near misses: a longer name, another case, a backslash where the slash
  // would be, and a name the wildcards could match. "/a'%_b/sub/deep" is the only path that brings
  // in "sub", whose own record is made along with it.
  for (const char* path : {"/a'%_b/one", "/a'%_b/two", "/a'%_b/sub/deep", "/a'%_bc", "/aX%Yb/x", "/a'%_b\\c",
                           "/a'%_bz/y", "/A'%_B/z"}) {
    ASSERT_EQ(task_.db().setEventInfo(Record(path, DBFileInfo::FT_REGULAR_FILE, 7)), 0) << path;
  }
  // Replaces the plain record of "one", so its sync id is 9 and no longer 7. The server and local
  // values differ in each pair to show that neither lands on the other side.
  DBFileInfo rich = Record(folder + "/one", DBFileInfo::FT_REGULAR_FILE, 9);
  rich.fileCheckSum = "md4";
  rich.fileModTime = 500;
  rich.localFileModTime = 600;
  rich.serverUnixUid = 11;
  rich.unixUid = 12;
  rich.serverAclAttribute = "server-acl";
  rich.aclAttribute = "local-acl";
  ASSERT_EQ(task_.db().setEventInfo(rich), 0);

  struct Row {
    const char* name;
    std::string folder;
    bool root_only;
    std::vector<std::string> want;
  };
  // The root rows rest on byte order: "A" comes before "a", the quote before "X", and the
  // backslash before the letter "c".
  const std::vector<Row> kRows = {
      {"direct children only", folder, false, {"one", "sub", "two"}},
      {"the folder's own record", folder, true, {""}},
      {"no record: nothing", "/none", true, {}},
      {"the root lists the first level, not itself", "/", false,
       {"A'%_B", "a'%_b", "a'%_b\\c", "a'%_bc", "a'%_bz", "aX%Yb"}},
      {"the root's own record", "/", true, {""}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    context_.current_dir_info.m_path = row.folder;
    context_.current_dir_info.m_root_only = row.root_only;
    ThreeWayMergeHelper helper(context_);
    FileInfoList list;
    ASSERT_EQ(helper.GetDBFileList(list), 0);
    std::vector<std::string> got;
    for (const FileInfo& info : list) got.push_back(info.m_name.str());
    EXPECT_EQ(got, row.want);  // already ascending: the query is descending, entries go in front
  }

  context_.current_dir_info.m_path = folder;
  context_.current_dir_info.m_root_only = false;
  ThreeWayMergeHelper helper(context_);
  FileInfoList list;
  ASSERT_EQ(helper.GetDBFileList(list), 0);
  // "one" is first because the list is ascending, with "sub" and "two" after it.
  const FileInfo& one = list.front();
  EXPECT_EQ(one.m_file_hash, "md4");
  EXPECT_EQ(one.m_sync_id, 9u);
  EXPECT_EQ(one.m_server_attr.mtime, 500u);
  EXPECT_EQ(one.m_local_attr.mtime, 600u);
  EXPECT_EQ(one.m_server_attr.uid, 11u);
  EXPECT_EQ(one.m_local_attr.uid, 12u);
  EXPECT_EQ(one.m_server_attr.quil_acl, "server-acl");
  EXPECT_EQ(one.m_local_attr.quil_acl, "local-acl");
  EXPECT_EQ(std::next(list.begin())->m_file_type, D);  // "sub", made as an ancestor row
}

// Only the context's copy loses its database; the registered task keeps its own. The listing must
// fail instead of being empty, since an empty one would read as a folder that was never synced.
TEST_F(ThreeWayMergeTest, DatabaseListingWithoutADatabaseFails) {
  context_.entry.event_db = shared_pointer<FileEventDB>();
  ThreeWayMergeHelper helper(context_);
  FileInfoList list;
  EXPECT_EQ(helper.GetDBFileList(list), ERR_SYS);
}

}  // namespace
