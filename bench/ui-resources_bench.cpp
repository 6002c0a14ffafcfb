// The resource registry's pictures as the explorer fetches them: 1,000
// file-type icons (one per listed item) and 1,000 pixmaps at 1.25,
// offscreen, rendered from the staged vector sources beside the peer that
// reads and scales the staged PNG files. The pixmaps rendered once are
// kept; each run checks that a second call gives the same pixels.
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

// The application and two registries over layouts whose images are the
// staged ones: with their vector sources (rendered at the scale) and,
// the peer, without them (the PNG files scaled); built on first use.
UIResourceManager& Registry(bool vector = true) {
  static int argc = 1;
  static char name[] = "ui-resources_bench";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
  }();
  static QTemporaryDir dir;
  auto make = [](const QString& root, bool with_vector) {
    QDir().mkpath(root + "/Larkspan.app/bin");
    QDir().mkpath(root + "/data");
    const QString staged = QStringLiteral(LARKSPAN_BINARY_DIR "/stage/Larkspan.app/images");
    if (with_vector) {
      QFile::link(staged, root + "/Larkspan.app/images");
    } else {
      // Every file and folder of the staged images but the sources.
      QDir().mkpath(root + "/Larkspan.app/images");
      for (const QString& entry : QDir(staged).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry + "/" != QLatin1String(kVectorFolder)) {
          QFile::link(staged + "/" + entry, root + "/Larkspan.app/images/" + entry);
        }
      }
    }
    return std::make_unique<UIResourceManager>(1.25, 1.0, root + "/Larkspan.app/bin");
  };
  static std::unique_ptr<UIResourceManager> rendered = make(dir.path() + "/vector", true);
  static std::unique_ptr<UIResourceManager> scaled = make(dir.path() + "/png", false);
  return vector ? *rendered : *scaled;
}

void BM_ThousandFileTypeIcons(benchmark::State& state) {
  UIResourceManager& registry = Registry(state.range(0) != 0);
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
BENCHMARK(BM_ThousandFileTypeIcons)->ArgName("vector")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Argument 1: from the vector sources; 0: the peer, the PNG files scaled.
void BM_ThousandPixmaps(benchmark::State& state) {
  UIResourceManager& registry = Registry(state.range(0) != 0);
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
BENCHMARK(BM_ThousandPixmaps)->ArgName("vector")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
