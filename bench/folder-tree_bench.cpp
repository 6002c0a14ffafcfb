// The folder tree with 10,000 folders: sorting them (FileSystemTreeWidgetItem's
// "home" rule runs in every comparison, beside plain QTreeWidgetItems sorted
// by text alone), and painting the tree's viewport with the kit's delegate
// and row drawing (check boxes, the partly checked mark). Offscreen, 96 DPI.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "component/file-system-tree-widget-item.h"
#include "component/item-delegate.h"
#include "component/quil-tree-widget.h"

namespace {

constexpr int kFolders = 10000;

QApplication& App() {
  static int argc = 1;
  static char name[] = "folder-tree_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_FONT_DPI", "96", 1);
  static QApplication app(argc, argv);
  return app;
}

// Folder names in a scrambled order, "home" among them.
QString NameOf(int i) {
  if (i == kFolders / 2) return QStringLiteral("home");
  return QStringLiteral("folder %1").arg((i * 7919) % kFolders, 5, 10, QChar('0'));
}

template <typename Item>
void Fill(QTreeWidget* tree) {
  QList<QTreeWidgetItem*> items;
  items.reserve(kFolders);
  for (int i = 0; i < kFolders; ++i) {
    auto* item = new Item;
    if constexpr (std::is_same_v<Item, FileSystemTreeWidgetItem>) item->path = NameOf(i);
    item->setText(0, NameOf(i));
    item->setCheckState(0, i % 3 == 0 ? Qt::Checked : Qt::Unchecked);
    items << item;
  }
  tree->addTopLevelItems(items);
}

template <typename Item>
void BM_Sort(benchmark::State& state) {
  App();
  for (auto _ : state) {
    state.PauseTiming();
    QuilTreeWidget tree;
    Fill<Item>(&tree);
    state.ResumeTiming();
    tree.sortItems(0, Qt::AscendingOrder);
    benchmark::DoNotOptimize(tree.topLevelItem(0));
  }
  state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK_TEMPLATE(BM_Sort, FileSystemTreeWidgetItem)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Sort, QTreeWidgetItem)->Unit(benchmark::kMillisecond);

// One full paint of a 400 x 600 viewport (about 21 rows of 28 pixels),
// scrolled to the middle of the 10,000 folders.
void BM_PaintViewport(benchmark::State& state) {
  App();
  QuilTreeWidget tree;
  tree.setItemDelegate(new ItemDelegate(&tree));
  tree.header()->hide();
  Fill<FileSystemTreeWidgetItem>(&tree);
  tree.sortItems(0, Qt::AscendingOrder);
  tree.resize(400, 600);
  tree.show();
  QApplication::processEvents();
  tree.scrollToItem(tree.topLevelItem(kFolders / 2), QAbstractItemView::PositionAtTop);
  QImage image(tree.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    tree.viewport()->render(&painter);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintViewport)->Unit(benchmark::kMicrosecond);

// Filling, sorting and painting once: what the folder dialog does when a
// folder with 10,000 subfolders is listed.
void BM_FillSortPaint(benchmark::State& state) {
  App();
  for (auto _ : state) {
    QuilTreeWidget tree;
    tree.setItemDelegate(new ItemDelegate(&tree));
    Fill<FileSystemTreeWidgetItem>(&tree);
    tree.sortItems(0, Qt::AscendingOrder);
    tree.resize(400, 600);
    QImage image = tree.viewport()->grab().toImage();
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_FillSortPaint)->Unit(benchmark::kMillisecond);

}  // namespace
