/*
 * Runs one request against the server and leaves the placing of what arrived to subclasses.
 * slotStartTask drives the job: buildConnection takes a kept channel or opens one, makeRequest
 * fills the request, runProtocol reaches exchange for the transfer, releaseChannel settles the
 * channel, and handleResult reports the end. RunnerChannel holds the channel, TLS session and
 * receive folder between jobs; each is moved or copied out under its lock. The abort flag is the
 * one piece of job state that another thread writes while the channel polls it, so the channel
 * must let go of it before the runner is gone.
 */
#include "ui-backup/explorer/protocol/protocol-runner.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <string>

#include "lib/channel/channel.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/proto-client.h"
#include "lib/protocol/stream.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "libui/app-folders.h"
#include "libui/protocol-ui.h"

namespace {

constexpr char kLog[] = "default_component";
// Serves twice: as the timeout set on a new channel and as the base from which exchange derives
// the longest wait for a reply.
constexpr unsigned kChannelTimeoutSeconds = 60;

void RemoveReceivedFile(const PObject& value) {
  if (!value.isBinary()) return;
  const ustring& path = value.asBinary().path;
  // The result is ignored because the file may already be gone: placing it on the same volume
  // renames it away.
  if (!path.empty()) (void)FSRemove(path, false);
}

}  // namespace

// Defined here, where QTemporaryDir is complete; the header only forward-declares it, and the
// unique_ptr member needs the full type to delete it.
RunnerChannel::RunnerChannel() = default;
RunnerChannel::~RunnerChannel() = default;

std::unique_ptr<Channel> RunnerChannel::Take(const std::string& server) {
  cat::LockGuard hold(mu_);
  if (!channel_ || server_ != server) {
    // A channel kept under another key is closed here rather than left in the slot, so asking for
    // server B gives up the one to server A.
    channel_.reset();
    return nullptr;
  }
  return std::move(channel_);
}

void RunnerChannel::GiveBack(std::unique_ptr<Channel> channel, const std::string& server) {
  cat::LockGuard hold(mu_);
  channel_ = std::move(channel);
  server_ = server;
}

cat::TlsSession RunnerChannel::Session(const std::string& server) {
  cat::LockGuard hold(mu_);
  return session_server_ == server ? session_ : nullptr;
}

// A null session returns early, so a channel that has none does not wipe out one kept earlier.
void RunnerChannel::KeepSession(const Channel& channel, const std::string& server) {
  cat::TlsSession session = channel.GetTlsSession();
  if (!session) return;
  cat::LockGuard hold(mu_);
  session_ = std::move(session);
  session_server_ = server;
}

std::unique_ptr<QTemporaryDir> RunnerChannel::TakeFolder(const QString& receive_folder) {
  cat::LockGuard hold(mu_);
  if (!folder_ || folder_parent_ != receive_folder) {
    // Destroying the QTemporaryDir also deletes the folder from disk.
    folder_.reset();
    return nullptr;
  }
  return std::move(folder_);
}

void RunnerChannel::GiveBackFolder(std::unique_ptr<QTemporaryDir> folder, const QString& receive_folder) {
  cat::LockGuard hold(mu_);
  folder_ = std::move(folder);
  folder_parent_ = receive_folder;
}

// Channel and folder are moved out under the lock and destroyed at the end of the function, so
// closing and deleting do not hold up other users of the slot. KeepSession takes mu_ itself and is
// therefore called after the locked block.
void RunnerChannel::Close() {
  std::unique_ptr<Channel> closing;
  std::unique_ptr<QTemporaryDir> removing;
  std::string server;
  {
    cat::LockGuard hold(mu_);
    closing = std::move(channel_);
    removing = std::move(folder_);
    server = server_;
  }
  // Its session outlives it, for the queue's next channel.
  if (closing) KeepSession(*closing, server);
}

ProtocolRunner::ProtocolRunner(const ConnectionEntry& connection, const QString& location, uint64_t announced_bytes)
    : connection_(connection),
      location_(location),
      announced_bytes_(announced_bytes),
      receive_folder_(AppFoldersOfThisProgram().data + "/tmp") {}

ProtocolRunner::~ProtocolRunner() = default;

// Positive codes count as success, and codes outside the list collapse: -3 (no channel) becomes
// -1, while ERR_NOENT passes through unchanged.
int ProtocolRunner::queueCodeOf(int end_code) {
  if (end_code >= 0) return 0;
  switch (end_code) {
    case ERR_PROTO:
    case ERR_TIMEOUT:
    case ERR_LOCAL_DISKFULL:
    case ERR_NOENT:
    case ERR_PERMISS: return end_code;
    default: return -1;
  }
}

