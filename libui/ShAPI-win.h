// The shell helpers of larkspan-ui: the computer name, the entry that
// starts the launcher at logon, the folder programs are installed under,
// the native form of a path, the hidden start of the cleaner, the Close
// button of a window, and the device identity file. Free functions without
// state over the platform layer (lib/platform: autostart.h,
// known-folders.h, system-info.h); log lines go to "ui_mgr_debug".
//
// The desktop session reads the logon entry; the engine and the servers
// get the identity that loadDeviceUuid keeps in the home folder.
//
// Threads: toNativePath and refreshExplorerWindows may run on any thread
// (the engine manager's); the others run on the Qt main thread, and
// loadDeviceUuid once at start, before other threads use DeviceUUID.
#pragma once

#include <QObject>
#include <QString>

#include "lib/ustring/ustring.h"
#include "libui/app-folders.h"

class QTimer;
class QWidget;

// The name of the logon entry ("<name>.desktop" in the autostart folder).
inline constexpr const char kStartupEntryName[] = "Quillmar Larkspan Backup";

// The most characters a computer name holds.
inline constexpr int kComputerNameMaxChars = 15;
// The computer's name in `name`: the host name, its first
// kComputerNameMaxChars characters when longer (empty when the host has
// none); true, or false with `name` untouched when it cannot be read.
bool getComputerName(QString& name);

// None of the three has anything to do here: file managers watch the
// folders they show. Each logs at DEBUG and returns.
void refreshExplorerWindows();
void refreshShellPath(const QString& path);
void shellFolderHook(const QString& folder);

// False: this is not that system's release.
bool isWindows10Release();

// The folder programs are installed under (platform::ProgramFilesDir()).
QString getProgramFilesPath();
// The installed launcher: getProgramFilesPath() + "/Quillmar/LarkspanBackup"
// (cleaned) + "/bin/launcher".
QString installedLauncherPath();

// Writes the logon entry: it starts the installed launcher when that
// exists, else the running GUI program. A failure is logged.
void createStartupShortcut();
// Removes the logon entry; none there is no failure. Nothing reported.
void removeStartupShortcut();

// Replaces `path` by its absolute, canonical form (FSGetRealPath: a link
// in the last place is kept); a path that cannot be resolved is left as it
// is. Separators stay "/".
void toNativePath(ustring& path);

// While `enabled` is false, a Close from the window system (the title
// bar's button, the window manager's shortcut) on `widget`'s top-level
// window is ignored; the program's own close() still closes it. A null
// widget is left alone.
void setCloseMenuEnabled(QWidget* widget, bool enabled);

// Starts larkspan-cleaner from `folders.app` + "/bin" detached, in
// `folders.base`, with its log folder (base + "/log"), ".", its level file
// and the home folder as its eight arguments. -1 (logged) when the program
// is missing; 0 otherwise, also when it could not be started (logged).
int launchCleaner(const AppFolders& folders);
int launchCleaner();  // the running program's folders

// Puts the device identity in `uuid`: the one in home + "/.uuid" (a JSON
// array of strings, first element, under the lock file home + "/uuid-lock")
// when it is well formed, else a new one, which is stored when it can be.
// `uuid` always ends well formed.
void loadDeviceUuid(const ustring& home, ustring& uuid);

// The object the engine manager's wipe signal reaches. Its slots do
// nothing: the GUI does not start the cleaner itself.
class CleanerChecker : public QObject {
  Q_OBJECT

 public:
  explicit CleanerChecker(QObject* parent = nullptr);

 public Q_SLOTS:
  void slotLaunchCleaner_StartFromTimer();
  void slotLaunchCleaner_StartFromClientManager();

 private:
  QTimer* timer_;  // child of this object; never started
};
