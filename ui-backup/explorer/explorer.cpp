/*
 * Builds the restore explorer's main view and translates between its widgets and the signal hub.
 * Clicks in the rows, the header and the paging bar become the view's own request signals, which
 * connectSignals() forwards to the hub; replies come back as ServerResponse values and update the
 * paging and the history. The history and its current_ iterator are shared by the back, next,
 * clear and path-reply slots, so each of them leaves current_ either on an entry or at end(). The
 * rows must be built before the signals are connected, because the connections use their widgets.
 */
#include "ui-backup/explorer/explorer.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QStringList>
#include <QTableWidgetItem>
#include <QVBoxLayout>

#include <atomic>
#include <iterator>

#include "component/item-delegate.h"
#include "component/quil-button.h"
#include "component/quil-icon-button.h"
#include "component/quil-message-sheet.h"
#include "component/ui-resource-manager.h"
#include "lib/file/path-confinement.h"
#include "ui-backup/explorer/explorer-look.h"
#include "ui-backup/explorer/file-filter-bar.h"
#include "ui-backup/explorer/file-filter-menu.h"
#include "ui-backup/explorer/path-bar.h"
#include "ui-backup/explorer/quil-paging-bar.h"
#include "ui-backup/explorer/quil-paging-model.h"
#include "ui-backup/explorer/table-widget.h"
#include "ui-backup/explorer/tree-widget.h"
#include "ui-backup/global-connecter.h"

namespace {

using explorer_look::Px;
using explorer_look::Style;
using explorer_look::Text;

// Pictures of the resource registry.
constexpr int kBackPicture = 55;
constexpr int kBackDisabledPicture = 56;
constexpr int kNextPicture = 57;
constexpr int kNextDisabledPicture = 58;
constexpr int kShowRemovedPicture = 68;
constexpr int kHideRemovedPicture = 69;
constexpr int kTaskQueuePicture = 70;
// The download's save dialog at 96 DPI.
constexpr int kSaveDialogWidth = 720;
constexpr int kSaveDialogHeight = 480;
// Style sheets of the resource registry.
constexpr int kHeaderStyle = 18;
constexpr int kScrollBarStyle = 21;
constexpr int kTreeStyle = 28;
constexpr int kHistoryButtonStyle = 30;

// Lengths at 96 DPI.
constexpr int kHistoryButtonWidth = 32;
constexpr int kRowHeight = 28;
constexpr int kRowGap = 8;
constexpr int kIconButtonWidth = 40;
constexpr int kHeaderHeight = 30;
// The column widths serve both the table and the separate header above it, so one change here
// keeps the two aligned.
constexpr int kNameWidth = 340;
constexpr int kSizeWidth = 150;
constexpr int kTypeWidth = 150;
constexpr int kTimeWidth = 215;
constexpr int kBodyBottomMargin = 3;
constexpr int kSheetWidth = 400;
constexpr int kSheetHeight = 120;
// Goes through Px() like the other lengths: at scale 1.25 this 75 becomes 93 (93.75 truncated) and
// the 135 below becomes 168.
constexpr int kSheetLeft = 75;
constexpr int kSheetTop = 135;

constexpr char kAllFiles[] = "All Files (*)";

// One switch for every Explorer in the process, read each time a download dialog is about to open.
std::atomic<bool> native_file_dialogs{true};

// Returns a frame without a parent; it gets one when the layout holding it is installed on the
// explorer.
QFrame* Line(QFrame::Shape shape, const char* style) {
  auto* line = new QFrame();
  line->setFrameShape(shape);
  line->setStyleSheet(QString::fromLatin1(style));
  return line;
}

}  // namespace

// The order matters. The separators come first because the build functions put them into their
// layouts, the message sheet needs table_ from buildBodyRow(), and connectSignals() runs last
// because it uses widgets from all three rows. The widgets are made without a parent and become
// the explorer's children when the row layouts join main_layout_.
Explorer::Explorer(QWidget* parent) : QWidget(parent) {
  nav_separator_ = Line(QFrame::VLine, "color: #c8d2dc;");
  tree_separator_ = Line(QFrame::VLine, "color: #E9E9E9;");
  bottom_line_ = Line(QFrame::HLine, "color: #E9E9E9;");
  paging_line_ = Line(QFrame::HLine, "color: #E9E9E9;");

  buildNavigationRow();
  buildOperationRow();
  buildBodyRow();
  main_layout_ = new QVBoxLayout(this);
  main_layout_->setContentsMargins(0, 0, 0, 0);
  main_layout_->addLayout(nav_row_);
  main_layout_->addLayout(operation_row_);
  main_layout_->addLayout(body_row_);

  no_such_dir_sheet_ = new QuilMessageSheet(0, Text("msg_no_such_directory"), table_);
  no_such_dir_sheet_->setFixedSize(Px(kSheetWidth), Px(kSheetHeight));
  no_such_dir_sheet_->move(Px(kSheetLeft), Px(kSheetTop));
  no_such_dir_sheet_->hide();

  connectSignals();
  setContentsMargins(0, 0, 0, 0);
}

