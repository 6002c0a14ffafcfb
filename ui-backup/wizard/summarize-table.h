// SummarizeTable: the finish page's summary of what Done will create, in
// two sections that open and close under their headers (ExpandedHeader):
// the backup destination (server, account and path on the NAS, one row
// each) and the backup sources (one row per chosen folder, its tooltip
// listing the sub-folders left out). Column 0 of both tables is an empty
// 28-pixel margin; every row is 28 pixels high and each table's height is
// fixed to its rows (rows x 28 + 2). Texts are shown as plain text; the
// tooltips are rich text with every path escaped.
//
// Tab and Backtab on a header or a table move the focus once among the
// summary's children and are consumed there; a table that takes the focus
// shows its current row (row 0 when it has none). Both sections start
// open and keep their state while the summary lives. GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "ui-backup/wizard/set-sync-folder-page.h"

class ExpandedHeader;
class QTableWidget;

class SummarizeTable : public QWidget {
  Q_OBJECT

 public:
  explicit SummarizeTable(QWidget* parent);

  // Column 2 of the destination table, rows 0 to 2.
  void setServerInfo(const QString& server, const QString& account, const QString& path);
  // Rebuilds the source table from `paths`.
  void setBackupSyncPaths(const QList<BackupSyncPath>& paths);

  ExpandedHeader* destinationHeader() const { return destination_header_; }
  QTableWidget* destinationTable() const { return destination_table_; }
  ExpandedHeader* sourceHeader() const { return source_header_; }
  QTableWidget* sourceTable() const { return source_table_; }
  bool destinationShown() const { return destination_shown_; }
  bool sourceShown() const { return source_shown_; }

 public Q_SLOTS:
  void slotServerBtnClicked();
  void slotClientBtnClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fitHeight(QTableWidget* table);

  ExpandedHeader* destination_header_;  // child
  QTableWidget* destination_table_;     // child
  bool destination_shown_ = true;
  ExpandedHeader* source_header_;       // child
  QTableWidget* source_table_;          // child
  bool source_shown_ = true;
};
