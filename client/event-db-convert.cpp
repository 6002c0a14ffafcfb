// Conversions between file events and filtered-item records.
#include "client/event-db-internal.h"
#include "client/event-db.h"
#include "client/event/file-event.h"
#include "lib/log.h"

using event_db_internal::kLog;

FilteredEvent FileEventDB::ToFilteredEvent(const FileEvent& event, FilteredEvent::FilterType kind) {
  Logger::LogMsg(Logger::L_DEBUG, kLog, "ConvertToLocalFilteredEvent: event = %s\n", event.ToString().c_str_utf8());
  FilteredEvent record;
  record.is_server = event.IsServerEvent();
  record.filter_type = kind;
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

EventHandle FileEventDB::ToEvent(const FilteredEvent& record, uint64_t session_id) {
  FileEvent* event = record.is_exist ? static_cast<FileEvent*>(new FileModifyEvent(record.path))
                                     : static_cast<FileEvent*>(new FileRemoveEvent(record.path));
  EventHandle handle(event);
  event->SetSession(session_id);
  event->SetSyncId(record.sync_id);
  event->SetMaxSyncId(record.max_sync_id);
  event->SetSource(record.is_server ? EventBase::SOURCE_SERVER : EventBase::SOURCE_LOCAL);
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

// The row's fields of one side's attributes.
struct AttributeFields {
  uint32_t DBFileInfo::*exec_bit;
  uint32_t DBFileInfo::*unix_uid;
  uint32_t DBFileInfo::*unix_gid;
  uint32_t DBFileInfo::*unix_mode;
  ustring DBFileInfo::*acl;
  ustring DBFileInfo::*acl_hash;
  uint32_t DBFileInfo::*share_priv_disabled;
  ustring DBFileInfo::*share_priv_deny_list;
  ustring DBFileInfo::*share_priv_ro_list;
  ustring DBFileInfo::*share_priv_rw_list;
  ustring DBFileInfo::*share_priv_hash;
};

constexpr AttributeFields kLocalFields{
    &DBFileInfo::execBit,           &DBFileInfo::unixUid,           &DBFileInfo::unixGid,
    &DBFileInfo::unixMode,          &DBFileInfo::aclAttribute,      &DBFileInfo::aclHash,
    &DBFileInfo::sharePrivDisabled, &DBFileInfo::sharePrivDenyList, &DBFileInfo::sharePrivRoList,
    &DBFileInfo::sharePrivRwList,   &DBFileInfo::sharePrivHash};

constexpr AttributeFields kServerFields{
    &DBFileInfo::serverExecBit,           &DBFileInfo::serverUnixUid,           &DBFileInfo::serverUnixGid,
    &DBFileInfo::serverUnixMode,          &DBFileInfo::serverAclAttribute,      &DBFileInfo::serverAclHash,
    &DBFileInfo::serverSharePrivDisabled, &DBFileInfo::serverSharePrivDenyList, &DBFileInfo::serverSharePrivRoList,
    &DBFileInfo::serverSharePrivRwList,   &DBFileInfo::serverSharePrivHash};

FileAttributes ReadSide(const DBFileInfo& row, const AttributeFields& f) {
  return FileAttributes{row.*f.exec_bit,
                        row.*f.unix_uid,
                        row.*f.unix_gid,
                        row.*f.unix_mode,
                        row.*f.acl,
                        row.*f.acl_hash,
                        row.*f.share_priv_disabled,
                        row.*f.share_priv_deny_list,
                        row.*f.share_priv_ro_list,
                        row.*f.share_priv_rw_list,
                        row.*f.share_priv_hash};
}

void WriteSide(DBFileInfo& row, const AttributeFields& f, const FileAttributes& a) {
  row.*f.exec_bit = a.exec_bit;
  row.*f.unix_uid = a.unix_uid;
  row.*f.unix_gid = a.unix_gid;
  row.*f.unix_mode = a.unix_mode;
  row.*f.acl = a.acl;
  row.*f.acl_hash = a.acl_hash;
  row.*f.share_priv_disabled = a.share_priv_disabled;
  row.*f.share_priv_deny_list = a.share_priv_deny_list;
  row.*f.share_priv_ro_list = a.share_priv_ro_list;
  row.*f.share_priv_rw_list = a.share_priv_rw_list;
  row.*f.share_priv_hash = a.share_priv_hash;
}

}  // namespace

FileAttributes DBFileInfo::LocalAttributes() const { return ReadSide(*this, kLocalFields); }
FileAttributes DBFileInfo::ServerAttributes() const { return ReadSide(*this, kServerFields); }
void DBFileInfo::SetLocalAttributes(const FileAttributes& a) { WriteSide(*this, kLocalFields, a); }
void DBFileInfo::SetServerAttributes(const FileAttributes& a) { WriteSide(*this, kServerFields, a); }

FileAttributes FilteredEvent::Attributes() const {
  return FileAttributes{exec_bit,           unix_uid,           unix_gid,           unix_mode,
                        acl_attribute,      acl_hash,           share_priv_disabled, share_priv_deny_list,
                        share_priv_ro_list, share_priv_rw_list, share_priv_hash};
}

void FilteredEvent::SetAttributes(const FileAttributes& a) {
  exec_bit = a.exec_bit;
  unix_uid = a.unix_uid;
  unix_gid = a.unix_gid;
  unix_mode = a.unix_mode;
  acl_attribute = a.acl;
  acl_hash = a.acl_hash;
  share_priv_disabled = a.share_priv_disabled;
  share_priv_deny_list = a.share_priv_deny_list;
  share_priv_ro_list = a.share_priv_ro_list;
  share_priv_rw_list = a.share_priv_rw_list;
  share_priv_hash = a.share_priv_hash;
}

PObject DBFileInfo::ToPObject() const {
  PObject p;
  p["isExist"] = isExist;
  p["syncID"] = syncID;
  p["maxSyncID"] = maxSyncID;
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
