/*
 * Checks the black-list rule reader, the writer and the string set beneath them by parsing literal
 * texts and comparing stored values, messages and printed output. Parse runs the reader on a text
 * with both of its streams captured in memory, and Render prints a record to a string, so the
 * round-trip tests feed one into the other. Tests that need a real file work in a temporary
 * folder. Black-list records sit in a wrapper that initialises and destroys them, so a test cut
 * short by a failed assertion still releases them.
 */
#include "filter/filter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;

// Collects what a FILE* receives.
class MemStream {
 public:
  MemStream() : file_(open_memstream(&buf_, &size_)) {}
  ~MemStream() {
    // Closing comes before the free because fclose flushes into the buffer and may reallocate it.
    // The buffer belongs to the caller of open_memstream, so fclose does not release it.
    if (file_ != nullptr) fclose(file_);
    free(buf_);
  }
  FILE* file() { return file_; }
  std::string text() {
    // buf_ and size_ are only current after a flush or close. The stream stays open, so text() can
    // be called again after more output.
    fflush(file_);
    return std::string(buf_, size_);
  }

 private:
  char* buf_ = nullptr;
  size_t size_ = 0;
  // Declared last because members are initialised in declaration order: buf_ and size_ must get
  // their null and zero before open_memstream is handed their addresses, or those initialisers
  // could overwrite what it stored.
  FILE* file_;
};

// A black-list record that cleans up after itself.
struct FilterRecord {
  FilterRecord() { filter_init(&f); }
  ~FilterRecord() { filter_destroy(&f); }
  Filter f;
};

// Keeps the two streams apart because the reader sends unknown-key warnings to the first and
// errors to the second.
struct ParseOutcome {
  parse_result result;
  std::string out;
  std::string err;
};

// The record is passed on as it is, without a reset, so callers hand in a freshly initialised one.
ParseOutcome Parse(const std::string& text, Filter* f) {
  MemStream out, err;
  ParseOutcome o;
  o.result = parse_text(text.data(), text.size(), &lk_filter_schema, f, out.file(), err.file());
  o.out = out.text();
  o.err = err.text();
  return o;
}

// Copies entries in stored order, so comparing the result checks order and duplicates as well as
// content.
std::vector<std::string> Entries(const value_type_string_set& set) {
  std::vector<std::string> v;
  for (size_t i = 0; i < set.used; ++i) v.push_back(set.set[i]);
  return v;
}

// Uses EXPECT rather than ASSERT because a fatal assertion can only stand in a function returning
// void. After a failed print the caller still gets whatever was written.
std::string Render(const Filter& f) {
  MemStream s;
  EXPECT_EQ(filter_print(&f, s.file()), 0);
  return s.text();
}

