// The removal, rename and expand-delete handlers through the real pipeline
// (dispatcher, context, error policy) of a resumed task on a connection to
// the stand-in NAS over TLS on loopback. In RemovalHandlersTest the
// stand-in's "remove" and "rename" answer as each test scripts them and
// keep the requests they got; RemovalStandinTest meets the stand-in's own
// actions and store, and DetachTest the engine's scheduler.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/event-scheduler.h"
#include "client/core/handlers/remove-local-handler.h"
#include "client/core/handlers/dispatch-table.h"
#include "client/core/handlers/worker-pipeline.h"
#include "client/core/registry.h"
#include "client/core/syncer-event-manager.h"
#include "client/core/testing/standin-fixture.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "client/event/file-event.h"
#include "client/event/user-event.h"
#include "lib/file/file.h"
#include "lib/platform/child-process.h"
#include "lib/platform/testing/child-process.h"
#include "lib/protocol/error-codes/server-codes.h"
#include "lib/testing/peers.h"
#include "lib/testing/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using namespace larkspan::testing;

// What the stand-in's scripted actions received and are to answer.
struct Script {
  // Taken by the scripted actions as well as by Requests() and Answer(), so a test copies the list
  // or changes the answer while no action is halfway through adding to it.
  std::mutex mu;
  // Copies of the received requests in order of arrival, each with an added "@action" field that
  // holds the action's name, because "remove" and "rename" share this one list. Answer() empties
  // it.
  std::vector<PObject> requests;  // guarded by mu
  unsigned error_code = 0;        // guarded by mu; 0 answers success
  // Sent back as both "sync_id" and "max_id" of a successful reply. Nothing here advances it, so a
  // successful scripted rename leaves 500 in the moved record, which the folder rename test
  // checks.
  uint64_t next_sync_id = 500;    // guarded by mu
};

class RemovalHandlersTest : public enginetest::StandinTest {
 protected:
  static constexpr uint64_t kTask = 7351;
  static constexpr uint64_t kView = 1;  // alice's home on the stand-in

  void RegisterActions(nas::NasServer& server) override {
    if (!scripted_) return;
    for (const char* name : {"remove", "rename"}) {
      // The name is captured by value because the loop has moved on by the time a request arrives.
      // The script is reached through this, so the fixture has to outlive the action.
      server.RegisterAction(name, {true, [this, name](const nas::ActionContext&, const PObject& request,
                                                      PObject* reply, std::string* reason) -> unsigned {
                                     std::lock_guard<std::mutex> guard(script_.mu);
                                     PObject seen = request;
                                     seen["@action"] = ustring(name);
                                     script_.requests.push_back(seen);
                                     // A refusal returns before the reply is filled, so a refused
                                     // request carries no sync ids. The request is already in the
                                     // list by then, which lets a test count refused requests too.
                                     if (script_.error_code != 0) {
                                       *reason = "scripted";
                                       return script_.error_code;
                                     }
                                     (*reply)["sync_id"] = script_.next_sync_id;
                                     (*reply)["max_id"] = script_.next_sync_id;
                                     return 0u;
                                   }});
    }
  }

  void SetUp() override {
    StandinTest::SetUp();
    // A build that has rename: the fallback tests below show 3399 without it and 3400 with it.
    // Tests that need another build call Connect() again.
    Connect(4421);
  }

  // The task goes first, while what the base fixture set up for it is still in place.
  void TearDown() override {
    task_.reset();
    StandinTest::TearDown();
  }

  // (Re)makes the task on a connection of server build `build`.
  void Connect(int32_t build) {
    // Released before anything else because Connect() also runs in the middle of a test. Assigning
    // the new task directly would construct it while the old one with the same id still existed,
    // since the old object is destroyed only after the new one is made.
    task_.reset();
    Connection conn;
    ConnectionManager::getInstance().clear();
    // A failed ASSERT in a helper leaves only the helper: Connect() returns here with task_ still
    // null, and the calling test goes on.
    ASSERT_EQ(Link(DirectConnection(kConnId, build), &conn), 0);
    task_ = std::make_unique<ResumedTask>(kTask);
    // A local copy: the changes below reach the engine only through the Set() call at the end.
    Registry::Entry entry = task_->entry();
    entry.view_id = kView;
    entry.working_dir = entry.local_path + "/" + EventContext::WORKING_DIRECTORY;
    // With "/" as remote root, a local path and the path in a request are the same, so tests can
    // compare them directly. RequestPathCarriesTheRemoteRoot changes it to see the prefix.
    entry.remote_path = "/";
    // Uploads keep their signatures under the configuration folder.
    entry.config_path = ustring(fs::path(entry.local_path.str()).parent_path().string());
    fs::create_directories(entry.config_path.str() + "/db/sign");
    Registry::getInstance().Set(entry);
    // Cached as plain strings for the path helpers, and refreshed with each Connect() because the
    // task was made anew.
    root_ = entry.local_path.str();
    working_ = entry.working_dir.str();
  }

  Registry::Entry Entry() {
    Registry::Entry entry;
    EXPECT_TRUE(Registry::getInstance().Find(kTask, entry));
    return entry;
  }

  // Reads the entry, changes the copy and stores it again, so fields that the callback leaves
  // alone keep their values. It has to run before the event that is meant to see the change.
  void SetEntry(const std::function<void(Registry::Entry&)>& change) {
    Registry::Entry entry = Entry();
    change(entry);
    Registry::getInstance().Set(entry);
  }

