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

#include <list>
#include <string>

#include "bench/gui-standin.h"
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
    if (!standin_.ok()) return;
    window_.resize(620, 420);
    window_.show();
    ok_ = true;
  }

  benchstandin::GuiStandin standin_{"wizard-calls"};
  bool ok_ = false;
  nas::NasServer& server_ = standin_.server();
  ConnectionEntry& entry_ = standin_.entry();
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
