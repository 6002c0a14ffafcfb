#include "lib/protocol/proto-common.h"

#include <atomic>
#include <cstring>

#include "lib/channel/channel.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

constexpr const char* kLog = "proto_common_debug";
// Time-out for the rest of a header once its magic has arrived, seconds.
constexpr uint32_t kHeaderTimeoutSeconds = 10;
// Largest variable value ProtoReadString accepts, bytes.
constexpr unsigned kMaxStringBytes = 8192;
// The 16-bit count of a variable value.
constexpr int kMaxVarDataBytes = 0xFFFF;

// Written once at start-up, read by every connection thread.
std::atomic<uint8_t> g_proto_version{70};

#define FIXED(id, width) {id, false, 1, width, #id}
#define VAR(id) {id, true, 3, 0, #id}
const SYNC_SECTION_ATTR_tag kSectionAttrs[kMaxSectionId + 1] = {
    {0, false, 0, 0, ""},
    FIXED(SPROTO_ID_RES, 1),
    FIXED(SPROTO_ID_TYPE, 1),
    VAR(SPROTO_ID_USER),
    VAR(SPROTO_ID_PASSWD),
    VAR(SPROTO_ID_CLIENT),
    VAR(SPROTO_ID_SESSION),
    VAR(SPROTO_ID_PATH),
    FIXED(SPROTO_ID_NOTIFY, 1),
    FIXED(SPROTO_ID_SID, 8),
    VAR(SPROTO_ID_PREFIX),
    FIXED(SPROTO_ID_EVT_COUNT, 8),
    FIXED(SPROTO_ID_SEQID, 4),
    FIXED(SPROTO_ID_EVTID, 8),
    FIXED(SPROTO_ID_FILETYPE, 1),
    FIXED(SPROTO_ID_FILESTATUS, 1),
    VAR(SPROTO_ID_FILEHASH),
    FIXED(SPROTO_ID_FILETIME, 4),
    FIXED(SPROTO_ID_FILESIZE, 8),
    VAR(SPROTO_ID_FILEUPDATER),
    FIXED(SPROTO_ID_FILEOP, 1),
    FIXED(SPROTO_ID_DELTALEN, 8),
    VAR(SPROTO_ID_DELTADATA),
    FIXED(SPROTO_ID_DELTACOUNT, 4),
    FIXED(SPROTO_ID_DELTAID, 4),
    FIXED(SPROTO_ID_DELTATYPE, 1),
    FIXED(SPROTO_ID_USRENABLE, 1),
    VAR(SPROTO_ID_SERIAL_NUMBER),
    FIXED(SPROTO_ID_PROTO_VERSION, 1),
    VAR(SPROTO_ID_SERVER_ID),
    FIXED(SPROTO_ID_ALIVE, 4),
    FIXED(SPROTO_ID_DATA_BLOCK, 4),
    FIXED(SPROTO_ID_SYNC_BLOCK, 4),
    VAR(SPROTO_ID_MACHASH),
    FIXED(SPROTO_ID_MACSIZE, 8),
    FIXED(SPROTO_ID_AUTH_TYPE, 1),
    FIXED(SPROTO_ID_VIEW_ID, 8),
    VAR(SPROTO_ID_VIEW_NAME),
    FIXED(SPROTO_ID_VIEW_COUNT, 4),
    FIXED(SPROTO_ID_META_BLOCK, 4),
    VAR(SPROTO_ID_FILTER_VERSION),
    VAR(SPROTO_ID_PROTO_VERSION_2),
    FIXED(SPROTO_ID_KEEP_ALIVE_OPTION, 4),
    FIXED(SPROTO_ID_KEEP_ALIVE_CONTROL, 4),
    FIXED(SPROTO_ID_ACK_OPTION, 4),
    FIXED(SPROTO_ID_SSL_OPTION, 4),
    FIXED(SPROTO_ID_SSL_RESPONSE_OPTION, 4),
    FIXED(SPROTO_ID_PKG_MAJOR_VERSION, 2),
    FIXED(SPROTO_ID_PKG_MINOR_VERSION, 2),
    FIXED(SPROTO_ID_PKG_BUILDNUM, 4),
    FIXED(SPROTO_ID_FOLDER_COUNT, 4),
    VAR(SPROTO_ID_JOB_TOKEN),
    FIXED(SPROTO_ID_FILE_OFFSET, 8),
    VAR(SPROTO_ID_PATCH_TOKEN),
};
#undef FIXED
#undef VAR