// Defined here, where FileFilterMenu is a complete type, as its deletion through filter_menu_
// requires.
Explorer::~Explorer() = default;

void Explorer::buildNavigationRow() {
  back_button_ = new QuilIconButton(kBackPicture);
  back_button_->setDisabledIcon(kBackDisabledPicture);
  next_button_ = new QuilIconButton(kNextPicture);
  next_button_->setDisabledIcon(kNextDisabledPicture);
  back_button_->setToolTip(Text("btn_back"));
  back_button_->setAccessibleName(Text("btn_back"));
  next_button_->setToolTip(Text("btn_next"));
  next_button_->setAccessibleName(Text("btn_next"));
  // Both start disabled, since the history has nowhere to go yet; updateHistoryButtons() enables
  // them as entries arrive.
  for (QuilIconButton* button : {back_button_, next_button_}) {
    button->setFixedSize(Px(kHistoryButtonWidth), Px(kRowHeight));
    button->setStyleSheet(Style(kHistoryButtonStyle));
    button->setEnabled(false);
  }
  path_bar_ = new PathBar();
  path_bar_->setObjectName(QStringLiteral("path_bar"));
  path_bar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  filter_bar_ = new FileFilterBar();
  filter_bar_->setObjectName(QStringLiteral("filter_bar"));
  // The menu is in no layout: the explorer owns it through filter_menu_, and the bar receives only
  // a plain pointer.
  filter_menu_ = std::make_unique<FileFilterMenu>();
  filter_menu_->setObjectName(QStringLiteral("filter_menu"));
  filter_bar_->setFilterMenu(filter_menu_.get());
  task_queue_button_ = new QuilButton(QString(), QuilButton::kGreyPush);
  task_queue_button_->setIconById(kTaskQueuePicture);
  // It opens the list of the restores and downloads, by their operation.
  task_queue_button_->setToolTip(Text("op_operation"));
  task_queue_button_->setAccessibleName(Text("op_operation"));
  task_queue_button_->setFixedSize(Px(kIconButtonWidth), Px(kRowHeight));

  nav_row_ = new QHBoxLayout();
  nav_row_->setSpacing(0);
  nav_row_->addWidget(back_button_);
  nav_row_->addWidget(next_button_);
  nav_row_->addSpacing(Px(kRowGap));
  nav_row_->addWidget(path_bar_, 1);
  nav_row_->addSpacing(Px(kRowGap));
  nav_row_->addWidget(filter_bar_);
  nav_row_->addSpacing(Px(kRowGap));
  nav_row_->addWidget(nav_separator_);
  nav_row_->addSpacing(Px(kRowGap));
  nav_row_->addWidget(task_queue_button_);
}

void Explorer::buildOperationRow() {
  browse_version_button_ = new QuilButton(Text("op_version_browse"), QuilButton::kGreyPush);
  download_button_ = new QuilButton(Text("op_download"), QuilButton::kGreyPush);
  restore_button_ = new QuilButton(Text("op_restore"), QuilButton::kGreyPush);
  show_removed_button_ = new QuilButton(QString(), QuilButton::kGreyPush);
  show_removed_button_->setCheckable(true);
  show_removed_button_->setFixedSize(Px(kIconButtonWidth), Px(kRowHeight));
  show_removed_button_->setToolTip(Text("tooltip_show_removed"));
  show_removed_button_->setAccessibleName(Text("tooltip_show_removed"));
  // Matches the unchecked state the button starts in. slotHandleRemovedBtnClicked() keeps the same
  // pairing: the picture shows the present state, the tool tip names what the next click does.
  show_removed_button_->setIconById(kHideRemovedPicture);

  operation_row_ = new QHBoxLayout();
  // Nothing is selected at the start, so these stay disabled until the table reports a selection
  // through slotEnableOperationBtn().
  for (QuilButton* button : {browse_version_button_, download_button_, restore_button_}) {
    button->setFixedHeight(Px(kRowHeight));
    button->setEnabled(false);
    operation_row_->addWidget(button);
  }
  operation_row_->addWidget(show_removed_button_);
  operation_row_->addStretch();
}

