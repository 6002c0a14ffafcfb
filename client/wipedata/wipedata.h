// The cleaner's work: empties the folders of the removal list ".cleanlist"
// in the home folder (a JSON array of absolute folder paths, which the GUI
// fills when a remote wipe names backed-up folders) and puts the folders it
// could not empty back on the list, behind entries the GUI added meanwhile.
//
// A folder is emptied by moving its entries, by name relative to the opened
// folder, into the hidden sibling ".LarkspanClean" of its parent, which is
// then removed with everything in it, links as links. So the listed folder
// is empty at once, however long the removal takes, and nothing outside it
// is touched: a listed path is emptied only when it is absolute, has no "."
// or ".." element, is neither "/" nor the home folder nor one above it, and
// is itself a real folder (a link there is not followed); anything else is
// refused and leaves the list. A ".LarkspanClean" that is not a plain folder
// of this user's is refused, and its folder stays on the list.
//
// The list is read and written only through ReadStringListFromFile and
// WriteStringListToFile under "cleanlist-lock" (lib/utility-lock.h), as the
// GUI writes it. Single-threaded. Log component "client_wipe_debug".
#pragma once

#include <string>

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

// Empties one listed folder (checked by RefusalOf first).
WipeResult WipeFolder(const std::string& folder, const std::string& home);

// The two steps of WipeFolder for a folder RefusalOf let pass. The first
// moves every entry into the aside folder, whose path goes to `*aside` once
// it was made (it stays empty when there was nothing to move): kEmptied
// when every entry moved, kFailed when one did not or the aside folder
// could not be made or is not ours, kRefused when the folder was replaced
// by a link or a file since it was checked. The second removes the aside
// folder: true when it is gone. Apart for the benchmark, which times the
// first step alone.
WipeResult MoveEntriesAside(const std::string& folder, std::string* aside);
bool RemoveAside(const std::string& aside);

// The whole run for the home folder `home`: reads the list, empties every
// listed folder in list order (a folder listed twice is processed twice),
// and then takes the folders it read off the list and puts the failed ones
// back behind the entries the GUI added meanwhile (no list file when none
// remain). The list stays in place while the folders are emptied, so a
// cleaner killed meanwhile loses no entry. 0.
int WipeSession(const std::string& home);

}  // namespace wipedata
