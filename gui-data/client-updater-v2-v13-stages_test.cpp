// The legacy stages 5 to 13 on older product folders written by hand at
// release 5 (gui-data/testing/legacy-fixtures.h). Every stage's result is
// compared, by the sqlite3 program's .dump, with the same stage's scripts
// (gui-data/testdata/legacy-stages/) run by the sqlite3 program on a copy of
// what the stage started from; release-11 folders for the stage-11 cases are
// brought there by those scripts too, never by the code under test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gui-data/client-updater-v2-v13.h"
#include "gui-data/testing/legacy-fixtures.h"
#include "gui-data/testing/sqlite-fixtures.h"
#include "lib/file/file-op.h"
#include "lib/platform/testing/loop-volume.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/wait.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using upgrade_testing::First;
using upgrade_testing::Sqlite;

// The text is read from the source tree at run time, so the test needs that tree in place at
// LARKSPAN_SOURCE_DIR, not just the built program.
std::string Script(const std::string& name) {
  return ReadFileBytes(std::string(LARKSPAN_SOURCE_DIR) + "/gui-data/testdata/legacy-stages/" + name);
}

// This writes the number that GetSystemDBVersion reads back. The newline at the end lets the text
// be joined to further statements or sent on its own.
std::string Release(int n) {
  return "insert or replace into system_table values ('release_version', " + std::to_string(n) + ");\n";
}

// What stage `stage` does to the system database, as the sqlite3 program
// runs it (sync folders that do not resolve stay as they are in stage 10;
// stage 12's chosen folder is `open_folder`).
std::string CliSystemStage(int stage, const std::string& open_folder = "") {
  // Stage n takes release n to n + 1, so most cases end in Release(n + 1): stage 6 gives 7 and
  // stage 12 gives 13. Stages 5 and 8 take their number from their script file instead.
  switch (stage) {
    // ANALYZE fills SQLite's statistics tables, which .dump prints too, so the expected copy needs
    // it as much as the stage's own result. VACUUM cannot run inside a transaction, so the script
    // before it must have closed its own.
    case 5: return Script("v5-system.sql") + "ANALYZE; VACUUM;\n";
    case 6: return Release(7);
    // OR IGNORE keeps a value the user already has under that key, while the release row after it
    // is replaced whatever it held.
    case 7: return "INSERT or IGNORE INTO system_table VALUES ('enable_iconoverlay', 1);\n" + Release(8);
    case 8: return Script("v8-system.sql") + "ANALYZE; VACUUM;\n";
    case 9: return "INSERT or IGNORE INTO system_table VALUES ('sync_mode', 0);\n" + Release(10);
    case 10:
      return Script("v10-connection.sql") +
             "INSERT or IGNORE INTO system_table VALUES ('target_client_version', 0);\n" + Release(11);
    case 11:
      return Script("v11-connection.sql") + Script("v11-session.sql") +
             "INSERT or IGNORE INTO system_table VALUES ('last_query_package_version', 0);\n" + Release(12);
    case 12:
      // The folder is set between the quotes as it is, so it must hold no single quote. The
      // callers pass an empty text or /nowhere/home.
      return Script("v12-connection.sql") + "INSERT OR REPLACE into system_table values ('open_folder', '" +
             open_folder + "');\n" + Release(13);
    // Stage 13 has no text here because it builds a second system database instead of changing the
    // first; its test applies Release(14) to a copy directly.
    default: return std::string();
  }
}

// A dump compares schema and rows as text. Page layout, free pages and the journal mode do not
// show in it, so a test that cares about those has to ask separately.
std::string Dump(const std::string& db) { return Sqlite(db, ".dump\n"); }

// integrity_check answers with the single row "ok" when it finds nothing wrong, and with
// descriptions of the damage otherwise. A mismatch is recorded and the test goes on.
void ExpectWhole(const std::string& db) { EXPECT_EQ(First(db, "PRAGMA integrity_check;"), "ok") << db; }

// Every file under `root` with its bytes, folders and links marked.
std::map<std::string, std::string> Contents(const std::string& root, const std::string& skip = "") {
  std::map<std::string, std::string> contents;
  // A root that does not exist gives an empty map, where the iterator would throw.
  if (!fs::exists(root)) return contents;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string path = it->path().string();
    if (!skip.empty() && path == skip) {
      // Leaving out the entry alone would not be enough: the iterator would still go down into it
      // and list, for example, data/db/sys.sqlite under the skipped data folder.
      it.disable_recursion_pending();
      continue;
    }
    // Links are tested first because is_regular_file follows them, and a link to a file would
    // otherwise be stored as that file's bytes. The iterator does not descend into linked folders
    // by default, so what lies behind a link is not listed.
    if (it->is_symlink()) {
      contents[path] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      contents[path] = ReadFileBytes(path);
    } else {
      contents[path] = "<dir>";
    }
  }
  return contents;
}

