// PunchTask: the life of one NAS connection inside larkspan-connect. The
// control daemon (client/punchd/punchd.h) makes one per "Connect"; on a
// thread of its own the task punches a hole to the NAS through the relay
// service and then relays local TCP connections to it
// (client/libpunch/udtrelaydaemon.h), keeping the status and the local
// port that "GetStatus" reports.
//
// States: SC_WaitToPunch (1) when made, SC_Punching (2) once the thread
// runs, then SC_Punched (3) with the port or SC_PunchFailed (4); after a
// relay has ended SC_Disconnected (0), the last port kept. A task stopped
// before its punch ended stays at SC_Punching. The task never retries.
//
// Threading: Start, Stop, Join and the destructor on the owning (control)
// thread; the status and the port are written by the task's thread and read
// by GetInfo from any thread, under `lock_`.
#pragma once

#include <string>

#include "client/libpunch/udtrelaydaemon.h"
#include "lib/autoconn.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "libquilcat/lib/thread/thread.h"

namespace punchd {

class PunchTask : public cat::Thread {
 public:
  // Status SC_WaitToPunch, port -1. `udpPunchPort` 0..65535.
  PunchTask(const std::string& serverId, const std::string& bhExternalIp, int udpPunchPort);
  // A task still running is stopped and joined first (its relay daemon and
  // members must outlive the thread).
  ~PunchTask() override;

  // The thread body: the punch, then the relay until it ends.
  void Run() override;

  // Copies the status and the local relay port (-1 until punched).
  void GetInfo(::PunchDaemon::StatusCode& status, int& port);
  // Ends the punch or the relay; returns once the relay daemon's Start has
  // returned on the task's thread (at once when it never began). The
  // thread itself is then still to be joined.
  void Stop();

  // Settings of the relay daemon; before Start only (tests shorten the
  // punch deadline with it).
  void SetRelayConfig(const LibPunch::RELAYDAEMON_CONFIG& config) { urd_.SetConfig(config); }

  const std::string& serverId() const { return serverId_; }

  // The relay daemon's report of the punch, on the task's thread; `data` is
  // the task.
  static void punch_callback(LibPunch::RELAYDAEMON_INFO info, void* data);

 private:
  const std::string serverId_;
  const std::string bhExternalIp_;
  const int udpPunchPort_;

  cat::ThreadMutex lock_;
  ::PunchDaemon::StatusCode status_ = ::PunchDaemon::SC_WaitToPunch;  // guarded by lock_
  int port_ = -1;                                                      // guarded by lock_

  LibPunch::UdtRelayDaemon urd_;  // Start on the task's thread, Stop from the owner's
};

}  // namespace punchd
