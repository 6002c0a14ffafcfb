// Records that describe a route to a backup server, passed by value between
// the connection finder, the channels, the engine and the GUI:
//   ProxyInfo, TunnelInfo  proxy and relay-tunnel settings of a connection
//   ConnectionInfo         how to reach and log on to one server
//   VersionInfo            a server's version triple
//   AutoConnectResult      the route a connection search or test produced
//   Aborter                the cancellation interface long searches poll
// Plain records with member-wise copy; nothing here locks. Every toString()
// may be logged: passwords and session tokens never appear in the clear.
#pragma once

#include <cstdint>
#include <string>

#include "lib/ustring/ustring.h"

// Proxy settings of a connection.
struct ProxyInfo {
  enum AuthType : int {  // fixed type: stored settings may hold any number
    AUTH_AUTO = 0,    // try what the proxy offers
    AUTH_NONE = 1,
    AUTH_BASIC = 2,
    AUTH_NTLMv1 = 3,
    AUTH_NTLMv2 = 4,
  };

  ProxyInfo() = default;
  ProxyInfo(const ProxyInfo&) = default;
  ProxyInfo& operator=(const ProxyInfo&) = default;

  void clear() { *this = ProxyInfo(); }
  bool operator==(const ProxyInfo& other) const;
  bool operator!=(const ProxyInfo& other) const { return !(*this == other); }
  // "{use_proxy: 0, use_sys_proxy: 0, proxy_ip: ..., proxy_port: 0,
  // auth_type: 0, user_name: ..., domain: ..., host: ...}"; no password.
  std::string toString() const;

  bool use_proxy = false;         // a proxy is configured
  bool use_sys_proxy = false;     // take the proxy from the system settings
  std::string proxy_ip;           // host: address or name; empty: none
  uint16_t proxy_port = 0;
  std::string user_name;          // UTF-8
  std::string password;           // UTF-8; never in toString()
  std::string domain;             // account domain for NTLM
  std::string host;               // workstation name for NTLM
  AuthType auth_type = AUTH_AUTO;
};

// Relay tunnel of a connection.
struct TunnelInfo {
  TunnelInfo() = default;
  TunnelInfo(const TunnelInfo&) = default;
  TunnelInfo& operator=(const TunnelInfo&) = default;

  void clear() { *this = TunnelInfo(); }
  bool operator==(const TunnelInfo& other) const;
  bool operator!=(const TunnelInfo& other) const { return !(*this == other); }
  // "{use_tunnel: 0, tunnel_ip: ..., tunnel_port: 0}".
  std::string toString() const;

  bool use_tunnel = false;
  std::string tunnel_ip;          // the tunnel endpoint's address
  uint16_t tunnel_port = 0;
};

// A server's version; 0, 0, 0 when unknown.
struct VersionInfo {
  void clear() { major = minor = build_number = 0; }
  bool operator==(const VersionInfo& o) const {
    return major == o.major && minor == o.minor && build_number == o.build_number;
  }
  bool operator!=(const VersionInfo& o) const { return !(*this == o); }

  int32_t major = 0;
  int32_t minor = 0;
  int32_t build_number = 0;
};

// The route a connection search or test produced.
struct AutoConnectResult {
  // Bits 0-3 the kind; 0x10 through a proxy; 0x20 through a relay tunnel;
  // 0x100 found through the relay service.
  enum ConnectMethod : uint32_t {
    METHOD_UNKNOWN = 0,
    METHOD_DIRECT_LAN = 1, METHOD_DIRECT_WAN = 2, METHOD_DIRECT_DN = 3, METHOD_DIRECT_HOLE = 4,
    METHOD_DIRECT_RELAY = 5,
    METHOD_PROXY_LAN = 17, METHOD_PROXY_WAN = 18, METHOD_PROXY_DN = 19, METHOD_PROXY_HOLE = 20,
    METHOD_PROXY_RELAY = 21,
    METHOD_TUNNEL_LAN = 33, METHOD_TUNNEL_WAN = 34, METHOD_TUNNEL_DN = 35, METHOD_TUNNEL_HOLE = 36,
    METHOD_TUNNEL_RELAY = 37,
    METHOD_PROXY_TUNNEL_LAN = 49, METHOD_PROXY_TUNNEL_WAN = 50, METHOD_PROXY_TUNNEL_DN = 51,
    METHOD_PROXY_TUNNEL_HOLE = 52, METHOD_PROXY_TUNNEL_RELAY = 53,
    METHOD_WAYCAST_LAN = 257, METHOD_WAYCAST_WAN = 258, METHOD_WAYCAST_DN = 259, METHOD_WAYCAST_HOLE = 260,
    METHOD_WAYCAST_RELAY = 261,
    METHOD_WAYCAST_PROXY_LAN = 273, METHOD_WAYCAST_PROXY_WAN = 274, METHOD_WAYCAST_PROXY_DN = 275,
    METHOD_WAYCAST_PROXY_HOLE = 276, METHOD_WAYCAST_PROXY_RELAY = 277,
    METHOD_WAYCAST_TUNNEL_LAN = 289, METHOD_WAYCAST_TUNNEL_WAN = 290, METHOD_WAYCAST_TUNNEL_DN = 291,
    METHOD_WAYCAST_TUNNEL_HOLE = 292, METHOD_WAYCAST_TUNNEL_RELAY = 293,
    METHOD_WAYCAST_PROXY_TUNNEL_LAN = 305, METHOD_WAYCAST_PROXY_TUNNEL_WAN = 306,
    METHOD_WAYCAST_PROXY_TUNNEL_DN = 307, METHOD_WAYCAST_PROXY_TUNNEL_HOLE = 308,
    METHOD_WAYCAST_PROXY_TUNNEL_RELAY = 309,
  };

