// A tool button that shows one of four pictures by its state: normal,
// pressed, hover (also while it has keyboard focus) and disabled. All four
// start as one picture of the resource registry; setPressedIcon and its
// siblings replace one. The icon shown changes only at the events below,
// so a picture replaced while shown appears at the next matching event.
//
//   event                  condition                 icon shown
//   shown, enabled change  -                         disabled when disabled, else normal
//   pointer enters         enabled                   hover
//   pointer leaves         enabled, without focus    normal
//   mouse press            enabled                   pressed
//   mouse release          enabled                   normal (even with the pointer inside)
//   focus in               - (also when disabled)    hover
//   focus out              - (also when disabled)    normal
//
// Icons are shown at the logical size of the last picture given to
// setIcon (component/icon-size.h). A picture of a standard action (the
// registry's getThemeIcon) is the desktop theme's icon when the theme has
// it: then all four states show it, the disabled one greyed by Qt, and the
// pictures of the other states are not used. Icon only, fixed size, the registry's
// transparent tool-button style, instant pop-up (a menu opens on press).
// Made without a parent; the layout it is put in adopts it. GUI thread only.
#pragma once

#include <QIcon>
#include <QSize>
#include <QToolButton>

class QuilIconButton : public QToolButton {
  Q_OBJECT

 public:
  explicit QuilIconButton(int pixmap_id);

  // All four icons become the registry's picture `pixmap_id`, and the icon
  // size its logical size; the normal icon is put on the button at once.
  void setIcon(int pixmap_id);
  // Replace one icon; neither the icon shown now nor the icon size changes.
  void setPressedIcon(int pixmap_id);
  void setHoverIcon(int pixmap_id);
  void setDisabledIcon(int pixmap_id);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void showIcon(const QIcon& icon);
  void showByEnabledState();

  QIcon normalIcon_;
  QIcon pressedIcon_;
  QIcon hoverIcon_;
  QIcon disabledIcon_;
  QSize iconSize_{-1, -1};  // (-1, -1) until the first setIcon
  bool themed_ = false;     // the last setIcon took the theme's icon
};