// An older product folder of this user's.
struct LegacyHome {
  // This member must stay first: the paths below are built from it in their initializers, and
  // members are initialized in the order of their declaration.
  TempDir dir{"legacy-stage"};
  UpgradeFolders folders;
  std::string legacy = dir.path("local/Larkspan");
  std::string sys = legacy + "/db/sys.sqlite";
  std::string filter = legacy + "/db/filter.sqlite";
  std::string history = legacy + "/db/history.sqlite";
  std::string session = legacy + "/session";
  std::string templ = legacy + "/Larkspan.app/conf/force-hash-check-list.filter";

  // The sqlite3 program creates a missing database file but not its folder, so the db folder has
  // to exist before the first Run. The session folders come later, in MakeRelease5.
  LegacyHome() {
    folders.root = ustring(dir.path("local/LarkspanBackup"));
    folders.legacy = ustring(legacy);
    folders.roaming = ustring(dir.path("config/Larkspan"));
    fs::create_directories(legacy + "/db");
  }
  std::string EventDb(const std::string& task) const { return session + "/" + task + "/db/event-db.sqlite"; }
  std::string Conf(const std::string& task) const { return session + "/" + task + "/conf"; }

  // Release 5 with tasks 1 to 3, each with an event database; task 1 with a
  // file-status database and black and white lists, task 2 a white list.
  void MakeRelease5(bool tunnel_port = true, int rows = 3) {
    // ASSERT_EQ returns from the function it stands in, which is why the two Make functions return
    // void. With `tunnel_port` false the system database is one that stage 5 cannot rebuild.
    ASSERT_EQ(Run(sys, upgrade_testing::LegacySystemDbV5Sql(tunnel_port)), 0);
    for (const char* task : {"1", "2", "3"}) {
      fs::create_directories(session + "/" + task + "/db");
      ASSERT_EQ(Run(EventDb(task), upgrade_testing::LegacyEventDbV5Sql(rows)), 0);
    }
    // Plain text will do here, since the tests look only at whether stage 5 has removed the file.
    WriteFileBytes(session + "/1/db/file-status.sqlite", "status");
    fs::create_directories(Conf("1"));
    fs::create_directories(Conf("2"));
    WriteFileBytes(Conf("1") + "/blacklist.filter", "black 1\n");
    WriteFileBytes(Conf("1") + "/whitelist.filter", "white 1\n");
    WriteFileBytes(Conf("2") + "/whitelist.filter", "white 2\n");
    ASSERT_EQ(Run(filter, upgrade_testing::LegacyFilterDbSql()), 0);
    ASSERT_EQ(Run(history, upgrade_testing::LegacyHistoryDbSql()), 0);
    fs::create_directories(fs::path(templ).parent_path());
    // This is the list stage 11 puts into each task's conf folder; the tests recognise the copies
    // by these bytes.
    WriteFileBytes(templ, "*.psd\n");
  }

  // Release 11 by the stages' own scripts in the sqlite3 program.
  void MakeRelease11(bool tunnel_port = true, int rows = 3) {
    MakeRelease5(tunnel_port, rows);
    // The order matters, as each script expects the tables the one before it left. Stage 10 ends
    // with Release(11), which makes this a release-11 folder.
    for (int stage = 5; stage <= 10; ++stage) ASSERT_EQ(Run(sys, CliSystemStage(stage)), 0) << stage;
    // Stage 11 expects the eventinfo table in the shape stage 8 gives it. The version row that
    // stage 5 writes into these databases is not written here.
    for (const char* task : {"1", "2", "3"}) ASSERT_EQ(Run(EventDb(task), Script("v8-eventinfo.sql")), 0);
    // Stage 5 deletes this file, and its script for the system database cannot.
    fs::remove(session + "/1/db/file-status.sqlite");
  }

  // The output is searched for "Error" besides checking the exit status. Such a text is recorded
  // as a test failure, but the returned value is the exit status alone.
  static int Run(const std::string& db, const std::string& sql) {
    int status = -1;
    const std::string out = Sqlite(db, sql, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    return status;
  }
};

// A copy of `db` beside the test's other files, for the sqlite3 program.
std::string Snapshot(const LegacyHome& h, const std::string& db, const std::string& name) {
  // Only the database file is copied, so nothing may be waiting in a -wal or -journal file beside
  // it. An older copy of the same name is overwritten, which lets a loop use one name for all its
  // stages.
  const std::string copy = h.dir.path(name);
  fs::copy_file(db, copy, fs::copy_options::overwrite_existing);
  return copy;
}

// Before each stage the databases are copied; the stage then changes the originals and the scripts
// change the copies, and the dumps must agree. Each stage starts from what the code made of the
// stage before, so a difference shows at the stage that caused it.
TEST(LegacyStagesTest, Release5ReachesRelease14StageByStageAsTheScriptsSay) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  LegacyHome h;
  h.MakeRelease5();
  ClientUpdater updater(h.folders);

