// Relay tunnel handshake: over a TLS connection to the relay service's
// tunnel endpoint, asks it to splice the connection to a target host and
// port, and reads whether it did.
//
// Request (each line CR LF, then an empty line; at most 1023 characters):
//   GET /quil-tunnel HTTP/1.1
//   Host: <tunnel host name setting>
//   Upgrade: QuillmarTunnel
//   X-Target-Host: <host as given>
//   X-Target-Port: <port>
//   X-AuthToken: <Base64 of the envelope of "<host>:<port>" (quilcrypto.h)>
// Reply: HTTP-style lines; only "X-Target-Status" (name in any case) is
// read, its number is the result (the last one wins). Reading stops at the
// empty line; bytes after it stay unread in the TLS connection.
//
// The caller owns the TLS connection (already connected and handshaken) and
// its socket. Thread-safety: one connection per call; the host-name setting
// is process-wide and set once at start-up.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <string>

// Results besides the endpoint's status number.
inline constexpr int QUIL_TUNNEL_ERR_WRITE = -402;      // wait error or TLS write failure
inline constexpr int QUIL_TUNNEL_ERR_TIMEOUT = -403;    // never writable within the limit
inline constexpr int QUIL_TUNNEL_ERR_NO_STATUS = -404;  // reply without a status, closed, or silent

// A wait step.
struct QUILTunnelTimeout {
  long seconds = 1;
  long microseconds = 0;
};

// The relay service's tunnel host name, sent as "Host" (a setting).
[[nodiscard]] std::string QUILTunnelDefaultHostName();
void QUILTunnelSetHostName(const std::string& host_name);
[[nodiscard]] std::string QUILTunnelGetHostName();

// Formats the upgrade request for `host`:`port` with a fresh token into
// `*request`. False when the token cannot be made or the request would not
// fit its 1023 characters (a very long host): it is refused, not cut.
[[nodiscard]] bool QUILTunnelBuildRequest(const char* pszTargetHost, int targetPort, std::string* request);

// Runs the handshake. Returns the endpoint's status number (0: spliced),
// QUIL_TUNNEL_ERR_NO_STATUS when the reply ended, closed or stayed silent
// for `channel_timeout` seconds before any status, or the write error of
// QUILTunnelNonBlockingWrite. A null connection or host, or a request
// that cannot be built, gives QUIL_TUNNEL_ERR_WRITE.
[[nodiscard]] int QUILTunnelClientHandshake(SSL* ssl, const char* pszTargetHost, int targetPort,
                                            QUILTunnelTimeout timeout, int channel_timeout);

// Writes all of `buffer`, waiting for writability in steps of `timeout`.
// 0, QUIL_TUNNEL_ERR_WRITE, or QUIL_TUNNEL_ERR_TIMEOUT once the waits add up
// to `channel_timeout` seconds.
[[nodiscard]] int QUILTunnelNonBlockingWrite(SSL* ssl, const void* buffer, size_t len, QUILTunnelTimeout timeout,
                                             int channel_timeout);
