// The setup wizard's first page: the greeting, the interface language
// (a change restarts the program), the help overlay that says what the
// user needs before starting (PageMask over the whole wizard window), and
// "Start Now", which leads to the connection page.
//
// Keys: Return and Enter click Start Now; other keys go on to the wizard
// (whose Escape closes it). While the help is shown its panel takes every
// key that reaches the window (page-mask.h); Tab cannot reach the page's
// widgets under the mask, which lose their focus while it shows.
//
// The help runs a local event loop: slotInfoButtonClicked returns when
// the help is hidden again (its OK, Return, Enter or Escape, or the
// window hidden). Sizes scale with the UI (ui-resource-manager.h). Log
// lines go to "wizard_debug". GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class PageMask;
class QEventLoop;
class QLabel;
class QuilButton;
class QuilIconButton;
class QuilIconMenu;

class WelcomePage : public QWidget {
  Q_OBJECT

 public:
  // `wizard` is the wizard window: the page's parent until the wizard puts
  // it into its page stack, and the mask's parent for good.
  explicit WelcomePage(QWidget* wizard);
  ~WelcomePage() override;

  // The members the wizard's tests and the accessibility layer look at.
  QuilButton* startButton() const { return start_button_; }
  QuilIconButton* infoButton() const { return info_button_; }
  QuilIconMenu* languageMenu() const { return language_menu_; }
  PageMask* mask() const { return mask_; }
  // True while the help is shown (its loop runs).
  bool isHelpShown() const;

 Q_SIGNALS:
  void sigChangeToNextPage();
  // Relayed to the hub's sigRestartApp, which restarts the program.
  void sigRestartApp();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private Q_SLOTS:
  void slotInfoButtonClicked();
  void hideMask();
  void slotLanguageClicked(QString lang);

 private:
  void collectFocusList();

  QList<QWidget*> focus_list_;  // filled the first time the help shows or hides
  QLabel* title_;
  QLabel* description_;
  QLabel* picture_;
  QWidget* info_bar_;
  QLabel* info_text_;
  QuilIconButton* info_button_;   // adopted by its layout
  QuilButton* start_button_;      // adopted by its layout
  QuilIconMenu* language_menu_;
  PageMask* mask_;                // child of the wizard window
  QEventLoop* help_loop_;         // child; runs while the help is shown
};
