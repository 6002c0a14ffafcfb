/*
 * Asks the server for one version of one node and puts the received file at the chosen path. The
 * request is built first, the exchange fills the reply, and handleResult turns the reply into a
 * placed file and a final code, which it hands to the base class.
 */
#include "ui-backup/explorer/protocol/download-runner.h"

#include "lib/log.h"
#include "lib/protocol/proto-client.h"
#include "lib/protocol/protocol-builder.h"
#include "ui-backup/explorer/protocol/restore-runner.h"

namespace {

constexpr char kLog[] = "default_component";

}  // namespace

DownloadRunner::DownloadRunner(uint64_t view_id, uint64_t sync_id, uint64_t node_id, const QString& location,
                               const ConnectionEntry& connection, uint64_t announced_bytes)
    : ProtocolRunner(connection, location, announced_bytes), view_id_(view_id), sync_id_(sync_id), node_id_(node_id) {}

void DownloadRunner::makeRequest() {
  ProtocolFactory factory;
  factory.SetVersionBuilderNumber(connection().conn_info.version_info.build_number);
  factory.SetSession(connection().conn_info.session);
  factory.SetViewId(view_id_);
  factory.BuildProtocol("download", request());
  request()["target_node_id"] = node_id_;
  request()["sync_id"] = 0;
  request()["target_sync_id"] = sync_id_;
  request()["file"]["offset"] = 0;
  request()["mtime"]["offset"] = 0;
  request()["download_removed"] = 1;
  request()["allow_patch"] = 1;
  LK_LOG(Logger::L_DEBUG, kLog, "makeRequest done\n");
}

int DownloadRunner::runProtocol(PObject& reply) { return exchange(&ProtoDownload, reply); }

void DownloadRunner::handleResult(int code, const PObject& reply) {
  if (code == 0) {
    const ustring target(location().toUtf8().constData());
    const PObject& file = reply["data"]["file"];
    // A reply can report success and still carry no file; that becomes -1, and nothing is placed.
    if (!file.isBinary() || file.asBinary().path.empty()) {
      LK_LOG(Logger::L_ERR, kLog, "download reply without content for %s\n", target.c_str_utf8());
      code = -1;
    } else {
      PlacedItem placed;
      placed.mode = PermissionsFromReply(reply, false);
      // The flag tells the placing whether the reply named a time at all, so that a missing one is
      // not taken for a real value.
      placed.set_mtime = reply["mtime"].hasMember("mtime");
      placed.mtime = reply["mtime"]["mtime"].asUInt32();
      const int rc = PlaceReceivedFile(file.asBinary().path, target, connection().conn_info.computer_name, &placed);
      if (placed.conflict_kept) setConflictKept();
      code = rc == 0 ? 0 : PlacingFailureCode(placed.error, rc, target);
    }
  }
  // Only now, since the placing above reads from the received file's path.
  dropReceived(reply);
  ProtocolRunner::handleResult(code, reply);
}
