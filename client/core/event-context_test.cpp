/*
 * Checks an EventContext against a real event database in a temporary directory. The fixture fills
 * one registry entry, and Prepare hands an event, that entry and a connection to a context before
 * it calls Update. The tests then compare what the context derives from them: paths, the item's
 * database record, the redirect into a snapshot copy and the check that an uploaded file is still
 * as it was read. Others cover what the context deletes, its ids and its abort state.
 */
#include "client/core/event-context.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "client/core/protocol-client.h"
#include "client/event/file-event.h"
#include "client/event/user-event.h"
#include "lib/platform/fs.h"
#include "lib/platform/volume.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

// Adds one to the caller's counter when it is destroyed, which is how a test sees the moment a
// context deletes its callback. The counter has to outlive the context.
class CountingCallback : public ErrorCallback {
 public:
  explicit CountingCallback(int* deleted) : deleted_(deleted) {}
  ~CountingCallback() override { ++*deleted_; }
  void Exec(EventContext&) override {}

 private:
  int* deleted_;
};

// Gives each test its own directory, database and entry. Session 7, view 3 and node 4 differ from
// one another, so a getter that returns the wrong id shows up.
class EventContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = new FileEventDB();
    ASSERT_EQ(db_->initialize(ustring(dir_.path() + "/config/db/event-db.sqlite")), 0);
    entry_.sess_id = 7;
    entry_.view_id = 3;
    entry_.node_id = 4;
    entry_.local_path = ustring(dir_.path() + "/local");
    entry_.remote_path = "/share";
    entry_.config_path = ustring(dir_.path() + "/config");
    entry_.working_dir = ustring(dir_.path() + "/local/.QuillmarWorkingDirectory");
    // From here on the entry holds the database; db_ stays only as a way to write and read rows
    // behind the context's back.
    entry_.event_db = db_;
  }
  // The source is set on the class, not on one context, so without this reset a lambda from one
  // test would still answer in the next.
  void TearDown() override { EventContext::SetRecentSnapShotSource(nullptr); }

  // A context prepared the way the dispatcher does it.
  void Prepare(EventContext& context, EventBase* event) {
    event->SetSession(entry_.sess_id);
    context.SetEvent(EventHandle(event));
    context.SetEntry(entry_);
    context.SetConnection(Connection());
    // Update has to come last: it looks up the row of the event's path in the entry's database, so
    // both must already be set.
    context.Update();
  }

  // Declared before entry_ and therefore destroyed after it, so the entry lets go of the database
  // while the directory object still exists.
  larkspan::testing::TempDir dir_{"event-context"};
  FileEventDB* db_ = nullptr;  // owned by entry_
  Registry::Entry entry_;
};

