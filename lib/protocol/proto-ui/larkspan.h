// Larkspan: the request/response client of the NAS server. One object
// holds the server's address and port, the credentials (a session id, or
// user name, password and one-time code), the TLS settings and optional
// proxy and relay-tunnel settings. Every request opens a fresh connection
// (CreateChannel), upgrades it to TLS when configured (RunEncryptProtocol:
// certificate verification, or the stored pin, which is always checked when
// set), writes the legacy header and one request message, reads the reply
// past the server's keep-alive messages and closes the connection again
// (RunProtocol). TestConnection is the older header-and-sections exchange
// on a plain connection.
//
// Every operation returns 0 or -1 and leaves the reason in the object:
// GetLastError (a Larkspan::Error) and GetLastErrorMessage. A reply that
// carries an "error" map is a failure, whatever its code (a code of 0 reads
// as ERROR_SERVER with the server's reason).
//
// Threading: no locks; one object serves one request at a time (callers in
// parallel use one object each). The abort word may be set by any thread;
// the channels poll it. Log lines go to the component "proto_ui_debug".
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/channel/channel.h"
#include "lib/connection-info.h"
#include "lib/file/supported-file-type.h"
#include "lib/protocol/object.h"

class Larkspan {
 public:
  enum Error {
    ERROR_OK = 0,
    ERROR_INVALID_ARGUMENT = -100,       // a precondition failed; stream input error
    ERROR_CHANNEL_IO = -200,             // any other channel or stream failure
    ERROR_CHANNEL_SSL_VERIFY = -201,     // the certificate failed verification
    ERROR_CHANNEL_SSL_CHANGE = -202,     // the certificate differs from the pin
    ERROR_CHANNEL_IP_NOT_ALLOWED = -203, // server 0xD001
    ERROR_PROTOCOL = -300,               // server class 0x5000
    ERROR_PROTOCOL_MISMATCH = -301,      // malformed data; wrong test reply
    ERROR_PROTOCOL_VERSION_TOO_LOW = -302,   // server 0x5001
    ERROR_PROTOCOL_VERSION_TOO_HIGH = -303,  // server 0x5002
    ERROR_PROTOCOL_FOREIGN_PEER = -304,  // the connection test's answer does not begin with the magic
    ERROR_SERVER = -400,                 // any server class not listed
    ERROR_SERVER_INTERNAL = -401,        // server 0x7000; test result not 1
    ERROR_VIEW = -500,                   // server class 0x3000
    ERROR_VIEW_INVALID = -501,           // server 0x3001, 0x3006, 0x3007
    ERROR_VIEW_ACCESS_DENIED = -502,     // server 0x3002
    ERROR_VIEW_READ_ONLY = -503,         // server 0x3004
    ERROR_VIEW_INVALID_PATH = -504,      // server 0x3003
    ERROR_NO_UPLOAD_PERM = -505,         // server 0x9004
    ERROR_NO_UPLOAD_ACCESS = -506,       // server 0x9003
    ERROR_SESSION = -600,                // server class 0x2000
    ERROR_SESSION_INVALID = -601,        // server 0x2001
    ERROR_SESSION_WIPE = -602,           // for callers; never set here
    ERROR_USER = -700,                   // server class 0x1000
    ERROR_USER_DISABLED = -701,          // 0x1001
    ERROR_USER_BHM_DISABLED = -702,      // 0x1002
    ERROR_USER_HOME_DISABLED = -703,     // 0x1003
    ERROR_USER_PASSWORD = -704,          // 0x1004
    ERROR_USER_ADMIN_REQUIRED = -705,    // 0x1005
    ERROR_USER_MAX_TRIES = -706,         // 0x1006
    ERROR_USER_EXPIRED = -707,           // 0x1007
    ERROR_USER_OTP_REQUIRED = -708,      // 0x1008
    ERROR_USER_OTP_INVALID = -709,       // 0x1009
    ERROR_USER_OTP_ENFORCED = -710,      // 0x100A
    ERROR_USER_PASSWORD_EXPIRED = -711,  // 0x100B
    ERROR_USER_NO_PRIVILEGE = -712,      // 0x100D
    ERROR_USER_INFO_UNAVAIL = -713,      // 0x100E
    ERROR_QUOTA = -800,                  // 0x4001
    ERROR_DISKFULL = -801,               // 0x4002
    ERROR_CONFLICT = -802,               // 0x6000
    ERROR_SHARE_QUOTA = -803,            // 0x4003
  };

  // --- Records of the request operations (plain values). ---

