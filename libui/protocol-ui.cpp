#include "libui/protocol-ui.h"

#include <QFile>
#include <QSettings>
#include <QString>
#include <QTextStream>

#include <cstdlib>

#include "lib/channel/channel.h"
#include "lib/conn-finder.h"
#include "lib/flag-aborter.h"
#include "lib/log.h"
#include "lib/platform/known-folders.h"
#include "lib/platform/name-resolver.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/proto-client.h"
#include "lib/protocol/proto-common.h"
#include "libui/app-folders.h"

namespace {

constexpr const char* kLog = "proto_ui_debug";

constexpr uint32_t kRequestTimeoutSeconds = 60;
constexpr uint32_t kChangeTimeoutSeconds = 15;   // unlink and registration
constexpr uint16_t kDefaultProxyPort = 80;
// From this protocol version on the server takes the extended TLS request.
constexpr int32_t kFirstExtendedSslVersion = 60;

// Which of the client-building steps a call takes.
struct ClientSteps {
  bool use_ssl = true;
  bool send_user = false;
  std::string otp;
  bool send_session = false;
  bool send_build = true;
  uint32_t timeout_seconds = kRequestTimeoutSeconds;
  int* abort_flag = nullptr;   // the caller's; may be null
};

// The certificate rule of a connection: whether to verify, and the host
// name to verify against (empty when not verifying).
void VerifyRule(const ConnectionInfo& info, bool* verify, std::string* host) {
  bool allow_untrust = true;
  ustring hostname;
  info.GetSSLVerifyInfo(allow_untrust, hostname);
  *verify = !allow_untrust;
  *host = *verify ? hostname.str() : std::string();
}

void BuildClient(Larkspan* client, const ConnectionInfo& info, const ProxyInfo& proxy, const TunnelInfo& tunnel,
                 const ClientSteps& steps) {
  // The route decides: a proxy record that says use_proxy is not used for
  // a route found without it.
  if (AutoConnectResult::IsProxyConnect(info.c_mode)) client->SetProxy(proxy);
  if (AutoConnectResult::IsTunnelConnect(info.c_mode)) client->SetTunnel(tunnel);
  bool verify = false;
  std::string host;
  VerifyRule(info, &verify, &host);
  client->SetSSL(steps.use_ssl, verify, host, info.ssl_signature.str(), info.ssl_certificate_sha256.str());
  client->SetServer(info.server_ip.str(), static_cast<uint32_t>(info.server_port));
  if (steps.send_user) client->SetUser(info.username.str(), info.password.str(), steps.otp);
  if (steps.send_session) client->SetSession(info.session.str());
  if (steps.send_build) client->SetServerVersion(info.version_info.build_number);
  client->SetTimeout(steps.timeout_seconds);
  if (steps.abort_flag != nullptr) client->SetAbortFlag(steps.abort_flag);
}

void BuildClient(Larkspan* client, const ConnectionEntry& entry, const ClientSteps& steps) {
  BuildClient(client, entry.conn_info, entry.proxy_info, entry.tunnel_info, steps);
}

// The system code of a failed request: never 0, even when the client left
// no error behind.
int FailureCode(const Larkspan& client) {
  const int code = ProCommonConvertError(client.GetLastError());
  return code == ERR_OK ? ERR_SYS : code;
}

// The steps every browsing call takes: user, session, build number, 60 s.
ClientSteps BrowseSteps(const ConnectionEntry& entry) {
  ClientSteps s;
  s.use_ssl = entry.conn_info.use_ssl;
  s.send_user = true;
  s.send_session = true;
  return s;
}

int AuthenticateWith(ConnectionInfo* info, const ProxyInfo& proxy, const TunnelInfo& tunnel, const std::string& otp,
                     bool renew, const char* name, PresentedCertificate* presented) {
  Larkspan client;
  ClientSteps steps;
  steps.use_ssl = info->use_ssl;
  steps.send_user = true;
  steps.otp = otp;
  BuildClient(&client, *info, proxy, tunnel, steps);
  Larkspan::AuthInfo auth;
  auth.client_name = info->computer_name.str();
  auth.dry_run = false;
  if (renew) auth.renew_session = info->session.str();
  std::string session;
  std::string signature;
  const int rc = client.AuthSession(auth, session, signature);
  if (presented != nullptr) {
    presented->signature = ustring(client.GetCurrentSSLSignature());
    presented->sha256 = ustring(client.GetCurrentSSLCertificateHash());
    presented->subject = ustring(client.GetCurrentSSLCertificateSubject());
  }
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "%s: %s.\n", name, client.GetLastErrorMessage().c_str());
    return FailureCode(client);
  }
  info->session = ustring(session);
  // Without TLS there is no certificate: the pin is cleared.
  if (info->use_ssl) {
    info->ssl_signature = ustring(signature);
    info->ssl_certificate_sha256 = ustring(client.GetCurrentSSLCertificateHash());
  } else {
    info->ssl_signature = ustring();
    info->ssl_certificate_sha256 = ustring();
  }
  return 0;
}

