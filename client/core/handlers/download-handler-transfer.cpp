// The download handlers' shared transfer (DownloadHandlerBase): obtaining
// the download response (local sources, "download", the resumable
// "resume_download" and the resume of a saved transfer) and building the
// new file from it (the local file, a rebuild from a patch, or the received
// file, verified and signed in one pass).
#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "client/core/handlers/download-remote-handler.h"
#include "client/core/handlers/download-texts.h"
#include "client/core/helpers/edge-codes.h"
#include "client/core/helpers/pobject-helper.h"
#include "client/core/protocol-client.h"
#include "client/core/resume-mgr.h"
#include "client/core/ui-ipc.h"
#include "client/event/file-event.h"
#include "lib/client-control/conflict-rename.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/protocol/reply-bounds.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/proto-client.h"
#include "lib/protocol/stream.h"
#include "lib/rsapi-cpp/delta-file-reader.h"
#include "lib/rsapi-cpp/file-reader.h"
#include "lib/scope-guard.h"

namespace {

using download_texts::SameHash;

constexpr const char* kLog = "worker_debug";
// This limit is passed to Request for the token query as well as for the transfers themselves.
constexpr int kTimeoutSeconds = 90;
constexpr const char* kResumeKind = "Download";
// The strong-hash length of the signatures of downloaded files.
constexpr uint32_t kStrongHashBytes = 8;

// An empty path stands for "no file held here". ResumeDownload and ContinueResumeDownload rely on
// that to tell a transfer with a partial file from one that has none, so values of other types
// must not raise an error.
ustring PathOf(const PObject& value) {
  if (value.isBinary()) return value.asBinary().path;
  if (value.isBinaryEx()) return value.asBinaryEx().path;
  return ustring();
}

// For a saved transfer this is the number of bytes already received. It becomes the offset of the
// resumed request, so it is compared with the size of the file on disk first.
uint64_t LengthOf(const PObject& value) {
  if (value.isBinary()) return value.asBinary().length;
  if (value.isBinaryEx()) return value.asBinaryEx().length;
  return 0;
}

// Gives the file size the event carries, from which the download clients' limit on received file
// bytes is worked out. An event that is not a file event counts as 0.
uint64_t AnnouncedSize(EventContext& context) {
  const EventHandle handle = context.GetEvent();
  const FileEvent* event = EventContext::AsFileEvent(handle);
  return event != nullptr ? event->GetFileSize() : 0;
}

// A reader's failure as an engine code: a full volume is ERR_LOCAL_DISKFULL.
bool FullVolume(const FileReader& reader) { return IsFullVolume(reader.GetErrorStack()); }

}  // namespace

// Takes a whole file as the reply brings it (from its first byte) and
// computes its MD4 and its signature (the block length for its size) on
// helper threads behind the receive, in the pieces SimpleFileReader would
// read, so that the result is the same as reading the stored file again.
// What it cannot digest (a reader that failed, a resumed transfer) is left
// to that second reading.
class ReceivedFileDigest : public PStream::FileSink {
 public:
  ReceivedFileDigest(const ustring& signature_dir, int* abort_flag)
      : signature_dir_(signature_dir), abort_flag_(abort_flag) {}

  // Returning false declines the file, and PrepareDownloadFile then reads it from disk instead. A
  // file of 4096 bytes from offset 0 is taken; the same file continued at offset 1000 is declined,
  // because the hash and signature need its first bytes too. An empty file is declined as well.
  // Drop comes first so that nothing of an earlier file survives into this one.
  bool Begin(const ustring& path, uint64_t offset, uint64_t length) override {
    Drop();
    if (offset != 0 || length == 0) return false;
    signature_ = TempFile(signature_dir_);
    if (signature_.create() != 0) return false;
    // PrepareDownloadFile derives its block length with the same function from the size in the
    // response. Take compares the two, so both places must keep using the same rule.
    block_ = FileReader::getSuggestedBlockSize(length);
    reader_ = std::make_unique<PushFileReader>();
    reader_->setAbortFlag(abort_flag_);
    reader_->setHashString(hash_);
    reader_->setSignature(signature_.getPath(), block_, kStrongHashBytes);
    if (reader_->begin(length) != 0) {
      Drop();
      return false;
    }
    path_ = path;
    length_ = length;
    return true;
  }

  // Lends the buffer for the next piece, and stored() then reports how many bytes went into it.
  // While the reader works, the buffer is its own, so the data is digested without another copy.
  // Once it returns null, the spare buffer takes over and the transfer goes on undigested. If the
  // spare buffer cannot be allocated either, the result is null with a room of 0.
  char* space(size_t* room) override {
    uint8_t* into = reader_ ? reader_->space(room) : nullptr;
    into_reader_ = into != nullptr;
    if (into_reader_) return reinterpret_cast<char*>(into);
    // The digest failed: the rest of the file is only stored.
    if (!spare_) spare_.reset(new (std::nothrow) char[kSpareBytes]);
    *room = spare_ ? kSpareBytes : 0;
    return spare_.get();
  }

