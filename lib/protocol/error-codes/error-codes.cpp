// Text table of the system-wide result codes, indexed by the negated code.
#include "lib/protocol/error-codes/error-codes.h"

namespace {

// One entry per code from ERR_OK (index 0) to ERR_QUERY_PATH_NOT_FOUND (47).
struct ErrorText {
  // The same text in two encodings. Both pointers refer to string literals, so they stay valid for
  // the whole run and nobody frees them.
  const char* utf8;
  const char16_t* utf16;
};

// Makes both encodings from one literal so that they cannot drift apart. The compiler joins u""
// with the plain literal beside it into one UTF-16 literal, so the argument has to be a string
// literal without a prefix of its own, not a variable.
#define LARKSPAN_ERROR_TEXT(text) {text, u"" text}

// The position is the code: entry 2 answers code -2. A new text goes at the end, together with its
// code; one put in the middle would shift the texts of all codes after it.
constexpr ErrorText kErrorTexts[] = {
    LARKSPAN_ERROR_TEXT("Successful"),  // ERR_OK
    LARKSPAN_ERROR_TEXT("Interrupted"),  // ERR_INT
    LARKSPAN_ERROR_TEXT("I/O error"),  // ERR_IO
    LARKSPAN_ERROR_TEXT("System error"),  // ERR_SYS
    LARKSPAN_ERROR_TEXT("Invalid argument"),  // ERR_INVAL
    LARKSPAN_ERROR_TEXT("Protocal error"),  // ERR_PROTO
    LARKSPAN_ERROR_TEXT("Authentication failure"),  // ERR_AUTH
    LARKSPAN_ERROR_TEXT("Server error"),  // ERR_SERVER
    LARKSPAN_ERROR_TEXT("Event conflict"),  // ERR_CONFLICT
    LARKSPAN_ERROR_TEXT("Connection timeout"),  // ERR_TIMEOUT
    LARKSPAN_ERROR_TEXT("Incompatible version"),  // ERR_VERSION
    LARKSPAN_ERROR_TEXT("No such entry"),  // ERR_NOENT
    LARKSPAN_ERROR_TEXT("Invalid username"),  // ERR_USER
    LARKSPAN_ERROR_TEXT("Password and username not matched"),  // ERR_PASSWORD
    LARKSPAN_ERROR_TEXT("BHM disabled"),  // ERR_BHMDISABLE
    LARKSPAN_ERROR_TEXT("User quota not enough"),  // ERR_QUOTA
    LARKSPAN_ERROR_TEXT("Disk is full"),  // ERR_DISKFULL
    LARKSPAN_ERROR_TEXT("Sync Folder is miss"),  // ERR_SYNCFOLDER_MISS
    LARKSPAN_ERROR_TEXT("View missing/invalid"),  // ERR_VIEW
    LARKSPAN_ERROR_TEXT("no permission "),  // ERR_PERMISS
    LARKSPAN_ERROR_TEXT("pull event by path, but the path is missing"),  // ERR_VIEW_PATH
    LARKSPAN_ERROR_TEXT("connection about by setting flag"),  // ERR_CH_CONNECTION_ABORT
    LARKSPAN_ERROR_TEXT("Local Disk is full"),  // ERR_LOCAL_DISKFULL
    LARKSPAN_ERROR_TEXT("file locked or no permission"),  // ERR_LOCKED_FILE
    LARKSPAN_ERROR_TEXT("ssl certificate verify fail"),  // ERR_SSL_VERIFY_FAIL
    LARKSPAN_ERROR_TEXT("ssl certificate changed"),  // ERR_SSL_CHANGE
    LARKSPAN_ERROR_TEXT("permission is read-only"),  // ERR_PERMISS_READ_ONLY
    LARKSPAN_ERROR_TEXT("no permission to access"),  // ERR_NO_UPLOAD_PERM
    LARKSPAN_ERROR_TEXT("retry server download on local modified"),  // ERR_CONFLICT_DOWNLOAD
    LARKSPAN_ERROR_TEXT("server enc share not mounted"),  // ERR_NOT_MOUNTED
    LARKSPAN_ERROR_TEXT("sync folder not mounted"),  // ERR_WATCH_VOL_UMOUNT
    LARKSPAN_ERROR_TEXT("sync folder not mounted"),  // ERR_SESSION_INITIAL
    LARKSPAN_ERROR_TEXT("no access permission"),  // ERR_NO_ACCESS_PERM
    LARKSPAN_ERROR_TEXT("build number changed"),  // ERR_BUILD_NUM_CHANGED
    LARKSPAN_ERROR_TEXT("file too big"),  // ERR_FILE_TOO_BIG
    LARKSPAN_ERROR_TEXT("IP is not allowed"),  // ERR_IP_NOT_ALLOW
    LARKSPAN_ERROR_TEXT("database id is changed"),  // ERR_BH_ID_CHANGE
    LARKSPAN_ERROR_TEXT("Otp required"),  // ERR_OTP_REQUIRED
    LARKSPAN_ERROR_TEXT("user max tries"),  // ERR_USER_MAX_TRIES
    LARKSPAN_ERROR_TEXT("Invalid otp"),  // ERR_INVALID_OTP
    LARKSPAN_ERROR_TEXT("Otp enforced"),  // ERR_OTP_ENFORCED
    LARKSPAN_ERROR_TEXT("Share quota full"),  // ERR_SHARE_QUOTA_FULL
    LARKSPAN_ERROR_TEXT("Authentication failure and need wipe"),  // ERR_AUTH_WIPE
    LARKSPAN_ERROR_TEXT("Server home service disabled"),  // ERR_USER_HOME_DISABLED
    LARKSPAN_ERROR_TEXT("User password expired"),  // ERR_PASSWORD_EXPIRED
    LARKSPAN_ERROR_TEXT("User has no privilege"),  // ERR_USER_NO_PRIVILEGE
    LARKSPAN_ERROR_TEXT("User information is unavailable"),  // ERR_USER_INFO_UNAVAILABLE
    LARKSPAN_ERROR_TEXT("Query path is not found"),  // ERR_QUERY_PATH_NOT_FOUND
};

#undef LARKSPAN_ERROR_TEXT

constexpr int kTextCount = static_cast<int>(sizeof(kErrorTexts) / sizeof(kErrorTexts[0]));
// Stops the build when a code is added without a text or the other way round: 48 entries need
// ERR_MAX to be -48. It compares counts only, so two swapped entries would still compile.
static_assert(kTextCount == -ERR_MAX, "one text per code from ERR_OK to ERR_MAX + 1");

// Kept outside the table so that it takes no index and does not disturb the count.
constexpr ErrorText kUnknown = {"Unknown error", u"Unknown error"};

// Accepts codes from 0 down to ERR_MAX + 1: -47 reads entry 47, while -48 and 1 give the unknown
// text. The range is tested before the sign is turned, so even the smallest int, which has no
// positive counterpart, does not overflow.
const ErrorText& EntryFor(int code) {
  if (code > 0 || code <= ERR_MAX) return kUnknown;
  return kErrorTexts[-code];
}

}  // namespace

// Returns text for any int and never null, so callers can print the result without a check.
const char* ErrorCodeText(int code) { return EntryFor(code).utf8; }

// Uses the same lookup as ErrorCodeText, so both forms agree for every code, the unknown ones
// included.
const char16_t* ErrorCodeTextW(int code) { return EntryFor(code).utf16; }