  for (int stage = 5; stage <= 12; ++stage) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    // The copies have to be taken before the stage runs, or the scripts would be applied to tables
    // that are already converted.
    const std::string expect_sys = Snapshot(h, h.sys, "expect-sys.sqlite");
    std::map<std::string, std::string> expect_event;
    for (const char* task : {"1", "2", "3"}) {
      expect_event[task] = Snapshot(h, h.EventDb(task), std::string("expect-event-") + task + ".sqlite");
    }
    const std::string expect_filter = Snapshot(h, h.filter, "expect-filter.sqlite");
    // A stage number without a case below leaves -1 here and fails the assertion after the switch.
    int rc = -1;
    switch (stage) {
      case 5: rc = updater.UpdaterV5(updater.sessionFolderPath()); break;
      case 6: rc = updater.UpdaterV6(updater.sessionFolderPath()); break;
      case 7: rc = updater.UpdaterV7(); break;
      case 8: rc = updater.UpdaterV8(updater.sessionFolderPath()); break;
      case 9: rc = updater.UpdaterV9(); break;
      case 10: rc = updater.UpdaterV10(); break;
      case 11: rc = updater.UpdaterV11(updater.filterDBPath(), updater.sessionFolderPath()); break;
      case 12: rc = updater.UpdaterV12(); break;
    }
    ASSERT_EQ(rc, 0);
    // The folder matters to stage 12 alone; the other cases of CliSystemStage do not use it. The
    // same value is looked up in open_folder after the loop.
    ASSERT_EQ(h.Run(expect_sys, CliSystemStage(stage, "/nowhere/home")), 0);
    EXPECT_EQ(Dump(h.sys), Dump(expect_sys));
    ExpectWhole(h.sys);
    EXPECT_EQ(GetSystemDBVersion(ustring(h.sys)), stage + 1);
    // The whole list of names is checked after each stage, so a work copy left by an earlier one
    // is noticed as well.
    EXPECT_FALSE(fs::exists(h.sys + ".v5_backup") || fs::exists(h.sys + ".v6_backup") ||
                 fs::exists(h.sys + ".v8_backup") || fs::exists(h.sys + ".v9_backup") ||
                 fs::exists(h.sys + ".v10_backup") || fs::exists(h.sys + ".v11_backup") ||
                 fs::exists(h.sys + ".v12_backup"));

