#include "component/treedialog/remote-tree-helper.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QList>
#include <QMetaType>
#include <QRegExp>
#include <QScrollBar>
#include <QSet>

#include <memory>
#include <vector>

#include "component/blocking-call.h"
#include "component/file-system-tree-widget-item.h"
#include "component/message-helpers.h"
#include "component/quil-folder-chooser.h"
#include "component/quil-tree-widget.h"
#include "filter/black-list.h"
#include "gui-data/session-info.h"
#include "gui-data/system-db.h"
#include "lib/file/file-op.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/log.h"
#include "libui/bh-manager.h"
#include "libui/ui-string-table.h"

namespace {

constexpr char kLog[] = "set_sync_folder";

// Rows of the text table.
constexpr int kAppName = 100;
constexpr int kReadOnly = 167;
constexpr int kReadOnlyTooltip = 173;
constexpr int kShareEnabled = 77;
constexpr int kApplying = 116;
constexpr int kInvalidFolder = 49;
constexpr int kConflictFolder = 40;
constexpr int kReadOnlyFolder = 146;
constexpr int kShareNameDuplicate = 141;
constexpr int kNetworkError = 3;
constexpr int kSystemError = 253;
constexpr int kAuthError = 293;
constexpr int kUserDisabled = 95;
constexpr int kQuotaFull = 7;
constexpr int kDiskFull = 151;
constexpr int kShareMissing = 292;
constexpr int kAccessDenied = 134;
constexpr int kSslVerifyFailed = 110;
constexpr int kSslChanged = 153;
constexpr int kShareQuotaFull = 121;

// Builds above this list and create sub-folders.
constexpr int kLastBuildWithoutFolders = 4006;
// Builds above this read the newer global filter.
constexpr int kLastBuildOfOldFilter = 4149;

const QString kHomeView = QStringLiteral("home");

// A folder that a backup task of this connection already uses.
const QColor kInSyncGrey(200, 200, 200, 255);

bool IsInSyncGrey(const QTreeWidgetItem* item) {
  const QVariant foreground = item->data(0, Qt::ForegroundRole);
  if (!foreground.isValid()) return false;
  const QColor colour = foreground.canConvert<QBrush>() ? qvariant_cast<QBrush>(foreground).color()
                                                        : qvariant_cast<QColor>(foreground);
  return colour == kInSyncGrey;
}

void MarkInSync(QTreeWidgetItem* item) {
  item->setToolTip(0, UiStringTable::get(kShareEnabled));
  item->setForeground(0, QBrush(kInSyncGrey));
}

// A placeholder child only makes the expand arrow show; it is dropped
// before the parent's children are listed.
void AddPlaceholderChild(FileSystemTreeWidgetItem* item) {
  auto* placeholder = new FileSystemTreeWidgetItem;
  placeholder->isPlaceholder = true;
  item->insertChild(0, placeholder);
  item->holdsPlaceholder = true;
}

// The wait sheet's text.
QString ApplyingText() { return UiStringTable::get(kApplying) + QStringLiteral("....."); }

// `text` with a line break after every run of 50 characters that a white
// space follows.
QString WrappedTooltip(QString text) {
  return text.replace(QRegExp(QStringLiteral("(.{50}\\s)"), Qt::CaseSensitive), QStringLiteral("\\1\n"));
}

// "/" counts as empty in a share-and-path text.
QString WithoutRoot(const QString& path) { return path == QLatin1String("/") ? QString() : path; }

// Makes the first selectable child of `parent` with `path` current and
// brings it into view.
void SelectChildByPath(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& path,
                       QAbstractItemView::ScrollHint hint) {
  for (int i = 0; i < parent->childCount(); ++i) {
    auto* child = dynamic_cast<FileSystemTreeWidgetItem*>(parent->child(i));
    if (child == nullptr || child->path != path || !(child->flags() & Qt::ItemIsSelectable)) continue;
    tree->setCurrentItem(child);
    QScrollBar* bar = tree->horizontalScrollBar();
    const int across = bar->value();
    tree->scrollToItem(child, hint);
    bar->setValue(across);
    scrollTreeToItem(tree, child);
    break;
  }
  tree->setFocus(Qt::OtherFocusReason);
}

}  // namespace

