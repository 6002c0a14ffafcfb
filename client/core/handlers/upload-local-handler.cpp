/*
 * Sends one local item to the server and records the outcome in the task's event database. Handle
 * first sorts out events that need no upload or cannot have one, then HandleUpload either
 * continues a cached transfer or starts a new one. A new upload builds its request, sends it in
 * one step or through the resume-token steps, and passes the reply to the error mapping or to the
 * commit. Both ways share the resume cache, whose token also tells who owns the temporary files.
 * Negative results are failures; several step helpers return 1 for "go on" and 0 for "settled".
 */
#include "client/core/handlers/upload-local-handler.h"

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "client/core/daemon-error-handler.h"
#include "client/core/helpers/edge-codes.h"
#include "client/core/helpers/file-helper.h"
#include "client/core/helpers/filter-helper.h"
#include "client/core/helpers/handler-helper.h"
#include "client/core/helpers/pobject-helper.h"
#include "client/core/protocol-client.h"
#include "client/core/resume-mgr.h"
#include "client/event-generator.h"
#include "client/event/file-event.h"
#include "client/file-event-generator.h"
#include "filter/black-list.h"
#include "lib/client-control/conflict-rename.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/protocol/error-codes/server-codes.h"
#include "lib/protocol/proto-client.h"
#include "lib/rsapi-cpp/file-reader.h"
#include "lib/scope-guard.h"

