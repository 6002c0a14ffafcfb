// EditConnectionPage: the "Connection" tab of the settings window. It shows
// the stored connection (the server as typed, the account greyed out, the
// TLS flag) and lets the user reach the same account on the same NAS in a
// new way: another address, domain name or Fernlink ID, a new password,
// TLS on or off, or a new proxy (the Proxy button opens the proxy window
// through the hub). Another NAS or another account is refused here: for
// that the user unlinks and runs the wizard.
//
// Load (on every show): the first stored connection becomes the page's
// stored connection; the server box shows its server_name as text and
// placeholder, the user-name edit its username (disabled), the TLS box
// its flag. The password edit keeps what was typed. An unreadable or empty
// list is logged (ERROR) and leaves the widgets as they are.
//
// Apply, the relink (each server call behind its sheet, wizard-server-
// calls.h and link-steps.h; every message over the settings window):
//   1 the record from the fields (nothing trimmed) and the stored proxy,
//     logged without the proxy password;
//   2 computer, server and user name must not be empty ("err_bh_not_match");
//   3 the route test and the identity test; the server's package version
//     goes into the record (the identity test refuses builds 4000 to
//     4149; no lower bound here);
//   4 the offer to switch to the server's Fernlink alias, whose second
//     route test must find the same server;
//   5 the account and the server's bh_id must be the stored ones
//     ("err_bh_not_match");
//   6 a refresh of the stored session with the stored certificate pin
//     (loginServer): a refusal shows its text and keeps the stored session;
//   7 linked, the route's proxy and tunnel flags, the row of the same
//     bh_id updated (a failed store shows "err_database"); then the stored
//     row is handed on with sigRelinkDS (the hub's sigRelinkBH: the engine
//     gets "reload_connection") and sigCloseSettingDialog closes the
//     window.
// sigContentChanged follows every load and every apply that did not relink.
//
// Log component "preference_debug". GUI thread only.
#pragma once

#include "gui-data/connection-entry.h"
#include "ui-backup/settings/preference-page.h"

class BHListComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

class EditConnectionPage : public PreferencePage {
  Q_OBJECT

 public:
  // `dialog` is the settings window: the parent, and the parent of every
  // sheet and warning of the page.
  explicit EditConnectionPage(QWidget* dialog);

  void apply() override;
  void setupTabOrder(QWidget* previous, QWidget** last) override;

  // Reads the stored connection into the page and its widgets.
  void loadConnection();
  const ConnectionEntry& storedConnection() const { return stored_; }

  QLineEdit* computerNameEdit() const { return computer_name_; }
  BHListComboBox* serverBox() const { return server_box_; }
  QLineEdit* userNameEdit() const { return user_name_; }
  QLineEdit* passwordEdit() const { return password_; }
  QCheckBox* sslBox() const { return ssl_box_; }
  QPushButton* proxyButton() const { return proxy_button_; }

 public Q_SLOTS:
  void changeEditText(int from_current_data_index);

 Q_SIGNALS:
  void sigRelinkDS(ConnectionEntry conn_entry);
  void sigCloseSettingDialog();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The relink; true when it stored the connection and handed it on.
  bool relink();
  void warn(const QString& text);

  QWidget* const dialog_;          // the parent
  QVBoxLayout* layout_;            // the page's
  QLineEdit* computer_name_;       // child, hidden
  BHListComboBox* server_box_;     // child
  QLineEdit* user_name_;           // child
  QLineEdit* password_;            // child
  QCheckBox* ssl_box_;             // child
  QLabel* user_name_label_;        // child
  QLabel* password_label_;         // child
  QLabel* server_label_;           // child
  QToolButton* info_button_;       // child
  QPushButton* proxy_button_;      // child
  ConnectionEntry stored_;         // the connection being edited
};
