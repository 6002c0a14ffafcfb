/*
 * Keeps a connection's stored tasks in step with the shares its server lists. One pass in
 * monitorOnce() turns the listing into stored rows, saves them, and hands them with the tasks to
 * applyViews(), which writes each differing task back and collects what to report. The signals
 * about tasks go out only after all tasks are handled. The database is the shared state: a pass
 * reads the tasks and the backup remote path from it, and later tasks in the pass see what earlier
 * ones wrote there.
 */
#include "libui/share-monitor.h"

#include <QMetaType>

#include <string>

#include "gui-data/system-db.h"
#include "lib/log.h"
#include "libui/connection-obj.h"
#include "libui/libui-connecter.h"

namespace {

constexpr const char* kLog = "proto_ui_debug";

// The last element of the view: the one the store keeps when a listing
// names a view twice.
const ServerView* FindView(const std::list<ServerView>& views, uint64_t view_id) {
  const ServerView* found = nullptr;
  for (const ServerView& v : views) {
    if (v.view_id == view_id) found = &v;
  }
  return found;
}

// Renames the stored backup remote path when it lies in `old_share`.
void RenameBackupRemotePath(const ustring& old_share, const ustring& new_share) {
  // Read afresh for each rename, because an earlier task of the pass may have moved the path
  // already: with two tasks on docs, the second finds papers/... and stops at the prefix check.
  ustring path;
  if (SystemDB::getBackupRemotePath(&path) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "getBackupRemotePath failed\n");
    return;
  }
  // Only a path in the renamed share follows it: one in another share
  // keeps pointing there.
  if (ShareMonitorThread::sharePrefixOf(path) != old_share) return;
  const std::string text = path.str();
  const size_t slash = text.find('/');
  // The slash stays with the tail: for docs/a/b renamed to papers, slash is 4 and the tail /a/b,
  // giving papers/a/b.
  const std::string renamed = new_share.str() + (slash == std::string::npos ? std::string() : text.substr(slash));
  if (SystemDB::setBackupRemotePath(ustring(renamed)) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "setBackupRemotePath to %s failed\n", renamed.c_str());
  }
}

}  // namespace

ShareMonitorThread::ShareMonitorThread(ConnectionObj* connection_obj) : MonitorThread(connection_obj) {
  // Queued connections copy their arguments through Qt's meta-type system, so both types are
  // registered before a signal can leave the monitor's thread.
  qRegisterMetaType<SessionInfo>("SessionInfo");
  qRegisterMetaType<QVector<SessionInfo>>("QVector<SessionInfo>");
  setFreq(60);
  setName(QStringLiteral("ShareMonitor"));
  connect(this, &ShareMonitorThread::sigListViewDone, LibUIConnecter::instance(), &LibUIConnecter::sigListViewDone);
}

ShareMonitorThread::~ShareMonitorThread() = default;

ustring ShareMonitorThread::sharePrefixOf(const ustring& path) {
  const std::string text = path.str();
  const size_t slash = text.find('/');
  return slash == std::string::npos ? path : ustring(text.substr(0, slash));
}

ShareMonitorThread::Findings ShareMonitorThread::applyViews(const std::list<ServerView>& views,
                                                            const QList<SessionInfo>& tasks,
                                                            const ustring& share_prefix) {
  Findings found;
  for (SessionInfo task : tasks) {
    const ServerView* view = FindView(views, task.view_id);
    // A mounted encrypted share without access ends here too, so its task is not resumed.
    if (view == nullptr || view->privilege == 0) continue;
    if (view->is_encryption) {
      if (!view->is_mount) continue;
      found.mounted.append(task.id);
    }
    bool changed = false;
    const bool read_only = view->privilege == 1;
    if (task.is_read_only != read_only) {
      task.is_read_only = read_only;
      changed = true;
    }
    if (task.share_name != view->name) {
      // Guards a swap of names: with the path docs/x, docs becoming papers moves it to papers/x,
      // and the later papers-to-docs rename is skipped because docs is the prefix read before the
      // listing. Without the test it would move the path back.
      if (view->name != share_prefix) RenameBackupRemotePath(task.share_name, view->name);
      task.share_name = view->name;
      changed = true;
    }
    if (changed) {
      (void)SystemDB::updateSessionInfo(task);
      found.changed.append(task);
    }
  }
  return found;
}

ServerView viewToServerView(const View& view) {
  ServerView row;
  row.view_id = view.view_id;
  row.node_id = view.node_id;
  row.name = view.name;
  row.is_encryption = view.is_encryption;
  row.is_mount = view.is_mounted;
  row.privilege = view.no_access ? 0 : view.read_only ? 1 : 2;
  return row;
}

View serverViewToView(const ServerView& row) {
  View view;
  view.view_id = row.view_id;
  view.node_id = row.node_id;
  view.name = row.name;
  view.no_access = row.privilege == 0;
  view.read_only = row.privilege == 1;
  view.is_encryption = row.is_encryption;
  view.is_mounted = row.is_mount;
  return view;
}

void ShareMonitorThread::monitorOnce() {
  // The entry stays as it is while the monitor runs (connection-obj.h).
  const ConnectionEntry& entry = connectionObj()->entry();
  const ConnectionInfo conn = entry.conn_info;
  const ProxyInfo proxy = entry.proxy_info;
  const TunnelInfo tunnel = entry.tunnel_info;
  const uint64_t conn_id = conn.conn_id;

  ustring share_prefix;
  ustring path;
  if (SystemDB::getBackupRemotePath(&path) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "getBackupRemotePath failed \n");
  } else {
    share_prefix = sharePrefixOf(path);
  }

  std::list<View> listed;
  if (ProBHGetListViewBySession(&listed, conn, proxy, tunnel, abortFlag()) != 0) {
    if (isAborted()) LK_LOG(Logger::L_DEBUG, kLog, "abort share monitor\n");
    Q_EMIT sigListViewDone();
    return;
  }
  // list::sort is stable, so two entries with one view id keep their listed order and FindView()
  // takes the one listed last.
  listed.sort([](const View& a, const View& b) { return a.view_id < b.view_id; });

  QList<SessionInfo> tasks;
  // Read before the views are stored, so a failure here leaves the earlier rows as they were.
  if (SystemDB::getSessionListByConnectionID(&tasks, conn_id) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "get Session list for conn_id %llu failed \n", static_cast<unsigned long long>(conn_id));
    return;
  }
  std::list<ServerView> views;
  for (const View& v : listed) views.push_back(viewToServerView(v));
  (void)SystemDB::setServerViewList(conn_id, views);
  LK_LOG(Logger::L_DEBUG, kLog, "run share monitor\n");

  const Findings found = applyViews(views, tasks, share_prefix);
  for (uint64_t id : found.mounted) Q_EMIT sigResumeSessionForMounted_StartToConnectionObj(id);
  if (!found.changed.isEmpty()) Q_EMIT sigPropChangeSessions_StartToConnectionObj(found.changed);
  Q_EMIT sigListViewDone();
}