namespace {

constexpr const char* kComponent = "worker_debug";

// The task's record of uploads with an unknown outcome; null without an
// event database.
UploadOutcomes* UploadOutcomesOf(EventContext& context) {
  FileEventDB* db = context.GetEventDatabase();
  return db != nullptr ? &db->upload_outcomes() : nullptr;
}

// Codes beyond 47 in either direction get a fixed text and do not reach GetErrorString: -48 and 48
// both read "Unknown error", while -47 is still looked up.
std::string ErrorText(int code) {
  const int magnitude = code < 0 ? -code : code;
  if (magnitude > 47) return "Unknown error";
  return ustring(GetErrorString(code)).str();
}

// The file region of a plain or an extended reference.
bool SetRange(PObject& value, uint64_t offset, uint64_t length) {
  // The two reference types have the same fields but are separate variants. A resumed request may
  // hold either, since PrepareRealResumeUpload can replace the plain one by the extended one. Any
  // other value is left as it is and gives false.
  if (value.isBinary()) {
    value.asBinary().offset = offset;
    value.asBinary().length = length;
    return true;
  }
  if (value.isBinaryEx()) {
    value.asBinaryEx().offset = offset;
    value.asBinaryEx().length = length;
    return true;
  }
  return false;
}

void RemoveMember(PObject& map, const char* key) {
  if (map.isMap()) map.asMap().erase(ustring(key));
}

// A new empty file at `path`, mode 0600; false (errno set) when it cannot
// be made.
bool CreateEmptyFile(const ustring& path) {
  // O_TRUNC empties a file that is already there, and O_NOFOLLOW makes the open fail rather than
  // write through a symbolic link. The mode counts only when the file is created by this call.
  const int fd = ::open(path.c_str_utf8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Handle

int UploadLocalHandler::Handle() {
  EventContext& context = GetContext();
  const EventHandle event = context.GetEvent();
  File local(context.GetFullPath());  // stats the path
  // A syncID of 0 in this row means that the task has no record of the path; the code below and
  // the helpers test for it that way. The row is the base version for the type check, the request
  // and the commit.
  const DBFileInfo row = context.GetDatabaseInfo();
  const Registry::Entry& entry = context.GetEntry();

  SetUINotification(new UINotify::NoopNotification(event, context.GetLocalWatch()));
  SetAbortable(true, AbortFilter::REASON_ALL);
  // Cleared for this run: only the rename in CheckAndHandleBaseNameConflict sets it, and the
  // removal check at the end of Handle depends on it.
  renamed_away_ = false;

  // Nothing is sent in this direction. The GUI gets the read-only notice only when the local item
  // is new (syncID 0) or differs from its record; an unchanged one ends with the no-op
  // notification set above.
  if (entry.sync_direction == ONE_WAY_DOWNLOAD) {
    LK_LOG(Logger::L_INFO, kComponent,
           "Worker (%d): File '%s' in registry entry (with session id %llu) is one-way downloading, ignore event.\n",
           GetWorkerId(), context.GetFullPath().c_str_utf8(), static_cast<unsigned long long>(entry.sess_id));
    if (row.syncID == 0 || FileHelper::LocallyModified(context, local, row)) {
      SetUINotification(new UINotify::ReadOnlyNotification(event, context.GetLocalWatch()));
    }
    return 0;
  }
  // A vanished or unsupported item ends as done and not as an error, because there is nothing to
  // send.
  if (!IsEventTypeMatched(local)) return 0;
  int filter_type = 0;
  // A result of 1 means that the item passes. Otherwise filter_type holds the number of the rule
  // that blocked it, and HandleFilteredEvent needs that number to decide about a record.
  if (TestUploadLocalFilter(local, filter_type) != 1) return HandleFilteredEvent(filter_type);
  if (TestOnWriteFilter(local, filter_type) != 1) {
    LK_LOG(Logger::L_INFO, kComponent, "File '%s' hits server on write filter (%d).\n",
           context.GetPath().c_str_utf8(), filter_type);
    // A hit in the filters above ends as done unless its record fails; a hit in the server's
    // on-write rules is returned as an error, a missing upload permission.
    return ERR_NO_UPLOAD_PERM;
  }
  // An item that changed its type, say from a file to a directory, is not sent as a new version of
  // its record. The record is dropped and a three-way merge takes over. This applies only to
  // servers from kFirstBuildWithBody on and to paths that have a record.
  if (context.GetConnectionInfo().version_info.build_number >= kFirstBuildWithBody && row.syncID != 0 &&
      local.GetSupportedFileType() != row.GetSupportedFileType()) {
    LK_LOG(Logger::L_INFO, kComponent,
           "File %s type is not matched with DB info, clear file info and push three-way merge event\n",
           context.GetPath().c_str_utf8());
    // The record goes before the merge event is issued, so that the merge does not start from the
    // row of the old type. If the removal fails, no merge is issued.
    const int rc = context.CommitRemoveDatabase();
    if (rc != 0) {
      LK_LOG(Logger::L_ERR, kComponent, "Worker (%d): Failed to update local event database. (code: %d)\n",
             GetWorkerId(), rc);
      return ERR_SYS;
    }
    // A merge the task's database did not record would never run: the
    // event fails (the refusal is logged) rather than end as done.
    if (IssueSyncerThreeWayMergeEvent(entry.sess_id, context.GetPath(), !entry.sync_mode) != 0) return ERR_SYS;
    return 0;
  }
  // One probe open answers both: permitted, then not locked.
  const ReadProbe probe = local.IsDirectory() ? ReadProbe::kReadable : ProbeForReading(context.GetRealFullPath());
  if (probe == ReadProbe::kNoPermission) {
    // Not a lock that passes: the file waits for its next change (a chmod
    // is one) or the next rescan, reported to the GUI once as no access.
    LK_LOG(Logger::L_ERR, kComponent, "Worker (%d): no permission to read file '%s'.\n", GetWorkerId(),
           context.GetFullPath().c_str_utf8());
    return ERR_NO_ACCESS_PERM;
  }
  // A lock has a code of its own, apart from the missing permission above, since it can go away
  // without any change to the file.
  if (probe == ReadProbe::kLocked) {
    LK_LOG(Logger::L_ERR, kComponent, "Worker (%d): unable to handle locked file '%s'.\n", GetWorkerId(),
           context.GetFullPath().c_str_utf8());
    return ERR_LOCKED_FILE;
  }
  SetWorkingType(W_TYPE_UPLOAD);
  const int rc = HandleUpload(local, row);
  // HandleUpload returns 0 after a commit but also for server replies that merely end the event,
  // so the removal check below runs in both cases. A failure skips it.
  if (rc < 0) return rc;
  if (!renamed_away_) CheckAndHandleFileRemovedDuringUpload();
  return 0;
}

// ---------------------------------------------------------------------------
// Filters and names

bool UploadLocalHandler::IsEventTypeMatched(const File& local) {
  // Existence is tested before the type, so that a vanished path is logged as such and not as an
  // unsupported type.
  if (!local.Exists()) {
    LK_LOG(Logger::L_INFO, kComponent, "Worker (%d): Path '%s' cannot be uploaded. (vanish)\n", GetWorkerId(),
           GetContext().GetFullPath().c_str_utf8());
    return false;
  }
  if (local.GetSupportedFileType() == SFT_UNKNOWN) {
    LK_LOG(Logger::L_INFO, kComponent, "Path '%s' cannot be uploaded. (unsupported file type)\n",
           GetContext().GetFullPath().c_str_utf8());
    return false;
  }
  return true;
}

// Runs the name rules first and the size rules after them, and stops at the first hit: the result
// is then 0 with the rule's number in filter_type, otherwise 1 with filter_type 0. Hits of the
// system filters are also passed to SetSystemFilterType, the counterpart of the IsSystemFilterType
// test in HandleFilteredEvent.
int UploadLocalHandler::TestUploadLocalFilter(const File& local, int& filter_type) {
  EventContext& context = GetContext();
  // GetPath hands out a copy: take the text before it goes.
  const std::string path_text = context.GetPath().str();
  filter_type = FilterHelper::TestSystemFilter(context);
  if (filter_type != 0) {
    LK_LOG(Logger::L_WARNING, kComponent, "Filtered Event (system): '%s' (blocked: %d)\n", path_text.c_str(),
           filter_type);
    SetSystemFilterType(filter_type);
    return 0;
  }
  filter_type = FilterHelper::TestCommonFilter(context);
  if (filter_type != 0) {
    LK_LOG(Logger::L_WARNING, kComponent, "Filtered Event (session): '%s' (blocked: %d).\n", path_text.c_str(),
           filter_type);
    return 0;
  }
  // Directories and symbolic links skip the size rules; for them the name rules alone decide.
  if (local.IsDirectory() || local.IsSymbolicLink()) return 1;
  const uint64_t size = local.GetSize();
  BlackList2* system = BlackList2::getInstance(context.GetConnectionInfo().version_info.build_number);
  // The assignment inside the condition keeps the number of the hit for the caller. A null list
  // sets no limit.
  if (system != nullptr && (filter_type = system->TestFileSize(size)) != 0) {
    LK_LOG(Logger::L_WARNING, kComponent, "Filtered Event (system): '%s' (blocked: %d).\n", path_text.c_str(),
           filter_type);
    SetSystemFilterType(filter_type);
    return 0;
  }
  // The size checks go from the system list over the task's list to the server's. Only the first
  // marks its hit as a system one, so hits of the other two can end up as records of filtered
  // events.
  BlackList2* task = context.GetBlackList();
  if (task != nullptr && (filter_type = task->TestFileSize(size)) != 0) {
    LK_LOG(Logger::L_WARNING, kComponent, "Filtered Event (session): '%s' (blocked: %d).\n", path_text.c_str(),
           filter_type);
    return 0;
  }
  ProfileSet* server = context.ServerBlackLists();
  if (server != nullptr && (filter_type = server->TestFileSize(size)) != 0) {
    LK_LOG(Logger::L_WARNING, kComponent, "Filtered Event (session): '%s' (blocked: %d).\n", path_text.c_str(),
           filter_type);
    return 0;
  }
  filter_type = 0;
  return 1;
}

// Judges the remote path, not the local one, against the server's on-write profiles; 1 means that
// it passes, as it does when there is no profile set. Directories are judged by path alone, while
// everything else must also pass the size rule.
int UploadLocalHandler::TestOnWriteFilter(const File& local, int& filter_type) {
  EventContext& context = GetContext();
  filter_type = 0;
  ProfileSet* set = context.ServerOnWriteProfileLists();
  if (set == nullptr) return 1;
  const ustring remote = context.GetRemotePath();
  // The length counts the bytes of the stored text, so a character outside ASCII can count for
  // more than one.
  const uint64_t length = remote.str().size();
  if (local.IsDirectory()) {
    filter_type = FilterHelper::TestDirectoryRemote(*set, remote, length);
    return filter_type == 0 ? 1 : 0;
  }
  filter_type = FilterHelper::TestFileRemote(*set, remote, length);
  if (filter_type != 0) return 0;
  filter_type = set->TestFileSize(local.GetSize());
  return filter_type == 0 ? 1 : 0;
}

// Ends a blocked event with a notice to the GUI and, where the rule is not a system one, with a
// record in the event database. System hits and numbers that the database does not accept return 0
// without a record. ERR_SYS comes only from an event that is no file event or from a failed write.
int UploadLocalHandler::HandleFilteredEvent(int filter_type) {
  EventContext& context = GetContext();
  const EventHandle event = context.GetEvent();
  SetUINotification(new UINotify::FilterNotification(event, context.GetLocalWatch()));
  if (IsSystemFilterType(filter_type)) return 0;
  if (!FileEventDB::IsValidFilterType(filter_type)) {
    LK_LOG(Logger::L_WARNING, kComponent, "filter type %d is not accepted\n", filter_type);
    return 0;
  }
  const FileEvent* file_event = EventContext::AsFileEvent(event);
  if (file_event == nullptr) return ERR_SYS;
  FilteredEvent record = FileEventDB::ToFilteredEvent(*file_event, FilteredEvent::FILTERED_SELECTIVE_SYNC);
  if (context.GetEventDatabaseSafe()->setFilteredEvent(record) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to setFilteredEvent for session '%llu', path '%s'.\n",
           static_cast<unsigned long long>(context.GetSessionId()), context.GetPath().c_str_utf8());
    return ERR_SYS;
  }
  LK_LOG(Logger::L_INFO, kComponent, "Worker (%d): File '%s' cannot pass filter testing.\n", GetWorkerId(),
         context.GetPath().c_str_utf8());
  return 0;
}

// Returns 1 when the upload may go on under this name, 0 when the item was renamed and the event
// is over, and a negative code when the rename failed. Only the last character is judged: "notes."
// and "notes " are renamed, "notes.txt" is not.
int UploadLocalHandler::CheckAndHandleBaseNameConflict() {
  EventContext& context = GetContext();
  const ustring base = FileHelper::GetBaseName(context.GetPath());
  const std::string& text = base.str();
  // A path without a last component has nothing to rename.
  if (text.empty()) return 1;
  const char tail = text.back();
  if (tail != '.' && tail != ' ') return 1;
  const ustring full = context.GetFullPath();
  LK_LOG(Logger::L_WARNING, kComponent, "TestBaseNameConflict: TailCharacterConflict '%s'.\n", full.c_str_utf8());
  const int rc = TailCharacterConflictRename(full, base, context.GetConnectionInfo().computer_name, tail);
  if (rc < 0) return ERR_SYS;
  // The old name was never stored, and the rename is a change of its own
  // that the watcher reports (with the old name's outcome): this event
  // ends without a record, and no removal of the old name follows.
  renamed_away_ = true;
  SetUINotification(nullptr);
  return 0;
}

// ---------------------------------------------------------------------------
// The upload

int UploadLocalHandler::HandleUpload(const File& local, const DBFileInfo& row) {
  // The choice depends on the resume cache and not on the event: any cached job for this session
  // and path is continued first. Positive results are turned into 0, because Handle tells success
  // from failure by the sign.
  const int rc = IsEventResumable() ? ResumeUpload(local, row) : StartNewUpload(local, row);
  return rc > 0 ? 0 : rc;
}

void UploadLocalHandler::ReleaseRequest(PObject& request) {
  // The data path in a request can be the user's own file, when no delta was made, or a delta in
  // the working directory. The cleanup is therefore given the directory that holds the temporary
  // ones.
  PObjectHelper::ClearPObject(request, GetContext().GetWorkingDirectory());
}

int UploadLocalHandler::StartNewUpload(const File& local, const DBFileInfo& row) {
  EventContext& context = GetContext();
  LK_LOG(Logger::L_DEBUG, kComponent, "Worker (%d): Start new upload for '%s'\n", GetWorkerId(),
         context.GetFullPath().c_str_utf8());
  const int conflict = CheckAndHandleBaseNameConflict();
  if (conflict != 1) return conflict;

  PObject request;
  PObject response;
  ustring signature_file;
  if (FSCreateTempPath(context.GetSignatureDirectory(), &signature_file) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to create signature.\n");
    return ERR_SYS;
  }
  // Whatever ends this upload, the signature file is either moved by the
  // commit, owned by a cached job, or removed here; the request's temporary
  // files likewise.
  larkspan::ScopeGuard remove_signature([&signature_file] { (void)platform::Unlink(signature_file.str()); });
  // Both guards capture by reference, so request and signature_file must be declared before them.
  // Destruction runs in reverse order, and the guards fire while both objects still exist.
  larkspan::ScopeGuard release_request([this, &request] { ReleaseRequest(request); });

  // A file of exactly kResumableAbove bytes still takes the simple way; only larger ones, and
  // never directories, use the resumable transfer.
  const bool resumable = !local.IsDirectory() && local.GetSize() > kResumableAbove;
  int rc = PrepareUploadRequest(resumable, local, row, request, signature_file);
  if (rc < 0) return rc;
  if (IsFakeUploadRequest(row, request)) {
    // Only the attributes go out: the content's files are gone first.
    release_request.Dismiss();
    // The guard was dismissed just before, so the files are released here once and not a second
    // time at the return.
    ReleaseRequest(request);
    return CheckAndHandleOnlyMtimeChange(local, row, request);
  }
  // A path without a row: a version that the server took just before the
  // engine lost its reply would be doubled by a second upload. That can
  // only be after a cut-off run or an upload of this path whose outcome
  // never came; every other first upload goes out at once.
  UploadOutcomes* outcomes = UploadOutcomesOf(context);
  const std::string path = context.GetPath().str();
  // Without an event database there is no record of outcomes, so the server is asked for each
  // first upload of a file that carries content. With one, it is asked only when the record cannot
  // rule out a version that was never noted.
  if (row.syncID == 0 && request["file_type"].asString() == "file" && !request["file"]["refer"].asBool() &&
      (outcomes == nullptr || outcomes->MayHoldUnrecordedVersion(path))) {
    rc = FindVersionOnServer(request, response);
    // A failed query ends the event. Uploading all the same could add the second, equal version
    // that this step is there to prevent.
    if (rc < 0) return rc;
    if (rc == 1) {
      // Recorded as it is there: a second upload would add a second,
      // equal version.
      LK_LOG(Logger::L_INFO, kComponent,
             "Worker (%d): Server already holds '%s' with this content (sync id %llu), record it.\n", GetWorkerId(),
             context.GetPath().c_str_utf8(), static_cast<unsigned long long>(response["sync_id"].asUInt64()));
      PObject recorded = request;
      // CommitDatabase takes the modification time from the request, and only when it is not a
      // reference, so this copy is made to carry the server's value. With 100 on the local file
      // and 90 on the server, the row gets a fileModTime of 90.
      recorded["mtime"]["refer"] = false;
      recorded["mtime"]["mtime"] = PObject(static_cast<PObject::integer_type>(response["mtime"]["mtime"].asUInt64()));
      // The signature written while the file was read fits the server's version too, since size
      // and hash agree, so it is committed with the row.
      const int committed = CommitDatabase(recorded, response, row, signature_file);
      if (committed == 0 && outcomes != nullptr) outcomes->NoteKnown(path);
      if (committed < 0) {
        LK_LOG(Logger::L_ERR, kComponent, "Worker (%d): Failed to update local event database.\n", GetWorkerId());
        return ERR_SYS;
      }
      SetUINotification(new UINotify::ModifyNotification(context.GetEvent(), context.GetLocalWatch()));
      return 0;
    }
    response = PObject();
  }
  // Until its outcome is known the path counts as possibly sent.
  if (row.syncID == 0 && outcomes != nullptr) outcomes->NoteSending(path);
  // Both ways leave the server's reply in response. A negative result means that the exchange
  // itself failed; an error reported by the server comes back as 0 with an "error" member, which
  // is examined further down.
  rc = resumable ? StartNewResumeUpload(request, response, signature_file) : SimpleUpload(request, response);
  if (rc < 0) {
    // The token is found here when SaveResumeInformation has cached the job. Dismissing the guards
    // in any other case would leave the signature and the delta behind, and keeping them armed in
    // this one would delete files that the cached job still needs.
    if (IsEventResumable()) {
      // The cached job owns the files now.
      remove_signature.Dismiss();
      release_request.Dismiss();
    }
    return rc;
  }
  if (response.hasMember("error")) {
    const uint32_t code = static_cast<uint32_t>(response["error"]["code"].asUInt64());
    if (outcomes != nullptr) outcomes->NoteKnown(path);  // refused: nothing was taken
    return HandleUploadResponseError(code);
  }
  // Only a regular file brings a new signature. For anything else the path is empty, and
  // CommitDatabase then leaves the recorded signaturePath as it was.
  if (CommitDatabase(request, response, row, local.IsFile() ? signature_file : ustring()) < 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Worker (%d): Failed to update local event database.\n", GetWorkerId());
    return CommitFailureCode();
  }
  // Reached only after a successful commit. When the commit fails, the path keeps its mark as
  // possibly sent, so that a later try can ask the server before it uploads again.
  if (outcomes != nullptr) outcomes->NoteKnown(path);
  SetUINotification(new UINotify::ModifyNotification(context.GetEvent(), context.GetLocalWatch()));
  return 0;
}

// True when the request holds nothing new except perhaps the modification time: the content is a
// reference or the item is a directory, and no attribute section carries a value of its own. A
// path without a row is never treated so, because there is no recorded version it could be equal
// to.
bool UploadLocalHandler::IsFakeUploadRequest(const DBFileInfo& row, const PObject& request) {
  if (row.syncID == 0) return false;
  if (DBFileInfo::FileTypeOf(PObjectHelper::GetSupportedFileType(request)) != row.fileType) {
    LK_LOG(Logger::L_INFO, kComponent, "Worker (%d): local file type does not match db record: '%s'\n",
           GetWorkerId(), GetContext().GetPath().c_str_utf8());
    return false;
  }
  // A directory, or a request without a file section, has no content to compare, so only the
  // attribute sections below can still make the upload a real one. A section that is absent counts
  // as unchanged.
  if (!request["is_dir"].asBool() && request.hasMember("file") && !request["file"]["refer"].asBool()) return false;
  for (const char* section : {"mac_attribute", "quillmar_acl", "exec_bit", "unix_perm", "share_priv"}) {
    if (request.hasMember(section) && !request[section]["refer"].asBool()) return false;
  }
  LK_LOG(Logger::L_INFO, kComponent, "Worker (%d): Fake upload request.\n", GetWorkerId());
  return true;
}

// Sends nothing and only brings the row's local time up to date. With 100 in the row and 102 on
// the file the row is set to 102; when both agree, the database is not touched. A failed update is
// ignored and the event still ends as done.
int UploadLocalHandler::CheckAndHandleOnlyMtimeChange(const File& local, const DBFileInfo& row, const PObject&) {
  const uint32_t mtime = AdjustMtime(local.GetLastModifiedTime());
  if (mtime != row.localFileModTime) {
    LK_LOG(Logger::L_INFO, kComponent, "UploadLocal: Dir attr of '%s' is not changed, adjust db local mtime.(%u:%u)\n",
           GetContext().GetPath().c_str_utf8(), mtime, row.localFileModTime);
    (void)GetContext().GetEventDatabaseSafe()->updateEventRecordLocalMtime(GetContext().GetPath(), mtime);
  }
  return 0;
}

// Covers the time between the reading of the file and the end of the upload. If the path is gone
// by now, the server may hold an item that no longer exists here, so a remove event is queued for
// it. The type comes from the event, with a regular file as the fallback.
void UploadLocalHandler::CheckAndHandleFileRemovedDuringUpload() {
  EventContext& context = GetContext();
  if (IsFileExist(context.GetFullPath(), false)) return;
  LK_LOG(Logger::L_INFO, kComponent, "File removed during upload progress, add event remove for '%s'.\n",
         context.GetPath().c_str_utf8());
  const EventHandle handle = context.GetEvent();  // keeps the event alive
    const FileEvent* event = EventContext::AsFileEvent(handle);
  (void)PushLocalRemoveEvent(context.GetEntry(), context.GetPath(),
                             event != nullptr ? event->GetFileType() : SFT_REGULAR_FILE);
}

// Turns the server's error code into the event's result: 0 ends the event, ERR_INT is used where
// it should be tried again, and refusals for lack of rights leave a record as well. The tests run
// from top to bottom and the first match wins, so an exact code that lies in the 0x6000 range must
// be tested above that group to get a branch of its own.
int UploadLocalHandler::HandleUploadResponseError(uint32_t code) {
  EventContext& context = GetContext();
  const int worker = GetWorkerId();
  const std::string full = context.GetFullPath().str();
  const ustring computer = context.GetConnectionInfo().computer_name;
  // A successful rename still gives ERR_INT and not 0, so the event does not count as a completed
  // upload of the old name. A failed rename gives ERR_SYS.
  auto conflict_rename = [&](const char* reason) {
    if (ConflictRename(context.GetFullPath(), computer, reason) < 0) {
      LK_LOG(Logger::L_ERR, kComponent, "Fail to conflict rename '%s'\n", full.c_str());
      return ERR_SYS;
    }
    return ERR_INT;
  };
  // The recorded base is of no use for these codes, so the row is removed. The next try then finds
  // a syncID of 0, and PrepareFileBlock neither refers to the base nor makes a delta: the whole
  // file goes out.
  if (code == SPROTO_ERR_UPLOAD_NOBASE || code == SPROTO_ERR_NEED_WHOLE_FILE) {
    if (code == SPROTO_ERR_UPLOAD_NOBASE) {
      LK_LOG(Logger::L_INFO, kComponent, "Worker (%d): File or base version is removed, try it again.\n", worker);
    } else {
      LK_LOG(Logger::L_INFO, kComponent,
             "Worker (%d): Path '%s' conflict and need overwrite server. Send whole file instead.\n", worker,
             full.c_str());
    }
    (void)context.RemoveLocalDatabaseInfo();
    return ERR_INT;
  }
  // Nothing is committed here, so the row keeps the old base version while the event ends as done.
  if (code == SPROTO_ERR_UPLOAD_BASE_CHANGED) {
    LK_LOG(Logger::L_INFO, kComponent, "Worker (%d): '%s' is changed on the server side, wait.\n", worker,
           full.c_str());
    return 0;
  }
  if (code == SPROTO_ERR_CONFLICT_MAC_ATTR) {
    LK_LOG(Logger::L_INFO, kComponent, "Worker (%d): Wait until '%s' is synced with server.\n", worker, full.c_str());
    return 0;
  }
  if (code == SPROTO_ERR_CASE_CONFLICT) {
    LK_LOG(Logger::L_INFO, kComponent, "Worker (%d): Path '%s' case conflict.\n", worker, full.c_str());
    return conflict_rename("CaseConflict");
  }
  // The mask keeps one hexadecimal digit, so the codes 0x6000 to 0x6fff are handled alike as a
  // conflict of names: 0x6012 & 0xf000 is 0x6000.
  if ((code & 0xf000) == 0x6000) {
    LK_LOG(Logger::L_INFO, kComponent, "Worker (%d): Pathname '%s' conflict.\n", worker, full.c_str());
    // A task that does not rename on conflict leaves the local name alone and sets the error
    // action to done along with the code.
    if (!context.GetEntry().rename_conflict) {
      SetErrorAction(ACTION_DONE);
      return ERR_INT;
    }
    return conflict_rename("Conflict");
  }
  if (code == SPROTO_ERR_UPLOAD_HASH_MISMATCH) {
    LK_LOG(Logger::L_ERR, kComponent, "Worker (%d): server file hash mismatch, try again.\n", worker);
    return ERR_INT;
  }
  if (code == SPROTO_ERR_UPLOAD_PATCH_FAILED) {
    LK_LOG(Logger::L_ERR, kComponent,
           "Worker (%d): server file hash mismatch after patching, remove signature anyway.\n", worker);
    // Only the signature file is removed, and the row still names its path. PrepareFileBlock makes
    // a delta only when that file exists, so the next try sends the whole content.
    const DBFileInfo row = context.GetDatabaseInfo();
    if (row.syncID != 0 && !row.signaturePath.empty() && IsFileExist(row.signaturePath, false)) {
      (void)platform::Unlink(row.signaturePath.str());
    }
    return ERR_INT;
  }
  if (code == SPROTO_ERR_VIEW_INVALID_PATH) {
    // The server will not take this path (a name it cannot hold, such as
    // one with a backslash): retrying cannot help, so the path is reported
    // to the GUI as left out and waits for its next change.
    LK_LOG(Logger::L_WARNING, kComponent, "Worker (%d): The server refuses the path of '%s', left out.\n", worker,
           full.c_str());
    SetUINotification(new UINotify::FilterNotification(context.GetEvent(), context.GetLocalWatch()));
    // Marked, so that later runs of the engine leave it out quietly until
    // it changes.
    const ustring stamp = FileEventDB::LeftOutStampOf(context.GetRealFullPath());
    FileEventDB* db = context.GetEventDatabaseSafe();
    // An empty stamp or a missing database just means that no mark is made. A failed mark is
    // logged, and the event ends as done in each case.
    if (!stamp.empty() && db != nullptr && db->setLeftOut(context.GetPath(), stamp) != 0) {
      LK_LOG(Logger::L_WARNING, kComponent, "Worker (%d): Failed to mark '%s' as left out.\n", worker, full.c_str());
    }
    return 0;
  }
  const int converted = HandlerHelper::ConvertResponseErrorToHandlerError(code);
  if (code == SPROTO_ERR_INTERNAL) {
    LK_LOG(Logger::L_ERR, kComponent, "Worker (%d): Bad response: %s\n", worker, ErrorText(converted).c_str());
    return ERR_INT;
  }
  // The codes 0xb000 to 0xbfff are tried again without a log line or a record, for example 0xb003,
  // since 0xb003 & 0xf000 is 0xb000.
  if ((code & 0xf000) == 0xb000) return ERR_INT;
  // These refusals are recorded as filtered: a hit of the server's filter as selective sync, the
  // two others as a matter of the access list. The result then separates a missing upload right
  // (ERR_NO_UPLOAD_PERM) from the other two, which give ERR_NO_ACCESS_PERM.
  if (code == SPROTO_ERR_UPLOAD_NO_ACCESS || code == SPROTO_ERR_UPLOAD_NO_PERMISSION || code == SPROTO_ERR_UPLOAD_FILTERED) {
    LK_LOG(Logger::L_ERR, kComponent, "UploadFile: path [%s] has no access permission\n", full.c_str());
    const EventHandle handle = context.GetEvent();  // keeps the event alive
    const FileEvent* event = EventContext::AsFileEvent(handle);
    if (event == nullptr) return ERR_SYS;
    const FilteredEvent record = FileEventDB::ToFilteredEvent(
        *event, code == SPROTO_ERR_UPLOAD_FILTERED ? FilteredEvent::FILTERED_SELECTIVE_SYNC : FilteredEvent::FILTERED_ACL);
    if (context.GetEventDatabaseSafe()->setFilteredEvent(record) != 0) {
      LK_LOG(Logger::L_ERR, kComponent, "setLocalAclFilteredEvent failed for path '%s'\n", full.c_str());
      return ERR_SYS;
    }
    return code == SPROTO_ERR_UPLOAD_NO_PERMISSION ? ERR_NO_UPLOAD_PERM : ERR_NO_ACCESS_PERM;
  }
  LK_LOG(Logger::L_ERR, kComponent, "Worker (%d): Bad response: %s\n", worker, ErrorText(converted).c_str());
  return converted;
}

// Asks the database about its last change, so it has to be called after a failed commit and before
// any other change to the same database. A full volume gets a code of its own; any other cause, or
// no database at all, gives ERR_SYS.
int UploadLocalHandler::CommitFailureCode() {
  FileEventDB* db = GetContext().GetEventDatabaseSafe();
  return db != nullptr && db->LastChangeFailedForSpace() ? ERR_LOCAL_DISKFULL : ERR_SYS;
}

// Returns 1 when the server holds a regular file at this path with the request's size and hash,
// and then fills response; 0 when it does not or cannot tell; a negative code when the query
// failed. A 0 leaves response untouched.
int UploadLocalHandler::FindVersionOnServer(const PObject& request, PObject& response) {
  EventContext& context = GetContext();
  // Older servers cannot be asked for one node.
  if (context.GetConnectionInfo().version_info.build_number < kFirstBuildWithBody) return 0;
  PObject ask;
  context.GetProtocolFactory().BuildProtocol("query_node", ask);
  ask["path"] = context.GetRemotePath();
  PObject reply;
  const int rc = Exchange(ask, reply);
  if (rc < 0) return rc;
  // An error here is mostly "no such path": the upload says what else.
  if (reply.hasMember("error") || !reply["node"].isMap()) return 0;
  const PObject& node = reply["node"];
  const ustring hash = node["file_hash"].asString();
  // Each of these conditions rules out a match. An empty hash must not count as equal, because the
  // size alone does not identify the content. The hashes are compared without regard to case, so
  // "AB12" equals "ab12".
  if (PObjectHelper::GetSupportedFileType(node) != SFT_REGULAR_FILE || node["sync_id"].asUInt64() == 0 ||
      node["file_size"].asUInt64() != request["file"]["size"].asUInt64() || hash.empty() ||
      strcasecmp(hash.c_str_utf8(), request["file"]["hash"].asString().c_str_utf8()) != 0) {
    return 0;
  }
  // The node's fields are put into the shape of an upload reply, so that CommitDatabase can read
  // both in the same way. The false "refer" matters: a reference without a file id would make the
  // commit keep the old size and checksum.
  response = PObject();
  response["sync_id"] = PObject(static_cast<PObject::integer_type>(node["sync_id"].asUInt64()));
  response["max_id"] = PObject(static_cast<PObject::integer_type>(node["max_id"].asUInt64()));
  response["file_type"] = "file";
  response["is_dir"] = false;
  response["file"]["refer"] = false;
  response["mtime"]["mtime"] = PObject(static_cast<PObject::integer_type>(node["mtime"].asUInt64()));
  response["exec_bit"]["exec_bit"] = PObject(static_cast<PObject::integer_type>(node["exec_bit"].asUInt64()));
  response["unix_perm"]["uid"] = PObject(static_cast<PObject::integer_type>(node["unix_perm_uid"].asUInt64()));
  response["unix_perm"]["gid"] = PObject(static_cast<PObject::integer_type>(node["unix_perm_gid"].asUInt64()));
  response["unix_perm"]["mode"] = PObject(static_cast<PObject::integer_type>(node["unix_perm_mode"].asUInt64()));
  return 1;
}

// Starts from the old row and overwrites what this upload has settled, so the fields it does not
// touch keep their recorded values. Ids and type come from the reply, size, checksum and
// modification time from the request, and the local time from the file itself.
int UploadLocalHandler::CommitDatabase(const PObject& request, const PObject& response, const DBFileInfo& row,
                                       const ustring& signature_path) {
  EventContext& context = GetContext();
  DBFileInfo info = row;
  info.syncID = response["sync_id"].asUInt64();
  info.maxSyncID = response["max_id"].asUInt64();
  info.fileType = DBFileInfo::FileTypeOf(PObjectHelper::GetSupportedFileType(response));
  info.isExist = 1;
  info.path = context.GetPath();
  // Other types have no content, so size and checksum are cleared; otherwise the values of an
  // earlier file at this path would stay in the row.
  if (info.fileType != DBFileInfo::FT_REGULAR_FILE && info.fileType != DBFileInfo::FT_SYMBOLIC_LINK) {
    info.fileSize = 0;
    info.fileCheckSum = ustring();
  } else if (request.hasMember("file")) {
    const PObject& reply_file = response["file"];
    // A reply that refers to content without a file id leaves the recorded size and checksum in
    // place. With a file id of 7, or without a reference, the values of the request are taken.
    const bool keep = reply_file["refer"].asBool() && reply_file["file_id"].asUInt64() == 0;
    if (!keep) {
      info.fileSize = request["file"]["size"].asUInt64();
      info.fileCheckSum = request["file"]["hash"].asString();
    }
  }
  // PrepareMtime makes a reference only when the time equals the row's, so in that case the copied
  // fileModTime is already right.
  if (request.hasMember("mtime") && !request["mtime"]["refer"].asBool()) {
    info.fileModTime = static_cast<uint32_t>(request["mtime"]["mtime"].asUInt64());
  }
  // localFileModTime is the time on the disk now, while fileModTime is the one agreed with the
  // server. The two can differ, for example after FindVersionOnServer found the file with an older
  // time.
  File now(context.GetRealFullPath());  // stats the path
  info.localFileModTime = AdjustMtime(now.GetLastModifiedTime());
  // Attribute sections are not produced here; only the server's values are
  // taken, as the reply gives them. The item's access list and share
  // privileges are the server's as it now holds them: the privilege checks
  // judge the item by these. A reply without their sections (an older
  // server) leaves the recorded values.
  info.SetServerAttributes(PObjectHelper::ReplyAttributes(response, info.ServerAttributes()));
  if (!signature_path.empty()) info.signaturePath = signature_path;
  LK_LOG(Logger::L_DEBUG, kComponent, "Commit Database: %s\n", info.ToPObject().toString().c_str_utf8());
  const int rc = context.UpdateDatabaseInfo(info);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "CommitDatabase: Failed to update local event database. Error code = %d\n", rc);
    // Callers look only at whether the commit failed and then return a code of their own, so this
    // value does not leave the handler.
    return ERR_INT;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The request and its file block

uint32_t UploadLocalHandler::AdjustMtime(uint32_t time) {
  // Clears the lowest bit for such tasks, which rounds down to an even second: 1001 becomes 1000,
  // and 1000 stays. FAT volumes keep modification times in steps of two seconds. A time has to
  // pass through here before it is compared with a row, or an odd second would look like a change.
  return GetContext().GetEntry().isMSDOS ? (time & ~1u) : time;
}

int UploadLocalHandler::PrepareUploadRequest(bool resumable, const File& local, const DBFileInfo& row,
                                             PObject& request, const ustring& signature_file) {
  EventContext& context = GetContext();
  // Both protocols get the same fields from here on; the resumable one gains its token and further
  // changes later, in StartNewResumeUpload.
  context.GetProtocolFactory().BuildProtocol(resumable ? "resume_upload" : "upload", request);
  request["sync_id"] = PObject(static_cast<PObject::integer_type>(row.syncID));
  request["max_id"] = PObject(static_cast<PObject::integer_type>(row.maxSyncID));
  request["path"] = context.GetRemotePath();
  request["conflict_policy"] = context.GetEntry().conflict_policy;
  if (local.IsDirectory()) {
    request["is_dir"] = true;
    request["file_type"] = "dir";
  } else if (!local.IsFile() && !local.IsSymbolicLink()) {
    LK_LOG(Logger::L_ERR, kComponent, "Unsupported file type. %d\n", local.GetSupportedFileType());
    return ERR_SYS;
  } else {
    request["is_dir"] = false;
    // Must be set before the call below, because PrepareFileBlock reads file_type back from the
    // request to recognize a symbolic link.
    request["file_type"] = local.IsFile() ? "file" : "symlink";
    const int rc = PrepareFileBlock(request, signature_file);
    if (rc < 0) {
      LK_LOG(Logger::L_ERR, kComponent, "Failed to prepare file block for '%s'. %s.\n",
             context.GetFullPath().c_str_utf8(), ErrorText(rc).c_str());
      return rc;
    }
  }
  return PrepareMtime(local, row, request);
}

// Compares with fileModTime, the time of the server's version, and not with localFileModTime,
// since the question is what the server has to be told. With a base of 100, a file at 100 sends a
// reference and a file at 102 sends 102. Without a row the value is always sent.
int UploadLocalHandler::PrepareMtime(const File& local, const DBFileInfo& row, PObject& request) {
  const uint32_t mtime = AdjustMtime(local.GetLastModifiedTime());
  if (row.syncID != 0 && mtime == row.fileModTime) {
    request["mtime"]["refer"] = true;
    LK_LOG(Logger::L_DEBUG, kComponent, "PrepareMtime: same mtime as the base version.\n");
  } else {
    request["mtime"]["refer"] = false;
    request["mtime"]["mtime"] = PObject(static_cast<PObject::integer_type>(mtime));
    LK_LOG(Logger::L_DEBUG, kComponent, "PrepareMtime: new mtime: %u\n", mtime);
  }
  return 0;
}

// Fills the file section in one of three forms: a reference when the content equals the base, a
// delta against the stored signature, or the whole file. Reading also writes the new signature to
// signature_file. Once a delta file exists, each failure must remove it here, because the request
// does not name it yet and the caller's cleanup cannot find it.
int UploadLocalHandler::PrepareFileBlock(PObject& request, const ustring& signature_file) {
  EventContext& context = GetContext();
  const ustring real = context.GetRealFullPath();
  File file(real);  // stats the path
  // Taken before the reading starts, for the comparison with a second look afterwards.
  const FileStatus before = file.GetFileStatus();
  const uint64_t size = file.GetSize();
  // What this upload is made of: a newer event of the path aborts it only
  // when the file no longer looks so (WorkingTracker).
  platform::NodeInfo read_as;
  if (platform::StatNoFollow(real.str(), &read_as) == 0) context.SetSourceRead(read_as);
  const DBFileInfo row = context.GetDatabaseInfo();
  ustring hash;
  bool refer = false;

  const EventHandle handle = context.GetEvent();
  const FileEvent* file_event = EventContext::AsFileEvent(handle);
  // A write the watcher saw may have kept the size and put the old mtime
  // back: then only the content's hash (below) tells.
  const bool seen_written = file_event != nullptr && file_event->IsWatcherSeen();
  // The cheap way out: the path has a row, no write was seen by the watcher, and the file looks
  // unchanged against the row. The recorded checksum is then reused and the file is not read at
  // all.
  if (row.syncID != 0 && !seen_written && !FileHelper::LocallyModified(context, file, row)) {
    LK_LOG(Logger::L_INFO, kComponent, "File '%s' is not modified. (weak check)\n", context.GetPath().c_str_utf8());
    hash = row.fileCheckSum;
    refer = true;
  }
  ustring delta_file;
  if (!refer) {
    if (!CreateEmptyFile(signature_file)) {
      // Saved at once, because the logging call may change errno before it is turned into a
      // result.
      const int err = errno;
      LK_LOG(Logger::L_ERR, kComponent, "Failed to create signature.\n");
      return CodeFromSystemError(err);
    }
    if (request["file_type"].asString() == "symlink") {
      LK_LOG(Logger::L_ERR, kComponent, "This platform is not support symlink.\n");
      return ERR_SYS;
    }
    SimpleFileReader reader;
    reader.setFile(real);
    reader.setSignature(signature_file, FileReader::getSuggestedBlockSize(size), 8);
    reader.setHashString(hash);
    // The cast only removes the const that the reader's interface does not take. It is the same
    // flag that stops the transfers in Exchange and SimpleUpload, so an abort also ends the
    // reading of a large file.
    reader.setAbortFlag(const_cast<int*>(context.GetAbortFlagValue()));
    // A delta needs a usable base: a row of a file with content whose signature file is still
    // there. Otherwise delta_file stays empty, and from here on that is the sign for sending the
    // whole file.
    if (row.syncID != 0 && row.fileType != DBFileInfo::FT_DIRECTORY && row.fileType != DBFileInfo::FT_SYMBOLIC_LINK &&
        !row.signaturePath.empty() && IsFileExist(row.signaturePath, false) && row.fileSize != 0) {
      if (FSMktemp(context.GetWorkingDirectory(), &delta_file) != 0) {
        const int err = errno;
        LK_LOG(Logger::L_ERR, kComponent, "Failed to create temporary delta file, try it again\n");
        return CodeFromSystemError(err);
      }
      LK_LOG(Logger::L_DEBUG, kComponent, "prepare delta file at '%s'\n", delta_file.c_str_utf8());
      reader.setDelta(delta_file, row.signaturePath);
    } else {
      LK_LOG(Logger::L_DEBUG, kComponent, "Cannot retrieve base event info for file '%s'\n",
             context.GetPath().c_str_utf8());
    }
    reader.setFileSize(size);
    const int rc = reader.readFile();
    if (rc != 0) {
      const int err = errno;
      LK_LOG(Logger::L_ERR, kComponent, "Failed to read file for '%s', try it again %d %s\n",
             context.GetFullPath().c_str_utf8(), err, strerror(err));
      // A damaged signature would spoil each later delta as well. Once it is removed, the next try
      // finds no signature, makes no delta and reads the file in full.
      if (rc == FileReader::ERROR_SIGNATURE_CORRUPT) {
        LK_LOG(Logger::L_ERR, kComponent, "Failed to read file: signature corrupt, try it again %d %s\n", err,
               strerror(err));
        (void)platform::Unlink(row.signaturePath.str());
      }
      LK_LOG(Logger::L_ERR, kComponent, "read error: (%u)\n", static_cast<unsigned>(err));
      LK_LOG(Logger::L_ERR, kComponent, "error stack: %s\n", reader.GetErrorStack().ToString().c_str());
      if (!delta_file.empty()) (void)platform::Unlink(delta_file.str());
      // A full volume, a refused open or a lock held by another process
      // (fcntl or OFD).
      return CodeFromUnreadableFile(reader.GetErrorStack(), real);
    }
    // The file looked changed or was reported as written, but its checksum still equals the
    // recorded one. The delta is then of no use, and the content goes out as a reference.
    if (row.syncID != 0 && hash == row.fileCheckSum) {
      LK_LOG(Logger::L_INFO, kComponent, "File content of '%s' is not changed, do refer\n",
             context.GetPath().c_str_utf8());
      if (!delta_file.empty()) (void)platform::Unlink(delta_file.str());
      refer = true;
    } else {
      File again(real);  // stats the path
      // A write during the reading could leave a hash that does not belong to the data sent later.
      // Any difference from the status taken before the reading therefore ends this try.
      if (again.GetFileStatus() != before) {
        LK_LOG(Logger::L_INFO, kComponent,
               "File '%s' is modified while preparing upload (file system), try it again\n",
               context.GetPath().c_str_utf8());
        if (!delta_file.empty()) (void)platform::Unlink(delta_file.str());
        return ERR_INT;
      }
    }
  }
  request["file"]["size"] = PObject(static_cast<PObject::integer_type>(size));
  request["file"]["hash"] = hash;
  // A reference still carries the size and hash set just above, which the commit reads; it only
  // leaves out the data.
  if (refer) {
    request["file"]["refer"] = true;
    return 0;
  }
  ustring data_path = real;
  // This counts the bytes to send, while size stays that of the file. For a file of 10000 bytes
  // with a delta of 400, size is 10000 and real_size is 400. GetResumeUploadStatus measures the
  // server's offset against real_size.
  uint64_t length = size;
  if (!delta_file.empty()) {
    FILE_INFO info;
    const int rc = FSStat(delta_file, &info);
    if (rc != 0 || !info.isExist) {
      LK_LOG(Logger::L_ERR, kComponent, "PrepareFileBlock: FSStat(%s) returns %d\n", delta_file.c_str_utf8(), rc);
      (void)platform::Unlink(delta_file.str());
      return ERR_SYS;
    }
    data_path = delta_file;
    length = info.size;
  }
  PObject::binary_type data;
  data.path = data_path;
  data.offset = 0;
  data.length = length;
  request["file"]["refer"] = false;
  request["file"]["is_delta"] = !delta_file.empty();
  request["file"]["data"] = data;
  request["file"]["real_size"] = PObject(static_cast<PObject::integer_type>(length));
  return 0;
}

// Carries the short queries that send no file content. Each call uses a client of its own that
// ends with the call. The result covers only the exchange itself, so callers must look for an
// "error" member in the reply.
int UploadLocalHandler::Exchange(const PObject& request, PObject& reply) {
  EventContext& context = GetContext();
  std::unique_ptr<ProtocolClient> client = context.GetProtocolClient();
  client->SetSendAbortFlag(context.GetAbortFlagValue());
  client->SetAbortFlag(context.GetAbortFlagValue());
  return client->Request(request, reply, kTimeoutSeconds);
}

// Sends the complete request. Servers before kFirstBuildWithBody get it as one message, later ones
// as a header without the bulk data plus the request as the body. A refusal by the server is no
// failure here: the result is 0 and response holds the error.
int UploadLocalHandler::SimpleUpload(const PObject& request, PObject& response) {
  EventContext& context = GetContext();
  std::unique_ptr<ProtocolClient> client = context.GetProtocolClient();
  client->SetSendAbortFlag(context.GetAbortFlagValue());
  LK_LOG(Logger::L_DEBUG, kComponent, "Worker (%d): Upload send request: %s\n", GetWorkerId(),
         ProtoMaskedText(request).c_str_utf8());
  int rc = 0;
  if (context.GetConnectionInfo().version_info.build_number < kFirstBuildWithBody) {
    rc = client->Request(request, response, kTimeoutSeconds);
  } else {
    // A copy, because the data may disappear only from the header. The caller's request must keep
    // its file references for the body and for a job that is cached after an interruption.
    PObject header = request;
    if (header["file"].isMap()) {
      RemoveMember(header["file"], "data");
      RemoveMember(header["file"], "signature");
    }
    if (header["mac_attribute"].isMap()) RemoveMember(header["mac_attribute"], "data");
    PObject reply_body;
    rc = client->Request(header, request, response, reply_body, kTimeoutSeconds);
  }
  if (rc < 0) return rc;
  LK_LOG(Logger::L_DEBUG, kComponent, "Worker (%d): Upload receive response: %s\n", GetWorkerId(),
         ProtoMaskedText(response).c_str_utf8());
  return 0;
}

// ---------------------------------------------------------------------------
// The resumable transfer

ustring UploadLocalHandler::GetResumeToken() {
  // Made from the session, the path and a fixed word, so a later event of the same path finds the
  // job that an earlier one cached. It is local and not the "_resume_token" that the server hands
  // out.
  return ResumeTransMgr::GenToken(GetContext().GetSessionId(), GetContext().GetPath(), "Upload");
}

// Only looks and does not take the job; ResumeUpload does that. StartNewUpload asks the same
// question after a failure to learn whether its files now belong to the cache.
bool UploadLocalHandler::IsEventResumable() { return ResumeTransMgr::GetInstance().HasToken(GetResumeToken()); }

// Fetches the server's token, makes a dry run, fits the request to the answer and then sends it.
// The first two steps return 1 to go on; on 0 the server's error is already in response and is
// passed up as it is, for StartNewUpload to judge.
int UploadLocalHandler::StartNewResumeUpload(PObject& request, PObject& response, const ustring& signature_file) {
  int rc = GetResumeUploadToken(request, response);
  if (rc <= 0) return rc;
  rc = DryRunResumeUpload(request, response);
  if (rc <= 0) return rc;
  (void)PrepareRealResumeUpload(request, response, signature_file);
  rc = SimpleUpload(request, response);
  if (rc >= 0) return 0;
  // Only an interruption is cached: a timeout, an I/O error or a pause. After any other failure
  // the files stay with the caller, whose guards remove them.
  if (rc == ERR_TIMEOUT || rc == ERR_IO || IsPaused()) SaveResumeInformation(request, response, signature_file);
  return rc;
}

int UploadLocalHandler::GetResumeUploadToken(PObject& request, PObject& response) {
  PObject ask;
  GetContext().GetProtocolFactory().BuildProtocol("resume_get_token", ask);
  PObject reply;
  const int rc = Exchange(ask, reply);
  if (rc < 0) return rc;
  if (reply.hasMember("error")) {
    // The whole reply is handed over, because StartNewUpload finds a refusal by the "error" member
    // of response and not by the result.
    response = reply;
    return 0;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "Get upload resume token: %s\n", reply["resume_token"].asString().c_str_utf8());
  // Kept in the request itself, so that it is cached with the job and GetResumeUploadStatus can
  // later ask about the same transfer.
  request["_resume_token"] = reply["resume_token"].asString();
  return 1;
}

// Lets the server judge the upload before any content is sent. The data references are removed
// from a copy, and the request keeps them for the real transfer. On success the reply stays in
// response, where PrepareRealResumeUpload reads what the server asks for.
int UploadLocalHandler::DryRunResumeUpload(PObject& request, PObject& response) {
  PObject dry = request;
  dry["_action"] = "upload";
  dry["dry_run"] = true;
  if (dry["file"].isMap()) RemoveMember(dry["file"], "data");
  if (dry["mac_attribute"].isMap()) RemoveMember(dry["mac_attribute"], "data");
  PObject reply;
  const int rc = Exchange(dry, reply);
  if (rc < 0) return rc;
  response = reply;
  if (reply.hasMember("error")) {
    LK_LOG(Logger::L_ERR, kComponent, "Worker (%d): Fail to dry run upload, server response error. (reason: %s)\n",
           GetWorkerId(), reply["error"]["reason"].asString().c_str_utf8());
    return 0;
  }
  return 1;
}

// Turns the answer to the dry run into changes of the request: a reference when the server already
// has the content, a hash calculated while sending, or the signature sent along with the file.
int UploadLocalHandler::PrepareRealResumeUpload(PObject& request, PObject& response, const ustring& signature_file) {
  const PObject& reply = response;
  if (reply["file"].isMap()) {
    const PObject& file = reply["file"];
    const uint64_t file_id = file["file_id"].asUInt64();
    if (file_id != 0) {
      LK_LOG(Logger::L_INFO, kComponent, "Server side has same file hash '%s' in file_id '%llu'.\n",
             request["file"]["hash"].asString().c_str_utf8(), static_cast<unsigned long long>(file_id));
      // An id other than 0 names content that the server already holds, so the reference takes the
      // place of the data. Size and hash stay in the request for the commit.
      request["file"]["refer"] = true;
      request["file"]["file_id"] = PObject(static_cast<PObject::integer_type>(file_id));
      // The delta (if any) is no longer sent: remove it with the reference.
      PObject drop;
      drop["file"]["data"] = request["file"]["data"];
      PObjectHelper::ClearPObject(drop, GetContext().GetWorkingDirectory());
      RemoveMember(request["file"], "data");
    }
    // When the branch above has just removed the data, this test fails, and a reference is not
    // turned back into a transfer.
    if (file["hash_offload"].asBool() && request["file"]["data"].isBinary()) {
      LK_LOG(Logger::L_DEBUG, kComponent, "Server ask hash offload, calculate hash when sending file.\n");
      // Copied by value, because the assignment below replaces the very member it is read from.
      const PObject::binary_type plain = request["file"]["data"].asBinary();
      PObject::binary_ex_type ex;
      ex.path = plain.path;
      ex.offset = plain.offset;
      ex.length = plain.length;
      ex.hash_algorithm = "md4";
      request["file"]["data"] = ex;
    }
    if (file["signature_offload"].asBool()) {
      LK_LOG(Logger::L_DEBUG, kComponent, "Server ask signature offload, upload signature with file.\n");
      FILE_INFO info;
      // A signature file that cannot be found is no failure: the request then goes out without it.
      if (FSStat(signature_file, &info) == 0 && info.isExist) {
        PObject::binary_type sig;
        sig.path = signature_file;
        sig.offset = 0;
        sig.length = info.size;
        request["file"]["signature"] = sig;
      }
    }
  }
  // reply and file refer into response, so it may be emptied only after their last use. The real
  // upload then starts with an empty reply and not with that of the dry run.
  response = PObject();
  return 1;
}

void UploadLocalHandler::SaveResumeInformation(const PObject& request, const PObject& response,
                                               const ustring& signature_file) {
  const ustring token = GetResumeToken();
  ResumeTransMgr::CachedJob job;
  // The job takes over the paths of the signature and of the request's files. Once the push
  // succeeds they belong to the cache, which StartNewUpload recognizes by the token.
  ResumeTransMgr::InitialCachedJob(token, signature_file, GetContext().GetWorkingDirectory(), request, response, job);
  if (ResumeTransMgr::GetInstance().Push(job) != 0) return;  // not cached: the caller releases the files
  LK_LOG(Logger::L_INFO, kComponent, "Resumable upload error, save reuqest with local resume_token: %s.\n",
         token.c_str_utf8());
}

// Asks how much of the data has arrived and moves the request's data range to the rest. Returns 1
// to go on, 0 with the server's error in response, and a negative code when the exchange failed or
// the offset lies beyond the data.
int UploadLocalHandler::GetResumeUploadStatus(PObject& request, PObject& response) {
  PObject ask;
  GetContext().GetProtocolFactory().BuildProtocol("resume_get_status", ask);
  ask["_resume_token"] = request["_resume_token"].asString();
  PObject reply;
  const int rc = Exchange(ask, reply);
  if (rc < 0) return rc;
  if (reply.hasMember("error")) {
    LK_LOG(Logger::L_ERR, kComponent,
           "GetResumeUploadStatus: Fail to get resume upload status, server response error. (reason: %s)\n",
           reply["error"]["reason"].asString().c_str_utf8());
    response = reply;
    return 0;
  }
  if (reply["file"].isMap()) {
    const uint64_t offset = reply["file"]["offset"].asUInt64();
    const uint64_t real_size = request["file"]["real_size"].asUInt64();
    if (offset > real_size) {
      // No range past the end of the data: the transfer starts over.
      LK_LOG(Logger::L_ERR, kComponent, "GetResumeUploadStatus: offset %llu beyond the data (%llu), start over\n",
             static_cast<unsigned long long>(offset), static_cast<unsigned long long>(real_size));
      return ERR_PROTO;
    }
    LK_LOG(Logger::L_DEBUG, kComponent, "GetResumeUploadStatus: adjust upload file offset to %llu\n",
           static_cast<unsigned long long>(offset));
    // Only the range moves; real_size stays the full length for a later resume. With a real_size
    // of 1000 and an offset of 600 the rest is 400 bytes from 600 on, and an offset of 1000 leaves
    // a length of 0. The subtraction cannot wrap, since larger offsets have returned above. A
    // request that refers to content has no data to move.
    if (request["file"].isMap() && request["file"].hasMember("data")) {
      (void)SetRange(request["file"]["data"], offset, real_size - offset);
    }
  }
  return 1;
}

// Continues a cached transfer. Once the job is taken, this method answers for its files: each way
// out has to cache it again, release it, or let the commit take over the signature.
int UploadLocalHandler::ResumeUpload(const File& local, const DBFileInfo& row) {
  EventContext& context = GetContext();
  LK_LOG(Logger::L_DEBUG, kComponent, "Worker (%d): Continue resume upload for '%s'\n", GetWorkerId(),
         context.GetFullPath().c_str_utf8());
  ResumeTransMgr::CachedJob job;
  if (ResumeTransMgr::GetInstance().Take(GetResumeToken(), job) != 0) return ERR_INT;
  const PObject& cached = job.cached_req;
  const uint32_t cached_mtime = static_cast<uint32_t>(cached["mtime"]["mtime"].asUInt64());
  // The part already on the server belongs to the cached content, so time and size must still
  // match; going on with a changed file would join two different contents. The job is released, so
  // the next try can start a new upload.
  if (AdjustMtime(local.GetLastModifiedTime()) != cached_mtime || local.GetSize() != cached["file"]["size"].asUInt64()) {
    LK_LOG(Logger::L_ERR, kComponent, "Cached_request is differ from local file system for file '%s'.\n",
           context.GetFullPath().c_str_utf8());
    job.Release();
    return ERR_INT;
  }
  // The transfer goes on with the content the cached job was made of,
  // which the file still matches.
  platform::NodeInfo read_as;
  if (platform::StatNoFollow(context.GetRealFullPath().str(), &read_as) == 0) context.SetSourceRead(read_as);
  PObject request = job.cached_req;
  // The cached request may carry the session of an earlier connection, so the present one replaces
  // it. A request without that member does not get one.
  if (request.hasMember("session")) request["session"] = context.GetConnectionInfo().session;
  PObject response;
  const ustring sign_file = job.upload_sign_file;
  // Caches a new job made from the request as it stands now, with the data range already moved.
  // The old job is given the same request first, because it is the one that has to be released
  // when the cache refuses the new one.
  auto save_again = [&]() {
    job.cached_req = request;
    job.cached_resp = response;
    job.create_time = 0;
    ResumeTransMgr::CachedJob again;
    ResumeTransMgr::InitialCachedJob(GetResumeToken(), sign_file, job.working_dir, request, response, again);
    if (ResumeTransMgr::GetInstance().Push(again) != 0) job.Release();
  };
  // A status of 0 skips the transfer: response then holds the server's error and is handled by the
  // same branch as a refused upload.
  int rc = GetResumeUploadStatus(request, response);
  if (rc == 1) rc = SimpleUpload(request, response);
  if (rc < 0) {
    // The same rule as in StartNewResumeUpload: only an interruption keeps the job. Otherwise the
    // job gets the current request before the release, so that the release works on the files
    // named now.
    if (rc == ERR_TIMEOUT || rc == ERR_IO || IsPaused()) {
      save_again();
    } else {
      job.cached_req = request;
      job.Release();
    }
    return rc;
  }
  if (response.hasMember("error")) {
    const uint32_t code = static_cast<uint32_t>(response["error"]["code"].asUInt64());
    const int result = HandleUploadResponseError(code);
    // The result is the one chosen by the common error handling, but for this code the job is
    // cached again, so that a later try can continue the transfer. With any other code its files
    // are given up.
    if (code == SPROTO_ERR_RESUME_TEMPORARILY_UNAVAILABLE) {
      save_again();
    } else {
      job.cached_req = request;
      job.Release();
    }
    return result;
  }
  if (CommitDatabase(request, response, row, sign_file) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to update local event database.\n");
    job.cached_req = request;
    job.Release();
    return CommitFailureCode();
  }
  if (UploadOutcomes* outcomes = UploadOutcomesOf(context)) outcomes->NoteKnown(context.GetPath().str());
  // The request's files are released first, through request. The job's own copies are then
  // emptied, so that its release neither touches those files again nor removes the signature that
  // the row now uses.
  ReleaseRequest(request);
  job.cached_req = PObject();
  job.upload_sign_file = ustring();  // moved into the signature store by the commit
  job.Release();
  SetUINotification(new UINotify::ModifyNotification(context.GetEvent(), context.GetLocalWatch()));
  return 0;
}
