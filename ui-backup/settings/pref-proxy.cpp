#include "ui-backup/settings/pref-proxy.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <string>

#include "component/message-helpers.h"
#include "lib/log.h"
#include "lib/utility.h"
#include "libui/system-setting.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/settings/page-look.h"
#include "ui-backup/wizard/connection-fields.h"

namespace {

using settings_look::KitStyle;
using settings_look::Scaled;
using settings_look::Text;

constexpr const char* kLog = "preference_debug";
constexpr int kCheckBoxStyle = 0;
constexpr int kRadioButtonStyle = 1;
constexpr int kLabelWidth = 120;
constexpr int kLabelHeight = 32;
constexpr int kEditHeight = 28;
constexpr int kLongEditWidth = 150;
constexpr int kPortEditWidth = 50;
constexpr int kAuthBoxWidth = 500;
constexpr int kMaxPort = 65535;

// Where the widgets stand (96-DPI pixels): the mode buttons at x 20, the
// labels at x 50, the edits and the box at x 160, one row every 32 pixels.
constexpr int kButtonX = 20;
constexpr int kLabelX = 50;
constexpr int kFieldX = 160;
constexpr int kNoProxyY = 12;
constexpr int kAutoDetectY = 44;
constexpr int kManualY = 76;
constexpr int kAddressY = 108;
constexpr int kPortY = 140;
constexpr int kAuthBoxY = 172;
constexpr int kUserNameY = 204;
constexpr int kPasswordY = 236;

void Place(QWidget* widget, int x, int y) { widget->move(Scaled(x), Scaled(y)); }

QLabel* MakeLabel(const char* key, QWidget* parent) {
  auto* label = new QLabel(Text(key), parent);
  label->setStyleSheet(settings_look::LabelStyle());
  label->setFixedSize(Scaled(kLabelWidth), Scaled(kLabelHeight));
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

QRadioButton* MakeModeButton(const char* key, QWidget* parent) {
  auto* button = new QRadioButton(Text(key), parent);
  button->setStyleSheet(KitStyle(kRadioButtonStyle));
  button->setMinimumSize(button->sizeHint());
  return button;
}

QLineEdit* MakeEdit(int width, QWidget* parent) {
  QLineEdit* edit = makeConnectionEdit(QString(), parent);
  edit->setFixedSize(Scaled(width), Scaled(kEditHeight));
  return edit;
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

void SetEnabled(std::initializer_list<QWidget*> widgets, bool enabled) {
  for (QWidget* widget : widgets) widget->setEnabled(enabled);
}

}  // namespace

ProxySettingPage::ProxySettingPage(QWidget* dialog) : PreferencePage(dialog) {
  address_label_ = MakeLabel("setting_proxy_ip", this);
  port_label_ = MakeLabel("setting_proxy_port", this);
  user_name_label_ = MakeLabel("setting_proxy_username", this);
  password_label_ = MakeLabel("setting_proxy_password", this);
  no_proxy_button_ = MakeModeButton("setting_proxy_no_proxy", this);
  no_proxy_button_->setChecked(true);
  auto_detect_button_ = MakeModeButton("setting_proxy_sys_proxy", this);
  manual_button_ = MakeModeButton("setting_proxy_manual", this);
  auth_box_ = new QCheckBox(Text("setting_proxy_auth"), this);
  auth_box_->setStyleSheet(KitStyle(kCheckBoxStyle));
  auth_box_->setFixedWidth(Scaled(kAuthBoxWidth));
  auth_box_->setFocusPolicy(Qt::TabFocus);
  address_edit_ = MakeEdit(kLongEditWidth, this);
  port_edit_ = MakeEdit(kPortEditWidth, this);
  user_name_edit_ = MakeEdit(kLongEditWidth, this);
  password_edit_ = MakeEdit(kLongEditWidth, this);
  password_edit_->setEchoMode(QLineEdit::Password);
  address_label_->setBuddy(address_edit_);
  port_label_->setBuddy(port_edit_);
  user_name_label_->setBuddy(user_name_edit_);
  password_label_->setBuddy(password_edit_);
  layout_ = new QVBoxLayout(this);

  Place(no_proxy_button_, kButtonX, kNoProxyY);
  Place(auto_detect_button_, kButtonX, kAutoDetectY);
  Place(manual_button_, kButtonX, kManualY);
  Place(address_label_, kLabelX, kAddressY);
  Place(address_edit_, kFieldX, kAddressY);
  Place(port_label_, kLabelX, kPortY);
  Place(port_edit_, kFieldX, kPortY);
  Place(auth_box_, kFieldX, kAuthBoxY);
  Place(user_name_label_, kLabelX, kUserNameY);
  Place(user_name_edit_, kFieldX, kUserNameY);
  Place(password_label_, kLabelX, kPasswordY);
  Place(password_edit_, kFieldX, kPasswordY);

  connect(no_proxy_button_, &QRadioButton::toggled, this, &ProxySettingPage::setToggledNoUseProxy);
  connect(auto_detect_button_, &QRadioButton::toggled, this, &ProxySettingPage::setToggledUseSysProxy);
  connect(manual_button_, &QRadioButton::toggled, this, &ProxySettingPage::setToggledManualProxy);
  connect(auth_box_, &QCheckBox::toggled, this, &ProxySettingPage::setToggledPasswd);
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(no_proxy_button_),
                                  static_cast<QAbstractButton*>(auto_detect_button_),
                                  static_cast<QAbstractButton*>(manual_button_), static_cast<QAbstractButton*>(auth_box_)}) {
    connect(button, &QAbstractButton::clicked, this, &PreferencePage::sigContentChanged);
  }
  for (QLineEdit* edit : {address_edit_, port_edit_, user_name_edit_, password_edit_}) {
    connect(edit, &QLineEdit::textEdited, this, &PreferencePage::sigContentChanged);
  }
  connect(this, &ProxySettingPage::sigProxySettingChange, GlobalConnecter::getInstance(),
          &GlobalConnecter::sigProxySettingChange);
  enableAddressFields(false);
}

