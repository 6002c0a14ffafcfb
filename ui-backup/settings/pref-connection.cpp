/*
 * Lets the user change how this computer reaches the NAS it is already linked to, without
 * switching to another NAS or account. Showing the page copies the first stored connection into
 * the fields and keeps it in stored_. Applying builds a fresh entry from the fields, reaches the
 * server, compares what it found with stored_, signs in, and only then writes the database. A
 * successful relink hands the resulting entry to GlobalConnecter by signal and asks for the dialog
 * to close; a failed one leaves stored_ and the dialog as they were.
 */
#include "ui-backup/settings/pref-connection.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "component/message-helpers.h"
#include "component/quil-button.h"
#include "component/quil-combo-box.h"
#include "component/quil-icon-button.h"
#include "component/ui-resource-manager.h"
#include "gui-data/system-db.h"
#include "lib/connection-info.h"
#include "lib/log.h"
#include "libui/system-setting.h"
#include "libui/ui-string-table.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/wizard/connection-fields.h"
#include "ui-backup/wizard/link-steps.h"
#include "ui-backup/wizard/wizard-server-calls.h"

namespace {

constexpr const char* kLog = "preference_debug";
// "images/icon_info.png".
constexpr int kInfoIcon = 17;
constexpr int kFieldWidth = 338;
constexpr int kFieldHeight = 28;
constexpr int kLabelWidth = 156;
constexpr int kSslBoxWidth = 520;

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

// The cast drops the fraction: at a scale of 1.25 the field width 338 gives 422.5 and so 422,
// while the label width 156 gives exactly 195.
int Scaled(double px) { return static_cast<int>(px * UIResourceManager::getInstance()->getScale()); }

QString ScaledSheet(const QString& sheet) { return UIResourceManager::getInstance()->scaleStyleSheet(sheet); }

// The fixed width is what lines the fields up: each row is a separate box layout, so the grid
// cannot align the labels of different rows by itself.
QLabel* MakeLabel(const char* key, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(Text(key) + QStringLiteral(":"), parent);
  label->setBuddy(buddy);
  label->setFixedSize(Scaled(kLabelWidth), Scaled(kFieldHeight));
  label->setStyleSheet(ScaledSheet(QStringLiteral("QLabel { color: #505A64;}")));
  return label;
}

// The row starts without a parent; the caller must add it to another layout, which then owns it.
QHBoxLayout* Row() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  return row;
}

}  // namespace

