// The task creation's helpers: one backup task made from one chosen local
// folder (its server folder, its row in the system database and its filter
// file), a task's filter file rebuilt, and the two warnings around them.
// The wizard's Done (wizard.h) and the settings window's backup-source page
// (settings/pref-folder.h) both use them; they keep no state. Each logs its
// failure under "wizard_debug". `folders` locates the user's filter
// (data/blacklist.filter), the shipped default
// (Larkspan.app/conf/blacklist.filter) and the tasks' folders
// (data/session/<id>/conf).
//
// GUI thread only (addBackupSyncPaths makes its server call on it, and the
// message shows a sheet); the system database must be open.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

#include "gui-data/connection-entry.h"
#include "gui-data/session-info.h"
#include "libui/app-folders.h"
#include "libui/protocol-ui.h"
#include "ui-backup/wizard/backup-sync-path.h"

class QWidget;

// The template of a new task in the shared folder `view` of the connection
// `conn_id`: the share's name, its root "/", its view and node ids,
// read-write and handed to the engine; every other field SessionInfo's
// default. addBackupSyncPaths completes a copy of it.
SessionInfo taskTemplateOf(const View& view, uint64_t conn_id);
// The server folder of the task that backs `local_folder` up below
// `destination` (a server path beginning with "/"): the destination, then
// every component of the local path, split at "/" only (a ":" or a backslash is
// part of a name here), with no doubled and no trailing "/":
// /Backup/PC and /home/ann/Documents give /Backup/PC/home/ann/Documents;
// "/" and /data give /data (platform::ServerPathOfLocalFolder). "" for a
// path that is not absolute or holds a "." or ".." component.
QString backupTaskRemotePath(const QString& destination, const QString& local_folder);
// Makes one backup task from `folder`: `*session` (a copy of the template:
// share, view, destination in remote_path) gets the task's server folder,
// created on the server on the calling thread (ProBHUploadEmptyFolder, no
// sheet), its node id, the connection's id, the folder's real path, one-way
// upload (1), "overwrite_server", the stored ignore_local_remove, and the
// id of the row it is stored as; then its filter file is written. 0, or -1
// when the folder is no longer a folder, the server refused the folder or
// named no node, or the row or the filter could not be written.
[[nodiscard]] int addBackupSyncPaths(const AppFolders& folders, const ConnectionEntry& conn, SessionInfo* session,
                                     const BackupSyncPath& folder);
// The task's filter file rebuilt as resetSessionFilter and writeBlackPrefix
// would leave it, composed in a sibling file that then replaces it in one
// rename: on failure (-1) the task keeps its old file as it was (or still
// has none). 0 or -1.
[[nodiscard]] int updateSessionFilter(const AppFolders& folders, uint64_t session_id, const BackupSyncPath& folder);
// data/session/<id>/conf/blacklist.filter becomes a copy of the user's
// filter, or of the shipped default when the user has none (FSCopy: a
// sibling file renamed into place). 0 or -1.
[[nodiscard]] int resetSessionFilter(const AppFolders& folders, uint64_t session_id);
// Adds one path rule per excluded sub-folder to the task's filter file
// (BlackList2, written back through a sibling file); a folder without
// exclusions leaves the file untouched. 0 or -1.
[[nodiscard]] int writeBlackPrefix(const AppFolders& folders, uint64_t session_id, const BackupSyncPath& folder);
// The warning "err_create_session_fail" with the first ten folders, each
// after "<br>" and shown as text, and "<br>..." when there are more.
QString createSessionFailText(const QStringList& folders);
void showCreateSessionFailMessage(const QStringList& folders, QWidget* parent);
// "" when every folder can be read (isFileLocked for reading), else
// "wizard_source_readonly_warning" with the first ten unreadable folders
// (as text), "<br>..." when there are more, and a final "<br>".
QString getReadOnlyFolderWarning(const QStringList& folders);