  // Bytes that went into the spare buffer are not committed, since the reader has no part in them.
  // The gap also keeps the processed size short of the announced length, which End checks.
  void stored(size_t n) override {
    if (into_reader_) (void)reader_->commit(n);
  }

  // Closes the digest and decides whether Take may hand it out. The transfer must have succeeded,
  // the reader must have finished without an error, and its processed size must equal the length
  // given to Begin. If 4096 bytes were announced and 4000 were digested, the result is not used
  // and the file is read again.
  void End(bool ok, uint64_t /*received*/) override {
    if (!reader_) return;
    const int rc = reader_->finish();
    digested_ = ok && rc == 0 && reader_->getProcessedSize() == length_;
    if (rc != 0) {
      LK_LOG(Logger::L_WARNING, kLog, "Failed to digest '%s' as it arrived (code: %d); it is read again.",
             path_.c_str_utf8(), rc);
    }
  }

  // Whether the file at `path` of `size` bytes was digested whole with
  // signature blocks of `block` bytes; then its MD4 goes to `*hash` and its
  // signature file to `*signature`.
  bool Take(const ustring& path, uint64_t size, uint32_t block, ustring* hash, TempFile* signature) {
    // The path, size and block length must all match, so that a digest of some other file, or one
    // signed with other blocks, is never taken for this one.
    if (!digested_ || path != path_ || size != length_ || block != block_) return false;
    *hash = hash_;
    *signature = signature_;
    // Clears digested_ too, so a result can be taken only once.
    Drop();
    return true;
  }

 private:
  // 256 * 1024 is 262144 bytes, allocated only when the reader first fails to lend a buffer.
  static constexpr size_t kSpareBytes = 256 * 1024;

  // Returns to the state before Begin. The reader goes first, because it was set up with hash_ and
  // with the path of signature_, which are reset after it. The spare buffer is kept for the next
  // file.
  void Drop() {
    reader_.reset();
    signature_ = TempFile(signature_dir_);
    digested_ = false;
    into_reader_ = false;
    hash_.clear();
    path_.clear();
    length_ = 0;
  }

  const ustring signature_dir_;
  // Not owned; it must stay valid for as long as the reader runs.
  int* abort_flag_;  // the handler's
  std::unique_ptr<PushFileReader> reader_;
  // Holds bytes that are only stored. It is reused for each such piece, and its contents do not
  // matter after stored().
  std::unique_ptr<char[]> spare_;
  TempFile signature_;
  ustring hash_;
  ustring path_;
  uint64_t length_ = 0;
  uint32_t block_ = 0;
  bool into_reader_ = false;  // the last space() lent the reader's buffer
  bool digested_ = false;
};

// ---------------------------------------------------------------------------
// The road's download step

int DownloadHandlerBase::HandleDownload(File& local_file, DBFileInfo& db_finfo) {
  // Runs one download from start to end. It gets a response by resuming a saved transfer or
  // starting a new one, then sorts the outcome: a server error goes to
  // HandleDownloadResponseError, an unchanged version only sends a notification, and anything else
  // is built by ProcessDownload and then committed to the database. The commit comes last, so a
  // record is written only for content that is in place. A negative result means the event failed.
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  const ustring full_path = context.GetFullPath();
  const ustring working_dir = context.GetWorkingDirectory();

  TempFile sign_file(context.GetSignatureDirectory());
  PObject request;
  PObject response;
  // Lives on this stack frame while the member received_digest_ points to it, so that the download
  // clients and PrepareDownloadFile can reach it without an extra parameter.
  ReceivedFileDigest digest(context.GetSignatureDirectory(), const_cast<int*>(context.GetAbortFlagValue()));
  received_digest_ = &digest;
  // Declared after digest and therefore run before digest is destroyed, on every return path.
  // Without it the member would be left pointing at a dead object.
  larkspan::ScopeGuard forget_digest([this] { received_digest_ = nullptr; });

  // ResumeDownload may itself fall back to StartNewDownload, so from here on both branches look
  // the same: a negative code, or a response to examine.
  int rc = IsDownloadResumable() ? ResumeDownload(local_file, db_finfo, request, response)
                                 : StartNewDownload(local_file, db_finfo, request, response);
  if (rc < 0) {
    // A saved transfer keeps its partly received file for the resume.
    if (!IsDownloadResumable()) PObjectHelper::ClearPObject(response, working_dir);
    return rc;
  }

  // A server error is not a negative rc. It arrives as an "error" member of a reply that was
  // received properly, including the reply to the token query, so it has to be looked for before
  // the response is used.
  if (response.hasMember("error")) {
    rc = HandleDownloadResponseError(static_cast<uint32_t>(response["error"]["code"].asUInt64()));
  } else if (const PObject& sent = request;
             sent.hasMember("sync_id") && std::as_const(response)["sync_id"].asUInt64() == sent["sync_id"].asUInt64()) {
    // The request carries the version in the local record. If that is 7 and the response also says
    // 7, there is nothing to build or commit. When everything came from local sources no request
    // was filled in, so the test is skipped. The const views read the members without creating
    // them.
    LK_LOG(Logger::L_INFO, kLog, "Worker (%d): DownloadRemote '%s' is already up to date.", GetWorkerId(),
           full_path.c_str_utf8());
    SetUINotification(new UINotify::ModifyNotification(handle, context.GetLocalWatch()));
    rc = 0;
  } else {
    rc = ProcessDownload(local_file, db_finfo, response, sign_file);
    if (rc >= 0) {
      // A failed commit is reported as ERR_SYS whatever its own code was. The signature file is
      // then still temporary and goes with sign_file.
      const int commit = CommitDatabaseDownload(response, db_finfo, sign_file.getPath());
      if (commit < 0) {
        LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to commit changes to '%s' into local database. (code: %d)",
               GetWorkerId(), context.GetPath().c_str_utf8(), commit);
        rc = ERR_SYS;
      } else {
        // Only after the commit, because from then on the database row refers to the signature
        // file. Made permanent earlier, it would be left behind by a failed commit.
        if (event.IsRegularFile()) sign_file.convert_permanent();
        SetCommittedNotification();
        rc = 0;
      }
    } else if (rc == kErrNameTooLong) {
      LK_LOG(Logger::L_CRIT, kLog, "Worker (%d): Encounter MAX_PATH_ERR when renaming '%s'.", GetWorkerId(),
             full_path.c_str_utf8());
      // The event ends as handled, without a record being committed, rather than being reported as
      // a failure.
      rc = 0;
    }
  }
  // Reached by the success, error and up-to-date paths alike, so temporary files still held by
  // either object do not pile up in the working directory. The early return above does its own
  // clean-up.
  PObjectHelper::ClearPObject(response, working_dir);
  PObjectHelper::ClearPObject(request, working_dir);
  return rc;
}