  // Plain joining, with nothing normalised: the path must begin with "/", and "/../x" really
  // points beside the task folder. The test of refused paths depends on that.
  std::string Local(const std::string& path) const { return root_ + path; }

  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(Local(path)).parent_path());
    // The stream is a temporary that is closed at the end of this statement, so a Record() right
    // after it sees the full size on disk.
    std::ofstream(Local(path), std::ios::trunc) << text;
  }

  // Records the path as synced: a folder, or a file as it is on disk now.
  void Record(const std::string& path, uint64_t sync_id, bool is_dir = false) {
    DBFileInfo info;
    info.path = path;
    info.syncID = sync_id;
    info.maxSyncID = sync_id;
    info.fileType = is_dir ? DBFileInfo::FT_DIRECTORY : DBFileInfo::FT_REGULAR_FILE;
    // A path that is not on disk keeps the default size and times, which is enough for tests of
    // items already gone. For an existing file the values are taken now, so a later Write() makes
    // it a local change: "old" is recorded with 3 bytes, and "changed locally" then has 15.
    if (!is_dir && fs::exists(Local(path))) {
      File file(ustring(Local(path)));
      info.fileSize = file.GetSize();
      info.localFileModTime = file.GetLastModifiedTime();
      info.fileModTime = info.localFileModTime;
    }
    ASSERT_EQ(task_->db().setEventInfo(info), 0) << path;
  }

  bool HasRecord(const std::string& path) {
    DBFileInfo info;
    // Only 1 means found. A failed lookup therefore reads as no record as well.
    return task_->db().getEventInfo(ustring(path), info) == 1;
  }

  // Pushes `event` of the task and runs one pull through the pipeline.
  // `main_handlers` (the engine's table unless given) picks the main handler.
  std::unique_ptr<Activation> Run(FileEvent* event, bool from_server,
                                  SupportedFileType type = SFT_REGULAR_FILE,
                                  MainHandlerFactory main_handlers = NewMainHandler) {
    // Only an event without a version gets 1000, which lies above the sync ids recorded for the
    // server removals here (5 to 51). A test that sets its own version keeps it, such as the 60 in
    // ExpandServerDeleteLeavesLaterChildrenAlone.
    if (from_server && event->GetMaxSyncId() == 0) {
      // A server removal reports the version it removed.
      event->SetSyncId(1000);
      event->SetMaxSyncId(1000);
    }
    EventHandle handle = FileEventOf(event, kTask, from_server, type);
    if (from_server) {
      EventManager::getInstance().PushServerEvent(handle);
    } else {
      EventManager::getInstance().PushLocalEvent(handle);
    }
    // One pull only: whatever the handler pushes, and an event that is to be redone, stays in the
    // pool for Drain() or a further run.
    return RunOnce(task_->pool(), std::move(main_handlers));
  }

  // Every event left in the pool as "<server|local> <kind> <path>", pulled
  // and done.
  std::set<std::string> Drain() {
    // A set, so the order of the pull does not matter to a comparison. Two events of the same kind
    // and path show up as one.
    std::set<std::string> out;
    EventManager::EventPool* pool = task_->pool();
    // Events of a path below one being handled are handed out after it.
    while (pool->GetLocalEventCount() + pool->GetServerEventCount() > 0) {
      EventHandle event;
      // The pool can count an event and still not hand it out, for instance a failed one that
      // waits for its retry. The wait covers that time, and if nothing comes the loop ends with
      // what was collected so far.
      if (!WaitFor([&] { return pool->PullEvent(event) == 1 && event; })) break;
      const auto* file_event = EventContext::AsFileEvent(event);
      std::string kind = "other";
      const auto type = event.GetType();
      if (type == EventSystem::EventTrait<FileRemoveEvent>::type_id) kind = "remove";
      if (type == EventSystem::EventTrait<FileModifyEvent>::type_id) kind = "modify";
      if (type == EventSystem::EventTrait<FileAddEvent>::type_id) kind = "add";
      if (type == EventSystem::EventTrait<FileRenameEvent>::type_id) kind = "rename";
      if (type == EventSystem::EventTrait<ExpandDeleteEvent>::type_id) kind = "expand-delete";
      out.insert(std::string(event.IsServerEvent() ? "server " : "local ") + kind + " " +
                 (file_event != nullptr ? file_event->GetPath().str() : std::string()));
      // The event is finished here without a handler. Events held back because their path lies
      // below this one can then be pulled on a later turn, where otherwise the loop would stall on
      // them.
      event.AttachEventChannel(pool);
      (void)pool->DoneEvent(event);
    }
    return out;
  }

  std::vector<PObject> Requests() {
    std::lock_guard<std::mutex> guard(script_.mu);
    return script_.requests;
  }
  void Answer(unsigned error_code) {
    std::lock_guard<std::mutex> guard(script_.mu);
    script_.error_code = error_code;
    // Cleared together with the new answer, so a loop over cases can expect exactly one request
    // per case without subtracting the earlier ones.
    script_.requests.clear();
  }

  // Every path below `dir` with its size, for before/after comparisons.
  static std::set<std::string> Tree(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
      // A file is listed with its size, as in "/dir/edit.txt:14", and a folder without one, so a
      // file that takes a folder's place is noticed. Two files of equal size look the same here,
      // which is why some tests also compare the text.
      out.insert(item.path().string() + (item.is_regular_file() ? ":" + std::to_string(item.file_size()) : ""));
    }
    return out;
  }

  static std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    // A file that cannot be opened gives an empty string, just like an empty file.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::vector<std::string> RecycleNames() {
    std::vector<std::string> names;
    const std::string recycle = working_ + "/" + EventContext::RECYCLE_BIN;
    // The recycle bin may not have been made yet, and iterating over a missing folder would throw.
    // No folder counts as no names. Only the top level is listed, so a recycled folder is one name
    // however much it holds.
    if (!fs::exists(recycle)) return names;
    for (const auto& item : fs::directory_iterator(recycle)) names.push_back(item.path().filename().string());
    return names;
  }

  bool scripted_ = true;  // false: the stand-in's own "remove" and "rename"
  Script script_;
  std::unique_ptr<ResumedTask> task_;
  std::string root_;
  std::string working_;
};

// ------------------------------------------------------------ local removals

TEST_F(RemovalHandlersTest, LocalRemovalOfSyncedFileReachesServerByEveryAnswer) {
  struct Case {
    const char* name;
    unsigned answer;
    bool record_stays;
    bool filtered;
  };
  const Case kCases[] = {
      {"server removes it", 0, false, false},
      {"server has no such object: the record goes anyway", SPROTO_ERR_REMOVE_NOFILE, false, false},
      {"file changed on the server: the record goes, a pull brings it back", SPROTO_ERR_REMOVE_MODIFIED, false,
       false},
      {"no permission: kept as a filtered item", SPROTO_ERR_REMOVE_NO_PERM, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Answer(c.answer);
    // Recorded without a file on disk, which is the state after the user deleted it. The 41 has to
    // come back as the request's sync id, since it names the version that the removal is meant
    // for.
    Record("/gone.txt", 41);
    Run(new FileRemoveEvent("/gone.txt"), false);
    const std::vector<PObject> got = Requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["@action"].asString(), "remove");
    EXPECT_EQ(got[0]["path"].asString(), "/gone.txt");
    EXPECT_EQ(got[0]["sync_id"].asUInt64(), 41u);
    EXPECT_EQ(HasRecord("/gone.txt"), c.record_stays);
    int count = 0;
    ASSERT_EQ(task_->db().countLocalFilteredEvent(FilteredEvent::FILTERED_ACL, {}, count), 0);
    EXPECT_EQ(count > 0, c.filtered);
    (void)task_->db().rmLocalFilteredEvent(FilteredEvent::FILTERED_ALL, "/", FileEventDB::FILTER_FLAG_INCLUDE_CHILD);
    (void)task_->db().rmLocalEventInfo("/gone.txt");
    // Empties the pool, so that the next case's single pull gets its own event and not a leftover
    // from this one.
    Drain();
  }
}

TEST_F(RemovalHandlersTest, RequestPathCarriesTheRemoteRoot) {
  SetEntry([](Registry::Entry& e) { e.remote_path = "/share/dir"; });
  Record("/a.txt", 9);
  Run(new FileRemoveEvent("/a.txt"), false);
  const std::vector<PObject> got = Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["path"].asString(), "/share/dir/a.txt");
}

