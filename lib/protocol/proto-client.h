// Running server requests: a legacy packet header, then the request as one
// PObject, then the reply, skipping the server's keep-alive messages
// within the reply's bounds (reply-bounds.h); the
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
#include "lib/protocol/error-codes/server-codes.h"
#include "lib/protocol/object.h"
#include "lib/protocol/reply-bounds.h"
#include "lib/protocol/stream.h"
#include "lib/ustring/ustring.h"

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
// reads the reply within `bounds` (its wait from the first read on):
// keep-alive messages (those whose "type" is "keep_alive") are counted and
// dropped, and the first other message, read into a fresh value, replaces
// `reply`, so that nothing of a keep-alive lingers in it. Files arrive
// where the stream's receive location says. 0; the channel's code when the
// header cannot be written; ERR_IO when the request cannot be sent or the
// channel fails; ERR_TIMEOUT past the keep-alives' count or the wait;
// ERR_PROTO when the server sends more than the bounds allow (a file
// longer than announced among it) or a keep-alive with files;
// ERR_LOCAL_DISKFULL when a file fills the local disk; ERR_FILE_TOO_BIG
// when it is too big for the local file system. After a failure `reply`
// holds what was read, the files named in it included.
[[nodiscard]] int RunProtocol(Channel& channel, PStream& stream, uint8_t command, const PObject& request,
                              PObject& reply, const ReplyBounds& bounds = ReplyBounds());

// Checks and runs (command 24 or 29); -1 for missing arguments before
// anything is written (see proto-client.cpp for which checks only log).
[[nodiscard]] int ProtoDownload(Channel& channel, PStream& stream, const PObject& request, PObject& reply,
                                const ReplyBounds& bounds = ReplyBounds());
[[nodiscard]] int ProtoRestore(Channel& channel, PStream& stream, const PObject& request, PObject& reply,
                               const ReplyBounds& bounds = ReplyBounds());
[[nodiscard]] int ProtoShareLink(Channel& channel, PStream& stream, const PObject& request, PObject& reply,
                                 const ReplyBounds& bounds = ReplyBounds());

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

// A copy of `value` with its secrets masked: the values of members named
// like passwords, one-time codes and session tokens (secret-keys.h), at any
// depth, become kProtocolSecretMask; an empty text stays empty.
[[nodiscard]] PObject ProtoMaskedCopy(const PObject& value);
// The text form of ProtoMaskedCopy(value), for the log.
[[nodiscard]] ustring ProtoMaskedText(const PObject& value);
