/*
 * Checks the matchers of filter-match against small rule records and tables of expected codes.
 * Path and limit tests write their rules as file text and send it through the real parser, so a
 * parser change can fail them too. The white-list and force-hash tests fill their sets by direct
 * insertion instead. Tables run in a loop with a trace naming the row, and a failed row does not
 * stop the ones after it.
 */
#include "filter/filter-match.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace {

// Owns one parsed record for the length of a test. A copy would share the heap strings and free
// them twice, so keep it as a single local object.
struct Rules {
  explicit Rules(const std::string& text) {
    // Has to come before the parse, which frees or extends whatever pointers the record already
    // holds.
    filter_init(&f);
    // PARSE_DONE also catches a misspelt key in a test's rules, which would give PARSE_PARTIAL.
    // The null stream drops the parser's warnings.
    EXPECT_EQ(parse_text(text.data(), text.size(), &lk_filter_schema, &f, nullptr, stderr), PARSE_DONE);
  }
  ~Rules() { filter_destroy(&f); }
  Filter f;
};

// The barred characters differ by section ("|" common, "!" file, "@" folder), so the code returned
// tells which section's rule fired.
const char kRules[] =
    "[Common]\n"
    "black_dir_prefix = \"/Photos\", \"/deep/er\"\n"
    "black_char = \"|\"\n"
    "black_name = \"Thumbs.db\"\n"
    "black_prefix = \"~lock.\"\n"
    "black_suffix = \".part\"\n"
    "max_length = 20\n"
    "[File]\n"
    "black_char = \"!\"\n"
    "black_prefix = \"~$\"\n"
    "black_suffix = \".swp\"\n"
    "black_glob = \"*.bak\", \"core.*.dump\", \"a*b*c\"\n"
    "black_name = \"desktop.ini\"\n"
    "black_ext = \"tmp\"\n"
    "max_size = 100\n"
    "[Directory]\n"
    "black_char = \"@\"\n"
    "black_name = \"node_modules\"\n"
    "black_prefix = \"build-\"\n"
    "black_suffix = \".cache\"\n"
    "[EA]\n"
    "black_ea_name = \"com.apple.quarantine\"\n";

TEST(FilterTestPath, ReturnsTheCodeOfTheFirstRuleThatBars) {
  Rules r(kRules);
  struct Case {
    const char* name;
    int is_dir;
    std::string path;
    int want;
  };
  // These two names stand on either side of max_length = 20: 20 bytes pass and 21 are barred.
  const std::string name_20(20, 'n');
  const std::string name_21(21, 'n');
  // Several rows fix the order of the tests. The name of 21 letters and "|" breaks two rules and
  // must report the length, which is looked at first. 511 bytes still reach the max_length rule,
  // while 512 give FILTER_ERROR before any name rule. In "/.a.tmp" the last full stop is not the
  // first byte, so "tmp" counts as an extension; in "/.tmp" it does not.
  const Case kCases[] = {
      {"plain file passes", 0, "/docs/report.docx", 0},
      {"plain folder passes", 1, "/docs/2024", 0},
      {"directory prefix itself", 1, "/Photos", FILTER_COMMON_PATH},
      {"directory prefix, case folded", 0, "/photos/a.jpg", FILTER_COMMON_PATH},
      {"directory prefix as a file path", 0, "/PHOTOS", FILTER_COMMON_PATH},
      {"sibling sharing letters", 0, "/Photos2/a.jpg", 0},
      {"two-level prefix", 0, "/deep/ER/x/y.txt", FILTER_COMMON_PATH},
      {"relative file path", 0, "Photos/a", FILTER_ERROR},
      {"file path without a slash", 0, "a.txt", FILTER_ERROR},
      {"empty file path", 0, "", FILTER_ERROR},
      {"name of 20 bytes", 0, "/" + name_20, 0},
      {"name over max_length", 0, "/" + name_21, FILTER_COMMON_NAME_LEN},
      {"long name before a barred character", 0, "/" + name_21 + "|", FILTER_COMMON_NAME_LEN},
      {"folder component over max_length", 0, "/" + name_21 + "/a", FILTER_COMMON_NAME_LEN},
      {"folder over max_length", 1, "/a/" + name_21, FILTER_COMMON_NAME_LEN},
      {"name of 511 bytes is examined", 0, "/" + std::string(511, 'x'), FILTER_COMMON_NAME_LEN},
      {"name of 512 bytes", 0, "/" + std::string(512, 'x'), FILTER_ERROR},
      {"folder part of 4096 bytes", 0, std::string(4095, '/') + "/a", FILTER_ERROR},
      {"folder path of 4096 bytes", 1, "/" + std::string(4095, 'a'), FILTER_ERROR},
      {"common character", 0, "/a|b", FILTER_COMMON_CHAR},
      {"common name, case folded", 0, "/x/thumbs.DB", FILTER_COMMON_NAME},
      {"common prefix", 0, "/~LOCK.doc", FILTER_COMMON_PREFIX},
      {"common suffix", 0, "/movie.PART", FILTER_COMMON_SUFFIX},
      {"file character", 0, "/wow!", FILTER_FILE_CHAR},
      {"file prefix", 0, "/~$report.docx", FILTER_FILE_PREFIX},
      {"file suffix", 0, "/.x.swp", FILTER_FILE_SUFFIX},
      {"glob with leading star", 0, "/A.BAK", FILTER_FILE_GLOB},
      {"glob on a repeated ending", 0, "/x.bak.bak", FILTER_FILE_GLOB},
      {"glob not at the end", 0, "/a.bak.old", 0},
      {"glob with inner piece", 0, "/core.123.dump", FILTER_FILE_GLOB},
      {"glob a*b*c", 0, "/abbc", FILTER_FILE_GLOB},
      {"glob a*b*c out of order", 0, "/acb", 0},
      {"file name", 0, "/Desktop.INI", FILTER_FILE_NAME},
      {"extension, case folded", 0, "/a.TMP", FILTER_FILE_EXT},
      {"leading dot is no extension", 0, "/.tmp", 0},
      {"dot file with an extension", 0, "/.a.tmp", FILTER_FILE_EXT},
      {"file rules never bar folders", 1, "/x.tmp", 0},
      {"file rules never bar folder components", 0, "/desktop.ini/a", 0},
      {"folder character", 1, "/a@b", FILTER_DIR_CHAR},
      {"folder character is not a file rule", 0, "/a@b", 0},
      {"parent folder name", 0, "/src/Node_Modules/x.js", FILTER_DIR_NAME},
      {"file rule before the folder's", 0, "/node_modules/x.tmp", FILTER_FILE_EXT},
      {"folder prefix", 1, "/build-release", FILTER_DIR_PREFIX},
      {"folder suffix", 1, "/home/.CACHE", FILTER_DIR_SUFFIX},
      {"common rule on a folder", 1, "/Thumbs.db", FILTER_COMMON_NAME},
      {"repeated slashes skipped", 1, "//a///node_modules//", FILTER_DIR_NAME},
      {"folder without a leading slash", 1, "a/node_modules", FILTER_DIR_NAME},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(filter_test_path(&r.f, c.is_dir, c.path.c_str()), c.want);
  }
}

