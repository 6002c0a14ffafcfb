/*
 * Starts the engine through its manager, prints what the manager reports and sees the shutdown
 * through. RunLink prepares the base, starts the notification listener and then the manager's
 * thread; the listener hands the daemon's port to the manager, and the manager's signals come back
 * to EventPrinter on the main thread. Stopping goes the other way: AskToStop posts quitDaemon, the
 * manager's thread ends, and that ends the main event loop so that RunLink can clean up. A crash
 * takes the same way out and differs only in the exit code.
 */
#include "tools/ui-link/ui-link.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QThread>

#include <json/value.h>

#include <memory>
#include <string>

#include "gui-data/system-db.h"
#include "lib/platform/known-folders.h"
#include "lib/platform/owner-only.h"
#include "lib/utility-lock.h"
#include "libui/ShAPI-win.h"
#include "libui/bh-manager.h"
#include "libui/certificate-loader.h"
#include "libui/daemon-manager.h"
#include "libui/ipc.h"
#include "libui/message-handler.h"
#include "libui/ui-pause-cache.h"
#include "libui/worker-info-mgr.h"
#include "tools/engine-ctl/pobject-json.h"

namespace ui_link {
namespace {

// The GUI's listener searches for a free port from here upward.
constexpr int kFirstUiPort = 1024;

// Main thread only: the manager of the running link, and whether it was
// asked to quit already.
DaemonManager* g_manager = nullptr;
bool g_quit_sent = false;

const char* SessionStatusText(int code) {
  switch (code) {
    case BHManager::kSessionUpToDate: return "uptodate";
    case BHManager::kSessionSyncing: return "syncing";
    case BHManager::kSessionPaused: return "pause";
    case BHManager::kSessionNone: return "none";
    default: return "unknown";
  }
}


// Prints the manager's reports, one JSON line each.
class EventPrinter : public QObject {
 public:
  EventPrinter(DaemonManager* manager, std::FILE* out) : out_(out) {
    // The manager emits on its own thread: these run queued, here.
    connect(manager, &DaemonManager::sigUnblockUI_StartToControlCenterAndTray, this, [this] {
      Json::Value event;
      event["event"] = "linked";
      event["daemon_port"] = DaemonLink::daemonPort();
      Print(event);
    });
    connect(manager, &DaemonManager::sigUpdateSystemStatus_StartToTrayUpdator, this, [this] {
      // The signal carries no values, so the cache is read when the slot runs. Several queued
      // signals can therefore find the same pair, and a repeat is dropped. printed_status_ lets
      // the first report through even when it is 0 and 0, the values the last_ fields start with.
      const int status = SystemStatusCache::getInstance().getStatus();
      const int unfinished = SystemStatusCache::getInstance().getUnfinished();
      if (printed_status_ && status == last_status_ && unfinished == last_unfinished_) return;
      printed_status_ = true;
      last_status_ = status;
      last_unfinished_ = unfinished;
      Json::Value event;
      event["event"] = "system_status";
      event["status"] = status;
      event["unfinished_files"] = unfinished;
      Print(event);
    });
    connect(manager, &DaemonManager::sigUpdateSessionStatus_StartToControlCenter, this, [this](qulonglong id) {
      // Stays kSessionUnknown if the lookup sets nothing, and is then printed as "unknown".
      int code = BHManager::kSessionUnknown;
      BHManager::getInstance().getSessionStatus(id, &code);
      Json::Value event;
      event["event"] = "session_status";
      event["session_id"] = Json::UInt64(id);
      event["status"] = SessionStatusText(code);
      event["code"] = code;
      Print(event);
    });
    connect(manager, &DaemonManager::sigDaemonCrash_StartToClientManager, this, [this] {
      // Only recorded here: the event loop goes on until the manager has shut down, and RunLink
      // turns the flag into kExitCrash afterwards.
      crashed_ = true;
      Json::Value event;
      event["event"] = "crash";
      Print(event);
      AskToStop();
    });
  }

  void Print(const Json::Value& event) {
    std::fprintf(out_, "%s\n", JsonLine(event).c_str());
    // Output into a pipe is normally held back in blocks; the flush lets a reader that waits for a
    // line see it at once.
    std::fflush(out_);
  }
  bool crashed() const { return crashed_; }

 private:
  std::FILE* const out_;
  bool crashed_ = false;
  bool printed_status_ = false;
  int last_status_ = 0;
  int last_unfinished_ = 0;
};

}  // namespace

int ParseRunArguments(const QStringList& arguments, AppFolders* out, QString* error) {
  QString base;
  QString app;
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& option = arguments[i];
    // An option without a value falls through to the same error as an unknown one. Relative paths
    // start from the current folder: from /srv, `--base t/../b` gives the base "/srv/b", the data
    // folder "/srv/b/data" and, without --app, the app folder "/srv/b/Larkspan.app". `*out` is
    // written only on success.
    if ((option == "--base" || option == "--app") && i + 1 < arguments.size()) {
      (option == "--base" ? base : app) = QDir::cleanPath(QDir::current().absoluteFilePath(arguments[++i]));
      continue;
    }
    *error = "unknown or incomplete option: " + option;
    return -1;
  }
  if (base.isEmpty()) {
    const std::string app_data = platform::LocalAppDataDir();
    if (app_data.empty()) {
      *error = "no per-user data folder; give --base";
      return -1;
    }
    base = QDir::cleanPath(QString::fromStdString(app_data) + "/LarkspanBackup");
  }
  out->base = base;
  out->data = base + "/data";
  out->app = app.isEmpty() ? base + "/Larkspan.app" : app;
  return 0;
}

