/*
 * Compares filter entries by their text and whole selective-sync records set by set.
 */
#include "client/core/selective-sync-info.h"

#include <cstring>

namespace {

// Compares the common length bytewise, then puts the shorter text first: "ab" comes before "abc".
int CompareDesc(const ustring& a, const ustring& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  const int c = std::memcmp(a.c_str_utf8(), b.c_str_utf8(), n);
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool SameTexts(const std::set<FilterInfo>& a, const std::set<FilterInfo>& b) {
  if (a.size() != b.size()) return false;
  // Both sets are sorted by the same order, so equal sets agree position by position. Entries are
  // compared with FilterInfo's operator==, so a differing sync_id does not count.
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (!(*i == *j)) return false;
  }
  return true;
}

}  // namespace

bool FilterInfo::operator<(const FilterInfo& other) const { return CompareDesc(filter_desc, other.filter_desc) < 0; }

bool FilterInfo::operator==(const FilterInfo& other) const {
  return CompareDesc(filter_desc, other.filter_desc) == 0;
}

bool SelectiveSyncInfo::operator==(const SelectiveSyncInfo& other) const {
  return SameTexts(black_path, other.black_path) && SameTexts(black_name, other.black_name) &&
         SameTexts(black_suffix, other.black_suffix) && SameTexts(black_prefix, other.black_prefix) &&
         SameTexts(black_common_prefix, other.black_common_prefix) && SameTexts(black_glob, other.black_glob) &&
         SameTexts(white_ext, other.white_ext) && black_size == other.black_size;
}