TEST(FilterTestPath, TestsOverlongFolderComponentsInPieces) {
  // 511 bytes, then "node_modules": the second piece is the barred name.
  Rules r("[Directory]\nblack_name = \"node_modules\"\n");
  // 523 bytes in all, cut into 511 and 12.
  std::string component = std::string(511, 'x') + "node_modules";
  EXPECT_EQ(filter_test_path(&r.f, 1, ("/" + component).c_str()), FILTER_DIR_NAME);
  // With one "x" fewer the first piece swallows the "n", the second is "ode_modules", and nothing
  // is barred.
  EXPECT_EQ(filter_test_path(&r.f, 1, ("/" + std::string(510, 'x') + "node_modules").c_str()), 0);
}

// An empty text leaves the limits at 0, which means no limit, so even UINT64_MAX passes.
TEST(FilterTestPath, EmptyListBarsNothing) {
  Rules r("");
  EXPECT_EQ(filter_test_path(&r.f, 0, "/a/b.tmp"), 0);
  EXPECT_EQ(filter_test_path(&r.f, 1, "/a"), 0);
  EXPECT_EQ(filter_test_file_size(&r.f, UINT64_MAX), 0);
  EXPECT_EQ(filter_test_full_path_size(&r.f, UINT64_MAX), 0);
}

// Limits are inclusive: a value equal to the limit passes and the next one up is barred.
TEST(FilterLimits, BarSizesAndLengthsAboveTheLimit) {
  Rules r("[Common]\nmax_path = 260\n[File]\nmax_size = 100\n[EA]\nblack_ea_name = \"user.Secret\"\n");
  EXPECT_EQ(filter_test_file_size(&r.f, 100), 0);
  EXPECT_EQ(filter_test_file_size(&r.f, 101), FILTER_FILE_FILE_SIZE);
  EXPECT_EQ(filter_test_full_path_size(&r.f, 260), 0);
  EXPECT_EQ(filter_test_full_path_size(&r.f, 261), FILTER_COMMON_PATH_LEN);
  EXPECT_EQ(filter_test_ea(&r.f, "USER.secret"), FILTER_EA_NAME);
  EXPECT_EQ(filter_test_ea(&r.f, "user.other"), 0);
}

