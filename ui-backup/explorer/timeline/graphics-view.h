// GraphicsView: the view of the explorer's timeline and its input. The
// strip follows a drag with the left button (sigCursorMove at each move,
// sigTimeChange once at the release); a press and release without a move
// is a click (sigMouseClick, in view coordinates). The wheel and the Left
// and Right keys move the strip by one mark; the keys report at once, the
// wheel at most once per 500 ms tick of the view's own timer.
//
// GUI thread only.
#pragma once

#include <QGraphicsView>
#include <QPoint>

class QTimer;

class GraphicsView : public QGraphicsView {
  Q_OBJECT

 public:
  GraphicsView(QGraphicsScene* scene, QWidget* parent);

 Q_SIGNALS:
  void sigTimeChange();
  void sigMouseClick(QPoint pos);
  void sigCursorMove();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private Q_SLOTS:
  void slotCheckWheelEvent();

 private:
  // One mark's width in whole pixels.
  int markStep() const;
  void scrollBy(int pixels);

  int last_x_ = 0;  // the last press or drag position
  int last_y_ = 0;
  bool dragged_ = false;
  bool wheeled_ = false;
  QTimer* wheel_timer_;  // child; every 500 ms
};
