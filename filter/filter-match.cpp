#include "filter/filter-match.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace {

using std::string_view;

inline unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool EqualFolded(string_view a, string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool StartsFolded(string_view text, string_view prefix) {
  return prefix.size() <= text.size() && EqualFolded(text.substr(0, prefix.size()), prefix);
}

bool EndsFolded(string_view text, string_view suffix) {
  return suffix.size() <= text.size() && EqualFolded(text.substr(text.size() - suffix.size()), suffix);
}

bool HasCharOf(string_view name, const value_type_string& chars) {
  if (chars.str == nullptr || chars.str[0] == '\0') return false;
  for (char c : name) {
    if (c != '\0' && strchr(chars.str, c) != nullptr) return true;
  }
  return false;
}

// The entry (NUL-terminated) equals `name`, or with `prefix_only` begins
// it; no strlen, so a mismatch costs its first differing byte.
bool MatchesEntry(string_view name, const char* entry, bool prefix_only) {
  size_t i = 0;
  for (; entry[i] != '\0'; ++i) {
    if (i == name.size() || Fold(entry[i]) != Fold(name[i])) return false;
  }
  return prefix_only || i == name.size();
}

bool NameIn(string_view name, const value_type_string_set& set) {
  for (size_t i = 0; i < set.used; ++i) {
    if (MatchesEntry(name, set.set[i], false)) return true;
  }
  return false;
}

// An empty entry (never read from a file) would bar every name and path;
// it is skipped.
bool PrefixIn(string_view name, const value_type_string_set& set) {
  for (size_t i = 0; i < set.used; ++i) {
    if (set.set[i][0] != '\0' && MatchesEntry(name, set.set[i], true)) return true;
  }
  return false;
}

bool SuffixIn(string_view name, const value_type_string_set& set) {
  for (size_t i = 0; i < set.used; ++i) {
    if (set.set[i][0] != '\0' && EndsFolded(name, set.set[i])) return true;
  }
  return false;
}

// The rules every name meets, a file's and each folder component's.
int TestCommonName(const CommonSection& c, string_view name) {
  if (c.max_length != 0 && name.size() > c.max_length) return FILTER_COMMON_NAME_LEN;
  if (HasCharOf(name, c.black_char)) return FILTER_COMMON_CHAR;
  if (NameIn(name, c.black_name)) return FILTER_COMMON_NAME;
  if (PrefixIn(name, c.black_prefix)) return FILTER_COMMON_PREFIX;
  if (SuffixIn(name, c.black_suffix)) return FILTER_COMMON_SUFFIX;
  return 0;
}

int TestDirectoryName(const Filter& f, string_view name) {
  int rc = TestCommonName(f.Common, name);
  if (rc != 0) return rc;
  const DirectorySection& d = f.Directory;
  if (HasCharOf(name, d.black_char)) return FILTER_DIR_CHAR;
  if (NameIn(name, d.black_name)) return FILTER_DIR_NAME;
  if (PrefixIn(name, d.black_prefix)) return FILTER_DIR_PREFIX;
  if (SuffixIn(name, d.black_suffix)) return FILTER_DIR_SUFFIX;
  return 0;
}

// Every component of `folders` from the root, empty ones skipped, an
// over-long one tested as consecutive pieces of kFilterMaxNameBytes.
int TestComponents(const Filter& f, string_view folders) {
  size_t pos = 0;
  while (pos < folders.size()) {
    size_t slash = folders.find('/', pos);
    size_t end = slash == string_view::npos ? folders.size() : slash;
    for (size_t piece = pos; piece < end; piece += kFilterMaxNameBytes) {
      size_t len = end - piece < kFilterMaxNameBytes ? end - piece : kFilterMaxNameBytes;
      int rc = TestDirectoryName(f, folders.substr(piece, len));
      if (rc != 0) return rc;
    }
    pos = end + 1;
  }
  return 0;
}

// Leftmost place at or after `from` where `piece` occurs in `text[0, end)`,
// ASCII case folded; npos when none. Knuth-Morris-Pratt, so the time is
// linear in the text searched and the piece whatever their contents.
size_t FindFolded(string_view text, size_t from, size_t end, string_view piece) {
  if (piece.empty()) return from;
  if (end < from || piece.size() > end - from) return string_view::npos;
  // A piece longer than any name the path test passes needs a table of its
  // own; only a direct filter_glob call on a long name gets there.
  constexpr size_t kStackTable = kFilterMaxNameBytes + 1;
  uint16_t stack_table[kStackTable];
  std::unique_ptr<size_t[]> heap_table;
  auto table_at = [&](size_t i) -> size_t {
    return heap_table ? heap_table[i] : stack_table[i];
  };
  auto set_table = [&](size_t i, size_t v) {
    if (heap_table) heap_table[i] = v; else stack_table[i] = static_cast<uint16_t>(v);
  };
  if (piece.size() > kStackTable) heap_table.reset(new size_t[piece.size()]);
  set_table(0, 0);
  for (size_t i = 1, k = 0; i < piece.size(); ++i) {
    while (k > 0 && Fold(piece[i]) != Fold(piece[k])) k = table_at(k - 1);
    if (Fold(piece[i]) == Fold(piece[k])) ++k;
    set_table(i, k);
  }
  for (size_t i = from, k = 0; i < end; ++i) {
    while (k > 0 && Fold(text[i]) != Fold(piece[k])) k = table_at(k - 1);
    if (Fold(text[i]) == Fold(piece[k])) ++k;
    if (k == piece.size()) return i + 1 - k;
  }
  return string_view::npos;
}

bool Glob(string_view name, string_view pattern) {
  size_t first_star = pattern.find('*');
  if (first_star == string_view::npos) return EqualFolded(name, pattern);
  size_t last_star = pattern.rfind('*');
  string_view head = pattern.substr(0, first_star);
  string_view tail = pattern.substr(last_star + 1);
  if (!StartsFolded(name, head)) return false;
  size_t pos = head.size();
  if (!EndsFolded(name, tail) || name.size() - tail.size() < pos) return false;
  size_t end = name.size() - tail.size();
  // The pieces between the first and the last asterisk, leftmost each.
  size_t p = first_star + 1;
  while (p < last_star) {
    size_t next = pattern.find('*', p);
    string_view piece = pattern.substr(p, next - p);
    if (!piece.empty()) {
      size_t at = FindFolded(name, pos, end, piece);
      if (at == string_view::npos) return false;
      pos = at + piece.size();
    }
    p = next + 1;
  }
  return true;
}

// The text after the last full stop of `name`; `*has` is false when there
// is no full stop or the only one counted would be the first byte.
string_view Extension(string_view name, bool* has) {
  size_t dot = name.rfind('.');
  *has = dot != string_view::npos && dot != 0;
  return *has ? name.substr(dot + 1) : string_view();
}

// The white- and force-hash-list rule: the extension equals an entry, or
// an entry is "*".
bool ExtensionListed(string_view name, const value_type_string_set& set) {
  bool has = false;
  string_view ext = Extension(name, &has);
  for (size_t i = 0; i < set.used; ++i) {
    if (strcmp(set.set[i], "*") == 0 || EqualFolded(ext, set.set[i])) return true;
  }
  return false;
}

}  // namespace

