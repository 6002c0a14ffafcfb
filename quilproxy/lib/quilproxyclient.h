// HTTP proxy client: opens a TCP connection to a target host and port through
// an HTTP proxy with the CONNECT method, authenticating with no scheme, Basic,
// NTLMv1 or NTLMv2, or in automatic mode with whatever the proxy offers.
// Once the proxy answers 200 the connected socket belongs to the caller, who
// speaks its own protocol through it.
//
// Two faces: the class QuilProxy::ProxyClient (used by the proxy channels)
// and the function interface QUILProxyTunnelOpen / QUILProxyTunnelClose.
// Both share the authentication handlers (quilproxyclient_auth.h) and the
// HTTP reading helpers (quilproxyclient_http.h).
//
// Sockets are bare descriptors of the platform layer in non-blocking mode;
// every wait is bounded (see the helpers). Caller records hold UTF-8 texts
// that the library reads but does not own; they must outlive the call.
//
// Messages go to the callback installed with QUILProxyInitLogger (dropped
// without one), under the component "proxy_debug", with narrow UTF-8 printf
// formats. Passwords and authorization values are never logged.
//
// Thread-safety: a ProxyClient is used by one thread; the automatic mode
// runs its attempts one after another on the calling thread. The logger
// callback is process-wide and set once before use.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "lib/platform/socket.h"

enum PROXY_AUTH_TYPE {
  PROXY_NO_AUTH = 0,
  PROXY_BASIC_AUTH = 1,
  PROXY_NTLM_AUTH = 2,    // NTLMv1
  PROXY_NTLMv2_AUTH = 3,
  PROXY_AUTO_AUTH = 4,
};

// Logger levels, the values of the system logger's levels.
enum Level {
  PROXY_EMERG = 0,
  PROXY_ALERT = 1,
  PROXY_CRIT = 2,
  PROXY_ERR = 3,
  PROXY_WARNING = 4,
  PROXY_NOTICE = 5,
  PROXY_INFO = 6,
  PROXY_DEBUG = 7,
};

// The proxy: host name or address, and port.
struct PROXY_SERVER_INFO {
  const char* szProxyAddress = nullptr;
  uint16_t ProxyPort = 0;
};

// The target that the proxy connects to; the host is sent as given.
struct PROXY_TARGET_INFO {
  const char* szTargetAddress = nullptr;
  uint16_t TargetPort = 0;
};

// The proxy account. Domain and workstation are used by NTLM only; empty
// texts are accepted for password, domain and workstation.
struct PROXY_AUTH_INFO {
  const char* szUserName = nullptr;
  const char* szUserPasswd = nullptr;
  const char* szUserDomain = nullptr;
  const char* szUserHost = nullptr;  // workstation name
  PROXY_AUTH_TYPE AuthType = PROXY_NO_AUTH;
};

// Credentials handed to the handlers. The three flags select the NTLM
// responses: hashntlm2 = 1 for NTLMv2; hashnt = hashlm = 1 for NTLMv1.
struct QUIL_PROXY_AUTH_DATA {
  const char* szUserName = nullptr;
  const char* szUserPasswd = nullptr;
  const char* szDomainName = nullptr;
  const char* szHostName = nullptr;
  int hashntlm2 = 0;
  int hashnt = 0;
  int hashlm = 0;
  uint32_t flags = 0;  // always 0
};

// Message callback: level, component name, format and its arguments.
using QUILProxyLogCallback = void (*)(int level, const char* component, const char* format,
                                      va_list args);

// Installs the process-wide message callback (nullptr drops messages).
void QUILProxyInitLogger(QUILProxyLogCallback callback);

// Function interface. Opens a tunnel through the proxy and returns the
// connected socket (>= 0), -6 for bad parameters, -2 when the connection or
// the authentication failed. The socket is the caller's.
[[nodiscard]] platform::sockets::Handle QUILProxyTunnelOpen(const PROXY_SERVER_INFO* server,
                                                  const PROXY_TARGET_INFO* target,
                                                  const PROXY_AUTH_INFO* auth);

// Shuts the socket down in both directions and closes it.
void QUILProxyTunnelClose(platform::sockets::Handle socket);

// Asks the proxy once, without credentials, for a tunnel to `target`:
// 0 when it lets that through (`*offered` = 0), 1 when it answered 407
// (`*offered` = the schemes named, kProxyOffers* bits of
// quilproxyclient_auth.h), -1 when it could not be asked or answered
// anything else; -6 for bad parameters. No credentials are ever sent.
[[nodiscard]] int QUILProxyOfferedSchemes(const PROXY_SERVER_INFO* server, const PROXY_TARGET_INFO* target,
                                          unsigned* offered);

// Connects to `host`:`port` (IPv4, non-blocking, linger 1 s, no delay) within
// 6 waits of 2 seconds. Returns the socket or -1.
[[nodiscard]] platform::sockets::Handle QUILProxyConnect(const char* host, uint16_t port);

namespace QuilProxy {

class ProxyClient {
 public:
  static constexpr platform::sockets::Handle invalid_socket = platform::sockets::kInvalid;

  ProxyClient() = default;
  ~ProxyClient();  // closes the socket it still holds
  ProxyClient(const ProxyClient&) = delete;
  ProxyClient& operator=(const ProxyClient&) = delete;

  // Keeps the three pointers (borrowed: they must outlive Connect()) and
  // takes the scheme from auth->AuthType (automatic when auth is null).
  void SetInfo(const PROXY_SERVER_INFO* server, const PROXY_TARGET_INFO* target,
               const PROXY_AUTH_INFO* auth);

  // 0 when the tunnel through the proxy is established (the client then
  // holds the socket), -1 otherwise. A socket held from an earlier attempt
  // is closed first.
  [[nodiscard]] int Connect();

  // The socket; the client forgets it and will not close it.
  [[nodiscard]] platform::sockets::Handle Handover();

  // Closes the held socket and forgets it.
  void Close();

  // The scheme that opened the current socket (in automatic mode, the one
  // that worked); meaningful after Connect() returned 0.
  [[nodiscard]] PROXY_AUTH_TYPE UsedAuthType() const { return used_auth_type_; }

 private:
  [[nodiscard]] int CheckParameters();
  [[nodiscard]] int CreateSocket();
  [[nodiscard]] int DoConnect(const char* address, uint16_t port, int timeout_seconds);
  [[nodiscard]] int ConnectToProxy(int timeout_seconds);
  [[nodiscard]] int HandleAutoAuth();
  // One attempt with a fixed scheme on a fresh connection; `offered` (may be
  // null) receives the schemes of a 407 reply.
  [[nodiscard]] int ConnectWith(PROXY_AUTH_TYPE type, unsigned* offered);

  PROXY_AUTH_TYPE realAuthType = PROXY_AUTO_AUTH;
  PROXY_AUTH_TYPE used_auth_type_ = PROXY_NO_AUTH;
  const PROXY_SERVER_INFO* pProxyServerInfo = nullptr;  // borrowed
  const PROXY_TARGET_INFO* pProxyTargetInfo = nullptr;  // borrowed
  const PROXY_AUTH_INFO* pProxyAuthInfo = nullptr;      // borrowed
  platform::sockets::Handle socket = invalid_socket;              // owned until Handover()
};

}  // namespace QuilProxy