View ViewFrom(const Larkspan::View& v) {
  View out;
  out.view_id = v.view_id;
  out.node_id = v.node_id != 0 ? v.node_id : v.view_id;
  out.no_access = v.privilege == Larkspan::PRIV_NA;
  out.read_only = v.privilege == Larkspan::PRIV_RO;
  out.is_encryption = v.is_encryption;
  out.is_mounted = v.is_mounted;
  out.name = ustring(v.name);
  return out;
}

int ListViews(std::list<View>* views, const ConnectionInfo& info, const ProxyInfo& proxy, const TunnelInfo& tunnel,
              const ClientSteps& steps, const char* name) {
  views->clear();
  Larkspan client;
  BuildClient(&client, info, proxy, tunnel, steps);
  Larkspan::UserInfo user;
  if (client.QueryUser(user) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "%s: %s.\n", name, client.GetLastErrorMessage().c_str());
    return FailureCode(client);
  }
  for (const Larkspan::View& v : user.view_list) views->push_back(ViewFrom(v));
  return 0;
}

VersionData VersionFrom(const Larkspan::VersionData& v) {
  VersionData out;
  out.version_idx = v.version_idx;
  out.hash = v.hash;
  out.size = v.size;
  out.mac_hash = v.mac_hash;
  out.mac_size = v.mac_size;
  out.mtime = v.mtime;
  out.ctime = v.ctime;
  out.sync_id = v.sync_id;
  out.view_id = v.view_id;
  out.unix_uid = v.unix_uid;
  out.unix_gid = v.unix_gid;
  out.is_executable = v.is_executable;
  out.is_dir = v.is_dir;
  out.is_remove = v.is_remove;
  out.path = ustring(v.path);
  out.computer_name = ustring(v.computer_name);
  return out;
}

void AppendVersions(const std::vector<Larkspan::VersionData>& in, std::list<VersionData>* out) {
  for (const Larkspan::VersionData& v : in) out->push_back(VersionFrom(v));
}

// ---- The system proxy ----

// What the user's system names as the proxy: the Internet Settings'
// "ProxyEnable" and "ProxyServer".
struct SystemProxyValues {
  int enable = 0;
  QString server;
};

// "scheme://user:password@host:port/path" as "host:port": the form the
// parse below reads. The credentials are dropped, never logged.
QString HostPortOfProxyUrl(QString text) {
  const int scheme = text.indexOf("://");
  if (scheme >= 0) text = text.mid(scheme + 3);
  const int slash = text.indexOf('/');
  if (slash >= 0) text.truncate(slash);
  const int at = text.lastIndexOf('@');
  if (at >= 0) text = text.mid(at + 1);
  return text;
}

