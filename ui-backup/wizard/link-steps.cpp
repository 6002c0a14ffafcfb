#include "ui-backup/wizard/link-steps.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include "component/message-helpers.h"
#include "component/quil-mask.h"
#include "component/quil-message-sheet.h"
#include "lib/log.h"
#include "libui/ui-string-table.h"
#include "ui-backup/wizard/wizard-server-calls.h"

namespace {

constexpr const char* kLog = "wizard_debug";
constexpr int kQuestionSheet = 3;
const QColor kMaskColour(0, 0, 0, 20);

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

// Whether the user takes the offer: OK only; Not now, Escape and a sheet
// ended any other way keep the name as typed.
bool AskToUseFernlink(QWidget* parent) {
  QuilMessageSheet sheet(kQuestionSheet, Text("connection_use_fernlink"), parent);
  if (QAbstractButton* ok = sheet.button(QDialogButtonBox::Ok)) ok->setText(Text("btn_ok"));
  if (QAbstractButton* no = sheet.button(QDialogButtonBox::Discard)) no->setText(Text("btn_no_need"));
  QuilMask::create(&sheet, parent != nullptr ? parent->window() : nullptr, kMaskColour);
  return sheet.exec() == QDialogButtonBox::Ok;
}

}  // namespace

void logProxySetting(const char* component, const ProxyInfo& proxy) {
  LK_LOG(Logger::L_INFO, component,
         "proxy: %s:%u, user '%s', use_proxy %d, use_sys_proxy %d, domain '%s', host '%s'\n", proxy.proxy_ip.c_str(),
         static_cast<unsigned>(proxy.proxy_port), proxy.user_name.c_str(), proxy.use_proxy ? 1 : 0,
         proxy.use_sys_proxy ? 1 : 0, proxy.domain.c_str(), proxy.host.c_str());
}

bool hasLinkFields(const ConnectionInfo& conn_info) {
  return !conn_info.computer_name.empty() && !conn_info.server_name.empty() && !conn_info.username.empty();
}

bool reachServer(ConnectionEntry* entry, ustring* alias, QWidget* parent) {
  VersionInfo version;
  if (testConnection(&entry->conn_info, &entry->proxy_info, &entry->tunnel_info, &version, parent) <= 0) {
    return false;
  }
  // The identity test goes over the route just found.
  const ConnectionEntry routed = *entry;
  if (!checkServerVersion(routed, alias, &version, parent)) return false;
  entry->conn_info.version_info = version;
  LK_LOG(Logger::L_INFO, kLog, "server package %d.%d-%d\n", static_cast<int>(version.major),
         static_cast<int>(version.minor), static_cast<int>(version.build_number));
  return true;
}

bool offerFernlink(ConnectionEntry* entry, const ustring& alias, QWidget* parent) {
  if (AutoConnectResult::IsFernlink(entry->conn_info.c_mode) || alias.empty()) return true;
  if (!AskToUseFernlink(parent)) return true;
  const ustring first_server = entry->conn_info.bh_id;
  entry->conn_info.server_name = alias;
  VersionInfo version;
  if (testConnection(&entry->conn_info, &entry->proxy_info, &entry->tunnel_info, &version, parent) <= 0) {
    return false;
  }
  // The alias is the relay service's word for a server: the sign-in goes
  // ahead only when it names the NAS the user reached first.
  if (entry->conn_info.bh_id != first_server) {
    LK_LOG(Logger::L_WARNING, kLog, "the Fernlink alias %s leads to another server (%s, not %s)\n",
           alias.c_str_utf8(), entry->conn_info.bh_id.c_str_utf8(), first_server.c_str_utf8());
    showErrorMessage(Text("app_name"), Text("err_bh_not_match"), parent);
    return false;
  }
  return true;
}

std::list<View> usableBackupViews(const std::list<View>& views) {
  std::list<View> usable;
  for (const View& view : views) {
    if (view.no_access || view.read_only) continue;
    if (view.is_encryption && !view.is_mounted) continue;
    usable.push_back(view);
  }
  return usable;
}
