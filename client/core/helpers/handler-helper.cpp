/*
 * Translates server error codes into engine error codes and recognises a bare drive root. The
 * translation compares the whole code with a table of named codes first and falls back to the
 * category digit, whose answer is coarser. Both functions work on their argument alone.
 */
#include "client/core/helpers/handler-helper.h"

#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/error-codes/server-codes.h"

int HandlerHelper::ConvertResponseErrorToHandlerError(uint32_t error) {
  switch (error) {
    case SPROTO_ERR_USER_BHM_DISABLE: return ERR_BHMDISABLE;
    case SPROTO_ERR_USER_HOME_DISABLE: return ERR_USER_HOME_DISABLED;
    // Shares its result with the BHM code above, so a caller cannot tell the two apart afterwards.
    // The upload codes for no access and filtered share one in the same way.
    case SPROTO_ERR_USER_EXPIRED: return ERR_BHMDISABLE;
    case SPROTO_ERR_USER_NO_PRIVILEGE: return ERR_USER_NO_PRIVILEGE;
    case SPROTO_ERR_USER_SERVICE_UNAVAILABLE: return ERR_USER_INFO_UNAVAILABLE;
    case SPROTO_ERR_SESSION_WIPE: return ERR_AUTH_WIPE;
    case SPROTO_ERR_ACCESS_DENY: return ERR_PERMISS;
    case SPROTO_ERR_VIEW_INVALID_PATH: return ERR_VIEW_PATH;
    case SPROTO_ERR_READ_ONLY: return ERR_PERMISS_READ_ONLY;
    case SPROTO_ERR_NOT_MOUNTED: return ERR_NOT_MOUNTED;
    case SPROTO_ERR_QUOTA: return ERR_QUOTA;
    case SPROTO_ERR_DISKFULL: return ERR_DISKFULL;
    case SPROTO_ERR_SHARE_QUOTA_FULL: return ERR_SHARE_QUOTA_FULL;
    case SPROTO_ERR_UPLOAD_NO_ACCESS: return ERR_NO_ACCESS_PERM;
    case SPROTO_ERR_UPLOAD_NO_PERMISSION: return ERR_NO_UPLOAD_PERM;
    case SPROTO_ERR_UPLOAD_FILTERED: return ERR_NO_ACCESS_PERM;
    case SPROTO_ERR_CONNECTION_IP_NOT_ALLOW: return ERR_IP_NOT_ALLOW;
    default: break;
  }
  // Takes the fourth hex digit: 0x8001 gives 8 and so ERR_INT. The table above compares all 32
  // bits, so a named code with higher bits set misses it and is judged here.
  switch ((error >> 12) & 0xF) {
    case 0x1:  // user
    case 0x2:  // session
      return ERR_AUTH;
    case 0x3:  // view
      return ERR_VIEW;
    case 0x5:  // version
      return ERR_VERSION;
    case 0x8:  // download
    case 0x9:  // upload
    case 0xA:  // remove
    case 0xB:  // resume
    case 0xD:  // connection
      return ERR_INT;
    default:
      // None, system, conflict, internal, share link, and the two groups
      // the server does not use (0xE, 0xF): an unknown failure, retried.
      return ERR_SYS;
  }
}

bool HandlerHelper::IsDriveRoot(const ustring& full_path) {
  std::string_view path = full_path.view();
  constexpr std::string_view kLongPathPrefix = "\\\\?\\";
  // A path that is exactly the four-byte prefix is not stripped; it then fails the length test
  // below.
  if (path.size() > kLongPathPrefix.size() && path.substr(0, kLongPathPrefix.size()) == kLongPathPrefix) {
    path.remove_prefix(kLongPathPrefix.size());
  }
  if (path.size() != 2 && path.size() != 3) return false;
  const char letter = path[0];
  const bool is_letter = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
  if (!is_letter || path[1] != ':') return false;
  return path.size() == 2 || path[2] == '\\' || path[2] == '/';
}
