/*
 * Exercises FileEventDB against real SQLite files, covering rows and their signature files, filter
 * records, listings, the recycle bin, the merge queue, config values, conversions to and from
 * events, grouped commits and a full volume. A fixture opens a database in a temporary folder;
 * most tests then change it through the class and read the result back with the sqlite3 program,
 * which is a separate process and so sees only what was committed. That makes the checks
 * independent of the class's own readers and caches. Expected values are mostly written out by
 * hand; two come from elsewhere, the schema from a layout script and the path matching from a
 * small Python predicate. Atomicity is tested by making single statements fail through triggers
 * and comparing snapshots of the file before and after.
 */
#include "client/event-db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <chrono>
#include <thread>

#include "client/event/file-event.h"
#include "lib/platform/testing/child-process.h"
#include "lib/platform/testing/private-tmpfs.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::TempDir;

// A file that cannot be opened reads as an empty string, the same as an empty file, so comparing
// with known content also proves that the file exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Opening for output truncates, so an existing file is replaced and not extended. The parent
// folder has to exist already.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// access() follows symbolic links, so this answers for a link's target. The test that removes a
// link asks is_symlink instead.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Lets two schema listings be compared without regard to their layout. A run of spaces, tabs and
// newlines becomes one space, and runs at either end vanish: "  a \n\tb " gives "a b".
std::string CollapseSpace(const std::string& text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t') {
      space = true;
      continue;
    }
    // The space is only written once a later character arrives, and only after some output. This
    // is what drops leading and trailing runs without a separate trim.
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// The checksum is built from the path ("/r" gives "sum-/r"), so a lookup by checksum identifies
// one row. The two ids are separate parameters because folders above a row take over only its
// maxSyncID, and tests need to tell the two apart. isExist keeps its default.
DBFileInfo FileRow(const std::string& path, uint64_t sync_id, uint64_t max_id) {
  DBFileInfo r;
  r.path = path;
  r.fileType = DBFileInfo::FT_REGULAR_FILE;
  r.syncID = sync_id;
  r.maxSyncID = max_id;
  r.fileSize = 10;
  r.fileCheckSum = "sum-" + path;
  r.fileModTime = 100;
  r.localFileModTime = 200;
  return r;
}

// Both ids get the same value, and the size and checksum that FileRow filled in are cleared again,
// since they describe file content.
DBFileInfo DirRow(const std::string& path, uint64_t sync_id) {
  DBFileInfo r = FileRow(path, sync_id, sync_id);
  r.fileType = DBFileInfo::FT_DIRECTORY;
  r.fileSize = 0;
  r.fileCheckSum = "";
  return r;
}

// is_server decides which of the two filter tables the record is meant for. One number fills both
// sync ids, so a test that passes 50 can look for 50 on the folders above.
FilteredEvent Record(bool is_server, const std::string& path, FilteredEvent::FilterType kind, uint64_t sync_id = 1) {
  FilteredEvent r;
  r.is_server = is_server;
  r.is_exist = true;
  r.filter_type = kind;
  r.sync_id = sync_id;
  r.max_sync_id = sync_id;
  r.path = path;
  r.name = FileEventDB::BaseName(ustring(path));
  r.file_type = FilteredEvent::FT_REGULAR_FILE;
  r.file_hash = "h";
  return r;
}

class EventDbTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests may take an open,
  // freshly created database for granted.
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("sqlite3");
    db_folder_ = dir_.path("task/db");
    file_ = db_folder_ + "/event-db.sqlite";
    ASSERT_EQ(db_.initialize(ustring(file_)), 0);
  }

  // Runs `script` with the sqlite3 program on the database file.
  std::string Sql(const std::string& script, int* status = nullptr) { return SqlOn(file_, script, status); }
  // The script goes through a file on standard input and not on the command line, so quotes and
  // backslashes in the SQL never meet the shell. The counter gives successive calls their own
  // script file. The two file names sit inside single quotes and must not contain one themselves.
  std::string SqlOn(const std::string& file, const std::string& script, int* status = nullptr) {
    const std::string script_file = dir_.path("script-" + std::to_string(++scripts_) + ".sql");
    WriteFile(script_file, script);
    return platform::testing::RunAndCapture("sqlite3 -batch '" + file + "' < '" + script_file + "'", status);
  }
  std::string Dump() { return Sql(".dump\n"); }
  std::string Sign(const std::string& name) { return db_folder_ + "/sign/" + name; }
  // Names for ids above 255 contain folders, such as "01/.02" for 258, so the parent folders are
  // created first.
  void PutSignature(const std::string& name) {
    const std::string path = Sign(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, "sig");
  }
  // The leading "0" covers a missing row: sqlite3 then prints nothing, and "0" parses to id 0
  // where an empty string would throw. For row 12 the text is "012\n", which stoull reads as
  // decimal 12, stopping at the newline. The path is pasted into the SQL unescaped, so it must not
  // contain a quote.
  uint64_t IdOf(const std::string& path) {
    return std::stoull("0" + Sql("SELECT id FROM event_table WHERE path = '" + path + "';\n"));
  }

  // Members are destroyed in reverse order of declaration. With dir_ first, db_ is closed before
  // the temporary folder object goes.
  TempDir dir_{"event-db"};
  std::string db_folder_;
  std::string file_;
  FileEventDB db_;
  int scripts_ = 0;
};

// ---- Schema and opening ----------------------------------------------

TEST_F(EventDbTest, FreshFileHoldsExactlyTheLayoutScriptAndReopeningChangesNothing) {
  // The reference database is built by the sqlite3 program from the layout script alone, so the
  // class's own schema is compared with an independent one.
  const std::string reference = dir_.path("reference.sqlite");
  int status = 0;
  SqlOn(reference, ReadFile(std::string(LARKSPAN_TESTDATA_DIR) + "/event-db-schema.sql"), &status);
  ASSERT_EQ(status, 0);
  const std::string want = SqlOn(reference, ".schema\n");
  // ReadFile gives an empty script for a missing file, and that would run without an error.
  // Finding the trigger proves that the reference really has the layout in it.
  ASSERT_NE(want.find("event_table_delete_trigger"), std::string::npos);
  EXPECT_EQ(CollapseSpace(Sql(".schema\n")), CollapseSpace(want));
  // WAL mode is stored in the database file, which is why another connection can report what the
  // class chose.
  EXPECT_EQ(Sql("PRAGMA journal_mode;\n"), "wal\n");
  // The order by rowid also fixes the order in which the six settings are created. The test of
  // clear() counts the same six rows.
  EXPECT_EQ(Sql("SELECT key, value FROM config_table ORDER BY rowid;\n"),
            "sync_id|0\nversion|15\nuid|0\ngroup|\nis_admin|\nsuper_node|\n");
  // A new database starts with the root queued once for merging. Tests of the queue therefore
  // empty it first.
  EXPECT_EQ(Sql("SELECT path, ref_cnt FROM scan_path_table;\n"), "/|1\n");
  EXPECT_TRUE(std::filesystem::is_directory(db_folder_ + "/profiles"));
  EXPECT_TRUE(std::filesystem::is_directory(db_folder_ + "/on-write-profile"));
  EXPECT_EQ(db_.getProfilePath().str(), db_folder_ + "/profiles");

  // The queued root was merged and a sync id stored: a reopening must not
  // queue the root again, nor touch anything else.
  Sql("DELETE FROM scan_path_table; UPDATE config_table SET value = '77' WHERE key = 'sync_id';\n");
  const std::string before = Dump();
  // The first object is closed before the second opens the file, so this is a true reopening and
  // not two objects sharing a database.
  db_.destroy();
  FileEventDB again;
  ASSERT_EQ(again.initialize(ustring(file_)), 0);
  EXPECT_EQ(Dump(), before);
  uint64_t sync_id = 0;
  EXPECT_EQ(again.getSyncId(sync_id), 0);
  EXPECT_EQ(sync_id, 77u);
}

