/*
 * Formats byte counts and tool tips for display, and gathers focusable widgets from a widget tree.
 * Both collectors run the same recursive walk, which settles visibility and order; they differ
 * only in the predicate they pass to it. Nothing but the constant unit table outlives a call.
 */
#include "component/ui-helpers.h"

#include <QObject>
#include <QTextDocument>
#include <QWidget>

QString plainTextToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString formatByteSize(double bytes) {
  struct Unit {
    double threshold;  // 1000 units: from here the next unit shows
    double divisor;
    const char* text;
  };
  // Largest unit first, because the first threshold reached wins. 1023999 misses 1024000, so it is
  // divided by 1024 and shows as "1e+03 KB".
  static const Unit kUnits[] = {
      {1073741824000.0, 1099511627776.0, "%1 TB"},
      {1048576000.0, 1073741824.0, "%1 GB"},
      {1024000.0, 1048576.0, "%1 MB"},
      {1000.0, 1024.0, "%1 KB"},
  };
  for (const Unit& unit : kUnits) {
    if (bytes >= unit.threshold) return QString::fromLatin1(unit.text).arg(QString::number(bytes / unit.divisor, 'g', 3));
  }
  // Negative counts land here too, since they reach no threshold.
  return QStringLiteral("%1 Bytes").arg(QString::number(bytes, 'g', 6));
}

void setFocusPolicyForWidgets(Qt::FocusPolicy policy, const QList<QWidget*>& widgets) {
  for (QWidget* widget : widgets) widget->setFocusPolicy(policy);
}

namespace {

template <typename Keep>
void collect(QWidget* widget, const Keep& keep, QList<QWidget*>* out) {
  // isVisible() is false when the widget or any ancestor is hidden; the
  // walk stops there, so a hidden child cuts off its subtree.
  if (widget == nullptr || !widget->isVisible()) return;
  if (keep(widget)) out->append(widget);
  for (QObject* child : widget->children()) {
    if (child->isWidgetType()) collect(static_cast<QWidget*>(child), keep, out);
  }
}

}  // namespace

QList<QWidget*> collectVisibleWidgets(QWidget* widget, const QList<QWidget*>& excluded) {
  QList<QWidget*> result;
  collect(
      widget, [&](QWidget* w) { return w->focusPolicy() != Qt::NoFocus && !excluded.contains(w); }, &result);
  return result;
}

QList<QWidget*> collectWidgetsByFocusPolicy(QWidget* widget, const WidgetFilter& filter) {
  QList<QWidget*> result;
  collect(
      widget,
      [&](QWidget* w) {
        // A numeric comparison: a minimum of StrongFocus (11) drops ClickFocus (2) and keeps
        // WheelFocus (15).
        return static_cast<int>(w->focusPolicy()) >= filter.getMinimumPolicy() && !filter.getExcluded().contains(w);
      },
      &result);
  return result;
}
