// First form, until the registry, the pictures and the text table are in
// the tree: scale 1, no pictures, the key as its text.
#include "component/sheet-look.h"

#include <QWidget>

namespace sheet_look {

double Scale() { return 1.0; }
int Scaled(double px) { return static_cast<int>(px * Scale()); }
QString ScaledStyle(const QString& style) { return style; }
QString ButtonStyle(int, double) { return QString(); }
QPixmap Picture(int) { return QPixmap(); }
QString Text(const char* key) { return QString::fromLatin1(key); }

namespace {
void Walk(QWidget* w, QList<QWidget*>* out) {
  if (!w->isVisible()) return;
  out->append(w);
  for (QObject* child : w->children()) {
    if (auto* cw = qobject_cast<QWidget*>(child)) Walk(cw, out);
  }
}
}  // namespace

QList<QWidget*> VisibleDescendants(QWidget* sheet) {
  QList<QWidget*> out;
  for (QObject* child : sheet->children()) {
    if (auto* cw = qobject_cast<QWidget*>(child)) Walk(cw, &out);
  }
  return out;
}

}  // namespace sheet_look