// The fields are made before the labels because each label needs its buddy widget. computer_name_
// gets no row in the grid, yet relink() reads its text.
EditConnectionPage::EditConnectionPage(QWidget* dialog) : PreferencePage(dialog), dialog_(dialog) {
  const QSize field(Scaled(kFieldWidth), Scaled(kFieldHeight));
  const ConnectionFields fields = makeConnectionFields(field, this);
  computer_name_ = fields.computer_name;
  server_box_ = fields.server_box;
  user_name_ = fields.user_name;
  password_ = fields.password;
  ssl_box_ = makeSslBox(this);
  ssl_box_->setFixedSize(Scaled(kSslBoxWidth), Scaled(kFieldHeight));

  user_name_label_ = MakeLabel("connection_username", user_name_, this);
  password_label_ = MakeLabel("connection_password", password_, this);
  server_label_ = MakeLabel("wizard_summary_table_server", server_box_, this);

  // Made without a parent, as is the proxy button; Qt reparents both to the page once their rows
  // are in its installed layout.
  auto* info = new QuilIconButton(kInfoIcon);
  info->setToolTip(Text("connection_server"));
  info->setAccessibleName(Text("accessible_info_button"));
  info->setFocusPolicy(Qt::NoFocus);
  info_button_ = info;
  proxy_button_ = new QuilButton(Text("btn_proxy"), QuilButton::kGrey);

  auto* grid = new QGridLayout;
  grid->setAlignment(Qt::AlignLeft);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(Scaled(4));
  QHBoxLayout* server_row = Row();
  server_row->addWidget(server_label_);
  QHBoxLayout* box_row = Row();
  box_row->addWidget(server_box_);
  server_row->addLayout(box_row);
  server_row->addSpacing(Scaled(4));
  server_row->addWidget(info_button_);
  server_row->addStretch();
  grid->addLayout(server_row, 0, 0);
  QHBoxLayout* user_row = Row();
  user_row->addWidget(user_name_label_);
  user_row->addWidget(user_name_);
  user_row->addStretch();
  grid->addLayout(user_row, 1, 0);
  QHBoxLayout* password_row = Row();
  password_row->addWidget(password_label_);
  password_row->addWidget(password_);
  password_row->addStretch();
  grid->addLayout(password_row, 2, 0);
  QHBoxLayout* ssl_row = Row();
  ssl_row->addWidget(ssl_box_);
  grid->addLayout(ssl_row, 3, 0);
  QHBoxLayout* proxy_row = Row();
  proxy_row->addWidget(proxy_button_);
  proxy_row->addStretch();
  grid->addLayout(proxy_row, 4, 0);

  layout_ = new QVBoxLayout(this);
  layout_->setAlignment(Qt::AlignTop);
  layout_->setSpacing(0);
  layout_->setContentsMargins(Scaled(20), Scaled(11), 0, 0);
  layout_->addLayout(grid);

  // A NAS is taken from the LAN list when the user picks it, not when the
  // list fills in under the edit.
  connect(server_box_, QOverload<int>::of(&QComboBox::activated), this, &EditConnectionPage::changeEditText);
  // These are signal-to-signal connections, so the page's signals pass straight on through the hub
  // and receivers need not know this page.
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(this, &EditConnectionPage::sigRelinkDS, hub, &GlobalConnecter::sigRelinkBH);
  connect(this, &EditConnectionPage::sigCloseSettingDialog, hub, &GlobalConnecter::sigCloseSettingDialog);
  connect(proxy_button_, &QPushButton::clicked, hub, &GlobalConnecter::sigProxyButtonClicked);
}

// Chains the page in after previous and returns its last stop through last, so that the caller can
// go on from there. info_button_ is left out because it takes no focus.
void EditConnectionPage::setupTabOrder(QWidget* previous, QWidget** last) {
  QWidget* chain[] = {server_label_, server_box_, user_name_label_, user_name_, password_label_, password_, ssl_box_,
                      proxy_button_};
  for (QWidget* next : chain) {
    setTabOrder(previous, next);
    previous = next;
  }
  *last = proxy_button_;
}

void EditConnectionPage::changeEditText(int from_current_data_index) {
  takeServerAddress(server_box_, from_current_data_index);
}

// Each show reads the row again, so a server name or SSL choice that was edited but not applied is
// replaced by the stored one.
void EditConnectionPage::showEvent(QShowEvent* event) {
  PreferencePage::showEvent(event);
  loadConnection();
  Q_EMIT sigContentChanged();
}

// Only the first entry is used. On a failed read or an empty list the fields and stored_ keep
// their earlier values. The password field is not filled, so the user has to type it.
void EditConnectionPage::loadConnection() {
  QList<ConnectionEntry> entries;
  if (SystemDB::getConnectionEntryList(&entries) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "getConnectionEntryList Failed\n");
    return;
  }
  if (entries.isEmpty()) {
    LK_LOG(Logger::L_ERR, kLog, "No connection to edit\n");
    return;
  }
  stored_ = entries.first();
  const QString server = QString::fromStdString(stored_.conn_info.server_name.str());
  // The placeholder keeps the stored name in view when the user clears the box, but it is only a
  // hint: relink() reads currentText(), which is then empty. lineEdit() exists only while the
  // combo box is editable.
  server_box_->lineEdit()->setPlaceholderText(server);
  server_box_->setEditText(server);
  user_name_->setText(QString::fromStdString(stored_.conn_info.username.str()));
  // The account is fixed for a relink, so the name is shown but cannot be edited.
  user_name_->setEnabled(false);
  ssl_box_->setChecked(stored_.conn_info.use_ssl);
}

void EditConnectionPage::warn(const QString& text) { showErrorMessage(Text("app_name"), text, dialog_); }

// On success relink() has already asked for the dialog to close, so the content change is
// signalled only on failure.
void EditConnectionPage::apply() {
  if (!relink()) Q_EMIT sigContentChanged();
}

