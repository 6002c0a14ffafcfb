// The value types of the event tree (event-tree.h): the tree event
// LKEvent::Event with its metadata LKEvent::EventMeta, the per-node counters
// LKEvent::EventStatistics, the links between the two halves of a rename
// LKEvent::ReferentialAction, and the abstract pool LKEvent::EventPool that
// the tree implements.
//
// A backup task's file-event pool converts every file event into a tree
// event when it files it and back when it hands it out, copying every field
// here; the trackers read tree events in their notifications. Plain values:
// copied whole, no locks, one thread at a time.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace LKEvent {

// Unix owner and permission of a file.
class UnixPermission {
 public:
  uint32_t GetUid() const { return uid_; }
  void SetUid(uint32_t uid) { uid_ = uid; }
  uint32_t GetGid() const { return gid_; }
  void SetGid(uint32_t gid) { gid_ = gid; }
  uint32_t GetMode() const { return mode_; }
  void SetMode(uint32_t mode) { mode_ = mode; }
  bool GetExecBit() const { return exec_bit_; }
  void SetExecBit(bool exec_bit) { exec_bit_ = exec_bit; }
  void Clear() { *this = UnixPermission(); }

 private:
  uint32_t uid_ = 0;
  uint32_t gid_ = 0;
  uint32_t mode_ = 0;
  bool exec_bit_ = false;
};

// Access-control list text and its hash.
class QuilAcl {
 public:
  const std::string& GetAcl() const { return quil_acl_; }
  void SetAcl(const std::string& acl) { quil_acl_ = acl; }
  const std::string& GetHash() const { return quil_acl_hash_; }
  void SetHash(const std::string& hash) { quil_acl_hash_ = hash; }
  void Clear() { *this = QuilAcl(); }

 private:
  std::string quil_acl_;
  std::string quil_acl_hash_;
};

// Privileges of the shared folder.
class SharePrivilege {
 public:
  bool IsDisabled() const { return share_priv_disabled_ != 0; }
  void SetDisabled(bool disabled) { share_priv_disabled_ = disabled ? 1 : 0; }
  const std::string& GetDenyList() const { return share_priv_deny_list_; }
  void SetDenyList(const std::string& list) { share_priv_deny_list_ = list; }
  const std::string& GetRoList() const { return share_priv_ro_list_; }
  void SetRoList(const std::string& list) { share_priv_ro_list_ = list; }
  const std::string& GetRwList() const { return share_priv_rw_list_; }
  void SetRwList(const std::string& list) { share_priv_rw_list_ = list; }
  const std::string& GetHash() const { return share_priv_hash_; }
  void SetHash(const std::string& hash) { share_priv_hash_ = hash; }
  void Clear() { *this = SharePrivilege(); }

 private:
  int share_priv_disabled_ = 0;
  std::string share_priv_deny_list_;
  std::string share_priv_ro_list_;
  std::string share_priv_rw_list_;
  std::string share_priv_hash_;
};

// Size, time, hashes and permissions of the file an event is about. The
// access-control list, the shared folder's privileges and the attribute
// hash are rare (most events carry none of them) and are kept apart,
// shared between copies and replaced on change, so that an event waiting
// in a pool with none of them costs no room for them.
class EventMeta {
 public:
  uint64_t GetFileSize() const { return file_size_; }
  void SetFileSize(uint64_t size) { file_size_ = size; }
  uint32_t GetFileModificationTime() const { return file_mtime_; }
  void SetFileModificationTime(uint32_t mtime) { file_mtime_ = mtime; }
  const std::string& GetFileHash() const { return file_hash_; }
  void SetFileHash(const std::string& hash) { file_hash_ = hash; }
  uint64_t GetMacAttributeSize() const { return mac_attribute_size_; }
  void SetMacAttributeSize(uint64_t size) { mac_attribute_size_ = size; }
  const std::string& GetMacAttributeHash() const { return Rare().mac_attribute_hash; }
  void SetMacAttributeHash(const std::string& hash) {
    if (hash != Rare().mac_attribute_hash) ChangeRare([&](RareFields& r) { r.mac_attribute_hash = hash; });
  }
  const UnixPermission& GetUnixPermisssion() const { return unix_permission_; }
  void SetUnixPermission(const UnixPermission& permission) { unix_permission_ = permission; }
  const QuilAcl& GetQuilAcl() const { return Rare().quil_acl; }
  void SetQuilAcl(const QuilAcl& acl) {
    if (!SameAcl(acl, Rare().quil_acl)) ChangeRare([&](RareFields& r) { r.quil_acl = acl; });
  }
  const SharePrivilege& GetSharePrivilege() const { return Rare().share_privilege; }
  void SetSharePrivilege(const SharePrivilege& privilege) {
    if (!SamePrivilege(privilege, Rare().share_privilege)) {
      ChangeRare([&](RareFields& r) { r.share_privilege = privilege; });
    }
  }
  void Clear() { *this = EventMeta(); }

