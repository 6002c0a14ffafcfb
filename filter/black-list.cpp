/*
 * Wraps a filter record in a lock, edits its sections and keeps the process-wide table of system
 * lists. Loads, copies and path tests go through the `filter` member, which pairs the rules with
 * their mutex. Editing takes three steps: GetFilter locks and hands out the record, the static
 * InsertFilter and RemoveFilter overloads change one of its sections, and ReturnFilter unlocks.
 * The table has a separate mutex, which guards finding and creating lists but not the rules inside
 * them.
 */
#include "filter/black-list.h"

#include <cstring>
#include <map>
#include <memory>

#include "filter/filter-match.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

// Tells LockedRecord how to set up, free, read and copy a Filter. Both constructors pass it, so
// every list handles its record the same way.
const LockedRecord<Filter>::Ops kFilterOps = {filter_init, filter_destroy, filter_read, filter_copy};

}  // namespace

BlackList2::BlackList2() : filter(kFilterOps) {}

// The new list starts with its own empty record and its own mutex, then takes the rules over, so
// later changes to either list don't reach the other.
BlackList2::BlackList2(const BlackList2& other) : filter(kFilterOps) { filter.CopyFrom(other.filter); }

// Needs no test for self-assignment: the copy is finished under the source's lock before this
// list's lock is taken, so `c = c` neither deadlocks nor loses the rules.
BlackList2& BlackList2::operator=(const BlackList2& other) {
  filter.CopyFrom(other.filter);
  return *this;
}

BlackList2::~BlackList2() = default;

int BlackList2::Load(const ustring& path) { return filter.Load(path.c_str_utf8()); }

// The file is written inside With, so other users of this list wait until the write has ended;
// Load, in contrast, reads its file without the lock.
int BlackList2::Write(const ustring& path) {
  return filter.With([&](const Filter& f) { return filter_write(&f, path.c_str_utf8()); });
}

void BlackList2::Clear() { filter.Clear(); }

// Does the same as Clear: the mutex stays alive and the list can be loaded or edited again.
void BlackList2::Destroy() { filter.Clear(); }

int BlackList2::TestFilePath(const ustring& path) const {
  return filter.With([&](const Filter& f) { return filter_test_path(&f, 0, path.c_str_utf8()); });
}

int BlackList2::TestDirectoryPath(const ustring& path) const {
  return filter.With([&](const Filter& f) { return filter_test_path(&f, 1, path.c_str_utf8()); });
}

int BlackList2::TestFileSize(uint64_t size) const {
  return filter.With([&](const Filter& f) { return filter_test_file_size(&f, size); });
}

int BlackList2::TestFullPathSize(uint64_t length) const {
  return filter.With([&](const Filter& f) { return filter_test_full_path_size(&f, length); });
}

int BlackList2::GetMajorVersion() const {
  return filter.With([](const Filter& f) { return f.Version.major; });
}

int BlackList2::GetMinorVersion() const {
  return filter.With([](const Filter& f) { return f.Version.minor; });
}

// Nothing releases this lock automatically: every path out of the caller, early returns included,
// has to reach ReturnFilter, or the next test or load of the list blocks.
Filter* BlackList2::GetFilter() { return filter.Lock(); }

void BlackList2::ReturnFilter() { filter.Unlock(); }

// ---- editing ----------------------------------------------------------------

namespace {

// Folds A-Z only, so the bytes of non-ASCII UTF-8 letters must match exactly. Texts of different
// length differ at the shorter one's terminator: "ab" against "abc" compares 0 with 'c' and stops
// there.
bool EqualFolded(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a);
    unsigned char y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// The spelling stored first stays: after "~Lock", adding "~lock" returns 0 and leaves the set as
// it was.
int AddUnique(value_type_string_set* set, const ustring& text) {
  if (text.empty()) return -1;
  if (BlackList2::StringSetValueExist(set, text)) return 0;
  return vt_string_set_insert(set, text.c_str_utf8());
}

// Replaces the whole character list instead of adding to it. The empty check comes before the
// assignment, so a refused text leaves the old characters in place.
int ReplaceChars(value_type_string* value, const ustring& text) {
  if (text.empty()) return -1;
  return vt_string_assign(value, text.c_str_utf8());
}

}  // namespace

bool BlackList2::StringSetValueExist(const value_type_string_set* set, const ustring& text) {
  for (size_t i = 0; i < set->used; ++i) {
    if (EqualFolded(set->set[i], text.c_str_utf8())) return true;
  }
  return false;
}

int BlackList2::InsertFilter(VersionSection* section, int major, int minor) {
  section->major = major;
  section->minor = minor;
  return 0;
}

int BlackList2::InsertFilter(CommonSection* section, FilterKey key, uint64_t number) {
  switch (key) {
    case FILTER_KEY_NAME_LEN: section->max_length = number; return 0;
    case FILTER_KEY_PATH_LEN: section->max_path = number; return 0;
    default: return -1;
  }
}

// FILTER_KEY_PATH lands in black_dir_prefix. A key without a case returns -1 before anything in
// the section is touched, as in the other overloads.
int BlackList2::InsertFilter(CommonSection* section, FilterKey key, const ustring& text) {
  switch (key) {
    case FILTER_KEY_CHAR: return ReplaceChars(&section->black_char, text);
    case FILTER_KEY_PREFIX: return AddUnique(&section->black_prefix, text);
    case FILTER_KEY_SUFFIX: return AddUnique(&section->black_suffix, text);
    case FILTER_KEY_NAME: return AddUnique(&section->black_name, text);
    case FILTER_KEY_PATH: return AddUnique(&section->black_dir_prefix, text);
    default: return -1;
  }
}

