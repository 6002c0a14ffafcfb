/*
 * Checks how DownloadRemoteHandler decides about a server event up to the point of the transfer:
 * path check, filters, echoes, locks and privileges. A test describes the event as a ServerItem,
 * ServerEvent turns it into an engine event, and a ResumedTask supplies the local folder, the
 * registry entry and the event database. Road sends the event through the pipeline with the
 * handler in the main place, while OnContext calls a single handler method on a context the
 * pipeline has built. Results are read from the context's error and action and from the database
 * through the sqlite3 program. Database rows, config values and rule lists have to be in place
 * before the event is pushed.
 */
#include "client/core/handlers/download-remote-handler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/helpers/file-helper.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "filter/black-list.h"
#include "filter/filter.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/unprivileged.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/selective-sync/profile.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::AddTestConnection;
using larkspan::testing::FileEventOf;
using larkspan::testing::ResumedTask;
using larkspan::testing::RunOnce;
using larkspan::testing::TempDir;

// Rule texts in the server's access-list form:
// "version archive n (type id perm inherit is_allow level) x n".
constexpr uint32_t kUid = 1026;
// The one entry carries id 1026, the same number as kUid, so it applies once a test stores kUid as
// the task's "uid".
const char* const kAclReadOnly = "1 0 1 1 1026 117 6 1 0 ";   // read and traverse
const char* const kAclReadWrite = "1 0 1 1 1026 1023 6 1 0 ";  // modify
const char* const kAclNobody = "1 0 0 ";                       // no entry for anyone
// Like kAclNobody it has no entries of its own; the two differ only in the archive number, 64
// against 0, and that is what makes the parents count.
const char* const kAclInherits = "1 64 0 ";                    // takes the parents' entries

// Replaces an existing file and makes missing parent folders first, because opening an ofstream
// does not create them.
void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A missing file reads as an empty string, so a comparison with non-empty text also proves that
// the file exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Uses the engine's own hash routine, so an event built with this hash matches the local file in
// the form the handler compares.
std::string Md4Of(const std::string& path) {
  ustring hash;
  EXPECT_EQ(FileHelper::CalculateMd4FromFile(ustring(path), hash, nullptr), 0);
  return hash.c_str_utf8();
}

// A server event of `path` with its attributes.
struct ServerItem {
  // The tests fill these members by position, as in {path, type, sync_id, size, hash}, so a new
  // member belongs at the end. What follows the hash keeps its default unless it is set
  // afterwards.
  std::string path;
  SupportedFileType type = SFT_REGULAR_FILE;
  uint64_t sync_id = 9;
  uint64_t size = 0;
  std::string hash;
  uint32_t mtime = 1700000000;
  std::string acl = kAclReadWrite;
  bool force = false;
};

// Builds a modify event even for folders; the item's type travels separately through FileEventOf.
// The fixed attributes below are values the database queries look for later, such as "sharehash"
// in the root folder case.
EventHandle ServerEvent(const ServerItem& item, uint64_t sess_id) {
  auto* event = new FileModifyEvent(ustring(item.path));
  event->SetSyncId(item.sync_id);
  event->SetMaxSyncId(item.sync_id);
  event->SetFileSize(item.size);
  event->SetFileHash(ustring(item.hash));
  event->SetFileMTime(item.mtime);
  // Shows up as macHash in the row of the "echo by content" case, which proves that the server's
  // attributes were taken over.
  event->SetEaHash("ea");
  event->SetExecutionBit(1);
  FileEvent::UnixMode mode;
  mode.SetUid(kUid);
  mode.SetGid(100);
  mode.SetMode(0x755);
  event->SetUnixMode(mode);
  FileEvent::QuilAcl acl;
  // The hash text is derived from the path, so two items with the same rules still have different
  // access-list hashes.
  acl.SetAcl(ustring(item.acl), ustring("aclhash-" + item.path));
  event->SetQuilAcl(acl);
  FileEvent::SharePrivilege priv;
  priv.SetRoList("ro");
  priv.SetRwList("rw");
  priv.SetHash("sharehash");
  event->SetSharePrivilege(priv);
  event->SetForce(item.force);
  return FileEventOf(event, sess_id, true, item.type);
}

// A synced row of the event database as the server gave it.
DBFileInfo Row(const std::string& path, DBFileInfo::FileType type, uint64_t sync_id, const std::string& acl) {
  DBFileInfo row;
  row.isExist = 1;
  row.path = ustring(path);
  row.fileType = type;
  row.syncID = sync_id;
  row.maxSyncID = sync_id;
  // The server's value and the local one are set alike, here and for the mode, so the row shows no
  // local change waiting.
  row.serverAclAttribute = ustring(acl);
  row.aclAttribute = ustring(acl);
  row.unixMode = row.serverUnixMode = 0x755;
  return row;
}

