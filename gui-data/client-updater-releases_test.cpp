// The release steps 14 to 21 on stored data written by hand at each
// release. The oracle is the sqlite3 program running each step's script
// (gui-data/testdata/release-steps) on a copy: after every step the
// databases must dump exactly as the copy does and pass integrity_check.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/event-db.h"
#include "filter/black-list.h"
#include "gui-data/client-updater-releases.h"
#include "gui-data/client-updater-sequence.h"
#include "gui-data/client-updater-v14.h"
#include "gui-data/client-updater-v15.h"
#include "gui-data/client-updater-v16.h"
#include "gui-data/client-updater-v17.h"
#include "gui-data/client-updater-v18.h"
#include "gui-data/client-updater-v19.h"
#include "gui-data/client-updater-v20.h"
#include "gui-data/client-updater-v21.h"
#include "gui-data/testing/release-fixtures.h"
#include "gui-data/testing/sqlite-fixtures.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using upgrade_testing::EventDbSql;
using upgrade_testing::First;
using upgrade_testing::Sqlite;
using upgrade_testing::SystemDbSql;

// A step's script as the sqlite3 program is to run it.
std::string Script(const std::string& name) {
  return ReadFileBytes(std::string(LARKSPAN_SOURCE_DIR) + "/gui-data/testdata/release-steps/" + name + ".sql");
}

// Compares databases by content: two files with the same schema and rows give the same dump even
// where their pages are laid out differently, which is to be expected when two programs made the
// changes.
std::string Dump(const std::string& db) { return Sqlite(db, ".dump\n"); }
// integrity_check's answer, then the dump, from one run of the program.
std::string CheckedDump(const std::string& db) { return Sqlite(db, "PRAGMA integrity_check;\n.dump\n"); }

// Makes one step without a sequence around it, so that a test can look at the databases between
// two steps. A release outside 14 to 21 gives null.
std::unique_ptr<ClientSingleUpdater> StepFor(int release, const std::string& data) {
  const ustring d(data);
  switch (release) {
    case 14: return std::make_unique<ClientUpdaterV14>(d);
    case 15: return std::make_unique<ClientUpdaterV15>(d);
    case 16: return std::make_unique<ClientUpdaterV16>(d);
    case 17: return std::make_unique<ClientUpdaterV17>(d);
    case 18: return std::make_unique<ClientUpdaterV18>(d);
    case 19: return std::make_unique<ClientUpdaterV19>(d);
    case 20: return std::make_unique<ClientUpdaterV20>(d);
    case 21: return std::make_unique<ClientUpdaterV21>(d);
    default: return nullptr;
  }
}

