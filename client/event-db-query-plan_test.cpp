// Every statement the event database runs, as SQLite plans it: each
// lookup by path or hash goes through its own index (not the one on
// isExist, which nearly every row matches), no statement walks a whole
// table unless it is about the whole table, and the statements of one
// file's download keep their texts from file to file, so that they stay
// prepared.
//
// The statements are taken from the engine's own connection as they run
// (an automatic extension of SQLite gives every new connection a trace),
// then explained on a second connection to the same file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "client/event-db.h"
#include "lib/sqlite-statement-cache.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::TempDir;

// The trace callback runs on whichever thread executes a statement, so the append in
// TraceStatement and the swap in TakeTraced both hold this lock.
std::mutex g_traced_mu;
std::vector<std::string> g_traced;  // guarded by g_traced_mu: texts in the order they ran

// sqlite3_sql gives the text as it was prepared, with ?1 still in place of the bound value. Two
// runs with different paths therefore yield equal texts, and a recorded text can be prepared again
// on another connection without any values.
int TraceStatement(unsigned type, void*, void* statement, void*) {
  if (type != SQLITE_TRACE_STMT) return 0;
  const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  // Building a std::string from a null pointer is undefined, so a statement without text is
  // skipped.
  if (text == nullptr) return 0;
  std::lock_guard<std::mutex> hold(g_traced_mu);
  g_traced.emplace_back(text);
  return 0;
}

// SQLite calls this for each connection it opens while the extension is registered. Any result
// other than SQLITE_OK would make that open fail.
int InstallTrace(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &TraceStatement, nullptr);
  return SQLITE_OK;
}

using ExtensionEntry = void (*)();
// The registration calls take a plain void(*)() although SQLite calls the entry with three
// arguments, hence the cast. Registering and cancelling must pass the same pointer, because SQLite
// finds the entry to cancel by its address.
ExtensionEntry TraceEntry() { return reinterpret_cast<ExtensionEntry>(&InstallTrace); }

// Hands over the texts and leaves the list empty, so each call covers only what ran since the
// previous one.
std::vector<std::string> TakeTraced() {
  std::lock_guard<std::mutex> hold(g_traced_mu);
  std::vector<std::string> out;
  out.swap(g_traced);
  return out;
}

// Statements that are about the whole table or a pattern no index serves,
// each with why walking it is right.
const std::map<std::string, std::string>& WholeTableStatements() {
  // The key must equal the engine's SQL to the letter. If a statement is reworded or respaced
  // there, its entry here no longer matches and the walk is reported until the key is changed too.
  // The second string is for the reader alone; the test looks only at whether the key is present.
  static const std::map<std::string, std::string> statements{
      {"DELETE FROM event_table;", "clear() empties the table"},
      {"DELETE FROM local_filter_table;", "clear() empties the table"},
      {"DELETE FROM server_filter_table;", "clear() empties the table"},
      {"DELETE FROM scan_path_table;", "the merge queue is emptied"},
      {"DELETE FROM recycle_bin_table;", "the recycle bin is emptied"},
      {"SELECT path FROM event_table;", "the dump lists every row"},
      {"DELETE FROM event_table WHERE path GLOB '/*/*';", "every row below the first level goes"},
      {"DELETE FROM local_filter_table WHERE path GLOB '/*/*';", "every row below the first level goes"},
      {"DELETE FROM server_filter_table WHERE path GLOB '/*/*';", "every row below the first level goes"},
      {"UPDATE scan_path_table SET ref_cnt = ?1;", "every queued folder gets the count"},
      {"DELETE FROM scan_path_table WHERE ref_cnt <= 0;", "the queue holds a few folders; no index on counts"},
      {"DELETE FROM config_table WHERE key GLOB 'left_out:*';", "every left-out mark goes"},
      {"DELETE FROM temp.rotate_kept;", "the rotation's kept list is emptied"},
      {"SELECT SUM(ref_cnt) FROM scan_path_table;", "the count of the whole merge queue"},
      {"SELECT path FROM scan_path_table ORDER BY id ASC LIMIT 1;", "the queue's first row by its rowid, one row read"},
      {"DELETE FROM recycle_bin_table WHERE time <= ?1 OR EXISTS (SELECT 1 FROM recycle_bin_table AS top WHERE "
       "top.time <= ?1 AND top.path NOT LIKE '/%/%' AND recycle_bin_table.path >= top.path || '/' AND "
       "recycle_bin_table.path < top.path || '0');",
       "the rotation goes over the whole bin once, for every record older than the cut and what lies below one"},
      {"DELETE FROM recycle_bin_table WHERE (time <= ?1 OR EXISTS (SELECT 1 FROM recycle_bin_table AS top WHERE "
       "top.time <= ?1 AND top.path NOT LIKE '/%/%' AND recycle_bin_table.path >= top.path || '/' AND "
       "recycle_bin_table.path < top.path || '0')) AND NOT EXISTS (SELECT 1 FROM temp.rotate_kept AS k WHERE "
       "recycle_bin_table.path = k.path OR (recycle_bin_table.path >= k.path || '/' AND recycle_bin_table.path < "
       "k.path || '0'));",
       "the same rotation, keeping the listed records"},
  };
  return statements;
}

