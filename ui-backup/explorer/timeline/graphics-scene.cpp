#include "ui-backup/explorer/timeline/graphics-scene.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>
#include <QPalette>
#include <QToolTip>
#include <QTransform>

GraphicsScene::GraphicsScene(QObject* parent) : QGraphicsScene(parent) {
  // The tip label paints its background from ToolTipBase and its text from
  // ToolTipText on this platform's styles, so those are darkened beside
  // Window; plain tool tips of other widgets then stay readable in white.
  QPalette palette = QToolTip::palette();
  const QColor dark(58, 61, 64);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, dark);
    palette.setColor(group, QPalette::ToolTipBase, dark);
    palette.setColor(group, QPalette::ToolTipText, Qt::white);
  }
  QToolTip::setPalette(palette);
}

void GraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  if (auto* proxy = qgraphicsitem_cast<QGraphicsProxyWidget*>(itemAt(event->lastScenePos(), QTransform()))) {
    sendEvent(proxy, event);
    return;
  }
  QGraphicsScene::mousePressEvent(event);
}
