// File-system operations: the base library's one layer over the file
// system (status, listing, folder chains, rename, copy, removal through the
// desktop Trash or for good, temporary files, modification times and volume
// checks). Every other module goes through these FS functions rather than
// calling the system itself; they in turn go through lib/platform.
//
// Paths are ustring (UTF-8) with "/" separators and are used as given.
// Results are int: 0 success, FS_ERR_FAILED (-1) failure, unless a
// function says otherwise (FsError below holds every failure code).
// Log lines use the component "file_op_debug".
//
// Protecting the user's data:
// - Removal and copy never descend into a symbolic link: a link inside a
//   tree being removed is removed itself, its target is left alone.
// - FSCopy writes into a fresh sibling file and renames it over the
//   destination only once the whole copy is on disk, so a failed copy
//   (full disk, read error) leaves both the source and any old destination
//   as they were.
// - FSMktemp creates with O_EXCL and takes a fresh name on a collision; it
//   never truncates an existing file.
// - A FIFO, socket or device is never opened for reading.
//
// Thread-safe: any thread may call any function. FSRename holds a
// process-wide mutex around its check and move, and Trash removals hold
// another around the move into the Trash.
#pragma once

#include <cstdint>
#include <memory>

#include "lib/file/supported-file-type.h"
#include "lib/ustring/ustring.h"

namespace platform {
class DirReader;
}

// The type of a path.
enum FILE_TYPE {
  FT_ERR = 0,    // unknown
  FT_FILE = 1,   // regular file
  FT_DIR = 2,    // folder
  FT_SLINK = 3,  // symbolic link
  FT_HLINK = 4,  // hard link (not produced)
  FT_DEV = 5,    // character or block device
  FT_FIFO = 6,   // named pipe
  FT_SOCK = 7,   // socket
};

// The system's kind of a path of type `type`: a regular file, folder or
// link; SFT_UNKNOWN for every other type.
inline SupportedFileType SupportedFileTypeOf(FILE_TYPE type) {
  switch (type) {
    case FT_FILE: return SFT_REGULAR_FILE;
    case FT_DIR: return SFT_DIRECTORY;
    case FT_SLINK: return SFT_SYMBOLIC_LINK;
    default: return SFT_UNKNOWN;
  }
}

// The result of FSStat. A fresh record has empty strings and every other
// field 0. Two records are equal when isExist, size, mtime (to the
// nanosecond), ctime, type, path and name are equal (uid, gid, mode and
// dev_id are not compared): any write, even one that puts the old mtime
// back, changes ctime.
typedef struct _FILE_INFO_tag {
  ustring path;           // the path, made absolute and canonical (a link in
                          // the last place is not resolved); no trailing "/"
  ustring name;           // the last component of path
  FILE_TYPE type = FT_ERR;
  uint32_t mtime = 0;     // last write, seconds since 1970-01-01 UTC
  int64_t mtime_ns = 0;   // the same, in nanoseconds
  int64_t ctime_ns = 0;   // last change of content or inode, nanoseconds
  uint64_t size = 0;      // bytes
  bool isExist = false;
  uint32_t uid = 0;       // owner, group and st_mode bits of the path
  uint32_t gid = 0;
  uint32_t mode = 0;
  uint64_t dev_id = 0;    // device of the file system holding the path

  bool operator==(const _FILE_INFO_tag& other) const;
  bool operator!=(const _FILE_INFO_tag& other) const { return !(*this == other); }
} FILE_INFO;

// A directory listing in progress. Move-only: it owns the open listing.
struct DIR_HANDLE {
  DIR_HANDLE();
  ~DIR_HANDLE();
  DIR_HANDLE(DIR_HANDLE&&) noexcept;
  DIR_HANDLE& operator=(DIR_HANDLE&&) noexcept;
  DIR_HANDLE(const DIR_HANDLE&) = delete;
  DIR_HANDLE& operator=(const DIR_HANDLE&) = delete;

  ustring path;
  int flag = 0;                                // bit 0: fill times and sizes
  std::unique_ptr<platform::DirReader> handle; // null before the first read
};

