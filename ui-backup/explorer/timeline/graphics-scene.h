// GraphicsScene: the scene of the explorer's timeline. Making it darkens
// the program's tool tips (the marks' tool tips are white text on them).
// A press over an embedded widget goes to that widget's proxy.
//
// GUI thread only.
#pragma once

#include <QGraphicsScene>

class GraphicsScene : public QGraphicsScene {
  Q_OBJECT

 public:
  explicit GraphicsScene(QObject* parent);

 protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
};
