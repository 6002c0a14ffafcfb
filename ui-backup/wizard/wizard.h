// Wizard: the setup wizard's top-level window. The controller shows one
// when no connection is stored (and after an unlink). When its last page
// finishes it marks the services started and starts them
// (ClientManager::setStarted, ClientManager::startServices, both true),
// stops Qt from quitting on the last closed window, asks for the control
// center and closes.
//
// Main thread only. This form has no pages: finish() is its last page.
#pragma once

#include <QWidget>

class ClientManager;
class QPushButton;

class Wizard : public QWidget {
  Q_OBJECT

 public:
  // `flag` is kept for the pages (the controller passes 0); `manager`
  // outlives the wizard.
  Wizard(int flag, ClientManager* manager);
  ~Wizard() override;

  // What the last page does when the user finishes it.
  void finish();
  int flag() const { return flag_; }

 public Q_SLOTS:
  void slotUpgradeClientFailed(int error_code);

 Q_SIGNALS:
  void sigOpenControlCenter_StartToClientManager();
  void sigWizardUpgradeClient(long server_build_number);
  // From the pages: open the settings window on a page for the wizard.
  void sigShowGeneralPreference(int page);

 private:
  const int flag_;
  ClientManager* const client_manager_;  // not owned
  QPushButton* finish_button_;           // child
};
