// Programs started at logon: the entries of the XDG autostart convention, a
// desktop entry file per program in StartupDir() (known-folders.h), which
// the desktop session reads when the user logs in. A symbolic link there
// is not an entry, so the entry is always a file of its own.
//
// The entry is written whole: a fresh temporary file beside it, synced and
// renamed over the old one, so the session never reads half an entry and
// a failed write keeps what was there. Missing folders are made 0700.
//
// Results follow lib/platform/error.h: 0, else a negative errno value.
// Thread-safe: no state.
#pragma once

#include <string>

namespace platform {

// The entry file of `name`: StartupDir() + "/" + name + ".desktop"; "" when
// StartupDir() is unknown.
std::string AutostartEntryPath(const std::string& name);

// `program` as one argument of an Exec key, by the Desktop Entry rules:
// in double quotes, with '"', '`', '$' and '\' escaped by a backslash,
// then '\' escaped again as the value of a string key is, and '%' doubled
// (a field code otherwise). The value as it is written into the file.
std::string DesktopExecArgument(const std::string& program);

// Writes the entry of `name` (also its Name key) that starts the program at
// the absolute path `program`, without arguments, shown by the picture at
// the absolute path `icon` (its Icon key; none when `icon` is empty).
// -EINVAL for a program or icon path that is not absolute or holds a
// control character (a line break would end the key), -EILSEQ for one
// that is not UTF-8, -ENOENT when the folder is unknown; else what the
// file system says. The old entry is kept on failure.
[[nodiscard]] int WriteAutostartEntry(const std::string& name, const std::string& program,
                                      const std::string& icon = std::string());

// Removes the entry of `name`. 0, or -ENOENT when there is none.
[[nodiscard]] int RemoveAutostartEntry(const std::string& name);

}  // namespace platform
