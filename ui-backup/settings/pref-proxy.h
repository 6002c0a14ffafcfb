// ProxySettingPage: the "Proxy" tab of the settings window, shown alone in
// the proxy window (the connection pages' Proxy buttons). It edits the
// user's proxy setting, the ProxyInfo that SystemSetting caches and the
// system database keeps: no proxy, the system's proxy ("Auto-detect": on
// this platform the one in $XDG_CONFIG_HOME/LarkspanBackup/proxy.conf, else
// $http_proxy, ProCommonGetSysProxy) or a manual address and port, each of
// the last two optionally with an account. The route tests and sign-ins of
// the connection pages read the setting when they run.
//
// Enabling, by mode and the authentication box:
//   No proxy     address, port, box, account   all disabled
//   Auto-detect  address and port disabled; box enabled; account as the box
//   Manual       address, port and box enabled; account as the box
//
// Load (on every show): the stored setting (for Auto-detect the system's
// proxy, shown in the disabled address and port). An account is shown as
// "domain/user" (the user alone without a domain) with the box checked;
// a setting without one leaves the box unchecked. Loading is no change.
//
// Apply: the fields are checked (a Manual address or port that is blank:
// "setting_proxy_err_ipport_empty"; a port that is not a decimal number
// from 1 to 65535: "setting_proxy_err_invalid_port"; the box checked with
// an empty user name, or a domain alone such as "CORP\":
// "setting_proxy_err_empty_username"); a refused field stores nothing. The user name typed as "domain/user" or "domain\user" is
// stored as its domain and user; the host is this computer's name. The new
// setting is stored only when it differs from the stored one in the mode,
// the address or port (Manual; Auto-detect takes them from the system),
// the user name, the password or the domain; the first difference is
// logged as a "DIRTY" line. Every stored change is announced with
// sigProxySettingChange (through the hub, the engine manager stores the
// setting in every connection row and has the engine reload each
// connection). Every apply logs a "save:" line. No line carries the
// password.
//
// Log component "preference_debug". GUI thread only.
#pragma once

#include "lib/connection-info.h"
#include "ui-backup/settings/preference-page.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

class ProxySettingPage : public PreferencePage {
  Q_OBJECT

 public:
  // `dialog` is the settings window: the parent, and the parent of every
  // warning of the page.
  explicit ProxySettingPage(QWidget* dialog);

  void apply() override;
  void setupTabOrder(QWidget* previous, QWidget** last) override;

  // The widgets, for tests and the accessibility layer.
  QRadioButton* noProxyButton() const { return no_proxy_button_; }
  QRadioButton* autoDetectButton() const { return auto_detect_button_; }
  QRadioButton* manualButton() const { return manual_button_; }
  QCheckBox* authBox() const { return auth_box_; }
  QLineEdit* addressEdit() const { return address_edit_; }
  QLineEdit* portEdit() const { return port_edit_; }
  QLineEdit* userNameEdit() const { return user_name_edit_; }
  QLineEdit* passwordEdit() const { return password_edit_; }

 public Q_SLOTS:
  void setToggledNoUseProxy(bool op);
  void setToggledUseSysProxy(bool op);
  void setToggledManualProxy(bool op);
  void setToggledPasswd(bool op);

 Q_SIGNALS:
  // A changed setting was stored (relayed to the hub).
  void sigProxySettingChange();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The fields into `*proxy`, which the caller made empty. 0, or -1 after
  // the warning of the first refused field (`*proxy` then partly filled).
  [[nodiscard]] int readProxyInfo(ProxyInfo* proxy);
  // Whether `now` differs from `stored` in what the page edits; logs the
  // first difference.
  static bool differs(const ProxyInfo& stored, const ProxyInfo& now);

  void enableAddressFields(bool enabled);
  void enableAutoDetectFields(bool enabled);
  void enableAuthFields(bool enabled);

  QLabel* address_label_;             // children, placed by position
  QLabel* port_label_;
  QLabel* user_name_label_;
  QLabel* password_label_;
  QRadioButton* no_proxy_button_;
  QRadioButton* auto_detect_button_;
  QRadioButton* manual_button_;
  QCheckBox* auth_box_;
  QLineEdit* address_edit_;
  QLineEdit* port_edit_;
  QLineEdit* user_name_edit_;
  QLineEdit* password_edit_;
  QVBoxLayout* layout_;               // the page's; holds nothing
};
