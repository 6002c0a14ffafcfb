#include "lib/platform/system-info.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

TEST(SystemInfoTest, PrettyNameReadsTheShellFormsOfOsRelease) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;
  };
  const Case kCases[] = {
      {"double quotes", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"single quotes keep backslashes", "PRETTY_NAME='A \\\"b\\\" c'\n", "A \\\"b\\\" c"},
      {"escapes inside double quotes", "PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"\n", "Say \"hi\" \\ $HOME"},
      {"bare value", "PRETTY_NAME=Arch\n", "Arch"},
      {"bare value ends at a comment", "PRETTY_NAME=Arch # rolling\n", "Arch"},
      {"the last assignment wins", "PRETTY_NAME=\"One\"\nPRETTY_NAME=\"Two\"\n", "Two"},
      {"comments and other keys are skipped", "# PRETTY_NAME=\"No\"\nXPRETTY_NAME=\"No\"\nNAME=x\n", ""},
      {"no final line break", "PRETTY_NAME=\"Alpine Linux v3.19\"", "Alpine Linux v3.19"},
      {"an unterminated quote takes the rest", "PRETTY_NAME=\"Half", "Half"},
      {"empty text", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::PrettyNameOfOsRelease(c.text), c.want);
  }
}

// The kernel's part is what uname -r says; the first file that opens is
// read, a missing one is skipped, none gives "unknown".
TEST(SystemInfoTest, OsVersionIsThePrettyNameAndTheKernelRelease) {
  const std::string kernel = Trimmed(platform::testing::RunAndCapture("uname -r"));
  ASSERT_FALSE(kernel.empty());
  larkspan::testing::TempDir dir("os-release");
  larkspan::testing::WriteFileBytes(dir.path("first"), "PRETTY_NAME=\"Test OS 1\"\n");
  larkspan::testing::WriteFileBytes(dir.path("second"), "PRETTY_NAME=\"Test OS 2\"\n");
  larkspan::testing::WriteFileBytes(dir.path("nameless"), "NAME=\"Test\"\n");

  EXPECT_EQ(platform::OsVersionFrom({dir.path("missing"), dir.path("first"), dir.path("second")}),
            "Test OS 1 " + kernel);
  EXPECT_EQ(platform::OsVersionFrom({dir.path("nameless"), dir.path("second")}), "unknown " + kernel);
  EXPECT_EQ(platform::OsVersionFrom({dir.path("missing")}), "unknown " + kernel);
  EXPECT_EQ(platform::OsVersionFrom({}), "unknown " + kernel);
}

TEST(SystemInfoTest, OsNameAndArchitectureAreWhatUnameSays) {
  EXPECT_EQ(platform::OsName(), "linux");
  EXPECT_EQ(platform::MachineArchitecture(), Trimmed(platform::testing::RunAndCapture("uname -m")));
}

}  // namespace