RemoteTreeHelper::RemoteTreeHelper() { qRegisterMetaType<uint64_t>("uint64_t"); }

RemoteTreeHelper::~RemoteTreeHelper() = default;

void RemoteTreeHelper::setServerSyncInfo(const ServerSyncInfo& info) {
  connectionId_ = info.connection_id;
  views_ = info.views;
}

bool RemoteTreeHelper::isSafeNodeName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  // A NUL would cut the path the requests carry; bytes that are not UTF-8
  // would come back from the tree as other bytes.
  if (name.find('\0') != std::string::npos) return false;
  return QString::fromStdString(name).toStdString() == name;
}

void RemoteTreeHelper::populate(QuilTreeDialog* dialog) {
  QuilTreeWidget* tree = dialog->context()->tree;
  QList<SessionInfo> tasks;
  (void)BHManager::getInstance().getSessionListByConnection(connectionId_, &tasks);
  tree->clear();
  tree->setTextElideMode(Qt::ElideNone);
  int index = 0;
  for (const View& view : views_) {
    auto* item = new FileSystemTreeWidgetItem;
    const QString name = QString::fromStdString(view.name.str());
    QString shown;
    if (name == kHomeView) {
      shown = QStringLiteral("Larkspan (home)");
    } else {
      shown = name;
      if (view.read_only) {
        shown = name + QStringLiteral(" (") + UiStringTable::get(kReadOnly) + QStringLiteral(")");
        item->setToolTip(0, WrappedTooltip(UiStringTable::get(kReadOnlyTooltip)));
      }
    }
    item->path = name;
    item->setText(0, shown);
    item->viewId = view.view_id;
    item->nodeId = view.node_id;
    item->readOnly = view.read_only;
    item->setData(0, Qt::AccessibleDescriptionRole, shown);
    item->blockState = conflictCode(view.view_id, QStringLiteral("/"));
    for (const SessionInfo& task : tasks) {
      if (task.view_id == view.view_id && task.remote_path.str() == "/") {
        MarkInSync(item);
        break;
      }
    }
    if (buildNumber() > kLastBuildWithoutFolders && !IsInSyncGrey(item)) AddPlaceholderChild(item);
    tree->insertTopLevelItem(index++, item);
  }
  tree->sortItems(0, Qt::AscendingOrder);
  tree->resizeColumnToContents(0);
  if (tree->topLevelItemCount() > 0) tree->setCurrentItem(tree->topLevelItem(0));
}

void RemoteTreeHelper::prepareExpand(QuilTreeDialog* dialog) {
  FileSystemTreeWidgetItem* item = dialog->context()->expandedItem;
  if (item == nullptr || !item->holdsPlaceholder) return;
  delete item->takeChild(0);
  item->holdsPlaceholder = false;
  item->setExpanded(false);
}