// The entries of a folder in the order a listing gives them.
std::vector<std::string> ListingOrder(const std::string& folder) {
  // The order of a directory_iterator is unspecified, so a test that needs "the second task" asks
  // here once the folders exist, rather than assuming that 3 comes before 5.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// What SQLite keeps beside a database, and the work copy with its own.
std::vector<std::string> LeftBeside(const std::string& db) {
  std::vector<std::string> left;
  for (const char* suffix : {"-journal", "-wal", "-shm", ".bak", ".bak-journal", ".bak-wal", ".bak-shm"}) {
    // symlink_status looks at the entry itself, so a dangling link left beside the database counts
    // as a leftover too; a plain exists would follow it and miss it.
    if (fs::exists(fs::symlink_status(db + suffix))) left.push_back(db + suffix);
  }
  return left;
}

// A data folder "data" with "db/sys.sqlite" and the tasks' folders.
struct Stored {
  explicit Stored(const std::string& name = "stored") : dir(name) {}
  // Must stay declared before `data`, whose initialiser calls dir.path: members are initialised in
  // the order of their declaration.
  TempDir dir;
  std::string data = dir.path("data");
  std::string db() const { return data + "/db/sys.sqlite"; }
  std::string task(const std::string& id) const { return data + "/session/" + id; }
  std::string event_db(const std::string& id) const { return task(id) + "/db/event-db.sqlite"; }
  // Read by the sqlite3 program and not by the upgrade's own code, so a mistake in how a step
  // reads the release cannot hide a mistake in how it writes it.
  std::string Release() const { return First(db(), "SELECT value FROM system_table WHERE key = 'release_version';"); }

  void MakeSystem(int release, const std::string& rows = "") const {
    fs::create_directories(data + "/db");
    // Starts as a failure, so a run that never reports a status is not taken for a success. The
    // ASSERT below leaves this helper and not the calling test, which goes on with the failure
    // recorded.
    int status = -1;
    const std::string out = Sqlite(db(), SystemDbSql(release) + rows, &status);
    ASSERT_EQ(status, 0) << out;
  }
  // `sync_id` is plain text, while `merge` is a piece of SQL: "'1'" stores a text, "3" a number
  // and "NULL" a null, and an empty string stores no row.
  void MakeEventDb(const std::string& id, int release, const std::string& sync_id, const std::string& merge = "") const {
    fs::create_directories(task(id) + "/db");
    int status = -1;
    const std::string out = Sqlite(event_db(id), EventDbSql(release, sync_id, merge), &status);
    ASSERT_EQ(status, 0) << out;
  }
};

// Rows of a system database at `release`: connections 1 (with tasks) and 2
// (none), tasks 3 (read-only, view 7), 5 (view 8) and 6 (view 9), and the
// server views 7 and 8. Release 14 adds tasks the step drops: 7 (no bit 2)
// and 9 (connection 4 is gone).
std::string RowsAt(int release) {
  std::string sql =
      "INSERT INTO connection_table (id, server_name, linked, conn_mode) VALUES (1, 'nas', 0, 2), "
      "(2, 'old-nas', 1, 1);\n";
  // Release 14 packs a task's state into `attribute`. Task 3 has 2 | 16 = 18 and must come out
  // read-only; tasks 5 (2) and 6 (2 | 4 = 6) lack the 16 and must not. Task 7 has the 16 without
  // the 2, and task 9 has both bits but names connection 4, which is not inserted, so each of the
  // two drop conditions has a task of its own.
  if (release == 14) {
    return sql +
           "INSERT INTO session_table (id, conn_id, share_name, ctime, view_id, sync_folder, perm_mode, attribute) "
           "VALUES (3, 1, 'home', 1600000003, 7, '/home/u/docs', 1, 2 | 16), "
           "(5, 1, 'photo', 1600000005, 8, '/home/u/pics', 0, 2), "
           "(6, 1, 'music', 1600000006, 9, '/home/u/music', 0, 2 | 4), "
           "(7, 1, 'video', 1600000007, 10, '/home/u/video', 0, 16), "
           "(9, 4, 'gone', 1600000009, 11, '/home/u/gone', 0, 2 | 16);\n";
  }
  // The node_id column exists from release 16 on. Both pieces are empty before that, so one
  // statement serves both shapes: task 3 gets "7, '/home/u/docs'" at 15 and "7, 7, '/home/u/docs'"
  // at 16. The node equals the view because that is what step 15 fills in.
  const std::string node = release >= 16 ? ", node_id" : "";
  auto node_of = [&](int view) { return release >= 16 ? ", " + std::to_string(view) : std::string(); };
  sql += "INSERT INTO session_table (id, conn_id, share_name, ctime, view_id" + node +
         ", sync_folder, is_read_only, is_daemon_enable) VALUES "
         "(3, 1, 'home', 1600000003, 7" + node_of(7) + ", '/home/u/docs', 1, 1), "
         "(5, 1, 'photo', 1600000005, 8" + node_of(8) + ", '/home/u/pics', 0, 1), "
         "(6, 1, 'music', 1600000006, 9" + node_of(9) + ", '/home/u/music', 0, 1);\n";
  sql += "INSERT INTO server_view_table (view_id" + node + ", conn_id, privilege, name) VALUES (7" + node_of(7) +
         ", 1, 3, 'home'), (8" + node_of(8) + ", 1, 1, 'photo');\n";
  return sql;
}

// The oracle of step `release` on the copy `oracle` (a data folder): the
// step's scripts run by the sqlite3 program, and what the step removes.
void RunOracleStep(int release, const std::string& oracle) {
  const std::string db = oracle + "/db/sys.sqlite";
  const std::string session = oracle + "/session";
  // Lists the event databases anew at each call, since step 14 deletes them. A missing session
  // folder gives an empty list instead of the exception directory_iterator would throw, and a task
  // folder without a database is passed over.
  auto event_dbs = [&] {
    std::vector<std::string> dbs;
    if (!fs::exists(session)) return dbs;
    for (const auto& entry : fs::directory_iterator(session)) {
      const std::string path = entry.path().string() + "/db/event-db.sqlite";
      if (fs::exists(path)) dbs.push_back(path);
    }
    return dbs;
  };
  auto run = [](const std::string& file, const std::string& sql) {
    int status = -1;
    const std::string out = Sqlite(file, sql, &status);
    ASSERT_EQ(status, 0) << file << ": " << out;
  };
  // A step leaves the number of the release it leads to, so step 15 writes '16'. It is appended to
  // the step's script and goes to the same run of the program.
  const std::string release_row = "insert or replace into system_table values ('release_version', '" +
                                  std::to_string(release + 1) + "');\n";
  switch (release) {
    case 14:
      run(db, Script("v14-system") + release_row);
      for (const auto& entry : fs::directory_iterator(session)) {
        // is_directory follows links, so a link to a folder passes the first test; the second
        // keeps the removal below from reaching into the link's target.
        if (!entry.is_directory() || entry.is_symlink()) continue;
        fs::remove_all(entry.path() / "db");
        fs::remove_all(entry.path() / "sign");
      }
      fs::remove(oracle + "/db/filter.sqlite");
      break;
    case 15:
      fs::remove(oracle + "/db/history.sqlite");
      run(db, Script("v15-system") + release_row);
      for (const std::string& event_db : event_dbs()) run(event_db, Script("v15-recycle-bin"));
      break;
    case 16: run(db, Script("v16-system") + release_row); break;
    case 17: run(db, Script("v17-system") + release_row); break;
    // Step 18 has no schema change to compare; the release row is its whole effect on the system
    // database.
    case 18: run(db, release_row); break;
    case 19: run(db, Script("v19-system") + release_row); break;
    case 20:
      for (const std::string& event_db : event_dbs()) {
        const std::string sync_id = First(event_db, "SELECT value FROM config_table WHERE key = 'sync_id';");
        const std::string merge =
            First(event_db, "SELECT cast(ifnull(value, '0') as integer) FROM config_table WHERE key = "
                            "'do_three_way_merge';");
        std::string sql = Script("v20-scan-path-table");
        // The merge value is empty when the key has no row, and std::stoi would throw on that,
        // hence the test before it. A null value was read as 0 above. So sync id 5 with merge '1'
        // queues the root, while 5 with NULL or with no row does not; sync id 0 queues it whatever
        // the merge value is.
        if (sync_id == "0" || (!merge.empty() && std::stoi(merge) > 0)) {
          sql += "INSERT INTO scan_path_table (path, ref_cnt) VALUES ('/', '1');\n";
        }
        // The merge key goes in the same run that queues the root, after its value was read above;
        // from here on the row in scan_path_table carries that information.
        run(event_db, sql + "DELETE FROM config_table WHERE key = 'do_three_way_merge';\n");
      }
      run(db, "INSERT or REPLACE INTO system_table VALUES ('release_version', '21');\n");
      break;
    case 21: run(db, Script("v21-system") + "INSERT or REPLACE INTO system_table VALUES ('release_version', '22');\n");
      break;
  }
}

TEST(ReleaseStepsTest, EveryStepFromEveryReleaseDumpsAsItsScriptRunBySqlite3) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  // A start at 14 runs eight steps and one at 21 runs a single step, 36 in all. Each step is thus
  // tried both on data written by hand at its release and on data that earlier steps produced.
  for (int start = 14; start <= 21; ++start) {
    SCOPED_TRACE("from release " + std::to_string(start));
    Stored s("releases-" + std::to_string(start));
    s.MakeSystem(start, RowsAt(start));
    if (start == 14) {
      (void)Sqlite(s.data + "/db/filter.sqlite", "CREATE TABLE config_table(key, value);\n");
      // Step 14 deletes the event databases and signatures, so their content is of no interest
      // here and a stub table is enough. Task 6 gets no folder at all, which the step has to
      // accept as well.
      for (const char* id : {"3", "5"}) {
        fs::create_directories(s.task(id) + "/db");
        fs::create_directories(s.task(id) + "/sign/01");
        WriteFileBytes(s.task(id) + "/sign/01/.02", "signature");
        (void)Sqlite(s.event_db(id), "CREATE TABLE eventinfo(id);\n");
      }
    } else {
      // Never synchronised; synchronised; synchronised with a merge due.
      s.MakeEventDb("3", start, "0");
      s.MakeEventDb("5", start, "5");
      // The merge key is stored up to release 20, whose step turns it into a queue row and deletes
      // it; a database written at 21 would no longer have it.
      s.MakeEventDb("6", start, "5", start <= 20 ? "'1'" : "");
    }
    // Step 15 removes the history database, so a later start has none to offer.
    if (start <= 15) (void)Sqlite(s.data + "/db/history.sqlite", "CREATE TABLE config_table(key, value);\n");
    const std::string oracle = s.dir.path("oracle");
    // Copied before the first step. From here the two folders go through the same releases apart
    // from each other, one by the program's steps and one by the scripts.
    fs::copy(s.data, oracle, fs::copy_options::recursive);

    for (int release = start; release <= 21; ++release) {
      SCOPED_TRACE("step " + std::to_string(release));
      std::unique_ptr<ClientSingleUpdater> step = StepFor(release, s.data);
      // Checked before each step, so that a release row the previous step failed to raise shows up
      // here and not as a puzzling difference further on.
      ASSERT_EQ(step->CheckVersion(), ClientSingleUpdater::kRunStep);
      ASSERT_TRUE(step->Update());
      // The copy advances one step at a time together with the real data, so a difference is
      // reported at the step that caused it.
      RunOracleStep(release, oracle);
      const std::string system = CheckedDump(s.db());
      // The comparison below would also pass if both databases were damaged in the same way, so
      // the answer of integrity_check, the first line of the output, is tested by itself.
      EXPECT_EQ(system.substr(0, 3), "ok\n");
      EXPECT_EQ(system, CheckedDump(oracle + "/db/sys.sqlite"));
      EXPECT_TRUE(LeftBeside(s.db()).empty()) << LeftBeside(s.db())[0];
      for (const char* id : {"3", "5", "6"}) {
        const std::string db = s.event_db(id);
        // Present on both sides or absent on both: after step 14 neither side has an event
        // database, and the content checks are skipped.
        EXPECT_EQ(fs::exists(db), fs::exists(oracle + "/session/" + id + "/db/event-db.sqlite")) << id;
        if (!fs::exists(db)) continue;
        const std::string events = CheckedDump(db);
        EXPECT_EQ(events.substr(0, 3), "ok\n") << id;
        EXPECT_EQ(events, CheckedDump(oracle + "/session/" + id + "/db/event-db.sqlite")) << id;
        EXPECT_TRUE(LeftBeside(db).empty()) << LeftBeside(db)[0];
      }
    }
    EXPECT_EQ(s.Release(), "22");
    // The database is now past the step's release, and that alone must make the step decline; a
    // further start relies on it to leave finished data as it is.
    EXPECT_EQ(StepFor(21, s.data)->CheckVersion(), ClientSingleUpdater::kSkipStep);

    // The engine opens each upgraded event database and reads it back.
    struct Want {
      const char* id;
      uint64_t sync_id;
      int queued;
    };
    // Task 3 has sync id 0 and so has the root queued from each start. Task 5 is synchronised and
    // never has it. Task 6 is synchronised too, so its root is queued by the merge key alone,
    // which was stored for the starts up to 20.
    for (const Want& want : {Want{"3", 0, 1}, Want{"5", 5, 0}, Want{"6", 5, start <= 20 ? 1 : 0}}) {
      // Step 14 deleted the event databases, so there is nothing for the engine to open.
      if (start == 14) break;
      SCOPED_TRACE(want.id);
      FileEventDB events;
      ASSERT_EQ(events.initialize(ustring(s.event_db(want.id))), 0);
      // A value that no case expects, as are the -1 and the 1 further down, so a getter that
      // reports success without writing its result fails the comparison.
      uint64_t sync_id = 99;
      ASSERT_EQ(events.getSyncId(sync_id), 0);
      EXPECT_EQ(sync_id, want.sync_id);
      DBFileInfo info;
      EXPECT_EQ(events.getEventInfo(ustring("/docs/a.txt"), info), 1);
      EXPECT_EQ(info.fileCheckSum.str(), "c0ffee");
      int queued = -1;
      ASSERT_EQ(events.countThreeWayMergeEvent(queued), 0);
      EXPECT_EQ(queued, want.queued);
      if (want.queued == 1) {
        FileEventDB::ScanEvent scan;
        ASSERT_EQ(events.getThreeWayMergeEvent(scan), 1);
        EXPECT_EQ(scan.path.str(), "/");
      }
      // The recycle bin of before 16 went empty; a later one kept its row.
      uint32_t oldest = 1;
      ASSERT_EQ(events.getOldestRecyleTime(oldest), 0);
      EXPECT_EQ(oldest, start <= 15 ? 0u : 1650000000u);
    }
  }
}

