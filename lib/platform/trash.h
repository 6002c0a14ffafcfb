// The desktop Trash of the platform layer: the Linux form of "delete to the
// recycle bin", as the freedesktop.org Trash convention sets it out, so
// that a desktop's file manager shows the item and can restore it.
//
// An item on the file system of the user's data folder goes to the home
// trash ($XDG_DATA_HOME/Trash); an item on another volume goes to that
// volume's "$topdir/.Trash-$uid". The item is only ever renamed into the
// trash, never copied across volumes and never deleted: when no trash can
// take it, it stays where it was.
//
// Thread-safe with respect to other trashers: the ".trashinfo" file is made
// with O_EXCL first, which reserves the name in "files/".
#pragma once

#include <string>

namespace platform {

// Moves `path` (a file, a folder tree or a link itself) into the trash.
// 0, or -errno; on failure nothing has moved.
[[nodiscard]] int MoveToTrash(const std::string& path);

// The trash folder that MoveToTrash would use for `path` (for tests and
// diagnostics); "" when none can be found or made.
std::string TrashFolderFor(const std::string& path);

}  // namespace platform
