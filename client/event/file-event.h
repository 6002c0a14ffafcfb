// File events: one path of a backup task changed, on the local disk or on
// the server, with what is known of the path's new state.
//
// `FileEvent` is the family (type group `FileEvent`); the concrete classes
// say what happened: FileAddEvent, FileModifyEvent, FileRemoveEvent,
// FileRenameEvent (with the new path) and ExpandDeleteEvent (a removed
// folder whose contents still have to become single removals). A new event
// is local, of unknown file type (a folder for ExpandDeleteEvent),
// mergeable, with every number 0 and every text empty.
//
// Thread contract: as EventBase (one thread at a time).
#pragma once

#include <cstdint>

#include "client/event/event-base.h"
#include "client/event/file-attributes.h"
#include "lib/file/supported-file-type.h"  // the file type, sent to the server as "file_type"
#include "lib/ustring/ustring.h"

class FileEvent : public EventBase {
 public:
  // Bits of the flag word `mode`; other bits are carried unchanged.
  enum EventFlags {
    F_LOCAL_SUBDIR_RESCAN = 64,
    F_SERVER_SUBDIR_RESCAN = 128,
    F_LOCAL_SUBDIR_RESCAN_STAT = 256,
    F_SERVER_SUBDIR_RESCAN_STAT = 512,
    F_FORCE = 2048,      // never skipped as already matching the local file
    F_SNAPSHOT = 8192,   // read from the volume shadow copy
    F_MERGEABLE = 16384, // the event tree may merge it (set by default)
    // The folder watcher saw the item written or changed: an unchanged
    // size and mtime do not prove its content unchanged (cp -p, tar x and
    // restore tools put the old mtime back), so its content is compared.
    F_WATCHER_SEEN = 32768,
  };

  // Owner and permission bits.
  class UnixMode {
   public:
    uint32_t GetUid() const { return uid_; }
    void SetUid(uint32_t uid) { uid_ = uid; }
    uint32_t GetGid() const { return gid_; }
    void SetGid(uint32_t gid) { gid_ = gid; }
    uint32_t GetMode() const { return mode_; }
    void SetMode(uint32_t mode) { mode_ = mode; }
    void Clear() { uid_ = gid_ = mode_ = 0; }

   private:
    uint32_t uid_ = 0;
    uint32_t gid_ = 0;
    uint32_t mode_ = 0;
  };

  // Access-control rule text and its hash.
  class QuilAcl {
   public:
    ustring GetAcl() const { return acl_; }
    ustring GetHash() const { return hash_; }
    void SetAcl(const ustring& acl, const ustring& hash) {
      acl_ = acl;
      hash_ = hash;
    }
    void Clear() {
      acl_.clear();
      hash_.clear();
    }

   private:
    ustring acl_;
    ustring hash_;
  };

  // Privileges of the shared folder.
  class SharePrivilege {
   public:
    bool IsDisabled() const { return is_disabled_; }
    void SetDisabled(bool disabled) { is_disabled_ = disabled; }
    ustring GetDenyList() const { return deny_list_; }
    void SetDenyList(const ustring& list) { deny_list_ = list; }
    ustring GetRoList() const { return ro_list_; }
    void SetRoList(const ustring& list) { ro_list_ = list; }
    ustring GetRwList() const { return rw_list_; }
    void SetRwList(const ustring& list) { rw_list_ = list; }
    ustring GetHash() const { return hash_; }
    void SetHash(const ustring& hash) { hash_ = hash; }
    void Clear() {
      is_disabled_ = false;
      deny_list_.clear();
      ro_list_.clear();
      rw_list_.clear();
      hash_.clear();
    }

   private:
    bool is_disabled_ = false;
    ustring deny_list_;
    ustring ro_list_;
    ustring rw_list_;
    ustring hash_;
  };

  // The rename option the server sent with a change ("rename"/"opt").
  class RemoteRename {
   public:
    ustring GetOpt() const { return opt_; }
    void SetOpt(const ustring& opt) { opt_ = opt; }
    void Clear() { opt_.clear(); }

   private:
    ustring opt_;
  };

  EventBase* Clone() const override;
  // Every field back to a new event's value (mode F_MERGEABLE), then
  // EventBase::Clear. The remote-rename record keeps its value.
  void Clear() override;
  ustring ToString() const override;

  SupportedFileType GetFileType() const { return file_type_; }
  void SetFileType(SupportedFileType type) { file_type_ = type; }
  ustring GetPath() const { return path_; }
  void SetPath(const ustring& path) { path_ = path; }
  uint64_t GetSyncId() const { return sync_id_; }
  void SetSyncId(uint64_t id) { sync_id_ = id; }
  uint64_t GetMaxSyncId() const { return max_sync_id_; }
  void SetMaxSyncId(uint64_t id) { max_sync_id_ = id; }
  uint64_t GetFileSize() const { return file_size_; }
  void SetFileSize(uint64_t size) { file_size_ = size; }
  uint32_t GetFileMTime() const { return file_time_; }
  void SetFileMTime(uint32_t mtime) { file_time_ = mtime; }
  ustring GetFileHash() const { return file_hash_; }
  void SetFileHash(const ustring& hash) { file_hash_ = hash; }
  ustring GetEaHash() const { return ea_hash_; }
  void SetEaHash(const ustring& hash) { ea_hash_ = hash; }
  uint64_t GetEaSize() const { return ea_size_; }
  void SetEaSize(uint64_t size) { ea_size_ = size; }
  uint32_t GetExecutionBit() const { return execution_bit_; }
  void SetExecutionBit(uint32_t bit) { execution_bit_ = bit; }
  UnixMode GetUnixMode() const { return unix_mode_; }
  void SetUnixMode(const UnixMode& mode) { unix_mode_ = mode; }
  QuilAcl GetQuilAcl() const { return quil_acl_; }
  void SetQuilAcl(const QuilAcl& acl) { quil_acl_ = acl; }
  SharePrivilege GetSharePrivilege() const { return share_privilege_; }
  void SetSharePrivilege(const SharePrivilege& privilege) { share_privilege_ = privilege; }
  // The execution bit, unix mode, access list and share privileges at once
  // (a privilege that is not disabled reads as 0, a disabled one as 1).
  FileAttributes GetAttributes() const;
  void SetAttributes(const FileAttributes& attributes);
  // The held record, not a copy.
  RemoteRename& GetRemoteRename() { return remote_rename_; }
  const RemoteRename& GetRemoteRename() const { return remote_rename_; }
  void SetRemoteRename(const RemoteRename& rename) { remote_rename_ = rename; }
  uint32_t GetMode() const { return mode_; }
  void SetMode(uint32_t mode) { mode_ = mode; }
  int32_t GetErrorCount() const { return error_count_; }
  void SetErrorCount(int32_t count) { error_count_ = count; }

