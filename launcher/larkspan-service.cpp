#include "launcher/larkspan-service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <climits>
#include <string>

#include "launcher/extractor.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/platform/known-folders.h"
#include "lib/platform/owner-only.h"

namespace {

constexpr const char* kLog = "service_debug";
// "_tmp", then "_tmp1" to "_tmp9".
constexpr int kBackupNames = 10;

std::string Local(const QString& path) { return path.toUtf8().toStdString(); }

bool Exists(const QString& path) {
  platform::NodeInfo info;
  return platform::StatNoFollow(Local(path), &info) == 0;
}

QString BackupName(const QString& folder, int index) {
  return index == 0 ? folder + "_tmp" : folder + "_tmp" + QString::number(index);
}

// Removes a tree without following links, logging each step that failed.
int RemoveFolder(const QString& path) {
  return platform::RemoveTree(Local(path), [](const std::string& where, bool, int err) {
    if (err != -ENOENT) {
      LK_LOG(Logger::L_ERR, kLog, "cannot remove '%s': %s\n", where.c_str(), platform::ErrorText(err).c_str());
    }
  });
}

// Reads the four keys of [Version] from `file` into `*texts`; a key that is
// absent leaves its text as it was.
void ReadVersionFile(const QString& file, VersionTexts* texts) {
  QSettings ini(file, QSettings::IniFormat);
  ini.beginGroup("Version");
  const struct {
    const char* key;
    QString* text;
  } keys[] = {{"major_version", &texts->major},
              {"minor_version", &texts->minor},
              {"build_version", &texts->build},
              {"icon_overlay_version", &texts->icon_overlay}};
  for (const auto& k : keys) {
    if (ini.contains(k.key)) *k.text = ini.value(k.key).toString();
  }
  ini.endGroup();
}

}  // namespace

LauncherFolders LauncherFoldersFrom(const QString& launcher_folder, const QString& local_app_data) {
  LauncherFolders f;
  f.installation_root = QDir::cleanPath(launcher_folder + "/..");
  f.base = QDir::cleanPath(local_app_data + "/LarkspanBackup");
  f.program_folder = f.base + "/Larkspan.app";
  return f;
}

LauncherFolders LauncherFoldersOfThisProgram() {
  return LauncherFoldersFrom(QCoreApplication::applicationDirPath(),
                             QString::fromStdString(platform::LocalAppDataDir()));
}

