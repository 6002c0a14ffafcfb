// The system-wide result codes of server connections, channels, the legacy
// header and the request runners: 0 for success, a negative code for each
// kind of failure, and one short English text per code for log lines.
//
// The values are part of what the engine, the GUI and stored state agree on:
// never renumber them. Texts are kept exactly as the system has always shown
// them (including "Protocal error" and the trailing blank of ERR_PERMISS).
// Thread-safe: the table is constant.
#pragma once

enum ErrorCode {
  ERR_OK = 0,                      // success
  ERR_INT = -1,                    // the call was interrupted
  ERR_IO = -2,                     // connection or file I/O failed
  ERR_SYS = -3,                    // an operating-system call failed
  ERR_INVAL = -4,                  // bad argument
  ERR_PROTO = -5,                  // the peer broke the protocol
  ERR_AUTH = -6,                   // sign-in refused
  ERR_SERVER = -7,                 // the server reported an internal failure
  ERR_CONFLICT = -8,               // the event conflicts with another change
  ERR_TIMEOUT = -9,                // no answer in time
  ERR_VERSION = -10,               // the peer speaks an incompatible version
  ERR_NOENT = -11,                 // no such entry
  ERR_USER = -12,                  // unknown user name
  ERR_PASSWORD = -13,              // password does not match the user
  ERR_BHMDISABLE = -14,            // the backup service is disabled
  ERR_QUOTA = -15,                 // the user's quota is used up
  ERR_DISKFULL = -16,              // the server's disk is full
  ERR_SYNCFOLDER_MISS = -17,       // the server folder is gone
  ERR_VIEW = -18,                  // view missing or invalid
  ERR_PERMISS = -19,               // no permission
  ERR_VIEW_PATH = -20,             // pull by path, but the path is gone
  ERR_CH_CONNECTION_ABORT = -21,   // the caller's abort flag was set
  ERR_LOCAL_DISKFULL = -22,        // the local disk is full
  ERR_LOCKED_FILE = -23,           // the local file is locked
  ERR_SSL_VERIFY_FAIL = -24,       // certificate chain or host name refused
  ERR_SSL_CHANGE = -25,            // certificate differs from the pinned one
  ERR_PERMISS_READ_ONLY = -26,     // the share is read-only
  ERR_NO_UPLOAD_PERM = -27,        // no permission to upload
  ERR_CONFLICT_DOWNLOAD = -28,     // retry a download: local file modified
  ERR_NOT_MOUNTED = -29,           // encrypted share not mounted
  ERR_WATCH_VOL_UMOUNT = -30,      // the watched volume is gone
  ERR_SESSION_INITIAL = -31,       // the task is still initialising
  ERR_NO_ACCESS_PERM = -32,        // no access permission
  ERR_BUILD_NUM_CHANGED = -33,     // the server's build number changed
  ERR_FILE_TOO_BIG = -34,          // the file is too big for the target
  ERR_IP_NOT_ALLOW = -35,          // the server refuses this address
  ERR_BH_ID_CHANGE = -36,          // the server's database id changed
  ERR_OTP_REQUIRED = -37,          // a one-time password is required
  ERR_USER_MAX_TRIES = -38,        // too many failed sign-ins
  ERR_INVALID_OTP = -39,           // wrong one-time password
  ERR_OTP_ENFORCED = -40,          // the server enforces one-time passwords
  ERR_SHARE_QUOTA_FULL = -41,      // the share's quota is used up
  ERR_AUTH_WIPE = -42,             // sign-in refused, local data to be wiped
  ERR_USER_HOME_DISABLED = -43,    // the server's home service is off
  ERR_PASSWORD_EXPIRED = -44,      // the user's password expired
  ERR_USER_NO_PRIVILEGE = -45,     // the user lacks the privilege
  ERR_USER_INFO_UNAVAILABLE = -46, // the server cannot read the user
  ERR_QUERY_PATH_NOT_FOUND = -47,  // the queried path does not exist
  ERR_MAX = -48,                   // bound: no code is this low
};

// Text of `code`, UTF-8, for "%s" in log lines: the table entry for 0 down
// to -47, "Unknown error" for any code below -47. A positive code (not a
// failure; callers do not ask for one) also gives "Unknown error".
// The pointer is to static storage.
const char* ErrorCodeText(int code);

// The same text as UTF-16, for the Win32-facing callers that keep wide text.
const char16_t* ErrorCodeTextW(int code);