    for (const char* task : {"1", "2", "3"}) {
      // An empty text means the stage has no business in the event databases: the copy then stays
      // as taken, and the comparison below proves the stage left them alone.
      std::string event_sql;
      if (stage == 5) event_sql = "insert or replace into config_table values ('version', 6);\n";
      if (stage == 8) event_sql = Script("v8-eventinfo.sql");
      if (stage == 11) event_sql = Script("v11-event.sql");
      if (!event_sql.empty()) ASSERT_EQ(h.Run(expect_event[task], event_sql), 0);
      EXPECT_EQ(Dump(h.EventDb(task)), Dump(expect_event[task])) << task;
      ExpectWhole(h.EventDb(task));
      // SQLite removes -wal and -shm when the last connection to a WAL database closes in order,
      // so finding one here points to a connection still open or a close that failed.
      for (const char* beside : {".v11_backup", "-wal", "-shm", "-journal"}) {
        EXPECT_FALSE(fs::exists(h.EventDb(task) + beside)) << task << beside;
      }
    }
    if (stage == 5) EXPECT_FALSE(fs::exists(h.session + "/1/db/file-status.sqlite"));
    if (stage == 11) {
      // The rows in the order the stage meets the task folders.
      std::vector<ustring> tasks;
      // The rows are dumped in the order they were inserted, so the expected ones must follow the
      // same listing the stage uses, which need not be 1, 2, 3. Task 2 becomes the values (2, 0,
      // -12, '*').
      ASSERT_EQ(client_updater::GetSubDirList(ustring(h.session), &tasks), 0);
      std::string rows;
      for (const ustring& task : tasks) {
        rows += "INSERT INTO white_list_table (sess_id, sync_id, filter_type, filter_desc) VALUES (" + task.str() +
                ", 0, -12, '*');\n";
      }
      ASSERT_EQ(h.Run(expect_filter,
                      Script("v11-filter.sql") + rows + "insert or replace into config_table values ('version', 2);\n"),
                0);
      for (const char* task : {"1", "2", "3"}) {
        EXPECT_EQ(ReadFileBytes(h.Conf(task) + "/force-hash-check-list.filter"), "*.psd\n") << task;
      }
    }
    // In stages other than 11 the expected copy is untouched, so this also shows that those stages
    // do not write to the filter database.
    EXPECT_EQ(Dump(h.filter), Dump(expect_filter));
    ExpectWhole(h.filter);
  }

  // What the stages made of the stored values.
  EXPECT_EQ(Sqlite(h.sys, "SELECT id, use_proxy, proxy_ip, proxy_port, proxy_username, proxy_password, proxy_host, "
                          "use_ssl, computer_name, tunnel_ip, tunnel_port, protocol_version, ssl_allow_untrust, "
                          "package_version FROM connection_table ORDER BY id;\n"),
            "1|1|proxy.invalid|3128|pu|c2VjcmV0||1|desk|tunnel.invalid|6001|60|1|0\n"
            "2|1|proxy.invalid|3128|pu|c2VjcmV0||1|desk||0|60|1|0\n");
  // In LIKE, _ stands for one character and % for any run, even an empty one, so the second
  // pattern matches use_proxy. The proxy settings now stand in the connection rows, and of these
  // keys `proxy` alone may remain.
  EXPECT_EQ(Sqlite(h.sys, "SELECT key FROM system_table WHERE key LIKE 'proxy%' OR key LIKE 'use_%proxy' ORDER BY "
                          "key;\n"),
            "proxy\n");
  EXPECT_EQ(Sqlite(h.sys, "SELECT id, attribute, status, error, share_version, perm_mode FROM session_table ORDER "
                          "BY id;\n"),
            "1|6|0|0|0|0\n2|5|0|0|0|0\n3|1|0|0|0|0\n");
  EXPECT_EQ(First(h.sys, "SELECT value FROM system_table WHERE key = 'open_folder';"), "/nowhere/home");
  // The first row ends in a bare separator because its macHash is empty or NULL; the sqlite3
  // program prints both the same way.
  EXPECT_EQ(Sqlite(h.EventDb("1"), "SELECT id, path, syncID, maxSyncID, fileType, execBit, macHash FROM event_table "
                                   "ORDER BY id LIMIT 2;\n"),
            "1|/docs|40|40|2|2|\n2|/docs/f2.txt|42|42|1|1|mh2\n");
  // The journal mode is kept in the database file but does not appear in a dump, so the comparison
  // in the loop cannot see it.
  EXPECT_EQ(First(h.EventDb("1"), "PRAGMA journal_mode;"), "wal");
  EXPECT_EQ(Sqlite(h.filter, "SELECT sess_id, filter_type, filter_desc FROM white_list_table ORDER BY sess_id;\n"),
            "1|-12|*\n2|-12|*\n3|-12|*\n");

  // Stage 13 builds "data" beside the legacy files, which it only reads.
  const std::string data = h.legacy + "/data";
  const auto legacy_before = Contents(h.legacy);
  ASSERT_EQ(updater.UpdaterV13(), 0);
  // The new data folder is skipped so that the two maps cover the same files. Comparing inside
  // EXPECT_TRUE keeps a failure from printing whole databases.
  EXPECT_TRUE(Contents(h.legacy, data) == legacy_before) << "stage 13 changed the legacy files";
  // The older folder keeps its number 13 and the new one says 14; the release is not raised in the
  // place the stage reads from.
  EXPECT_EQ(GetSystemDBVersion(ustring(h.sys)), 13);
  EXPECT_EQ(GetSystemDBVersion(ustring(data + "/db/sys.sqlite")), 14);
  const std::string expect_sys = Snapshot(h, h.sys, "expect-sys.sqlite");
  ASSERT_EQ(h.Run(expect_sys, Release(14)), 0);
  EXPECT_EQ(Dump(data + "/db/sys.sqlite"), Dump(expect_sys));
  // The filter database is compared with the legacy one directly, since stage 13 carries it over
  // with no change of content.
  EXPECT_EQ(Dump(data + "/db/filter.sqlite"), Dump(h.filter));
  const std::string expect_history = Snapshot(h, h.history, "expect-history.sqlite");
  ASSERT_EQ(h.Run(expect_history, Script("v13-history.sql")), 0);
  EXPECT_EQ(Dump(data + "/db/history.sqlite"), Dump(expect_history));
  for (const char* db : {"sys.sqlite", "filter.sqlite", "history.sqlite"}) ExpectWhole(data + "/db/" + db);
  EXPECT_FALSE(fs::exists(data + "/db/history.sqlite.bkp"));
  // Only task 1 has a black list: only it has a folder, with its three lists.
  EXPECT_EQ(Contents(data + "/session"),
            (std::map<std::string, std::string>{{data + "/session/1", "<dir>"},
                                                {data + "/session/1/conf", "<dir>"},
                                                {data + "/session/1/conf/blacklist.filter", "black 1\n"},
                                                {data + "/session/1/conf/whitelist.filter", "white 1\n"},
                                                {data + "/session/1/conf/force-hash-check-list.filter", "*.psd\n"}}));
}