TEST_F(RemovalHandlersTest, NothingIsSentForUnknownOrStillExistingPaths) {
  // Never synced: nothing to remove on the server.
  Run(new FileRemoveEvent("/never.txt"), false);
  // A file that still exists.
  Write("/here.txt", "x");
  // The file is on disk again by the time its removal event is handled, so the event no longer
  // tells the truth. Sending it would delete a live file on the server.
  Record("/here.txt", 3);
  Run(new FileRemoveEvent("/here.txt"), false);
  EXPECT_TRUE(HasRecord("/here.txt"));
  // A folder that still exists becomes an expand-delete of the folder.
  fs::create_directories(Local("/dir"));
  Record("/dir", 4, true);
  Run(new FileRemoveEvent("/dir"), false, SFT_DIRECTORY);
  EXPECT_TRUE(Requests().empty());
  // The comparison is with the whole pool, so it also shows that the two file removals before it
  // queued nothing.
  EXPECT_EQ(Drain(), std::set<std::string>{"local expand-delete /dir"});
  EXPECT_TRUE(HasRecord("/dir"));
}

// One child for each outcome: kept.txt matches its record and gives no event, gone.txt has a
// record but no file and becomes a removal, and new.txt has a file but no record and becomes a
// modify event.
TEST_F(RemovalHandlersTest, ExpandLocalDeletePushesRemovalsOnlyForWhatIsGone) {
  fs::create_directories(Local("/dir"));
  Write("/dir/kept.txt", "same");
  Record("/dir", 4, true);
  Record("/dir/kept.txt", 5);
  Record("/dir/gone.txt", 6);
  Write("/dir/new.txt", "new");
  // A folder with the working directory's name has no record either, yet it must not appear among
  // the events expected below.
  fs::create_directories(Local("/dir/") + EventContext::WORKING_DIRECTORY);
  auto* expand = new ExpandDeleteEvent("/dir");
  expand->SetLocalSubDirRescan();
  auto run = Run(expand, false, SFT_DIRECTORY);
  EXPECT_EQ(run->context->GetError(), 0);
  // The folder's own event follows its expansion.
  EXPECT_EQ(Drain(), (std::set<std::string>{"local expand-delete /dir", "local remove /dir/gone.txt",
                                            "local modify /dir/new.txt"}));
}

TEST_F(RemovalHandlersTest, ExpandLocalDeleteOfUnlistableFolderPushesNothing) {
  // Permission bits do not hold back a user with the right to override them, such as root. With
  // that right the folder could be listed after the chmod and the test would show nothing.
  LARKSPAN_RUN_WITHOUT_FILE_ACCESS_OVERRIDE();
  fs::create_directories(Local("/locked"));
  Write("/locked/a.txt", "a");
  Record("/locked", 4, true);
  Record("/locked/a.txt", 5);
  // The folder stays but cannot be listed. If the failed listing were taken for an empty one, the
  // recorded a.txt would look deleted here and would then be removed on the server.
  ASSERT_EQ(chmod(Local("/locked").c_str(), 0), 0);
  auto* expand = new ExpandDeleteEvent("/locked");
  expand->SetLocalSubDirRescan();
  auto run = Run(expand, false, SFT_DIRECTORY);
  // EXPECT rather than ASSERT, so that a failure still reaches the next line, which gives access
  // back. Without access the folder could not be cleaned up.
  EXPECT_NE(run->context->GetError(), 0);
  ASSERT_EQ(chmod(Local("/locked").c_str(), 0755), 0);
  // The failed expand waits for its retry; no removal was pushed.
  for (const std::string& item : Drain()) EXPECT_EQ(item.find("remove"), std::string::npos) << item;
  EXPECT_TRUE(Requests().empty());
}

// ------------------------------------------------------------ renames

TEST_F(RemovalHandlersTest, RenameOfFolderIsOneRequestAndMovesOnlyItsSubtree) {
  // The disk already shows the state after the rename: "/b" with its file exists and "/a" does
  // not. Only the records still use the old name.
  fs::create_directories(Local("/b"));
  Write("/b/x.txt", "x");
  Record("/a", 10, true);
  DBFileInfo child;
  child.path = "/a/x.txt";
  child.syncID = 11;
  child.fileType = DBFileInfo::FT_REGULAR_FILE;
  ASSERT_EQ(task_->db().setEventInfo(child), 0);
  // "/ab" begins with the same letters as "/a" but is no child of it. Moving records by a bare
  // prefix would turn it into "/bb", so the match has to stop at a slash.
  Record("/ab", 12, true);
  // The folder at its new name is the one recorded: same type (folder).
  auto run = Run(new FileRenameEvent("/a", "/b"), false, SFT_DIRECTORY);
  EXPECT_EQ(run->context->GetError(), 0);
  const std::vector<PObject> got = Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["@action"].asString(), "rename");
  EXPECT_EQ(got[0]["src_path"].asString(), "/a");
  EXPECT_EQ(got[0]["dst_path"].asString(), "/b");
  EXPECT_FALSE(HasRecord("/a"));
  EXPECT_TRUE(HasRecord("/b"));
  EXPECT_TRUE(HasRecord("/b/x.txt"));
  EXPECT_TRUE(HasRecord("/ab"));
  DBFileInfo moved;
  ASSERT_EQ(task_->db().getEventInfo("/b", moved), 1);
  // The id 500 from the reply has replaced the 10 recorded under the old name. A record with the
  // old id would not match the server's version in later requests.
  EXPECT_EQ(moved.syncID, 500u);
}