// ---------------------------------------------------------------------------
// Request, transfer and resume

bool DownloadHandlerBase::IsDownloadResumable() { return ResumeTransMgr::GetInstance().HasToken(GetResumeToken()); }

// Session, path and kind together name a saved transfer. The token is built afresh for each use,
// so all three must be the same when the job is pushed and when it is looked for.
ustring DownloadHandlerBase::GetResumeToken() {
  return ResumeTransMgr::GenToken(GetContext().GetSessionId(), GetContext().GetPath(), ustring(kResumeKind));
}

// Collects what is known locally first and asks the server only for the rest. If the event gives
// the metadata and a local copy gives the content, the response is complete and no request is
// sent. In that case `request` stays empty, which HandleDownload relies on when it compares
// versions.
int DownloadHandlerBase::StartNewDownload(const File& local_file, const DBFileInfo& /*db_finfo*/, PObject& request,
                                          PObject& response) {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  LK_LOG(Logger::L_DEBUG, kLog, "Worker (%d): Start new download for '%s'.", GetWorkerId(),
         context.GetPath().c_str_utf8());

  PObject local;
  PrepareDownloadResponseFromEvent(local_file, local);
  PrepareDownloadResponseFromLocal(local_file, local);
  LK_LOG(Logger::L_DEBUG, kLog, "Worker (%d): Prepare response from event and local: %s", GetWorkerId(),
         ProtoMaskedText(local).c_str_utf8());

  PObject require;
  const int missing = GetUnsatisfiedAttributes(local, require);
  if (missing == 0) {
    LK_LOG(Logger::L_INFO, kLog, "Worker (%d): Prepare download from %s successfully.", GetWorkerId(),
           PreparedFromLocalWord());
    response = local;
    return 0;
  }
  LK_LOG(Logger::L_INFO, kLog, "Worker (%d): Ready to prepare download from remote. (%d unsatisfield information)",
         GetWorkerId(), missing);
  LK_LOG(Logger::L_DEBUG, kLog, "Worker (%d): Unsatisfied information: %s", GetWorkerId(),
         ProtoMaskedText(require).c_str_utf8());

  // Starts from the list of missing parts, to which PrepareDownloadRequest adds the protocol and
  // version fields.
  request = require;
  // Only regular files have content worth continuing, so other types take the plain "download"
  // request.
  const bool resumable = event.IsRegularFile();
  PrepareDownloadRequest(resumable, request);
  const int rc = Download(resumable, request, response);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): failed to download '%s'. (code: %d, reason: %s)", GetWorkerId(),
           context.GetFullPath().c_str_utf8(), rc, ErrorCodeText(rc));
    // The local copy made for this response has no other owner by now and would stay in the
    // working directory.
    PObjectHelper::ClearPObject(local, context.GetWorkingDirectory());
    return rc;
  }
  // The server's members win; a local copy the server's answer replaced
  // goes with the local response.
  PObject merged = PObjectHelper::MergeIfNotExist(response, local);
  if (response.hasMember("file") && local.hasMember("file")) {
    PObject dropped;
    dropped["file"] = local["file"];
    PObjectHelper::ClearPObject(dropped, context.GetWorkingDirectory());
  }
  response = merged;
  return 0;
}