void ProxySettingPage::setupTabOrder(QWidget* previous, QWidget** last) {
  QWidget* chain[] = {no_proxy_button_, auto_detect_button_, manual_button_,   address_label_,
                      address_edit_,    port_label_,         port_edit_,       auth_box_,
                      user_name_label_, user_name_edit_,     password_label_,  password_edit_};
  for (QWidget* next : chain) {
    setTabOrder(previous, next);
    previous = next;
  }
  *last = password_edit_;
}

void ProxySettingPage::enableAddressFields(bool enabled) {
  SetEnabled({address_label_, address_edit_, port_label_, port_edit_, auth_box_, user_name_label_, user_name_edit_,
              password_label_, password_edit_},
             enabled);
}

void ProxySettingPage::enableAutoDetectFields(bool enabled) {
  SetEnabled({address_label_, address_edit_, port_label_, port_edit_}, enabled);
  SetEnabled({auth_box_, user_name_label_, user_name_edit_, password_label_, password_edit_}, !enabled);
}

void ProxySettingPage::enableAuthFields(bool enabled) {
  SetEnabled({user_name_label_, user_name_edit_, password_label_, password_edit_}, enabled);
}

// A mode button that goes off is told before the one that comes on, so
// the last call decides.
void ProxySettingPage::setToggledNoUseProxy(bool op) { enableAddressFields(!op); }

void ProxySettingPage::setToggledUseSysProxy(bool op) {
  enableAutoDetectFields(!op);
  enableAuthFields(auth_box_->isChecked());
}

void ProxySettingPage::setToggledManualProxy(bool op) {
  enableAddressFields(op);
  enableAuthFields(auth_box_->isChecked());
}

void ProxySettingPage::setToggledPasswd(bool op) { enableAuthFields(op); }

void ProxySettingPage::showEvent(QShowEvent* event) {
  PreferencePage::showEvent(event);
  for (QLineEdit* edit : {address_edit_, port_edit_, user_name_edit_, password_edit_}) edit->clear();
  ProxyInfo proxy;
  SystemSetting::getProxyInfo(&proxy);
  if (proxy.use_proxy) {
    (proxy.use_sys_proxy ? auto_detect_button_ : manual_button_)->setChecked(true);
    // Auto-detect shows the system's proxy in the disabled fields, so the
    // user sees which one is taken.
    if (!proxy.proxy_ip.empty()) {
      address_edit_->setText(QString::fromStdString(proxy.proxy_ip));
      port_edit_->setText(QString::number(proxy.proxy_port));
    }
    const bool has_account = !proxy.user_name.empty();
    auth_box_->setChecked(has_account);
    if (has_account) {
      const QString user = QString::fromStdString(proxy.user_name);
      user_name_edit_->setText(proxy.domain.empty() ? user : QString::fromStdString(proxy.domain) + "/" + user);
      password_edit_->setText(QString::fromStdString(proxy.password));
    }
    if (proxy.use_sys_proxy) {
      enableAutoDetectFields(false);
    } else {
      enableAddressFields(true);
    }
  } else {
    no_proxy_button_->setChecked(true);
    auth_box_->setChecked(false);
    enableAddressFields(false);
  }
  if (!no_proxy_button_->isChecked()) enableAuthFields(auth_box_->isChecked());
}

