// File-system primitives of the platform layer: the only place that makes
// POSIX file calls on behalf of the file operations, the lock files and the
// string-list files of the base library.
//
// Also the plain descriptor calls behind the base library's cat::File, the
// receive window, the value stream's file transfers and the delta engine's
// readers and writers (a descriptor is an int; -1 is none).
//
// Paths are UTF-8 byte strings with "/" separators, used as given. Every
// function follows lib/platform/error.h: 0 (or a non-negative count, or a
// descriptor) on success and a negative errno value (-ENOENT, -ENOSPC, ...)
// on failure, so that callers can log the system's code and map it to their
// own results.
//
// Two rules protect the user's data and are enforced here, not by callers:
// - nothing that walks a tree follows a symbolic link (RemoveTree removes a
//   link, never what it points to; listings report links as links);
// - a file is opened for reading only after its type is known to be regular,
//   so a FIFO is never opened for reading (a reader would block forever, and
//   a writer on its other end could feed us anything).
//
// Thread-safe: no function keeps state; the file system arbitrates.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/platform/error.h"

namespace platform {

// What a path is, as lstat(2) sees it (links are not followed).
enum class NodeKind {
  kRegular,
  kDirectory,
  kSymlink,
  kCharDevice,
  kBlockDevice,
  kFifo,
  kSocket,
  kOther,
};

// The status of one path. Filled only on success.
struct NodeInfo {
  NodeKind kind = NodeKind::kOther;
  uint64_t size_bytes = 0;      // st_size
  int64_t mtime_s = 0;          // last modification, seconds since 1970 UTC
  int64_t mtime_ns = 0;         // the same, in nanoseconds
  int64_t ctime_ns = 0;         // last change of content or inode, nanoseconds since 1970 UTC
  uint32_t uid = 0;
  uint32_t gid = 0;
  uint32_t mode = 0;            // st_mode (type and permission bits)
  uint64_t dev = 0;             // device of the file system holding it
  uint64_t ino = 0;
  uint32_t nlink = 0;
};

// lstat(2): the link itself for a symbolic link. -ENOENT / -ENOTDIR when
// the path or one of its folders is missing.
[[nodiscard]] int StatNoFollow(const std::string& path, NodeInfo* out);

// stat(2): follows links.
[[nodiscard]] int StatFollow(const std::string& path, NodeInfo* out);

// mkdir(2) with mode 0777 (less the umask). -EEXIST when anything has the name.
[[nodiscard]] int MakeDir(const std::string& path);

// rmdir(2) of an empty folder.
[[nodiscard]] int RemoveDir(const std::string& path);

// unlink(2): a file, link, FIFO, socket or device node (never a folder).
[[nodiscard]] int Unlink(const std::string& path);

// rename(2), replacing an existing target, then fsync(2) of the target's
// folder so that the move survives a crash once this returns.
[[nodiscard]] int RenameReplace(const std::string& from, const std::string& to);

// Moves `from` to `to` only when nothing has the name `to`: renameat2(2)
// with RENAME_NOREPLACE, so the test for a free name and the move are one
// step and an item that appears at `to` meanwhile is never replaced. Files,
// links and folders alike. Then fsync(2) of the target's folder, as
// RenameReplace does. -EEXIST when `to` is taken (a link, even a dangling
// one, counts); -EINVAL (or -ENOSYS) when the file system or kernel refuses
// the flag. There is deliberately no fallback to a replacing rename.
[[nodiscard]] int RenameNoReplace(const std::string& from, const std::string& to);

// The two moves above without the sync of the target's folder, for a
// caller that holds a lock around the move and syncs after letting it go
// (SyncParentFolder): the move is then durable once that sync returns.
[[nodiscard]] int RenameReplaceUnsynced(const std::string& from, const std::string& to);
[[nodiscard]] int RenameNoReplaceUnsynced(const std::string& from, const std::string& to);

// Puts the file `from` in the place of `to`, as a rename over it would,
// for a file rewritten often and never synced (a status file that other
// processes read): a reader that opens `to` finds the old file or the new
// one, never neither. On ext4 a rename that replaces a file also writes the
// moved file's bytes to the disk at once (auto_da_alloc), one disk write for
// every replacement; so the two names are exchanged (renameat2(2) with
// RENAME_EXCHANGE) and the old file, now at `from`, is unlinked, which
// writes nothing. A plain rename when nothing holds `to` yet or the file
// system refuses the exchange. 0 or -errno (-ENOENT: no `from`).
[[nodiscard]] int RenameReplaceWithoutWriteback(const std::string& from, const std::string& to);

// fsync(2) of the folder that holds `path` (its entries: names made,
// moved or removed there). 0 or -errno.
[[nodiscard]] int SyncParentFolder(const std::string& path);

// Sets the modification time of the path itself (a link is not followed)
// and leaves the access time as it is.
[[nodiscard]] int SetModifiedTime(const std::string& path, int64_t mtime_s);

// The process's file-creation mask, as /proc/self/status reports it
// (reading it does not change it, as umask(2) would for every thread
// meanwhile). 0 with the mask in `*mask`, or -errno.
[[nodiscard]] int ProcessUmask(uint32_t* mask);

// chmod(2) of the path itself, never through a link in the last place: a
// link there is refused with -ELOOP. Only the permission bits of `mode`
// count. 0 or -errno.
[[nodiscard]] int SetPermissionsNoFollow(const std::string& path, uint32_t mode);

// realpath(3) of the folder holding `path`, joined with the last component
// of `path`, so that the result is absolute and canonical but a link in the
// last place is not resolved. Trailing slashes are dropped first.
[[nodiscard]] int CanonicalPathNoFollow(const std::string& path, std::string* out);

// access(2) with R_OK / W_OK bits of `want` (1 read, 2 write).
[[nodiscard]] int CheckAccess(const std::string& path, int want);

// One listing of a folder in progress, "." and ".." included. Links are not
// followed when entries are classified.
class DirReader {
 public:
  DirReader();
  ~DirReader();
  DirReader(const DirReader&) = delete;
  DirReader& operator=(const DirReader&) = delete;

