#include "libui/app-folders.h"

#include <QCoreApplication>
#include <QDir>

AppFolders AppFoldersFrom(const QString& program_folder) {
  AppFolders folders;
  folders.base = QDir::cleanPath(program_folder + "/" + "../..");
  folders.data = QDir::cleanPath(folders.base + "/" + "data");
  folders.app = QDir::cleanPath(folders.base + "/" + "Larkspan.app");
  return folders;
}

AppFolders AppFoldersOfThisProgram() { return AppFoldersFrom(QCoreApplication::applicationDirPath()); }

QString TaskFilterFolder(const AppFolders& folders, quint64 session_id) {
  return folders.data + "/session/" + QString::number(session_id, 10) + "/conf";
}
