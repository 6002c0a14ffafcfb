#include "client/core/helpers/edge-codes.h"

#include <gtest/gtest.h>

#include "lib/file/file-op.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/rsapi-cpp/file-reader.h"

namespace {

struct Case {
  const char* name;
  int lower;
  int want;
};

TEST(EdgeCodes, FileOperationResultsBecomeEngineCodes) {
  const Case kCases[] = {
      {"success", 0, ERR_OK},
      {"plain failure", -1, ERR_SYS},
      {"a name the file system cannot hold", FS_ERR_NAME_TOO_LONG, kErrNameTooLong},
      {"a target name that is taken", FS_ERR_TARGET_EXISTS, ERR_CONFLICT_DOWNLOAD},
      {"a full destination disk", FS_ERR_DISK_FULL, ERR_LOCAL_DISKFULL},
      {"the Trash refused the item", FS_ERR_RECYCLE, ERR_SYS},
      {"a code no file operation gives", -57, ERR_SYS},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CodeFromFileOp(c.lower), c.want);
  }
}

TEST(EdgeCodes, DeltaReaderResultsBecomeEngineCodes) {
  const Case kCases[] = {
      {"success", FileReader::SUCCESS, ERR_OK},
      {"the abort flag", FileReader::ERROR_ABORT, ERR_INT},
      {"a failed system call", FileReader::ERROR_SYSTEM_CALL, ERR_SYS},
      {"a corrupt signature", FileReader::ERROR_SIGNATURE_CORRUPT, ERR_SYS},
      {"an invalid delta", FileReader::ERROR_FILE_FORMAT, ERR_SYS},
      {"-4 of the reader is not ERR_INVAL", -4, ERR_INT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CodeFromDeltaResult(c.lower), c.want);
  }
}

// The engine's own code lies outside the table it shares with the GUI.
TEST(EdgeCodes, TheEnginesOwnCodeHasNoTextOfTheSharedTable) {
  EXPECT_LT(kErrNameTooLong, ERR_MAX);
  EXPECT_STREQ(ErrorCodeText(kErrNameTooLong), "Unknown error");
}

}  // namespace
