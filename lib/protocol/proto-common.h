// The legacy packet header, sections, command and response numbers, and
// the version checks applied to a server.
//
// Every exchange with the NAS starts with an 8-byte header (big-endian):
//   offset 0  4 bytes  PROTO_MAGIC
//   offset 4  1 byte   protocol version (70, "F", unless ProtoInit changed it)
//   offset 5  1 byte   command number (SCMD_*)
//   offset 6  2 bytes  payload length: bytes of sections that follow; 0 when
//                      one PStream message follows instead
// A section is an id byte (1..53) and a value: fixed width (1, 2, 4 or 8
// bytes) or variable (16-bit count and that many bytes); the attribute
// table gives the form of each id.
//
// Results are the system-wide codes (error-codes.h): the channel's code
// unchanged, ERR_PROTO (-5) for malformed input (wrong magic, a section id
// that does not fit the value's form, a variable value longer than the
// caller's buffer), ERR_INVAL (-4) for a null buffer or a negative count.
// Log lines go to "proto_common_debug". Plain functions; the version byte
// is process-wide and set once at start-up (ProtoInit) before any thread
// uses a channel.
#pragma once

#include <cstdint>
#include <string>

class Channel;

// Shared by every program of the system and the server.
constexpr uint32_t PROTO_MAGIC = 0x4C4B5350u;

enum _SYNC_PROTO_ID_tag {
  SPROTO_ID_RES = 1,
  SPROTO_ID_TYPE = 2,
  SPROTO_ID_USER = 3,
  SPROTO_ID_PASSWD = 4,
  SPROTO_ID_CLIENT = 5,
  SPROTO_ID_SESSION = 6,
  SPROTO_ID_PATH = 7,
  SPROTO_ID_NOTIFY = 8,
  SPROTO_ID_SID = 9,
  SPROTO_ID_PREFIX = 10,
  SPROTO_ID_EVT_COUNT = 11,
  SPROTO_ID_SEQID = 12,
  SPROTO_ID_EVTID = 13,
  SPROTO_ID_FILETYPE = 14,
  SPROTO_ID_FILESTATUS = 15,
  SPROTO_ID_FILEHASH = 16,
  SPROTO_ID_FILETIME = 17,
  SPROTO_ID_FILESIZE = 18,
  SPROTO_ID_FILEUPDATER = 19,
  SPROTO_ID_FILEOP = 20,
  SPROTO_ID_DELTALEN = 21,
  SPROTO_ID_DELTADATA = 22,
  SPROTO_ID_DELTACOUNT = 23,
  SPROTO_ID_DELTAID = 24,
  SPROTO_ID_DELTATYPE = 25,
  SPROTO_ID_USRENABLE = 26,
  SPROTO_ID_SERIAL_NUMBER = 27,
  SPROTO_ID_PROTO_VERSION = 28,
  SPROTO_ID_SERVER_ID = 29,
  SPROTO_ID_ALIVE = 30,
  SPROTO_ID_DATA_BLOCK = 31,
  SPROTO_ID_SYNC_BLOCK = 32,
  SPROTO_ID_MACHASH = 33,
  SPROTO_ID_MACSIZE = 34,
  SPROTO_ID_AUTH_TYPE = 35,
  SPROTO_ID_VIEW_ID = 36,
  SPROTO_ID_VIEW_NAME = 37,
  SPROTO_ID_VIEW_COUNT = 38,
  SPROTO_ID_META_BLOCK = 39,
  SPROTO_ID_FILTER_VERSION = 40,
  SPROTO_ID_PROTO_VERSION_2 = 41,
  SPROTO_ID_KEEP_ALIVE_OPTION = 42,
  SPROTO_ID_KEEP_ALIVE_CONTROL = 43,
  SPROTO_ID_ACK_OPTION = 44,
  SPROTO_ID_SSL_OPTION = 45,
  SPROTO_ID_SSL_RESPONSE_OPTION = 46,
  SPROTO_ID_PKG_MAJOR_VERSION = 47,
  SPROTO_ID_PKG_MINOR_VERSION = 48,
  SPROTO_ID_PKG_BUILDNUM = 49,
  SPROTO_ID_FOLDER_COUNT = 50,
  SPROTO_ID_JOB_TOKEN = 51,
  SPROTO_ID_FILE_OFFSET = 52,
  SPROTO_ID_PATCH_TOKEN = 53,
};

// Highest section id.
constexpr uint8_t kMaxSectionId = 53;

enum _SYNC_PROTO_CMD_tag {
  SCMD_REQUEST = 1,
  SCMD_KEEP_ALIVE = 2,
  SCMD_AUTH = 3,
  SCMD_NOTIFY = 4,
  SCMD_LOGOUT = 5,
  SCMD_EVT_PULL = 6,
  SCMD_EVT_RECV = 7,
  SCMD_NEW_EVT_INFO = 8,
  SCMD_EVT_SEND = 9,
  SCMD_USER_CTRL = 10,
  SCMD_TEST_CONN = 11,
  SCMD_RESPONSE = 12,
  SCMD_USER_CHECK = 13,
  SCMD_REQUEST_CONNECT = 14,
  SCMD_EVT_REMOVE = 15,
  SCMD_GET_FILTER = 16,
  SCMD_LIST_VIEW = 17,
  SCMD_AUTH_2 = 18,
  SCMD_EVT_RECV_2 = 19,
  SCMD_REQUEST_SSL = 20,
  SCMD_EVT_RECV_3 = 21,
  SCMD_REQUEST_SSL_2 = 22,
  SCMD_EVT_RECV_4 = 23,
  SCMD_EVT_SEND_2 = 24,
  SCMD_QUERY_SERVER_INFO = 25,
  SCMD_LIST = 26,
  SCMD_RESUME_TRANSFER = 27,
  SCMD_LIST_VERSION = 28,
  SCMD_SHARE_LINK = 29,
  // There is no command 30.
  SCMD_GET_PROFILE = 31,
  SCMD_LONG_POLLING = 32,
  SCMD_EVT_RENAME = 33,
  SCMD_EVT_GET_MAX_SYNC_ID = 34,
};

