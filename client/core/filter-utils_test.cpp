/*
 * Drives ReplaceFilter end to end against a registered task and a real filter database in a
 * temporary folder. A test loads black and white lists from rule texts, records filtered items in
 * the task's event database, reloads the filters, and then reads what came out: file events from
 * the EventManager pool, rescans from the SyncerEventManager pool, and stored rows through the
 * sqlite3 program. The pools and FilterDB are process-wide singletons, so the fixture empties them
 * on both sides of a test. Within a test, the state left by one reload is the input of the next,
 * which makes the order of calls matter.
 */
#include "client/core/filter-utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/filter-db.h"
#include "client/core/syncer-event-manager.h"
#include "client/core/testing/registered-task.h"
#include "client/event/event-type.h"
#include "client/event/file-event.h"
#include "client/event/user-event.h"
#include "filter/black-list.h"
#include "filter/white-list.h"
#include "lib/platform/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::WriteFileBytes;

constexpr uint64_t kTask = 61;

// What one pushed file event says.
struct Pushed {
  std::string kind;  // "upload", "download", "local remove", "server"
  std::string path;
  // Lets EXPECT_EQ compare whole vectors of pushed events, so their order is checked as well as
  // their content.
  bool operator==(const Pushed&) const = default;
};
// gtest finds this by argument lookup and prints a failed comparison as "upload /a.tmp" and not as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Pushed& p) { return os << p.kind << " " << p.path; }

