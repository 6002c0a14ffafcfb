/*
 * Shows a server's folders as a tree under one top-level item, and turns clicks and expansions
 * into requests relayed through GlobalConnecter. Answers name their folder by path, and the item
 * is looked up again from that path each time. A date-time answer throws the tree away and
 * rebuilds it along the given path; path-change and subfolder answers add children to the tree
 * that stands. Each item carries its state as a JSON object under Qt::UserRole, and both the
 * requests and the masks over the file list are derived from it. An item must be made current
 * before it is expanded, because expanding any other childless item sends a request.
 */
#include "ui-backup/explorer/tree-widget.h"

#include <QApplication>
#include <QBrush>
#include <QFontMetrics>
#include <QHeaderView>
#include <QJsonObject>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringList>

#include "component/ui-resource-manager.h"
#include "gui-data/connection-entry.h"
#include "lib/file/supported-file-type.h"
#include "lib/log.h"
#include "libui/bh-manager.h"
#include "libui/ui-string-table.h"
#include "ui-backup/global-connecter.h"

namespace {

constexpr char kLog[] = "default_component";
constexpr int kTextLoadFailed = 240;   // msg_fail_load_session
constexpr int kTextNoSuchFolder = 148;  // msg_no_such_directory
constexpr int kTextNoData = 126;        // history_no_data
// Keys of the JSON object in each item. NewFolderItem writes them and the readers below rely on
// the same spelling: a missing key reads as false or 0, not as an error.
constexpr char kExist[] = "exist";
constexpr char kNodeId[] = "node_id";
constexpr char kSyncId[] = "sync_id";
// The selection band's inset from either side of the row, in 96-DPI pixels.
constexpr int kBandInset = 3;
const QColor kBandColour(0, 134, 229);

QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// A server's folder name the tree can show: its path is the names joined
// by "/", so a name that is empty, "." or "..", or holds a "/" (or a NUL)
// would name another folder, or the root, in every request made from it.
bool IsShownName(const std::string& name) {
  // The explicit length 2 keeps the NUL in the search set; built from the literal alone, the
  // string would end before it and hold just the slash.
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

QJsonObject ItemData(const QTreeWidgetItem* item) {
  return item->data(0, Qt::UserRole).toJsonObject();
}

// Gives 0 when the key is absent or its text is not a number, so a folder stored without a sync id
// reads the same as one stored with 0.
uint64_t IdOf(const QJsonObject& data, const char* key) {
  return data.value(QLatin1String(key)).toString().toULongLong();
}

// The item has no parent yet, so the caller must add it to the tree, which then owns it. A null
// `sync_id` leaves that key out.
QTreeWidgetItem* NewFolderItem(const QString& name, bool exist, uint64_t node_id, const uint64_t* sync_id) {
  auto* item = new QTreeWidgetItem(QStringList(name));
  QJsonObject data;
  data.insert(QLatin1String(kExist), exist);
  // Ids are kept as decimal text because a JSON number has no unsigned 64-bit form, and large ids
  // would lose digits.
  data.insert(QLatin1String(kNodeId), QString::number(node_id));
  if (sync_id != nullptr) data.insert(QLatin1String(kSyncId), QString::number(*sync_id));
  item->setData(0, Qt::UserRole, data);
  // The arrow shows before any child is known; without it the user could not expand the folder,
  // and expanding is what asks for its children.
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  if (!exist) item->setForeground(0, QBrush(Qt::gray, Qt::SolidPattern));
  return item;
}

double Scale() { return UIResourceManager::getInstance()->getScale(); }

}  // namespace

// A null `registry` falls back to the shared one. The pointer is kept and used on each rebuild, so
// a registry passed in must outlive the widget.
TreeWidget::TreeWidget(QWidget* parent, BHManager* registry)
    : QTreeWidget(parent), registry_(registry != nullptr ? registry : &BHManager::getInstance()) {
  setColumnCount(1);
  setFocusPolicy(Qt::NoFocus);
  setTextElideMode(Qt::ElideNone);
  header()->hide();
  // Long names widen the column (each change resizes it to its
  // contents); the tree then scrolls sideways.
  header()->setStretchLastSection(false);

  connect(this, &QTreeWidget::itemClicked, this, &TreeWidget::slotItemClicked);
  connect(this, &QTreeWidget::itemExpanded, this, &TreeWidget::slotItemExpanded);

  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(this, &TreeWidget::sigRequestPathChange, hub, &GlobalConnecter::sigRequestPathChange);
  connect(this, &TreeWidget::sigRequestSubfolderList, hub, &GlobalConnecter::sigRequestSubfolderList);
  connect(this, &TreeWidget::sigRequestNoSuchDirectoryMask, hub, &GlobalConnecter::sigRequestNoSuchDirectoryMask);
  connect(this, &TreeWidget::sigRequestUnmaskNoSuchDirectory, hub,
          &GlobalConnecter::sigRequestUnmaskNoSuchDirectory);
  connect(this, &TreeWidget::sigUpdateNodeList, hub, &GlobalConnecter::sigUpdateNodeList);
  connect(this, &TreeWidget::sigRaiseError, hub, &GlobalConnecter::sigRaiseError);
  connect(hub, &GlobalConnecter::sigResponseDateTimeChangeForExplorer, this,
          &TreeWidget::slotHandleDateTimeChangeResponse);
  connect(hub, &GlobalConnecter::sigResponsePathChange, this, &TreeWidget::slotHandlePathChangeResponse);
  connect(hub, &GlobalConnecter::sigResponseSubfolderRequest, this, &TreeWidget::slotHandleSubfolderListResponse);
}

TreeWidget::~TreeWidget() = default;

// ---- paths and items ----

QString TreeWidget::itemPath(const QTreeWidgetItem* item) const {
  // No item means the current one. The top-level item's text is left out: b under a under the root
  // gives "a/b", and the root itself gives an empty path, as does having no item at all.
  if (item == nullptr) item = currentItem();
  if (item == nullptr || item->parent() == nullptr) return QString();
  QString path = item->text(0);
  for (const QTreeWidgetItem* up = item->parent(); up != nullptr && up->parent() != nullptr; up = up->parent()) {
    if (!up->text(0).isEmpty()) path = up->text(0) + QLatin1Char('/') + path;
  }
  return path;
}

// An empty path finds the root. With a/b loaded, "a/x" stops at a, whose path differs, so the
// result is null; "a//b" reaches b but is refused too, since b's path is "a/b". Before the first
// rebuild there is no root and every path gives null.
QTreeWidgetItem* TreeWidget::findItemByPath(const QString& path) const {
  QTreeWidgetItem* candidate = topLevelItem(0);
  if (candidate == nullptr) return nullptr;
  for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (candidate->childCount() == 0) break;
    QTreeWidgetItem* next = childNamed(candidate, part);
    if (next == nullptr) break;
    candidate = next;
  }
  // The walk drops empty parts and stops early; only an exact path counts.
  return itemPath(candidate) == path ? candidate : nullptr;
}

