#include "libui/ipc.h"

#include "lib/ipc.h"
#include "lib/log.h"
#include "lib/platform/shared-memory.h"

namespace {

constexpr const char* kLog = "proto_ui_debug";

}  // namespace

std::atomic<int> DaemonLink::daemon_port_{0};
std::atomic<unsigned> DaemonLink::timeout_s_{DaemonLink::kDefaultTimeoutS};

int DaemonLink::setDaemonPort(int port) {
  daemon_port_.store(port, std::memory_order_relaxed);
  return 0;
}

int DaemonLink::daemonPort() { return daemon_port_.load(std::memory_order_relaxed); }

void DaemonLink::setTimeout(unsigned seconds) { timeout_s_.store(seconds, std::memory_order_relaxed); }

int DaemonLink::sendCommand(const PObject& request, PObject& reply) {
  const int port = daemon_port_.load(std::memory_order_relaxed);
  IPCSender sender;
  sender.setTimeout(timeout_s_.load(std::memory_order_relaxed));
  if (sender.connectToUser(port, platform::CurrentUserId()) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Open ui ipc channel failed %d\n", port);
    return -1;
  }
  const PObject& action = request["action"];
  if (action.isString() && action.asStringRef() == ustring("stop")) {
    // No reply comes. The engine checks who sent the command when it
    // accepts it, so this end stays open (half-closed) until the engine
    // has hung up; closing at once could lose the "stop".
    PObject unused;
    if (sender.send(request, false, unused) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "send ui ipc cmd failed\n");
      return -1;
    }
    return 0;
  }
  if (sender.send(request) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "send ui ipc cmd failed\n");
    return -1;
  }
  if (sender.recv(reply) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "recv ipc rsp failed\n");
    return -1;
  }
  // Read through a const view: the other operator[] would add the key.
  const PObject& answer = reply;
  if (answer.hasMember("error")) {
    LK_LOG(Logger::L_ERR, kLog, "ipc response error: %s\n", answer["error"].toString().c_str_utf8());
    return -1;
  }
  const PObject& ack = answer["ack"];
  return ack.isString() && ack.asStringRef() == ustring("ok") ? 0 : -1;
}
