// The label of a sheet's message: word-wrapped text whose maximum height
// follows heightForWidth at its current width, so a wrapped text never
// takes more height than it needs. GUI thread only.
#pragma once

#include <QLabel>

class MessageLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};