TEST_F(RemovalHandlersTest, RenameFallsBackWithoutRequest) {
  struct Case {
    const char* name;
    int32_t build;
    const char* to;
  };
  const Case kCases[] = {
      {"server without rename", 3399, "/new.txt"},
      {"destination ending in a space", 4421, "/new.txt "},
      {"destination ending in a full stop", 4421, "/new.txt."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Connect(c.build);
    // The script outlives the reconnect, so requests kept from the case before are dropped here.
    Answer(0);
    Write(c.to, "content");
    Record("/old.txt", 20);
    // The record is of the content now at the new name.
    DBFileInfo info;
    ASSERT_EQ(task_->db().getEventInfo("/old.txt", info), 1);
    File file{ustring(Local(c.to))};
    // Size and time are copied from the file at the new name, so the content check finds no
    // difference. The fallback can then only come from the server's build or from the ending of
    // the name.
    info.fileSize = file.GetSize();
    info.localFileModTime = file.GetLastModifiedTime();
    ASSERT_EQ(task_->db().setEventInfo(info), 0);
    auto run = Run(new FileRenameEvent("/old.txt", c.to), false);
    EXPECT_EQ(run->context->GetErrorAction(), ACTION_REDO_NOWAIT);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(HasRecord("/old.txt"));
    fs::remove(Local(c.to));
  }
}

TEST_F(RemovalHandlersTest, RenameToChangedDestinationFallsBack) {
  Write("/new.txt", "content");
  Record("/old.txt", 20);  // no file at the old name: size 0 recorded
  auto run = Run(new FileRenameEvent("/old.txt", "/new.txt"), false);
  // The 7 bytes now at the new name do not fit the record, so the item is not the one that was
  // synced. Renaming it on the server would pass off the old content as the new, hence the redo
  // without a request.
  EXPECT_EQ(run->context->GetErrorAction(), ACTION_REDO_NOWAIT);
  EXPECT_TRUE(Requests().empty());
}

TEST_F(RemovalHandlersTest, RefusedRenameNeverMovesTheRecord) {
  Answer(SPROTO_ERR_UPLOAD_NO_PERMISSION);
  Write("/new.txt", "content");
  // Written only so that Record() can take its size and time from a real file, then removed again
  // to leave the disk as a rename would.
  Write("/old.txt", "content");
  Record("/old.txt", 20);
  fs::remove(Local("/old.txt"));
  auto run = Run(new FileRenameEvent("/old.txt", "/new.txt"), false);
  // One request shows that the refusal came from the server, unlike the fallbacks above, which are
  // decided before anything is sent. The record must still carry the old name, because the server
  // still has the file there.
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_EQ(run->context->GetErrorAction(), ACTION_REDO_NOWAIT);
  EXPECT_TRUE(HasRecord("/old.txt"));
  EXPECT_FALSE(HasRecord("/new.txt"));
}

// ------------------------------------------------------------ server removals

TEST_F(RemovalHandlersTest, ServerRemovalRecyclesUnchangedFileWithItsRecord) {
  // The recycle table is read from outside the engine with the sqlite3 program, so the test needs
  // that program on the machine.
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  Write("/doc.txt", "unchanged");
  Record("/doc.txt", 30);
  Run(new FileRemoveEvent("/doc.txt"), true);
  EXPECT_FALSE(fs::exists(Local("/doc.txt")));
  EXPECT_FALSE(HasRecord("/doc.txt"));
  const std::vector<std::string> names = RecycleNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].size(), 8u);
  platform::ProgramResult result;
  ASSERT_EQ(platform::RunProgram({"sqlite3", (fs::path(root_).parent_path() / "db/event-db.sqlite").string(),
                                  "SELECT path, relPath FROM recycle_bin_table;"},
                                 "", &result),
            0);
  // The program separates columns with "|" and ends a row with a line feed. For a recycled name
  // "abcd1234" the output is "/abcd1234|/doc.txt": the name in the bin and then the path the file
  // came from.
  EXPECT_EQ(result.out, "/" + names[0] + "|/doc.txt\n");
  EXPECT_GT(Entry().recycle_time, 0u);
}

TEST_F(RemovalHandlersTest, ServerRemovalKeepsLocallyChangedFileAndUploadsIt) {
  Write("/doc.txt", "old");
  Record("/doc.txt", 30);
  Write("/doc.txt", "changed locally");
  auto run = Run(new FileRemoveEvent("/doc.txt"), true);
  EXPECT_TRUE(fs::exists(Local("/doc.txt")));
  // The record goes although the file stays. Without a record the file counts as new, so the
  // modify event expected below can bring it back to the server.
  EXPECT_FALSE(HasRecord("/doc.txt"));
  EXPECT_TRUE(RecycleNames().empty());
  EXPECT_EQ(Drain(), std::set<std::string>{"local modify /doc.txt"});
}

TEST_F(RemovalHandlersTest, ServerRemovalOfFolderKeepsChangedFileInPlace) {
  Write("/dir/same.txt", "same");
  // The three children differ in what may happen to them: same.txt stays as recorded, edit.txt
  // grows from 3 to 14 bytes after its record was made, and sub/new.txt gets no record. Only the
  // first may leave the task folder.
  Write("/dir/edit.txt", "old");
  Record("/dir", 40, true);
  Record("/dir/same.txt", 41);
  Record("/dir/edit.txt", 42);
  Write("/dir/edit.txt", "edited locally");
  Write("/dir/sub/new.txt", "new");
  Run(new FileRemoveEvent("/dir"), true, SFT_DIRECTORY);
  EXPECT_EQ(Tree(Local("/dir")), (std::set<std::string>{Local("/dir/edit.txt") + ":14", Local("/dir/sub"),
                                                         Local("/dir/sub/new.txt") + ":3"}));
  const std::vector<std::string> names = RecycleNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(fs::exists(working_ + "/" + EventContext::RECYCLE_BIN + "/" + names[0] + "/same.txt"));
  EXPECT_FALSE(HasRecord("/dir/same.txt"));
}

// The removal handler of the engine, with the user at work in the task
// folder at the moment the removed folder has just been moved away.
class RemovalWithUserAtWork : public RemoveLocalHandler {
 public:
  using Work = std::function<void(const ustring& moved_path)>;
  explicit RemovalWithUserAtWork(Work work) : work_(std::move(work)) {}
  EventHandler* Clone() const override {
    // The inherited Clone() would make a plain removal handler and lose the callback, so the copy
    // is built here with both the callback and the context.
    auto* clone = new RemovalWithUserAtWork(work_);
    clone->SetContext(GetContext());
    return clone;
  }

 protected:
  // Called between moving the folder away and putting changed items back. At that moment the
  // original path is free, and a user's new item there can collide with what is restored.
  void AfterMovedAway(const ustring& moved_path) override { work_(moved_path); }

 private:
  Work work_;
};

