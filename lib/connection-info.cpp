// Connection records: text forms and the TLS verification rule.
#include "lib/connection-info.h"

#include <string>

namespace {

// Stands for a non-empty secret in the log; its length tells nothing.
constexpr char kSecretMask[] = "********";

const char* Flag(bool b) { return b ? "1" : "0"; }

std::string Masked(const ustring& secret) { return secret.empty() ? std::string() : std::string(kSecretMask); }

}  // namespace

bool ProxyInfo::operator==(const ProxyInfo& o) const {
  return use_proxy == o.use_proxy && use_sys_proxy == o.use_sys_proxy && proxy_ip == o.proxy_ip &&
         proxy_port == o.proxy_port && user_name == o.user_name && password == o.password && domain == o.domain &&
         host == o.host && auth_type == o.auth_type;
}

std::string ProxyInfo::toString() const {
  return std::string("{use_proxy: ") + Flag(use_proxy) + ", use_sys_proxy: " + Flag(use_sys_proxy) +
         ", proxy_ip: " + proxy_ip + ", proxy_port: " + std::to_string(proxy_port) +
         ", auth_type: " + std::to_string(static_cast<int>(auth_type)) + ", user_name: " + user_name +
         ", domain: " + domain + ", host: " + host + "}";
}

bool TunnelInfo::operator==(const TunnelInfo& o) const {
  return use_tunnel == o.use_tunnel && tunnel_ip == o.tunnel_ip && tunnel_port == o.tunnel_port;
}

std::string TunnelInfo::toString() const {
  return std::string("{use_tunnel: ") + Flag(use_tunnel) + ", tunnel_ip: " + tunnel_ip +
         ", tunnel_port: " + std::to_string(tunnel_port) + "}";
}

std::string AutoConnectResult::ToString() const {
  const uint32_t m = method;
  return "{ip: " + ip + ", port: " + std::to_string(port) + ", proto_version: " + std::to_string(proto_version) +
         ", database_id: " + database_id + ", server_id: " + server_id + ", method: " + std::to_string(m) +
         ", isFernlink: " + Flag(IsFernlink(m)) + ", isProxyConnect: " + Flag(IsProxyConnect(m)) +
         ", isTunnelConnect: " + Flag(IsTunnelConnect(m)) + ", isRelayConnect: " + Flag(IsRelayConnect(m)) +
         ", isLANConnect: " + Flag(IsLANConnect(m)) + ", isWANConnect: " + Flag(IsWANConnect(m)) +
         ", isDNConnect: " + Flag(IsDNConnect(m)) + "}";
}

bool ConnectionInfo::operator==(const ConnectionInfo& o) const {
  return c_mode == o.c_mode && server_name == o.server_name && server_ip == o.server_ip &&
         server_port == o.server_port && username == o.username && password == o.password && bh_id == o.bh_id &&
         session == o.session && protocol_version == o.protocol_version && conn_id == o.conn_id &&
         computer_name == o.computer_name && linked == o.linked && use_ssl == o.use_ssl &&
         ssl_allow_untrust == o.ssl_allow_untrust && find_connection == o.find_connection &&
         ssl_signature == o.ssl_signature &&
         ssl_certificate_sha256 == o.ssl_certificate_sha256 && version_info == o.version_info && status == o.status &&
         error == o.error && user_uid == o.user_uid && user_gid == o.user_gid && user_is_admin == o.user_is_admin;
}

ustring ConnectionInfo::toString() const {
  std::string s = "{";
  auto entry = [&s](const char* label, const std::string& value) {
    s += label;
    s += value;
    s += ", ";
  };
  entry("server_name:", server_name.str());
  entry("server_ip:", server_ip.str());
  entry("server_port:", std::to_string(server_port));
  entry("mode:", std::to_string(static_cast<int32_t>(c_mode)));
  entry("username:", username.str());
  entry("password:", Masked(password));
  entry("bh_id:", bh_id.str());
  entry("session:", Masked(session));
  entry("protocol_ver:", std::to_string(protocol_version));
  entry("conn_id:", std::to_string(conn_id));
  entry("computer_name:", computer_name.str());
  entry("use_ssl:", Flag(use_ssl));
  entry("linked:", std::to_string(linked));
  entry("ssl_allow_untrust:", Flag(ssl_allow_untrust));
  entry("ssl_signature:", ssl_signature.str());
  s += "version_info: {major: " + std::to_string(version_info.major) + ", minor: " +
       std::to_string(version_info.minor) + ", build_number: " + std::to_string(version_info.build_number) + "}, ";
  entry("status:", std::to_string(status));
  s += "error:" + std::to_string(error) + "}";
  return ustring(s);
}

void ConnectionInfo::GetSSLVerifyInfo(bool& allow_untrust, ustring& hostname) const {
  const uint32_t m = c_mode;
  if (ssl_allow_untrust || server_name.empty()) {
    allow_untrust = true;
    return;
  }
  if (!AutoConnectResult::IsFernlink(m)) {
    if (AutoConnectResult::IsDNConnect(m)) {
      const size_t colon = server_name.rfind(':');
      hostname = colon == ustring::npos ? server_name : server_name.substr(0, colon);
    } else {
      hostname = server_ip;
    }
    allow_untrust = false;
    return;
  }
  if (AutoConnectResult::IsTunnelConnect(m) || AutoConnectResult::IsRelayConnect(m) ||
      AutoConnectResult::IsDNConnect(m) || AutoConnectResult::IsHolePunchConnect(m)) {
    allow_untrust = true;
    return;
  }
  hostname = server_ip;
  allow_untrust = false;
}