int BuildNumberOf(const QString& text) {
  long long value = 0;
  for (const QChar c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c.unicode() - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

Service::Service(LauncherFolders folders) : folders_(std::move(folders)) {}

Service::~Service() = default;

void Service::setCloseTimeout(int timeout_ms) { close_timeout_ms_ = timeout_ms; }

QString Service::installedVersionFile() const { return folders_.installation_root + "/INFO"; }
QString Service::packageArchive() const { return folders_.installation_root + "/package/larkspan.qpk"; }
QString Service::perUserVersionFile() const { return folders_.program_folder + "/INFO"; }
QString Service::perUserGuiProgram() const { return folders_.program_folder + "/bin/larkspan-ui"; }

void Service::readSourceVersion() {
  if (!QFileInfo::exists(perUserVersionFile())) {
    LK_LOG(Logger::L_INFO, kLog, "source does not exist\n");
    return;
  }
  ReadVersionFile(perUserVersionFile(), &per_user_);
  LK_LOG(Logger::L_INFO, kLog, "source_version = (%s, %s, %s, %s)\n", qUtf8Printable(per_user_.major),
         qUtf8Printable(per_user_.minor), qUtf8Printable(per_user_.build), qUtf8Printable(per_user_.icon_overlay));
}

void Service::readTargetVersion() {
  ReadVersionFile(installedVersionFile(), &installed_);
  LK_LOG(Logger::L_INFO, kLog, "target_version = (%s, %s, %s, %s)\n", qUtf8Printable(installed_.major),
         qUtf8Printable(installed_.minor), qUtf8Printable(installed_.build),
         qUtf8Printable(installed_.icon_overlay));
}

int Service::extractPackage() {
  // It will hold the programs that run as the user: hers alone.
  platform::OwnershipProblem problem;
  if (platform::MakeOwnerOnlyFolder(Local(folders_.program_folder), &problem) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to create folder: '%s' (%s)\n", qUtf8Printable(folders_.program_folder),
           platform::OwnershipProblemText(problem).c_str());
    return -1;
  }
  LK_LOG(Logger::L_INFO, kLog, "extract package: '%s' -> '%s'\n", qUtf8Printable(packageArchive()),
         qUtf8Printable(folders_.program_folder));
  const QString mark = folders_.program_folder + "/" + kUnpackingMark;
  platform::FileHandle mark_file;
  const int rc = mark_file.CreateExclusive(Local(mark), 0600);
  if (rc != 0 && rc != -EEXIST) {
    LK_LOG(Logger::L_ERR, kLog, "cannot mark '%s' as unpacking: %s\n", qUtf8Printable(folders_.program_folder),
           platform::ErrorText(rc).c_str());
    return -1;
  }
  (void)mark_file.Close();
  const Extractor extractor{folders_.program_folder, packageArchive()};
  if (extractor.Extract() != 0) return -1;
  const int removed = platform::Unlink(Local(mark));
  if (removed != 0) {
    LK_LOG(Logger::L_ERR, kLog, "cannot remove '%s': %s\n", qUtf8Printable(mark), platform::ErrorText(removed).c_str());
    return -1;
  }
  return 0;
}

int Service::backupExtractRollback() {
  const QString folder = folders_.program_folder;
  QString backup;
  int used = 0;
  if (Exists(folder)) {
    for (int index = 0; index < kBackupNames; ++index) {
      const QString name = BackupName(folder, index);
      // Never onto what has the name: an old backup, even an empty folder
      // (which a plain rename would replace), stays as it is.
      const int rc = platform::RenameNoReplace(Local(folder), Local(name));
      if (rc == 0) {
        LK_LOG(Logger::L_INFO, kLog, "backed up '%s' -> '%s'\n", qUtf8Printable(folder), qUtf8Printable(name));
        backup = name;
        used = index;
        break;
      }
      LK_LOG(Logger::L_ERR, kLog, "failed to backup app from '%s' -> '%s'\n", qUtf8Printable(folder),
             qUtf8Printable(name));
      if (index == kBackupNames - 1) {
        LK_LOG(Logger::L_ERR, kLog, "failed to backup app from '%s' -> '%s' at max retries, exiting\n",
               qUtf8Printable(folder), qUtf8Printable(name));
        return -1;
      }
    }
  }

  if (extractPackage() != 0) {
    if (backup.isEmpty()) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to extract package, and no old installation to rollback\n");
      return -1;
    }
    LK_LOG(Logger::L_ERR, kLog, "Failed to extract package, rollback to old installation\n");
    (void)RemoveFolder(folder);
    const int rc = platform::RenameNoReplace(Local(backup), Local(folder));
    if (rc != 0) {
      LK_LOG(Logger::L_ERR, kLog, "cannot move '%s' back to '%s': %s\n", qUtf8Printable(backup),
             qUtf8Printable(folder), platform::ErrorText(rc).c_str());
    }
    return -1;
  }

  LK_LOG(Logger::L_INFO, kLog, "user installation is ready, removing backup app\n");
  for (int index = 0; index <= used; ++index) {
    const QString name = BackupName(folder, index);
    if (Exists(name)) (void)RemoveFolder(name);
  }
  return 0;
}

void RemoveAgedAppFolder(const QString& base) {
  const QString aged = base + "/app";
  LK_LOG(Logger::L_INFO, kLog, "removing aged app folder %s\n", qUtf8Printable(aged));
  if (Exists(aged)) (void)RemoveFolder(aged);
}
