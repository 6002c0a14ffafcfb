// Authentication handlers of the proxy client: each sends the CONNECT
// request on a connected socket with its scheme and reads the proxy's reply
// (answering an NTLM challenge on the same connection).
//
// Results: 0 when the proxy answered 200; -1 when the request could not be
// sent; -2 when the reply could not be handled or authentication failed;
// -6 for missing or incomplete credentials or a target too long for the
// request buffer. When `offered` is not null it receives the schemes that a
// 407 reply offered (kProxyOffers* bits), matched without regard to case.
#pragma once

#include <string>

#include "quilproxy/lib/quilproxyclient.h"

inline constexpr unsigned kProxyOffersBasic = 1u << 0;
inline constexpr unsigned kProxyOffersNtlm = 1u << 1;

int QUILProxyClientHandleNoAuth(platform::sockets::Handle socket, const QUIL_PROXY_AUTH_DATA* cred,
                                const PROXY_TARGET_INFO* target, unsigned* offered = nullptr);
int QUILProxyClientHandleBASICAuth(platform::sockets::Handle socket, const QUIL_PROXY_AUTH_DATA* cred,
                                   const PROXY_TARGET_INFO* target, unsigned* offered = nullptr);
int QUILProxyClientHandleNTLMv1Auth(platform::sockets::Handle socket, const QUIL_PROXY_AUTH_DATA* cred,
                                    const PROXY_TARGET_INFO* target, unsigned* offered = nullptr);
int QUILProxyClientHandleNTLMv2Auth(platform::sockets::Handle socket, const QUIL_PROXY_AUTH_DATA* cred,
                                    const PROXY_TARGET_INFO* target, unsigned* offered = nullptr);

// Reads one reply to a CONNECT request sent with `scheme`. 0 for 200; -1
// when the status line or headers cannot be read; -3 for a 407 that the
// scheme cannot answer (none, Basic); -2 when an NTLM challenge could not be
// answered; -5 for any other status; -6 for missing parameters.
int QUILProxyClientHandleHttpResponse(platform::sockets::Handle socket, PROXY_AUTH_TYPE scheme,
                                      const PROXY_TARGET_INFO* target, const QUIL_PROXY_AUTH_DATA* cred,
                                      unsigned* offered);

// The CONNECT header block for `target` (without the closing empty line).
// False when the target is missing or the block would not fit its buffer.
[[nodiscard]] bool QUILProxyBuildConnectHeader(const PROXY_TARGET_INFO* target, std::string* out);

// One row of the handler table.
using QUILProxyAuthHandler = int (*)(platform::sockets::Handle, const QUIL_PROXY_AUTH_DATA*, const PROXY_TARGET_INFO*,
                                     unsigned*);
struct QUIL_PROXY_AUTH_CONTROL {
  PROXY_AUTH_TYPE type;
  const char* auth_str;
  QUILProxyAuthHandler auth_cb;
};
// The table (none, Basic, NTLMv1, NTLMv2); null for another type.
[[nodiscard]] const QUIL_PROXY_AUTH_CONTROL* QUILProxyFindAuthControl(int type);
