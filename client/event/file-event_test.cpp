/*
 * Checks the file events on their own, with no pool or database: the tests build events directly
 * and read them back through getters, ToString, Clear and Clone. Two of the texts are compared in
 * full, so a changed label, separator or field order in ToString has to be changed here as well.
 */
#include "client/event/file-event.h"

#include <memory>

#include <gtest/gtest.h>

#include "client/event/event-type.h"

namespace {

using EventSystem::EventTrait;

// Puts the prefix that the event texts share before the body: type name FileAddEvent and session 3
// give Event<FileAddEvent>[3], then the body unchanged.
ustring Want(const char* type_name, uint64_t session, const char* body) {
  ustring text("Event<");
  text += type_name;
  text += ">[";
  text += std::to_string(session);
  text += "]";
  text += body;
  return text;
}

// A new event starts with F_MERGEABLE as its whole mode, not with 0. An add has an unknown file
// type, while an expand-delete is a directory from the start.
TEST(FileEventTest, NewEventsAreLocalMergeableAndEmpty) {
  FileAddEvent add("/docs/a.txt");
  EXPECT_EQ(add.GetType(), EventTrait<FileAddEvent>::type_id);
  EXPECT_EQ(add.GetTypeGroup(), EventTrait<FileEvent>::type_id);
  EXPECT_TRUE(add.IsLocalEvent());
  EXPECT_EQ(add.GetFileType(), SFT_UNKNOWN);
  EXPECT_EQ(add.GetMode(), static_cast<uint32_t>(FileEvent::F_MERGEABLE));
  EXPECT_TRUE(add.IsMergeable());
  EXPECT_EQ(add.GetPath(), ustring("/docs/a.txt"));
  EXPECT_EQ(ExpandDeleteEvent("/d").GetFileType(), SFT_DIRECTORY);
  EXPECT_EQ(FileModifyEvent("/m").GetType(), EventTrait<FileModifyEvent>::type_id);
  EXPECT_EQ(FileRemoveEvent("/r").GetType(), EventTrait<FileRemoveEvent>::type_id);
  EXPECT_EQ(ExpandDeleteEvent("/d").GetType(), EventTrait<ExpandDeleteEvent>::type_id);
}

// Unset fields are still written, as 0 or as nothing after the label. The share_priv labels take
// an equals sign and the others a colon, and both are part of the compared text.
TEST(FileEventTest, TextOfAFreshAddEvent) {
  FileAddEvent add("/a");
  add.SetSession(3);
  EXPECT_EQ(add.ToString(),
            Want("FileAddEvent", 3,
                 "{source: local, type: unknown, path: '/a', sync_id: 0, max_id: 0, file_size: 0, file_hash: , "
                 "ea_size: 0, ea_hash: , exec_bit: 0, uid: 0, gid: 0, mode: 0, acl: , acl_hash: , "
                 "share_priv_disabled = 0, share_priv_deny_list = , share_priv_ro_list = , share_priv_rw_list = , "
                 "share_priv_hash = , is_force: 0, is_snapshot: 0, is_mergeable: 1}"));
}

// The numbers 11 to 16 are distinct, so two fields written in each other's place would fail the
// comparison. The three flags at the end are the reverse of a fresh event's 0, 0, 1.
TEST(FileEventTest, TextOfAServerFolderWithEveryField) {
  FileModifyEvent event("/f");
  event.SetSource(EventBase::SOURCE_SERVER);
  event.SetFileType(SFT_DIRECTORY);
  event.SetSyncId(11);
  event.SetMaxSyncId(12);
  event.SetFileSize(13);
  event.SetFileMTime(99);  // not written
  event.SetFileHash("fh");
  event.SetEaSize(14);
  event.SetEaHash("eh");
  event.SetExecutionBit(1);
  FileEvent::UnixMode mode;
  mode.SetUid(15);
  mode.SetGid(16);
  // The mode is written in decimal: octal 0755 is 7*64 + 5*8 + 5 = 493.
  mode.SetMode(0755);
  event.SetUnixMode(mode);
  FileEvent::QuilAcl acl;
  acl.SetAcl("rules", "ah");
  event.SetQuilAcl(acl);
  FileEvent::SharePrivilege priv;
  priv.SetDisabled(true);
  priv.SetDenyList("d");
  priv.SetRoList("ro");
  priv.SetRwList("rw");
  priv.SetHash("ph");
  event.SetSharePrivilege(priv);
  event.SetForce(true);
  event.SetSnapShot(true);
  event.SetMergeable(false);
  event.SetErrorCount(4);  // not written
  event.SetSession(9);
  EXPECT_EQ(event.ToString(),
            Want("FileModifyEvent", 9,
                 "{source: server, type: dir, path: '/f', sync_id: 11, max_id: 12, file_size: 13, file_hash: fh, "
                 "ea_size: 14, ea_hash: eh, exec_bit: 1, uid: 15, gid: 16, mode: 493, acl: rules, acl_hash: ah, "
                 "share_priv_disabled = 1, share_priv_deny_list = d, share_priv_ro_list = ro, "
                 "share_priv_rw_list = rw, share_priv_hash = ph, is_force: 1, is_snapshot: 1, is_mergeable: 0}"));
  event.SetFileType(SFT_REGULAR_FILE);
  EXPECT_NE(event.ToString().find("type: file,"), ustring::npos);
  event.SetFileType(SFT_SYMBOLIC_LINK);
  EXPECT_NE(event.ToString().find("type: symlink,"), ustring::npos);
  // An unknown source has no word of its own and is written as local.
  event.SetSource(EventBase::SOURCE_UNKNOWN);
  EXPECT_NE(event.ToString().find("{source: local,"), ustring::npos);
}

TEST(FileEventTest, RenameTextEndsWithTheTarget) {
  FileRenameEvent rename("/old", "/new");
  const ustring text = rename.ToString();
  const ustring tail("is_mergeable: 1}, to_path: /new");
  // Without this check the unsigned subtraction below would wrap for a short text, and substr
  // would get a start past the end.
  ASSERT_GE(text.length(), tail.length());
  EXPECT_EQ(text.substr(text.length() - tail.length()), tail);
  EXPECT_EQ(text.substr(0, 23), ustring("Event<FileRenameEvent>["));
}

// Clear on an add puts the mode back to F_MERGEABLE and empties the other fields read here, but
// leaves the remote rename option, so a reused event still carries the old one. Clear on a rename
// changes none of the fields read here, session included.
TEST(FileEventTest, ClearKeepsTheRenameOptionAndRenameClearKeepsEverything) {
  FileAddEvent add("/a");
  add.SetSession(2);
  add.SetSyncId(5);
  add.SetFileHash("h");
  add.SetForce(true);
  add.SetErrorCount(3);
  add.GetRemoteRename().SetOpt("/was");
  add.Clear();
  EXPECT_EQ(add.GetPath(), ustring());
  EXPECT_EQ(add.GetSyncId(), 0u);
  EXPECT_EQ(add.GetFileHash(), ustring());
  EXPECT_EQ(add.GetMode(), static_cast<uint32_t>(FileEvent::F_MERGEABLE));
  EXPECT_EQ(add.GetErrorCount(), 0);
  EXPECT_EQ(add.GetSession(), 0u);
  EXPECT_EQ(add.GetRemoteRename().GetOpt(), ustring("/was"));

  FileRenameEvent rename("/x", "/y");
  rename.SetSession(8);
  rename.SetSyncId(4);
  rename.Clear();
  EXPECT_EQ(rename.GetPath(), ustring("/x"));
  EXPECT_EQ(rename.GetToPath(), ustring("/y"));
  EXPECT_EQ(rename.GetSession(), 8u);
  EXPECT_EQ(rename.GetSyncId(), 4u);
}

TEST(FileEventTest, CloneKeepsClassIdSessionAndTarget) {
  FileRenameEvent rename("/x", "/y");
  rename.SetSession(6);
  rename.SetSource(EventBase::SOURCE_SERVER);
  // Clone returns a raw pointer that the caller owns; copy only looks into it and must not be
  // deleted. The cast shows that the clone has the concrete class, which is what holds the target
  // path.
  std::unique_ptr<EventBase> clone(rename.Clone());
  auto* copy = dynamic_cast<FileRenameEvent*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetToPath(), ustring("/y"));
  EXPECT_EQ(copy->GetId(), rename.GetId());
  EXPECT_EQ(copy->GetSession(), 6u);
  EXPECT_TRUE(copy->IsServerEvent());

