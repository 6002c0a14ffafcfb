// The wizard's last page (stack index 3): the summary of what Done will
// create. Done asks the wizard for the next page, which runs the task
// creation; Back returns to the folder page.
//
// This form is the page's frame; the summary is the page's own to come.
// GUI thread only.
#pragma once

#include "ui-backup/wizard/wizard-page-frame.h"

class QPushButton;
class Wizard;

class FinishPage : public WizardPageFrame {
  Q_OBJECT

 public:
  explicit FinishPage(Wizard* wizard);

  QPushButton* backButton() const { return back_; }
  QPushButton* doneButton() const { return done_; }

 Q_SIGNALS:
  void sigChangeToNextPage();
  void sigChangeToPrevPage();

 private:
  QPushButton* back_;     // child
  QPushButton* done_;     // child
};
