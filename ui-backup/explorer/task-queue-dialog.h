// TaskQueueDialog: the window in which the user follows the restore
// explorer's restores and downloads. The operation queue (its own thread)
// reports each operation through the hub; the dialog keeps one table row
// per operation, newest on top:
//
//   column 0 "Name"       the last component of the version's path (also
//                         its tool tip, shown as it is); user data: the
//                         task id, -1 once the row has ended
//   column 1 "Progress"   "Preparing" while waiting, a ProgressBar while
//                         running, the outcome ("Completed", "Failed",
//                         "Cancel") once ended; a refused operation's
//                         "Failed" says why (outcomeText), also in its
//                         tool tip
//   column 2 "Date & Time" the end time ("yyyy-MM-dd hh:mm:ss", local), or
//                         "--" when cancelled
//   column 3 "Operation"  a cancel button while pending, "Restore" or
//                         "Download" once ended, with an "Open folder"
//                         button once a restore has ended; user data: the
//                         task type (0 download, any other value restore)
//
// A restore's outcome (sigRestoreOutcome, just before its end) goes into
// its ended row: how many files were restored, how many local files were
// kept under conflict names, how many were already up to date, and the
// first file that failed with its reason (restoreOutcomeText). A running
// restore that was cancelled shows "Cancel" at once and, when its outcome
// arrives, how far it got.
//
// A row goes waiting, running, ended, or straight to ended by a cancel or a
// fake start; an ended row never changes again, and a report for an id
// without a pending row (cleared, cancelled, ended, or never added) changes
// nothing. Clear removes the ended rows only.
//
// GUI thread only: the hub's reports arrive queued, each with its own copy
// of the VersionData. The table is the only state; nothing is locked.
#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

#include <cstdint>

#include "ui-backup/explorer/explorer-types.h"

class ProgressBar;
class QHeaderView;
class QPushButton;
class QSignalMapper;
class QTableWidget;

class TaskQueueDialog : public QDialog {
  Q_OBJECT

 public:
  // Builds the dialog and connects it to the hub: the queue's four reports
  // in, sigCancelTask out as the hub's sigDownloadAbort.
  explicit TaskQueueDialog(QWidget* parent = nullptr);
  ~TaskQueueDialog() override;

  // Removes every row, last row first (the explorer's reset).
  void clearAllTasks();

  // The view, for the explorer's tests and the benchmark.
  QTableWidget* table() const { return table_; }
  QPushButton* clearButton() const;
  // The row of a pending operation `task_id`, or -1.
  int rowOfTask(int task_id) const;
  // The running row's bar, or null.
  ProgressBar* progressBarOfRow(int row) const;
  // What an ended row shows for the queue's `return_code`: "Completed" for
  // 0; for a refusal "Failed: " and its reason (ERR_LOCAL_DISKFULL: out of
  // space, ERR_TIMEOUT: the connection failed, ERR_PROTO: the server does
  // not speak as this client expects); "Failed" for any other failure.
  static QString outcomeText(int return_code);
  // What an ended restore's row shows: outcomeText ("Cancel" when
  // cancelled; a folder's failure with the failed file's name before its
  // reason), then the counts, joined by ", ": for a folder the files
  // restored and already up to date, for both the local files kept under
  // conflict names, each only when not zero (a folder that restored and
  // kept nothing says "0 files restored").
  static QString restoreOutcomeText(int return_code, const RestoreOutcome& outcome);
  // The reason of a task-list code alone: "" for 0 and plain failures.
  static QString reasonText(int return_code);
  // The ended restore row's "Open folder" button, or null.
  QPushButton* openFolderButton(int row) const;
  // The row of a restore cancelled while it ran whose outcome has not come
  // yet, or -1.
  int rowOfCancelledTask(int task_id) const;

 Q_SIGNALS:
  void sigCancelTask(int task_id);

 public Q_SLOTS:
  void slotHandleNewTask(int task_id, VersionData version_data, bool waiting, int task_type);
  void slotHandleStartWaitingTask(int task_id, bool is_fake_task);
  void slotHandleUpdateProgress(int task_id, uint64_t progress, uint64_t total);
  void slotHandleTaskDone(int task_id, int return_code);
  void slotHandleRestoreOutcome(int task_id, RestoreOutcome outcome);
  void slotHandleCancelTask(int task_id);
  void slotClearBtnClicked();

 private:
  // Ends `row`: widgets gone, `outcome` and `time_text` shown, the
  // operation named, the id -1.
  void endRow(int row, const QString& outcome, const QString& time_text);
  // Puts the "Open folder" button into an ended restore row.
  void addOpenFolderButton(int row, const QString& folder);

  QSignalMapper* cancel_mapper_;
  QTableWidget* table_;
  QHeaderView* header_;
  QPushButton* clear_button_;
  // Outcomes of restores whose end has not come yet, by task id.
  QMap<int, RestoreOutcome> outcomes_;
};
