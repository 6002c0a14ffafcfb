// The message, question and wait sheet: every question, warning and wait
// of larkspan-ui's windows. The caller builds it on the stack over its
// window, lays a mask over the window (QuilMask::create) and calls exec(),
// which blocks in a local event loop until a button, a key, done() or
// quit() ends it, or the sheet is hidden; timers, paint events and queued
// signals keep being delivered meanwhile.
//
//   type 0  wait: no button; ends only through quit(), done() or hide()
//   type 1  information: OK
//   type 2  plain message: OK, no picture
//   type 3  question: OK and a second button labelled Cancel
//   type 4  upgrade: OK labelled "Upgrade"
//   other   no button, no picture
//
// Results of exec() (also carried by finished()):
//   1024 (QDialogButtonBox::Ok)           OK clicked, or Return, Enter or
//                                         Space while OK exists
//   8388608 (QDialogButtonBox::Discard)   the second button ("Cancel")
//                                         clicked, or Escape while it exists
//   0                                     quit(), or the sheet hidden while
//                                         its loop ran (no finished() then)
//   -1                                    exec() while a loop of the same
//                                         sheet still runs; the first exec()
//                                         still returns the final value
//   other                                 the value given to done()
// Callers test for 1024 only: Cancel, Escape and a hide are all a refusal.
//
// While exec() runs the sheet filters its window: every key press and
// every close event there is consumed (the window cannot be closed), and
// Tab and Backtab cycle over the sheet's own focusable widgets. The message
// is rich text; a caller that puts a file or server name into it escapes
// that name (QString::toHtmlEscaped).
//
// A sheet may be run again after it ended. GUI thread only; other threads
// end a sheet through a queued call of quit() or done(). A blocking call on
// a worker thread behind a wait sheet is component/blocking-call.h.
#pragma once

#include <QDialogButtonBox>
#include <QString>

#include "component/quil-sheet.h"

class QAbstractButton;
class QuilMessageSheetPrivate;

class QuilMessageSheet : public QuilSheet {
  Q_OBJECT

 public:
  QuilMessageSheet(int type, const QString& text, QWidget* parent = nullptr);
  QuilMessageSheet(int type, QWidget* parent = nullptr);
  ~QuilMessageSheet() override;

  // Replaces the message and lays the sheet out again; the width is
  // measured on the current parent (the mask once QuilMask::create ran).
  void setMessage(const QString& text);
  // A second block of text under the message, its links opening in the
  // browser; an empty text removes the block.
  void setInformativeText(const QString& text);

  // The button of that kind, or null.
  QAbstractButton* button(QDialogButtonBox::StandardButton which) const;

  // The picture beside the message, as every desktop tells them apart:
  // information and question in blue, a warning in amber, an error in red
  // (the desktop theme's dialog icons where it has them). A type's own
  // picture is replaced and the sheet laid out again.
  enum class Picture { kInformation, kQuestion, kWarning, kError };
  void setPicture(Picture picture);

  // Shows the sheet and waits; see the results above.
  int exec();


 public Q_SLOTS:
  // Ends the loop with `ret`, hides the sheet and emits finished(ret).
  void done(int ret);
  void quit() { done(0); }
  void buttonClick(QAbstractButton* which);

 Q_SIGNALS:
  void finished(int ret);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  friend class QuilMessageSheetPrivate;
  QuilMessageSheetPrivate* d_;  // a QObject child of the sheet
};