// Returns how many parts are missing and describes each in `require` in the form the request
// needs, starting at offset 0. A regular file with an mtime but no content gives 1 and a "file"
// entry. A directory with an mtime gives 0, since content is not expected of it.
int DownloadHandlerBase::GetUnsatisfiedAttributes(const PObject& o, PObject& require) {
  int count = 0;
  if (PObjectHelper::GetSupportedFileType(o) != SFT_DIRECTORY && !o.hasMember("file")) {
    require["file"]["offset"] = static_cast<uint64_t>(0);
    ++count;
  }
  if (!o.hasMember("mtime")) {
    require["mtime"]["offset"] = static_cast<uint64_t>(0);
    ++count;
  }
  return count;
}

void DownloadHandlerBase::PrepareDownloadRequest(bool resumable, PObject& request) {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  context.GetProtocolFactory().BuildProtocol(resumable ? "resume_download" : "download", request);
  const DBFileInfo record = context.GetDatabaseInfo();
  // sync_id is the version the local record holds, while target_sync_id is the one the event
  // announces. ResumeDownload later reads the target back from a saved request to see whether it
  // still fits the event.
  request["sync_id"] = static_cast<uint64_t>(record.syncID);
  request["max_id"] = static_cast<uint64_t>(record.maxSyncID);
  request["target_sync_id"] = static_cast<uint64_t>(event.GetSyncId());
  const ustring remote_root = context.GetRemoteWatch();
  // The event path brings its own leading slash. A root of "/docs" and a path of "/a.txt" give
  // "/docs/a.txt", but a root of "/" would give "//a.txt", so there the path is used alone.
  request["path"] = remote_root == ustring("/") ? context.GetPath() : remote_root + context.GetPath();
  request["force_current_version"] = false;
}

int DownloadHandlerBase::Download(bool resumable, PObject& request, PObject& response) {
  return resumable ? ResumableDownload(request, response) : SimpleDownload(request, response);
}

// Sends the request once and keeps nothing for a later try. A result of 0 means only that a reply
// came; it may still hold an "error" member, which HandleDownload checks.
int DownloadHandlerBase::SimpleDownload(const PObject& request, PObject& response) {
  std::unique_ptr<ProtocolClient> client = GetContext().GetProtocolClient();
  client->SetAbortFlag(GetContext().GetAbortFlagValue());
  client->SetFileSink(received_digest_);
  client->SetMaxFileBytes(ReceivableBytes(AnnouncedSize(GetContext())));
  LK_LOG(Logger::L_DEBUG, kLog, "Simple Download send request: %s", ProtoMaskedText(request).c_str_utf8());
  const int rc = client->Request(request, response, kTimeoutSeconds);
  if (rc < 0) return rc;
  LK_LOG(Logger::L_DEBUG, kLog, "Simple Download recv response: %s", ProtoMaskedText(response).c_str_utf8());
  return 0;
}

// Makes sure the request has a resume token, runs the transfer, and saves it if it breaks in a way
// that can be continued. A request restored from a saved job already has its token, so the first
// step is skipped for it.
int DownloadHandlerBase::ResumableDownload(PObject& request, PObject& response) {
  if (!request.hasMember("_resume_token")) {
    const int rc = GetResumeDownloadToken(request, response);
    // 0 means that the server refused the token and its error is now in `response`; a negative
    // code means that the query failed. Only 1 lets the transfer start.
    if (rc <= 0) return rc;
  }
  const int rc = ContinueResumeDownload(request, response);
  if (rc >= 0) return 0;
  // A timeout, an I/O error or a pause leaves received bytes that are still good. After other
  // failures nothing is saved, and HandleDownload then clears the response.
  if (rc == ERR_TIMEOUT || rc == ERR_IO || IsPaused()) {
    const ustring token = GetResumeToken();
    ResumeTransMgr::CachedJob job;
    ResumeTransMgr::InitialCachedJob(token, ustring(), GetContext().GetWorkingDirectory(), request, response, job);
    // After a successful push IsDownloadResumable finds the job, so HandleDownload leaves the
    // partial file alone. The original error is returned whether or not the push works.
    if (ResumeTransMgr::GetInstance().Push(job) == 0) {
      LK_LOG(Logger::L_INFO, kLog, "Resumable download error, save request and response with local resume_token: %s.",
             token.c_str_utf8());
    }
  }
  return rc;
}

// Asks for a token with a request of its own and adds it to `request`. Returns 1 when the token is
// there, 0 when the server answered with an error, and a negative code when no reply came.
int DownloadHandlerBase::GetResumeDownloadToken(PObject& request, PObject& response) {
  PObject ask;
  GetContext().GetProtocolFactory().BuildProtocol("resume_get_token", ask);
  std::unique_ptr<ProtocolClient> client = GetContext().GetProtocolClient();
  client->SetAbortFlag(GetContext().GetAbortFlagValue());
  PObject reply;
  const int rc = client->Request(ask, reply, kTimeoutSeconds);
  if (rc < 0) return rc;
  if (reply.hasMember("error")) {
    response = reply;
    return 0;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "Get download resume token: '%s'.", reply["resume_token"].asString().c_str_utf8());
  request["_resume_token"] = reply["resume_token"].asString();
  return 1;
}

