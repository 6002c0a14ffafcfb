// The windows' direct calls to a server, without the engine: sign-in and
// session renewal, the identity and route tests, unlink, backup queries and
// registrations, the TLS upgrade of a channel the restore explorer opened,
// and the browsing calls (views, sub-folders, nodes, activity, versions).
// Beside them two helpers that need no server: the system proxy reader and
// a name resolver, and the conversion of the protocol client's codes.
//
// Every server call builds a fresh protocol client (Larkspan) from the
// stored connection and destroys it before it returns:
//   1. proxy and relay tunnel only when the connection's c_mode has the
//      via-proxy (0x10) or via-tunnel (0x20) flag, whatever use_proxy says;
//   2. TLS by the call's use_ssl argument where it takes one, else by the
//      connection's; verification and host by
//      ConnectionInfo::GetSSLVerifyInfo; the stored pin (ssl_signature with
//      ssl_certificate_sha256) is always checked when set, and a
//      certificate is taken on first use only when neither verification
//      nor a pin applies;
//   3. address and port; 4. user name, password and one-time code where
//      the call signs in or browses; 5. the session where the call sends
//      one; 6. the server's build number; 7. the time-out (60 s, 15 s for
//      the unlink and the registration); 8. the caller's abort flag where
//      the call takes one.
//
// Results: 0, or a negative system code (lib/protocol/error-codes) made by
// ProCommonConvertError from the client's error; a request the client
// fails is never success. The route test returns the finder's own code.
// Outputs are left as they were on failure unless a call says otherwise.
// Failures are logged once, at ERROR under "proto_ui_debug", with the
// client's message; no line carries a password, a one-time code or a
// session.
//
// Threading: no shared state but the protocol version byte, which the
// shell sets once at start (ProCommonSetProtocolVersion) before any call.
// Every call blocks; callers run them off the Qt main thread, any number
// at once. Output containers belong to the caller and must not be touched
// by another thread during the call. An abort flag is read atomically by
// the channel or the finder while the caller's thread writes it.
#pragma once

#include <QStringList>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "gui-data/connection-entry.h"
#include "lib/connection-info.h"
#include "lib/protocol/proto-ui/larkspan.h"
#include "lib/ustring/ustring.h"

class Channel;

// One shared folder as a server listing returns it for the account (the
// stored form is ServerView of the system database).
struct View {
  uint64_t view_id = 0;
  uint64_t node_id = 0;        // the root's node id; the view id when the server gave 0
  bool no_access = false;      // the account's privilege is none
  bool read_only = false;      // the privilege is read-only; both false: read-write
  bool is_encryption = false;  // the shared folder is encrypted
  bool is_mounted = false;     // the encrypted shared folder is mounted
  ustring name;
};

// One stored version of a file, as the restore explorer shows it.
struct VersionData {
  int32_t version_idx = 0;     // position in the server's list, from 1
  std::string hash;
  uint64_t size = 0;
  std::string mac_hash;
  uint64_t mac_size = 0;
  uint32_t mtime = 0;
  uint32_t ctime = 0;
  uint64_t sync_id = 0;
  uint64_t view_id = 0;
  uint64_t unix_uid = 0;
  uint64_t unix_gid = 0;
  uint64_t unix_mode = 0;      // not filled by a listing: 0
  bool is_executable = false;
  bool is_dir = false;
  bool is_remove = false;
  ustring path;
  ustring action;              // not filled by a listing: empty
  ustring computer_name;
};

// --- Helpers without a server. ---

// The legacy header's protocol version byte: 3 stays 3, anything else is
// cut to its tens (75 gives 70, 9 gives 0).
void ProCommonSetProtocolVersion(int32_t version);

// The system code for a protocol client code (Larkspan::Error): the table
// first, then the server's grouping by bits 12-15 of the 32-bit pattern
// (0x1000 user, 0x2000 sign-in, 0x3000 view, 0x5000 version, else system).
[[nodiscard]] int ProCommonConvertError(int32_t code);

