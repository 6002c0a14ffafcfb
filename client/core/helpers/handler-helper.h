// HandlerHelper: what a server error code means to the engine, the
// drive-root test and the free-space test. The download handlers call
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

  // Whether the volume holding `full_path` has `reserve_size` bytes free
  // for this user (statvfs); true when the volume cannot be asked.
  static bool IsEnoughFreeSpace(const ustring& full_path, uint64_t reserve_size);
};
