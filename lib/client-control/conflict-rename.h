// Conflict names: when a local item must make way (the server's version won
// a content conflict, two names differ only in letter case, or a name ends
// in a character the server does not keep), the item is renamed to a name
// that keeps the former one recognisable and records the computer, the time
// and the reason:
//
//   /docs/report.txt  ->  /docs/report_<client>_<time>_<reason>.txt
//   /docs/report.txt  ->  /docs/report_<client>_<time>_<reason>_1.txt  (taken)
//
// <time> is the local time as "%b-%d-%H%M%S-%Y" with the English month
// abbreviation whatever the locale ("Mar-04-050607-2026"). The tag goes
// before the extension only when the last full stop follows the last "/"
// and is not the last character; ".profile" becomes the tag then
// ".profile"; otherwise the tag ends the path. The numbers _1 to _100 follow
// the tag when the plain name is taken.
//
// The client name is the connection's computer name, a text from outside:
// "/", "\", NUL and ".." are removed from it before it becomes part of a
// file name, so the conflict name always stays in the item's folder.
//
// The renames never replace an item: each candidate is tried with the
// platform's no-replace rename, so an item that appears at a name between
// choosing and moving keeps its name and content, and the next number is
// taken. When every name is taken, or the file system cannot rename without
// replacing, the rename fails and the item stays where it was.
//
// Log lines go under the component "conflict_rename_debug".
// Thread-safe: no state; the file system arbitrates between racing renames.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lib/ustring/ustring.h"

// The wall clock the tag's time is read from: seconds since 1970 UTC. An
// empty function reads the system's real-time clock.
using ConflictClock = std::function<int64_t()>;

// Highest number tried after the plain conflict name.
constexpr int kConflictNameMaxNumber = 100;

// The conflict name for a full local path; no file is touched. When the
// plain name and every numbered one exist, the name with the last number
// is returned (ConflictRename then fails rather than replace it).
ustring GenerateNewFileName(const ustring& old_path, const ustring& client_name, const ustring& reason,
                            const ConflictClock& clock = {});

// Renames the item at `old_path` (file, link or folder) to the first free
// conflict name. 0 on success; else a negative errno: -EEXIST when all 101
// names are taken, -EINVAL when the file system refuses a no-replace
// rename, -ENOENT when the item is missing, ...; the item is then where it
// was. Logged at INFO on success, at ERROR on failure.
[[nodiscard]] int ConflictRename(const ustring& old_path, const ustring& client_name, const ustring& reason,
                                 const ConflictClock& clock = {});

// For an item whose name ends in `character` (a space or a full stop):
// renames `full_path` to its folder and `base_name` without the trailing
// run of `character` when that name is free; otherwise to a conflict name
// of that trimmed path with the reason "WhiteSpaceConflict" (space) or
// "TailCharacterConflict". A base name made only of the character trims to
// nothing, so the conflict name is formed from the folder's path and the
// item keeps its folder. 0 or a negative errno, as ConflictRename.
[[nodiscard]] int TailCharacterConflictRename(const ustring& full_path, const ustring& base_name,
                                              const ustring& client_name, char character,
                                              const ConflictClock& clock = {});

// The client name as it goes into a tag: "/", "\", NUL and every ".." removed.
std::string SanitizeConflictClientName(const std::string& client_name);

// `epoch_s` in local time as "%b-%d-%H%M%S-%Y" with English month names.
std::string ConflictTimeText(int64_t epoch_s);
