// Reading what another program left for us where any local user might have
// put something of theirs first (the shadow-copy service's port block, a
// companion's settings): a folder and a file in it are opened relative to
// each other, never through a symbolic link, and trusted only when they
// belong to this process's user or to the superuser and no one else may
// write to them (no group or other write bit), so that no other local user
// could have written what the file holds, nor put or replaced a name in
// the folder. What is checked is what was opened (fstat of the
// descriptor), so a name swapped after the check changes nothing.
//
// Results follow lib/platform/error.h: 0, else a negative errno value.
// Thread-safe: no state.
#pragma once

#include <string>

#include "lib/platform/fs.h"

namespace platform {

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