// A repeated initialize reports success but has no effect: the second path is never created and
// writes still reach the first file.
TEST_F(EventDbTest, SecondInitializeKeepsTheFirstFile) {
  const std::string other = dir_.path("other/event-db.sqlite");
  EXPECT_EQ(db_.initialize(ustring(other)), 0);
  EXPECT_FALSE(Exists(other));
  ASSERT_EQ(db_.setEventInfo(FileRow("/x", 1, 1)), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM event_table WHERE path = '/x';\n"), "1\n");
}

// An object that was never initialized has to answer without a database. Calls that return a
// status give -1, while HasParentServerFiltered can only return a bool and answers false. Output
// arguments are set up here merely to make the calls possible.
TEST_F(EventDbTest, ClosedObjectFailsEveryOperation) {
  FileEventDB closed;
  DBFileInfo info;
  std::vector<DBFileInfo> rows;
  std::vector<FilteredEvent> records;
  StringBuffer buffer;
  // The list is constructed from the buffer, so the buffer is declared first and outlives it. The
  // listing tests below keep the same order.
  FileList list(buffer);
  uint64_t sync_id = 0;
  int count = 0;
  EXPECT_EQ(closed.setEventInfo(FileRow("/x", 1, 1)), -1);
  EXPECT_NE(closed.getEventInfo(ustring("/x"), info), 1);
  EXPECT_EQ(closed.getSyncId(sync_id), -1);
  EXPECT_EQ(closed.getServerEvent({}, rows), -1);
  EXPECT_EQ(closed.getFileList(&list, ustring("/")), -1);
  EXPECT_EQ(closed.rmLocalEventInfo(ustring("/x")), -1);
  EXPECT_EQ(closed.renameLocalEventInfo(ustring("/x"), ustring("/y"), 1, 1), -1);
  EXPECT_EQ(closed.getFilteredEvent(true, FilteredEvent::FILTERED_ALL, {}, records), -1);
  EXPECT_EQ(closed.countFilteredEvent(true, FilteredEvent::FILTERED_ALL, {}, count), -1);
  EXPECT_EQ(closed.setThreeWayMergeEvent(ustring("/x")), -1);
  EXPECT_EQ(closed.DumpEventTable(), -1);
  EXPECT_FALSE(closed.HasParentServerFiltered(FilteredEvent::FILTERED_ACL, ustring("/x")));
}

// The id is split into bytes, highest first, with leading zero bytes dropped. The last byte names
// the file and gets a dot, the others name folders. 4660 is 0x1234 and gives "12/.34"; 65536 is
// 0x010000 and gives "01/00/.00", so zero bytes after the first non-zero one stay. The dot keeps
// files and folders apart: id 1 is the file ".01", while ids 256 to 511 live in the folder "01".
TEST(EventDbHelpers, SignatureNamesFollowTheRowIdBytes) {
  struct Case { uint64_t id; const char* name; };
  const Case kCases[] = {{1, ".01"}, {255, ".ff"}, {258, "01/.02"}, {4660, "12/.34"},
                         {66051, "01/02/.03"}, {65536, "01/00/.00"},
                         {0x0102030405060708ull, "01/02/03/04/05/06/07/.08"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(FileEventDB::SignatureName(c.id), c.name);
  }
}

// GLOB has no escape character, so its special characters are wrapped in a bracket class, and a
// lone "]" needs nothing. LIKE gets a backslash, which must then be escaped itself. EscapeString
// only doubles single quotes. BaseName takes what follows the last slash, so a path ending in a
// slash has an empty name and a path without one is its own name.
TEST(EventDbHelpers, EscapingAndBaseName) {
  EXPECT_EQ(FileEventDB::EscapeGlobString("a*b[1]?"), "a[*]b[[]1][?]");
  EXPECT_EQ(FileEventDB::EscapeLikeString("5%_x"), "5\\%\\_x");
  EXPECT_EQ(FileEventDB::EscapeLikeString("a\\b"), "a\\\\b");
  EXPECT_EQ(FileEventDB::EscapeString("it's"), "it''s");
  EXPECT_EQ(FileEventDB::BaseName(ustring("/a/b.txt")).str(), "b.txt");
  EXPECT_EQ(FileEventDB::BaseName(ustring("/a/")).str(), "");
  EXPECT_EQ(FileEventDB::BaseName(ustring("name")).str(), "name");
  EXPECT_EQ(FileEventDB::GetTableName(true), "server_filter_table");
  EXPECT_EQ(FileEventDB::GetTableName(false), "local_filter_table");
}

// The flags are bits: 1 adds everything below the path, 2 keeps only rows marked as removed, 4
// ignores case. They combine, so 6 is caseless and removed only, and 5 is caseless with children.
TEST(EventDbHelpers, ConditionsByPath) {
  struct Case { const char* name; const char* path; int flags; std::list<std::string> want; };
  // GLOB compares case and serves the plain form; the caseless form needs LIKE with an ESCAPE
  // clause. Both patterns put a slash before the wildcard, so "/a" does not take in "/ab". The
  // root already ends in a slash and does not get a second one. In the GLOB case the quote is
  // doubled in the exact comparison and in the pattern alike. The doubled percent sign matches the
  // same as a single one.
  const Case kCases[] = {
      {"root with children", "/", 1, {"(path = '/' OR path GLOB '/*')"}},
      {"exact", "/a", 0, {"path = '/a'"}},
      {"caseless removed only", "/a", 6, {"path = '/a' COLLATE NOCASE", "isExist = 0"}},
      {"children, glob escaped", "/a*'", 1, {"(path = '/a*''' OR path GLOB '/a[*]''/*')"}},
      {"caseless children, like escaped", "/5%\\", 5,
       {"(path = '/5%\\' COLLATE NOCASE OR path LIKE '/5\\%\\\\/%%' ESCAPE '\\')"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileEventDB::GetConditions(ustring(c.path), c.flags), c.want);
  }
}

// Codes are negative; 0 and 5 are refused. Neighbouring numbers differ, -264 being accepted and
// -265 not, so a plain range check would not do. Bits 0x10000 and 0x20000, added before the
// negation, do not keep a code from being accepted.
TEST(EventDbHelpers, AcceptedFilterCodes) {
  struct Case { int code; bool want; };
  const Case kCases[] = {{-518, true}, {-(518 | 0x10000), true}, {-(259 | 0x20000), true}, {-779, true},
                         {-263, true}, {-264, true}, {-266, false}, {-265, false}, {-257, false}, {-258, false},
                         {0, false}, {-268, false}, {-511, false}, {5, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(FileEventDB::IsValidFilterType(c.code), c.want);
  }
}

// ---- Signature files and the delete trigger ----------------------------

TEST_F(EventDbTest, DeletingARowRemovesItsSignatureFileWhateverDeletesIt) {
  // Each case removes the row of "/d/f" by a different call. The signature file has to go in all
  // of them, because the removal hangs on the row's deletion and not on the method used.
  struct Case {
    const char* name;
    std::function<int(FileEventDB&)> remove;
  };
  const Case kCases[] = {
      {"subtree removal", [](FileEventDB& db) { return db.rmLocalEventInfo(ustring("/d")); }},
      {"committed removal", [](FileEventDB& db) { return db.commitRemove(ustring("/d")); }},
      {"all folders", [](FileEventDB& db) { return db.rmAllFolders(); }},
      {"clear", [](FileEventDB& db) { return db.clear(); }},
      {"file to recycle bin", [](FileEventDB& db) { return db.dumpFileToRecycleBin(ustring("/u"), ustring("/d/f")); }},
      {"folder to recycle bin", [](FileEventDB& db) { return db.dumpDirToRecycleBin(ustring("/u"), ustring("/d")); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The rows are inserted with fixed ids because the signature name follows from the id: 258 is
    // 0x0102 and gives "01/.02", 5 gives ".05". Recycle bin rows are deleted separately so that
    // those of an earlier case do not remain.
    ASSERT_EQ(db_.clear(), 0);
    Sql("DELETE FROM recycle_bin_table;"
        "INSERT INTO event_table (id, fileType, isExist, syncID, maxSyncID, fileSize, fileModTime, localFileModTime, "
        "fileCheckSum, path) VALUES (258, 0, 1, 1, 1, 1, 1, 1, 's', '/d/f'), (5, 0, 1, 1, 1, 1, 1, 1, 's', '/e');\n");
    PutSignature("01/.02");
    PutSignature(".05");
    ASSERT_EQ(c.remove(db_), 0);
    EXPECT_FALSE(Exists(Sign("01/.02")));
    // "/e" lies outside "/d", so its file has to survive. Removing all folders spares it too, as a
    // first-level row. Only clear() empties the whole table and takes this file along.
    EXPECT_EQ(Exists(Sign(".05")), std::string(c.name) == "clear" ? false : true);
  }
}

// REPLACE is the one way to delete a row without a DELETE statement. The old row has id 258 and
// the new one gets another id, so a signature left under the old id would belong to no row.
TEST_F(EventDbTest, ReplaceConflictFiresTheDeleteTriggerOnAConnectionLikeTheEngines) {
  Sql("INSERT INTO event_table (id, fileType, isExist, syncID, maxSyncID, fileSize, fileModTime, localFileModTime, "
      "fileCheckSum, path) VALUES (258, 0, 1, 1, 1, 1, 1, 1, 's', '/f');\n");
  PutSignature("01/.02");
  // ".00" is the name that id 0 would have. The call remove_signature(0) below must leave this
  // file in place.
  PutSignature(".00");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
  EventDbFunctions functions;
  // The functions belong to a connection, so this one has to register them itself before it runs
  // SQL that uses them.
  functions.SetSignPath(db_folder_ + "/sign");
  ASSERT_EQ(functions.Register(other), SQLITE_OK);
  // SQLite runs delete triggers for rows displaced by REPLACE only when recursive triggers are on,
  // and they are off by default. Without this line the old signature file would stay.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA recursive_triggers = true;", nullptr, nullptr, nullptr), SQLITE_OK);

  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT remove_signature(0), base_name('/a/b.txt'), base_name(NULL);", -1,
                               &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)), "b.txt");
  // base_name(NULL) has to yield an empty text and not NULL: column_text would return a null
  // pointer for NULL, which does not equal "".
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)), "");
  // The text pointers read above are valid only until this call. The statement must also be
  // finalized before sqlite3_close, which otherwise refuses to close the connection.
  sqlite3_finalize(statement);

  // The id is left out, so the conflict is on the path. SQLite deletes row 258 and inserts a row
  // with a new id.
  ASSERT_EQ(sqlite3_exec(other,
                         "REPLACE INTO event_table (fileType, isExist, syncID, maxSyncID, fileSize, fileModTime, "
                         "localFileModTime, fileCheckSum, path) VALUES (0, 1, 2, 2, 1, 1, 1, 't', '/f');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // With no explicit transaction the REPLACE has committed by the time it returns, so the flush
  // comes after the deletion is final. The files are checked only after it.
  functions.Flush();
  sqlite3_close(other);
  EXPECT_FALSE(Exists(Sign("01/.02")));
  EXPECT_TRUE(Exists(Sign(".00")));
  EXPECT_EQ(Sql("SELECT fileCheckSum FROM event_table WHERE path = '/f';\n"), "t\n");
}

// ---- Rows ---------------------------------------------------------------

TEST_F(EventDbTest, WritingARowCreatesItsFoldersAndOnlyRaisesTheirMaxSyncId) {
  // None of the folders exist yet. The write creates "/", "/a" and "/a/b" with syncID 0, as they
  // have no change of their own, and with the file's maxSyncID of 50.
  ASSERT_EQ(db_.setEventInfo(FileRow("/a/b/c.txt", 5, 50)), 0);
  EXPECT_EQ(Sql("SELECT path, fileType, isExist, syncID, maxSyncID, unixMode, serverUnixMode, execBit FROM "
                "event_table ORDER BY path;\n"),
            "/|1|1|0|50|1877|1877|1\n/a|1|1|0|50|1877|1877|1\n/a/b|1|1|0|50|1877|1877|1\n"
            "/a/b/c.txt|0|1|5|50|0|0|0\n");
  // 40 is below the 50 already stored, so the folders keep 50. A plain overwrite would hide the
  // newer change further down.
  ASSERT_EQ(db_.setEventInfo(FileRow("/a/x", 6, 40)), 0);
  EXPECT_EQ(Sql("SELECT path, maxSyncID FROM event_table WHERE path IN ('/', '/a');\n"), "/|50\n/a|50\n");
  // 70 raises "/" and "/a" but not "/a/b", which is a sibling of the written file and not a folder
  // above it.
  ASSERT_EQ(db_.setEventInfo(FileRow("/a/x", 7, 70)), 0);
  EXPECT_EQ(Sql("SELECT path, maxSyncID FROM event_table WHERE path IN ('/', '/a', '/a/b') ORDER BY path;\n"),
            "/|70\n/a|70\n/a/b|50\n");
}

// An existing path is updated in place and not replaced. A new id would orphan the signature file,
// whose name is the id. The write also means that the item is no longer filtered, so its records
// leave both filter tables.
TEST_F(EventDbTest, RewritingKeepsTheIdMarksItExistingAndDropsFilterRecords) {
  ASSERT_EQ(db_.setEventInfo(FileRow("/f", 1, 1)), 0);
  const uint64_t id = IdOf("/f");
  ASSERT_EQ(db_.setFilteredEvent(Record(true, "/f", FilteredEvent::FILTERED_ACL)), 0);
  ASSERT_EQ(db_.setFilteredEvent(Record(false, "/f", FilteredEvent::FILTERED_SELECTIVE_SYNC)), 0);
  DBFileInfo again = FileRow("/f", 9, 9);
  // The caller's isExist is not taken over: the row is stored as existing even though 0 is passed
  // here. Tests that need a removed row set the column with SQL.
  again.isExist = 0;
  again.fileCheckSum = "new";
  ASSERT_EQ(db_.setEventInfo(again), 0);
  EXPECT_EQ(IdOf("/f"), id);
  EXPECT_EQ(Sql("SELECT isExist, syncID, fileCheckSum FROM event_table WHERE path = '/f';\n"), "1|9|new\n");
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM local_filter_table) + (SELECT count(*) FROM server_filter_table);\n"),
            "0\n");
}

// The caller hands over a finished signature file by path. Storing the row moves it into the sign
// folder under the row's id, so the source is gone afterwards and a later read returns the new
// place.
TEST_F(EventDbTest, SignatureFileMovesUnderTheRowId) {
  const std::string source = dir_.path("new.sig");
  WriteFile(source, "signature");
  DBFileInfo file = FileRow("/s.bin", 1, 1);
  file.signaturePath = source;
  ASSERT_EQ(db_.setEventInfo(file), 0);
  DBFileInfo read;
  ASSERT_EQ(db_.getEventInfo(ustring("/s.bin"), read), 1);
  EXPECT_EQ(read.signaturePath.str(), db_folder_ + "/sign/" + FileEventDB::SignatureName(IdOf("/s.bin")));
  EXPECT_EQ(ReadFile(read.signaturePath.str()), "signature");
  EXPECT_FALSE(Exists(source));

  // A folder ignores its signature; a lost signature is not a failure.
  WriteFile(source, "x");
  DBFileInfo folder = DirRow("/dir", 1);
  folder.signaturePath = source;
  ASSERT_EQ(db_.setEventInfo(folder), 0);
  EXPECT_TRUE(Exists(source));
  // The read reuses an object that still holds the signature path of "/s.bin", so an empty path
  // here also shows that old values do not linger.
  ASSERT_EQ(db_.getEventInfo(ustring("/dir"), read), 1);
  EXPECT_TRUE(read.signaturePath.empty());
  DBFileInfo lost = FileRow("/lost", 1, 1);
  lost.signaturePath = dir_.path("missing.sig");
  EXPECT_EQ(db_.setEventInfo(lost), 0);
}

