#include "lib/platform/status-notifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QVariant>

namespace platform {

bool StatusNotifierHostRegistered() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  const QString watcher = "org.kde.StatusNotifierWatcher";
  if (!bus.interface()->isServiceRegistered(watcher).value()) return false;
  QDBusInterface properties(watcher, "/StatusNotifierWatcher", watcher, bus);
  return properties.property("IsStatusNotifierHostRegistered").toBool();
}

}  // namespace platform