TEST(FilterReader, ReportsEveryErrorByNameAndLine) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;
    int line;
  };
  // One character over the longest key the reader takes: black_path_prefix_selective_sync, read
  // successfully further down, has exactly 32.
  const std::string long_name(33, 'a');
  // Refused for its length, not its size: a shorter number that is out of range is clamped
  // instead, as SaturatesNumbersOutOfRange shows.
  const std::string long_number(4096, '1');
  const std::string long_string = "\"" + std::string(4097, 'x') + "\"";
  const Case kCases[] = {
      {"header without closing bracket", "[Common\n", "SECTION_MISSING_RIGHT_BRACKET", 1},
      {"header cut by a comment", "\n[Com#mon]\n", "SECTION_MISSING_RIGHT_BRACKET", 2},
      {"header at the end of the text", "[Common", "SECTION_MISSING_RIGHT_BRACKET", 1},
      {"empty header", "[]\n", "SECTION_MISSING_SECTION", 1},
      {"blank inside header", "[Com mon]\n", "SECTION_ILLEGAL_CHARACTER", 1},
      {"33-character header", "[" + long_name + "]\n", "SECTION_TOO_LONG", 1},
      {"unknown section", "# c\n[Nope]\n", "SECTION_UNDEFINED_SECTION", 2},
      {"text after header", "[File] x\n", "LINE_NOT_ENDED", 1},
      {"key line of symbols", "[File]\n= \"a\"\n", "KEY_MISSING_KEY", 2},
      {"key without equals sign", "[File]\nblack_name \"a\"\n", "KEY_ILLEGAL_CHARACTER", 2},
      {"key alone", "[File]\nblack_name\n", "KEY_ILLEGAL_CHARACTER", 2},
      {"33-character key", "[File]\n" + long_name + " = 1\n", "KEY_TOO_LONG", 2},
      {"number of a lone sign", "[File]\nmax_size = -\n", "VALUE_NUMERIC_MISSING_INTEGER_PART", 2},
      {"number beginning with a point", "[File]\nmax_size = .5\n", "VALUE_NUMERIC_MISSING_INTEGER_PART", 2},
      {"point without digits", "[File]\nmax_size = 5.\n", "VALUE_NUMERIC_MISSING_FRACTIONAL_PART", 2},
      {"no number", "[File]\nmax_size = \n", "VALUE_NUMERIC_MISSING_VALUE", 2},
      {"letters for a number", "[File]\nmax_size = abc\n", "VALUE_NUMERIC_MISSING_VALUE", 2},
      {"leading zero", "[File]\nmax_size = 01\n", "VALUE_NUMERIC_ILLEGAL_SYNTAX", 2},
      {"digits then a letter", "[File]\nmax_size = 12k\n", "VALUE_NUMERIC_ILLEGAL_SYNTAX", 2},
      {"4096-character number", "[File]\nmax_size = " + long_number + "\n", "VALUE_TOO_LONG", 2},
      {"two numbers", "[Version]\nmajor = 1 2\n", "LINE_NOT_ENDED", 2},
      {"string without quote", "[File]\nblack_char = abc\n", "VALUE_STRING_MISSING_LEFT_QUOTE", 2},
      {"set entry without quote", "[File]\nblack_name = \"a\", b\n", "VALUE_STRING_MISSING_LEFT_QUOTE", 2},
      {"string open at line end", "[File]\nblack_name = \"abc\n", "VALUE_STRING_MISSING_RIGHT_QUOTE", 2},
      {"raw tab in string", "[File]\nblack_name = \"a\tb\"\n", "VALUE_STRING_ILLEGAL_CHARACTER", 2},
      {"raw CR in string", "[File]\nblack_name = \"a\rb\"\n", "VALUE_STRING_ILLEGAL_CHARACTER", 2},
      {"unknown escape", "[File]\nblack_name = \"a\\qb\"\n", "VALUE_STRING_ILLEGAL_CHARACTER", 2},
      {"hex escape of one digit", "[File]\nblack_name = \"\\x4\"\n", "VALUE_STRING_ILLEGAL_CHARACTER", 2},
      {"octal escape from 4", "[File]\nblack_name = \"\\401\"\n", "VALUE_STRING_ILLEGAL_CHARACTER", 2},
      {"octal escape of two digits", "[File]\nblack_name = \"\\01\"\n", "VALUE_STRING_ILLEGAL_CHARACTER", 2},
      {"escaped NUL", "[File]\nblack_name = \"\\x00abc\"\n", "VALUE_STRING_ILLEGAL_CHARACTER", 2},
      {"escaped NUL in octal", "[File]\nblack_name = \"ab\\000\"\n", "VALUE_STRING_ILLEGAL_CHARACTER", 2},
      {"empty string", "[File]\nblack_name = \"\"\n", "VALUE_STRING_EMPTY", 2},
      {"empty set entry", "[File]\nblack_name = \"a\", \"\"\n", "VALUE_STRING_EMPTY", 2},
      {"set without comma", "[File]\nblack_name = \"a\" \"b\"\n", "VALUE_SET_MISSING_SEPARATER", 2},
      {"4097-character string", "[File]\nblack_name = " + long_string + "\n", "VALUE_TOO_LONG", 2},
      {"text after string", "[File]\nblack_char = \"a\" b\n", "LINE_NOT_ENDED", 2},
      {"key before any header", "black_ext = \"tmp\"\n", "LINE_NOT_EXPECTED", 1},
      {"header where a continuation is due", "[File]\nblack_name = \"a\",\n[Common]\n", "LINE_NOT_EXPECTED", 3},
      {"key where a continuation is due", "[File]\nblack_name = \"a\",\n\n# c\nmax_size = 1\n",
       "LINE_NOT_EXPECTED", 5},
      {"continuation of an unknown key", "[Version]\nmajor = 1\nminor = 1\n[File]\nodd = \"a\",\n  \"b\"\n",
       "KEY_MISSING_KEY", 6},
      {"continuation without a set", "[File]\n\"a\"\n", "KEY_MISSING_KEY", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FilterRecord r;
    ParseOutcome o = Parse(c.text, &r.f);
    EXPECT_EQ(o.result, PARSE_ERROR);
    // Compares the whole error stream, so a second message after the first would fail the case
    // too.
    EXPECT_EQ(o.err, std::string("parser: ") + c.error + " at line " + std::to_string(c.line) + "\n");
  }
}

