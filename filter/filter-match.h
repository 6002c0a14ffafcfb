// Tests of one item of a backup task against the rule records of
// filter/filter.h: a file or folder path against a black list, a file size,
// a full-path length or an extended-attribute name against its limits, a
// file name against a white list or a force-hash-check list, and the glob
// matcher of "black_glob".
//
// Paths are relative to the task root, begin with "/" and use "/" between
// components; texts are UTF-8 bytes. Names, prefixes, suffixes,
// extensions, globs and directory prefixes compare with ASCII letters
// folded (other bytes exactly); "black_char" bytes compare exactly.
//
// Plain functions without locks; callers guard the records
// (filter/black-list.h). They allocate nothing and walk the path in place,
// and every test costs time linear in the path and the rules: globs are
// matched without backtracking.
#pragma once

#include <cstdint>

#include "filter/filter.h"

// Longest folder part of a file path (and longest folder path), name,
// extension and folder component piece, in bytes.
constexpr size_t kFilterMaxFolderBytes = 4095;
constexpr size_t kFilterMaxNameBytes = 511;

// 0 when the path passes; else the code of the first rule that bars it
// (FILTER_COMMON_*, FILTER_FILE_*, FILTER_DIR_*), or FILTER_ERROR when the
// path cannot be examined (a file path not beginning with "/", a name over
// kFilterMaxNameBytes, a folder part over kFilterMaxFolderBytes). Order:
// directory prefixes; for a file its name (common, then "File" rules, then
// the extension); then every folder component from the root ("Common" and
// "Directory" rules), for a folder its own name included.
int filter_test_path(const Filter* filter, int is_dir, const char* path);

// FILTER_FILE_FILE_SIZE when File.max_size is set and `size` is above it.
int filter_test_file_size(const Filter* filter, uint64_t size);

// FILTER_COMMON_PATH_LEN when Common.max_path is set and `length` (the full
// local path in UTF-16 units) is above it.
int filter_test_full_path_size(const Filter* filter, uint64_t length);

// FILTER_EA_NAME when `name` equals an entry of EA.black_ea_name.
int filter_test_ea(const Filter* filter, const char* name);

// 0 when `name` matches `pattern`, -1 when not. "*" stands for any run of
// bytes (the empty one too); every other byte matches itself, ASCII case
// folded. The first literal piece is anchored at the start and the last at
// the end (unless the pattern begins or ends with "*"); the pieces between
// are taken at their leftmost place, which is never worse for what
// follows, so no backtracking is needed.
int filter_glob(const char* name, const char* pattern);

// 0 when `name` (the last component of a path) is white-listed, -1 when
// not or when it is empty: its extension (after the last full stop; a
// leading full stop does not count) equals an entry, or an entry is "*".
// An empty white list admits nothing.
int white_list_test(const WhiteList* list, const char* name);

// 1 when `name`'s content is always compared by hash (extension or "*" as
// above), 0 when not, -1 for an empty name.
int force_hash_extension_test(const ForceHashCheckList* list, const char* name);
