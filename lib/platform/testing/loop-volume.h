// Test helper: a small ext4 volume in an image file, loop-mounted (FAT
// images through fusefat where the kernel lacks FAT) in a mount namespace
// private to the test process, so that tests can mount and
// unmount a real volume without touching the machine's own mounts. Needs
// root and loop devices (the tests run as root in CI) and mkfs.ext4;
// callers skip (or fail under CI) when Mount() returns false.
// Call before the process starts threads: unshare(CLONE_NEWNS) moves only
// the calling thread, and /proc/self/mountinfo shows the main thread's view.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform::testing {

// Moves the process (its calling thread) into a mount namespace of its own
// whose mounts do not propagate back to the host. Once per process; true
// when done now or before.
inline bool EnterPrivateMountNamespace() {
  static bool unshared = false;
  if (unshared) return true;
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  unshared = true;
  return true;
}

class LoopVolume {
 public:
  // Makes an ext4 image of `size_mib` MiB at `image_path` (or the file
  // system `mkfs` makes, e.g. "mkfs.vfat" for a FAT volume) and mounts it at
  // `mount_point` (made when missing) in the private namespace.
  bool Mount(const std::string& image_path, const std::string& mount_point, int size_mib = 8,
             const std::string& mkfs = "mkfs.ext4 -q -F") {
    if (!EnterPrivateMountNamespace()) return false;
    image_ = image_path;
    mount_point_ = mount_point;
    mkfs_ = mkfs;
    (void)mkdir(mount_point.c_str(), 0755);
    const std::string make = "truncate -s " + std::to_string(size_mib) + "M '" + image_path +
                             "' && " + mkfs + " '" + image_path + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return false;
    return Remount();
  }
  // Mounts the image again after Unmount. A FAT image that the kernel
  // cannot mount (no FAT module, as in many containers) is mounted through
  // the FUSE driver, which folds letter case as the kernel's does.
  bool Remount() {
    const std::string mount = "mount -o loop '" + image_ + "' '" + mount_point_ + "' >/dev/null 2>&1";
    mounted_ = std::system(mount.c_str()) == 0;
    if (!mounted_ && mkfs_.find("fat") != std::string::npos) {
      const std::string fuse = "fusefat -o rw+ '" + image_ + "' '" + mount_point_ + "' >/dev/null 2>&1";
      mounted_ = std::system(fuse.c_str()) == 0;
    }
    return mounted_;
  }
  // umount(2) of the mount point; true when it is gone.
  bool Unmount() {
    if (!mounted_) return false;
    mounted_ = ::umount2(mount_point_.c_str(), 0) != 0;
    return !mounted_;
  }
  ~LoopVolume() {
    if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
    if (!image_.empty()) unlink(image_.c_str());
  }
  const std::string& mount_point() const { return mount_point_; }

 private:
  std::string image_;
  std::string mount_point_;
  std::string mkfs_;
  bool mounted_ = false;
};

}  // namespace platform::testing