// Runs the whole sequence from 14 and looks at the end state: which rows survive, what becomes of
// the task folders, and that entries of data/session which are not real folders are left alone.
TEST(ClientUpdaterV14Test, AReleaseFourteenRootKeepsOnlyRunningTasksOfLiveConnectionsAndReachesTwentyTwo) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  Stored s;
  s.MakeSystem(14, RowsAt(14));
  (void)Sqlite(s.data + "/db/filter.sqlite", "PRAGMA journal_mode = WAL;\nCREATE TABLE config_table(key, value);\n");
  // Task 3 with its own rules, task 5 without a black filter, the folder of
  // task 7 that the step drops; all with an event database and signatures.
  for (const char* id : {"3", "5", "7"}) {
    fs::create_directories(s.task(id) + "/db");
    (void)Sqlite(s.event_db(id), "CREATE TABLE eventinfo(id);\n");
    fs::create_directories(s.task(id) + "/sign/00");
    WriteFileBytes(s.task(id) + "/sign/00/.01", "signature");
    fs::create_directories(s.task(id) + "/conf");
  }
  WriteFileBytes(s.task("3") + "/conf/blacklist.filter", "[Common]\nblack_prefix = \"~$\"\n[File]\nblack_ext = \"tmp\"\n");
  WriteFileBytes(s.task("7") + "/conf/blacklist.filter", "[Common]\nblack_prefix = \".\"\n");
  // Task 5 has no conf folder, and the check near the end wants it to stay that way: a missing
  // filter must not make the step create one.
  fs::remove(s.task("5") + "/conf");
  // Entries that are no task folder: a link to a folder of the user that
  // holds the same names, and a plain file.
  const std::string elsewhere = s.dir.path("users-folder");
  fs::create_directories(elsewhere + "/db");
  fs::create_directories(elsewhere + "/sign");
  fs::create_directories(elsewhere + "/conf");
  WriteFileBytes(elsewhere + "/db/keep.txt", "mine");
  WriteFileBytes(elsewhere + "/conf/blacklist.filter", "[Common]\nblack_prefix = \"x\"\n");
  // The link bears a task's id as its name and its target holds db, sign and conf, so nothing but
  // its being a link tells it from a task folder.
  fs::create_directory_symlink(elsewhere, s.task("9"));
  WriteFileBytes(s.data + "/session/notes.txt", "notes");
  const std::string filter_bytes = ReadFileBytes(elsewhere + "/conf/blacklist.filter");

  ClientUpdaterSequence sequence;
  AddReleaseSteps(&sequence, ustring(s.data));
  ASSERT_TRUE(sequence.Run());

  EXPECT_EQ(s.Release(), "22");
  EXPECT_EQ(First(s.db(), "PRAGMA integrity_check;"), "ok");
  // Tasks with the bit 2 and a live connection, read-only from the bit 16.
  EXPECT_EQ(First(s.db(), "SELECT group_concat(id || ':' || is_read_only || ':' || is_daemon_enable || ':' || "
                          "sync_direction || ':' || remote_path, ' ') FROM (SELECT * FROM session_table ORDER BY id);"),
            "3:1:1:2:/ 5:0:1:0:/ 6:0:1:0:/");
  // Connection 2 has no tasks and is gone. Connection 1 was stored with linked 0 and conn_mode 2
  // and ends with 1 and 0, so the step resets both columns and does not copy them.
  EXPECT_EQ(First(s.db(), "SELECT group_concat(id || ':' || linked || ':' || conn_mode) FROM connection_table;"), "1:1:0");
  EXPECT_EQ(First(s.db(), "SELECT value FROM system_table WHERE key = 'enable_filtered_iconoverlay';"), "1");
  EXPECT_EQ(First(s.db(), "SELECT count(*) FROM server_view_table;"), "0");
  // Task 7 loses its row, yet its folder is emptied like the others: the clean-up goes by the
  // folders on disk and not by the tasks that are kept.
  for (const char* id : {"3", "5", "7"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(fs::exists(s.task(id) + "/db"));
    EXPECT_FALSE(fs::exists(s.task(id) + "/sign"));
  }
  for (const char* id : {"3", "7"}) {
    SCOPED_TRACE(id);
    BlackList2 rules;
    // The two filters start differently: that of task 3 has the prefix "~$" and no ".", that of
    // task 7 already has ".". Both have to end with ".".
    ASSERT_EQ(rules.Load(ustring(s.task(id) + "/conf/blacklist.filter")), 0);
    const value_type_string_set& prefixes = rules.GetFilter()->Common.black_prefix;
    EXPECT_TRUE(BlackList2::StringSetValueExist(&prefixes, ustring(".")));
    // StringSetValueExist would be content with two equal entries; the count shows that a "."
    // already there, as in task 7, is not added again.
    size_t dots = 0;
    for (size_t i = 0; i < prefixes.used; ++i) dots += std::string(prefixes.set[i]) == ".";
    EXPECT_EQ(dots, 1u);
    // Comes last because `prefixes` refers into the filter that GetFilter handed out.
    rules.ReturnFilter();
  }
  BlackList2 kept;
  ASSERT_EQ(kept.Load(ustring(s.task("3") + "/conf/blacklist.filter")), 0);
  // The rules task 3 had before must still work beside the new prefix: the first path matches by
  // "~$", the second by the extension "tmp".
  EXPECT_NE(kept.TestFilePath(ustring("/docs/~$report.doc")), 0);
  EXPECT_NE(kept.TestFilePath(ustring("/docs/a.tmp")), 0);
  EXPECT_FALSE(fs::exists(s.task("5") + "/conf"));
  EXPECT_FALSE(fs::exists(s.data + "/db/filter.sqlite"));
  // The linked entry's target and the file are as they were.
  EXPECT_EQ(ReadFileBytes(elsewhere + "/db/keep.txt"), "mine");
  EXPECT_TRUE(fs::is_directory(elsewhere + "/sign"));
  EXPECT_EQ(ReadFileBytes(elsewhere + "/conf/blacklist.filter"), filter_bytes);
  EXPECT_TRUE(fs::is_symlink(s.task("9")));
  EXPECT_EQ(ReadFileBytes(s.data + "/session/notes.txt"), "notes");
}

