// How a window waits for a server call (or any other slow job) without
// freezing: the job runs on Qt's global thread pool while the window shows
// a wait sheet (a type-0 QuilMessageSheet over a mask) with a text, and the
// caller's code reads on as if the call were synchronous:
//
//   const int rc = runBlockingCall(this, UiStringTable::get("manage_setting_applying"),
//                                  [=] { return ProBHGetNodeListBySession(...); });
//
// Every blocking call of the windows (the server list box, the folder tree,
// the wizard, the settings pages) goes through this helper.
//
// Contract:
// - `job` is called once, on a pool thread; it must not touch widgets. It
//   gets copies of what it needs (capture by value) or data that outlives
//   the call.
// - The call returns on the GUI thread, after the job has finished, with
//   its result (a job returning void gives void). It never returns early:
//   if the sheet ends another way (its window hidden), the call goes on
//   waiting in a local event loop until the job is done.
// - A job that ends before the sheet's loop starts still ends it: the
//   future watcher reports the finish as a queued event into that loop.
// - While it waits, the local loop delivers timers, paint events and queued
//   signals, other windows' work included; the caller's window takes no
//   keys, clicks or close.
// - `parent` is the widget the sheet is built in (its window is dimmed);
//   with a null parent there is no sheet and the call waits in a plain
//   local event loop. `text` is the sheet's rich-text message: escape a
//   file or server name in it (QString::toHtmlEscaped).
//
// GUI thread only.
#pragma once

#include <QColor>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QString>
#include <QThreadPool>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

#include "component/quil-mask.h"
#include "component/quil-message-sheet.h"

namespace blocking_call_detail {

// Waits in a local loop until `watcher` has reported its future finished.
template <typename T>
void WaitForWatcher(QFutureWatcher<T>& watcher) {
  if (watcher.isFinished()) return;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  if (!watcher.isFinished()) loop.exec();
}

}  // namespace blocking_call_detail

template <typename Job>
auto runBlockingCall(QWidget* parent, const QString& text, Job job) -> std::invoke_result_t<Job&> {
  using Result = std::invoke_result_t<Job&>;
  QFutureWatcher<Result> watcher;
  if (parent != nullptr) {
    QuilMessageSheet sheet(0, text, parent);
    QuilMask::create(&sheet, parent->window(), QColor(0, 0, 0, 20));
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &sheet, &QuilMessageSheet::quit);
    watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::move(job)));
    // Ends with the watcher's finished(), which is posted to this loop even
    // when the job finished before exec() began; or with a hide.
    if (!watcher.isFinished()) sheet.exec();
  } else {
    watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::move(job)));
  }
  blocking_call_detail::WaitForWatcher(watcher);
  if constexpr (std::is_void_v<Result>) {
    return;
  } else {
    return watcher.future().result();
  }
}