QTreeWidgetItem* TreeWidget::childNamed(const QTreeWidgetItem* parent, const QString& name) {
  for (int i = 0; i < parent->childCount(); ++i) {
    if (parent->child(i)->text(0) == name) return parent->child(i);
  }
  return nullptr;
}

bool TreeWidget::itemExists(const QTreeWidgetItem* item) {
  return item != nullptr && ItemData(item).value(QLatin1String(kExist)).toBool();
}

uint64_t TreeWidget::itemNodeId(const QTreeWidgetItem* item) {
  return item == nullptr ? 0 : IdOf(ItemData(item), kNodeId);
}

void TreeWidget::addSubfolderItems(QTreeWidgetItem* parent, const std::vector<Larkspan::Node>& nodes) {
  if (nodes.empty()) {
    // An empty answer removes the arrow only while the folder has no children, so folders added
    // earlier stay reachable.
    if (parent->childCount() == 0) parent->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    return;
  }
  appendFolderItems(parent, nodes, false);
  resizeColumnToContents(0);
}

// `from_tree` tells which listing the nodes come from: tree levels mark folders by is_dir and
// supply a sync id, other listings mark them by file_type and the sync id is not stored.
void TreeWidget::appendFolderItems(QTreeWidgetItem* parent, const std::vector<Larkspan::Node>& nodes,
                                   bool from_tree) {
  QList<QTreeWidgetItem*> added;
  for (const Larkspan::Node& node : nodes) {
    const bool folder = from_tree ? node.is_dir : node.file_type == SFT_DIRECTORY;
    if (!folder || !IsShownName(node.name)) continue;
    const QString name = Utf8(node.name);
    // A second answer for the same folder (two expansions before the
    // first answer) must not list its folders twice.
    if (childNamed(parent, name) != nullptr) continue;
    // New items join the parent only after the loop, so childNamed cannot see a name repeated
    // within this same list; the pending items are searched as well.
    bool listed_now = false;
    for (const QTreeWidgetItem* item : added) listed_now = listed_now || item->text(0) == name;
    if (listed_now) continue;
    added.append(NewFolderItem(name, true, node.node_id, from_tree ? &node.sync_id : nullptr));
  }
  parent->addChildren(added);
}

