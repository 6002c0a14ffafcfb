// The engine's edge: where a result of a floor below, each floor in a code
// space of its own, becomes one of the engine's codes. One function per
// space, so that the handlers above match only the engine's codes:
//   - file operations (lib/file/file-op.h): 0, -1 or an FS_ERR_ code;
//   - the delta engine's readers (lib/rsapi-cpp/file-reader.h):
//     FileReader::Result, and the system errors a failed read kept;
//   - the platform (lib/platform/error.h): a system error number.
// The engine's codes are the ERR_ table (lib/protocol/error-codes), which
// the engine shares with the GUI and whose values never change, and, beyond
// its bound, kErrNameTooLong, which never leaves the engine.
//
// A translation neither logs nor acts: the call at the edge logs the
// failure once, with what it was doing, and decides what to do.
// Thread-safe: no state.
#pragma once

#include "lib/ustring/ustring.h"

class ErrorStack;

// The placing of an item failed because the local file system cannot hold
// its name (too long, or malformed there). The download handlers end such
// an event with nothing placed; the GUI is told that the item cannot be
// reached. Below ERR_MAX: no ERR_ code means this, and it is never sent.
constexpr int kErrNameTooLong = -100;

// The engine's code of a file operation's result: 0 stays 0;
// FS_ERR_NAME_TOO_LONG is kErrNameTooLong; FS_ERR_TARGET_EXISTS (a rename
// that must not replace found the name taken) is ERR_CONFLICT_DOWNLOAD, as
// only a download places items that way; FS_ERR_DISK_FULL is
// ERR_LOCAL_DISKFULL; -1, FS_ERR_RECYCLE and anything else is ERR_SYS.
[[nodiscard]] int CodeFromFileOp(int result);

// The engine's code of a delta reader's result: SUCCESS is 0; ERROR_ABORT
// (the caller's abort flag) is ERR_INT; every other failure is ERR_SYS.
[[nodiscard]] int CodeFromDeltaResult(int result);

// The system errors a failed delta read kept (FileReader::GetErrorStack)
// include a full volume or an exhausted quota (ENOSPC, EDQUOT): the files
// the read writes beside itself (signature, delta) did not fit.
[[nodiscard]] bool IsFullVolume(const ErrorStack& errors);

// The engine's code of a local file the delta reader could not read, by
// the system errors it kept: a full volume (IsFullVolume) is
// ERR_LOCAL_DISKFULL, since it stops every upload of the task until space
// is freed; a refused access (EACCES, EPERM) ERR_NO_ACCESS_PERM; a lock
// held by another process (EAGAIN, or `path` found locked for reading now,
// asked only when nothing before matched) ERR_LOCKED_FILE; else ERR_SYS.
[[nodiscard]] int CodeFromUnreadableFile(const ErrorStack& errors, const ustring& path);

// The engine's code of a system error number (errno, or negated as the
// platform's calls return it) from making a file in the engine's working
// folder: a full volume or quota is ERR_LOCAL_DISKFULL (the GUI's "local
// disk is full", a task error it shows, rather than a silent retry),
// anything else ERR_SYS.
[[nodiscard]] int CodeFromSystemError(int err);
