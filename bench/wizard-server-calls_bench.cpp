// The wizard's blocking calls from the sheet shown to the result, against
// the stand-in NAS on loopback, each beside the bare server call it wraps
// on the same stand-in: the identity test (plain channel) and the view
// listing with the session (TLS, a fresh client and handshake each time,
// as in the GUI). What the sheet costs is the difference: building and
// showing the sheet and its mask, the pool's hand-over and the local
// event loop. Offscreen platform.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <list>
#include <string>

#include "gui-data/connection-entry.h"
#include "libui/protocol-ui.h"
#include "tools/nas-server/nas-server.h"
#include "ui-backup/wizard/wizard-server-calls.h"

namespace {

// The stand-in with the account "alice", signed in once; a window to show
// the sheets over.
class Fixture {
 public:
  Fixture() {
    const std::filesystem::path base = std::filesystem::path(LARKSPAN_BINARY_DIR) / "bench-tmp";
    std::filesystem::create_directories(base);
    std::string tmpl = (base / "wizard-calls-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return;
    dir_ = tmpl;
    std::ofstream(dir_ + "/accounts.conf") << "alice plain:wonder\n";
    nas::ServerOptions options;
    options.data_dir = dir_;
    std::string error;
    if (server_.Start(options, &error) != 0) return;
    ConnectionInfo& c = entry_.conn_info;
    c.c_mode = AutoConnectResult::METHOD_DIRECT_LAN;
    c.server_name = c.server_ip = ustring("127.0.0.1");
    c.server_port = server_.port();
    c.username = ustring("alice");
    c.password = ustring("wonder");
    c.computer_name = ustring("bench-pc");
    c.use_ssl = true;
    c.ssl_allow_untrust = true;
    if (ProBHGetSvrAuth(&c, entry_.proxy_info, entry_.tunnel_info, "") != 0) return;
    window_.resize(620, 420);
    window_.show();
    ok_ = true;
  }
  ~Fixture() {
    server_.Stop();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  bool ok_ = false;
  std::string dir_;
  nas::NasServer server_;
  ConnectionEntry entry_;
  QWidget window_;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

// Drops the masks that ended calls leave for deletion, as the caller's
// event loop would.
void Tidy() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void BM_IdentityTestBehindItsSheet(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("no stand-in");
    return;
  }
  for (auto _ : state) {
    ustring alias;
    VersionInfo version;
    if (!checkServerVersion(f.entry_, &alias, &version, &f.window_)) {
      state.SkipWithError("refused");
      return;
    }
    Tidy();
  }
}
BENCHMARK(BM_IdentityTestBehindItsSheet)->Unit(benchmark::kMicrosecond);

void BM_IdentityTestBare(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("no stand-in");
    return;
  }
  for (auto _ : state) {
    ustring alias;
    VersionInfo version;
    if (ProCommonTestConnect(f.entry_, false, &version, &alias) != 0) {
      state.SkipWithError("refused");
      return;
    }
  }
}
BENCHMARK(BM_IdentityTestBare)->Unit(benchmark::kMicrosecond);

void BM_ViewListBehindItsSheet(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("no stand-in");
    return;
  }
  for (auto _ : state) {
    std::list<View> views;
    if (listServerViews(f.entry_.conn_info, f.entry_.tunnel_info, f.entry_.proxy_info, &views, &f.window_) != 0) {
      state.SkipWithError("refused");
      return;
    }
    Tidy();
  }
}
BENCHMARK(BM_ViewListBehindItsSheet)->Unit(benchmark::kMicrosecond);

void BM_ViewListBare(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("no stand-in");
    return;
  }
  for (auto _ : state) {
    std::list<View> views;
    if (ProBHGetListViewBySession(&views, f.entry_.conn_info, f.entry_.proxy_info, f.entry_.tunnel_info, nullptr) !=
        0) {
      state.SkipWithError("refused");
      return;
    }
  }
}
BENCHMARK(BM_ViewListBare)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int app_argc = 1;
  QApplication app(app_argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
