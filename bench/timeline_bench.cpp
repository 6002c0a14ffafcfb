// The explorer's timeline (offscreen, scale 1.0), as the user scrolls far
// back: one histogram answer merged into the marks and the strip repainted,
//  - BM_MergeAndRepaintAfterExtensions: after 100 extensions at the left
//    end (3,139 marks), an answer with one entry per mark, as the
//    controller gives after an extension's request, then a repaint of the
//    view; beside it
//  - BM_MergeAndRepaintFreshBuild: the same on a fresh build of 139 marks,
//    the least a timeline answer costs.
// Counters: marks, and entries in the answer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <vector>

#include "ui-backup/explorer/explorer-types.h"
#include "ui-backup/explorer/timeline/graphics-event-item.h"
#include "ui-backup/explorer/timeline/graphics-view.h"
#include "ui-backup/explorer/timeline/time-line.h"
#include "ui-backup/global-connecter.h"

namespace {

// Before the QApplication (made by the program's main): 96 DPI, scale 1.
const bool kDpiFixed = [] {
  setenv("QT_FONT_DPI", "96", 0);
  return true;
}();

// A shown timeline with `extensions` times 30 marks added at its left end.
std::unique_ptr<TimeLine> Timeline(int extensions) {
  auto timeline = std::make_unique<TimeLine>(nullptr);
  timeline->resize(timeline->view()->width(), timeline->height());
  timeline->show();
  QApplication::processEvents();
  timeline->resetToNow();
  QScrollBar* bar = timeline->view()->horizontalScrollBar();
  for (int i = 0; i < extensions; ++i) bar->setValue(bar->minimum());
  bar->setValue(bar->maximum() - 1);
  QApplication::processEvents();
  return timeline;
}

// One entry per mark, counts 1 to 60.
ServerResponse AnswerFor(const TimeLine& timeline) {
  ServerResponse resp;
  int n = 0;
  for (const GraphicsEventItem* mark : timeline.marks()) {
    Larkspan::NodeActivity a;
    a.timestamp = static_cast<int32_t>(mark->dateTime().toSecsSinceEpoch() + 3600);
    a.activity_count = n++ % 60 + 1;
    resp.activity_list.push_back(a);
  }
  return resp;
}

void MergeAndRepaint(benchmark::State& state, int extensions) {
  const std::unique_ptr<TimeLine> timeline = Timeline(extensions);
  const ServerResponse resp = AnswerFor(*timeline);
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  for (auto _ : state) {
    Q_EMIT hub->sigResponseDateTimeChangeForTimeLine(resp);
    timeline->view()->viewport()->repaint();
  }
  state.counters["marks"] = static_cast<double>(timeline->marks().size());
  state.counters["entries"] = static_cast<double>(resp.activity_list.size());
}

void BM_MergeAndRepaintAfterExtensions(benchmark::State& state) { MergeAndRepaint(state, 100); }
void BM_MergeAndRepaintFreshBuild(benchmark::State& state) { MergeAndRepaint(state, 0); }

BENCHMARK(BM_MergeAndRepaintAfterExtensions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeAndRepaintFreshBuild)->Unit(benchmark::kMillisecond);

}  // namespace