SystemProxyValues ReadSystemProxyValues() {
  SystemProxyValues v;
  const std::string dir = platform::ConfigDir();
  if (!dir.empty()) {
    QSettings ini(QString::fromStdString(dir + "/LarkspanBackup/proxy.conf"), QSettings::IniFormat);
    if (ini.contains("ProxyEnable")) {
      v.enable = ini.value("ProxyEnable").toInt();
      v.server = ini.value("ProxyServer").toString();
      return v;
    }
  }
  // No setting of our own: the proxy a Linux user's programs follow.
  const char* env = std::getenv("http_proxy");
  if (env != nullptr && env[0] != '\0') {
    v.enable = 1;
    v.server = HostPortOfProxyUrl(QString::fromUtf8(env));
  }
  return v;
}

}  // namespace

// ---- Helpers without a server ----

void ProCommonSetProtocolVersion(int32_t version) {
  ProtoInit(static_cast<uint8_t>(version == 3 ? 3 : version / 10 * 10));
}

int ProCommonConvertError(int32_t code) {
  switch (code) {
    case Larkspan::ERROR_OK: return ERR_OK;
    case Larkspan::ERROR_INVALID_ARGUMENT: return ERR_INVAL;
    case Larkspan::ERROR_CHANNEL_IO: return ERR_IO;
    case Larkspan::ERROR_CHANNEL_SSL_VERIFY: return ERR_SSL_VERIFY_FAIL;
    case Larkspan::ERROR_CHANNEL_SSL_CHANGE: return ERR_SSL_CHANGE;
    case Larkspan::ERROR_CHANNEL_IP_NOT_ALLOWED: return ERR_IP_NOT_ALLOW;
    case Larkspan::ERROR_PROTOCOL:
    case Larkspan::ERROR_PROTOCOL_MISMATCH:
    case Larkspan::ERROR_PROTOCOL_VERSION_TOO_LOW:
    case Larkspan::ERROR_PROTOCOL_VERSION_TOO_HIGH: return ERR_VERSION;
    case Larkspan::ERROR_SERVER:
    case Larkspan::ERROR_SERVER_INTERNAL: return ERR_SYS;
    case Larkspan::ERROR_VIEW:
    case Larkspan::ERROR_VIEW_INVALID:
    case Larkspan::ERROR_VIEW_INVALID_PATH: return ERR_VIEW;
    case Larkspan::ERROR_VIEW_ACCESS_DENIED: return ERR_PERMISS;
    case Larkspan::ERROR_VIEW_READ_ONLY: return ERR_PERMISS_READ_ONLY;
    case Larkspan::ERROR_NO_UPLOAD_PERM: return ERR_NO_UPLOAD_PERM;
    case Larkspan::ERROR_NO_UPLOAD_ACCESS: return ERR_NO_ACCESS_PERM;
    case Larkspan::ERROR_SESSION:
    case Larkspan::ERROR_SESSION_INVALID:
    case Larkspan::ERROR_USER_ADMIN_REQUIRED: return ERR_AUTH;
    case Larkspan::ERROR_USER:
    case Larkspan::ERROR_USER_DISABLED: return ERR_USER;
    case Larkspan::ERROR_USER_BHM_DISABLED:
    case Larkspan::ERROR_USER_EXPIRED: return ERR_BHMDISABLE;
    case Larkspan::ERROR_USER_HOME_DISABLED: return ERR_USER_HOME_DISABLED;
    case Larkspan::ERROR_USER_PASSWORD: return ERR_PASSWORD;
    case Larkspan::ERROR_USER_MAX_TRIES: return ERR_USER_MAX_TRIES;
    case Larkspan::ERROR_USER_OTP_REQUIRED: return ERR_OTP_REQUIRED;
    case Larkspan::ERROR_USER_OTP_INVALID: return ERR_INVALID_OTP;
    case Larkspan::ERROR_USER_OTP_ENFORCED: return ERR_OTP_ENFORCED;
    case Larkspan::ERROR_USER_PASSWORD_EXPIRED: return ERR_PASSWORD_EXPIRED;
    case Larkspan::ERROR_USER_NO_PRIVILEGE: return ERR_USER_NO_PRIVILEGE;
    case Larkspan::ERROR_USER_INFO_UNAVAIL: return ERR_USER_INFO_UNAVAILABLE;
    case Larkspan::ERROR_QUOTA: return ERR_QUOTA;
    case Larkspan::ERROR_DISKFULL: return ERR_DISKFULL;
    case Larkspan::ERROR_CONFLICT: return ERR_CONFLICT;
    case Larkspan::ERROR_SHARE_QUOTA: return ERR_SHARE_QUOTA_FULL;
    default: break;
  }
  // The server's own status codes group by bits 12 to 15.
  switch (static_cast<uint32_t>(code) & 0xF000u) {
    case 0x1000u: return ERR_USER;
    case 0x2000u: return ERR_AUTH;
    case 0x3000u: return ERR_VIEW;
    case 0x5000u: return ERR_VERSION;
    default: return ERR_SYS;
  }
}

