// Draws the program's artwork: every picture the UI resource registry and
// the tray name, at its design size, into an installation tree, and the
// built-in images of the style sheets into a folder of their own (compiled
// into the program as resources). Runs in the build; no display needed.
//
//   larkspan-artwork APP_FOLDER BUILTIN_FOLDER
//
// APP_FOLDER/images/        the pixmaps, the sources of the scaled copies,
//                           the sort arrows of the table header
// APP_FOLDER/images/files_ext/  <icon>.png and <icon>_removed.png
// APP_FOLDER/images/tray/normal/normal.png, .../win-linux-black/normal.png
// BUILTIN_FOLDER/           the 28 images of ":/images/"
//
// The drawings are plain shapes in the GUI's palette, chosen from the
// name: a state suffix (_hover, _press, _disable) shades the same shape.
// Exit code 0, or 1 when a file cannot be written.
#include <cstdio>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSet>
#include <QString>

#include "component/ui-resource-tables.h"

namespace {

const QColor kAccent(0x00, 0x86, 0xE5);
const QColor kText(0x50, 0x5A, 0x64);
const QColor kBorder(0xC8, 0xD2, 0xDC);
const QColor kDisabled(0x96, 0xA0, 0xAA);

enum class Look { kNormal, kHover, kPress, kDisable };

Look lookOf(const QString& name) {
  if (name.contains("_hover")) return Look::kHover;
  if (name.contains("_press") || name.contains("_click")) return Look::kPress;
  if (name.contains("_disable")) return Look::kDisable;
  return Look::kNormal;
}

QColor shade(QColor color, Look look) {
  switch (look) {
    case Look::kHover: return color.lighter(120);
    case Look::kPress: return color.darker(130);
    case Look::kDisable: return kDisabled.lighter(130);
    case Look::kNormal: break;
  }
  return color;
}

// A steady colour for a name, so that related pictures differ.
QColor hueOf(const QString& name) {
  const uint hash = qHash(name.section('_', 0, 1));
  return QColor::fromHsv(static_cast<int>(hash % 360), 150, 210);
}

void triangle(QPainter& p, const QRectF& r, int direction /* 0 right, 1 down, 2 left, 3 up */) {
  QPolygonF poly;
  const QPointF c = r.center();
  const double w = r.width() / 2, h = r.height() / 2;
  switch (direction) {
    case 0: poly << QPointF(c.x() - w / 2, c.y() - h) << QPointF(c.x() + w / 2, c.y()) << QPointF(c.x() - w / 2, c.y() + h); break;
    case 1: poly << QPointF(c.x() - w, c.y() - h / 2) << QPointF(c.x() + w, c.y() - h / 2) << QPointF(c.x(), c.y() + h / 2); break;
    case 2: poly << QPointF(c.x() + w / 2, c.y() - h) << QPointF(c.x() - w / 2, c.y()) << QPointF(c.x() + w / 2, c.y() + h); break;
    default: poly << QPointF(c.x() - w, c.y() + h / 2) << QPointF(c.x() + w, c.y() + h / 2) << QPointF(c.x(), c.y() - h / 2); break;
  }
  p.drawPolygon(poly);
}

// The picture of a pixmap, a scaled-copy source or a tray file.
QImage drawPicture(const QString& name, int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const Look look = lookOf(name);
  const QRectF all(0, 0, width, height);
  const QRectF inner = all.adjusted(width * 0.2, height * 0.2, -width * 0.2, -height * 0.2);
  QColor color = shade(kAccent, look);
  p.setPen(Qt::NoPen);

  if (name.startsWith("bg_tutorial_")) {
    // Shadow pieces: a soft grey that fades away from the sheet.
    const int piece = name.mid(12, 1).toInt();  // 1..8 in reading order
    const double fx = (piece == 1 || piece == 4 || piece == 6) ? 1 : (piece == 3 || piece == 5 || piece == 8) ? 0 : -1;
    const double fy = (piece <= 3) ? 1 : (piece >= 6) ? 0 : -1;
    QLinearGradient g(fx < 0 ? QPointF(0, 0) : QPointF(width * fx, 0), fx < 0 ? QPointF(0, 0) : QPointF(width * (1 - fx), 0));
    if (fx < 0) g = QLinearGradient(QPointF(0, height * fy), QPointF(0, height * (1 - fy)));
    g.setColorAt(0, QColor(0, 0, 0, 0));
    g.setColorAt(1, QColor(0, 0, 0, 60));
    p.fillRect(all, g);
  } else if (name.startsWith("wizerd_bg") || name.startsWith("wizard_bkg")) {
    // The wizard's backgrounds: its titles are white, so they stand on
    // blue; the pages' picture has the blue as a band for their title bar
    // (112 of its 420 rows) over white.
    const double band = name.startsWith("wizard_bkg") ? height * 112.0 / 420.0 : height;
    QLinearGradient g(0, 0, 0, band);
    g.setColorAt(0, QColor(0x25, 0xA4, 0xFF));
    g.setColorAt(1, QColor(0x02, 0x6E, 0xC8));
    p.fillRect(QRectF(0, 0, width, band), g);
    if (band < height) p.fillRect(QRectF(0, band, width, height - band), Qt::white);
  } else if (name.startsWith("bg_title") || name.startsWith("tab")) {
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, name.startsWith("tab.") ? kAccent : QColor(0xF5, 0xFA, 0xFF));
    g.setColorAt(1, name.startsWith("tab.") ? kAccent.darker(120) : QColor(0xE6, 0xF0, 0xFA));
    p.fillRect(all, g);
    p.setPen(QPen(kBorder, 1));
    p.drawLine(QPointF(0, height - 0.5), QPointF(width, height - 0.5));
  } else if (name.startsWith("wizard")) {
    // Welcome pictures: a folder sending its files to a NAS.
    p.fillRect(all, QColor(0xF5, 0xFA, 0xFF));
    p.setBrush(hueOf(name));
    p.drawRoundedRect(QRectF(width * 0.1, height * 0.3, width * 0.3, height * 0.45), 8, 8);
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(width * 0.6, height * 0.2, width * 0.25, height * 0.6), 8, 8);
    p.setBrush(kText);
    triangle(p, QRectF(width * 0.43, height * 0.4, width * 0.14, height * 0.2), 0);
  } else if (name.startsWith("status_m_")) {
    const QColor state = name.contains("error") ? QColor(0xDF, 0x48, 0x48)
                         : name.contains("pause") ? QColor(0xF0, 0xA0, 0x20)
                         : name.contains("done")  ? QColor(0x3C, 0xB4, 0x4B)
                         : name.contains("connect") ? kDisabled : kAccent;
    p.setBrush(state);
    p.drawEllipse(all.adjusted(4, 4, -4, -4));
    p.setBrush(Qt::white);
    if (name.contains("pause")) {
      p.drawRect(QRectF(width * 0.36, height * 0.3, width * 0.1, height * 0.4));
      p.drawRect(QRectF(width * 0.54, height * 0.3, width * 0.1, height * 0.4));
    } else {
      p.drawEllipse(inner.adjusted(width * 0.1, height * 0.1, -width * 0.1, -height * 0.1));
    }
  } else if (name.startsWith("tree_arrow") || name.startsWith("grid_arrow") || name.startsWith("pathbar_arrow") ||
             name.startsWith("trigger_click")) {
    // 1-x open (down), 2-x closed (right); -2 is the selected look.
    p.setBrush(name.endsWith("-2.png") ? kAccent : kText);
    const bool down = name.startsWith("tree_arrow1") || name.startsWith("grid_arrow1") || name == "trigger_click.png";
    const bool up = name == "trigger_click_reverse.png" || name.startsWith("grid_arrow2");
    triangle(p, inner, up ? 3 : down ? 1 : 0);
  } else if (name.contains("next") || name.contains("prev") || name.contains("back") || name.contains("first") ||
             name.contains("last") || name.contains("scroll_left") || name.contains("scroll_right")) {
    p.setBrush(color);
    const bool left = name.contains("prev") || name.contains("back") || name.contains("first") || name.contains("left");
    triangle(p, inner, left ? 2 : 0);
    if (name.contains("first")) p.drawRect(QRectF(inner.left(), inner.top(), 2, inner.height()));
    if (name.contains("last")) p.drawRect(QRectF(inner.right() - 2, inner.top(), 2, inner.height()));
  } else if (name.startsWith("bt_del")) {
    p.setPen(QPen(shade(QColor(0xDF, 0x48, 0x48), look), 2));
    p.drawLine(inner.topLeft(), inner.bottomRight());
    p.drawLine(inner.topRight(), inner.bottomLeft());
  } else if (name.contains("create")) {
    p.setPen(QPen(color, 2));
    p.drawLine(QPointF(inner.center().x(), inner.top()), QPointF(inner.center().x(), inner.bottom()));
    p.drawLine(QPointF(inner.left(), inner.center().y()), QPointF(inner.right(), inner.center().y()));
  } else if (name.contains("download")) {
    p.setBrush(color);
    triangle(p, inner, 1);
    p.drawRect(QRectF(inner.left(), inner.bottom() - 2, inner.width(), 2));
  } else if (name.startsWith("folder")) {
    p.setBrush(name.contains("removed") ? kDisabled : QColor(0xF0, 0xC0, 0x40));
    p.drawRoundedRect(all.adjusted(2, 5, -2, -3), 2, 2);
    p.drawRect(QRectF(2, 3, width * 0.4, 4));
  } else if (name.startsWith("normal")) {  // tray
    p.setBrush(name.contains("black") ? QColor(Qt::black) : kAccent);
    p.drawEllipse(all.adjusted(1, 1, -1, -1));
    p.setBrush(Qt::white);
    triangle(p, inner, 3);
  } else {
    // Buttons, logos and the rest: a rounded badge with a dot.
    p.setBrush(name == "512.png" ? kAccent : shade(hueOf(name), look));
    p.drawRoundedRect(all.adjusted(1, 1, -1, -1), width / 6.0, height / 6.0);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(inner.center().x() - inner.height() / 4, inner.center().y() - inner.height() / 4,
                         inner.height() / 2, inner.height() / 2));
  }
  p.end();
  return image;
}

