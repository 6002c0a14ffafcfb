#include "libui/home-folder-filter.h"

#include <QDir>
#include <QStandardPaths>

#include "lib/file/file-op.h"
#include "lib/log.h"

namespace {

constexpr const char* kLog = "daemon_mgr_debug";

ustring Utf8(const QString& text) { return ustring(text.toUtf8().toStdString()); }

}  // namespace

HomeFolderFilter::HomeFolderFilter(const QString& root, BlackList2* list)
    : root_(root), list_(list), filter_(list->GetFilter()), common_(&filter_->Common) {
  for (QStandardPaths::StandardLocation location :
       {QStandardPaths::DocumentsLocation, QStandardPaths::MusicLocation, QStandardPaths::MoviesLocation,
        QStandardPaths::PicturesLocation}) {
    standardFolders_ << QStandardPaths::standardLocations(location);
  }
}

HomeFolderFilter::~HomeFolderFilter() { list_->ReturnFilter(); }

void HomeFolderFilter::addHiddenNameRule() {
  if (BlackList2::InsertFilter(common_, BlackList2::FILTER_KEY_PREFIX, ustring(".")) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to add the hidden-name rule\n");
  }
}

void HomeFolderFilter::addBackupFolderRule() {
  if (BlackList2::InsertFilter(common_, BlackList2::FILTER_KEY_PATH, ustring("/Backup")) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to add the backup-folder rule\n");
  }
}

bool HomeFolderFilter::isExcluded(const QFileInfo& entry) const {
  if (!entry.isReadable() || !entry.isWritable()) return true;
  if (isFileLocked(Utf8(QDir::toNativeSeparators(entry.absoluteFilePath())), FS_ACCESS_READ | FS_ACCESS_WRITE)) {
    return true;
  }
  if (QDir::homePath() == entry.absolutePath()) return !standardFolders_.contains(entry.absoluteFilePath());
  return false;
}

void HomeFolderFilter::collectExcludedFolders(const QString& folder) {
  const QFileInfoList entries = QDir(folder).entryInfoList(
      QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& entry : entries) {
    if (isExcluded(entry)) {
      const QString rule = entry.absoluteFilePath().mid(root_.size());
      if (BlackList2::InsertFilter(common_, BlackList2::FILTER_KEY_PATH, Utf8(rule)) != 0) {
        LK_LOG(Logger::L_ERR, kLog, "Failed to add the path rule %s\n", rule.toUtf8().constData());
      }
      continue;
    }
    if (!entry.isSymLink()) collectExcludedFolders(entry.absoluteFilePath());
  }
}