// Runs from the root down to `item`, both included: for a/b it holds root, a, b. Only the two ids
// are filled in, and a null item gives an empty chain.
std::vector<Larkspan::Node> TreeWidget::collectNodeChain(const QTreeWidgetItem* item) {
  std::vector<Larkspan::Node> chain;
  for (; item != nullptr; item = item->parent()) {
    const QJsonObject data = ItemData(item);
    Larkspan::Node node;
    node.node_id = IdOf(data, kNodeId);
    node.sync_id = IdOf(data, kSyncId);
    chain.insert(chain.begin(), node);
  }
  return chain;
}

bool TreeWidget::rootHasExistingChild() const {
  const QTreeWidgetItem* root = topLevelItem(0);
  if (root == nullptr) return false;
  for (int i = 0; i < root->childCount(); ++i) {
    if (itemExists(root->child(i))) return true;
  }
  return false;
}

// Acts only when `item` is the root. Greyed children do not count, so a root holding nothing else
// is masked as having no data.
bool TreeWidget::maskEmptyRoot(const QTreeWidgetItem* item) {
  const QTreeWidgetItem* root = topLevelItem(0);
  if (item == nullptr || item != root) return false;
  if (root->childCount() != 0 && rootHasExistingChild()) return false;
  Q_EMIT sigRequestNoSuchDirectoryMask(UiStringTable::get(kTextNoData));
  return true;
}

void TreeWidget::announceFolder(const QTreeWidgetItem* item) {
  if (itemExists(item)) {
    Q_EMIT sigRequestUnmaskNoSuchDirectory();
  } else {
    Q_EMIT sigRequestNoSuchDirectoryMask(UiStringTable::get(kTextNoSuchFolder));
  }
  // Must follow the unmask above: the root is created as existing, so it is unmasked first, and an
  // empty root then needs its own mask put back.
  maskEmptyRoot(item);
  Q_EMIT sigUpdateNodeList(collectNodeChain(item), false);
}

void TreeWidget::scrollToItemHorizontally(const QTreeWidgetItem* item) {
  const QFontMetrics metrics(item->font(0));
  const int width = static_cast<int>(metrics.horizontalAdvance(item->text(0)) * Scale());
  const int left = visualItemRect(item).left();
  QScrollBar* bar = horizontalScrollBar();
  if (left < 0 || left + width > viewport()->width()) {
    // `left` is relative to the viewport, so adding the bar's value gives the position in the
    // content. With left 500, value 100 and a viewport 400 wide, the bar goes to 400 and the item
    // starts at 200, the middle.
    bar->setValue(left + bar->value() - viewport()->width() / 2);
  } else {
    // A step away and back makes the view lay the row out again.
    bar->setValue(bar->value() - 1);
    bar->setValue(bar->value() + 1);
  }
}

void TreeWidget::reportUnknownPath(const QString& path) {
  LK_LOG(Logger::L_ERR, kLog, "Failed to Find TreeWidgetItem for %s\n", path.toUtf8().constData());
  Q_EMIT sigRaiseError(-1, UiStringTable::get(kTextLoadFailed));
}

QString TreeWidget::computerName() const {
  QList<ConnectionEntry> entries;
  registry_->getConnectionEntryList(&entries);
  // With no connection the root simply has no text. Paths are unaffected, since itemPath leaves
  // the root out.
  if (entries.isEmpty()) return QString();
  return QString::fromUtf8(entries.front().conn_info.computer_name.c_str_utf8());
}

// ---- answers ----

void TreeWidget::slotHandleDateTimeChangeResponse(ServerResponse resp) {
  // Deletes every item, so no item pointer may be kept across this call.
  clear();
  const uint64_t zero = 0;
  QTreeWidgetItem* root = NewFolderItem(computerName(), true, 0, &zero);
  addTopLevelItem(root);

  QTreeWidgetItem* deepest = root;
  const std::vector<TreeStructureLevel>& levels = resp.tree_levels;
  // Levels must come parent first: each one is found by path among the items the earlier ones
  // added. For "", "a", "a/b", the first lists a, the second is found there and lists b. A level
  // that is not found is skipped and `deepest` stays at the last one found.
  for (size_t k = 0; k < levels.size(); ++k) {
    QTreeWidgetItem* level_item = findItemByPath(levels[k].path);
    if (level_item == nullptr) continue;
    deepest = level_item;
    appendFolderItems(level_item, levels[k].node_list, true);
    if (k + 1 < levels.size()) {
      const TreeStructureLevel& next = levels[k + 1];
      bool listed = false;
      for (const Larkspan::Node& node : levels[k].node_list) listed = listed || Utf8(node.name) == next.name;
      // A folder of the path that did not exist at that moment still shows,
      // greyed, so the user sees where the path leads.
      if (!listed && childNamed(level_item, next.name) == nullptr) {
        level_item->addChild(NewFolderItem(next.name, false, next.node_id, nullptr));
      }
    }
  }
  resizeColumnToContents(0);

  announceFolder(deepest);
  // Made current before expanding, so slotItemExpanded takes it as already listed and sends no
  // subfolder request.
  setCurrentItem(deepest);
  expandItem(deepest);
}