TEST_F(RemovalHandlersTest, ServerRemovalOfFolderNeverOverwritesWhatTheUserMadeAtARestoredPath) {
  struct Case {
    const char* folder;
    bool user_makes_folder;  // else a file, at the changed file's path
  };
  for (const Case& test : {Case{"/file-made", false}, Case{"/folder-made", true}}) {
    const std::string dir = test.folder;
    SCOPED_TRACE(dir);
    Write(dir + "/same.txt", "same");
    Write(dir + "/edit.txt", "old");
    Record(dir, 40, true);
    Record(dir + "/same.txt", 41);
    Record(dir + "/edit.txt", 42);
    Write(dir + "/edit.txt", "edited locally");
    Write(dir + "/sub/new.txt", "new");
    // Both cases use the same task and bin, so the second one finds the first one's recycled
    // folder there. These names are subtracted later to leave the one that this run added.
    const std::vector<std::string> recycled_before = RecycleNames();

    bool user_was_at_work = false;
    const auto user_at_work = [&](const ustring& moved_path) {
      // Shows that the hook ran at all. Without it a run that never reached the collision would be
      // checked as if it had.
      user_was_at_work = true;
      // The two checks pin down the moment: nothing is left at the old place, and the changed file
      // already lies in the moved folder.
      EXPECT_FALSE(fs::exists(Local(dir)));
      EXPECT_TRUE(fs::exists(moved_path.str() + "/edit.txt"));
      if (test.user_makes_folder) {
        // Write() makes missing parents, so this turns "edit.txt" into a folder. The restored file
        // then meets an item of another type at its own path.
        Write(dir + "/edit.txt/mine.txt", "the user's own");
      } else {
        Write(dir + "/edit.txt", "the user's own");
      }
    };
    auto run = Run(new FileRemoveEvent(ustring(dir)), true, SFT_DIRECTORY,
                   [&](const EventHandle&, int) { return new RemovalWithUserAtWork(user_at_work); });
    ASSERT_TRUE(user_was_at_work);
    EXPECT_EQ(run->context->GetError(), 0);

    // The user's item keeps its place and bytes; the restored file stands
    // beside it under a conflict name with its own bytes.
    const std::string user_item = test.user_makes_folder ? dir + "/edit.txt/mine.txt" : dir + "/edit.txt";
    std::string conflict_name;
    std::set<std::string> others;
    for (const auto& item : fs::directory_iterator(Local(dir))) {
      const std::string name = item.path().filename().string();
      // The conflict mark stands before the extension, as in "edit_..._Conflict.txt", so the file
      // keeps its type. The middle part is left open, and a second match is an error.
      if (std::regex_match(name, std::regex("edit_.*_Conflict\\.txt"))) {
        EXPECT_TRUE(conflict_name.empty()) << "second conflict name " << name;
        conflict_name = name;
      } else {
        others.insert(name);
      }
    }
    ASSERT_FALSE(conflict_name.empty());
    EXPECT_EQ(others, (std::set<std::string>{"edit.txt", "sub"}));
    // "edited locally" and "the user's own" are both 14 bytes long, so the sizes alone cannot tell
    // whether the two files were swapped. The text comparisons below settle that.
    std::set<std::string> expected{Local(dir + "/" + conflict_name) + ":14", Local(dir + "/sub"),
                                   Local(dir + "/sub/new.txt") + ":3"};
    if (test.user_makes_folder) {
      expected.insert({Local(dir + "/edit.txt"), Local(user_item) + ":14"});
    } else {
      expected.insert(Local(user_item) + ":14");
    }
    EXPECT_EQ(Tree(Local(dir)), expected);
    EXPECT_EQ(ReadText(Local(user_item)), "the user's own");
    EXPECT_EQ(ReadText(Local(dir + "/" + conflict_name)), "edited locally");
    EXPECT_EQ(ReadText(Local(dir + "/sub/new.txt")), "new");

    // Only the unchanged file went to the recycle bin, with the records.
    std::vector<std::string> recycled = RecycleNames();
    // Takes out the names noted before the run, which leaves exactly one new entry in the bin.
    for (const std::string& name : recycled_before) std::erase(recycled, name);
    ASSERT_EQ(recycled.size(), 1u);
    const std::string bin = working_ + "/" + EventContext::RECYCLE_BIN + "/" + recycled[0];
    // The folder that was made again where it stood is left empty here.
    EXPECT_EQ(Tree(bin), (std::set<std::string>{bin + "/same.txt:4", bin + "/sub"}));
    EXPECT_FALSE(HasRecord(dir));
    EXPECT_FALSE(HasRecord(dir + "/same.txt"));
    EXPECT_FALSE(HasRecord(dir + "/edit.txt"));
    // What is back on disk is looked at again, to be uploaded, and nothing
    // else is queued for it.
    EXPECT_TRUE(Drain().empty());
    std::vector<std::string> expands;
    SyncerEventManager::EventPool* syncer = SyncerEventManager::GetInstance()->GetEventPool(kTask);
    ASSERT_NE(syncer, nullptr);
    // Looks at the syncer pool without pulling from it. The list must hold the folder once: one
    // expand covers the restored items, and a second would only repeat the work.
    for (const EventHandle& event : syncer->Snapshot()) {
      const auto* expand = dynamic_cast<const ExpandEvent*>(event.Get());
      if (expand != nullptr) expands.push_back(expand->GetContent()["path"].asString().str());
    }
    EXPECT_EQ(expands, std::vector<std::string>{dir});
    // Empties the pool, as the next case expects to find its own folder as the only entry.
    syncer->Clear();
  }
}

// New entries of a removed folder go back even where the user put a file
// in place of one of their folders: below a conflict-named folder beside
// that file, the same for every entry, and none stays in the recycle bin.
TEST_F(RemovalHandlersTest, ServerRemovalOfFolderPutsNewEntriesBackBesideAFileThatTakesTheirFolder) {
  const std::string dir = "/blocked";
  Write(dir + "/same.txt", "same");
  Record(dir, 50, true);
  Record(dir + "/same.txt", 51);
  Write(dir + "/sub/new.txt", "new");
  Write(dir + "/sub/deeper/more.txt", "more");
  fs::create_directories(Local(dir + "/sub/empty"));
  const std::vector<std::string> recycled_before = RecycleNames();
  // The user's file takes the very name of the folder "sub", so new.txt, deeper/more.txt and the
  // empty folder cannot go back below it.
  const auto user_at_work = [&](const ustring&) { Write(dir + "/sub", "the user's own"); };
  auto run = Run(new FileRemoveEvent(ustring(dir)), true, SFT_DIRECTORY,
                 [&](const EventHandle&, int) { return new RemovalWithUserAtWork(user_at_work); });
  EXPECT_EQ(run->context->GetError(), 0);
  EXPECT_EQ(ReadText(Local(dir + "/sub")), "the user's own");
  std::string conflict;
  for (const auto& item : fs::directory_iterator(Local(dir))) {
    const std::string name = item.path().filename().string();
    // Anything beside the user's file has to be one single item. Entries spread over several
    // conflict names would tear the user's folder apart.
    if (name != "sub") {
      EXPECT_TRUE(conflict.empty()) << "a second name " << name;
      conflict = name;
    }
  }
  ASSERT_TRUE(std::regex_match(conflict, std::regex("sub_.*_Conflict"))) << conflict;
  const std::string put_back = Local(dir + "/" + conflict);
  // The inner structure comes back unchanged below the new name, including the folder without
  // files, which would be lost if only files were put back.
  EXPECT_EQ(Tree(put_back), (std::set<std::string>{put_back + "/new.txt:3", put_back + "/deeper",
                                                   put_back + "/deeper/more.txt:4", put_back + "/empty"}));
  std::vector<std::string> recycled = RecycleNames();
  for (const std::string& name : recycled_before) std::erase(recycled, name);
  ASSERT_EQ(recycled.size(), 1u);
  const std::string bin = working_ + "/" + EventContext::RECYCLE_BIN + "/" + recycled[0];
  // Folders made again elsewhere are left empty here.
  EXPECT_EQ(Tree(bin), (std::set<std::string>{bin + "/same.txt:4", bin + "/sub", bin + "/sub/deeper",
                                              bin + "/sub/empty"}))
      << "only the recorded file is recycled";
  Drain();
  if (SyncerEventManager::EventPool* syncer = SyncerEventManager::GetInstance()->GetEventPool(kTask)) syncer->Clear();
}

