// ControlCenterDialog: larkspan-ui's status window, a fixed-size top-level
// dialog holding, top to bottom, the status widget (MainStatusWidget), the
// "Recent activities" header (ExpandedHeader) and the recent-activity table
// (QueueTable), which the header shows and hides: 620 x 195 collapsed (the
// state at construction), 620 x 420 expanded, each length multiplied by the
// resource registry's scale and truncated. The background gradient is made
// once, for the collapsed height.
//
// The controller makes one at its construction and shows it from the tray
// in running mode; closing it (Escape, the frame's close button) hides it
// and closes the settings window opened from it; it keeps its expanded
// state until it is shown again. Hidden keys: F7 emits sigCheckUpdate (an
// update check now), F8 sigDumpEvent (the engine dumps its events); every
// other key does nothing.
//
// The hub's status and activity updates refresh the status widget (the
// activity update also rebuilds the table), whether the window is shown or
// not; its settings request opens the settings window (folder, connection
// and option pages), unless the one opened last is still visible.
//
// GUI thread only.
#pragma once

#include <QVector>
#include <QWidget>

#include "ui-backup/file-event-item.h"
#include "ui-backup/status-sources.h"

class ExpandedHeader;
class GeneralSetting;
class MainStatusWidget;
class QCloseEvent;
class QKeyEvent;
class QShowEvent;
class QVBoxLayout;
class QueueTable;

class ControlCenterDialog : public QWidget {
  Q_OBJECT

 public:
  // Sizes at 96 DPI.
  static constexpr int kWidth = 620;
  static constexpr int kCollapsedHeight = 195;
  static constexpr int kExpandedHeight = 420;

  // A top-level window, hidden, collapsed. `sources` go to the status
  // widget and the table and must outlive the dialog.
  explicit ControlCenterDialog(StatusSources sources = StatusSources::ofProcess());
  // Deletes the settings window opened from here.
  ~ControlCenterDialog() override;

  bool isExpanded() const { return expanded_; }
  MainStatusWidget* statusWidget() const { return statusWidget_; }
  ExpandedHeader* header() const { return header_; }
  QueueTable* activityTable() const { return table_; }
  // The settings window opened last from here (null before the first).
  GeneralSetting* settingWindow() const { return settingWindow_; }

 public Q_SLOTS:
  void slotUpdateSystemStatus();
  void slotUpdateRecentActivities(QVector<FileEventItem> events);
  void slotSettingClicked();
  void slotCloseSettingDialog();
  void slotExpandBtnClicked();

 Q_SIGNALS:
  void sigCheckUpdate();
  void sigDumpEvent();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void setBackground();

  MainStatusWidget* statusWidget_;  // child
  ExpandedHeader* header_;          // child
  QueueTable* table_;               // child
  QVBoxLayout* layout_;             // on the dialog
  bool expanded_ = false;
  // No Qt parent: deleted here before another is made, and with the dialog.
  GeneralSetting* settingWindow_ = nullptr;
};
