/*
 * Keeps the task entries in a map by sess_id, and beside it the ids of unpaused tasks per
 * connection. Set and RemoveLocked change both maps under one hold of the mutex, so readers see
 * them in step. Lookups copy entries out, and the cleaner walks the table by passing its last id
 * to FindNext.
 */
#include "client/core/registry.h"

void Registry::Entry::clear() {
  // Held aside because assigning a default Entry would drop this pointer too.
  shared_pointer<ProfileSet> keep = server_on_write_profile_lists;
  *this = Entry();
  server_on_write_profile_lists = keep;
}

Registry& Registry::getInstance() {
  static Registry registry;
  return registry;
}

size_t Registry::Size() {
  std::lock_guard<std::mutex> guard(mutex);
  return index.size();
}

size_t Registry::GetAcitveSessionCount(uint64_t conn_id) {
  std::lock_guard<std::mutex> guard(mutex);
  auto it = ac_index.find(conn_id);
  // Set can leave an empty set behind for a connection whose tasks are paused; it counts 0, like
  // an unknown connection.
  return it == ac_index.end() ? 0 : it->second.size();
}

bool Registry::Find(uint64_t sess_id, Entry& entry) {
  std::lock_guard<std::mutex> guard(mutex);
  auto it = index.find(sess_id);
  if (it == index.end()) return false;
  entry = it->second;
  return true;
}

bool Registry::FindNext(uint64_t sess_id, Entry& entry) {
  std::lock_guard<std::mutex> guard(mutex);
  if (index.empty()) return false;
  auto it = index.find(sess_id);
  // With ids 3 and 7 stored, 3 gives 7, 7 wraps to 3, and an unregistered 5 also gives 3. A lone
  // entry follows itself.
  if (it == index.end()) {
    it = index.begin();
  } else if (++it == index.end()) {
    it = index.begin();
  }
  entry = it->second;
  return true;
}

size_t Registry::Find(const SearchCriteria& criteria, std::vector<Entry>& list) {
  std::lock_guard<std::mutex> guard(mutex);
  size_t added = 0;
  for (const auto& [id, stored] : index) {
    if (criteria.connection_id != 0 && stored.conn_id != criteria.connection_id) continue;
    if (criteria.view_id != 0 && stored.view_id != criteria.view_id) continue;
    if (!criteria.remote_path.empty() && stored.remote_path != criteria.remote_path) continue;
    list.push_back(stored);
    ++added;
  }
  return added;
}

void Registry::GetAll(std::vector<Entry>& list) {
  std::vector<Entry> copies;
  {
    std::lock_guard<std::mutex> guard(mutex);
    copies.reserve(index.size());
    for (const auto& [id, stored] : index) copies.push_back(stored);
  }
  // The caller's old entries are released outside the mutex.
  list.swap(copies);
}

void Registry::InitRecycleTime(const Entry& entry, uint32_t time) {
  std::lock_guard<std::mutex> guard(mutex);
  auto it = index.find(entry.sess_id);
  if (it == index.end()) return;
  // Times 100, 50, 80 in turn leave 50.
  if (it->second.recycle_time == 0 || time < it->second.recycle_time) it->second.recycle_time = time;
}

// Unlike InitRecycleTime, this may move the time later or back to 0. It writes just that field, so
// an outdated copy in `entry` cannot undo other changes.
void Registry::UpdateRecycleTime(const Entry& entry, uint32_t time) {
  std::lock_guard<std::mutex> guard(mutex);
  auto it = index.find(entry.sess_id);
  if (it != index.end()) it->second.recycle_time = time;
}

void Registry::Set(const Entry& entry) {
  std::lock_guard<std::mutex> guard(mutex);
  index[entry.sess_id] = entry;
  std::set<uint64_t>& active = ac_index[entry.conn_id];
  if (entry.pause) {
    active.erase(entry.sess_id);
  } else {
    active.insert(entry.sess_id);
  }
}

// The caller holds the mutex. The entry is erased last because its conn_id is needed to find the
// active set.
void Registry::RemoveLocked(uint64_t sess_id) {
  auto it = index.find(sess_id);
  if (it == index.end()) return;
  auto set = ac_index.find(it->second.conn_id);
  if (set != ac_index.end()) {
    set->second.erase(sess_id);
    if (set->second.empty()) ac_index.erase(set);
  }
  index.erase(it);
}

void Registry::Remove(uint64_t sess_id) {
  std::lock_guard<std::mutex> guard(mutex);
  RemoveLocked(sess_id);
}

void Registry::Clear() {
  std::lock_guard<std::mutex> guard(mutex);
  index.clear();
  ac_index.clear();
}

// Takes no lock here: Remove and Clear lock the mutex themselves, and it is not recursive.
void Registry::Clear(uint64_t sess_id) {
  if (sess_id != 0) {
    Remove(sess_id);
  } else {
    Clear();
  }
}
