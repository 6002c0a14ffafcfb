#include "ui-backup/path-list.h"

void PathList::append(const QString& path) {
  order_.push_back(path);
  places_[path].push_back(std::prev(order_.end()));
}

bool PathList::contains(const QString& path) const { return places_.contains(path); }

bool PathList::removeOne(const QString& path) {
  auto found = places_.find(path);
  if (found == places_.end()) return false;
  std::deque<Order::iterator>& places = found.value();
  order_.erase(places.front());
  places.pop_front();
  if (places.empty()) places_.erase(found);
  return true;
}

size_t PathList::removeStartingWith(const QString& prefix) {
  size_t removed = 0;
  for (auto it = order_.begin(); it != order_.end();) {
    if (!it->startsWith(prefix, Qt::CaseSensitive)) {
      ++it;
      continue;
    }
    // Every entry of this path starts with the prefix too; the walk meets
    // them oldest first, so the oldest place is always this one.
    auto found = places_.find(*it);
    found.value().pop_front();
    if (found.value().empty()) places_.erase(found);
    it = order_.erase(it);
    ++removed;
  }
  return removed;
}

QStringList PathList::first(int max) const {
  QStringList out;
  for (auto it = order_.begin(); it != order_.end() && out.size() < max; ++it) out << *it;
  return out;
}

void PathList::clear() {
  places_.clear();
  order_.clear();
}
