/*
 * Asks logind which session this process belongs to and turns each report that the session became
 * active into a signal. The constructor sends the request, onSessionFound subscribes at the path
 * that comes back, and onPropertiesChanged filters what arrives. If the bus, the reply or the
 * subscription fails, watching_ stays false and only trigger() reports.
 */
#include "lib/platform/console-session.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <unistd.h>

namespace platform {
namespace {

const char kService[] = "org.freedesktop.login1";
const char kManagerPath[] = "/org/freedesktop/login1";
const char kManagerInterface[] = "org.freedesktop.login1.Manager";
const char kSessionInterface[] = "org.freedesktop.login1.Session";
const char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

}  // namespace

ConsoleSessionWatch::ConsoleSessionWatch(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  QDBusMessage ask = QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface, "GetSessionByPID");
  ask << static_cast<uint>(getpid());
  auto* call = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, &ConsoleSessionWatch::onSessionFound);
}

void ConsoleSessionWatch::trigger() { Q_EMIT consoleConnected(); }

void ConsoleSessionWatch::onSessionFound(QDBusPendingCallWatcher* call) {
  // Deletion is deferred because this slot runs inside the watcher's own signal, and the reply is
  // still read from it below.
  call->deleteLater();
  QDBusPendingReply<QDBusObjectPath> reply = *call;
  if (reply.isError()) return;  // no login manager, or no session of ours
  const QString path = reply.value().path();
  watching_ = QDBusConnection::systemBus().connect(
      kService, path, kPropertiesInterface, "PropertiesChanged", this,
      SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
  if (watching_) Q_EMIT watching();
}

void ConsoleSessionWatch::onPropertiesChanged(QString interface_name, QVariantMap changed, QStringList) {
  if (interface_name != kSessionInterface) return;
  // The map holds only properties that changed, so a missing Active is no news.
  const auto active = changed.constFind("Active");
  if (active != changed.constEnd() && active->toBool()) Q_EMIT consoleConnected();
}

}  // namespace platform
