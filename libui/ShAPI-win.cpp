#include "libui/ShAPI-win.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/platform/autostart.h"
#include "lib/platform/error.h"
#include "lib/platform/fs.h"
#include "lib/platform/known-folders.h"
#include "lib/platform/system-info.h"
#include "lib/utility-lock.h"

namespace {

constexpr const char* kComponent = "ui_mgr_debug";
// Draws of a new identity when the kernel's random source fails, 100 ms
// apart; a source that fails this long is an impossible state here.
constexpr int kMaxIdentityDraws = 50;
constexpr int kIdentityRedrawMs = 100;

QByteArray Utf8(const QString& s) { return s.toUtf8(); }

// Ignores the window system's Close on the window it filters; the program's
// own close() (not spontaneous) goes through.
class CloseRefusal : public QObject {
 public:
  static constexpr const char* kName = "larkspan_close_refusal";
  explicit CloseRefusal(QObject* parent) : QObject(parent) { setObjectName(kName); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close && event->spontaneous()) {
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

bool getComputerName(QString& name) {
  std::string host;
  if (platform::HostName(&host) != 0) return false;
  // A computer name holds at most 15 characters; a longer host name is
  // cut there, as its short form is.
  name = QString::fromStdString(host).left(kComputerNameMaxChars);
  return true;
}

void refreshExplorerWindows() {
  LK_LOG(Logger::L_DEBUG, kComponent, "refresh explorer windows: file managers watch their folders\n");
}

void refreshShellPath(const QString& path) {
  LK_LOG(Logger::L_DEBUG, kComponent, "refresh path %s.\n", Utf8(path).constData());
}

void shellFolderHook(const QString& folder) {
  LK_LOG(Logger::L_DEBUG, kComponent, "shell folder hook for %s\n", Utf8(folder).constData());
}

bool isWindows10Release() { return false; }

QString getProgramFilesPath() { return QString::fromStdString(platform::ProgramFilesDir()); }

QString installedLauncherPath() {
  const QString install = QDir::cleanPath(getProgramFilesPath() + "/Quillmar/LarkspanBackup");
  return install + "/" + "bin/launcher";
}

namespace {

// The scalable application icon of the installation whose bin folder holds
// `program`, or "" when it has none.
QString applicationIconBeside(const QString& program) {
  const QString icon = QDir::cleanPath(QFileInfo(program).absolutePath() +
                                       "/../share/icons/hicolor/scalable/apps/larkspan-backup.svg");
  return QFileInfo(icon).isFile() ? icon : QString();
}

}  // namespace

void createStartupShortcut() {
  const QString launcher = installedLauncherPath();
  const QString target = QFile::exists(launcher) ? launcher : QCoreApplication::applicationFilePath();
  // The program's own icon, where its installation has one; else the
  // running program's.
  QString icon = applicationIconBeside(target);
  if (icon.isEmpty()) icon = applicationIconBeside(QCoreApplication::applicationFilePath());
  const int rc =
      platform::WriteAutostartEntry(kStartupEntryName, Utf8(target).toStdString(), Utf8(icon).toStdString());
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "cannot write the startup entry for '%s': %s\n", Utf8(target).constData(),
           platform::ErrorText(rc).c_str());
    return;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "startup entry starts '%s'\n", Utf8(target).constData());
}

void removeStartupShortcut() { (void)platform::RemoveAutostartEntry(kStartupEntryName); }

void toNativePath(ustring& path) {
  ustring real = path;
  if (FSGetRealPath(&real) == 0) path = real;
}

void setCloseMenuEnabled(QWidget* widget, bool enabled) {
  if (widget == nullptr) return;
  QWidget* window = widget->window();
  CloseRefusal* refusal = window->findChild<CloseRefusal*>(CloseRefusal::kName, Qt::FindDirectChildrenOnly);
  if (enabled) {
    delete refusal;  // removes itself as the window's filter
    return;
  }
  if (refusal != nullptr) return;
  window->installEventFilter(new CloseRefusal(window));
}

int launchCleaner(const AppFolders& folders) {
  const QString program = folders.app + "/bin" + "/larkspan-cleaner";
  const QStringList arguments = {"--log_folder", folders.base + "/" + "log",
                                 "--info_folder", ".",
                                 "--log_level", "Larkspan.app/log_template/syncfolder_c.debug",
                                 "--home_path", QDir::homePath()};
  if (!IsFileExist(ustring(Utf8(program).toStdString()), true)) {
    LK_LOG(Logger::L_ERR, kComponent, "Cleaner does not exist. '%s'\n", Utf8(program).constData());
    return -1;
  }
  LK_LOG(Logger::L_INFO, kComponent, "starting cleaner at '%s'\n", Utf8(program).constData());
  // An argument vector: the home path reaches the cleaner as it is, blanks
  // and quotes included.
  if (!QProcess::startDetached(program, arguments, folders.base)) {
    LK_LOG(Logger::L_ERR, kComponent, "cannot start the cleaner '%s'\n", Utf8(program).constData());
  }
  return 0;
}

int launchCleaner() { return launchCleaner(AppFoldersOfThisProgram()); }

void loadDeviceUuid(const ustring& home, ustring& uuid) {
  ustring native_home = home;
  toNativePath(native_home);
  const ustring identity_path = native_home + "/.uuid";
  const ustring lock_path = home + "/uuid-lock";
  std::vector<ustring> list;
  if (ReadStringListFromFile(lock_path, identity_path, &list, false) == 0 && !list.empty()) {
    if (DeviceUUID::IsWellFormed(list.front())) {
      uuid = list.front();
      LK_LOG(Logger::L_DEBUG, kComponent, "client device uuid = '%s'\n", uuid.c_str_utf8());
      return;
    }
    LK_LOG(Logger::L_DEBUG, kComponent, "deviceUUID format wrong, regenerate a new one\n");
  }
  LK_LOG(Logger::L_ERR, kComponent, "path %s uuid format error. create new one\n", identity_path.c_str_utf8());
  // The write keeps what the file holds in front of the new list: the
  // malformed file goes first, so the new one holds one element. A folder
  // in its place is the user's and is never removed (with all it holds);
  // the write then fails and the identity serves this run only.
  platform::NodeInfo node;
  const bool is_folder = platform::StatNoFollow(identity_path.c_str_utf8(), &node) == 0 &&
                         node.kind == platform::NodeKind::kDirectory;
  if (!is_folder) (void)FSRemove(identity_path, false);
  ustring fresh;
  for (int draw = 1; fresh.empty(); ++draw) {
    fresh = DeviceUUID::Generate();
    if (!fresh.empty()) break;
    LK_LOG(Logger::L_ERR, kComponent, "the system's random source failed; drawing the device uuid again\n");
    if (draw == kMaxIdentityDraws) {
      LK_LOG(Logger::L_EMERG, kComponent, "no device uuid: the system's random source keeps failing\n");
      abort();
    }
    platform::SleepMs(kIdentityRedrawMs);
  }
  uuid = fresh;
  std::vector<ustring> fresh_list = {fresh};
  if (WriteStringListToFile(lock_path, identity_path, &fresh_list) < 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Can't save the uuid. UUID Return but temp\n");
    return;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "client device uuid = '%s'\n", uuid.c_str_utf8());
}

CleanerChecker::CleanerChecker(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {}

void CleanerChecker::slotLaunchCleaner_StartFromTimer() {}

void CleanerChecker::slotLaunchCleaner_StartFromClientManager() {}
