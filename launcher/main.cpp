// launcher: run at log-on through the autostart entry. Brings the per-user
// copy of the programs up to the installed release (launcher/launcher.h),
// then starts larkspan-ui with its own arguments and ends. One launcher
// per user; a second one ends with 0 at once and sends nothing.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTranslator>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include "launcher/extractor.h"
#include "launcher/launcher.h"
#include "launcher/larkspan-service.h"
#include "lib/log.h"
#include "lib/platform/known-folders.h"
#include "lib/platform/owner-only.h"
#include "libui/app-folders.h"
#include "libcommon/qt-single-application.h"
#include "libcommon/quil-locale.h"
#include "libui/ui-string-table.h"

namespace {

constexpr const char* kLog = "launcher_debug";
constexpr const char* kInstanceKey = "launcher";
constexpr int kLogFilesKept = 50;

// Rows of the text table.
constexpr int kAppNameRow = 100;     // app_name
constexpr int kErrInvalidRow = 188;  // err_invalid, with the error code

ustring U(const QString& s) { return ustring(s.toUtf8().toStdString()); }
std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");

  // The folder "plugins" beside the program, in front of Qt's own paths
  // (Debian's Qt keeps its platform plug-ins elsewhere), before the
  // application object loads its platform.
  // The program's own file rather than its first argument, which a start
  // through the PATH leaves without a folder.
  const QString program = QDir::cleanPath(QString::fromStdString(platform::ModulePath()));
  const QString plugins = QDir::cleanPath(program + "/../../bin/plugins");
  QCoreApplication::addLibraryPath(plugins);
  std::printf("lib path = '%s'\n", plugins.toLocal8Bit().constData());
  std::fflush(stdout);

  // Taken before the application object, which removes the options it
  // knows itself ("-style", ...): larkspan-ui gets them all, unchanged.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

  // The instance is per user: its lock lies in the per-user base, which
  // is made below.
  const QString base = LauncherFoldersFrom(QString(), QString::fromStdString(platform::LocalAppDataDir())).base;
  QtSingleApplication app(argc, argv, kInstanceKey, base);
  const LauncherFolders folders = LauncherFoldersOfThisProgram();

  // The base holds the programs this launcher unpacks and starts, and the
  // GUI's data: the user's alone whatever the umask, on a way no one else
  // can change, with nothing of another user's in it (what she could have
  // put there while an older release left it open would run as the user).
  platform::OwnershipProblem problem;
  int base_rc = platform::MakeOwnerOnlyFolder(Local(folders.base), &problem);
  if (base_rc == 0) base_rc = platform::CheckNothingForeignBelow(Local(folders.base), kBaseCheckedLevels, &problem);
  const bool base_trusted = base_rc == 0;
  if (base_trusted && platform::MakeOwnerOnlyFolder(Local(folders.base + "/log")) == 0) {
    (void)Logger::Initialize(Logger::FILE_LOGGER, U(folders.base + "/log/launcher.log"),
                             U(folders.installation_root + "/log/launcher.debug"), kLogFilesKept);
  }
  if (!base_trusted) {
    const std::string text = platform::OwnershipProblemText(problem);
    std::fprintf(stderr, "launcher: refused the per-user folders: %s\n", text.c_str());
    UiStringTable::init();
    QMessageBox box(QMessageBox::Warning, UiStringTable::get(kAppNameRow),
                    UiStringTable::get(kErrInvalidRow).arg(base_rc), QMessageBox::Ok);
    (void)box.exec();
    return -1;
  }

  if (app.isRunning()) {
    LK_LOG(Logger::L_DEBUG, kLog, "app has already launched, return\n");
    return 0;
  }

  const std::unique_ptr<QTranslator> translator = installUITranslation(QuilLocale::getDefaultLanguage());
  UiStringTable::init();

  (void)Notify_Adapter::instance();
  int result = 0;
  {
    Launcher launcher(folders, arguments);
    launcher.startWorker();
    Q_EMIT launcher.sigStart();
    result = QApplication::exec();
  }
  return result;
}
