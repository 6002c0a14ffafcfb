#include "ui-backup/wizard/task-creation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

#include "component/message-helpers.h"
#include "filter/black-list.h"
#include "gui-data/system-db.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/platform/local-roots.h"
#include "lib/platform/owner-only.h"
#include "libui/ShAPI-win.h"
#include "libui/ui-string-table.h"

namespace {

constexpr const char* kLog = "wizard_debug";

// How many folders a warning lists before it ends with "<br>...".
constexpr int kListedFolders = 10;

// The sibling in which updateSessionFilter composes a task's new filter
// before it takes the file's place.
constexpr const char* kComposedFilterSuffix = ".new";

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
QString FromUtf8(const ustring& text) { return QString::fromUtf8(text.c_str_utf8()); }

// "<br>" and each of the first ten folders as text, "<br>..." after them
// when there are more.
QString FolderLines(const QStringList& folders) {
  QString lines;
  for (int i = 0; i < folders.size() && i < kListedFolders; ++i) lines += "<br>" + folders[i].toHtmlEscaped();
  if (folders.size() > kListedFolders) lines += "<br>...";
  return lines;
}

QString TaskFilterFile(const AppFolders& folders, uint64_t session_id) {
  return TaskFilterFolder(folders, session_id) + "/blacklist.filter";
}

// data/session, the task's folder and its conf folder, one level at a
// time, each the user's alone whatever the umask (they name the user's
// folders); 0 when the conf folder is there and passes the check.
int MakeTaskConfFolder(const AppFolders& folders, uint64_t session_id) {
  const QString sessions = folders.data + "/session";
  const QString task = sessions + "/" + QString::number(session_id);
  const QString conf = TaskFilterFolder(folders, session_id);
  platform::OwnershipProblem problem;
  for (const QString& level : {sessions, task, conf}) {
    if (platform::MakeOwnerOnlyFolder(QFile::encodeName(level).toStdString(), &problem) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "cannot make %s: %s\n", Utf8(level).c_str(),
             platform::OwnershipProblemText(problem).c_str());
      return -1;
    }
  }
  return 0;
}

// `target` becomes a copy of the user's filter, or of the shipped default
// when the user has none.
int CopyBaseFilter(const AppFolders& folders, const std::string& target) {
  const QString user_filter = folders.data + "/blacklist.filter";
  const QString default_filter = folders.app + "/conf/blacklist.filter";
  if (IsFileExist(ustring(Utf8(user_filter)), true)) {
    if (FSCopy(ustring(Utf8(user_filter)), ustring(target), false) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "failed to copy user filter to %s\n", target.c_str());
      return -1;
    }
  } else if (FSCopy(ustring(Utf8(default_filter)), ustring(target), false) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to copy default filter to %s\n", target.c_str());
    return -1;
  }
  return 0;
}

// One path rule per excluded sub-folder added to the filter file `file`;
// without exclusions the file is not touched.
int AddBlackPrefixes(const std::string& file_path, const BackupSyncPath& folder) {
  if (folder.excluded.isEmpty()) return 0;
  const ustring file(file_path);
  BlackList2 list;
  if (list.Load(file) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to read filter file %s\n", file.c_str_utf8());
    return -1;
  }
  int inserted = 0;
  Filter* filter = list.GetFilter();
  for (const QString& excluded : folder.excluded) {
    if (BlackList2::InsertFilter(&filter->Common, BlackList2::FILTER_KEY_PATH, ustring(Utf8(excluded))) != 0) {
      inserted = -1;
    }
  }
  list.ReturnFilter();
  if (inserted != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to add the excluded folders to %s\n", file.c_str_utf8());
    return -1;
  }
  if (list.Write(file) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to write filter file %s\n", file.c_str_utf8());
    return -1;
  }
  return 0;
}

}  // namespace

SessionInfo taskTemplateOf(const View& view, uint64_t conn_id) {
  SessionInfo task;
  task.share_name = view.name;
  task.remote_path = ustring("/");
  task.view_id = view.view_id;
  task.node_id = view.node_id;
  task.conn_id = conn_id;
  task.is_read_only = false;
  task.is_daemon_enable = true;
  return task;
}

QString backupTaskRemotePath(const QString& destination, const QString& local_folder) {
  std::string below;
  if (!platform::ServerPathOfLocalFolder(Utf8(local_folder), &below)) return QString();
  QString path = destination;
  while (path.endsWith('/')) path.chop(1);
  if (!below.empty()) path += "/" + QString::fromStdString(below);
  return path.isEmpty() ? QStringLiteral("/") : path;
}

