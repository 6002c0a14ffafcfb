// The painted panel every sheet of larkspan-ui derives from: a white body
// inside a soft drop shadow of shadowWidth() pixels, drawn from the eight
// shadow pieces (pictures 1 to 8). The sheet paints nothing outside those
// pieces, so the mask under it shows through the shadow.
//
// A sheet is a child widget of the window it asks in (through its mask,
// component/quil-mask.h), never a window of its own. GUI thread only.
#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>

class QEventLoop;
class QPaintEvent;
class QShowEvent;

class QuilSheet : public QFrame {
 public:
  // A hidden frame child of `parent`, with contents margins of the shadow's
  // scaled width on every side.
  explicit QuilSheet(QWidget* parent = nullptr);
  ~QuilSheet() override;

  // Replaces the layout by a horizontal box holding `widget` centred, then
  // fits the sheet to it.
  void setWidget(QWidget* widget);

  int shadowWidth() const { return shadowWidth_; }

  // True while an exec() of the sheet is on the stack, even once its loop
  // was told to end. The mask asks before the window under it goes away
  // (quil-mask.cpp).
  bool isInExec() const { return execDepth_ > 0; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

  // shadowWidth() (the scaled width) on every side; run on every show.
  void resetShadowMargins();

  // The run of a sheet, shared by the concrete sheets' exec(), done() and
  // hideEvent(). runLoop: shows the sheet, greys the window's Close, puts
  // the sheet's eventFilter on the window, calls `focus`; then -1 at once
  // when a loop already runs, else runs a new local loop and returns its
  // result.
  int runLoop(const std::function<void()>& focus);
  // Ends a running loop with `ret` (dropping what is still posted to the
  // sheet), takes the filter off the window and hides the sheet; the
  // concrete done() then emits finished(ret).
  void endLoop(int ret);
  // A hide: a running loop ends with 0; the window loses the filter and
  // gets its Close back.
  void hiddenWhileRunning();
  // The window runLoop filters, null once the run ended or it was deleted.
  QWidget* filteredWindow() const { return filteredWindow_; }

 private:
  // Greys the Close of the sheet's window while exec() runs (true) and
  // gives it back when the sheet ends (false).
  void setWindowCloseRefused(bool refused);
  void releaseWindow();

  const int shadowWidth_;  // trunc(22 × scale), fixed at construction
  QEventLoop* loop_ = nullptr;  // the running exec()'s loop, else null
  int execDepth_ = 0;           // exec() frames on the stack
  // The window runLoop filters; it may be deleted while the sheet lives.
  QPointer<QWidget> filteredWindow_;
  // A give-back is queued (see setWindowCloseRefused); a new exec() first
  // cancels it.
  bool closeGiveBackQueued_ = false;
};

// The sheet's fixed width for a parent `parent_width` pixels wide at
// `scale`: 40 logical pixels narrower than the parent, never wider than 480,
// trunc(scale × L). A sheet without a parent is 480 logical pixels wide; a
// parent narrower than 40 gives 0, never a negative width.
int sheetWidthFor(int parent_width, double scale);