int BlackList2::InsertFilter(FileSection* section, FilterKey key, uint64_t number) {
  if (key != FILTER_KEY_FILE_SIZE) return -1;
  section->max_size = number;
  return 0;
}

int BlackList2::InsertFilter(FileSection* section, FilterKey key, const ustring& text) {
  switch (key) {
    case FILTER_KEY_CHAR: return ReplaceChars(&section->black_char, text);
    case FILTER_KEY_PREFIX: return AddUnique(&section->black_prefix, text);
    case FILTER_KEY_SUFFIX: return AddUnique(&section->black_suffix, text);
    case FILTER_KEY_NAME: return AddUnique(&section->black_name, text);
    case FILTER_KEY_EXT: return AddUnique(&section->black_ext, text);
    case FILTER_KEY_GLOB: return AddUnique(&section->black_glob, text);
    default: return -1;
  }
}

int BlackList2::InsertFilter(DirectorySection* section, FilterKey key, const ustring& text) {
  switch (key) {
    case FILTER_KEY_CHAR: return ReplaceChars(&section->black_char, text);
    case FILTER_KEY_PREFIX: return AddUnique(&section->black_prefix, text);
    case FILTER_KEY_SUFFIX: return AddUnique(&section->black_suffix, text);
    case FILTER_KEY_NAME: return AddUnique(&section->black_name, text);
    default: return -1;
  }
}

// FILTER_KEY_CHAR has no case here or in the File overload, so removing characters gives -1; they
// can only be replaced through InsertFilter.
int BlackList2::RemoveFilter(CommonSection* section, FilterKey key, const ustring& text) {
  switch (key) {
    case FILTER_KEY_PREFIX: return vt_string_set_remove(&section->black_prefix, text.c_str_utf8());
    case FILTER_KEY_SUFFIX: return vt_string_set_remove(&section->black_suffix, text.c_str_utf8());
    case FILTER_KEY_NAME: return vt_string_set_remove(&section->black_name, text.c_str_utf8());
    case FILTER_KEY_PATH: return vt_string_set_remove(&section->black_dir_prefix, text.c_str_utf8());
    default: return -1;
  }
}

int BlackList2::RemoveFilter(FileSection* section, FilterKey key, const ustring& text) {
  switch (key) {
    case FILTER_KEY_PREFIX: return vt_string_set_remove(&section->black_prefix, text.c_str_utf8());
    case FILTER_KEY_SUFFIX: return vt_string_set_remove(&section->black_suffix, text.c_str_utf8());
    case FILTER_KEY_NAME: return vt_string_set_remove(&section->black_name, text.c_str_utf8());
    case FILTER_KEY_EXT: return vt_string_set_remove(&section->black_ext, text.c_str_utf8());
    case FILTER_KEY_GLOB: return vt_string_set_remove(&section->black_glob, text.c_str_utf8());
    default: return -1;
  }
}

// ---- system lists -----------------------------------------------------------

namespace {

// The system lists by version. Link fills them on the command thread
// before any task runs, but a lookup may also create version 0, so the
// table has a lock of its own; the lists it holds lock themselves.
struct SystemLists {
  cat::ThreadMutex mutex;
  // Lookups rely on the map's ascending order. Each list is held by pointer, so adding versions
  // never moves a list that getInstance has handed out.
  std::map<int, std::unique_ptr<BlackList2>> by_version;  // guarded by mutex
};

// The table is created on the first call, which C++ makes safe between threads. It is never
// deleted, so no destructor at exit takes the lists from a thread still using them.
SystemLists& Lists() {
  static SystemLists* lists = new SystemLists;  // lives until the process ends
  return *lists;
}

// The caller must hold lists.mutex. Indexing the map inserts a null slot for a new version, which
// is filled at once; a known version returns its existing list.
BlackList2* FindOrCreateLocked(SystemLists& lists, int version) {
  std::unique_ptr<BlackList2>& slot = lists.by_version[version];
  if (!slot) slot = std::make_unique<BlackList2>();
  return slot.get();
}

}  // namespace

// With 0, 7 and 4150 stored, version 100 finds 4150 as the first above it and steps back to 7. The
// table's lock ends on return; from then on the list's own mutex protects its rules.
BlackList2* BlackList2::getInstance(int version, int flags) {
  SystemLists& lists = Lists();
  cat::LockGuard guard(lists.mutex);
  if (flags & INST_CREATE) return FindOrCreateLocked(lists, version);
  auto it = lists.by_version.upper_bound(version);  // first above `version`
  if (it != lists.by_version.begin()) return std::prev(it)->second.get();
  // Reached when the table is empty or every stored version is higher. The list is stored under 0,
  // so later lookups share it.
  return FindOrCreateLocked(lists, 0);
}

void BlackList2::ResetInstances() {
  SystemLists& lists = Lists();
  // Declared outside the locked block: the swap empties the table under the mutex, and the old
  // lists are destroyed at the end of the function, after the mutex is released.
  std::map<int, std::unique_ptr<BlackList2>> gone;
  {
    cat::LockGuard guard(lists.mutex);
    gone.swap(lists.by_version);
  }
}