// The user's system proxy. Resets `proxy`'s address to empty and its port
// to 80, then reads "ProxyEnable" and "ProxyServer" from the INI file
// platform::ConfigDir() + "/LarkspanBackup/proxy.conf"; when that file has
// no ProxyEnable, both come from $http_proxy (enabled when it is set and
// not empty). 0 with proxy_ip and proxy_port set from the http entry (or
// the one entry for every protocol), else -1. Nothing else of `proxy`
// changes.
[[nodiscard]] int ProCommonGetSysProxy(ProxyInfo* proxy);

// Resolves `name` (blocking) and stores its first address that is not
// IPv6 as `info`'s server_ip. True when one was found; else `info` is
// unchanged.
[[nodiscard]] bool ProCommonFindAddrFromName(ConnectionInfo* info, const ustring& name);

// --- Sign-in and tests (60 s unless said). ---

// Upgrades `channel` (open, plain, to the server) to TLS: the TLS service
// request (the extended one from protocol_version 60), then the
// certificate rule and the stored pin as the protocol client applies them.
// 0 or the channel's code (ERR_SSL_VERIFY_FAIL, ERR_SSL_CHANGE, ...).
[[nodiscard]] int ProCommonSetupSSLChannel(Channel& channel, const ConnectionInfo& info);

// The certificate a server presented at the TLS upgrade: its pin's two
// halves and its subject. All empty when there was none (no TLS, or no
// connection).
struct PresentedCertificate {
  ustring signature;  // as ConnectionInfo::ssl_signature stores it
  ustring sha256;     // 64 lower-case hex digits, as ssl_certificate_sha256 stores it
  ustring subject;    // RFC 2253, UTF-8
};

// Signs in with `info`'s user name and password and `otp` (empty: none).
// On success `info`'s session becomes the new one and its pin
// (ssl_signature, ssl_certificate_sha256) the server's certificate (both
// empty without TLS); nothing else changes. On failure `info` is
// untouched. `presented` (may be null) gets the certificate the server
// presented, also when it was refused (ERR_SSL_VERIFY_FAIL,
// ERR_SSL_CHANGE), so that the user can be shown what to trust.
[[nodiscard]] int ProBHGetSvrAuth(ConnectionInfo* info, const ProxyInfo& proxy, const TunnelInfo& tunnel,
                                  const std::string& otp, PresentedCertificate* presented = nullptr);
// As ProBHGetSvrAuth, renewing `info`'s current session.
[[nodiscard]] int ProBHUpdateClientBySession(ConnectionInfo* info, const ProxyInfo& proxy, const TunnelInfo& tunnel,
                                             const std::string& otp, PresentedCertificate* presented = nullptr);

// Identity test: the server's package version and alias. Outputs set only
// on success; either may be null.
[[nodiscard]] int ProCommonTestConnect(const ConnectionEntry& entry, bool use_ssl, VersionInfo* version,
                                       ustring* alias);

// Route test: finds how to reach `info`'s server_name (ConnectionFinder),
// through `proxy` when its use_proxy is set, with the connection relay
// program's port from its port file (RelayProgramPortFile). 0 with
// server_ip, server_port, c_mode, protocol_version and bh_id of `info` and
// the whole `tunnel` set from the route; else the finder's own code
// (ConnectionFinder::Error), `info` and `tunnel` untouched. `proxy` and
// `version` are not changed. A non-zero `*abort_flag` (may be null) set by
// another thread ends the search.
[[nodiscard]] int ProCommonTestConnect(ConnectionInfo* info, ProxyInfo* proxy, TunnelInfo* tunnel,
                                       VersionInfo* version, int32_t* abort_flag);
// The route test, then one DEBUG line with the result and the proxy's
// address, port, user name and flags (never its password).
[[nodiscard]] int ProCommonTestConnectAndLog(ConnectionInfo* info, ProxyInfo* proxy, TunnelInfo* tunnel,
                                             VersionInfo* version, int32_t* abort_flag);

// The port file of the connection relay program for a program that runs
// in `program_folder`: program_folder + "/../../data/config/
// larkspan-connect.port", cleaned.
std::string RelayProgramPortFile(const std::string& program_folder);
// The port in `path`'s first line (white space around it ignored), or -1
// when the file is missing, unreadable or holds no port (logged).
[[nodiscard]] int ReadRelayProgramPort(const std::string& path);

// --- Connection changes (15 s). ---

