/*
 * Checks EventHelper against one registered task: what comparing two file lists reports, which
 * filtered deletes are stored, and which events the rescan and reload calls queue. Fill turns
 * short item tables into FileLists, Diff runs the comparison with a pusher that copies the records
 * into plain Pushed values, and Drain empties the task's pool where the real queue is under test.
 * The fixture's entry and context are set up once per test, with a black list loaded from rules
 * written there. EventManager is a process-wide singleton, so it is cleared both before and after
 * a test to keep queued events from reaching the next one.
 */
#include "client/core/helpers/event-helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/core/event-context.h"
#include "client/core/event-manager.h"
#include "client/core/testing/registered-task.h"
#include "client/event/event-type.h"
#include "client/event/file-event.h"
#include "lib/testing/file-bytes.h"

namespace {

// The one session id that ties the parts together: the task is registered under it, Drain looks up
// its pool by it, and the expected records carry it.
constexpr uint64_t kTask = 61;

// The comparable part of an EventRecord, with the entry reduced to its session id, so that
// expected results can be written as brace lists.
struct Pushed {
  std::string path;
  SupportedFileType type;
  EventRecord::event_type kind;
  uint64_t session;
  bool operator==(const Pushed& o) const {
    return path == o.path && type == o.type && kind == o.kind && session == o.session;
  }
};

// Lets gtest print a mismatch readably. The kind appears as its number: 0 is an upload, 1 a remote
// removal, 2 a download.
std::ostream& operator<<(std::ostream& out, const Pushed& p) {
  return out << "{" << p.path << ", type " << p.type << ", kind " << p.kind << ", task " << p.session << "}";
}

// One listing entry: a path below the compared folder.
struct Item {
  // The defaults give equal time, size and ACL hash to an item named on both sides, so a case that
  // spells out a single value differs in just that value.
  Item(std::string path, SupportedFileType type, uint32_t mtime = 100, uint64_t size = 10, std::string acl = "")
      : path(std::move(path)), type(type), mtime(mtime), size(size), acl(std::move(acl)) {}
  std::string path;
  SupportedFileType type;
  uint32_t mtime;
  uint64_t size;
  std::string acl;
};

// The ASSERT leaves only this function, so a refused item marks the test as failed while the
// caller still goes on.
void Fill(FileList& list, const std::vector<Item>& items) {
  for (const Item& item : items) {
    // A folder's size is forced to 0, so the default size of 10 never reaches a folder entry.
    const FileList::Attribute attr{item.mtime, item.type == SFT_DIRECTORY ? 0 : item.size, ustring(item.acl)};
    int rc = 0;
    switch (item.type) {
      // AddDirectory answers with a directory id rather than 0, so every non-negative result is
      // mapped to 0 and the one check below serves all three calls.
      case SFT_DIRECTORY: rc = list.AddDirectory(ustring(item.path), attr) < 0 ? -1 : 0; break;
      case SFT_SYMBOLIC_LINK: rc = list.AddSymbolicLink(ustring(item.path), attr); break;
      default: rc = list.AddFile(ustring(item.path), attr); break;
    }
    ASSERT_EQ(rc, 0) << item.path;
  }
}

class EventHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(task_.init_result(), 0);
    EventManager::getInstance().Clear();
    entry_ = task_.entry();
    // Set on the fixture's copy of the entry only. An entry taken again from the task has no such
    // list, which the last check on filtered deletes relies on.
    entry_.black_list = new BlackList2;
    const std::string rules = task_.dir().path("black.filter");
    // These limits drive the black list cases: a 21-character name is one over max_length, and
    // "tmp" and "|" are rejected under [File], so they say nothing about folders.
    larkspan::testing::WriteFileBytes(rules,
                                      "[Common]\nmax_length = 20\n[File]\nblack_ext = \"tmp\"\nblack_char = \"|\"\n");
    ASSERT_EQ(entry_.black_list->Load(rules), 0);
    FileModifyEvent* event = new FileModifyEvent("/");
    event->SetSession(kTask);
    context_.SetEvent(EventHandle(event));
    context_.SetEntry(entry_);
    context_.Update();
  }
  void TearDown() override { EventManager::getInstance().Clear(); }

  // Runs the comparison; the records in push order.
  int Diff(const std::vector<Item>& local, const std::vector<Item>& recorded, bool do_merge,
           std::vector<Pushed>* pushed, const std::string& root = "/", const int* abort_flag = nullptr) {
    // Both lists use this buffer; being declared first, it is destroyed after them.
    StringBuffer buffer;
    FileList fs_list(buffer);
    FileList db_list(buffer);
    Fill(fs_list, local);
    Fill(db_list, recorded);
    // Stands for "not aborted" when the caller gives no flag, so the comparison still gets a
    // pointer to a readable int.
    const int zero = 0;
    return EventHelper::GenerateEventByDiff(
        context_, ustring(root), fs_list, db_list, do_merge, abort_flag != nullptr ? abort_flag : &zero,
        [&](const EventRecord& r) { pushed->push_back({r.path.str(), r.file_type, r.type, r.entry.sess_id}); });
  }

  // Every event the task's pool hands out; a folder's event holds back
  // what lies below it until it is done, so the pool is asked again until
  // a whole pass brings nothing.
  std::vector<EventHandle> Drain() {
    std::vector<EventHandle> out;
    EventManager::EventPool* pool = EventManager::getInstance().GetEventPool(kTask);
    // SIZE_MAX differs from the empty size, so the first pass is sure to run. If the passes bring
    // 1, 1 and 0 events, the size goes 1, 2, 2 and the loop ends after the third.
    for (size_t before = SIZE_MAX; before != out.size();) {
      before = out.size();
      EventHandle event;
      while (pool->PullEvent(event) == 1) {
        out.push_back(event);
        // Reporting the event done is what releases the events held back below it; without this
        // the next pass would find nothing new.
        EXPECT_EQ(pool->DoneEvent(event), 1);
      }
    }
    return out;
  }
  // The pushed event of `path`; null when there is none.
  static const FileEvent* Find(const std::vector<EventHandle>& events, const std::string& path) {
    // The result points into an event held by `events`, so it must not outlive that vector. The
    // cast is unchecked and needs every handle to hold a FileEvent.
    for (const EventHandle& event : events) {
      const FileEvent* file = static_cast<const FileEvent*>(event.Get());
      if (file->GetPath() == ustring(path)) return file;
    }
    return nullptr;
  }

  // Declared before the entry and context built from it, so it is destroyed after them.
  larkspan::testing::RegisteredTask task_{kTask};
  Registry::Entry entry_;
  EventContext context_;
};