  enum SharePrivilege { PRIV_NA = 0, PRIV_RO = 1, PRIV_RW = 2 };

  struct ServerInfo {
    uint32_t package[3] = {0, 0, 0};  // major, minor, build of the server package
    uint32_t bhm[4] = {0, 0, 0, 0};   // major, minor, build, fix of the NAS system
    std::string unique;
    std::string server_id;
    std::string server_alias;
    std::string database_id;          // identity of the server's database
  };

  struct View {
    uint64_t view_id = 0;
    uint64_t node_id = 0;             // falls back to view_id
    std::string name;
    SharePrivilege privilege = PRIV_NA;
    int32_t version = -1;
    bool share_priv_disabled = false;
    bool is_encryption = false;
    bool is_mounted = false;
  };

  struct UserInfo {
    uint32_t uid = 0;
    uint32_t gid = 0;
    bool is_admin_group = false;
    std::vector<View> view_list;
  };

  struct Node {
    uint64_t node_id = 0;
    uint64_t sync_id = 0;
    uint64_t file_size = 0;
    uint32_t mtime = 0;
    std::string name;
    std::string hash;
    bool is_removed = false;
    bool is_dir = false;
    SupportedFileType file_type = SFT_UNKNOWN;
  };

  struct NodeActivity {
    int32_t timestamp = 0;
    int32_t activity_count = 0;
  };

  struct VersionData {
    int32_t version_idx = 0;          // position in "items", from 1
    std::string hash;
    uint64_t size = 0;
    std::string mac_hash;
    uint64_t mac_size = 0;
    uint32_t mtime = 0;
    uint32_t ctime = 0;
    uint64_t sync_id = 0;
    uint64_t view_id = 0;             // of the request
    uint64_t unix_uid = 0;
    uint64_t unix_gid = 0;
    uint64_t unix_mode = 0;           // not filled by the listing
    bool is_executable = false;
    bool is_dir = false;
    SupportedFileType file_type = SFT_UNKNOWN;
    bool is_remove = false;
    std::string path;
    std::string action;               // not filled by the listing
    std::string computer_name;
  };

  struct DownloadLinkInfo {
    std::string fern_link_redirect_server;
    std::string fern_link_host_id;
    std::string host_external_ip;
    uint32_t host_external_port = 0;
    bool host_use_https = false;
    std::string link_id;
    std::string download_link;
  };

  struct SearchNodeFilter {
    std::string sort_direction;
    std::string file_type;            // "folder" also sends "list_dir_only"
    std::string keyword;
    std::string sort_by;
    bool list_removed = false;
    uint64_t limit = 50;
    uint64_t offset = 0;
    uint64_t version_ctime_upper_bound = 0;
    uint64_t version_ctime_lower_bound = 0;
    uint64_t version_mtime_upper_bound = 0;
    uint64_t version_mtime_lower_bound = 0;
    uint64_t version_file_size_upper_bound = 0;
    uint64_t version_file_size_lower_bound = 0;
    uint64_t node_id = 0;             // not sent
  };

  struct AuthInfo {
    std::string client_name;
    std::string renew_session;
    bool dry_run = false;
  };

  struct RegisterSessionInfo {
    uint64_t view_id = 0;
    std::string relative_path;
  };

  // Record readers: fill from one reply element (or the whole reply for
  // the server and user records); fields whose keys are absent take the
  // conversions' zero values, except where a record says otherwise.
  static SupportedFileType ConvertFileType(const PObject& element);
  static void ReadServerInfo(const PObject& reply, ServerInfo* info);
  static void ReadUserInfo(const PObject& reply, UserInfo* info);  // appends views
  static View ReadView(const PObject& element);
  static Node ReadNode(const PObject& element, bool read_removed);
  static NodeActivity ReadNodeActivity(const PObject& element);
  static VersionData ReadVersionData(const PObject& element, int32_t index, uint64_t view_id);
  static void ReadDownloadLinkInfo(const PObject& reply, DownloadLinkInfo* info);
  // Adds the filter's keys ("search_criteria", "list_removed",
  // "list_dir_only") to `request`.
  static void AppendSearchFilter(const SearchNodeFilter& filter, PObject* request);

  // --- Life cycle and settings. ---

  Larkspan();
  // Nothing is copied: a copy is a new, cleared client.
  Larkspan(const Larkspan&);
  // Changes nothing.
  Larkspan& operator=(const Larkspan&) { return *this; }
  ~Larkspan();

