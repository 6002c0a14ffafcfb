// WindowsEventFilter: the native event filter the controller installs on
// the application for the life of the process. Its one job elsewhere, to
// quit when the session ends or the logon launcher asks before an upgrade,
// has no native message here: those stops arrive as SIGTERM, which start-up
// turns into a byte on a pipe (lib/platform/quit-signals.h) that the event
// loop watches and answers with QCoreApplication::quit, so the controller's
// orderly shutdown (on aboutToQuit) runs as it does for the tray's Exit.
// Every native event passes through untouched.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>

class WindowsEventFilter : public QAbstractNativeEventFilter {
 public:
  WindowsEventFilter() = default;
  ~WindowsEventFilter() override = default;

  // False for every event: nothing is taken away from Qt.
  bool nativeEventFilter(const QByteArray& event_type, void* message, long* result) override;
};