// Log names by command byte; this table predates commands 23 and 24 of
// the enumeration and keeps its own names for them.
const char* const kCommandNames[25] = {
    "Unknown command",       "SCMD_REQUEST",         "SCMD_KEEP_ALIVE",    "SCMD_AUTH",
    "SCMD_NOTIFY",           "SCMD_LOGOUT",          "SCMD_EVT_PULL",      "SCMD_EVT_RECV",
    "SCMD_NEW_EVT_INFO",     "SCMD_EVT_SEND",        "SCMD_USER_CTRL",     "SCMD_TEST_CONN",
    "SCMD_RESPONSE",         "SCMD_USER_CHECK",      "SCMD_REQUEST_CONNECT", "SCMD_EVT_REMOVE",
    "SCMD_GET_FILTER",       "SCMD_LIST_VIEW",       "SCMD_AUTH_2",        "SCMD_EVT_RECV_2",
    "SCMD_REQUEST_SSL",      "SCMD_EVT_RECV_3",      "SCMD_REQUEST_SSL_2", "SCMD_PKG_VER_QUERY",
    "SCMD_GET_FOLDER_LIST",
};

}  // namespace

void ProtoInit(uint8_t version) { g_proto_version.store(version, std::memory_order_relaxed); }

uint8_t ProtoVersion() { return g_proto_version.load(std::memory_order_relaxed); }

int ProtoWriteHeader(Channel& channel, uint16_t payload_length, uint8_t command) {
  const uint8_t version = ProtoVersion();
  int rc = channel.WriteInt32(PROTO_MAGIC);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "WriteHeader: Failed to write magic\n");
    return rc;
  }
  rc = channel.WriteByte(version);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "WriteHeader: Failed to write version (%d)\n", version);
    return rc;
  }
  rc = channel.WriteByte(command);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "WriteHeader: Failed to write command (%d)\n", command);
    return rc;
  }
  rc = channel.WriteInt16(payload_length);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "WriteHeader: Failed to write payload length (%d)\n", payload_length);
    return rc;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "WriteHeader: %s, pkt_len = %d\n", ProtoCmd2String(command), payload_length);
  return 0;
}

int ProtoReadHeader(Channel& channel, uint16_t& payload_length, uint8_t& command, uint8_t& version) {
  uint32_t magic = 0;
  int rc = channel.ReadInt32(&magic);
  if (rc != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "ReadHeader: Failed to read magic\n");
    return rc;
  }
  channel.SetTimeout(kHeaderTimeoutSeconds);
  rc = channel.ReadByte(&version);
  if (rc != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "ReadHeader: Failed to read version\n");
    return rc;
  }
  rc = channel.ReadByte(&command);
  if (rc != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "ReadHeader: Failed to read command\n");
    return rc;
  }
  rc = channel.ReadInt16(&payload_length);
  if (rc != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "ReadHeader: Failed to read payload length\n");
    return rc;
  }
  if (magic != PROTO_MAGIC) {
    LK_LOG(Logger::L_ERR, kLog, "Invalid protocol (%x)\n", magic);
    return ERR_PROTO;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "ProtoReadHeader: %s, pkt_len = %d\n", ProtoCmd2String(command), payload_length);
  return 0;
}

const SYNC_SECTION_ATTR_tag* ProtoGetSecAttr(uint8_t id) {
  if (id == 0 || id > kMaxSectionId) return nullptr;
  return &kSectionAttrs[id];
}

int ProtoWriteSection(Channel& channel, uint8_t id, uint8_t value) {
  const SYNC_SECTION_ATTR_tag* attr = ProtoGetSecAttr(id);
  if (attr == nullptr || attr->len != 1) {
    LK_LOG(Logger::L_DEBUG, kLog, "WriteSection: bad attribute [section = %d]\n", id);
    return ERR_PROTO;
  }
  int rc = channel.WriteByte(id);
  if (rc != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "WriteSection: Failed to write section (%d)\n", id);
    return rc;
  }
  rc = channel.WriteByte(value);
  if (rc != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "WriteSection: Failed to write section data\n");
    return rc;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "WriteSection: %s, uint8_t, %u\n", attr->name, static_cast<unsigned>(value));
  return 0;
}

