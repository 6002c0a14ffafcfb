// The resource registry's pictures as the explorer fetches them: 1,000
// file-type icons (one per listed item) and 1,000 pixmaps, each read from
// the staged artwork and scaled at 1.25, offscreen. Every call reads and
// scales its file; a cache in front of them would have to give the same
// pixels (checked once per run against a fresh read).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "component/ui-resource-manager.h"

namespace {

const char* const kExtensions[] = {"jpg", "PDF", "docx", "gz", "mp3", "xyz", "", "cpp", "mkv", "ac3"};

// The application and a registry over a layout whose images are the
// staged ones; built on first use.
UIResourceManager& Registry() {
  static int argc = 1;
  static char name[] = "ui-resources_bench";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
  }();
  static QTemporaryDir dir;
  static std::unique_ptr<UIResourceManager> registry = [] {
    QDir().mkpath(dir.path() + "/Larkspan.app/bin");
    QDir().mkpath(dir.path() + "/data");
    QFile::link(QStringLiteral(LARKSPAN_BINARY_DIR "/stage/Larkspan.app/images"), dir.path() + "/Larkspan.app/images");
    return std::make_unique<UIResourceManager>(1.25, 1.0, dir.path() + "/Larkspan.app/bin");
  }();
  return *registry;
}

void BM_ThousandFileTypeIcons(benchmark::State& state) {
  UIResourceManager& registry = Registry();
  const QImage first = registry.getFileTypeIcon("jpg", false).toImage();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      QPixmap icon = registry.getFileTypeIcon(QString::fromLatin1(kExtensions[i % 10]), i % 7 == 0);
      benchmark::DoNotOptimize(icon);
    }
  }
  if (registry.getFileTypeIcon("jpg", false).toImage() != first) state.SkipWithError("an icon changed between calls");
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandFileTypeIcons)->Unit(benchmark::kMillisecond);

void BM_ThousandPixmaps(benchmark::State& state) {
  UIResourceManager& registry = Registry();
  const QImage first = registry.getPixmap(19).toImage();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      QPixmap pixmap = registry.getPixmap(i % kPixmapCount);
      benchmark::DoNotOptimize(pixmap);
    }
  }
  if (registry.getPixmap(19).toImage() != first) state.SkipWithError("a pixmap changed between calls");
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandPixmaps)->Unit(benchmark::kMillisecond);

}  // namespace