TEST(FilterGlob, MatchesStarsWithoutBacktracking) {
  struct Case {
    const char* name;
    const char* pattern;
    int want;
  };
  // Head and tail may not share bytes: "a*a" takes "aa" but not "a". In "m*sip*sip*" the first
  // "sip" is found at offset 6 of "mississippi", which leaves "pi" for the second, so there is no
  // match. "?" and brackets are plain bytes here.
  const Case kCases[] = {
      {"a.bak", "*.bak", 0},        {"A.BAK", "*.bak", 0},         {"a.bak.old", "*.bak", -1},
      {"~$doc", "~$*", 0},          {"x~$doc", "~$*", -1},         {"abbc", "a*b*c", 0},
      {"acb", "a*b*c", -1},         {"abc", "abc", 0},             {"abcd", "abc", -1},
      {"ABC", "abc", 0},            {"", "*", 0},                  {"", "", 0},
      {"a", "", -1},                {"x", "**", 0},                {"aa", "a*a", 0},
      {"a", "a*a", -1},             {"a?b", "a?b", 0},             {"axb", "a?b", -1},
      {"[a]", "[a]", 0},            {"aXbXc", "a**b***c", 0},      {"abab.txt", "*ab*.txt", 0},
      {"aaab", "*aab", 0},          {"abcabd", "*abd", 0},         {"mississippi", "*issip*i", 0},
      {"mississippi", "m*iss*ppi", 0}, {"mississippi", "m*sip*sip*", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
    EXPECT_EQ(filter_glob(c.name, c.pattern), c.want);
  }
}

// A pattern built to make a backtracking matcher take exponential (or
// quadratic per piece) time: a*a*a*...*b against a run of a's. Counted in
// work, not timed: the matcher must finish at once whatever the machine.
TEST(FilterGlob, HostilePatternOnALongNameFinishes) {
  // The name has no "b" at its end, so the anchored last piece turns this pattern down before any
  // inner piece is searched.
  std::string name(100000, 'a');
  std::string pattern;
  for (int i = 0; i < 2000; ++i) pattern += "a*";
  pattern += "b";
  EXPECT_EQ(filter_glob(name.c_str(), pattern.c_str()), -1);
  // An inner piece of 5001 bytes is longer than the matcher's stack table and goes through the
  // heap table. In the run of a's the search falls back one step for each further byte, so the
  // work stays linear.
  std::string piece(5000, 'a');
  pattern = "*" + piece + "b*";
  EXPECT_EQ(filter_glob(name.c_str(), pattern.c_str()), -1);
  // Now the last 5001 bytes of the name are the piece, so the match ends exactly at the end of the
  // text.
  name += "b";
  EXPECT_EQ(filter_glob(name.c_str(), pattern.c_str()), 0);
}

TEST(WhiteListTest, AdmitsListedExtensions) {
  WhiteList w;
  white_list_init(&w);
  EXPECT_EQ(white_list_test(&w, "a.txt"), -1);  // empty list admits nothing
  ASSERT_EQ(vt_string_set_insert(&w.File.white_ext, "txt"), 0);
  struct Case {
    const char* name;
    int want;
  };
  // The last full stop decides: "a.b.txt" has the extension txt and "a.txt.gz" has gz. ".txt" has
  // none, as its full stop is the first byte.
  const Case kCases[] = {{"A.TXT", 0}, {"README", -1}, {".txt", -1}, {"a.b.txt", 0}, {"a.txt.gz", -1}, {"", -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(white_list_test(&w, c.name), c.want);
  }
  EXPECT_EQ(white_list_test(&w, nullptr), -1);
  // "*" admits names without an extension as well, but the empty name is turned away before the
  // list is looked at.
  ASSERT_EQ(vt_string_set_insert(&w.File.white_ext, "*"), 0);
  EXPECT_EQ(white_list_test(&w, "README"), 0);
  EXPECT_EQ(white_list_test(&w, ""), -1);
  white_list_destroy(&w);
}

// Three results have to stay apart: 1 for forced, 0 for not listed and -1 for an empty name. The
// entry is stored in capitals to show that folding works on the entry's side too. A bare "psd" has
// no extension, so it needs "*" to be forced.
TEST(ForceHashTest, ForcesListedExtensions) {
  ForceHashCheckList h;
  force_hash_check_list_init(&h);
  EXPECT_EQ(force_hash_extension_test(&h, "a.psd"), 0);
  EXPECT_EQ(force_hash_extension_test(&h, ""), -1);
  ASSERT_EQ(vt_string_set_insert(&h.File.force_hash_ext, "PSD"), 0);
  EXPECT_EQ(force_hash_extension_test(&h, "a.psd"), 1);
  EXPECT_EQ(force_hash_extension_test(&h, "psd"), 0);
  ASSERT_EQ(vt_string_set_insert(&h.File.force_hash_ext, "*"), 0);
  EXPECT_EQ(force_hash_extension_test(&h, "psd"), 1);
  force_hash_check_list_destroy(&h);
}

}  // namespace
