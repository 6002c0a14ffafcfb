#include "libui/daemon-manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include "gui-data/system-db.h"
#include "lib/log.h"
#include "lib/platform/child-process.h"
#include "lib/platform/owner-only.h"
#include "lib/utility-lock.h"
#include "libui/bh-manager.h"
#include "libui/daemon-config.h"
#include "libui/daemon-status-monitor.h"
#include "libui/ipc.h"
#include "libui/worker-info-mgr.h"

namespace {

constexpr const char* kComponent = "daemon_mgr_debug";
constexpr int kMaxPort = 65535;

QByteArray Utf8(const QString& s) { return s.toUtf8(); }

// The engine process: it stops (SIGTERM, its own clean shutdown) when the
// manager's thread ends, also when the GUI is killed outright; an engine
// left behind would hold its pid file and refuse every later start.
class DaemonProcess : public QProcess {
 public:
  DaemonProcess() : parent_pid_(static_cast<int>(QCoreApplication::applicationPid())) {}

 protected:
  void setupChildProcess() override { platform::StopWhenParentEndsInChild(parent_pid_); }

 private:
  const int parent_pid_;
};

}  // namespace

DaemonManager::DaemonManager(QObject* owner, AppFolders folders, Timeouts timeouts)
    : owner_(owner),
      folders_(std::move(folders)),
      timeouts_(timeouts),
      status_monitor_(new DaemonStatusMonitor),
      announce_timer_(new QTimer(this)),
      handler_thread_(new HandlerThread) {
  qRegisterMetaType<PObject>();
  // The connection and task commands' slots and signals, reached queued.
  qRegisterMetaType<ConnectionEntry>("ConnectionEntry");
  qRegisterMetaType<SessionInfo>("SessionInfo");
  qRegisterMetaType<QVector<SessionInfo>>("QVector<SessionInfo>");
  qRegisterMetaType<std::list<uint64_t>>("std::list<uint64_t>");
  // The control center's folder listing (slotGetServerFolderList_...).
  qRegisterMetaType<ustring>("ustring");
  qRegisterMetaType<std::list<ustring>>("std::list<ustring>");
  // The monitor's signals come from its own thread: queued.
  connect(status_monitor_, &DaemonStatusMonitor::sigProcessDeamonStatusChange_StartToDaemonManager, this,
          &DaemonManager::slotProcessDaemonStatusChange_StartFromStatusMonitor);
  connect(status_monitor_, &DaemonStatusMonitor::sigCheckDaemonAlive_StartToDaemonManager, this,
          &DaemonManager::slotCheckDaemonAlive_StartFromStatusMonitor);
  announce_timer_->setSingleShot(true);
  connect(announce_timer_, &QTimer::timeout, this, &DaemonManager::onAnnounceTimeout);
  moveToThread(handler_thread_);
}

DaemonManager::DaemonManager(QObject* owner, AppFolders folders) : DaemonManager(owner, std::move(folders), Timeouts{}) {}

DaemonManager::~DaemonManager() {
  if (status_monitor_->isRunning()) {
    status_monitor_->stop();
    status_monitor_->wait();
  }
  delete status_monitor_;
  handler_thread_->quit();
  handler_thread_->wait();
  delete handler_thread_;
}

void DaemonManager::startThread() { handler_thread_->start(QThread::InheritPriority); }

void DaemonManager::waitThread() { handler_thread_->wait(); }

void DaemonManager::slotStartService_StartFromClientManager(bool by_wizard, int ui_port) {
  by_wizard_ = by_wizard;
  ui_port_ = ui_port;
  (void)startDaemon();
}

int DaemonManager::startDaemon() {
  const QString program = DaemonProgramPath(folders_);
  if (daemon_process_ != nullptr && daemon_process_->state() != QProcess::NotRunning) {
    // It announced itself once already (or is about to): a second start
    // would wait for an announcement that never comes.
    LK_LOG(Logger::L_INFO, kComponent, "daemon %s runs already\n", Utf8(program).constData());
    return 0;
  }
  const DaemonConfigPaths paths = DaemonConfigPathsFor(folders_);
  // The data folder itself is made by the GUI's start-up; this one, as it
  // is, the user's alone whatever the umask.
  platform::OwnershipProblem problem;
  if (platform::MakeOwnerOnlyFolder(QFile::encodeName(folders_.data + "/config").toStdString(), &problem) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "the engine's configuration folder is refused: %s\n",
           platform::OwnershipProblemText(problem).c_str());
  }
  // The engine gets the path as built; the file names it in real form.
  const QStringList arguments = {DaemonConfigFilePath(folders_), QString::number(ui_port_, 10)};

  Config config;
  FillDaemonConfig(paths, ui_port_, ReadPunchdPort(PunchdPortFilePath(folders_)), SupportsSnapshot(), &config);
  // An engine started on the last start's file would announce itself to a
  // port nobody listens on any more.
  if (WriteDaemonConfig(QString::fromStdString(paths.config_path.str()), config) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "fail to run daemon %s: no configuration\n", Utf8(program).constData());
    Q_EMIT sigDaemonCrash_StartToClientManager();
    return -1;
  }

  if (daemon_process_ == nullptr) {
    daemon_process_ = new DaemonProcess;
    // The engine writes its own log; what it prints on standard error
    // (start-up failures) goes where the GUI's goes, standard output nowhere.
    daemon_process_->setStandardOutputFile(QProcess::nullDevice());
    daemon_process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(daemon_process_, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &DaemonManager::onProcessEndedBeforeAnnounce);
  }
  // An argument vector: no shell reads the paths.
  daemon_process_->start(program, arguments, QIODevice::ReadWrite);
  (void)daemon_process_->waitForStarted(timeouts_.start_ms);
  if (daemon_process_->state() != QProcess::Running) {
    LK_LOG(Logger::L_ERR, kComponent, "fail to run daemon %s: %s\n", Utf8(program).constData(),
           Utf8(daemon_process_->errorString()).constData());
    Q_EMIT sigDaemonCrash_StartToClientManager();
    return -1;
  }
  announce_timer_->start(timeouts_.announce_ms);
  return 0;
}