int ProtoWriteSection(Channel& channel, uint8_t id, const std::string& value) {
  const SYNC_SECTION_ATTR_tag* attr = ProtoGetSecAttr(id);
  if (attr == nullptr || attr->len != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "WriteSection: bad attribute [section = %d]\n", id);
    return ERR_PROTO;
  }
  if (value.size() > static_cast<size_t>(kMaxVarDataBytes)) {
    LK_LOG(Logger::L_DEBUG, kLog, "WriteSection: %s value of %zu bytes does not fit\n", attr->name, value.size());
    return ERR_INVAL;
  }
  int rc = channel.WriteByte(id);
  if (rc != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "WriteSection: Failed to write section (%d)\n", id);
    return rc;
  }
  rc = ProtoWriteString(channel, value);
  if (rc != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "WriteSection: Failed to write section data\n");
    return rc;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "WriteSection: %s, string, %s\n", attr->name, value.c_str());
  return 0;
}

int ProtoWriteVarData(Channel& channel, const char* bytes, int count) {
  if (bytes == nullptr || count < 0) return ERR_INVAL;
  // A longer value cannot be described by the 16-bit count; a wrapped
  // count would put the peer out of step.
  if (count > kMaxVarDataBytes) {
    LK_LOG(Logger::L_DEBUG, kLog, "WriteVarData: %d bytes do not fit the length indicator\n", count);
    return ERR_INVAL;
  }
  int rc = channel.WriteInt16(static_cast<uint16_t>(count));
  if (rc != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "WriteVarData: Failed to write length indicator\n");
    return rc;
  }
  rc = channel.Write(bytes, static_cast<size_t>(count));
  if (rc != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "WriteVarData: Failed to write data\n");
    return rc;
  }
  return 0;
}

int ProtoWriteString(Channel& channel, const std::string& text) {
  if (text.size() > static_cast<size_t>(kMaxVarDataBytes)) {
    LK_LOG(Logger::L_DEBUG, kLog, "WriteString: %zu bytes do not fit the length indicator\n", text.size());
    return ERR_INVAL;
  }
  const int rc = ProtoWriteVarData(channel, text.data(), static_cast<int>(text.size()));
  if (rc != 0) LK_LOG(Logger::L_DEBUG, kLog, "WriteString: %s\n", ErrorCodeText(rc));
  return rc;
}

int ProtoReadVarData(Channel& channel, char* buffer, unsigned capacity) {
  if (buffer == nullptr || capacity == 0) return ERR_INVAL;
  uint16_t count = 0;
  int rc = channel.ReadInt16(&count);
  if (rc != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "ReadVarData: %s\n", ErrorCodeText(rc));
    return rc;
  }
  if (count > capacity) {
    LK_LOG(Logger::L_ERR, kLog, "Expect only %zd bytes but %d bytes coming in\n", static_cast<ssize_t>(capacity),
           static_cast<int>(count));
    return ERR_PROTO;
  }
  size_t received = 0;
  rc = channel.Read(buffer, count, &received);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "ReadVarData: %s\n", ErrorCodeText(rc));
    LK_LOG(Logger::L_ERR, kLog, "Expected %d bytes but read only %d bytes\n", static_cast<int>(count),
           static_cast<int>(received));
    return rc;
  }
  return static_cast<int>(received);
}

int ProtoReadString(Channel& channel, std::string& text) {
  char buffer[kMaxStringBytes + 1];
  const int rc = ProtoReadVarData(channel, buffer, kMaxStringBytes);
  if (rc < 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "ReadVarData: %s\n", ErrorCodeText(rc));
    return rc;
  }
  buffer[rc] = '\0';
  text.assign(buffer, std::strlen(buffer));
  return 0;
}

const char* ProtoCmd2String(uint8_t command) {
  if (command >= sizeof(kCommandNames) / sizeof(kCommandNames[0])) return kCommandNames[0];
  return kCommandNames[command];
}

const char* ProtoGetErroString(int code) {
  switch (code) {
    case 0: return "Protocol finished successfully";
    case 1: return "Protocol aborted due to interrupt";
    case 2: return "Protocol aborted due to IO error";
    case 3: return "Protocol aborted due to authentication failure";
    case 4: return "Protocol aborted due to invalid argument";
    default: return "Unknown protocol error";
  }
}

PV_TEST_CODE ProtoCheck(int server_protocol_version) {
  if (server_protocol_version >= 80) return PV_UNSUPPORT_OLD_CLIENT;
  if (server_protocol_version < 70) return PV_UNSUPPORT_OLD_SERVER;
  if (server_protocol_version > 70) return PV_UNMATCH_SUPPORT;
  return PV_MATCH_SUPPORT;
}

bool IsServerVersionTooOld(int server_build_number) {
  return server_build_number >= 4000 && server_build_number <= 4149;
}
