// ProtocolRunner: one restore or download of one server node, run directly
// against the NAS on a channel of its own, built from a copy of the
// connection's settings. A runner runs one job (slotStartTask), reports one
// end code through sigJobDone (0 success, negative failure) and is never
// reused. RestoreRunner and DownloadRunner give the request, the protocol
// call and what is done with the reply.
//
// Files arrive in a private folder made for the job inside the receive
// folder (the data folder's "tmp"); that folder and whatever is left in it
// are removed when the job ends, so an error reply, a cut transfer or an
// abort leaves nothing behind.
//
// What the server may send is bounded as the engine bounds its replies
// (lib/protocol/reply-bounds.h): the file may be as large as the listing
// announced it (with the room a reply's framing and unannounced attribute
// files take), and must fit the free space of the receive folder's volume
// and of the target's; keep-alives are counted and timed, carry no files,
// and with the reply proper hold at most kMaxReplyBytes and
// kMaxReplyValues. A job refused by these bounds ends with the code that
// says why (end codes below), which the operation queue shows in its row.
//
// End codes (sigJobDone): 0; -1 for a failure of the exchange or of the
// placing; -3 without a channel; the channel's own code when it does not
// open; and for a refusal ERR_LOCAL_DISKFULL (no room for the announced
// file), ERR_PROTO (the server sent more than the bounds allow, a file
// larger than announced or a keep-alive with files) or ERR_TIMEOUT (no
// reply after the keep-alives' count or wait); and for a placing that
// failed ERR_LOCAL_DISKFULL (the target's volume filled), ERR_NOENT (the
// target's folder is gone) or ERR_PERMISS (it may not be written).
//
// Threads: the runner lives in its task's worker thread, where
// slotStartTask runs. slotAbortTask and slotUpdateProgress are called from
// the operation queue's thread: the abort flag is written atomically (the
// channel polls it the same way) and the stream's counters are read under
// its own lock. The stream and channel are made once, inside the job, and
// deleted only with the runner.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

#include "gui-data/connection-entry.h"
#include "lib/channel/channel.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "lib/protocol/object.h"
#include "lib/protocol/reply-bounds.h"

class PStream;
class QTemporaryDir;

// The open channel that the runners of one task take in turn: a runner
// takes it (when it was opened to the same server for the same session),
// runs its one request and reply on it and gives it back after an exchange
// that ended well, so a folder's contents follow one another on one
// connection with one TLS handshake; after any failure the channel is
// dropped and the next runner opens a new one. Every request and reply is
// the same as on a channel of the runner's own. The same goes for the
// private receive folder: one that a job left empty serves the next job,
// so a file costs no folder of its own. The slot also keeps the TLS
// session of the last channel, so that the next channel to the same
// server (after a failure, or once the queue had no work) resumes it
// rather than making a full handshake; the pin is still checked on it.
// Any thread: the slot is locked; what is taken out belongs to the runner
// alone.
class RunnerChannel {
 public:
  RunnerChannel();
  ~RunnerChannel();
  RunnerChannel(const RunnerChannel&) = delete;
  RunnerChannel& operator=(const RunnerChannel&) = delete;

  // The channel kept for `server` (null when none is, or one for another).
  std::unique_ptr<Channel> Take(const std::string& server);
  void GiveBack(std::unique_ptr<Channel> channel, const std::string& server);
  // The session kept for `server` (null: none), and the keeping of a
  // channel's session as it stands (a channel without a resumable one
  // leaves the kept one).
  cat::TlsSession Session(const std::string& server);
  void KeepSession(const Channel& channel, const std::string& server);
  // The kept receive folder when it lies in `receive_folder` (else null),
  // and its return, empty, after a job that ended well.
  std::unique_ptr<QTemporaryDir> TakeFolder(const QString& receive_folder);
  void GiveBackFolder(std::unique_ptr<QTemporaryDir> folder, const QString& receive_folder);
  // Closes the kept channel and removes the kept folder (the queue has no
  // more work for them).
  void Close();