// Ends `entry`'s session on the server. ERR_AUTH at once, without a
// connection, when the entry has no session.
[[nodiscard]] int ProCommonUnlinkConnection(const ConnectionEntry& entry, bool use_ssl);
// Registers the backup folders `relative_paths` of view `view_id`.
// ERR_AUTH at once, without a connection, when the entry has no session.
[[nodiscard]] int ProCommonRegisterSession(const ConnectionEntry& entry, uint64_t view_id, bool mark_readonly,
                                           const QStringList& relative_paths);
// The folders of view `view_id` that already have backup tasks, appended
// to `*paths` (not emptied first) in the server's order.
[[nodiscard]] int ProCommonQueryBackup(QStringList* paths, const ConnectionEntry& entry, bool use_ssl,
                                       uint64_t view_id);

// --- Browsing (60 s). Containers said to be emptied are emptied first,
// even when the request then fails. ---

// The names of the sub-folders of `path`, in the server's order (emptied).
[[nodiscard]] int ProBHGetSubFolderListBySession(std::list<ustring>* names, const ConnectionEntry& entry,
                                                 uint64_t view_id, const ustring& path);
// The nodes of `path`, folders only when `dir_only` (emptied).
[[nodiscard]] int ProBHGetNodeListBySession(std::vector<Larkspan::Node>* nodes, const ConnectionEntry& entry,
                                            uint64_t view_id, const ustring& path, bool dir_only);
// One page of the nodes of `path` (or of node `node_id`) that match
// `filter` (emptied), and the total number of matches.
[[nodiscard]] int ProBHGetNodeListBySessionWithFilter(std::vector<Larkspan::Node>* nodes, int32_t* total,
                                                      const ConnectionEntry& entry, uint64_t view_id,
                                                      const ustring& path, Larkspan::SearchNodeFilter filter);
[[nodiscard]] int ProBHGetNodeListBySessionWithFilter(std::vector<Larkspan::Node>* nodes, int32_t* total,
                                                      const ConnectionEntry& entry, uint64_t view_id,
                                                      uint64_t node_id, Larkspan::SearchNodeFilter filter);
// The activity counts of node `node_id` (or of `path`) between the dates
// (emptied).
[[nodiscard]] int ProBHGetActivityListBySession(std::vector<Larkspan::NodeActivity>* activities,
                                                const ConnectionEntry& entry, uint64_t view_id, uint64_t node_id,
                                                uint64_t start_date, uint64_t end_date, uint32_t interval,
                                                int32_t tz_offset);
[[nodiscard]] int ProBHGetActivityListBySession(std::vector<Larkspan::NodeActivity>* activities,
                                                const ConnectionEntry& entry, uint64_t view_id, const ustring& path,
                                                uint64_t start_date, uint64_t end_date, uint32_t interval,
                                                int32_t tz_offset);
// Makes the empty folder `path`; its node id into `*node_id` (kept when
// the reply names none).
[[nodiscard]] int ProBHUploadEmptyFolder(uint64_t* node_id, const ConnectionEntry& entry, uint64_t view_id,
                                         const ustring& path);
// The account's views (emptied), signed in by user name and password: no
// session is sent; TLS by `use_ssl`.
[[nodiscard]] int ProBHGetListView(std::list<View>* views, const ConnectionInfo& info, const ProxyInfo& proxy,
                                   const TunnelInfo& tunnel, bool use_ssl);
// The account's views (emptied) with the session; a non-zero
// `*abort_flag` (may be null) set by another thread ends the request.
[[nodiscard]] int ProBHGetListViewBySession(std::list<View>* views, const ConnectionInfo& info,
                                            const ProxyInfo& proxy, const TunnelInfo& tunnel, int32_t* abort_flag);
// The versions of `path` (or of node `node_id`), appended.
[[nodiscard]] int ProBHGetListVersionBySession(std::list<VersionData>* versions, const ConnectionEntry& entry,
                                               const ustring& path, uint64_t view_id);
[[nodiscard]] int ProBHGetListVersionBySessionAndNodeId(std::list<VersionData>* versions,
                                                        const ConnectionEntry& entry, uint64_t node_id,
                                                        uint64_t view_id);