  // Kind tests look at the low four bits only; flag tests at their bit.
  static bool IsLANConnect(uint32_t m) { return (m & 0xF) == 1; }
  static bool IsWANConnect(uint32_t m) { return (m & 0xF) == 2; }
  static bool IsDNConnect(uint32_t m) { return (m & 0xF) == 3; }
  static bool IsHolePunchConnect(uint32_t m) { return (m & 0xF) == 4; }
  static bool IsRelayConnect(uint32_t m) { return (m & 0xF) == 5; }
  static bool IsProxyConnect(uint32_t m) { return (m & 0x10) != 0; }
  static bool IsTunnelConnect(uint32_t m) { return (m & 0x20) != 0; }
  static bool IsFernlink(uint32_t m) { return (m & 0x100) != 0; }
  // Setters add their flag; none clears a flag or changes the kind.
  static void SetProxyConnect(ConnectMethod& m) { m = static_cast<ConnectMethod>(m | 0x10); }
  static void SetTunnelConnect(ConnectMethod& m) { m = static_cast<ConnectMethod>(m | 0x20); }
  static void SetFernlink(ConnectMethod& m) { m = static_cast<ConnectMethod>(m | 0x100); }

  // Empty exactly when `ip` is empty.
  bool IsEmpty() const { return ip.empty(); }
  // One line: "{ip: ..., port: ..., proto_version: ..., database_id: ...,
  // server_id: ..., method: ..., isFernlink: 0|1, isProxyConnect: ...,
  // isTunnelConnect: ..., isRelayConnect: ..., isLANConnect: ...,
  // isWANConnect: ..., isDNConnect: ...}".
  std::string ToString() const;

  std::string ip;                     // IPv4/IPv6 text or host name; "127.0.0.1" for a hole
  uint32_t port = 0;
  ConnectMethod method = METHOD_UNKNOWN;
  uint32_t proto_version = 0;         // from the connection test
  std::string database_id;            // from the connection test
  std::string server_id;              // from the connection test
};

// How to reach and log on to one server.
struct ConnectionInfo {
  ConnectionInfo() = default;
  ConnectionInfo(const ConnectionInfo&) = default;
  ConnectionInfo& operator=(const ConnectionInfo&) = default;

  void clear() { *this = ConnectionInfo(); }
  // Every field takes part.
  bool operator==(const ConnectionInfo& other) const;
  bool operator!=(const ConnectionInfo& other) const { return !(*this == other); }

  // For the log: "{server_name:..., server_ip:..., ...}" with the password
  // and the session token masked; find_connection and the user fields are
  // left out.
  ustring toString() const;

  // Whether an unverifiable certificate may be accepted for the current
  // route, and the host name the certificate must match; `hostname` is left
  // as passed unless a rule sets it.
  void GetSSLVerifyInfo(bool& allow_untrust, ustring& hostname) const;

  AutoConnectResult::ConnectMethod c_mode = AutoConnectResult::METHOD_UNKNOWN;
  ustring server_name;        // as the user gave it, optionally ":port"
  ustring server_ip;          // the address actually used
  int32_t server_port = 0;
  ustring username;
  ustring password;           // masked in toString()
  ustring bh_id;              // the server's database identity
  ustring session;            // session token; masked in toString()
  int32_t protocol_version = 0;
  uint64_t conn_id = 0;
  ustring computer_name;
  int32_t linked = 0;
  bool use_ssl = true;
  bool ssl_allow_untrust = false;
  bool find_connection = true;
  ustring ssl_signature;      // pinned certificate signature
  // SHA-256 of the pinned certificate's DER (lower-case hex), taken when
  // the user accepted it; empty: ssl_signature pins nothing.
  ustring ssl_certificate_sha256;
  VersionInfo version_info;
  int32_t status = 0;
  int32_t error = 0;
  uint32_t user_uid = 0;
  uint32_t user_gid = 0;
  bool user_is_admin = false;
};

// Cancellation polled by long operations. Holders borrow the pointer;
// null means never aborted.
class Aborter {
 public:
  virtual ~Aborter() = default;
  // True once the operation is to give up.
  virtual bool ShouldAbort() = 0;
};