int ProCommonGetSysProxy(ProxyInfo* proxy) {
  proxy->proxy_ip.clear();
  proxy->proxy_port = kDefaultProxyPort;
  const SystemProxyValues sys = ReadSystemProxyValues();
  LK_LOG(Logger::L_DEBUG, kLog, "enable = %d\n", sys.enable);
  if (sys.enable == 0) return -1;
  LK_LOG(Logger::L_DEBUG, kLog, "sys proxy = %s\n", sys.server.toUtf8().constData());
  if (sys.server.isEmpty()) return -1;
  const QStringList parts = sys.server.split(';', Qt::SkipEmptyParts);
  LK_LOG(Logger::L_DEBUG, kLog, "ProxyList = %d\n", static_cast<int>(parts.size()));
  // Nothing but semicolons: no entry at all.
  if (parts.isEmpty()) return -1;
  int http = -1;
  for (int i = 0; i < parts.size(); ++i) {
    if (parts[i].startsWith("http=")) {  // the whole-part wildcard "http=*", case-sensitive
      http = i;
      break;
    }
  }
  LK_LOG(Logger::L_DEBUG, kLog, "index of http = %d\n", http);
  QString value;
  if (http >= 0) {
    value = parts[http].mid(parts[http].indexOf('=') + 1);
  } else if (parts.size() >= 2 || parts[0].contains('=')) {
    LK_LOG(Logger::L_ERR, kLog, "No http proxy found\n");
    return -1;
  } else {
    value = parts[0];
    LK_LOG(Logger::L_DEBUG, kLog, "all protocol might use same proxy ip\n");
  }
  LK_LOG(Logger::L_DEBUG, kLog, "parsed proxy = %s\n", value.toUtf8().constData());
  const int colon = value.indexOf(':');
  proxy->proxy_ip = (colon < 0 ? value : value.left(colon)).toUtf8().toStdString();
  if (colon < 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "no port specified, use default port 80\n");
  } else {
    bool ok = false;
    const uint port = value.mid(colon + 1).toUInt(&ok, 10);
    proxy->proxy_port = ok && port <= 0xFFFF ? static_cast<uint16_t>(port) : 0;
  }
  return 0;
}

bool ProCommonFindAddrFromName(ConnectionInfo* info, const ustring& name) {
  std::vector<platform::ResolvedAddress> addresses;
  platform::ResolveFailure failure;
  if (platform::ResolveStreamAddresses(name.str(), &addresses, &failure) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "ProCommonFindAddrFromName: Cannot find server %s\n", name.c_str_utf8());
    return false;
  }
  for (const platform::ResolvedAddress& a : addresses) {
    if (a.family == 6) continue;
    info->server_ip = ustring(a.text);
    LK_LOG(Logger::L_DEBUG, kLog, "ProCommonFindAddrFromName: Found IP %s from %s\n", a.text.c_str(),
           name.c_str_utf8());
    return true;
  }
  return false;
}