TEST_F(RemovalHandlersTest, ServerRemovalsThatLeaveTheTaskFolderAreRefused) {
  const std::string outside = fs::path(root_).parent_path().string();
  // A real file to hit: joined to the task folder, both "/../x" and "/a/../../x" lead to this one.
  std::ofstream(outside + "/x") << "outside";
  Write("/a/x", "inside");
  Record("/a/x", 5);
  // The parent folder contains the task folder too, so this one listing covers what lies outside
  // as well as everything inside.
  const std::set<std::string> before = Tree(outside);
  // Not all of these leave the folder. "/a/./x" leads to the recorded file, "x" lacks the leading
  // slash and "//x" has an empty part. They are refused as well, since a path in another spelling
  // than the records would not match them.
  for (const char* path : {"/../x", "/a/../../x", "/a/./x", "x", "//x"}) {
    SCOPED_TRACE(path);
    Run(new FileRemoveEvent(path), true);
    EXPECT_EQ(Tree(outside), before);
    Drain();
  }
  EXPECT_TRUE(HasRecord("/a/x"));
}

TEST_F(RemovalHandlersTest, ServerRemovalOfUnwritableFileTouchesNothing) {
  LARKSPAN_RUN_WITHOUT_FILE_ACCESS_OVERRIDE();
  Write("/ro/doc.txt", "x");
  Record("/ro/doc.txt", 5);
  // Removing or moving a file needs write access to its folder, not to the file itself, so the
  // folder is what gets locked.
  ASSERT_EQ(chmod(Local("/ro").c_str(), 0555), 0);
  auto run = Run(new FileRemoveEvent("/ro/doc.txt"), true);
  EXPECT_EQ(run->context->GetError(), ERR_LOCKED_FILE);
  ASSERT_EQ(chmod(Local("/ro").c_str(), 0755), 0);
  EXPECT_TRUE(fs::exists(Local("/ro/doc.txt")));
  EXPECT_TRUE(HasRecord("/ro/doc.txt"));
}

TEST_F(RemovalHandlersTest, ExpandServerDeleteLeavesLaterChildrenAlone) {
  fs::create_directories(Local("/dir"));
  Record("/dir", 50, true);
  Record("/dir/old.txt", 51);
  // The removal is of version 60. old.txt at 51 was part of what the server removed, while this
  // child at 90 came after it and must not get a removal event.
  Record("/dir/later.txt", 90);
  auto* expand = new ExpandDeleteEvent("/dir");
  expand->SetServerSubDirRescan();
  expand->SetSyncId(60);
  expand->SetMaxSyncId(60);
  Run(expand, true, SFT_DIRECTORY);
  EXPECT_EQ(Drain(), (std::set<std::string>{"server expand-delete /dir", "server remove /dir/old.txt"}));
}

// ------------------------------------------------------------ the stand-in's own actions

class RemovalStandinTest : public RemovalHandlersTest {
 protected:
  // Done in the constructor, because the flag is read when the actions are registered, and a
  // SetUp() that calls the base first would come too late.
  RemovalStandinTest() { scripted_ = false; }

  static constexpr uint32_t kMtime = 1700000000;

  // A file synced: the same text here and on the stand-in, recorded with
  // the stand-in's sync id, which it returns.
  uint64_t SyncedFile(const std::string& path, const std::string& text) {
    Write(path, text);
    nas::FileVersion version;
    // The storage takes paths without the leading slash: "/a/x.txt" is "a/x.txt" there.
    EXPECT_EQ(server_->storage().PutVersion(kView, path.substr(1), text, kMtime, &version), 0) << path;
    Record(path, version.sync_id);
    // The upload's reply hash, as the upload handler records it.
    DBFileInfo info;
    EXPECT_EQ(task_->db().getEventInfo(ustring(path), info), 1) << path;
    info.fileCheckSum = version.content_hash();
    EXPECT_EQ(task_->db().setEventInfo(info), 0) << path;
    return version.sync_id;
  }
  uint64_t SyncedFolder(const std::string& path) {
    fs::create_directories(Local(path));
    uint64_t sync_id = 0;
    EXPECT_EQ(server_->storage().MakeFolder(kView, path.substr(1), &sync_id), 0) << path;
    Record(path, sync_id, true);
    return sync_id;
  }

  // The stand-in's newest version of `path`; a default one when it never
  // had any.
  nas::FileVersion OnServer(const std::string& path) {
    nas::FileVersion version;
    (void)server_->storage().Latest(kView, path.substr(1), &version);
    return version;
  }
  bool LiveOnServer(const std::string& path) {
    const nas::FileVersion version = OnServer(path);
    // A removal is a version of its own, so a removed path still has a newest version. It is live
    // only if it has one at all and that one is no removal.
    return version.sync_id != 0 && !version.is_removed;
  }
  std::string TextOnServer(const std::string& path) {
    std::string text;
    EXPECT_EQ(server_->storage().ReadVersion(OnServer(path).sync_id, &text), 0) << path;
    return text;
  }
  DBFileInfo RecordOf(const std::string& path) {
    DBFileInfo info;
    (void)task_->db().getEventInfo(ustring(path), info);
    return info;
  }

  // Requests of `action` the stand-in got so far.
  uint64_t Sent(const std::string& action) {
    // Kept in a local variable, since the iterator points into it. The numbers are running totals,
    // so tests note them before a step and compare the difference afterwards.
    const auto counts = Counts();
    auto it = counts.requests.find(action);
    return it == counts.requests.end() ? 0 : it->second;
  }

  // Runs the task's file events through the pipeline until none is left.
  void RunAll() {
    EventManager::EventPool* pool = task_->pool();
    // The limit of 20 rounds ends the loop when an event is put back for a redo each time, which
    // would otherwise keep it going forever.
    for (int i = 0; i < 20 && pool->GetLocalEventCount() + pool->GetServerEventCount() > 0; ++i) RunOnce(pool);
  }

  // The rescans queued in the task's syncer pool, by path.
  std::set<std::string> QueuedRescans() {
    std::set<std::string> paths;
    SyncerEventManager::EventPool* pool = SyncerEventManager::GetInstance()->GetEventPool(kTask);
    if (pool == nullptr) return paths;
    for (const EventHandle& event : pool->Snapshot()) {
      if (event.GetType() == EventSystem::EventTrait<RescanEvent>::type_id) {
        paths.insert(static_cast<const RescanEvent*>(event.Get())->GetPath().str());
      }
    }
    return paths;
  }
};