  ExpandDeleteEvent expand("/d");
  expand.SetServerSubDirRescan();
  std::unique_ptr<EventBase> expand_clone(expand.Clone());
  auto* expand_copy = dynamic_cast<ExpandDeleteEvent*>(expand_clone.get());
  ASSERT_NE(expand_copy, nullptr);
  EXPECT_TRUE(expand_copy->IsServerSubDirRescan());
}

TEST(FileEventTest, FlagSettersTouchOnlyTheirBit) {
  struct Case { const char* name; uint32_t start; void (*change)(FileEvent&); uint32_t want; };
  const Case cases[] = {
      {"force off keeps snapshot and mergeable",
       FileEvent::F_FORCE | FileEvent::F_SNAPSHOT | FileEvent::F_MERGEABLE, [](FileEvent& e) { e.SetForce(false); },
       FileEvent::F_SNAPSHOT | FileEvent::F_MERGEABLE},
      {"snapshot on keeps other bits", 1u | FileEvent::F_MERGEABLE, [](FileEvent& e) { e.SetSnapShot(true); },
       1u | FileEvent::F_MERGEABLE | FileEvent::F_SNAPSHOT},
      {"mergeable off keeps force", FileEvent::F_FORCE | FileEvent::F_MERGEABLE,
       [](FileEvent& e) { e.SetMergeable(false); }, FileEvent::F_FORCE},
      {"force on twice is one bit", 0, [](FileEvent& e) { e.SetForce(true); e.SetForce(true); }, FileEvent::F_FORCE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileModifyEvent event("/p");
    // SetMode replaces the whole word, so the default mergeable bit is gone before the change
    // runs. The last case starts from 0 and wants F_FORCE alone after two calls, which adding or
    // toggling the bit would not give.
    event.SetMode(c.start);
    c.change(event);
    EXPECT_EQ(event.GetMode(), c.want);
  }
}

TEST(FileEventTest, ExpandDeleteRescanBits) {
  ExpandDeleteEvent event("/d");
  EXPECT_FALSE(event.IsSubDirRescan());
  // The stat variant is a bit of its own: it counts as a sub-folder rescan, yet
  // IsServerSubDirRescan stays false.
  event.SetMode(event.GetMode() | FileEvent::F_SERVER_SUBDIR_RESCAN_STAT);
  EXPECT_TRUE(event.IsSubDirRescan());
  EXPECT_FALSE(event.IsServerSubDirRescan());
  EXPECT_TRUE(event.IsServerSubDirRescanWithStat());
  event.SetLocalSubDirRescan();
  EXPECT_TRUE(event.IsLocalSubDirRescan());
  EXPECT_FALSE(event.IsLocalSubDirRescanWithStat());
}

}  // namespace