 private:
  struct RareFields {
    std::string mac_attribute_hash;
    QuilAcl quil_acl;
    SharePrivilege share_privilege;
    bool IsEmpty() const {
      return mac_attribute_hash.empty() && SameAcl(quil_acl, QuilAcl()) && SamePrivilege(share_privilege, SharePrivilege());
    }
  };
  static bool SameAcl(const QuilAcl& a, const QuilAcl& b) {
    return a.GetAcl() == b.GetAcl() && a.GetHash() == b.GetHash();
  }
  static bool SamePrivilege(const SharePrivilege& a, const SharePrivilege& b) {
    return a.IsDisabled() == b.IsDisabled() && a.GetDenyList() == b.GetDenyList() && a.GetRoList() == b.GetRoList() &&
           a.GetRwList() == b.GetRwList() && a.GetHash() == b.GetHash();
  }
  static const RareFields& NoRareFields() {
    static const RareFields kNone;
    return kNone;
  }
  const RareFields& Rare() const { return rare_ ? *rare_ : NoRareFields(); }
  // Copies the rare fields, changes the copy and keeps it (or none, when
  // the change left them all empty). Other copies of the event keep theirs.
  template <typename Change>
  void ChangeRare(Change change) {
    RareFields fields = Rare();
    change(fields);
    if (fields.IsEmpty()) {
      rare_.reset();
    } else {
      rare_ = std::make_shared<const RareFields>(std::move(fields));
    }
  }

  uint64_t file_size_ = 0;
  uint32_t file_mtime_ = 0;  // seconds
  std::string file_hash_;
  uint64_t mac_attribute_size_ = 0;
  UnixPermission unix_permission_;
  std::shared_ptr<const RareFields> rare_;  // null: all empty
};

class Event {
 public:
  enum EventSource { SOURCE_UNKNOWN = 0, SOURCE_ANY = 1, SOURCE_SERVER = 2, SOURCE_LOCAL = 3 };
  enum EventType {
    EV_UNKNOWN = 0,
    EV_ANY = 1,
    EV_EMPTY = 2,
    EV_CREATE = 3,
    EV_MODIFY = 4,
    EV_REMOVE = 5,
    EV_RENAME = 6,       // the "from" half of a local rename; opt_path is the new path
    EV_RENAME_TO = 7,    // the "to" half; opt_path is the old path
    EV_THREE_WAY_MERGE = 8,
    EV_EXPAND = 9,
    EV_RESCAN = 10,
    EV_EXPAND_DELETE = 11,
  };
  enum EventStatus {
    STATUS_UNKNOWN = 0,
    STATUS_ANY = 1,
    STATUS_WAIT = 2,
    STATUS_PROCESS = 3,
    STATUS_BLOCK = 4,
    STATUS_DONE = 5,
    STATUS_ABORT = 6,
  };
  enum FileType { FTYPE_UNKNOWN = 0, FTYPE_ANY = 1, FTYPE_FILE = 2, FTYPE_DIRECTORY = 3, FTYPE_SYMBOLIC_LINK = 4 };
  enum EventAttributes { EV_ATTR_NOT_MERGEABLE = 1 };

  // Every text empty, every id 0, waiting, no flags or attributes, unknown
  // file type, empty metadata, no errors.
  Event() : Event(EV_EMPTY, SOURCE_UNKNOWN) {}
  Event(EventType type, EventSource source) : source_(source), type_(type) {}

  // Back to Event().
  void Clear() { *this = Event(); }

