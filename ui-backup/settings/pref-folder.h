// FolderSettingPage: the "Backup source" tab of the settings window. It
// shows which local folders are backed up, each with its excluded
// sub-folders, in an embedded backup chooser (its Select button hidden)
// with the stored destination under it, and turns the user's changes into
// task changes at apply: a newly chosen folder becomes a new task in the
// stored destination (addBackupSyncPaths, task-creation.h), the task of a
// folder no longer chosen is removed, and a task whose exclusions changed
// has its filter file rewritten (updateSessionFilter) and is reloaded.
// Every backed-up folder is one task (one row of session_table).
//
// Load, at every show the window asks for (not at a window-system show
// such as an un-minimise, which would throw the user's edits away): the
// first stored connection and every stored task; each task's folder is
// checked in the tree (in its real form, toNativePath, without a trailing
// "/"), then each checked task's exclusions (the [Common] black_dir_prefix
// entries of data/session/<id>/conf/blacklist.filter, relative to its
// folder) are unchecked; the connection's usable shared folders (from the
// system database) become the candidate templates of new tasks; the tree
// opens at its first root. No connection, or tasks that cannot be read:
// ERROR "No ConnectionEntry" (or the tasks' line) and the page keeps what
// it held.
//
// What the tree cannot show is never changed by an apply. A task whose
// folder the tree cannot reach (deleted, on a missing root, a link) or
// cannot show as chosen (inside another task's folder) is neither removed
// nor made again; a stored exclusion the tree cannot reach, or that is no
// plain sub-path of its folder (no leading "/", a "." or ".." part), is
// kept in that task's new list. Exclusions compare as sorted sets, so the
// same folders in another order, or an entry stored twice, write nothing.
//
// Apply: nothing chosen warns "backup_chooser_choose_source", an
// unreadable chosen folder warns with getReadOnlyFolderWarning; both change
// nothing and leave the window open. Otherwise, folder by folder in the
// chooser's order: an existing task with other exclusions gets its filter
// rewritten and sigReloadSession; a new folder becomes a task through the
// candidate of the stored destination's shared folder ("backup_remote_path",
// e.g. home/Backup/PC1), or, when no usable shared folder matches, is
// refused with the warning "err_no_valid_folder". Folders whose task could
// not be made or whose filter could not be rewritten are listed in one
// "err_create_session_fail" warning; the rest goes on. Then
// sigRemoveFromQueue(removed), sigSetSessions(added, removed), one
// sigRemoveSessionEnvs per removed task, and sigCloseSettingDialog. The
// five signals are relayed to the hub's signals of the same names.
//
// Log component "controlcenter_debug". GUI thread only: the new tasks'
// server folders are made on it, without a sheet.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

#include "gui-data/connection-entry.h"
#include "gui-data/session-info.h"
#include "libui/app-folders.h"
#include "ui-backup/settings/preference-page.h"
#include "ui-backup/wizard/backup-sync-path.h"

class BackupChooser;
class QShowEvent;

class FolderSettingPage : public PreferencePage {
  Q_OBJECT

 public:
  // The page of the running program (AppFoldersOfThisProgram).
  explicit FolderSettingPage(QWidget* parent);
  // The page over the program folders `folders` (the tasks' filter files,
  // the user's and the shipped filters).
  FolderSettingPage(QWidget* parent, const AppFolders& folders);

  void apply() override;
  // The chooser's chain from `previous`; `*last` is its Select button.
  void setupTabOrder(QWidget* previous, QWidget** last) override;

  BackupChooser* chooser() const { return chooser_; }
  // What the last load read: every stored task, the candidate templates
  // (one per usable shared folder, in the stored order), and per task whose
  // filter file loaded its folder with its entries, sorted.
  const QList<SessionInfo>& tasks() const { return tasks_; }
  const QList<SessionInfo>& candidates() const { return candidates_; }
  const QList<BackupSyncPath>& loadedExclusions() const { return loaded_exclusions_; }
  // The ids of the tasks the tree could not show as chosen at the last load.
  const QSet<uint64_t>& unshownTasks() const { return unshown_tasks_; }

 Q_SIGNALS:
  void sigSetSessions(QVector<SessionInfo> enable_session_list, QVector<SessionInfo> disable_session_list);
  void sigRemoveSessionEnvs(quint64 session_id);
  void sigReloadSession(quint64 session_id);
  void sigRemoveFromQueue(QVector<SessionInfo> sess_infos);
  void sigCloseSettingDialog();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The load of the opening comment.
  void load();
  void loadSelection();
  void loadServerViews();
  // The candidate whose share_name is the shared folder of `server_path`
  // (the whole path without a "/", else its first non-empty part) copied
  // into the template: 0; -1 (template untouched) for none.
  int findCandidateSession(const QString& server_path);
  // The id of the first task whose folder is `folder` exactly; 0 for none.
  uint64_t findSessionId(const QString& folder) const;
  bool isFolderChosen(const QString& folder) const;
  void commitChanges();

  const AppFolders folders_;
  BackupChooser* chooser_;  // child

  // Read at every load.
  ConnectionEntry connection_;
  QList<SessionInfo> tasks_;
  QStringList task_folders_;                     // tasks_' folders in real form, same order
  QList<SessionInfo> candidates_;
  QList<BackupSyncPath> loaded_exclusions_;
  QHash<uint64_t, QStringList> stored_exclusions_;  // per task whose filter loaded: its entries, SortedSet
  QHash<uint64_t, QStringList> kept_exclusions_;    // per task: the entries the tree does not show
  QSet<uint64_t> unshown_tasks_;

  // Built at every apply.
  SessionInfo template_;
  bool has_template_ = false;   // a candidate matched the stored destination
  QStringList chosen_folders_;  // real form, in the chooser's order
};
