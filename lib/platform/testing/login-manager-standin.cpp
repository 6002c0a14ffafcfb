// A stand-in login manager for the tests of the session hook: it takes the
// name org.freedesktop.login1 on the bus that $DBUS_SYSTEM_BUS_ADDRESS
// names, answers Manager.GetSessionByPID with one session for every pid,
// prints "ready" once it is on the bus, and for each line "active true" or
// "active false" on its standard input sends that session's
// PropertiesChanged with the new "Active" value, then prints "sent". It
// ends at the end of its input.
//
// With the argument "--notifier-watcher" it is instead a StatusNotifierItem
// watcher with a host registered, on the session bus
// ($DBUS_SESSION_BUS_ADDRESS): org.kde.StatusNotifierWatcher at
// /StatusNotifierWatcher, IsStatusNotifierHostRegistered true, every item
// accepted.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusError>
#include <QStringList>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSocketNotifier>
#include <QVariantMap>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

const char kSessionPath[] = "/org/freedesktop/login1/session/c1";

class Manager : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  explicit Manager(QObject* parent) : QDBusAbstractAdaptor(parent) {}

 public Q_SLOTS:
  QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kSessionPath); }
};

class Watcher : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

 public:
  explicit Watcher(QObject* parent) : QDBusAbstractAdaptor(parent) {}
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList items() const { return items_; }

 public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString& service) { items_ << service; }
  void RegisterStatusNotifierHost(const QString&) {}

 private:
  QStringList items_;
};

int RunWatcher(QCoreApplication& app) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  QObject root;
  new Watcher(&root);
  if (!bus.registerObject("/StatusNotifierWatcher", &root) ||
      !bus.registerService("org.kde.StatusNotifierWatcher")) {
    std::fprintf(stderr, "cannot take the watcher's name: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "--notifier-watcher") return RunWatcher(app);
  QDBusConnection bus = QDBusConnection::systemBus();
  QObject root;
  new Manager(&root);
  if (!bus.registerObject("/org/freedesktop/login1", &root) || !bus.registerService("org.freedesktop.login1")) {
    std::fprintf(stderr, "cannot take the login manager's name: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  std::string pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&]() {
    char buffer[256];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      app.quit();
      return;
    }
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      const std::string line = pending.substr(0, end);
      if (line != "active true" && line != "active false") continue;
      QDBusMessage changed =
          QDBusMessage::createSignal(kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
      changed << QString("org.freedesktop.login1.Session") << QVariantMap{{"Active", line == "active true"}}
              << QStringList();
      bus.send(changed);
      std::printf("sent\n");
      std::fflush(stdout);
    }
  });
  return app.exec();
}

#include "login-manager-standin.moc"
