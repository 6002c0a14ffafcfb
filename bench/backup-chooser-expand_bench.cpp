// Expanding a local folder of 1,000, 5,000 and 20,000 sub-folders in the
// backup chooser: the listing, each folder's checks (real path, system
// folders, reserved names, IsValidSyncFolder, IsPrivateDirectory), the
// items, the sort and the column fit; a second expansion of the same
// folder (every folder already there); and checking the listed folder
// (every sub-folder follows, and only the folder is chosen). Beside them,
// the peer on the same tree: `find DIR -mindepth 1 -maxdepth 1 -type d`,
// one process per run, its output discarded. Offscreen, 96 DPI, the tree
// under build/bench-tmp (goal: under 300 ms for the first expansion at
// 5,000).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTreeWidgetItem>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "component/file-system-tree-widget-item.h"
#include "component/quil-tree-widget.h"
#include "ui-backup/wizard/backup-chooser.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "backup-chooser-expand_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_FONT_DPI", "96", 1);
  static QApplication app(argc, argv);
  return app;
}

// One root of the chooser's own (the tree's top level beside "/") holding
// n1000, n5000 and n20000, each with that many sub-folders; HOME is the
// root, so that the chooser opens there.
class Tree {
 public:
  Tree() {
    const std::filesystem::path base = std::filesystem::path(LARKSPAN_BINARY_DIR) / "bench-tmp";
    std::filesystem::create_directories(base);
    std::string tmpl = (base / "chooser-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return;
    root_ = std::filesystem::canonical(tmpl).string();
    for (int count : {1000, 5000, 20000}) {
      const std::string folder = FolderOf(count);
      mkdir(folder.c_str(), 0755);
      for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/folder %05d", (i * 7919) % count);
        mkdir((folder + name).c_str(), 0755);
      }
    }
    setenv("LARKSPAN_LOCAL_ROOTS", root_.c_str(), 1);
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/no-data").c_str(), 1);
  }
  ~Tree() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  std::string FolderOf(int count) const { return root_ + "/n" + std::to_string(count); }
  bool ok() const { return !root_.empty(); }

 private:
  std::string root_;
};

Tree& TheTree() {
  static Tree tree;
  return tree;
}

// The item of the folder of `count` sub-folders, below the chooser's root.
QTreeWidgetItem* FolderItem(BackupChooser* chooser, int count) {
  const QString path = QString::fromStdString(TheTree().FolderOf(count));
  QTreeWidget* tree = chooser->tree();
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = tree->topLevelItem(i);
    for (int j = 0; j < root->childCount(); ++j) {
      auto* child = dynamic_cast<FileSystemTreeWidgetItem*>(root->child(j));
      if (child != nullptr && child->path == path) return child;
    }
  }
  return nullptr;
}

void BM_FirstExpansion(benchmark::State& state) {
  App();
  if (!TheTree().ok()) {
    state.SkipWithError("no tree");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto chooser = std::make_unique<BackupChooser>(nullptr);
    QTreeWidgetItem* item = FolderItem(chooser.get(), count);
    state.ResumeTiming();
    chooser->tree()->expandItem(item);
    state.PauseTiming();
    if (item->childCount() != count + 1) state.SkipWithError("not every folder listed");
    chooser.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FirstExpansion)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ExpansionAgain(benchmark::State& state) {
  App();
  if (!TheTree().ok()) {
    state.SkipWithError("no tree");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  BackupChooser chooser(nullptr);
  QTreeWidgetItem* item = FolderItem(&chooser, count);
  chooser.tree()->expandItem(item);
  for (auto _ : state) {
    state.PauseTiming();
    chooser.tree()->collapseItem(item);
    state.ResumeTiming();
    chooser.tree()->expandItem(item);
  }
  if (item->childCount() != count + 1) state.SkipWithError("folders listed twice");
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ExpansionAgain)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_CheckListedFolder(benchmark::State& state) {
  App();
  if (!TheTree().ok()) {
    state.SkipWithError("no tree");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  BackupChooser chooser(nullptr);
  QTreeWidgetItem* item = FolderItem(&chooser, count);
  chooser.tree()->expandItem(item);
  for (auto _ : state) {
    item->setCheckState(0, Qt::Checked);
    state.PauseTiming();
    if (chooser.chosenFolders().size() != 1) state.SkipWithError("not chosen alone");
    item->setCheckState(0, Qt::Unchecked);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CheckListedFolder)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The peer: find lists the same folder.
void BM_FindSameFolder(benchmark::State& state) {
  if (!TheTree().ok()) {
    state.SkipWithError("no tree");
    return;
  }
  const std::string command =
      "find '" + TheTree().FolderOf(static_cast<int>(state.range(0))) + "' -mindepth 1 -maxdepth 1 -type d >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindSameFolder)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