TEST(ClientUpdaterV14Test, LinksNamedDbOrSignInATaskFolderGoAsLinksAndTheirTargetsStay) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  Stored s;
  s.MakeSystem(14, RowsAt(14));
  const std::string elsewhere = s.dir.path("elsewhere");
  fs::create_directories(elsewhere + "/inner");
  WriteFileBytes(elsewhere + "/inner/event-db.sqlite", "someone else's");
  fs::create_directories(s.task("3"));
  fs::create_directory_symlink(elsewhere + "/inner", s.task("3") + "/db");
  // "db" is a link to a folder and "sign" a link to a file, so both kinds are covered. A removal
  // that followed them would delete or empty what they point at.
  fs::create_symlink(elsewhere + "/inner/event-db.sqlite", s.task("3") + "/sign");
  // A real "db" folder holding a link out: the link goes, not its target.
  fs::create_directories(s.task("5") + "/db");
  fs::create_directory_symlink(elsewhere, s.task("5") + "/db/out");
  ASSERT_TRUE(ClientUpdaterV14(ustring(s.data)).Update());
  EXPECT_EQ(s.Release(), "15");
  for (const char* gone : {"3/db", "3/sign", "5/db"}) {
    // exists on the plain path would follow a link and call a dangling one gone; symlink_status
    // reports whether the entry itself is still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(s.data + "/session/" + gone))) << gone;
  }
  EXPECT_EQ(ReadFileBytes(elsewhere + "/inner/event-db.sqlite"), "someone else's");
}

