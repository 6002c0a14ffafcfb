/*
 * Holds the state of one changed path and converts it to and from FileAttributes and log text.
 * Every concrete event is built in two steps: the FileEvent constructor resets all common fields,
 * then the subclass constructor fills in its path and anything else that differs. The log text is
 * put together in FileEventText, which the rename event extends with its target.
 */
#include "client/event/file-event.h"

#include <string>

namespace {

void AppendNumber(ustring& text, const char* label, uint64_t value) {
  text += label;
  text += std::to_string(value);
}

// The value goes in without quoting or escaping, so the resulting text is for reading and cannot
// be parsed back reliably.
void AppendText(ustring& text, const char* label, const ustring& value) {
  text += label;
  text += value;
}

}  // namespace

// Clear runs before the body of any subclass constructor, so values set there, such as the path,
// survive.
FileEvent::FileEvent(int type) : EventBase(type, EventSystem::EventTrait<FileEvent>::type_id) { FileEvent::Clear(); }

// Subclasses override this; without that, a copy would be cut down to a FileEvent and a rename
// would lose its target.
EventBase* FileEvent::Clone() const { return new FileEvent(*this); }

void FileEvent::Clear() {
  file_type_ = SFT_UNKNOWN;
  path_.clear();
  sync_id_ = 0;
  max_sync_id_ = 0;
  file_size_ = 0;
  file_time_ = 0;
  file_hash_.clear();
  ea_hash_.clear();
  ea_size_ = 0;
  execution_bit_ = 0;
  unix_mode_.Clear();
  quil_acl_.Clear();
  share_privilege_.Clear();
  // Replaces the whole flag word, so force, snapshot, watcher and rescan bits are dropped along
  // with the rest.
  mode_ = F_MERGEABLE;
  error_count_ = 0;
  // Resets the session; the event keeps its id, source and priority, so it remains the same
  // logical event.
  EventBase::Clear();
}

FileAttributes FileEvent::GetAttributes() const {
  FileAttributes a;
  a.exec_bit = execution_bit_;
  a.unix_uid = unix_mode_.GetUid();
  a.unix_gid = unix_mode_.GetGid();
  a.unix_mode = unix_mode_.GetMode();
  a.acl = quil_acl_.GetAcl();
  a.acl_hash = quil_acl_.GetHash();
  // Stored as a bool, so the number is not kept: a value of 5 given to SetAttributes reads back
  // here as 1.
  a.share_priv_disabled = share_privilege_.IsDisabled() ? 1 : 0;
  a.share_priv_deny_list = share_privilege_.GetDenyList();
  a.share_priv_ro_list = share_privilege_.GetRoList();
  a.share_priv_rw_list = share_privilege_.GetRwList();
  a.share_priv_hash = share_privilege_.GetHash();
  return a;
}

void FileEvent::SetAttributes(const FileAttributes& a) {
  execution_bit_ = a.exec_bit;
  unix_mode_.SetUid(a.unix_uid);
  unix_mode_.SetGid(a.unix_gid);
  unix_mode_.SetMode(a.unix_mode);
  // The hash is stored as given and not computed from the text, so the caller must pass a matching
  // pair.
  quil_acl_.SetAcl(a.acl, a.acl_hash);
  share_privilege_.SetDisabled(a.share_priv_disabled != 0);
  share_privilege_.SetDenyList(a.share_priv_deny_list);
  share_privilege_.SetRoList(a.share_priv_ro_list);
  share_privilege_.SetRwList(a.share_priv_rw_list);
  share_privilege_.SetHash(a.share_priv_hash);
}

ustring FileEvent::FileEventText() const {
  ustring text = EventBase::ToString();
  text += "{source: ";
  // Only the server source is tested, so an event of SOURCE_UNKNOWN is also printed as "local".
  text += IsServerEvent() ? "server" : "local";
  text += ", type: ";
  text += SupportedFileTypeName(file_type_);
  text += ", path: '";
  text += path_;
  text += "'";
  AppendNumber(text, ", sync_id: ", sync_id_);
  AppendNumber(text, ", max_id: ", max_sync_id_);
  AppendNumber(text, ", file_size: ", file_size_);
  AppendText(text, ", file_hash: ", file_hash_);
  AppendNumber(text, ", ea_size: ", ea_size_);
  AppendText(text, ", ea_hash: ", ea_hash_);
  AppendNumber(text, ", exec_bit: ", execution_bit_);
  AppendNumber(text, ", uid: ", unix_mode_.GetUid());
  AppendNumber(text, ", gid: ", unix_mode_.GetGid());
  // These are the permission bits, not the flag word, and they print in decimal: octal 0644
  // appears as 420.
  AppendNumber(text, ", mode: ", unix_mode_.GetMode());
  AppendText(text, ", acl: ", quil_acl_.GetAcl());
  AppendText(text, ", acl_hash: ", quil_acl_.GetHash());
  AppendNumber(text, ", share_priv_disabled = ", share_privilege_.IsDisabled() ? 1 : 0);
  AppendText(text, ", share_priv_deny_list = ", share_privilege_.GetDenyList());
  AppendText(text, ", share_priv_ro_list = ", share_privilege_.GetRoList());
  AppendText(text, ", share_priv_rw_list = ", share_privilege_.GetRwList());
  AppendText(text, ", share_priv_hash = ", share_privilege_.GetHash());
  // Three bits of the flag word are shown one by one. With F_MERGEABLE and F_FORCE set the word is
  // 16384 + 2048 = 18432, which prints is_force 1, is_snapshot 0 and is_mergeable 1.
  AppendNumber(text, ", is_force: ", IsForce() ? 1 : 0);
  AppendNumber(text, ", is_snapshot: ", IsSnapShot() ? 1 : 0);
  AppendNumber(text, ", is_mergeable: ", IsMergeable() ? 1 : 0);
  text += "}";
  return text;
}

ustring FileEvent::ToString() const { return FileEventText(); }

FileAddEvent::FileAddEvent(const ustring& path) : FileEvent(EventSystem::EventTrait<FileAddEvent>::type_id) {
  SetPath(path);
}

FileModifyEvent::FileModifyEvent(const ustring& path)
    : FileEvent(EventSystem::EventTrait<FileModifyEvent>::type_id) {
  SetPath(path);
}

FileRemoveEvent::FileRemoveEvent(const ustring& path)
    : FileEvent(EventSystem::EventTrait<FileRemoveEvent>::type_id) {
  SetPath(path);
}

FileRenameEvent::FileRenameEvent(const ustring& from, const ustring& to)
    : FileEvent(EventSystem::EventTrait<FileRenameEvent>::type_id), to_path_(to) {
  SetPath(from);
}

ustring FileRenameEvent::ToString() const {
  // The common text already ends with its closing brace, so the target follows after it.
  ustring text = FileEventText();
  text += ", to_path: ";
  text += to_path_;
  return text;
}

ExpandDeleteEvent::ExpandDeleteEvent(const ustring& path)
    : FileEvent(EventSystem::EventTrait<ExpandDeleteEvent>::type_id) {
  SetPath(path);
  // Must come after the base constructor, whose Clear sets the type to SFT_UNKNOWN.
  SetFileType(SFT_DIRECTORY);
}