enum _SYNC_PROTO_RESPONSE_tag {
  SPROTO_RES_OK = 1,
  SPROTO_RES_ERR = 2,
  SPROTO_RES_INVALID = 3,
  SPROTO_RES_USRERR = 4,
  SPROTO_RES_PASSERR = 5,
  SPROTO_RES_CLIENTERR = 6,
  SPROTO_RES_SESSIONERR = 7,
  SPROTO_RES_IDERR = 8,
  SPROTO_RES_CONFLICT = 9,
  SPROTO_RES_UPGRADE = 10,
  SPROTO_RES_NOENT = 11,
  SPROTO_RES_USERDISABLED = 12,
  SPROTO_RES_BHMDISABLED = 13,
  SPROTO_RES_QUOTA = 14,
  SPROTO_RES_DISKFULL = 15,
  SPROTO_RES_UPTODATE = 16,
  SPROTO_RES_WAIT = 17,
  SPROTO_RES_FILTER_VERSION = 18,
  SPROTO_RES_INVALID_VIEW = 19,
  SPROTO_RES_SHARE_DISABLED = 20,
  SPROTO_RES_SHARE_BHM_DISABLED = 21,
  SPROTO_RES_SHARE_ACCESS_DENIED = 22,
};

enum PV_TEST_CODE {
  PV_MATCH_SUPPORT = 0,
  PV_UNMATCH_SUPPORT = 1,
  PV_UNSUPPORT_OLD_SERVER = 2,
  PV_UNSUPPORT_OLD_CLIENT = 3,
};

// Form of one section id.
struct SYNC_SECTION_ATTR_tag {
  uint8_t id;         // the section id (0 for the empty entry)
  bool hasLen;        // the value has a 16-bit count (variable)
  uint16_t headLen;   // bytes before the value: 1 (id) or 3 (id and count)
  uint16_t len;       // fixed value width; 0 for variable values
  const char* name;   // the enumerator's name, for log lines
};

// Sets the process-wide protocol version byte (70 until called).
void ProtoInit(uint8_t version);
// The current version byte.
uint8_t ProtoVersion();

// Writes a header (not flushed: the message that follows completes the
// packet). 0 or the channel's code.
[[nodiscard]] int ProtoWriteHeader(Channel& channel, uint16_t payload_length, uint8_t command);
// Reads a header. Sets the channel's time-out to 10 s after the magic.
// 0, the channel's code, or ERR_PROTO for a wrong magic (after all 8 bytes
// were read and the out-values filled).
[[nodiscard]] int ProtoReadHeader(Channel& channel, uint16_t& payload_length, uint8_t& command,
                                  uint8_t& version);

// The attribute entry of sections 1..53; null for 0 and above 53.
const SYNC_SECTION_ATTR_tag* ProtoGetSecAttr(uint8_t id);

// One section with a one-byte value (the id's width must be 1) or a text
// value (the id must be variable). 0, the channel's code, or ERR_PROTO when
// the id does not fit the value's form.
[[nodiscard]] int ProtoWriteSection(Channel& channel, uint8_t id, uint8_t value);
[[nodiscard]] int ProtoWriteSection(Channel& channel, uint8_t id, const std::string& value);

// A 16-bit count and the bytes. A null pointer or a negative count is
// ERR_INVAL; a count above 65535 cannot be described and is ERR_INVAL too
// (nothing written). 0 or the channel's code.
[[nodiscard]] int ProtoWriteVarData(Channel& channel, const char* bytes, int count);
[[nodiscard]] int ProtoWriteString(Channel& channel, const std::string& text);

// Reads a 16-bit count and the bytes into `buffer`. The number of bytes
// read, ERR_INVAL (null buffer, capacity 0), ERR_PROTO (count above
// `capacity`; nothing more read) or the channel's code.
[[nodiscard]] int ProtoReadVarData(Channel& channel, char* buffer, unsigned capacity);
// A variable value of at most 8192 bytes as a text (up to its first zero
// byte). 0 or a negative code; `text` is untouched on failure.
[[nodiscard]] int ProtoReadString(Channel& channel, std::string& text);

// Log name of a command byte ("Unknown command" for 0 and above 24).
const char* ProtoCmd2String(uint8_t command);
// Text of a protocol result 0..4; "Unknown protocol error" otherwise.
const char* ProtoGetErroString(int code);

// 70: match; 71..79: supported, not exact; below 70: server too old; 80
// and above: client too old.
PV_TEST_CODE ProtoCheck(int server_protocol_version);
// True for package build numbers 4000..4149.
bool IsServerVersionTooOld(int server_build_number);
