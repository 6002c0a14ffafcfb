// Explorer: the body of the restore explorer window, everything above the
// timeline. The navigation row (back and forward through the folders
// entered since the last change of time, the path bar, the search line,
// the task queue button), the operation row (browse versions, download,
// restore, show removed files), and the body row: the folder tree beside
// the file table under its sortable column header and above the paging
// bar.
//
// The body keeps the navigation history, turns clicks into requests that
// it relays to the explorer's controller through the hub (signal to
// signal), and applies the parts of the controller's answers that are its
// own: the history, the paging total and the sort indicator. The tree, the
// table and the path bar talk to the hub themselves.
//
// An operation goes out only with a selection: browse versions, download
// and restore with no row selected send nothing (the controller would not
// answer an empty request, and the window would wait for it). The download
// proposes a file name only when the server's name is one plain path
// component.
//
// GUI thread only; made by RestoreExplorer and living as long as it.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "lib/protocol/proto-ui/larkspan.h"
#include "ui-backup/explorer/explorer-types.h"

class FileFilterBar;
class FileFilterMenu;
class PathBar;
class QFrame;
class QHBoxLayout;
class QHeaderView;
class QVBoxLayout;
class QuilButton;
class QuilIconButton;
class QuilMessageSheet;
class QuilPagingBar;
class QuilPagingModel;
class TableWidget;
class TreeWidget;

class Explorer : public QWidget {
  Q_OBJECT

 public:
  // The page size of every listing the body asks for.
  static constexpr int kPageSize = 1000;

  explicit Explorer(QWidget* parent = nullptr);
  ~Explorer() override;

  // Hides and shows the column header, so that it repaints after a fade.
  void refreshHeader();

  // What the save dialog of a download starts with, from the first
  // selected node's name and the shown folder's last component.
  struct DownloadProposal {
    QString file;    // "Docs/report.pdf"; just the name at the root; "" for a name that is no plain component
    QString filter;  // "*.pdf", or "All Files (*)" without a suffix
    QString suffix;  // "pdf", or "" (also the dialog's default suffix)
  };
  // `last_segment`: the path bar's last segment ("" when only the
  // computer's name shows).
  static DownloadProposal proposeDownload(const std::string& node_name, const QString& last_segment);

  // Whether the download's save dialog is the platform's own (the default)
  // or Qt's, which tests drive. Any thread; read when a dialog opens.
  static void setNativeFileDialogs(bool native);

  // The children, for the window and the tests.
  TableWidget* table() const { return table_; }
  TreeWidget* tree() const { return tree_; }
  PathBar* pathBar() const { return path_bar_; }
  FileFilterBar* filterBar() const { return filter_bar_; }
  FileFilterMenu* filterMenu() const { return filter_menu_.get(); }
  QHeaderView* header() const { return header_; }
  QuilPagingBar* pagingBar() const { return paging_bar_; }
  QuilPagingModel* pagingModel() const { return paging_model_; }
  QuilIconButton* backButton() const { return back_button_; }
  QuilIconButton* nextButton() const { return next_button_; }
  QuilButton* browseVersionButton() const { return browse_version_button_; }
  QuilButton* downloadButton() const { return download_button_; }
  QuilButton* restoreButton() const { return restore_button_; }
  QuilButton* showRemovedButton() const { return show_removed_button_; }
  QuilButton* taskQueueButton() const { return task_queue_button_; }
  QuilMessageSheet* noSuchDirectorySheet() const { return no_such_dir_sheet_; }
  // The folders of the history, oldest first, and the current one's index
  // (-1 when the history is empty).
  QStringList historyPaths() const;
  int historyIndex() const;

 Q_SIGNALS:
  void sigRequestShowRemoved(bool show);
  void sigRequestDownload(QString location, std::vector<Larkspan::Node> node_list);
  void sigRequestRestore(std::vector<Larkspan::Node> node_list);
  void sigRequestBrowseVersion(std::vector<Larkspan::Node> node_list);
  void sigRequestPathChange(QString path, uint64_t node_id);
  void sigRequestPagingChange(int from, int range);
  void sigRequestSortTable(QString sort_by, QString sort_direction);

 private Q_SLOTS:
  void slotClearHistory();
  void slotHandleRemovedBtnClicked(bool clicked);
  void slotHandleMaskNoSuchDirectory(QString text);
  void slotHandleUnmaskNoSuchDirectory();
  void slotResetTableSortIndicator();
  void slotHistoryChanged(ServerResponse resp);
  void slotPrevBtnClicked();
  void slotNextBtnClicked();
  void slotPagingChanged();
  void slotBrowseVersionBtnClicked();
  void slotDownloadBtnClicked();
  void slotRestoreBtnClicked();
  void slotEnableOperationBtn(bool enable, bool browse_version, bool download);
  void slotTableSectionClicked(int index, Qt::SortOrder sort_order);
  void slotHandlePathChangeResponse(ServerResponse resp);
  void slotHandleFilterChangeResponse(ServerResponse resp);

 private:
  // One folder the user entered: as the controller reported it.
  struct HistoryEntry {
    QString path;
    uint64_t node_id = 0;
  };
  using History = std::list<HistoryEntry>;

  void buildNavigationRow();
  void buildOperationRow();
  void buildBodyRow();
  void connectSignals();
  // Back and forward follow the current entry's neighbours.
  void updateHistoryButtons();
  void requestHistoryEntry();

  // Children, all owned through Qt's parents.
  QuilMessageSheet* no_such_dir_sheet_ = nullptr;
  QuilButton* browse_version_button_ = nullptr;
  QuilButton* download_button_ = nullptr;
  QuilButton* restore_button_ = nullptr;
  QuilButton* show_removed_button_ = nullptr;
  QuilButton* task_queue_button_ = nullptr;
  QuilIconButton* back_button_ = nullptr;
  QuilIconButton* next_button_ = nullptr;
  QFrame* nav_separator_ = nullptr;
  QFrame* tree_separator_ = nullptr;
  QFrame* bottom_line_ = nullptr;
  QFrame* paging_line_ = nullptr;
  PathBar* path_bar_ = nullptr;
  FileFilterBar* filter_bar_ = nullptr;
  TreeWidget* tree_ = nullptr;
  TableWidget* table_ = nullptr;
  QHeaderView* header_ = nullptr;
  QuilPagingBar* paging_bar_ = nullptr;
  QuilPagingModel* paging_model_ = nullptr;
  QHBoxLayout* nav_row_ = nullptr;
  QHBoxLayout* operation_row_ = nullptr;
  QHBoxLayout* body_row_ = nullptr;
  QVBoxLayout* main_layout_ = nullptr;

  // The navigation history since the last change of time; `current_` is
  // history_.end() while it is empty.
  History history_;
  History::iterator current_ = history_.end();
  // The search line's drop-down, a popup of its own without a parent (no
  // style of the body cascades into it).
  std::unique_ptr<FileFilterMenu> filter_menu_;
};
