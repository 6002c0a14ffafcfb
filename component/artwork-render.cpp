#include "component/artwork-render.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// The colours the sources keep for what a state changes.
constexpr char kGlyph[] = "#505a64";
constexpr char kFrame[] = "#a0aab4";
constexpr char kAccent[] = "#0086e5";

struct Palette {
  const char* glyph;
  const char* frame;
  const char* accent;
};

Palette paletteOf(ArtLook look) {
  switch (look) {
    case ArtLook::kHover: return {"#0086e5", "#0086e5", "#1f9bf5"};
    case ArtLook::kPress: return {"#006ab5", "#006ab5", "#006ab5"};
    case ArtLook::kDisable: return {"#b4bcc4", "#d2d8de", "#b4bcc4"};
    case ArtLook::kSelected: return {"#ffffff", kFrame, kAccent};
    case ArtLook::kNormal: break;
  }
  return {kGlyph, kFrame, kAccent};
}

}  // namespace

QByteArray recolourArtwork(QByteArray svg, ArtLook look) {
  if (look == ArtLook::kNormal) return svg;
  const Palette palette = paletteOf(look);
  // Through a placeholder, so that a colour put in is never replaced again
  // (the hover glyph becomes the blue that the accent leaves).
  svg.replace(kGlyph, "#glyph#").replace(kFrame, "#frame#").replace(kAccent, "#accent#");
  return svg.replace("#glyph#", palette.glyph).replace("#frame#", palette.frame).replace("#accent#", palette.accent);
}

QImage renderArtwork(const QString& path, ArtLook look, const QSize& size) {
  if (size.isEmpty()) return QImage();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QImage();
  QSvgRenderer renderer(recolourArtwork(file.readAll(), look));
  if (!renderer.isValid()) return QImage();
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
  painter.end();
  return image;
}

QImage removedLook(const QImage& icon, const QString& mark_path) {
  if (icon.isNull()) return icon;
  QImage faded = icon.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < faded.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(faded.scanLine(y));
    for (int x = 0; x < faded.width(); ++x) {
      const int grey = qGray(line[x]);
      // Lighter and half seen: the file is gone at this moment.
      const int light = grey + (255 - grey) / 3;
      line[x] = qRgba(light, light, light, qAlpha(line[x]) * 11 / 20);
    }
  }
  const QImage mark = renderArtwork(mark_path, ArtLook::kNormal, faded.size());
  if (!mark.isNull()) {
    QPainter painter(&faded);
    painter.drawImage(0, 0, mark);
  }
  return faded;
}