// What a kill leaves in the signature folder (new signatures under their
// temporary names) goes at the next start; the store stays whole.
TEST_F(EventDbTest, TemporarySignaturesGoTheStoreStays) {
  // A signature stored the normal way. It has to survive the cleaning, which works by file name
  // alone and is given only the folder, not the database.
  DBFileInfo kept = FileRow("/kept.bin", 1, 1);
  const std::string source = dir_.path("kept.sig");
  WriteFile(source, "signature");
  kept.signaturePath = source;
  ASSERT_EQ(db_.setEventInfo(kept), 0);
  const std::string stored = Sign(FileEventDB::SignatureName(IdOf("/kept.bin")));
  PutSignature(FileEventDB::SignatureName(258));  // "01/.02", in a folder
  // Temporary names are eight letters, digits, dashes or underscores, directly in the sign folder.
  // Stored names are told apart by the dot before the last byte or by lying in a folder.
  PutSignature("aZ09-_xQ");
  PutSignature("Qq3_x-7b");
  const std::string outside = dir_.path("outside.txt");
  WriteFile(outside, "not ours");
  // The link has a temporary name but points outside the folder. Only the link may be removed,
  // never the file behind it.
  std::filesystem::create_symlink(outside, Sign("l1nk2Tmp"));

  // The result counts what was removed: two files and the link. A second run finds nothing and
  // returns 0, and so does a run on a folder that does not exist.
  EXPECT_EQ(FileEventDB::RemoveTemporarySignatures(db_folder_ + "/sign"), 3);
  EXPECT_EQ(ReadFile(stored), "signature");
  EXPECT_TRUE(Exists(Sign("01/.02")));
  EXPECT_FALSE(Exists(Sign("aZ09-_xQ")));
  EXPECT_FALSE(Exists(Sign("Qq3_x-7b")));
  EXPECT_FALSE(std::filesystem::is_symlink(Sign("l1nk2Tmp")));
  EXPECT_EQ(ReadFile(outside), "not ours") << "a link goes as a link";
  EXPECT_EQ(FileEventDB::RemoveTemporarySignatures(db_folder_ + "/sign"), 0);
  EXPECT_EQ(FileEventDB::RemoveTemporarySignatures(dir_.path("no such folder")), 0);
}

// getEventInfo returns 1 for a found row, 0 for none and -1 for an empty path, which is a wrong
// call and not a miss.
TEST_F(EventDbTest, ReadingRows) {
  DBFileInfo info;
  // A miss must also clear the output, or a caller that reuses one object could take the previous
  // row for the answer.
  info.path = "stale";
  EXPECT_EQ(db_.getEventInfo(ustring("/none"), info), 0);
  EXPECT_TRUE(info.path.empty());
  EXPECT_EQ(db_.getEventInfo(ustring(""), info), -1);

  DBFileInfo row = FileRow("/r", 3, 4);
  row.unixMode = 0644;
  // The quote checks that hashes are escaped on writing and in the lookup below. Looking for
  // "acl", the part before the quote, must find nothing.
  row.aclHash = "acl'h";
  row.sharePrivHash = "sp";
  row.sharePrivDenyList = "deny";
  // A value above 32 bits, which would read back as 0 if it were cut to 32 bits on its way.
  row.inode = 1ull << 40;
  ASSERT_EQ(db_.setEventInfo(row), 0);
  ASSERT_EQ(db_.getEventInfo(ustring("/r"), info), 1);
  EXPECT_EQ(info.path.str(), "/r");
  EXPECT_EQ(info.syncID, 3u);
  EXPECT_EQ(info.maxSyncID, 4u);
  EXPECT_EQ(info.unixMode, 0644u);
  EXPECT_EQ(info.inode, 1ull << 40);
  EXPECT_EQ(info.localFileModTime, 200u);
  ASSERT_EQ(db_.updateEventRecordLocalMtime(ustring("/r"), 999), 0);
  ASSERT_EQ(db_.getEventInfo(ustring("/r"), info), 1);
  EXPECT_EQ(info.localFileModTime, 999u);

  ustring text;
  EXPECT_EQ(db_.getQuilACLByHash(ustring("acl'h"), text), 1);
  EXPECT_EQ(db_.getQuilACLByHash(ustring("acl"), text), 0);
  EXPECT_EQ(db_.getFilePathByHash(ustring("sum-/r"), text), 1);
  EXPECT_EQ(text.str(), "/r");
  DBFileInfo priv;
  EXPECT_EQ(db_.getSharePrivilegeByHash(ustring("sp"), priv), 1);
  EXPECT_EQ(priv.sharePrivDenyList.str(), "deny");
}

// The server view returns the server's side of an item in the ordinary fields. Without a filter
// record it comes from the row's server columns, so unixMode shows 0700; once a server record
// exists for the path, that record wins and its 42 and 0123 are returned.
TEST_F(EventDbTest, ServerViewPrefersTheServerFilterRecord) {
  DBFileInfo row = FileRow("/p", 1, 1);
  row.serverUnixMode = 0700;
  ASSERT_EQ(db_.setEventInfo(row), 0);
  ASSERT_EQ(db_.setEventInfo(FileRow("/Docs/x", 2, 2)), 0);
  DBFileInfo view;
  ASSERT_EQ(db_.getServerEventByPath(ustring("/p"), view), 1);
  EXPECT_EQ(view.unixMode, 0700u);
  FilteredEvent record = Record(true, "/p", FilteredEvent::FILTERED_ACL, 42);
  record.unix_mode = 0123;
  // Stored directly: setEventInfo of the path would drop the record again.
  ASSERT_EQ(db_.setFilteredEvent(record), 0);
  // Makes sure that a row and a record exist for "/p" at the same time, as only then is there a
  // choice to test. If the row is still there, OR IGNORE leaves it as it is.
  Sql("INSERT OR IGNORE INTO event_table (fileType, isExist, syncID, maxSyncID, fileSize, fileModTime, "
      "localFileModTime, fileCheckSum, path) VALUES (0, 1, 1, 1, 1, 1, 1, 's', '/p');\n");
  ASSERT_EQ(db_.getServerEventByPath(ustring("/p"), view), 1);
  EXPECT_EQ(view.syncID, 42u);
  EXPECT_EQ(view.unixMode, 0123u);
  // A lookup by exact path tells case apart, unlike the prefix lookup that follows.
  EXPECT_EQ(db_.getServerEventByPath(ustring("/P"), view), 0);
  // The prefix view asks for caseless matching and keeps it.
  std::vector<DBFileInfo> rows;
  ASSERT_EQ(db_.getServerEventByPrefix(ustring("/docs"), rows), 0);
  std::vector<std::string> paths;
  for (const DBFileInfo& r : rows) paths.push_back(r.path.str());
  // Only the set of rows matters here, not the order in which the view returns them.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/Docs", "/Docs/x"}));
}

// ---- Listings -----------------------------------------------------------

std::vector<std::string> Walk(const FileList& list) {
  // Reads the list from its end, which gives paths in descending byte order, so "/sub" comes
  // before "/a". The paths are relative to the listed folder: "/docs/sub/b" shows up as "/sub/b"
  // in a listing of "/docs".
  std::vector<std::string> out;
  for (auto it = list.rbegin(); it != list.rend(); ++it) out.push_back(it->path.str());
  return out;
}

TEST_F(EventDbTest, ListingsSelectCaseSensitivelyAtComponentBoundaries) {
  // The names are near misses for "/docs": another case, a longer name, and one with a wildcard
  // character. A prefix comparison without a slash, or an unescaped pattern, would mix them up.
  for (const char* path : {"/docs/a", "/docs/sub/b", "/Docs/x", "/docsy", "/docs*/z"}) {
    ASSERT_EQ(db_.setEventInfo(FileRow(path, 3, 3)), 0);
  }
  DBFileInfo removed = FileRow("/docs/gone", 1, 1);
  ASSERT_EQ(db_.setEventInfo(removed), 0);
  Sql("UPDATE event_table SET isExist = 0 WHERE path = '/docs/gone';\n");

  StringBuffer buffer;
  // Without recursion only direct children appear, so "/sub" is listed but "/sub/b" is not. The
  // row marked as removed, "/docs/gone", is left out of this and of the recursive listing.
  FileList children(buffer);
  ASSERT_EQ(db_.getFileListWithoutRecursive(&children, ustring("/docs")), 0);
  EXPECT_EQ(Walk(children), (std::vector<std::string>{"/sub", "/a"}));

  FileList subtree(buffer);
  ASSERT_EQ(db_.getFileList(&subtree, ustring("/docs")), 0);
  EXPECT_EQ(Walk(subtree), (std::vector<std::string>{"/sub/b", "/sub", "/a"}));

  FileList root(buffer);
  ASSERT_EQ(db_.getFileListWithoutRecursive(&root, ustring("/")), 0);
  EXPECT_EQ(Walk(root), (std::vector<std::string>{"/docsy", "/docs*", "/docs", "/Docs"}));

  // An empty path yields an empty list here, while the recursive listing further down takes it as
  // the whole tree.
  FileList none(buffer);
  EXPECT_EQ(db_.getFileListWithoutRecursive(&none, ustring("")), 0);
  EXPECT_EQ(Walk(none).size(), 0u);

  // The third argument leaves out rows with a higher sync id. "/late" is stored with 9 and is
  // missing under a limit of 3; the other items have 3 and stay.
  FileList limited(buffer);
  ASSERT_EQ(db_.setEventInfo(FileRow("/late", 9, 9)), 0);
  ASSERT_EQ(db_.getFileListWithoutRecursive(&limited, ustring("/"), 3), 0);
  EXPECT_EQ(Walk(limited), (std::vector<std::string>{"/docsy", "/docs*", "/docs", "/Docs"}));

  FileList whole(buffer);
  ASSERT_EQ(db_.getFileList(&whole, ustring("")), 0);
  EXPECT_EQ(Walk(whole).front(), "/late");

  std::vector<DBFileInfo> rows;
  // Unlike the lists above, this call returns full paths and also rows marked as removed, so
  // "/docs/gone" is among them.
  ASSERT_EQ(db_.getEventWithoutRecursive({}, ustring("/docs"), rows), 0);
  std::vector<std::string> paths;
  for (const DBFileInfo& r : rows) paths.push_back(r.path.str());
  EXPECT_EQ(paths, (std::vector<std::string>{"/docs/sub", "/docs/gone", "/docs/a"}));
  rows.clear();
  // With the root as the folder, the root's own row is returned when the condition asks for it.
  ASSERT_EQ(db_.getEventWithoutRecursive({"path = '/'"}, ustring("/"), rows), 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].path.str(), "/");
}

