// The painted panel every sheet of larkspan-ui derives from: a white body
// inside a soft drop shadow of shadowWidth() pixels, drawn from the eight
// shadow pieces (pictures 1 to 8). The sheet paints nothing outside those
// pieces, so the mask under it shows through the shadow.
//
// A sheet is a child widget of the window it asks in (through its mask,
// component/quil-mask.h), never a window of its own. GUI thread only.
#pragma once

#include <QFrame>

class QPaintEvent;
class QShowEvent;

class QuilSheet : public QFrame {
 public:
  // A hidden frame child of `parent`, with contents margins of the shadow's
  // scaled width on every side.
  explicit QuilSheet(QWidget* parent = nullptr);

  // Replaces the layout by a horizontal box holding `widget` centred, then
  // fits the sheet to it.
  void setWidget(QWidget* widget);

  int shadowWidth() const { return shadowWidth_; }

  // True while an exec() of the concrete sheet is on the stack, even once
  // its loop was told to end. The mask asks before the window under it goes
  // away (quil-mask.cpp).
  virtual bool isInExec() const { return false; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

  // trunc(shadowWidth × scale) on every side; run on every show.
  void resetShadowMargins();

  // Greys the Close of the sheet's window while exec() runs (true) and
  // gives it back when the sheet ends (false).
  void setWindowCloseRefused(bool refused);

 private:
  const int shadowWidth_;  // trunc(22 × scale), fixed at construction
  // A give-back is queued (see setWindowCloseRefused); a new exec() first
  // cancels it.
  bool closeGiveBackQueued_ = false;
};

// The sheet's fixed width for a parent `parent_width` pixels wide at
// `scale`: 40 logical pixels narrower than the parent, never wider than 480,
// trunc(scale × L). A sheet without a parent is 480 logical pixels wide; a
// parent narrower than 40 gives 0, never a negative width.
int sheetWidthFor(int parent_width, double scale);