bool EditConnectionPage::relink() {
  // Work goes on in a separate entry so that stored_ still describes the linked account if any
  // step fails, and a second try is compared with the same values.
  ConnectionEntry entry;
  ConnectionInfo& conn = entry.conn_info;
  conn.server_name = fieldText(server_box_->currentText());
  conn.username = fieldText(user_name_->text());
  conn.password = fieldText(password_->text());
  conn.use_ssl = ssl_box_->isChecked();
  conn.computer_name = fieldText(computer_name_->text());
  // The proxy comes from the current system setting, not from the stored row.
  SystemSetting::getProxyInfo(&entry.proxy_info);
  logProxySetting(kLog, entry.proxy_info);

  if (!hasLinkFields(conn)) {
    warn(Text("err_bh_not_match"));
    return false;
  }
  ustring alias;
  // Both steps can end the relink, and they must come before the comparison below: bh_id is not
  // among the values taken from the fields. No warning is raised here when either returns false.
  if (!reachServer(&entry, &alias, dialog_)) return false;
  if (!offerFernlink(&entry, alias, dialog_)) return false;
  // Whatever way the user named it, the way must lead to the NAS and the
  // account this computer is linked to: the session and the pin below
  // belong to them.
  const ConnectionInfo& linked = stored_.conn_info;
  // Both values must match. If the stored bh_id is A and the typed address leads to B, the relink
  // stops here, even with the same user name, before the stored session is copied or a sign-in is
  // tried.
  if (conn.username != linked.username || conn.bh_id != linked.bh_id) {
    LK_LOG(Logger::L_WARNING, kLog, "refusing to relink to server %s as %s (linked: %s as %s)\n", conn.bh_id.c_str_utf8(),
           conn.username.c_str_utf8(), linked.bh_id.c_str_utf8(), linked.username.c_str_utf8());
    warn(Text("err_bh_not_match"));
    return false;
  }

  // The entry was built from the fields and has none of these values, so they are carried over
  // before loginServer() gets conn.
  conn.ssl_signature = linked.ssl_signature;
  conn.ssl_certificate_sha256 = linked.ssl_certificate_sha256;
  conn.session = linked.session;
  int result = 0;
  loginServer(/*refresh=*/true, &conn, entry.tunnel_info, entry.proxy_info, std::string(), &result, dialog_);
  if (result != 0) {
    LK_LOG(Logger::L_ERR, kLog, "the sign-in failed: %d\n", result);
    warn(errorCodeToMessage(result));
    return false;
  }

  conn.linked = 1;
  // The flags follow the mode of this connection rather than the settings: a configured proxy that
  // the mode does not use is stored with use_proxy off.
  entry.proxy_info.use_proxy = AutoConnectResult::IsProxyConnect(conn.c_mode);
  entry.tunnel_info.use_tunnel = AutoConnectResult::IsTunnelConnect(conn.c_mode);
  if (SystemDB::updateConnectionEntry(conn, entry.proxy_info, entry.tunnel_info) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "cannot store the connection of server %s\n", conn.bh_id.c_str_utf8());
    warn(Text("err_database"));
    return false;
  }
  // The connection row is already stored at this point, so a failure here is only logged and the
  // relink still counts as done.
  if (SystemDB::setLinkByConnection(conn.conn_id, 1) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "cannot mark connection %llu linked\n", static_cast<unsigned long long>(conn.conn_id));
  }
  // The row as stored now (with what this page does not hold: the user
  // columns, the link state) is what the engine gets.
  ConnectionEntry stored_now;
  if (SystemDB::getConnectionEntryByConnID(conn.conn_id, &stored_now) == 0) {
    stored_ = stored_now;
  } else {
    // If reading back fails, the entry built here stands in, without whatever only the database
    // row holds.
    stored_ = entry;
  }
  LK_LOG(Logger::L_INFO, kLog, "relinked connection %llu to %s\n", static_cast<unsigned long long>(conn.conn_id),
         conn.server_name.c_str_utf8());
  // stored_ is refreshed before this signal because it is the signal's argument, and the relink is
  // announced before the dialog is asked to close.
  Q_EMIT sigRelinkDS(stored_);
  Q_EMIT sigCloseSettingDialog();
  return true;
}
