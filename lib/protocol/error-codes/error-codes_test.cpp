/*
 * Checks the result-code texts in both encodings and the numeric values of the server codes. A
 * text case asks for one code as UTF-8 and as UTF-16 and compares both answers with the same
 * string, while a second test walks the whole code range to find a code without a text. The last
 * test compares named constants with literal numbers.
 */
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/error-codes/server-codes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A unit of 0x80 or more is not one ASCII byte and could be mangled by the cast, so it is
// reported; the loop still runs on to the terminating zero.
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
  // ERR_MAX is -48, one below the last text at -47, so it must already give the fallback. The
  // lowest int is written as a subtraction because 2147483648 does not fit an int.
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
  // Runs from 0 down to -47 and stops before the bound, so a code added above ERR_MAX without a
  // text fails here.
  for (int code = ERR_OK; code > ERR_MAX; --code) {
    SCOPED_TRACE(code);
    EXPECT_STRNE(ErrorCodeText(code), "Unknown error");
    EXPECT_EQ(Narrow(ErrorCodeTextW(code)), ErrorCodeText(code));
  }
}

}  // namespace

namespace {

// The names stand for what the NAS sends; a renumbered name would make the
// clients and the stand-in agree with each other and no longer with a NAS.
TEST(ServerCodes, NamesKeepTheWireValues) {
  struct Case { const char* name; unsigned code; unsigned wire; };
  const Case kCases[] = {
      {"general refusal", SPROTO_ERR_ERR, 2},
      {"wrong password", SPROTO_ERR_USER_PASSWD, 0x1004},
      {"one-time code required", SPROTO_ERR_USER_OTP_REQUIRED, 0x1008},
      {"no privilege", SPROTO_ERR_USER_NO_PRIVILEGE, 0x100D},
      {"unknown session", SPROTO_ERR_SESSION_MISS, 0x2001},
      {"bad path", SPROTO_ERR_VIEW_INVALID_PATH, 0x3003},
      {"version group", SPROTO_ERR_VERSION, 0x5000},
      {"internal", SPROTO_ERR_INTERNAL, 0x7000},
      {"upload hash mismatch", SPROTO_ERR_UPLOAD_HASH_MISMATCH, 0x9006},
      {"address not allowed", SPROTO_ERR_CONNECTION_IP_NOT_ALLOW, 0xD001},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.code, c.wire);
  }
}

}  // namespace
