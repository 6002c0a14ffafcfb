/*
 * Checks both functions of HandlerHelper with tables of inputs and expected results, and then
 * walks the whole 16-bit code range to show that the translation yields a negative number for each
 * code in it.
 */
#include "client/core/helpers/handler-helper.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/error-codes/server-codes.h"

namespace {

// One row for each named code comes first, then one or more for each of the sixteen category
// digits, then codes with bits above the low 16.
TEST(ConvertResponseErrorToHandlerError, EveryExactCodeAndEveryCategory) {
  struct Case {
    const char* name;
    uint32_t server_code;
    int want;
  };
  // The last row separates the two stages: 0x9005 is a named code, but 0x00019005 is not equal to
  // it, so only the category digit 9 counts and the result is ERR_INT.
  const Case kCases[] = {
      // The codes the table names.
      {"BHM disabled", SPROTO_ERR_USER_BHM_DISABLE, ERR_BHMDISABLE},
      {"home disabled", SPROTO_ERR_USER_HOME_DISABLE, ERR_USER_HOME_DISABLED},
      {"user expired", SPROTO_ERR_USER_EXPIRED, ERR_BHMDISABLE},
      {"no privilege", SPROTO_ERR_USER_NO_PRIVILEGE, ERR_USER_NO_PRIVILEGE},
      {"user service unavailable", SPROTO_ERR_USER_SERVICE_UNAVAILABLE, ERR_USER_INFO_UNAVAILABLE},
      {"session wiped", SPROTO_ERR_SESSION_WIPE, ERR_AUTH_WIPE},
      {"access denied", SPROTO_ERR_ACCESS_DENY, ERR_PERMISS},
      {"invalid view path", SPROTO_ERR_VIEW_INVALID_PATH, ERR_VIEW_PATH},
      {"read only", SPROTO_ERR_READ_ONLY, ERR_PERMISS_READ_ONLY},
      {"not mounted", SPROTO_ERR_NOT_MOUNTED, ERR_NOT_MOUNTED},
      {"quota", SPROTO_ERR_QUOTA, ERR_QUOTA},
      {"disk full", SPROTO_ERR_DISKFULL, ERR_DISKFULL},
      {"share quota full", SPROTO_ERR_SHARE_QUOTA_FULL, ERR_SHARE_QUOTA_FULL},
      {"upload no access", SPROTO_ERR_UPLOAD_NO_ACCESS, ERR_NO_ACCESS_PERM},
      {"upload no permission", SPROTO_ERR_UPLOAD_NO_PERMISSION, ERR_NO_UPLOAD_PERM},
      {"upload filtered", SPROTO_ERR_UPLOAD_FILTERED, ERR_NO_ACCESS_PERM},
      {"address not allowed", SPROTO_ERR_CONNECTION_IP_NOT_ALLOW, ERR_IP_NOT_ALLOW},
      // Every category, by a code the table does not name.
      {"category 0x0", 0x0001, ERR_SYS},
      {"category 0x0, the code 0", 0x0000, ERR_SYS},
      {"category 0x1 user", SPROTO_ERR_USER_PASSWD, ERR_AUTH},
      {"category 0x2 session", SPROTO_ERR_SESSION_MISS, ERR_AUTH},
      {"category 0x3 view", SPROTO_ERR_INVALID_VIEW_ID, ERR_VIEW},
      {"category 0x4 system", 0x4000, ERR_SYS},
      {"category 0x5 version", SPROTO_ERR_VERSION_TOO_LOW, ERR_VERSION},
      {"category 0x6 conflict", 0x6001, ERR_SYS},
      {"category 0x7 internal", SPROTO_ERR_INTERNAL_PATH_NOT_FOUND, ERR_SYS},
      {"category 0x8 download", 0x8001, ERR_INT},
      {"category 0x9 upload", SPROTO_ERR_UPLOAD_NOBASE, ERR_INT},
      {"category 0xA remove", SPROTO_ERR_REMOVE_NOFILE, ERR_INT},
      {"category 0xB resume", SPROTO_ERR_RESUME_NOTOKEN, ERR_INT},
      {"category 0xC share link", SPROTO_ERR_SHARE_LINK_FOLDER_NOT_SUPPORT, ERR_SYS},
      {"category 0xD connection", 0xD000, ERR_INT},
      {"category 0xE is a failure, not a success", 0xE123, ERR_SYS},
      {"category 0xF is a failure, not a success", 0xF000, ERR_SYS},
      // Bits above 0xFFFF do not change the category.
      {"high bits over a download code", 0x10008001, ERR_INT},
      {"high bits over category 0xE", 0xFFFFE123, ERR_SYS},
      {"high bits over a named code use its category", 0x00019005, ERR_INT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HandlerHelper::ConvertResponseErrorToHandlerError(c.server_code), c.want);
  }
}

TEST(ConvertResponseErrorToHandlerError, NoCodeIsASuccess) {
  // The counter is wider than 16 bits because a 16-bit one would wrap from 0xFFFF to 0 and the
  // loop would not end. ASSERT stops at the first bad code instead of reporting thousands.
  for (uint32_t code = 0; code <= 0xFFFF; ++code) {
    ASSERT_LT(HandlerHelper::ConvertResponseErrorToHandlerError(code), 0) << std::hex << code;
  }
}

TEST(HandlerHelper, IsDriveRoot) {
  struct Case {
    const char* path;
    bool want;
  };
  // In these literals each pair of backslashes is one byte, so the prefix is four bytes long.
  // "C:x" has the right length but no separator in third place. The prefix on its own is kept
  // whole and is neither two nor three bytes long. "C:\\a" names something below the root.
  const Case kCases[] = {
      {"C:", true},         {"c:\\", true},         {"Z:/", true},          {"\\\\?\\D:", true},
      {"\\\\?\\d:\\", true}, {"C:\\a", false},        {"1:", false},          {"\\\\?\\", false},
      {"C", false},         {"", false},            {"C:x", false},         {"/", false},
      {"\\\\?\\C:\\x", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(HandlerHelper::IsDriveRoot(c.path), c.want) << c.path;
  }
}

}  // namespace
