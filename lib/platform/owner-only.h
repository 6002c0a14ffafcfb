// Owner-only files and folders: what a program keeps for itself (its log,
// its databases, its pid file and the folders that hold them), which name
// the user's files and carry their hashes, so no other local user may read
// them. Whatever the process's umask, a file made here is created 0600 and
// a folder 0700, and one found with group or other bits (left by an older
// version, or made under a permissive umask) loses them; the owner's own
// bits are kept as they are.
//
// Results follow lib/platform/error.h: 0 or a descriptor, else a negative
// errno value. A symbolic link at the path is followed where the caller's
// own open would follow it, and never changed itself. Thread-safe: no state.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The permission bits an owner-only file and folder get at most.
constexpr uint32_t kOwnerOnlyFileMode = 0600;
constexpr uint32_t kOwnerOnlyFolderMode = 0700;

// Opens `path` for appending (write only, close-on-exec), creating it 0600
// when missing and narrowing an existing file. The descriptor, or -errno.
[[nodiscard]] int OpenOwnerOnlyForAppend(const std::string& path);

// Makes `path` an empty file of mode 0600 when nothing is there, and
// narrows an existing file otherwise; for a file that a library (SQLite)
// opens itself and whose companions it creates with the file's own mode.
// 0, or -errno (-ENOENT when a folder of the path is missing).
[[nodiscard]] int PrepareOwnerOnlyFile(const std::string& path);

// PrepareOwnerOnlyFile for an SQLite database file, and narrows its
// companions (path + "-wal", "-shm", "-journal") that exist. A path that
// names no file (empty, ":memory:", a "file:" URI) is left to SQLite: 0.
[[nodiscard]] int PrepareOwnerOnlyDatabase(const std::string& path);

// Removes the group and other bits of whatever is at `path` (a file or a
// folder; a link is left alone). 0, also when nothing was wider; -ENOENT
// when nothing is there.
[[nodiscard]] int NarrowToOwner(const std::string& path);

// Makes the folder `path` (0700) and any missing parents (0700 as well),
// and narrows `path` itself when it exists. 0, or -errno (-ENOTDIR when
// something other than a folder has the name).
[[nodiscard]] int MakeOwnerOnlyFolders(const std::string& path);

}  // namespace platform

namespace platform {

// Whether `path` is a folder that only this process's user can change: not
// a symbolic link (lstat, nothing is followed), owned by the effective
// user, with no group or other write bit. For a folder that will hold
// programs or downloads that are later run or trusted. 0 when it is;
// -ENOENT when nothing is there, -ELOOP for a link, -ENOTDIR for anything
// but a folder, -EPERM when another user owns it, -EACCES when group or
// others may write in it; another -errno when lstat fails.
[[nodiscard]] int CheckOwnerOnlyFolder(const std::string& path);

}  // namespace platform