int DownloadHandlerBase::ContinueResumeDownload(const PObject& request, PObject& response) {
  std::unique_ptr<ProtocolClient> client = GetContext().GetProtocolClient();
  client->SetAbortFlag(GetContext().GetAbortFlagValue());
  client->SetFileSink(received_digest_);
  client->SetMaxFileBytes(ReceivableBytes(AnnouncedSize(GetContext())));
  // A partly received file takes the rest after its bytes.
  const PObject& prepared = response;
  // On a fresh start the response is not a map yet and holds no path, so the reply target is set
  // only for a resumed transfer. The lookup goes through a const reference so that it does not add
  // empty members to the response.
  if (prepared.isMap() && !PathOf(prepared["file"]["data"]).empty()) client->SetReplyTarget(response);
  LK_LOG(Logger::L_DEBUG, kLog, "Resumable Download send request: %s", ProtoMaskedText(request).c_str_utf8());
  const int rc = client->Request(request, response, kTimeoutSeconds);
  if (rc < 0) return rc;
  LK_LOG(Logger::L_DEBUG, kLog, "Resumable Download recv response: %s", ProtoMaskedText(response).c_str_utf8());
  return 0;
}

// Takes the saved job and checks that it still fits both the event and the partial file on disk.
// If it does not, the job is released and the download starts anew. If it does, the request is
// restored and sent on through ResumableDownload, which may save the transfer again if it breaks
// once more.
int DownloadHandlerBase::ResumeDownload(const File& local_file, const DBFileInfo& db_finfo, PObject& request,
                                        PObject& response) {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  LK_LOG(Logger::L_DEBUG, kLog, "Worker (%d): Resume download for '%s'.", GetWorkerId(),
         local_file.GetPath().c_str_utf8());
  ResumeTransMgr::CachedJob job;
  // The job can be gone although IsDownloadResumable saw it a moment ago, as the check and the
  // taking are two separate calls.
  if (ResumeTransMgr::GetInstance().Take(GetResumeToken(), job) != 0) return ERR_INT;

  // A saved transfer serves only the version it was started for: under a
  // newer event its bytes would commit the older version.
  const uint64_t saved_target = std::as_const(job.cached_req)["target_sync_id"].asUInt64();
  // For example, a transfer saved for version 12 is given up when the event brings version 15.
  if (saved_target != event.GetSyncId()) {
    LK_LOG(Logger::L_INFO, kLog,
           "Worker (%d): Saved transfer of '%s' is for version %llu, the event brings %llu; start over.",
           GetWorkerId(), context.GetPath().c_str_utf8(), static_cast<unsigned long long>(saved_target),
           static_cast<unsigned long long>(event.GetSyncId()));
    job.Release();
    return StartNewDownload(local_file, db_finfo, request, response);
  }

  // Held by value, because cached_resp is emptied below while this data is still needed in
  // `response`.
  const PObject saved_data = std::as_const(job.cached_resp)["file"]["data"];
  const ustring partial = PathOf(saved_data);
  const uint64_t received = LengthOf(saved_data);
  if (!partial.empty()) {
    // Written on after its bytes, a partial file that lost or gained some
    // since would give a wrong file: such a transfer starts over.
    const File kept(partial, true);
    // With 4096 bytes recorded, the file must be exactly 4096 bytes long, because the next byte
    // asked for is the one at offset 4096.
    if (!kept.IsFile() || kept.GetSize() != received) {
      LK_LOG(Logger::L_WARNING, kLog,
             "Worker (%d): Partial file '%s' of '%s' changed since the transfer broke; start over.", GetWorkerId(),
             partial.c_str_utf8(), context.GetPath().c_str_utf8());
      job.Release();
      return StartNewDownload(local_file, db_finfo, request, response);
    }
  }

  request = job.cached_req;
  // The saved request names the session it was first sent with; the connection may have a
  // different one by now.
  if (request.hasMember("session")) request["session"] = context.GetConnectionInfo().session;
  if (!partial.empty()) {
    // The request's offset and the file put into `response` belong together: the server sends from
    // this byte, and the client appends to that file.
    request["file"]["offset"] = received;
    response["file"]["data"] = saved_data;
    LK_LOG(Logger::L_DEBUG, kLog, "Worker (%d): Continue download file to %s, offset %llu", GetWorkerId(),
           partial.c_str_utf8(), static_cast<unsigned long long>(received));
  }
  // The partial file now belongs to `response`; the rest of the job goes.
  job.cached_resp = PObject();
  job.Release();

  const int rc = ResumableDownload(request, response);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to download '%s'. (code: %d, reason: %s)", GetWorkerId(),
           context.GetFullPath().c_str_utf8(), rc, ErrorCodeText(rc));
    return rc;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Local copies

void DownloadHandlerBase::PrepareDownloadResponseFromLocal(const File& /*local_file*/, PObject& response) {
  const EventHandle handle = GetContext().GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  // The event part was filled in before this, and content it already provides is kept. The result
  // of the search is ignored on purpose: if it fails, "file" is simply still missing and is asked
  // of the server.
  if (!event.IsRegularFile() || response.hasMember("file")) return;
  (void)PrepareFilePartFromLocal(response);
}