// Holds a registered task, a temporary folder and a registry entry whose two lists the tests
// reload at will. The entry is a copy of the task's own, handed to ReplaceFilter directly.
class ReplaceFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(task_.init_result(), 0);
    // Closes whatever database an earlier test left open in the singleton, before initialize
    // points it at this test's file.
    FilterDB::getInstance().destroy();
    ASSERT_EQ(FilterDB::getInstance().initialize(ustring(filter_db_)), 0);
    EventManager::getInstance().Clear();
    SyncerEventManager::GetInstance()->Clear();
    entry_ = task_.entry();
    // The two setters below load into these objects through the entry, so they have to exist
    // before the first SetBlackList. The starting state black-lists nothing and white-lists "*",
    // which lets any extension through.
    entry_.black_list = new BlackList2;
    entry_.white_list = new WhiteListCpp;
    SetBlackList("");
    SetWhiteList("\"*\"");
  }
  // Leaves the singletons empty for the next test, and closes the filter database before the
  // temporary folder goes away with the fixture's members.
  void TearDown() override {
    EventManager::getInstance().Clear();
    SyncerEventManager::GetInstance()->Clear();
    FilterDB::getInstance().destroy();
  }

  // Loads a black list made of `sections` (the text after the version).
  void SetBlackList(const std::string& sections) {
    // The same file is overwritten at each call and loaded into the same list object. A failing
    // ASSERT here ends only this helper, not the calling test.
    const std::string file = dir_.path("blacklist.filter");
    WriteFileBytes(file, "[Version]\nmajor = 1\nminor = 0\n" + sections);
    ASSERT_EQ(entry_.black_list->Load(ustring(file)), 0) << sections;
  }
  // Loads a white list of the extensions `set` (a rule-language string set).
  void SetWhiteList(const std::string& set) {
    const std::string file = dir_.path("whitelist.filter");
    // The text goes into the rule as it is, so the caller supplies the quotes: "jpg", "png" with
    // quotes and comma becomes a set of two.
    WriteFileBytes(file, "[Version]\nmajor = 1\nminor = 0\n[File]\nwhite_ext = " + set + "\n");
    ASSERT_EQ(entry_.white_list->Load(ustring(file)), 0) << set;
  }

  // Records a local item kept out by a selective-sync filter.
  void RecordLocal(const std::string& path, bool exists, uint64_t size = 10) {
    // Writes the row that a reload searches. `exists` decides what a release turns into: an upload
    // for an item that is there, a remove or a download for one that is not. The size matters only
    // to rules with max_size; the default of 10 is below the limits used here.
    FilteredEvent record;
    record.is_server = false;
    record.is_exist = exists;
    record.filter_type = FilteredEvent::FILTERED_SELECTIVE_SYNC;
    record.path = ustring(path);
    // The name is stored beside the path because the conditions look at both: name rules use the
    // last component, path filters the whole path.
    record.name = FileEventDB::BaseName(record.path);
    record.file_type = FilteredEvent::FT_REGULAR_FILE;
    record.file_size = size;
    ASSERT_EQ(task_.db().setFilteredEvent(record), 0);
  }
  // The server-side counterpart of RecordLocal. It fills the other table, and its release shows up
  // as kind "server" whatever the merge mode.
  void RecordServer(const std::string& path) {
    FilteredEvent record;
    record.is_server = true;
    record.is_exist = true;
    record.filter_type = FilteredEvent::FILTERED_SELECTIVE_SYNC;
    record.sync_id = 9;
    record.path = ustring(path);
    record.name = FileEventDB::BaseName(record.path);
    record.file_type = FilteredEvent::FT_REGULAR_FILE;
    ASSERT_EQ(task_.db().setFilteredEvent(record), 0);
  }

  // Every file event in the task's pool, in order, and the pool emptied.
  std::vector<Pushed> DrainFileEvents() {
    std::vector<Pushed> out;
    // A task without a pool gives an empty list, the same as a pool with nothing in it.
    EventManager::EventPool* pool = EventManager::getInstance().GetEventPool(kTask);
    EventHandle event;
    while (pool != nullptr && pool->PullEvent(event) == 1) {
      // The cast is unchecked: it relies on this pool holding file events only.
      const auto& file = *static_cast<const FileEvent*>(event.Get());
      std::string kind;
      // The kind comes from type and origin together: a local modify is an upload, a local remove
      // stays a remove, and a forced add is a download.
      if (event.GetType() == EventSystem::EventTrait<FileModifyEvent>::type_id && !file.IsServerEvent()) {
        kind = "upload";
      } else if (event.GetType() == EventSystem::EventTrait<FileRemoveEvent>::type_id && !file.IsServerEvent()) {
        kind = "local remove";
      } else if (event.GetType() == EventSystem::EventTrait<FileAddEvent>::type_id && file.IsForce()) {
        kind = "download";
      } else {
        // The catch-all for what the three tests above did not name. An unforced server add ends
        // here, but so would an event of an unexpected type.
        kind = "server";
      }
      out.push_back({kind, file.GetPath().str()});
      // A pulled event is still in the pool's hands until it is reported done, so finishing it
      // here is what really empties the pool.
      EXPECT_EQ(pool->DoneEvent(event), 1);
    }
    return out;
  }
  // The paths of the queued rescans, in queue order (other events skipped).
  std::vector<std::string> QueuedRescans() {
    // Works on a snapshot and takes nothing out of the pool. A test that reloads again must call
    // ClearSessionEventPool first, or it would see the old rescans a second time.
    std::vector<std::string> out;
    SyncerEventManager::EventPool* pool = SyncerEventManager::GetInstance()->GetEventPool(kTask);
    if (pool == nullptr) return out;
    for (const EventHandle& event : pool->Snapshot()) {
      if (event.GetType() != EventSystem::EventTrait<RescanEvent>::type_id) continue;
      const auto* rescan = dynamic_cast<const UserEvent*>(event.Get());
      out.push_back(rescan->GetContent()["path"].asString().str());
      // Holds because the reloads here that leave a rescan for this helper to read run with
      // merge_mode true.
      EXPECT_TRUE(rescan->GetContent()["merge_mode"].asBool());
    }
    return out;
  }
  // The task's stored filter rows as "type|text" lines, read with sqlite3.
  std::string StoredRows() {
    // Goes through a separate process, so it sees what was committed to the file and not what
    // FilterDB may hold in memory. ORDER BY makes two results comparable whatever the order of
    // insertion. The sync_id column is left out, which the test of unchanged filters makes use of.
    platform::ProgramResult r;
    EXPECT_EQ(platform::RunProgram({"sqlite3", filter_db_,
                                    "SELECT filter_type || '|' || filter_desc FROM filter_table WHERE sess_id = " +
                                        std::to_string(kTask) + " ORDER BY 1;"},
                                   "", &r),
              0);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }
  // Changes a database file from outside while the engine has it open. RunProgram's result says
  // whether the program ran, exit_code whether the statement worked.
  void Sql(const std::string& file, const std::string& sql) {
    platform::ProgramResult r;
    ASSERT_EQ(platform::RunProgram({"sqlite3", file, sql}, "", &r), 0);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  // Members are initialised in this order: dir_ must stand before filter_db_, whose initialiser
  // asks it for a path.
  larkspan::testing::RegisteredTask task_{kTask};
  larkspan::testing::TempDir dir_{"replace-filter"};
  std::string filter_db_ = dir_.path("filter.sqlite");
  Registry::Entry entry_;
};

