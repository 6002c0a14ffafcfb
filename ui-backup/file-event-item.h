// FileEventItem: one row of the recent activity that the status updater
// sends to the control center in a QVector<FileEventItem> (a queued
// signal through the hub; ClientManager registers the vector type).
#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

struct FileEventItem {
  // The file's full local path, native separators.
  QString path;
  // 0 completed, 1 waiting to be backed up, 2 locked (the engine could
  // not read it).
  int state = 0;
};

Q_DECLARE_METATYPE(FileEventItem)
