// One Next of the wizard's connection page (ConnectionSettingPage::
// linkServer: the route test, the identity test, the sign-in with its
// certificate question answered at once, the shared-folder listing)
// against the in-process stand-in NAS, the page in a wizard as the
// controller shows it (offscreen):
//  - BM_NextOnLoopback: by address on 127.0.0.1;
//  - BM_NextThroughTinyproxy: the same with a manual proxy stored, a
//    private tinyproxy with Basic authentication (the named peer);
//  - BM_BareCalls: the server calls the sequence makes, in order, with
//    no page, no sheet and no pool, on the same stand-in;
//  - BM_RelinkOnLoopback: beside them, one apply of the settings window's
//    connection page (EditConnectionPage: the route test, the identity
//    test, the refresh of the stored session, the row stored) for the
//    connection one Next linked;
//  - BM_NextToAnotherService: a Next to the port of another service
//    (nginx, the named peer), which the route test tells by its first
//    bytes to be no NAS of ours, and its warning answered, beside
//    BM_BareRouteTestToAnotherService, the bare route test against the
//    same nginx; "peer_requests" counts what nginx was asked per Next.
// Counters per Next, from the stand-in's own counters: "connections"
// (accepted), "requests" (all actions) and one "req_<action>" per action.
// The session each Next makes is unlinked outside the timed part.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <QCheckBox>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "component/quil-button.h"
#include "component/quil-combo-box.h"
#include "component/quil-message-sheet.h"
#include "gui-data/system-db.h"
#include "lib/conn-finder.h"
#include "lib/log.h"
#include "lib/testing/temp-dir.h"
#include "libui/protocol-ui.h"
#include "libui/system-setting.h"
#include "quilproxy/lib/testing/http-peer.h"
#include "quilproxy/lib/testing/proxy-peers.h"
#include "tools/nas-server/nas-server.h"
#include "ui-backup/client-manager.h"
#include "ui-backup/settings/general-setting.h"
#include "ui-backup/settings/pref-connection.h"
#include "ui-backup/wizard/connection-setting-page.h"
#include "ui-backup/wizard/welcome-page.h"
#include "ui-backup/wizard/wizard.h"

namespace {

// Clicks OK on every question sheet as soon as it shows.
class ImmediateOk : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* sheet = qobject_cast<QuilMessageSheet*>(watched)) {
        if (QAbstractButton* ok = sheet->button(QDialogButtonBox::Ok)) QTimer::singleShot(0, ok, &QAbstractButton::click);
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

class Fixture {
 public:
  Fixture() : dir_("connection-page-bench") {
    qputenv("HOME", QByteArray::fromStdString(dir_.path("home")));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.path("xdg")));
    const std::string nas_dir = dir_.path("nas");
    std::filesystem::create_directories(nas_dir);
    std::ofstream(nas_dir + "/accounts.conf") << "alice plain:wonder\n";
    nas::ServerOptions options;
    options.data_dir = nas_dir;
    // No Fernlink alias: the offer is not part of what is timed.
    if (options.faults.Apply("alias=") != 0) return;
    std::string error;
    if (server_.Start(options, &error) != 0) return;

    AppFolders folders;
    folders.base = QString::fromStdString(dir_.path("base"));
    folders.data = folders.base + "/data";
    QDir().mkpath(folders.data + "/db");
    QDir().mkpath(folders.base + "/log");
    if (Logger::Initialize(Logger::FILE_LOGGER, ustring(dir_.path("ui.log")), ustring()) != 0) return;
    if (SystemDB::initialize(ustring((folders.data + "/db/sys.sqlite").toStdString())) != 0) return;
    SystemSetting::resetProxy();
    ClientManager::Options manager_options;
    manager_options.folders = folders;
    manager_options.first_ui_port = 30000 + static_cast<int>(getpid() % 20000);
    manager_ = std::make_unique<ClientManager>(manager_options);
    manager_->showWizard();
    wizard_ = manager_->wizard();
    if (wizard_ == nullptr) return;
    wizard_->welcomePage()->startButton()->click();
    ConnectionSettingWidget* fields = wizard_->connectionPage()->connectionWidget();
    fields->serverBox()->setEditText("127.0.0.1:" + QString::number(server_.port()));
    fields->userNameEdit()->setText("alice");
    fields->passwordEdit()->setText("wonder");
    fields->sslBox()->setChecked(true);
    qApp->installEventFilter(&answers_);
    ok_ = true;
  }
  ~Fixture() {
    qApp->removeEventFilter(&answers_);
    manager_.reset();
    SystemDB::deinitialize();
    Logger::Destroy();
    server_.Stop();
  }

  // One Next's sequence; the session it made is unlinked afterwards,
  // outside the timing.
  bool Next(benchmark::State& state) {
    const bool linked = wizard_->connectionPage()->linkServer();
    state.PauseTiming();
    const ConnectionEntry entry = wizard_->connectionEntry();
    (void)ProCommonUnlinkConnection(entry, entry.conn_info.use_ssl);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
    return linked;
  }

  bool ok_ = false;
  larkspan::testing::TempDir dir_;
  nas::NasServer server_;
  std::unique_ptr<ClientManager> manager_;
  Wizard* wizard_ = nullptr;  // the manager's
  ImmediateOk answers_;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

