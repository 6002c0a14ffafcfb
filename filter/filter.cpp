/*
 * Loads rule files into records, copies and frees those records, and writes filters back as text.
 * A schema ties section and key names to byte offsets; the reader takes the text line by line,
 * finds the field through those offsets and stores a number, a string or set entries there. The
 * read functions then apply the version rule and empty the record when the file is refused.
 * Records own their heap strings, so one must be initialised before it is read into or copied to,
 * and destroyed afterwards.
 */
#include "filter/filter.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/platform/fs.h"

// ---- value helpers ----------------------------------------------------------

void vt_string_init(value_type_string* value) { value->str = nullptr; }

// The new copy is made before the old text is freed, so a failed allocation leaves the value as it
// was, and `text` may even point into the old string. `value->str` must be null or come from
// malloc. With n = 0 the result is an empty string, not null.
int vt_string_assign_n(value_type_string* value, const char* text, size_t n) {
  char* copy = static_cast<char*>(malloc(n + 1));
  if (copy == nullptr) return -1;
  memcpy(copy, text, n);
  copy[n] = '\0';
  free(value->str);
  value->str = copy;
  return 0;
}

int vt_string_assign(value_type_string* value, const char* text) {
  return vt_string_assign_n(value, text, strlen(text));
}

// Null means "not set" and is carried over as null, not as an empty string.
int vt_string_copy(value_type_string* to, const value_type_string* from) {
  if (from->str == nullptr) {
    vt_string_destroy(to);
    return 0;
  }
  return vt_string_assign(to, from->str);
}

// Setting the pointer to null lets a second destroy, or a later assign, call free on it without
// harm.
void vt_string_destroy(value_type_string* value) {
  free(value->str);
  value->str = nullptr;
}

// Sets get their room on the first insertion, so that an initialised
// record costs nothing and init cannot fail.
constexpr size_t kStringSetDefaultCapacity = 4;

// Capacity 0 allocates nothing; the first insertion then works because realloc of a null pointer
// acts as malloc.
int vt_string_set_init(value_type_string_set* set, size_t capacity) {
  set->set = nullptr;
  set->used = 0;
  set->capacity = 0;
  if (capacity == 0) return 0;
  set->set = static_cast<char**>(calloc(capacity, sizeof(char*)));
  if (set->set == nullptr) return -1;
  set->capacity = capacity;
  return 0;
}

// Appends a copy without looking for duplicates. Room grows 0, 4, 8, 16 and so on. On failure
// `used` is unchanged and the set can still be used or destroyed.
int vt_string_set_insert_n(value_type_string_set* set, const char* text, size_t n) {
  if (set->used == set->capacity) {
    size_t grown = set->capacity == 0 ? kStringSetDefaultCapacity : set->capacity * 2;
    // The first test catches a doubling that wrapped round, the second a byte count that would not
    // fit in size_t.
    if (grown < set->capacity || grown > SIZE_MAX / sizeof(char*)) return -1;
    char** bigger = static_cast<char**>(realloc(set->set, grown * sizeof(char*)));
    if (bigger == nullptr) return -1;
    // Stored at once, since realloc has given up the old block; a failure of the malloc below then
    // leaves a valid, merely roomier set.
    set->set = bigger;
    set->capacity = grown;
  }
  char* copy = static_cast<char*>(malloc(n + 1));
  if (copy == nullptr) return -1;
  memcpy(copy, text, n);
  copy[n] = '\0';
  // Counting the entry only after its copy exists keeps the slots below `used` non-null, which the
  // matchers and the writer rely on.
  set->set[set->used++] = copy;
  return 0;
}

int vt_string_set_insert(value_type_string_set* set, const char* text) {
  return vt_string_set_insert_n(set, text, strlen(text));
}

// Removes the first entry equal byte for byte, so case counts here although the matchers fold it.
// A text that is not in the set also gives 0.
int vt_string_set_remove(value_type_string_set* set, const char* text) {
  for (size_t i = 0; i < set->used; ++i) {
    if (strcmp(set->set[i], text) == 0) {
      free(set->set[i]);
      // The last entry fills the gap, so order is not kept: removing a from a, b, c leaves c, b.
      // If the last entry itself is removed it is copied onto itself and then cleared.
      set->set[i] = set->set[set->used - 1];
      set->set[--set->used] = nullptr;
      return 0;
    }
  }
  return 0;
}

// Leaves the same state as an initialisation with capacity 0, so the set can be filled again.
void vt_string_set_destroy(value_type_string_set* set) {
  for (size_t i = 0; i < set->used; ++i) free(set->set[i]);
  free(set->set);
  set->set = nullptr;
  set->used = 0;
  set->capacity = 0;
}

// Replaces what `to` held and must not be given the same set twice, as the target is emptied
// first. On -1 the target keeps the entries copied so far and still has to be destroyed.
int vt_string_set_copy(value_type_string_set* to, const value_type_string_set* from) {
  vt_string_set_destroy(to);
  if (vt_string_set_init(to, from->capacity) != 0) return -1;
  for (size_t i = 0; i < from->used; ++i) {
    if (vt_string_set_insert(to, from->set[i]) != 0) return -1;
  }
  return 0;
}

// ---- schema -----------------------------------------------------------------

#define LK_KEY(name, type, record, field) \
  { name, type, offsetof(record, field) }

