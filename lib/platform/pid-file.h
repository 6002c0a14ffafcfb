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

// Writes the calling process's id to `path` (mode 0644).
[[nodiscard]] int WritePidFile(const std::string& path);

// Removes the file at `path`; -ENOENT when there is none.
[[nodiscard]] int RemovePidFile(const std::string& path);

}  // namespace platform
