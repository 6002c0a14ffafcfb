#include "libui/share-monitor.h"

#include <QMetaType>

#include <string>

#include "gui-data/system-db.h"
#include "lib/log.h"
#include "libui/connection-obj.h"
#include "libui/libui-connecter.h"

namespace {

constexpr const char* kLog = "proto_ui_debug";

const ServerView* FindView(const std::list<ServerView>& views, uint64_t view_id) {
  for (const ServerView& v : views) {
    if (v.view_id == view_id) return &v;
  }
  return nullptr;
}

// Renames the stored backup remote path when it lies in `old_share`.
void RenameBackupRemotePath(const ustring& old_share, const ustring& new_share) {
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
  const std::string renamed = new_share.str() + (slash == std::string::npos ? std::string() : text.substr(slash));
  if (SystemDB::setBackupRemotePath(ustring(renamed)) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "setBackupRemotePath to %s failed\n", renamed.c_str());
  }
}

}  // namespace

ShareMonitorThread::ShareMonitorThread(ConnectionObj* connection_obj) : MonitorThread(connection_obj) {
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

void ShareMonitorThread::monitorOnce() {
  Q_EMIT sigListViewDone();
}
