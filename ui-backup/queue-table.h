// QueueTable: the recent activity in the lower half of the control center,
// three columns (file path, status, progress) under a one-row header table.
// It is rebuilt from scratch by every updateActivities, from two sources:
//  - the transfers in progress, shown only while the overall status is 4
//    (backing up), in ascending (task, path) order: "Uploading..." with
//    "<percent>% of <size>", or "Preparing" while the progress is 0.0 (a
//    NaN counts as not zero);
//  - the status updater's items (FileEventItem): locked ones (any state but
//    0 and 1) each inserted at the top, waiting and completed ones appended.
// With the order of the updater's vector the table reads: locked files
// newest first, transfers, waiting files, completed files newest first. A
// path already shown (a transfer, or an earlier item) is not shown again.
// Items stop at kMaxRows rows, transfers counted; transfers are never
// dropped. Rows cannot be selected, edited or clicked; Tab and Backtab move
// the focus on through the window.
//
// Lengths are designed at 96 DPI and multiplied by the resource registry's
// scale (truncated). GUI thread only.
#pragma once

#include <QVector>
#include <QWidget>

#include <cstdint>

#include "ui-backup/file-event-item.h"
#include "ui-backup/status-sources.h"

class QTableWidget;
class QVBoxLayout;

class QueueTable : public QWidget {
 public:
  // Rows of items at most (transfers may make more).
  static constexpr int kMaxRows = 50;

  // `sources` must outlive the table.
  explicit QueueTable(QWidget* parent, StatusSources sources = StatusSources::ofProcess());
  ~QueueTable() override;

  // Replaces every row: the transfers, then `events` (see above).
  void updateActivities(const QVector<FileEventItem>& events);

  // "" for a progress of exactly 0.0; else the percent with 2 decimals,
  // "% of " and the total size (formatByteSize).
  static QString progressText(uint64_t total_bytes, double percent);

  // For tests and the benchmark.
  QTableWidget* table() const { return table_; }
  QTableWidget* headerTable() const { return headerTable_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void addTransferRows();
  void addEventRows(const QVector<FileEventItem>& events);
  // Fills the three cells of `row`.
  void fillRow(int row, const QString& path, const QString& status, const char* colour, const QString& progress);

  const StatusSources sources_;
  QVBoxLayout* layout_;         // on the widget
  QTableWidget* headerTable_;   // child
  QTableWidget* table_;         // child
  QVector<QString> shownPaths_;  // the paths of the rows since the last rebuild, in order
};