bool ProtocolRunner::aborted() const {
  // std::atomic_ref needs a non-const int, hence the cast; the flag is only read here.
  return std::atomic_ref<int>(const_cast<int&>(abort_flag_)).load(std::memory_order_relaxed) != 0;
}

void ProtocolRunner::slotStartTask() {
  request_ = std::make_unique<PObject>();
  // The flag is cleared when the runner is made, never here: an abort that
  // arrived before the job began in the worker thread must hold.
  PObject reply;
  int code = buildConnection();
  if (code < 0) {
    LK_LOG(Logger::L_ERR, kLog, "buildConnection failed.\n");
  } else {
    makeRequest();
    code = runProtocol(reply);
    // Only -1 on a reused channel is tried again, and once at most. That includes an error reply,
    // which exchange also turns into -1; refusals such as ERR_LOCAL_DISKFULL keep their own code
    // and are final.
    if (code == -1 && reused_channel_ && !aborted()) {
      // The task's channel may have been closed by the server while it
      // waited: the request (a read) goes once more on a new one.
      LK_LOG(Logger::L_INFO, kLog, "The kept channel failed; the request goes again on a new one.\n");
      // Must run while the reply still names the received files, so before it is cleared.
      dropReceived(reply);
      reply = PObject();
      releaseChannel(false);
      // Take emptied the slot and releaseChannel(false) put nothing back, so this opens a new
      // channel. The request built earlier is sent unchanged.
      code = buildConnection();
      if (code >= 0) code = runProtocol(reply);
    }
    if (code < 0) LK_LOG(Logger::L_ERR, kLog, "runProtocol failed.\n");
  }
  // Comes before handleResult, which reports the end: the task's next runner can then find the
  // channel in the slot.
  releaseChannel(code == 0 && !aborted());
  handleResult(code, reply);
}

// With server "nas", port 1234, session "abc" and TLS the key starts "nas:1234/abc/tls/", followed
// by the proxy and tunnel texts. A new session gives a new key, so a channel opened under the old
// one no longer matches.
std::string ProtocolRunner::serverKey() const {
  const ConnectionInfo& info = connection_.conn_info;
  // The route counts too: a channel through a proxy or tunnel is kept only
  // for the same one.
  return std::string(info.server_ip.c_str_utf8()) + ":" + std::to_string(info.server_port) + "/" +
         info.session.c_str_utf8() + (info.use_ssl ? "/tls" : "") + "/" + connection_.proxy_info.toString() + "/" +
         connection_.tunnel_info.toString();
}

void ProtocolRunner::releaseChannel(bool keep) {
  if (!channel_) return;
  // A kept channel outlives this runner and would otherwise go on polling a flag in freed memory.
  channel_->SetFlag(nullptr);
  // Done before GiveBack moves the channel away, and also after a failed exchange, so the next
  // connection may still resume the session.
  if (shared_ != nullptr) shared_->KeepSession(*channel_, serverKey());
  if (keep && shared_ != nullptr) {
    shared_->GiveBack(std::move(channel_), serverKey());
  } else {
    channel_.reset();
  }
  reused_channel_ = false;
}

void ProtocolRunner::slotAbortTask() {
  LK_LOG(Logger::L_DEBUG, kLog, "Setting Abort Flag.\n");
  // Relaxed order is enough, since the flag announces no other data.
  std::atomic_ref<int>(abort_flag_).store(1, std::memory_order_relaxed);
}

void ProtocolRunner::slotUpdateProgress() {
  // There is nothing to report until exchange has made the stream.
  if (!stream_) return;
  ustring item;
  uint64_t sent = 0;
  uint64_t total = 0;
  stream_->GetStatus(item, sent, total);
  Q_EMIT sigUpdateProgress(sent, total);
}

int ProtocolRunner::buildConnection() {
  const ConnectionInfo& info = connection_.conn_info;
  reused_channel_ = false;
  if (shared_ != nullptr) {
    channel_ = shared_->Take(serverKey());
    if (channel_) {
      reused_channel_ = true;
      // A kept channel is already open, with TLS and timeout set; it lacks only this runner's
      // flag.
      channel_->SetFlag(&abort_flag_);
      return 0;
    }
  }
  channel_ = CreateChannelByConnectionType(connection_.proxy_info, connection_.tunnel_info, info.use_ssl);
  if (!channel_) {
    LK_LOG(Logger::L_ERR, kLog, "Channel not determined, abort !!\n");
    return -3;
  }
  // The flag is handed over before the connection is made, so an abort
  // also ends a connect that hangs.
  channel_->SetFlag(&abort_flag_);
  int code = channel_->Open(info.server_ip.c_str_utf8(), static_cast<int>(info.server_port));
  if (code < 0) {
    LK_LOG(Logger::L_ERR, kLog, "ProBHGetSvrAuth: Fail to open channel %s:%d %s\n", info.server_ip.c_str_utf8(),
           static_cast<int>(info.server_port), ErrorCodeText(code));
    // The unopened channel stays in channel_; slotStartTask drops it through
    // releaseChannel(false).
    return code;
  }
  if (info.use_ssl) {
    // The session has to be set before the TLS setup, as resumption is offered in the handshake.
    if (shared_ != nullptr) channel_->SetTlsSession(shared_->Session(serverKey()));
    code = ProCommonSetupSSLChannel(*channel_, info);
    if (code < 0) return code;
  }
  channel_->SetTimeout(kChannelTimeoutSeconds);
  LK_LOG(Logger::L_DEBUG, kLog, "buildConnection done\n");
  return code;
}

