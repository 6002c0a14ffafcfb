// Message sheets built, shown over their mask and run to done(): what a
// question or a wait costs the GUI thread. Each sheet lays itself out twice
// (construction and its message). Offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

#include "component/quil-mask.h"
#include "component/quil-message-sheet.h"

namespace {

QWidget* Window() {
  static QWidget* window = [] {
    auto* w = new QWidget;
    w->resize(800, 600);
    w->show();
    return w;
  }();
  return window;
}

// 1,000 sheets of `type`, each built, masked, run and ended.
void RunSheets(benchmark::State& state, int type) {
  QWidget* window = Window();
  constexpr int kSheets = 1000;
  for (auto _ : state) {
    for (int i = 0; i < kSheets; ++i) {
      QuilMessageSheet sheet(type, "Remove the backup task <b>Documents</b> from this computer?", window);
      QuilMask::create(&sheet, window);
      QTimer::singleShot(0, &sheet, [&sheet] { sheet.done(1024); });
      benchmark::DoNotOptimize(sheet.exec());
    }
    // The masks' own deletion, as the caller's loop would run it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  state.SetItemsProcessed(state.iterations() * kSheets);
}

void BM_QuestionSheets(benchmark::State& state) { RunSheets(state, 3); }
void BM_WaitSheets(benchmark::State& state) { RunSheets(state, 0); }
BENCHMARK(BM_QuestionSheets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaitSheets)->Unit(benchmark::kMillisecond);

}  // namespace
