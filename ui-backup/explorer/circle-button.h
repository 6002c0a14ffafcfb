// CircleButton: one marker of the timeline's scale selector. A push button
// whose text is never painted: selected, a blue dot in a blue ring; not
// selected, a short blue upright stroke. A click selects it (and it stays
// selected); only the selector unselects it.
//
// GUI thread only.
#pragma once

#include <QPushButton>
#include <QString>

class CircleButton : public QPushButton {
  Q_OBJECT

 public:
  CircleButton(const QString& text, QWidget* parent);

  // Selected, or not, and repainted.
  void select();
  void unselect();
  bool isSelected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private Q_SLOTS:
  void slotBtnClicked();

 private:
  bool selected_ = false;
};