// The counts before the brace lists bound the name searches, so a new section or key needs its
// count raised too. Key offsets are relative to their section. The type must fit the field,
// because the parser writes through it unchecked. Two names may share one field: both spellings of
// black_ext add to one set, while for max_size the later line wins.
const schema_parser lk_filter_schema = {
    1, 0, 5,
    {
        {"Version", offsetof(Filter, Version), 2,
         {LK_KEY("major", integer32_type, VersionSection, major),
          LK_KEY("minor", integer32_type, VersionSection, minor)}},
        {"Common", offsetof(Filter, Common), 8,
         {LK_KEY("black_char", string_type, CommonSection, black_char),
          LK_KEY("black_prefix", string_set_type, CommonSection, black_prefix),
          LK_KEY("black_suffix", string_set_type, CommonSection, black_suffix),
          LK_KEY("black_name", string_set_type, CommonSection, black_name),
          LK_KEY("black_dir_prefix", string_set_type, CommonSection, black_dir_prefix),
          LK_KEY("black_path_prefix_selective_sync", string_set_type, CommonSection, black_dir_prefix),
          LK_KEY("max_length", integer64_type, CommonSection, max_length),
          LK_KEY("max_path", integer64_type, CommonSection, max_path)}},
        {"File", offsetof(Filter, File), 10,
         {LK_KEY("black_char", string_type, FileSection, black_char),
          LK_KEY("black_prefix", string_set_type, FileSection, black_prefix),
          LK_KEY("black_suffix", string_set_type, FileSection, black_suffix),
          LK_KEY("black_glob", string_set_type, FileSection, black_glob),
          LK_KEY("black_ext", string_set_type, FileSection, black_ext),
          LK_KEY("black_ext_selective_sync", string_set_type, FileSection, black_ext),
          LK_KEY("black_name", string_set_type, FileSection, black_name),
          LK_KEY("black_name_selective_sync", string_set_type, FileSection, black_name),
          LK_KEY("max_size", integer64_type, FileSection, max_size),
          LK_KEY("max_size_selective_sync", integer64_type, FileSection, max_size)}},
        {"Directory", offsetof(Filter, Directory), 4,
         {LK_KEY("black_char", string_type, DirectorySection, black_char),
          LK_KEY("black_name", string_set_type, DirectorySection, black_name),
          LK_KEY("black_prefix", string_set_type, DirectorySection, black_prefix),
          LK_KEY("black_suffix", string_set_type, DirectorySection, black_suffix)}},
        {"EA", offsetof(Filter, EA), 1,
         {LK_KEY("black_ea_name", string_set_type, EASection, black_ea_name)}},
    }};

// Shares the Version layout with the filter schema, which the common read function needs. A
// section not listed here, such as [Common], makes the whole file an error.
const schema_parser white_list_schema = {
    1, 0, 2,
    {
        {"Version", offsetof(WhiteList, Version), 2,
         {LK_KEY("major", integer32_type, VersionSection, major),
          LK_KEY("minor", integer32_type, VersionSection, minor)}},
        {"File", offsetof(WhiteList, File), 1,
         {LK_KEY("white_ext", string_set_type, WhiteListFileSection, white_ext)}},
    }};

const schema_parser force_hash_check_list_schema = {
    1, 0, 2,
    {
        {"Version", offsetof(ForceHashCheckList, Version), 2,
         {LK_KEY("major", integer32_type, VersionSection, major),
          LK_KEY("minor", integer32_type, VersionSection, minor)}},
        {"File", offsetof(ForceHashCheckList, File), 1,
         {LK_KEY("force_hash_ext", string_set_type, ForceHashCheckListFileSection, force_hash_ext)}},
    }};
#undef LK_KEY

// Names compare exactly, so [file] does not find "File". The result points into the schema, which
// must outlive its use.
const schema_section* search_section_schema(const char* name, const schema_parser* schema) {
  for (int i = 0; i < schema->section_count; ++i) {
    if (strcmp(schema->sections[i].name, name) == 0) return &schema->sections[i];
  }
  return nullptr;
}

// The search stays inside one section, which is how black_char can name a different field in
// Common, File and Directory.
const schema_key* search_key_schema(const char* name, const schema_section* section_schema) {
  for (int i = 0; i < section_schema->key_count; ++i) {
    if (strcmp(section_schema->keys[i].name, name) == 0) return &section_schema->keys[i];
  }
  return nullptr;
}

// ---- reader -----------------------------------------------------------------

const char* parse_error_name(int code) {
  // Indexed directly by error code, so the names must stand in the order of the codes and a new
  // code needs its name at the same place.
  static const char* const kNames[] = {
      "NO_ERROR",
      "SECTION_MISSING_LEFT_BRACKET",
      "SECTION_MISSING_RIGHT_BRACKET",
      "SECTION_MISSING_SECTION",
      "SECTION_ILLEGAL_CHARACTER",
      "SECTION_TOO_LONG",
      "SECTION_UNDEFINED_SECTION",
      "KEY_MISSING_KEY",
      "KEY_ILLEGAL_CHARACTER",
      "KEY_TOO_LONG",
      "KEY_UNDEFINED_KEY",
      "VALUE_NUMERIC_MISSING_INTEGER_PART",
      "VALUE_NUMERIC_MISSING_FRACTIONAL_PART",
      "VALUE_NUMERIC_MISSING_VALUE",
      "VALUE_NUMERIC_ILLEGAL_SYNTAX",
      "VALUE_STRING_MISSING_LEFT_QUOTE",
      "VALUE_STRING_MISSING_RIGHT_QUOTE",
      "VALUE_STRING_ESCAPE_ILLEGAL_SEQUENCE",
      "VALUE_STRING_ESCAPE_ILLEGAL_HEX_VALUE",
      "VALUE_STRING_ESCAPE_ILLEGAL_OCT_VALUE",
      "VALUE_STRING_ILLEGAL_CHARACTER",
      "VALUE_STRING_EMPTY",
      "VALUE_SET_MISSING_SEPARATER",
      "VALUE_TOO_LONG",
      "LINE_NOT_ENDED",
      "LINE_NOT_EXPECTED",
      "INTERNAL_ERROR",
  };
  if (code < 0 || code >= MAX_ERROR_CODE) return "Unknown error";
  return kNames[code];
}

