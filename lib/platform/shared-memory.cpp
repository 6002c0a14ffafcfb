#include "lib/platform/shared-memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

int SharedMemoryCreate(const std::string& name, size_t size_bytes, int* fd) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int f = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (f < 0) {
      if (errno != EEXIST || attempt > 0) return -errno;
      // Only our own leftover may be replaced; an object of another user
      // stays, and creating fails rather than writing into it.
      int old = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
      if (old < 0) {
        if (errno == ENOENT) continue;
        return -EEXIST;
      }
      struct stat st;
      bool ours = fstat(old, &st) == 0 && st.st_uid == geteuid();
      close(old);
      if (!ours) return -EEXIST;
      if (shm_unlink(name.c_str()) != 0 && errno != ENOENT) return -errno;
      continue;
    }
    // The umask may have narrowed the mode; readers need the read bits.
    if (fchmod(f, 0644) != 0 || ftruncate(f, static_cast<off_t>(size_bytes)) != 0) {
      int e = -errno;
      close(f);
      shm_unlink(name.c_str());
      return e;
    }
    *fd = f;
    return 0;
  }
  return -EEXIST;
}

int SharedMemoryOpenReadOnly(const std::string& name, int* fd, SharedMemoryInfo* info) {
  int f = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (f < 0) return -errno;
  struct stat st;
  if (fstat(f, &st) != 0) {
    int e = -errno;
    close(f);
    return e;
  }
  info->owner_uid = st.st_uid;
  info->mode = st.st_mode & 07777;
  info->size_bytes = static_cast<uint64_t>(st.st_size);
  *fd = f;
  return 0;
}

int SharedMemoryWrite(int fd, size_t map_bytes, const void* buf, size_t n) {
  if (n > map_bytes || map_bytes == 0) return -EINVAL;
  struct stat st;
  if (fstat(fd, &st) != 0) return -errno;
  if (static_cast<uint64_t>(st.st_size) < map_bytes) return -EFAULT;
  void* view = mmap(nullptr, map_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) return -errno;
  std::memcpy(view, buf, n);
  munmap(view, map_bytes);
  return 0;
}

int SharedMemoryRead(int fd, size_t map_bytes, void* buf, size_t n) {
  if (n > map_bytes || map_bytes == 0) return -EINVAL;
  struct stat st;
  if (fstat(fd, &st) != 0) return -errno;
  // Touching a page past the object's end raises SIGBUS, so a block that
  // its creator made too small is refused here.
  if (static_cast<uint64_t>(st.st_size) < map_bytes) return -EFAULT;
  void* view = mmap(nullptr, map_bytes, PROT_READ, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) return -errno;
  std::memcpy(buf, view, n);
  munmap(view, map_bytes);
  return 0;
}

int SharedMemoryRemove(const std::string& name) {
  return shm_unlink(name.c_str()) == 0 ? 0 : -errno;
}

int SharedMemoryClose(int fd) { return close(fd) == 0 ? 0 : -errno; }

uint32_t CurrentUserId() { return static_cast<uint32_t>(geteuid()); }

}  // namespace platform