  void SetSession(const std::string& session) { m_session = session; }
  void SetUser(const std::string& user, const std::string& password, const std::string& otp);
  void SetProxy(const ProxyInfo& proxy);
  void SetTunnel(const TunnelInfo& tunnel);
  // The pin is the pair `signature` and `certificate_hash` (SHA-256 of
  // the certificate's DER, lower-case hex), as GetCurrentSSLSignature and
  // GetCurrentSSLCertificateHash gave them; a signature without the hash
  // pins nothing (without verification the server is then refused as
  // unknown, ERROR_CHANNEL_SSL_VERIFY, so the user is asked again).
  void SetSSL(bool encrypt_channel, bool verify_server, const std::string& server_hostname,
              const std::string& signature, const std::string& certificate_hash = std::string());
  void SetTimeout(uint32_t seconds) { m_timeout = seconds; }
  // Keep-alives a reply may be preceded by, and the longest wait for one
  // reply however many come (six times the time-out, at least a minute):
  // past either the request fails with the channel error ERR_TIMEOUT.
  static constexpr int kMaxKeepAlives = 1000;
  uint32_t MaxReplyWaitSeconds() const { return std::max<uint32_t>(60, 6 * m_timeout); }
  // Folder where file contents of a reply are received (RunProtocol); an
  // empty folder (the default) refuses them.
  void SetReceiveLocation(const std::string& folder) { m_receive_location = folder; }
  void SetServer(const std::string& address, uint32_t port);
  void SetServerVersion(int32_t build) { server_version = build; }
  void SetAbortFlag(int* flag) { m_abort_flag = flag; }
  Error GetLastError() const { return m_error; }
  std::string GetLastErrorMessage() const { return m_error_message; }
  // The certificate signature seen at the last TLS upgrade (empty before).
  const std::string& GetCurrentSSLSignature() const { return m_ssl_current_signature; }
  // The same certificate's SHA-256 (empty before).
  const std::string& GetCurrentSSLCertificateHash() const { return m_ssl_current_certificate_hash; }
  // The same certificate's subject (empty before), also of one refused.
  const std::string& GetCurrentSSLCertificateSubject() const { return m_ssl_current_certificate_subject; }
  // Back to the values after construction; closes an open channel.
  void Clear();
  static bool IsServerVersionTooOld(int build);

  // --- Connection test (legacy header and sections, plain connection). ---

  // 0 and the three outputs, or -1 with the error set (outputs untouched).
  // A peer whose answer does not begin with this protocol's magic speaks
  // another protocol: ERROR_PROTOCOL_FOREIGN_PEER.
  [[nodiscard]] int TestConnection(unsigned& proto_version, std::string& database_id, std::string& server_id);
  // ERR_PROTO for a header whose magic is not this protocol's, and then
  // `*foreign` (when given) is true.
  [[nodiscard]] static int RecvHeader(Channel& channel, uint8_t& version, uint8_t& command, bool* foreign = nullptr);
  [[nodiscard]] static int RecvSection(Channel& channel, uint8_t id, uint8_t& value);
  [[nodiscard]] static int RecvSection(Channel& channel, uint8_t id, uint32_t& value);
  [[nodiscard]] static int RecvSection(Channel& channel, uint8_t id, std::string& value);

  // --- Request operations. Each checks its preconditions (address,
  // credentials or session, then its arguments) before connecting,
  // returns 0 or -1 with the error set, and appends to output lists. ---

  [[nodiscard]] int QueryServer(ServerInfo& server_info);
  // The new session goes to `session` (the client's own is unchanged);
  // with TLS on, `ssl_signature` gets the server's certificate signature
  // whatever the outcome.
  [[nodiscard]] int AuthSession(const AuthInfo& info, std::string& session, std::string& ssl_signature);
  [[nodiscard]] int QueryUser(UserInfo& user_info);
  [[nodiscard]] int RegisterSession(const std::vector<RegisterSessionInfo>& session_list, bool mark_readonly);
  [[nodiscard]] int UnlinkConnection();
  [[nodiscard]] int QueryBackup(uint64_t view_id, std::vector<std::string>& path_list);
  // One page ("limit" entries from "offset") per call; `file_count` is
  // the server's total for the filter.
  [[nodiscard]] int ListNode(uint64_t view_id, const std::string& path, SearchNodeFilter filter,
                             std::vector<Node>& node_list, int& file_count);
  [[nodiscard]] int ListNode(uint64_t view_id, uint64_t node_id, SearchNodeFilter filter,
                             std::vector<Node>& node_list, int& file_count);
  [[nodiscard]] int ListNode(uint64_t view_id, const std::string& path, bool dir_only, std::vector<Node>& node_list);
  [[nodiscard]] int ListActivity(uint64_t view_id, const std::string& path, uint64_t activity_start_date,
                                 uint64_t activity_end_date, uint32_t activity_interval, int32_t activity_tz_offset,
                                 std::vector<NodeActivity>& activity_list);
  [[nodiscard]] int ListActivity(uint64_t view_id, uint64_t node_id, uint64_t activity_start_date,
                                 uint64_t activity_end_date, uint32_t activity_interval, int32_t activity_tz_offset,
                                 std::vector<NodeActivity>& activity_list);
  [[nodiscard]] int ListVersion(uint64_t view_id, const std::string& path, std::vector<VersionData>& version_list);
  [[nodiscard]] int ListVersion(uint64_t view_id, uint64_t node_id, std::vector<VersionData>& version_list);
  [[nodiscard]] int GetDownloadLink(uint64_t view_id, const std::string& path, DownloadLinkInfo& link_info);
  // Sent as command 32; a reply without "node_id" leaves `node_id` as it was.
  [[nodiscard]] int UploadEmptyFolder(uint64_t view_id, const std::string& path, uint64_t& node_id);

