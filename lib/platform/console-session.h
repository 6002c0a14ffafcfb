// The "console reconnected" hook: a signal when the user's desktop session
// becomes the active one again (after a switch of users, a lock screen of
// the display manager, a remote session taking the seat back), so that
// windows and the tray can redraw what the display server may have lost.
//
// The login manager (logind, org.freedesktop.login1 on the system bus)
// reports it: the watch asks for this process's session and follows the
// session's "Active" property; each change to true is one consoleConnected.
// Without a system bus, without a login manager, or for a process outside
// any session, nothing is ever reported by it; trigger() still reports. The
// system bus is the one $DBUS_SYSTEM_BUS_ADDRESS names when it is set.
//
// A Qt object of the thread that made it (the GUI thread); the bus calls
// are asynchronous, so construction never waits on the bus.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusPendingCallWatcher;

namespace platform {

class ConsoleSessionWatch : public QObject {
  Q_OBJECT

 public:
  explicit ConsoleSessionWatch(QObject* parent = nullptr);
  ~ConsoleSessionWatch() override = default;

  // True once the login manager named this process's session and the
  // watch follows it.
  bool isWatching() const { return watching_; }

 public Q_SLOTS:
  // Reports a reconnection at once (tests, and callers that learn of one
  // by other means).
  void trigger();

 Q_SIGNALS:
  void consoleConnected();
  // The watch now follows the session (isWatching() became true).
  void watching();

 private Q_SLOTS:
  void onSessionFound(QDBusPendingCallWatcher* call);
  void onPropertiesChanged(QString interface_name, QVariantMap changed, QStringList invalidated);

 private:
  bool watching_ = false;
};

}  // namespace platform