TEST(ClientUpdaterV14Test, ARefusedBlackFilterFailsTheStepAndTheRerunsChangeNothingMore) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  Stored s;
  s.MakeSystem(14, RowsAt(14));
  (void)Sqlite(s.data + "/db/filter.sqlite", "CREATE TABLE config_table(key, value);\n");
  for (const char* id : {"3", "5"}) {
    fs::create_directories(s.task(id) + "/db");
    (void)Sqlite(s.event_db(id), "CREATE TABLE eventinfo(id);\n");
    fs::create_directories(s.task(id) + "/sign");
    fs::create_directories(s.task(id) + "/conf");
  }
  // The second task in the listing has a filter BlackList2 refuses.
  const std::vector<std::string> order = ListingOrder(s.data + "/session");
  ASSERT_EQ(order.size(), 2u);
  const std::string good = s.task(order[0]) + "/conf/blacklist.filter";
  const std::string bad = s.task(order[1]) + "/conf/blacklist.filter";
  WriteFileBytes(good, "[File]\nblack_ext = \"tmp\"\n");
  // The closing quote is missing, which makes the file one that cannot be read as a filter.
  const std::string broken = "[File]\nblack_ext = \"tmp\n";
  WriteFileBytes(bad, broken);
  const std::string system_bytes = ReadFileBytes(s.db());

  ClientUpdaterSequence first;
  AddReleaseSteps(&first, ustring(s.data));
  EXPECT_FALSE(first.Run());
  // The system database is as it was; what the walk did in place stays.
  EXPECT_EQ(ReadFileBytes(s.db()), system_bytes);
  EXPECT_FALSE(fs::exists(s.task(order[0]) + "/db"));
  // The failing task has lost its database as well, so within a task the removal comes before the
  // filter is read. A rerun therefore meets folders whose databases are already gone and has to
  // accept them.
  EXPECT_FALSE(fs::exists(s.task(order[1]) + "/db"));
  EXPECT_EQ(ReadFileBytes(bad), broken);
  // Still there because it is removed after the walk has succeeded.
  EXPECT_TRUE(fs::exists(s.data + "/db/filter.sqlite"));
  const std::string written = ReadFileBytes(good);
  // The text written above had no black_prefix, so finding one shows that the first task's filter
  // was changed before the walk failed.
  EXPECT_NE(written.find("black_prefix"), std::string::npos) << written;

  // The next start fails the same way and changes nothing more.
  ClientUpdaterSequence second;
  AddReleaseSteps(&second, ustring(s.data));
  EXPECT_FALSE(second.Run());
  EXPECT_EQ(ReadFileBytes(s.db()), system_bytes);
  // The first filter already holds the new prefix, so walking over it again must not add to it or
  // rewrite it differently; otherwise it would grow with each failed start.
  EXPECT_EQ(ReadFileBytes(good), written);

  // Once the filter is mended the step ends, the first filter unchanged.
  WriteFileBytes(bad, "[File]\nblack_ext = \"bak\"\n");
  ClientUpdaterSequence third;
  AddReleaseSteps(&third, ustring(s.data));
  EXPECT_TRUE(third.Run());
  EXPECT_EQ(s.Release(), "22");
  EXPECT_EQ(ReadFileBytes(good), written);
  BlackList2 mended;
  ASSERT_EQ(mended.Load(ustring(bad)), 0);
  EXPECT_TRUE(BlackList2::StringSetValueExist(&mended.GetFilter()->Common.black_prefix, ustring(".")));
  mended.ReturnFilter();
  EXPECT_FALSE(fs::exists(s.data + "/db/filter.sqlite"));
  EXPECT_TRUE(LeftBeside(s.db()).empty());
}