class DownloadRoadTest : public ::testing::Test {
  public:
  static void SetUpTestSuite() { AddTestConnection(); }

  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("sqlite3");
    // The system black list is a shared instance reached through getInstance, not part of a task.
    // Without a reset before and after, rules loaded by one test would filter the events of the
    // next.
    BlackList2::ResetInstances();
  }
  void TearDown() override { BlackList2::ResetInstances(); }

  // Runs the event through the real pipeline with this handler as its
  // main handler.
  static std::unique_ptr<larkspan::testing::Activation> Road(ResumedTask& task, const EventHandle& event) {
    // EXPECT is used because a gtest ASSERT can only return from a void function, and this one
    // returns the run. The event has to be queued before RunOnce starts.
    EXPECT_EQ(task.pool()->PushEvent(event), 1);
    return RunOnce(task.pool(), [](const EventHandle&, int) { return new DownloadRemoteHandler(); });
  }

  // Runs `body` on a handler bound to the context the pipeline built for
  // the event (the pipeline's own result is then 0).
  static void OnContext(ResumedTask& task, const EventHandle& event,
                        const std::function<void(DownloadRemoteHandler&)>& body) {
    // A failed ASSERT leaves only this helper, not the calling test. Callers therefore start their
    // results at -99, which shows when the body did not run.
    ASSERT_EQ(task.pool()->PushEvent(event), 1);
    (void)RunOnce(task.pool(), larkspan::testing::Always([&body](EventHandler& base) {
      DownloadRemoteHandler handler;
      // The new handler borrows the context of the pipeline's handler, so `body` can call a single
      // method without going through Handle(). It is captured by reference and must have run
      // before OnContext returns.
      handler.SetContext(base.GetContext());
      body(handler);
      return 0;
    }));
  }

  // The query goes through a script file because it holds single quotes itself, as in path =
  // '/a.txt', which would end the shell's quoting. The output has one line a row with "|" between
  // columns, so two counts of zero read "0\n0\n".
  std::string Sql(const ResumedTask& task, const std::string& query) {
    const std::string script = dir_.path("q-" + std::to_string(++scripts_) + ".sql");
    WriteFile(script, query + "\n");
    return platform::testing::RunAndCapture("sqlite3 -batch '" + task.db_file() + "' < '" + script + "'");
  }
  // Joins by plain concatenation, so `path` needs its leading "/"; an empty path gives the task
  // folder itself.
  std::string Local(const ResumedTask& task, const std::string& path) {
    return std::string(task.entry().local_path.c_str_utf8()) + path;
  }
  std::string Rules(const std::string& name, const std::string& text) {
    const std::string path = dir_.path("rules/" + name);
    WriteFile(path, text);
    return path;
  }
  static void SetConfig(ResumedTask& task, const char* key, const std::string& value) {
    ASSERT_EQ(task.db().updateConfigStrByKey(key, ustring(value)), 0);
  }
  static void Store(ResumedTask& task, const DBFileInfo& row) { ASSERT_EQ(task.db().setEventInfo(row), 0); }

  TempDir dir_{"download-road"};
  int scripts_ = 0;
  // Static, so the number goes on from test to test and a task never meets the id of an earlier
  // one. One pass over the tests uses at most 3901 to 3946, below the fixed 3999 of the
  // unreadable-file test.
  static inline uint64_t next_sess_id_ = 3900;
};

