/*
 * Builds the page's widgets and runs one blocking pass from typed fields to a signed-in wizard. A
 * press of Next, or a Return or Enter key turned into one, gathers a fresh local record; helper
 * calls fill in its route, server version and session. The wizard object is the shared state: its
 * record is written only after the sign-in succeeds, and its folder list only when a usable folder
 * exists. The signal to move on follows a fully successful pass, and a failure after the sign-in
 * goes through a clean-up that reads the session back from the wizard.
 */
#include "ui-backup/wizard/connection-setting-page.h"

#include <QBrush>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <list>

#include "component/message-helpers.h"
#include "component/quil-button.h"
#include "component/quil-combo-box.h"
#include "component/quil-footbar.h"
#include "component/ui-resource-manager.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "libui/ShAPI-win.h"
#include "libui/system-setting.h"
#include "libui/ui-string-table.h"
#include "ui-backup/wizard/connection-fields.h"
#include "ui-backup/wizard/link-steps.h"
#include "ui-backup/wizard/wizard-server-calls.h"
#include "ui-backup/wizard/wizard-title-widget.h"
#include "ui-backup/wizard/wizard.h"

namespace {

constexpr const char* kLog = "wizard_debug";
// "wizard_bkg_h.png": the page with its title band.
constexpr int kPageBackground = 10;
// The lowest package build this page links to; checkServerVersion
// already refuses 4000 to 4149.
constexpr int kLastRefusedBuild = 4099;

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

// The cast drops the fraction: 410 at a scale of 1.25 is 512.5 and gives 512.
int Scaled(double px) { return static_cast<int>(px * UIResourceManager::getInstance()->getScale()); }

}  // namespace

// ---- The fields ----

ConnectionSettingWidget::ConnectionSettingWidget(double width_factor, QWidget* parent)
    : QWidget(parent), width_factor_(width_factor) {
  const QSize field(Scaled(410 * width_factor_), Scaled(28));

  const ConnectionFields fields = makeConnectionFields(field, this);
  computer_name_ = fields.computer_name;
  server_box_ = fields.server_box;
  user_name_ = fields.user_name;
  password_ = fields.password;
  ssl_box_ = makeSslBox(this);
  // The other visible fields get this size through makeConnectionFields; makeSslBox takes only a
  // parent.
  ssl_box_->setFixedSize(field);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(Scaled(4));
  grid->setAlignment(Qt::AlignLeft);
  grid->addWidget(computer_name_, 0, 0);
  auto* server_row = new QHBoxLayout;
  server_row->setContentsMargins(0, 0, 0, 0);
  server_row->setSpacing(0);
  server_row->addWidget(server_box_);
  grid->addLayout(server_row, 1, 0);
  grid->addWidget(user_name_, 2, 0);
  grid->addWidget(password_, 3, 0);
  grid->addWidget(ssl_box_, 4, 0);

  // QComboBox emits activated only for a choice made by the user, so setting the index or text
  // from code does not run the slot.
  connect(server_box_, QOverload<int>::of(&QComboBox::activated), this, &ConnectionSettingWidget::changeEditText);
}

ustring ConnectionSettingWidget::computerName() const { return fieldText(computer_name_->text()); }
// For an editable box currentText is the edit's text, so typed names and picked addresses are read
// the same way.
ustring ConnectionSettingWidget::serverName() const { return fieldText(server_box_->currentText()); }
ustring ConnectionSettingWidget::userName() const { return fieldText(user_name_->text()); }
ustring ConnectionSettingWidget::userPassword() const { return fieldText(password_->text()); }
bool ConnectionSettingWidget::useSsl() const { return ssl_box_->isChecked(); }

void ConnectionSettingWidget::changeEditText(int from_current_data_index) {
  takeServerAddress(server_box_, from_current_data_index);
}

// ---- The page ----

ConnectionSettingPage::ConnectionSettingPage(Wizard* wizard) : QWidget(wizard), wizard_(wizard) {
  setFixedSize(Scaled(620), Scaled(420));
  setContentsMargins(0, 0, 0, 0);
  const QPixmap background = UIResourceManager::getInstance()->getPixmap(kPageBackground);
  if (!background.isNull()) {
    const double ratio = background.devicePixelRatio();
    // A pixmap's width and height count device pixels: 1240 wide at a ratio of 2 comes to 620
    // here.
    const QSize logical(qRound(background.width() / ratio), qRound(background.height() / ratio));
    QPalette look = palette();
    look.setBrush(backgroundRole(), QBrush(background.scaled(logical)));
    setPalette(look);
  }
  // A child widget does not paint its own palette background unless this is on.
  setAutoFillBackground(true);

  title_ = new WizardTitleWidget(Text("wizard_connection_title"), Text("wizard_connection_desc"), this);
  title_->setFixedSize(Scaled(620), Scaled(112));
  connection_widget_ = new ConnectionSettingWidget(1.0, this);
  connection_widget_->sslBox()->setChecked(true);

  proxy_button_ = new QuilButton(Text("btn_proxy"), QuilButton::kGrey);
  proxy_button_->setFocusPolicy(Qt::StrongFocus);
  next_button_ = new QuilButton(Text("btn_next"), QuilButton::kBlue);
  next_button_->setFocusPolicy(Qt::StrongFocus);
  footer_ = new QuilFootbar(this);
  footer_->addLeftWidget(proxy_button_);
  footer_->addRightWidget(next_button_);
  footer_->setupLayout();
  footer_->setFixedWidth(Scaled(620));

  layout_ = new QVBoxLayout(this);
  layout_->setAlignment(Qt::AlignTop);
  layout_->setSpacing(0);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->addWidget(title_, 0);
  // The only stretch factor above 0: the fields take the spare height, which keeps the footer at
  // the bottom.
  layout_->addWidget(connection_widget_, 1, Qt::AlignCenter);
  layout_->addWidget(footer_, 0, Qt::AlignHCenter);
  layout_->addSpacing(Scaled(8));

  connect(proxy_button_, &QPushButton::clicked, this, &ConnectionSettingPage::slotShowPreference);
  connect(next_button_, &QPushButton::clicked, this, &ConnectionSettingPage::slotNextButtonClicked);
}