int filter_test_path(const Filter* filter, int is_dir, const char* path_text) {
  if (path_text == nullptr) return FILTER_ERROR;
  const Filter& f = *filter;
  string_view path(path_text);

  const value_type_string_set& prefixes = f.Common.black_dir_prefix;
  for (size_t i = 0; i < prefixes.used; ++i) {
    string_view entry(prefixes.set[i]);
    if (!entry.empty() && StartsFolded(path, entry) && (path.size() == entry.size() || path[entry.size()] == '/')) {
      return FILTER_COMMON_PATH;
    }
  }

  string_view folders;
  if (!is_dir) {
    if (path.empty() || path[0] != '/') return FILTER_ERROR;
    size_t slash = path.rfind('/');
    folders = path.substr(0, slash + 1);
    string_view name = path.substr(slash + 1);
    if (folders.size() > kFilterMaxFolderBytes || name.size() > kFilterMaxNameBytes) return FILTER_ERROR;
    bool has_ext = false;
    string_view ext = Extension(name, &has_ext);
    if (ext.size() > kFilterMaxNameBytes) return FILTER_ERROR;

    int rc = TestCommonName(f.Common, name);
    if (rc != 0) return rc;
    const FileSection& fs = f.File;
    if (HasCharOf(name, fs.black_char)) return FILTER_FILE_CHAR;
    if (PrefixIn(name, fs.black_prefix)) return FILTER_FILE_PREFIX;
    if (SuffixIn(name, fs.black_suffix)) return FILTER_FILE_SUFFIX;
    for (size_t i = 0; i < fs.black_glob.used; ++i) {
      if (Glob(name, fs.black_glob.set[i])) return FILTER_FILE_GLOB;
    }
    if (NameIn(name, fs.black_name)) return FILTER_FILE_NAME;
    if (has_ext && NameIn(ext, fs.black_ext)) return FILTER_FILE_EXT;
  } else {
    if (path.size() > kFilterMaxFolderBytes) return FILTER_ERROR;
    folders = path;
  }
  return TestComponents(f, folders);
}

int filter_test_file_size(const Filter* filter, uint64_t size) {
  uint64_t max = filter->File.max_size;
  return max != 0 && size > max ? FILTER_FILE_FILE_SIZE : 0;
}

int filter_test_full_path_size(const Filter* filter, uint64_t length) {
  uint64_t max = filter->Common.max_path;
  return max != 0 && length > max ? FILTER_COMMON_PATH_LEN : 0;
}

int filter_test_ea(const Filter* filter, const char* name) {
  if (name == nullptr) return 0;
  return NameIn(name, filter->EA.black_ea_name) ? FILTER_EA_NAME : 0;
}

int filter_glob(const char* name, const char* pattern) {
  if (name == nullptr || pattern == nullptr) return -1;
  return Glob(name, pattern) ? 0 : -1;
}

int white_list_test(const WhiteList* list, const char* name) {
  if (name == nullptr || name[0] == '\0') return -1;
  return ExtensionListed(name, list->File.white_ext) ? 0 : -1;
}

int force_hash_extension_test(const ForceHashCheckList* list, const char* name) {
  if (name == nullptr || name[0] == '\0') return -1;
  return ExtensionListed(name, list->File.force_hash_ext) ? 1 : 0;
}