// Each early exit of the road with its result, its action and the rows it
// leaves in the event database.
TEST_F(DownloadRoadTest, EarlyExits) {
  struct Case {
    const char* name;
    // Prepares the task and returns the event's item. It runs after the common rows are stored, so
    // it can add to them, and before the event is built, so it can hash files it has just written.
    std::function<ServerItem(DownloadRoadTest&, ResumedTask&)> setup;
    int want_result;
    ErrorAction want_action;
    const char* query;  // run on the database afterwards
    std::string want_rows;
  };
  // 26 bytes long, which is the fileSize expected in the recorded row.
  const std::string kContent = "same content on both sides";
  const Case kCases[] = {
      {"one-way upload: a plain server event is ignored",
       [&](DownloadRoadTest& t, ResumedTask& task) {
         task.EditEntry([](Registry::Entry& e) { e.sync_direction = ONE_WAY_UPLOAD; });
         // Size and hash match the event exactly, so the missing force flag alone explains why no
         // row is written.
         WriteFile(t.Local(task, "/a.txt"), kContent);
         return ServerItem{"/a.txt", SFT_REGULAR_FILE, 9, kContent.size(), Md4Of(t.Local(task, "/a.txt"))};
       },
       0, ACTION_DONE, "SELECT count(*) FROM event_table WHERE path = '/a.txt';", "0\n"},
      {"one-way upload: a forced event equal to the local file is recorded",
       [&](DownloadRoadTest& t, ResumedTask& task) {
         task.EditEntry([](Registry::Entry& e) { e.sync_direction = ONE_WAY_UPLOAD; });
         WriteFile(t.Local(task, "/a.txt"), kContent);
         ServerItem item{"/a.txt", SFT_REGULAR_FILE, 9, kContent.size(), Md4Of(t.Local(task, "/a.txt"))};
         item.force = true;
         // Moves the local time away from the event's 1700000000. The row must then hold both: the
         // server's time in fileModTime and a different one in localFileModTime.
         fs::last_write_time(t.Local(task, "/a.txt"),
                             fs::file_time_type::clock::now() - std::chrono::hours(1));
         return item;
       },
       0, ACTION_DONE,
       "SELECT syncID, fileSize, fileModTime, localFileModTime > 0 AND localFileModTime != fileModTime "
       "FROM event_table WHERE path = '/a.txt';",
       "9|26|1700000000|1\n"},
      {"one-way upload: a forced event that differs from the local file is not",
       [&](DownloadRoadTest& t, ResumedTask& task) {
         task.EditEntry([](Registry::Entry& e) { e.sync_direction = ONE_WAY_UPLOAD; });
         WriteFile(t.Local(task, "/a.txt"), kContent);
         // The size still equals the local file's, so only the hash tells the two contents apart.
         ServerItem item{"/a.txt", SFT_REGULAR_FILE, 9, kContent.size(), std::string(32, '0')};
         item.force = true;
         return item;
       },
       0, ACTION_DONE, "SELECT count(*) FROM event_table WHERE path = '/a.txt';", "0\n"},
      {"filtered by the task's black list: a selective-sync row",
       [&](DownloadRoadTest& t, ResumedTask& task) {
         shared_pointer<BlackList2> list(new BlackList2);
         EXPECT_EQ(list->Load(ustring(t.Rules("task.filter", "[Common]\nblack_name = \"skip.txt\"\n"))), 0);
         // The entry shares ownership of the list, which therefore outlives this setup function
         // and is still there when the event runs.
         task.EditEntry([&](Registry::Entry& e) { e.black_list = list; });
         return ServerItem{"/skip.txt", SFT_REGULAR_FILE, 9, 3, "h"};
       },
       0, ACTION_DONE, "SELECT path, filterType, syncID FROM server_filter_table;", "/skip.txt|2|9\n"},
      {"filtered by the system list: a selective-sync row too",
       [&](DownloadRoadTest& t, ResumedTask&) {
         // Loaded into the shared instance, not into the task. The reset at the top of the case
         // loop removes it before the next case.
         EXPECT_EQ(BlackList2::getInstance(0, BlackList2::INST_CREATE)
                       ->Load(ustring(t.Rules("sys.filter", "[Common]\nblack_name = \"sys.txt\"\n"))),
                   0);
         return ServerItem{"/sys.txt", SFT_REGULAR_FILE, 9, 3, "h"};
       },
       0, ACTION_DONE, "SELECT path, filterType FROM server_filter_table;", "/sys.txt|2\n"},
      {"the root folder: recorded from the event, twins alike",
       [&](DownloadRoadTest&, ResumedTask&) { return ServerItem{"/", SFT_DIRECTORY, 4, 0, ""}; },
       0, ACTION_DONE,
       "SELECT syncID, fileType, fileModTime, localFileModTime, execBit = serverExecBit, unixMode = serverUnixMode, "
       "aclAttribute = serverAclAttribute, aclHash = serverAclHash, sharePrivRoList = serverSharePrivRoList, "
       "sharePrivHash FROM event_table WHERE path = '/';",
       "4|1|1700000000|0|1|1|1|1|1|sharehash\n"},
      {"echo by sync id: the path's filtered rows go",
       [&](DownloadRoadTest& t, ResumedTask& task) {
         WriteFile(t.Local(task, "/e.txt"), "x");
         // The row has sync id 9, like the event. The event's hash "h" is not that of the local
         // file, so the sync id alone makes this an echo.
         DBFileInfo row = Row("/e.txt", DBFileInfo::FT_REGULAR_FILE, 9, kAclReadWrite);
         Store(task, row);
         FilteredEvent held;
         held.is_server = true;
         held.is_exist = true;
         held.filter_type = FilteredEvent::FILTERED_ACL;
         held.path = "/e.txt";
         held.name = "e.txt";
         // An older held-back row of the same path. Once version 9 is known to be in place it has
         // no more use, so the expected count is 0 while the event row stays at 9.
         held.sync_id = 8;
         EXPECT_EQ(task.db().setFilteredEvent(held), 0);
         return ServerItem{"/e.txt", SFT_REGULAR_FILE, 9, 1, "h"};
       },
       0, ACTION_DONE, "SELECT count(*) FROM server_filter_table; SELECT syncID FROM event_table WHERE path='/e.txt';",
       "0\n9\n"},
      {"echo by content: the server side is taken, the local times kept",
       [&](DownloadRoadTest& t, ResumedTask& task) {
         const std::string file = t.Local(task, "/c.txt");
         WriteFile(file, kContent);
         struct stat st {};
         EXPECT_EQ(stat(file.c_str(), &st), 0);
         // Sync id 5 is behind the event's 12, so the match has to come from the content. The
         // expected row moves on to 12 without a transfer.
         DBFileInfo row = Row("/c.txt", DBFileInfo::FT_REGULAR_FILE, 5, kAclReadWrite);
         row.fileSize = kContent.size();
         row.fileCheckSum = ustring(Md4Of(file));
         row.fileModTime = 1700000000;
         // Taken from the file itself, so the row agrees with the disk and the file does not look
         // changed since the last sync.
         row.localFileModTime = static_cast<uint32_t>(st.st_mtime);
         // Differs from the event's uid 1026 on purpose: the query expects 7 afterwards, so the
         // local owner survives the update.
         row.unixUid = 7;
         Store(task, row);
         return ServerItem{"/c.txt", SFT_REGULAR_FILE, 12, kContent.size(), Md4Of(file)};
       },
       0, ACTION_DONE,
       "SELECT syncID, fileModTime, localFileModTime > 1700000000, unixUid, macHash FROM event_table "
       "WHERE path = '/c.txt';",
       "12|1700000000|1|7|ea\n"},
      {"a changed file goes on to the transfer",
       [&](DownloadRoadTest& t, ResumedTask& task) {
         // Three bytes against the event's five, and no row for the path: neither echo rule
         // applies and the handler has to ask the server.
         WriteFile(t.Local(task, "/n.txt"), "old");
         return ServerItem{"/n.txt", SFT_REGULAR_FILE, 12, 5, "h"};
       },
       // The test connection reaches no server: the transfer's I/O error.
       ERR_IO, ACTION_REDO, "SELECT count(*) FROM server_filter_table;", "0\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases run inside one test, so SetUp does not separate them; without this call the system
    // list of one case would filter the events of those after it.
    BlackList2::ResetInstances();
    ResumedTask task(++next_sess_id_);
    SetConfig(task, "uid", std::to_string(kUid));
    SetConfig(task, "group", "1 100");
    // The files of these cases lie directly below "/", and the privilege check fails for an
    // ancestor without a row, as PrivilegeTable shows with "/gone". Sync id 1 also lets the root
    // folder case prove its update, since it expects 4.
    Store(task, Row("/", DBFileInfo::FT_DIRECTORY, 1, kAclReadWrite));
    const ServerItem item = c.setup(*this, task);
    const auto run = Road(task, ServerEvent(item, task.id()));
    EXPECT_EQ(run->context->GetError(), c.want_result);
    EXPECT_EQ(run->context->GetErrorAction(), c.want_action);
    EXPECT_EQ(Sql(task, c.query), c.want_rows);
  }
}

// A server path that leaves the task folder is refused before anything
// local is asked: finished with an error, no row, nothing outside changed.
TEST_F(DownloadRoadTest, PathsOutsideTheTaskFolderAreRefused) {
  // The first two lead outside once resolved. The others are refused for their form: "/a/.." stays
  // inside the folder but has a parent step, "/./f.txt" and "//f.txt" have a dot or empty
  // component, and "f.txt" lacks the leading slash.
  const char* const kPaths[] = {"/../outside/f.txt", "/a/../../outside/f.txt", "/./f.txt", "//f.txt", "f.txt",
                                "/a/.."};
  for (const char* path : kPaths) {
    SCOPED_TRACE(path);
    ResumedTask task(++next_sess_id_);
    // An administrator skips the privilege check, so the refusal cannot come from there.
    SetConfig(task, "is_admin", "1");
    // The file that "/../outside/f.txt" would reach from the task folder; its text is compared
    // after the run.
    const std::string outside = fs::path(Local(task, "")).parent_path().string() + "/outside/f.txt";
    WriteFile(outside, "keep");
    const auto run = Road(task, ServerEvent(ServerItem{path, SFT_REGULAR_FILE, 9, 1, "h"}, task.id()));
    EXPECT_EQ(run->context->GetError(), ERR_INVAL);
    EXPECT_EQ(run->context->GetErrorAction(), ACTION_DONE);
    EXPECT_EQ(Sql(task, "SELECT count(*) FROM event_table; SELECT count(*) FROM server_filter_table;"), "0\n0\n");
    EXPECT_EQ(ReadFile(outside), "keep");
  }
}

// The filter marks: system -((-c)|0x10000), task -((-c)|0x20000), a profile's
// size rejection unmarked; the MS-DOS large-file edge.
TEST_F(DownloadRoadTest, FilterMarks) {
  struct Case {
    const char* name;
    std::string path;
    SupportedFileType type;
    uint64_t size;
    bool is_msdos;
    // Off for the FAT edge cases: 4294967295 is above the task list's limit of 2500000000, which
    // would reject the file before the edge could be seen.
    bool task_lists;  // the task's black list and profile take part
    int want_result;
    int want_type;
  };
  // The literal results follow from a size code of -523. The task mark is -(523 | 0x20000) = -(523
  // + 131072) = -131595 and the system mark -(523 + 65536) = -66059. The code is made positive
  // first because a small negative number already has these high bits set, so OR would change
  // nothing.
  const int kSize = FILTER_FILE_FILE_SIZE;
  const Case kCases[] = {
      {"system name", "/sys.txt", SFT_REGULAR_FILE, 1, false, true, 0, -((-FILTER_COMMON_NAME) | 0x10000)},
      {"task name", "/task.txt", SFT_REGULAR_FILE, 1, false, true, 0, -((-FILTER_COMMON_NAME) | 0x20000)},
      {"system size", "/big", SFT_REGULAR_FILE, 7000000000ull, false, true, 0, -((-kSize) | 0x10000)},
      {"task size", "/mid", SFT_REGULAR_FILE, 3000000000ull, false, true, 0, -131595},
      {"profile size", "/small", SFT_REGULAR_FILE, 2000000000ull, false, true, 0, -523},
      {"passes every list", "/tiny", SFT_REGULAR_FILE, 1000, false, true, 1, 0},
      {"4294967295 on FAT", "/fat", SFT_REGULAR_FILE, 4294967295ull, true, false, 0, -66059},
      {"4294967294 on FAT", "/fat", SFT_REGULAR_FILE, 4294967294ull, true, false, 1, 0},
      {"4294967295 elsewhere", "/fat", SFT_REGULAR_FILE, 4294967295ull, false, false, 1, 0},
      {"a folder is never too big", "/dir", SFT_DIRECTORY, 9000000000ull, true, true, 1, 0},
  };
  // The limits fall from list to list, 6000000000, 2500000000 and 1500000000, so the mark shows
  // who rejected first. 7000000000 breaks all three and gets the system mark, 3000000000 breaks
  // two and gets the task mark, 2000000000 breaks only the profile's.
  ASSERT_EQ(BlackList2::getInstance(0, BlackList2::INST_CREATE)
                ->Load(ustring(Rules("sys.filter", "[Common]\nblack_name = \"sys.txt\"\n[File]\nmax_size = "
                                                   "6000000000\n"))),
            0);
  shared_pointer<BlackList2> task_list(new BlackList2);
  ASSERT_EQ(task_list->Load(ustring(Rules("task.filter", "[Common]\nblack_name = \"task.txt\"\n[File]\nmax_size = "
                                                         "2500000000\n"))),
            0);
  shared_pointer<Profile> profile(new Profile);
  ASSERT_EQ(profile->LoadFromFile(ustring(Rules("profile.filter", "[File]\nmax_size = 1500000000\n"))), 0);
  shared_pointer<ProfileSet> profiles(new ProfileSet);
  profiles->Add(profile);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResumedTask task(++next_sess_id_);
    // The lists are loaded once and shared by the cases; only the entry of each new task decides
    // whether they take part.
    task.EditEntry([&](Registry::Entry& e) {
      e.isMSDOS = c.is_msdos;
      if (c.task_lists) {
        e.black_list = task_list;
        e.server_black_lists = profiles;
      }
    });
    int result = -99;
    // Starts at a value no case expects. A file that passes must come back with 0, so the method
    // has to write the type in that case too.
    int filter_type = -99;
    ServerItem item{c.path, c.type, 9, c.size, "h"};
    OnContext(task, ServerEvent(item, task.id()),
              [&](DownloadRemoteHandler& handler) { result = handler.TestDownloadRemoteFilter(filter_type); });
    EXPECT_EQ(result, c.want_result);
    EXPECT_EQ(filter_type, c.want_type);
  }
}

