/*
 * Keeps the entries in a linked list and, in a hash, iterators to the oldest and newest entry of
 * each path, so finding a path never walks the list. Changes must keep both in step, and rely on
 * std::list iterators staying valid while other entries come and go. After appending b, a, b, the
 * first b links to the second.
 */
#include "ui-backup/path-list.h"

void PathList::append(const QString& path) {
  order_.push_back(Entry{path, {}, false});
  const Order::iterator added = std::prev(order_.end());
  auto found = places_.find(path);
  if (found == places_.end()) {
    places_.insert(path, Places{added, added});
    return;
  }
  found->newest->next_same = added;
  found->newest->has_next_same = true;
  found->newest = added;
}

bool PathList::contains(const QString& path) const { return places_.contains(path); }

void PathList::eraseOldest(QHash<QString, Places>::iterator found, Order::iterator it) {
  // The next equal entry becomes the oldest; without one the key goes, so contains turns false.
  if (it->has_next_same) {
    found->oldest = it->next_same;
  } else {
    places_.erase(found);
  }
  order_.erase(it);
}

bool PathList::removeOne(const QString& path) {
  auto found = places_.find(path);
  if (found == places_.end()) return false;
  eraseOldest(found, found->oldest);
  return true;
}

size_t PathList::removeStartingWith(const QString& prefix) {
  size_t removed = 0;
  for (auto it = order_.begin(); it != order_.end();) {
    if (!it->path.startsWith(prefix, Qt::CaseSensitive)) {
      ++it;
      continue;
    }
    // Every entry of this path starts with the prefix too, and the walk
    // meets them oldest first: this one is its path's oldest.
    const Order::iterator next = std::next(it);
    eraseOldest(places_.find(it->path), it);
    it = next;
    ++removed;
  }
  return removed;
}

QStringList PathList::first(int max) const {
  QStringList out;
  // A max of zero or less gives an empty list.
  for (auto it = order_.begin(); it != order_.end() && out.size() < max; ++it) out << it->path;
  return out;
}

void PathList::clear() {
  places_.clear();
  order_.clear();
}
