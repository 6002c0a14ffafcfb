// The walk of the three-way merge helper: the case choice for each name,
// the equality tests and the events of the fifteen cases.
#include "client/core/helpers/three-way-merge-helper.h"

#include "lib/flag-aborter.h"
#include "client/event-db.h"
#include "client/event/file-event.h"
#include "client/file-event-generator.h"
#include "lib/client-control/comparator.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

constexpr const char* kComponent = "syncer_debug";

void LogEntry(const char* label, const ThreeWayMergeHelper::FileInfo& info) {
  LK_LOG(Logger::L_DEBUG, kComponent, label, info.ToString().c_str_utf8());
}

}  // namespace

// --- equality -----------------------------------------------------------------

bool ThreeWayMergeHelper::IsLocalEqualToDB(const FileInfo& local, const FileInfo& db) const {
  LogEntry("Local FileInfo: %s", local);
  LogEntry("DB FileInfo: %s", db);
  if (local.m_name != db.m_name) return false;
  Comparator::Attribute local_set;
  local_set.SetFileType(local.m_file_type);
  local_set.SetMtime(local.m_local_attr.mtime);
  local_set.SetSize(local.m_file_size);
  Comparator::Attribute db_set;
  db_set.SetFileType(db.m_file_type);
  db_set.SetMtime(db.m_local_attr.mtime);
  db_set.SetSize(db.m_file_size);
  Comparator comparator;
  comparator.SetPolicy(Comparator::IS_LOCAL_EQUAL_TO_DB, context_.entry.attribute_check_strength);
  comparator.SetAttribute(local_set, db_set);
  if (local.m_file_type != db.m_file_type) return false;
  if (local.IsDirectory()) return true;
  return comparator.CompareResult() == Comparator::RESULT_OK;
}

bool ThreeWayMergeHelper::IsServerEqualToDB(const FileInfo& server, const FileInfo& db) const {
  LogEntry("Server FileInfo: %s", server);
  LogEntry("DB FileInfo: %s", db);
  if (server.m_name != db.m_name) return false;
  return db.m_sync_id >= server.m_sync_id;
}

bool ThreeWayMergeHelper::IsLocalEqualToServer(const FileInfo& local, const FileInfo& server) const {
  LogEntry("Local FileInfo: %s", local);
  LogEntry("Server FileInfo: %s", server);
  if (local.m_name != server.m_name) return false;
  Comparator::Attribute local_set;
  local_set.SetFileType(local.m_file_type);
  local_set.SetSize(local.m_file_size);
  Comparator::Attribute server_set;
  server_set.SetFileType(server.m_file_type);
  server_set.SetSize(server.m_file_size);
  Comparator comparator;
  comparator.SetAttribute(local_set, server_set);
  comparator.SetPolicy(Comparator::IS_LOCAL_EQUAL_TO_SERVER, context_.entry.attribute_check_strength);
  if (comparator.CompareResult() != Comparator::RESULT_OK) return false;
  if (!local.IsRegularFile() && !local.IsSymbolicLink()) return true;
  if (!comparator.IsCompareFileHash()) return true;

  // Equal type and size under the strict setting: the content decides.
  const ustring full_path = context_.entry.local_path + GetScanPath(local.m_name);
  ustring hash;
  if (FileHelper::CalculateMd4FromFile(full_path, hash, context_.abort_flag) != 0) {
    LK_LOG(Logger::L_WARNING, kComponent, "Failed to calculate checksum for '%s'", full_path.c_str_utf8());
    return false;
  }
  local_set.SetFileHash(hash.str());
  // Set even when empty: a hash the server does not give never matches.
  server_set.SetFileHash(server.m_file_hash.str());
  comparator.SetAttribute(local_set, server_set);
  return comparator.CompareResult() == Comparator::RESULT_OK;
}

// --- case choice --------------------------------------------------------------

bool ThreeWayMergeHelper::FindSyncCase(Iterator& local, Iterator& db, Iterator& server, bool merge,
                                       bool local_at_end, bool db_at_end, bool server_at_end) {
  if (local_at_end && db_at_end && server_at_end) return false;
  if (local_at_end) {
    CompareDbAndServer(db, server, merge, db_at_end, server_at_end);
  } else if (db_at_end) {
    CompareLocalAndServer(local, server, local_at_end, server_at_end);
  } else if (server_at_end) {
    CompareLocalAndDb(local, db, local_at_end, db_at_end);
  } else {
    CompareLocalAndDbAndServer(local, db, server, merge);
  }
  return true;
}

int ThreeWayMergeHelper::WalkListings(const FileInfoList& local, const FileInfoList& db,
                                      const FileInfoList& server, bool merge) {
  Iterator l = local.begin();
  Iterator d = db.begin();
  Iterator s = server.begin();
  FlagAborter aborter(context_.abort_flag);
  for (;;) {
    if (aborter.ShouldAbort()) return ERR_INT;
    if (!FindSyncCase(l, d, s, merge, l == local.end(), d == db.end(), s == server.end())) return 0;
  }
}

