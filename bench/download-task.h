// A resumed task of the download benchmarks on the bench stand-in: the
// connection registered at `build`, its route found by a first request,
// the task's folders made, the user an administrator.
#pragma once

#include <filesystem>
#include <string>

#include "bench/standin.h"
#include "client/core/connection-manager.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "client/event/file-event.h"
#include "tools/nas-server/storage.h"

namespace benchstandin {

inline bool AttachDownloadTask(Standin& standin, larkspan::testing::ResumedTask& task, uint64_t conn_id, int build, uint64_t view_id) {
  ConnectionManager& manager = ConnectionManager::getInstance();
  ConnectionInfo info = standin.Record(conn_id);
  info.version_info.build_number = build;
  bool ok = standin.ok_ && manager.add(info, ProxyInfo(), TunnelInfo()) == 0;
  // The first request finds the route and goes on over it.
  Connection conn;
  ok = ok && manager.get(conn_id, conn) == 0 && QueryUser(conn) == 0;
  task.EditEntry([&](Registry::Entry& e) {
    e.conn_id = conn_id;
    e.view_id = view_id;
    e.remote_path = "/";
    e.working_dir = e.local_path + "/" + EventContext::WORKING_DIRECTORY;
    e.config_path = e.local_path + "/../config";
  });
  std::filesystem::create_directories(task.entry().working_dir.c_str_utf8());
  std::filesystem::create_directories(std::string(task.entry().config_path.c_str_utf8()) + "/db/sign");
  return ok && task.db().updateConfigStrByKey("is_admin", "1") == 0;
}

// Hands the task's pool `event`, a server event of the stored `version`,
// and runs it through the pipeline: true when it ended without an error.
inline bool RunServerEvent(larkspan::testing::ResumedTask& task, FileEvent* event, const nas::FileVersion& version) {
  event->SetSyncId(version.sync_id);
  event->SetMaxSyncId(version.max_id);
  event->SetFileSize(version.size);
  event->SetFileHash(ustring(version.md4));
  event->SetFileMTime(version.mtime);
  if (task.pool()->PushEvent(larkspan::testing::FileEventOf(event, task.id(), true)) != 1) return false;
  return larkspan::testing::RunOnce(task.pool())->context->GetError() == 0;
}

}  // namespace benchstandin