// Looks for a local file with the hash the event names, first in the recycle bin and then in the
// sync folder, and puts a verified copy into the response. A result of 0 does not mean that one
// was found; the caller has to look for the "file" member.
int DownloadHandlerBase::PrepareFilePartFromLocal(PObject& response) {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  const ustring hash = event.GetFileHash();
  if (hash.empty()) return 0;
  FileEventDB* db = context.GetEventDatabase();
  if (db == nullptr) return 0;

  ustring source;
  ustring found;
  if (db->getFilePathByHashFromRecycle(hash, found) == 1) {
    source = context.GetRecycleBinDir() + "/" + found;
    LK_LOG(Logger::L_INFO, kLog, "Copy file from recycle bin '%s'.", found.c_str_utf8());
  } else if (db->getFilePathByHash(hash, found) == 1) {
    source = context.GetLocalWatch() + "/" + found;
    LK_LOG(Logger::L_INFO, kLog, "Copy file from syncfolder '%s'.", found.c_str_utf8());
  } else {
    return 0;
  }

  // The content is copied rather than used in place, because the new file is later moved to its
  // target, and the source must stay where it is.
  TempFile copy(context.GetWorkingDirectory());
  if (copy.create() != 0) {
    LK_LOG(Logger::L_ERR, kLog, "PreparFileFromLocal: Failed to create temp file.");
    return ERR_INT;
  }
  SimpleFileReader reader;
  ustring copied_hash;
  reader.setFile(source);
  reader.pushCopyFile(copy.getPath());
  reader.setHashString(copied_hash);
  // One pass both copies and hashes, so the hash describes the very bytes that were written to the
  // copy.
  const int rc = reader.readFile();
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "PreparFileFromLocal: Failed to prepare file [%d].", rc);
    return ERR_INT;
  }
  // The database only tells what the file held when it was recorded. It may have been changed
  // since, so the copy counts only if its own hash matches.
  if (!SameHash(copied_hash, hash)) return 0;  // the copy goes with its TempFile

  // From here the response owns the copy, and the clean-up of the response has to remove it if it
  // is not used.
  copy.convert_permanent();
  PObject::binary_type data;
  data.path = copy.getPath();
  data.offset = event.GetFileSize();
  data.length = event.GetFileSize();
  // Marked as real content rather than a reference, so PrepareDownloadFile handles it like a
  // received whole file. The digest has not seen it, so it is read once more there to be signed.
  response["file"]["refer"] = false;
  response["file"]["size"] = static_cast<uint64_t>(event.GetFileSize());
  response["file"]["hash"] = hash;
  response["file"]["data"] = data;
  return 0;
}

int DownloadHandlerBase::ProcessDownload(File& local_file, DBFileInfo& db_finfo, PObject& response,
                                         TempFile& sign_file) {
  // Done before either branch, because the time set on disk and the time committed to the database
  // both come from this response.
  if (GetContext().GetEntry().isMSDOS) AdjustMtimeForMSDOS(response);
  if (PObjectHelper::GetSupportedFileType(response) == SFT_DIRECTORY) {
    return ProcessDownloadDirectory(local_file, db_finfo, response);
  }
  return ProcessDownloadFile(local_file, response, sign_file);
}

void DownloadHandlerBase::AdjustMtimeForMSDOS(PObject& response) {
  if (!response.hasMember("mtime")) return;
  const uint32_t mtime = static_cast<uint32_t>(response["mtime"]["mtime"].asUInt64());
  // FAT file systems store modification times in steps of two seconds. Clearing the lowest bit
  // makes 1001 into 1000 and leaves 1000 as it is, so the time can be read back unchanged.
  response["mtime"]["mtime"] = static_cast<uint64_t>(mtime & ~1u);
}

// Conflicts are settled before the folder is created, since something else may stand at that path.
int DownloadHandlerBase::ProcessDownloadDirectory(File& local_file, const DBFileInfo& db_finfo, PObject& response) {
  const int rc = HandleDownloadConflict(local_file, db_finfo, response);
  if (rc < 0) return rc;
  const ustring full_path = local_file.GetPath();
  // A folder that is not there is not committed: a record without it
  // would make the next rescan remove the folder on the server.
  if (!local_file.CreateDirectoryW() && !File::IsDirectory(full_path)) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to create folder '%s'.", GetWorkerId(), full_path.c_str_utf8());
    return ERR_SYS;
  }
  (void)UpdateModifyTime(full_path, response);
  return 0;
}