void ThreeWayMergeHelper::CompareLocalAndDbAndServer(Iterator& local, Iterator& db, Iterator& server,
                                                     bool merge) {
  if (local->m_name > db->m_name) {
    CompareDbAndServer(db, server, merge, false, false);
    return;
  }
  if (db->m_name > local->m_name) {
    CompareLocalAndServer(local, server, false, false);
    return;
  }
  const ustring& name = local->m_name;
  if (server->m_name < name) {
    HandleServerCreate(server);
  } else if (server->m_name > name) {
    if (IsLocalEqualToDB(*local, *db)) {
      HandleServerRemoved(local, db);
    } else {
      HandleServerRemovedAndLocalModified(local, db);
    }
  } else if (IsLocalEqualToDB(*local, *db) && IsServerEqualToDB(*server, *db)) {
    HandleNoChange(local, db, server);
  } else if (IsServerEqualToDB(*server, *db)) {
    HandleLocalModified(local, db, server);
  } else if (IsLocalEqualToDB(*local, *db)) {
    HandleServerModified(local, db, server);
  } else {
    HandleBothModified(local, db, server);
  }
}

void ThreeWayMergeHelper::CompareDbAndServer(Iterator& db, Iterator& server, bool merge, bool db_at_end,
                                             bool server_at_end) {
  if (db_at_end) {
    HandleServerCreate(server);
  } else if (server_at_end) {
    HandleBothRemoved(db);
  } else if (server->m_name < db->m_name) {
    HandleServerCreate(server);
  } else if (server->m_name > db->m_name) {
    HandleBothRemoved(db);
  } else if (IsServerEqualToDB(*server, *db)) {
    HandleLocalRemoved(db, server, merge);
  } else {
    HandleLocalRemovedAndServerModified(db, server);
  }
}

void ThreeWayMergeHelper::CompareLocalAndServer(Iterator& local, Iterator& server, bool local_at_end,
                                                bool server_at_end) {
  if (local_at_end) {
    HandleServerCreate(server);
  } else if (server_at_end) {
    HandleLocalCreate(local);
  } else if (server->m_name < local->m_name) {
    HandleServerCreate(server);
  } else if (local->m_name < server->m_name) {
    HandleLocalCreate(local);
  } else if (IsLocalEqualToServer(*local, *server)) {
    HandleLocalEqualToServerCreate(local, server);
  } else {
    HandleBothCreate(local, server);
  }
}

void ThreeWayMergeHelper::CompareLocalAndDb(Iterator& local, Iterator& db, bool local_at_end, bool db_at_end) {
  if (local_at_end) {
    HandleBothRemoved(db);
  } else if (db_at_end) {
    HandleLocalCreate(local);
  } else if (local->m_name > db->m_name) {
    HandleBothRemoved(db);
  } else if (local->m_name < db->m_name) {
    HandleLocalCreate(local);
  } else if (IsLocalEqualToDB(*local, *db)) {
    HandleServerRemoved(local, db);
  } else {
    HandleServerRemovedAndLocalModified(local, db);
  }
}

// --- cases --------------------------------------------------------------------

void ThreeWayMergeHelper::LogCase(const char* label) const {
  LK_LOG(Logger::L_DEBUG, kComponent, "Syncer (%d): ThreeWayMergeHelper in HandleCase %s", context_.id, label);
}

void ThreeWayMergeHelper::Queue(const ustring& path, bool local, bool db, bool server) {
  DirInfo dir;
  dir.m_path = path;
  dir.m_scan_local = local;
  dir.m_scan_db = db;
  dir.m_scan_server = server;
  context_.scan_queue.push_back(std::move(dir));
}

void ThreeWayMergeHelper::PushServerDownloadEvent(const FileInfo& server) {
  FileAddEvent event(GetScanPath(server.m_name));
  event.SetSource(EventBase::SOURCE_SERVER);
  event.SetFileType(server.m_file_type);
  event.SetSyncId(server.m_sync_id);
  event.SetMaxSyncId(server.m_max_sync_id);
  event.SetFileSize(server.m_file_size);
  event.SetFileHash(server.m_file_hash);
  const FileInfo::Attribute& attr = server.m_server_attr;
  event.SetFileMTime(attr.mtime);
  event.SetEaHash(attr.mac_attr_hash);
  event.SetAttributes(attr.Permissions());
  event.SetForce(true);
  (void)PushEvent(context_.entry, event);
}

void ThreeWayMergeHelper::HandleNoChange(Iterator& local, Iterator& db, Iterator& server) {
  LogCase("1. [No change]");
  if (server->IsDirectory()) Queue(GetScanPath(server->m_name), true, true, true);
  ++local, ++db, ++server;
}

void ThreeWayMergeHelper::HandleLocalModified(Iterator& local, Iterator& db, Iterator& server) {
  LogCase("2, 4. [Local modified]");
  const ustring path = GetScanPath(local->m_name);
  (void)PushUploadEvent(context_.entry, path, local->m_file_type);
  if (local->IsDirectory() || db->IsDirectory() || server->IsDirectory()) {
    Queue(path, local->IsDirectory(), db->IsDirectory(), server->IsDirectory());
  }
  ++local, ++db, ++server;
}

