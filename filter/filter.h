// Rule files: the small line-oriented language in which black lists
// ("blacklist.filter", the system lists, selective-sync profiles), white
// lists ("whitelist.filter") and force-hash-check lists
// ("force-hash-check-list.filter") are kept; the records a file is read
// into; the schema tables that bind section and key names to record fields;
// the reader with its error codes and version rule; the black-list writer.
// The tests of a path against these records live in filter/filter-match.h.
//
// File format, one item a line (leading blanks skipped, "#" starts a
// comment, CR LF line ends accepted):
//   [Section]                      header: 1..32 of A-Z a-z 0-9 - _
//   key = 123                      integer (sign, digits, ".digits" dropped)
//   key = "text"                   string (C escapes, \xHH, \ooo)
//   key = "a", "b",                string set; a trailing comma continues
//         "c"                      the set on the next line
//
// Plain functions over plain structures: no lock, no logger. The reader
// writes "warning: unknown key (%s)\n" on standard output and
// "parser: %s at line %d\n" on standard error (parse_text takes the two
// streams instead). Callers that share a record between threads lock it
// themselves (filter/black-list.h, filter/white-list.h).
//
// Records own their texts (malloc'd). Every record must be initialised
// (filter_init, white_list_init, ...) before use and destroyed after; a
// destroyed record is again an initialised, empty one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- values -----------------------------------------------------------------

enum value_type {
  integer32_type = 0,   // int32_t
  integer64_type = 1,   // uint64_t (a negative value in two's complement)
  string_type = 2,      // value_type_string
  string_set_type = 3,  // value_type_string_set
};

// One owned text; `str` is null when not set.
struct value_type_string {
  char* str;
};

// A growable array of owned texts in insertion order (duplicates kept).
// `used` entries of `set` are valid; `capacity` is the room allocated.
struct value_type_string_set {
  char** set;
  size_t used;
  size_t capacity;
};

// ---- records ----------------------------------------------------------------

struct VersionSection {
  int32_t major;
  int32_t minor;
};

// Limits: 0 means no limit.
struct CommonSection {
  value_type_string black_char;           // any of these bytes bars a name
  value_type_string_set black_name;       // whole names
  value_type_string_set black_prefix;     // name beginnings
  value_type_string_set black_suffix;     // name endings
  value_type_string_set black_dir_prefix; // paths from the task root ("/a/b"): it and below
  uint64_t max_length;                    // longest name, bytes
  uint64_t max_path;                      // longest full local path, UTF-16 units
};

struct FileSection {
  value_type_string black_char;
  value_type_string_set black_prefix;
  value_type_string_set black_suffix;
  value_type_string_set black_glob;       // patterns with "*"
  value_type_string_set black_ext;        // extensions without the full stop
  value_type_string_set black_name;
  uint64_t max_size;                      // largest file, bytes
};

struct DirectorySection {
  value_type_string black_char;
  value_type_string_set black_name;
  value_type_string_set black_prefix;
  value_type_string_set black_suffix;
};

struct EASection {
  value_type_string_set black_ea_name;
};

// A black list. Fresh: version 0.0, no strings, empty sets, no limits.
struct Filter {
  VersionSection Version;
  CommonSection Common;
  FileSection File;
  DirectorySection Directory;
  EASection EA;
};

struct WhiteListFileSection {
  value_type_string_set white_ext;        // extensions; "*" admits every file
};

struct WhiteList {
  VersionSection Version;
  WhiteListFileSection File;
};

struct ForceHashCheckListFileSection {
  value_type_string_set force_hash_ext;   // extensions; "*" forces every file
};

struct ForceHashCheckList {
  VersionSection Version;
  ForceHashCheckListFileSection File;
};

// ---- schema -----------------------------------------------------------------

constexpr int kSchemaMaxSections = 32;
constexpr int kSchemaMaxKeys = 64;

struct schema_key {
  const char* name;
  value_type type;
  size_t offset;        // of the value inside its section record
};

struct schema_section {
  const char* name;
  size_t offset;        // of the section record inside the result record
  int key_count;
  schema_key keys[kSchemaMaxKeys];
};

struct schema_parser {
  int major;            // 1.0; not consulted by the reader
  int minor;
  int section_count;
  schema_section sections[kSchemaMaxSections];
};

// Tables for Filter, WhiteList and ForceHashCheckList. Several keys may name
// one field (aliases such as "black_path_prefix_selective_sync").
extern const schema_parser lk_filter_schema;
extern const schema_parser white_list_schema;
extern const schema_parser force_hash_check_list_schema;

