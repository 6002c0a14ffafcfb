// RestoreExplorer: the restore explorer window, made without a parent by
// the controller on first use. It meets the explorer's controller and the
// operation queue through the hub (request and response bus).
//
// Main thread only. This form is an empty window with the slots and the
// signal the hub connects.
#pragma once

#include <QString>
#include <QWidget>

#include "ui-backup/explorer/explorer-types.h"

class RestoreExplorer : public QWidget {
  Q_OBJECT

 public:
  RestoreExplorer();
  ~RestoreExplorer() override;

  // Prepares the window to be shown again.
  void resetView();
  int resetCount() const { return resets_; }
  bool isMasked() const { return masked_; }

 public Q_SLOTS:
  void slotRaiseError(int error_code, QString error_msg);
  void slotMaskRestoreExplorer();
  void slotUnMaskRestoreExplorer();
  void slotShowTaskQueue();
  void slotShowVersionDialog(VersionDataList version_data);
  void slotHandleAnimation();

 Q_SIGNALS:
  void sigLaunchControlCenterDialog();

 private:
  int resets_ = 0;
  bool masked_ = false;
};
