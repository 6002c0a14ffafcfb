// The pid file of a background program: one line, the process id in
// decimal ("%u\n"), read by the program that supervises it to end a stale
// instance.
//
// The file is written whole or not at all: the line goes to a new file
// beside it, which then replaces the old one, so a reader never sees a
// half-written id and an existing link at the path is replaced, not
// followed. Results: 0 or a negative errno value, as lib/platform/fs.h
// states. Thread-safe: no state.
#pragma once

#include <string>

namespace platform {

// Writes the calling process's id to `path` (mode 0600 whatever the umask).
[[nodiscard]] int WritePidFile(const std::string& path);

// Whether the pid file at `path` names a live instance of this program:
// a running process other than the caller, of the caller's user, whose
// executable has the caller's file name (/proc/PID/exe, an executable
// replaced since it started included) and whose first argument (the
// configuration, which decides the data root) equals `first_argument`.
// 1 with its id in `*pid`; 0 when there is no file, or it holds no id, or
// the id is not such a process (a stale file). Negative errno when the
// file cannot be read. Signals and changes nothing.
[[nodiscard]] int FindLiveHolder(const std::string& path, const std::string& first_argument, uint64_t* pid);

// Removes the file at `path`; -ENOENT when there is none.
[[nodiscard]] int RemovePidFile(const std::string& path);

}  // namespace platform
