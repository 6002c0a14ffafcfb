// The two-line title bar at the top of the wizard's connection, folder and
// finish pages: a bold title over a subtitle, white on the page's own
// background (the pages fix it at 620 x 112 and paint behind it). It reads
// the title to accessibility tools as its name and the subtitle as its
// description, and takes the focus (Tab), so that a screen reader
// announces the page. Sizes scale with the UI (ui-resource-manager.h).
// GUI thread only.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

class WizardTitleWidget : public QWidget {
  Q_OBJECT

 public:
  WizardTitleWidget(const QString& title, const QString& subtitle, QWidget* parent);

  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const { return subtitle_; }

 private:
  QLabel* title_;     // child
  QLabel* subtitle_;  // child
};
