// The frame the wizard's connection, folder and finish pages share: a page
// of the wizard's fixed size (620 x 420, scaled) with the title bar
// (WizardTitleWidget, 620 x 112) on image 10 at the top, a body the page
// fills, and a row of buttons at the bottom right. Return and Enter click
// the page's forward button. GUI thread only.
#pragma once

#include <QString>
#include <QWidget>

class QBoxLayout;
class QPushButton;
class WizardTitleWidget;

class WizardPageFrame : public QWidget {
  Q_OBJECT

 public:
  WizardPageFrame(const QString& title, const QString& subtitle, QWidget* parent);

  WizardTitleWidget* titleWidget() const { return title_; }
  // The page's own content goes here, between the title bar and the
  // buttons.
  QBoxLayout* body() const { return body_; }
  // Appends a button (primary look when `forward`) to the bottom row; the
  // forward button also answers Return and Enter.
  QPushButton* addButton(const QString& text, bool forward);
  // A grey button at the left end of the bottom row.
  QPushButton* addLeadingButton(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  WizardTitleWidget* title_;   // child
  QBoxLayout* body_;           // in the page's layout
  QBoxLayout* buttons_;        // in the page's layout
  QPushButton* forward_ = nullptr;
};