// Unknown keys are forgiven only in a file that declares major 1 and a minor above 0: with an
// unknown key, 1.1 is accepted and 1.0 refused. A file without unknown keys is accepted whatever
// version it gives.
bool parse_accepted(parse_result r, const VersionSection& version) {
  if (r == PARSE_DONE) return true;
  return r == PARSE_PARTIAL && version.major == 1 && version.minor > 0;
}

namespace {

// What the next line may be (bits of Parser::next_expect).
constexpr int kExpectHeader = 1;
constexpr int kExpectKey = 2;
// Set alone after a trailing comma, so a header or key line at that point is refused.
constexpr int kExpectContinuation = 4;

constexpr int kEnd = -1;  // Peek() past the end of the current line piece

// Carriage return counts as a blank, so lines ending in CR LF read the same as those ending in LF.
bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
bool IsNameChar(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
// A "#" ends the line just as a line feed does. Quoted strings are read without this test, so "#"
// inside quotes is an ordinary byte.
bool IsLineEnd(int c) { return c == kEnd || c == '\n' || c == '#'; }
int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// State of one parse_text call. `section` and `key` point into the caller's record and `line` into
// the caller's text; none of them is owned. `key` and `next_expect` outlive a line, which is what
// lets a set go on over several lines.
struct Parser {
  void* result = nullptr;
  const schema_parser* parser_schema = nullptr;
  char* section = nullptr;
  const schema_section* section_schema = nullptr;
  char section_name[kParseNameChars + 1] = {};
  char* key = nullptr;                    // null for an unknown key
  const schema_key* key_schema = nullptr;
  char key_name[kParseNameChars + 1] = {};
  int line_count = 0;
  // The current line piece (its line feed included when it has one).
  const char* line = nullptr;
  size_t line_size = 0;
  size_t line_pos = 0;
  bool line_ends_text = false;            // the piece ends the text without a line feed
  char line_buffer[kParseStringChars];    // a string value after escapes
  int unknown_key_count = 0;
  int next_expect = kExpectHeader;
  int error_code = NO_ERROR;
  FILE* out = nullptr;

  // The cast to unsigned char keeps byte 0xff at 255, apart from kEnd, which is -1.
  int Peek() const {
    return line_pos < line_size ? static_cast<unsigned char>(line[line_pos]) : kEnd;
  }
  int PeekAt(size_t offset) const {
    return line_pos + offset < line_size ? static_cast<unsigned char>(line[line_pos + offset]) : kEnd;
  }
  void SkipBlanks() {
    while (IsBlank(Peek())) ++line_pos;
  }
};

// Reads "[name]" with optional blanks or a comment after it. The parser's section changes only
// after the whole line has been checked and the name found.
int ParseHeader(Parser* p) {
  ++p->line_pos;  // '['
  if (p->Peek() == ']') return SECTION_MISSING_SECTION;
  size_t n = 0;
  for (;;) {
    int c = p->Peek();
    if (IsLineEnd(c)) return SECTION_MISSING_RIGHT_BRACKET;
    if (c == ']') {
      ++p->line_pos;
      break;
    }
    if (!IsNameChar(c)) return SECTION_ILLEGAL_CHARACTER;
    // Tested before the store, so the terminating NUL still has its place in the buffer.
    if (n == kParseNameChars) return SECTION_TOO_LONG;
    p->section_name[n++] = static_cast<char>(c);
    ++p->line_pos;
  }
  p->section_name[n] = '\0';
  p->SkipBlanks();
  if (!IsLineEnd(p->Peek())) return LINE_NOT_ENDED;
  const schema_section* s = search_section_schema(p->section_name, p->parser_schema);
  // Unlike an unknown key, an unknown section ends the parse, whatever version the file declares.
  if (s == nullptr) return SECTION_UNDEFINED_SECTION;
  p->section_schema = s;
  p->section = static_cast<char*>(p->result) + s->offset;
  // Forgets the key of the section before, whose offset means nothing in the new one.
  p->key = nullptr;
  p->key_schema = nullptr;
  p->next_expect = kExpectHeader | kExpectKey;
  return NO_ERROR;
}

// A number's text: optional sign, "0" or a run of digits, optional
// ".digits" (dropped). Saturates rather than wrapping.
int ParseNumber(Parser* p) {
  int c = p->Peek();
  // A leading "." is let through here so that ".5" gets the more exact error for a missing integer
  // part below.
  if (!(c == '+' || c == '-' || c == '.' || IsDigit(c))) return VALUE_NUMERIC_MISSING_VALUE;
  size_t i = 0;
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    ++i;
  }
  size_t int_start = i;
  // A leading zero is the whole integer part: "007" stops after the first 0 and the next digit
  // makes it an illegal syntax.
  if (p->PeekAt(i) == '0') {
    ++i;
  } else {
    while (IsDigit(p->PeekAt(i))) ++i;
  }
  size_t int_end = i;
  bool has_point = false;
  size_t fraction_digits = 0;
  if (p->PeekAt(i) == '.') {
    has_point = true;
    ++i;
    while (IsDigit(p->PeekAt(i))) {
      ++i;
      ++fraction_digits;
    }
  }
  // The length counts the sign, the point and the fraction as well as the integer digits.
  if (i > kParseNumberChars) return VALUE_TOO_LONG;
  if (int_end == int_start) return VALUE_NUMERIC_MISSING_INTEGER_PART;
  if (has_point && fraction_digits == 0) return VALUE_NUMERIC_MISSING_FRACTIONAL_PART;
  int after = p->PeekAt(i);
  // "10MB" fails here, while "10 MB" passes and fails below as a line that has not ended.
  if (!(after == kEnd || after == '\n' || after == '#' || IsBlank(after))) return VALUE_NUMERIC_ILLEGAL_SYNTAX;

  uint64_t magnitude = 0;
  for (size_t k = int_start; k < int_end; ++k) {
    unsigned digit = static_cast<unsigned>(p->PeekAt(k) - '0');
    // Asks whether the next step would overflow, without overflowing itself. With
    // 1844674407370955161 so far, a digit 5 gives exactly 2^64-1 and is taken; a digit 6
    // saturates.
    if (magnitude > (UINT64_MAX - digit) / 10) {
      magnitude = UINT64_MAX;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  // The place moves only now, because the digit loop above reads at offsets from the number's
  // start.
  p->line_pos += i;
  p->SkipBlanks();
  if (!IsLineEnd(p->Peek())) return LINE_NOT_ENDED;

  if (p->key == nullptr) return NO_ERROR;
  if (p->key_schema->type == integer32_type) {
    int64_t v;
    if (negative) {
      // The negative side reaches one further than the positive: -2147483648 is kept, and
      // -2147483649 becomes the same value.
      v = magnitude > static_cast<uint64_t>(INT32_MAX) + 1 ? INT32_MIN : -static_cast<int64_t>(magnitude);
    } else {
      v = magnitude > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int64_t>(magnitude);
    }
    int32_t stored = static_cast<int32_t>(v);
    memcpy(p->key, &stored, sizeof stored);
  } else {
    // Unsigned values up to 2^64-1 are kept exactly, so that every value
    // the writer prints reads back the same; a negative one saturates at
    // INT64_MIN and is stored in two's complement.
    uint64_t stored;
    if (negative) {
      uint64_t limit = static_cast<uint64_t>(INT64_MAX) + 1;
      // Subtracting from 0 in unsigned arithmetic gives the two's complement bits without signed
      // overflow: -1 is stored as 2^64-1.
      stored = 0 - (magnitude > limit ? limit : magnitude);
    } else {
      stored = magnitude;
    }
    memcpy(p->key, &stored, sizeof stored);
  }
  return NO_ERROR;
}

// A quoted string into p->line_buffer; `*length` gets its size.
int ParseQuoted(Parser* p, size_t* length) {
  // The text is gathered in line_buffer without a closing NUL, so callers must use the length.
  // Each call overwrites the string before it.
  if (p->Peek() != '"') return VALUE_STRING_MISSING_LEFT_QUOTE;
  ++p->line_pos;
  size_t n = 0;
  for (;;) {
    int c = p->Peek();
    if (c == kEnd) {
      // The last line of a file may end inside a string. A piece of an
      // over-long line that ends inside one is an unfinished string, not a
      // shorter rule.
      if (p->line_ends_text) break;
      return VALUE_STRING_MISSING_RIGHT_QUOTE;
    }
    // A string cannot run over a line feed; one that is wanted in the text has to be written as
    // \n.
    if (c == '\n') return VALUE_STRING_MISSING_RIGHT_QUOTE;
    if (c == '"') {
      ++p->line_pos;
      break;
    }
    int byte;
    if (c == '\\') {
      int e = p->PeekAt(1);
      // Bytes taken from the line, backslash included: two for the letter escapes, four for the
      // hexadecimal and octal ones.
      size_t used = 2;
      switch (e) {
        case 'a': byte = '\a'; break;
        case 'b': byte = '\b'; break;
        case 'f': byte = '\f'; break;
        case 'n': byte = '\n'; break;
        case 'r': byte = '\r'; break;
        case 't': byte = '\t'; break;
        case 'v': byte = '\v'; break;
        case '\'': case '"': case '\\': case '?': byte = e; break;
        // Exactly two hexadecimal digits: \x41 is 4 * 16 + 1 = 65, and a third digit would be
        // ordinary text. An escape cut off by the end of the line gives -1 for a digit and is
        // refused.
        case 'x': {
          int hi = HexValue(p->PeekAt(2));
          int lo = HexValue(p->PeekAt(3));
          if (hi < 0 || lo < 0) return VALUE_STRING_ILLEGAL_CHARACTER;
          byte = hi * 16 + lo;
          used = 4;
          break;
        }
        // Three octal digits, the first at most 3, so the value fits a byte: \101 is 64 + 0 + 1 =
        // 65 and \377 is 255.
        case '0': case '1': case '2': case '3': {
          int d2 = p->PeekAt(2);
          int d3 = p->PeekAt(3);
          if (d2 < '0' || d2 > '7' || d3 < '0' || d3 > '7') return VALUE_STRING_ILLEGAL_CHARACTER;
          byte = (e - '0') * 64 + (d2 - '0') * 8 + (d3 - '0');
          used = 4;
          break;
        }
        default:
          return VALUE_STRING_ILLEGAL_CHARACTER;
      }
      // Texts are NUL-terminated: an escaped NUL would cut the rule short,
      // down to the empty entry that matches every name and path.
      if (byte == 0) return VALUE_STRING_ILLEGAL_CHARACTER;
      p->line_pos += used;
    } else {
      // Raw control characters are refused, a tab among them, which has to be written \t. Bytes
      // from 0x80 up pass, so UTF-8 text needs no escapes.
      if (c < 0x20 || c == 0x7f) return VALUE_STRING_ILLEGAL_CHARACTER;
      byte = c;
      ++p->line_pos;
    }
    // The buffer holds exactly kParseStringChars bytes; a string of that length fits and one byte
    // more is an error.
    if (n == kParseStringChars) return VALUE_TOO_LONG;
    p->line_buffer[n++] = static_cast<char>(byte);
  }
  // An empty string is an error, which keeps empty entries out of the sets.
  if (n == 0) return VALUE_STRING_EMPTY;
  *length = n;
  return NO_ERROR;
}

// The rest of the line is checked before the store, so a bad line leaves the old value. When a key
// is repeated the last string wins.
int ParseStringValue(Parser* p) {
  size_t n = 0;
  int rc = ParseQuoted(p, &n);
  if (rc != NO_ERROR) return rc;
  p->SkipBlanks();
  if (!IsLineEnd(p->Peek())) return LINE_NOT_ENDED;
  // Relies on the schema: a key of string_type must have the offset of a value_type_string.
  auto* value = reinterpret_cast<value_type_string*>(p->key);
  if (vt_string_assign_n(value, p->line_buffer, n) != 0) return INTERNAL_ERROR;
  p->next_expect = kExpectHeader | kExpectKey;
  return NO_ERROR;
}

// Strings of a set from the current place: on a key line after "=" or at
// the start of a continuation line.
int ParseSetStrings(Parser* p) {
  // On a continuation line this is still the field of the key line above, since `key` has not
  // changed. Entries go in as they are read, so those before a faulty one stay in the record until
  // the caller destroys it.
  auto* set = reinterpret_cast<value_type_string_set*>(p->key);
  for (;;) {
    size_t n = 0;
    int rc = ParseQuoted(p, &n);
    if (rc != NO_ERROR) return rc;
    if (vt_string_set_insert_n(set, p->line_buffer, n) != 0) return INTERNAL_ERROR;
    p->SkipBlanks();
    int c = p->Peek();
    if (c == ',') {
      ++p->line_pos;
      p->SkipBlanks();
      // A comma at the end of the line, or before a comment, promises more. After `"a", "b",` the
      // next line with content must begin with a quote.
      if (IsLineEnd(p->Peek())) {
        p->next_expect = kExpectContinuation;
        return NO_ERROR;
      }
      continue;
    }
    if (IsLineEnd(c)) {
      p->next_expect = kExpectHeader | kExpectKey;
      return NO_ERROR;
    }
    // Reached when two strings stand side by side, as in `"a" "b"`.
    return VALUE_SET_MISSING_SEPARATER;
  }
}

// Splits "name = value" and hands the value to the reader for the key's type. A key line can occur
// only after a header, because ParseHeader is the first to allow one, so section and
// section_schema are set here.
int ParseKeyLine(Parser* p) {
  size_t n = 0;
  while (IsNameChar(p->Peek())) {
    if (n == kParseNameChars) return KEY_TOO_LONG;
    p->key_name[n++] = static_cast<char>(p->Peek());
    ++p->line_pos;
  }
  if (n == 0) return KEY_MISSING_KEY;
  p->key_name[n] = '\0';
  p->SkipBlanks();
  if (p->Peek() != '=') return KEY_ILLEGAL_CHARACTER;
  ++p->line_pos;
  p->SkipBlanks();
  const schema_key* k = search_key_schema(p->key_name, p->section_schema);
  // The value of an unknown key is not looked at. The count turns the final result into
  // PARSE_PARTIAL, and parse_accepted then decides.
  if (k == nullptr) {
    if (p->out != nullptr) fprintf(p->out, "warning: unknown key (%s)\n", p->key_name);
    ++p->unknown_key_count;
    p->key = nullptr;
    p->key_schema = nullptr;
    p->next_expect = kExpectHeader | kExpectKey;
    return NO_ERROR;
  }
  p->key_schema = k;
  p->key = p->section + k->offset;
  switch (k->type) {
    case integer32_type:
    case integer64_type: {
      int rc = ParseNumber(p);
      if (rc == NO_ERROR) p->next_expect = kExpectHeader | kExpectKey;
      return rc;
    }
    case string_type:
      return ParseStringValue(p);
    case string_set_type:
      return ParseSetStrings(p);
  }
  // Reached only when the schema holds a type outside the four cases.
  return INTERNAL_ERROR;
}

int ParseLine(Parser* p) {
  p->SkipBlanks();
  int c = p->Peek();
  // Returns before next_expect is consulted or changed, so blank and comment lines may stand
  // between the lines of a set.
  if (IsLineEnd(c)) return NO_ERROR;  // empty or comment
  // "[" and a quote are tried before the key, since neither can begin a name. Each branch runs
  // only if its bit is set.
  if (c == '[' && (p->next_expect & kExpectHeader)) return ParseHeader(p);
  if (c == '"' && (p->next_expect & kExpectContinuation)) return ParseSetStrings(p);
  if (p->next_expect & kExpectKey) return ParseKeyLine(p);
  // Happens for a key before the first header, or for anything but a string after a trailing
  // comma.
  return LINE_NOT_EXPECTED;
}

}  // namespace

// `result` must be an initialised record of the kind the schema describes. Parsing stops at the
// first error, and what earlier lines stored stays in the record. An empty text gives PARSE_DONE
// and changes nothing.
parse_result parse_text(const char* text, size_t size, const schema_parser* schema, void* result,
                        FILE* out, FILE* err) {
  Parser p;
  p.result = result;
  p.parser_schema = schema;
  p.out = out;
  size_t pos = 0;
  while (pos < size) {
    // One piece: up to and including the next line feed, at most
    // kParseLineBytes - 1 bytes.
    size_t max = size - pos < kParseLineBytes - 1 ? size - pos : kParseLineBytes - 1;
    const void* lf = memchr(text + pos, '\n', max);
    size_t piece = lf != nullptr ? static_cast<const char*>(lf) - (text + pos) + 1 : max;
    p.line = text + pos;
    p.line_size = piece;
    p.line_pos = 0;
    // True for the last piece when it has no line feed. ParseQuoted uses it to tell the end of the
    // text from a cut in an over-long line.
    p.line_ends_text = lf == nullptr && pos + piece == size;
    // Counts pieces, so the number in an error message equals the line number as long as no
    // earlier line was cut.
    ++p.line_count;
    pos += piece;
    int rc = ParseLine(&p);
    if (rc != NO_ERROR) {
      p.error_code = rc;
      if (err != nullptr) fprintf(err, "parser: %s at line %d\n", parse_error_name(rc), p.line_count);
      return PARSE_ERROR;
    }
  }
  return p.unknown_key_count > 0 ? PARSE_PARTIAL : PARSE_DONE;
}

namespace {

// The whole regular file at `path`, at most kRuleFileMaxBytes. False when
// it cannot be opened or read, is not a regular file (a FIFO would block
// the reader) or is larger.
bool ReadRuleFile(const char* path, std::string* text) {
  platform::FileHandle file;
  if (file.OpenRegularForRead(path) != 0) return false;
  char buf[65536];
  for (;;) {
    int64_t n = file.Read(buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) break;
    // Tested before the append, so the text in memory stays within the limit even if the file
    // grows while it is read.
    if (text->size() + static_cast<size_t>(n) > kRuleFileMaxBytes) return false;
    text->append(buf, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

// An unreadable file gives PARSE_ERROR without a message and leaves the record untouched. Warnings
// about unknown keys go to stdout, errors to stderr.
parse_result parse(const char* path, const schema_parser* schema, void* result) {
  std::string text;
  if (!ReadRuleFile(path, &text)) return PARSE_ERROR;
  return parse_text(text.data(), text.size(), schema, result, stdout, stderr);
}

// ---- black lists ------------------------------------------------------------

namespace {

void FileSectionDestroy(FileSection* s) {
  vt_string_destroy(&s->black_char);
  vt_string_set_destroy(&s->black_prefix);
  vt_string_set_destroy(&s->black_suffix);
  vt_string_set_destroy(&s->black_glob);
  vt_string_set_destroy(&s->black_ext);
  vt_string_set_destroy(&s->black_name);
  s->max_size = 0;
}

// Adds to what `to` already holds, duplicates included. A failure leaves the entries added so far.
int AddAll(value_type_string_set* to, const value_type_string_set* from) {
  for (size_t i = 0; i < from->used; ++i) {
    if (vt_string_set_insert(to, from->set[i]) != 0) return -1;
  }
  return 0;
}

}  // namespace

// All bytes zero is the empty record: null strings, sets without room and limits of 0, which
// switch the limits off. Nothing is freed, so calling this on a filled record would lose its
// strings.
int filter_init(Filter* filter) {
  memset(filter, 0, sizeof *filter);
  return 0;
}

// Ends with an initialisation, which also zeroes the versions and limits, so the record can be
// used again at once.
void filter_destroy(Filter* filter) {
  CommonSection* c = &filter->Common;
  vt_string_destroy(&c->black_char);
  vt_string_set_destroy(&c->black_name);
  vt_string_set_destroy(&c->black_prefix);
  vt_string_set_destroy(&c->black_suffix);
  vt_string_set_destroy(&c->black_dir_prefix);
  FileSectionDestroy(&filter->File);
  DirectorySection* d = &filter->Directory;
  vt_string_destroy(&d->black_char);
  vt_string_set_destroy(&d->black_name);
  vt_string_set_destroy(&d->black_prefix);
  vt_string_set_destroy(&d->black_suffix);
  vt_string_set_destroy(&filter->EA.black_ea_name);
  filter_init(filter);
}

// Strings, numbers and the version are replaced, but set entries are added to those in `to`; for
// an exact copy `to` must be empty. On -1 `to` is partly filled and remains the caller's to
// destroy.
int filter_copy(Filter* to, const Filter* from) {
  to->Version = from->Version;
  const CommonSection& fc = from->Common;
  CommonSection& tc = to->Common;
  const FileSection& ff = from->File;
  FileSection& tf = to->File;
  const DirectorySection& fd = from->Directory;
  DirectorySection& td = to->Directory;
  if (vt_string_copy(&tc.black_char, &fc.black_char) != 0 || AddAll(&tc.black_name, &fc.black_name) != 0 ||
      AddAll(&tc.black_prefix, &fc.black_prefix) != 0 || AddAll(&tc.black_suffix, &fc.black_suffix) != 0 ||
      AddAll(&tc.black_dir_prefix, &fc.black_dir_prefix) != 0 ||
      vt_string_copy(&tf.black_char, &ff.black_char) != 0 || AddAll(&tf.black_prefix, &ff.black_prefix) != 0 ||
      AddAll(&tf.black_suffix, &ff.black_suffix) != 0 || AddAll(&tf.black_glob, &ff.black_glob) != 0 ||
      AddAll(&tf.black_ext, &ff.black_ext) != 0 || AddAll(&tf.black_name, &ff.black_name) != 0 ||
      vt_string_copy(&td.black_char, &fd.black_char) != 0 || AddAll(&td.black_name, &fd.black_name) != 0 ||
      AddAll(&td.black_prefix, &fd.black_prefix) != 0 || AddAll(&td.black_suffix, &fd.black_suffix) != 0 ||
      AddAll(&to->EA.black_ea_name, &from->EA.black_ea_name) != 0) {
    return -1;
  }
  tc.max_length = fc.max_length;
  tc.max_path = fc.max_path;
  tf.max_size = ff.max_size;
  return 0;
}

namespace {

// The read functions of the three kinds: parse, then the version rule; a
// refused file leaves the record empty.
template <typename Record>
int ReadAccepted(Record* record, const char* path, const schema_parser* schema, void (*destroy)(Record*)) {
  parse_result r = parse(path, schema, record);
  // The version is looked at only after the parse, which has filled it from the file. Without a
  // [Version] section an initialised record keeps major 0, so unknown keys are then not forgiven.
  if (parse_accepted(r, record->Version)) return 0;
  destroy(record);
  return -1;
}

}  // namespace

// Adds to a record that already has entries. On refusal these go too, since the whole record is
// destroyed.
int filter_read(Filter* filter, const char* path) {
  return ReadAccepted(filter, path, &lk_filter_schema, filter_destroy);
}

// ---- writer -----------------------------------------------------------------

namespace {

// Appends `text` quoted and escaped. False when the escaped text would be
// longer than kFilterValueMaxChars (the output is then left as it was).
bool AppendQuoted(std::string* out, const char* text) {
  static const char kHex[] = "0123456789abcdef";
  size_t start = out->size();
  out->push_back('"');
  // Walks unsigned bytes, so the shift by 4 below gives 0 to 15 also for bytes from 0x80 up.
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s != 0; ++s) {
    unsigned char b = *s;
    switch (b) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\t': out->append("\\t"); break;
      case '\n': out->append("\\n"); break;
      case '\v': out->append("\\v"); break;
      case '\f': out->append("\\f"); break;
      default:
        // The dollar sign, the at sign and the backquote are always
        // written in hexadecimal; the reader takes either form.
        if (b >= 0x20 && b <= 0x7e && b != '$' && b != '@' && b != '`') {
          out->push_back(static_cast<char>(b));
        } else {
          out->push_back('\\');
          out->push_back('x');
          // Two digits exactly, as the reader expects, so a digit that follows in the text is not
          // taken into the escape. The UTF-8 bytes c3 a9 come out as \xc3\xa9.
          out->push_back(kHex[b >> 4]);
          out->push_back(kHex[b & 15]);
        }
    }
    // Counts escaped characters without the opening quote: a byte written in hexadecimal uses up
    // four of the allowance.
    if (out->size() - start - 1 > kFilterValueMaxChars) {
      out->resize(start);
      return false;
    }
  }
  out->push_back('"');
  return true;
}

bool AppendString(std::string* out, const char* name, const value_type_string& value) {
  // An unset or empty string gets no line, because the reader refuses "" as a value.
  if (value.str == nullptr || value.str[0] == '\0') return true;
  out->append(name);
  out->append(" = ");
  if (!AppendQuoted(out, value.str)) return false;
  out->push_back('\n');
  return true;
}

bool AppendSet(std::string* out, const char* name, const value_type_string_set& set) {
  // Counted beforehand so that the last string gets no comma; a trailing comma would make the
  // reader take the next key line for an error.
  size_t total = 0;
  for (size_t i = 0; i < set.used; ++i) {
    if (set.set[i][0] != '\0') ++total;
  }
  if (total == 0) return true;
  out->append(name);
  out->append(" = ");
  // The 3 is for " = ".
  size_t line_bytes = strlen(name) + 3;
  size_t written = 0;
  std::string quoted;
  for (size_t i = 0; i < set.used; ++i) {
    if (set.set[i][0] == '\0') continue;
    quoted.clear();
    if (!AppendQuoted(&quoted, set.set[i])) return false;
    // The first string must stay on the key's line, hence written > 0. A line just broken has
    // line_bytes 0 and is not broken again, and the 2 leaves room for the comma and blank.
    if (written > 0 && line_bytes > 0 && line_bytes + quoted.size() + 2 > kFilterWriterLineBytes) {
      out->push_back('\n');
      line_bytes = 0;
    }
    out->append(quoted);
    line_bytes += quoted.size();
    ++written;
    if (written < total) {
      out->append(", ");
      line_bytes += 2;
    }
    // At most five strings stand on a line. When the total is a multiple of five, the line feed
    // after the loop adds an empty line, which the reader skips.
    if (written % 5 == 0) {
      out->push_back('\n');
      line_bytes = 0;
    }
  }
  out->push_back('\n');
  return true;
}

// Zero is written too, so a limit that is off shows in the file and reads back as 0.
void AppendNumber(std::string* out, const char* name, uint64_t value) {
  out->append(name);
  out->append(" = ");
  out->append(std::to_string(value));
  out->push_back('\n');
}

// Fields with two key names are written under one of them, which the reader maps to the same
// field. On false `out` holds part of the text, and the callers then drop it.
bool RenderFilter(const Filter* f, std::string* out) {
  out->append("[Version]\nmajor = ");
  out->append(std::to_string(f->Version.major));
  out->append("\nminor = ");
  out->append(std::to_string(f->Version.minor));
  out->append("\n\n[Common]\n");
  const CommonSection& c = f->Common;
  if (!AppendString(out, "black_char", c.black_char) || !AppendSet(out, "black_prefix", c.black_prefix) ||
      !AppendSet(out, "black_suffix", c.black_suffix) ||
      !AppendSet(out, "black_dir_prefix", c.black_dir_prefix) || !AppendSet(out, "black_name", c.black_name)) {
    return false;
  }
  AppendNumber(out, "max_length", c.max_length);
  AppendNumber(out, "max_path", c.max_path);
  out->append("\n[File]\n");
  const FileSection& fs = f->File;
  if (!AppendString(out, "black_char", fs.black_char) || !AppendSet(out, "black_ext", fs.black_ext) ||
      !AppendSet(out, "black_name", fs.black_name) || !AppendSet(out, "black_prefix", fs.black_prefix) ||
      !AppendSet(out, "black_suffix", fs.black_suffix) || !AppendSet(out, "black_glob", fs.black_glob)) {
    return false;
  }
  AppendNumber(out, "max_size", fs.max_size);
  out->append("\n[Directory]\n");
  const DirectorySection& d = f->Directory;
  if (!AppendString(out, "black_char", d.black_char) || !AppendSet(out, "black_name", d.black_name) ||
      !AppendSet(out, "black_prefix", d.black_prefix) || !AppendSet(out, "black_suffix", d.black_suffix)) {
    return false;
  }
  out->append("\n[EA]\n");
  if (!AppendSet(out, "black_ea_name", f->EA.black_ea_name)) return false;
  out->push_back('\n');
  return true;
}

// Makes temporary names differ between threads of one process; relaxed order is enough, since only
// the number's uniqueness counts.
std::atomic<unsigned> g_write_serial{0};

}  // namespace

// The text is complete before the first byte goes out, so a value too long to write leaves the
// stream untouched.
int filter_print(const Filter* filter, FILE* stream) {
  std::string text;
  if (!RenderFilter(filter, &text)) return -1;
  if (fwrite(text.data(), 1, text.size(), stream) != text.size()) return -1;
  return 0;
}

// Writes a temporary file beside `path`, syncs and closes it, and only then renames it, so a
// failure before the rename leaves the file at `path` as it was.
int filter_write(const Filter* filter, const char* path) {
  std::string text;
  if (!RenderFilter(filter, &text)) return -1;
  // For a path "rules", process 1234 and its first write, the name is rules.tmp-1234-0.
  std::string tmp = std::string(path) + ".tmp-" + std::to_string(getpid()) + "-" +
                    std::to_string(g_write_serial.fetch_add(1, std::memory_order_relaxed));
  platform::FileHandle file;
  // When creation fails nothing is unlinked, since a file already there under that name belongs to
  // someone else.
  if (file.CreateExclusive(tmp, 0644) != 0) return -1;
  bool ok = file.WriteAll(text.data(), text.size()) == 0 && file.Sync() == 0;
  // Close stands first in the expression so that it runs even after a failed write, and its own
  // error counts as well.
  ok = file.Close() == 0 && ok;
  // A failed write skips the rename, and either failure removes the temporary file.
  if (!ok || platform::RenameReplace(tmp, path) != 0) {
    (void)platform::Unlink(tmp);
    return -1;
  }
  return 0;
}

// ---- white and force-hash-check lists ---------------------------------------

int white_list_init(WhiteList* list) {
  memset(list, 0, sizeof *list);
  return 0;
}

// Frees the set first; the initialisation after it only clears memory.
void white_list_destroy(WhiteList* list) {
  vt_string_set_destroy(&list->File.white_ext);
  white_list_init(list);
}

// Needs an initialised list. A refused file leaves it empty, and an empty white list admits no
// name.
int white_list_read(WhiteList* list, const char* path) {
  return ReadAccepted(list, path, &white_list_schema, white_list_destroy);
}

int force_hash_check_list_init(ForceHashCheckList* list) {
  memset(list, 0, sizeof *list);
  return 0;
}

void force_hash_check_list_destroy(ForceHashCheckList* list) {
  vt_string_set_destroy(&list->File.force_hash_ext);
  force_hash_check_list_init(list);
}

// After a refusal the list is empty, so no extension is forced to a hash comparison.
int force_hash_check_list_read(ForceHashCheckList* list, const char* path) {
  return ReadAccepted(list, path, &force_hash_check_list_schema, force_hash_check_list_destroy);
}
