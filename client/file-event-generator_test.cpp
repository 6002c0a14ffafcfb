/*
 * Runs the push functions against a registered task and looks at what comes out of that task's
 * pool. The tests push with the fixture's entry, drain the pool and check the class, source,
 * flags, session and ids of the events. The EventManager is a singleton shared by the tests, so
 * the fixture empties it before and after each one.
 */
#include "client/file-event-generator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/testing/registered-task.h"
#include "client/event/event-type.h"
#include "lib/testing/temp-dir.h"

namespace {

// The same id registers the task, selects the pool in Drain and is the session expected on the
// events.
constexpr uint64_t kTask = 51;

class FileGeneratorTest : public ::testing::Test {
 protected:
  // task_ is constructed before SetUp runs, so its result can be checked here. If that check
  // fails, the test body does not run.
  void SetUp() override {
    ASSERT_EQ(task_.init_result(), 0);
    manager().Clear();
  }
  void TearDown() override { manager().Clear(); }
  static EventManager& manager() { return EventManager::getInstance(); }

  // Every event the task's pool hands out, in order.
  std::vector<EventHandle> Drain() {
    std::vector<EventHandle> out;
    EventManager::EventPool* pool = manager().GetEventPool(kTask);
    EventHandle event;
    // PullEvent returns 1 for as long as it hands out an event, and any other result ends the
    // loop. Each event is reported done before the next one is pulled.
    while (pool->PullEvent(event) == 1) {
      out.push_back(event);
      EXPECT_EQ(pool->DoneEvent(event), 1);
    }
    return out;
  }
  // The cast is unchecked, so use it on file events only. The reference points at the event behind
  // the handle, so keep the vector from Drain alive while using it.
  static const FileEvent& AsFile(const EventHandle& handle) { return *static_cast<const FileEvent*>(handle.Get()); }
  // Compares type ids, so it matches the concrete class: a FileAddEvent is not a FileModifyEvent,
  // though both are file events.
  template <typename T>
  static bool IsA(const EventHandle& handle) {
    return handle.GetType() == EventSystem::EventTrait<T>::type_id;
  }

  // A synchronised row of `path` in the task's event database; the server
  // side's attributes differ from the local ones, and a forced download
  // takes the server's.
  void StoreServerRecord(const std::string& path) {
    DBFileInfo info;
    info.isExist = 1;
    info.path = ustring(path);
    info.fileType = DBFileInfo::FT_REGULAR_FILE;
    // 70 and 71 differ so that swapped ids would show, and neither is the 0 of an event without a
    // record.
    info.syncID = 70;
    info.maxSyncID = 71;
    info.fileSize = 4096;
    info.fileCheckSum = ustring("sum");
    info.fileModTime = 1700000000;
    info.macHash = ustring("mac");
    info.execBit = 0;
    info.serverExecBit = 1;
    info.unixUid = 1;
    info.serverUnixUid = 10;
    info.serverUnixGid = 20;
    info.unixMode = 0600;
    info.serverUnixMode = 0644;
    info.aclAttribute = ustring("local-acl");
    info.serverAclAttribute = ustring("acl");
    info.serverAclHash = ustring("aclh");
    info.serverSharePrivDisabled = 1;
    info.serverSharePrivDenyList = ustring("deny");
    info.serverSharePrivRoList = ustring("ro");
    info.serverSharePrivRwList = ustring("rw");
    info.serverSharePrivHash = ustring("sph");
    // A fatal assertion returns from this helper only, which is why the helper must be void; the
    // calling test goes on.
    ASSERT_EQ(task_.db().setEventInfo(info), 0);
  }