void DaemonManager::onAnnounceTimeout() {
  LK_LOG(Logger::L_ERR, kComponent, "the daemon did not announce its port within %d ms\n", timeouts_.announce_ms);
  Q_EMIT sigDaemonCrash_StartToClientManager();
}

void DaemonManager::onProcessEndedBeforeAnnounce() {
  if (!announce_timer_->isActive()) return;  // announced, or being stopped
  announce_timer_->stop();
  LK_LOG(Logger::L_ERR, kComponent, "the daemon ended before it announced its port (exit %d)\n",
         daemon_process_ != nullptr ? daemon_process_->exitCode() : -1);
  Q_EMIT sigDaemonCrash_StartToClientManager();
}

int DaemonManager::applyDaemonPort() {
  if (daemon_port_ < 1 || daemon_port_ > kMaxPort) {
    LK_LOG(Logger::L_ERR, kComponent, "m_daemon_port %d\n", daemon_port_);
    return -1;
  }
  return DaemonLink::setDaemonPort(daemon_port_);
}

int DaemonManager::sendLink(const ustring& uuid) {
  PObject request;
  request["action"] = "link";
  request["device_uuid"] = uuid;
  PObject reply;
  return DaemonLink::sendCommand(request, reply);
}

void DaemonManager::slotInitialize_StartFromMessageHandler(int daemon_port) {
  if (daemon_port < 1 || daemon_port > kMaxPort) {
    // Waiting here for another port would block the thread that would
    // receive it; the announcement wait reports the engine instead.
    LK_LOG(Logger::L_ERR, kComponent, "m_daemon_port %d: not a port, ignored\n", daemon_port);
    return;
  }
  announce_timer_->stop();
  daemon_port_ = daemon_port;
  SystemDB::resetAllSessionReadOnly();
  BHManager::getInstance().clear();
  if (applyDaemonPort() != 0) return;

  if (sendLink(DeviceUUID::GetInstance().GetUUID()) < 0) {
    LK_LOG(Logger::L_ERR, kComponent, "link daemon failed\n");
    Q_EMIT sigDaemonCrash_StartToClientManager();
    return;
  }
  linkStoredConnections();
  updateSystemStatus();
  status_monitor_->startPolling(QThread::InheritPriority);
  QTimer::singleShot(kFirstPauseResumeDelayMs, this, &DaemonManager::slotPauseResume);
  Q_EMIT sigUnblockUI_StartToControlCenterAndTray();
}

void DaemonManager::stopStatusMonitor() {
  status_monitor_->stop();
  status_monitor_->wait();
}

void DaemonManager::stopDaemon() {
  if (daemon_process_ != nullptr && daemon_process_->state() != QProcess::NotRunning) {
    // Each command goes whatever became of the one before: an engine that
    // fails one still gets the rest, and "stop" last.
    PObject request;
    request["action"] = "pause";
    request["connection_id"] = uint64_t{0};
    PObject reply;
    int stop_rc = -1;
    for (const char* action : {"pause", "remove_session", "unlink_connection", "stop"}) {
      request["action"] = action;
      stop_rc = DaemonLink::sendCommand(request, reply);
    }
    // An engine that could not be reached (it never announced its port)
    // is asked by signal, which it takes as "stop", rather than waited
    // for and killed.
    if (stop_rc < 0) {
      LK_LOG(Logger::L_WARNING, kComponent, "daemon not reached, stop it by signal\n");
      daemon_process_->terminate();
    }
    LK_LOG(Logger::L_INFO, kComponent, "stop daemon process\n");
    (void)daemon_process_->waitForFinished(timeouts_.finish_ms);
    const bool killed = daemon_process_->state() != QProcess::NotRunning;
    if (killed) {
      LK_LOG(Logger::L_ERR, kComponent, "daemon still running, force kill%d\n", int(daemon_process_->error()));
      daemon_process_->kill();
      (void)daemon_process_->waitForFinished(timeouts_.finish_ms);
    }
    last_exit_code_ = daemon_process_->exitStatus() == QProcess::NormalExit && !killed ? daemon_process_->exitCode() : -1;
    LK_LOG(Logger::L_INFO, kComponent, "daemon exit code %d\n", last_exit_code_);
  }
  delete daemon_process_;
  daemon_process_ = nullptr;
}

void DaemonManager::quitDaemon() {
  LK_LOG(Logger::L_INFO, kComponent, "quit daemon\n");
  announce_timer_->stop();
  stopStatusMonitor();
  stopDaemon();
  LK_LOG(Logger::L_INFO, kComponent, "quit process done..\n");
  BHManager::getInstance().resetAllStatus();
  WorkerInfoManager::getInstance().clear();
  FileNotificationCaches::getErrorFileList().clear();
  BHManager::getInstance().clear();
  SystemStatusCache::getInstance().setStatus(0);
  daemon_port_ = 0;
  handler_thread_->quit();
}

void DaemonManager::slotCheckDaemonAlive_StartFromStatusMonitor() {
  // No process object: the engine was stopped on purpose (a poll of its
  // last second can still arrive after quitDaemon).
  if (daemon_process_ == nullptr || daemon_process_->state() == QProcess::Running) return;
  LK_LOG(Logger::L_ERR, kComponent, "the daemon process is gone\n");
  stopStatusMonitor();
  Q_EMIT sigDaemonCrash_StartToClientManager();
}
