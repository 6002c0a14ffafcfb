// Test helpers of the engine manager: a program tree of a test's own (its
// base and data folders in the test's folder, the staged app folder unless
// another is given), the real listener and a DaemonManager on its own
// thread, wired as the GUI's controller wires them, with the manager's
// signals counted on the test's thread. The system database is the
// process's own, opened in the test's data folder.
#pragma once

#include <QDir>
#include <QObject>
#include <QString>
#include <QtTest/QtTest>

#include <memory>
#include <string>
#include <unistd.h>

#include "client/testing/engine-harness.h"
#include "gui-data/system-db.h"
#include "lib/testing/file-bytes.h"
#include "lib/utility-lock.h"
#include "libui/ShAPI-win.h"
#include "libui/daemon-manager.h"
#include "libui/ipc.h"
#include "libui/message-handler.h"

#ifndef LARKSPAN_STAGE_DIR
#error "daemon-manager-peers.h needs the staged program tree (LARKSPAN_STAGE_DIR)"
#endif

namespace larkspan::testing {

// Counts the manager's signals on the thread that made it (queued).
class ManagerRelay : public QObject {
  Q_OBJECT

 public:
  explicit ManagerRelay(DaemonManager* manager) {
    connect(manager, &DaemonManager::sigDaemonCrash_StartToClientManager, this, [this] { ++crash_count_; },
            Qt::QueuedConnection);
    connect(manager, &DaemonManager::sigUnblockUI_StartToControlCenterAndTray, this, [this] { ++unblock_count_; },
            Qt::QueuedConnection);
    connect(manager, &DaemonManager::sigUpdateSystemStatus_StartToTrayUpdator, this,
            [this] { ++system_status_count_; }, Qt::QueuedConnection);
    connect(manager, &DaemonManager::sigUpdateSessionStatus_StartToControlCenter, this,
            [this](qulonglong id) { session_updates_.append(id); }, Qt::QueuedConnection);
  }
  int crash_count() const { return crash_count_; }
  int unblock_count() const { return unblock_count_; }
  int system_status_count() const { return system_status_count_; }
  const QList<qulonglong>& session_updates() const { return session_updates_; }

 private:
  int crash_count_ = 0;
  int unblock_count_ = 0;
  int system_status_count_ = 0;
  QList<qulonglong> session_updates_;
};

// What the GUI's controller sends the manager.
class ManagerDriver : public QObject {
  Q_OBJECT

 Q_SIGNALS:
  void startService(bool by_wizard, int ui_port);
  void quit();
};

// An engine run by a DaemonManager as larkspan-ui runs it.
class ManagedEngine {
 public:
  static constexpr int kCeilingMs = 20000;  // guards against a hang only
  static constexpr char kUuid[] = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

  // `folder` belongs to this object. The base is folder + "/base", with its
  // data and log folders made; `app` is the app folder (the staged one
  // when empty). The device identity is the one stored in a home folder of
  // the test's own.
  explicit ManagedEngine(const std::string& folder, DaemonManager::Timeouts timeouts = {}, QString app = {})
      : base_(folder + "/base") {
    // What the GUI's start-up makes before the engine starts: the data
    // and log folders and the system database.
    QDir().mkpath(QString::fromStdString(base_ + "/data/db"));
    QDir().mkpath(QString::fromStdString(base_ + "/log"));
    (void)SystemDB::initialize(ustring(base_ + "/data/db/sys.sqlite"));
    const std::string home = folder + "/home";
    QDir().mkpath(QString::fromStdString(home));
    WriteFileBytes(home + "/.uuid", std::string("[\"") + kUuid + "\"]\n");
    ustring uuid;
    loadDeviceUuid(ustring(home), uuid);
    uuid_ = uuid.str();
    DeviceUUID::GetInstance().SetUUID(uuid);

    AppFolders folders;
    folders.base = QString::fromStdString(base_);
    folders.data = folders.base + "/data";
    folders.app = app.isEmpty() ? QDir::cleanPath(LARKSPAN_STAGE_DIR "/Larkspan.app") : app;
    // A start port of this process's own, away from other tests' listeners.
    handler_ = std::make_unique<MessageHandler>(20000 + static_cast<int>(getpid() % 20000), folders);
    manager_ = std::make_unique<DaemonManager>(nullptr, folders, timeouts);
    relay_ = std::make_unique<ManagerRelay>(manager_.get());
    QObject::connect(handler_.get(), &MessageHandler::sigSetDaemonPort_StartToDaemonManager, manager_.get(),
                     &DaemonManager::slotInitialize_StartFromMessageHandler);
    QObject::connect(&driver_, &ManagerDriver::startService, manager_.get(),
                     &DaemonManager::slotStartService_StartFromClientManager);
    QObject::connect(&driver_, &ManagerDriver::quit, manager_.get(), &DaemonManager::quitDaemon);
  }
  ~ManagedEngine() {
    (void)Quit();
    SystemDB::deinitialize();
  }
  ManagedEngine(const ManagedEngine&) = delete;
  ManagedEngine& operator=(const ManagedEngine&) = delete;

  // Starts the listener, the manager's thread and the engine; true once
  // the windows are unblocked, false when the crash signal came first or
  // nothing came within the ceiling.
  bool Start() {
    if (handler_->start() != 0) return false;
    manager_->startThread();
    Q_EMIT driver_.startService(false, handler_->port());
    (void)QTest::qWaitFor([this] { return relay_->unblock_count() > 0 || relay_->crash_count() > 0; }, kCeilingMs);
    return relay_->unblock_count() > 0;
  }

  // The start request again, as a second service start sends it.
  void StartAgain() { Q_EMIT driver_.startService(false, handler_->port()); }

  // quitDaemon, and the end of the manager's thread; true when it ended
  // within the ceiling. Once only.
  bool Quit() {
    if (quit_) return true;
    quit_ = true;
    Q_EMIT driver_.quit();
    const bool ended = manager_->thread()->wait(kCeilingMs);
    handler_->stop();
    return ended;
  }

  DaemonManager& manager() { return *manager_; }
  // The listener, for a test that wires its notifications as the GUI does.
  MessageHandler& handler() { return *handler_; }
  ManagerRelay& relay() { return *relay_; }
  const std::string& base() const { return base_; }
  const std::string& uuid() const { return uuid_; }
  // The engine's command port as handed to DaemonLink.
  int manager_port() const { return DaemonLink::daemonPort(); }
  // The id in the engine's pid file; 0 when there is none.
  pid_t EnginePid() const { return static_cast<pid_t>(std::atoll(ReadFileBytes(base_ + "/daemon.pid").c_str())); }
  std::string EngineLog() const { return EngineHarness::ReadUtf16File(base_ + "/log/daemon.log"); }
  std::string Diagnostics() const {
    return "crash signals: " + std::to_string(relay_->crash_count()) + "\nengine log:\n" + EngineLog();
  }

 private:
  const std::string base_;
  std::string uuid_;
  ManagerDriver driver_;
  std::unique_ptr<MessageHandler> handler_;
  std::unique_ptr<DaemonManager> manager_;
  std::unique_ptr<ManagerRelay> relay_;
  bool quit_ = false;
};

}  // namespace larkspan::testing