// ---- Sign-in and tests ----

int ProCommonSetupSSLChannel(Channel& channel, const ConnectionInfo& info) {
  int rc = 0;
  if (info.protocol_version >= kFirstExtendedSslVersion) {
    SSLServiceReq request;
    request.proto_ver.major = 7;
    request.proto_ver.minor = 0;
    request.proto_ver.build = 0;
    request.ssl_option = 0;
    rc = ProtoWriteSSLServiceRequest2(channel, request, info);
  } else {
    rc = ProtoWriteSSLServiceRequest(channel);
  }
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Request SSL channel failed\n");
    return rc;
  }
  bool verify = false;
  std::string host;
  VerifyRule(info, &verify, &host);
  channel.SetAllowUntrust(!verify);
  if (verify) channel.SetSSLHostname(ustring(host));
  // A stored pin is checked whether or not the chain is verified; an
  // unknown certificate is taken (to be pinned) only when neither applies,
  // as the protocol client does.
  channel.SetSSLSignature(info.ssl_signature);
  channel.SetSSLCertificateHash(info.ssl_certificate_sha256);
  channel.SetTrustOnFirstUse(!verify && info.ssl_signature.empty());
  rc = channel.ConvertToSSLChannel(false);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Convert to SSL channel failed\n");
    return rc;
  }
  return 0;
}

int ProBHGetSvrAuth(ConnectionInfo* info, const ProxyInfo& proxy, const TunnelInfo& tunnel, const std::string& otp,
                    PresentedCertificate* presented) {
  return AuthenticateWith(info, proxy, tunnel, otp, /*renew=*/false, "ProBHGetSvrAuth", presented);
}

int ProBHUpdateClientBySession(ConnectionInfo* info, const ProxyInfo& proxy, const TunnelInfo& tunnel,
                               const std::string& otp, PresentedCertificate* presented) {
  return AuthenticateWith(info, proxy, tunnel, otp, /*renew=*/true, "ProBHUpdateClientBySession", presented);
}

int ProCommonTestConnect(const ConnectionEntry& entry, bool use_ssl, VersionInfo* version, ustring* alias) {
  Larkspan client;
  ClientSteps steps;
  steps.use_ssl = use_ssl;
  steps.send_build = false;
  BuildClient(&client, entry, steps);
  Larkspan::ServerInfo server;
  if (client.QueryServer(server) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Larkspan::QueryServer Failed: %s (%d)\n", client.GetLastErrorMessage().c_str(),
           static_cast<int>(client.GetLastError()));
    return FailureCode(client);
  }
  if (version != nullptr) {
    version->major = static_cast<int32_t>(server.package[0]);
    version->minor = static_cast<int32_t>(server.package[1]);
    version->build_number = static_cast<int32_t>(server.package[2]);
  }
  if (alias != nullptr) *alias = ustring(server.server_alias);
  LK_LOG(Logger::L_DEBUG, kLog, "ProCommonTestConnect: Get majrVersion:[%d] minorVersion:[%d] buildNumber:[%ld]\n",
         static_cast<int>(server.package[0]), static_cast<int>(server.package[1]),
         static_cast<long>(server.package[2]));
  return 0;
}

std::string RelayProgramPortFile(const std::string& program_folder) {
  return (AppFoldersFrom(QString::fromStdString(program_folder)).data + "/config/larkspan-connect.port")
      .toStdString();
}

int ReadRelayProgramPort(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.exists()) {
    LK_LOG(Logger::L_ERR, kLog, "Punchd port file not found\n");
    return -1;
  }
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    LK_LOG(Logger::L_ERR, kLog, "Open port file failed\n");
    return -1;
  }
  // One short line is all the file holds; a longer one is no port.
  const QString line = QString::fromUtf8(file.readLine(64)).trimmed();
  bool ok = false;
  const int port = line.toInt(&ok, 10);
  if (!ok || port <= 0 || port > 0xFFFF) {
    LK_LOG(Logger::L_ERR, kLog, "Invalid port file content: '%s'\n", line.toUtf8().constData());
    return -1;
  }
  return port;
}

