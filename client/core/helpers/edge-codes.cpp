/*
 * Maps result numbers of file operations, the delta reader and the system to engine codes by plain
 * switches and comparisons; a failure with no match of its own ends as ERR_SYS. The two functions
 * that take an ErrorStack search it by error number, and CodeFromUnreadableFile builds on
 * IsFullVolume.
 */
#include "client/core/helpers/edge-codes.h"

#include <cerrno>

#include "lib/file/file-op.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/rsapi-cpp/error-stack.h"
#include "lib/rsapi-cpp/file-reader.h"

static_assert(kErrNameTooLong < ERR_MAX, "the engine's own code lies beyond the shared table");

int CodeFromFileOp(int result) {
  switch (result) {
    case 0: return ERR_OK;
    case FS_ERR_NAME_TOO_LONG: return kErrNameTooLong;
    case FS_ERR_TARGET_EXISTS: return ERR_CONFLICT_DOWNLOAD;
    case FS_ERR_DISK_FULL: return ERR_LOCAL_DISKFULL;
    default: return ERR_SYS;
  }
}

int CodeFromDeltaResult(int result) {
  switch (result) {
    case FileReader::SUCCESS: return ERR_OK;
    case FileReader::ERROR_ABORT: return ERR_INT;
    default: return ERR_SYS;
  }
}

bool IsFullVolume(const ErrorStack& errors) { return errors.HasError(ENOSPC) || errors.HasError(EDQUOT); }

int CodeFromUnreadableFile(const ErrorStack& errors, const ustring& path) {
  if (IsFullVolume(errors)) return ERR_LOCAL_DISKFULL;
  if (errors.HasError(EACCES) || errors.HasError(EPERM)) return ERR_NO_ACCESS_PERM;
  const bool locked = errors.HasError(EAGAIN) || isFileLocked(path, FS_ACCESS_READ);
  return locked ? ERR_LOCKED_FILE : ERR_SYS;
}

int CodeFromSystemError(int err) {
  // Folds both signs into one number: ENOSPC and -ENOSPC both arrive at the comparison as ENOSPC.
  const int number = err < 0 ? -err : err;
  return number == ENOSPC || number == EDQUOT ? ERR_LOCAL_DISKFULL : ERR_SYS;
}