// Follows one extension through two reloads: while .tmp is listed its items stay back, and once it
// is dropped they come out as uploads.
TEST_F(ReplaceFilterTest, DroppedExtensionReleasesItsItemsAsUploads) {
  SetBlackList("[File]\nblack_ext = \"tmp\"\n");
  RecordLocal("/a.tmp", true);
  RecordLocal("/b/c.tmp", true);
  RecordLocal("/keep.log", true);
  // The first reload with .tmp black-listed releases only what .tmp does
  // not hold back.
  ASSERT_EQ(ReplaceFilter(entry_, true), 0);
  EXPECT_EQ(DrainFileEvents(), (std::vector<Pushed>{{"upload", "/keep.log"}}));
  // A push does not remove the item's row. Without this the second reload would release /keep.log
  // again and the list expected below would be one longer.
  ASSERT_EQ(task_.db().rmLocalFilteredEvent(FilteredEvent::FILTERED_SELECTIVE_SYNC, ustring("/keep.log"), 0), 0);
  // With nothing stored before it, it cannot tell what earlier filters
  // kept out unrecorded: the root is rescanned.
  EXPECT_EQ(QueuedRescans(), std::vector<std::string>{"/"});
  // QueuedRescans left the first rescan in place; it must go so that the one expected after the
  // second reload is new.
  SyncerEventManager::GetInstance()->ClearSessionEventPool(kTask);

  SetBlackList("");
  ASSERT_EQ(ReplaceFilter(entry_, true), 0);
  EXPECT_EQ(DrainFileEvents(), (std::vector<Pushed>{{"upload", "/a.tmp"}, {"upload", "/b/c.tmp"}}));
  // The dropped extension may have kept out items a listing never
  // recorded: one rescan of the root finds them.
  EXPECT_EQ(QueuedRescans(), std::vector<std::string>{"/"});
}

// For a local item that no longer exists, merge_mode decides: false passes its absence on as a
// local remove, true fetches it back with a forced download. The server item is released alike in
// both. The rows outlive the pushes, so the second reload finds the same two items.
TEST_F(ReplaceFilterTest, VanishedLocalItemFollowsTheMergeMode) {
  RecordLocal("/gone.txt", false);
  RecordServer("/srv.txt");
  ASSERT_EQ(ReplaceFilter(entry_, false), 0);
  EXPECT_EQ(DrainFileEvents(), (std::vector<Pushed>{{"local remove", "/gone.txt"}, {"server", "/srv.txt"}}));
  ASSERT_EQ(ReplaceFilter(entry_, true), 0);
  EXPECT_EQ(DrainFileEvents(), (std::vector<Pushed>{{"download", "/gone.txt"}, {"server", "/srv.txt"}}));
}

// Runs two reloads per case, `before` and then `after`, and checks what the difference between the
// two queues as rescans.
TEST_F(ReplaceFilterTest, RescansFollowTheRemovedPathFilters) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    std::vector<std::string> rescans;
  };
  // In the second case /c, /a, /b shrink to /b, so /a and /c are rescanned in sorted order, not in
  // the order of the rule. In the third, /z sorts behind all the new filters, so a comparison that
  // stopped at the end of the new set would miss it. A max_size of 0 means no limit: 1000 to 0
  // counts as letting more through although the number got smaller.
  const std::vector<Case> cases = {
      {"one common prefix removed: the root once, no path rescan",
       "[Common]\nblack_prefix = \"x\", \"y\"\nblack_dir_prefix = \"/p\"\n", "[Common]\nblack_prefix = \"y\"\n",
       {"/"}},
      {"two path filters removed: each, ascending",
       "[Common]\nblack_dir_prefix = \"/c\", \"/a\", \"/b\"\n", "[Common]\nblack_dir_prefix = \"/b\"\n",
       {"/a", "/c"}},
      {"a removed path filter beyond the new ones", "[Common]\nblack_dir_prefix = \"/a\", \"/z\"\n",
       "[Common]\nblack_dir_prefix = \"/a\", \"/b\"\n", {"/z"}},
      {"filters added: none", "[Common]\nblack_dir_prefix = \"/b\"\n",
       "[Common]\nblack_dir_prefix = \"/a\", \"/b\", \"/c\"\nblack_prefix = \"q\"\n", {}},
      // Rules by name, extension or size refuse items in listings without
      // recording them: letting more through rescans the root once.
      {"black-listed extension removed: the root once", "[File]\nblack_ext = \"tmp\", \"bak\"\n",
       "[File]\nblack_ext = \"bak\"\n", {"/"}},
      {"black-listed name removed with a path filter: the root only",
       "[File]\nblack_name = \"core\"\n[Common]\nblack_dir_prefix = \"/a\"\n", "[File]\n", {"/"}},
      {"size limit raised: the root once", "[File]\nmax_size = 1000\n", "[File]\nmax_size = 5000\n", {"/"}},
      {"size limit lifted: the root once", "[File]\nmax_size = 1000\n", "[File]\nmax_size = 0\n", {"/"}},
      {"size limit lowered: none", "[File]\nmax_size = 5000\n", "[File]\nmax_size = 1000\n", {}},
      {"extension added: none", "[File]\nblack_ext = \"bak\"\n", "[File]\nblack_ext = \"bak\", \"tmp\"\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a stored record the next reload is a first one, so no case is compared with the
    // filters of the case before it.
    ASSERT_EQ(FilterDB::getInstance().removeSelectiveSyncInfo(kTask), 0);
    SetBlackList(c.before);
    ASSERT_EQ(ReplaceFilter(entry_, true), 0);
    // Drops the root rescan that a first reload queues. What is read below then comes from the
    // change of filters alone.
    SyncerEventManager::GetInstance()->ClearSessionEventPool(kTask);
    SetBlackList(c.after);
    ASSERT_EQ(ReplaceFilter(entry_, true), 0);
    EXPECT_EQ(QueuedRescans(), c.rescans);
    SyncerEventManager::GetInstance()->ClearSessionEventPool(kTask);
  }
}

