#include "client/punchd/punch-task.h"

#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace punchd {

namespace {
constexpr char kLog[] = "punchd";
}  // namespace

PunchTask::PunchTask(const std::string& serverId, const std::string& bhExternalIp, int udpPunchPort)
    : serverId_(serverId), bhExternalIp_(bhExternalIp), udpPunchPort_(udpPunchPort) {}

PunchTask::~PunchTask() {
  // The base destructor would wait for Run only after urd_ is gone, so a
  // running relay is ended and waited for here.
  const ThreadState state = GetState();
  if (state != STATE_NEW && state != STATE_JOINED && !IsDetached()) {
    Stop();
    (void)Join();
  }
}

void PunchTask::Run() {
  LK_LOG(Logger::L_INFO, kLog, "Punch to serverId='%s' bhExternalIp='%s' udpPunchPort='%d'\n", serverId_.c_str(),
         bhExternalIp_.c_str(), udpPunchPort_);
  {
    cat::LockGuard guard(lock_);
    status_ = ::PunchDaemon::SC_Punching;
  }
  LibPunch::RELAYDAEMON_OPTIONS options;
  options.globalServerUrl = LibPunch::GlobalServerUrl();  // plain HTTP, "/Serv.php"
  options.fernlinkId = serverId_;
  options.serviceId = LibPunch::ID_LARKSPAN;
  options.bhExternalIp = bhExternalIp_;
  options.udpPunchPort = static_cast<uint16_t>(udpPunchPort_);
  // Returns once the punch has failed or the relay that followed has ended.
  (void)urd_.Start(options, &PunchTask::punch_callback, this);
  cat::LockGuard guard(lock_);
  if (status_ == ::PunchDaemon::SC_Punched) status_ = ::PunchDaemon::SC_Disconnected;
}

void PunchTask::punch_callback(LibPunch::RELAYDAEMON_INFO info, void* data) {
  auto* task = static_cast<PunchTask*>(data);
  {
    cat::LockGuard guard(task->lock_);
    if (info.errCode != LibPunch::ERR_SUCCESS) {
      task->status_ = ::PunchDaemon::SC_PunchFailed;
    } else {
      task->status_ = ::PunchDaemon::SC_Punched;
      task->port_ = info.tcpListenPort;
    }
  }
  LK_LOG(Logger::L_INFO, kLog,
         "Punch to id serverId='%s' bhExternalIp='%s' udpPunchPort='%d with result [code: %d] [port: %d]\n",
         task->serverId_.c_str(), task->bhExternalIp_.c_str(), task->udpPunchPort_, static_cast<int>(info.errCode),
         info.tcpListenPort);
}

void PunchTask::GetInfo(::PunchDaemon::StatusCode& status, int& port) {
  cat::LockGuard guard(lock_);
  status = status_;
  port = port_;
}

void PunchTask::Stop() {
  // The status the callback and Run leave tells how the punch ended; the
  // RELAYDAEMON_ERR_FAILED that Stop answers after a failed punch adds
  // nothing to it.
  (void)urd_.Stop();
}

}  // namespace punchd
