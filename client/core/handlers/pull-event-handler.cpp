/*
 * Pulls one page of server changes for a sync task and turns it into file events. Control runs in
 * one line from Handle: settle the start id, request the page, refresh the user and folder
 * settings from the reply, then decide record by record what to push. The steps share no fields;
 * they pass the start id along in the pull event's own "next_sync_id", so their order matters. The
 * chain continues by queueing a further pull event rather than by looping here.
 */
#include "client/core/handlers/pull-event-handler.h"

#include <memory>
#include <string_view>

#include "client/core/event-context.h"
#include "client/core/event-manager.h"
#include "client/core/helpers/pobject-helper.h"
#include "client/core/long-poll-manager.h"
#include "client/core/protocol-client.h"
#include "client/event-db.h"
#include "client/event-generator.h"
#include "client/event/file-event.h"
#include "client/event/user-event.h"
#include "lib/file/file.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/proto-client.h"

namespace {

constexpr const char* kLog = "worker_debug";
constexpr int kPullTimeoutSeconds = 90;

// The cast gives printf-style "%llu" exactly the type it expects; uint64_t is plain unsigned long
// on some platforms.
unsigned long long Id(uint64_t id) { return static_cast<unsigned long long>(id); }

// The pull event's own content (a copy).
PObject PullContent(EventHandler& handler) {
  const EventHandle event = handler.GetContext().GetEvent();
  const auto* pull = dynamic_cast<const UserEvent*>(event.Get());
  return pull != nullptr ? pull->GetContent() : PObject();
}

// Gives the id really pulled from only after PrepareNextSyncId has run; before that the event may
// still carry a lower id than the stored one.
uint64_t NextSyncIdOf(EventHandler& handler) { return PullContent(handler)["next_sync_id"].asUInt64(); }

// Expects `path` to start with "/", as IsCleanServerPath ensures: "/data/t" and "/a.txt" give
// "/data/t/a.txt". The root is handled apart so that the result gets no trailing slash.
ustring FullPathOf(const ustring& local_path, const ustring& path) {
  return path == "/" ? local_path : ustring(local_path.str() + path.str());
}

}  // namespace

