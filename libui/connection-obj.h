// ConnectionObj: the registry's object for one server connection
// (bh-manager.h): the connection's settings and state, and its share
// monitor (share-monitor.h), whose findings it relays to the registry.
//
// The registry creates one per registered connection and is the only code
// that touches it: every operation runs on the caller's thread under the
// registry's connection mutex; the object has no lock of its own. The
// entry is replaced (setEntry) only while the monitor is stopped, since a
// running pass reads it without a lock. The relays are signal to signal
// with Qt's automatic connection type, queued from the monitor's thread.
// Log lines go to "proto_ui_debug".
#pragma once

#include <QObject>
#include <QVector>

#include <cstdint>
#include <list>
#include <memory>

#include "gui-data/connection-entry.h"
#include "gui-data/session-info.h"

class ShareMonitorThread;

class ConnectionObj : public QObject {
  Q_OBJECT

 public:
  // A copy of `entry`, status 0, error 0 and a stopped share monitor;
  // `now_ms` (the registry's monotonic clock) is the status time.
  ConnectionObj(const ConnectionEntry& entry, int64_t now_ms);
  // Stops the share monitor when it runs and waits for its thread.
  ~ConnectionObj() override;
  ConnectionObj(const ConnectionObj&) = delete;
  ConnectionObj& operator=(const ConnectionObj&) = delete;

  const ConnectionEntry& entry() const { return entry_; }
  // Only while the share monitor is stopped.
  void setEntry(const ConnectionEntry& entry) { entry_ = entry; }
  // Every member of the entry back to ConnectionEntry's defaults.
  void clearEntry();

  // Connection status and error (values in bh-manager.h) and the status
  // time: the monotonic time of the last "connected" report, of the
  // creation, or of the last resume or reset.
  int status() const { return status_; }
  void setStatus(int status) { status_ = status; }
  int error() const { return error_; }
  void setError(int error) { error_ = error; }
  int64_t statusTimeMs() const { return status_time_ms_; }
  void setStatusTimeMs(int64_t ms) { status_time_ms_ = ms; }

  // The share monitor's controls (monitor-thread.h): start (nothing when it
  // runs); force start (wakes a sleeping monitor, runs one pass of a
  // stopped one); stop, waiting without a time limit for the thread; wake
  // up a sleeping monitor.
  void startShareMonitor();
  void forceStartShareMonitor();
  void stopShareMonitor();
  void wakeupShareMonitor();
  // The monitor, for its owner's tests and the registry's checks.
  ShareMonitorThread* shareMonitor() const { return share_monitor_.get(); }

 Q_SIGNALS:
  void sigRemoveSessions_StartToBHManager(std::list<uint64_t> session_ids);
  void sigPropChangeSessions_StartToBHManager(QVector<SessionInfo> sessions);
  void sigResumeSessionForMounted_StartToBHManager(quint64 session_id);

 private:
  ConnectionEntry entry_;
  int status_ = 0;
  int error_ = 0;
  int64_t status_time_ms_ = 0;
  // A child of this object (it moves with it to another thread); deleted
  // by the destructor after its thread has ended.
  std::unique_ptr<ShareMonitorThread> share_monitor_;
};