void Explorer::buildBodyRow() {
  tree_ = new TreeWidget();
  tree_->setObjectName(QStringLiteral("tree"));
  tree_->setStyleSheet(Style(kTreeStyle) + Style(kScrollBarStyle));
  // A view does not take ownership of its delegate, so the tree is made its parent to have it
  // deleted.
  tree_->setItemDelegate(new ItemDelegate(tree_));

  table_ = new TableWidget();
  table_->setColumnWidth(TableWidget::kNameColumn, Px(kNameWidth));
  table_->setColumnWidth(TableWidget::kSizeColumn, Px(kSizeWidth));
  table_->setColumnWidth(TableWidget::kTypeColumn, Px(kTypeWidth));
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (int column = 0; column < TableWidget::kColumnCount; ++column) {
    // A column without a header item returns null. The alignment set here also reaches header_,
    // which reads the same model.
    if (QTableWidgetItem* item = table_->horizontalHeaderItem(column)) {
      item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
  }

  // A second header that stands above the table as a widget of its own and shares only the table's
  // model. Resizing by the user is off, because a dragged section would no longer match the
  // table's column.
  header_ = new QHeaderView(Qt::Horizontal);
  // Must come before the resizeSection() calls: without a model the header has no sections to
  // resize.
  header_->setModel(table_->model());
  header_->setSectionsClickable(true);
  header_->setSectionResizeMode(QHeaderView::Fixed);
  header_->setStyleSheet(Style(kHeaderStyle));
  header_->setFixedHeight(Px(kHeaderHeight));
  header_->resizeSection(TableWidget::kNameColumn, Px(kNameWidth));
  header_->resizeSection(TableWidget::kSizeColumn, Px(kSizeWidth));
  header_->resizeSection(TableWidget::kTypeColumn, Px(kTypeWidth));
  header_->resizeSection(TableWidget::kTimeColumn, Px(kTimeWidth));

  // The bar works on this model, and slotPagingChanged() reads the offset and page size back from
  // it.
  paging_model_ = new QuilPagingModel(kPageSize, this);
  paging_bar_ = new QuilPagingBar(paging_model_);
  // Before sigPageChanged is connected: no page request follows.
  paging_bar_->resetToFirstPage();

  auto* panel = new QVBoxLayout();
  panel->setSpacing(0);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->addWidget(header_);
  panel->addWidget(table_, 1);
  panel->addStretch();
  panel->addWidget(paging_line_);
  panel->addWidget(paging_bar_);
  panel->addWidget(bottom_line_);

  body_row_ = new QHBoxLayout();
  body_row_->setContentsMargins(0, 0, 0, Px(kBodyBottomMargin));
  body_row_->addWidget(tree_, 1);
  body_row_->addWidget(tree_separator_);
  // The stretch factors share the width 1 to 3 between the tree and the table's panel.
  body_row_->addLayout(panel, 3);
}

// The first group passes requests on to the hub, the second takes the hub's signals in, the third
// wires the explorer's own widgets. Slots of one signal run in the order they were connected,
// which matters wherever a signal is connected twice.
void Explorer::connectSignals() {
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(this, &Explorer::sigRequestShowRemoved, hub, &GlobalConnecter::sigRequestShowRemovedNode);
  connect(this, &Explorer::sigRequestDownload, hub, &GlobalConnecter::sigRequestDownload);
  // A second connection on the same signal: each download request also shows the task queue, after
  // the request itself has been passed on. Restores do the same below.
  connect(this, &Explorer::sigRequestDownload, hub, &GlobalConnecter::sigShowTaskQueue);
  connect(this, &Explorer::sigRequestRestore, hub,
          qOverload<std::vector<Larkspan::Node>>(&GlobalConnecter::sigRequestRestore));
  connect(this, &Explorer::sigRequestRestore, hub, &GlobalConnecter::sigShowTaskQueue);
  connect(this, &Explorer::sigRequestBrowseVersion, hub, &GlobalConnecter::sigRequestBrowseVersion);
  connect(this, &Explorer::sigRequestPathChange, hub, &GlobalConnecter::sigRequestPathChange);
  connect(this, &Explorer::sigRequestPagingChange, hub, &GlobalConnecter::sigRequestPagingChange);
  connect(this, &Explorer::sigRequestSortTable, hub, &GlobalConnecter::sigRequestSortTable);

  // This and the next three connections drop the history, so that back and next cannot lead to
  // entries recorded before the change.
  connect(hub, qOverload<QDateTime>(&GlobalConnecter::sigRequestDateTimeChange), this, &Explorer::slotClearHistory);
  connect(hub, &GlobalConnecter::sigRequestTimeScaleChange, this, &Explorer::slotClearHistory);
  connect(hub, &GlobalConnecter::sigDateSelect, this, &Explorer::slotClearHistory);
  connect(hub, &GlobalConnecter::sigLaunchControlCenterDialog, this, &Explorer::slotClearHistory);
  connect(hub, &GlobalConnecter::sigRequestNoSuchDirectoryMask, this, &Explorer::slotHandleMaskNoSuchDirectory);
  connect(hub, &GlobalConnecter::sigRequestUnmaskNoSuchDirectory, this,
          &Explorer::slotHandleUnmaskNoSuchDirectory);
  connect(hub, &GlobalConnecter::sigResponseResetTableSortIndicator, this,
          &Explorer::slotResetTableSortIndicator);
  // The history takes the reply first, then the paging. The date-time reply below goes to the
  // paging only and adds no history entry.
  connect(hub, &GlobalConnecter::sigResponsePathChange, this, &Explorer::slotHistoryChanged);
  connect(hub, &GlobalConnecter::sigResponsePathChange, this, &Explorer::slotHandlePathChangeResponse);
  connect(hub, &GlobalConnecter::sigResponseDateTimeChangeForExplorer, this,
          &Explorer::slotHandlePathChangeResponse);
  connect(hub, &GlobalConnecter::sigResponseFilterChange, this, &Explorer::slotHandleFilterChangeResponse);

  connect(show_removed_button_, &QuilButton::toggled, this, &Explorer::slotHandleRemovedBtnClicked);
  connect(back_button_, &QuilIconButton::clicked, this, &Explorer::slotPrevBtnClicked);
  connect(next_button_, &QuilIconButton::clicked, this, &Explorer::slotNextBtnClicked);
  connect(paging_bar_, &QuilPagingBar::sigPageChanged, this, &Explorer::slotPagingChanged);
  connect(browse_version_button_, &QuilButton::clicked, this, &Explorer::slotBrowseVersionBtnClicked);
  connect(download_button_, &QuilButton::clicked, this, &Explorer::slotDownloadBtnClicked);
  connect(restore_button_, &QuilButton::clicked, this, &Explorer::slotRestoreBtnClicked);
  // The table's own requests end in the same slots as the buttons, so both act on the selection as
  // it is at that moment.
  connect(table_, &TableWidget::sigRequestBrowseVersion, this, &Explorer::slotBrowseVersionBtnClicked);
  connect(table_, &TableWidget::sigRequestDownload, this, &Explorer::slotDownloadBtnClicked);
  connect(table_, &TableWidget::sigRequestRestore, this, &Explorer::slotRestoreBtnClicked);
  connect(table_, &TableWidget::sigEnableOperationBtn, this, &Explorer::slotEnableOperationBtn);
  connect(header_, &QHeaderView::sortIndicatorChanged, this, &Explorer::slotTableSectionClicked);
  connect(task_queue_button_, &QuilButton::clicked, hub, &GlobalConnecter::sigShowTaskQueue);
}

// Hiding and showing again makes the layout place the header anew and has it repainted.
void Explorer::refreshHeader() {
  header_->hide();
  header_->show();
}

QStringList Explorer::historyPaths() const {
  QStringList paths;
  for (const HistoryEntry& entry : history_) paths.append(entry.path);
  return paths;
}

// Gives -1 when there is no current entry; with three entries and the second one current it gives
// 1. The cast lets std::distance see two iterators of the same type.
int Explorer::historyIndex() const {
  if (current_ == history_.end()) return -1;
  return static_cast<int>(std::distance(history_.begin(), History::const_iterator(current_)));
}

// Clearing invalidates an iterator to any entry, so current_ must go back to end(), which stands
// for "no current entry" throughout.
void Explorer::slotClearHistory() {
  history_.clear();
  current_ = history_.end();
  back_button_->setEnabled(false);
  next_button_->setEnabled(false);
}

// Records a visited folder as a browser would. With A, B, C and current_ on B, a reply for D drops
// C and leaves A, B, D with D current. A reply for B changes nothing, so C stays reachable by
// next. Only the paths are compared: a reply for the same path keeps the node id already stored.
void Explorer::slotHistoryChanged(ServerResponse resp) {
  // The move came from the history itself, or the folder did not change.
  if (current_ != history_.end() && current_->path == resp.path) return;
  if (current_ != history_.end()) history_.erase(std::next(current_), history_.end());
  current_ = history_.insert(history_.end(), HistoryEntry{resp.path, resp.node_id});
  updateHistoryButtons();
}

// Without a current entry both buttons are disabled; testing has_current first also keeps
// std::next() from being applied to end().
void Explorer::updateHistoryButtons() {
  const bool has_current = current_ != history_.end();
  back_button_->setEnabled(has_current && current_ != history_.begin());
  next_button_->setEnabled(has_current && std::next(current_) != history_.end());
}

// The guard repeats the button's enabled state because stepping before begin() is undefined.
// current_ moves before the request goes out, so that slotHistoryChanged() recognises the reply's
// path and keeps the entries ahead.
void Explorer::slotPrevBtnClicked() {
  if (current_ == history_.end() || current_ == history_.begin()) return;
  --current_;
  requestHistoryEntry();
}

void Explorer::slotNextBtnClicked() {
  if (current_ == history_.end() || std::next(current_) == history_.end()) return;
  ++current_;
  requestHistoryEntry();
}

// Requires current_ to be on an entry. The buttons are updated here because slotHistoryChanged()
// returns early when the reply's path matches and would not do it.
void Explorer::requestHistoryEntry() {
  updateHistoryButtons();
  Q_EMIT sigRequestPathChange(current_->path, current_->node_id);
}

// Connected to toggled, so it runs on a change of the checked state by code as well as by a click.
void Explorer::slotHandleRemovedBtnClicked(bool clicked) {
  show_removed_button_->setToolTip(Text(clicked ? "tooltip_hide_removed" : "tooltip_show_removed"));
  show_removed_button_->setAccessibleName(show_removed_button_->toolTip());
  show_removed_button_->setIconById(clicked ? kShowRemovedPicture : kHideRemovedPicture);
  Q_EMIT sigRequestShowRemoved(clicked);
}

// Size and position are set again on each showing, so they follow the scale in force at that time.
void Explorer::slotHandleMaskNoSuchDirectory(QString text) {
  no_such_dir_sheet_->setMessage(text);
  no_such_dir_sheet_->setFixedSize(Px(kSheetWidth), Px(kSheetHeight));
  no_such_dir_sheet_->move(Px(kSheetLeft), Px(kSheetTop));
  no_such_dir_sheet_->show();
  no_such_dir_sheet_->raise();
}

void Explorer::slotHandleUnmaskNoSuchDirectory() { no_such_dir_sheet_->hide(); }

// Hides only the arrow; the header keeps its sort section and order, and the next click on a
// section shows the arrow again.
void Explorer::slotResetTableSortIndicator() { header_->setSortIndicatorShown(false); }

void Explorer::slotTableSectionClicked(int index, Qt::SortOrder sort_order) {
  header_->setSortIndicatorShown(true);
  // Indexed by the header's section, so the order must follow the table's columns. Section 3 in
  // descending order requests "mtime" with "desc"; an index outside the array, such as -1, falls
  // back to "name".
  static const char* const kKeys[] = {"name", "v_file_size", "file_type", "mtime"};
  const QString key = index >= 0 && index < static_cast<int>(std::size(kKeys)) ? QString::fromLatin1(kKeys[index])
                                                                               : QStringLiteral("name");
  Q_EMIT sigRequestSortTable(key, sort_order == Qt::AscendingOrder ? "asc" : "desc");
}

// The new position is taken from the paging model, not from the bar's signal.
void Explorer::slotPagingChanged() { Q_EMIT sigRequestPagingChange(paging_model_->offset(), paging_model_->pageSize()); }

void Explorer::slotHandlePathChangeResponse(ServerResponse resp) {
  paging_bar_->setTotalCount(resp.total_count);
  // The reply already holds the listed page, so going back to page one must not emit
  // sigPageChanged, which would request a page again. The blocker works until the end of the
  // function.
  const QSignalBlocker quiet(paging_bar_);
  paging_bar_->resetToFirstPage();
}

// Takes over the count alone; unlike a path change it does not send the bar back to the first
// page.
void Explorer::slotHandleFilterChangeResponse(ServerResponse resp) { paging_bar_->setTotalCount(resp.total_count); }

// The three flags are independent: the first governs restore only, the others version browsing and
// download.
void Explorer::slotEnableOperationBtn(bool enable, bool browse_version, bool download) {
  restore_button_->setEnabled(enable);
  browse_version_button_->setEnabled(browse_version);
  download_button_->setEnabled(download);
}

void Explorer::slotBrowseVersionBtnClicked() {
  std::vector<Larkspan::Node> nodes;
  table_->selectedNodes(&nodes);
  if (nodes.empty()) return;
  Q_EMIT sigRequestBrowseVersion(nodes);
}

// Sends the whole selection; an empty one sends nothing, and so does not bring up the task queue
// either.
void Explorer::slotRestoreBtnClicked() {
  std::vector<Larkspan::Node> nodes;
  table_->selectedNodes(&nodes);
  if (nodes.empty()) return;
  Q_EMIT sigRequestRestore(nodes);
}

// Works out what the save dialog starts with. "report.tar.gz" in the folder "docs" gives the file
// "docs/report.tar.gz", the suffix "gz" and the filter "*.gz".
Explorer::DownloadProposal Explorer::proposeDownload(const std::string& node_name, const QString& last_segment) {
  DownloadProposal proposal;
  proposal.filter = QString::fromLatin1(kAllFiles);
  // A name that would lead elsewhere ("..", "a/b", "") proposes nothing: the
  // user names the file.
  if (!IsPlainComponentName(node_name)) return proposal;
  const QString name = QString::fromUtf8(node_name.data(), static_cast<int>(node_name.size()));
  const QStringList parts = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  // Empty parts were skipped, so ".profile" and "notes." each count as one part: they get no
  // suffix and keep the filter for all files.
  if (parts.size() >= 2) {
    proposal.suffix = parts.back();
    proposal.filter = QStringLiteral("*.") + proposal.suffix;
  }
  // The check takes a view of UTF-8 bytes, so the byte array has to outlive it. If the last
  // segment is not a plain folder name, the file name is proposed alone.
  const QByteArray segment = last_segment.toUtf8();
  const bool in_folder =
      IsPlainComponentName(std::string_view(segment.constData(), static_cast<size_t>(segment.size())));
  proposal.file = in_folder ? last_segment + QLatin1Char('/') + name : name;
  return proposal;
}

// Affects dialogs opened afterwards; one already on screen stays as it is.
void Explorer::setNativeFileDialogs(bool native) { native_file_dialogs = native; }

// Asks for one location and sends it with all the selected nodes, though only the first node
// shapes the proposal. The nodes are fetched before exec(), whose event loop keeps running while
// the dialog is open, so a later change of selection does not alter the request.
void Explorer::slotDownloadBtnClicked() {
  std::vector<Larkspan::Node> nodes;
  table_->selectedNodes(&nodes);
  if (nodes.empty()) return;
  const DownloadProposal proposal = proposeDownload(nodes.front().name, path_bar_->lastSegmentText());
  QFileDialog dialog(nullptr, Text("app_name"), proposal.file, proposal.filter);
  dialog.setObjectName(QStringLiteral("download_dialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Qt appends this to a typed name that has no suffix; an empty one appends nothing.
  dialog.setDefaultSuffix(proposal.suffix);
  dialog.setModal(true);
  if (!native_file_dialogs) dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Qt's own dialog keeps a size made for 96 DPI: the explorer's scale
  // gives it room for its larger texts and rows.
  const double scale = UIResourceManager::getInstance()->getScale();
  // At scale 1.5 the dialog opens at 1080 by 720.
  dialog.resize(static_cast<int>(kSaveDialogWidth * scale), static_cast<int>(kSaveDialogHeight * scale));
  if (dialog.exec() != QDialog::Accepted) return;
  // value(0) yields an empty string if the list is empty, and the next line then ends without a
  // request.
  const QString location = dialog.selectedFiles().value(0);
  if (location.isEmpty()) return;
  Q_EMIT sigRequestDownload(location, nodes);
}

