// Kernel file-to-socket transfer: sends a file range without copying it
// through user memory.
#pragma once

#include <cstdint>

#include "libquilcat/lib/io/file.h"
#include "libquilcat/lib/io/socket.h"

namespace cat {

// Sends `n` bytes of `file` from `offset`. 0 at once for n = 0; else the
// bytes sent, or -1 when nothing could be sent. One call is waited for
// without a time-out (the caller's slices wait for writability first).
int64_t sys_sendfile(Socket& socket, File& file, uint64_t offset, uint64_t n);

}  // namespace cat