void RemoteTreeHelper::loadChildren(QuilTreeDialog* dialog) {
  QuilTreeDialogContext* c = dialog->context();
  FileSystemTreeWidgetItem* item = c->expandedItem;
  if (item == nullptr) return;
  QuilTreeWidget* tree = c->tree;
  const int scroll = tree->verticalScrollBar()->value();
  c->folderChooser->setEnabled(false);

  QString share;
  QString sub_path;
  splitServerPath(item->path, &share, &sub_path);
  const uint64_t view_id = viewIdOf(item);
  std::vector<Larkspan::Node> nodes;
  int rc = 0;
  if (view_id == 0) {
    // Not one of the views this filler was given: nothing is asked.
    rc = ERR_INVAL;
  } else {
    std::vector<Larkspan::Node>* into = &nodes;  // lives until the call has returned
    const ConnectionEntry entry = connection_;
    const ustring path(sub_path.toStdString());
    rc = runBlockingCall(dialog, ApplyingText(), [into, entry, view_id, path] {
      return ProBHGetNodeListBySession(into, entry, view_id, path, true);
    });
  }

  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Error occured when query serevr node list [%d]\n", rc);
    showErrorMessage(UiStringTable::get(kAppName), serverErrorText(rc), dialog);
  } else {
    // Read once per listing: the tasks do not change while it is added.
    QList<SessionInfo> tasks;
    (void)BHManager::getInstance().getSessionListByConnection(connectionId_, &tasks);
    QList<SessionInfo> connection_tasks;
    if (!skipConflictCheck) {
      (void)SystemDB::getSessionListByConnectionID(&connection_tasks, connection_.conn_info.conn_id);
    }
    QSet<QString> shown;
    for (int i = 0; i < item->childCount(); ++i) {
      if (auto* child = dynamic_cast<FileSystemTreeWidgetItem*>(item->child(i))) shown.insert(child->path);
    }
    for (const Larkspan::Node& node : nodes) {
      if (!isSafeNodeName(node.name)) {
        LK_LOG(Logger::L_WARNING, kLog, "Skipped a node of '%s' with an unusable name '%s'\n",
               item->path.toUtf8().constData(), node.name.c_str());
        continue;
      }
      const QString name = QString::fromStdString(node.name);
      const QString child_path = item->path + QLatin1Char('/') + name;
      if (shown.contains(child_path)) continue;
      shown.insert(child_path);
      QString unused;
      QString child_sub;
      splitServerPath(child_path, &unused, &child_sub);
      auto* child = new FileSystemTreeWidgetItem;
      child->path = child_path;
      child->setData(0, Qt::CheckStateRole, QVariant());
      child->setText(0, name);
      child->viewId = item->viewId;
      child->readOnly = item->readOnly;
      child->nodeId = node.node_id;
      child->blockState = conflictCodeWith(view_id, child_sub, connection_tasks);
      const std::string child_sub_utf8 = child_sub.toStdString();
      for (const SessionInfo& task : tasks) {
        if (task.view_id == view_id && task.remote_path.str() == child_sub_utf8) {
          MarkInSync(child);
          break;
        }
      }
      if (!IsInSyncGrey(child)) AddPlaceholderChild(child);
      item->addChild(child);
    }
    item->sortChildren(0, Qt::AscendingOrder);
  }

  c->folderChooser->setEnabled(true);
  tree->setFocus(Qt::OtherFocusReason);
  tree->verticalScrollBar()->setValue(scroll);
  if (item->childCount() > 0) {
    const bool was_blocked = tree->blockSignals(true);
    item->setExpanded(true);
    tree->blockSignals(was_blocked);
  }
  tree->resizeColumnToContents(0);
}

bool RemoteTreeHelper::isNewChildPath(QTreeWidgetItem* parent, const QString& path) {
  if (parent == nullptr) return true;
  for (int i = 0; i < parent->childCount(); ++i) {
    const auto* child = dynamic_cast<const FileSystemTreeWidgetItem*>(parent->child(i));
    if (child != nullptr && !child->isPlaceholder && child->path == path) return false;
  }
  return true;
}

void RemoteTreeHelper::renameRequested(QuilTreeDialog* /*dialog*/) {}

void RemoteTreeHelper::renameFinished(QuilTreeDialog* /*dialog*/) {}

void RemoteTreeHelper::cancelNewFolder(QuilTreeDialog* dialog) {
  QuilTreeDialogContext* c = dialog->context();
  QTreeWidgetItem* editing = c->editingItem;
  if (editing == nullptr) return;
  if (!c->isNewFolder) {
    c->editingItem = nullptr;
    return;
  }
  auto* parent = dynamic_cast<FileSystemTreeWidgetItem*>(editing->parent());
  if (parent == nullptr) return;
  delete parent->takeChild(parent->indexOfChild(editing));
  if (parent->childCount() == 0) parent->setExpanded(false);
  c->editingItem = nullptr;
  c->isNewFolder = false;
  c->tree->setFocus(Qt::OtherFocusReason);
}

