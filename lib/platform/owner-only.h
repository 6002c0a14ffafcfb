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

#include "lib/platform/fs.h"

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
// something other than a folder has the name, -EPERM when another user
// owns it: her folder is left as it is).
[[nodiscard]] int MakeOwnerOnlyFolders(const std::string& path);

}  // namespace platform

// Who may change a folder or file, all along the way to it. A folder that
// holds what a program later trusts (its databases, lists, configuration,
// the programs it runs) is safe only when no one else can change it, nor
// any folder on the way to it: another user who may write in a folder
// above could move ours aside and put hers in its place. So every folder
// from "/" down is checked: owned by this user or root, and writable by
// no one else; a group that holds no one but the folder's owner (a user's
// private group) counts as the owner alone, and a sticky folder open to
// all (/tmp) only lets each user change her own entries, so it is passed
// when the entry below it is this user's or root's. Links on the way are
// followed one at a time, each owned by this user or root, through
// descriptors (openat, O_PATH | O_NOFOLLOW), so a name is never looked up
// twice; the last name of a path is never followed.
//
// Every call here returns 0 or a negative errno value, and on failure
// fills `*problem` (when given) with the path that failed and why, for the
// caller's log line. Thread-safe: no state.
namespace platform {

// What a check below refused, for a log line or a message.
struct OwnershipProblem {
  std::string path;    // the folder, link or file at fault
  std::string reason;  // "owned by uid 65534", "writable by others", ...
};

// "'<path>': <reason>", or "" when `problem` names nothing.
std::string OwnershipProblemText(const OwnershipProblem& problem);

// Whether `path` is a folder that only this process's user can change:
// not a symbolic link (the last name is never followed), owned by the
// effective user, with no group or other write bit, and every folder on
// the way to it checked as above. For a folder that will hold programs,
// downloads, databases or lists that are later run or trusted. 0 when it
// is; -ENOENT when nothing is there, -ELOOP for a link (or too many on
// the way), -ENOTDIR for anything but a folder, -EPERM when another user
// owns it (or a folder or link on the way), -EACCES when group or others
// may write in it (or in a folder on the way); another -errno when a
// folder on the way cannot be opened.
[[nodiscard]] int CheckOwnerOnlyFolder(const std::string& path, OwnershipProblem* problem = nullptr);

// MakeOwnerOnlyFolders, then CheckOwnerOnlyFolder: the folder `path` and
// its missing parents are made 0700, an existing `path` of ours is
// narrowed to 0700 whatever the umask made it, and the result is checked.
// Another user's folder is never changed (-EPERM). Its codes are
// CheckOwnerOnlyFolder's, or MakeOwnerOnlyFolders' when making failed.
[[nodiscard]] int MakeOwnerOnlyFolder(const std::string& path, OwnershipProblem* problem = nullptr);

// Whether `path` is a regular file owned by this user (or root) that no
// one else may write, in a folder owned by this user (or root) that no
// one else may write, on a way checked as above: a database, list,
// configuration or program that this process may trust. 0 when it is;
// -ENOENT when nothing is there, -ELOOP for a link, -EINVAL for anything
// but a regular file, -EPERM when another user owns it (or its folder),
// -EACCES when group or others may write it (or its folder); the codes of
// CheckOwnerOnlyFolder for the way.
[[nodiscard]] int CheckOwnedFile(const std::string& path, OwnershipProblem* problem = nullptr);

// Whether every entry below the folder `path`, down to `levels` levels
// (1: the entries of `path` itself; folders walked through descriptors,
// links and what they point to never followed, each entry checked as it
// stands), is owned by this user or root. A folder that was open to others
// before it was narrowed (made under a permissive umask by an older
// release) may hold what another user put there, which this process must
// not take for its own. 0 when nothing is another user's; -EPERM with the
// first such entry in `*problem`; -EINVAL for `levels` outside 1 to
// kMaxFoldersDeep; another -errno (with the folder in `*problem`) when
// `path` cannot be opened. A folder below that cannot be read is passed
// over when it is ours.
[[nodiscard]] int CheckNothingForeignBelow(const std::string& path, int levels,
                                           OwnershipProblem* problem = nullptr);

// The most levels CheckNothingForeignBelow walks.
constexpr int kMaxFoldersDeep = 64;

// What another program left for us to read where any local user might
// have put something of theirs first (the shadow-copy service's port
// block): a folder and a file in it opened relative to each other, never
// through a symbolic link, and trusted only when they belong to this
// process's user or to the superuser and no one else may write to them
// (no group or other write bit), so that no other local user could have
// written what the file holds, nor put or replaced a name in the folder.
// What is checked is what was opened (fstat of the descriptor), so a name
// swapped after the check changes nothing.
// Whether `info` (of an open file or folder) is written only by its owner,
// who is this process's user or the superuser. 0; -EPERM for another
// owner; -EACCES when group or others may write.
[[nodiscard]] int CheckWrittenOnlyByUserOrRoot(const NodeInfo& info);

// Opens the folder `path` (a link in its last place is not followed) into
// `*out` and checks it as above. 0; -ELOOP or -ENOTDIR for a link or a
// non-folder, -ENOENT, -EPERM, -EACCES; `*out` is closed on failure.
[[nodiscard]] int OpenTrustedFolder(const std::string& path, FolderHandle* out);

// Opens the entry `name` (one component) of `folder` read-only, without
// following a link, and checks that it is a regular file, trusted as
// above; its status into `*info`. Nothing but a regular file is ever
// opened (a FIFO or a device is refused from its status first). 0;
// -EINVAL for a bad name, -ELOOP for a link, -ENXIO for anything else that
// is not a regular file, -ENOENT, -EPERM, -EACCES, -EAGAIN when another
// file took the name while it was opened; `*out` is closed on failure.
[[nodiscard]] int OpenTrustedFileIn(const FolderHandle& folder, const std::string& name, FileHandle* out,
                                    NodeInfo* info);

}  // namespace platform