 private:
  cat::ThreadMutex mu_;
  std::unique_ptr<Channel> channel_;       // guarded by mu_
  std::string server_;                     // guarded by mu_
  std::unique_ptr<QTemporaryDir> folder_;  // guarded by mu_
  QString folder_parent_;                  // guarded by mu_
  cat::TlsSession session_;                // guarded by mu_
  std::string session_server_;             // guarded by mu_
};

class ProtocolRunner : public QObject {
  Q_OBJECT

 public:
  // What one reply proper and its keep-alives may hold together: a
  // restore's or download's reply names a file and its times, far less.
  static constexpr uint64_t kMaxReplyBytes = uint64_t{4} << 20;
  static constexpr uint32_t kMaxReplyValues = 65536;
  // Room beside the announced file for attribute files a listing does not
  // announce (a restore's "mac_attribute", removed once received).
  static constexpr uint64_t kUnannouncedFileBytes = uint64_t{16} << 20;

  // `location`: the full local path of the result; `announced_bytes`: the
  // size of the file as the server listed it (0 for a folder).
  ProtocolRunner(const ConnectionEntry& connection, const QString& location, uint64_t announced_bytes);
  ~ProtocolRunner() override;

  // What the operation queue reports for a job that ended with
  // `end_code`: 0, a refusal's or a placing's code (it says why), or -1.
  static int queueCodeOf(int end_code);

  // After the job: it moved a local item to its conflict name.
  bool conflictKept() const { return conflict_kept_; }

  // The task's channel slot to take the channel from and give it back to
  // (null: a channel of the job's own). It outlives the runner. Before
  // the job.
  void setSharedChannel(RunnerChannel* shared) { shared_ = shared; }

  // Where the job's private receive folder is made. Default: the data
  // folder's "tmp" of this program's installation.
  void setReceiveFolder(const QString& folder) { receive_folder_ = folder; }
  const QString& receiveFolder() const { return receive_folder_; }

 public Q_SLOTS:
  void slotStartTask();
  void slotAbortTask();
  void slotUpdateProgress();

 Q_SIGNALS:
  void sigUpdateProgress(uint64_t progress, uint64_t total);
  void sigJobDone(int code);

 protected:
  // Opens the channel (TLS when the connection uses it), or takes the
  // task's open one, and hands it the abort flag. 0 or more, or a
  // negative code.
  virtual int buildConnection();
  virtual void makeRequest() = 0;
  virtual int runProtocol(PObject& reply) = 0;
  // Emits sigJobDone(code).
  virtual void handleResult(int code, const PObject& reply);

  using ProtoCall = int (*)(Channel&, PStream&, const PObject&, PObject&, const ReplyBounds&);
  // The shared body of runProtocol: makes the stream and the receive
  // folder, checks the room for the announced file, runs `call` within the
  // reply's bounds, reads "error". 0, -1, or a refusal's code (above).
  int exchange(ProtoCall call, PObject& reply);
  // The job's private receive folder ("" before exchange made it).
  QString jobFolder() const;
  // Removes the received files the reply names and the job's folder.
  void dropReceived(const PObject& reply);

  void setConflictKept() { conflict_kept_ = true; }

  const ConnectionEntry& connection() const { return connection_; }
  const QString& location() const { return location_; }
  PObject& request() { return *request_; }
  bool aborted() const;

 private:
  // After the exchange: the channel goes back to the task's slot when it
  // ended well (`keep`), else it is closed; either way it no longer polls
  // this runner's abort flag.
  void releaseChannel(bool keep);
  // The slot's key for this connection: server, port and session.
  std::string serverKey() const;

  std::unique_ptr<PStream> stream_;
  std::unique_ptr<Channel> channel_;
  RunnerChannel* shared_ = nullptr;  // not owned
  bool reused_channel_ = false;      // channel_ came from shared_
  std::unique_ptr<PObject> request_;
  std::unique_ptr<QTemporaryDir> job_folder_;
  const ConnectionEntry connection_;
  const QString location_;
  const uint64_t announced_bytes_;
  QString receive_folder_;
  bool conflict_kept_ = false;  // written by the job, read once it has ended
  // 0 or 1; written through std::atomic_ref, read by the channel with an
  // atomic load.
  alignas(int) int abort_flag_ = 0;
};
