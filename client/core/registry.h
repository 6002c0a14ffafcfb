// Registry: the engine's process-wide table of backup tasks, keyed by task
// id, with a second index of each connection's tasks that are not paused.
//
// Readers never hold a pointer into the table: every read hands out copies.
// A copy's plain fields and strings are its own; its six shared members
// (filter lists, profile sets, event database) are shared with the stored
// entry, so a list reloaded through one copy is seen by every copy, while a
// new list set into a copy reaches the table only through Set.
//
// Thread contract: one mutex guards both maps and is held for the whole of
// every operation, copies included. The registry calls nothing else under
// it except the shared pointers' counts and, when a stored reference was the
// last, the destructors of what it released: the last copy of an entry may
// close its event database under the registry's mutex. So nothing that
// holds a database's lock may call the registry. Components that hold their
// own lock while calling in take theirs first; the registry never calls
// back into them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "client/event-db.h"
#include "filter/black-list.h"
#include "filter/white-list.h"
#include "lib/client-control/comparator.h"
#include "lib/selective-sync/profile.h"
#include "lib/shared_pointer.h"
#include "lib/ustring/ustring.h"

// Which permissions a backup task synchronises.
enum PermissionMode {
  PERM_SYNC_EXEC_BIT_ONLY = 0,
  PERM_SYNC_DOMAIN_ONLY = 1,
  PERM_SYNC_ALL = 2,
};

enum SyncDirection {
  TWO_WAY = 0,
  ONE_WAY_UPLOAD = 1,
  ONE_WAY_DOWNLOAD = 2,
};

class Registry {
 public:
  struct Entry {
    uint64_t conn_id = 0;
    uint64_t sess_id = 0;
    uint64_t view_id = 0;
    uint64_t node_id = 0;
    uint32_t recycle_time = 0;  // oldest recycled item, seconds since 1970; 0 unknown
    bool recursive = false;
    ustring local_path;
    ustring working_dir;
    ustring remote_path;
    ustring config_path;
    ustring share_name;
    bool isMSDOS = false;
    bool sync_mode = false;
    bool pause = true;
    PermissionMode perm_mode = PERM_SYNC_ALL;
    SyncDirection sync_direction = TWO_WAY;
    ustring conflict_policy = "compare_mtime";
    bool rename_conflict = true;
    bool ignore_server_remove = false;
    bool ignore_local_remove = false;
    Comparator::UserConfig attribute_check_strength = Comparator::USER_CONFIG_STRICT;
    bool sync_temp_file = false;
    shared_pointer<ProfileSet> server_black_lists;
    shared_pointer<ProfileSet> server_on_write_profile_lists;
    shared_pointer<BlackList2> black_list;
    shared_pointer<WhiteListCpp> white_list;
    shared_pointer<FileEventDB> event_db;
    shared_pointer<ForceHashCheckListCpp> force_hash_check_list;

    // Back to the defaults above, releasing the lists, the server black
    // lists and the event database; server_on_write_profile_lists stays.
    void clear();
  };

  struct SearchCriteria {
    uint64_t connection_id = 0;  // 0 matches any
    uint64_t view_id = 0;        // 0 matches any
    ustring remote_path;         // empty matches any; else exact
  };

  // The one process-wide registry, made on first use.
  static Registry& getInstance();

  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // For callers that must hold the mutex across calls of their own; no
  // registry operation may be called while holding it.
  void lock() { mutex.lock(); }
  void unlock() { mutex.unlock(); }

  size_t Size();
  // Tasks of the connection that are not paused; 0 for an unknown one.
  size_t GetAcitveSessionCount(uint64_t conn_id);
  // True with `entry` assigned when registered; else false, `entry` as it was.
  bool Find(uint64_t sess_id, Entry& entry);
  // The entry after `sess_id` in ascending id order, wrapping round to the
  // first; the first also for an unregistered id. False only when empty.
  bool FindNext(uint64_t sess_id, Entry& entry);
  // Appends the matching entries in ascending id order; returns how many.
  size_t Find(const SearchCriteria& criteria, std::vector<Entry>& list);
  // Replaces `list` by copies of every entry in ascending id order.
  void GetAll(std::vector<Entry>& list);
  // The oldest time wins: stores `time` when smaller than the stored value
  // or when that is 0.
  void InitRecycleTime(const Entry& entry, uint32_t time);
  void UpdateRecycleTime(const Entry& entry, uint32_t time);
  // Inserts or overwrites by sess_id, then files the id under its
  // connection in the active index, or takes it out when paused.
  void Set(const Entry& entry);
  void Remove(uint64_t sess_id);
  void Clear();
  // Remove(sess_id), or Clear() for 0.
  void Clear(uint64_t sess_id);

 private:
  void RemoveLocked(uint64_t sess_id);

  std::map<uint64_t, Entry> index;                   // guarded by mutex
  std::map<uint64_t, std::set<uint64_t>> ac_index;   // guarded by mutex
  std::mutex mutex;
};
