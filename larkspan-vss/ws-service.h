// The shadow-copy service itself: the service object (WS::WindowsService
// and its subclass WS::VSSWindowsService, which answers "take_snapshot" and
// "delete_snapshot" through its ShadowCopyManager), the service main
// routine with its loopback listener, port block and request loop, and the
// control handler that a stop signal reaches.
//
// Requests: one PObject map and one reply per loopback connection; every
// local user the kernel names for the connection (or only those of
// ServiceOptions::allowed_uids) gets past the listener's accept
// (lib/ipc.h), and each request is handled as the user that connected.
// The requests of all connections are read at once, each within its own
// deadline from its accept (lib/ipc-intake.h), so that a client that
// connects and says nothing holds no one else; a request not whole by then
// is dropped unanswered. Whole requests are served one at a time, in the
// order they became whole. A client that has ended its side of the
// connection (or reset it) by the time its reply is ready counts as gone:
// its reply is not sent, and a snapshot made for it is deleted
// (OnSendFailure). The port goes to the port block (32 bytes, the port as
// 4 bytes little-endian at offset 0, mode 0644) in a folder only the
// service's user can make names in (lib/win-utils/share-memory.h), so no
// other user can take its name first; it exists while the service runs
// and is removed when it stops.
//
// Threading: ServiceMain and every request run on the calling (service)
// thread; the intake reads requests on a thread of its own;
// ServiceControl::OnSignal runs on the stop-signal watcher's thread and
// only sets atomics, which the request loop reads at least once a second
// and after every reply.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "larkspan-vss/lib/shadow-copy.h"
#include "larkspan-vss/service-host.h"
#include "lib/protocol/object.h"

namespace WS {

class WindowsService {
 public:
  virtual ~WindowsService() = default;
  // Fills `reply` (null when the request gets no answer) for the request
  // of the user `peer_uid`.
  virtual void HandleRequest(const PObject& request, uint32_t peer_uid, PObject& reply) = 0;
  // The reply could not be sent (the client has gone).
  virtual void OnSendFailure(const PObject& reply, uint32_t peer_uid) = 0;
  // The reply was sent.
  virtual void OnSendSuccess(const PObject& reply, uint32_t peer_uid) = 0;
  // Once, before the listener is opened: 0, or -1 to stop the service.
  [[nodiscard]] virtual int OnStart() = 0;
  // Once, after the request loop ends.
  virtual void OnStop() = 0;
};

class VSSWindowsService : public WindowsService {
 public:
  // `providers` must outlive the service.
  VSSWindowsService(shadowcopy::SnapshotProviders* providers, std::string state_path, size_t max_per_uid);
  ~VSSWindowsService() override;

  void HandleRequest(const PObject& request, uint32_t peer_uid, PObject& reply) override;
  void OnSendFailure(const PObject& reply, uint32_t peer_uid) override;
  void OnSendSuccess(const PObject& reply, uint32_t peer_uid) override;
  [[nodiscard]] int OnStart() override;  // recovers the snapshots of the last run
  void OnStop() override;                // removes the non-persistent snapshots

 private:
  shadowcopy::ShadowCopyManager manager_;
};

// How the service runs.
struct ServiceOptions {
  std::string name = "larkspan-vss";  // the service's name, for its log lines
  int first_port = 49152;             // the port search starts here
  std::string mapped_name;            // the port block; empty: ShareMemory's default
  std::string block_folder;           // its folder; empty: ShareMemory's default
  int64_t receive_deadline_ms = 3000; // a request must be whole this long after its accept
  bool every_user = true;             // every local user is served
  std::vector<uint32_t> allowed_uids; // else these; empty: this process's own
};

// The control handler's side: what a stop signal changes.
class ServiceControl {
 public:
  // A stop or shutdown control (SIGTERM, SIGINT): logged; acted on only
  // while the service runs, by asking the request loop to end.
  void OnSignal(int signal_number);
  bool StopRequested() const { return stop_requested_.load(std::memory_order_acquire); }
  void SetRunning(bool running) { running_.store(running, std::memory_order_release); }

 private:
  std::atomic<bool> running_{false};         // set by ServiceMain
  std::atomic<bool> stop_requested_{false};  // set by OnSignal
};

// Runs the service until `control` asks it to stop, reporting its states
// to `host`. 0 after a stop; -1 when it could not start (no port, no block,
// OnStart failed), with the stopped report's exit code -1.
int ServiceMain(WindowsService* service, const ServiceOptions& options, vss::ServiceHost* host,
                ServiceControl* control);

// The port block's 4 bytes for `port`: little-endian.
void EncodePort(int32_t port, unsigned char out[4]);

}  // namespace WS
