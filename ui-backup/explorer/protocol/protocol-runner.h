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
#include "lib/protocol/object.h"

class Channel;
class PStream;
class QTemporaryDir;

class ProtocolRunner : public QObject {
  Q_OBJECT

 public:
  explicit ProtocolRunner(const ConnectionEntry& connection);
  ~ProtocolRunner() override;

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
  // Opens the channel (TLS when the connection uses it) and hands it the
  // abort flag. 0 or more, or a negative code.
  virtual int buildConnection();
  virtual void makeRequest() = 0;
  virtual int runProtocol(PObject& reply) = 0;
  // Emits sigJobDone(code).
  virtual void handleResult(int code, const PObject& reply);

  using ProtoCall = int (*)(Channel&, PStream&, const PObject&, PObject&);
  // The shared body of runProtocol: makes the stream and the receive
  // folder, runs `call`, reads "error". 0 or -1.
  int exchange(ProtoCall call, PObject& reply);
  // The job's private receive folder ("" before exchange made it).
  QString jobFolder() const;
  // Removes the received files the reply names and the job's folder.
  void dropReceived(const PObject& reply);

  const ConnectionEntry& connection() const { return connection_; }
  PObject& request() { return *request_; }
  bool aborted() const;

 private:
  std::unique_ptr<PStream> stream_;
  std::unique_ptr<Channel> channel_;
  std::unique_ptr<PObject> request_;
  std::unique_ptr<QTemporaryDir> job_folder_;
  const ConnectionEntry connection_;
  QString receive_folder_;
  // 0 or 1; written through std::atomic_ref, read by the channel with an
  // atomic load.
  alignas(int) int abort_flag_ = 0;
};