// PrepareDownloadFile answers through new_file. A path other than the target is a finished file to
// be moved into place; the target's own path means that the local file already has the wanted
// content and only needs to be accepted.
int DownloadHandlerBase::ProcessDownloadFile(const File& local_file, PObject& response, TempFile& sign_file) {
  EventContext& context = GetContext();
  const ustring full_path = context.GetFullPath();
  ustring new_file;
  int rc = PrepareDownloadFile(response, new_file, sign_file);
  if (rc >= 0 && new_file != full_path) {
    (void)UpdateModifyTime(new_file, response);
    rc = MoveFileToTarget(new_file, response);
    if (rc >= 0) return 0;
  } else if (rc >= 0) {
    // The local file already holds the new content.
    DBFileInfo record = context.GetDatabaseInfo();
    // Read from disk again, to be compared with local_file, which holds the state from before the
    // transfer. A download can take long enough for the user to change or delete the file
    // meanwhile.
    File fresh(full_path, true);
    if (!fresh.Exists()) {
      LK_LOG(Logger::L_INFO, kLog, "ProcessDownloadFile: '%s' has already been removed", full_path.c_str_utf8());
      (void)context.RemoveLocalDatabaseInfo();
      rc = ERR_SYS;
    } else if (fresh.GetLastModifiedTime() != local_file.GetLastModifiedTime() ||
               fresh.GetSize() != local_file.GetSize()) {
      LK_LOG(Logger::L_INFO, kLog,
             "ProcessDownloadFile: file [%s] has been modified, remove db record and retry download. current [%d, "
             "%llu], orginal [%d, %llu]",
             full_path.c_str_utf8(), static_cast<int>(fresh.GetLastModifiedTime()),
             static_cast<unsigned long long>(fresh.GetSize()), static_cast<int>(local_file.GetLastModifiedTime()),
             static_cast<unsigned long long>(local_file.GetSize()));
      (void)context.RemoveLocalDatabaseInfo();
      // Size and time must both be unchanged. Otherwise the file would be recorded as the server's
      // version although it holds the user's newer edit.
      rc = ERR_CONFLICT_DOWNLOAD;
    } else {
      rc = AcceptLocalFileAsNewContent(fresh, record, response);
      if (rc == 0) return 0;
    }
  }
  // Reached after a failure to drop the file that was built or received. The comparison with
  // full_path matters: in the second case above new_file is the user's own file and must not be
  // removed.
  if (!new_file.empty() && new_file != full_path) (void)File::Remove(new_file);
  return rc;
}

// Produces a verified file and its signature, and names the file in new_file. Content that is only
// referred to needs no work. A patch is applied to the local file, and a whole file uses the
// digest made on arrival or is read now. Whichever way was taken, the hash must match the response
// before the file is accepted.
int DownloadHandlerBase::PrepareDownloadFile(const PObject& response, ustring& new_file, TempFile& sign_file) {
  EventContext& context = GetContext();
  const ustring full_path = context.GetFullPath();
  const PObject& file = response["file"];
  if (!response.hasMember("file") || file["refer_local"].asBool() || file["refer"].asBool()) {
    new_file = full_path;
    return 0;
  }
  const uint32_t block = FileReader::getSuggestedBlockSize(file["size"].asUInt64());
  ustring hash;
  // A whole file digested as it arrived is not read again.
  const bool digested = !file["is_delta"].asBool() && received_digest_ != nullptr &&
                        received_digest_->Take(PathOf(file["data"]), file["size"].asUInt64(), block, &hash,
                                               &sign_file);
  // When Take succeeded, sign_file already holds the finished signature, so a new temporary file
  // is created only in the other case.
  if (!digested && sign_file.create() != 0) {
    LK_LOG(Logger::L_ERR, kLog, "PrepareDownloadFile: Failed to prepare temporary file.");
    return ERR_SYS;
  }
  int* abort_flag = const_cast<int*>(context.GetAbortFlagValue());
  bool rebuilt = false;

  if (file["is_delta"].asBool()) {
    LK_LOG(Logger::L_DEBUG, kLog, "PrepareDownloadFile: Download patch file.");
    const File target = File::CreateTempFile(context.GetWorkingDirectory());
    if (target.GetPath().empty()) {
      LK_LOG(Logger::L_ERR, kLog, "PrepareDownloadFile: Failed to prepare temporary file.");
      return ERR_SYS;
    }
    new_file = target.GetPath();
    rebuilt = true;
    LK_LOG(Logger::L_DEBUG, kLog, "PrepareDownloadFile: New file will be generated at '%s'.", new_file.c_str_utf8());
    DeltaFileReader reader;
    reader.setAbortFlag(abort_flag);
    // The patch is applied to the current local file as its basis and the result goes to a
    // separate temporary file, so the local file stays intact if patching fails. Hash and
    // signature are computed in the same pass.
    reader.setFile(PathOf(file["data"]), full_path);
    reader.pushCopyFile(new_file);
    reader.setHashString(hash);
    reader.setSignature(sign_file.getPath(), block, kStrongHashBytes);
    const int rc = reader.readFile();
    if (rc < 0) {
      // Checked before the basis is suspected, because a full disk says nothing about the patch or
      // the local file.
      if (FullVolume(reader)) {
        LK_LOG(Logger::L_ERR, kLog, "PrepareDownloadFile: No space left to build '%s'.", full_path.c_str_utf8());
        return ERR_LOCAL_DISKFULL;
      }
      if (CodeFromDeltaResult(rc) == ERR_INT) return ERR_INT;
      LK_LOG(Logger::L_WARNING, kLog, "PrepareDownloadFile: Check basis file of (%s) after patching failure.",
             full_path.c_str_utf8());
      // Patching also fails when the basis has changed. A negative result ends this attempt, and
      // ProcessDownloadFile then removes new_file; 0 means that the local file may stand as the
      // new content.
      const int settled = HandleDownloadPatchError(response);
      if (settled < 0) return settled;
      LK_LOG(Logger::L_INFO, kLog, "PrepareDownloadFile: Basis file is the same as the new file.");
      (void)File::Remove(new_file);
      new_file = full_path;
      return 0;
    }
  } else if (digested) {
    LK_LOG(Logger::L_DEBUG, kLog, "PrepareDownloadFile: Download whole file, verified and signed as it arrived.");
    new_file = PathOf(file["data"]);
  } else {
    LK_LOG(Logger::L_DEBUG, kLog, "PrepareDownloadFile: Download whole file.");
    new_file = PathOf(file["data"]);
    SimpleFileReader reader;
    reader.setAbortFlag(abort_flag);
    reader.setFile(new_file);
    reader.setHashString(hash);
    reader.setSignature(sign_file.getPath(), block, kStrongHashBytes);
    const int rc = reader.readFile();
    if (rc < 0) {
      if (FullVolume(reader)) {
        LK_LOG(Logger::L_ERR, kLog, "PrepareDownloadFile: No space left to sign '%s'.", full_path.c_str_utf8());
        return ERR_LOCAL_DISKFULL;
      }
      LK_LOG(Logger::L_ERR, kLog, "PrepareDownloadFile: Failed to verify new file, try it again.");
      return ERR_SYS;
    }
  }

  // The one check shared by the rebuilt file, the file digested on arrival and the file read just
  // now.
  if (SameHash(hash, file["hash"].asString())) return 0;
  LK_LOG(Logger::L_WARNING, kLog, "PrepareDownloadFile: Check basis file of (%s) after patching failure.",
         full_path.c_str_utf8());
  const int settled = HandleDownloadPatchError(response);
  if (settled < 0) return settled;
  LK_LOG(Logger::L_INFO, kLog, "PrepareDownloadFile: Basis file is the same as the new file.");
  // A received whole file is left to the response's clean-up.
  if (rebuilt) (void)File::Remove(new_file);
  // Pointing at the target tells ProcessDownloadFile to accept the local file instead of moving
  // one.
  new_file = full_path;
  return 0;
}

