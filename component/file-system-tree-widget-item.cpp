#include "component/file-system-tree-widget-item.h"

namespace {

// The folder that stays on top of its level in every ascending sort.
const QString kHomePath = QStringLiteral("home");

bool IsHome(const QTreeWidgetItem& item) {
  const auto* folder = dynamic_cast<const FileSystemTreeWidgetItem*>(&item);
  return folder != nullptr && folder->path == kHomePath;
}

}  // namespace

FileSystemTreeWidgetItem::FileSystemTreeWidgetItem() : QTreeWidgetItem(0) {}

bool FileSystemTreeWidgetItem::operator<(const QTreeWidgetItem& other) const {
  // Both sides are asked: "home" must be less than everything else, not only
  // never greater, or a stable sort keeps an earlier item in front of it.
  const bool this_home = path == kHomePath;
  const bool other_home = IsHome(other);
  if (this_home || other_home) return this_home && !other_home;
  return QTreeWidgetItem::operator<(other);
}