int ProCommonTestConnect(ConnectionInfo* info, ProxyInfo* proxy, TunnelInfo* tunnel, VersionInfo* /*version*/,
                         int32_t* abort_flag) {
  ConnectionFinder finder;
  AutoConnectResult result;
  FlagAborter aborter(abort_flag);
  if (proxy->use_proxy) finder.SetProxy(*proxy);
  const AppFolders folders = AppFoldersOfThisProgram();
  finder.SetPunchdPort(ReadRelayProgramPort((folders.data + "/config/larkspan-connect.port").toStdString()));
  finder.SetAborter(&aborter);
  if (finder.FindConnection(info->server_name.str(), result) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "ProCommonTestConnect: Fail to FindConnection '%s'\n",
           finder.GetLastErrorMessage().c_str());
    const int code = finder.GetLastError();
    return code == ConnectionFinder::ERROR_OK ? ConnectionFinder::ERROR_INT : code;
  }
  *tunnel = finder.GetTunnel();
  info->server_ip = ustring(result.ip);
  info->server_port = static_cast<int32_t>(result.port);
  info->c_mode = result.method;
  info->protocol_version = static_cast<int32_t>(result.proto_version);
  info->bh_id = ustring(result.database_id);
  LK_LOG(Logger::L_DEBUG, kLog, "ProCommonTestConnect: get BHID %s\n", info->bh_id.c_str_utf8());
  return 0;
}

int ProCommonTestConnectAndLog(ConnectionInfo* info, ProxyInfo* proxy, TunnelInfo* tunnel, VersionInfo* version,
                               int32_t* abort_flag) {
  const ProxyInfo used = *proxy;
  const int rc = ProCommonTestConnect(info, proxy, tunnel, version, abort_flag);
  LK_LOG(Logger::L_DEBUG, kLog, "%s (%d): proxy %s:%u user '%s' use_proxy %d use_sys_proxy %d\n",
         rc != 0 ? "Test connect failed" : "Test connect result", rc, used.proxy_ip.c_str(),
         static_cast<unsigned>(used.proxy_port), used.user_name.c_str(), used.use_proxy ? 1 : 0,
         used.use_sys_proxy ? 1 : 0);
  return rc;
}

// ---- Connection changes ----

int ProCommonUnlinkConnection(const ConnectionEntry& entry, bool use_ssl) {
  if (entry.conn_info.session.empty()) return ERR_AUTH;
  Larkspan client;
  ClientSteps steps;
  steps.use_ssl = use_ssl;
  steps.send_session = true;
  steps.timeout_seconds = kChangeTimeoutSeconds;
  BuildClient(&client, entry, steps);
  if (client.UnlinkConnection() != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Larkspan::UnlinkConnection Failed: %s (%d)\n", client.GetLastErrorMessage().c_str(),
           static_cast<int>(client.GetLastError()));
    return FailureCode(client);
  }
  return 0;
}

int ProCommonRegisterSession(const ConnectionEntry& entry, uint64_t view_id, bool mark_readonly,
                             const QStringList& relative_paths) {
  if (entry.conn_info.session.empty()) return ERR_AUTH;
  Larkspan client;
  ClientSteps steps;
  steps.use_ssl = entry.conn_info.use_ssl;
  steps.send_session = true;
  steps.timeout_seconds = kChangeTimeoutSeconds;
  BuildClient(&client, entry, steps);
  std::vector<Larkspan::RegisterSessionInfo> sessions;
  sessions.reserve(static_cast<size_t>(relative_paths.size()));
  for (const QString& path : relative_paths) {
    Larkspan::RegisterSessionInfo s;
    s.view_id = view_id;
    s.relative_path = path.toUtf8().toStdString();
    sessions.push_back(std::move(s));
  }
  if (client.RegisterSession(sessions, mark_readonly) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Larkspan::RegisterSession Failed: %s (%d)\n", client.GetLastErrorMessage().c_str(),
           static_cast<int>(client.GetLastError()));
    return FailureCode(client);
  }
  return 0;
}

