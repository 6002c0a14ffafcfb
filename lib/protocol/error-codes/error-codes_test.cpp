#include "lib/protocol/error-codes/error-codes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Narrow(const char16_t* text) {
  std::string out;
  for (; *text; ++text) {
    EXPECT_LT(*text, 0x80) << "texts are plain ASCII";
    out.push_back(static_cast<char>(*text));
  }
  return out;
}

TEST(ErrorCodeText, TextsThatCallersAndLogsRelyOn) {
  struct Case { const char* name; int code; const char* want; };
  const Case kCases[] = {
      {"success", ERR_OK, "Successful"},
      {"I/O error of short channel reads", ERR_IO, "I/O error"},
      {"misspelling kept", ERR_PROTO, "Protocal error"},
      {"trailing blank kept", ERR_PERMISS, "no permission "},
      {"unmounted volume", ERR_WATCH_VOL_UMOUNT, "sync folder not mounted"},
      {"initialising task shares the text", ERR_SESSION_INITIAL,
       "sync folder not mounted"},
      {"pin mismatch", ERR_SSL_CHANGE, "ssl certificate changed"},
      {"last code", ERR_QUERY_PATH_NOT_FOUND, "Query path is not found"},
      {"the bound itself is unknown", ERR_MAX, "Unknown error"},
      {"far below the table", -100, "Unknown error"},
      {"lowest int", -2147483647 - 1, "Unknown error"},
      {"positive is not a code", 5, "Unknown error"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(ErrorCodeText(c.code), c.want);
    EXPECT_EQ(Narrow(ErrorCodeTextW(c.code)), c.want);
  }
}

TEST(ErrorCodeText, EveryCodeHasItsOwnEntryAndWideCopy) {
  for (int code = ERR_OK; code > ERR_MAX; --code) {
    SCOPED_TRACE(code);
    EXPECT_STRNE(ErrorCodeText(code), "Unknown error");
    EXPECT_EQ(Narrow(ErrorCodeTextW(code)), ErrorCodeText(code));
  }
}

}  // namespace
