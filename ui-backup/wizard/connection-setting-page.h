// The wizard's connection page (stack index 1), where the user names the
// NAS (a domain name, an address or a Fernlink ID, typed or picked from
// the NAS found on the LAN), the account and its password, and whether
// data goes over TLS. Next runs the link sequence (linkServer); only when
// every step succeeds does the wizard move on to the folder page.
//
// ConnectionSettingWidget: the block of fields. A hidden computer-name
// edit holding the computer's name (getComputerName; empty when it cannot
// be read), the server box (BHListComboBox: editable, no insert, no
// completion; it searches the LAN when its list opens, and a NAS picked
// there puts its address into the edit), the user-name and password edits
// and the TLS box, each 410 x 28 (times the width factor, scaled). The
// texts are returned as typed: nothing is trimmed or parsed.
//
// ConnectionSettingPage: title bar, the fields, and a footer with Proxy
// (the settings window's proxy page, through sigShowGeneralPreference(1))
// and Next. Return or Enter anywhere on the page acts as Next. The link
// sequence, each server call behind its sheet (wizard-server-calls.h,
// link-steps.h):
//   1 the record from the fields and the stored proxy setting
//     (SystemSetting::getProxyInfo), logged without the proxy password;
//   2 computer, server and user name must not be empty ("err_bh_not_match");
//   3 the route test and the identity test; the package version kept in
//     the record; a build of 4099 or below is refused ("err_version_server");
//   4 the offer to switch to the server's Fernlink alias (not for a route
//     found through the relay service, nor for a server without alias),
//     whose second route test must find the same server;
//   5 the first sign-in of the account: -10 shows the upgrade message and
//     the wizard emits sigWizardUpgradeClient with the server's build; any
//     other failure its text (errorCodeToMessage);
//   6 the signed-in record (linked, the route's proxy and tunnel flags)
//     handed to the wizard (Wizard::setConnection);
//   7 the account's shared folders, of which those a backup may go to
//     (usableBackupViews, the order kept) replace the wizard's list; a
//     failed listing shows its text, none usable "err_no_valid_folder".
// Whenever the sequence fails after the sign-in succeeded, the new session
// is unlinked on the server (once) and cleared from the wizard's record,
// with `linked` false. The page keeps nothing between two presses of Next.
// Log lines go to "wizard_debug". GUI thread only.
#pragma once

#include <QWidget>

#include "lib/connection-info.h"
#include "lib/ustring/ustring.h"

class BHListComboBox;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QuilFootbar;
class QVBoxLayout;
class Wizard;
class WizardTitleWidget;

class ConnectionSettingWidget : public QWidget {
  Q_OBJECT

 public:
  // Every field is (410 x `width_factor`) by 28 pixels, scaled.
  ConnectionSettingWidget(double width_factor, QWidget* parent);

  // The fields' texts, converted from UTF-16 unchanged.
  ustring computerName() const;
  ustring serverName() const;
  ustring userName() const;
  ustring userPassword() const;
  bool useSsl() const;

  QLineEdit* computerNameEdit() const { return computer_name_; }
  BHListComboBox* serverBox() const { return server_box_; }
  QLineEdit* userNameEdit() const { return user_name_; }
  QLineEdit* passwordEdit() const { return password_; }
  QCheckBox* sslBox() const { return ssl_box_; }

 public Q_SLOTS:
  // A NAS picked in the server box (index 0 or more): its address (the
  // item's Qt::UserRole data) becomes the edit text. A negative index
  // changes nothing.
  void changeEditText(int from_current_data_index);

 private:
  QLineEdit* computer_name_;    // child, hidden
  BHListComboBox* server_box_;  // child
  QLineEdit* user_name_;        // child
  QLineEdit* password_;         // child
  QCheckBox* ssl_box_;          // child
  const double width_factor_;
};

class ConnectionSettingPage : public QWidget {
  Q_OBJECT

 public:
  // `wizard` is the parent and outlives the page.
  explicit ConnectionSettingPage(Wizard* wizard);

  // The link sequence (see the opening comment): true when the wizard
  // holds a signed-in record and at least one usable shared folder.
  [[nodiscard]] bool linkServer();

  ConnectionSettingWidget* connectionWidget() const { return connection_widget_; }
  WizardTitleWidget* titleWidget() const { return title_; }
  QPushButton* proxyButton() const { return proxy_button_; }
  QPushButton* nextButton() const { return next_button_; }

 public Q_SLOTS:
  void slotShowPreference();
  void slotNextButtonClicked();

 Q_SIGNALS:
  // Open the settings window on a page for the wizard (1: proxy).
  void sigShowGeneralPreference(int page);
  void sigChangeToNextPage();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Steps 6 and 7 of the sequence, after a successful sign-in.
  bool takeSignedInRecord(const ConnectionInfo& conn_info, ProxyInfo proxy_info, TunnelInfo tunnel_info);
  // Ends the session the sign-in made: unlinked on the server and cleared
  // from the wizard's record.
  void dropSession();
  void warn(const QString& text);

  Wizard* const wizard_;                       // the parent
  QVBoxLayout* layout_;                        // the page's
  WizardTitleWidget* title_;                   // child
  ConnectionSettingWidget* connection_widget_; // child
  QuilFootbar* footer_;                        // child
  QPushButton* proxy_button_;                  // in the footer
  QPushButton* next_button_;                   // in the footer
};
