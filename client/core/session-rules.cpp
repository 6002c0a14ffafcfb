/*
 * Turns the commands' requests and settings into plain decisions, keeping no state between calls.
 * A "pause" or "resume" request is first read into one AbortFilter, which the matching selector
 * then tests against one registry entry at a time. The conflict rule edits the entry it is given,
 * while the event check works on the text alone and the volume check asks the platform.
 */
#include "client/core/session-rules.h"

#include <string>

#include "lib/log.h"
#include "lib/platform/volume.h"

namespace {

constexpr const char* kLog = "client_debug";

// The member pointer lets one loop fill either id set. A value that is no array adds nothing:
// "session_id_list" holding the text "5" does not select task 5.
void AddIds(const PObject& request, const char* key, void (AbortFilter::*add)(uint64_t), AbortFilter& ids) {
  if (!request.hasMember(key)) return;
  const PObject& list = request[key];
  if (!list.isArray()) return;
  for (const PObject& id : list.asArray()) {
    if (id.isInteger()) (ids.*add)(id.asUInt64());
  }
}

}  // namespace

PermissionMode GetPermissionMode(const ustring& text) {
  if (text == "sync-all") return PERM_SYNC_ALL;
  if (text == "domain-only") return PERM_SYNC_DOMAIN_ONLY;
  return PERM_SYNC_EXEC_BIT_ONLY;
}

AbortFilter ReadSessionSelection(const PObject& request) {
  AbortFilter ids;
  // The single ids must go in before the lists, since setting replaces a set and adding extends
  // it. Session 5 with the list 6, 7 gives {5, 6, 7}; in the other order 6 and 7 would be lost.
  if (request.hasMember("session_id")) ids.SetSession(request["session_id"].asUInt64());
  if (request.hasMember("connection_id")) ids.SetConnection(request["connection_id"].asUInt64());
  AddIds(request, "session_id_list", &AbortFilter::AddSession, ids);
  AddIds(request, "connection_id_list", &AbortFilter::AddConnection, ids);
  return ids;
}

SessionSelection SelectForPause(const Registry::Entry& entry, const AbortFilter& ids) {
  if (entry.pause) return SessionSelection::kNone;
  if (ids.GetSessions().count(entry.sess_id) != 0) return SessionSelection::kBySession;
  if (ids.GetConnections().count(entry.conn_id) != 0) return SessionSelection::kByConnection;
  return SessionSelection::kNone;
}

// The order of the two tests changes the reason returned, not whether the task is picked. Task 5
// on connection 1, with both named, gives kByConnection here and kBySession in SelectForPause.
SessionSelection SelectForResume(const Registry::Entry& entry, const AbortFilter& ids) {
  if (!entry.pause) return SessionSelection::kNone;
  if (ids.GetConnections().count(entry.conn_id) != 0) return SessionSelection::kByConnection;
  if (ids.GetSessions().count(entry.sess_id) != 0) return SessionSelection::kBySession;
  return SessionSelection::kNone;
}

void ForceConflictPolicy(Registry::Entry& entry, int64_t build_number) {
  const unsigned long long id = static_cast<unsigned long long>(entry.sess_id);
  if (entry.sync_direction == ONE_WAY_UPLOAD) {
    LK_LOG(Logger::L_INFO, kLog, "Session %llu is ONE_WAY_UPLOAD, force update conflict_policy to overwrite_server\n",
           id);
    entry.conflict_policy = "overwrite_server";
  }
  if (entry.sync_direction == ONE_WAY_DOWNLOAD) {
    LK_LOG(Logger::L_INFO, kLog,
           "Session %llu is ONE_WAY_DOWNLOAD, force update conflict_policy to overwrite_client\n", id);
    entry.conflict_policy = "overwrite_client";
  }
  // Must stay last to win over the direction: an upload task at build 3500 first gets
  // "overwrite_server", then "overwrite_client". From 4000 on, rename_conflict keeps the value it
  // came with.
  if (build_number < 4000) {
    LK_LOG(Logger::L_INFO, kLog,
           "Session %llu connection build number is %ld, force update conflict_policy to overwrite_client, "
           "rename_conflict = true\n",
           id, static_cast<long>(build_number));
    entry.conflict_policy = "overwrite_client";
    entry.rename_conflict = true;
  }
}

ustring CheckInjectedEvent(const ustring& type, const ustring& path, SupportedFileType file_type) {
  const bool local = type == "upload" || type == "remove";
  if (!local && type != "rescan") return ustring();
  const std::string text(path.c_str_utf8(), path.length());
  if (text.empty() || text[0] != '/') return "Invalid path.";
  size_t start = 1;
  // Compares whole components, so "/a..b/c." passes while "/dir/.." fails on its second part. With
  // <=, the empty part after a final slash is visited too and accepted; "/" is one such part. The
  // step past the end then stops the loop.
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    if (part == "." || part == "..") return "Invalid path.";
    start = end + 1;
  }
  if (local && file_type == SFT_UNKNOWN) return "Invalid file type.";
  return ustring();
}

bool IsMSDOSVolume(const ustring& path) {
  std::string type;
  if (platform::FileSystemTypeOf(std::string(path.c_str_utf8(), path.length()), &type) != 0) return false;
  return type == "vfat" || type == "exfat";
}
