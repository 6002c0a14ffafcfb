// The welcome page's help overlay: PageMask, a translucent cover over the
// whole wizard window, holding PageMaskPanel, the framed help panel with
// its text, picture and OK button.
//
// The panel filters the events of its window (the wizard) for the
// panel's whole life. While the panel is shown, every key press that
// reaches the window is consumed there, and Return, Enter and Escape click
// OK; while it is hidden, key presses pass, so the window's own keys
// (Escape closes the wizard) work. When the window is hidden or closed
// while the panel shows, the panel answers as if OK were clicked, so a
// help left open never outlives its window.
//
// All sizes are designed at 96 DPI and multiplied by the UI scale factor
// (component/ui-resource-manager.h), truncated. GUI thread only.
#pragma once

#include <QFrame>

class QLabel;
class QuilButton;

class PageMaskPanel : public QFrame {
  Q_OBJECT

 public:
  // Object name "mask_panel", fixed 620 x 380; filters `parent`'s window.
  explicit PageMaskPanel(QWidget* parent);
  ~PageMaskPanel() override;

  QuilButton* okButton() const { return ok_button_; }
  QLabel* textLabel() const { return text_; }

 Q_SIGNALS:
  // OK was clicked (or Return, Enter, Escape while shown).
  void buttonClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QLabel* text_;            // child
  QLabel* picture_;         // child
  QuilButton* ok_button_;   // child (adopted by the layout)
  QWidget* filtered_;       // the window filtered; outlives the panel
};

class PageMask : public QFrame {
  Q_OBJECT

 public:
  // A hidden cover of colour (0, 0, 0, alpha 20), fixed 620 x 420 at
  // (0, 0) of `parent` (the wizard window), with its panel at (0, 20).
  explicit PageMask(QWidget* parent);

  PageMaskPanel* panel() const { return panel_; }

 Q_SIGNALS:
  // The panel's buttonClick(), relayed.
  void buttonClick();

 private:
  PageMaskPanel* panel_;  // child
};