TEST(LegacyStagesTest, TheDriverTakesRelease5ToRelease14AndAStage8FailureResumesAtStage8) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  LegacyHome h;
  h.MakeRelease5();
  // Task 3's eventinfo lacks inode: stage 8 cannot copy it.
  fs::remove(h.EventDb("3"));
  ASSERT_EQ(h.Run(h.EventDb("3"), upgrade_testing::LegacyEventDbV5Sql(3, false)), 0);

  // Stages 5 to 7 succeed and keep their results, so the stored number is 8, the stage to try
  // again, and not the 5 the run began with.
  EXPECT_EQ(ClientUpdater(h.folders).UpdaterV2ToV13(), -1);
  EXPECT_EQ(GetSystemDBVersion(ustring(h.sys)), 8);
  // The key is still there because the system database's part of stage 8 was not put in place when
  // the stage failed.
  EXPECT_EQ(First(h.sys, "SELECT count(*) FROM system_table WHERE key = 'use_proxy';"), "1");
  // Its failed rebuild left the old table as it was.
  EXPECT_EQ(First(h.EventDb("3"), "SELECT count(*) FROM pragma_table_info('eventinfo') WHERE name = 'maxSyncID';"),
            "0");
  EXPECT_EQ(First(h.EventDb("3"), "SELECT count(*) FROM eventinfo;"), "3");
  ExpectWhole(h.EventDb("3"));
  EXPECT_FALSE(fs::exists(h.sys + ".v8_backup"));
  ExpectWhole(h.sys);

  // The next start, with the column back, goes on at stage 8.
  ASSERT_EQ(h.Run(h.EventDb("3"), "ALTER TABLE eventinfo ADD COLUMN inode INTEGER;\n"), 0);
  // Tasks 1 and 2 may have been rebuilt by the failed run, depending on the order in which the
  // folders were met, so stage 8 must accept converted and unconverted databases side by side.
  EXPECT_EQ(ClientUpdater(h.folders).UpdaterV2ToV13(), 0);
  EXPECT_EQ(GetSystemDBVersion(ustring(h.sys)), 13);
  EXPECT_EQ(GetSystemDBVersion(ustring(h.legacy + "/data/db/sys.sqlite")), 14);
  for (const char* task : {"1", "2", "3"}) {
    // The smallest path is /docs, since a text sorts before any longer text that begins with it,
    // such as /docs/f2.txt.
    EXPECT_EQ(First(h.EventDb(task), "SELECT count(*) || '|' || min(path) FROM event_table;"), "3|/docs") << task;
    // The event databases count their versions on their own: stage 5 writes 6, and 8 stands here
    // while the system database is at 13.
    EXPECT_EQ(First(h.EventDb(task), "SELECT value FROM config_table WHERE key = 'version';"), "8") << task;
    ExpectWhole(h.EventDb(task));
  }
  // Two connections with use_proxy 1 each give the sum 2, so the repeated stage 8 still carried
  // the setting into both rows.
  EXPECT_EQ(Sqlite(h.sys, "SELECT count(*), sum(use_proxy) FROM connection_table;\n"), "2|2\n");
}

TEST(LegacyStagesTest, AFailedStage5RebuildFailsStage5AndLeavesTheSystemDatabase) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  LegacyHome h;
  // Without the tunnel port the rebuild in stage 5 has nothing to copy for it and fails.
  h.MakeRelease5(/*tunnel_port=*/false);
  const std::string before = ReadFileBytes(h.sys);
  EXPECT_EQ(ClientUpdater(h.folders).UpdaterV2ToV13(), -1);
  // Comparing bytes is stricter than comparing dumps: even a rewrite that kept all the rows would
  // be noticed.
  EXPECT_EQ(ReadFileBytes(h.sys), before);
  EXPECT_FALSE(fs::exists(h.sys + ".v5_backup"));
  EXPECT_EQ(GetSystemDBVersion(ustring(h.sys)), 5);
}

TEST(LegacyStagesTest, Stage10StoresEachFolderCanonicalAndQuotedWithoutLosingACharacter) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  LegacyHome h;
  h.MakeRelease5();
  // Only the system database is brought to release 10. The event databases stay at release 5,
  // which does not matter because UpdaterV10 is called alone.
  for (int stage = 5; stage <= 9; ++stage) ASSERT_EQ(h.Run(h.sys, CliSystemStage(stage)), 0);
  const std::string real = h.dir.path("real");
  fs::create_directories(real + "/Docs");
  fs::create_directories(real + "/it's here");
  fs::create_directories(real + "/plain");
  fs::create_directory_symlink(real, h.dir.path("linked"));
  std::string canonical = real;
  {
    // The temporary folder may itself lie behind a link, so the expected prefix is resolved by
    // FSGetRealPath instead of being taken from `real`.
    ustring resolved(real);
    ASSERT_EQ(FSGetRealPath(&resolved), 0);
    canonical = resolved.str();
  }
  struct Case {
    const char* stored;
    std::string want;
  };
  const std::string linked = h.dir.path("linked");
  // The first case is stored as a path through the link `linked` and must come back under the real
  // folder, as canonical + "/Docs/". The third has no separator at its end and gains one.
  const std::vector<Case> kCases = {
      {"linked/Docs/", canonical + "/Docs/"},
      {"real/it's here/", canonical + "/it's here/"},
      {"real/plain", canonical + "/plain/"},  // no separator: no character lost
      {"gone/folder/", "gone/folder/"},       // cannot be resolved: kept
  };
  std::string sql = "DELETE FROM session_table;\n";
  for (size_t i = 0; i < kCases.size(); ++i) {
    std::string stored = kCases[i].stored;
    // Paths beginning with "gone" stay relative and must not exist under the working directory;
    // the others are placed in the test's folder.
    if (stored.rfind("gone", 0) != 0) stored = h.dir.path(stored);
    std::string quoted;
    // Inside an SQL text a single quote is written twice, so "it's here" goes in as "it''s here"
    // and is stored with one.
    for (char c : stored) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    sql += "INSERT INTO session_table (id, sync_folder) VALUES (" + std::to_string(i + 1) + ", '" + quoted + "');\n";
  }
  ASSERT_EQ(h.Run(h.sys, sql), 0);
  ASSERT_EQ(ClientUpdater(h.folders).UpdaterV10(), 0);
  for (size_t i = 0; i < kCases.size(); ++i) {
    SCOPED_TRACE(kCases[i].stored);
    EXPECT_EQ(First(h.sys, "SELECT sync_folder FROM session_table WHERE id = " + std::to_string(i + 1) + ";"),
              kCases[i].want);
  }
  EXPECT_EQ(GetSystemDBVersion(ustring(h.sys)), 11);
  ExpectWhole(h.sys);
}

