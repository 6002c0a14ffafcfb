// Records of a task's selective-sync sets, as the filter database stores
// them: the black-list entries and white-list extensions in force when the
// task's filters were last applied. Plain values, no lock.
#pragma once

#include <cstdint>
#include <set>

#include "lib/ustring/ustring.h"

// One entry. Ordered and equal by filter_desc alone (bytewise); sync_id is
// carried along.
struct FilterInfo {
  uint64_t sync_id = 0;  // 0 for every entry derived from filter files
  ustring filter_desc;   // the entry's text

  bool operator<(const FilterInfo& other) const;
  bool operator==(const FilterInfo& other) const;
};

// A task's selective-sync sets. Equal when each set holds the same texts
// and the black_size texts are equal.
struct SelectiveSyncInfo {
  std::set<FilterInfo> black_path;
  std::set<FilterInfo> black_name;
  std::set<FilterInfo> black_suffix;
  std::set<FilterInfo> black_prefix;
  std::set<FilterInfo> black_common_prefix;
  std::set<FilterInfo> black_glob;
  std::set<FilterInfo> white_ext;  // extensions without the dot, or "*"
  FilterInfo black_size;           // byte count in decimal; "" or "0": no limit

  bool operator==(const SelectiveSyncInfo& other) const;
};