int ProCommonQueryBackup(QStringList* paths, const ConnectionEntry& entry, bool use_ssl, uint64_t view_id) {
  Larkspan client;
  ClientSteps steps;
  steps.use_ssl = use_ssl;
  steps.send_session = true;
  BuildClient(&client, entry, steps);
  std::vector<std::string> reported;
  if (client.QueryBackup(view_id, reported) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Larkspan::QueryBackup Failed: %s (%d)\n", client.GetLastErrorMessage().c_str(),
           static_cast<int>(client.GetLastError()));
    return FailureCode(client);
  }
  for (const std::string& p : reported) paths->append(QString::fromUtf8(p.data(), static_cast<int>(p.size())));
  return 0;
}

// ---- Browsing ----

int ProBHGetSubFolderListBySession(std::list<ustring>* names, const ConnectionEntry& entry, uint64_t view_id,
                                   const ustring& path) {
  names->clear();
  Larkspan client;
  BuildClient(&client, entry, BrowseSteps(entry));
  std::vector<Larkspan::Node> nodes;
  if (client.ListNode(view_id, path.str(), /*dir_only=*/true, nodes) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "ProBHGetSubFolderListBySession: %s.\n", client.GetLastErrorMessage().c_str());
    return FailureCode(client);
  }
  for (const Larkspan::Node& n : nodes) names->push_back(ustring(n.name));
  return 0;
}

int ProBHGetNodeListBySession(std::vector<Larkspan::Node>* nodes, const ConnectionEntry& entry, uint64_t view_id,
                              const ustring& path, bool dir_only) {
  nodes->clear();
  Larkspan client;
  BuildClient(&client, entry, BrowseSteps(entry));
  if (client.ListNode(view_id, path.str(), dir_only, *nodes) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "ProBHGetNodeListBySession: (%llu) %s.\n", static_cast<unsigned long long>(view_id),
           client.GetLastErrorMessage().c_str());
    nodes->clear();
    return FailureCode(client);
  }
  return 0;
}

namespace {

template <typename Where>
int FilteredNodes(std::vector<Larkspan::Node>* nodes, int32_t* total, const ConnectionEntry& entry, uint64_t view_id,
                  const Where& where, const Larkspan::SearchNodeFilter& filter) {
  nodes->clear();
  Larkspan client;
  BuildClient(&client, entry, BrowseSteps(entry));
  int count = 0;
  if (client.ListNode(view_id, where, filter, *nodes, count) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "ProBHGetNodeListBySessionWithFilter: (%llu) %s.\n",
           static_cast<unsigned long long>(view_id), client.GetLastErrorMessage().c_str());
    nodes->clear();
    return FailureCode(client);
  }
  *total = count;
  return 0;
}

template <typename Where>
int Activities(std::vector<Larkspan::NodeActivity>* activities, const ConnectionEntry& entry, uint64_t view_id,
               const Where& where, uint64_t start_date, uint64_t end_date, uint32_t interval, int32_t tz_offset) {
  activities->clear();
  Larkspan client;
  BuildClient(&client, entry, BrowseSteps(entry));
  if (client.ListActivity(view_id, where, start_date, end_date, interval, tz_offset, *activities) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "ProBHGetActivityListBySession: (%llu) %s.\n",
           static_cast<unsigned long long>(view_id), client.GetLastErrorMessage().c_str());
    activities->clear();
    return FailureCode(client);
  }
  return 0;
}

}  // namespace