// -23 for a local file another process holds locked with lockf.
TEST_F(DownloadRoadTest, FileLockedByAnotherProcessIsRetried) {
  LARKSPAN_REQUIRE_PROGRAM("python3");
  ResumedTask task(++next_sess_id_);
  SetConfig(task, "is_admin", "1");
  const std::string file = Local(task, "/locked.txt");
  WriteFile(file, "held");
  // The lock has to be held by another process, because a process's own POSIX record locks never
  // conflict with its own requests.
  platform::testing::ChildProcess holder;
  // Prints only after the lock is taken, then holds it for 60 seconds, which is the time the rest
  // of the test has.
  ASSERT_TRUE(holder.Start("python3 -c \"import fcntl,sys,time; f=open(sys.argv[1],'r+'); "
                           "fcntl.lockf(f, fcntl.LOCK_EX); print('locked', flush=True); time.sleep(60)\" '" +
                           file + "'"));
  std::string line;
  // Waits for the holder's message. Without it the event could run before the lock exists and the
  // file would look free.
  ASSERT_TRUE(holder.ReadLine(&line));
  ASSERT_EQ(line.substr(0, 6), "locked");
  const auto run = Road(task, ServerEvent(ServerItem{"/locked.txt", SFT_REGULAR_FILE, 9, 4, "h"}, task.id()));
  EXPECT_EQ(run->context->GetError(), ERR_LOCKED_FILE);
  EXPECT_EQ(run->context->GetErrorAction(), ACTION_REDO);
  EXPECT_EQ(ReadFile(file), "held");
}

