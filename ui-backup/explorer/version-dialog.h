// VersionDialog: the versions the server keeps of one file, one row each
// (number, created and modified time, the computer that made it) with a
// download button. The button asks where to save that version (a save
// dialog that starts at the file's local place) and hands the download to
// the explorer's operation queue through the hub, which also shows the
// task queue. Versions that record the file's removal are not shown.
//
// The explorer makes the dialog once and gives it each answer with
// setVersionDataList before showing it. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

#include "ui-backup/explorer/explorer-types.h"

class QTableWidget;

class VersionDialog : public QDialog {
  Q_OBJECT

 public:
  explicit VersionDialog(QWidget* parent);

  // Replaces the list and the table: the versions that are not removals,
  // numbered from 1 in the list's order.
  void setVersionDataList(const VersionDataList& version_data);

  QTableWidget* table() const { return table_; }

  // Where the save dialog for a version of `name` in the local folder
  // `location` starts: location + "/" + name, or the folder alone when the
  // name could not stand as one file name (empty, ".", "..", a separator
  // or a NUL).
  static QString startPath(const QString& location, const QString& name);
  // The default suffix for `name`: its last "."-separated part when it has
  // two or more non-empty parts, else empty.
  static QString suffixOf(const QString& name);
  // The save dialog's filter: "*." + suffix, or "All Files (*)" without one.
  static QString filterOf(const QString& name);

 Q_SIGNALS:
  void sigRequestDownloadVersion(QString location, VersionData version, uint64_t node_id);

 private Q_SLOTS:
  // Downloads version `idx` of the list (not of the table).
  void slotVersionDownload(int idx);

 private:
  void setupTable();

  VersionDataList version_data_;
  QTableWidget* table_;  // child
};
