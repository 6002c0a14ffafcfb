// The legacy driver on older product folders the sqlite3 program makes:
// what it refuses (and leaves exactly as it was), what it sets aside, when
// the roaming folder goes, and the helpers its stages share.
#include "gui-data/client-updater-v2-v13.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gui-data/testing/sqlite-fixtures.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using namespace client_updater;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using upgrade_testing::First;
using upgrade_testing::KillWriterInTransaction;
using upgrade_testing::MakeSystemDb;
using upgrade_testing::Sqlite;
using upgrade_testing::Stamps;

// Every file under `root` with its bytes (links by their target).
std::map<std::string, std::string> Contents(const std::string& root) {
  std::map<std::string, std::string> contents;
  // The recursive iterator throws on a folder that does not exist.
  if (!fs::exists(root)) return contents;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Links are tested first because is_regular_file looks through them and would record the
    // target's bytes. The iterator does not descend into linked folders by default.
    if (entry.is_symlink()) {
      contents[entry.path().string()] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      contents[entry.path().string()] = ReadFileBytes(entry.path().string());
    } else {
      // Folders get an entry of their own, so an empty one that is created or removed also shows
      // up as a difference.
      contents[entry.path().string()] = "<dir>";
    }
  }
  return contents;
}

// A home with the older product folder and the roaming folder of this
// user's, both empty at first.
struct LegacyHome {
  // Members are initialized in declaration order: `dir` has to come before the paths built from
  // it, and `legacy` before `db` and `session`.
  TempDir dir{"legacy"};
  UpgradeFolders folders;
  std::string legacy = dir.path("local/Larkspan");
  std::string roaming = dir.path("config/Larkspan");
  std::string db = legacy + "/db/sys.sqlite";
  std::string session = legacy + "/session";
  LegacyHome() {
    // ClientUpdater's constructor uses only `legacy` and `roaming` of these.
    folders.root = ustring(dir.path("local/LarkspanBackup"));
    folders.legacy = ustring(legacy);
    folders.roaming = ustring(roaming);
  }
  // Also creates the session folder itself, which is what the driver looks for.
  void AddTaskFolder(const std::string& id) { fs::create_directories(session + "/" + id + "/db"); }
  // Writes what the driver's v2/v3 test needs: both databases and one of the two configuration
  // names. Only the ".old" name is used, so the second alternative is the one tried.
  void AddRoamingV2V3() {
    fs::create_directories(roaming + "/db");
    fs::create_directories(roaming + "/conf");
    WriteFileBytes(roaming + "/db/event-db.sqlite", "e");
    WriteFileBytes(roaming + "/db/file-status.sqlite", "f");
    WriteFileBytes(roaming + "/conf/client.conf.old", "c");
  }
  // Builds a new updater for each run, as its paths are fixed when it is made.
  int Run() const { return ClientUpdater(folders).UpdaterV2ToV13(); }
  // Covers the whole temporary folder, so a stray file beside the older product folder is noticed
  // as well.
  std::map<std::string, std::string> All() const { return Contents(dir.path()); }
};

// A valid system database of the older layout with a few task rows.
void MakeLegacyDb(const std::string& db, const std::string& release) {
  // The 300 rows, share1 to share300, give the tests real content to truncate, damage or count.
  MakeSystemDb(db, release);
  (void)Sqlite(db,
               "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 300)"
               " INSERT INTO session_table (share_name, sync_folder) SELECT 'share' || i, '/home/u/f' || i FROM c;\n");
}