// One entry of a listing.
struct DIR_ENTRY {
  ustring name;
  FILE_TYPE type = FT_ERR;
  uint32_t mtime = 0;   // filled when bit 0 of the listing's flag is set
  uint64_t size = 0;    // likewise, for FT_FILE only
};

// Access bits of isFileLocked and hasFilePermission.
enum : int {
  FS_ACCESS_READ = 1,
  FS_ACCESS_WRITE = 2,
  FS_ACCESS_DELETE = 4,
};

// This layer's code space: the failures its functions return (an int, so
// that a count or 0 fits beside them). 0 is success. The values never
// change: callers log them and the engine's edge (one function there)
// turns them into the engine's codes; no other layer's code is returned.
enum FsError : int {
  FS_ERR_FAILED = -1,          // any failure without a code of its own
  FS_ERR_DISK_FULL = -2,       // FSCopy: the destination's disk is full
  FS_ERR_RECYCLE = -3,         // FSRemove: the Trash could not take the item
  FS_ERR_TARGET_EXISTS = -4,   // FSRenameNoReplace: the target name is taken
  FS_ERR_NAME_TOO_LONG = -100,  // FSRename: name too long or malformed
};

// True when `path` exists (a link counts itself, its target is not
// followed). Empty is false, "/" is true without a check. Names are compared
// bytewise on this platform, so `do_case_check` never changes the answer on
// a case-sensitive file system; on a case-insensitive one it makes a path
// that differs from the disk only in letter case not exist.
bool IsFileExist(const ustring& path, bool do_case_check);

// Fills `*info` for `path`. A missing path is not an error: 0 with isExist
// false (other fields left as they were). -1 on a failed stat.
[[nodiscard]] int FSStat(const ustring& path, FILE_INFO* info, bool do_case_check = false);
// FSStat without resolving the folders: info->path is `path` as given
// (trailing slashes dropped), so the stat costs one system call where the
// real path costs three more. A last name "." or ".." is resolved as FSStat
// does. For callers that use the item's attributes and name, not its path.
[[nodiscard]] int FSStatAsGiven(const ustring& path, FILE_INFO* info, bool do_case_check = false);

// Starts a listing of `path`; the search begins at the first read. Always 0.
[[nodiscard]] int FSOpenDir(const ustring& path, int flag, DIR_HANDLE* handle);
// 1 and the next entry ("." and ".." included), 0 at the end, -1 on error.
[[nodiscard]] int FSReadDir(DIR_HANDLE* handle, DIR_ENTRY* entry);
// Ends the listing and empties the handle. 0.
int FSCloseDir(DIR_HANDLE* handle);

// One folder, or (isCreateParent) the whole chain. An existing one is 0.
[[nodiscard]] int FSMKDir(const ustring& path, bool isCreateParent);
// Creates every missing folder of the chain. In the way of the chain, a
// file or link is removed first when `blForceCreate` (never a folder's
// contents); without it the last component's being a file fails with
// errno EEXIST. A device, FIFO or socket in the way fails. `endptr` and the
// three trailing arguments are not used.
[[nodiscard]] int FSMKDirP(const ustring& path, const char* endptr, bool blForceCreate,
                           int unused_a = 0, int unused_b = 0, uint16_t unused_c = 0);
// Creates every missing folder from below `root` down to `target`, in order;
// an empty `root` with an absolute target starts at the file-system root.
[[nodiscard]] int FSMKDirFromRoot(const ustring& target, const ustring& root);

// Moves or renames, replacing an existing target, and syncs the target's
// folder. -1 when `from` does not exist or the move fails; -100 when the
// name is too long.
[[nodiscard]] int FSRename(const ustring& from, const ustring& to, bool do_case_check = false);
// Moves `from` to `to` only when nothing has the name `to`, under the
// same process-wide mutex as FSRename, so no rename of this process runs
// between the test and the move and one of another process cannot slip in
// (the kernel's no-replace rename). 0; FS_ERR_TARGET_EXISTS when `to` is
// taken (it is left as it was); -100 when the name is too long; -1 when
// `from` does not exist or the move fails (`*err`, when given, receives
// the system's -errno of a failed move, 0 otherwise). A file system that
// refuses the no-replace flag gets a test of `to` and a replacing rename
// while the mutex is held.
[[nodiscard]] int FSRenameNoReplace(const ustring& from, const ustring& to, int* err = nullptr);

