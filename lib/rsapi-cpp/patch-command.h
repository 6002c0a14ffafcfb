// One command of a delta as its readers see it, and the reader and writers
// of command headers shared by patching, reverse deltas and merging.
// Thread-safe as values; the functions use the caller's stream.
#pragma once

#include <cstdint>

#include "lib/rsapi-cpp/fd-io.h"

struct PatchCommand {
  // COPY: the basis offset. LITERAL: the delta offset of its data, counted
  // after the 4 magic bytes.
  uint64_t start = 0;
  uint64_t length = 0;
  bool literal = false;
};

namespace rsapi {

// Reads the next command header from `bio`, adding the bytes it consumed to
// `*offset`. Returns 0 with `*is_end` set for END, 0 with `*cmd` filled for
// a LITERAL or COPY (the literal's data is not read), ERROR_SYSTEM_CALL for
// a stream that ends inside the header, ERROR_FILE_FORMAT for a reserved
// opcode.
[[nodiscard]] int readPatchCommand(fd_bio_t* bio, uint64_t* offset, PatchCommand* cmd, bool* is_end);

// The header of a LITERAL of `length` bytes, or of a COPY, through `bio`:
// 0 or -1.
[[nodiscard]] int writeLiteralHeader(fd_bio_t* bio, uint64_t length);
[[nodiscard]] int writeCopyHeader(fd_bio_t* bio, uint64_t offset, uint64_t length);

}  // namespace rsapi
