// The wizard's connection page (stack index 1): where the user names the
// NAS and the account, and Next tests, checks and signs in before the
// wizard moves on (wizard-server-calls.h), storing the signed-in record
// with Wizard::setConnection and the usable shared folders with
// Wizard::setServerViews.
//
// This form is the page's frame: title bar, body and Next, which asks the
// wizard for the next page. The fields and the link sequence are the
// page's own to come. There is no way back to the welcome page.
// GUI thread only.
#pragma once

#include "ui-backup/wizard/wizard-page-frame.h"

class QPushButton;
class Wizard;

class ConnectionSettingPage : public WizardPageFrame {
  Q_OBJECT

 public:
  explicit ConnectionSettingPage(Wizard* wizard);

  QPushButton* nextButton() const { return next_; }

 Q_SIGNALS:
  // Open the settings window on a page for the wizard (1: proxy).
  void sigShowGeneralPreference(int page);
  void sigChangeToNextPage();

 private:
  QPushButton* next_;     // child
};
