// BlackList2: a compiled black list behind a mutex, so that the folder
// watcher, the command thread and the workers can test paths against one
// list while another thread reloads it. Every backup task has one (its
// "blacklist.filter"), every selective-sync profile owns one, and the
// engine keeps process-wide system lists, one per server version threshold
// (getInstance).
//
// A reload reads the new file into a record of its own and swaps it in only
// once it was accepted: a failed Load keeps the rules the list held (an
// empty black list would let every excluded file through).
//
// Thread-safe: each list has its own mutex; tests, loads and clears of one
// list are serialized, and no file is read while it is held. GetFilter
// keeps the list locked until ReturnFilter (same thread, nothing else
// called on the list in between). The editing operations are static and
// take no lock: they work on a record obtained by GetFilter.
#pragma once

#include <cstdint>

#include "filter/filter.h"
#include "filter/locked-record.h"
#include "lib/ustring/ustring.h"

class BlackList2 {
 public:
  // Names a rule in the editing operations.
  enum FilterKey {
    FILTER_KEY_CHAR = 0,
    FILTER_KEY_PREFIX = 1,
    FILTER_KEY_SUFFIX = 2,
    FILTER_KEY_NAME = 3,
    FILTER_KEY_EXT = 4,
    FILTER_KEY_GLOB = 5,
    FILTER_KEY_PATH = 6,       // the directory prefixes
    FILTER_KEY_NAME_LEN = 7,
    FILTER_KEY_PATH_LEN = 8,
    FILTER_KEY_FILE_SIZE = 9,
  };

  enum InstanceFlag { INST_CREATE = 1 };

  // An empty list: every path passes.
  BlackList2();
  // Copies `other`'s rules (taken under `other`'s lock).
  BlackList2(const BlackList2& other);
  // Replaces the rules by a copy of `other`'s. The copy is made under
  // `other`'s lock and swapped in under this one's; the two are never held
  // together.
  BlackList2& operator=(const BlackList2& other);
  ~BlackList2();

  // Reads the rule file at `path` (UTF-8). 0 and the new rules in place;
  // -1 when the file is missing, malformed or refused by the version rule,
  // and the list keeps the rules it held.
  [[nodiscard]] int Load(const ustring& path);
  // Writes the rules to `path` (filter_write). 0 or -1.
  [[nodiscard]] int Write(const ustring& path);
  // Empty the list.
  void Clear();
  void Destroy();

  // filter_test_path with is_dir 0 or 1 on the path's UTF-8 form,
  // filter_test_file_size and filter_test_full_path_size; results as in
  // filter/filter-match.h.
  int TestFilePath(const ustring& path) const;
  int TestDirectoryPath(const ustring& path) const;
  int TestFileSize(uint64_t size) const;
  int TestFullPathSize(uint64_t length) const;

  // The version stated by the loaded file.
  int GetMajorVersion() const;
  int GetMinorVersion() const;

  // Locks the list and hands out its record for reading or editing;
  // ReturnFilter unlocks it.
  Filter* GetFilter();
  void ReturnFilter();

  // Editing operations on a section of a record from GetFilter. 0, or -1
  // for a key the section does not have, an empty text (it would bar every
  // name, and the file format cannot hold it) or when memory runs out. A
  // text is added to a set only when no entry equals it with ASCII case
  // folded; adding an existing entry is a success that changes nothing.
  static int InsertFilter(VersionSection* section, int major, int minor);
  // FILTER_KEY_NAME_LEN (max_length), FILTER_KEY_PATH_LEN (max_path).
  static int InsertFilter(CommonSection* section, FilterKey key, uint64_t number);
  // FILTER_KEY_CHAR replaces black_char; PREFIX, SUFFIX, NAME, PATH add.
  static int InsertFilter(CommonSection* section, FilterKey key, const ustring& text);
  // FILTER_KEY_FILE_SIZE (max_size).
  static int InsertFilter(FileSection* section, FilterKey key, uint64_t number);
  // CHAR replaces; PREFIX, SUFFIX, NAME, EXT, GLOB add.
  static int InsertFilter(FileSection* section, FilterKey key, const ustring& text);
  // CHAR replaces; PREFIX, SUFFIX, NAME add.
  static int InsertFilter(DirectorySection* section, FilterKey key, const ustring& text);
  // Removes the first entry equal to `text` byte for byte (case counts); a
  // text not present is a success. Common: PREFIX, SUFFIX, NAME, PATH;
  // File: PREFIX, SUFFIX, NAME, EXT, GLOB.
  static int RemoveFilter(CommonSection* section, FilterKey key, const ustring& text);
  static int RemoveFilter(FileSection* section, FilterKey key, const ustring& text);
  // True when an entry equals `text` with ASCII case folded.
  static bool StringSetValueExist(const value_type_string_set* set, const ustring& text);

  // The process-wide system list for a server version: with INST_CREATE
  // the one stored under exactly `version` (created empty when missing);
  // without it, the one with the highest version not above `version`, or
  // version 0 (created empty when missing) when every stored version is
  // above it. The lists live until ResetInstances or the process's end.
  static BlackList2* getInstance(int version, int flags = 0);
  // Destroys every system list, so that the next getInstance starts from
  // an empty table. For tests and shutdown: no pointer from getInstance may
  // be in use.
  static void ResetInstances();

 private:
  LockedRecord<Filter> filter;  // the rules and their mutex
};
