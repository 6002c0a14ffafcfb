// WindowsEventFilter: the native event filter the controller installs on
// the application; it quits the program when the session ends. This form
// sees no native message that asks for that and lets every event pass.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>

class WindowsEventFilter : public QAbstractNativeEventFilter {
 public:
  WindowsEventFilter() = default;
  ~WindowsEventFilter() override = default;

  bool nativeEventFilter(const QByteArray& event_type, void* message, long* result) override;
};
