// RestoreExplorer: the restore explorer window, in which the user browses a
// task's backed-up files as the NAS kept them at a chosen moment and starts
// restores and downloads. It holds the body (Explorer) above the timeline,
// owns the task queue and version dialogs, and keeps the user from acting
// while a request is on its way: every counted request a view sends to the
// explorer's controller puts a waiting sheet over the body until the
// answer comes back, and a change of the moment is shown as a cross-fade
// (the old listing fades out over 500 ms while the controller works, the
// new one fades in once it is there).
//
// The views never call the controller: they emit hub signals, the
// controller answers on the hub from its own thread, and the window counts
// the same hub signals. The controller's connections to the hub must exist
// before the window's (ClientManager makes the controller first): the
// waiting sheet runs a local event loop inside the slot that counted the
// request, so a request connected later would reach the controller only
// after the wait it is meant to end.
//
// The count always equals the requests not yet answered: a change of the
// moment during a running fade-out is one more request (the fade-out goes
// on), an answer that no counted request asked for changes nothing, and a
// wait that gets no answer within waitTimeoutMs() (longer than a server
// call's 60 s) ends on the error road with "err_network". Every error (the
// controller's sigRaiseError, a view's, the time-out) ends every wait and
// fade, hides the dialogs, shows its text in a one-button sheet, hides the
// window and brings the control center back; an error that comes while
// the window is hidden is only logged.
//
// Made once, without a parent, by ClientManager::slotShowExplorer, which
// shows it with showNormal() and then calls resetView(); closing (the
// close button or Escape) hides it and brings the control center back.
// GUI thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "ui-backup/explorer/explorer-types.h"

class QCloseEvent;
class QColor;
class QDialog;
class QGraphicsOpacityEffect;
class QKeyEvent;
class QPropertyAnimation;
class QStackedWidget;
class QVBoxLayout;
class Explorer;
class QuilMessageSheet;
class TimeLine;
class TaskQueueDialog;
class VersionDialog;

class RestoreExplorer : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFadeMs = 500;
  static constexpr int kDefaultWaitTimeoutMs = 120000;

  RestoreExplorer();
  ~RestoreExplorer() override;

  // The longest wait for an answer before the window gives up with
  // "err_network" (at least 1 ms). Any thread; read when a wait starts.
  static void setWaitTimeoutMs(int timeout_ms);
  static int waitTimeoutMs();

  // Called by the shell right after it shows the window again: no request
  // is counted any more and no wait or fade is left, the timeline goes
  // back to the present and the task queue is emptied.
  void resetView();

  // What the window shows, for the tests and screenshots.
  Explorer* explorer() const { return explorer_; }
  QuilMessageSheet* loadingSheet() const { return loading_sheet_; }
  QStackedWidget* stack() const { return stack_; }
  TaskQueueDialog* taskQueueDialog() const { return task_queue_dialog_; }
  QDialog* versionDialog() const;  // the VersionDialog, null until the first list
  TimeLine* timeLine() const { return time_line_; }
  int pendingRequests() const { return pending_requests_; }

 public Q_SLOTS:
  void slotRefreshTableHeader();
  void slotHandleAnimation();
  void slotMaskRestoreExplorer();
  void slotUnMaskRestoreExplorer();
  void slotShowTaskQueue();
  void slotShowVersionDialog(VersionDataList version_data);
  void slotRaiseError(int error_code, QString error_msg);

 Q_SIGNALS:
  void sigLaunchControlCenterDialog();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The fade-out of a change of time has ended: the new listing fades in
  // at once when its answer came, else the opaque mask waits for it.
  void handleFadeOutEnd();
  // Puts a mask of `colour` over the stack and runs the loading sheet
  // until an answer, an error or the time-out ends it.
  void runLoadingSheet(const QColor& colour);
  // Page 0 fades from 0 to 1; `refresh_header` repaints the header after.
  void fadeIn(bool refresh_header);
  // Animates the one opacity effect from `from` to `to` over kFadeMs,
  // stopping (unheard) any fade still running, and returns the animation.
  QPropertyAnimation* startFade(double from, double to);
  // No fade is left: its flags cleared, page 0 fully shown.
  void endFading();
  // No wait is left either: the count 0, the clock stopped, the sheet gone.
  void endWait();
  // One more request; the first one starts the wait's clock.
  void countRequest();
  void slotWaitTimedOut();

  // What the neighbours are asked for: the timeline back to the present
  // (it sends its own sigInit), the task queue emptied, the version
  // dialog filled.
  void resetTimeLineToNow();
  void clearTaskQueue();
  void setVersionList(const VersionDataList& version_data);

  // Flags and counters of the wait; see restore-explorer.cpp.
  bool mask_shown_ = false;
  bool fading_ = false;
  bool fade_response_arrived_ = false;
  bool error_shown_ = false;
  bool awaiting_fade_out_end_ = false;
  int pending_requests_ = 0;

  // Children, created in the constructor and kept for the window's life.
  QVBoxLayout* main_layout_ = nullptr;
  QuilMessageSheet* loading_sheet_ = nullptr;
  QGraphicsOpacityEffect* opacity_effect_ = nullptr;  // owned by the widget it is set on
  QStackedWidget* stack_ = nullptr;
  Explorer* explorer_ = nullptr;
  QWidget* snapshot_page_ = nullptr;
  TimeLine* time_line_ = nullptr;
  VersionDialog* version_dialog_ = nullptr;    // no parent, owned here; null until the first list
  TaskQueueDialog* task_queue_dialog_ = nullptr;  // no parent, owned here
  QPointer<QPropertyAnimation> fade_;          // the running fade (out or in), else null
  QTimer wait_timer_;                          // runs while pending_requests_ > 0
};
