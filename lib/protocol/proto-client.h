// Running server requests: a legacy packet header, then the request as one
// PObject, then the reply, skipping the server's keep-alive messages; the
// argument checks of the download, restore and share-link requests; the two
// requests that turn a connection into TLS; the choice of channel class for
// a connection's proxy and tunnel settings; and the server's error codes
// with their system-wide meaning.
//
// Requests and replies are logged at DEBUG (component "proto_client_debug")
// with passwords, one-time codes and session tokens masked.
// Nothing here retries or closes a channel: after a failure the caller owns
// the broken connection. Thread contract: one thread per channel.
#pragma once

#include <cstdint>
#include <memory>

#include "lib/channel/channel.h"
#include "lib/connection-info.h"
#include "lib/protocol/object.h"
#include "lib/protocol/stream.h"
#include "lib/ustring/ustring.h"

// Server error codes, as a reply carries them in "error"/"code". Grouped by
// their bits 12 to 15; within a group the names follow the base in steps
// of 1.
enum _SYNC_PROTO_ERR_tag : unsigned {
  SPROTO_ERR_OK = 1,
  SPROTO_ERR_ERR = 2,
  SPROTO_ERR_UPGRADE = 10,

  SPROTO_ERR_USER = 0x1000,
  SPROTO_ERR_USER_DISABLE, SPROTO_ERR_USER_BHM_DISABLE, SPROTO_ERR_USER_HOME_DISABLE, SPROTO_ERR_USER_PASSWD,
  SPROTO_ERR_USER_ADMIN_REQUIRED, SPROTO_ERR_USER_MAX_TRIES, SPROTO_ERR_USER_EXPIRED, SPROTO_ERR_USER_OTP_REQUIRED,
  SPROTO_ERR_USER_OTP_INVALID, SPROTO_ERR_USER_OTP_ENFORCED, SPROTO_ERR_USER_PASSWD_EXPIRED, SPROTO_ERR_USER_RENAME,
  SPROTO_ERR_USER_NO_PRIVILEGE, SPROTO_ERR_USER_SERVICE_UNAVAILABLE, SPROTO_ERR_USER_UID_CHANGED,

  SPROTO_ERR_SESSION = 0x2000,
  SPROTO_ERR_SESSION_MISS, SPROTO_ERR_SESSION_WIPE,

  SPROTO_ERR_VIEW = 0x3000,
  SPROTO_ERR_INVALID_VIEW_ID, SPROTO_ERR_ACCESS_DENY, SPROTO_ERR_VIEW_INVALID_PATH, SPROTO_ERR_READ_ONLY,
  SPROTO_ERR_NOT_MOUNTED, SPROTO_ERR_VIEW_HAS_MOUNT_POINT, SPROTO_ERR_VIEW_MISMATCH,

  SPROTO_ERR_SYSTEM = 0x4000,
  SPROTO_ERR_QUOTA, SPROTO_ERR_DISKFULL, SPROTO_ERR_SHARE_QUOTA_FULL,

  SPROTO_ERR_VERSION = 0x5000,
  SPROTO_ERR_VERSION_TOO_LOW, SPROTO_ERR_VERSION_TOO_HIGH,

  SPROTO_ERR_CONFLICT = 0x6000,
  SPROTO_ERR_CONFLICT_MAC_ATTR, SPROTO_ERR_NEED_WHOLE_FILE, SPROTO_ERR_VERSION_CONFLICT, SPROTO_ERR_CASE_CONFLICT,

  SPROTO_ERR_INTERNAL = 0x7000,
  SPROTO_ERR_INTERNAL_PATH_NOT_FOUND,

  SPROTO_ERR_DOWNLOAD = 0x8000,
  SPROTO_ERR_DOWNLOAD_NOFILE, SPROTO_ERR_DOWNLOAD_NO_ACCESS, SPROTO_ERR_DOWNLOAD_FILTERED,

