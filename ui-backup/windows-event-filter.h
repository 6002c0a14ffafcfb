// WindowsEventFilter: ends the program in order when it is asked to stop.
// The logon launcher sends SIGTERM before an upgrade, and so does the
// session at log-off: the filter quits the application's event loop, so
// the controller's orderly shutdown (on aboutToQuit) runs as it does for
// the tray's Exit.
//
// The signal arrives through lib/platform/terminate-signal.h (its handler
// only writes a byte to a pipe); a socket notifier on the pipe, on the
// thread that made the filter, calls QCoreApplication::quit. Nothing is
// blocked, so the programs the GUI starts keep SIGTERM as it was.
// Installed on the application by the controller and kept for the life of
// the process; native events all pass through untouched. A SIGTERM that
// came before the filter existed is held in the pipe and quits the loop as
// soon as it runs.
//
// GUI thread only.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include <memory>

class QSocketNotifier;

class WindowsEventFilter : public QAbstractNativeEventFilter {
 public:
  WindowsEventFilter();
  ~WindowsEventFilter() override;
  WindowsEventFilter(const WindowsEventFilter&) = delete;
  WindowsEventFilter& operator=(const WindowsEventFilter&) = delete;

  // False for every event: the filter only watches.
  bool nativeEventFilter(const QByteArray& event_type, void* message, long* result) override;

 private:
  std::unique_ptr<QSocketNotifier> terminate_;  // null when the signal could not be watched
};