// The bare 11 and 22 pin the order of the names: a code inserted before them without adjusting the
// table shows up here. An index past either end gives the fallback text.
TEST(FilterReader, NamesErrorCodesByIndex) {
  EXPECT_STREQ(parse_error_name(NO_ERROR), "NO_ERROR");
  EXPECT_STREQ(parse_error_name(11), "VALUE_NUMERIC_MISSING_INTEGER_PART");
  EXPECT_STREQ(parse_error_name(22), "VALUE_SET_MISSING_SEPARATER");
  EXPECT_STREQ(parse_error_name(INTERNAL_ERROR), "INTERNAL_ERROR");
  EXPECT_STREQ(parse_error_name(MAX_ERROR_CODE), "Unknown error");
  EXPECT_STREQ(parse_error_name(-3), "Unknown error");
}

// One text mixes CRLF and LF line ends, repeated sections and repeated keys. A section that
// appears again adds to the same fields: sets grow, while single values are replaced by the later
// one.
TEST(FilterReader, ReadsValuesAsWritten) {
  FilterRecord r;
  ParseOutcome o = Parse(
      "# rules\r\n"
      "[Version]\r\n"
      "major = +1\r\n"
      "minor = 1.9\r\n"
      "[File]\n"
      "black_ext = \"tmp\", \"bak\"   # two\n"
      "max_size = 1.5\n"
      "black_name = \"\\x41\", \"\\101\", \"\\t\\\"\\\\\\?\\'\",\n"
      "\n"
      "   # a comment between\n"
      "   \"last\"\n"
      "black_char = \"x\"\n"
      "black_char = \"$@\"\n"
      "[Common]\n"
      "black_dir_prefix = \"/a\"\n"
      "black_path_prefix_selective_sync = \"/b\"\n"
      "max_length = -1\n"
      "max_path = 18446744073709551615\n"
      "[File]\n"
      "black_ext = \"iso\"\n"
      "black_ext_selective_sync = \"dmg\"\n"
      "max_size_selective_sync = 7 # later wins\n",
      &r.f);
  ASSERT_EQ(o.result, PARSE_DONE) << o.err;
  EXPECT_EQ(r.f.Version.major, 1);
  // The fraction is accepted but dropped, not rounded: 1.9 becomes 1.
  EXPECT_EQ(r.f.Version.minor, 1);
  // "iso" comes from the second [File] section, and "dmg" from the selective-sync key, which
  // stores into the same set as black_ext.
  EXPECT_EQ(Entries(r.f.File.black_ext), (std::vector<std::string>{"tmp", "bak", "iso", "dmg"}));
  // Hex 41 and octal 101 are both 65, the letter A, and the set keeps both equal entries. "last"
  // belongs to the set because the comma ending the previous line carries it over the blank and
  // comment lines.
  EXPECT_EQ(Entries(r.f.File.black_name), (std::vector<std::string>{"A", "A", "\t\"\\?'", "last"}));
  EXPECT_STREQ(r.f.File.black_char.str, "$@");
  EXPECT_EQ(r.f.File.max_size, 7u);
  EXPECT_EQ(Entries(r.f.Common.black_dir_prefix), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(r.f.Common.max_length, UINT64_MAX);  // -1 in two's complement
  // The text holds exactly 2^64 - 1, the largest value the field can take, so it fits without
  // clamping.
  EXPECT_EQ(r.f.Common.max_path, UINT64_MAX);
}

// The end of the text closes an open string, whereas a line end inside one is
// VALUE_STRING_MISSING_RIGHT_QUOTE in the error table above.
TEST(FilterReader, EndsAStringAtTheEndOfTheText) {
  FilterRecord r;
  ParseOutcome o = Parse("[File]\nblack_name = \"abc", &r.f);
  ASSERT_EQ(o.result, PARSE_DONE) << o.err;
  EXPECT_EQ(Entries(r.f.File.black_name), std::vector<std::string>{"abc"});
}

// Out-of-range numbers are clamped to the nearest limit of the field instead of wrapping or
// failing: 99999999999 exceeds 2147483647, so major becomes that limit.
TEST(FilterReader, SaturatesNumbersOutOfRange) {
  FilterRecord r;
  ParseOutcome o = Parse("[Version]\nmajor = 99999999999\nminor = -99999999999\n[File]\n"
                         "max_size = 99999999999999999999999\n",
                         &r.f);
  ASSERT_EQ(o.result, PARSE_DONE) << o.err;
  EXPECT_EQ(r.f.Version.major, INT32_MAX);
  EXPECT_EQ(r.f.Version.minor, INT32_MIN);
  EXPECT_EQ(r.f.File.max_size, UINT64_MAX);
}

// An unknown key makes the result PARSE_PARTIAL whatever the version; parse_accepted then decides
// from the version stored in the record. Of the cases here, 1.1 is let through, while 1.0, 2.1 and
// a missing version are refused.
TEST(FilterReader, AcceptsUnknownKeysOnlyInVersionOneAboveZero) {
  struct Case {
    const char* name;
    const char* version;
    parse_result result;
    bool accepted;
  };
  const Case kCases[] = {
      {"version 1.1", "major = 1\nminor = 1\n", PARSE_PARTIAL, true},
      {"version 1.0", "major = 1\nminor = 0\n", PARSE_PARTIAL, false},
      {"version 2.1", "major = 2\nminor = 1\n", PARSE_PARTIAL, false},
      {"no version", "", PARSE_PARTIAL, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FilterRecord r;
    // The value after the unknown key has no opening quote and then an unclosed one, yet only the
    // warning appears: the value of an unknown key is not checked.
    ParseOutcome o = Parse(std::string("[Version]\n") + c.version + "[File]\nfancy = ignored, \"x\n", &r.f);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.out, "warning: unknown key (fancy)\n");
    EXPECT_EQ(parse_accepted(o.result, r.f.Version), c.accepted);
  }
  // With known keys only, the result is PARSE_DONE and version 2.0 is accepted, so the version
  // matters just for partial results.
  FilterRecord r;
  ParseOutcome o = Parse("[Version]\nmajor = 2\nminor = 0\n[File]\nblack_ext = \"a\"\n", &r.f);
  EXPECT_EQ(o.result, PARSE_DONE);
  EXPECT_TRUE(parse_accepted(o.result, r.f.Version));
}

// No section is required; the fields then keep the zeros that filter_init gave them.
TEST(FilterReader, AcceptsEmptyAndCommentOnlyFiles) {
  for (const char* text : {"", "\n\n", "# only\n   # comments\r\n"}) {
    FilterRecord r;
    ParseOutcome o = Parse(text, &r.f);
    EXPECT_EQ(o.result, PARSE_DONE);
    EXPECT_EQ(r.f.Version.major, 0);
    EXPECT_EQ(r.f.File.black_ext.used, 0u);
  }
}

// LockedRecord::Load depends on this rule: when a read fails it returns without destroying its
// fresh record, so the reader must have emptied it.
TEST(FilterRead, RefusedFilesLeaveTheRecordEmpty) {
  larkspan::testing::TempDir dir("filter");
  FilterRecord r;
  // Seeds an entry so that the failed read has to remove old content, not merely add nothing.
  ASSERT_EQ(vt_string_set_insert(&r.f.File.black_ext, "keep"), 0);

  const std::string bad = dir.path("bad.filter");
  // The version and black_ext are valid and come before the unknown key, so the zeros expected
  // below show that values already parsed are discarded as well.
  WriteFileBytes(bad, "[Version]\nmajor = 1\nminor = 0\n[File]\nblack_ext = \"a\"\nodd = 1\n");
  EXPECT_EQ(filter_read(&r.f, bad.c_str()), -1);
  EXPECT_EQ(r.f.File.black_ext.used, 0u);
  EXPECT_EQ(r.f.Version.major, 0);

  EXPECT_EQ(filter_read(&r.f, dir.path("missing.filter").c_str()), -1);

  const std::string good = dir.path("good.filter");
  WriteFileBytes(good, "[Version]\nmajor = 1\nminor = 1\n[File]\nblack_ext = \"a\"\nodd = 1\n");
  // The same text with minor 1 is accepted, into a record that has just been through two refusals
  // and is still usable.
  EXPECT_EQ(filter_read(&r.f, good.c_str()), 0);
  EXPECT_EQ(Entries(r.f.File.black_ext), std::vector<std::string>{"a"});
}

// Opening a FIFO for reading normally waits for a writer. None exists here, so a reader that
// opened it that way would hang the test instead of returning -1.
TEST(FilterRead, RefusesAFifoWithoutBlocking) {
  larkspan::testing::TempDir dir("filter");
  const std::string fifo = dir.path("rules.filter");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FilterRecord r;
  EXPECT_EQ(filter_read(&r.f, fifo.c_str()), -1);
}

TEST(FilterRead, ReadsWhiteAndForceHashLists) {
  larkspan::testing::TempDir dir("filter");
  WhiteList w;
  white_list_init(&w);
  const std::string path = dir.path("whitelist.filter");
  WriteFileBytes(path, "[Version]\nmajor = 1\nminor = 0\n[File]\nwhite_ext = \"txt\", \"*\"\n");
  ASSERT_EQ(white_list_read(&w, path.c_str()), 0);
  EXPECT_EQ(Entries(w.File.white_ext), (std::vector<std::string>{"txt", "*"}));
  WriteFileBytes(path, "[File]\nblack_ext = \"txt\"\n");  // a black-list key
  // Each kind of list has its own set of known keys, and without a [Version] section an unknown
  // one is not tolerated. The entries from the earlier successful read are gone too.
  EXPECT_EQ(white_list_read(&w, path.c_str()), -1);
  EXPECT_EQ(w.File.white_ext.used, 0u);
  white_list_destroy(&w);

  ForceHashCheckList h;
  force_hash_check_list_init(&h);
  WriteFileBytes(path, "[File]\nforce_hash_ext = \"psd\"\n");
  ASSERT_EQ(force_hash_check_list_read(&h, path.c_str()), 0);
  EXPECT_EQ(Entries(h.File.force_hash_ext), std::vector<std::string>{"psd"});
  force_hash_check_list_destroy(&h);
}

// A break is written only when another entry follows. Seven entries give five, a comma, a line
// break and two more; exactly five end without a comma, since a trailing one would make the reader
// expect a continuation.
TEST(FilterWriter, BreaksSetLinesAfterEveryFifthEntry) {
  FilterRecord r;
  for (const char* n : {"a", "b", "c", "d", "e", "f", "g"}) ASSERT_EQ(vt_string_set_insert(&r.f.File.black_name, n), 0);
  for (const char* n : {"1", "2", "3", "4", "5"}) ASSERT_EQ(vt_string_set_insert(&r.f.Directory.black_name, n), 0);
  const std::string text = Render(r.f);
  EXPECT_NE(text.find("black_name = \"a\", \"b\", \"c\", \"d\", \"e\", \n\"f\", \"g\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("black_name = \"1\", \"2\", \"3\", \"4\", \"5\"\n\n"), std::string::npos) << text;
}

// Compares the complete text, which pins the section order and the blank line after each section.
// Numbers are written even when zero, unset strings and empty sets are left out, and a section
// with nothing to say still gets its header.
TEST(FilterWriter, WritesTheFixedLayout) {
  FilterRecord r;
  r.f.Version.major = 1;
  r.f.Version.minor = 2;
  r.f.File.max_size = 10;
  ASSERT_EQ(vt_string_set_insert(&r.f.EA.black_ea_name, "user.x"), 0);
  EXPECT_EQ(Render(r.f),
            "[Version]\nmajor = 1\nminor = 2\n\n"
            "[Common]\nmax_length = 0\nmax_path = 0\n\n"
            "[File]\nmax_size = 10\n\n"
            "[Directory]\n\n"
            "[EA]\nblack_ea_name = \"user.x\"\n\n");
}

TEST(FilterWriter, EscapesBytesTheReaderReadsBack) {
  FilterRecord r;
  const std::string tricky = "q\"b\\$@`\t\n\v\f\r\x01\x7f";
  ASSERT_EQ(vt_string_set_insert(&r.f.File.black_name, tricky.c_str()), 0);
  ASSERT_EQ(vt_string_set_insert(&r.f.File.black_name, "caf\xc3\xa9"), 0);
  ASSERT_EQ(vt_string_assign(&r.f.Common.black_char, "<>|"), 0);
  const std::string text = Render(r.f);
  // Tab, newline, vertical tab and form feed have letter escapes; carriage return, the control
  // bytes and $, @ and ` go out as two hex digits, such as \x24 for $.
  EXPECT_NE(text.find("\"q\\\"b\\\\\\x24\\x40\\x60\\t\\n\\v\\f\\x0d\\x01\\x7f\""), std::string::npos) << text;
  // Escaping works byte by byte, so the two-byte UTF-8 letter becomes two escapes.
  EXPECT_NE(text.find("\"caf\\xc3\\xa9\""), std::string::npos) << text;

  FilterRecord back;
  ParseOutcome o = Parse(text, &back.f);
  ASSERT_EQ(o.result, PARSE_DONE) << o.err;
  EXPECT_EQ(Entries(back.f.File.black_name), (std::vector<std::string>{tricky, "caf\xc3\xa9"}));
  EXPECT_STREQ(back.f.Common.black_char.str, "<>|");
}

// Every record below is written, read back and written again: the two texts
// must be equal and the reader must accept the first.
TEST(FilterWriter, RoundTripsThroughTheReader) {
  FilterRecord full;
  full.f.Version = {1, 3};
  Filter& f = full.f;
  ASSERT_EQ(vt_string_assign(&f.Common.black_char, "\\/:*?\"<>|"), 0);
  ASSERT_EQ(vt_string_assign(&f.File.black_char, "~"), 0);
  ASSERT_EQ(vt_string_assign(&f.Directory.black_char, "\xe2\x80\x8b"), 0);
  // Thirteen sets from all four sections, filled with differing numbers of entries by the loop
  // below.
  value_type_string_set* sets[] = {&f.Common.black_name, &f.Common.black_prefix, &f.Common.black_suffix,
                                   &f.Common.black_dir_prefix, &f.File.black_prefix, &f.File.black_suffix,
                                   &f.File.black_glob, &f.File.black_ext, &f.File.black_name,
                                   &f.Directory.black_name, &f.Directory.black_prefix,
                                   &f.Directory.black_suffix, &f.EA.black_ea_name};
  int n = 0;
  for (value_type_string_set* s : sets) {
    // Set n gets n % 12 + 1 entries: set 0 gets 1, set 11 gets 12 and set 12 gets 1 again. The
    // sizes thus run from 1 to 12 and pass the line breaks after five and ten entries.
    for (int i = 0; i <= n % 12; ++i) {
      // The two numbers make each entry unique, so one that lands in another set or place changes
      // the text. The tail holds a comment sign, a comma and a quote, which must lose their
      // meaning inside a string.
      std::string v = "e" + std::to_string(n) + "_" + std::to_string(i) + "\xd0\x96$`@#,\"";
      ASSERT_EQ(vt_string_set_insert(s, v.c_str()), 0);
    }
    ++n;
  }
  f.Common.max_length = 255;
  f.Common.max_path = UINT64_MAX;
  // 2^40 needs more than 32 bits, so a narrower type anywhere on the way would change it.
  f.File.max_size = 1ull << 40;

  FilterRecord empties;  // empty texts are left out, not written as ""
  ASSERT_EQ(vt_string_assign(&empties.f.Common.black_char, ""), 0);
  // The empty entry comes first so that skipping it must not leave a comma before "kept".
  ASSERT_EQ(vt_string_set_insert(&empties.f.File.black_name, ""), 0);
  ASSERT_EQ(vt_string_set_insert(&empties.f.File.black_name, "kept"), 0);
  // With nothing else in the set, the whole key line has to go: the reader refuses an empty string
  // with VALUE_STRING_EMPTY.
  ASSERT_EQ(vt_string_set_insert(&empties.f.File.black_ext, ""), 0);

  FilterRecord long_entries;  // five near-limit entries would overflow one line
  for (int i = 0; i < 6; ++i) {
    std::string v(4000, static_cast<char>('a' + i));
    ASSERT_EQ(vt_string_set_insert(&long_entries.f.Common.black_dir_prefix, v.c_str()), 0);
  }

  for (Filter* rec : {&full.f, &empties.f, &long_entries.f}) {
    const std::string first = Render(*rec);
    FilterRecord back;
    ParseOutcome o = Parse(first, &back.f);
    ASSERT_EQ(o.result, PARSE_DONE) << o.err;
    EXPECT_EQ(Render(back.f), first);
  }
  // Equal texts cannot show what the first print left out, so the fields read back are checked
  // directly.
  FilterRecord back;
  ASSERT_EQ(Parse(Render(empties.f), &back.f).result, PARSE_DONE);
  // The key was not written, so the reader never assigned the string and it stays null, although
  // the source record held an empty one.
  EXPECT_EQ(back.f.Common.black_char.str, nullptr);
  EXPECT_EQ(Entries(back.f.File.black_name), std::vector<std::string>{"kept"});
  EXPECT_EQ(back.f.File.black_ext.used, 0u);
  EXPECT_EQ(Entries(back.f.Common.black_dir_prefix).size(), 0u);

  FilterRecord longs;
  ASSERT_EQ(Parse(Render(long_entries.f), &longs.f).result, PARSE_DONE);
  EXPECT_EQ(Entries(longs.f.Common.black_dir_prefix), Entries(long_entries.f.Common.black_dir_prefix));
}

TEST(FilterWriter, RefusesAValueTooLongToReadBack) {
  larkspan::testing::TempDir dir("filter");
  const std::string path = dir.path("blacklist.filter");
  WriteFileBytes(path, "old\n");
  FilterRecord r;
  // 4095 plain characters need no escaping and still fit.
  ASSERT_EQ(vt_string_set_insert(&r.f.File.black_name, std::string(4095, 'a').c_str()), 0);
  ASSERT_EQ(filter_write(&r.f, path.c_str()), 0);
  FilterRecord back;
  ASSERT_EQ(filter_read(&back.f, path.c_str()), 0);
  EXPECT_EQ(strlen(back.f.File.black_name.set[0]), 4095u);

  FilterRecord too_long;
  // 2048 non-ASCII bytes escape to 8192 characters.
  ASSERT_EQ(vt_string_set_insert(&too_long.f.File.black_name, std::string(2048, '\xe9').c_str()), 0);
  // The limit counts escaped characters, so 2048 bytes are refused where 4095 plain ones passed.
  // The empty stream shows that the refusal comes before any output.
  MemStream s;
  EXPECT_EQ(filter_print(&too_long.f, s.file()), -1);
  EXPECT_EQ(s.text(), "");
  // Puts the old content back, because the successful write above replaced it; the last check then
  // proves that a refused write leaves the target untouched.
  WriteFileBytes(path, "old\n");
  EXPECT_EQ(filter_write(&too_long.f, path.c_str()), -1);
  EXPECT_EQ(ReadFileBytes(path), "old\n");
}

TEST(FilterWriter, ReplacesTheFileWholeAndLeavesNoTemporary) {
  larkspan::testing::TempDir dir("filter");
  const std::string path = dir.path("blacklist.filter");
  FilterRecord r;
  ASSERT_EQ(vt_string_set_insert(&r.f.File.black_ext, "tmp"), 0);
  ASSERT_EQ(filter_write(&r.f, path.c_str()), 0);
  // The second write meets an existing file and has to replace it rather than fail or append.
  ASSERT_EQ(filter_write(&r.f, path.c_str()), 0);
  EXPECT_EQ(ReadFileBytes(path), Render(r.f));
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  // After two writes the folder holds the target alone; a leftover temporary file would make the
  // count 2.
  EXPECT_EQ(files, 1);
  EXPECT_EQ(filter_write(&r.f, dir.path("no/such/folder.filter").c_str()), -1);
}

TEST(FilterRecordCopy, CopiesEveryField) {
  FilterRecord a;
  a.f.Version = {1, 1};
  ASSERT_EQ(vt_string_assign(&a.f.Directory.black_char, "#"), 0);
  ASSERT_EQ(vt_string_set_insert(&a.f.Common.black_dir_prefix, "/x"), 0);
  ASSERT_EQ(vt_string_set_insert(&a.f.File.black_glob, "*.o"), 0);
  a.f.File.max_size = 5;
  a.f.Common.max_path = 6;
  FilterRecord b;
  ASSERT_EQ(filter_copy(&b.f, &a.f), 0);
  // Comparing printed texts covers the fields set above in one step. Both records are destroyed
  // afterwards, so the copy needs strings of its own.
  EXPECT_EQ(Render(b.f), Render(a.f));
}

// Removal does not keep the order: taking the first "b" from a b c b d e moves "e" into slot 1 and
// gives a e c b d, with the second "b" still there.
TEST(StringSet, RemovesTheFirstEqualEntryAndMovesTheLastIntoItsPlace) {
  value_type_string_set s;
  ASSERT_EQ(vt_string_set_init(&s, 0), 0);
  for (const char* t : {"a", "b", "c", "b", "d", "e"}) ASSERT_EQ(vt_string_set_insert(&s, t), 0);
  EXPECT_EQ(s.capacity, 8u);
  EXPECT_EQ(vt_string_set_remove(&s, "b"), 0);
  EXPECT_EQ(Entries(s), (std::vector<std::string>{"a", "e", "c", "b", "d"}));
  // Removing an entry that is absent is no error: it returns 0 and the count stays 5.
  EXPECT_EQ(vt_string_set_remove(&s, "B"), 0);  // case counts
  EXPECT_EQ(s.used, 5u);
  value_type_string_set copy;
  ASSERT_EQ(vt_string_set_init(&copy, 0), 0);
  ASSERT_EQ(vt_string_set_copy(&copy, &s), 0);
  EXPECT_EQ(Entries(copy), Entries(s));
  // The copy takes over the capacity of 8 as well, although only 5 slots are in use.
  EXPECT_EQ(copy.capacity, s.capacity);
  vt_string_set_destroy(&s);
  vt_string_set_destroy(&copy);
}

TEST(Schema, FindsSectionsAndKeysCaseSensitively) {
  const schema_section* file = search_section_schema("File", &lk_filter_schema);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(search_section_schema("file", &lk_filter_schema), nullptr);
  const schema_key* k = search_key_schema("black_ext_selective_sync", file);
  ASSERT_NE(k, nullptr);
  // Two key names with one offset write to the same field, which is how selective-sync entries
  // join the ordinary set.
  EXPECT_EQ(k->offset, search_key_schema("black_ext", file)->offset);
  EXPECT_EQ(search_key_schema("white_ext", file), nullptr);
}

}  // namespace
