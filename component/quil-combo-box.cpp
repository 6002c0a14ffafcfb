#include "component/quil-combo-box.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

#include "component/blocking-call.h"
#include "component/lan-search/udp.h"
#include "component/ui-resource-manager.h"
#include "lib/platform/datagram.h"
#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "libui/ui-string-table.h"

namespace {

constexpr const char* kLogComponent = "default_component";

constexpr int kComboStyle = 3;
constexpr int kScrollBarStyle = 21;
constexpr int kServerComboStyle = 22;
// Rows of the text table: local_bh_search ("Searching...") and
// wizard_find_local_bh_tooltip ("Search for Quillmar NAS in LAN.").
constexpr int kSearchingText = 272;
constexpr int kFindServerTooltip = 279;

// The query of every search: fields 164, 166 and 1 in that order.
constexpr int kQueryIds[] = {164, 166, 1};

QString KitStyle(int first, int second) {
  UIResourceManager* look = UIResourceManager::getInstance();
  return look->scaleStyleSheet(look->getStyleSheet(first, 0) + look->getStyleSheet(second, 0));
}

cat::ThreadMutex g_settings_mu;
std::optional<LanSearchSettings> g_settings;  // guarded by g_settings_mu; empty: from the environment

// True on the GUI thread while a search of any box runs.
bool g_searching = false;

// The worker writes the answers while the GUI thread waits in the sheet,
// and the GUI thread reads them after the worker's end; the lock makes that
// order one the thread checker sees too.
cat::ThreadMutex g_results_mu;
QList<LanSearchRecord>& ResultsLocked() {  // caller holds g_results_mu
  static QList<LanSearchRecord> results;
  return results;
}

LanSearchSettings SettingsFromEnvironment() {
  LanSearchSettings s;
  const QString address = qEnvironmentVariable("LARKSPAN_LAN_SEARCH_ADDRESS");
  if (!address.isEmpty()) {
    platform::datagrams::Ipv4Endpoint parsed;
    if (address.size() < 16 && platform::datagrams::MakeEndpoint(address.toStdString(), 0, &parsed) == 0) {
      s.queryAddress = address;
    } else {
      LK_LOG(Logger::L_WARNING, kLogComponent, "LARKSPAN_LAN_SEARCH_ADDRESS is no IPv4 address: %s\n",
             qUtf8Printable(address));
    }
  }
  const QString port_text = qEnvironmentVariable("LARKSPAN_LAN_SEARCH_PORT");
  if (!port_text.isEmpty()) {
    bool ok = false;
    const uint port = port_text.toUInt(&ok);
    if (ok && port > 0 && port <= 65535) {
      s.queryPort = static_cast<quint16>(port);
      s.listenPort = static_cast<quint16>(port);
    } else {
      LK_LOG(Logger::L_WARNING, kLogComponent, "LARKSPAN_LAN_SEARCH_PORT is no port: %s\n",
             qUtf8Printable(port_text));
    }
  }
  s.adapters = qEnvironmentVariable("LARKSPAN_LAN_SEARCH_ADAPTERS");
  return s;
}

}  // namespace

QuilComboBox::QuilComboBox(QWidget* parent) : QComboBox(parent) {
  setStyleSheet(KitStyle(kComboStyle, kScrollBarStyle));
  // Without a delegate of its own the list view paints its rows natively
  // and the sheet's item rules would not apply.
  view()->setItemDelegate(new QStyledItemDelegate(this));
}

BHListComboBox::BHListComboBox(QWidget* parent) : QComboBox(parent) {
  setStyleSheet(KitStyle(kServerComboStyle, kScrollBarStyle));
  view()->setItemDelegate(new QStyledItemDelegate(this));
  setToolTip(UiStringTable::get(kFindServerTooltip));
}

bool BHListComboBox::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(e);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QStyle::SubControl under =
        style()->hitTestComplexControl(QStyle::CC_ComboBox, &option, help->pos(), this);
    if (under != QStyle::SC_ComboBoxArrow) return true;
  }
  return QComboBox::event(e);
}

void BHListComboBox::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space) {
    showPopup();
    e->accept();
    return;
  }
  QComboBox::keyPressEvent(e);
}

