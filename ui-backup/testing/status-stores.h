// Test helpers of the control center's views: stores of the test's own in
// place of the engine link's process-wide ones (status cache, transfers,
// registry, history), handed to the views as their StatusSources, and the
// look of the tests: 96 DPI (scale 1.0) unless the environment names one,
// fixed before any QApplication exists.
//
// One object per test; GUI thread.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "gui-data/history-db.h"
#include "libui/bh-manager.h"
#include "libui/ui-pause-cache.h"
#include "libui/worker-info-mgr.h"
#include "ui-backup/status-sources.h"

namespace ui_testing {

// Before main, so before the QApplication: the offscreen platform reports
// a DPI of its own, and the sizes under test are those of scale 1.0.
inline const bool kDpiFixed = [] {
  setenv("QT_FONT_DPI", "96", /*overwrite=*/0);
  return true;
}();

class StatusStores {
 public:
  StatusStores() : registry(&pause_cache, [] { return int64_t{0}; }) {}
  ~StatusStores() { registry.clear(); }
  StatusStores(const StatusStores&) = delete;
  StatusStores& operator=(const StatusStores&) = delete;

  // The stores as a view takes them; they must outlive the view.
  StatusSources sources() {
    StatusSources s;
    s.status = &status;
    s.transfers = [this] { return transfers; };
    s.registry = &registry;
    s.history = &history;
    return s;
  }

  // A connection to a loopback port where nothing listens (its share
  // monitor's listing fails at once), with `error`.
  void addConnection(uint64_t conn_id, int error = 0) {
    ConnectionEntry e;
    e.conn_info.conn_id = conn_id;
    e.conn_info.server_ip = ustring("127.0.0.1");
    e.conn_info.server_name = ustring("127.0.0.1");
    e.conn_info.server_port = 1;
    e.conn_info.username = ustring("user" + std::to_string(conn_id));
    registry.addConnection(e);
    registry.setConnectionErr(conn_id, error);
  }
  // A task of `conn_id` backing `folder` up, with `error`.
  void addTask(uint64_t id, uint64_t conn_id, const std::string& folder, int error = 0) {
    SessionInfo s;
    s.id = id;
    s.conn_id = conn_id;
    s.sync_folder = ustring(folder);
    registry.addSession(s);
    registry.setSessionErr(id, error);
  }
  // A transfer of `path` (relative to the task's folder) in task `task`.
  void addTransfer(uint64_t task, const std::string& path, double progress = 50, uint64_t total_bytes = 1024,
                   double rate = 0) {
    WorkerInfo info;
    info.session_id = task;
    info.file_name = path;
    info.action = "uploading";
    info.total_bytes = total_bytes;
    info.progress = progress;
    info.bit_rate = rate;
    transfers[{task, path}] = info;
  }

  SystemStatusCache status;
  WorkerInfoMap transfers;
  UIPauseCache pause_cache;
  BHManager registry;
  HistoryDB history;  // not initialized: every query fails
};

}  // namespace ui_testing
