// HandlerHelper: what a server error code means to the engine and the
// drive-root test (the free-space test is HasFreeSpaceFor of
// lib/protocol/reply-bounds.h, which the GUI's restores share). The
// download handlers call
// ConvertResponseErrorToHandlerError for the codes they do not treat
// themselves.
// Thread-safe: no state.
#pragma once

#include <cstdint>

#include "lib/ustring/ustring.h"

class HandlerHelper {
 public:
  // The engine error code (lib/protocol/error-codes) of a server error code
  // (_SYNC_PROTO_ERR_tag): a code the table names maps exactly; any other
  // by its category (bits 12 to 15; higher bits are ignored). Never 0: a
  // reply that carries an error is never a success.
  [[nodiscard]] static int ConvertResponseErrorToHandlerError(uint32_t error);

  // The path (after a leading "\\?\" when longer than four bytes) is a
  // letter, ':' and optionally '\' or '/'.
  static bool IsDriveRoot(const ustring& full_path);

};