bool IsPlanned(const std::string& text) {
  for (const char* head : {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH"}) {
    if (text.compare(0, std::string(head).size(), head) == 0) return true;
  }
  return false;
}

// Preparing a statement needs the function's name and argument count to resolve, but EXPLAIN QUERY
// PLAN does not run the query, so the result can be NULL.
void NoFunction(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_null(context); }

// The plan's detail lines of `text` on `db`, or "ERROR: ..." alone.
std::vector<std::string> PlanOf(sqlite3* db, const std::string& text) {
  std::vector<std::string> lines;
  sqlite3_stmt* statement = nullptr;
  const std::string sql = "EXPLAIN QUERY PLAN " + text;
  // A failed prepare leaves the statement null, so there is nothing to finalize on this path. The
  // caller recognizes the failure by the ERROR prefix of the first line.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    return {std::string("ERROR: ") + sqlite3_errmsg(db)};
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    // The result columns are id, parent, an unused one and the detail text, so index 3 is the
    // readable line.
    lines.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
  }
  sqlite3_finalize(statement);
  return lines;
}

// A page of the whole table in path order (the root's records): the walk
// along the path index stops once the page is full.
bool IsPageInPathOrder(const std::string& text, const std::string& line) {
  // Both the text and the plan line have to fit. A line that scans through a path index passes for
  // a statement with ORDER BY path LIMIT, while a bare scan of the table fails even with that
  // ending, since it would have to read and sort every row.
  return text.find("ORDER BY path LIMIT ") != std::string::npos && line.find("USING INDEX ") != std::string::npos &&
         line.find("_path_idx") != std::string::npos;
}

// Works on the text from the first WHERE onward, so a column that is merely selected does not
// count: "SELECT path FROM t WHERE fileSize = ?1" gives false. "CheckSum" and "Hash" are matched
// as parts of names, which covers fileCheckSum, aclHash, macHash and sharePrivHash. Case matters.
bool LooksUpByPathOrHash(const std::string& text) {
  const size_t where = text.find("WHERE");
  if (where == std::string::npos) return false;
  const std::string condition = text.substr(where);
  for (const char* column : {"path", "CheckSum", "Hash"}) {
    if (condition.find(column) != std::string::npos) return true;
  }
  return false;
}

// Each hash column gets its own prefix, so a lookup can only hit through the column it means to
// search. FileRow("/docs/sub/f1", "s1") stores "acl-s1", "share-s1" and "mac-s1", the values
// RunEveryOperation asks for later.
DBFileInfo FileRow(const std::string& path, const std::string& sum) {
  DBFileInfo r;
  r.path = path;
  r.fileType = DBFileInfo::FT_REGULAR_FILE;
  r.syncID = 3;
  r.maxSyncID = 3;
  r.fileSize = 10;
  r.fileCheckSum = sum;
  r.aclHash = "acl-" + sum;
  r.sharePrivHash = "share-" + sum;
  r.macHash = "mac-" + sum;
  return r;
}