// A page with a folded corner, its colour by file type; the removed look
// is faded and struck through.
QImage drawFileTypeIcon(const QString& icon, bool removed) {
  const int side = kFileTypeIconSide;
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QColor color = icon == "xxx" ? kDisabled : hueOf(icon);
  if (removed) color.setAlpha(110);
  QPainterPath page;
  page.moveTo(4, 1);
  page.lineTo(15, 1);
  page.lineTo(20, 6);
  page.lineTo(20, 23);
  page.lineTo(4, 23);
  page.closeSubpath();
  p.setPen(QPen(kBorder, 1));
  p.setBrush(Qt::white);
  p.drawPath(page);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawRect(QRectF(6, 12, 12, 8));
  if (removed) {
    p.setPen(QPen(QColor(0xDF, 0x48, 0x48), 2));
    p.drawLine(QPointF(3, 21), QPointF(21, 3));
  }
  p.end();
  return image;
}

// The built-in check boxes, radio buttons and drop-down arrows.
QImage drawBuiltIn(const QString& name) {
  const bool drop_down = name.startsWith("trigger");
  const bool search = name.startsWith("bt_searchbh");
  const int width = drop_down ? 26 : search ? 27 : 22;
  const int height = drop_down ? 28 : search ? 26 : 22;
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const Look look = lookOf(name);
  const QColor border = look == Look::kDisable ? kBorder : look == Look::kNormal ? kBorder.darker(110) : kAccent;
  const QColor mark = look == Look::kDisable ? kDisabled : kAccent;
  const QRectF box(4, 4, 14, 14);
  if (name.startsWith("checkbox")) {
    p.setPen(QPen(border, 1));
    p.setBrush(look == Look::kDisable ? QColor(0xF6, 0xF8, 0xFA) : QColor(Qt::white));
    p.drawRoundedRect(box, 2, 2);
    p.setPen(QPen(mark, 2));
    if (name.startsWith("checkbox2") || name.startsWith("checkbox4")) {
      p.drawPolyline(QPolygonF() << QPointF(7, 11) << QPointF(10, 14) << QPointF(15, 8));
    } else if (name.startsWith("checkbox3")) {
      p.drawLine(QPointF(7, 11), QPointF(15, 11));
    }
  } else if (name.startsWith("radio_button")) {
    p.setPen(QPen(border, 1));
    p.setBrush(look == Look::kDisable ? QColor(0xF6, 0xF8, 0xFA) : QColor(Qt::white));
    p.drawEllipse(box);
    if (name.startsWith("radio_button2")) {
      p.setPen(Qt::NoPen);
      p.setBrush(mark);
      p.drawEllipse(box.adjusted(4, 4, -4, -4));
    }
  } else if (name.startsWith("trigger_date")) {
    p.setPen(QPen(shade(kText, look), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(6, 8, 14, 12));
    p.drawLine(QPointF(6, 11), QPointF(20, 11));
  } else if (drop_down) {
    p.setPen(Qt::NoPen);
    p.setBrush(shade(kText, look));
    triangle(p, QRectF(8, 10, 10, 8), 1);
  } else {
    p.setPen(QPen(shade(kAccent, look), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(6, 5, 11, 11));
    p.drawLine(QPointF(15, 14), QPointF(21, 20));
  }
  p.end();
  return image;
}

bool save(const QImage& image, const QString& path) {
  if (image.save(path, "PNG")) return true;
  std::fprintf(stderr, "larkspan-artwork: cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: larkspan-artwork APP_FOLDER BUILTIN_FOLDER\n");
    return 2;
  }
  const QString images = QString::fromLocal8Bit(argv[1]) + "/images/";
  const QString builtin = QString::fromLocal8Bit(argv[2]) + "/";
  for (const QString& folder : {images + "files_ext", images + "tray/normal", images + "tray/win-linux-black", builtin}) {
    if (!QDir().mkpath(folder)) {
      std::fprintf(stderr, "larkspan-artwork: cannot create %s\n", qPrintable(folder));
      return 1;
    }
  }
  bool ok = true;
  QSet<QString> written;
  for (int id = 0; id < kPixmapCount; ++id) {
    const PixmapEntry entry = pixmapEntry(id);
    const QString name = QString::fromLatin1(entry.file);
    if (written.contains(name)) continue;  // 32 and 34 share a file
    written.insert(name);
    ok &= save(drawPicture(name, entry.width, entry.height), images + name);
  }
  for (const ScaledImageEntry& entry : kScaledImages) {
    const QString name = QString::fromLatin1(entry.file);
    ok &= save(drawPicture(name, entry.width, entry.height), images + name);
  }
  // The sort arrows of the table header's sheet (program images, 28 x 28).
  for (const char* name : {"trigger_click.png", "trigger_click_reverse.png"}) {
    ok &= save(drawPicture(QString::fromLatin1(name), 28, 28), images + name);
  }
  for (const QString& icon : fileTypeIconNames()) {
    ok &= save(drawFileTypeIcon(icon, false), images + "files_ext/" + icon + ".png");
    ok &= save(drawFileTypeIcon(icon, true), images + "files_ext/" + icon + "_removed.png");
  }
  ok &= save(drawPicture("normal.png", 32, 32), images + "tray/normal/normal.png");
  ok &= save(drawPicture("normal_black.png", 32, 32), images + "tray/win-linux-black/normal.png");
  for (const QString& name : builtInImageNames()) ok &= save(drawBuiltIn(name), builtin + name);
  return ok ? 0 : 1;
}
