// Draws larkspan-updater's tray and window icon, our own artwork, in the
// build: an upward arrow on a disc, in the GUI's accent colour and in the
// black-and-white look of the tray's other variant. No display needed.
//
//   larkspan-updater-artwork FOLDER
//
// FOLDER/normal/icon_upgrade.png and FOLDER/win-linux-black/icon_upgrade.png
// (64 x 64, compiled into the program as ":/images/..."). Exit code 0, or
// 1 when a file cannot be written.
#include <cstdio>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

constexpr int kSize = 64;

QImage draw(const QColor& disc, const QColor& arrow) {
  QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(disc);
  p.drawEllipse(QRectF(2, 2, kSize - 4, kSize - 4));
  p.setBrush(arrow);
  const QPolygonF head({QPointF(32, 10), QPointF(52, 32), QPointF(40, 32), QPointF(40, 52), QPointF(24, 52),
                        QPointF(24, 32), QPointF(12, 32)});
  p.drawPolygon(head);
  p.end();
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: larkspan-updater-artwork FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  bool ok = QDir().mkpath(folder + "/normal") && QDir().mkpath(folder + "/win-linux-black");
  ok = ok && draw(QColor(0x00, 0x86, 0xE5), Qt::white).save(folder + "/normal/icon_upgrade.png", "PNG");
  ok = ok && draw(QColor(0x20, 0x20, 0x20), Qt::white).save(folder + "/win-linux-black/icon_upgrade.png", "PNG");
  if (!ok) std::fprintf(stderr, "larkspan-updater-artwork: cannot write under %s\n", qPrintable(folder));
  return ok ? 0 : 1;
}
