// Expanding a folder of 5,000 sub-folders in the folder tree dialog over TLS
// to the stand-in NAS on loopback: the listing, the items (conflict codes,
// in-sync marks, placeholders) and the sort, with the conflict tests off
// (as the backup chooser runs it) and on (20 backup tasks of the connection
// in the system database); beside it the bare listing call the expansion
// makes. Offscreen, 96 DPI.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bench/gui-standin.h"
#include "component/file-system-tree-widget-item.h"
#include "component/quil-tree-widget.h"
#include "component/treedialog/remote-tree-helper.h"
#include "component/treedialog/set-sync-folder.h"
#include "gui-data/connection-entry.h"
#include "gui-data/system-db.h"
#include "libui/bh-manager.h"
#include "libui/protocol-ui.h"
#include "tools/nas-server/nas-server.h"

namespace {

constexpr int kSubFolders = 5000;
constexpr int kTasks = 20;

QApplication& App() {
  static int argc = 1;
  static char name[] = "remote-tree-expand_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_FONT_DPI", "96", 1);
  static QApplication app(argc, argv);
  return app;
}

// The stand-in with the account "alice", signed in once; her home view
// holds "/big" with kSubFolders sub-folders; a system database with the
// connection and kTasks tasks elsewhere in the view.
class Fixture {
 public:
  Fixture() {
    App();
    if (!standin_.ok()) return;
    ConnectionInfo& c = entry_.conn_info;
    if (ProBHGetListViewBySession(&views_, c, entry_.proxy_info, entry_.tunnel_info, nullptr) != 0 || views_.empty())
      return;
    view_ = views_.front().view_id;
    std::vector<std::string> folders{"big"};
    for (int i = 0; i < kSubFolders; ++i) folders.push_back("big/folder-" + std::to_string(i * 7919 % kSubFolders));
    if (server_.storage().MakeFolders(view_, folders) != 0) return;

    ::mkdir((dir_ + "/db").c_str(), 0700);
    if (SystemDB::initialize(ustring(dir_ + "/db/sys.sqlite")) != 0) return;
    if (SystemDB::setConnectionEntry(c, entry_.proxy_info, entry_.tunnel_info) != 0) return;
    for (int i = 0; i < kTasks; ++i) {
      SessionInfo s;
      s.conn_id = c.conn_id;
      s.view_id = view_;
      s.share_name = ustring("home");
      s.remote_path = ustring("/elsewhere-" + std::to_string(i));
      s.sync_folder = ustring(dir_ + "/local-" + std::to_string(i));
      if (SystemDB::addNewSessionInfo(s) != 0) return;
    }
    ok_ = true;
  }
  ~Fixture() {
    SystemDB::deinitialize();
  }

  benchstandin::GuiStandin standin_{"remote-tree", 4421};
  bool ok_ = false;
  const std::string& dir_ = standin_.dir();
  nas::NasServer& server_ = standin_.server();
  ConnectionEntry& entry_ = standin_.entry();
  std::list<View> views_;
  uint64_t view_ = 0;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

// The listing call alone, as the expansion makes it.
void BM_BareListing(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("the stand-in did not come up");
    return;
  }
  std::vector<Larkspan::Node> nodes;
  for (auto _ : state) {
    if (ProBHGetNodeListBySession(&nodes, f.entry_, f.view_, ustring("/big"), true) != 0) {
      state.SkipWithError("listing failed");
      return;
    }
  }
  state.counters["folders"] = static_cast<double>(nodes.size());
}
BENCHMARK(BM_BareListing)->Unit(benchmark::kMillisecond);

// One expansion of "home/big" in a fresh dialog: listing, items, sort.
void BM_ExpandInTree(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("the stand-in did not come up");
    return;
  }
  (void)BHManager::getInstance();
  int shown = 0;
  // Made and freed outside the timed part.
  std::unique_ptr<QuilTreeDialog> dialog;
  std::unique_ptr<RemoteTreeHelper> helper;
  for (auto _ : state) {
    state.PauseTiming();
    dialog.reset();
    helper = std::make_unique<RemoteTreeHelper>();
    helper->setConnection(f.entry_);
    ServerSyncInfo info;
    info.connection_id = f.entry_.conn_info.conn_id;
    info.views = f.views_;
    helper->setServerSyncInfo(info);
    helper->skipConflictCheck = state.range(0) == 0;
    dialog = std::make_unique<QuilTreeDialog>(2);
    dialog->setTreeHelper(helper.get());
    dialog->initialize();
    dialog->show();
    QTreeWidgetItem* home = dialog->context()->tree->topLevelItem(0);
    home->setExpanded(true);
    QTreeWidgetItem* big = home->child(0);
    state.ResumeTiming();
    big->setExpanded(true);
    state.PauseTiming();
    shown = big->childCount();
    state.ResumeTiming();
  }
  dialog.reset();
  helper.reset();
  state.counters["folders"] = shown;
}
BENCHMARK(BM_ExpandInTree)->ArgName("conflict_checks")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
