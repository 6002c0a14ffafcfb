// Conversions between file events and filtered-item records.
#include "client/event-db-internal.h"
#include "client/event-db.h"
#include "client/event/file-event.h"
#include "lib/log.h"

using event_db_internal::kLog;

// Translates between file events, filtered-item records and the attribute fields of event rows.
// ToFilteredEvent flattens an event into a record, together with the filter kind passed in;
// ToEvent rebuilds a modify or remove event from a record, but does not carry the kind, the name
// or the inode back. Both hand over mode, owner, ACL and share settings as one FileAttributes
// value, which ReadSide and WriteSide copy through tables of member pointers. DBFileInfo has two
// such tables, for its local and its server fields, and FilteredEvent has one, so a single pair of
// templates serves them all.
FilteredEvent FileEventDB::ToFilteredEvent(const FileEvent& event, FilteredEvent::FilterType kind) {
  Logger::LogMsg(Logger::L_DEBUG, kLog, "ConvertToLocalFilteredEvent: event = %s\n", event.ToString().c_str_utf8());
  FilteredEvent record;
  record.is_server = event.IsServerEvent();
  record.filter_type = kind;
  // The pointer form of dynamic_cast gives null for any event that is not a FileRemoveEvent, so a
  // modify event yields true here and a remove event false.
  record.is_exist = dynamic_cast<const FileRemoveEvent*>(&event) == nullptr;
  record.sync_id = event.GetSyncId();
  record.max_sync_id = event.GetMaxSyncId();
  record.path = event.GetPath();
  record.name = BaseName(record.path);
  if (event.IsDirectory()) {
    record.file_type = FilteredEvent::FT_DIRECTORY;
  } else if (event.IsRegularFile()) {
    record.file_type = FilteredEvent::FT_REGULAR_FILE;
  } else if (event.IsSymbolicLink()) {
    record.file_type = FilteredEvent::FT_SYMBOLIC_LINK;
  } else {
    record.file_type = FilteredEvent::FT_UNKNOWN;
  }
  record.file_size = event.GetFileSize();
  record.file_hash = event.GetFileHash();
  record.m_time = event.GetFileMTime();
  record.mac_hash = event.GetEaHash();
  record.inode = 0;
  record.SetAttributes(event.GetAttributes());
  return record;
}

// The session is a parameter because the record does not hold one. Existence alone picks the event
// class: is_exist = true gives a FileModifyEvent, even for an item that was newly created.
EventHandle FileEventDB::ToEvent(const FilteredEvent& record, uint64_t session_id) {
  // Both branches are cast to the base class because the conditional operator needs one common
  // type, and two sibling class pointers have none.
  FileEvent* event = record.is_exist ? static_cast<FileEvent*>(new FileModifyEvent(record.path))
                                     : static_cast<FileEvent*>(new FileRemoveEvent(record.path));
  EventHandle handle(event);
  event->SetSession(session_id);
  event->SetSyncId(record.sync_id);
  event->SetMaxSyncId(record.max_sync_id);
  event->SetSource(record.is_server ? EventBase::SOURCE_SERVER : EventBase::SOURCE_LOCAL);
  // Size and checksum are passed on only for files and links; for a directory the record's values
  // are dropped. An unknown type sets nothing, so the event keeps the type it was constructed
  // with.
  switch (record.file_type) {
    case FilteredEvent::FT_DIRECTORY:
      event->SetFileType(SFT_DIRECTORY);
      break;
    case FilteredEvent::FT_REGULAR_FILE:
      event->SetFileType(SFT_REGULAR_FILE);
      event->SetFileSize(record.file_size);
      event->SetFileHash(record.file_hash);
      break;
    case FilteredEvent::FT_SYMBOLIC_LINK:
      event->SetFileType(SFT_SYMBOLIC_LINK);
      event->SetFileSize(record.file_size);
      event->SetFileHash(record.file_hash);
      break;
    default:
      break;
  }
  event->SetFileMTime(record.m_time);
  event->SetEaHash(record.mac_hash);
  event->SetAttributes(record.Attributes());
  return handle;
}

// ---- Attributes, one side at a time ------------------------------------