// Stage 11 with task 1 on a FAT volume and task 2 on ext4, both real
// loop-mounted volumes of the test's own.
TEST(LegacyStagesTest, Stage11LowersOddTimesOnlyForATaskOnAFatVolume) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  LARKSPAN_REQUIRE_PROGRAM("mkfs.vfat");
  LegacyHome h;
  // The volumes are declared after `h` and therefore destroyed before it, while the folder holding
  // their images and mount points still exists.
  platform::testing::LoopVolume fat;
  platform::testing::LoopVolume ext4;
  LARKSPAN_REQUIRE_PEER(fat.Mount(h.dir.path("fat.img"), h.dir.path("fat"), 8, "mkfs.vfat"),
                        "cannot mount a FAT volume here (root, loop devices, or fusefat)");
  LARKSPAN_REQUIRE_PEER(ext4.Mount(h.dir.path("ext4.img"), h.dir.path("ext4"), 8),
                        "cannot mount an ext4 volume here (root and loop devices)");
  h.MakeRelease11();
  // The folders are set after MakeRelease11 so that stage 10's script does not touch them, and
  // they end in a separator as stage 10 stores them.
  ASSERT_EQ(h.Run(h.sys, "UPDATE session_table SET sync_folder = '" + fat.mount_point() +
                             "/' WHERE id = 1;\nUPDATE session_table SET sync_folder = '" + ext4.mount_point() +
                             "/' WHERE id = 2;\n"),
            0);
  std::map<std::string, std::string> expect;
  for (const char* task : {"1", "2", "3"}) {
    expect[task] = Snapshot(h, h.EventDb(task), std::string("expect-") + task + ".sqlite");
    // FAT keeps modification times in steps of two seconds, so an odd time could never match the
    // file again. Task 1 alone lies on such a volume and gets the extra script.
    const std::string fix = std::string(task) == "1" ? Script("v11-mtime.sql") : std::string();
    ASSERT_EQ(h.Run(expect[task], Script("v11-event.sql") + fix), 0);
  }
  ClientUpdater updater(h.folders);
  ASSERT_EQ(updater.UpdaterV11(updater.filterDBPath(), updater.sessionFolderPath()), 0);
  for (const char* task : {"1", "2", "3"}) {
    EXPECT_EQ(Dump(h.EventDb(task)), Dump(expect[task])) << task;
    ExpectWhole(h.EventDb(task));
  }
  // The rows' times: 1700000001 and 1700000003 are odd.
  EXPECT_EQ(Sqlite(h.EventDb("1"), "SELECT fileModTime FROM event_table WHERE id IN (1, 3) ORDER BY id;\n"),
            "1700000000\n1700000002\n");
  // The same two rows keep their odd times on ext4, while on FAT 1700000003 became 1700000002.
  EXPECT_EQ(Sqlite(h.EventDb("2"), "SELECT fileModTime FROM event_table WHERE id IN (1, 3) ORDER BY id;\n"),
            "1700000001\n1700000003\n");
  EXPECT_EQ(First(h.filter, "SELECT value FROM config_table WHERE key = 'version';"), "2");
  EXPECT_EQ(First(h.filter, "SELECT count(*) FROM white_list_table;"), "3");
  EXPECT_EQ(GetSystemDBVersion(ustring(h.sys)), 12);
}

TEST(LegacyStagesTest, AStage11FailureAtItsListsThenARerunSucceedsWithoutAConvertingTwice) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  LegacyHome h;
  h.MakeRelease11();
  fs::remove(h.templ);  // the program's list is missing: step 10 fails
  ClientUpdater updater(h.folders);
  EXPECT_EQ(updater.UpdaterV11(updater.filterDBPath(), updater.sessionFolderPath()), -1);
  // The number stays 11 although the event databases are already converted, so the next run enters
  // stage 11 again.
  EXPECT_EQ(GetSystemDBVersion(ustring(h.sys)), 11);
  EXPECT_FALSE(fs::exists(h.sys + ".v11_backup"));
  // The task databases were converted and put in place before it failed.
  const std::string converted = Dump(h.EventDb("1"));
  EXPECT_EQ(First(h.EventDb("1"), "SELECT count(*) FROM event_table;"), "3");

  WriteFileBytes(h.templ, "*.psd\n");
  fs::remove_all(h.Conf("3"));  // a task folder without "conf" gets one
  ASSERT_EQ(updater.UpdaterV11(updater.filterDBPath(), updater.sessionFolderPath()), 0);
  // The rerun meets databases that already hold event_table and must leave them as they are; an
  // equal dump shows that no row was added or changed.
  EXPECT_EQ(Dump(h.EventDb("1")), converted);
  EXPECT_EQ(GetSystemDBVersion(ustring(h.sys)), 12);
  EXPECT_EQ(ReadFileBytes(h.Conf("3") + "/force-hash-check-list.filter"), "*.psd\n");
  // One row for each task, and not six: two runs of the stage must not add the rows twice.
  EXPECT_EQ(First(h.filter, "SELECT count(*) FROM white_list_table;"), "3");
  for (const char* task : {"1", "2", "3"}) {
    ExpectWhole(h.EventDb(task));
    EXPECT_FALSE(fs::exists(h.EventDb(task) + ".v11_backup"));
  }
}

