// Named shared memory of the platform layer: the small named block that one
// program publishes for others to read (the shadow-copy service's port).
// Linux form: a file of the block's size in a folder where only the
// block's owner can create names, which readers open read-only:
//   the superuser's blocks        kSystemBlockFolder, /run/larkspan-vss (under
//                                 /run, where only the superuser makes folders)
//   another user's blocks         "larkspan-vss" in the user's runtime folder
//                                 ($XDG_RUNTIME_DIR, else /run/user/<uid>),
//                                 which is the user's alone
// A POSIX shared-memory name would not do: /dev/shm is open to every
// account, so anyone could take a block's name first, and the publisher
// then could publish nothing (or a careless reader would read the
// squatter's block).
//
// The publisher makes the folder (0755: readers of other users must reach
// the block) when it is missing, and uses it only when it is its own and
// no one else may write in it; the block is made whole under a temporary
// name and renamed into place (mode 0644), so a reader finds a former block
// or the new one, never part of one, and a leftover of a killed run is
// simply replaced. A reader opens the folder and the block through their
// descriptors, follows no link, and trusts them only when each belongs to
// the superuser or to the reader's own user and no one else may write to
// it (lib/platform/owner-only.h); which of those two owners it accepts
// for its purpose is the caller's question (owner_uid()).
//
// Results follow lib/platform/error.h: 0 or a negative errno value.
// Threading: a SharedBlock is used by one thread at a time; the free
// functions keep no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/platform/fs.h"

namespace platform {

// Where the superuser's blocks live.
inline constexpr const char* kSystemBlockFolder = "/run/larkspan-vss";

// The folder of the blocks this process's user publishes: kSystemBlockFolder
// for the superuser, else "larkspan-vss" in the runtime folder
// ($XDG_RUNTIME_DIR when it is an absolute path, else /run/user/<uid>).
std::string OwnBlockFolder();

// Where a reader looks for a block, in order: its own user's folder, then
// the superuser's when that is another.
std::vector<std::string> BlockFoldersToRead();

class SharedBlock {
 public:
  SharedBlock() = default;
  ~SharedBlock();  // Close()
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;

  // Publishes the block `name` (one component) of `size_bytes` zero bytes
  // in `folder`, replacing whatever had the name; the block stays writable
  // here until Close. The folder is made (0755) when missing, its parent
  // must exist; one of ours with group or other write bits loses them.
  // 0; -EINVAL for a bad name or size 0; -EPERM when the folder belongs to
  // another user; -ELOOP or -ENOTDIR when a link or a non-folder has its
  // name; another -errno when the folder or the block cannot be made.
  // Whatever was open is closed first.
  [[nodiscard]] int Create(const std::string& folder, const std::string& name, size_t size_bytes);

  // Opens the block `name` of `folder` read-only, trusted as the header
  // says, and at least `min_bytes` long. 0; -ENOENT when there is none;
  // -EPERM, -EACCES, -ELOOP, -ENOTDIR, -ENXIO for a folder or block that
  // is not trusted (owner-only.h); -EMSGSIZE when it is too short.
  [[nodiscard]] int OpenReadOnly(const std::string& folder, const std::string& name, size_t min_bytes);

  // Copies `n` bytes of `buf` to the block's start: 0; -EBADF when nothing
  // is open or the block was opened read-only; -EINVAL past its size.
  [[nodiscard]] int Write(const void* buf, size_t n);
  // Copies the block's first `n` bytes into `buf`: 0; -EBADF when nothing
  // is open; -EINVAL past its size; -EIO when they are not all there.
  [[nodiscard]] int Read(void* buf, size_t n);

  // Closes the block; the publisher also removes its name, when the name
  // still stands for this block (not for one a later publisher put
  // there). 0, also when nothing was open.
  int Close();

  bool IsOpen() const { return file_.IsOpen(); }
  // The owner of the open block (for a reader: the superuser or itself).
  uint32_t owner_uid() const { return owner_uid_; }

 private:
  FolderHandle folder_;    // the block's folder, while the block is open
  FileHandle file_;        // the block
  std::string name_;       // its name in folder_
  size_t size_bytes_ = 0;  // its size
  uint32_t owner_uid_ = 0;
  bool is_publisher_ = false;
};

// The effective user id of this process.
uint32_t CurrentUserId();

}  // namespace platform