void ConnectionSettingPage::slotShowPreference() { Q_EMIT sigShowGeneralPreference(1); }

void ConnectionSettingPage::slotNextButtonClicked() {
  if (linkServer()) Q_EMIT sigChangeToNextPage();
}

void ConnectionSettingPage::keyPressEvent(QKeyEvent* event) {
  // Qt::Key_Enter is the keypad's key. The event arrives here when the focused child leaves it
  // unhandled, as a QLineEdit does with Return. Going through click() runs the same slot as the
  // mouse.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    next_button_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ConnectionSettingPage::warn(const QString& text) { showErrorMessage(Text("app_name"), text, this); }

bool ConnectionSettingPage::linkServer() {
  ConnectionEntry entry;
  // A reference into entry: what reachServer and offerFernlink store in the entry is visible
  // through conn without copying back.
  ConnectionInfo& conn = entry.conn_info;
  conn.server_name = connection_widget_->serverName();
  conn.username = connection_widget_->userName();
  conn.password = connection_widget_->userPassword();
  conn.use_ssl = connection_widget_->useSsl();
  conn.computer_name = connection_widget_->computerName();
  SystemSetting::getProxyInfo(&entry.proxy_info);
  logProxySetting(kLog, entry.proxy_info);

  // Checked before the first server call, so an empty field sends nothing.
  if (!hasLinkFields(conn)) {
    warn(Text("err_bh_not_match"));
    return false;
  }
  ustring alias;
  if (!reachServer(&entry, &alias, this)) return false;
  // Needs the version that reachServer stored. Build 3999 lies below the range refused there and
  // is stopped here; 4150 passes both.
  if (conn.version_info.build_number <= kLastRefusedBuild) {
    LK_LOG(Logger::L_WARNING, kLog, "server build %d is too old for this client\n",
           static_cast<int>(conn.version_info.build_number));
    warn(Text("err_version_server"));
    return false;
  }
  // Comes before the sign-in because accepting the alias can change the route; the account goes
  // only to the server finally settled on.
  if (!offerFernlink(&entry, alias, this)) return false;

  int result = 0;
  loginServer(/*refresh=*/false, &conn, entry.tunnel_info, entry.proxy_info, std::string(), &result, this);
  // Tested before the general failure below, which would also match this code and show an ordinary
  // warning without the upgrade signal.
  if (result == ERR_VERSION) {
    showUpgradeMessage(Text("app_name"), Text("err_version_client"), this);
    Q_EMIT wizard_->sigWizardUpgradeClient(static_cast<long>(conn.version_info.build_number));
    return false;
  }
  if (result != 0) {
    LK_LOG(Logger::L_ERR, kLog, "the sign-in failed: %d\n", result);
    warn(errorCodeToMessage(result));
    return false;
  }
  // From here on a failure leaves a session on the server that nobody
  // will use: it is unlinked before the page gives up.
  if (!takeSignedInRecord(conn, entry.proxy_info, entry.tunnel_info)) {
    dropSession();
    return false;
  }
  return true;
}

bool ConnectionSettingPage::takeSignedInRecord(const ConnectionInfo& conn_info, ProxyInfo proxy_info,
                                               TunnelInfo tunnel_info) {
  // The caller's record is const, so the linked flag is set on a copy; the proxy and tunnel
  // settings arrive by value for the same reason.
  ConnectionInfo linked = conn_info;
  linked.linked = 1;
  // The flags now describe the route found, not the stored setting: with a proxy configured but
  // the server reached directly, use_proxy becomes false while the address and port stay.
  proxy_info.use_proxy = AutoConnectResult::IsProxyConnect(linked.c_mode);
  tunnel_info.use_tunnel = AutoConnectResult::IsTunnelConnect(linked.c_mode);
  // Must come before the listing: dropSession takes the session from the wizard's record, so
  // storing it later would leave a failed listing with nothing to unlink.
  wizard_->setConnection(linked, proxy_info, tunnel_info);

  std::list<View> views;
  const int listed = listServerViews(linked, tunnel_info, proxy_info, &views, this);
  if (listed != 0) {
    LK_LOG(Logger::L_ERR, kLog, "cannot list the shared folders: %d\n", listed);
    warn(errorCodeToMessage(listed));
    return false;
  }
  const std::list<View> usable = usableBackupViews(views);
  LK_LOG(Logger::L_INFO, kLog, "%d of %d shared folder(s) usable for backup\n", static_cast<int>(usable.size()),
         static_cast<int>(views.size()));
  // Returning here leaves the wizard's earlier folder list in place; it is replaced only by a list
  // with at least one entry.
  if (usable.empty()) {
    warn(Text("err_no_valid_folder"));
    return false;
  }
  wizard_->setServerViews(usable);
  return true;
}

void ConnectionSettingPage::dropSession() {
  ConnectionEntry held = wizard_->connectionEntry();
  // No session means nothing to end, which also makes a repeated call harmless.
  if (held.conn_info.session.empty()) return;
  (void)unlinkServerConnection(held, this);
  // Cleared only after the unlink call, which is given the session in held. That call's result is
  // ignored, so the wizard's record loses the session either way.
  held.conn_info.session = ustring();
  held.conn_info.linked = 0;
  wizard_->setConnection(held.conn_info, held.proxy_info, held.tunnel_info);
}