  // Opens the listing of `path`. 0 or -errno.
  [[nodiscard]] int Open(const std::string& path);
  // As Open, but a symbolic link at `path` itself is not followed: -ELOOP
  // (or -ENOTDIR) for a link, whatever it points to.
  [[nodiscard]] int OpenNoFollow(const std::string& path);
  // 1 and the next entry's name and status, 0 at the end, -errno on error.
  // An entry that vanished between readdir and lstat is skipped.
  [[nodiscard]] int Next(std::string* name, NodeInfo* info);
  void Close();
  bool IsOpen() const { return dir_ != nullptr; }

 private:
  void* dir_ = nullptr;    // DIR*, owned
  std::string path_;
};

// Removes a folder tree without following a symbolic link anywhere below it:
// every folder is opened relative to its parent with O_NOFOLLOW, so a folder
// replaced by a link during the walk is unlinked as a link. `on_error` hears
// each step that failed (the path, whether it was a folder, -errno); the walk
// goes on past a failed entry. Returns 0 when the whole tree is gone, else
// the first -errno.
[[nodiscard]] int RemoveTree(
    const std::string& path,
    const std::function<void(const std::string& path, bool is_dir, int err)>& on_error);

class FileHandle;

// An open folder, for work relative to it. The cleaner empties a folder by
// moving its entries out by name, relative to the folder it opened and to
// the folder it moves them into, so that a path renamed or replaced by a
// link meanwhile never redirects a move; the updater reads what it
// downloaded and writes the program it runs relative to folders it opened.
// Every `name` is one component: -EINVAL for an empty one, ".", ".." or one
// with a "/". Move-only; closed on destruction.
class FolderHandle {
 public:
  FolderHandle() = default;
  // Takes the open folder descriptor `fd` (closed with the handle).
  explicit FolderHandle(int fd) : fd_(fd) {}
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  // Opens the folder at `path`, following links. -ENOTDIR for a non-folder.
  [[nodiscard]] int Open(const std::string& path);
  // Opens the folder at `path` without following a link in the last place:
  // -ELOOP (or -ENOTDIR) for a link, whatever it points to; -ENOTDIR for
  // anything else that is not a folder.
  [[nodiscard]] int OpenNoFollow(const std::string& path);
  // Opens the entry `name` (one component) of `parent` the same way.
  [[nodiscard]] int OpenChildNoFollow(const FolderHandle& parent, const std::string& name);
  // mkdirat(2) of the entry `name` with `mode` (less the umask). -EEXIST
  // when anything has the name, a link included.
  [[nodiscard]] int MakeChild(const std::string& name, uint32_t mode) const;
  // Makes a new folder named `prefix` followed by six random letters and
  // digits, as mkdtemp(3) does but relative to this folder, with exactly
  // `mode` whatever the umask; its name in `*name`. -EEXIST only when 100
  // names in a row were taken.
  [[nodiscard]] int MakeFreshChild(const std::string& prefix, uint32_t mode, std::string* name) const;
  // Opens the entry `name` as a regular file for reading into `*file`
  // (closed first): a link is never followed (-ELOOP), and a FIFO, device,
  // socket or folder is refused with -EINVAL without waiting on it.
  [[nodiscard]] int OpenFileForReadNoFollow(const std::string& name, FileHandle* file) const;
  // Creates the entry `name` as a new regular file open for writing, with
  // exactly `mode` whatever the umask, into `*file` (closed first): -EEXIST
  // when anything has the name, a link included.
  [[nodiscard]] int CreateFileExclusive(const std::string& name, uint32_t mode, FileHandle* file) const;
  // unlinkat(2) of the entry `name`: a file, or a link itself.
  [[nodiscard]] int RemoveFile(const std::string& name) const;
  // The names of the folder's entries in listing order, "." and ".." left
  // out, appended to `*names`. 0, or -errno at the first entry that cannot
  // be read, with the names read before it appended.
  [[nodiscard]] int ListNames(std::vector<std::string>* names) const;
  // fstat(2) of the open folder.
  [[nodiscard]] int Stat(NodeInfo* out) const;
  // The status of the entry `name` (one component), a link as a link.
  [[nodiscard]] int StatChild(const std::string& name, NodeInfo* out) const;
  // Removes the empty folder `name` (one component): -ENOTEMPTY when it
  // holds anything, -ENOTDIR for anything but a folder (a link included).
  [[nodiscard]] int RemoveEmptyChild(const std::string& name) const;

  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// renameat(2): moves the entry `name` of `from` to the entry `to_name` of
// `to`, as it is (a link is moved as a link, never what it points to).
// What has the name `to_name` is replaced when rename(2) replaces it (a
// file; a folder only when both are folders and it is empty): -ENOTEMPTY
// or -EEXIST for a folder with entries, -EISDIR / -ENOTDIR when the kinds
// differ. No sync: the caller syncs where it needs the move to last.
[[nodiscard]] int MoveEntryBetween(const FolderHandle& from, const std::string& name, const FolderHandle& to,
                                   const std::string& to_name);

// Removes everything in the open `folder`, which stays (empty), as
// RemoveTree removes what is below its top: no link is followed, and the
// walk never leaves the folder held, whatever becomes of its path. The
// errors go to `on_error` with `shown_path` + "/" + the entry's path. 0
// when the folder is empty, else the first -errno.
[[nodiscard]] int EmptyFolder(
    const FolderHandle& folder, const std::string& shown_path,
    const std::function<void(const std::string& path, bool is_dir, int err)>& on_error);

// Removes the entry `name` (one component) of the open `parent` as
// RemoveTree removes a tree: a folder (not a link to one) with everything
// in it, anything else by unlinking it. `shown_path` names the entry in
// on_error's reports. 0 when it is gone (-ENOENT when it was not there),
// else the first -errno.
[[nodiscard]] int RemoveTreeAt(
    const FolderHandle& parent, const std::string& name, const std::string& shown_path,
    const std::function<void(const std::string& path, bool is_dir, int err)>& on_error);

// --- Descriptors ---

// Opens an existing file read-only with a sequential-access hint; other
// programs may read, write and remove it meanwhile. The open itself never
// waits: a file another program holds under a lease answers -EAGAIN at
// once (rather than after the system's lease-break time), and a FIFO does
// not wait for a writer. Advisory locks (fcntl, flock, OFD) never stop it.
[[nodiscard]] int OpenForRead(const std::string& path);
// Read-write, created when missing (mode 0666 less the umask), never
// truncated, hinted sequential. With `exclusive` the file must not exist yet
// (a fresh temporary name: -EEXIST when taken) and is created with mode
// 0600.
[[nodiscard]] int OpenForReceiving(const std::string& path, bool exclusive);
// Creates `path` or empties it, for appending only. A file that is already
// empty is not truncated again.
[[nodiscard]] int CreateForAppend(const std::string& path);
// The system's null device, read-write.
[[nodiscard]] int OpenNullDevice();
// Closes `fd`; -1 (or any negative value) is left alone.
int CloseFd(int fd);

// One read(2) / write(2) of up to `length` bytes, retried when interrupted:
// the count (0 at the end of the file for reads).
[[nodiscard]] long ReadFd(int fd, void* buffer, size_t length);
[[nodiscard]] long WriteFd(int fd, const void* buffer, size_t length);
// Writes all `length` bytes, completing short writes: `length` (-ENOSPC when
// the device takes no more).
[[nodiscard]] long WriteAllFd(int fd, const void* buffer, size_t length);
// Up to `length` bytes at `offset`: the count, 0 at the end.
[[nodiscard]] int64_t ReadAt(int fd, void* buffer, size_t length, uint64_t offset);
// All `length` bytes at `offset`: the count (-ENOSPC for a full disk, -EFBIG
// past the file-size limit).
[[nodiscard]] int64_t WriteAllAt(int fd, const void* buffer, size_t length, uint64_t offset);
// Absolute position.
[[nodiscard]] int SeekFd(int fd, uint64_t offset);
// Data to disk.
[[nodiscard]] int SyncFd(int fd);
// The data and what reading it back needs (its size), not the times:
// fdatasync(2). Cheap for a file whose bytes are on the disk already.
[[nodiscard]] int SyncDataFd(int fd);
// Starts writing the dirty data of [offset, offset + length) to disk
// without waiting for it, so that a later SyncFd has less to wait for.
// Only a hint: nothing is promised about when the data is on disk.
void StartWritebackFd(int fd, uint64_t offset, uint64_t length);
// Waits until the data of [offset, offset + length) is written to disk,
// then lets the system drop it from its cache (a file that is written
// once and not read soon need not push other files' data out). Only a
// hint as well.
void DropWrittenFd(int fd, uint64_t offset, uint64_t length);
// Size of the open file in bytes.
[[nodiscard]] int64_t SizeOfFd(int fd);
// Sets the file's length (grows sparsely or cuts).
[[nodiscard]] int TruncateFd(int fd, uint64_t length);
// Reserves real disk blocks for [offset, offset + length), growing the file
// as needed, so that later writes through a mapping cannot run out of space.
[[nodiscard]] int ReserveFd(int fd, uint64_t offset, uint64_t length);

// A result that means "disk full" (-ENOSPC, -EDQUOT) / "file too large"
// (-EFBIG).
bool IsDiskFull(int code);
bool IsFileTooBig(int code);

// Mapping granularity (page size) in bytes.
uint32_t MappingGranularity();
// Maps [offset, offset + length) of `fd` shared, writable when `writable`,
// into `*view`. `offset` must be a multiple of MappingGranularity().
[[nodiscard]] int MapFd(int fd, uint64_t offset, size_t length, bool writable, void** view);
// Writes the mapped pages back (synchronously); unmaps.
[[nodiscard]] int FlushView(void* view, size_t length);
[[nodiscard]] int Unmap(void* view, size_t length);

// An open file descriptor, closed on destruction.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Opens a regular file for reading. Anything else (folder, FIFO, socket,
  // device) is refused with -EINVAL before or without reading from it: the
  // open itself is non-blocking and the type is checked on the descriptor.
  [[nodiscard]] int OpenRegularForRead(const std::string& path);
  // Creates a new file for writing with O_EXCL and `mode`; -EEXIST when the
  // name is taken (never truncates what exists).
  [[nodiscard]] int CreateExclusive(const std::string& path, uint32_t mode);
  // Opens a file for appending, creating it with `mode` when missing (the
  // mode applies from creation on; no link followed in the last place).
  [[nodiscard]] int OpenForAppend(const std::string& path, uint32_t mode);
  // Opens or creates a lock file for reading and writing (mode 0600, no
  // link followed in the last place).
  [[nodiscard]] int OpenLockFile(const std::string& path);
  // Opens an existing node with the given access (1 read, 2 write) without
  // blocking and without following a link in the last place.
  [[nodiscard]] int OpenForProbe(const std::string& path, int want);