int ProBHGetNodeListBySessionWithFilter(std::vector<Larkspan::Node>* nodes, int32_t* total,
                                        const ConnectionEntry& entry, uint64_t view_id, const ustring& path,
                                        Larkspan::SearchNodeFilter filter) {
  return FilteredNodes(nodes, total, entry, view_id, path.str(), filter);
}

int ProBHGetNodeListBySessionWithFilter(std::vector<Larkspan::Node>* nodes, int32_t* total,
                                        const ConnectionEntry& entry, uint64_t view_id, uint64_t node_id,
                                        Larkspan::SearchNodeFilter filter) {
  return FilteredNodes(nodes, total, entry, view_id, node_id, filter);
}

int ProBHGetActivityListBySession(std::vector<Larkspan::NodeActivity>* activities, const ConnectionEntry& entry,
                                  uint64_t view_id, uint64_t node_id, uint64_t start_date, uint64_t end_date,
                                  uint32_t interval, int32_t tz_offset) {
  return Activities(activities, entry, view_id, node_id, start_date, end_date, interval, tz_offset);
}

int ProBHGetActivityListBySession(std::vector<Larkspan::NodeActivity>* activities, const ConnectionEntry& entry,
                                  uint64_t view_id, const ustring& path, uint64_t start_date, uint64_t end_date,
                                  uint32_t interval, int32_t tz_offset) {
  return Activities(activities, entry, view_id, path.str(), start_date, end_date, interval, tz_offset);
}

int ProBHUploadEmptyFolder(uint64_t* node_id, const ConnectionEntry& entry, uint64_t view_id, const ustring& path) {
  Larkspan client;
  BuildClient(&client, entry, BrowseSteps(entry));
  uint64_t made = *node_id;
  if (client.UploadEmptyFolder(view_id, path.str(), made) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "ProBHUploadEmptyFolder: %s.\n", client.GetLastErrorMessage().c_str());
    return FailureCode(client);
  }
  *node_id = made;
  return 0;
}

int ProBHGetListView(std::list<View>* views, const ConnectionInfo& info, const ProxyInfo& proxy,
                     const TunnelInfo& tunnel, bool use_ssl) {
  ClientSteps steps;
  steps.use_ssl = use_ssl;
  steps.send_user = true;
  return ListViews(views, info, proxy, tunnel, steps, "ProBHGetListView");
}

int ProBHGetListViewBySession(std::list<View>* views, const ConnectionInfo& info, const ProxyInfo& proxy,
                              const TunnelInfo& tunnel, int32_t* abort_flag) {
  ClientSteps steps;
  steps.use_ssl = info.use_ssl;
  steps.send_user = true;
  steps.send_session = true;
  steps.abort_flag = abort_flag;
  return ListViews(views, info, proxy, tunnel, steps, "ProBHGetListViewBySession");
}

int ProBHGetListVersionBySession(std::list<VersionData>* versions, const ConnectionEntry& entry, const ustring& path,
                                 uint64_t view_id) {
  Larkspan client;
  BuildClient(&client, entry, BrowseSteps(entry));
  std::vector<Larkspan::VersionData> listed;
  if (client.ListVersion(view_id, path.str(), listed) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "ProBHGetListVersionBySession: '%s' %s.\n", path.c_str_utf8(),
           client.GetLastErrorMessage().c_str());
    return FailureCode(client);
  }
  AppendVersions(listed, versions);
  return 0;
}

int ProBHGetListVersionBySessionAndNodeId(std::list<VersionData>* versions, const ConnectionEntry& entry,
                                          uint64_t node_id, uint64_t view_id) {
  Larkspan client;
  BuildClient(&client, entry, BrowseSteps(entry));
  std::vector<Larkspan::VersionData> listed;
  if (client.ListVersion(view_id, node_id, listed) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "ProBHGetListVersionBySessionAndNodeId: (%llu) %s.\n",
           static_cast<unsigned long long>(node_id), client.GetLastErrorMessage().c_str());
    return FailureCode(client);
  }
  AppendVersions(listed, versions);
  return 0;
}
