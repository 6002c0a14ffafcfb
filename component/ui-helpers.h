// Small helpers several windows share: the text of a byte count for the
// status views, and walkers over a widget tree that collect the widgets
// that take keyboard focus (a sheet's focus ring, the wizard's welcome
// page). No state; GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <Qt>

class QWidget;

// "0 Bytes", "1.5 KB", "1e+03 KB", "0.977 MB", "2.27 TB": the count in the
// largest unit (powers of 1024) in which it is under 1000, with 3
// significant digits (6 for bytes) in the shortest general form, as printf's
// "%.3g". A negative count stays in bytes with its sign.
QString formatByteSize(double bytes);

// A tool tip that shows `text` (a file or server name) as it is. Qt shows
// a tool tip as rich text whenever it takes it for some (a tag such as
// "<b>" in the name, or "&lt;"): such a text goes in escaped, inside a
// paragraph that keeps its spaces. Any other text is its own tool tip.
QString plainTextToolTip(const QString& text);

// What collectWidgetsByFocusPolicy keeps.
class WidgetFilter {
 public:
  WidgetFilter() = default;
  WidgetFilter(const QList<QWidget*>& excluded, int minimum_policy)
      : excluded_(excluded), minimumPolicy_(minimum_policy) {}

  // Widgets never put in the result (their children still are); empty by
  // default.
  const QList<QWidget*>& getExcluded() const { return excluded_; }
  void setExcluded(const QList<QWidget*>& excluded) { excluded_ = excluded; }
  // The lowest Qt::FocusPolicy a widget must have; 0 (every widget) by
  // default.
  int getMinimumPolicy() const { return minimumPolicy_; }
  void setMinimumPolicy(int policy) { minimumPolicy_ = policy; }

 private:
  QList<QWidget*> excluded_;
  int minimumPolicy_ = 0;
};

// Sets `policy` on every widget of `widgets`, in list order.
void setFocusPolicyForWidgets(Qt::FocusPolicy policy, const QList<QWidget*>& widgets);

// `widget` and its descendants, in pre-order (a widget before its children,
// children in creation order), that can take focus (policy not NoFocus)
// and are not in `excluded`. A hidden widget cuts off itself and its whole
// subtree; a null or hidden `widget` gives an empty list.
QList<QWidget*> collectVisibleWidgets(QWidget* widget, const QList<QWidget*>& excluded);

// The same walk, keeping the widgets whose focus policy is at least the
// filter's minimum and that the filter does not exclude.
QList<QWidget*> collectWidgetsByFocusPolicy(QWidget* widget, const WidgetFilter& filter);