void RemoteTreeHelper::beginNewFolder(QuilTreeDialog* dialog) {
  QuilTreeDialogContext* c = dialog->context();
  QuilTreeWidget* tree = c->tree;
  const QList<QTreeWidgetItem*> selected = tree->selectedItems();
  if (selected.isEmpty()) return;
  auto* parent = dynamic_cast<FileSystemTreeWidgetItem*>(selected.first());
  if (parent == nullptr) return;
  QScrollBar* across = tree->horizontalScrollBar();
  const int across_value = across->value();
  if (c->editingItem != nullptr) {
    tree->editItem(c->editingItem, 0);
    return;
  }
  if (parent->path.isEmpty()) return;
  tree->scrollToItem(parent, QAbstractItemView::PositionAtTop);

  auto* item = new FileSystemTreeWidgetItem;
  c->editingItem = item;
  item->setText(0, defaultFolderName(parent));
  item->setData(0, Qt::CheckStateRole, QVariant());
  AddPlaceholderChild(item);
  parent->insertChild(0, item);
  item->setFlags(item->flags() | Qt::ItemIsEditable);

  tree->resizeColumnToContents(0);
  tree->editItem(item, 0);
  across->setValue(across_value);
  scrollTreeToItem(tree, item);
  c->isNewFolder = true;
}

void RemoteTreeHelper::commitNewFolder(QuilTreeDialog* dialog) {
  QuilTreeDialogContext* c = dialog->context();
  QTreeWidgetItem* editing = c->editingItem;
  if (editing == nullptr) return;
  auto* parent = dynamic_cast<FileSystemTreeWidgetItem*>(editing->parent());
  auto* item = dynamic_cast<FileSystemTreeWidgetItem*>(editing);
  if (parent == nullptr || item == nullptr) return;
  QuilTreeWidget* tree = c->tree;
  const bool was_blocked = tree->blockSignals(true);

  const QString name = trimTrailingDotsAndSpaces(item->text(0));
  item->setText(0, name);
  const QString path = parent->path + QLatin1Char('/') + name;
  QString share;
  QString sub_path;
  splitServerPath(path, &share, &sub_path);
  const uint64_t view_id = viewIdOf(parent);

  if (name.isEmpty()) {
    cancelNewFolder(dialog);
  } else if (isBlockedByGlobalFilter(name)) {
    showWarningMessage(UiStringTable::get(kAppName), UiStringTable::get(kInvalidFolder), dialog);
    cancelNewFolder(dialog);
  } else if (!isNewChildPath(parent, path)) {
    // The folder is shown already: it is chosen instead, nothing is asked.
    cancelNewFolder(dialog);
    SelectChildByPath(tree, parent, path, QAbstractItemView::EnsureVisible);
    c->editingItem = nullptr;
    c->isNewFolder = false;
  } else if (view_id == 0) {
    // Not one of the views this filler was given: never sent for view 0.
    showErrorMessage(UiStringTable::get(kAppName), serverErrorText(0), dialog);
    cancelNewFolder(dialog);
  } else {
    uint64_t node_id = 0;
    uint64_t* into = &node_id;  // lives until the call has returned
    const ConnectionEntry entry = connection_;
    const ustring server_path(sub_path.toStdString());
    const int rc = runBlockingCall(dialog, ApplyingText(), [into, entry, view_id, server_path] {
      return ProBHUploadEmptyFolder(into, entry, view_id, server_path);
    });
    if (rc != 0 || node_id == 0) {
      showErrorMessage(UiStringTable::get(kAppName), serverErrorText(rc), dialog);
      cancelNewFolder(dialog);
    } else {
      item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      item->path = path;
      item->viewId = view_id;
      item->readOnly = parent->readOnly;
      item->nodeId = node_id;
      item->blockState = conflictCode(view_id, sub_path);
      parent->sortChildren(0, Qt::AscendingOrder);
      SelectChildByPath(tree, parent, path, QAbstractItemView::EnsureVisible);
      c->editingItem = nullptr;
      c->isNewFolder = false;
    }
  }
  tree->blockSignals(was_blocked);
}

bool RemoteTreeHelper::acceptItem(QuilTreeDialog* dialog, FileSystemTreeWidgetItem* item) {
  if (item->blockState != 0) {
    showWarningMessage(UiStringTable::get(kAppName), serverErrorText(item->blockState), dialog);
    return false;
  }
  if (QLineEdit* name = dialog->context()->nameEdit) Q_EMIT sigUpdatePCName(trimTrailingDotsAndSpaces(name->text()));
  QString share;
  QString sub_path;
  splitServerPath(item->path, &share, &sub_path);
  Q_EMIT sigUpdateServerSyncInfo(item->path, sub_path, item->nodeId);
  return true;
}