int PrepareBase(const AppFolders& folders) {
  // As larkspan-ui keeps them: every folder the user's alone whatever the
  // umask, on a way no one else can change, and nothing below the base
  // another user's.
  platform::OwnershipProblem problem;
  int rc = 0;
  // Parents come before the folders inside them. After a failure the rc tests skip the rest, so
  // `problem` still describes the folder that failed.
  for (const QString& folder : {folders.base, folders.data, folders.data + "/db", folders.base + "/log"}) {
    if (rc == 0) rc = platform::MakeOwnerOnlyFolder(QFile::encodeName(folder).toStdString(), &problem);
  }
  if (rc == 0) rc = platform::CheckNothingForeignBelow(QFile::encodeName(folders.base).toStdString(), kBaseCheckedLevels,
                                                         &problem);
  if (rc != 0) {
    std::fprintf(stderr, "ui-link: refused the folders of %s: %s\n", folders.base.toUtf8().constData(),
                 platform::OwnershipProblemText(problem).c_str());
    return -1;
  }
  // Opened only after the folders have passed. Once this succeeds the database is open, and
  // RunLink closes it on each way out.
  if (SystemDB::initialize(ustring(QString(folders.data + "/db/sys.sqlite").toUtf8().toStdString())) != 0) {
    std::fprintf(stderr, "ui-link: cannot open the system database\n");
    return -1;
  }
  // AddServer and AddTask hand this file to Channel, so it is written before they connect.
  exportCaCertificates(folders.data + "/certs.pem");
  ustring uuid;
  loadDeviceUuid(ustring(QDir::homePath().toUtf8().toStdString()), uuid);
  DeviceUUID::GetInstance().SetUUID(uuid);
  // The shared stores exist before any other thread uses them.
  (void)BHManager::getInstance();
  (void)UIPauseCache::getInstance();
  (void)WorkerInfoManager::getInstance();
  (void)SystemStatusCache::getInstance();
  return 0;
}

// Does nothing before RunLink has set the manager or after it has cleared it. A second signal, or
// one that follows a crash, finds g_quit_sent true and is not passed on. The call is queued, so
// this returns before the engine has stopped.
void AskToStop() {
  if (g_manager == nullptr || g_quit_sent) return;
  g_quit_sent = true;
  QMetaObject::invokeMethod(g_manager, &DaemonManager::quitDaemon, Qt::QueuedConnection);
}

int RunLink(const AppFolders& folders, std::FILE* out, const std::atomic<bool>& stop_asked) {
  if (PrepareBase(folders) != 0) return kExitSetup;
  MessageHandler handler(kFirstUiPort, folders);
  if (handler.start() != 0) {
    std::fprintf(stderr, "ui-link: the notification listener cannot start\n");
    SystemDB::deinitialize();
    return kExitSetup;
  }
  auto manager = std::make_unique<DaemonManager>(nullptr, folders);
  EventPrinter printer(manager.get(), out);
  QObject::connect(&handler, &MessageHandler::sigSetDaemonPort_StartToDaemonManager, manager.get(),
                   &DaemonManager::slotInitialize_StartFromMessageHandler);
  // This is what ends exec() below. It is connected before startThread, so that even a thread that
  // finishes at once is noticed.
  QObject::connect(manager->thread(), &QThread::finished, QCoreApplication::instance(), &QCoreApplication::quit);
  g_manager = manager.get();
  manager->startThread();
  // Read here and captured by value, because the lambda runs later, on the manager's thread.
  const int ui_port = handler.port();
  DaemonManager* m = manager.get();
  QMetaObject::invokeMethod(m, [m, ui_port] { m->slotStartService_StartFromClientManager(false, ui_port); },
                            Qt::QueuedConnection);
  // A signal that came before the manager existed.
  if (stop_asked.load()) AskToStop();
  // A quit request posted above waits behind the start request, since queued calls from one thread
  // to one object keep their order.
  QCoreApplication::exec();

  // The thread has to be over before its last exit code is read and the manager destroyed.
  manager->waitThread();
  handler.stop();
  Json::Value stopped;
  stopped["event"] = "stopped";
  stopped["exit_code"] = manager->lastDaemonExitCode();
  printer.Print(stopped);
  // Cleared before the manager is destroyed, so that a later AskToStop finds null and not a
  // deleted object.
  g_manager = nullptr;
  const bool crashed = printer.crashed();
  manager.reset();
  SystemDB::deinitialize();
  return crashed ? kExitCrash : 0;
}

}  // namespace ui_link
