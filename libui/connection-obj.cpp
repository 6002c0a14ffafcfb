/*
 * Couples a connection's entry and state with a share monitor, relaying its signals and forwarding
 * control calls to it. Both stopping paths request the stop first and then wait for the end, since
 * the monitor was given a pointer to this object.
 */
#include "libui/connection-obj.h"

#include <QMetaType>

#include "lib/log.h"
#include "libui/share-monitor.h"

namespace {

constexpr const char* kLog = "proto_ui_debug";

}  // namespace

ConnectionObj::ConnectionObj(const ConnectionEntry& entry, int64_t now_ms) : entry_(entry) {
  // Queued signals copy their arguments through Qt's meta-type system; with an unregistered type,
  // Qt would drop the call with a warning.
  qRegisterMetaType<std::list<uint64_t>>("std::list<uint64_t>");
  qRegisterMetaType<QVector<SessionInfo>>("QVector<SessionInfo>");
  share_monitor_ = std::make_unique<ShareMonitorThread>(this);
  share_monitor_->setParent(this);
  connect(share_monitor_.get(), &ShareMonitorThread::sigPropChangeSessions_StartToConnectionObj, this,
          &ConnectionObj::sigPropChangeSessions_StartToBHManager);
  connect(share_monitor_.get(), &ShareMonitorThread::sigResumeSessionForMounted_StartToConnectionObj, this,
          &ConnectionObj::sigResumeSessionForMounted_StartToBHManager);
  status_time_ms_ = now_ms;
}

ConnectionObj::~ConnectionObj() {
  // A forced single pass may still be ending by itself: wait in any case.
  (void)share_monitor_->stopMonitor();
  share_monitor_->waitForEnd();
  // Deleting the monitor here also takes it off the child list, so the QObject base destructor
  // does not delete it a second time.
  share_monitor_.reset();
}

void ConnectionObj::clearEntry() { entry_ = ConnectionEntry(); }

void ConnectionObj::startShareMonitor() {
  LK_LOG(Logger::L_DEBUG, kLog, "shareMonitor start\n");
  share_monitor_->startMonitor();
}

void ConnectionObj::forceStartShareMonitor() {
  LK_LOG(Logger::L_DEBUG, kLog, "shareMonitor force start\n");
  share_monitor_->forceStart();
}

void ConnectionObj::stopShareMonitor() {
  (void)share_monitor_->stopMonitor();
  share_monitor_->waitForEnd();
  LK_LOG(Logger::L_DEBUG, kLog, "shareMonitor stopped\n");
}

void ConnectionObj::wakeupShareMonitor() {
  LK_LOG(Logger::L_DEBUG, kLog, "shareMonitor wakeup\n");
  share_monitor_->wakeup();
}