// The first entry whose name equals `name` exactly (case-sensitive), or null.
const schema_section* search_section_schema(const char* name, const schema_parser* schema);
const schema_key* search_key_schema(const char* name, const schema_section* section_schema);

// ---- test results (stored and reported by callers: values are fixed) --------

enum filter_result_base {
  FILTER_COMMON = -256,
  FILTER_FILE = -512,
  FILTER_DIR = -768,
  FILTER_EA = -1024,
};

#define LK_FILTER_CODES(S, BASE)                                     \
  FILTER_##S##_ERROR = (BASE) - 1, FILTER_##S##_CHAR = (BASE) - 2,   \
  FILTER_##S##_PREFIX = (BASE) - 3, FILTER_##S##_SUFFIX = (BASE) - 4, \
  FILTER_##S##_NAME = (BASE) - 5, FILTER_##S##_EXT = (BASE) - 6,     \
  FILTER_##S##_GLOB = (BASE) - 7, FILTER_##S##_PATH = (BASE) - 8,    \
  FILTER_##S##_NAME_LEN = (BASE) - 9, FILTER_##S##_PATH_LEN = (BASE) - 10, \
  FILTER_##S##_FILE_SIZE = (BASE) - 11

enum filter_result {
  FILTER_PASS = 0,
  FILTER_ERROR = -1,   // the path cannot be examined
  LK_FILTER_CODES(COMMON, -256),
  LK_FILTER_CODES(FILE, -512),
  LK_FILTER_CODES(DIR, -768),
  LK_FILTER_CODES(EA, -1024),
};
#undef LK_FILTER_CODES

// ---- reader -----------------------------------------------------------------

enum parse_result {
  PARSE_DONE = 0,
  PARSE_PARTIAL = 1,   // read, but at least one key was unknown
  PARSE_ERROR = 2,
};

// Reader errors, by index (reported by name). 1, 10, 17, 18 and 19 are
// never raised: a malformed escape is VALUE_STRING_ILLEGAL_CHARACTER and an
// unknown key only a warning.
enum parse_error {
  NO_ERROR = 0,
  SECTION_MISSING_LEFT_BRACKET = 1,
  SECTION_MISSING_RIGHT_BRACKET = 2,
  SECTION_MISSING_SECTION = 3,
  SECTION_ILLEGAL_CHARACTER = 4,
  SECTION_TOO_LONG = 5,
  SECTION_UNDEFINED_SECTION = 6,
  KEY_MISSING_KEY = 7,
  KEY_ILLEGAL_CHARACTER = 8,
  KEY_TOO_LONG = 9,
  KEY_UNDEFINED_KEY = 10,
  VALUE_NUMERIC_MISSING_INTEGER_PART = 11,
  VALUE_NUMERIC_MISSING_FRACTIONAL_PART = 12,
  VALUE_NUMERIC_MISSING_VALUE = 13,
  VALUE_NUMERIC_ILLEGAL_SYNTAX = 14,
  VALUE_STRING_MISSING_LEFT_QUOTE = 15,
  VALUE_STRING_MISSING_RIGHT_QUOTE = 16,
  VALUE_STRING_ESCAPE_ILLEGAL_SEQUENCE = 17,
  VALUE_STRING_ESCAPE_ILLEGAL_HEX_VALUE = 18,
  VALUE_STRING_ESCAPE_ILLEGAL_OCT_VALUE = 19,
  VALUE_STRING_ILLEGAL_CHARACTER = 20,
  VALUE_STRING_EMPTY = 21,
  VALUE_SET_MISSING_SEPARATER = 22,
  VALUE_TOO_LONG = 23,
  LINE_NOT_ENDED = 24,
  LINE_NOT_EXPECTED = 25,
  INTERNAL_ERROR = 26,
  MAX_ERROR_CODE = 27,  // bound
};

// The error's name ("VALUE_STRING_EMPTY"); "Unknown error" outside 0..26.
const char* parse_error_name(int code);

// Reader limits.
constexpr size_t kParseLineBytes = 10296;      // a longer line is read in pieces of kParseLineBytes-1
constexpr size_t kParseNameChars = 32;         // section and key names
constexpr size_t kParseNumberChars = 4095;     // a number's text
constexpr size_t kParseStringChars = 4096;     // a string after escapes
constexpr size_t kRuleFileMaxBytes = 16u << 20;  // a larger file is refused unread