constexpr auto F = SFT_REGULAR_FILE;
constexpr auto D = SFT_DIRECTORY;
constexpr auto L = SFT_SYMBOLIC_LINK;
constexpr auto UP = EventRecord::UPLOAD_LOCAL;
constexpr auto RM = EventRecord::REMOVE_REMOTE;
constexpr auto DL = EventRecord::DOWNLOAD_REMOTE;

TEST_F(EventHelperTest, DiffCases) {
  struct Case {
    const char* name;
    std::vector<Item> local;
    std::vector<Item> recorded;
    bool do_merge;
    std::string root;
    // The expected records in push order; both order and number count in the comparison.
    std::vector<Pushed> want;
  };
  // Two points are easy to miss. A file facing a recorded folder gives one upload, and merging
  // adds the folder's download before it. Order goes by path component: as bytes "/a.txt" sorts
  // before "/a/x", since '.' is 0x2E and '/' is 0x2F, but the component "a" comes before "a.txt",
  // so what lies in folder "/a" is pushed first.
  const std::vector<Case> kCases = {
      {"identical lists give nothing", {{"/a", F}, {"/d", D}, {"/d/l", L}}, {{"/a", F}, {"/d", D}, {"/d/l", L}},
       false, "/", {}},
      {"a folder on both sides is never reported", {{"/d", D, 5}}, {{"/d", D, 9}}, true, "/", {}},
      {"a different size uploads", {{"/a", F, 100, 11}}, {{"/a", F, 100, 10}}, false, "/", {{"/a", F, UP, kTask}}},
      {"a different time uploads", {{"/a", F, 101}}, {{"/a", F, 100}}, false, "/", {{"/a", F, UP, kTask}}},
      {"a different ACL hash uploads", {{"/a", L, 100, 10, "\x01"}}, {{"/a", L, 100, 10, ""}}, false, "/",
       {{"/a", L, UP, kTask}}},
      {"a file the database does not know uploads", {{"/new", F}}, {}, false, "/", {{"/new", F, UP, kTask}}},
      {"a recorded file gone locally is removed remotely", {}, {{"/gone", F}}, false, "/",
       {{"/gone", F, RM, kTask}}},
      {"merging downloads it instead", {}, {{"/gone", F}}, true, "/", {{"/gone", F, DL, kTask}}},
      {"a file locally, a folder recorded", {{"/x", F}}, {{"/x", D}}, false, "/", {{"/x", F, UP, kTask}}},
      {"merging also downloads the folder", {{"/x", F}}, {{"/x", D}}, true, "/",
       {{"/x", D, DL, kTask}, {"/x", F, UP, kTask}}},
      {"the root prefixes every path", {{"/a.txt", F}}, {{"/b.txt", F}}, false, "/docs",
       {{"/docs/a.txt", F, UP, kTask}, {"/docs/b.txt", F, RM, kTask}}},
      {"two new files are pushed in ascending order", {{"/b", F}, {"/a", F}}, {}, false, "/",
       {{"/a", F, UP, kTask}, {"/b", F, UP, kTask}}},
      {"a folder comes before what is in it",
       {{"/a", D}, {"/a/x", F}, {"/a.txt", F}, {"/b", F}},
       {},
       false,
       "/",
       {{"/a", D, UP, kTask}, {"/a/x", F, UP, kTask}, {"/a.txt", F, UP, kTask}, {"/b", F, UP, kTask}}},
      {"names that sort apart by bytes but not by component", {{"/a/x", F}, {"/a", D}}, {{"/a.txt", F}, {"/a", D}},
       false, "/", {{"/a/x", F, UP, kTask}, {"/a.txt", F, RM, kTask}}},
      {"a recorded path the black list rejects is not removed", {}, {{"/keep.tmp", F}, {"/other", F}}, false, "/",
       {{"/other", F, RM, kTask}}},
      {"a rejected name length is not removed either", {}, {{"/" + std::string(21, 'n'), F}}, true, "/", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Diff appends, so each case needs its own empty vector.
    std::vector<Pushed> pushed;
    ASSERT_EQ(Diff(c.local, c.recorded, c.do_merge, &pushed, c.root), 0);
    EXPECT_EQ(pushed, c.want);
  }
}

TEST_F(EventHelperTest, AbortPushesNothing) {
  const int set = 1;
  std::vector<Pushed> pushed;
  // The three calls cover entries on both sides, only recorded and only local, since an abort has
  // to be noticed whichever list still has entries.
  EXPECT_EQ(Diff({{"/a", F}}, {{"/b", F}}, false, &pushed, "/", &set), -1);
  EXPECT_EQ(Diff({}, {{"/b", F}}, false, &pushed, "/", &set), -1);
  EXPECT_EQ(Diff({{"/a", F}}, {}, false, &pushed, "/", &set), -1);
  EXPECT_TRUE(pushed.empty());
  // With nothing to compare the result is 0 although the flag is set.
  EXPECT_EQ(Diff({}, {}, false, &pushed, "/", &set), 0);
  EXPECT_TRUE(Drain().empty());
}

// A return of 1 means the path is rejected, but not every rejection leaves a row: the extension
// rule is stored, while the name length and forbidden character rules are not.
TEST_F(EventHelperTest, FilteredDeleteRecordsOnlyTheKeptRuleKinds) {
  struct Case {
    const char* name;
    std::string path;
    SupportedFileType type;
    int want;
    bool recorded;
  };
  const Case kCases[] = {
      {"a path that passes", "/a.txt", F, 0, false},
      {"an extension rule", "/b.tmp", F, 1, true},
      {"a name too long", "/" + std::string(21, 'n'), F, 1, false},
      {"a forbidden character", "/c|d", F, 1, false},
      {"a folder is tested as a folder", "/e.tmp", D, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EventHelper::TestFilteredDeleteEvent(context_, ustring(c.path), c.type), c.want);
    std::vector<FilteredEvent> records;
    ASSERT_EQ(task_.db().getLocalFilteredEvent(FilteredEvent::FILTERED_SELECTIVE_SYNC, ustring(c.path), 0, records),
              0);
    // Must stop the test on a wrong count, because records[0] is read next.
    ASSERT_EQ(records.size(), c.recorded ? 1u : 0u);
    if (c.recorded) {
      EXPECT_FALSE(records[0].is_server);
      EXPECT_FALSE(records[0].is_exist);
    }
  }
  // Without a black list nothing is rejected: "/b.tmp" gave 1 above and gives 0 here.
  EventContext without_list;
  Registry::Entry plain = task_.entry();
  without_list.SetEntry(plain);
  EXPECT_EQ(EventHelper::TestFilteredDeleteEvent(without_list, "/b.tmp", F), 0);
}

// The records reach the task's pool as the events the handlers expect.
TEST_F(EventHelperTest, DefaultPusherFeedsTheTasksPool) {
  StringBuffer buffer;
  FileList fs_list(buffer);
  FileList db_list(buffer);
  Fill(fs_list, {{"/up", F}});
  Fill(db_list, {{"/rm", F}});
  const int zero = 0;
  // Leaves out the pusher argument, so the records take the default way into the task's pool.
  ASSERT_EQ(EventHelper::GenerateEventByDiff(context_, "/", fs_list, db_list, false, &zero), 0);
  // A set, because this test does not depend on the order in which the pool hands the two events
  // out.
  std::set<std::string> got;
  for (const EventHandle& event : Drain()) {
    const FileEvent& file = *static_cast<const FileEvent*>(event.Get());
    EXPECT_EQ(file.GetSession(), kTask);
    // Holds for the removal too: it is a local event, even though its effect is on the server.
    EXPECT_TRUE(file.IsLocalEvent());
    const bool is_modify = event.GetType() == EventSystem::EventTrait<FileModifyEvent>::type_id;
    const bool is_remove = event.GetType() == EventSystem::EventTrait<FileRemoveEvent>::type_id;
    got.insert(file.GetPath().str() + (is_modify ? ":modify" : is_remove ? ":remove" : ":other"));
  }
  EXPECT_EQ(got, (std::set<std::string>{"/up:modify", "/rm:remove"}));
}

TEST_F(EventHelperTest, RescanPushesEveryServerRecord) {
  // A database without rows yields no events, so those found later come from the row stored below.
  EventHelper::RescanACLEventDB(entry_);
  EXPECT_TRUE(Drain().empty());

  DBFileInfo info;
  info.isExist = 1;
  info.path = "/doc.txt";
  info.fileType = DBFileInfo::FT_REGULAR_FILE;
  // The two sync ids differ by one, so that mixing them up would show in the checks.
  info.syncID = 70;
  info.maxSyncID = 71;
  info.fileSize = 4096;
  info.fileCheckSum = "sum";
  info.fileModTime = 1700000000;
  info.macHash = "mac";
  // The server's view of a row carries the server-side attributes; the
  // local ones differ.
  info.serverExecBit = 1;
  // Local and server values are chosen apart (owner 1 against 10, mode 0600 against 0644), so an
  // event built from the local columns fails below.
  info.unixUid = 1;
  info.serverUnixUid = 10;
  info.serverUnixGid = 20;
  info.unixMode = 0600;
  info.serverUnixMode = 0644;
  info.aclHash = "local-aclh";
  info.serverAclAttribute = "acl";
  info.serverAclHash = "aclh";
  info.serverSharePrivDisabled = 1;
  info.serverSharePrivRwList = "rw";
  info.serverSharePrivHash = "sph";
  ASSERT_EQ(task_.db().setEventInfo(info), 0);
  EventHelper::RescanACLEventDB(entry_);
  const std::vector<EventHandle> events = Drain();
  ASSERT_EQ(events.size(), 2u);  // the task root's row and the file's
  for (const EventHandle& event : events) {
    EXPECT_EQ(event.GetType(), EventSystem::EventTrait<FileModifyEvent>::type_id);
  }
  // Both lookups are asserted first because the file's result is dereferenced right after.
  ASSERT_NE(Find(events, "/"), nullptr);
  ASSERT_NE(Find(events, "/doc.txt"), nullptr);
  const FileEvent& e = *Find(events, "/doc.txt");
  EXPECT_TRUE(e.IsServerEvent());
  EXPECT_EQ(e.GetSession(), kTask);
  EXPECT_EQ(e.GetPath(), ustring("/doc.txt"));
  EXPECT_EQ(e.GetFileType(), SFT_REGULAR_FILE);
  EXPECT_EQ(e.GetSyncId(), 70u);
  EXPECT_EQ(e.GetMaxSyncId(), 71u);
  EXPECT_EQ(e.GetFileSize(), 4096u);
  EXPECT_EQ(e.GetFileHash(), ustring("sum"));
  EXPECT_EQ(e.GetEaHash(), ustring("mac"));
  EXPECT_EQ(e.GetUnixMode().GetUid(), 10u);
  EXPECT_EQ(e.GetUnixMode().GetMode(), 0644u);
  EXPECT_EQ(e.GetQuilAcl().GetHash(), ustring("aclh"));
  EXPECT_TRUE(e.GetSharePrivilege().IsDisabled());
  EXPECT_EQ(e.GetSharePrivilege().GetRwList(), ustring("rw"));
}

// Rows are stored under "/Dir" but asked for as "/dir", so the match must ignore case. It must
// also take in the folder itself as well as its contents, and leave "/other.txt" out.
TEST_F(EventHelperTest, ReloadPushesTheLocalFilteredRecordsBelowThePath) {
  for (const char* path : {"/Dir/a.txt", "/Dir", "/other.txt"}) {
    FileModifyEvent event(path);
    event.SetSession(kTask);
    event.SetSource(EventBase::SOURCE_LOCAL);
    event.SetFileType(std::string(path) == "/Dir" ? D : F);
    ASSERT_EQ(task_.db().setFilteredEvent(FileEventDB::ToFilteredEvent(event, FilteredEvent::FILTERED_ACL)), 0);
  }
  EventHelper::ReloadLocalFilteredEvent(entry_, "/dir", FilteredEvent::FILTERED_ACL);
  std::set<std::string> got;
  for (const EventHandle& event : Drain()) {
    got.insert(static_cast<const FileEvent*>(event.Get())->GetPath().str());
  }
  EXPECT_EQ(got, (std::set<std::string>{"/Dir", "/Dir/a.txt"}));
  // The rows were stored as FILTERED_ACL, so asking for another kind finds none. The pool was
  // emptied just before, so an event seen here could only come from this call.
  EventHelper::ReloadLocalFilteredEvent(entry_, "/dir", FilteredEvent::FILTERED_SELECTIVE_SYNC);
  EXPECT_TRUE(Drain().empty());
}

}  // namespace
