// BackupSyncPath: one local folder chosen for backup and the sub-folders
// below it that are left out. The wizard's folder page and the folder
// settings page make it from the backup chooser, the wizard's summary shows
// it, and the task creation (task-creation.h) turns it into a backup task
// and its filter file. A plain value.
#pragma once

#include <QString>
#include <QStringList>

struct BackupSyncPath {
  QString path;          // the local folder
  QStringList excluded;  // relative to `path`, each beginning with "/", "/" separated
};