// Removes a file or a folder tree (links inside it are removed, never
// followed); with `allowundo` the item is moved into the desktop Trash
// instead. A missing path is 0. The path itself being a link, device, FIFO
// or socket fails with -1 unless `allowundo`. -3 when the Trash could not
// take it; then nothing was removed.
[[nodiscard]] int FSRemove(const ustring& path, bool allowundo);

// Copies a regular file over `to` (see the header comment for how a failed
// copy leaves both in place); with `isDelOrigin` the source is removed after
// a complete copy. -2 when the disk is full, -1 on other failures.
[[nodiscard]] int FSCopy(const ustring& from, const ustring& to, bool isDelOrigin);

// Makes a new empty file (mode 0600) named by the temporary-name generator
// from `prefix`, and puts its name in `*path`. -1 when none can be made.
[[nodiscard]] int FSMktemp(const ustring& prefix, ustring* path);
// A fresh random name below `prefix`, no file. -1 when the generator fails.
[[nodiscard]] int FSCreateTempPath(const ustring& prefix, ustring* path);

// Sets the last write time (a link itself, not its target). `atime` is not
// used. On a FAT-family volume (see FSInit) the time is rounded down to an
// even number of seconds.
[[nodiscard]] int FSUTime(const ustring& path, uint32_t atime, uint32_t mtime);
// a == b, or within one second once FSInit has found a FAT-family volume.
bool FSTimeEqual(uint32_t a, uint32_t b);

// Makes `*path` absolute and canonical in place (a link in the last place is
// not resolved) and drops trailing slashes. -1 and `*path` unchanged when
// the path cannot be resolved.
[[nodiscard]] int FSGetRealPath(ustring* path);
// The part before the last "/" or "\" ("/" when there is none or it is the
// first byte) and the part after it.
ustring FSParentPath(const ustring& path);
ustring FSBaseName(const ustring& path);
// `parent` is `child` or one of its ancestors (bytewise, "/" separator).
bool FSIsParentFolder(const ustring& parent, const ustring& child);

// Checks the volume that holds the absolute `path`; a FAT-family file
// system (no fine times) sets the process-wide flag that FSUTime and
// FSTimeEqual honour, never cleared. -1 for a path that is not absolute or
// cannot be checked.
[[nodiscard]] int FSInit(const ustring& path);
// The volume holding the absolute `path` is of the FAT family.
bool IsMSDOS(const ustring& path);

// Opening the file with `access` (FS_ACCESS_* bits) cannot be done now:
// it is refused (access denied, busy executable, a lease another program
// holds), or, for writing or removing, another process holds a conflicting
// fcntl or OFD lock. An advisory lock never stops a read, so for
// FS_ACCESS_READ alone locks are not looked at.
bool isFileLocked(const ustring& path, int access);
// Opening with `access` is not denied.
bool hasFilePermission(const ustring& path, int access);
// hasFilePermission(path, FS_ACCESS_READ) and isFileLocked(path,
// FS_ACCESS_READ) answered by one probe open: kNoPermission where the
// first is false, else kLocked where the second is true, else kReadable
// (also when the probe fails otherwise, a missing file among them: neither
// call refuses it, the read that follows reports it).
enum class ReadProbe { kReadable, kNoPermission, kLocked };
[[nodiscard]] ReadProbe ProbeForReading(const ustring& path);
// The path lies on a network file system (NFS, SMB, sshfs, ...).
bool isMountPoint(const ustring& path);

// Not supported: always -1.
[[nodiscard]] int FSCreateSymbolicLink(const ustring& target, const ustring& link);
[[nodiscard]] int FSReadSymbolicLink(const ustring& link, ustring* target);
[[nodiscard]] int FSChown(const ustring& path, uint32_t uid, uint32_t gid);