TEST_F(EventDbTest, ListingStatementsUseThePathIndexRange) {
  for (bool recursive : {true, false}) {
    SCOPED_TRACE(recursive);
    // "0" is the character right after "/" in ASCII, so the range between '/p/' and '/p0' holds
    // the paths below "/p" and no siblings such as "/p1". The third value is a pattern for paths
    // at least two levels down, the fourth a sync id limit.
    const std::string plan = Sql(".parameter set ?1 '/p/'\n.parameter set ?2 '/p0'\n.parameter set ?3 '/p/*/*'\n"
                                 ".parameter set ?4 5\nEXPLAIN QUERY PLAN " +
                                 FileEventDB::GetFileListSQL(recursive, !recursive) + "\n");
    EXPECT_NE(plan.find("SEARCH event_table USING INDEX"), std::string::npos) << plan;
    // Both bounds have to be used by the index search. With only one, a listing would read on past
    // the folder to the end of the table.
    EXPECT_NE(plan.find("path>? AND path<?"), std::string::npos) << plan;
  }
}

// ---- Subtree changes ----------------------------------------------------

TEST_F(EventDbTest, RemovingASubtreeLeavesSiblingsWithLongerNames) {
  // "/ab" and "/a*" begin with the text of "/a" but do not lie below it.
  for (const char* path : {"/a", "/a/b", "/ab", "/a*"}) ASSERT_EQ(db_.setEventInfo(FileRow(path, 1, 1)), 0);
  // Removing the root reports success and deletes nothing: the root and the four rows above make
  // the five.
  ASSERT_EQ(db_.rmLocalEventInfo(ustring("/")), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM event_table;\n"), "5\n");
  ASSERT_EQ(db_.rmLocalEventInfo(ustring("/a")), 0);
  EXPECT_EQ(Sql("SELECT path FROM event_table ORDER BY path;\n"), "/\n/a*\n/ab\n");
}

// A rename changes the paths of the whole subtree and keeps the rows. Ids therefore stay, and with
// them the names of the signature files, so no file has to be moved.
TEST_F(EventDbTest, RenamingKeepsIdsAndSignaturesAndLeavesLongerNamesAlone) {
  ASSERT_EQ(db_.setEventInfo(FileRow("/a/x", 5, 5)), 0);
  ASSERT_EQ(db_.setEventInfo(FileRow("/a/d/y", 5, 5)), 0);
  ASSERT_EQ(db_.setEventInfo(FileRow("/ab", 5, 5)), 0);
  ASSERT_EQ(db_.setFilteredEvent(Record(false, "/a/x", FilteredEvent::FILTERED_ACL)), 0);
  // A record below the target path. The rename has to drop filter records on the new path as well
  // as on the old one, or the moved items would inherit a state that was not theirs.
  ASSERT_EQ(db_.setFilteredEvent(Record(true, "/b/old", FilteredEvent::FILTERED_ACL)), 0);
  const uint64_t id_a = IdOf("/a"), id_x = IdOf("/a/x"), id_y = IdOf("/a/d/y"), id_ab = IdOf("/ab");
  PutSignature(FileEventDB::SignatureName(id_x));
  // 8 becomes both sync ids of the renamed folder itself, while 90 goes to the folder above it.
  // The root goes from 5 to 90.
  ASSERT_EQ(db_.renameLocalEventInfo(ustring("/a"), ustring("/b"), 8, 90), 0);
  EXPECT_EQ(IdOf("/b"), id_a);
  EXPECT_EQ(IdOf("/b/x"), id_x);
  EXPECT_EQ(IdOf("/b/d/y"), id_y);
  EXPECT_EQ(IdOf("/ab"), id_ab);
  EXPECT_EQ(Sql("SELECT count(*) FROM event_table WHERE path GLOB '/a/*' OR path = '/a';\n"), "0\n");
  EXPECT_EQ(Sql("SELECT syncID, maxSyncID FROM event_table WHERE path = '/b';\n"), "8|8\n");
  EXPECT_EQ(Sql("SELECT maxSyncID FROM event_table WHERE path = '/';\n"), "90\n");
  EXPECT_TRUE(Exists(Sign(FileEventDB::SignatureName(id_x))));
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM local_filter_table) + (SELECT count(*) FROM server_filter_table);\n"),
            "0\n");
}

// Only rows two or more levels down are deleted; "/" and "/x" stay. Filter records go at any
// depth. clear() goes further and empties the rows and the merge queue, but keeps the six
// settings.
TEST_F(EventDbTest, RemovingAllFoldersKeepsTheFirstLevel) {
  ASSERT_EQ(db_.setEventInfo(FileRow("/x/y", 1, 1)), 0);
  ASSERT_EQ(db_.setFilteredEvent(Record(true, "/x/z", FilteredEvent::FILTERED_ACL)), 0);
  ASSERT_EQ(db_.rmAllFolders(), 0);
  EXPECT_EQ(Sql("SELECT path FROM event_table ORDER BY path;\n"), "/\n/x\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM server_filter_table;\n"), "0\n");
  ASSERT_EQ(db_.setThreeWayMergeEvent(ustring("/x")), 0);
  ASSERT_EQ(db_.clear(), 0);
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM event_table) + (SELECT count(*) FROM scan_path_table);\n"), "0\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM config_table;\n"), "6\n");
}

// ---- Escaping against a Python predicate --------------------------------

TEST_F(EventDbTest, SpecialCharactersMatchOnlyThemselves) {
  // The matching rules are written a second time in Python with plain string comparison, which has
  // no wildcards and so cannot share an escaping mistake with the SQL.
  LARKSPAN_REQUIRE_PROGRAM("python3");
  // The names hold the characters that are special in SQL strings, GLOB or LIKE. "aXb" and "axb"
  // are what "a?b" and "a_b" would match as wildcards, "a" and "A" differ only in case, and "é"
  // lies outside ASCII.
  const std::vector<std::string> names = {"a'b", "a*b", "a?b", "a[b]", "a%b", "a_b", "a\\b", "aXb", "axb",
                                          "a",   "ab",  "A",   "a\\",  "%",   "_",   "*",    "[",   "é"};
  std::vector<std::string> paths = {"/"};
  for (const std::string& n : names) {
    paths.push_back("/" + n);
    paths.push_back("/" + n + "/c");
    paths.push_back("/" + n + "/c/d");
  }
  for (const std::string& p : paths) {
    // The row is written before its record, because writing a row drops the filter records of the
    // same path.
    ASSERT_EQ(db_.setEventInfo(FileRow(p, 1, 1)), 0);
    ASSERT_EQ(db_.setFilteredEvent(Record(true, p, FilteredEvent::FILTERED_ACL)), 0);
  }
  // One query line per (kind, flags, path); Python prints the expected set.
  std::string queries;
  // The key is the query line itself. Python prints the line back with its answer, so the two
  // results find each other without relying on order.
  std::map<std::string, std::vector<std::string>> got;
  for (const std::string& q : paths) {
    for (int flags : {0, 1, 4, 5}) {
      std::vector<FilteredEvent> records;
      ASSERT_EQ(db_.getServerFilteredEvent(FilteredEvent::FILTERED_ALL, ustring(q), flags, records), 0);
      // A reference into a std::map stays valid when further keys are added.
      std::vector<std::string>& out = got["filter " + std::to_string(flags) + " " + q];
      for (const FilteredEvent& r : records) out.push_back(r.path.str());
    }
    StringBuffer buffer;
    FileList children(buffer);
    ASSERT_EQ(db_.getFileListWithoutRecursive(&children, ustring(q)), 0);
    std::vector<std::string>& out = got["children " + q];
    // Walk gives paths relative to the listed folder, while Python works with full ones. For the
    // root nothing is put in front, as "/" plus "/a" would make "//a".
    for (const std::string& p : Walk(children)) out.push_back(q == "/" ? p : q + p);
  }
  for (auto& [key, list] : got) {
    // Sorting by bytes gives the same order as Python's sorting by code point, because UTF-8
    // preserves that order.
    std::sort(list.begin(), list.end());
    queries += key + "\n";
  }
  WriteFile(dir_.path("paths.txt"), [&] {
    std::string all;
    for (const std::string& p : paths) all += p + "\n";
    return all;
  }());
  WriteFile(dir_.path("queries.txt"), queries);
  // Case is folded on the UTF-8 bytes, which changes ASCII letters only, as SQLite's NOCASE and
  // LIKE do by default. Folding whole characters would expect too much for names such as "é".
  WriteFile(dir_.path("predicate.py"), R"PY(
import sys
paths = open(sys.argv[1], encoding='utf-8').read().split('\n')[:-1]
def fold(s):
    return s.encode('utf-8').lower().decode('utf-8')
for line in open(sys.argv[2], encoding='utf-8').read().split('\n')[:-1]:
    kind, rest = line.split(' ', 1)
    if kind == 'children':
        q = rest
        base = '' if q == '/' else q
        out = [p for p in paths if p.startswith(base + '/') and '/' not in p[len(base) + 1:] and p != '/']
        # The root row is the list's own root, which the walk never yields.
    else:
        flags, q = rest.split(' ', 1)
        flags = int(flags)
        f = fold if flags & 4 else (lambda s: s)
        base = '' if q == '/' else q
        out = [p for p in paths if f(p) == f(q) or (flags & 1 and f(p).startswith(f(base) + '/'))]
    print(line + '\t' + '|'.join(sorted(out)))
)PY");
  int status = 0;
  const std::string expected = platform::testing::RunAndCapture(
      "python3 '" + dir_.path("predicate.py") + "' '" + dir_.path("paths.txt") + "' '" + dir_.path("queries.txt") + "'",
      &status);
  ASSERT_EQ(status, 0) << expected;
  std::istringstream lines(expected);
  std::string line;
  int checked = 0;
  while (std::getline(lines, line)) {
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    std::string mine;
    // The paths are joined with "|" as in the Python output. A key that was never asked would be
    // added to the map by this lookup and then upset the count at the end.
    for (const std::string& p : got[line.substr(0, tab)]) mine += (mine.empty() ? "" : "|") + p;
    EXPECT_EQ(mine, line.substr(tab + 1)) << line.substr(0, tab);
    ++checked;
  }
  // 55 paths with four filter queries and one listing each make 275 answers. Without this check a
  // script that stopped early would pass for the lines it did print.
  EXPECT_EQ(checked, static_cast<int>(got.size()));
}

// ---- Filtered items -------------------------------------------------------

TEST_F(EventDbTest, PagedReadingReturnsEachRecordOnceWhileRowsAreInserted) {
  // A page has to continue after the last path it returned. Continuing by row count would repeat
  // or skip records as soon as others are inserted in front.
  char name[32];
  for (int i = 0; i < 450; ++i) {
    // The stored names use odd numbers only, from "/m/0001" to "/m/0899".
    snprintf(name, sizeof(name), "/m/%04d", i * 2 + 1);
    ASSERT_EQ(db_.setFilteredEvent(Record(false, name, FilteredEvent::FILTERED_SELECTIVE_SYNC)), 0);
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::atomic<bool> done{false};
    // The writer uses the same object as the reader, from another thread, so this also depends on
    // the class allowing concurrent calls.
    std::thread writer([&] {
      char extra[48];
      for (int i = 0; !done.load(); ++i) {
        // Before, between and after the stored paths.
        snprintf(extra, sizeof(extra), "/m/%04d-%d-%d", (i * 37) % 900, round, i);
        // 37 and 900 have no common factor, so the numbers run through all 900 values before
        // repeating and keep landing on both sides of the reader's position. The round and the
        // counter at the end keep the names unique.
        if (db_.setFilteredEvent(Record(false, extra, FilteredEvent::FILTERED_SELECTIVE_SYNC)) != 0) break;
      }
    });
    // One element is already in the vector. The reader appends and does not clear, so the records
    // it found begin at index 1.
    std::vector<FilteredEvent> records(1);
    const int rc = db_.getLocalFilteredEvent(FilteredEvent::FILTERED_SELECTIVE_SYNC, ustring("/m"), 1, records);
    // The writer is stopped and joined before the first ASSERT. A failing ASSERT returns from the
    // function, and destroying a thread that is still joinable ends the whole program.
    done = true;
    writer.join();
    ASSERT_EQ(rc, 0);
    std::map<std::string, int> seen;
    for (size_t i = 1; i < records.size(); ++i) ++seen[records[i].path.str()];
    int originals = 0;
    for (const auto& [path, times] : seen) {
      EXPECT_EQ(times, 1) << path;
      // Stored names such as "/m/0001" have seven characters and the inserted ones are longer. How
      // many inserted records are seen depends on timing, so only the 450 stored ones are counted.
      if (path.size() == 7) ++originals;
    }
    EXPECT_EQ(originals, 450);
  }
}

