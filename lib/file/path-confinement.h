// Whether a path, as it is written, stays inside a folder: the test that a
// path made from a server's names or from a reply must pass before anyone
// acts on it (the engine's filter tests and removals of the files a reply
// names; the GUI's restores, which join server names to a local folder).
//
// Purely textual: nothing is opened or resolved, so a symbolic link inside
// the folder is the caller's to refuse. Separators are '/' and '\' (the
// base library's node test treats both as separators). Trailing separators
// of either path are ignored.
// Thread-safe: no state.
#pragma once

#include <string_view>

// True when `path` is `folder` itself (only if `allow_folder_itself`) or
// lies below it at a component boundary, and every component below the
// folder is a real name: not empty, not "." and not "..". An empty folder
// stands for the file-system root "/"; callers that must not accept that
// test for it first.
bool IsPathWithin(std::string_view folder, std::string_view path, bool allow_folder_itself);

// True when a server's `name` can stand as one component of a local path:
// not empty, not "." or "..", and without '/', '\' or NUL. The GUI's
// restores join only such names to a folder, and its download proposal
// offers only such a name.
bool IsPlainComponentName(std::string_view name);
