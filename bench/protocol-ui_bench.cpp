// The windows' browsing calls over TLS to the stand-in NAS on loopback:
// the view listing with the session and the sub-folder listing of a
// folder of 100 sub-folders, each a fresh client, connection and TLS
// handshake as in the GUI; beside them `nas-client list` of the same
// folder (a process, a sign-in and the listing).
#include <benchmark/benchmark.h>

#include <list>
#include <string>

#include "bench/gui-standin.h"
#include "gui-data/connection-entry.h"
#include "lib/channel/channel.h"
#include "lib/platform/child-process.h"
#include "libui/protocol-ui.h"
#include "tools/nas-server/nas-server.h"

namespace {

constexpr int kSubFolders = 100;

// The stand-in with the account "alice", signed in once (session and pin
// stored), her home view holding "/big" with kSubFolders sub-folders.
class Fixture {
 public:
  Fixture() {
    if (!standin_.ok()) return;
    ConnectionInfo& c = entry_.conn_info;
    std::list<View> views;
    if (ProBHGetListViewBySession(&views, c, entry_.proxy_info, entry_.tunnel_info, nullptr) != 0 || views.empty())
      return;
    view_ = views.front().view_id;
    uint64_t node = 0;
    if (ProBHUploadEmptyFolder(&node, entry_, view_, ustring("/big")) != 0) return;
    for (int i = 0; i < kSubFolders; ++i) {
      if (ProBHUploadEmptyFolder(&node, entry_, view_, ustring("/big/folder-" + std::to_string(i))) != 0) return;
    }
    ok_ = true;
  }

  benchstandin::GuiStandin standin_{"protocol-ui"};
  bool ok_ = false;
  nas::NasServer& server_ = standin_.server();
  ConnectionEntry& entry_ = standin_.entry();
  uint64_t view_ = 0;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

void BM_ListViewBySession(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("the stand-in did not come up");
    return;
  }
  std::list<View> views;
  for (auto _ : state) {
    if (ProBHGetListViewBySession(&views, f.entry_.conn_info, f.entry_.proxy_info, f.entry_.tunnel_info, nullptr) !=
        0) {
      state.SkipWithError("listing failed");
      return;
    }
  }
  state.counters["views"] = static_cast<double>(views.size());
}
BENCHMARK(BM_ListViewBySession)->Unit(benchmark::kMillisecond);

void BM_SubFolderListBySession(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("the stand-in did not come up");
    return;
  }
  std::list<ustring> names;
  for (auto _ : state) {
    if (ProBHGetSubFolderListBySession(&names, f.entry_, f.view_, ustring("/big")) != 0) {
      state.SkipWithError("listing failed");
      return;
    }
  }
  state.counters["folders"] = static_cast<double>(names.size());
}
BENCHMARK(BM_SubFolderListBySession)->Unit(benchmark::kMillisecond);

// The stand-in's own client program on the same folder.
void BM_NasClientList(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("the stand-in did not come up");
    return;
  }
  const std::vector<std::string> argv = {LARKSPAN_BINARY_DIR "/bin/nas-client", "--host", "127.0.0.1", "--port",
                                         std::to_string(f.server_.port()), "--user", "alice", "--view",
                                         std::to_string(f.view_), "--trust-on-first-use", "list", "/big"};
  for (auto _ : state) {
    platform::ProgramResult r;
    if (platform::RunProgram(argv, "wonder\n", &r) != 0 || r.exit_code != 0) {
      state.SkipWithError(("nas-client failed: " + r.err).c_str());
      return;
    }
  }
}
BENCHMARK(BM_NasClientList)->Unit(benchmark::kMillisecond);

}  // namespace