bool RemoteTreeHelper::canCreateFolder(QTreeWidgetItem* item) {
  if (item == nullptr || buildNumber() <= kLastBuildWithoutFolders) return false;
  return !IsInSyncGrey(item);
}

uint64_t RemoteTreeHelper::viewIdOf(const FileSystemTreeWidgetItem* item) const {
  QString share;
  QString sub_path;
  splitServerPath(item->path, &share, &sub_path);
  for (const View& view : views_) {
    if (QString::fromStdString(view.name.str()) == share) return view.view_id;
  }
  return 0;
}

int RemoteTreeHelper::conflictCode(uint64_t view_id, const QString& path) const {
  if (skipConflictCheck) return 0;
  QList<SessionInfo> tasks;
  (void)SystemDB::getSessionListByConnectionID(&tasks, connection_.conn_info.conn_id);
  return conflictCodeWith(view_id, path, tasks);
}

int RemoteTreeHelper::conflictCodeWith(uint64_t view_id, const QString& path, const QList<SessionInfo>& tasks) const {
  if (skipConflictCheck) return 0;
  const ustring remote_path(path.toStdString());
  bool conflict = false;
  if (SystemDB::isRemotePathConflict(connection_.conn_info.conn_id, view_id, remote_path, &conflict) == 0 &&
      conflict) {
    LK_LOG(Logger::L_DEBUG, kLog, "view_id %llu, remote_path '%s' is a conflict sync folder\n",
           static_cast<unsigned long long>(view_id), remote_path.c_str_utf8());
    return 1;
  }
  QString view_name;
  for (const View& view : views_) {
    if (view.view_id == view_id) {
      view_name = QString::fromStdString(view.name.str());
      break;
    }
  }
  const ustring candidate((view_name + WithoutRoot(path)).toStdString());
  for (const SessionInfo& task : tasks) {
    const ustring used(task.share_name.str() + WithoutRoot(QString::fromStdString(task.remote_path.str())).toStdString());
    if (FSIsParentFolder(candidate, used) || FSIsParentFolder(used, candidate)) return 5;
  }
  return 0;
}

bool RemoteTreeHelper::isBlockedByGlobalFilter(const QString& name) const {
  const QString base = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../.."));
  const QString app = QDir::cleanPath(base + QStringLiteral("/Larkspan.app"));
  const QString file = app + (buildNumber() > kLastBuildOfOldFilter ? QStringLiteral("/conf/filter-v4150")
                                                                    : QStringLiteral("/conf/filter"));
  auto rules = std::make_unique<BlackList2>();
  if (rules->Load(ustring(file.toStdString())) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to Load Global Filter.\n");
    return false;
  }
  return rules->TestDirectoryPath(ustring(name.toStdString())) != 0;
}

QString RemoteTreeHelper::serverErrorText(int code) {
  switch (code) {
    case 1: return UiStringTable::get(kConflictFolder);
    case 2:
    case ERR_PERMISS_READ_ONLY:
    case ERR_NO_UPLOAD_PERM:
    case ERR_NO_ACCESS_PERM: return UiStringTable::get(kReadOnlyFolder);
    case 5: return UiStringTable::get(kShareNameDuplicate);
    case ERR_IO: return UiStringTable::get(kNetworkError);
    case ERR_SYS: return UiStringTable::get(kSystemError).arg(code);
    case ERR_AUTH: return UiStringTable::get(kAuthError);
    case ERR_USER:
    case ERR_BHMDISABLE: return UiStringTable::get(kUserDisabled);
    case ERR_QUOTA: return UiStringTable::get(kQuotaFull);
    case ERR_DISKFULL: return UiStringTable::get(kDiskFull);
    case ERR_VIEW: return UiStringTable::get(kShareMissing);
    case ERR_PERMISS: return UiStringTable::get(kAccessDenied);
    case ERR_SSL_VERIFY_FAIL: return UiStringTable::get(kSslVerifyFailed);
    case ERR_SSL_CHANGE: return UiStringTable::get(kSslChanged);
    case ERR_SHARE_QUOTA_FULL: return UiStringTable::get(kShareQuotaFull);
    default: return UiStringTable::get(kInvalidFolder);
  }
}