  larkspan::testing::RegisteredTask task_{kTask};
};

TEST_F(FileGeneratorTest, ForcedDownloadCarriesTheServerRecord) {
  StoreServerRecord("/doc.txt");
  EXPECT_EQ(PushDownloadEvent(task_.entry(), ustring("/doc.txt"), SFT_REGULAR_FILE), 1);
  const std::vector<EventHandle> out = Drain();
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(IsA<FileAddEvent>(out[0]));
  const FileEvent& event = AsFile(out[0]);
  EXPECT_TRUE(event.IsServerEvent());
  EXPECT_TRUE(event.IsForce());
  EXPECT_EQ(event.GetSession(), kTask);
  EXPECT_EQ(event.GetSyncId(), 70u);
  EXPECT_EQ(event.GetMaxSyncId(), 71u);
  EXPECT_EQ(event.GetFileSize(), 4096u);
  EXPECT_EQ(event.GetFileHash(), ustring("sum"));
  EXPECT_EQ(event.GetFileMTime(), 1700000000u);
  EXPECT_EQ(event.GetEaHash(), ustring("mac"));
  EXPECT_EQ(event.GetExecutionBit(), 1u);
  EXPECT_EQ(event.GetUnixMode().GetMode(), 0644u);
  EXPECT_EQ(event.GetUnixMode().GetUid(), 10u);
  EXPECT_EQ(event.GetQuilAcl().GetAcl(), ustring("acl"));
  EXPECT_EQ(event.GetQuilAcl().GetHash(), ustring("aclh"));
  EXPECT_TRUE(event.GetSharePrivilege().IsDisabled());
  EXPECT_EQ(event.GetSharePrivilege().GetRwList(), ustring("rw"));
  EXPECT_EQ(event.GetSharePrivilege().GetHash(), ustring("sph"));
}

// Nothing is stored for this path, so the lookup finds no record. Force, source and type are set
// before the lookup and survive, while ids, size and hash keep their starting values.
TEST_F(FileGeneratorTest, ForcedDownloadOfAnUnknownPathIsPushedBare) {
  EXPECT_EQ(PushDownloadEvent(task_.entry(), ustring("/nowhere"), SFT_DIRECTORY), 1);
  const std::vector<EventHandle> out = Drain();
  ASSERT_EQ(out.size(), 1u);
  const FileEvent& event = AsFile(out[0]);
  EXPECT_TRUE(IsA<FileAddEvent>(out[0]));
  EXPECT_TRUE(event.IsServerEvent());
  EXPECT_TRUE(event.IsForce());
  EXPECT_TRUE(event.IsDirectory());
  EXPECT_EQ(event.GetSyncId(), 0u);
  EXPECT_EQ(event.GetMaxSyncId(), 0u);
  EXPECT_EQ(event.GetFileSize(), 0u);
  EXPECT_TRUE(event.GetFileHash().empty());
}

TEST_F(FileGeneratorTest, LocalFilteredRecordUploadsWhenTheFileExistsElseDownloads) {
  // Only the forced download reads this row: its sync id 70 shows that the event was filled from
  // the database, since the filtered record is given no id here.
  StoreServerRecord("/gone.txt");
  struct Case {
    const char* name;
    bool is_server;
    bool is_exist;
    int want_result;
    bool want_server;
    bool want_force;
    bool want_modify;  // else an add (download) or a remove
  };
  const Case cases[] = {
      {"local, file still there: upload", false, true, 1, false, false, true},
      {"local, file deleted: forced download", false, false, 1, true, true, false},
      {"server record: pushed as it is", true, true, 0, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilteredEvent record;
    record.is_server = c.is_server;
    record.is_exist = c.is_exist;
    record.path = ustring("/gone.txt");
    record.file_type = FilteredEvent::FT_REGULAR_FILE;
    EXPECT_EQ(PushEvent(task_.entry(), record), c.want_result);
    const std::vector<EventHandle> out = Drain();
    // Ends the whole test, not just this case, when the count is wrong, since out[0] might not
    // exist.
    ASSERT_EQ(out.size(), 1u);
    const FileEvent& event = AsFile(out[0]);
    EXPECT_EQ(event.IsServerEvent(), c.want_server);
    EXPECT_EQ(event.IsForce(), c.want_force);
    EXPECT_EQ(IsA<FileModifyEvent>(out[0]), c.want_modify);
    if (!c.is_server && !c.is_exist) {
      EXPECT_TRUE(IsA<FileAddEvent>(out[0]));
      EXPECT_EQ(event.GetSyncId(), 70u);
    }
  }
}

TEST_F(FileGeneratorTest, EachFileRequestBuildsItsEvent) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer; each fixes the path and
    // other arguments, so the loop passes the entry alone.
    int (*push)(const Registry::Entry&);
    int type_id;
    bool server;
    uint32_t flags;  // bits that must be set
    uint64_t sync_id;
  };
  const Case cases[] = {
      {"server remove",
       [](const Registry::Entry& e) { return PushServerRemoveEvent(e, ustring("/r"), SFT_REGULAR_FILE, 5, 6); },
       EventSystem::EventTrait<FileRemoveEvent>::type_id, true, 0, 5},
      {"local remove", [](const Registry::Entry& e) { return PushLocalRemoveEvent(e, ustring("/r"), SFT_DIRECTORY); },
       EventSystem::EventTrait<FileRemoveEvent>::type_id, false, 0, 0},
      {"upload", [](const Registry::Entry& e) { return PushUploadEvent(e, ustring("/u"), SFT_REGULAR_FILE); },
       EventSystem::EventTrait<FileModifyEvent>::type_id, false, 0, 0},
      {"local expand delete", [](const Registry::Entry& e) { return PushExpandLocalDeleteEvent(e, ustring("/d")); },
       EventSystem::EventTrait<ExpandDeleteEvent>::type_id, false, FileEvent::F_LOCAL_SUBDIR_RESCAN, 0},
      {"server expand delete",
       [](const Registry::Entry& e) { return PushExpandServerDeleteEvent(e, ustring("/d"), 8, 9); },
       EventSystem::EventTrait<ExpandDeleteEvent>::type_id, true,
       FileEvent::F_SERVER_SUBDIR_RESCAN | FileEvent::F_FORCE, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.push(task_.entry()), 1);
    const std::vector<EventHandle> out = Drain();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].GetType(), c.type_id);
    EXPECT_EQ(out[0].IsServerEvent(), c.server);
    // Asks only that the wanted bits are present and allows others: the server expand-delete needs
    // both the rescan and the force bit, while flags 0 accepts any mode.
    EXPECT_EQ(AsFile(out[0]).GetMode() & c.flags, c.flags);
    // No row is stored for /d, so the 8 of the server expand-delete comes from the caller's
    // argument.
    EXPECT_EQ(AsFile(out[0]).GetSyncId(), c.sync_id);
    EXPECT_EQ(out[0].GetSession(), kTask);
  }
}

TEST_F(FileGeneratorTest, PushEventCopiesWithTheEntrysTaskAndSource) {
  FileModifyEvent event(ustring("/bytes\xFF"));
  event.SetSession(999);
  event.SetFileType(SFT_REGULAR_FILE);
  event.SetSource(EventBase::SOURCE_SERVER);
  EXPECT_EQ(PushEvent(task_.entry(), event), 0);
  // The pool refuses a path that is not valid text; the generator does not
  // check it.
  EXPECT_EQ(manager().GetTotalEventCount(kTask), 0u);
  // The same object can be pushed again because PushEvent works on a copy: this one still has
  // session 999, while the event that comes out has 51.
  event.SetPath(ustring("/ok"));
  EXPECT_EQ(PushEvent(task_.entry(), event), 0);
  const std::vector<EventHandle> out = Drain();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].GetSession(), kTask);
  EXPECT_TRUE(out[0].IsServerEvent());
}

}  // namespace