// A file the engine cannot read is a locked file, which is retried.
TEST(DownloadRoadUnreadableTest, UnreadableFileIsRetriedAsALockedFile) {
  // Mode 0 does not stop a process that may override file permissions, such as root, so the chmod
  // below counts only without that right.
  LARKSPAN_RUN_WITHOUT_FILE_ACCESS_OVERRIDE();
  AddTestConnection();
  // A plain TEST has no fixture, so the connection, the task id and the local path are set up here
  // by hand.
  ResumedTask task(3999);
  ASSERT_EQ(task.db().updateConfigStrByKey("is_admin", "1"), 0);
  const std::string file = std::string(task.entry().local_path.c_str_utf8()) + "/secret.txt";
  WriteFile(file, "secret");
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  ASSERT_EQ(task.pool()->PushEvent(ServerEvent(ServerItem{"/secret.txt", SFT_REGULAR_FILE, 9, 6, "h"}, task.id())),
            1);
  const auto run = RunOnce(task.pool(), [](const EventHandle&, int) { return new DownloadRemoteHandler(); });
  EXPECT_EQ(run->context->GetError(), ERR_LOCKED_FILE);
}

// The privilege decision from the access lists of the item, its ancestors
// and the super nodes.
TEST_F(DownloadRoadTest, PrivilegeTable) {
  struct Case {
    const char* name;
    std::string path;
    std::string item_acl;
    // Whether the item has a row in the event database. With the same read-only list a known item
    // gives PRIV_RO, but a new one PRIV_RW.
    bool item_known;
    std::string root_acl;
    std::string super_node;  // config text
    // Sets the share name to "home", where the owner is added on the outermost level of the chain.
    // That is "/" when remote_path is "/", and with "/sub" the super node, so even kClosedSuper
    // lets the owner through there.
    bool home;
    std::string remote_path;
    int want_result;
    ACL_API::ACL::PRIVILEGE_SET want;
  };
  const std::string kNoSuper;
  // One level above the task's root, in the JSON form of the "super_node" setting. Its list lets
  // the user traverse, so an item with read-write access keeps it.
  const std::string kOpenSuper = std::string("{\"node_list\":[{\"quillmar_acl\":\"") + kAclReadOnly +
                                 "\",\"unix_mode\":0,\"uid\":0,\"gid\":0}]}";
  // The same node without an entry for the user: the way is closed there and the item's own
  // read-write list no longer helps.
  const std::string kClosedSuper = std::string("{\"node_list\":[{\"quillmar_acl\":\"") + kAclNobody +
                                   "\",\"unix_mode\":0,\"uid\":0,\"gid\":0}]}";
  const Case kCases[] = {
      {"a new item the user may only read is read-write", "/d/new.txt", kAclReadOnly, false, kAclReadOnly, kNoSuper,
       false, "/", 0, ACL_API::ACL::PRIV_RW},
      {"a known read-only item is read-only", "/d/ro.txt", kAclReadOnly, true, kAclReadOnly, kNoSuper, false, "/", 0,
       ACL_API::ACL::PRIV_RO},
      {"a known read-write item", "/d/rw.txt", kAclReadWrite, true, kAclReadOnly, kNoSuper, false, "/", 0,
       ACL_API::ACL::PRIV_RW},
      {"no entry for the user: no access", "/d/na.txt", kAclNobody, true, kAclReadOnly, kNoSuper, false, "/", 0,
       ACL_API::ACL::PRIV_NA},
      {"a super node without traverse closes the way", "/d/rw.txt", kAclReadWrite, true, kAclReadOnly, kClosedSuper,
       false, "/", 0, ACL_API::ACL::PRIV_NA},
      {"a super node with traverse", "/d/rw.txt", kAclReadWrite, true, kAclReadOnly, kOpenSuper, false, "/", 0,
       ACL_API::ACL::PRIV_RW},
      {"a missing ancestor fails", "/gone/x.txt", kAclReadWrite, false, kAclReadOnly, kNoSuper, false, "/", -1,
       ACL_API::ACL::PRIV_RO},
      {"a malformed super node fails", "/d/rw.txt", kAclReadWrite, true, kAclReadOnly, "{\"node_list\": [", false,
       "/", -1, ACL_API::ACL::PRIV_RO},
      {"a super node without a node list fails", "/d/rw.txt", kAclReadWrite, true, kAclReadOnly, "{\"nodes\":[]}",
       false, "/", -1, ACL_API::ACL::PRIV_RO},
      {"an empty node list adds nothing", "/d/rw.txt", kAclReadWrite, true, kAclReadOnly, "{\"node_list\":[]}", false,
       "/", 0, ACL_API::ACL::PRIV_RW},
      {"home share: the owner on \"/\"", "/h.txt", kAclInherits, true, kAclNobody, kNoSuper, true, "/", 0,
       ACL_API::ACL::PRIV_RW},
      {"not the home share: nothing added", "/h.txt", kAclInherits, true, kAclNobody, kNoSuper, false, "/", 0,
       ACL_API::ACL::PRIV_NA},
      {"home share below its root: the owner on the outermost level", "/h.txt", kAclInherits, true, kAclInherits,
       kClosedSuper, true, "/sub", 0, ACL_API::ACL::PRIV_RW},
      {"\"/\" without a row is judged alone", "/", kAclReadWrite, false, "", kNoSuper, false, "/", 0,
       ACL_API::ACL::PRIV_RW},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResumedTask task(++next_sess_id_);
    task.EditEntry([&](Registry::Entry& e) {
      e.share_name = c.home ? "home" : "data";
      e.remote_path = ustring(c.remote_path);
    });
    SetConfig(task, "uid", std::to_string(kUid));
    SetConfig(task, "super_node", c.super_node);
    // Skipped for the "/" case, which is to be judged without any stored row. Otherwise "/d"
    // always has the read-only list, so the cases vary only the root, the super node and the item.
    if (!c.root_acl.empty()) {
      Store(task, Row("/", DBFileInfo::FT_DIRECTORY, 1, c.root_acl));
      Store(task, Row("/d", DBFileInfo::FT_DIRECTORY, 2, kAclReadOnly));
    }
    if (c.item_known) Store(task, Row(c.path, DBFileInfo::FT_REGULAR_FILE, 3, c.item_acl));
    ServerItem item{c.path, c.path == "/" ? SFT_DIRECTORY : SFT_REGULAR_FILE, 9, 1, "h"};
    item.acl = c.item_acl;
    int result = -99;
    // The failing cases expect this starting value back together with -1, so a caller has to look
    // at the result before the privilege.
    ACL_API::ACL::PRIVILEGE_SET privilege = ACL_API::ACL::PRIV_RO;
    OnContext(task, ServerEvent(item, task.id()), [&](DownloadRemoteHandler& handler) {
      // The group ids of the user. None of the access lists above has an entry with id 100, so
      // nothing is granted by way of a group.
      result = handler.HandleACLPrivilegeCheck({100}, privilege);
    });
    EXPECT_EQ(result, c.want_result);
    EXPECT_EQ(privilege, c.want);
  }
}