namespace {

// The fields of a record type that hold one side's attributes.
template <typename Record>
struct AttributeFields {
  // Member pointers name a field without naming an object, so one table can be applied to any
  // record of the type. The tables below are filled by position and must follow this order.
  uint32_t Record::*exec_bit;
  uint32_t Record::*unix_uid;
  uint32_t Record::*unix_gid;
  uint32_t Record::*unix_mode;
  ustring Record::*acl;
  ustring Record::*acl_hash;
  uint32_t Record::*share_priv_disabled;
  ustring Record::*share_priv_deny_list;
  ustring Record::*share_priv_ro_list;
  ustring Record::*share_priv_rw_list;
  ustring Record::*share_priv_hash;
};

// The compiler checks only the types here: swapping two neighbours of the same type, such as
// unixUid and unixGid, would still build and would exchange the two values on each read and write.
constexpr AttributeFields<DBFileInfo> kLocalFields{
    &DBFileInfo::execBit,           &DBFileInfo::unixUid,           &DBFileInfo::unixGid,
    &DBFileInfo::unixMode,          &DBFileInfo::aclAttribute,      &DBFileInfo::aclHash,
    &DBFileInfo::sharePrivDisabled, &DBFileInfo::sharePrivDenyList, &DBFileInfo::sharePrivRoList,
    &DBFileInfo::sharePrivRwList,   &DBFileInfo::sharePrivHash};

constexpr AttributeFields<DBFileInfo> kServerFields{
    &DBFileInfo::serverExecBit,           &DBFileInfo::serverUnixUid,           &DBFileInfo::serverUnixGid,
    &DBFileInfo::serverUnixMode,          &DBFileInfo::serverAclAttribute,      &DBFileInfo::serverAclHash,
    &DBFileInfo::serverSharePrivDisabled, &DBFileInfo::serverSharePrivDenyList, &DBFileInfo::serverSharePrivRoList,
    &DBFileInfo::serverSharePrivRwList,   &DBFileInfo::serverSharePrivHash};

// A filtered record has one set of attributes; whether they describe the server or the local side
// follows from its is_server flag.
constexpr AttributeFields<FilteredEvent> kFilteredFields{
    &FilteredEvent::exec_bit,           &FilteredEvent::unix_uid,           &FilteredEvent::unix_gid,
    &FilteredEvent::unix_mode,          &FilteredEvent::acl_attribute,      &FilteredEvent::acl_hash,
    &FilteredEvent::share_priv_disabled, &FilteredEvent::share_priv_deny_list, &FilteredEvent::share_priv_ro_list,
    &FilteredEvent::share_priv_rw_list, &FilteredEvent::share_priv_hash};

// The values go into FileAttributes by position, so a field added there needs its place in this
// list, in AttributeFields, in the three tables and in WriteSide.
template <typename Record>
FileAttributes ReadSide(const Record& record, const AttributeFields<Record>& f) {
  return FileAttributes{record.*f.exec_bit,
                        record.*f.unix_uid,
                        record.*f.unix_gid,
                        record.*f.unix_mode,
                        record.*f.acl,
                        record.*f.acl_hash,
                        record.*f.share_priv_disabled,
                        record.*f.share_priv_deny_list,
                        record.*f.share_priv_ro_list,
                        record.*f.share_priv_rw_list,
                        record.*f.share_priv_hash};
}

// Overwrites the whole side, with empty or zero values too; nothing is merged with what the record
// held. Fields outside the table, such as unixHash, stay as they are.
template <typename Record>
void WriteSide(Record& record, const AttributeFields<Record>& f, const FileAttributes& a) {
  record.*f.exec_bit = a.exec_bit;
  record.*f.unix_uid = a.unix_uid;
  record.*f.unix_gid = a.unix_gid;
  record.*f.unix_mode = a.unix_mode;
  record.*f.acl = a.acl;
  record.*f.acl_hash = a.acl_hash;
  record.*f.share_priv_disabled = a.share_priv_disabled;
  record.*f.share_priv_deny_list = a.share_priv_deny_list;
  record.*f.share_priv_ro_list = a.share_priv_ro_list;
  record.*f.share_priv_rw_list = a.share_priv_rw_list;
  record.*f.share_priv_hash = a.share_priv_hash;
}

}  // namespace

FileAttributes DBFileInfo::LocalAttributes() const { return ReadSide(*this, kLocalFields); }
// The two sides share no field, so setting one leaves what the other returns unchanged.
FileAttributes DBFileInfo::ServerAttributes() const { return ReadSide(*this, kServerFields); }
void DBFileInfo::SetLocalAttributes(const FileAttributes& a) { WriteSide(*this, kLocalFields, a); }
void DBFileInfo::SetServerAttributes(const FileAttributes& a) { WriteSide(*this, kServerFields, a); }

FileAttributes FilteredEvent::Attributes() const { return ReadSide(*this, kFilteredFields); }
void FilteredEvent::SetAttributes(const FileAttributes& a) { WriteSide(*this, kFilteredFields, a); }

// The keys repeat the member names, so the plain attribute keys hold the local side and those with
// the "server" prefix the server side. A reader of the object depends on these exact spellings.
PObject DBFileInfo::ToPObject() const {
  PObject p;
  p["isExist"] = isExist;
  p["syncID"] = syncID;
  p["maxSyncID"] = maxSyncID;
  // The enum is stored as a plain 32-bit number, so the numeric values of the file types are part
  // of what a reader sees.
  p["fileType"] = static_cast<int32_t>(fileType);
  p["fileSize"] = fileSize;
  p["fileCheckSum"] = fileCheckSum;
  p["macHash"] = macHash;
  p["fileModTime"] = fileModTime;
  p["execBit"] = execBit;
  p["unixUid"] = unixUid;
  p["unixGid"] = unixGid;
  p["unixMode"] = unixMode;
  p["unixHash"] = unixHash;
  p["aclAttribute"] = aclAttribute;
  p["aclHash"] = aclHash;
  p["sharePrivDisabled"] = sharePrivDisabled;
  p["sharePrivDenyList"] = sharePrivDenyList;
  p["sharePrivRoList"] = sharePrivRoList;
  p["sharePrivRwList"] = sharePrivRwList;
  p["sharePrivHash"] = sharePrivHash;
  p["inode"] = inode;
  p["path"] = path;
  p["signaturePath"] = signaturePath;
  p["serverExecBit"] = serverExecBit;
  p["serverUnixUid"] = serverUnixUid;
  p["serverUnixGid"] = serverUnixGid;
  p["serverUnixMode"] = serverUnixMode;
  p["serverAclAttribute"] = serverAclAttribute;
  p["serverAclHash"] = serverAclHash;
  p["serverSharePrivDisabled"] = serverSharePrivDisabled;
  p["serverSharePrivDenyList"] = serverSharePrivDenyList;
  p["serverSharePrivRoList"] = serverSharePrivRoList;
  p["serverSharePrivRwList"] = serverSharePrivRwList;
  p["serverSharePrivHash"] = serverSharePrivHash;
  return p;
}
