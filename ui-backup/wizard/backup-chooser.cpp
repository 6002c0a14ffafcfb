#include "ui-backup/wizard/backup-chooser.h"

#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "component/file-system-tree-widget-item.h"
#include "component/message-helpers.h"
#include "component/quil-button.h"
#include "component/quil-folder-chooser.h"
#include "component/quil-tree-widget.h"
#include "component/treedialog/set-sync-folder.h"
#include "component/ui-resource-manager.h"
#include "lib/log.h"
#include "lib/platform/local-roots.h"
#include "lib/policy.h"
#include "lib/ustring/ustring.h"
#include "libui/ShAPI-win.h"
#include "libui/ui-string-table.h"
#include "ui-backup/wizard/wizard-server-calls.h"

namespace {

constexpr const char* kLog = "wizard_debug";

// Selectable, user-checkable, enabled and automatically tri-state: Qt
// checks and unchecks the children with their folder and shows a folder
// over mixed children as partially checked.
constexpr Qt::ItemFlags kFolderFlags =
    Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsAutoTristate;
constexpr int kSelectButtonType = 1;
constexpr int kServerPixmap = 11;
constexpr int kServerDialogMode = 2;
// The horizontal room next to the destination that is not the label's.
constexpr int kDestinationMarginPx = 48;
constexpr int kSelectButtonSpacingPx = 8;

const QString kLineHeightDiv = QStringLiteral("<div style='line-height: 16px;'>%1</div>");
const QString kLabelStyle = QStringLiteral("QLabel { color: #505A64; font-size: 12px }");

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

int Scaled(int px) { return static_cast<int>(px * UIResourceManager::getInstance()->getScale()); }

QString Scaled(const QString& style) { return UIResourceManager::getInstance()->scaleStyleSheet(style); }

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

QString WithoutTrailingSlashes(QString path) {
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

// The names that never appear in the tree, whatever their letter case: the
// engine's working folder, and the recycle and volume-information folders
// that volumes formatted elsewhere carry.
bool IsReservedName(const QString& name) {
  static const QString kReserved[] = {QStringLiteral(".QuillmarWorkingDirectory"),
                                      QStringLiteral("System Volume Information"), QStringLiteral("#recycle"),
                                      QStringLiteral("$Recycle.Bin")};
  for (const QString& reserved : kReserved) {
    if (name.compare(reserved, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The folder is there and still a folder (not a link to one).
bool IsExistingFolder(const QString& path) {
  struct stat st;
  return lstat(path.toUtf8().constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

int BlockedCodeOf(const QString& path) {
  if (!platform::IsSystemRoot(Utf8(path))) return 0;
  LK_LOG(Logger::L_DEBUG, kLog, "%s is blocked (system root)\n", path.toUtf8().constData());
  return BackupChooser::kBlockedSystemRoot;
}

// One name for a server path component: a name with a separator, a dot
// name, a control character or blanks at its ends would make the
// destination another folder than the one shown, or one that cannot be
// told from another.
bool IsCleanComponent(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  if (name.front().isSpace() || name.back().isSpace()) return false;
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control) return false;
  }
  return true;
}

bool IsUsable(const View& view) {
  return !view.no_access && !view.read_only && (!view.is_encryption || view.is_mounted);
}

FileSystemTreeWidgetItem* FolderOf(QTreeWidgetItem* item) { return dynamic_cast<FileSystemTreeWidgetItem*>(item); }

FileSystemTreeWidgetItem* PlaceholderOf(QTreeWidgetItem* item) {
  for (int i = 0; i < item->childCount(); ++i) {
    FileSystemTreeWidgetItem* child = FolderOf(item->child(i));
    if (child != nullptr && child->isPlaceholder) return child;
  }
  return nullptr;
}

// `folder` holds `path` (a chosen folder contains a path): the path
// continues the folder after a separator; "/" holds every other path.
bool Holds(const QString& folder, const QString& path) {
  if (folder.isEmpty()) return false;
  if (folder.endsWith(QLatin1Char('/'))) return path.size() > folder.size() && path.startsWith(folder);
  return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

}  // namespace

BackupChooser::BackupChooser(QWidget* parent) : QWidget(parent) {
  descriptionLabel_ = new QLabel(Scaled(kLineHeightDiv.arg(Text("backup_chooser_desc"))), this);
  descriptionLabel_->setFixedHeight(Scaled(18));
  descriptionLabel_->setStyleSheet(Scaled(kLabelStyle));

  tree_ = new QuilTreeWidget;
  tree_->setColumnCount(1);
  // Every row is one folder name beside its check box, so Qt may take the
  // first row's height for all: laying out a folder of thousands of
  // sub-folders then asks no item but the first for its size.
  tree_->setUniformRowHeights(true);
  folderBlock_ = new QuilFolderChooser(tree_, this);
  folderBlock_->setFixedWidth(Scaled(580));
  // The block's header strip (picture, title, new-folder button) belongs to
  // the server folder dialog: local folders are not made here.
  folderBlock_->setBlockVisible(false);

  destinationTitleLabel_ =
      new QLabel(Scaled(kLineHeightDiv.arg(Text("backup_chooser_destination") + QLatin1Char(':'))), this);
  destinationTitleLabel_->setFixedHeight(Scaled(36));
  destinationTitleLabel_->setStyleSheet(Scaled(kLabelStyle));
  destinationLabel_ = new QLabel(this);
  destinationLabel_->setFixedHeight(Scaled(36));
  // Server folder names are shown as they are, never read as markup.
  destinationLabel_->setTextFormat(Qt::PlainText);
  selectButton_ = new QuilButton(Text("btn_select"), kSelectButtonType);
  for (QLabel* label : {descriptionLabel_, destinationTitleLabel_, destinationLabel_}) {
    label->setFocusPolicy(Qt::StrongFocus);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setAlignment(Qt::AlignTop);
  layout->setContentsMargins(Scaled(20), 0, Scaled(20), 0);
  layout->setSpacing(Scaled(4));
  layout->addWidget(descriptionLabel_);
  layout->addWidget(folderBlock_);
  auto* row = new QHBoxLayout;
  row->setAlignment(Qt::AlignLeft);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(Scaled(8));
  row->addWidget(destinationTitleLabel_);
  row->addWidget(destinationLabel_);
  row->addWidget(selectButton_);
  layout->addLayout(row);

  connect(tree_, &QTreeWidget::itemExpanded, this, &BackupChooser::slotLocalItemExpanded);
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, &BackupChooser::slotSelectionChange);
  connect(tree_, &QTreeWidget::itemChanged, this, &BackupChooser::slotUpdateFakeNode);
  connect(selectButton_, &QPushButton::clicked, this, &BackupChooser::slotServerPathClicked);

  const std::vector<std::string> roots = platform::LocalRoots();
  for (size_t i = 0; i < roots.size(); ++i) {
    const QString path = QString::fromStdString(roots[i]);
    auto* item = new FileSystemTreeWidgetItem;
    item->path = path;
    item->setText(0, path);
    item->setData(0, Qt::AccessibleDescriptionRole, path);
    item->setFlags(kFolderFlags);
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    item->setCheckState(0, Qt::Unchecked);
    item->blockState = BlockedCodeOf(path);
    // A root that may not be backed up (a RAM disk, an optical volume) is
    // listed and opens, but cannot be checked.
    if (item->blockState != 0 || !IsValidSyncFolder(ustring(Utf8(WithoutTrailingSlashes(path))))) {
      item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    tree_->insertTopLevelItem(static_cast<int>(i), item);
  }
  resetSelection();
}

void BackupChooser::setConnection(const ConnectionEntry& entry, const std::list<View>& views) {
  computerName_ = QString::fromUtf8(entry.conn_info.computer_name.c_str_utf8());
  connection_ = entry;
  serverSyncInfo_.server_name = QString::fromUtf8(entry.conn_info.server_name.c_str_utf8());
  serverSyncInfo_.connection_id = entry.conn_info.conn_id;
  serverSyncInfo_.views = views;
}

void BackupChooser::setServerSyncPath(const QString& server_path) {
  if (server_path.isEmpty()) {
    sharedFolder_.clear();
    subPath_.clear();
    displayText_ = Text("backup_chooser_no_folder_selected");
    destinationLabel_->setStyleSheet(Scaled(QStringLiteral("QLabel { color: red; }")));
  } else {
    QString share;
    QString sub_path;
    splitServerPath(server_path, &share, &sub_path);
    if (share == QLatin1String("home") && sub_path == QLatin1String("/")) sub_path = QStringLiteral("/Backup");
    if (sub_path == QLatin1String("/")) sub_path.clear();
    sub_path += QLatin1Char('/') + computerName_;
    sharedFolder_ = share;
    subPath_ = sub_path;
    displayText_ = makeServerPath(sharedFolder_, subPath_);
    destinationLabel_->setStyleSheet(Scaled(QStringLiteral("QLabel { color: #0086E6; }")));
  }
  updateDestinationLabel();
  Q_EMIT sigUpdateServerSyncInfo();
}

void BackupChooser::setRemotePath(const QString& server_path) {
  splitServerPath(server_path, &sharedFolder_, &subPath_);
  displayText_ = makeServerPath(sharedFolder_, subPath_);
  destinationLabel_->setStyleSheet(Scaled(QStringLiteral("QLabel { color: #0086E6; }")));
  updateDestinationLabel();
}

void BackupChooser::updateDestinationLabel() {
  int width = this->width() - destinationTitleLabel_->width() - Scaled(kDestinationMarginPx);
  if (!selectButton_->isHidden()) width -= selectButton_->width() + Scaled(kSelectButtonSpacingPx);
  const QFontMetrics metrics(destinationLabel_->font());
  destinationLabel_->setText(metrics.elidedText(displayText_, Qt::ElideMiddle, width));
}

void BackupChooser::setSelectButtonHidden(bool hidden) {
  selectButton_->setHidden(hidden);
  updateDestinationLabel();
}

void BackupChooser::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateDestinationLabel();
}

void BackupChooser::selectFirstItem() {
  if (tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));
  tree_->scrollToTop();
}

void BackupChooser::resetSelection() {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) tree_->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
  tree_->collapseAll();
  // The home's real form: the root the tree shows it as, also when $HOME
  // names it through a link. Without a home the tree opens at the top.
  const QString home = QString::fromStdString(platform::HomeFolder());
  if (home.isEmpty()) {
    selectFirstItem();
    return;
  }
  expandToPath(home, QAbstractItemView::PositionAtTop);
  if (QTreeWidgetItem* current = tree_->currentItem()) tree_->expandItem(current);
}

FileSystemTreeWidgetItem* BackupChooser::rootItemOf(const QString& path) const {
  FileSystemTreeWidgetItem* best = nullptr;
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    FileSystemTreeWidgetItem* root = FolderOf(tree_->topLevelItem(i));
    if (root == nullptr || root->path.isEmpty()) continue;
    if (root->path != path && !Holds(root->path, path)) continue;
    if (best == nullptr || root->path.size() > best->path.size()) best = root;
  }
  return best;
}

FileSystemTreeWidgetItem* BackupChooser::childNamed(QTreeWidgetItem* item, const QString& name) {
  for (int i = 0; i < item->childCount(); ++i) {
    FileSystemTreeWidgetItem* child = FolderOf(item->child(i));
    if (child != nullptr && !child->isPlaceholder && child->text(0) == name) return child;
  }
  return nullptr;
}

FileSystemTreeWidgetItem* BackupChooser::expandToPath(const QString& path, QAbstractItemView::ScrollHint hint) {
  const QString target = WithoutTrailingSlashes(path);
  FileSystemTreeWidgetItem* current = rootItemOf(target);
  if (current == nullptr) {
    LK_LOG(Logger::L_ERR, kLog, "Cannot expand item to %s\n", target.toUtf8().constData());
    return nullptr;
  }
  tree_->setCurrentItem(current);
  const QStringList parts = target.mid(current->path.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  bool reached = true;
  for (const QString& part : parts) {
    const bool listed_before = current->isExpanded();
    tree_->expandItem(current);  // lists the folder when it was not open
    if (current->childCount() == 0) {
      tree_->collapseItem(current);
      reached = false;
      break;
    }
    FileSystemTreeWidgetItem* next = childNamed(current, part);
    // A folder made since the folder was listed: list it again once, so
    // that a stored backup folder is found wherever it was made.
    if (next == nullptr && listed_before) {
      listChildren(current);
      next = childNamed(current, part);
    }
    if (next == nullptr) {
      LK_LOG(Logger::L_ERR, kLog, "Cannot expand item to %s\n", part.toUtf8().constData());
      reached = false;
      break;
    }
    current = next;
    tree_->setCurrentItem(current);
  }
  QScrollBar* horizontal = tree_->horizontalScrollBar();
  const int left = horizontal->value();
  tree_->scrollToItem(current, hint);
  horizontal->setValue(left);
  scrollTreeToItem(tree_, current);
  return reached ? current : nullptr;
}

void BackupChooser::slotLocalItemExpanded(QTreeWidgetItem* tree_item) {
  FileSystemTreeWidgetItem* item = FolderOf(tree_item);
  if (item == nullptr || item->isPlaceholder) return;
  listChildren(item);
}

void BackupChooser::listChildren(FileSystemTreeWidgetItem* item) {
  const bool had_focus = tree_->hasFocus();
  const int scroll = tree_->verticalScrollBar()->value();
  // New folders take the state of what was not listed yet: the
  // placeholder's once there is one, so that a folder made inside a chosen
  // folder with exclusions is chosen with it, not excluded.
  FileSystemTreeWidgetItem* placeholder = item->holdsPlaceholder ? PlaceholderOf(item) : nullptr;
  const Qt::CheckState state =
      (placeholder != nullptr ? placeholder->checkState(0) : item->checkState(0)) == Qt::Checked ? Qt::Checked
                                                                                                 : Qt::Unchecked;

  if (!item->holdsPlaceholder) {
    // Made with the item's state before it joins the tree, so that nothing
    // changes and nothing is signalled.
    placeholder = new FileSystemTreeWidgetItem;
    placeholder->isPlaceholder = true;
    placeholder->setFlags(kFolderFlags);
    placeholder->setCheckState(0, state);
    item->insertChild(0, placeholder);
    item->holdsPlaceholder = true;
  }

  QSet<QString> present;
  for (int i = 0; i < item->childCount(); ++i) {
    const FileSystemTreeWidgetItem* child = FolderOf(item->child(i));
    if (child != nullptr && !child->isPlaceholder) present.insert(child->path);
  }
  const std::vector<std::string> system_folders = platform::SystemFolderPrefixes();
  // The home folder and what it holds are the user's, whatever system
  // folder the home lies under.
  const std::string home = platform::HomeFolder();
  // The real form of every entry is the folder's real form, "/" and the
  // entry's name (toNativePath keeps a last component as it is): found
  // once for the folder, not once per entry.
  ustring native(Utf8(item->path));
  toNativePath(native);
  QString base = QString::fromUtf8(native.c_str_utf8());
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  const QStringList names =
      QDir(item->path).entryList(QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
  QList<QTreeWidgetItem*> added;
  added.reserve(names.size());
  for (const QString& name : names) {
    const QString path = base + name;
    const std::string path_utf8 = Utf8(path);
    if (present.contains(path)) continue;
    if (platform::IsInSystemFolderBesideHome(path_utf8, system_folders, home)) continue;
    if (IsReservedName(name)) continue;
    // Gone since the listing, a link or special file now, on a RAM disk.
    if (!IsValidSyncFolder(ustring(path_utf8))) continue;
    if (IsPrivateDirectory(ustring(path_utf8))) continue;
    present.insert(path);
    auto* child = new FileSystemTreeWidgetItem;
    child->setText(0, name);
    child->setFlags(kFolderFlags);
    child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    child->setCheckState(0, state);
    child->path = path;
    child->blockState = BlockedCodeOf(path);
    if (child->blockState != 0) child->setFlags(child->flags() & ~Qt::ItemIsUserCheckable);
    added << child;
  }
  item->addChildren(added);

  item->setExpanded(true);
  placeholder->setHidden(true);
  // Disabled and enabled again, so that the whole tree repaints.
  tree_->setEnabled(false);
  tree_->setEnabled(true);
  item->sortChildren(0, Qt::AscendingOrder);
  tree_->resizeColumnToContents(0);
  if (had_focus) tree_->setFocus(Qt::OtherFocusReason);
  tree_->verticalScrollBar()->setValue(scroll);
}

void BackupChooser::slotSelectionChange() {
  QTreeWidgetItem* current = tree_->currentItem();
  if (current == nullptr) return;
  tree_->scrollToItem(current, QAbstractItemView::EnsureVisible);
  scrollTreeToItem(tree_, current);
}

void BackupChooser::slotUpdateFakeNode(QTreeWidgetItem* tree_item, int /*column*/) {
  FileSystemTreeWidgetItem* item = FolderOf(tree_item);
  if (item == nullptr || item->isPlaceholder) return;
  const QString path = WithoutTrailingSlashes(item->path);
  const Qt::CheckState state = item->checkState(0);
  if (state == Qt::Checked) {
    // A chosen folder holds the path: it is chosen already. The folders
    // that could hold it are its ancestors, looked up in the index.
    bool held = chosenIndex_.count(QStringLiteral("/")) != 0 && path != QLatin1String("/");
    for (int slash = path.indexOf(QLatin1Char('/'), 1); !held && slash > 0;
         slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
      held = chosenIndex_.count(path.left(slash)) != 0;
    }
    if (!held) {
      if (!IsExistingFolder(path)) {
        // Gone between its listing and its check: never chosen, and out of
        // the tree once Qt has finished with the change.
        LK_LOG(Logger::L_WARNING, kLog, "%s is no longer there; it is not chosen\n", path.toUtf8().constData());
        QTimer::singleShot(0, this, [this, path] { dropVanishedItem(path); });
      } else {
        // The chosen folders inside it lie between path + "/" and
        // path + "0" ('0' follows '/') in the index's order.
        const QString inside = path == QLatin1String("/") ? path : path + QLatin1Char('/');
        QSet<QString> dropped;
        for (auto it = chosenIndex_.lower_bound(inside); it != chosenIndex_.end() && it->startsWith(inside);) {
          dropped.insert(*it);
          it = chosenIndex_.erase(it);
        }
        if (chosenIndex_.erase(path) != 0) dropped.insert(path);
        if (!dropped.isEmpty()) {
          chosenFolders_.erase(std::remove_if(chosenFolders_.begin(), chosenFolders_.end(),
                                              [&dropped](const QString& folder) { return dropped.contains(folder); }),
                               chosenFolders_.end());
        }
        chosenFolders_.append(path);
        chosenIndex_.insert(path);
      }
    }
  } else if (state == Qt::Unchecked) {
    if (chosenIndex_.erase(path) != 0) chosenFolders_.removeOne(path);
  }
  if (item->holdsPlaceholder && state != Qt::PartiallyChecked) {
    if (FileSystemTreeWidgetItem* placeholder = PlaceholderOf(item)) placeholder->setCheckState(0, state);
  }
}

void BackupChooser::dropVanishedItem(const QString& path) {
  if (IsExistingFolder(path)) return;
  FileSystemTreeWidgetItem* item = rootItemOf(path);
  if (item == nullptr) return;
  for (const QString& part : path.mid(item->path.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    item = childNamed(item, part);
    if (item == nullptr) return;
  }
  delete item;  // leaves its parent, whose state Qt computes afresh
}

FileSystemTreeWidgetItem* BackupChooser::reachExistingFolder(const QString& path) {
  FileSystemTreeWidgetItem* item = expandToPath(path, QAbstractItemView::PositionAtTop);
  if (item == nullptr) return nullptr;
  if (!IsExistingFolder(item->path)) {
    LK_LOG(Logger::L_ERR, kLog, "Cannot expand item to %s\n", path.toUtf8().constData());
    return nullptr;
  }
  return item;
}

bool BackupChooser::checkPath(const QString& path) {
  FileSystemTreeWidgetItem* item = reachExistingFolder(path);
  if (item == nullptr) return false;
  item->blockState = 0;
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Checked);
  return true;
}

bool BackupChooser::uncheckPath(const QString& path) {
  FileSystemTreeWidgetItem* item = reachExistingFolder(path);
  if (item == nullptr) return false;
  item->setCheckState(0, Qt::Unchecked);
  return true;
}

void BackupChooser::getExcludedSubPaths(const QString& folder, QStringList* excluded) {
  excluded->clear();
  // Only the folder's own item: an ancestor reached instead would give
  // its exclusions, relative to the wrong folder.
  FileSystemTreeWidgetItem* item = expandToPath(folder, QAbstractItemView::PositionAtTop);
  if (item == nullptr) return;
  const QString base = WithoutTrailingSlashes(item->path);
  const int cut = base.endsWith(QLatin1Char('/')) ? base.size() - 1 : base.size();
  QList<QTreeWidgetItem*> pending;
  for (int i = 0; i < item->childCount(); ++i) pending << item->child(i);
  // Depth first, in the tree's order, as the folder's listing shows them.
  while (!pending.isEmpty()) {
    FileSystemTreeWidgetItem* child = FolderOf(pending.takeFirst());
    if (child == nullptr || child->isPlaceholder) continue;
    if (child->checkState(0) == Qt::Unchecked) {
      const QString relative = child->path.mid(cut);
      if (Holds(base, child->path) && relative.startsWith(QLatin1Char('/'))) excluded->append(relative);
      continue;
    }
    for (int i = child->childCount() - 1; i >= 0; --i) pending.prepend(child->child(i));
  }
}

void BackupChooser::setTabOrderFrom(QWidget* before, QWidget** last) {
  QWidget::setTabOrder(before, descriptionLabel_);
  QWidget::setTabOrder(descriptionLabel_, tree_);
  QWidget::setTabOrder(tree_, destinationTitleLabel_);
  QWidget::setTabOrder(destinationTitleLabel_, destinationLabel_);
  QWidget::setTabOrder(destinationLabel_, selectButton_);
  if (last != nullptr) *last = selectButton_;
}

void BackupChooser::slotUpdatePCName(const QString& name) {
  if (!IsCleanComponent(name)) {
    LK_LOG(Logger::L_WARNING, kLog, "The computer name from the folder dialog is not one clean name; keeping %s\n",
           computerName_.toUtf8().constData());
    return;
  }
  computerName_ = name;
}

void BackupChooser::slotUpdateServerSyncInfo(const QString& server_sync_path, const QString& /*remote_path*/,
                                             uint64_t /*node_id*/) {
  setServerSyncPath(server_sync_path);
}

void BackupChooser::slotServerPathClicked() {
  QWidget* page = parentWidget();
  auto* host = dynamic_cast<BackupChooserHost*>(page);
  if (host == nullptr) {
    LK_LOG(Logger::L_WARNING, kLog, "Can not find parent or grandparent\n");
    return;
  }
  std::list<View> views;
  const int result =
      listServerViews(connection_.conn_info, connection_.tunnel_info, connection_.proxy_info, &views, page);
  views.remove_if([](const View& view) { return !IsUsable(view); });
  if (result < 0) {
    showErrorMessage(Text("app_name"), errorCodeToMessage(result), page);
    return;
  }
  if (views.empty()) {
    showWarningMessage(Text("app_name"), Text("err_no_valid_folder"), page);
    return;
  }
  serverSyncInfo_.views = views;
  host->buildDefaultSessions(views);

  // The helper outlives the dialog, which may go with the chooser while it
  // runs (the program quitting).
  RemoteTreeHelper helper;
  helper.setServerSyncInfo(serverSyncInfo_);
  helper.setConnection(connection_);
  helper.skipConflictCheck = true;
  QPointer<QuilTreeDialog> dialog = new QuilTreeDialog(kServerDialogMode, this);
  dialog->setTreeHelper(&helper);
  dialog->initialize();
  dialog->setNameTitle(Text("treedialog_pc_title"));
  dialog->setName(computerName_);
  dialog->setDescription(Scaled(kLineHeightDiv.arg(Text("treedialog_server_desc"))));
  dialog->setChooserText(serverSyncInfo_.server_name);
  dialog->setChooserPixmap(UIResourceManager::getInstance()->getPixmap(kServerPixmap));
  dialog->setAccessibleName(Text("accessible_title_remote_destination"));
  dialog->setAccessibleDescription(Text("accessible_dialogue"));
  connect(&helper, &RemoteTreeHelper::sigUpdateServerSyncInfo, this, &BackupChooser::slotUpdateServerSyncInfo);
  connect(&helper, &RemoteTreeHelper::sigUpdatePCName, this, &BackupChooser::slotUpdatePCName);
  dialog->exec();
  delete dialog.data();
}
