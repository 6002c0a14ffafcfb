// ShareMonitorThread: the share monitor of one server connection. Once a
// minute (and whenever the registry wakes or forces it) it lists the
// connection's shared folders (views) on the server, stores them as the
// connection's server views (SystemDB::setServerViewList) and brings the
// connection's stored tasks in line with them: a share whose name changed,
// whose access became read-only or writable again, or an encrypted share
// that is mounted (again). Tasks whose share is no longer listed, or no
// longer open to the account, are left as they are.
//
// A pass: copy the entry's connection, proxy and tunnel; read the backup
// remote path's share part; list the views (ProBHGetListViewBySession,
// with the abort flag); sort them by view id; read the connection's tasks;
// store the views; apply them to the tasks (applyViews); emit the changed
// tasks in one signal and every mounted task's resume. A failed listing
// (an abort included) or task read ends the pass; sigListViewDone() ends
// every pass but the one whose task read failed. A listing without any
// view empties the stored views and leaves every task alone.
//
// Owned and driven by its ConnectionObj (connection-obj.h), which must be
// stopped (MonitorThread::waitForEnd) before its entry changes: a pass
// reads the entry without a lock. Signals are emitted on the monitor's
// thread and reach the connection object queued. Log lines go to
// "proto_ui_debug".
#pragma once

#include <QList>
#include <QVector>

#include <cstdint>
#include <list>

#include "gui-data/server-view.h"
#include "gui-data/session-info.h"
#include "libui/monitor-thread.h"
#include "libui/protocol-ui.h"
#include "lib/ustring/ustring.h"

// The listing record as a stored row: privilege 0 without access, 1
// read-only, else 2; is_mount from is_mounted. conn_id, share_version and
// share_priv_disabled stay 0 (the listing does not carry them; the store
// takes the connection from its own argument).
ServerView viewToServerView(const View& view);
// A stored row as the listing record: no_access for privilege 0,
// read_only for 1.
View serverViewToView(const ServerView& view);

class ShareMonitorThread : public MonitorThread {
  Q_OBJECT

 public:
  // What one listing means for the connection's tasks.
  struct Findings {
    // Tasks on a mounted encrypted share, in the order of the tasks read;
    // each is to be resumed (reported again at every pass).
    QVector<uint64_t> mounted;
    // Tasks whose read-only state or share name changed, as stored, in the
    // order handled; empty when none changed.
    QVector<SessionInfo> changed;
  };

  // freq 60 s, name "ShareMonitor"; every sigListViewDone() is also
  // re-emitted by LibUIConnecter::instance().
  explicit ShareMonitorThread(ConnectionObj* connection_obj);
  ~ShareMonitorThread() override;

  // Steps after a listing: `views` (sorted by view id) against the
  // connection's `tasks`. A task whose view is listed, open to the account
  // and not an unmounted encrypted share takes the view's read-only state
  // and name (SystemDB::updateSessionInfo); a renamed share also renames
  // the stored backup remote path (SystemDB::setBackupRemotePath) when
  // that path lies in the task's old share: its part before the first "/"
  // (the whole path when it has none) becomes the new name.
  // `share_prefix` is that part as read before the listing (empty when the
  // read failed).
  static Findings applyViews(const std::list<ServerView>& views, const QList<SessionInfo>& tasks,
                             const ustring& share_prefix);

  // The part of a backup remote path before its first "/"; the whole path
  // when it has none.
  static ustring sharePrefixOf(const ustring& path);

 Q_SIGNALS:
  void sigPropChangeSessions_StartToConnectionObj(QVector<SessionInfo> sessions);
  void sigResumeSessionForMounted_StartToConnectionObj(quint64 session_id);
  void sigListViewDone();

 private:
  void monitorOnce() override;
};