// The stand-in's counts over `n` Nexts, less the unlinks the benchmark
// itself sent.
void ReportCounts(benchmark::State& state, const nas::ServerCounters::Snapshot& before,
                  const nas::ServerCounters::Snapshot& after, int64_t n, uint64_t unlinks) {
  if (n == 0) return;
  const double per = 1.0 / static_cast<double>(n);
  state.counters["connections"] =
      static_cast<double>(after.accepted_connections - before.accepted_connections - unlinks) * per;
  uint64_t all = 0;
  for (const auto& [action, count] : after.requests) {
    const auto was = before.requests.find(action);
    uint64_t delta = count - (was == before.requests.end() ? 0 : was->second);
    if (action == "unlink_connection") delta -= unlinks;
    all += delta;
    if (delta != 0) state.counters["req_" + (action.empty() ? std::string("test_conn") : action)] = delta * per;
  }
  state.counters["requests"] = static_cast<double>(all) * per;
}

void RunNexts(benchmark::State& state) {
  Fixture& f = TheFixture();
  const nas::ServerCounters::Snapshot before = f.server_.counters().Get();
  int64_t n = 0;
  for (auto _ : state) {
    if (!f.Next(state)) {
      state.SkipWithError("Next failed");
      return;
    }
    ++n;
  }
  ReportCounts(state, before, f.server_.counters().Get(), n, static_cast<uint64_t>(n));
}

