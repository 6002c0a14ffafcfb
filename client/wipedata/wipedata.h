// The cleaner's work: empties the folders of the removal list ".cleanlist"
// in the home folder (a JSON array of absolute folder paths, which the GUI
// fills when a remote wipe names backed-up folders) and puts the folders it
// could not empty back on the list, behind entries the GUI added meanwhile.
//
// A folder is emptied by moving its entries, by name relative to the opened
// folder, into the hidden sibling ".LarkspanClean" of its parent, which is
// then emptied through the folder held open and removed, links as links.
// So the listed folder is empty at once, however long the removal takes,
// and nothing outside it is touched. A listed folder that is a volume of
// its own (a mount point, whose entries cannot move to another volume) is
// emptied in place instead.
//
// A listed path is emptied only when it is absolute, has no "." or ".."
// element, is neither "/" nor the home folder nor one above it, and is
// itself a real folder; its parent is opened from the root folder down
// without following a link anywhere (lib/platform/open-beneath.h), so that
// a folder on the way that another user swaps for a link during the run
// is refused rather than followed. The folder opened must be this user's
// own and, by its identity, neither the home folder nor one above it under
// another path (a bind mount). Anything else is refused and leaves the
// list. A ".LarkspanClean" that is not a plain folder of this user's is
// refused, and its folder stays on the list.
//
// The list is read and written only through ReadStringListFromFile and
// WriteStringListToFile under "cleanlist-lock" (lib/utility-lock.h), as the
// GUI writes it. Single-threaded. Log component "client_wipe_debug".
#pragma once

#include <string>

#include "lib/platform/fs.h"

namespace wipedata {

// The hidden sibling folder entries are moved into.
inline constexpr const char* kAsideFolderName = ".LarkspanClean";

// Why the listed `folder` may not be emptied for the user whose home
// folder is `home`, or null when it may. A folder that does not exist is
// not refused (it has nothing to empty).
const char* RefusalOf(const std::string& folder, const std::string& home);

// What became of one listed folder.
enum class WipeResult {
  kEmptied,   // every entry moved aside and removed, or nothing to move: leaves the list
  kRefused,   // not a folder the cleaner may empty (logged): leaves the list
  kFailed,    // an entry could not be moved, or the aside folder not made or removed: stays
};

// Empties one listed folder (checked by RefusalOf first) for the user
// whose home folder is `home`.
WipeResult WipeFolder(const std::string& folder, const std::string& home);

// The aside folder of one listed folder, once it was made.
struct AsideFolder {
  platform::FolderHandle parent;  // the listed folder's parent, which holds it
  platform::FolderHandle folder;  // the aside folder itself; closed when none was made
  std::string path;               // its path, for the log
};

// The two steps of WipeFolder for a folder RefusalOf let pass. The first
// moves every entry into the aside folder, which goes to `*aside` once it
// was made (none is made when there is nothing to move, or when the folder
// is emptied in place): kEmptied when every entry moved (or was removed in
// place), kFailed when one did not or the aside folder could not be made
// or is not ours, kRefused when the folder is not one to empty (a link on
// its way, another user's, the home folder by another path, no longer a
// folder). The second empties and removes the aside folder: true when it
// is gone. Apart for the benchmark, which times the first step alone.
WipeResult MoveEntriesAside(const std::string& folder, const std::string& home, AsideFolder* aside);
bool RemoveAside(AsideFolder* aside);

// The whole run for the home folder `home`: reads the list, empties every
// listed folder in list order (a folder listed twice is processed twice),
// and then takes the folders it read off the list and puts the failed ones
// back behind the entries the GUI added meanwhile (no list file when none
// remain). The list stays in place while the folders are emptied, so a
// cleaner killed meanwhile loses no entry. 0.
int WipeSession(const std::string& home);

}  // namespace wipedata