void ThreeWayMergeHelper::HandleServerModified(Iterator& local, Iterator& db, Iterator& server) {
  LogCase("3. [Server modified]");
  const ustring path = GetScanPath(server->m_name);
  PushServerDownloadEvent(*server);
  if (local->IsDirectory() || db->IsDirectory() || server->IsDirectory()) {
    Queue(path, local->IsDirectory(), db->IsDirectory(), server->IsDirectory());
  }
  ++local, ++db, ++server;
}

void ThreeWayMergeHelper::HandleBothModified(Iterator& local, Iterator& db, Iterator& server) {
  LogCase("5. [Both modified]");
  const ustring path = GetScanPath(local->m_name);
  PushServerDownloadEvent(*server);
  (void)PushUploadEvent(context_.entry, path, local->m_file_type);
  if (local->IsDirectory() || db->IsDirectory() || server->IsDirectory()) {
    Queue(path, local->IsDirectory(), db->IsDirectory(), server->IsDirectory());
  }
  ++local, ++db, ++server;
}

void ThreeWayMergeHelper::HandleServerRemoved(Iterator& local, Iterator& db) {
  LogCase("6. [Server removed]");
  (void)PushServerRemoveEvent(context_.entry, GetScanPath(local->m_name), local->m_file_type, db->m_sync_id,
                              db->m_max_sync_id);
  ++local, ++db;
}

void ThreeWayMergeHelper::HandleServerRemovedAndLocalModified(Iterator& local, Iterator& db) {
  LogCase("7. [Server removed, Local modified]");
  const ustring path = GetScanPath(local->m_name);
  FileEventDB* event_db = context_.entry.event_db.get();
  if (event_db == nullptr || event_db->rmLocalEventInfo(path) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Syncer (%d):  Remove '%s' from event_db failed.", context_.id,
           path.c_str_utf8());
  }
  (void)PushUploadEvent(context_.entry, path, local->m_file_type);
  if (local->IsDirectory() || db->IsDirectory()) Queue(path, local->IsDirectory(), db->IsDirectory(), false);
  ++local, ++db;
}

void ThreeWayMergeHelper::HandleLocalRemoved(Iterator& db, Iterator& server, bool merge) {
  LK_LOG(Logger::L_DEBUG, kComponent, "Syncer (%d): ThreeWayMergeHelper in HandleCase 8. [Local removed] (merge: %d)",
         context_.id, merge ? 1 : 0);
  const ustring path = GetScanPath(db->m_name);
  if (merge) {
    PushServerDownloadEvent(*server);
    if (db->IsDirectory() || server->IsDirectory()) Queue(path, false, db->IsDirectory(), server->IsDirectory());
  } else {
    (void)PushLocalRemoveEvent(context_.entry, path, server->m_file_type);
  }
  ++db, ++server;
}

void ThreeWayMergeHelper::HandleLocalRemovedAndServerModified(Iterator& db, Iterator& server) {
  LogCase("9. [Local removed, Server modified]");
  PushServerDownloadEvent(*server);
  if (db->IsDirectory() || server->IsDirectory()) {
    Queue(GetScanPath(server->m_name), false, db->IsDirectory(), server->IsDirectory());
  }
  ++db, ++server;
}

void ThreeWayMergeHelper::HandleBothRemoved(Iterator& db) {
  LogCase("10. [Both removed]");
  const ustring path = GetScanPath(db->m_name);
  FileEventDB* event_db = context_.entry.event_db.get();
  if (event_db == nullptr || event_db->rmLocalEventInfo(path) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "remove %s from event_db failed.", path.c_str_utf8());
  }
  ++db;
}

void ThreeWayMergeHelper::HandleBothCreate(Iterator& local, Iterator& server) {
  LogCase("11, 12. [Both Create]");
  const ustring path = GetScanPath(local->m_name);
  PushServerDownloadEvent(*server);
  (void)PushUploadEvent(context_.entry, path, local->m_file_type);
  if (local->IsDirectory() || server->IsDirectory()) Queue(path, local->IsDirectory(), false, server->IsDirectory());
  ++local, ++server;
}

void ThreeWayMergeHelper::HandleLocalCreate(Iterator& local) {
  LogCase("13. [Local created]");
  const ustring path = GetScanPath(local->m_name);
  (void)PushUploadEvent(context_.entry, path, local->m_file_type);
  if (local->IsDirectory()) Queue(path, true, false, false);
  ++local;
}

void ThreeWayMergeHelper::HandleServerCreate(Iterator& server) {
  LogCase("14. [Server created]");
  PushServerDownloadEvent(*server);
  if (server->IsDirectory()) Queue(GetScanPath(server->m_name), false, false, true);
  ++server;
}

void ThreeWayMergeHelper::HandleLocalEqualToServerCreate(Iterator& local, Iterator& server) {
  LogCase("15. [Server Create And Both Iterators Move On]");
  PushServerDownloadEvent(*server);
  if (local->IsDirectory() || server->IsDirectory()) {
    Queue(GetScanPath(local->m_name), local->IsDirectory(), false, server->IsDirectory());
  }
  ++local, ++server;
}
