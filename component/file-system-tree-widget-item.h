// One folder of a folder tree (the folder tree dialog, the server folder
// tree, the wizard's backup chooser). The owners fill the public fields;
// the item itself only decides how it sorts. GUI thread only.
#pragma once

#include <QString>
#include <QTreeWidgetItem>
#include <QtGlobal>

class FileSystemTreeWidgetItem : public QTreeWidgetItem {
 public:
  // Item type 0, empty path, ids 0, flags false, blockState 0.
  FileSystemTreeWidgetItem();

  // Items whose path is exactly "home" (case-sensitive) come before every
  // other item in ascending order, whatever their texts; two "home" items
  // are equal; otherwise QTreeWidgetItem's comparison of the sort column's
  // text decides. The rule holds from both sides, so Qt's stable sort puts
  // "home" first whatever the insertion order. An `other` that is not a
  // FileSystemTreeWidgetItem counts as not "home" (such an item compares
  // by the base rule from its own side: mix no other items into a tree).
  bool operator<(const QTreeWidgetItem& other) const override;

  // The folder's path in its tree (a server path, or a local one).
  QString path;
  // The server view and node of the folder; 0 until the owner sets them.
  quint64 viewId = 0;
  quint64 nodeId = 0;
  // The item is a hidden placeholder child, shown until the real children
  // are listed.
  bool isPlaceholder = false;
  // The folder's share is read-only for the account.
  bool readOnly = false;
  // The item holds a placeholder child (its children are not listed yet).
  bool holdsPlaceholder = false;
  // The conflict code the owner sets; 0 for none.
  int blockState = 0;
};
