// ControlCenterDialog: larkspan-ui's main window (status and recent
// activity). The controller creates it once, hidden, and shows it from the
// tray in running mode. This form is an empty window with the hub
// connections and hidden keys of the real one: F7 asks for an update
// check, F8 for the engine's event dump, Escape hides it.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <QVector>

#include "ui-backup/file-event-item.h"

class QKeyEvent;
class QLabel;

class ControlCenterDialog : public QDialog {
  Q_OBJECT

 public:
  ControlCenterDialog();
  ~ControlCenterDialog() override;

 public Q_SLOTS:
  void slotUpdateSystemStatus();
  void slotUpdateRecentActivities(QVector<FileEventItem> events);
  void slotSettingClicked();
  void slotCloseSettingDialog();

 Q_SIGNALS:
  void sigCheckUpdate();
  void sigDumpEvent();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* status_label_;  // child
};
