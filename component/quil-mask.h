// The dimming cover under a sheet: a frame over the whole window, filled
// with a translucent colour, that holds the sheet centred in its layout and
// follows the sheet's visibility. It swallows the mouse input meant for the
// window while the sheet shows.
//
// The mask takes the window's size once, at construction, and stays at the
// window's top-left corner; it does not follow a later resize. It deletes
// itself (deleteLater) when the sheet leaves it, which is the normal end:
// the sheet is an automatic object of the caller and its destruction takes
// the mask with it. A sheet kept for reuse keeps its mask, hidden between
// uses.
//
// If the window goes away while the sheet's exec() still waits, the mask
// hands the sheet back unparented (hidden, so its exec() returns 0) instead
// of deleting it under the caller's frame.
//
// GUI thread only.
#pragma once

#include <QColor>
#include <QFrame>

class QuilMaskPrivate;

class QuilMask : public QFrame {
  Q_OBJECT

 public:
  // Takes `sheet` into the layout of a new frame child of `parent` coloured
  // `colour`; see create(). The mask starts hidden.
  QuilMask(QWidget* sheet, QWidget* parent, const QColor& colour);
  ~QuilMask() override;

  // The one way to make a mask: covers `window` (or, when null, the
  // sheet's parent widget) with `colour` and returns `sheet`; null, and no
  // mask, when there is no sheet or nothing to cover. The mask is owned by
  // the window and ends itself as described above.
  static QWidget* create(QWidget* sheet, QWidget* window, const QColor& colour = QColor(0, 0, 0, 20));

  QColor colour() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  QuilMaskPrivate* d_;  // a QObject child of the mask
};
