// ProgressBar: the bar with a percentage that the task queue dialog puts
// into a running operation's row: a QProgressBar of 0 to 100 without text
// of its own, 170 x 22 (scaled) in the kit's progress look, and beside it
// a label with the value and "%".
//
// GUI thread only.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

class ProgressBar : public QWidget {
  Q_OBJECT

 public:
  explicit ProgressBar(QWidget* parent = nullptr);
  ~ProgressBar() override;

  int value() const;
  QString text() const;

 public Q_SLOTS:
  // The bar to `value` (Qt keeps it inside 0 to 100) and the label to
  // `value` in decimal followed by "%".
  void setValue(int value);

 private:
  QProgressBar* bar_;
  QLabel* label_;
};
