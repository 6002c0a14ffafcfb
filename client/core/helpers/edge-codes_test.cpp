/*
 * Checks the edge translations with tables of rows, each pairing a lower result with the engine
 * code it must become, so a new mapping is covered by adding a row. The loops share their
 * assertions, and SCOPED_TRACE names the row that failed. Three tables hold plain numbers; the
 * delta-read test fills an ErrorStack for each row and needs a file on disk.
 */
#include "client/core/helpers/edge-codes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <initializer_list>
#include <string>

#include "lib/file/file-op.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/rsapi-cpp/error-stack.h"
#include "lib/rsapi-cpp/file-reader.h"
#include "lib/testing/temp-dir.h"

namespace {

struct Case {
  const char* name;
  int lower;
  int want;
};

TEST(EdgeCodes, FileOperationResultsBecomeEngineCodes) {
  // The rows for -1, FS_ERR_RECYCLE and -57 all reach the default branch: a code without a case of
  // its own must still come out as a failure.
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
  // The last row passes a bare -4, which must come out as ERR_INT; returning the reader's number
  // untranslated would give it the meaning -4 has in the engine's table.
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

TEST(EdgeCodes, SystemErrorsOfTheWorkingFolderBecomeEngineCodes) {
  // EACCES is ERR_SYS here, though the same number kept by a delta read gives ERR_NO_ACCESS_PERM.
  // Zero is ERR_SYS too, as this translation has no success result.
  const Case kCases[] = {
      {"a full volume", ENOSPC, ERR_LOCAL_DISKFULL},
      {"a full volume, as the platform returns it", -ENOSPC, ERR_LOCAL_DISKFULL},
      {"an exhausted quota", EDQUOT, ERR_LOCAL_DISKFULL},
      {"an exhausted quota, as the platform returns it", -EDQUOT, ERR_LOCAL_DISKFULL},
      {"a refused access stays a system failure there", EACCES, ERR_SYS},
      {"a missing folder", -ENOENT, ERR_SYS},
      {"no error number kept", 0, ERR_SYS},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CodeFromSystemError(c.lower), c.want);
  }
}

// What a failed delta read kept decides the code, the first match in the
// order full volume, refused access, lock; the path is asked about a lock
// only when the kept errors name none.
TEST(EdgeCodes, AnUnreadableFileBecomesAnEngineCodeByTheErrorsItsReadKept) {
  larkspan::testing::TempDir dir("edge");
  const ustring plain(dir.path() + "/plain.txt");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before any row uses it.
  std::ofstream(dir.path() + "/plain.txt") << "bytes";
  const ustring missing(dir.path() + "/missing.txt");
  struct StackCase {
    const char* name;
    std::initializer_list<uint32_t> kept;
    int want;
    bool full;
  };
  // Rows with two errors fix the precedence: {EACCES, ENOSPC} and {EAGAIN, EPERM} show that the
  // order of the checks decides, not the order of pushing.
  const StackCase kCases[] = {
      {"nothing kept", {}, ERR_SYS, false},
      {"an I/O error", {EIO}, ERR_SYS, false},
      {"a full volume", {ENOSPC}, ERR_LOCAL_DISKFULL, true},
      {"an exhausted quota after an I/O error", {EIO, EDQUOT}, ERR_LOCAL_DISKFULL, true},
      {"a refused open", {EACCES}, ERR_NO_ACCESS_PERM, false},
      {"a refused operation", {EPERM}, ERR_NO_ACCESS_PERM, false},
      {"a full volume before a refused open", {EACCES, ENOSPC}, ERR_LOCAL_DISKFULL, true},
      {"a lock held elsewhere", {EAGAIN}, ERR_LOCKED_FILE, false},
      {"a refused open before a lock", {EAGAIN, EPERM}, ERR_NO_ACCESS_PERM, false},
  };
  for (const StackCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh stack for each row, or a full volume kept from an earlier row would decide the later
    // ones.
    ErrorStack errors;
    for (uint32_t code : c.kept) errors.PushError(code);
    EXPECT_EQ(IsFullVolume(errors), c.full);
    EXPECT_EQ(CodeFromUnreadableFile(errors, plain), c.want);
    // With nothing kept, or only EIO, the lock query really runs, so this also shows that a
    // missing file does not count as locked.
    EXPECT_EQ(CodeFromUnreadableFile(errors, missing), c.want);
  }
}

// The engine's own code lies outside the table it shares with the GUI.
TEST(EdgeCodes, TheEnginesOwnCodeHasNoTextOfTheSharedTable) {
  EXPECT_LT(kErrNameTooLong, ERR_MAX);
  EXPECT_STREQ(ErrorCodeText(kErrNameTooLong), "Unknown error");
}

}  // namespace