TEST_F(RemovalStandinTest, LocalRemovalOfFileByEveryAnswer) {
  struct Case {
    const char* name;
    const char* fault;        // faults.conf
    bool on_server;           // the stand-in holds the file
    const char* newer_text;   // the stand-in's newer version (null: none)
    bool record_stays;
    // The check at the end of a case looks at two kinds of filter only. FILTERED_ALL equals
    // neither, so such a case expects a count of 0 for both.
    FilteredEvent::FilterType filtered;  // FILTERED_ALL: none
  };
  const Case kCases[] = {
      {"the stand-in removes it", "", true, nullptr, false, FilteredEvent::FILTERED_ALL},
      {"0xA001 unknown on the stand-in: the record goes", "", false, nullptr, false, FilteredEvent::FILTERED_ALL},
      {"0xA002 changed on the stand-in: the record goes, the file stays there", "", true, "newer", false,
       FilteredEvent::FILTERED_ALL},
      // As after its folder's rename: a new version, the same content.
      {"0xA002 for a new version of the same content: removed at that version", "", true, "text", false,
       FilteredEvent::FILTERED_ALL},
      {"0xA003 no access: kept as filtered", "error.remove=0xA003\n", true, nullptr, true,
       FilteredEvent::FILTERED_ACL},
      {"0xA004 no permission: kept as filtered", "error.remove=0xA004\n", true, nullptr, true,
       FilteredEvent::FILTERED_ACL},
      {"0xA005 filtered on the stand-in: kept as filtered", "error.remove=0xA005\n", true, nullptr, true,
       FilteredEvent::FILTERED_SELECTIVE_SYNC},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/gone" + std::to_string(++n) + ".txt";
    Faults(c.fault);
    if (c.on_server) {
      const uint64_t sync_id = SyncedFile(path, "text");
      if (c.newer_text != nullptr) {
        nas::FileVersion newer;
        ASSERT_EQ(server_->storage().PutVersion(kView, path.substr(1), c.newer_text, kMtime, &newer), 0);
        EXPECT_GT(newer.sync_id, sync_id);
      }
    } else {
      Write(path, "text");
      Record(path, 77);
    }
    fs::remove(Local(path));
    const uint64_t before = Sent("remove");
    Run(new FileRemoveEvent(ustring(path)), false);
    const bool same_content = c.newer_text != nullptr && std::string(c.newer_text) == "text";
    // With the same content the first request is refused for its old version and a second one
    // follows for the new version. A different content ends after one request, because repeating
    // the removal would delete something the user never saw.
    EXPECT_EQ(Sent("remove"), before + (same_content ? 2 : 1));
    EXPECT_EQ(HasRecord(path), c.record_stays);
    // The file is gone there only if it was there, no fault was set, and no version with other
    // content had arrived. For "newer" this is false, for "text" it is true.
    const bool removed_there = c.on_server && (c.newer_text == nullptr || same_content) && c.fault[0] == '\0';
    EXPECT_EQ(LiveOnServer(path), c.on_server && !removed_there);
    if (removed_there) EXPECT_GT(OnServer(path).sync_id, RecordOf(path).syncID);
    for (FilteredEvent::FilterType kind : {FilteredEvent::FILTERED_ACL, FilteredEvent::FILTERED_SELECTIVE_SYNC}) {
      int count = 0;
      ASSERT_EQ(task_->db().countLocalFilteredEvent(kind, {}, count), 0);
      // Checks both kinds, so an item filed under the wrong one fails twice: 0 where 1 is
      // expected, and 1 where 0 is.
      EXPECT_EQ(count, kind == c.filtered ? 1 : 0) << "filter kind " << kind;
    }
    (void)task_->db().rmLocalFilteredEvent(FilteredEvent::FILTERED_ALL, "/", FileEventDB::FILTER_FLAG_INCLUDE_CHILD);
    Drain();
  }
  Faults("");
}

TEST_F(RemovalStandinTest, FolderRemovalRemovesItsTreeOrRescansWhenChangedThere) {
  SyncedFolder("/dir");
  SyncedFile("/dir/a.txt", "a");
  SyncedFile("/dir/sub/b.txt", "b");
  fs::remove_all(Local("/dir"));
  Run(new FileRemoveEvent("/dir"), false, SFT_DIRECTORY);
  EXPECT_FALSE(LiveOnServer("/dir"));
  EXPECT_FALSE(LiveOnServer("/dir/a.txt"));
  EXPECT_FALSE(LiveOnServer("/dir/sub/b.txt"));
  EXPECT_FALSE(HasRecord("/dir"));
  EXPECT_TRUE(QueuedRescans().empty());

  // Recorded at an older version than the stand-in's: 0xA002 keeps the
  // folder there and asks for a rescan of it.
  const uint64_t sync_id = SyncedFolder("/old");
  Record("/old", sync_id - 1, true);
  fs::remove_all(Local("/old"));
  auto run = Run(new FileRemoveEvent("/old"), false, SFT_DIRECTORY);
  EXPECT_EQ(run->context->GetError(), ERR_INT);
  EXPECT_TRUE(LiveOnServer("/old"));
  EXPECT_EQ(QueuedRescans(), std::set<std::string>{"/old"});
}