TEST(ClientUpdaterV15Test, NodeIdsFollowViewIdsTheRecycleBinsEmptyAndTheHistoryGoes) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  Stored s;
  s.MakeSystem(15, RowsAt(15));
  (void)Sqlite(s.data + "/db/history.sqlite",
               "PRAGMA journal_mode = WAL;\nCREATE TABLE config_table(key, value);\n");
  s.MakeEventDb("3", 15, "0");
  s.MakeEventDb("5", 15, "5");
  // Calls the one step and not the sequence, which would carry the data on to 22 and hide the
  // state at 16.
  ASSERT_TRUE(ClientUpdaterV15(ustring(s.data)).Update());
  EXPECT_EQ(s.Release(), "16");
  // The node id is the view id repeated: task 3 with view 7 gives 3:7:7.
  EXPECT_EQ(First(s.db(), "SELECT group_concat(id || ':' || view_id || ':' || node_id) FROM session_table;"),
            "3:7:7,5:8:8,6:9:9");
  EXPECT_EQ(First(s.db(), "SELECT group_concat(view_id || ':' || node_id || ':' || name) FROM server_view_table;"),
            "7:7:home,8:8:photo");
  EXPECT_EQ(First(s.db(), "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'index' AND "
                          "tbl_name = 'session_table' ORDER BY name);"),
            "session_table_name_idx,session_table_node_idx,session_table_view_idx");
  EXPECT_FALSE(fs::exists(s.data + "/db/history.sqlite"));
  for (const char* id : {"3", "5"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(First(s.event_db(id), "SELECT count(*) FROM recycle_bin_table;"), "0");
    EXPECT_EQ(First(s.event_db(id), "SELECT count(*) FROM event_table;"), "2");
    // The journal mode is stored in the database file, so this shows that the file the step leaves
    // in place still has WAL switched on and did not fall back to a rollback journal.
    EXPECT_EQ(First(s.event_db(id), "PRAGMA journal_mode;"), "wal");
    EXPECT_TRUE(LeftBeside(s.event_db(id)).empty()) << LeftBeside(s.event_db(id))[0];
  }
}

TEST(ClientUpdaterV15Test, AnEventDatabaseTheStepCannotChangeFailsItAsItWasWithNoCopyBeside) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  struct Case {
    const char* name;
    std::function<void(const std::string& db)> make;
  };
  const Case kCases[] = {
      {"not a database", [](const std::string& db) { WriteFileBytes(db, std::string(8192, 'x')); }},
      {"no recycle-bin table",
       [](const std::string& db) {
         (void)Sqlite(db, "PRAGMA journal_mode = WAL;\nCREATE TABLE config_table(key, value);\n"
                          "INSERT INTO config_table VALUES ('sync_id', '4');\n");
       }},
  };
  // The two databases fail at different points: the first is no SQLite file at all, while the
  // second opens normally and has a sync id but lacks the table the script empties.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Stored s;
    s.MakeSystem(15, RowsAt(15));
    (void)Sqlite(s.data + "/db/history.sqlite", "CREATE TABLE config_table(key, value);\n");
    fs::create_directories(s.task("3") + "/db");
    c.make(s.event_db("3"));
    const std::string event_bytes = ReadFileBytes(s.event_db("3"));
    const std::string system_bytes = ReadFileBytes(s.db());
    // The second round stands for the next start. The history database is already gone by then,
    // and the step must fail in the same way, with the same bytes on disk.
    for (int start = 0; start < 2; ++start) {
      EXPECT_FALSE(ClientUpdaterV15(ustring(s.data)).Update());
      EXPECT_EQ(ReadFileBytes(s.event_db("3")), event_bytes);
      EXPECT_TRUE(LeftBeside(s.event_db("3")).empty()) << LeftBeside(s.event_db("3"))[0];
      // The system database must stay at 15 when a task's database fails; were it raised to 16,
      // the next start would skip the step and that task would never be upgraded.
      EXPECT_EQ(ReadFileBytes(s.db()), system_bytes);
    }
    // Removed before the walk, and gone it stays.
    EXPECT_FALSE(fs::exists(s.data + "/db/history.sqlite"));
  }
}

TEST(ClientUpdaterV17Test, EveryTaskGetsTheRootAsRemotePathAndOnlyTheReadOnlyOneSyncsOneWay) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  Stored s;
  s.MakeSystem(17, RowsAt(17));
  ASSERT_TRUE(ClientUpdaterV17(ustring(s.data)).Update());
  EXPECT_EQ(s.Release(), "18");
  // Task 3 is the read-only one and gets sync_direction 2; tasks 5 and 6 get 0. The names,
  // folders, views and nodes in the same line show that the older columns came through with their
  // values in the right places.
  EXPECT_EQ(First(s.db(), "SELECT group_concat(id || ':' || share_name || ':' || sync_folder || ':' || view_id || ':' "
                          "|| node_id || ':' || remote_path || ':' || sync_direction || ':' || ignore_local_remove "
                          "|| ':' || conflict_policy || ':' || rename_conflict, ' ') FROM session_table;"),
            "3:home:/home/u/docs:7:7:/:2:0:compare_mtime:1 5:photo:/home/u/pics:8:8:/:0:0:compare_mtime:1 "
            "6:music:/home/u/music:9:9:/:0:0:compare_mtime:1");
  // One count covers two leftovers: anything that belongs to a table session_table_old, and an
  // index on session_table. Release 17 is expected to leave neither.
  EXPECT_EQ(First(s.db(), "SELECT count(*) FROM sqlite_master WHERE tbl_name = 'session_table_old' OR "
                          "(type = 'index' AND tbl_name = 'session_table');"),
            "0");
}