int addBackupSyncPaths(const AppFolders& folders, const ConnectionEntry& conn, SessionInfo* session,
                       const BackupSyncPath& folder) {
  const std::string local = Utf8(folder.path);
  const QString remote_path = backupTaskRemotePath(FromUtf8(session->remote_path), folder.path);
  if (remote_path.isEmpty()) {
    LK_LOG(Logger::L_ERR, kLog, "%s is no absolute folder path.\n", local.c_str());
    return -1;
  }
  session->remote_path = ustring(Utf8(remote_path));
  // A folder removed since it was chosen gets no task (and is not made
  // again empty, which would back up nothing under its name).
  const QFileInfo info(folder.path);
  if (!info.isDir()) {
    LK_LOG(Logger::L_ERR, kLog, "%s is no folder any more.\n", local.c_str());
    return -1;
  }
  ustring native(local);
  toNativePath(native);
  uint64_t node_id = 0;
  const int made = ProBHUploadEmptyFolder(&node_id, conn, session->view_id, session->remote_path);
  if (made != 0 || node_id == 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to UploadEmptyFolder for %s.\n", session->remote_path.c_str_utf8());
    return -1;
  }
  session->conn_id = conn.conn_info.conn_id;
  session->sync_folder = native;
  session->node_id = node_id;
  session->sync_direction = 1;
  session->ignore_local_remove = SystemDB::getIgnoreLocalRemove();
  session->conflict_policy = ustring("overwrite_server");
  session->id = SystemDB::getMaxSessionId() + 1;
  if (SystemDB::addNewSessionInfo(*session) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to addNewSessionInfo for %s.\n", local.c_str());
    return -1;
  }
  if (session->id == 0) {
    LK_LOG(Logger::L_ERR, kLog, "Invalid session id 0 for connection %llu.\n",
           static_cast<unsigned long long>(session->conn_id));
    return -1;
  }
  if (updateSessionFilter(folders, session->id, folder) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to updateSessionFilter for session %llu\n",
           static_cast<unsigned long long>(session->id));
    return -1;
  }
  LK_LOG(Logger::L_INFO, kLog, "Add backup sync path %s (session %llu, connection %llu) success\n", local.c_str(),
         static_cast<unsigned long long>(session->id), static_cast<unsigned long long>(session->conn_id));
  return 0;
}

int updateSessionFilter(const AppFolders& folders, uint64_t session_id, const BackupSyncPath& folder) {
  const unsigned long long id = session_id;
  const QString target = TaskFilterFile(folders, session_id);
  // Both steps work on a sibling, which replaces the task's file only once
  // it is whole: a copy that fails, or exclusions that cannot be added (a
  // user filter that does not load, a full disk), leave the task's old
  // rules in place instead of a filter without its exclusions.
  const QString composed = target + QLatin1String(kComposedFilterSuffix);
  if (MakeTaskConfFolder(folders, session_id) != 0 || CopyBaseFilter(folders, Utf8(composed)) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to resetSessionFilter for session %llu\n", id);
    (void)QFile::remove(composed);
    return -1;
  }
  if (AddBlackPrefixes(Utf8(composed), folder) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to writeBlackPrefix for session %llu\n", id);
    (void)QFile::remove(composed);
    return -1;
  }
  if (FSRename(ustring(Utf8(composed)), ustring(Utf8(target))) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to put the new filter of session %llu in place\n", id);
    (void)QFile::remove(composed);
    return -1;
  }
  return 0;
}

int resetSessionFilter(const AppFolders& folders, uint64_t session_id) {
  if (MakeTaskConfFolder(folders, session_id) != 0) return -1;
  return CopyBaseFilter(folders, Utf8(TaskFilterFile(folders, session_id)));
}

int writeBlackPrefix(const AppFolders& folders, uint64_t session_id, const BackupSyncPath& folder) {
  return AddBlackPrefixes(Utf8(TaskFilterFile(folders, session_id)), folder);
}

QString createSessionFailText(const QStringList& folders) { return Text("err_create_session_fail") + FolderLines(folders); }

void showCreateSessionFailMessage(const QStringList& folders, QWidget* parent) {
  showErrorMessage(Text("app_name"), createSessionFailText(folders), parent);
}

QString getReadOnlyFolderWarning(const QStringList& folders) {
  QStringList blocked;
  for (const QString& folder : folders) {
    if (isFileLocked(ustring(Utf8(folder)), FS_ACCESS_READ)) {
      LK_LOG(Logger::L_DEBUG, kLog, "%s is blocked by isFileLocked\n", Utf8(folder).c_str());
      blocked << folder;
    }
  }
  if (blocked.isEmpty()) return QString();
  return Text("wizard_source_readonly_warning") + FolderLines(blocked) + "<br>";
}
