// The bottom bar of the wizard and settings pages: widgets on the left, a
// stretch, widgets on the right, 10 pixels (scaled) from each end and apart,
// each centred vertically. Collect the widgets first, then call
// setupLayout once. GUI thread only.
#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;

class QuilFootbar : public QWidget {
  Q_OBJECT

 public:
  explicit QuilFootbar(QWidget* parent);

  // Append to the left or the right group, in order. The bar owns a widget
  // only once setupLayout has put it in its layout; `widget` must outlive
  // the bar or be adopted by it there.
  void addLeftWidget(QWidget* widget);
  void addRightWidget(QWidget* widget);

  // Lays the bar out from the two groups: gap, left widgets, stretch,
  // right widgets, gap. Widgets added afterwards are not shown; a second
  // call does nothing.
  void setupLayout();

 private:
  QList<QWidget*> leftWidgets_;
  QList<QWidget*> rightWidgets_;
  QHBoxLayout* layout_ = nullptr;  // child, made by setupLayout
};