TEST(SystemOnlyStepsTest, AColumnThatAlreadyExistsFailsItsStepAtEveryStartWithNothingChanged) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  struct Case {
    int release;
    const char* column;
  };
  const Case kCases[] = {
      {16, "ALTER TABLE connection_table ADD COLUMN ssl_signature TEXT DEFAULT '';"},
      {19, "ALTER TABLE session_table ADD COLUMN is_mounted INTEGER DEFAULT 1;"},
      {21, "ALTER TABLE session_table ADD COLUMN sync_temp_file INTEGER DEFAULT 0;"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.release);
    Stored s;
    // The column is added while the database is made, so the step meets it already there. SQLite
    // refuses ALTER TABLE ADD COLUMN for a name the table has, and the step's script fails on it.
    s.MakeSystem(c.release, RowsAt(c.release) + c.column + "\n");
    const std::string bytes = ReadFileBytes(s.db());
    for (int start = 0; start < 2; ++start) {
      ClientUpdaterSequence sequence;
      AddReleaseSteps(&sequence, ustring(s.data));
      EXPECT_FALSE(sequence.Run());
      // Bytes and not a dump: the stored file must not be written at all, so even a rewrite with
      // the same content would count as a change.
      EXPECT_EQ(ReadFileBytes(s.db()), bytes);
    }
  }
}

TEST(ClientUpdaterV20Test, TheRootIsQueuedForATaskNeverSynchronisedOrWithAMergeDue) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  struct Case {
    const char* name;
    const char* sync_id;
    const char* merge;  // as SQL; empty: no row
    const char* queue;  // scan_path_table's rows
  };
  // The sync id 4294967296 is 2^32, whose low 32 bits are zero. Read into a 32-bit integer it
  // would become 0, and the task would pass for one never synchronised; the empty queue expected
  // here rules that out.
  const Case kCases[] = {
      {"never synchronised", "0", "", "/:1"},
      {"synchronised, no merge key", "5", "", ""},
      {"synchronised, a merge due", "5", "'1'", "/:1"},
      {"never synchronised, a merge due", "0", "3", "/:1"},
      {"a merge value of 0", "5", "'0'", ""},
      {"a null merge value", "5", "NULL", ""},
      {"a sync id beyond 32 bits", "4294967296", "", ""},
  };
  Stored s;
  s.MakeSystem(20, RowsAt(20));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    // The cases become tasks 1 to 7 in one data folder. Session_table holds just 3, 5 and 6, so
    // the step has to find the databases by their folders for the other cases to be upgraded.
    s.MakeEventDb(std::to_string(i + 1), 20, kCases[i].sync_id, kCases[i].merge);
  }
  ASSERT_TRUE(ClientUpdaterV20(ustring(s.data)).Update());
  EXPECT_EQ(s.Release(), "21");
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.name);
    const std::string db = s.event_db(std::to_string(i + 1));
    // group_concat gives NULL over no rows; ifnull turns it into the empty text that the cases
    // without a queue expect.
    EXPECT_EQ(First(db, "SELECT ifnull(group_concat(path || ':' || ref_cnt), '') FROM scan_path_table;"), c.queue);
    EXPECT_EQ(First(db, "SELECT count(*) FROM config_table WHERE key = 'do_three_way_merge';"), "0");
    EXPECT_EQ(First(db, "SELECT value FROM config_table WHERE key = 'sync_id';"), c.sync_id);
    // Compares the stored CREATE text down to its tabs, so changing the spacing of the statement
    // in the step is enough to fail this.
    EXPECT_EQ(First(db, "SELECT sql FROM sqlite_master WHERE name = 'scan_path_table';"),
              "CREATE TABLE scan_path_table ( \tid                 INTEGER PRIMARY KEY, \tpath               TEXT "
              "UNIQUE NOT NULL, \tref_cnt            INTEGER DEFAULT 0)");
    EXPECT_TRUE(LeftBeside(db).empty()) << LeftBeside(db)[0];
  }
}

TEST(ClientUpdaterV20Test, AFailureInTheSecondOfThreeDatabasesThenACleanRerunEndsWithOneRootRow) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  Stored s;
  s.MakeSystem(20, RowsAt(20));
  // With sync id 0 each of the three needs the root queued, so the databases differ in nothing but
  // how far the walk got.
  for (const char* id : {"3", "5", "6"}) s.MakeEventDb(id, 20, "0");
  const std::vector<std::string> order = ListingOrder(s.data + "/session");
  ASSERT_EQ(order.size(), 3u);
  // The second in the listing lacks its sync id.
  (void)Sqlite(s.event_db(order[1]), "DELETE FROM config_table WHERE key = 'sync_id';\n");
  // Taken after the sync id was deleted, so the dump describes the very state in which the step
  // finds the database.
  const std::string second = Dump(s.event_db(order[1]));
  const std::string third = Dump(s.event_db(order[2]));
  const std::string system_bytes = ReadFileBytes(s.db());

  ClientUpdaterSequence first;
  AddReleaseSteps(&first, ustring(s.data));
  EXPECT_FALSE(first.Run());
  // The system database stays at 20, although one event database is already upgraded; this is what
  // makes the next start run the step again over all three.
  EXPECT_EQ(ReadFileBytes(s.db()), system_bytes);
  // The first is upgraded and stays so; the second and third are as they were.
  EXPECT_EQ(First(s.event_db(order[0]), "SELECT count(*) FROM scan_path_table;"), "1");
  EXPECT_EQ(Dump(s.event_db(order[1])), second);
  EXPECT_EQ(Dump(s.event_db(order[2])), third);
  for (const std::string& id : order) EXPECT_TRUE(LeftBeside(s.event_db(id)).empty()) << id;

  (void)Sqlite(s.event_db(order[1]), "INSERT INTO config_table VALUES ('sync_id', '0');\n");
  ClientUpdaterSequence rerun;
  AddReleaseSteps(&rerun, ustring(s.data));
  ASSERT_TRUE(rerun.Run());
  EXPECT_EQ(s.Release(), "22");
  for (const std::string& id : order) {
    SCOPED_TRACE(id);
    // The first database is walked a second time with its sync id still 0, so the step wants the
    // root queued again. One row with a count of 1 shows that the rerun neither adds a second row
    // nor raises ref_cnt.
    EXPECT_EQ(First(s.event_db(id), "SELECT group_concat(path || ':' || ref_cnt) FROM scan_path_table;"), "/:1");
    EXPECT_EQ(First(s.event_db(id), "PRAGMA integrity_check;"), "ok");
    EXPECT_TRUE(LeftBeside(s.event_db(id)).empty()) << id;
  }
}

