// InnerShadowEffect: the inset look of the timeline's band. Draws its
// source unchanged, then two light grey frames just inside its edges, the
// outer one stronger, so the band looks pressed into the strip.
//
// GUI thread only, as every graphics effect.
#pragma once

#include <QGraphicsEffect>

class InnerShadowEffect : public QGraphicsEffect {
  Q_OBJECT

 public:
  explicit InnerShadowEffect(QObject* parent);

 protected:
  void draw(QPainter* painter) override;
};