  bool IsRegularFile() const { return file_type_ == SFT_REGULAR_FILE; }
  bool IsDirectory() const { return file_type_ == SFT_DIRECTORY; }
  bool IsSymbolicLink() const { return file_type_ == SFT_SYMBOLIC_LINK; }

  // Each setter sets or clears only its own bit.
  bool IsMergeable() const { return (mode_ & F_MERGEABLE) != 0; }
  void SetMergeable(bool on) { SetFlag(F_MERGEABLE, on); }
  bool IsForce() const { return (mode_ & F_FORCE) != 0; }
  void SetForce(bool on) { SetFlag(F_FORCE, on); }
  bool IsWatcherSeen() const { return (mode_ & F_WATCHER_SEEN) != 0; }
  void SetWatcherSeen(bool on) { SetFlag(F_WATCHER_SEEN, on); }
  bool IsSnapShot() const { return (mode_ & F_SNAPSHOT) != 0; }
  void SetSnapShot(bool on) { SetFlag(F_SNAPSHOT, on); }

 protected:
  // EventBase(type, the FileEvent id), then Clear. For the subclasses.
  explicit FileEvent(int type);
  FileEvent(const FileEvent&) = default;
  // FileEvent's own text (without a rename's target).
  ustring FileEventText() const;
  void SetFlag(uint32_t bit, bool on) { mode_ = on ? (mode_ | bit) : (mode_ & ~bit); }

 private:
  SupportedFileType file_type_ = SFT_UNKNOWN;
  ustring path_;          // relative to the task's root
  uint64_t sync_id_ = 0;
  uint64_t max_sync_id_ = 0;
  uint64_t file_size_ = 0;
  uint32_t file_time_ = 0;  // seconds since 1970 UTC
  ustring file_hash_;
  ustring ea_hash_;
  uint64_t ea_size_ = 0;
  uint32_t execution_bit_ = 0;
  UnixMode unix_mode_;
  QuilAcl quil_acl_;
  SharePrivilege share_privilege_;
  RemoteRename remote_rename_;
  uint32_t mode_ = F_MERGEABLE;
  int32_t error_count_ = 0;
};

class FileAddEvent : public FileEvent {
 public:
  explicit FileAddEvent(const ustring& path);
  EventBase* Clone() const override { return new FileAddEvent(*this); }
};

class FileModifyEvent : public FileEvent {
 public:
  explicit FileModifyEvent(const ustring& path);
  EventBase* Clone() const override { return new FileModifyEvent(*this); }
};

class FileRemoveEvent : public FileEvent {
 public:
  explicit FileRemoveEvent(const ustring& path);
  EventBase* Clone() const override { return new FileRemoveEvent(*this); }
};

class FileRenameEvent : public FileEvent {
 public:
  // `path` = from, `to_path` = to.
  FileRenameEvent(const ustring& from, const ustring& to);
  EventBase* Clone() const override { return new FileRenameEvent(*this); }
  // Changes nothing.
  void Clear() override {}
  // FileEvent's text, then ", to_path: " and the target.
  ustring ToString() const override;

  ustring GetToPath() const { return to_path_; }
  void SetToPath(const ustring& path) { to_path_ = path; }

 private:
  ustring to_path_;
};

class ExpandDeleteEvent : public FileEvent {
 public:
  // The path set, file type SFT_DIRECTORY.
  explicit ExpandDeleteEvent(const ustring& path);
  EventBase* Clone() const override { return new ExpandDeleteEvent(*this); }

  void SetLocalSubDirRescan() { SetFlag(F_LOCAL_SUBDIR_RESCAN, true); }
  void SetServerSubDirRescan() { SetFlag(F_SERVER_SUBDIR_RESCAN, true); }
  bool IsLocalSubDirRescan() const { return (GetMode() & F_LOCAL_SUBDIR_RESCAN) != 0; }
  bool IsServerSubDirRescan() const { return (GetMode() & F_SERVER_SUBDIR_RESCAN) != 0; }
  bool IsLocalSubDirRescanWithStat() const { return (GetMode() & F_LOCAL_SUBDIR_RESCAN_STAT) != 0; }
  bool IsServerSubDirRescanWithStat() const { return (GetMode() & F_SERVER_SUBDIR_RESCAN_STAT) != 0; }
  // Any of the four bits.
  bool IsSubDirRescan() const {
    return (GetMode() & (F_LOCAL_SUBDIR_RESCAN | F_SERVER_SUBDIR_RESCAN | F_LOCAL_SUBDIR_RESCAN_STAT |
                         F_SERVER_SUBDIR_RESCAN_STAT)) != 0;
  }
};