TEST_F(RemovalStandinTest, RenameOfFolderIsOneRequestAndMovesItsTreeHereAndThere) {
  SyncedFolder("/a");
  SyncedFile("/a/x.txt", "x");
  SyncedFile("/a/sub/y.txt", "y");
  SyncedFolder("/ab");
  SyncedFile("/ab/z.txt", "z");
  // The disk is renamed first, since a rename event tells of something that has already happened.
  fs::rename(Local("/a"), Local("/b"));
  const uint64_t renames = Sent("rename"), removes = Sent("remove"), uploads = Sent("upload");
  auto run = Run(new FileRenameEvent("/a", "/b"), false, SFT_DIRECTORY);
  EXPECT_EQ(run->context->GetError(), 0);
  EXPECT_EQ(Sent("rename"), renames + 1);
  EXPECT_EQ(Sent("remove"), removes);
  EXPECT_EQ(Sent("upload"), uploads);
  for (const char* path : {"/b", "/b/x.txt", "/b/sub", "/b/sub/y.txt", "/ab", "/ab/z.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(LiveOnServer(path));
    // "/b/sub" is the exception because no record was ever made for "/a/sub": SyncedFile() records
    // the file alone, not the folders above it.
    EXPECT_TRUE(HasRecord(path) || std::string(path) == "/b/sub");
  }
  for (const char* path : {"/a", "/a/x.txt", "/a/sub/y.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(LiveOnServer(path));
    EXPECT_FALSE(HasRecord(path));
  }
  EXPECT_EQ(TextOnServer("/b/sub/y.txt"), "y");
  EXPECT_EQ(RecordOf("/b").syncID, OnServer("/b").sync_id);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(RemovalStandinTest, RenameOfFileCarriesTheStandinsSyncId) {
  SyncedFile("/old.txt", "content");
  fs::rename(Local("/old.txt"), Local("/new.txt"));
  auto run = Run(new FileRenameEvent("/old.txt", "/new.txt"), false);
  EXPECT_EQ(run->context->GetError(), 0);
  EXPECT_FALSE(LiveOnServer("/old.txt"));
  EXPECT_EQ(TextOnServer("/new.txt"), "content");
  EXPECT_FALSE(HasRecord("/old.txt"));
  EXPECT_EQ(RecordOf("/new.txt").syncID, OnServer("/new.txt").sync_id);
}

// Each fallback reaches the stand-in as one removal and one upload.
TEST_F(RemovalStandinTest, RenameFallsBackToARemovalAndAnUpload) {
  struct Case {
    const char* name;
    int32_t build;
    const char* from;
    const char* to;
    bool on_server;    // the stand-in holds the source
    uint64_t renames;  // "rename" requests sent
  };
  const Case kCases[] = {
      {"server build 3399 has no rename", 3399, "/old1.txt", "/new1.txt", true, 0},
      {"server build 3400 has it", 3400, "/old2.txt", "/new2.txt", true, 1},
      {"a destination ending in a space", 4421, "/old3.txt", "/new3.txt ", true, 0},
      {"a destination ending in a full stop", 4421, "/old4.txt", "/new4.txt.", true, 0},
      {"0xA001 source unknown on the stand-in", 4421, "/old5.txt", "/new5.txt", false, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The stand-in reports the build the connection knows.
    Faults("build=" + std::to_string(c.build) + "\n");
    Connect(c.build);
    if (c.on_server) {
      SyncedFile(c.from, "moved text");
    } else {
      Write(c.from, "moved text");
      Record(c.from, 88);
    }
    fs::rename(Local(c.from), Local(c.to));
    const uint64_t renames = Sent("rename"), removes = Sent("remove"), uploads = Sent("upload");
    // The first pull handles the rename itself. Where it falls back, the removal and the upload
    // come from the events that RunAll() then carries through.
    Run(new FileRenameEvent(ustring(c.from), ustring(c.to)), false);
    RunAll();
    // A name ending in a space or a full stop is not kept on the NAS: the
    // upload gives the file a conflict name, which the watcher reports as
    // a new file.
    std::string to = c.to;
    if (to.back() == ' ' || to.back() == '.') {
      EXPECT_FALSE(fs::exists(Local(to)));
      // Cuts the leading slash and the last character: "/new3.txt " has 10 characters, and
      // substr(1, 8) gives "new3.txt". The renamed file is then found by this beginning.
      const std::string stem = to.substr(1, to.size() - 2);
      for (const auto& item : fs::directory_iterator(root_)) {
        const std::string name = item.path().filename().string();
        if (name.rfind(stem, 0) == 0) to = "/" + name;
      }
      ASSERT_NE(to, c.to);
      // No watcher reports the new name here, so the test pushes the event that one would send.
      EventManager::getInstance().PushLocalEvent(FileEventOf(new FileAddEvent(ustring(to)), kTask, false));
      RunAll();
    }
    EXPECT_EQ(Sent("rename"), renames + c.renames);
    const bool fell_back = c.renames == 0 || !c.on_server;
    EXPECT_EQ(Sent("remove"), removes + (fell_back ? 1 : 0));
    EXPECT_EQ(Sent("upload"), uploads + (fell_back ? 1 : 0));
    EXPECT_FALSE(LiveOnServer(c.from));
    EXPECT_TRUE(LiveOnServer(to)) << to;
    if (LiveOnServer(to)) EXPECT_EQ(TextOnServer(to), "moved text");
    EXPECT_FALSE(HasRecord(c.from));
    EXPECT_EQ(RecordOf(to).syncID, OnServer(to).sync_id);
  }
  Faults("");
}

// ------------------------------------------------------------ detaching a task

// The engine's scheduler runs the task; the stand-in's own "rename" is
// held at a gate until the test opens it.
class DetachTest : public RemovalStandinTest {
 protected:
  void RegisterActions(nas::NasServer& server) override {
    nas::Action held = *server.FindAction("rename");
    held.run = [this, own = held.run](const nas::ActionContext& ctx, const PObject& request, PObject* reply,
                                      std::string* reason) {
      {
        // The lock covers only the wait and is given back before the real rename runs, so the gate
        // does not stay locked during that work.
        std::unique_lock<std::mutex> lock(gate_mu_);
        arrived_ = true;
        gate_cv_.notify_all();
        // The ceiling only guards against a hang.
        gate_cv_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
      }
      return own(ctx, request, reply, reason);
    };
    server.RegisterAction("rename", held);
  }

  void TearDown() override {
    // Opened before the scheduler is stopped. A test that failed early would otherwise leave a
    // worker waiting at the gate, and Join() would have to sit out its ceiling.
    Open();
    if (scheduler_ != nullptr) {
      (void)scheduler_->Stop();
      (void)scheduler_->Join();
      scheduler_.reset();
    }
    RemovalStandinTest::TearDown();
  }

  void Open() {
    std::lock_guard<std::mutex> lock(gate_mu_);
    open_ = true;
    // Both sides wait on the same condition variable, the action for the opening and the test for
    // the arrival, so all are woken and each checks its own flag.
    gate_cv_.notify_all();
  }
  bool WaitArrived() {
    std::unique_lock<std::mutex> lock(gate_mu_);
    // The flag is checked before waiting, so an arrival that came earlier is not missed. False
    // means that no rename came within the ceiling.
    return gate_cv_.wait_for(lock, std::chrono::milliseconds(kCeilingMs), [this] { return arrived_; });
  }

  std::mutex gate_mu_;
  std::condition_variable gate_cv_;
  bool arrived_ = false;  // guarded by gate_mu_
  bool open_ = false;     // guarded by gate_mu_
  std::unique_ptr<EventScheduler> scheduler_;
};

// A rename that reached the server cannot be aborted: taking the task's
// pool out of the scheduler waits until it is carried out and recorded.
TEST_F(DetachTest, DetachingTheTaskWaitsForARunningRename) {
  SyncedFolder("/a");
  SyncedFile("/a/x.txt", "x");
  fs::rename(Local("/a"), Local("/b"));
  scheduler_ = std::make_unique<EventScheduler>(2, EngineWorkerPipelineHooks());
  ASSERT_EQ(scheduler_->Run(), 0);
  ASSERT_EQ(scheduler_->AddSessionSyncProcess(kTask), 0);
  EventManager::getInstance().PushLocalEvent(FileEventOf(new FileRenameEvent("/a", "/b"), kTask, false, SFT_DIRECTORY));
  // Only from here on is it certain that the rename is under way. A detach started earlier could
  // take the event out before it was ever handled.
  ASSERT_TRUE(WaitArrived());

  // Runs on a thread of its own, because the call is expected to block and this thread still has
  // to open the gate.
  auto detached = std::async(std::launch::async, [this] { return scheduler_->RemoveSessionSyncProcess(kTask); });
  // A timeout is the wanted result: the gate is closed, so a detach that is done within 300 ms did
  // not wait for the rename.
  EXPECT_EQ(detached.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "the detach did not wait for the rename";
  Open();
  ASSERT_EQ(detached.wait_for(std::chrono::milliseconds(kCeilingMs)), std::future_status::ready);
  EXPECT_EQ(detached.get(), 0);
  EXPECT_TRUE(LiveOnServer("/b/x.txt"));
  EXPECT_FALSE(HasRecord("/a"));
  EXPECT_EQ(RecordOf("/b").syncID, OnServer("/b").sync_id);
  EXPECT_TRUE(HasRecord("/b/x.txt"));
}

}  // namespace