int ProxySettingPage::readProxyInfo(ProxyInfo* proxy) {
  if (no_proxy_button_->isChecked()) return 0;
  const bool manual = manual_button_->isChecked();
  const QString address = address_edit_->text().trimmed();
  const QString port_text = port_edit_->text().trimmed();
  int port = 0;
  if (manual) {
    if (address.isEmpty() || port_text.isEmpty()) {
      showWarningMessage(Text("app_name"), Text("setting_proxy_err_ipport_empty"), this);
      return -1;
    }
    bool is_number = false;
    port = port_text.toInt(&is_number, 10);
    if (!is_number || port <= 0 || port > kMaxPort) {
      showWarningMessage(Text("app_name"), Text("setting_proxy_err_invalid_port"), this);
      return -1;
    }
  }
  if (auth_box_->isChecked()) {
    proxy->user_name = Utf8(user_name_edit_->text());
    ParseUsrName(&proxy->user_name, &proxy->domain);
    // "CORP\" names a domain and no account.
    if (proxy->user_name.empty()) {
      showWarningMessage(Text("app_name"), Text("setting_proxy_err_empty_username"), this);
      return -1;
    }
    proxy->password = Utf8(password_edit_->text());
  }
  proxy->use_proxy = true;
  proxy->use_sys_proxy = !manual;
  if (manual) {
    proxy->proxy_ip = Utf8(address);
    proxy->proxy_port = static_cast<uint16_t>(port);
  }
  if (GetSysHostName(&proxy->host) != 0) proxy->host.clear();
  return 0;
}

bool ProxySettingPage::differs(const ProxyInfo& stored, const ProxyInfo& now) {
  if (stored.use_proxy != now.use_proxy) {
    LK_LOG(Logger::L_INFO, kLog, "DIRTY : use_proxy is not equal, old = %d, new = %d\n", stored.use_proxy ? 1 : 0,
           now.use_proxy ? 1 : 0);
    return true;
  }
  if (stored.use_sys_proxy != now.use_sys_proxy) {
    LK_LOG(Logger::L_INFO, kLog, "DIRTY : use_sys_proxy is not equal, old = %d, new = %d\n",
           stored.use_sys_proxy ? 1 : 0, now.use_sys_proxy ? 1 : 0);
    return true;
  }
  // The system's proxy is not the page's to compare: the stored setting
  // holds what the system says, the page's holds nothing.
  const bool system_chosen = now.use_proxy && now.use_sys_proxy;
  if (!system_chosen && stored.proxy_ip != now.proxy_ip) {
    LK_LOG(Logger::L_INFO, kLog, "DIRTY : proxy ip is not equal, old = %s, new = %s\n", stored.proxy_ip.c_str(),
           now.proxy_ip.c_str());
    return true;
  }
  if (!system_chosen && stored.proxy_port != now.proxy_port) {
    LK_LOG(Logger::L_INFO, kLog, "DIRTY : proxy port is not equal, old = %d, new = %d\n",
           static_cast<int>(stored.proxy_port), static_cast<int>(now.proxy_port));
    return true;
  }
  if (stored.user_name != now.user_name) {
    LK_LOG(Logger::L_INFO, kLog, "DIRTY : user name is not equal, old = %s, new = %s\n", stored.user_name.c_str(),
           now.user_name.c_str());
    return true;
  }
  if (stored.password != now.password) {
    LK_LOG(Logger::L_INFO, kLog, "DIRTY : password is not equal\n");
    return true;
  }
  // CORP\ann and OTHER\ann are two accounts.
  if (stored.domain != now.domain) {
    LK_LOG(Logger::L_INFO, kLog, "DIRTY : domain is not equal, old = %s, new = %s\n", stored.domain.c_str(),
           now.domain.c_str());
    return true;
  }
  return false;
}

void ProxySettingPage::apply() {
  ProxyInfo stored;
  SystemSetting::getProxyInfo(&stored);
  ProxyInfo proxy;
  if (readProxyInfo(&proxy) != 0) return;
  const bool changed = differs(stored, proxy);
  if (changed) SystemSetting::setProxyInfo(proxy);
  LK_LOG(Logger::L_INFO, kLog, "save: proxy %s:%u, user '%s', use_proxy %d, domain '%s', host '%s'\n",
         proxy.proxy_ip.c_str(), static_cast<unsigned>(proxy.proxy_port), proxy.user_name.c_str(),
         proxy.use_proxy ? 1 : 0, proxy.domain.c_str(), proxy.host.c_str());
  // Paused connections get the new proxy too: they reconnect through it
  // once resumed.
  if (changed) Q_EMIT sigProxySettingChange();
}