// Checks the end of paged reading with no record, with 400 and with 450. The two elements put in
// beforehand must stay, so 450 records give 452.
TEST_F(EventDbTest, PagesOfAFixedTableAreComplete) {
  for (int count : {0, 400, 450}) {
    SCOPED_TRACE(count);
    ASSERT_EQ(db_.rmLocalFilteredEvent(FilteredEvent::FILTERED_ALL, ustring("/"), 1), 0);
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(db_.setFilteredEvent(Record(false, "/n" + std::to_string(i), FilteredEvent::FILTERED_ACL)), 0);
    std::vector<FilteredEvent> records(2);
    ASSERT_EQ(db_.getFilteredEvent(false, FilteredEvent::FILTERED_ALL, {}, records), 0);
    EXPECT_EQ(records.size(), static_cast<size_t>(count + 2));
    int counted = -1;
    ASSERT_EQ(db_.countLocalFilteredEvent(FilteredEvent::FILTERED_ACL, {}, counted), 0);
    EXPECT_EQ(counted, count);
  }
}

// With the root and flag 1 the path covers the whole table, and only the kind limits the removal.
// FILTERED_ALL does not limit the kind, so "/k1" goes by its exact path.
TEST_F(EventDbTest, RemovalByKind) {
  ASSERT_EQ(db_.setFilteredEvent(Record(true, "/k1", FilteredEvent::FILTERED_ACL)), 0);
  ASSERT_EQ(db_.setFilteredEvent(Record(true, "/k2", FilteredEvent::FILTERED_SELECTIVE_SYNC)), 0);
  ASSERT_EQ(db_.rmServerFilteredEvent(FilteredEvent::FILTERED_SELECTIVE_SYNC, ustring("/"), 1), 0);
  EXPECT_EQ(Sql("SELECT path FROM server_filter_table;\n"), "/k1\n");
  ASSERT_EQ(db_.rmServerFilteredEvent(FilteredEvent::FILTERED_ALL, ustring("/k1"), 0), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM server_filter_table;\n"), "0\n");
}

// A server record on a folder also gives records to the rows already known below it. "/d/y" gets
// the folder's kind 1, while "/d/x" had a record of its own and keeps kind 2.
TEST_F(EventDbTest, ServerFolderRecordExpandsItsSubtreeAndRaisesAncestors) {
  ASSERT_EQ(db_.setEventInfo(FileRow("/d/x", 3, 3)), 0);
  ASSERT_EQ(db_.setEventInfo(FileRow("/d/y", 4, 4)), 0);
  ASSERT_EQ(db_.setFilteredEvent(Record(true, "/d/x", FilteredEvent::FILTERED_SELECTIVE_SYNC, 3)), 0);
  FilteredEvent folder = Record(true, "/d", FilteredEvent::FILTERED_ACL, 7);
  folder.file_type = FilteredEvent::FT_DIRECTORY;
  ASSERT_EQ(db_.setFilteredEvent(folder), 0);
  EXPECT_EQ(Sql("SELECT path, filterType, name FROM server_filter_table ORDER BY path;\n"),
            "/d|1|d\n/d/x|2|x\n/d/y|1|y\n");

  ASSERT_EQ(db_.setEventInfo(FileRow("/a/b/z", 1, 1)), 0);
  // Raises maxSyncID on the folders between the root and the path. The root stays at 4, the value
  // it got from the rows written earlier.
  ASSERT_EQ(db_.setFilteredEvent(Record(true, "/a/b/c", FilteredEvent::FILTERED_ACL, 50)), 0);
  EXPECT_EQ(Sql("SELECT path, maxSyncID FROM event_table WHERE path IN ('/', '/a', '/a/b') ORDER BY path;\n"),
            "/|4\n/a|50\n/a/b|50\n");
  // A local record says nothing about the server's state, so 60 must not reach the folders above.
  FilteredEvent local = Record(false, "/a/b/l", FilteredEvent::FILTERED_ACL, 60);
  ASSERT_EQ(db_.setFilteredEvent(local), 0);
  EXPECT_EQ(Sql("SELECT maxSyncID FROM event_table WHERE path = '/a';\n"), "50\n");
}

// "/e/1" already has a record: it stays with its kind 2 but is marked as not existing. "/e/2" has
// only a row and gets a new record of kind 1. "/ex" merely starts with the same text and is
// untouched.
TEST_F(EventDbTest, ExpandingALocalFolderMarksRecordsRemovedAndRecordsItsRows) {
  ASSERT_EQ(db_.setEventInfo(FileRow("/e/1", 1, 1)), 0);
  ASSERT_EQ(db_.setEventInfo(FileRow("/e/2", 1, 1)), 0);
  ASSERT_EQ(db_.setFilteredEvent(Record(false, "/e/1", FilteredEvent::FILTERED_SELECTIVE_SYNC)), 0);
  ASSERT_EQ(db_.setFilteredEvent(Record(false, "/ex", FilteredEvent::FILTERED_SELECTIVE_SYNC)), 0);
  ASSERT_EQ(db_.expandLocalFilteredEvent(ustring("/e")), 0);
  EXPECT_EQ(Sql("SELECT path, isExist, filterType FROM local_filter_table ORDER BY path;\n"),
            "/e/1|0|2\n/e/2|1|1\n/ex|1|2\n");
}

// The path itself counts as well as the folders above it. The comparison works on whole components
// and on case, so neither "/ab" nor "/A/b" falls under "/a". FILTERED_ALL is no wildcard in this
// call and matches nothing.
TEST_F(EventDbTest, FilteredAncestorMatchesWholeComponents) {
  ASSERT_EQ(db_.setFilteredEvent(Record(true, "/a", FilteredEvent::FILTERED_ACL)), 0);
  struct Case { const char* path; FilteredEvent::FilterType kind; bool want; };
  const Case kCases[] = {{"/a", FilteredEvent::FILTERED_ACL, true},
                         {"/a/b", FilteredEvent::FILTERED_ACL, true},
                         {"/ab/c", FilteredEvent::FILTERED_ACL, false},
                         {"/ab", FilteredEvent::FILTERED_ACL, false},
                         {"/A/b", FilteredEvent::FILTERED_ACL, false},
                         {"/a/b", FilteredEvent::FILTERED_SELECTIVE_SYNC, false},
                         {"/a/b", FilteredEvent::FILTERED_ALL, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(db_.HasParentServerFiltered(c.kind, ustring(c.path)), c.want);
  }
  // The root ends in a slash, unlike other folders, so it is tested on its own: a record on it
  // covers any path.
  ASSERT_EQ(db_.setFilteredEvent(Record(true, "/", FilteredEvent::FILTERED_SELECTIVE_SYNC)), 0);
  EXPECT_TRUE(db_.HasParentServerFiltered(FilteredEvent::FILTERED_SELECTIVE_SYNC, ustring("/any/thing")));
}

// ---- Recycle bin and merge queue ------------------------------------------

TEST_F(EventDbTest, RecycledFolderRowsAndRotation) {
  // Recycling a folder writes a row for the folder itself, with size 0, and one for each regular
  // file below it. The start of the path is exchanged, so "/d/e/f" is stored as "/u1/e/f". The
  // subfolder "/d/e" and the symbolic link get no row, yet they leave event_table with the rest.
  ASSERT_EQ(db_.setEventInfo(FileRow("/d/a", 1, 1)), 0);
  ASSERT_EQ(db_.setEventInfo(FileRow("/d/e/f", 1, 1)), 0);
  DBFileInfo link = FileRow("/d/l", 1, 1);
  link.fileType = DBFileInfo::FT_SYMBOLIC_LINK;
  ASSERT_EQ(db_.setEventInfo(link), 0);
  ASSERT_EQ(db_.dumpDirToRecycleBin(ustring("/u1"), ustring("/d")), 0);
  EXPECT_EQ(Sql("SELECT path, relPath, fileSize FROM recycle_bin_table ORDER BY path;\n"),
            "/u1|/d|0\n/u1/a|/d/a|10\n/u1/e/f|/d/e/f|10\n");
  EXPECT_EQ(Sql("SELECT count(DISTINCT time) FROM recycle_bin_table;\n"), "1\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM event_table WHERE path GLOB '/d*';\n"), "0\n");

  // /u1/a was refreshed later than its folder: rotating the folder deletes
  // it from disk with its contents, so its rows go with it.
  Sql("UPDATE recycle_bin_table SET time = 1000; UPDATE recycle_bin_table SET time = 5000 WHERE path = '/u1/a';\n");
  uint32_t oldest = 0;
  ASSERT_EQ(db_.getOldestRecyleTime(oldest), 0);
  EXPECT_EQ(oldest, 1000u);
  std::set<FileEventDB::RotateRecord> rotate;
  // With a limit of 2000 only "/u1", stamped 1000, is due. "/u1/a" at 5000 is not listed on its
  // own.
  ASSERT_EQ(db_.getRotateList(2000, rotate), 0);
  ASSERT_EQ(rotate.size(), 1u);
  EXPECT_EQ(rotate.begin()->path.str(), "/u1");
  EXPECT_EQ(rotate.begin()->rel_path.str(), "/d");
  ASSERT_EQ(db_.rmRotateRecords(2000), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM recycle_bin_table;\n"), "0\n");
  ustring found;
  EXPECT_EQ(db_.getFilePathByHashFromRecycle(ustring("sum-/d/a"), found), 0);
  // An empty bin reports 0 as its oldest time, not an error.
  ASSERT_EQ(db_.getOldestRecyleTime(oldest), 0);
  EXPECT_EQ(oldest, 0u);
}

TEST_F(EventDbTest, RecycledFilesAndRefreshByChecksum) {
  ASSERT_EQ(db_.setEventInfo(FileRow("/f", 1, 1)), 0);
  ASSERT_EQ(db_.dumpFileToRecycleBin(ustring("/u2"), ustring("/f")), 0);
  EXPECT_EQ(Sql("SELECT path, relPath, fileCheckSum FROM recycle_bin_table;\n"), "/u2|/f|sum-/f\n");
  // A path without a row is no failure: nothing is recycled and 0 is returned.
  EXPECT_EQ(db_.dumpFileToRecycleBin(ustring("/u3"), ustring("/none")), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM recycle_bin_table;\n"), "1\n");

  // 0 means that the checksum was new to the bin and a row was added; 1 means that rows with this
  // checksum were there already and only got a new time. "/u5" therefore adds nothing, because
  // "/u2" has the same checksum.
  EXPECT_EQ(db_.addFileToRecycleBin(ustring("/u4"), ustring("/g"), 5, ustring("it's"), ustring("")), 0);
  EXPECT_EQ(db_.addFileToRecycleBin(ustring("/u5"), ustring("/h"), 5, ustring("sum-/f"), ustring("")), 1);
  Sql("UPDATE recycle_bin_table SET time = 1;\n");
  Sql("INSERT INTO recycle_bin_table (path, relPath, fileSize, fileCheckSum, time) VALUES ('/u6', '/i', 1, 'it''s', 1);\n");
  EXPECT_EQ(db_.addFileToRecycleBin(ustring("/u7"), ustring("/j"), 5, ustring("it's"), ustring("")), 1);
  // The two are "/u4" and "/u6", which share the checksum "it's": a refresh reaches all rows with
  // it. A row for "/u7" would have made three.
  EXPECT_EQ(Sql("SELECT count(*) FROM recycle_bin_table WHERE time > 1;\n"), "2\n");
  ustring found;
  EXPECT_EQ(db_.getFilePathByHashFromRecycle(ustring("sum-/f"), found), 1);
  EXPECT_EQ(found.str(), "/u2");
  ASSERT_EQ(db_.rmRecycleByPath(ustring("/u2")), 0);
  // Nothing is left with this checksum, which also shows that "/u5" was never stored.
  EXPECT_EQ(db_.getFilePathByHashFromRecycle(ustring("sum-/f"), found), 0);
  ASSERT_EQ(db_.resetRecycleBin(), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM recycle_bin_table;\n"), "0\n");
}

TEST_F(EventDbTest, MergeQueueCountsUpAndDownInFirstQueuedOrder) {
  // Takes out the root that a new database has queued, so that the counts below start from
  // nothing.
  ASSERT_EQ(db_.clearThreeWayMergeEvent(), 0);
  FileEventDB::ScanEvent event;
  // An empty queue returns 0 and leaves the caller's object alone.
  event.path = "kept";
  EXPECT_EQ(db_.getThreeWayMergeEvent(event), 0);
  EXPECT_EQ(event.path.str(), "kept");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(db_.setThreeWayMergeEvent(ustring("/x")), 0);
  ASSERT_EQ(db_.setThreeWayMergeEvent(ustring("/it's")), 0);
  // Queueing a path again raises its count but keeps its place, so "/x" stays ahead of "/it's".
  ASSERT_EQ(db_.setThreeWayMergeEvent(ustring("/x")), 0);
  EXPECT_EQ(Sql("SELECT path, ref_cnt FROM scan_path_table ORDER BY id;\n"), "/x|4\n/it's|1\n");
  int count = 0;
  ASSERT_EQ(db_.countThreeWayMergeEvent(count), 0);
  // The total adds up the counts and not the rows: 4 for "/x" and 1 for "/it's".
  EXPECT_EQ(count, 5);
  // Reading does not take anything out. Each removal lowers the count by one, and the row leaves
  // with the last, so "/x" is returned four times in a row.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(db_.getThreeWayMergeEvent(event), 1);
    EXPECT_EQ(event.path.str(), "/x");
    ASSERT_EQ(db_.rmThreeWayMergeEvent(ustring("/x")), 0);
  }
  ASSERT_EQ(db_.getThreeWayMergeEvent(event), 1);
  EXPECT_EQ(event.path.str(), "/it's");
  ASSERT_EQ(db_.rmThreeWayMergeEvent(ustring("/not-queued")), 0);
  ASSERT_EQ(db_.rmThreeWayMergeEvent(ustring("/it's")), 0);
  // Finished more often than queued: the row leaves, no count goes negative.
  ASSERT_EQ(db_.rmThreeWayMergeEvent(ustring("/it's")), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM scan_path_table;\n"), "0\n");
  ASSERT_EQ(db_.setThreeWayMergeEvent(ustring("/p")), 0);
  ASSERT_EQ(db_.setThreeWayMergeEvent(ustring("/p")), 0);
  ASSERT_EQ(db_.setThreeWayMergeEvent(ustring("/q")), 0);
  // Both rows go back to a count of 1, so the total falls from 3 to 2, and the paths stay queued.
  ASSERT_EQ(db_.resetThreeWayMergeEventRefCnt(1), 0);
  ASSERT_EQ(db_.countThreeWayMergeEvent(count), 0);
  EXPECT_EQ(count, 2);
}

// ---- Config values ----------------------------------------------------------

// A left-out path's mark: replaced by a newer one, gone when removed,
// and gone with clear(), which keeps the other settings.
TEST_F(EventDbTest, LeftOutMarksAreKeptByPathAndClearedWithTheRecords) {
  // A quote, a percent sign, an underscore and a backslash in one path, so that a missing or
  // surplus escape would show up as a failed lookup.
  const ustring path("/it's 50%_\\x");
  ustring stamp("none");
  EXPECT_EQ(db_.getLeftOut(path, stamp), 0);
  // A miss returns 0 and leaves the stamp as the caller set it.
  EXPECT_EQ(stamp.str(), "none");
  ASSERT_EQ(db_.setLeftOut(path, ustring("1:2:3:4")), 0);
  ASSERT_EQ(db_.setLeftOut(path, ustring("1:2:3:5")), 0);
  ASSERT_EQ(db_.getLeftOut(path, stamp), 1);
  EXPECT_EQ(stamp.str(), "1:2:3:5");
  ASSERT_EQ(db_.rmLeftOut(path), 0);
  EXPECT_EQ(db_.getLeftOut(path, stamp), 0);
  ASSERT_EQ(db_.setLeftOut(path, ustring("1:2:3:6")), 0);
  ASSERT_EQ(db_.setSyncId(77), 0);
  ASSERT_EQ(db_.clear(), 0);
  EXPECT_EQ(db_.getLeftOut(path, stamp), 0);
  uint64_t sync_id = 0;
  ASSERT_EQ(db_.getSyncId(sync_id), 0);
  EXPECT_EQ(sync_id, 77u);
}

// Settings are kept as text by key. Reading a key that is missing fails with -1 and leaves the
// output unchanged, whereas updating one returns 0 and does not create it.
TEST_F(EventDbTest, ConfigValues) {
  uint64_t sync_id = 5;
  // Larger than 32 bits can hold, so storing or parsing through a narrower type would change it.
  ASSERT_EQ(db_.setSyncId(1234567890123ull), 0);
  ASSERT_EQ(db_.getSyncId(sync_id), 0);
  EXPECT_EQ(sync_id, 1234567890123ull);
  ASSERT_EQ(db_.setSyncId(0), 0);
  ASSERT_EQ(db_.getSyncId(sync_id), 0);
  EXPECT_EQ(sync_id, 0u);
  EXPECT_EQ(Sql("SELECT typeof(value) FROM config_table WHERE key = 'sync_id';\n"), "text\n");
  uint32_t uid = 0;
  ASSERT_EQ(db_.updateUid(1026), 0);
  ASSERT_EQ(db_.getUid(uid), 0);
  EXPECT_EQ(uid, 1026u);

  ustring value("unchanged");
  EXPECT_EQ(db_.getConfigStrByKey(ustring("missing"), value), -1);
  EXPECT_EQ(value.str(), "unchanged");
  EXPECT_EQ(db_.updateConfigStrByKey(ustring("missing"), ustring("v")), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM config_table WHERE key = 'missing';\n"), "0\n");
  ASSERT_EQ(db_.updateConfigStrByKey(ustring("group"), ustring("it's")), 0);
  ASSERT_EQ(db_.getConfigStrByKey(ustring("group"), value), 0);
  EXPECT_EQ(value.str(), "it's");
  int number = 0;
  // The second argument is the starting value for a key that does not exist yet, and the step is
  // applied on top: 7 becomes 8. In the two decrements below the key exists, the argument is
  // ignored, and 8 goes to 6.
  ASSERT_EQ(db_.incConfigValueByKey(ustring("counter"), 7), 0);
  ASSERT_EQ(db_.getConfigValueByKey(ustring("counter"), number), 0);
  EXPECT_EQ(number, 8);
  ASSERT_EQ(db_.decConfigValueByKey(ustring("counter"), 7), 0);
  ASSERT_EQ(db_.decConfigValueByKey(ustring("counter"), 7), 0);
  ASSERT_EQ(db_.getConfigValueByKey(ustring("counter"), number), 0);
  EXPECT_EQ(number, 6);
  ASSERT_EQ(db_.updateConfigValueByKey(ustring("counter"), -3), 0);
  ASSERT_EQ(db_.getConfigValueByKey(ustring("counter"), number), 0);
  EXPECT_EQ(number, -3);
  EXPECT_EQ(db_.getConfigValueByKey(ustring("nothing"), number), -1);
}

// ---- Fault injection ---------------------------------------------------------

// Each case is one multi-statement change and the statements it runs; each
// statement is made to fail in turn by a trigger that the sqlite3 program
// adds to the file. The change must then report -1 and leave the file (and
// the signature files) exactly as they were.
struct FaultCase {
  const char* name;
  // Fills an empty database before the faults are tried. One filling serves all statements of a
  // case, since a failed change must leave it as it was.
  std::function<void(FileEventDB&)> setup;
  std::function<int(FileEventDB&)> change;
  // The text is pasted after BEFORE in a CREATE TRIGGER. The condition picks out one row, so the
  // change gets past its earlier statements and fails partway through.
  std::vector<std::string> failing;  // "<BEFORE event> ON <table> WHEN <condition>"
};

TEST_F(EventDbTest, AFailureAtAnyStatementLeavesTheDatabaseUnchanged) {
  // Records come after the rows because writing a row drops its records. The two records below
  // "/b" are there for the rename, which has to clear its target path. An ASSERT in this lambda
  // only returns from the lambda.
  auto seed = [](FileEventDB& db) {
    ASSERT_EQ(db.setEventInfo(FileRow("/a/x", 5, 5)), 0);
    ASSERT_EQ(db.setEventInfo(FileRow("/a/d/y", 5, 5)), 0);
    ASSERT_EQ(db.setFilteredEvent(Record(false, "/a/x", FilteredEvent::FILTERED_ACL)), 0);
    ASSERT_EQ(db.setFilteredEvent(Record(true, "/a/d", FilteredEvent::FILTERED_ACL, 1)), 0);
    ASSERT_EQ(db.setFilteredEvent(Record(false, "/b/q", FilteredEvent::FILTERED_ACL)), 0);
    ASSERT_EQ(db.setFilteredEvent(Record(true, "/b/r", FilteredEvent::FILTERED_ACL)), 0);
    ASSERT_EQ(db.setThreeWayMergeEvent(ustring("/a")), 0);
  };
  const std::vector<FaultCase> kCases = {
      {"write a new deep row", seed, [](FileEventDB& db) {
         // One write with four steps: the row, its two new folders, and the raised maxSyncID on
         // the root, each made to fail once.
         DBFileInfo row = FileRow("/n/m/k", 1, 99);
         return db.setEventInfo(row);
       },
       {"INSERT ON event_table WHEN NEW.path = '/n/m/k'", "INSERT ON event_table WHEN NEW.path = '/n/m'",
        "INSERT ON event_table WHEN NEW.path = '/n'", "UPDATE ON event_table WHEN NEW.path = '/'"}},
      {"rewrite a filtered row", seed, [](FileEventDB& db) { return db.setEventInfo(FileRow("/a/x", 6, 60)); },
       {"UPDATE ON event_table WHEN NEW.path = '/a/x'", "DELETE ON local_filter_table WHEN OLD.path = '/a/x'",
        "UPDATE ON event_table WHEN NEW.path = '/a'", "UPDATE ON event_table WHEN NEW.path = '/'"}},
      {"remove a subtree", seed, [](FileEventDB& db) { return db.commitRemove(ustring("/a")); },
       {"DELETE ON event_table WHEN OLD.path = '/a/x'", "DELETE ON local_filter_table WHEN OLD.path = '/a/x'",
        "DELETE ON server_filter_table WHEN OLD.path = '/a/d'"}},
      {"rename a subtree", seed,
       [](FileEventDB& db) { return db.renameLocalEventInfo(ustring("/a"), ustring("/b"), 7, 70); },
       {"UPDATE ON event_table WHEN NEW.path = '/b/x'", "UPDATE ON event_table WHEN NEW.syncID = 7",
        "DELETE ON local_filter_table WHEN OLD.path = '/a/x'", "DELETE ON server_filter_table WHEN OLD.path = '/a/d'",
        "DELETE ON local_filter_table WHEN OLD.path = '/b/q'", "DELETE ON server_filter_table WHEN OLD.path = '/b/r'",
        "UPDATE ON event_table WHEN NEW.path = '/' AND NEW.maxSyncID = 70"}},
      {"remove all folders", seed, [](FileEventDB& db) { return db.rmAllFolders(); },
       {"DELETE ON event_table WHEN OLD.path = '/a/x'", "DELETE ON local_filter_table WHEN OLD.path = '/b/q'",
        "DELETE ON server_filter_table WHEN OLD.path = '/b/r'"}},
      {"clear", seed, [](FileEventDB& db) { return db.clear(); },
       {"DELETE ON event_table", "DELETE ON local_filter_table", "DELETE ON server_filter_table",
        "DELETE ON scan_path_table"}},
      {"store a server folder record", seed, [](FileEventDB& db) {
         // "/a/x" has no server record, so storing this one also inserts a record for that row.
         // Both inserts have to stand or fall together.
         FilteredEvent record = Record(true, "/a", FilteredEvent::FILTERED_SELECTIVE_SYNC, 80);
         return db.setFilteredEvent(record);
       },
       {"INSERT ON server_filter_table WHEN NEW.path = '/a/x'", "INSERT ON server_filter_table WHEN NEW.path = '/a'"}},
      {"store a deep server record", seed, [](FileEventDB& db) {
         // The id 80 is higher than what the folders above have, so "/a/d" and "/a" are really
         // updated and the triggers on them fire.
         return db.setFilteredEvent(Record(true, "/a/d/z", FilteredEvent::FILTERED_ACL, 80));
       },
       {"INSERT ON server_filter_table WHEN NEW.path = '/a/d/z'", "UPDATE ON event_table WHEN NEW.path = '/a/d'",
        "UPDATE ON event_table WHEN NEW.path = '/a'"}},
      {"expand a local folder", seed, [](FileEventDB& db) { return db.expandLocalFilteredEvent(ustring("/a")); },
       {"UPDATE ON local_filter_table WHEN NEW.path = '/a/x'", "INSERT ON local_filter_table WHEN NEW.path = '/a/d'"}},
      {"recycle a file", seed, [](FileEventDB& db) { return db.dumpFileToRecycleBin(ustring("/u"), ustring("/a/x")); },
       {"INSERT ON recycle_bin_table", "DELETE ON event_table WHEN OLD.path = '/a/x'",
        "DELETE ON local_filter_table WHEN OLD.path = '/a/x'"}},
      {"recycle a folder", seed, [](FileEventDB& db) { return db.dumpDirToRecycleBin(ustring("/u"), ustring("/a")); },
       {"INSERT ON recycle_bin_table WHEN NEW.path = '/u'", "INSERT ON recycle_bin_table WHEN NEW.path = '/u/d/y'",
        "DELETE ON event_table WHEN OLD.path = '/a/d/y'", "DELETE ON local_filter_table WHEN OLD.path = '/a/x'",
        "DELETE ON server_filter_table WHEN OLD.path = '/a/d'"}},
      {"queue a merge again", seed, [](FileEventDB& db) { return db.setThreeWayMergeEvent(ustring("/a")); },
       {"UPDATE ON scan_path_table"}},
      {"finish the last merge", seed, [](FileEventDB& db) { return db.rmThreeWayMergeEvent(ustring("/a")); },
       {"UPDATE ON scan_path_table", "DELETE ON scan_path_table"}},
  };
  // A second connection of the test's own adds the failing triggers and
  // takes the snapshots (the sqlite3 program would take seconds for these).
  sqlite3* side = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &side), SQLITE_OK);
  // The snapshot holds the SQL of the schema and the rows of every table in rowid order. A changed
  // id, a leftover trigger or a single altered column makes it differ.
  const auto snapshot = [&] {
    std::string all;
    // The lambda captures nothing, because sqlite3_exec needs a plain function pointer; the output
    // string travels through the void pointer. NULL is written out as a word so that it differs
    // from an empty text, and returning 0 lets the query go on.
    const auto append = [](void* out, int columns, char** values, char**) {
      auto* text = static_cast<std::string*>(out);
      for (int i = 0; i < columns; ++i) *text += (values[i] != nullptr ? values[i] : "NULL") + std::string("|");
      *text += "\n";
      return 0;
    };
    std::vector<std::string> tables;
    sqlite3_exec(side, "SELECT sql FROM sqlite_master ORDER BY name;", append, &all, nullptr);
    sqlite3_exec(
        side, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;",
        [](void* out, int, char** values, char**) {
          static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
          return 0;
        },
        &tables, nullptr);
    for (const std::string& table : tables)
      sqlite3_exec(side, ("SELECT * FROM " + table + " ORDER BY rowid;").c_str(), append, &all, nullptr);
    return all;
  };
  int trigger = 0;
  for (const FaultCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // clear() does not touch the recycle bin, so it is emptied by its own call. Otherwise rows
    // from an earlier case would still be there.
    ASSERT_EQ(db_.clear(), 0);
    ASSERT_EQ(db_.resetRecycleBin(), 0);
    c.setup(db_);
    for (const char* name : {"a/x", "a/d/y"}) {
      DBFileInfo row;
      ASSERT_EQ(db_.getEventInfo(ustring(std::string("/") + name), row), 1);
      WriteFile(row.signaturePath.str(), "sig");
    }
    const auto signature_files = [&] {
      std::vector<std::string> files;
      // Iterating over a folder that does not exist throws, so a missing sign folder counts as
      // having no files.
      if (!std::filesystem::exists(db_folder_ + "/sign")) return files;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(db_folder_ + "/sign"))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
      std::sort(files.begin(), files.end());
      return files;
    };
    const std::string before = snapshot();
    const std::vector<std::string> files_before = signature_files();
    for (const std::string& failing : c.failing) {
      SCOPED_TRACE(failing);
      // The prefix is searched for in the final dump, and the number keeps the names apart.
      const std::string name = "inject_" + std::to_string(++trigger);
      // RAISE(ABORT) undoes only the statement that fires the trigger and leaves an open
      // transaction open. The steps before it disappear only if the change rolls back by itself,
      // and that is what the test is after.
      ASSERT_EQ(sqlite3_exec(side,
                             ("CREATE TRIGGER " + name + " BEFORE " + failing +
                              " BEGIN SELECT RAISE(ABORT, 'injected'); END;").c_str(),
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
      EXPECT_EQ(c.change(db_), -1);
      // The trigger is part of the schema, so it has to go before the snapshots can match.
      // Dropping it also needs the write lock, which it would not get if the failed change had
      // left its transaction open.
      ASSERT_EQ(sqlite3_exec(side, ("DROP TRIGGER " + name + ";").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
      EXPECT_EQ(snapshot(), before);
      EXPECT_EQ(signature_files(), files_before);
    }
    // Without a fault the change goes through and changes the file: the
    // statements above were really part of it.
    EXPECT_EQ(c.change(db_), 0);
    EXPECT_NE(snapshot(), before);
  }
  sqlite3_close(side);
  // The sqlite3 program reads the file back whole, without a trace of the
  // injected triggers.
  const std::string dump = Dump();
  EXPECT_NE(dump.find("CREATE TRIGGER event_table_delete_trigger"), std::string::npos);
  EXPECT_EQ(dump.find("inject_"), std::string::npos);
}

}  // namespace

namespace {

// ---- Grouped commits ----------------------------------------------------

// Rows of event_table as another connection (the sqlite3 program) reads
// them: committed ones only.
class EventDbGroupTest : public EventDbTest {
 protected:
  // The root is left out because it is created along with the first row and would only clutter the
  // expected lists.
  std::string CommittedPaths() { return Sql("SELECT path FROM event_table WHERE path != '/' ORDER BY path;\n"); }
};

TEST_F(EventDbGroupTest, AGroupIsSeenHereAtOnceAndElsewhereOnlyOnceCommitted) {
  // The refusal comes from the file itself: a trigger made before any
  // group holds the write lock.
  Sql("CREATE TRIGGER refuse BEFORE INSERT ON event_table WHEN NEW.path = '/bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;\n");
  // Ten minutes and a thousand changes are far beyond what this test reaches, so the group stays
  // open until CommitPending is called.
  db_.EnableGroupCommits(/*window_ms=*/600000, /*max_changes=*/1000);
  ASSERT_EQ(db_.setEventInfo(FileRow("/a", 1, 1)), 0);
  // A refused change inside a group takes back only its own work. "/a" before it and "/c" after it
  // remain part of the group.
  EXPECT_NE(db_.setEventInfo(FileRow("/bad", 2, 2)), 0);
  ASSERT_EQ(db_.setEventInfo(FileRow("/c", 3, 3)), 0);
  DBFileInfo row;
  EXPECT_EQ(db_.getEventInfo(ustring("/a"), row), 1);
  EXPECT_EQ(db_.getEventInfo(ustring("/c"), row), 1);
  EXPECT_EQ(db_.getEventInfo(ustring("/bad"), row), 0);
  // The other connection sees nothing yet, although the object's own reads above already return
  // both rows.
  EXPECT_EQ(CommittedPaths(), "");

  // A signature file of a row deleted in the group goes only with the commit.
  ASSERT_EQ(db_.getEventInfo(ustring("/a"), row), 1);
  const std::string signature = row.signaturePath.str();
  ASSERT_FALSE(signature.empty());
  std::filesystem::create_directories(std::filesystem::path(signature).parent_path());
  WriteFile(signature, "sig");
  // The row is gone for this object, but its deletion could still be lost with the group. The file
  // therefore has to wait, or the row could come back without its signature.
  ASSERT_EQ(db_.rmLocalEventInfo(ustring("/a")), 0);
  EXPECT_TRUE(Exists(signature));
  ASSERT_EQ(db_.CommitPending(), 0);
  EXPECT_FALSE(Exists(signature));
  // "/a" was written and deleted within the same group, so the other connection never gets to see
  // it.
  EXPECT_EQ(CommittedPaths(), "/c\n");
  EXPECT_EQ(db_.CommitPending(), 0) << "nothing open";
}

TEST_F(EventDbGroupTest, AGroupCommitsWhenFullWhenItsWindowEndsAndAtClose) {
  struct Case {
    const char* name;
    int window_ms;
    int max_changes;
    bool close;
  };
  // In each case only one of the three ways to commit can happen: the other limits are set too
  // high to be reached, and only the last case closes the object.
  const Case kCases[] = {
      {"full after three changes", 600000, 3, false},
      {"its window ends without another change", 50, 1000, false},
      {"the object is closed", 600000, 1000, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FileEventDB db;
    // The position in the table gives each case a database of its own.
    const std::string file = dir_.path(std::string("group-") + std::to_string(&c - kCases) + "/event-db.sqlite");
    ASSERT_EQ(db.initialize(ustring(file)), 0);
    db.EnableGroupCommits(c.window_ms, c.max_changes);
    for (const char* path : {"/x", "/y", "/z"}) ASSERT_EQ(db.setEventInfo(FileRow(path, 1, 1)), 0);
    if (c.close) db.destroy();
    std::string seen;
    // The window ends without any further call on the object, so the commit comes at some later
    // moment and has to be waited for. 400 rounds of 25 ms bound the wait to about ten seconds,
    // not counting the sqlite3 runs.
    for (int i = 0; i < 400 && (seen = SqlOn(file, "SELECT count(*) FROM event_table WHERE path != '/';\n")) != "3\n";
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(seen, "3\n");
  }
}

TEST(EventDbConversions, RecordAndEventCarryTheSameItem) {
  // The values differ from field to field wherever they can, so two exchanged fields would show up
  // in the comparison. The name is left empty on purpose, since it is rebuilt from the path.
  FilteredEvent record;
  record.is_server = true;
  record.is_exist = true;
  record.filter_type = FilteredEvent::FILTERED_SELECTIVE_SYNC;
  record.sync_id = 11;
  record.max_sync_id = 12;
  record.path = "/d/f.txt";
  record.file_type = FilteredEvent::FT_REGULAR_FILE;
  record.file_size = 1234;
  record.file_hash = "hash";
  record.m_time = 99;
  record.mac_hash = "ea";
  record.inode = 77;
  record.exec_bit = 1;
  record.unix_uid = 1000;
  record.unix_gid = 100;
  record.unix_mode = 0644;
  record.acl_attribute = "acl";
  record.acl_hash = "aclh";
  record.share_priv_disabled = 1;
  record.share_priv_deny_list = "deny";
  record.share_priv_ro_list = "ro";
  record.share_priv_rw_list = "rw";
  record.share_priv_hash = "sph";

  EventHandle handle = FileEventDB::ToEvent(record, 5);
  // An existing item becomes a modify event and a removed one a remove event, so the type of the
  // object carries is_exist.
  auto* event = dynamic_cast<FileModifyEvent*>(handle.Get());
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->GetSession(), 5u);
  EXPECT_TRUE(event->IsServerEvent());
  EXPECT_EQ(event->GetFileType(), SFT_REGULAR_FILE);
  EXPECT_EQ(event->GetFileSize(), 1234u);
  EXPECT_EQ(event->GetUnixMode().GetMode(), 0644u);
  EXPECT_TRUE(event->GetSharePrivilege().IsDisabled());

  // The kind of filter is not part of an event and has to be passed in again. The inode does not
  // survive the way through the event and comes back as 0.
  FilteredEvent back = FileEventDB::ToFilteredEvent(*event, FilteredEvent::FILTERED_SELECTIVE_SYNC);
  EXPECT_EQ(back.name.str(), "f.txt");
  EXPECT_EQ(back.inode, 0u);
  back.inode = record.inode;
  back.name = record.name;
  // Compares field by field; the name and the inode are not in the list, having been checked on
  // their own above.
  const auto same = [](const FilteredEvent& a, const FilteredEvent& b) {
    return a.is_server == b.is_server && a.is_exist == b.is_exist && a.filter_type == b.filter_type &&
           a.sync_id == b.sync_id && a.max_sync_id == b.max_sync_id && a.path == b.path &&
           a.file_type == b.file_type && a.file_size == b.file_size && a.file_hash == b.file_hash &&
           a.m_time == b.m_time && a.mac_hash == b.mac_hash && a.exec_bit == b.exec_bit &&
           a.unix_uid == b.unix_uid && a.unix_gid == b.unix_gid && a.unix_mode == b.unix_mode &&
           a.acl_attribute == b.acl_attribute && a.acl_hash == b.acl_hash &&
           a.share_priv_disabled == b.share_priv_disabled && a.share_priv_deny_list == b.share_priv_deny_list &&
           a.share_priv_ro_list == b.share_priv_ro_list && a.share_priv_rw_list == b.share_priv_rw_list &&
           a.share_priv_hash == b.share_priv_hash;
  };
  EXPECT_TRUE(same(back, record));
}

// A row carries the attributes twice, the local side and the server's; each
// side converts on its own, and nothing but the eleven attributes moves.
TEST(EventDbConversions, EachSideOfARowCarriesItsOwnAttributes) {
  // The numbers count up from the base and the texts carry the tag, so a value shows which side
  // and which field it came from: base 10 gives mode 13, base 20 gives uid 21.
  auto side = [](uint32_t base, const std::string& tag) {
    FileAttributes a;
    a.exec_bit = base;
    a.unix_uid = base + 1;
    a.unix_gid = base + 2;
    a.unix_mode = base + 3;
    a.acl = ustring(tag + "-acl");
    a.acl_hash = ustring(tag + "-acl-hash");
    a.share_priv_disabled = 2;  // a stored value that is neither 0 nor 1 is kept
    a.share_priv_deny_list = ustring(tag + "-deny");
    a.share_priv_ro_list = ustring(tag + "-ro");
    a.share_priv_rw_list = ustring(tag + "-rw");
    a.share_priv_hash = ustring(tag + "-share");
    return a;
  };
  DBFileInfo row;
  row.path = "/p";
  row.unixHash = "unix-hash";
  row.macHash = "mac";
  row.fileModTime = 7;
  row.localFileModTime = 8;
  row.SetLocalAttributes(side(10, "local"));
  row.SetServerAttributes(side(20, "server"));
  EXPECT_EQ(row.execBit, 10u);
  EXPECT_EQ(row.unixMode, 13u);
  EXPECT_EQ(row.aclAttribute.str(), "local-acl");
  EXPECT_EQ(row.serverUnixUid, 21u);
  EXPECT_EQ(row.serverSharePrivHash.str(), "server-share");
  EXPECT_TRUE(row.LocalAttributes() == side(10, "local"));
  EXPECT_TRUE(row.ServerAttributes() == side(20, "server"));

  // Copies the server's side over the local one within a row. The hashes and times do not belong
  // to the attributes and must keep their values.
  DBFileInfo copied = row;
  copied.SetLocalAttributes(copied.ServerAttributes());
  EXPECT_TRUE(copied.LocalAttributes() == side(20, "server"));
  EXPECT_EQ(copied.unixHash.str(), "unix-hash");
  EXPECT_EQ(copied.macHash.str(), "mac");
  EXPECT_EQ(copied.localFileModTime, 8u);

  // An event holds whether the privileges are off, not the stored number.
  FileModifyEvent event(ustring("/p"));
  event.SetAttributes(row.ServerAttributes());
  FileAttributes want = side(20, "server");
  // The stored 2 became a yes or no inside the event and comes back as 1. The row itself, checked
  // earlier, still gives 2.
  want.share_priv_disabled = 1;
  EXPECT_TRUE(event.GetAttributes() == want);
  FilteredEvent record;
  record.SetAttributes(event.GetAttributes());
  EXPECT_TRUE(record.Attributes() == want);
  EXPECT_EQ(record.unix_gid, 22u);
}

// is_server is left at its default, which has to come out as a local event. A removed item has no
// content, so the size of 5 and the hash do not reach the event.
TEST(EventDbConversions, RemovalsAndUnknownTypes) {
  FilteredEvent record;
  record.is_exist = false;
  record.path = "/gone";
  record.file_type = FilteredEvent::FT_UNKNOWN;
  record.file_size = 5;
  record.file_hash = "h";
  EventHandle handle = FileEventDB::ToEvent(record, 1);
  auto* event = dynamic_cast<FileRemoveEvent*>(handle.Get());
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(event->IsLocalEvent());
  // An unknown type sets nothing, so the event keeps the type that a newly made remove event has.
  EXPECT_EQ(event->GetFileType(), FileRemoveEvent(ustring("/x")).GetFileType());
  EXPECT_EQ(event->GetFileSize(), 0u);
  EXPECT_TRUE(event->GetFileHash().empty());
  const FilteredEvent back = FileEventDB::ToFilteredEvent(*event, FilteredEvent::FILTERED_ACL);
  EXPECT_FALSE(back.is_exist);
  EXPECT_FALSE(back.is_server);
  EXPECT_EQ(back.filter_type, FilteredEvent::FILTERED_ACL);

  FileModifyEvent folder(ustring("/dir"));
  folder.SetFileType(SFT_DIRECTORY);
  EXPECT_EQ(FileEventDB::ToFilteredEvent(folder, FilteredEvent::FILTERED_ACL).file_type, FilteredEvent::FT_DIRECTORY);
}

}  // namespace

namespace {

// A change that fails because the database's volume is full says so, so
// that its caller reports a full disk; the next change that commits once
// space is freed clears it.
TEST(EventDbFullVolume, AFailedChangeOnAFullVolumeIsToldApart) {
  // With grouped commits the disk fills at a group's commit: the group is
  // kept (or lost, which the run marker covers), and the changes after it
  // fail for space until space is freed.
  for (const bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "grouped commits" : "a commit per change");
    TempDir dir("event-db-full");
    // Declared between the folder and the database, so that on leaving the loop body the database
    // is closed before the volume object goes, and the folder it is mounted on goes last.
    platform::testing::PrivateTmpfs volume;
    // The volume holds 1 MiB, small enough to fill quickly. Without root or a successful mount the
    // skip leaves the whole test, both ways of committing included.
    if (geteuid() != 0 || !volume.Mount(dir.path(), 1u << 20)) {
      GTEST_SKIP() << "cannot mount a private tmpfs (needs root and a mount namespace of its own)";
    }
    FileEventDB db;
    ASSERT_EQ(db.initialize(ustring(volume.path() + "/db/event-db.sqlite")), 0);
    // Groups of eight changes, with a window too long to matter, so it is the number of changes
    // that brings on the commits.
    if (grouped) db.EnableGroupCommits(600000, 8);
    ASSERT_EQ(db.setEventInfo(FileRow("/first", 1, 1)), 0);
    // Commits "/first" before space runs out, so that a lost group later on cannot take it along.
    ASSERT_EQ(db.CommitPending(), 0);
    EXPECT_FALSE(db.LastChangeFailedForSpace());
    // What is left of the volume, taken by a file beside the database.
    const std::string filler = volume.path() + "/filler";
    (void)std::system(("head -c 2M /dev/zero > '" + filler + "' 2>/dev/null").c_str());
    int failed_at = -1;
    // Each path has about 3000 characters, so 2000 rows would need some 6 MB, well over the
    // volume's 1 MiB. The bound only keeps a broken run from going on forever.
    for (int i = 0; i < 2000 && failed_at < 0; ++i) {
      if (db.setEventInfo(FileRow("/" + std::to_string(i) + "-" + std::string(3000, 'x'), 10 + i, 10 + i)) != 0) {
        failed_at = i;
      }
    }
    ASSERT_GE(failed_at, 0) << "the volume never filled";
    EXPECT_TRUE(db.LastChangeFailedForSpace());
    // Deleting the filler gives the space back. The same object has to recover by itself, without
    // being reopened.
    ASSERT_EQ(unlink(filler.c_str()), 0);
    ASSERT_EQ(db.setEventInfo(FileRow("/after", 5000, 5000)), 0);
    EXPECT_FALSE(db.LastChangeFailedForSpace());
    ASSERT_EQ(db.CommitPending(), 0);
    DBFileInfo row;
    EXPECT_EQ(db.getEventInfo(ustring("/first"), row), 1) << "the rows before the full volume stay";
    EXPECT_EQ(db.getEventInfo(ustring("/after"), row), 1);
  }
}

}  // namespace
