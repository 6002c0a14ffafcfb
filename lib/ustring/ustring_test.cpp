/*
 * Drives the string class through its public calls, mostly with tables of named cases that one
 * loop runs and labels, so a failing row is reported by name. Results are read back as UTF-8 bytes
 * and, through Wide(), as UTF-16, because many operations must leave both forms in step. Several
 * tests ask for the wide form before a change so that there is a copy to go out of date. Others
 * pass a string's own buffers as arguments, or watch memory the string must not write: the shared
 * empty buffer and a caller's block.
 */
#include "lib/ustring/ustring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Copies the units up to the NUL, so the result outlives later changes of `s`. The call also makes
// the UTF-16 copy current, which means the next change has a copy to empty.
std::u16string Wide(const ustring& s) { return std::u16string(s.c_str()); }

// Expected forms generated with Python's unicodedata.normalize.
struct NormCase {
  const char* name;
  // The input, which need not be in either normal form itself.
  const char* text;
  const char* nfc;
  const char* nfd;
};
// Only canonical mappings apply, so the ligature stays whole. NFC is not always the shorter or the
// original form: the ohm sign becomes another character for good, and the musical symbol stays in
// two parts because Unicode bars it from recomposition. In the row with two marks out of order,
// \xcc\x87\xcc\xa3 comes out of NFD as \xcc\xa3\xcc\x87.
const NormCase kNormCases[] = {
    {"precomposed e acute", "\xc3\xa9", "\xc3\xa9", "e\xcc\x81"},
    {"e with combining acute", "e\xcc\x81", "\xc3\xa9", "e\xcc\x81"},
    {"A ring via combining", "A\xcc\x8a", "\xc3\x85", "A\xcc\x8a"},
    {"angstrom sign", "\xe2\x84\xab", "\xc3\x85", "A\xcc\x8a"},
    {"ohm sign", "\xe2\x84\xa6", "\xce\xa9", "\xce\xa9"},
    {"two marks out of canonical order", "s\xcc\x87\xcc\xa3", "\xe1\xb9\xa9", "s\xcc\xa3\xcc\x87"},
    {"s with dot below and above", "\xe1\xb9\xa9", "\xe1\xb9\xa9", "s\xcc\xa3\xcc\x87"},
    {"Vietnamese stacked marks", "Vie\xcc\xa3\xcc\x82t", "Vi\xe1\xbb\x87t", "Vie\xcc\xa3\xcc\x82t"},
    {"Hangul syllables", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4", "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab\xe1\x84\x80\xe1\x85\xae\xe1\x86\xa8\xe1\x84\x8b\xe1\x85\xa5"},
    {"Hangul conjoining jamo", "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab", "\xed\x95\x9c", "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab"},
    {"Hangul LV plus trailing jamo", "\xed\x95\x98\xe1\x86\xab", "\xed\x95\x9c", "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab"},
    {"compatibility ligature kept", "\xef\xac\x81", "\xef\xac\x81", "\xef\xac\x81"},
    {"plain ASCII path", "C:/Users/me/file.txt", "C:/Users/me/file.txt", "C:/Users/me/file.txt"},
    {"CJK unchanged", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
    {"emoji outside the BMP", "\xf0\x9f\x98\x80\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", "\xf0\x9f\x98\x80\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", "\xf0\x9f\x98\x80\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"},
    {"Greek with tonos", "\xce\xac\xe1\xbd\xb1", "\xce\xac\xce\xac", "\xce\xb1\xcc\x81\xce\xb1\xcc\x81"},
    {"combining mark alone", "\xcc\x81", "\xcc\x81", "\xcc\x81"},
    {"musical symbol outside the BMP", "\xf0\x9d\x85\x9e", "\xf0\x9d\x85\x97\xf0\x9d\x85\xa5", "\xf0\x9d\x85\x97\xf0\x9d\x85\xa5"},
    {"Devanagari nukta", "\xe0\xa4\x95\xe0\xa4\xbc", "\xe0\xa4\x95\xe0\xa4\xbc", "\xe0\xa4\x95\xe0\xa4\xbc"},
    {"mixed text with marks", "Cafe\xcc\x81 re\xcc\x81sume\xcc\x81", "Caf\xc3\xa9 r\xc3\xa9sum\xc3\xa9", "Cafe\xcc\x81 re\xcc\x81sume\xcc\x81"},
};

TEST(UstringNormalize, MatchesUnicodeReferenceForms) {
  for (const NormCase& c : kNormCases) {
    SCOPED_TRACE(c.name);
    ustring text(c.text);
    // The normalized string is a temporary that lives to the end of the statement, so its byte
    // pointer is still good while EXPECT_STREQ compares.
    EXPECT_STREQ(text.normalize(ustring::NFC).c_str_utf8(), c.nfc);
    EXPECT_STREQ(text.normalize(ustring::NFD).c_str_utf8(), c.nfd);
    EXPECT_STREQ(ustring::normalize(text, ustring::NFC).c_str_utf8(), c.nfc);
    // The round trip through the other form lands on the same text.
    EXPECT_STREQ(text.normalize(ustring::NFD).normalize(ustring::NFC).c_str_utf8(), c.nfc);
    // The input is left as it was.
    EXPECT_STREQ(text.c_str_utf8(), c.text);
  }
}

struct InvalidCase {
  const char* name;
  // Must hold no NUL, because the constructor would stop there and drop the rest of the case.
  const char* bytes;
};
// Each row breaks a different rule of UTF-8. \xc3 announces a two-byte sequence, but '(' is 0x28
// and not in 0x80..0xBF. \xc0\xaf would carry the value 0x2F, which must be written as one byte.
// \xf4\x90\x80\x80 would give 0x110000, one past the last code point.
const InvalidCase kInvalidUtf8[] = {
    {"lead byte without continuation", "\xc3("},
    {"byte never used in UTF-8", "ab\xff"},
    {"overlong slash", "\xc0\xaf"},
    {"encoded surrogate", "\xed\xa0\x80"},
    {"truncated four-byte sequence", "x\xf0\x9f\x98"},
    {"lone continuation byte", "\x80"},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80"},
};

TEST(UstringInvalidUtf8, IsReportedAndGivesEmptyWideAndNormalForms) {
  for (const InvalidCase& c : kInvalidUtf8) {
    SCOPED_TRACE(c.name);
    ustring text(c.bytes);
    EXPECT_FALSE(ustring::is_valid(text));
    // The warning is printed while c_str() converts, so the capture has to start before that call.
    testing::internal::CaptureStderr();
    const uchar16_t* wide = text.c_str();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(wide[0], 0);
    // Only the fixed words of the message are matched; the error code and the line number in it
    // may vary.
    EXPECT_NE(err.find("Warning: u_strFromUTF8: error code "), std::string::npos) << err;
    EXPECT_NE(err.find(" at line "), std::string::npos) << err;
    // The bytes are untouched by the failed conversion.
    EXPECT_STREQ(text.c_str_utf8(), c.bytes);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(text.normalize(ustring::NFC).empty());
    // The text is dropped, but the call is still needed: it ends the capture, and googletest
    // allows only one stderr capture at a time.
    testing::internal::GetCapturedStderr();
  }
  // An empty string is valid although its wide form is empty too, so an empty wide form alone does
  // not tell a failed conversion from an empty text.
  EXPECT_TRUE(ustring::is_valid(ustring()));
  EXPECT_TRUE(ustring::is_valid(ustring("caf\xc3\xa9")));
}

TEST(UstringWide, NewStringIsEmptyOnBothSides) {
  ustring s;
  EXPECT_EQ(s.length(), 0u);
  EXPECT_TRUE(s.empty());
  EXPECT_STREQ(s.c_str_utf8(), "");
  // The UTF-16 pointer inside a new string is null until a wide call, so this checks that c_str()
  // still hands out a readable terminator.
  EXPECT_EQ(s.c_str()[0], 0);
  EXPECT_EQ(s.c_str_utf16()[0], 0);
}

TEST(UstringWide, ConvertsBothWaysIncludingSurrogatePairs) {
  // The three characters take 1 + 2 + 4 = 7 bytes in UTF-8 and 1 + 1 + 2 = 4 units in UTF-16,
  // where the last one needs a surrogate pair.
  ustring s("a\xc3\xa9\xf0\x9f\x98\x80");  // a, e acute, U+1F600
  EXPECT_EQ(Wide(s), std::u16string(u"a\u00e9\U0001F600"));
  EXPECT_EQ(s.length_utf16(), 4u);
  ustring back(u"a\u00e9\U0001F600");
  EXPECT_EQ(back, s);
  // With a 32-bit wchar_t the emoji is one unit, so this form has three units and no surrogates.
  EXPECT_EQ(s.wstr(), std::wstring(L"a\u00e9\U0001F600"));
  EXPECT_EQ(ustring(L"a\u00e9\U0001F600"), s);
}

TEST(UstringWide, AppendingWideTextToInvalidBytesKeepsOnlyTheAppendedText) {
  ustring s("bad\xff");
  testing::internal::CaptureStderr();
  // A wide append first converts the old bytes. That fails and leaves an empty UTF-16 side, the
  // new units go into it, and the UTF-8 side is rebuilt from the result. The valid letters "bad"
  // are therefore lost along with \xff.
  s.append(u"ok");
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(s.c_str_utf8(), "ok");
}

TEST(UstringWide, CopyIsRefreshedAfterEveryChange) {
  ustring s("C:\\dir\\file");
  EXPECT_EQ(Wide(s), std::u16string(u"C:\\dir\\file"));
  // The length stays the same here, so a changed length cannot serve as the sign that the wide
  // copy is out of date.
  s.replace('\\', '/');
  EXPECT_EQ(Wide(s), std::u16string(u"C:/dir/file"));
  s += "/x";
  EXPECT_EQ(Wide(s), std::u16string(u"C:/dir/file/x"));
  // The argument is a set of bytes and not a prefix: 'C' and ':' go from the front, '/' stops the
  // scan, and the 'x' at the end is not in the set.
  s.trim("C:");
  EXPECT_EQ(Wide(s), std::u16string(u"/dir/file/x"));
  s.append(u'\u00e9', 2);
  EXPECT_STREQ(s.c_str_utf8(), "/dir/file/x\xc3\xa9\xc3\xa9");
  s.clear();
  EXPECT_EQ(s.c_str()[0], 0);
}

// Every argument here points into the string being changed, so the callee must not free, empty or
// overwrite the source before it has read it. The steps build on each other, and each expected
// text is the input of the next step.
TEST(UstringAliasing, OwnBuffersAsArguments) {
  ustring s("hello");
  s.assign(s.c_str_utf8());
  EXPECT_STREQ(s.c_str_utf8(), "hello");
  // The source ends at the very NUL that the first appended byte overwrites, and growing may move
  // the buffer, so the length has to be taken first and the source kept reachable.
  s.append(s.c_str_utf8());
  EXPECT_STREQ(s.c_str_utf8(), "hellohello");
  s.assign(s.c_str_utf8(), 4);
  EXPECT_STREQ(s.c_str_utf8(), "hell");
  s.append(s.c_str_utf8(), 100);  // at most the length of the string
  EXPECT_STREQ(s.c_str_utf8(), "hellhell");
  // Source and destination lie in the same buffer: the last four of eight bytes become the whole
  // text.
  s.assign(s.c_str_utf8() + 4);
  EXPECT_STREQ(s.c_str_utf8(), "hell");
  s.assign(s, 1, 2);
  EXPECT_STREQ(s.c_str_utf8(), "el");
  const ustring& same = s;
  s = same;  // self-assignment
  EXPECT_STREQ(s.c_str_utf8(), "el");
  // This source lies in the UTF-16 buffer, which a wide append itself extends and may have to
  // reallocate.
  s.append(s.c_str());
  EXPECT_STREQ(s.c_str_utf8(), "elel");
  s.assign(s.c_str(), 3);
  EXPECT_STREQ(s.c_str_utf8(), "ele");
  s.assign(s.c_str());
  EXPECT_STREQ(s.c_str_utf8(), "ele");
  s += s;
  EXPECT_STREQ(s.c_str_utf8(), "eleele");
}

TEST(UstringAssign, FormsTruncateAndCopyAsGiven) {
  struct Case {
    const char* name;
    // Held by value because assign() returns a reference to a temporary; the copy is made before
    // that temporary ends.
    ustring got;
    const char* want;
  };
  // The texts are built here, before the loop sets a trace, so an exception from one of them would
  // not carry a case name. The cast on nullptr picks the `const char*` constructor among several
  // pointer overloads. "\xc3\xa9" "c" is split because 'c' is a hex digit and would otherwise be
  // read as part of the escape.
  const Case cases[] = {
      {"bytes with count", ustring().assign("abcdef", 3), "abc"},
      {"count past a NUL stops at the NUL", ustring().assign("ab\0cd", 5), "ab"},
      {"repeated byte", ustring().assign('x', 3), "xxx"},
      {"wide with count", ustring().assign(u"\u00e9tude", 2), "\xc3\xa9t"},
      {"repeated wide unit", ustring().assign(u'\u00e9', 2), "\xc3\xa9\xc3\xa9"},
      {"substring of a ustring", ustring().assign(ustring("abcdef"), 2, 3), "cde"},
      {"substring to the end", ustring().assign(ustring("abcdef"), 4), "ef"},
      {"substring of a std::string", ustring().assign(std::string("abcdef"), 1, 2), "bc"},
      {"std::string is cut at a NUL", ustring(std::string("ab\0cd", 5)), "ab"},
      {"one byte", ustring('q'), "q"},
      {"null pointer is empty", ustring(static_cast<const char*>(nullptr)), ""},
      {"operator+ with byte and wide", ustring("a") + 'b' + u"\u00e9" + u'c', "ab\xc3\xa9" "c"},
      {"operator+ with C string on the left", "pre" + ustring("fix"), "prefix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.got.c_str_utf8(), c.want);
  }
  // Position 3 is past the end of a two-byte string; position 2, equal to the length, would give
  // an empty part and no exception.
  EXPECT_THROW(ustring().append(std::string("ab"), 3), std::out_of_range);
  EXPECT_THROW(ustring().assign(std::string("ab"), 3), std::out_of_range);
}

TEST(UstringSubstr, BoundsAsGiven) {
  ustring s("abcde");
  // A position equal to the length is still allowed and yields nothing; the first one that throws
  // is length + 1.
  EXPECT_TRUE(s.substr(s.length(), ustring::npos).empty());
  EXPECT_STREQ(s.substr(1, 2).c_str_utf8(), "bc");
  EXPECT_STREQ(s.substr(3).c_str_utf8(), "de");
  EXPECT_STREQ(s.substr(2, 100).c_str_utf8(), "cde");
  try {
    (void)s.substr(s.length() + 1, ustring::npos);
    // Reached only when nothing was thrown. The try block is written out, in place of
    // EXPECT_THROW, so that the handler can check the message as well as the type.
    FAIL() << "substr past the end did not throw";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "substr");
  }
}

TEST(UstringSearch, PositionsAsGiven) {
  const size_t npos = ustring::npos;
  // Byte positions for the table: a0 b1 c2 a3 b4.
  ustring five("abcab");
  ustring two("ab");
  ustring empty;
  struct Case {
    const char* name;
    size_t got;
    size_t want;
  };
  // Some results differ from std::string: an empty needle at pos == length gives npos and not pos,
  // rfind("") gives the last byte (4) and not the length (5), and on an empty string it gives npos
  // and not 0. For rfind("ab", 2) the scan tries 2, then 1, and matches at 0; the match at 3
  // begins too late.
  const Case cases[] = {
      {"find empty from 2 on length 5", five.find("", 2), 2},
      {"find empty from 2 on length 2", two.find("", 2), npos},
      {"find sequence", five.find("ca"), 2},
      {"find from later position", five.find("ab", 1), 3},
      {"find missing", five.find("abd"), npos},
      {"find byte", five.find('b', 2), 4},
      {"find std::string", five.find(std::string("bc")), 1},
      {"find ustring", five.find(ustring("b"), 0), 1},
      {"rfind from the end", five.rfind("ab"), 3},
      {"rfind from position", five.rfind("ab", 2), 0},
      {"rfind empty starts at last byte", five.rfind(""), 4},
      {"rfind empty at position", five.rfind("", 1), 1},
      {"rfind on empty string", empty.rfind(""), npos},
      {"rfind longer than string", two.rfind("abc"), npos},
      {"rfind byte", five.rfind('c'), 2},
      {"find_first_of", five.find_first_of("dc"), 2},
      {"find_first_of empty set", five.find_first_of(""), npos},
      {"find_first_of past end", five.find_first_of("a", 5), npos},
      {"find_first_not_of", five.find_first_not_of("ab"), 2},
      {"find_first_not_of empty set", five.find_first_not_of("", 3), 3},
      {"find_first_not_of all in set", two.find_first_not_of("ab"), npos},
      {"find_first_not_of past end", five.find_first_not_of("", 5), npos},
      {"find_last_of", five.find_last_of("a"), 3},
      {"find_last_of from position", five.find_last_of("b", 3), 1},
      {"find_last_of empty set", five.find_last_of(""), npos},
      {"find_last_of on empty string", empty.find_last_of("a"), npos},
      {"find_last_not_of", five.find_last_not_of("b"), 3},
      {"find_last_not_of empty set", five.find_last_not_of("", 2), 2},
      {"find_last_not_of empty set from end", five.find_last_not_of(""), 4},
      {"find_last_not_of all in set", two.find_last_not_of("ab"), npos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(UstringTrim, RemovesRunsOfTheSet) {
  struct Case {
    const char* name;
    const char* text;
    const char* set;
    const char* ltrim;
    const char* rtrim;
    const char* trim;
  };
  // The order of bytes in the set does not matter: "\\/" strips a leading "/\\" as well as a
  // trailing one. An empty set matches no byte, so nothing is removed.
  const Case cases[] = {
      {"blanks both sides", "  a b  ", " ", "a b  ", "  a b", "a b"},
      {"nothing matches", "abc", "x", "abc", "abc", "abc"},
      {"everything matches", "xxx", "x", "", "", ""},
      {"several bytes in the set", "/\\a/\\", "\\/", "a/\\", "/\\a", "a"},
      {"empty set", " a ", "", " a ", " a ", " a "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Trimming changes the string in place, so each call gets a fresh temporary and does not see
    // the result of the one before.
    EXPECT_STREQ(ustring(c.text).ltrim(c.set).c_str_utf8(), c.ltrim);
    EXPECT_STREQ(ustring(c.text).rtrim(c.set).c_str_utf8(), c.rtrim);
    EXPECT_STREQ(ustring(c.text).trim(c.set).c_str_utf8(), c.trim);
    EXPECT_STREQ(ustring(c.text).trim(ustring(c.set)).c_str_utf8(), c.trim);
  }
  ustring self("aba");
  // The set is the string being shortened. Every byte is in it, so the result must be empty even
  // though the set's own storage changes during the call.
  self.trim(self);
  EXPECT_TRUE(self.empty());
}

// Reduces a comparison result to -1, 0 or 1, since compare() returns a byte difference whose size
// varies. For -31 it computes 0 - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(UstringCompare, ByteOrderAndAsciiFolding) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    bool caseless;
    int sign;
  };
  // 'B' - 'a' is 0x42 - 0x61 = -31, but folding 'B' to 'b' first gives 0x62 - 0x61 = 1, so the two
  // modes order this pair in opposite ways. A prefix sorts first because its NUL meets a larger
  // byte. Bytes from 0x80 up are never folded, so 0x89 stays below 0xA9.
  const Case cases[] = {
      {"capital B after small a when caseless", "B", "a", true, 1},
      {"capital B before small a when case-sensitive", "B", "a", false, -1},
      {"0xC3 lead byte after every ASCII byte", "\xc3\xa9", "\x7f", false, 1},
      {"equal", "abc", "abc", false, 0},
      {"caseless equal", "ABC", "abc", true, 0},
      {"prefix sorts first", "ab", "abc", false, -1},
      {"no Unicode case folding", "\xc3\x89", "\xc3\xa9", true, -1},
      {"empty against empty", "", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sign(ustring::compare(ustring(c.a), ustring(c.b), c.caseless)), c.sign);
  }
  // Pins the exact difference, 195 - 97 = 98. Taken as signed char, 0xC3 would be -61 and the
  // result negative.
  EXPECT_EQ(ustring::compare(ustring("\xc3"), ustring("a"), false), 0xC3 - 'a');
  EXPECT_EQ(ustring("abcd").compare(ustring("abce"), 3), 0);
  EXPECT_LT(ustring("abcd").compare(ustring("abce"), 4), 0);
  EXPECT_EQ(ustring("x").compare(ustring("y"), 0), 0);
  // The limit of 5 exceeds both lengths; the walk ends at the NUL of "a", which is compared with
  // 'b'.
  EXPECT_GT(ustring("ab").compare(ustring("a"), 5), 0);

  ustring x("same"), y("same");
  EXPECT_TRUE(x <= y);
  EXPECT_TRUE(x >= y);
  EXPECT_FALSE(x < y);
  EXPECT_FALSE(x > y);
  EXPECT_TRUE(x == y);
  EXPECT_TRUE(x == "same");
  EXPECT_TRUE("other" != x);
}

TEST(UstringCompare, MapKeysFollowByteOrderAndFindByCString) {
  std::map<ustring, int, ustring_less> m;
  // Keys go in opposite to their sorted order, so the walk below passes only if the comparator
  // sorts them: 'B' is 0x42, 'b' is 0x62 and the last key starts with 0xC3.
  m[ustring("\xc3\xa9")] = 3;
  m[ustring("b")] = 2;
  m[ustring("B")] = 1;
  auto it = m.begin();
  EXPECT_EQ(it++->second, 1);
  EXPECT_EQ(it++->second, 2);
  EXPECT_EQ(it++->second, 3);
  // Uses the comparator's `const char*` overloads, which `is_transparent` opens to std::map::find,
  // so no key object is built for the lookup.
  EXPECT_EQ(m.find("b")->second, 2);
  EXPECT_EQ(m.find("c"), m.end());
}

TEST(UstringStreams, WriteBytesAndReadOneWord) {
  std::ostringstream out;
  out << ustring("caf\xc3\xa9") << '|';
  EXPECT_EQ(out.str(), "caf\xc3\xa9|");
  // The leading blanks are skipped, and the second read must replace the first word and not append
  // to it.
  std::istringstream in("  first second");
  ustring word;
  in >> word;
  EXPECT_STREQ(word.c_str_utf8(), "first");
  in >> word;
  EXPECT_STREQ(word.c_str_utf8(), "second");
}

TEST(UstringMove, SwapAndMoveKeepBothSides) {
  ustring a("one"), b("two\xc3\xa9");
  (void)a.c_str();
  // At this point `a` has a current UTF-16 copy and `b` has none, so the swap must exchange the
  // wide state along with the bytes; otherwise a string would show the other's wide text.
  swap(a, b);
  EXPECT_EQ(Wide(a), std::u16string(u"two\u00e9"));
  EXPECT_EQ(Wide(b), std::u16string(u"one"));
  ustring c(std::move(a));
  EXPECT_STREQ(c.c_str_utf8(), "two\xc3\xa9");
  EXPECT_TRUE(a.empty());  // NOLINT: moved-from state is documented
  // The target already holds text and buffers of its own, which the assignment has to replace.
  b = std::move(c);
  EXPECT_STREQ(b.c_str_utf8(), "two\xc3\xa9");
}

TEST(UstringGrowth, LongTextAppendsAndShrinks) {
  ustring s;
  std::string want;
  for (int i = 0; i < 2000; ++i) {
    s += "ab\xc3\xa9";
    want += "ab\xc3\xa9";
  }
  EXPECT_EQ(s.length(), want.size());
  EXPECT_EQ(s.str(), want);
  // Each round adds four bytes but three UTF-16 units, because \xc3\xa9 is one unit.
  EXPECT_EQ(s.length_utf16(), 2000u * 3);
  // One byte and its NUL need far less than half of the grown buffer, so this takes the shrinking
  // path. The wide copy of 6000 units made just above must go too.
  s.assign("x");
  EXPECT_STREQ(s.c_str_utf8(), "x");
  EXPECT_EQ(Wide(s), std::u16string(u"x"));
}

TEST(UstringEmpty, StringsWithoutBytesAreFullyUsable) {
  // New, cleared and moved-from strings need no buffer of their own; every
  // operation on them behaves as on any empty string, and the first bytes
  // give them one.
  struct Case {
    const char* name;
    // A plain function pointer, which lambdas without captures convert to; each case builds its
    // string anew when the loop calls it.
    ustring (*make)();
  };
  const Case kCases[] = {
      {"new", [] { return ustring(); }},
      {"from an empty text", [] { return ustring(""); }},
      {"with capacity 0", [] { return ustring::with_capacity(0); }},
      {"moved from", [] {
         ustring source("moved away");
         ustring target(std::move(source));
         return ustring(std::move(source));  // NOLINT: the moved-from state is documented
       }},
      {"cleared", [] {
         ustring s("some text");
         // clear() keeps the capacity, so this case is an empty string that still owns a buffer.
         s.clear();
         return s;
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ustring s = c.make();
    EXPECT_TRUE(s.empty());
    EXPECT_STREQ(s.c_str_utf8(), "");
    // Also allocates the UTF-16 buffer, so the calls below run on a string that has wide storage
    // but no text.
    EXPECT_EQ(Wide(s), std::u16string());
    s.clear();
    s.trim();
    s.replace('a', 'b');
    EXPECT_EQ(s.find("x"), ustring::npos);
    EXPECT_EQ(s, ustring());
    ustring copy(s);
    copy += "grown";
    EXPECT_STREQ(copy.c_str_utf8(), "grown");
    s.append(u"wide", 4);
    EXPECT_STREQ(s.c_str_utf8(), "wide");
    // A new string reads the static buffer shared by all strings without storage, so a stray write
    // by any call above would show up here as text.
    EXPECT_STREQ(ustring().c_str_utf8(), "") << "the shared empty buffer is never written";
  }
}

TEST(UstringFillInPlace, BytesLandInTheOwnBufferCutAtANul) {
  struct Case {
    const char* name;
    // A std::string, since a case may hold a NUL in the middle; such a case must pass its length,
    // as a bare literal would end at the NUL.
    std::string bytes;  // what the filler delivers
    bool delivered;
    const char* want;
  };
  const Case kCases[] = {
      {"whole text", "delivered", true, "delivered"},
      {"cut at the first NUL", std::string("ab\0cd", 5), true, "ab"},
      {"nothing", "", true, ""},
      {"a filler that fails leaves the string empty", "partial", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Old text and, after the next line, an old wide copy are in place, so leftovers of either
    // would show in the checks below.
    ustring s("an old and longer text");
    (void)s.c_str();
    const bool filled = s.assign_in_place(c.bytes.size(), [&](char* buffer) {
      // Copies the bytes without a NUL; assign_in_place adds it. The failing case writes its bytes
      // too before returning false, so emptying the string is the callee's work. With a size of 0
      // nothing may be written.
      c.bytes.copy(buffer, c.bytes.size());
      return c.delivered;
    });
    EXPECT_EQ(filled, c.delivered);
    EXPECT_STREQ(s.c_str_utf8(), c.want);
    EXPECT_EQ(s.length(), std::strlen(c.want));
    // The iterator pair widens byte by byte, which equals a real conversion only because the
    // expected texts are ASCII.
    EXPECT_EQ(Wide(s), std::u16string(c.want, c.want + std::strlen(c.want))) << "the wide copy is refreshed";
  }
}

}  // namespace

namespace {

// A string that shows bytes it does not own reads them in place; every
// change first copies them into a buffer of its own, so the bytes (here a
// container's block) are never written.
TEST(UstringUnowned, ReadsInPlaceAndCopiesBeforeAnyChange) {
  struct Case {
    const char* name;
    void (*change)(ustring&);
    const char* want;
  };
  // Offsets count from "shown " being six bytes, so +6 is the 'b'. The two trims take sets: ltrim
  // eats s, h, o, w, n and the blank and stops at 'b', while rtrim eats s, e, t, y, t in turn and
  // also stops at 'b'.
  const Case kCases[] = {
      {"append", [](ustring& s) { s += "!"; }, "shown bytes!"},
      {"append one of its own bytes", [](ustring& s) { s.append(s.c_str_utf8() + 6, 5); }, "shown bytesbytes"},
      {"truncate through assign", [](ustring& s) { s.assign(s.c_str_utf8(), 5); }, "shown"},
      {"assign a part of itself", [](ustring& s) { s.assign(s.c_str_utf8() + 6); }, "bytes"},
      {"ltrim", [](ustring& s) { s.ltrim("shown "); }, "bytes"},
      {"rtrim", [](ustring& s) { s.rtrim("sety"); }, "shown b"},
      {"replace", [](ustring& s) { s.replace('s', 'S'); }, "Shown byteS"},
      {"clear", [](ustring& s) { s.clear(); }, ""},
      {"wide append", [](ustring& s) { s.append(u"\u00e9"); }, "shown bytes\xc3\xa9"},
      {"move out, then change", [](ustring& s) { ustring taken(std::move(s)); taken += "."; s = taken; },
       "shown bytes."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case and declared before `text`, so it outlives the string that shows it.
    // The array's own NUL is the terminator unowned() requires after the bytes.
    char block[] = "shown bytes";
    ustring text = ustring::unowned(block, std::strlen(block));
    // Compares addresses, not text: the string must point at the block itself.
    EXPECT_EQ(text.c_str_utf8(), static_cast<const char*>(block));
    EXPECT_EQ(text, ustring("shown bytes"));
    // The wide copy is always the string's own allocation, even while its bytes are not, so each
    // change below has both an unowned text and a current wide copy to deal with.
    EXPECT_EQ(Wide(text), u"shown bytes");
    const ustring copy(text);
    EXPECT_NE(copy.c_str_utf8(), static_cast<const char*>(block)) << "a copy has its own buffer";
    c.change(text);
    // Wrapped in std::string because EXPECT_EQ on two `const char*` would compare addresses.
    EXPECT_EQ(std::string(text.c_str_utf8()), c.want);
    EXPECT_EQ(std::string(block), "shown bytes");
    EXPECT_EQ(copy, ustring("shown bytes"));
  }
  EXPECT_TRUE(ustring::unowned("", 0).empty());
}

TEST(UstringBoundedLength, StopsAtTheFirstNulInEveryPosition) {
  // Word-wise scanning: a NUL in each position of a word and of the tail.
  for (size_t n = 0; n <= 40; ++n) {
    // nul == n stands for no NUL at all, where the whole length is expected.
    for (size_t nul = 0; nul <= n; ++nul) {
      // The filler has its high bit set, the very bit the word test looks at, so a test that
      // mistook such bytes for zero would stop too early. With n = 40 and the NUL at 13, the first
      // word passes, the second stops the word loop at 8, and the byte loop walks on to 13.
      std::string bytes(n, '\x80');
      if (nul < n) bytes[nul] = 0;
      EXPECT_EQ(ustring::bounded_length(bytes.data(), n), nul) << n << " bytes, NUL at " << nul;
    }
  }
}

}  // namespace