  const std::string& GetPath() const { return path_; }
  void SetPath(const std::string& path) { path_ = path; }
  const std::string& GetOptPath() const { return opt_path_; }
  void SetOptPath(const std::string& path) { opt_path_ = path; }
  const std::string& GetRemoteRenameOpt() const { return remote_rename_opt_; }
  void SetRemoteRenameOpt(const std::string& opt) { remote_rename_opt_ = opt; }
  uint64_t GetSessionId() const { return session_id_; }
  void SetSessionId(uint64_t id) { session_id_ = id; }
  uint64_t GetSyncId() const { return sync_id_; }
  void SetSyncId(uint64_t id) { sync_id_ = id; }
  uint64_t GetMaxSyncId() const { return max_sync_id_; }
  void SetMaxSyncId(uint64_t id) { max_sync_id_ = id; }
  uint64_t GetNodeId() const { return node_id_; }
  void SetNodeId(uint64_t id) { node_id_ = id; }
  EventSource GetSource() const { return source_; }
  void SetSource(EventSource source) { source_ = source; }
  EventType GetType() const { return type_; }
  void SetType(EventType type) { type_ = type; }
  EventStatus GetStatus() const { return status_; }
  void SetStatus(EventStatus status) { status_ = status; }
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  uint32_t GetAttributes() const { return attributes_; }
  void SetAttributes(uint32_t attributes) { attributes_ = attributes; }
  void AddAttributes(uint32_t bits) { attributes_ |= bits; }
  void RemoveAttributes(uint32_t bits) { attributes_ &= ~bits; }
  FileType GetFileType() const { return file_type_; }
  void SetFileType(FileType type) { file_type_ = type; }
  const EventMeta& GetMetadata() const { return metadata_; }
  void SetMetadata(const EventMeta& metadata) { metadata_ = metadata; }
  uint32_t GetErrorCount() const { return error_count_; }
  void SetErrorCount(uint32_t count) { error_count_ = count; }

  bool IsServerEvent() const { return source_ == SOURCE_SERVER; }
  bool IsLocalEvent() const { return source_ == SOURCE_LOCAL; }
  bool IsAddEvent() const { return type_ == EV_CREATE; }
  bool IsModifyEvent() const { return type_ == EV_MODIFY; }
  bool IsRemoveEvent() const { return type_ == EV_REMOVE; }
  bool IsRenameFromEvent() const { return type_ == EV_RENAME; }
  bool IsRenameToEvent() const { return type_ == EV_RENAME_TO; }
  bool IsRenameEvent() const { return type_ == EV_RENAME || type_ == EV_RENAME_TO; }
  bool IsThreeWayMergeEvent() const { return type_ == EV_THREE_WAY_MERGE; }
  bool IsExpandEvent() const { return type_ == EV_EXPAND; }
  bool IsRescanEvent() const { return type_ == EV_RESCAN; }
  bool IsExpandDeleteEvent() const { return type_ == EV_EXPAND_DELETE; }
  bool IsWaiting() const { return status_ == STATUS_WAIT; }
  bool IsProcessing() const { return status_ == STATUS_PROCESS; }
  bool IsBlocking() const { return status_ == STATUS_BLOCK; }
  bool IsDone() const { return status_ == STATUS_DONE; }
  bool IsAbort() const { return status_ == STATUS_ABORT; }
  bool IsFile() const { return file_type_ == FTYPE_FILE; }
  bool IsDirectory() const { return file_type_ == FTYPE_DIRECTORY; }
  bool IsSymbolicLink() const { return file_type_ == FTYPE_SYMBOLIC_LINK; }
  bool IsMergeable() const { return (attributes_ & EV_ATTR_NOT_MERGEABLE) == 0; }

  // "Unknown", "Any", "Server", "Local".
  const char* GetSourceString() const;
  // "Unknown", "Any", "Empty", "Create", "Modify", "Remove", "Rename",
  // "RenameTo", "ThreeWayMerge", "Expand", "Rescan", "ExpandDelete".
  const char* GetEventTypeString() const;
  // "Unknown", "Any", "Waitting", "Processing", "Blocking", "Done", "Abort".
  const char* GetStatusString() const;
  // "Unknown", "Any", "File", "Dir", "SymLink".
  const char* GetFileTypeString() const;
  // "Non-mergeable" or "Mergeable".
  const char* GetAttributeString() const;
  // "{type: Create, source: Local, file_type: Unknown, path: /a, status:
  // Waitting, sync_id: 0, max_id: 0, sess_id: 0, attribute: Mergeable}".
  std::string ToString() const;