// Commits `sql` on `db` in WAL mode and kills the writer before it can
// checkpoint: the rows are only in "<db>-wal".
void KillWriterAfterCommit(const std::string& db, const std::string& sql) {
  (void)Sqlite(db, "PRAGMA wal_autocheckpoint = 0;\nBEGIN;\n" + sql + "\nCOMMIT;\n.system kill -9 $PPID\n");
  // Confirms that the kill worked. The shell started by .system has the sqlite3 program as its
  // parent, so $PPID is the writer; had it closed normally as the last connection, SQLite would
  // have moved the rows into the database and deleted the log.
  ASSERT_GT(fs::file_size(db + "-wal"), 0u) << "no log beside " << db;
}

TEST(EventDatabaseLogTest, RowsOnlyInTheLogOfAKilledEngineSurviveTheStepsThatCopyTheDatabase) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  // These are the two steps that rewrite event databases.
  for (const int release : {15, 20}) {
    SCOPED_TRACE(release);
    Stored s;
    s.MakeSystem(release, RowsAt(release));
    s.MakeEventDb("3", release, "0");
    // The logged transaction adds a third event, raises the sync id from 0 to 6 and stores a merge
    // key, so the loss of the log would show in several places.
    KillWriterAfterCommit(s.event_db("3"),
                          "INSERT INTO event_table (fileType, isExist, syncID, maxSyncID, fileSize, fileModTime, "
                          "localFileModTime, fileCheckSum, path) VALUES (1, 1, 6, 6, 9, 1700000200, 1700000200, "
                          "'beef', '/docs/late.txt');\n"
                          "UPDATE config_table SET value = '6' WHERE key = 'sync_id';\n"
                          "INSERT INTO config_table VALUES ('do_three_way_merge', '1');");
    // The file alone does not hold them.
    fs::copy_file(s.event_db("3"), s.dir.path("file-alone"));
    // Counts on a copy without its log, which still has the two rows it was made with. Opening the
    // real database here would not do: closing it could merge the log into the file, and the test
    // would lose its point.
    ASSERT_EQ(First(s.dir.path("file-alone"), "SELECT count(*) FROM event_table;"), "2");

    ASSERT_TRUE(StepFor(release, s.data)->Update());
    const std::string db = s.event_db("3");
    EXPECT_EQ(First(db, "PRAGMA integrity_check;"), "ok");
    // The row that lived in the log alone must be in the upgraded file, so the step has to copy
    // through SQLite or take the log along; copying just the main file would drop it.
    EXPECT_EQ(First(db, "SELECT fileCheckSum FROM event_table WHERE path = '/docs/late.txt';"), "beef");
    EXPECT_EQ(First(db, "SELECT value FROM config_table WHERE key = 'sync_id';"), "6");
    if (release == 20) {
      // The merge was due only by the logged row.
      EXPECT_EQ(First(db, "SELECT group_concat(path || ':' || ref_cnt) FROM scan_path_table;"), "/:1");
      EXPECT_EQ(First(db, "SELECT count(*) FROM config_table WHERE key = 'do_three_way_merge';"), "0");
    } else {
      EXPECT_EQ(First(db, "SELECT count(*) FROM recycle_bin_table;"), "0");
    }
    EXPECT_TRUE(LeftBeside(db).empty()) << LeftBeside(db)[0];
  }
}

TEST(ClientUpdaterV20Test, AnEventDatabaseWithoutItsSyncIdFailsTheStepAtEveryStart) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  Stored s;
  s.MakeSystem(20, RowsAt(20));
  // An empty sync id stores no such row. The merge key is there and would be enough to queue the
  // root, so the failure comes from the missing sync id and not from a lack of work.
  s.MakeEventDb("3", 20, "", "'1'");
  const std::string event_bytes = ReadFileBytes(s.event_db("3"));
  for (int start = 0; start < 2; ++start) {
    EXPECT_FALSE(ClientUpdaterV20(ustring(s.data)).Update());
    EXPECT_EQ(s.Release(), "20");
    EXPECT_EQ(ReadFileBytes(s.event_db("3")), event_bytes);
    EXPECT_TRUE(LeftBeside(s.event_db("3")).empty());
  }
  // The readers on their own: no row fails the sync id; a missing key
  // leaves the caller's value.
  uint64_t sync_id = 77;
  EXPECT_FALSE(ClientUpdaterV20::readSyncId(ustring(s.event_db("3")), &sync_id));
  // Kept at 77: a failed read must not touch the caller's variable.
  EXPECT_EQ(sync_id, 77u);
  int value = 42;
  // The quote in the key would end the string early if the key were pasted into the SQL unescaped.
  // A key without a row is a success that leaves 42 in place, unlike a missing sync id, which is a
  // failure.
  EXPECT_TRUE(ClientUpdaterV20::readConfigInt(ustring(s.event_db("3")), "no'such key", &value));
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(ClientUpdaterV20::readConfigInt(ustring(s.event_db("3")), "do_three_way_merge", &value));
  // The value is stored as the text '1' and still arrives as a number.
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(ClientUpdaterV20::readConfigInt(ustring(s.dir.path("missing.sqlite")), "x", &value));
  // SQLite's default way of opening creates a missing file; the reader must not, or an empty
  // database would appear where a later start looks for a real one.
  EXPECT_FALSE(fs::exists(s.dir.path("missing.sqlite")));
}

}  // namespace
