// ExpandedHeader: a header line with an arrow that opens and closes what
// lies below it (the control center's recent activity, the wizard's summary
// table). The arrow button carries the arrow picture and the header text;
// the header itself takes the keyboard focus, and Space on it clicks the
// arrow. Its clicked() is the button's.
//
// Pictures: 24 (grid_arrow1.png) when expanded, 25 (grid_arrow2.png) when
// not. GUI thread only.
#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QuilIconButton;

class ExpandedHeader : public QWidget {
  Q_OBJECT

 public:
  explicit ExpandedHeader(QWidget* parent);
  ~ExpandedHeader() override;

  // The arrow's picture: 24 when `expanded`, 25 when not.
  void setExpanded(bool expanded);
  void setText(const QString& text);

  // For tests.
  QuilIconButton* arrowButton() const { return button_; }

 Q_SIGNALS:
  void clicked();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QuilIconButton* button_;  // adopted by layout_
  QHBoxLayout* layout_;     // on the header
};