// What the road does with the decision.
TEST_F(DownloadRoadTest, PrivilegeOutcomesOnTheRoad) {
  struct Case {
    const char* name;
    std::string item_acl;
    bool is_admin;
    // Leaves out the row of "/d", the parent of the item, which makes the privilege check itself
    // fail instead of denying access.
    bool ancestor_missing;
    bool parent_held;
    int want_result;
    const char* want_rows;  // server_filter_table path|filterType
  };
  const Case kCases[] = {
      {"no access: an access row and -32", kAclNobody, false, false, false, ERR_NO_ACCESS_PERM, "/d/f.txt|1\n"},
      // On to the transfer, which reaches no server on the test connection.
      {"an administrator skips the check", kAclNobody, true, false, false, ERR_IO, ""},
      {"a failed check retries without a row", kAclReadWrite, false, true, false, ERR_SYS, ""},
      {"a failed check below a held-back parent is no access", kAclReadWrite, false, true, true,
       ERR_NO_ACCESS_PERM, "/d|1\n/d/f.txt|1\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResumedTask task(++next_sess_id_);
    SetConfig(task, "uid", std::to_string(kUid));
    SetConfig(task, "is_admin", c.is_admin ? "1" : "0");
    Store(task, Row("/", DBFileInfo::FT_DIRECTORY, 1, kAclReadOnly));
    if (!c.ancestor_missing) Store(task, Row("/d", DBFileInfo::FT_DIRECTORY, 2, kAclReadOnly));
    // A folder held back for access explains why its row is missing. The same failed check then
    // counts as no access and the file gets its own held-back row, where without this row the
    // result is ERR_SYS and a retry.
    if (c.parent_held) {
      FilteredEvent held;
      held.is_server = true;
      held.is_exist = true;
      held.filter_type = FilteredEvent::FILTERED_ACL;
      held.path = "/d";
      held.name = "d";
      held.file_type = FilteredEvent::FT_DIRECTORY;
      ASSERT_EQ(task.db().setFilteredEvent(held), 0);
    }
    ServerItem item{"/d/f.txt", SFT_REGULAR_FILE, 9, 1, "h"};
    item.acl = c.item_acl;
    const auto run = Road(task, ServerEvent(item, task.id()));
    EXPECT_EQ(run->context->GetError(), c.want_result);
    // Sorted, because SQL promises no row order without it and the last case expects two rows.
    EXPECT_EQ(Sql(task, "SELECT path, filterType FROM server_filter_table ORDER BY path;"), c.want_rows);
  }
}

// Held-back access rows at and below the path are pushed again, matched
// without regard to case; the rows stay.
TEST_F(DownloadRoadTest, ReloadServerAclRowsAtAndBelowThePath) {
  ResumedTask task(++next_sess_id_);
  // "/D" matches "/d" only when case is ignored, "/dx" shares the prefix but is not below the
  // folder, and "/e.txt" is unrelated. The first three are expected back, the last two are not.
  for (const char* path : {"/D", "/d/a.txt", "/d/b/c.txt", "/dx", "/e.txt"}) {
    FilteredEvent held;
    held.is_server = true;
    held.is_exist = true;
    held.filter_type = FilteredEvent::FILTERED_ACL;
    held.path = path;
    held.name = FileEventDB::BaseName(ustring(path));
    held.file_type = FilteredEvent::FT_REGULAR_FILE;
    ASSERT_EQ(task.db().setFilteredEvent(held), 0);
  }
  int result = -99;
  OnContext(task, ServerEvent(ServerItem{"/d", SFT_DIRECTORY, 9, 0, ""}, task.id()),
            [&](DownloadRemoteHandler& handler) { result = handler.ReloadServerACLFilteredEvent(); });
  EXPECT_EQ(result, 0);
  std::vector<std::string> pushed;
  EventHandle event;
  // Empties the task's queue to learn what was pushed: PullEvent gives 1 for as long as it hands
  // out an event.
  while (task.pool()->PullEvent(event) == 1) {
    pushed.push_back(static_cast<const FileEvent*>(event.Get())->GetPath().c_str_utf8());
    (void)task.pool()->DoneEvent(event);
  }
  // The order of the pushes is not part of the check. Sorting by byte value puts "/D" before
  // "/d/a.txt", as in the expected list.
  std::sort(pushed.begin(), pushed.end());
  EXPECT_EQ(pushed, (std::vector<std::string>{"/D", "/d/a.txt", "/d/b/c.txt"}));
  // All five rows are still there, so pushing an event again does not release its held-back row.
  EXPECT_EQ(Sql(task, "SELECT count(*) FROM server_filter_table;"), "5\n");
}

// Server refusals of a download.
TEST_F(DownloadRoadTest, ServerRefusals) {
  struct Case {
    uint32_t code;
    int want;
    ErrorAction want_action;
  };
  // 0x8001 is the one code that gives 0. Only 0x8002 and 0x8003 finish the event; the other codes
  // leave the action as it was, for later handling to decide.
  const Case kCases[] = {
      {0x8001, 0, ACTION_DEFAULT},        {0x8002, ERR_INT, ACTION_DONE}, {0x8003, ERR_INT, ACTION_DONE},
      {0xB123, ERR_INT, ACTION_DEFAULT}, {0xE001, ERR_SYS, ACTION_DEFAULT}, {0xF001, ERR_SYS, ACTION_DEFAULT},
  };
  ResumedTask task(++next_sess_id_);
  OnContext(task, ServerEvent(ServerItem{"/f", SFT_REGULAR_FILE, 9, 1, "h"}, task.id()),
            [&](DownloadRemoteHandler& handler) {
              for (const Case& c : kCases) {
                SCOPED_TRACE(c.code);
                // The codes share one context. Without this reset the ACTION_DONE set for 0x8003
                // would still stand when 0xB123 is checked, which expects ACTION_DEFAULT.
                handler.SetErrorAction(ACTION_DEFAULT);
                EXPECT_EQ(handler.HandleDownloadResponseError(c.code), c.want);
                EXPECT_EQ(handler.GetErrorAction(), c.want_action);
              }
            });
}

}  // namespace