  SPROTO_ERR_UPLOAD = 0x9000,
  SPROTO_ERR_UPLOAD_NOBASE, SPROTO_ERR_UPLOAD_BASE_CHANGED, SPROTO_ERR_UPLOAD_NO_ACCESS,
  SPROTO_ERR_UPLOAD_NO_PERMISSION, SPROTO_ERR_UPLOAD_FILTERED, SPROTO_ERR_UPLOAD_HASH_MISMATCH,
  SPROTO_ERR_UPLOAD_PATCH_FAILED,

  SPROTO_ERR_REMOVE = 0xA000,
  SPROTO_ERR_REMOVE_NOFILE, SPROTO_ERR_REMOVE_MODIFIED, SPROTO_ERR_REMOVE_NO_ACCESS, SPROTO_ERR_REMOVE_NO_PERM,
  SPROTO_ERR_REMOVE_FILTERED,

  SPROTO_ERR_RESUME = 0xB000,
  SPROTO_ERR_RESUME_NOTOKEN, SPROTO_ERR_RESUME_TEMPORARILY_UNAVAILABLE,

  SPROTO_ERR_SHARE_LINK = 0xC000,
  SPROTO_ERR_SHARE_LINK_FOLDER_NOT_SUPPORT, SPROTO_ERR_SHARE_LINK_METHOD_NOT_SUPPORT,

  SPROTO_ERR_CONNECTION = 0xD000,
  SPROTO_ERR_CONNECTION_IP_NOT_ALLOW,
};

// Input of the current TLS request.
struct ProtocolVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
};
struct SSLServiceReq {
  ProtocolVersion proto_ver;
  uint32_t ssl_option = 0;
};

// Writes the header (payload length 0, `command`), sends `request` and
// reads the reply into `reply`, skipping keep-alive messages (those whose
// "type" is "keep_alive"). Every message is merged into `reply`, whose
// "type" is cleared before each read, so that a final reply without "type"
// ends the exchange. 0, the channel's code when the header cannot be
// written, or -2 when the stream fails.
[[nodiscard]] int RunProtocol(Channel& channel, PStream& stream, uint8_t command, const PObject& request,
                              PObject& reply);

// Checks and runs (command 24 or 29); -1 for missing arguments before
// anything is written (see proto-client.cpp for which checks only log).
[[nodiscard]] int ProtoDownload(Channel& channel, PStream& stream, const PObject& request, PObject& reply);
[[nodiscard]] int ProtoRestore(Channel& channel, PStream& stream, const PObject& request, PObject& reply);
[[nodiscard]] int ProtoShareLink(Channel& channel, PStream& stream, const PObject& request, PObject& reply);

// The older TLS request (header with command 20, no reply read) and the
// current one ("encrypt_channel" with command 22; the reply's error code
// 2 gives ERR_SERVER, 10 ERR_VERSION, another ERR_SYS). 0 or a negative
// system-wide code; on 0 the caller converts the channel to TLS.
[[nodiscard]] int ProtoWriteSSLServiceRequest(Channel& channel);
[[nodiscard]] int ProtoWriteSSLServiceRequest2(Channel& channel, const SSLServiceReq& request_data,
                                               const ConnectionInfo& connection);

// A new channel for the settings: plain, proxy, tunnel or both. The proxy
// counts when use_proxy is set and proxy_ip is not empty. `use_ssl` is only
// logged: the caller converts to TLS itself.
[[nodiscard]] std::unique_ptr<Channel> CreateChannelByConnectionType(const ProxyInfo& proxy,
                                                                     const TunnelInfo& tunnel, bool use_ssl);

// The system-wide code for a server error code.
[[nodiscard]] int ProtoResp2ErrorCode(unsigned server_code);

// The text form of `value` for the log, with secrets masked: the values of
// members named like passwords, one-time codes and session tokens.
[[nodiscard]] ustring ProtoMaskedText(const PObject& value);