void TreeWidget::slotHandlePathChangeResponse(ServerResponse resp) {
  QTreeWidgetItem* item = findItemByPath(resp.path);
  if (item == nullptr) {
    // A folder entered from the table that the tree's own listings left
    // out (a later page of its parent) joins its loaded parent.
    const int slash = resp.path.lastIndexOf(QLatin1Char('/'));
    const QString name = resp.path.mid(slash + 1);
    // For "a/b/c" the parent is "a/b"; for "c" there is no slash and the empty path gives the
    // root.
    QTreeWidgetItem* parent = findItemByPath(slash < 0 ? QString() : resp.path.left(slash));
    // A parent without children has not been loaded; adding one here would make it look loaded,
    // and slotItemExpanded would then never ask for the rest.
    if (parent != nullptr && parent->childCount() != 0 && !name.isEmpty() && itemExists(parent)) {
      item = NewFolderItem(name, true, resp.node_id, nullptr);
      parent->addChild(item);
    }
  }
  if (item == nullptr) {
    reportUnknownPath(resp.path);
    return;
  }
  setCurrentItem(item);
  scrollToItemHorizontally(item);
  maskEmptyRoot(item);
  // A folder that already has children keeps them as they are; this listing is not merged in.
  if (item->childCount() == 0) {
    addSubfolderItems(item, resp.node_list);
    expandItem(item);
    // Covers a listing that has nodes but no folder to show, for which addSubfolderItems leaves
    // the arrow in place.
    if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
  }
}

void TreeWidget::slotHandleSubfolderListResponse(ServerResponse resp) {
  QTreeWidgetItem* item = findItemByPath(resp.path);
  if (item == nullptr) {
    reportUnknownPath(resp.path);
    return;
  }
  addSubfolderItems(item, resp.node_list);
}

// ---- the user ----

void TreeWidget::slotItemExpanded(QTreeWidgetItem* item) {
  resizeColumnToContents(0);
  if (item == currentItem()) {
    // The current folder was filled from its own listing: nothing to ask.
    if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    return;
  }
  // Having children means the folder was loaded before, so opening it again costs no request.
  if (item->childCount() != 0) return;
  Q_EMIT sigRequestSubfolderList(itemPath(item), itemNodeId(item));
}

void TreeWidget::slotItemClicked(QTreeWidgetItem* current, int /*column*/) {
  resizeColumnToContents(0);
  announceFolder(current);
  Q_EMIT sigRequestPathChange(itemPath(), itemNodeId(current));
}

// A left press on empty space or on a greyed folder stops here, so it neither selects nor opens
// anything. Right presses are dropped everywhere.
void TreeWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) return;
  if (event->button() == Qt::LeftButton) {
    const QTreeWidgetItem* item = itemAt(event->pos());
    if (item == nullptr || !itemExists(item)) return;
  }
  QTreeWidget::mousePressEvent(event);
}

// The base class is not called, so dragging with the button held does not move the selection to
// other rows.
void TreeWidget::mouseMoveEvent(QMouseEvent* /*event*/) {}

void TreeWidget::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (selectionModel() != nullptr && selectionModel()->isSelected(index) && itemFromIndex(index) != nullptr) {
    // The fraction is cut off: at a scale of 1.5 the inset is 4 pixels, not 4.5.
    const int inset = static_cast<int>(kBandInset * Scale());
    QRect band = option.rect;
    band.setLeft(band.left() + inset);
    band.setRight(band.right() - inset);
    painter->save();
    painter->setPen(Qt::white);
    painter->setBrush(kBandColour);
    painter->drawRect(band);
    painter->restore();
  }
  // Drawn after the band so that the text and arrow lie on top of it.
  QTreeWidget::drawRow(painter, option, index);
}
