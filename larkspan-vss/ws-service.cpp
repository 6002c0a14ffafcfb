#include "larkspan-vss/ws-service.h"

#include <string>

#include "larkspan-vss/lib/service-log.h"
#include "lib/ipc-intake.h"
#include "lib/ipc.h"
#include "lib/platform/socket.h"
#include "lib/win-utils/share-memory.h"

namespace WS {
namespace {

// The request loop looks at the stop flag at least this often.
constexpr long kIdleWaitSeconds = 1;

// True when the client has ended its side or reset the connection: a
// reply would reach nobody.
bool ClientHasGone(int fd) {
  if (platform::sockets::WaitReadable(fd, 0) != 1) return false;
  char byte = 0;
  return platform::sockets::Peek(fd, &byte, 1) <= 0;
}

}  // namespace

VSSWindowsService::VSSWindowsService(shadowcopy::SnapshotProviders* providers, std::string state_path,
                                     size_t max_per_uid)
    : manager_(providers, std::move(state_path), max_per_uid) {}

VSSWindowsService::~VSSWindowsService() { VSS_LOG("VSSWindowsService destroy\n"); }

void VSSWindowsService::HandleRequest(const PObject& request, uint32_t peer_uid, PObject& reply) {
  if (!request.hasMember("action")) return;
  const std::string action = request["action"].asString().str();
  if (action == "take_snapshot") {
    const std::string source = request["source"].asString().str();
    const bool persistent = request.hasMember("persistent") && request["persistent"].asBool();
    const bool with_writer = !request.hasMember("with-writer") || request["with-writer"].asBool();
    manager_.SetContext(with_writer, persistent);
    const shadowcopy::ShadowCopy* copy = manager_.CreateSnapshot(source, peer_uid);
    if (copy == nullptr) {
      reply["success"] = static_cast<int32_t>(0);
      return;
    }
    VSS_LOG("%s\n", copy->ToString().c_str());
    reply["success"] = static_cast<int32_t>(1);
    reply["destination"] = ustring(copy->device_name);
    reply["snapshot_id"] = ustring(copy->id);
    return;
  }
  if (action == "delete_snapshot") {
    int rc = 0;
    if (request.hasMember("snapshot_id")) rc = manager_.DeleteSnapshot(request["snapshot_id"].asString().str(), peer_uid);
    reply["success"] = static_cast<int32_t>(rc == 0 ? 1 : 0);
    return;
  }
  VSS_LOG("Unknow command\n");
}

void VSSWindowsService::OnSendFailure(const PObject& reply, uint32_t peer_uid) {
  if (reply.hasMember("snapshot_id")) (void)manager_.DeleteSnapshot(reply["snapshot_id"].asString().str(), peer_uid);
}

void VSSWindowsService::OnSendSuccess(const PObject& reply, uint32_t) {
  if (reply.hasMember("snapshot_id")) manager_.Confirm(reply["snapshot_id"].asString().str());
}

int VSSWindowsService::OnStart() { return manager_.Recover(); }

void VSSWindowsService::OnStop() { manager_.Clear(); }

void ServiceControl::OnSignal(int signal_number) {
  VSS_LOG("Catch signal %d\n", signal_number);
  if (!running_.load(std::memory_order_acquire)) return;
  stop_requested_.store(true, std::memory_order_release);
}

void EncodePort(int32_t port, unsigned char out[4]) {
  const uint32_t value = static_cast<uint32_t>(port);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

int ServiceMain(WindowsService* service, const ServiceOptions& options, vss::ServiceHost* host,
                ServiceControl* control) {
  VSS_LOG("Start service '%s' ServiceMain\n", options.name.c_str());
  host->ReportStatus(vss::ServiceState::kStartPending, 0);
  auto fail = [&] {
    host->ReportStatus(vss::ServiceState::kStopped, -1);
    return -1;
  };
  if (service->OnStart() != 0) return fail();
  IPCListener listener;
  listener.setAllowedUsers(options.allowed_uids);
  listener.setAllowEveryUser(options.every_user);
  const int port = listener.prepare(options.first_port);
  if (port < 0) {
    VSS_LOG("failed to listen on port local_port\n");
    return fail();
  }
  ShareMemory block;
  if (!options.mapped_name.empty()) block.SetMappedName(options.mapped_name);
  block.SetFolder(options.block_folder);
  unsigned char bytes[4];
  EncodePort(port, bytes);
  if (block.Create() != 0 || block.Write(bytes, sizeof(bytes)) != 0) {
    VSS_LOG("failed to save port information for port %d\n", port);
    return fail();
  }
  // Every connection's request is read at once with the others, each
  // within its own deadline; the requests are then served here, one at a
  // time, as they became whole.
  IPCRequestIntake::Options intake_options;
  intake_options.receive_deadline_ms = options.receive_deadline_ms;
  intake_options.on_dropped = [](const IPCRequestIntake::Dropped& dropped) {
    if (dropped.reason == IPCRequestIntake::DropReason::kDeadline) {
      VSS_LOG("a request of uid %u was not received whole in time; dropped\n", dropped.peer_uid);
    }
    VSS_LOG("Failed to recieve message from channel.\n");
  };
  IPCRequestIntake intake(&listener, intake_options);
  if (const int started = intake.Start(); started != 0) {
    VSS_LOG("failed to start reading requests (%d)\n", started);
    return fail();
  }
  control->SetRunning(true);
  host->ReportStatus(vss::ServiceState::kRunning, 0);
  VSS_LOG("Start running service from port %d\n", port);

  while (!control->StopRequested()) {
    IPCRequestIntake::Request request;
    const int got = intake.Next(kIdleWaitSeconds * 1000, &request);
    if (control->StopRequested()) break;
    if (got < 0) break;  // the intake has ended (logged under "ipc")
    if (got == 0) continue;
    const uint32_t peer_uid = request.peer_uid();
    const int fd = request.TakeFd();
    IPCSender connection;
    if (connection.assign(fd) != 0) {
      VSS_LOG("open channel fail.\n");
      // The channel took the descriptor as soon as it was valid.
      connection.close();
      continue;
    }
    VSS_LOG("recieve msg >>> %s\n", shadowcopy::Printable(request.message().toString().str()).c_str());
    PObject reply;
    service->HandleRequest(request.message(), peer_uid, reply);
    if (ClientHasGone(fd) || connection.send(reply) != 0) {
      service->OnSendFailure(reply, peer_uid);
      VSS_LOG("Failed to send response from channel.\n");
    } else {
      service->OnSendSuccess(reply, peer_uid);
    }
  }
  control->SetRunning(false);
  host->ReportStatus(vss::ServiceState::kStopPending, 0);
  VSS_LOG("Service try to stop\n");
  // No client finds the service any more while it removes its snapshots.
  intake.Stop();
  listener.close();
  (void)block.Close();
  service->OnStop();
  host->ReportStatus(vss::ServiceState::kStopped, 0);
  return 0;
}

}  // namespace WS