void BM_NextOnLoopback(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("no stand-in or wizard");
    return;
  }
  SystemSetting::resetProxy();
  RunNexts(state);
}
BENCHMARK(BM_NextOnLoopback)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_NextThroughTinyproxy(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("no stand-in or wizard");
    return;
  }
  proxytest::TinyproxyPeer tinyproxy;
  if (!tinyproxy.Start("proxy-user", "proxy-secret")) {
    state.SkipWithError("tinyproxy did not start");
    return;
  }
  ProxyInfo proxy;
  proxy.use_proxy = true;
  proxy.proxy_ip = "127.0.0.1";
  proxy.proxy_port = tinyproxy.port();
  proxy.user_name = "proxy-user";
  proxy.password = "proxy-secret";
  proxy.auth_type = ProxyInfo::AUTH_BASIC;
  SystemSetting::setProxyInfo(proxy);
  RunNexts(state);
  if (!AutoConnectResult::IsProxyConnect(f.wizard_->connectionEntry().conn_info.c_mode)) {
    state.SkipWithError("the route did not go through the proxy");
  }
  SystemSetting::resetProxy();
}
BENCHMARK(BM_NextThroughTinyproxy)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BareCalls(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("no stand-in");
    return;
  }
  const nas::ServerCounters::Snapshot before = f.server_.counters().Get();
  int64_t n = 0;
  for (auto _ : state) {
    ConnectionEntry entry;
    ConnectionInfo& c = entry.conn_info;
    c.server_name = ustring("127.0.0.1:" + std::to_string(f.server_.port()));
    c.username = ustring("alice");
    c.password = ustring("wonder");
    c.computer_name = ustring("bench-pc");
    VersionInfo version;
    ustring alias;
    std::list<View> views;
    if (ProCommonTestConnectAndLog(&c, &entry.proxy_info, &entry.tunnel_info, &version, nullptr) != 0 ||
        ProCommonTestConnect(entry, /*use_ssl=*/false, &version, &alias) != 0) {
      state.SkipWithError("the tests failed");
      return;
    }
    c.protocol_version = 70;
    c.ssl_allow_untrust = true;
    if (ProBHGetSvrAuth(&c, entry.proxy_info, entry.tunnel_info, "") != 0 ||
        ProBHGetListViewBySession(&views, c, entry.proxy_info, entry.tunnel_info, nullptr) != 0) {
      state.SkipWithError("the sign-in failed");
      return;
    }
    state.PauseTiming();
    (void)ProCommonUnlinkConnection(entry, true);
    state.ResumeTiming();
    ++n;
  }
  ReportCounts(state, before, f.server_.counters().Get(), n, static_cast<uint64_t>(n));
}
BENCHMARK(BM_BareCalls)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RelinkOnLoopback(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("no stand-in or wizard");
    return;
  }
  SystemSetting::resetProxy();
  // One Next links; its record becomes the stored connection.
  if (!f.wizard_->connectionPage()->linkServer()) {
    state.SkipWithError("Next failed");
    return;
  }
  ConnectionEntry linked = f.wizard_->connectionEntry();
  if (SystemDB::setConnectionEntry(linked.conn_info, linked.proxy_info, linked.tunnel_info) != 0) {
    state.SkipWithError("cannot store the connection");
    return;
  }
  GeneralSetting window(0);
  window.addConnectionPage();
  window.show();
  EditConnectionPage* page = window.connectionPage();
  page->passwordEdit()->setText("wonder");
  page->sslBox()->setChecked(true);
  int relinks = 0;
  QObject::connect(page, &EditConnectionPage::sigRelinkDS, [&relinks] { ++relinks; });
  const nas::ServerCounters::Snapshot before = f.server_.counters().Get();
  int64_t n = 0;
  for (auto _ : state) {
    page->apply();
    ++n;
  }
  if (relinks != n) {
    state.SkipWithError("a relink failed");
    return;
  }
  ReportCounts(state, before, f.server_.counters().Get(), n, 0);
  (void)ProCommonUnlinkConnection(page->storedConnection(), true);
}
BENCHMARK(BM_RelinkOnLoopback)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_NextToAnotherService(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("no stand-in or wizard");
    return;
  }
  proxytest::HttpPeer nginx;
  if (!nginx.Start()) {
    state.SkipWithError("nginx did not start (scripts/setup installs it)");
    return;
  }
  SystemSetting::resetProxy();
  ConnectionSettingWidget* fields = f.wizard_->connectionPage()->connectionWidget();
  fields->serverBox()->setEditText("127.0.0.1:" + QString::number(nginx.port()));
  int64_t n = 0;
  for (auto _ : state) {
    if (f.wizard_->connectionPage()->linkServer()) {
      state.SkipWithError("a Next to nginx linked");
      break;
    }
    ++n;
  }
  fields->serverBox()->setEditText("127.0.0.1:" + QString::number(f.server_.port()));
  if (n > 0) state.counters["peer_requests"] = static_cast<double>(nginx.Requests().size()) / static_cast<double>(n);
}
BENCHMARK(BM_NextToAnotherService)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BareRouteTestToAnotherService(benchmark::State& state) {
  proxytest::HttpPeer nginx;
  if (!nginx.Start()) {
    state.SkipWithError("nginx did not start (scripts/setup installs it)");
    return;
  }
  int64_t n = 0;
  for (auto _ : state) {
    ConnectionEntry entry;
    entry.conn_info.server_name = ustring("127.0.0.1:" + std::to_string(nginx.port()));
    VersionInfo version;
    if (ProCommonTestConnectAndLog(&entry.conn_info, &entry.proxy_info, &entry.tunnel_info, &version, nullptr) !=
        ConnectionFinder::ERROR_IO_NOT_LARKSPAN) {
      state.SkipWithError("nginx was not told to be no NAS of ours");
      return;
    }
    ++n;
  }
  if (n > 0) state.counters["peer_requests"] = static_cast<double>(nginx.Requests().size()) / static_cast<double>(n);
}
BENCHMARK(BM_BareRouteTestToAnotherService)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
