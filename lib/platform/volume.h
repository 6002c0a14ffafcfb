// Volumes of the platform layer: which file system holds a path, and whether
// a path is the root of a mounted volume. Linux form of the drive and volume
// questions: the mount table (/proc/self/mountinfo) and statfs(2).
//
// Thread-safe: every call reads the mount table afresh and keeps no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The mount that holds a path.
struct VolumeInfo {
  std::string mount_point;   // where the volume is mounted, e.g. "/" or "/media/usb"
  std::string fs_type;       // the mount table's type, e.g. "ext4", "vfat", "tmpfs", "nfs4"
  uint64_t dev = 0;          // st_dev of the path
};

// Fills `*out` for the mount that holds `path` (links followed). 0, or
// -errno when the path cannot be stated; -ENOENT when no mount matches.
[[nodiscard]] int VolumeOf(const std::string& path, VolumeInfo* out);

// True when `path` names the root of a mounted volume: its device differs
// from its parent folder's, or it is "/", or the mount table lists it.
// False when it cannot be stated.
bool IsVolumeRoot(const std::string& path);

// Replaces `*out` with the mount points of the mount table, in table order
// (a point mounted twice appears twice). 0, or -errno when the table cannot
// be read (then `*out` is empty).
[[nodiscard]] int ListMountPoints(std::vector<std::string>* out);

// The type of the file system that holds `path` (links followed), from
// statfs(2)'s magic number: "tmpfs", "ramfs", "vfat", "exfat", "ntfs",
// "ext4" (the ext family), "btrfs", "xfs", "nfs", "iso9660", "udf", else
// "other". 0, or -errno when the path cannot be reached.
[[nodiscard]] int FileSystemTypeOf(const std::string& path, std::string* fs_type);

// The bytes an unprivileged writer may still store on the file system that
// holds `path` (links followed), from statvfs(3): f_bavail * f_frsize, in
// `*free_bytes`. 0, or -errno (then `*free_bytes` is untouched).
[[nodiscard]] int FreeBytesOf(const std::string& path, uint64_t* free_bytes);

// syncfs(2): writes everything the system holds in memory for the file
// system that holds `path` (links followed) to its disk. 0 or -errno.
[[nodiscard]] int FlushFileSystemOf(const std::string& path);

// The bytes the tree at `path` takes on its disk (allocated blocks, so a
// sparse file counts what it holds, and a file linked twice counts once),
// without following a link and without entering another mount below it.
// Entries that cannot be read are left out. 0, or -errno when `path`
// itself cannot be walked (then `*bytes` is untouched).
[[nodiscard]] int AllocatedBytesOfTree(const std::string& path, uint64_t* bytes);

// Takes from a tree copied off a volume that others control (a removable
// disk, a FUSE mount) what would give them rights where the copy lies,
// which need not be mounted nosuid,nodev as the original was: removes
// character and block device nodes, and clears the set-user-id and
// set-group-id bits and the file capabilities ("security.capability") of
// regular files. Links are not followed; other mounts below `path` are not
// entered. 0, or the first -errno (the walk goes on past a failed entry).
[[nodiscard]] int DisarmCopiedTree(const std::string& path);

// File-system families the callers tell apart.
bool IsFatFamily(const std::string& fs_type);        // vfat, msdos, exfat, fat, fuse.fusefat
bool IsNetworkFileSystem(const std::string& fs_type); // nfs, cifs, smb3, sshfs, ...
bool IsOpticalFileSystem(const std::string& fs_type); // iso9660, udf
bool IsMemoryFileSystem(const std::string& fs_type);  // tmpfs, ramfs

}  // namespace platform