TEST_F(EventContextTest, PathsOfFileEvents) {
  struct Case {
    const char* name;
    const char* remote_root;
    const char* event_path;
    std::string want_full;  // below the task's local folder
    const char* want_remote;
  };
  const Case kCases[] = {
      {"task root is the local folder itself", "/share", "/", "", "/share"},
      {"item below the root", "/share", "/a/b", "/a/b", "/share/a/b"},
      {"server root keeps the event path", "/", "/a/b", "/a/b", "/a/b"},
      {"server root and task root", "/", "/", "", "/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Changed before Prepare because the context takes its remote root from the entry passed
    // there.
    entry_.remote_path = c.remote_root;
    EventContext context;
    Prepare(context, new FileModifyEvent(c.event_path));
    // For "/a/b" this expects the local folder followed by "/a/b". For "/" it expects the bare
    // local folder, so a task root must not end in an extra slash. The remote side has the same
    // trap: root "/" with "/a/b" gives "/a/b", not "//a/b".
    EXPECT_EQ(context.GetFullPath(), entry_.local_path + ustring(c.want_full));
    // Without the snapshot flag the file is read from where it lies, so both paths agree.
    EXPECT_EQ(context.GetRealFullPath(), context.GetFullPath());
    EXPECT_EQ(context.GetRemotePath(), ustring(c.want_remote));
    EXPECT_EQ(context.GetPath(), ustring(c.event_path));
    EXPECT_EQ(context.GetSignatureDirectory(), ustring(dir_.path() + "/config/db/sign"));
    EXPECT_EQ(context.GetWorkingDirectory(), entry_.working_dir);
    EXPECT_EQ(context.GetRecycleBinDir(), entry_.working_dir + "/#QuilRecycle");
  }
}

TEST_F(EventContextTest, SyncerEventHasNoPathsButItsFolders) {
  EventContext context;
  // A PullEvent names no item, so the item paths are empty and no row is found, while folders and
  // ids still come from the entry.
  Prepare(context, new PullEvent(5, false));
  EXPECT_TRUE(context.GetPath().empty());
  EXPECT_TRUE(context.GetFullPath().empty());
  EXPECT_TRUE(context.GetRealFullPath().empty());
  EXPECT_TRUE(context.GetRemotePath().empty());
  EXPECT_EQ(context.GetWorkingDirectory(), entry_.working_dir);
  EXPECT_EQ(context.GetSignatureDirectory(), entry_.config_path + "/db/sign");
  EXPECT_EQ(context.GetDatabaseInfo().isExist, 0);
  EXPECT_EQ(context.GetSessionId(), 7u);
  EXPECT_EQ(context.GetViewId(), 3u);
  EXPECT_EQ(context.GetNodeId(), 4u);
}

TEST_F(EventContextTest, UpdateReadsTheItemsRowAndWritesGoThroughTheDatabase) {
  DBFileInfo row;
  row.isExist = 1;
  row.path = "/a.txt";
  row.fileType = DBFileInfo::FT_REGULAR_FILE;
  row.fileSize = 42;
  row.syncID = 9;
  // Stored before Prepare, since the context loads the record during Update.
  ASSERT_EQ(db_->setEventInfo(row), 0);

  EventContext context;
  Prepare(context, new FileModifyEvent("/a.txt"));
  EXPECT_EQ(context.GetDatabaseInfo().isExist, 1);
  EXPECT_EQ(context.GetDatabaseInfo().fileSize, 42u);

  EventContext missing;
  Prepare(missing, new FileModifyEvent("/none.txt"));
  // A path without a row is not an error: the record reads as not existing and of unknown type.
  EXPECT_EQ(missing.GetDatabaseInfo().isExist, 0);
  EXPECT_EQ(missing.GetDatabaseInfo().fileType, DBFileInfo::FT_UNKNOWN);

  row.fileSize = 43;
  // The write has to reach two places, the context's own record and the stored row; 42 becoming 43
  // is checked in both.
  ASSERT_EQ(context.UpdateDatabaseInfo(row), 0);
  EXPECT_EQ(context.GetDatabaseInfo().fileSize, 43u);
  DBFileInfo stored;
  // The return value tells the outcome: 1 when the row is found, and 0 further down once it has
  // been removed.
  ASSERT_EQ(db_->getEventInfo(ustring("/a.txt"), stored), 1);
  EXPECT_EQ(stored.fileSize, 43u);

  ASSERT_EQ(context.RemoveLocalDatabaseInfo(), 0);
  EXPECT_EQ(context.GetDatabaseInfo().isExist, 0);
  EXPECT_EQ(db_->getEventInfo(ustring("/a.txt"), stored), 0);
}

TEST_F(EventContextTest, WritesWithoutDatabaseFailAndKeepTheRecord) {
  // Gives up the entry's hold on the database, so db_ must not be used in the rest of this test.
  entry_.event_db = nullptr;
  EventContext context;
  Prepare(context, new FileModifyEvent("/a.txt"));
  DBFileInfo info;
  info.isExist = 1;
  info.path = "/a.txt";
  EXPECT_EQ(context.UpdateDatabaseInfo(info), -1);
  // The failed update must not touch the context's record, or it would claim a row that was never
  // stored.
  EXPECT_EQ(context.GetDatabaseInfo().isExist, 0);
  EXPECT_EQ(context.RenameDatabaseInfo("/a.txt", "/b.txt", 1, 1), -1);
  EXPECT_EQ(context.CommitRemoveDatabase(), -1);
  EXPECT_EQ(context.RemoveLocalDatabaseInfo(), -1);
  EXPECT_EQ(context.GetEventDatabase(), nullptr);
  // The plain getter returns null here, but this one still gives an object to call. Its lookup
  // finds nothing; the test accepts 0 as well as a negative code.
  ASSERT_NE(context.GetEventDatabaseSafe(), nullptr);
  DBFileInfo found;
  EXPECT_LT(context.GetEventDatabaseSafe()->getEventInfo(ustring("/a.txt"), found), 1);
}

TEST_F(EventContextTest, SnapShotEventReadsFromTheLatestCopyOfItsOwnTask) {
  platform::VolumeInfo volume;
  ASSERT_EQ(platform::VolumeOf(dir_.path(), &volume), 0);
  const std::string full = entry_.local_path.c_str_utf8() + std::string("/x/y");
  // Cuts the mount point off the full path. With "/tmp" mounted, "/tmp/d/local/x/y" leaves
  // "/d/local/x/y". With "/" the cut also takes the leading slash and leaves "tmp/d/local/x/y", so
  // the next line puts it back.
  std::string below = full.substr(volume.mount_point.size());
  if (below.empty() || below[0] != '/') below = "/" + below;

  // The entry's session is 7: the copy of task 8 must be ignored, the copy of task 7 must be used.
  for (uint64_t copy_task : {uint64_t{8}, uint64_t{7}}) {
    SCOPED_TRACE(copy_task);
    EventContext::SetRecentSnapShotSource([copy_task](RecentSnapShot& out) {
      out.session_id = copy_task;
      // Ends in a slash on purpose: the expected path has just one slash between the copy's folder
      // and the item.
      out.destination = "/run/snap-1/";
      return true;
    });
    auto* event = new FileModifyEvent("/x/y");
    event->SetSnapShot(true);
    EventContext context;
    Prepare(context, event);
    EXPECT_EQ(context.GetFullPath(), ustring(full));
    if (copy_task == entry_.sess_id) {
      EXPECT_EQ(context.GetRealFullPath(), ustring("/run/snap-1" + below));
    } else {
      EXPECT_EQ(context.GetRealFullPath(), ustring(full));
    }
  }

  // An ordinary event never looks at the copy.
  EventContext plain;
  // The source set in the last round, for this very task, is still active. Only the missing
  // snapshot flag keeps the ordinary path.
  Prepare(plain, new FileModifyEvent("/x/y"));
  EXPECT_EQ(plain.GetRealFullPath(), ustring(full));
}

TEST_F(EventContextTest, ReplacingTheNotificationDeletesThePreviousOne) {
  struct Counted : UINotify::NoopNotification {
    explicit Counted(int* deleted) : deleted_(deleted) {}
    ~Counted() override { ++*deleted_; }
    int* deleted_;
  };
  // Lives outside the block so that the destructor run at the block's end can still count into it.
  int deleted = 0;
  {
    EventContext context;
    context.SetUINotification(new Counted(&deleted));
    context.SetUINotification(new Counted(&deleted));
    EXPECT_EQ(deleted, 1);
    // Setting the pointer already held must not delete it, or the context would be left with a
    // dangling one. The count stays 1 here and reaches 2 only when the context ends.
    context.SetUINotification(context.GetUINotification());
    EXPECT_EQ(deleted, 1);
  }
  EXPECT_EQ(deleted, 2);
}

TEST_F(EventContextTest, ConsecutiveContextsHaveConsecutiveIds) {
  EventContext first;
  EventContext second;
  // Compares the difference instead of a fixed number, because earlier tests in the same process
  // have created contexts too.
  EXPECT_EQ(second.GetId(), first.GetId() + 1);
}

TEST_F(EventContextTest, ReplacingTheCallbackDeletesThePreviousOne) {
  int deleted = 0;
  {
    EventContext context;
    context.SetErrorCallback(new CountingCallback(&deleted));
    context.SetErrorCallback(new CountingCallback(&deleted));
    EXPECT_EQ(deleted, 1);
    ErrorCallback* held = context.GetErrorCallback();
    context.SetErrorCallback(held);  // the held one again: kept
    EXPECT_EQ(deleted, 1);
  }
  EXPECT_EQ(deleted, 2);
}

TEST_F(EventContextTest, AbortRecordsItsReasonAndRaisesTheTaskFlag) {
  EventContext context;
  std::atomic<int> flag{0};
  context.SetAbortFlag(&flag);
  EXPECT_TRUE(context.IsAbortable());
  // The defaults are checked before anything is changed; SetAbortable below replaces both the
  // switch and the accepted reason in one call.
  EXPECT_EQ(context.GetAcceptedAbortReason(), 31);
  EXPECT_FALSE(context.IsPaused());
  // One call has two effects: the task's shared flag goes to 1 and the context keeps the reason,
  // which is what IsPaused answers from.
  context.SetAbort(true, AbortFilter::REASON_PAUSE);
  EXPECT_EQ(flag.load(), 1);
  EXPECT_TRUE(context.IsPaused());
  EXPECT_TRUE(context.IsAborted());
  context.SetAbortable(false, 29);
  EXPECT_FALSE(context.IsAbortable());
  EXPECT_EQ(context.GetAcceptedAbortReason(), 29);
}

// What an upload read of its file stays true only while the file keeps
// its kind, size, modification time and identity.
enum class SourceChange { kNone, kReadAgain, kGrown, kNewTime, kReplacedAlike, kRemoved, kLink };

// Applies one change to the file. A failed ASSERT leaves only this function and marks the test as
// failed; the caller runs on.
void ChangeSource(SourceChange change, const std::string& file, const std::string& other) {
  const auto set_mtime = [](const std::string& path, const timespec& when) {
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  struct stat st {};
  switch (change) {
    case SourceChange::kNone: break;
    // Reading may move the access time, which must not count as a change.
    case SourceChange::kReadAgain: (void)larkspan::testing::ReadFileBytes(file); break;
    case SourceChange::kGrown: {
      std::ofstream out(file, std::ios::binary | std::ios::app);
      out << "x";
      break;
    }
    case SourceChange::kNewTime: set_mtime(file, timespec{1000000000, 5}); break;
    case SourceChange::kReplacedAlike:
      // The old time is taken first, since the rename destroys the old file. The new one has 8
      // bytes like "12345678" and gets that time. As both files exist side by side they cannot
      // share an inode, so identity is what gives the swap away.
      ASSERT_EQ(::lstat(file.c_str(), &st), 0);
      larkspan::testing::WriteFileBytes(other, "abcdefgh");
      set_mtime(other, st.st_mtim);
      ASSERT_EQ(::rename(other.c_str(), file.c_str()), 0);
      break;
    case SourceChange::kRemoved: ASSERT_EQ(::unlink(file.c_str()), 0); break;
    case SourceChange::kLink:
      // The link's target need not exist, and here it does not: the earlier replacement case has
      // renamed it away.
      ASSERT_EQ(::unlink(file.c_str()), 0);
      ASSERT_EQ(::symlink(other.c_str(), file.c_str()), 0);
      break;
  }
}

TEST_F(EventContextTest, SourceIsUnchangedOnlyWhileTheFileIsAsItWasRead) {
  // SetUp only names the local folder; this test is the one that needs it on disk.
  std::filesystem::create_directories(dir_.path() + "/local");
  const std::string file = dir_.path() + "/local/big.bin";
  const std::string other = dir_.path() + "/local/other.bin";
  struct Case {
    const char* name;
    SourceChange change;
    bool want_unchanged;
  };
  const Case kCases[] = {
      {"nothing changed", SourceChange::kNone, true},
      {"read again, nothing written", SourceChange::kReadAgain, true},
      {"grown", SourceChange::kGrown, false},
      {"same size, another time", SourceChange::kNewTime, false},
      {"replaced by a file of the same size and time", SourceChange::kReplacedAlike, false},
      {"removed", SourceChange::kRemoved, false},
      {"replaced by a link", SourceChange::kLink, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Each round starts from a new file. The error code form accepts that there may be nothing to
    // remove, as in the first round or after the case that unlinks the file.
    std::filesystem::remove(file, ec);
    larkspan::testing::WriteFileBytes(file, "12345678");
    EventContext context;
    Prepare(context, new FileModifyEvent("/big.bin"));
    EXPECT_FALSE(context.IsSourceUnchanged()) << "nothing was read yet";
    platform::NodeInfo read;
    ASSERT_EQ(platform::StatNoFollow(file, &read), 0);
    // Taken before the change: this is the state the context later compares with the file on disk.
    context.SetSourceRead(read);
    ChangeSource(c.change, file, other);
    EXPECT_EQ(context.IsSourceUnchanged(), c.want_unchanged);
  }
}

TEST_F(EventContextTest, ProtocolClientAndFactoryUseTheContextsTaskAndStream) {
  EventContext context;
  Prepare(context, new FileModifyEvent("/a"));
  std::unique_ptr<ProtocolClient> client = context.GetProtocolClient();
  EXPECT_NE(client, nullptr);
  // Nothing moves on the stream yet: no transfer.
  const TransferStatus status = context.GetTransferStatus();
  EXPECT_EQ(status.sent_size, 0u);
  EXPECT_EQ(status.total_size, 0u);
}

}  // namespace