// Guards the quoting and escaping of rule texts in SQL. As a raw LIKE pattern, a%b would also
// catch axb, and a_b would catch all four items, so too few would be released.
TEST_F(ReplaceFilterTest, FilterTextsMatchOnlyThemselves) {
  // Each rule names one of the four items; the other three are released.
  const std::vector<std::string> items = {"a%b", "axb", "a_b", "a\\b"};
  struct Case {
    const char* name;
    std::string rules;  // the rule, with `kept` as its text
    std::string kept;
  };
  // In the suffix case the C++ literal puts a double backslash in the rule file, which the rule
  // language reads as one: the text is a\b. In the glob case the star stays a wildcard while the
  // underscore stands for itself, so *_b holds back a_b but not axb.
  const std::vector<Case> cases = {
      {"prefix with a percent sign", "[File]\nblack_prefix = \"a%b\"\n", "a%b"},
      {"prefix with an underscore", "[File]\nblack_prefix = \"a_b\"\n", "a_b"},
      {"suffix with a backslash", "[File]\nblack_suffix = \"a\\\\b\"\n", "a\\b"},
      {"glob with an underscore", "[File]\nblack_glob = \"*_b\"\n", "a_b"},
      {"name with a quote-free percent", "[File]\nblack_name = \"a%b\"\n", "a%b"},
      {"path filter with an underscore", "[Common]\nblack_dir_prefix = \"/d/a_b\"\n", "a_b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& item : items) RecordLocal("/d/" + item, true);
    ASSERT_EQ(FilterDB::getInstance().removeSelectiveSyncInfo(kTask), 0);
    SetBlackList(c.rules);
    ASSERT_EQ(ReplaceFilter(entry_, false), 0);
    // Only the paths are compared; the items exist, so their kind is not in question here.
    std::vector<std::string> released;
    for (const Pushed& p : DrainFileEvents()) released.push_back(p.path);
    std::vector<std::string> want;
    for (const std::string& item : items) {
      if (item != c.kept) want.push_back("/d/" + item);
    }
    // The order in which the conditions deliver items is no part of this test, so both sides are
    // sorted.
    std::sort(released.begin(), released.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(released, want);
    for (const std::string& item : items) {
      // Clears the rows, released or not, so that the next case starts from four fresh ones.
      ASSERT_EQ(task_.db().rmLocalFilteredEvent(FilteredEvent::FILTERED_SELECTIVE_SYNC, ustring("/d/" + item), 0), 0);
    }
  }
}

// An item must pass the size limit and the white list together. With a limit of 1000 and the
// extensions jpg and png, /big.jpg fails on its 5000 bytes and /small.txt on its extension.
TEST_F(ReplaceFilterTest, SizeAndWhiteListConditions) {
  RecordLocal("/small.jpg", true, 10);
  RecordLocal("/big.jpg", true, 5000);
  RecordLocal("/small.png", true, 10);
  RecordLocal("/small.txt", true, 10);
  SetBlackList("[File]\nmax_size = 1000\n");
  SetWhiteList("\"jpg\", \"png\"");
  ASSERT_EQ(ReplaceFilter(entry_, false), 0);
  EXPECT_EQ(DrainFileEvents(), (std::vector<Pushed>{{"upload", "/small.jpg"}, {"upload", "/small.png"}}));

  // A profile converted after the black list, without a limit, lifts it.
  WriteFileBytes(task_.db().getProfilePath().str() + "/p1", "[Version]\nmajor = 1\nminor = 0\n[File]\nmax_size = 0\n");
  SetWhiteList("\"*\"");
  ASSERT_EQ(ReplaceFilter(entry_, false), 0);
  // The rows of the two items released before are still recorded, so they are pushed again beside
  // /big.jpg and /small.txt.
  EXPECT_EQ(DrainFileEvents().size(), 4u);
}

TEST_F(ReplaceFilterTest, UnchangedFiltersWithNothingRecordedRewriteTheRowsOnly) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  SetBlackList("[File]\nblack_ext = \"tmp\"\n[Common]\nblack_dir_prefix = \"/p\"\n");
  ASSERT_EQ(ReplaceFilter(entry_, true), 0);
  // The first record: the root is rescanned once.
  EXPECT_EQ(QueuedRescans(), std::vector<std::string>{"/"});
  SyncerEventManager::GetInstance()->ClearSessionEventPool(kTask);
  const std::string rows = StoredRows();
  // The stored text is the extension with its dot, although the rule names it without one.
  EXPECT_NE(rows.find("|.tmp"), std::string::npos) << rows;
  // Marks the stored rows in a column that StoredRows does not show. If the reload writes them
  // anew the mark is gone, while the visible content stays equal.
  Sql(filter_db_, "UPDATE filter_table SET sync_id = 77 WHERE sess_id = " + std::to_string(kTask) + ";");
  ASSERT_EQ(ReplaceFilter(entry_, false), 0);
  EXPECT_TRUE(DrainFileEvents().empty());
  EXPECT_TRUE(QueuedRescans().empty());
  EXPECT_EQ(StoredRows(), rows);
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram({"sqlite3", filter_db_, "SELECT count(*) FROM filter_table WHERE sync_id = 77;"}, "",
                                 &r),
            0);
  EXPECT_EQ(r.out, "0\n") << "the rows were written anew";
}