// Finds out why the built or received file is not the expected one by looking at the local file it
// was based on. Returns 0 when the local file can be kept as the new content and a negative code
// when this attempt is over.
int DownloadHandlerBase::HandleDownloadPatchError(const PObject& response) {
  EventContext& context = GetContext();
  const ustring full_path = context.GetFullPath();
  File file(full_path, true);
  if (!file.Exists()) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): HandleDownloadPatchError: Basis unchanged but cannot prepare file. (basis removed)",
           GetWorkerId());
    return ERR_INT;
  }
  const DBFileInfo record = context.GetDatabaseInfo();
  const int conflict = TestDownloadConflict(file, record, response);
  if (conflict < 0) return conflict;
  switch (conflict) {
    // The local file is as it was recorded, so it cannot explain the failure, and the attempt
    // counts against the event.
    case CONFLICT_NONE: {
      LK_LOG(Logger::L_ERR, kLog,
             "Worker(%d): HandleDownloadPatchError: Basis unchanged but cannot prepare file. (incorrect patch file)",
             GetWorkerId());
      // The event's error count holds its earlier failed tries: the error
      // policy raises it once for every failure of a server event it
      // retries (this one included, after this handler), so counting here
      // as well would give the event up a try early.
      const int32_t failures = EventContext::AsFileEvent(context.GetEvent())->GetErrorCount() + 1;
      // Strictly greater, so the failure that just reaches the limit is still retried.
      if (failures > kMaxPatchFailures) {
        LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Give up '%s' after %d failed attempts to build it.", GetWorkerId(),
               full_path.c_str_utf8(), static_cast<int>(failures));
        SetErrorAction(ACTION_DONE);
        // The error policy reports nothing for an event ended here.
        (void)UI_IPC::ReportSessionErrorToUI(context.GetEntry().conn_id, context.GetSessionId(), ERR_SYS,
                                             context.GetAbortFlagValue());
      }
      return ERR_SYS;
    }
    case CONFLICT_IGNORE:
    case CONFLICT_REMOVED: return 0;
    case CONFLICT_CONTENT: return HandleContentConflict(file, record, response);
    default: break;
  }
  const char* reason = conflict == CONFLICT_CASE ? "CaseConflict" : "Conflict";
  FILE_INFO info;
  // Other conflicts move the changed local file aside under a new name, which needs the file's
  // details first.
  if (FSStat(full_path, &info, false) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to get file info for '%s'", full_path.c_str_utf8());
    return ERR_SYS;
  }
  LK_LOG(Logger::L_INFO, kLog, "Worker (%d): HandleDownloadPatchError: Basis changed, try to resolve conflict (%s).",
         GetWorkerId(), reason);
  if (ConflictRename(info.path, context.GetConnectionInfo().computer_name, ustring(reason)) < 0) return ERR_SYS;
  // The rename only clears the way. This attempt has still produced no usable file, so it is
  // reported as failed.
  return ERR_INT;
}