FilteredEvent Record(bool is_server, const std::string& path, FilteredEvent::FilterType kind) {
  FilteredEvent r;
  r.is_server = is_server;
  r.is_exist = true;
  r.filter_type = kind;
  r.sync_id = 2;
  r.max_sync_id = 2;
  r.path = path;
  r.name = FileEventDB::BaseName(ustring(path));
  r.file_type = FilteredEvent::FT_REGULAR_FILE;
  r.file_hash = "h";
  return r;
}

// Every test gets its own directory and database, but the traced list and the extension belong to
// the whole process. SetUp and TearDown therefore have to reset both.
class EventDbQueryPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration has to come before initialize: an automatic extension reaches only connections
    // opened after it, and the engine's connection would otherwise run untraced.
    ASSERT_EQ(sqlite3_auto_extension(TraceEntry()), SQLITE_OK);
    // Drops texts left by an earlier test. What initialize runs is recorded after this point and
    // shows up in the next TracedTexts.
    TakeTraced();
    file_ = dir_.path("task/db/event-db.sqlite");
    ASSERT_EQ(db_.initialize(ustring(file_)), 0);
  }
  void TearDown() override {
    db_.destroy();
    // Without this, connections opened by later tests in the same process would still be traced.
    sqlite3_cancel_auto_extension(TraceEntry());
  }

  // One file of a download, as the download road asks for it: the server
  // record, the held ACL records, the filter records removed, the local
  // row, a copy by content in the recycle bin or the table, the new row.
  void DownloadOne(const std::string& path) {
    DBFileInfo info;
    std::vector<FilteredEvent> held;
    ustring found;
    // The lookups accept zero or more because a miss is as good as a hit here; only a negative
    // result is a failure.
    EXPECT_GE(db_.getServerEventByPath(ustring(path), info), 0);
    EXPECT_EQ(db_.getServerFilteredEvent(FilteredEvent::FILTERED_ACL, ustring(path), 0, held), 0);
    EXPECT_EQ(db_.rmServerFilteredEvent(FilteredEvent::FILTERED_ALL, ustring(path), 0), 0);
    EXPECT_GE(db_.getEventInfo(ustring(path), info), 0);
    EXPECT_GE(db_.getFilePathByHashFromRecycle(ustring("sum" + path), found), 0);
    EXPECT_GE(db_.getFilePathByHash(ustring("sum" + path), found), 0);
    EXPECT_EQ(db_.setEventInfo(FileRow(path, "sum" + path)), 0);
  }

  // Runs every kind of statement the database has.
  void RunEveryOperation() {
    // Two trees that differ in case only. The lookups, filters and recycle-bin calls work on
    // /docs, while /Docs is kept for the rename to /Papers near the end.
    for (int i = 0; i < 20; ++i) {
      const std::string n = std::to_string(i);
      ASSERT_EQ(db_.setEventInfo(FileRow("/docs/sub/f" + n, "s" + n)), 0);
      ASSERT_EQ(db_.setEventInfo(FileRow("/Docs/g" + n, "t" + n)), 0);
    }
    DownloadOne("/docs/new");
    DBFileInfo info;
    ustring text;
    uint64_t sync_id = 0;
    uint32_t uid = 0;
    int value = 0;
    EXPECT_EQ(db_.getEventInfo(ustring("/docs/sub/f1"), info), 1);
    EXPECT_EQ(db_.updateEventRecordLocalMtime(ustring("/docs/sub/f1"), 77), 0);
    (void)db_.getPathByInode(42, text);
    // The hash lookups expect exactly 1 because the loop above stored f1 with the sum "s1".
    EXPECT_EQ(db_.getFilePathByHash(ustring("s1"), text), 1);
    EXPECT_EQ(db_.getQuilACLByHash(ustring("acl-s1"), text), 1);
    EXPECT_EQ(db_.getMacAttributeByHash(ustring("mac-s1"), text), 1);
    EXPECT_EQ(db_.getSharePrivilegeByHash(ustring("share-s1"), info), 1);
    EXPECT_EQ(db_.getSyncId(sync_id), 0);
    EXPECT_EQ(db_.setSyncId(5), 0);
    EXPECT_EQ(db_.getUid(uid), 0);
    EXPECT_EQ(db_.updateUid(7), 0);
    EXPECT_EQ(db_.setLeftOut(ustring("/docs/x"), ustring("1")), 0);
    EXPECT_GE(db_.getLeftOut(ustring("/docs/x"), text), 0);
    EXPECT_EQ(db_.rmLeftOut(ustring("/docs/x")), 0);
    EXPECT_EQ(db_.updateConfigStrByKey(ustring("group"), ustring("v")), 0);
    EXPECT_GE(db_.getConfigStrByKey(ustring("group"), text), 0);
    EXPECT_EQ(db_.updateConfigValueByKey(ustring("uid"), 1), 0);
    EXPECT_GE(db_.getConfigValueByKey(ustring("uid"), value), 0);
    EXPECT_GE(db_.incConfigValueByKey(ustring("n"), 0), 0);
    EXPECT_GE(db_.decConfigValueByKey(ustring("n"), 0), 0);

    std::vector<DBFileInfo> rows;
    StringBuffer buffer;
    FileList list(buffer);
    EXPECT_EQ(db_.getFolderRows(ustring("/docs"), true, rows), 0);
    EXPECT_EQ(db_.getFolderRows(ustring("/docs"), false, rows), 0);
    EXPECT_EQ(db_.getEventWithoutRecursive({}, ustring("/docs"), rows), 0);
    EXPECT_EQ(db_.getFileList(&list, ustring("/docs")), 0);
    EXPECT_EQ(db_.getFileListWithoutRecursive(&list, ustring("/docs")), 0);
    EXPECT_EQ(db_.getFileListWithoutRecursive(&list, ustring("/docs"), 3), 0);
    EXPECT_EQ(db_.getServerEventPage(ustring("/"), ustring("/docs/sub/f3"), 5, rows), 0);

    for (bool server : {false, true}) {
      EXPECT_EQ(db_.setFilteredEvent(Record(server, "/docs/sub", FilteredEvent::FILTERED_ACL)), 0);
      EXPECT_EQ(db_.setFilteredEvent(Record(server, "/docs/sub/f2", FilteredEvent::FILTERED_SELECTIVE_SYNC)), 0);
      // 0 to 7 is every combination of the three lowest bits, so a query text that depends on them
      // is traced in each of its forms, for both tables.
      for (int flags = 0; flags < 8; ++flags) {
        std::vector<FilteredEvent> records;
        EXPECT_EQ(db_.getFilteredEvent(server, FilteredEvent::FILTERED_ALL, ustring("/docs/sub"), flags, records), 0);
        EXPECT_EQ(db_.getFilteredEvent(server, FilteredEvent::FILTERED_ACL, ustring("/"), flags, records), 0);
      }
      EXPECT_EQ(db_.removeFilteredEvent(server, FilteredEvent::FILTERED_SELECTIVE_SYNC, ustring("/docs/sub/f2"), 0),
                0);
      // The path is written in another case than the stored /docs/sub, so the caseless form of the
      // removal runs with its children included.
      EXPECT_EQ(db_.removeFilteredEvent(server, FilteredEvent::FILTERED_ALL, ustring("/DOCS/sub"),
                                        FileEventDB::FILTER_FLAG_INCLUDE_CHILD | FileEventDB::FILTER_FLAG_CASELESS),
                0);
    }
    // The loop's removals have been through both tables, so a local record is stored again for the
    // expansion to work on. No server record is put back, which is why the parent check below
    // expects false.
    EXPECT_EQ(db_.setFilteredEvent(Record(false, "/docs/sub", FilteredEvent::FILTERED_ACL)), 0);
    EXPECT_EQ(db_.expandLocalFilteredEvent(ustring("/docs/sub")), 0);
    EXPECT_FALSE(db_.HasParentServerFiltered(FilteredEvent::FILTERED_ACL, ustring("/docs/sub/f1")));

    // The bin holds no "s1" yet, so this inserts and returns 0. A checksum already recorded there
    // would return 1 instead.
    EXPECT_EQ(db_.addFileToRecycleBin(ustring("/bin/f1"), ustring("/docs/sub/f1"), 10, ustring("s1"), ustring("")), 0);
    EXPECT_EQ(db_.getFilePathByHashFromRecycle(ustring("s1"), text), 1);
    // The file goes before its folder: the folder's dump deletes every event row below /docs/sub,
    // and a later file dump would find no row to copy.
    EXPECT_EQ(db_.dumpFileToRecycleBin(ustring("/bin/f2"), ustring("/docs/sub/f2")), 0);
    EXPECT_EQ(db_.dumpDirToRecycleBin(ustring("/bin/sub"), ustring("/docs/sub")), 0);
    std::set<FileEventDB::RotateRecord> rotate;
    uint32_t oldest = 0;
    // The cut excludes no record by age, but names such as /bin/f1 have a second slash and are not
    // top-level, so the set stays empty. What counts here is that the statement runs.
    EXPECT_EQ(db_.getRotateList(UINT32_MAX, rotate), 0);
    EXPECT_GE(db_.getOldestRecyleTime(oldest), 0);
    EXPECT_EQ(db_.rmRotateRecords(0), 0);
    // The kept set must not be empty, since an empty one is passed on to the other overload and
    // the statement with the kept list would never be traced.
    EXPECT_EQ(db_.rmRotateRecords(0, {ustring("/bin/f1")}), 0);
    EXPECT_EQ(db_.rmRecycleByPath(ustring("/bin/f1")), 0);
    EXPECT_EQ(db_.resetRecycleBin(), 0);

    FileEventDB::ScanEvent scan;
    int count = 0;
    EXPECT_EQ(db_.setThreeWayMergeEvent(ustring("/Docs")), 0);
    EXPECT_GE(db_.getThreeWayMergeEvent(scan), 0);
    EXPECT_EQ(db_.countThreeWayMergeEvent(count), 0);
    EXPECT_EQ(db_.rmThreeWayMergeEvent(ustring("/Docs")), 0);
    EXPECT_EQ(db_.resetThreeWayMergeEventRefCnt(1), 0);
    EXPECT_EQ(db_.clearThreeWayMergeEvent(), 0);

    // The removals that follow use the new name /Papers, so they depend on this rename. clear()
    // comes last because it empties the tables.
    EXPECT_EQ(db_.renameLocalEventInfo(ustring("/Docs"), ustring("/Papers"), 9, 9), 0);
    EXPECT_EQ(db_.rmLocalEventInfo(ustring("/Papers/g1")), 0);
    EXPECT_EQ(db_.commitRemove(ustring("/Papers")), 0);
    EXPECT_EQ(db_.DumpEventTable(), 0);
    EXPECT_EQ(db_.rmAllFolders(), 0);
    EXPECT_EQ(db_.clear(), 0);
  }

  // The distinct planned texts traced since the last call.
  std::set<std::string> TracedTexts() {
    // Collecting also drains the trace, so a second call in a row returns an empty set.
    std::set<std::string> texts;
    for (const std::string& text : TakeTraced()) {
      if (IsPlanned(text)) texts.insert(text);
    }
    return texts;
  }

  // Members are destroyed in reverse order, so the database object goes before the directory that
  // holds its file.
  TempDir dir_{"event-db-plan"};
  std::string file_;
  FileEventDB db_;
};

