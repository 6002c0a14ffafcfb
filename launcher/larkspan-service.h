// The per-user installer's common part: the folders, the two version files
// ("INFO", an INI file whose group [Version] the installer reads), and the
// file work of an upgrade: moving the per-user program folder aside,
// unpacking the package into a fresh one (launcher/extractor.h), and
// putting the old copy back when unpacking fails. `Service` is abstract:
// WinService (launcher/windows/windows-service.h) decides, closes the
// running programs and starts the GUI.
//
// Threads: the launcher's worker thread only; nothing is shared. Log
// component "service_debug".
#pragma once

#include <QString>

// The folders the launcher and the installer work in. Paths use "/" and
// are cleaned (QDir::cleanPath).
struct LauncherFolders {
  QString installation_root;  // the launcher's folder + "/..": INFO, package/, images/, log/
  QString base;               // the per-user base: local application data + "/LarkspanBackup"
  QString program_folder;     // the per-user program folder: base + "/Larkspan.app"
};

// The folders of a launcher in `launcher_folder` for a user whose local
// application-data folder is `local_app_data`.
LauncherFolders LauncherFoldersFrom(const QString& launcher_folder, const QString& local_app_data);
// The running launcher's (QCoreApplication::applicationDirPath and
// platform::LocalAppDataDir).
LauncherFolders LauncherFoldersOfThisProgram();

// The four texts of a version file's [Version] group; empty when absent.
struct VersionTexts {
  QString major;         // "major_version"
  QString minor;         // "minor_version"
  QString build;         // "build_version", the one compared
  QString icon_overlay;  // "icon_overlay_version"
};

// The build number a "build_version" text stands for: its leading decimal
// digits (0 when there are none, at most INT_MAX).
int BuildNumberOf(const QString& text);

class Service {
 public:
  // The mark of an unpacking in progress, in the per-user program folder.
  static constexpr const char* kUnpackingMark = ".larkspan-unpacking";

  virtual ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Ends this user's running programs of the per-user copy.
  virtual void closeRunningApps() = 0;
  virtual void setCloseTimeout(int timeout_ms);
  // Closes the programs (when a per-user copy exists) and replaces the
  // copy: 0, or -1 with the old copy in place where there was one.
  [[nodiscard]] virtual int upgrade() = 0;
  // Starts the per-user larkspan-ui: 0 or -1.
  [[nodiscard]] virtual int launch() = 0;
  virtual void readVersions() = 0;
  virtual bool needUpgrade() = 0;
  // Makes the per-user program folder (with its parents) and unpacks the
  // package into it: 0 or -1. The folder holds the mark kUnpackingMark
  // until every entry is written, so a copy whose unpacking was cut short
  // (the launcher killed, the machine off) is not taken for an
  // installation, whatever its version file says.
  [[nodiscard]] virtual int extractPackage();
  // The per-user version file; a missing file leaves the texts empty.
  virtual void readSourceVersion();
  // The installed version file.
  virtual void readTargetVersion();
  // Moves the per-user program folder to the first free backup name
  // ("_tmp", "_tmp1" ... "_tmp9"), unpacks, and on failure removes the new
  // folder and moves the backup back; on success removes the backups from
  // "_tmp" up to the one used. 0 or -1.
  [[nodiscard]] virtual int backupExtractRollback();

  const VersionTexts& perUserVersion() const { return per_user_; }
  const VersionTexts& installedVersion() const { return installed_; }
  const LauncherFolders& folders() const { return folders_; }

  // The installed version file, the package archive, the per-user version
  // file and the per-user GUI program.
  QString installedVersionFile() const;
  QString packageArchive() const;
  QString perUserVersionFile() const;
  QString perUserGuiProgram() const;

 protected:
  explicit Service(LauncherFolders folders);

  const LauncherFolders folders_;
  int close_timeout_ms_ = 0;
  VersionTexts installed_;  // of the installation ("target")
  VersionTexts per_user_;   // of the per-user copy ("source")
};

// Removes the aged program folder base + "/app" with all it holds (links
// removed as links); a missing folder is no error.
void RemoveAgedAppFolder(const QString& base);