  // read(2) of up to n bytes: the count (0 at the end) or -errno.
  [[nodiscard]] int64_t Read(void* buf, size_t n);
  // Writes all n bytes; -errno on the first failure (-ENOSPC when full).
  [[nodiscard]] int WriteAll(const void* buf, size_t n);
  // copy_file_range(2) of up to n bytes from `source`'s offset to this
  // file's, both moved on: the kernel copies without passing the bytes
  // through the caller. The count (0 at the source's end) or -errno;
  // -EXDEV, -ENOSYS, -EINVAL or -EOPNOTSUPP before any byte moved mean
  // this pair of files cannot be copied so (copy with Read and WriteAll).
  [[nodiscard]] int64_t CopyRangeFrom(FileHandle& source, size_t n);
  [[nodiscard]] int Sync();
  [[nodiscard]] int SyncData();  // SyncDataFd
  [[nodiscard]] int SetMode(uint32_t mode);
  [[nodiscard]] int Stat(NodeInfo* out) const;
  // Closes and reports the close's result (a full disk may show only here).
  [[nodiscard]] int Close();

  // flock(2): exclusive lock without waiting (-EWOULDBLOCK when held
  // elsewhere), and its release.
  [[nodiscard]] int TryLockExclusive();
  [[nodiscard]] int Unlock();
  // True when another process holds an fcntl or OFD lock that conflicts
  // with reading (`for_write` false) or writing the whole file.
  bool HasConflictingLock(bool for_write) const;

  int fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Replaces the whole of `path` by the `n` bytes at `data`: they go to a
// fresh sibling file (`path` + ".tmp-<pid>-<serial>", created with O_EXCL
// and `mode`, narrowed by the umask), which is synced and renamed over
// `path`, so a reader sees the old file or the new one, never a part, and
// the old file's mode and owner do not carry over. 0, or -errno with
// `path` as it was and the sibling removed (a folder at `path` is not
// replaced: -EISDIR).
[[nodiscard]] int ReplaceFileWhole(const std::string& path, const void* data, size_t n, uint32_t mode);
// The same through the sibling `tmp`, named by the caller (for a folder
// whose readers must not take the sibling for an entry of theirs).
[[nodiscard]] int ReplaceFileWholeVia(const std::string& tmp, const std::string& path, const void* data, size_t n,
                                      uint32_t mode);

}  // namespace platform