// Whether the database file's header says WAL (read without opening it,
// so that no reader of the test's own stands beside the stage's files).
bool InWalMode(const std::string& db) {
  // Reading the plain file takes no SQLite lock and creates no -shm file, so the poll cannot
  // disturb the stage in the other process.
  std::ifstream in(db, std::ios::binary);
  char header[20] = {};
  // A missing file, or one shorter than 20 bytes, makes the read fail and counts as not WAL.
  return in.read(header, sizeof header) && header[18] == 2 && header[19] == 2;
}

// The stage killed with SIGKILL at three points: each event database is
// then whole, old or converted, and the next start finishes with every row.
TEST(LegacyStagesTest, AStage11KilledMidWayLosesNothingAndARerunFinishes) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  // More rows make each conversion last longer, which gives the poll a chance to catch the stage
  // part-way.
  constexpr int kRows = 8000;
  struct Case {
    const char* name;
    // When to kill, by what lies beside the event databases.
    std::function<bool(const LegacyHome&)> when;
  };
  auto copy_of = [](const LegacyHome& h, const char* task) { return fs::exists(h.EventDb(task) + ".v11_backup"); };
  const Case kCases[] = {
      {"at the first copy", [&](const LegacyHome& h) { return copy_of(h, "1") || copy_of(h, "2") || copy_of(h, "3"); }},
      {"with every copy made",
       [&](const LegacyHome& h) { return copy_of(h, "1") && copy_of(h, "2") && copy_of(h, "3"); }},
      {"while copies go back in place",
       [&](const LegacyHome& h) {
         // A converted copy is in WAL mode and the old database is not, so each true result is a
         // copy already renamed into place. One or two of the three means the renaming is under
         // way.
         int in_place = 0;
         for (const char* task : {"1", "2", "3"}) in_place += InWalMode(h.EventDb(task));
         return in_place > 0 && in_place < 3;
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LegacyHome h;
    h.MakeRelease11(true, kRows);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ClientUpdater updater(h.folders);
      // _exit ends the child at once: it does not return into the test, destroy `h` or run the
      // exit handlers inherited from the parent.
      _exit(updater.UpdaterV11(updater.filterDBPath(), updater.sessionFolderPath()) == 0 ? 0 : 1);
    }
    int status = 0;
    bool ended = false;
    (void)larkspan::testing::WaitFor(
        [&] {
          // waitpid comes first so that a stage that has finished is noticed before its files are
          // looked at. It also reaps the child, and `ended` then keeps the pid from being used
          // again.
          ended = waitpid(child, &status, WNOHANG) == child;
          return ended || c.when(h);
        },
        120000);
    if (ended) {
      // A stage too quick for the poll is not a failure; the checks below must hold for a finished
      // stage as well.
      std::printf("the stage ended before the kill (%s)\n", c.name);
    } else {
      // The child has not been reaped yet, so its pid cannot belong to another process, even if it
      // ended a moment ago. This is also reached when the wait ran out.
      kill(child, SIGKILL);
      ASSERT_EQ(waitpid(child, &status, 0), child);
    }

    for (const char* task : {"1", "2", "3"}) {
      ExpectWhole(h.EventDb(task));
      // The conversion replaces eventinfo by event_table, so the presence of the old table tells
      // which of the two has to hold all 8000 rows.
      const std::string old_rows = First(h.EventDb(task), "SELECT count(*) FROM sqlite_master WHERE name = 'eventinfo';");
      const std::string table = old_rows == "1" ? "eventinfo" : "event_table";
      EXPECT_EQ(First(h.EventDb(task), "SELECT count(*) FROM " + table + ";"), std::to_string(kRows)) << task;
    }
    ExpectWhole(h.sys);
    ClientUpdater updater(h.folders);
    // The second run starts with whatever the killed one left, work copies included, and must
    // replace those instead of failing on them.
    ASSERT_EQ(updater.UpdaterV11(updater.filterDBPath(), updater.sessionFolderPath()), 0);
    for (const char* task : {"1", "2", "3"}) {
      EXPECT_EQ(First(h.EventDb(task), "SELECT count(*) || '|' || min(path) FROM event_table;"),
                std::to_string(kRows) + "|/docs")
          << task;
      ExpectWhole(h.EventDb(task));
    }
    EXPECT_EQ(GetSystemDBVersion(ustring(h.sys)), 12);
  }
}

