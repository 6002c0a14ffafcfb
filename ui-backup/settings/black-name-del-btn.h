// BlackNameDelBtn: the delete button over one row of the backup-rules
// page's rule table. A margin-less row holding one icon button, aligned
// right: "bt_del_disable.png" at rest, "bt_del.png" under the pointer. It
// never takes the focus (the table's Space key deletes for the keyboard).
// A click emits clickedRemove. GUI thread only.
#pragma once

#include <QWidget>

class QHBoxLayout;
class QuilIconButton;

class BlackNameDelBtn : public QWidget {
  Q_OBJECT

 public:
  explicit BlackNameDelBtn(QWidget* parent = nullptr);

  QuilIconButton* button() const { return button_; }

 Q_SIGNALS:
  void clickedRemove();

 private:
  QHBoxLayout* layout_;      // the widget's
  QuilIconButton* button_;   // child, in layout_
};
