// The restore explorer's task queue and folder tree, offscreen at 96 DPI,
// timed by the GUI thread's own CPU clock:
//  - BM_QueueProgressSecond/rows:N: one second's worth of the operation
//    queue's reports (50 progress reports through the hub, to running rows
//    spread over the table), then the window painted as its event loop
//    would; gui_cpu_ms is the GUI thread's CPU for that second. 1,000 rows
//    beside the same reports to a queue of 10 rows;
//  - BM_TreeExpansion/after:K: one expansion of a folder not loaded yet,
//    its request, and the answer of 20 sub-folders, painted, in a tree
//    that has had K expansions before (each with its 20 sub-folders shown);
//    1,000 beside a fresh tree (0).
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QRandomGenerator>
#include <QTableWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ui-backup/explorer/task-queue-dialog.h"
#include "ui-backup/explorer/testing/explorer-views.h"
#include "ui-backup/explorer/tree-widget.h"
#include "ui-backup/global-connecter.h"

namespace {

constexpr int kReportsPerSecond = 50;
constexpr int kSubfolders = 20;
constexpr int kMostEarlierExpansions = 1000;
constexpr int kTimedExpansions = 200;

QApplication& App() {
  static int argc = 1;
  static char name[] = "explorer-views_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_FONT_DPI", "96", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_QueueProgressSecond(benchmark::State& state) {
  App();
  const int rows = static_cast<int>(state.range(0));
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  TaskQueueDialog dialog;
  dialog.show();
  VersionData version;
  for (int id = 0; id < rows; ++id) {
    version.path = ustring("/home/ann/Documents/file-" + std::to_string(id) + ".bin");
    Q_EMIT hub->sigAddNewTask(id, version, true, id % 2);
    Q_EMIT hub->sigStartWaitingTask(id, false);
  }
  QCoreApplication::processEvents();
  std::vector<uint64_t> progress(static_cast<size_t>(rows), 0);
  QRandomGenerator random(7);
  double cpu_ms = 0;
  for (auto _ : state) {
    const double start = ThreadCpuMs();
    for (int i = 0; i < kReportsPerSecond; ++i) {
      const int id = static_cast<int>(random.bounded(rows));
      progress[static_cast<size_t>(id)] = (progress[static_cast<size_t>(id)] + 1) % 100;
      Q_EMIT hub->sigUpdateProgress(id, progress[static_cast<size_t>(id)], 100);
    }
    QCoreApplication::processEvents();
    cpu_ms += ThreadCpuMs() - start;
  }
  state.counters["gui_cpu_ms"] = benchmark::Counter(cpu_ms / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_QueueProgressSecond)->ArgName("rows")->Arg(1000)->Arg(10)->Unit(benchmark::kMillisecond);

std::vector<Larkspan::Node> Subfolders(uint64_t first_id) {
  std::vector<Larkspan::Node> nodes;
  for (int i = 0; i < kSubfolders; ++i) {
    nodes.push_back(explorer_testing::Folder("sub-" + std::to_string(i), first_id + static_cast<uint64_t>(i)));
  }
  return nodes;
}

void BM_TreeExpansion(benchmark::State& state) {
  App();
  const int before = static_cast<int>(state.range(0));
  // The same folders at the root for every K: enough for the earlier
  // expansions and the timed ones.
  const int folders = kMostEarlierExpansions + kTimedExpansions;
  explorer_testing::ComputerRegistry registry("PC-1");
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  TreeWidget tree(nullptr, registry.get());
  tree.resize(300, 600);
  tree.show();
  std::vector<Larkspan::Node> top;
  for (int i = 0; i < folders; ++i) top.push_back(explorer_testing::Folder("folder-" + std::to_string(i), 1 + i));
  Q_EMIT hub->sigResponseDateTimeChangeForExplorer(
      explorer_testing::MomentAnswer("", {explorer_testing::Level("", "", 0, top)}));
  QTreeWidgetItem* root = tree.topLevelItem(0);
  int next = 0;
  const auto expand = [&] {
    const QString path = QString::fromStdString("folder-" + std::to_string(next));
    tree.expandItem(root->child(next));
    Q_EMIT hub->sigResponseSubfolderRequest(
        explorer_testing::ListingAnswer(path, Subfolders(1000000 + static_cast<uint64_t>(next) * kSubfolders)));
    QCoreApplication::processEvents();
    ++next;
  };
  while (next < before) expand();
  double cpu_ms = 0;
  for (auto _ : state) {
    if (next >= folders) {
      state.SkipWithError("out of folders");
      break;
    }
    const double start = ThreadCpuMs();
    expand();
    cpu_ms += ThreadCpuMs() - start;
  }
  state.counters["gui_cpu_ms"] = benchmark::Counter(cpu_ms / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TreeExpansion)->ArgName("after")->Arg(kMostEarlierExpansions)->Arg(0)->Iterations(kTimedExpansions)->Unit(benchmark::kMillisecond);

}  // namespace
