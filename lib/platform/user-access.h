// What another local user may reach, for a program run by the superuser
// that works for several users (the shadow-copy service): whether a user
// can open and list a folder, judged by the kernel for her, and folders
// that only one user (and the superuser) may enter.
//
// Linux form. A user's reach is asked of the kernel itself: a child process
// takes on her user id, her primary group and her groups from the user
// database (a uid that no account has gets the overflow group 65534 and no
// other), and opens the folder; every folder on the way, access lists and
// security modules count as they count for her own programs. Folders of
// one user are the caller's, mode 0700, with a POSIX access list entry
// that lets that user in (r-x), so she cannot rename, remove or replace
// anything in them, and no one else can enter.
//
// Results follow lib/platform/error.h: 0, else a negative errno value.
// Thread-safe: no state; the child of UserCanReadFolder makes only system
// calls between fork and exit, so it may be used beside other threads.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Whether the user `uid` can open the folder `path` and list it (read and
// search). 0 when she can; -EACCES or -EPERM when she may not; -ENOENT,
// -ENOTDIR, -ELOOP for a path that names no folder for her; -EPERM also
// when this process may not take on her ids (not the superuser, and she is
// another user); -ECHILD when no child could be made.
[[nodiscard]] int UserCanReadFolder(const std::string& path, uint32_t uid);

// Makes the folder `path` (its parent must exist), owned by this process's
// user with mode 0700 whatever the umask, and with an access list that lets
// the user `uid` enter and list it and no one else; for this process's own
// user a plain 0700 folder. 0; -EEXIST when something has the name already
// (it is left as it is); -EOPNOTSUPP when the file system keeps no access
// lists (nothing is left); another -errno.
[[nodiscard]] int MakeFolderForUser(const std::string& path, uint32_t uid);

}  // namespace platform