TEST(LegacyDriverTest, RefusedDataIsLeftExactlyAsItWas) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  struct Case {
    const char* name;
    std::function<void(LegacyHome&)> make;
  };
  const Case kCases[] = {
      {"a truncated system database",
       [](LegacyHome& h) {
         // Release 13 would be upgraded if the database were whole, so the refusal has to come
         // from the integrity check and not from the release.
         MakeLegacyDb(h.db, "13");
         // Half a file is not empty, so it passes the size test and must be caught by SQLite
         // itself.
         fs::resize_file(h.db, fs::file_size(h.db) / 2);
         h.AddTaskFolder("3");
       }},
      {"a zero-byte system database",
       [](LegacyHome& h) {
         fs::create_directories(h.legacy + "/db");
         // Refused by the size test, before SQLite opens the file.
         WriteFileBytes(h.db, "");
         h.AddTaskFolder("3");
       }},
      {"an integrity check that is not ok",
       [](LegacyHome& h) {
         MakeLegacyDb(h.db, "13");
         // An index that no longer matches its table: SQLite reads the
         // file, the check lists the rows the index lacks.
         (void)Sqlite(h.db,
                      "PRAGMA writable_schema=ON;\n"
                      "UPDATE sqlite_master SET sql = 'CREATE INDEX session_table_name_idx ON session_table(sync_folder)'"
                      " WHERE name = 'session_table_name_idx';\n");
         // Proves that the fixture is really damaged; otherwise the case could pass for another
         // reason.
         ASSERT_NE(First(h.db, "PRAGMA integrity_check;"), "ok");
         h.AddTaskFolder("3");
       }},
      {"release 4",
       [](LegacyHome& h) {
         // One below the oldest release that has a stage. The database is intact, so this refusal
         // comes after the integrity check.
         MakeLegacyDb(h.db, "4");
         h.AddTaskFolder("3");
       }},
      {"no release row",
       [](LegacyHome& h) {
         MakeLegacyDb(h.db, "");
         h.AddTaskFolder("3");
       }},
      {"the roaming layout of releases 2 and 3", [](LegacyHome& h) { h.AddRoamingV2V3(); }},
      {"the roaming layout beside a session folder only",
       [](LegacyHome& h) {
         // The session folder alone does not let the driver clear the roaming folder; that takes
         // the system database too. The v2/v3 test therefore still sees the layout and refuses it.
         h.AddRoamingV2V3();
         h.AddTaskFolder("3");
       }},
      {"a session folder without its system database", [](LegacyHome& h) { h.AddTaskFolder("3"); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LegacyHome h;
    c.make(h);
    // Taken after the fixture is built and before the driver runs, so only the driver's own
    // changes can make a difference.
    const auto before = h.All();
    const auto stamps = Stamps(h.dir.path());
    EXPECT_EQ(h.Run(), -1);
    EXPECT_EQ(h.All(), before);
    EXPECT_EQ(Stamps(h.dir.path()), stamps);
  }
}

TEST(LegacyDriverTest, NothingToUpgradeAndAnUpToDateOlderFolderSucceedWithoutAWrite) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  struct Case {
    const char* name;
    std::function<void(LegacyHome&)> make;
  };
  const Case kCases[] = {
      {"no older folder at all", [](LegacyHome&) {}},
      {"an older folder without database or session folder",
       [](LegacyHome& h) { fs::create_directories(h.legacy + "/db"); }},
      {"release 14 in the older folder",
       [](LegacyHome& h) {
         // The stage loop ends at 13, so with 14 stored it has no turn and the driver returns 0.
         MakeLegacyDb(h.db, "14");
         h.AddTaskFolder("3");
       }},
      {"release 22 in the older folder",
       [](LegacyHome& h) {
         // A release far above the last stage takes the same way: nothing runs and nothing is
         // written back.
         MakeLegacyDb(h.db, "22");
         h.AddTaskFolder("3");
       }},
      {"the roaming folder with neither database nor session folder",
       [](LegacyHome& h) { fs::create_directories(h.roaming + "/db"); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LegacyHome h;
    // Gives the case without an older folder an existing parent, so that only the product folder
    // is absent.
    fs::create_directories(h.dir.path("local"));
    c.make(h);
    const auto before = h.All();
    const auto stamps = Stamps(h.dir.path());
    EXPECT_EQ(h.Run(), 0);
    EXPECT_EQ(h.All(), before);
    EXPECT_EQ(Stamps(h.dir.path()), stamps);
  }
}

TEST(LegacyDriverTest, TheRoamingFolderGoesOnlyWhenTheDatabaseAndTheSessionFolderAreBothThere) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  struct Case {
    const char* name;
    bool db;
    bool session;
    int want;
    bool roaming_after;
  };
  // With both present the roaming folder is removed and no stage is due, giving 0. The database
  // alone is renamed, giving 0. The session folder alone has no release to read, giving -1. With
  // neither, the driver stops early with 0.
  const Case kCases[] = {
      {"both", true, true, 0, false},
      {"the database alone (set aside)", true, false, 0, true},
      {"the session folder alone", false, true, -1, true},
      {"neither", false, false, 0, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LegacyHome h;
    // Release 22 keeps the stages out, so the result depends only on which folders exist.
    if (c.db) MakeLegacyDb(h.db, "22");
    if (c.session) h.AddTaskFolder("3");
    fs::create_directories(h.roaming + "/db");
    // One of the files the v2/v3 test asks for is not enough for it to match. With the full layout
    // the rows lacking the database or the session folder would all be refused there.
    WriteFileBytes(h.roaming + "/db/event-db.sqlite", "old");
    EXPECT_EQ(h.Run(), c.want);
    EXPECT_EQ(fs::exists(h.roaming), c.roaming_after);
  }
}

TEST(LegacyDriverTest, ADatabaseWithoutASessionFolderIsSetAsideWholeUnderTheProcessId) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  LegacyHome h;
  // Release 9 has stages to run; finding "9" again at the end shows that none did.
  MakeLegacyDb(h.db, "9");
  // Its last writer died half-way.
  KillWriterInTransaction(h.db,
                          "UPDATE session_table SET sync_folder = 'unfinished';\n"
                          "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000)"
                          " INSERT INTO session_table (share_name) SELECT 'unfinished' FROM c;");
  // The driver runs inside this process, so its id is the suffix to expect.
  const std::string set_aside = h.db + "." + std::to_string(getpid());
  // An older set-aside file of the same name is replaced.
  WriteFileBytes(set_aside, "older");

  EXPECT_EQ(h.Run(), 0);
  EXPECT_FALSE(fs::exists(h.db));
  // SQLite finds a journal by the database's name. One left beside either name could later be
  // applied to a file it does not belong to.
  EXPECT_FALSE(fs::exists(h.db + "-journal"));
  EXPECT_FALSE(fs::exists(set_aside + "-journal"));
  EXPECT_EQ(First(set_aside, "PRAGMA integrity_check;"), "ok");
  // The interrupted transaction was adding 3000 rows to these 300. A count of 300 shows it was
  // rolled back, not carried over half done.
  EXPECT_EQ(First(set_aside, "SELECT count(*) FROM session_table;"), "300");
  EXPECT_EQ(First(set_aside,
                  "SELECT count(*) FROM session_table WHERE sync_folder = 'unfinished' OR share_name = 'unfinished';"),
            "0");
  EXPECT_EQ(First(set_aside, "SELECT value FROM system_table WHERE key = 'release_version';"), "9");
}

TEST(LegacyHelpersTest, VersionWritersNeverCreateADatabase) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  TempDir dir("helpers");
  const std::string sys = dir.path("sys.sqlite");
  const std::string event = dir.path("event-db.sqlite");
  // Opening must fail for an absent file: a version writer that created one would leave a database
  // with no tables behind.
  EXPECT_EQ(UpdateSysDBReleaseVer(ustring(sys), 7), -1);
  EXPECT_EQ(UpdateEventDBReleaseVer(ustring(event), 6), -1);
  EXPECT_FALSE(fs::exists(sys));
  EXPECT_FALSE(fs::exists(event));

  MakeSystemDb(sys, "'6'");
  (void)Sqlite(event, "CREATE TABLE config_table(key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR NOT NULL);\n"
                      "INSERT INTO config_table VALUES('version', 5);\n");
  EXPECT_EQ(UpdateSysDBReleaseVer(ustring(sys), 7), 0);
  // The key column is declared ON CONFLICT IGNORE, under which a plain insert would silently keep
  // the 5. The "or replace" in the statement overrides that clause, so 6 is stored.
  EXPECT_EQ(UpdateEventDBReleaseVer(ustring(event), 6), 0);
  EXPECT_EQ(First(sys, "SELECT value FROM system_table WHERE key = 'release_version';"), "7");
  EXPECT_EQ(First(event, "SELECT value FROM config_table WHERE key = 'version';"), "6");
  // A database without the table is not changed.
  (void)Sqlite(dir.path("other.sqlite"), "CREATE TABLE a(x);\n");
  EXPECT_EQ(UpdateSysDBReleaseVer(ustring(dir.path("other.sqlite")), 7), -1);
}

