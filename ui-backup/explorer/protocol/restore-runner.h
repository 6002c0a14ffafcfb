// RestoreRunner: restores one node of a backup task's view (a file or a
// folder) to a full local path with the server's "restore" request.
// DownloadRunner: saves one stored version of a file to a path the user
// chose with the "download" request by node and version.
//
// Neither replaces what is at the target: the received content is made
// complete beside it first (in the receive folder when that lies on the
// target's file system, else copied to a fresh name in the target's
// folder), then an existing item at the target is moved to a conflict name
// (which never replaces anything) and the new one renamed in without
// replacing. Until that point a failure leaves the old item as it was.
// A restore sets the server's modification time; a download does not.
#pragma once

#include <QString>

#include <cstdint>

#include "ui-backup/explorer/protocol/protocol-runner.h"

class RestoreRunner : public ProtocolRunner {
  Q_OBJECT

 public:
  // `announced_bytes`: the size the server listed for the node's file (0
  // for a folder); the reply's file may not be larger (protocol-runner.h).
  RestoreRunner(uint64_t view_id, uint64_t sync_id, uint64_t node_id, const QString& location,
                const ConnectionEntry& connection, uint64_t announced_bytes);

 protected:
  void makeRequest() override;
  int runProtocol(PObject& reply) override;
  void handleResult(int code, const PObject& reply) override;

 private:
  const uint64_t view_id_;
  const uint64_t sync_id_;
  const uint64_t node_id_;
};

// Moves the received file `received` (in `job_folder`) to `target`
// without replacing anything: a copy beside the target first when the two
// folders lie on different file systems, then an existing item at the
// target to its conflict name (`computer_name` tags it), then the rename.
// 0, -2 when the target's disk is full, or -1; on failure before the
// conflict rename the target is untouched. Logged under "default_component".
int PlaceReceivedFile(const ustring& received, const ustring& target, const ustring& computer_name);