void BHListComboBox::showPopup() {
  if (g_searching) return;
  g_searching = true;
  QWidget* host = parentWidget() != nullptr ? parentWidget() : this;
  runBlockingCall(host, UiStringTable::get(kSearchingText), [] { runLanSearch(); });
  g_searching = false;

  // The worker has finished (runBlockingCall returns only then).
  const QList<LanSearchRecord> results = lanSearchResults();
  QList<QString> addresses;
  std::vector<int> order(static_cast<size_t>(results.size()));
  for (int i = 0; i < results.size(); ++i) {
    addresses.append(lanAnswerAddress(results.at(i)));
    order[static_cast<size_t>(i)] = i;
  }
  // By the address text, UTF-16 unit by unit: 10.0.0.10 before 10.0.0.9.
  std::sort(order.begin(), order.end(), [&](int a, int b) { return addresses.at(a) < addresses.at(b); });
  clear();
  for (const int i : order) {
    const std::string_view name = lanSlotText(results.at(i).slot17);
    const QString address = addresses.at(i);
    addItem(address + QLatin1Char('(') + QString::fromUtf8(name.data(), static_cast<int>(name.size())) +
                QLatin1Char(')'),
            address);
  }
  if (lineEdit() != nullptr) lineEdit()->setText(QString());
  view()->scrollToTop();
  // The user may have left the program while it searched: then the list
  // keeps its entries and stays closed.
  if (QApplication::activeWindow() != nullptr) QComboBox::showPopup();
}

LanSearchSettings lanSearchSettings() {
  {
    cat::LockGuard hold(g_settings_mu);
    if (g_settings.has_value()) return *g_settings;
  }
  return SettingsFromEnvironment();
}

void setLanSearchSettings(const std::optional<LanSearchSettings>& settings) {
  cat::LockGuard hold(g_settings_mu);
  g_settings = settings;
}

QList<LanSearchRecord> lanSearchResults() {
  cat::LockGuard hold(g_results_mu);
  return ResultsLocked();
}

void clearLanSearchResults() {
  cat::LockGuard hold(g_results_mu);
  ResultsLocked().clear();
}

QString lanAnswerAddress(const LanSearchRecord& record) {
  uint8_t b[4];
  std::memcpy(b, &record.slot18, sizeof b);  // network order: a.b.c.d
  return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

int acceptLanAnswer(const LanSearchRecord* record) {
  if (record == nullptr) return -1;
  // 2 and 6 differ only in the bit of value 4.
  return (record->slot1 & ~uint32_t{4}) == kLanTypeAnswer ? 1 : 0;
}

int collectLanAnswer(const LanSearchRecord* record) {
  if (record == nullptr) return -1;
  cat::LockGuard hold(g_results_mu);
  QList<LanSearchRecord>& results = ResultsLocked();
  // Two dotted texts are equal exactly when the addresses are.
  for (const LanSearchRecord& kept : results) {
    if (kept.slot18 == record->slot18) return 0;
  }
  // Any machine on the network can answer, under as many addresses as it
  // likes: the list (12 KB a server) stops growing at its limit.
  if (results.size() >= kMaxLanServers) return 0;
  results.append(*record);
  return 0;
}

void runLanSearch() {
  const LanSearchSettings settings = lanSearchSettings();
  auto query = std::make_unique<LanSearchQuery>();
  packet_clear_query(query.get());
  query->record.slot164 = kLanQueryVersion;
  query->record.slot166 = kLanQuery166;
  query->record.slot1 = kLanTypeQuery;
  (void)packet_request_field_list(nullptr, query.get(), kQueryIds, static_cast<int>(std::size(kQueryIds)));

  LanSearchEndpoint listen, send;
  lan_endpoint(&listen, settings.listenAddress.toLatin1().constData(), settings.listenPort, settings.timeoutSeconds);
  lan_endpoint(&send, settings.queryAddress.toLatin1().constData(), settings.queryPort, settings.resendSeconds);
  send.adapters = settings.adapters.toStdString();
  LanSearchCallbacks hooks;
  hooks.filter = acceptLanAnswer;
  hooks.result = collectLanAnswer;

  clearLanSearchResults();
  if (udp_search(&listen, &hooks, &send, query.get()) == -1) {
    LK_LOG(Logger::L_ERR, kLogComponent, "Fail to search!\n");
  }
}