TEST(LegacyHelpersTest, SubFoldersAreListedWithoutFilesOrLinks) {
  TempDir dir("helpers");
  const std::string session = dir.path("session");
  fs::create_directories(session + "/3");
  fs::create_directories(session + "/12");
  WriteFileBytes(session + "/file", "x");
  // The link points to a real folder, so it would be listed if links were followed.
  fs::create_directory_symlink(dir.path(), session + "/link");
  std::vector<ustring> names;
  ASSERT_EQ(GetSubDirList(ustring(session), &names), 0);
  std::vector<std::string> got;
  for (const ustring& name : names) got.push_back(name.str());
  // The listing order belongs to the file system, so the names are sorted before comparing. They
  // sort as text, which puts "12" before "3".
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"12", "3"}));

  // GetSubDirList appends, so old names would spoil the emptiness check below.
  names.clear();
  EXPECT_EQ(GetSubDirList(ustring(session + "/file"), &names), 0);
  EXPECT_EQ(GetSubDirList(ustring(dir.path("missing")), &names), 0);
  EXPECT_TRUE(names.empty());
  // An empty path is the one case here that is an error and not an empty listing.
  EXPECT_EQ(GetSubDirList(ustring(), &names), -1);
}

TEST(LegacyHelpersTest, APathThatDoesNotFitThePathBufferNeverReachesSqlite) {
  char buf[kNativePathBufBytes];
  // 1023 characters and the terminator fill the 1024 bytes exactly; one character more is refused.
  const std::string fits(kNativePathBufBytes - 1, 'a');
  ASSERT_EQ(NativeToUTF8Buf(buf, ustring(fits)), 0);
  EXPECT_EQ(std::string(buf), fits);
  EXPECT_EQ(NativeToUTF8Buf(buf, ustring(fits + "b")), -1);
  // The buffer still held the accepted path from before, so this shows it is cleared on refusal
  // too.
  EXPECT_EQ(buf[0], '\0');

  // A message cut to fit ends on a whole character.
  std::string message(kNativePathBufBytes - 2, 'm');
  // 1022 letters and two 2-byte characters make 1026 bytes. The cut at 1023 would split the first
  // of the two, so the code steps back to 1022 and keeps only the letters.
  message += "\xc3\xa9\xc3\xa9";
  UTF8ToNativeBuf(buf, message.c_str());
  EXPECT_EQ(std::string(buf), std::string(kNativePathBufBytes - 2, 'm'));
  UTF8ToNativeBuf(buf, nullptr);
  EXPECT_EQ(buf[0], '\0');
}

}  // namespace