// Walks the path one component at a time without copying it. "/a/b" yields "a", then "b", and
// passes; "/a/" yields "a", then an empty name at the end, and fails, as "//etc" does on its first
// name. Only whole components are compared, so a name like "..a" is accepted.
bool PullEventHandler::IsCleanServerPath(const ustring& path) {
  const std::string& text = path.str();
  if (text == "/") return true;
  if (text.empty() || text.front() != '/') return false;
  // Neither character would be caught by the split on "/" below: a C-string reader ends the path
  // at a NUL, and Windows takes a backslash as a separator, so "/a\..\b.txt" would look like a
  // single name here.
  if (text.find('\0') != std::string::npos || text.find('\\') != std::string::npos) return false;
  size_t start = 1;
  for (;;) {
    const size_t slash = text.find('/', start);
    const std::string_view name(text.data() + start, (slash == std::string::npos ? text.size() : slash) - start);
    if (name.empty() || name.compare(".") == 0 || name.compare("..") == 0) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// The order of the checks shows in the result: a one-way-upload task that is paused or has pending
// server events gets ERR_INT first, and its pull is dropped with 0 only once both conditions have
// cleared.
int PullEventHandler::Handle() {
  EventContext& context = GetContext();
  const Registry::Entry& entry = context.GetEntry();
  const uint64_t sess_id = entry.sess_id;
  if (entry.pause) {
    LK_LOG(Logger::L_INFO, kLog, "session '%llu' is paused, ignore pull event this time.", Id(sess_id));
    return ERR_INT;
  }
  const size_t pending = EventManager::getInstance().GetPendingServerEventCount(sess_id);
  if (pending > 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "session '%llu' still has %d server events. wait for it.", Id(sess_id),
           static_cast<int>(pending));
    return ERR_INT;
  }
  if (entry.sync_direction == ONE_WAY_UPLOAD) {
    LK_LOG(Logger::L_DEBUG, kLog, "Session '%llu' is one-way-uploading, drop pull event.", Id(sess_id));
    return 0;
  }

  PObject reply;
  // Must come before the request, which reads the id settled here. The refresh steps come before
  // the records, so a failure in one returns with no file event pushed and no next pull queued;
  // the stored id is still this page's start, and a later pull gets the same changes again. They
  // also run for an up-to-date reply, which is recognised only in the last step.
  int rc = PrepareNextSyncId();
  if (rc < 0) return rc;
  if ((rc = PullEventFromServer(reply)) < 0) return rc;
  if ((rc = ReloadGroupSet(reply)) < 0) return rc;
  if ((rc = ReloadSuperNode(reply)) < 0) return rc;
  if ((rc = ReloadServerFilter(reply)) < 0) return rc;
  return ProcessPulledEvents(reply);
}

// Works as a maximum of two ids. Stored 500 with an event asking from 0 pulls from 500 and leaves
// the database alone; stored 500 with an event at 600 pulls from 600 and writes 600. Handle has by
// then seen no pending server events, which is what allows the higher id to be written.
int PullEventHandler::PrepareNextSyncId() {
  EventContext& context = GetContext();
  const uint64_t sess_id = context.GetEntry().sess_id;
  FileEventDB* db = context.GetEventDatabaseSafe();
  uint64_t stored = 0;
  if (db->getSyncId(stored) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get sync id from db, Starts from 0.");
    // With 0 as the stored id, the event's own id decides; if that is 0 too, the pull starts from
    // the beginning.
    stored = 0;
  }
  EventHandle event = context.GetEvent();
  auto* pull = dynamic_cast<UserEvent*>(event.Get());
  if (pull == nullptr) return 0;
  const uint64_t wanted = pull->GetContent()["next_sync_id"].asUInt64();
  if (wanted <= stored) {
    LK_LOG(Logger::L_DEBUG, kLog, "Get session %llu's sync_id to %llu from DB.", Id(sess_id), Id(stored));
    // Written back into the event because both the request and the later up-to-date test read the
    // id from there, not from the database.
    pull->GetContent()["next_sync_id"] = stored;
    context.SetEvent(event);
  } else {
    LK_LOG(Logger::L_INFO, kLog, "Set session %llu's sync_id to %llu.", Id(sess_id), Id(wanted));
    (void)db->setSyncId(wanted);
  }
  return 0;
}

// Relies on PrepareNextSyncId having run, since the start id comes from the event. A negative
// result from the request returns before the reply is examined.
int PullEventHandler::PullEventFromServer(PObject& response) {
  EventContext& context = GetContext();
  const Registry::Entry& entry = context.GetEntry();
  const uint64_t since = NextSyncIdOf(*this);

  PObject request;
  context.GetProtocolFactory().BuildProtocol("pull_event", request);
  request["sync_id"] = since;
  request["path"] = entry.remote_path;
  request["recursive"] = entry.recursive;
  request["file"]["offset"] = uint64_t{0};
  request["mtime"]["offset"] = uint64_t{0};
  LK_LOG(Logger::L_DEBUG, kLog, "Pull event by session %llu (%llu:%s) since %llu", Id(entry.sess_id),
         Id(entry.view_id), entry.remote_path.c_str_utf8(), Id(since));

  std::unique_ptr<ProtocolClient> client = context.GetProtocolClient();
  client->SetAbortFlag(context.GetAbortFlagValue());
  client->SetReceiveLocation(context.GetWorkingDirectory());
  int rc = client->Request(request, response, kPullTimeoutSeconds);
  if (rc < 0) return rc;
  // Other logins' session ids come in the records' "committer": masked
  // like the login's own token.
  if (response.hasMember("error")) {
    LK_LOG(Logger::L_ERR, kLog, "PullEvent response: %s.", ProtoMaskedText(response["error"]).c_str_utf8());
    rc = ProtoResp2ErrorCode(static_cast<uint32_t>(response["error"]["code"].asUInt64()));
    // A reply error never reads as success.
    if (rc >= 0) rc = ERR_SYS;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "PullEvent response: %s.", ProtoMaskedText(response).c_str_utf8());
  return rc;
}

bool PullEventHandler::IsEventServerEcho(const PObject& record) {
  if (!record.hasMember("committer") || !record["committer"].hasMember("session_id")) return false;
  const ustring committer = record["committer"]["session_id"].asString();
  const ustring own = GetContext().GetConnectionInfo().session;
  // The empty test keeps a connection without a session from matching a record whose committer id
  // is empty. The comparison is case-sensitive, so an id differing only in letter case counts as
  // another login.
  if (own.empty() || committer.str() != own.str()) return false;
  LK_LOG(Logger::L_INFO, kLog, "[%llu] server echo event, path = '%s', removed = %d",
         Id(record["sync_id"].asUInt64()), record["path"].asString().c_str_utf8(),
         record["is_removed"].asBool() ? 1 : 0);
  return true;
}

// Both paths are checked before anything is allocated, so the early returns leave nothing behind.
// The caller receives a raw pointer and has to put it in an EventHandle.
FileEvent* PullEventHandler::BuildFileEvent(const PObject& record) {
  const ustring path = record["path"].asString();
  if (!record["path"].isString() || !IsCleanServerPath(path)) {
    LK_LOG(Logger::L_ERR, kLog, "Syncer (%d): Drop server event with bad path '%s' (sync id %llu).", GetWorkerId(),
           path.c_str_utf8(), Id(record["sync_id"].asUInt64()));
    return nullptr;
  }
  ustring rename_opt;
  if (record.hasMember("rename")) {
    rename_opt = record["rename"]["opt"].asString();
    // An empty source passes and counts as no rename. "/" is a valid path for a record but not a
    // valid rename source, hence the extra test.
    if (!rename_opt.empty() && (!IsCleanServerPath(rename_opt) || rename_opt == "/")) {
      LK_LOG(Logger::L_ERR, kLog, "Syncer (%d): Drop server event '%s' renamed from bad path '%s' (sync id %llu).",
             GetWorkerId(), path.c_str_utf8(), rename_opt.c_str_utf8(), Id(record["sync_id"].asUInt64()));
      return nullptr;
    }
  }

  FileEvent* event = record["is_removed"].asBool() ? static_cast<FileEvent*>(new FileRemoveEvent(path))
                                                   : static_cast<FileEvent*>(new FileAddEvent(path));
  event->SetSession(GetContext().GetEntry().sess_id);
  event->SetFileType(PObjectHelper::GetSupportedFileType(record));
  event->SetSyncId(record["sync_id"].asUInt64());
  event->SetMaxSyncId(record["max_id"].asUInt64());
  // From here on each group of attributes is copied only when the record has it; otherwise the
  // event keeps the values it was constructed with.
  if (record.hasMember("file")) {
    event->SetFileHash(record["file"]["hash"].asString());
    event->SetFileSize(record["file"]["size"].asUInt64());
  }
  if (record.hasMember("mtime")) event->SetFileMTime(static_cast<uint32_t>(record["mtime"]["mtime"].asUInt64()));
  if (record.hasMember("mac_attribute")) {
    event->SetEaHash(record["mac_attribute"]["hash"].asString());
    event->SetEaSize(record["mac_attribute"]["size"].asUInt64());
  }
  if (record.hasMember("exec_bit")) {
    event->SetExecutionBit(static_cast<uint32_t>(record["exec_bit"]["exec_bit"].asUInt64()));
  }
  if (record.hasMember("unix_perm")) {
    const PObject& perm = record["unix_perm"];
    FileEvent::UnixMode mode;
    mode.SetUid(static_cast<uint32_t>(perm["uid"].asUInt64()));
    mode.SetGid(static_cast<uint32_t>(perm["gid"].asUInt64()));
    mode.SetMode(static_cast<uint32_t>(perm["mode"].asUInt64()));
    event->SetUnixMode(mode);
  }
  if (record.hasMember("quillmar_acl")) {
    FileEvent::QuilAcl acl;
    acl.SetAcl(record["quillmar_acl"]["acl"].asString(), record["quillmar_acl"]["hash"].asString());
    event->SetQuilAcl(acl);
  }
  if (record.hasMember("share_priv")) {
    const PObject& share = record["share_priv"];
    FileEvent::SharePrivilege privilege;
    privilege.SetDisabled(share["disabled"].asInt64() != 0);
    privilege.SetDenyList(share["deny_list"].asString());
    privilege.SetRoList(share["ro_list"].asString());
    privilege.SetRwList(share["rw_list"].asString());
    privilege.SetHash(share["hash"].asString());
    event->SetSharePrivilege(privilege);
  }
  if (record.hasMember("rename")) {
    FileEvent::RemoteRename rename;
    rename.SetOpt(rename_opt);
    event->SetRemoteRename(rename);
  }
  return event;
}

// Decides from the database first and looks for an echo only when the path has no row. A login's
// own change with a newer id than the row is therefore still pushed: row at 30, own record at 42.
bool PullEventHandler::ProcessRecord(const PObject& record, FileEvent* event) {
  EventContext& context = GetContext();
  const ustring path = event->GetPath();
  const ustring full_path = FullPathOf(context.GetEntry().local_path, path);
  FileEventDB* db = context.GetEventDatabaseSafe();
  DBFileInfo info;
  const int found = db->getEventInfo(path, info);
  const bool is_removal = dynamic_cast<FileRemoveEvent*>(event) != nullptr;
  if (found == 1) {
    // Equality counts as applied: with the row at 40, a record at 40 is dropped and one at 41 is
    // pushed. This is what makes pulling the same page twice harmless for records already stored.
    if (event->GetSyncId() <= info.syncID) {
      LK_LOG(Logger::L_INFO, kLog,
             "File [%s] is already up-to-date (server echo, event sync id: %llu, db sync id: %llu).",
             path.c_str_utf8(), Id(event->GetSyncId()), Id(info.syncID));
      if (File::IsExist(full_path, true)) (void)db->rmServerFilteredEvent(FilteredEvent::FILTERED_ALL, path, 0);
      return false;
    }
    return true;
  }
  if (found != 0) return true;  // the lookup failed: the handler of the event decides
  // There is no row and so nothing known to remove; the event is dropped after the path's
  // filtered-event entry is cleared.
  if (is_removal) {
    LK_LOG(Logger::L_INFO, kLog, "Server delete event [%s] and cannot find db record (server fake)",
           path.c_str_utf8());
    (void)db->rmServerFilteredEvent(FilteredEvent::FILTERED_ALL, path, 1);
    return false;
  }
  if (!IsEventServerEcho(record)) return true;
  // An own rename can come back while the database has no row for the new name. If the renamed
  // item is on disk, the event is pushed so that its handler can deal with it; if it is not, the
  // record falls through and is dropped as an ordinary echo.
  if (!event->GetRemoteRename().GetOpt().empty() && File::IsExist(full_path, true)) {
    LK_LOG(Logger::L_INFO, kLog, "Server echo event [%s] but missing renamed recode, try to push event",
           path.c_str_utf8());
    return true;
  }
  LK_LOG(Logger::L_INFO, kLog, "Server echo event [%s] and cannot find db record, do not push event",
         path.c_str_utf8());
  return false;
}

// Compares the reply's id with the requested one. With 500 requested, a reply of 500 or 400 ends
// the chain and its "event_list" is not read, while 900 means a page to process and a further pull
// from 900.
int PullEventHandler::ProcessPulledEvents(const PObject& response) {
  EventContext& context = GetContext();
  const Registry::Entry& entry = context.GetEntry();
  const uint64_t sess_id = entry.sess_id;
  const PObject content = PullContent(*this);
  // This is the id actually sent, after settling. Comparing with the event's original value, say 0
  // while 500 was stored, would make an up-to-date reply of 500 look like a new page.
  const uint64_t requested = content["next_sync_id"].asUInt64();
  const uint64_t next = response["next_sync_id"].asUInt64();
  const bool rescan_later = content["rescan_later"].asBool();
  const bool merge_mode = content["merge_mode"].asBool();

  // A reply that goes back (a lower or missing "next_sync_id") ends the
  // chain as an up-to-date one: pulling on from it would ask for the same
  // page again and again, since the stored sync id is never lowered.
  if (next < requested) {
    LK_LOG(Logger::L_WARNING, kLog, "session '%llu' got next sync id %llu below the requested %llu; pull ends here",
           Id(sess_id), Id(next), Id(requested));
  }
  if (next <= requested) {
    if (next == requested) {
      LK_LOG(Logger::L_DEBUG, kLog, "session '%llu' is uptodate. (sync_id: %llu)", Id(sess_id), Id(next));
    }
    if (rescan_later) {
      LK_LOG(Logger::L_INFO, kLog, "session #%llu is up-to-date, issue rescan", Id(sess_id));
      // The filter reload is queued ahead of the rescan. Its flag is fixed at true, while the
      // rescan takes the merge mode the pull event carried.
      IssueSyncerReloadFilterEvent(sess_id, true);
      IssueRescanEvent(sess_id, "/", merge_mode);
    }
    (void)LongPollManager::GetInstance().Subscribe(entry.conn_id, sess_id);
    return 0;
  }

  const PObject& records = response["event_list"];
  // A list that is not an array pushes nothing, yet the next pull is still queued; likewise a
  // malformed record is skipped without stopping the page.
  if (records.isArray()) {
    for (const PObject& record : records.asArray()) {
      if (!record.isMap()) continue;
      FileEvent* built = BuildFileEvent(record);
      if (built == nullptr) continue;
      // The raw event goes into its handle at once, before the decision; `built` is used only
      // while the handle is in scope.
      EventHandle handle(built);
      if (ProcessRecord(record, built)) EventManager::getInstance().PushServerEvent(handle);
    }
  }
  // Queued after the page's events, and even for an empty page. That pull then waits in Handle
  // until those events are no longer pending. "rescan_later" is passed on because only the end of
  // the chain acts on it.
  IssueSyncerPullEvent(sess_id, next, rescan_later, merge_mode);
  return 0;
}
