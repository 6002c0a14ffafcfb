// One tab label of the preference dialog's page list: the page's name in a
// 28-pixel strip with light side borders (neighbouring tabs share one line,
// so only the first draws its left border) over a 12-pixel empty strip,
// 40 pixels high in all (every length scaled). The settings dialog makes
// one per page and marks the current one. GUI thread only.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

class TabWidget : public QWidget {
  Q_OBJECT

 public:
  // `first`: the leftmost tab, the only one with a left border.
  TabWidget(const QString& text, QWidget* parent, bool first);

  // Bold "verdana" (or what the system puts in its place) in #0086E5.
  void setSelected();
  // Normal-weight "verdana" in #505A64.
  void setUnselected();
  // The tab's style with `color` (a style-sheet colour, "#RRGGBB") as the
  // text colour; the hover colour stays.
  void setTextColor(const QString& color);
  void setLabelFont(const QFont& font);

 private:
  void setFontWeight(int weight);

  QLabel* text_label_;   // child; the page's name
  const bool first_;
  QLabel* under_label_;  // child; the empty strip under the name
  QVBoxLayout* layout_;  // child
};
