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
  record.exec_bit = event.GetExecutionBit();
  record.mac_hash = event.GetEaHash();
  record.inode = 0;
  const FileEvent::UnixMode mode = event.GetUnixMode();
  record.unix_uid = mode.GetUid();
  record.unix_gid = mode.GetGid();
  record.unix_mode = mode.GetMode();
  const FileEvent::QuilAcl acl = event.GetQuilAcl();
  record.acl_attribute = acl.GetAcl();
  record.acl_hash = acl.GetHash();
  const FileEvent::SharePrivilege privilege = event.GetSharePrivilege();
  record.share_priv_disabled = privilege.IsDisabled() ? 1 : 0;
  record.share_priv_deny_list = privilege.GetDenyList();
  record.share_priv_ro_list = privilege.GetRoList();
  record.share_priv_rw_list = privilege.GetRwList();
  record.share_priv_hash = privilege.GetHash();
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
  event->SetExecutionBit(record.exec_bit);
  FileEvent::UnixMode mode;
  mode.SetUid(record.unix_uid);
  mode.SetGid(record.unix_gid);
  mode.SetMode(record.unix_mode);
  event->SetUnixMode(mode);
  FileEvent::QuilAcl acl;
  acl.SetAcl(record.acl_attribute, record.acl_hash);
  event->SetQuilAcl(acl);
  FileEvent::SharePrivilege privilege;
  privilege.SetDisabled(record.share_priv_disabled != 0);
  privilege.SetDenyList(record.share_priv_deny_list);
  privilege.SetRoList(record.share_priv_ro_list);
  privilege.SetRwList(record.share_priv_rw_list);
  privilege.SetHash(record.share_priv_hash);
  event->SetSharePrivilege(privilege);
  return handle;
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