TEST_F(EventDbQueryPlanTest, EveryStatementUsesTheIndexOfItsLookup) {
  RunEveryOperation();
  const std::set<std::string> texts = TracedTexts();
  // With a trace that was never installed the set would be empty and every check below would pass
  // without testing anything.
  ASSERT_GT(texts.size(), 40u) << "the trace saw too few statements";

  sqlite3* other = nullptr;
  // Opened without the create flag, so a wrong path fails here instead of yielding an empty
  // database. The extension is still registered, so this connection is traced as well, which does
  // no harm because the texts were taken before.
  ASSERT_EQ(sqlite3_open_v2(file_.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // The engine's SQL calls these two functions. Unless they exist on this connection too,
  // preparing such a statement fails with an error in place of a plan.
  for (const char* name : {"base_name", "remove_signature"}) {
    ASSERT_EQ(sqlite3_create_function(other, name, 1, SQLITE_UTF8, nullptr, &NoFunction, nullptr, nullptr),
              SQLITE_OK);
  }
  // The engine's own connection holds a temporary table for its rotations.
  ASSERT_EQ(sqlite3_exec(other, "CREATE TEMP TABLE rotate_kept (path TEXT PRIMARY KEY);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::vector<std::string> plan = PlanOf(other, text);
    const bool whole_table = WholeTableStatements().count(text) != 0;
    // A row's insert and a whole table's emptying have no plan.
    if (!plan.empty()) EXPECT_NE(plan.front().rfind("ERROR", 0), 0u) << plan.front();
    for (const std::string& line : plan) {
      // SQLite words a full walk as SCAN and an index lookup as SEARCH, so only the first prefix
      // matters. SCAN CONSTANT ROW reads no table.
      if (line.rfind("SCAN ", 0) == 0 && line != "SCAN CONSTANT ROW" && !whole_table &&
          !IsPageInPathOrder(text, line)) {
        ADD_FAILURE() << "walks a whole table: " << line;
      }
      // This check has no exemption: even a statement listed as a whole-table one may not search
      // by path or hash through the isExist index.
      if (line.find("_isExist_idx") != std::string::npos && LooksUpByPathOrHash(text)) {
        ADD_FAILURE() << "looks up by path or hash through the isExist index: " << line;
      }
    }
  }
  sqlite3_close(other);
}

// A path or hash pasted into the SQL instead of bound would give each file a new text, and this
// test would see it as an added one.
TEST_F(EventDbQueryPlanTest, DownloadStatementsKeepTheirTextsFromFileToFile) {
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(db_.setEventInfo(FileRow("/held/f" + std::to_string(i), "h" + std::to_string(i))), 0);
  }
  // Forgets the texts of initialize and of the rows above, so that the first set holds one file's
  // statements and nothing else.
  TakeTraced();
  DownloadOne("/in/first");
  const std::set<std::string> first = TracedTexts();
  // The names run from "/in/a0'*%_" through "/in/b27'*%_" and so on. The quote and the GLOB and
  // LIKE wildcards are there to expose a statement whose text changes with the characters of a
  // path.
  for (int i = 0; i < 50; ++i) DownloadOne("/in/" + std::string(1, static_cast<char>('a' + i % 26)) +
                                           std::to_string(i) + "'*%_");
  // The first set was drained before the loop, so this one covers the 50 later files alone. A text
  // that only the first file ran is not an error; only new ones are.
  const std::set<std::string> all = TracedTexts();
  std::set<std::string> added;
  for (const std::string& text : all) {
    if (first.count(text) == 0) added.insert(text);
  }
  EXPECT_TRUE(added.empty()) << "a later file ran " << added.size() << " texts the first did not, such as "
                             << (added.empty() ? std::string() : *added.begin());
  // Half the capacity leaves room for other statements between two files without pushing these
  // out.
  EXPECT_LE(all.size(), SqliteStatementCache::kDefaultCapacity / 2)
      << "one file's statements would crowd the statement cache";
}

}  // namespace