// Separates the two halves of a reload: an error while storing comes after the events went out, an
// error while gathering comes before any did.
TEST_F(ReplaceFilterTest, FailuresLeaveTheStoredRecordAndPushNothing) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  SetBlackList("[File]\nblack_ext = \"tmp\"\n");
  ASSERT_EQ(ReplaceFilter(entry_, false), 0);
  const std::string before = StoredRows();
  // Recorded after the first reload, so that only the later reloads can release it.
  RecordLocal("/a.tmp", true);

  // The replace itself fails half-way: the old rows stay whole. The pushes
  // came first, as they do.
  Sql(filter_db_,
      "CREATE TRIGGER refuse BEFORE INSERT ON filter_table WHEN NEW.filter_desc = '1234' "
      "BEGIN SELECT RAISE(ABORT, 'injected'); END;");
  // The limit is stored as the text 1234, the very row the trigger refuses. Dropping the tmp rule
  // in the same step is what releases /a.tmp.
  SetBlackList("[File]\nmax_size = 1234\n");
  EXPECT_EQ(ReplaceFilter(entry_, false), -1);
  EXPECT_EQ(StoredRows(), before);
  EXPECT_EQ(DrainFileEvents(), (std::vector<Pushed>{{"upload", "/a.tmp"}}));
  Sql(filter_db_, "DROP TRIGGER refuse;");

  // A failure before the pushes (the server table cannot be counted)
  // pushes nothing and stores nothing.
  Sql(task_.db_file(), "ALTER TABLE server_filter_table RENAME TO hidden;");
  EXPECT_EQ(ReplaceFilter(entry_, false), -1);
  EXPECT_TRUE(DrainFileEvents().empty());
  EXPECT_EQ(StoredRows(), before);
  Sql(task_.db_file(), "ALTER TABLE hidden RENAME TO server_filter_table;");
  EXPECT_EQ(ReplaceFilter(entry_, false), 0);
  // The tmp rule has now given way to the size limit, which shows that the failures before it did
  // not block a later reload.
  EXPECT_NE(StoredRows(), before);
}

}  // namespace