 private:
  std::string path_;               // inside the backup task's folder
  std::string opt_path_;           // the other path of a rename
  std::string remote_rename_opt_;  // carried, never read by the tree
  uint64_t session_id_ = 0;
  uint64_t sync_id_ = 0;           // orders server events of one path
  uint64_t max_sync_id_ = 0;
  uint64_t node_id_ = 0;
  EventSource source_;
  EventType type_;
  EventStatus status_ = STATUS_WAIT;
  uint32_t flags_ = 0;             // the file event's flag bits, carried
  uint32_t attributes_ = 0;        // EventAttributes bits
  FileType file_type_ = FTYPE_UNKNOWN;
  EventMeta metadata_;
  uint32_t error_count_ = 0;
};

// The events of one path and side, oldest first. An event is named by its
// place in such a list, which stays the same while it is in the list.
using EventList = std::list<Event>;
using EventRef = EventList::iterator;

// Counts of a list of events, or summed over a subtree. Counts are never
// negative in a node; a difference of two may be.
class EventStatistics {
 public:
  EventStatistics() = default;
  EventStatistics(int32_t events, int32_t processing, int32_t non_remove)
      : event_count_(events), processing_event_count_(processing), non_remove_event_count_(non_remove) {}

  // event_count = the events; processing = those in STATUS_PROCESS or
  // STATUS_ABORT; non-remove = those whose type is not EV_REMOVE.
  static EventStatistics Stat(const EventList& list);

  bool IsEmpty() const { return event_count_ == 0 && processing_event_count_ == 0 && non_remove_event_count_ == 0; }
  void Clear() { *this = EventStatistics(); }
  int32_t GetEventCount() const { return event_count_; }
  int32_t GetProcessingEventCount() const { return processing_event_count_; }
  int32_t GetNonRemoveEventCount() const { return non_remove_event_count_; }

  EventStatistics& operator+=(const EventStatistics& other);
  EventStatistics& operator-=(const EventStatistics& other);
  EventStatistics operator+(const EventStatistics& other) const { return EventStatistics(*this) += other; }
  EventStatistics operator-(const EventStatistics& other) const { return EventStatistics(*this) -= other; }
  bool operator==(const EventStatistics& other) const = default;

  // "{count: n, processing: n, non-remove: n}".
  std::string ToString() const;

 private:
  int32_t event_count_ = 0;
  int32_t processing_event_count_ = 0;
  int32_t non_remove_event_count_ = 0;
};

// Links from a source event to a target event with an action. A link must
// be removed before its source or target leaves its list.
class ReferentialAction {
 public:
  enum Action { NO_ACTION = 0, CASCADE = 1, UNBLOCK = 2, RENAME = 3 };

  // Orders events by where they live, which is stable while they do.
  struct RefLess {
    bool operator()(const EventRef& a, const EventRef& b) const { return &*a < &*b; }
  };
  using ConstraintHash = std::map<EventRef, std::pair<Action, EventRef>, RefLess>;
  using ConstraintedSet = std::set<EventRef, RefLess>;

  // Sets the source's link (replacing an earlier one of the same source)
  // and adds the target to the constrained set.
  void AddConstraint(EventRef source, Action action, EventRef target);
  // Whether the source has a link; if so, its action and target.
  bool GetConstraint(EventRef source, Action& action, EventRef& target) const;
  bool IsConstrainted(EventRef target) const { return constrainted_set_.count(target) != 0; }
  // When the source has a link: removes its target from the set, then the
  // link. The target leaves the set even if another link names it.
  void RemoveConstraint(EventRef source);
  void Clear();
  bool IsEmpty() const { return constraint_hash_.empty(); }

 private:
  ConstraintHash constraint_hash_;
  ConstraintedSet constrainted_set_;
};

// The pool of one backup task; the event tree is its one implementation.
class EventPool {
 public:
  explicit EventPool(uint64_t session_id) : session_id_(session_id) {}
  virtual ~EventPool() = default;
  EventPool(const EventPool&) = delete;
  EventPool& operator=(const EventPool&) = delete;

  uint64_t GetSessionId() const { return session_id_; }

  virtual bool Push(const Event& event) = 0;
  virtual bool Pop(Event& event) = 0;
  virtual bool Done(const Event& event) = 0;
  virtual bool Redo(const Event& event) = 0;
  virtual void Clear() = 0;
  virtual bool IsEmpty() const = 0;
  virtual size_t GetSize() const = 0;
  virtual size_t GetServerEventCount() const = 0;
  virtual size_t GetLocalEventCount() const = 0;

 protected:
  uint64_t session_id_;
};

}  // namespace LKEvent
