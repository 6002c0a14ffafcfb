#include "lib/file/path-confinement.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* name;
  const char* folder;
  const char* path;
  bool allow_folder_itself;
  bool want;
};

TEST(IsPathWithin, AcceptsOnlyRealNamesBelowTheFolder) {
  const Case kCases[] = {
      {"a child", "/r", "/r/a", false, true},
      {"a deep child", "/r", "/r/a/b/c.txt", false, true},
      {"the folder itself when allowed", "/r", "/r", true, true},
      {"the folder itself when not allowed", "/r", "/r", false, false},
      {"trailing separators are ignored", "/r/", "/r/a/", false, true},
      {"a sibling sharing the prefix", "/r", "/rX/a", false, false},
      {"a parent step", "/r", "/r/../etc", false, false},
      {"a parent step deeper down", "/r", "/r/a/../../etc", false, false},
      {"a current-folder step", "/r", "/r/./a", false, false},
      {"an empty component", "/r", "/r//a", false, false},
      {"a backslash parent step", "/r", "/r/a\\..\\..\\x", false, false},
      {"a backslash separates too", "/r", "/r\\a", false, true},
      {"outside entirely", "/r", "/etc/passwd", false, false},
      {"a shorter path", "/r/a", "/r", false, false},
      {"the empty folder is the root", "", "/etc", false, true},
      {"the root folder itself", "/", "/C", false, true},
      {"a parent step below the root", "", "/..", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPathWithin(c.folder, c.path, c.allow_folder_itself), c.want);
  }
}

TEST(IsPlainComponentName, RefusesNamesThatWouldLeadElsewhere) {
  using namespace std::literals;
  const struct {
    const char* name;
    std::string_view text;
    bool want;
  } kCases[] = {
      {"a plain name", "report.pdf"sv, true},
      {"a name with blanks and dots inside", "a b..c"sv, true},
      {"a leading dot", ".profile"sv, true},
      {"three dots", "..."sv, true},
      {"empty", ""sv, false},
      {"the current folder", "."sv, false},
      {"the parent folder", ".."sv, false},
      {"a slash", "a/b"sv, false},
      {"an absolute name", "/etc/passwd"sv, false},
      {"a backslash", "x\\y"sv, false},
      {"a NUL inside", "a\0b"sv, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPlainComponentName(c.text), c.want);
  }
}

}  // namespace
