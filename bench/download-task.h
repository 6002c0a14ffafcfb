// A resumed task of the download benchmarks on the bench stand-in: the
// connection registered at `build`, its route found by a first request,
// the task's folders made, the user an administrator.
#pragma once

#include <filesystem>
#include <string>

#include "bench/standin.h"
#include "client/core/connection-manager.h"
#include "client/core/testing/worker-pipeline-fixture.h"

namespace benchstandin {

inline bool AttachDownloadTask(Standin& standin, larkspan::testing::ResumedTask& task, uint64_t conn_id, int build, uint64_t view_id) {
  ConnectionManager& manager = ConnectionManager::getInstance();
  ConnectionInfo info = standin.Record(conn_id);
  info.version_info.build_number = build;
  bool ok = standin.ok_ && manager.add(info, ProxyInfo(), TunnelInfo()) == 0;
  // The first request finds the route.
  for (int i = 0; ok && i < 2; ++i) {
    Connection conn;
    ok = manager.get(conn_id, conn) == 0;
    if (ok && QueryUser(conn) == 0) break;
    if (i == 1) ok = false;
  }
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

}  // namespace benchstandin