// Reads the rule file at `path` (UTF-8) into `result`, a record of the kind
// `schema` describes, adding to what it holds. PARSE_ERROR without a message
// when the file cannot be opened, is not a regular file or is larger than
// kRuleFileMaxBytes; PARSE_ERROR with one line on standard error at the
// first syntax error (`result` then holds what was read before it).
parse_result parse(const char* path, const schema_parser* schema, void* result);

// The same over `size` bytes of text in memory, warnings written to `out`
// and errors to `err` (either may be null to drop them).
parse_result parse_text(const char* text, size_t size, const schema_parser* schema, void* result,
                        FILE* out, FILE* err);

// True when a reader result is accepted: PARSE_DONE, or PARSE_PARTIAL in a
// file stating version 1.x with x above 0.
bool parse_accepted(parse_result r, const VersionSection& version);

// ---- black lists ------------------------------------------------------------

// Empties a fresh record. 0.
int filter_init(Filter* filter);
// Frees every text and leaves the record as after filter_init.
void filter_destroy(Filter* filter);
// Copies version, texts, sets and limits of `from` into the initialised
// `to`, adding to its sets. 0, or -1 when memory runs out.
[[nodiscard]] int filter_copy(Filter* to, const Filter* from);
// Reads `path` into an initialised record (adding to it). 0 when accepted
// (see parse_accepted); else -1 and the record is emptied.
[[nodiscard]] int filter_read(Filter* filter, const char* path);
// Writes the record in the file format to `stream`. 0; -1, with nothing
// written, when the record holds a value the reader would refuse back (an
// escaped text of more than kFilterValueMaxChars). Empty texts and empty
// set entries are left out: the reader refuses "".
[[nodiscard]] int filter_print(const Filter* filter, FILE* stream);
// The same into `path`: the whole text goes to a fresh file beside it,
// which then replaces `path`, so a failed or interrupted write leaves the
// old file whole. 0 or -1.
[[nodiscard]] int filter_write(const Filter* filter, const char* path);

// Longest escaped text the writer emits.
constexpr size_t kFilterValueMaxChars = 4095;
// The writer breaks set lines after every 5 entries, and earlier when a
// line would grow past this many bytes (the reader reads lines in pieces).
constexpr size_t kFilterWriterLineBytes = 8192;

// ---- white and force-hash-check lists ---------------------------------------

// 0, or -1 when memory runs out.
int white_list_init(WhiteList* list);
void white_list_destroy(WhiteList* list);
// As filter_read, with white_list_schema.
[[nodiscard]] int white_list_read(WhiteList* list, const char* path);

int force_hash_check_list_init(ForceHashCheckList* list);
void force_hash_check_list_destroy(ForceHashCheckList* list);
[[nodiscard]] int force_hash_check_list_read(ForceHashCheckList* list, const char* path);

// ---- value helpers ----------------------------------------------------------

void vt_string_init(value_type_string* value);
// Replaces the text by a copy of `text` (NUL-terminated). 0, or -1 when
// memory runs out (the old text is then kept).
[[nodiscard]] int vt_string_assign(value_type_string* value, const char* text);
[[nodiscard]] int vt_string_assign_n(value_type_string* value, const char* text, size_t n);
// `to` becomes a copy of `from` (unset when `from` is unset). 0 or -1.
[[nodiscard]] int vt_string_copy(value_type_string* to, const value_type_string* from);
void vt_string_destroy(value_type_string* value);

// Room for `capacity` entries (0 means 4). 0 or -1.
[[nodiscard]] int vt_string_set_init(value_type_string_set* set, size_t capacity);
// Appends a copy (the room doubles when full). 0 or -1.
[[nodiscard]] int vt_string_set_insert(value_type_string_set* set, const char* text);
[[nodiscard]] int vt_string_set_insert_n(value_type_string_set* set, const char* text, size_t n);
// Frees the first entry equal to `text` byte for byte and moves the last
// entry into its place. 0 whether or not one was found.
int vt_string_set_remove(value_type_string_set* set, const char* text);
// Empties `to`, gives it `from`'s capacity and inserts every entry in order.
[[nodiscard]] int vt_string_set_copy(value_type_string_set* to, const value_type_string_set* from);
// Frees every entry and the array; the set is then empty with no room.
void vt_string_set_destroy(value_type_string_set* set);