  // --- The parts every request operation is made of. ---

  // A new channel for the settings (proxy, tunnel, both or plain), owned
  // by the caller, with the time-out and abort word applied.
  std::unique_ptr<Channel> CreateChannel() const;
  // "session" alone when one is set; else "username", "password" and, when
  // set, "otp".
  void AppendAuthInfo(PObject& request) const;
  // One legacy header with payload length 0: 0 or the channel's code.
  [[nodiscard]] static int SendHeader(Channel& channel, uint8_t version, uint8_t command);
  // The TLS upgrade of an open channel: 0 or -1 (error set). Stores the
  // server's certificate signature whatever the outcome.
  [[nodiscard]] int RunEncryptProtocol(Channel& channel);
  // One exchange on a fresh connection: 0 with `reply` (the first message
  // that is not a keep-alive), or -1 (error set). Neither clears the error
  // nor looks into the reply beyond "type".
  [[nodiscard]] int RunProtocol(uint8_t command, const PObject& request, PObject& reply);
  // When `reply` has an "error" map: sets the protocol error from it and
  // returns -1; otherwise 0.
  [[nodiscard]] int CheckReplyError(const PObject& reply);

  void ClearError();
  void SetError(Error error, const std::string& message);
  void SetChannelError(int code, const std::string& message);
  void SetStreamError(int code, const std::string& message);
  void SetProtocolError(unsigned code, const std::string& reason);

 private:
  // The address to open: host names are resolved here for direct and
  // tunnel channels (a proxy resolves its target itself).
  std::string ConnectAddress() const;
  // Precondition checks: false with ERROR_INVALID_ARGUMENT and the text.
  bool CheckAddress();
  bool CheckCredentials();   // session, user name and password all empty fails
  bool CheckSession();       // an empty session fails
  bool CheckArgument(bool ok);
  // Exchange plus the "error" check: 0 or -1.
  int Exchange(uint8_t command, const PObject& request, PObject& reply);
  int ListNodeRequest(PObject& request, uint64_t view_id, bool read_removed, std::vector<Node>& node_list,
                      int* file_count);
  int ListActivityRequest(PObject& request, uint64_t view_id, uint64_t start, uint64_t end, uint32_t interval,
                          int32_t tz_offset, std::vector<NodeActivity>& activity_list);
  int ListVersionRequest(PObject& request, uint64_t view_id, std::vector<VersionData>& version_list);

  std::string m_session;
  std::string m_receive_location;       // empty: file contents refused
  std::string m_user;
  std::string m_password;
  std::string m_otp;
  std::unique_ptr<Channel> m_channel;   // non-null only during a request
  bool m_ssl_encrypt_channel = true;
  bool m_ssl_verify_server = false;
  std::string m_ssl_server_hostname;
  std::string m_ssl_orig_signature;     // empty: no pin
  std::string m_ssl_current_signature;
  std::string m_ssl_orig_certificate_hash;     // empty: no pin
  std::string m_ssl_current_certificate_hash;
  std::string m_ssl_current_certificate_subject;
  uint32_t m_timeout = 10;              // 0: the channel's own default
  std::string m_ip;
  uint32_t m_port = 6690;
  int32_t server_version = 0;
  std::unique_ptr<ProxyInfo> m_proxy;   // null: none
  std::unique_ptr<TunnelInfo> m_tunnel; // null: none
  int* m_abort_flag = nullptr;          // the caller's; may be null
  Error m_error = ERROR_OK;
  std::string m_error_message;
};