void ProtocolRunner::handleResult(int code, const PObject& /*reply*/) { Q_EMIT sigJobDone(code); }

QString ProtocolRunner::jobFolder() const { return job_folder_ ? job_folder_->path() : QString(); }

int ProtocolRunner::exchange(ProtoCall call, PObject& reply) {
  stream_ = std::make_unique<PStream>();
  if (shared_ != nullptr) job_folder_ = shared_->TakeFolder(receive_folder_);
  if (!job_folder_) job_folder_ = std::make_unique<QTemporaryDir>(QDir::cleanPath(receive_folder_) + "/job-XXXXXX");
  if (!job_folder_->isValid()) {
    LK_LOG(Logger::L_ERR, kLog, "cannot make a receive folder in %s\n", receive_folder_.toUtf8().constData());
    job_folder_.reset();
    return -1;
  }
  // The file arrives in the receive folder and, when the target lies on
  // another volume, is copied there: both must hold what was announced.
  const std::string target_folder = QFileInfo(location_).absolutePath().toUtf8().toStdString();
  for (const std::string& folder : {job_folder_->path().toUtf8().toStdString(), target_folder}) {
    if (!HasFreeSpaceFor(folder, announced_bytes_)) {
      LK_LOG(Logger::L_ERR, kLog, "Not enough free space in %s for %llu bytes\n", folder.c_str(),
             static_cast<unsigned long long>(announced_bytes_));
      // The job folder is still held here; it is given back or removed by dropReceived, or else
      // removed with the runner.
      return ERR_LOCAL_DISKFULL;
    }
  }
  stream_->SetDefaultRecvLocation(ustring(job_folder_->path().toUtf8().constData()));
  ReplyBounds bounds;
  bounds.max_bytes = kMaxReplyBytes;
  bounds.max_values = kMaxReplyValues;
  bounds.max_wait = ReplyWaitFor(static_cast<int>(kChannelTimeoutSeconds));
  const uint64_t receivable = ReceivableBytes(announced_bytes_);
  // Clamps instead of wrapping: with receivable at UINT64_MAX - 5, adding 16777216 would wrap to
  // 16777210 and refuse a large file that was properly announced.
  bounds.max_file_bytes = receivable > UINT64_MAX - kUnannouncedFileBytes ? UINT64_MAX
                                                                          : receivable + kUnannouncedFileBytes;
  const int code = call(*channel_, *stream_, *request_, reply, bounds);
  if (code < 0) {
    LK_LOG(Logger::L_ERR, kLog, "ProtoDownload: Error code %d\n", code);
    // What the bounds refused says why; any other failure is the
    // exchange's.
    return code == ERR_PROTO || code == ERR_TIMEOUT || code == ERR_LOCAL_DISKFULL ? code : -1;
  }
  LK_LOG(Logger::L_DEBUG, kLog, ">>> %s\n", ProtoMaskedText(reply).c_str_utf8());
  // An error reply ends as -1 although the transfer itself worked, so the channel is not kept
  // after it.
  if (!reply.hasMember("error")) return 0;
  LK_LOG(Logger::L_ERR, kLog, "response with error (%d) reason [%s] \n",
         static_cast<int>(reply["error"]["code"].asUInt32()), reply["error"]["reason"].asString().c_str_utf8());
  return -1;
}

void ProtocolRunner::dropReceived(const PObject& reply) {
  const PObject& data = reply["data"];
  RemoveReceivedFile(data["mac_attribute"]);
  RemoveReceivedFile(data["file"]);
  RemoveReceivedFile(reply["file"]["data"]);
  // Whatever a cut transfer left unnamed goes with the folder; a folder
  // left empty serves the task's next job.
  constexpr QDir::Filters kAny = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
  if (job_folder_ && shared_ != nullptr && QDir(job_folder_->path()).isEmpty(kAny)) {
    shared_->GiveBackFolder(std::move(job_folder_), receive_folder_);
  }
  // After GiveBackFolder the pointer is already null and this does nothing; otherwise it deletes
  // the folder with everything left in it.
  job_folder_.reset();
}
