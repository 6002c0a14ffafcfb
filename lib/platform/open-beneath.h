// Opening a folder by a path without following a symbolic link anywhere
// on the way: the walk every program takes where a path it was given runs
// through folders that someone else may change while it works (another
// local user's folder above a listed one, a link that a package put in
// place earlier). The cleaner opens a listed folder's parent from the root
// folder down this way, so that a parent swapped for a link during the run
// is refused instead of followed into the home folder; the package
// extractor checks the way of each entry below its target folder the same
// way, before anything is written there.
//
// The walk starts at a folder the caller holds open and descends element
// by element, each one relative to the one before, never by a path looked
// up again: openat2(2) with RESOLVE_NO_SYMLINKS and RESOLVE_BENEATH where
// the kernel has it (Linux 5.6 and later), else one openat(2) per element
// with O_NOFOLLOW | O_DIRECTORY. Mount points on the way are crossed (a
// listed folder may be a volume of its own).
//
// Results follow lib/platform/error.h: 0, else a negative errno value.
// Thread-safe: no state but a flag that remembers a kernel without
// openat2.
#pragma once

#include <string>

#include "lib/platform/fs.h"

namespace platform {

// Opens the folder `relative` below the open folder `base`, readable (for
// listing) and close-on-exec, into `*out`. `relative` is one or more
// elements separated by "/" ("a/b/c"; repeated and trailing slashes are
// ignored), none of them "." or "..", not starting with "/"; "" opens
// `base` itself again. No link is followed, neither on the way nor at the
// end. 0; -ELOOP when a link is anywhere on the way or at the end,
// -ENOTDIR when something else that is not a folder is, -ENOENT when an
// element is missing, -EINVAL for a "." or ".." element or a leading "/",
// -EBADF when `base` is not open, another -errno (-EACCES) else. `*out` is
// closed on failure.
[[nodiscard]] int OpenFolderBeneath(const FolderHandle& base, const std::string& relative, FolderHandle* out);

// The same from the root folder, for an absolute `path` ("/" itself opens
// the root folder): every element of the path must be a real folder.
[[nodiscard]] int OpenFolderNoLinks(const std::string& path, FolderHandle* out);

namespace internal {

// OpenFolderBeneath's element-by-element walk, which it takes on a kernel
// without openat2; apart so that tests hold both ways to one contract.
[[nodiscard]] int OpenFolderBeneathByElements(const FolderHandle& base, const std::string& relative,
                                              FolderHandle* out);

}  // namespace internal
}  // namespace platform
