// PathList: the status updater's ordered list of file paths (the files
// waiting to be backed up, the files the engine failed to read). Paths stay
// in arrival order, a path may be held more than once, and removing one
// equal entry takes the oldest of them, as a QStringList's removeOne would;
// unlike a QStringList, append, contains and removeOne cost the same
// whatever the list's length, so a first backup of a million files stays
// linear over its run.
//
// Not thread-safe: the owner (UIUpdater) guards it with its list lock.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <list>

class PathList {
 public:
  PathList() = default;
  PathList(const PathList&) = delete;
  PathList& operator=(const PathList&) = delete;

  void append(const QString& path);
  bool contains(const QString& path) const;
  // Removes the oldest entry equal to `path`; false when there is none.
  bool removeOne(const QString& path);
  // Removes every entry that starts with `prefix` (case-sensitive); returns
  // how many went. Linear in the list's length.
  size_t removeStartingWith(const QString& prefix);
  // The first `max` entries in list order (all of them for a larger max).
  QStringList first(int max) const;
  int size() const { return static_cast<int>(order_.size()); }
  bool isEmpty() const { return order_.empty(); }
  void clear();

 private:
  struct Entry;
  using Order = std::list<Entry>;
  // One entry of the list; equal entries are chained oldest to newest.
  struct Entry {
    QString path;
    Order::iterator next_same;  // the next entry of the same path; valid only when has_next_same
    bool has_next_same = false;
  };
  // The oldest and the newest entry of a path held.
  struct Places {
    Order::iterator oldest;
    Order::iterator newest;
  };

  // Drops the oldest entry of the path at `found`, which must be `it`.
  void eraseOldest(QHash<QString, Places>::iterator found, Order::iterator it);

  Order order_;  // every entry, oldest first
  // For each path held, its oldest and newest entries; a path no longer
  // held has no key. A path held once costs one list node and one hash
  // node, nothing more.
  QHash<QString, Places> places_;
};