// Damaged and hostile files: a clear failure, and nothing of the user's
// changed, inside the older folder or outside it.
TEST(LegacyStagesTest, DamagedFilesAndLinksOutOfTheFolderFailTheStageAndChangeNothing) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  struct Case {
    const char* name;
    int release;  // the stored release the case starts from
    std::function<void(LegacyHome&, const std::string& outside)> make;
    bool fails;
  };
  const Case kCases[] = {
      {"stage 5: a task's db folder is a link out of the folder", 5,
       [](LegacyHome& h, const std::string& outside) {
         // The database is moved out and reached through the link, so a stage that followed the
         // link would change a file in `outside`.
         fs::rename(h.session + "/2/db", outside + "/db");
         fs::create_directory_symlink(outside + "/db", h.session + "/2/db");
       },
       true},
      {"stage 5: a task folder that is a link is not a task", 5,
       [](LegacyHome& h, const std::string& outside) {
         fs::create_directories(outside + "/db");
         // The linked folder holds a good event database, so nothing but the link itself keeps it
         // from being converted as task 9.
         ASSERT_EQ(LegacyHome::Run(outside + "/db/event-db.sqlite", upgrade_testing::LegacyEventDbV5Sql()), 0);
         fs::create_directory_symlink(outside, h.session + "/9");
       },
       false},
      {"stage 8: an event database that is not a database", 8,
       [](LegacyHome& h, const std::string&) { WriteFileBytes(h.EventDb("2"), std::string(4096, 'x')); }, true},
      {"stage 11: a truncated event database", 11,
       [](LegacyHome& h, const std::string&) {
         // The first half keeps the file header, so the file still looks like a database while the
         // pages after the cut are gone.
         fs::resize_file(h.EventDb("2"), fs::file_size(h.EventDb("2")) / 2);
       },
       true},
      {"stage 11: an event database whose eventinfo lacks a copied column", 11,
       [](LegacyHome& h, const std::string&) {
         // SQLite refuses to drop a column that an index uses, so the index has to go first.
         ASSERT_EQ(LegacyHome::Run(h.EventDb("2"),
                                   "DROP INDEX eventinfo_macHash_idx;\nALTER TABLE eventinfo DROP COLUMN macHash;\n"),
                   0);
       },
       true},
      {"stage 11: a task's conf folder is a link out of the folder", 11,
       [](LegacyHome& h, const std::string& outside) {
         fs::remove_all(h.Conf("3"));
         fs::create_directory_symlink(outside, h.Conf("3"));
       },
       true},
      {"stage 13: the data folder is a link out of the folder", 13,
       [](LegacyHome& h, const std::string& outside) { fs::create_directory_symlink(outside, h.legacy + "/data"); },
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LegacyHome h;
    const std::string outside = h.dir.path("outside");
    fs::create_directories(outside);
    if (c.release == 5) {
      h.MakeRelease5();
    } else {
      h.MakeRelease11();
      if (c.release >= 12) {
        // Stages 11 and 12 by the scripts: the release-13 folder.
        ASSERT_EQ(h.Run(h.sys, CliSystemStage(11) + CliSystemStage(12, "")), 0);
      } else if (c.release == 8) {
        // Only the stored number goes back to 8, and by it the driver picks the stage to start
        // with.
        ASSERT_EQ(h.Run(h.sys, Release(8)), 0);
      }
    }
    // The damage is done before the contents are recorded, so the comparisons below show what the
    // upgrade changed and not what the case prepared.
    c.make(h, outside);
    const auto outside_before = Contents(outside);
    const auto legacy_before = Contents(h.legacy);
    // fs::exists follows links, so in the first case this reads the database that was moved
    // outside.
    const std::string damaged_before = fs::exists(h.EventDb("2")) ? ReadFileBytes(h.EventDb("2")) : "";
    const int rc = ClientUpdater(h.folders).UpdaterV2ToV13();
    EXPECT_TRUE(Contents(outside) == outside_before) << "a file outside the folder changed";
    if (!c.fails) {
      // A run that succeeds is meant to change the older folder, so for such a case the result and
      // the outside folder are all that is checked.
      EXPECT_EQ(rc, 0);
      continue;
    }
    EXPECT_EQ(rc, -1);
    // The case must fail in the very stage it starts with; a higher number would mean that the
    // stage had passed over the damage.
    EXPECT_EQ(GetSystemDBVersion(ustring(h.sys)), c.release);
    // A damaged event database keeps its bytes (the others change in place
    // in stages 5 and 8); stage 13 only reads the older folder.
    if (std::string(c.name).find("database") != std::string::npos) {
      // The cases are picked by the word "database" in their names: one for stage 8 and two for
      // stage 11. A new case takes part in this check through its name alone.
      EXPECT_TRUE(ReadFileBytes(h.EventDb("2")) == damaged_before) << "the damaged database changed";
    }
    if (c.release == 13) EXPECT_TRUE(Contents(h.legacy) == legacy_before) << "the older folder changed";
    // Work copies must be gone after a failure too, including those of the tasks that had nothing
    // wrong with them.
    for (const char* task : {"1", "2", "3"}) EXPECT_FALSE(fs::exists(h.EventDb(task) + ".v11_backup")) << task;
    ExpectWhole(h.sys);
  }
}

}  // namespace
