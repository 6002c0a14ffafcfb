#include "client/core/daemon-error-handler.h"

#include "client/core/connection-manager.h"
#include "lib/log.h"
#include "lib/protocol/proto-common.h"

namespace {

constexpr const char* kLog = "worker_debug";

// A positive code reads as its negative; the shared table gives "Unknown
// error" past ERR_QUERY_PATH_NOT_FOUND.
int TableCode(int code) { return code > 0 ? -code : code; }

struct Row {
  int code;
  ErrorType type;
  ErrorAction action;
};

// One row per code, 0 to -46, in the order they are entered (-41, -43 and
// -42 as the table has always listed them). -47 has no row: it is handled
// like any unrecognised code.
constexpr Row kRows[] = {
    {ERR_OK, ERR_TYPE_NONE, ACTION_DONE},
    {ERR_INT, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_IO, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_SYS, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_INVAL, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_PROTO, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_AUTH, ERR_TYPE_CONNECTION, ACTION_REDO},
    {ERR_SERVER, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_CONFLICT, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_TIMEOUT, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_VERSION, ERR_TYPE_CONNECTION, ACTION_REDO},
    {ERR_NOENT, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_USER, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_PASSWORD, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_BHMDISABLE, ERR_TYPE_CONNECTION, ACTION_REDO},
    {ERR_QUOTA, ERR_TYPE_SESSION, ACTION_REDO},
    {ERR_DISKFULL, ERR_TYPE_SESSION, ACTION_REDO},
    {ERR_SYNCFOLDER_MISS, ERR_TYPE_SESSION, ACTION_REDO},
    {ERR_VIEW, ERR_TYPE_SESSION, ACTION_REDO},
    {ERR_PERMISS, ERR_TYPE_SESSION, ACTION_REDO},
    {ERR_VIEW_PATH, ERR_TYPE_SESSION, ACTION_REDO},
    {ERR_CH_CONNECTION_ABORT, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_LOCAL_DISKFULL, ERR_TYPE_SESSION, ACTION_REDO},
    {ERR_LOCKED_FILE, ERR_TYPE_FILE, ACTION_REDO},
    {ERR_SSL_VERIFY_FAIL, ERR_TYPE_CONNECTION, ACTION_REDO},
    {ERR_SSL_CHANGE, ERR_TYPE_CONNECTION, ACTION_REDO},
    {ERR_PERMISS_READ_ONLY, ERR_TYPE_SESSION, ACTION_REDO},
    {ERR_NO_UPLOAD_PERM, ERR_TYPE_NONE, ACTION_DONE},
    {ERR_CONFLICT_DOWNLOAD, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_NOT_MOUNTED, ERR_TYPE_SESSION, ACTION_REDO},
    {ERR_WATCH_VOL_UMOUNT, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_SESSION_INITIAL, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_NO_ACCESS_PERM, ERR_TYPE_NONE, ACTION_DONE},
    {ERR_BUILD_NUM_CHANGED, ERR_TYPE_CONNECTION, ACTION_REDO},
    {ERR_FILE_TOO_BIG, ERR_TYPE_NONE, ACTION_DONE},
    {ERR_IP_NOT_ALLOW, ERR_TYPE_CONNECTION, ACTION_REDO},
    {ERR_BH_ID_CHANGE, ERR_TYPE_CONNECTION, ACTION_REDO},
    {ERR_OTP_REQUIRED, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_USER_MAX_TRIES, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_INVALID_OTP, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_OTP_ENFORCED, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_SHARE_QUOTA_FULL, ERR_TYPE_SESSION, ACTION_REDO},
    {ERR_USER_HOME_DISABLED, ERR_TYPE_SESSION, ACTION_REDO},
    {ERR_AUTH_WIPE, ERR_TYPE_CONNECTION, ACTION_REDO},
    {ERR_PASSWORD_EXPIRED, ERR_TYPE_NONE, ACTION_REDO},
    {ERR_USER_NO_PRIVILEGE, ERR_TYPE_CONNECTION, ACTION_REDO},
    {ERR_USER_INFO_UNAVAILABLE, ERR_TYPE_CONNECTION, ACTION_REDO},
};

}  // namespace

const char16_t* GetErrorString(int code) { return ErrorCodeTextW(TableCode(code)); }
const char* GetErrorStringUtf8(int code) { return ErrorCodeText(TableCode(code)); }

DaemonErrorHandler::DaemonErrorHandler() {
  for (const Row& row : kRows) AddErrorDetail(row.code, row.action, row.type);
}

DaemonErrorHandler::~DaemonErrorHandler() = default;

void DaemonErrorHandler::AddErrorDetail(int err, ErrorAction action, ErrorType type) {
  if (err > 0) {
    Logger::LogMsg(Logger::L_CRIT, kLog, "[CRIT] daemon-error-handler(%d): AddErrorDetail: invalid parameter '%d'\n",
                   __LINE__, err);
    return;
  }
  const size_t index = static_cast<size_t>(-static_cast<int64_t>(err));
  if (error_details.size() < index + 1) error_details.resize(index + 1);
  error_details[index] = ErrorDetail{type, action};
}

bool DaemonErrorHandler::GetErrorDetail(int err, ErrorType& type, ErrorAction& action) const {
  // Negated and taken unsigned: positive codes fall outside the table too.
  const size_t index = static_cast<size_t>(static_cast<uint32_t>(-static_cast<int64_t>(err)));
  if (index >= error_details.size()) {
    Logger::LogMsg(Logger::L_CRIT, kLog, "[CRIT] daemon-error-handler(%d): Task (%d): Unknown error code (%d).\n",
                   __LINE__, task_id, err);
    return false;
  }
  type = error_details[index].type;
  action = error_details[index].action;
  return true;
}

void DaemonErrorHandler::HandleError(int err, Connection& connection, ErrorType& type, ErrorAction& action) const {
  if (type == ERR_TYPE_CONNECTION) err = VerifyConnectionError(err, connection);
  if (!GetErrorDetail(err, type, action)) {
    Logger::LogMsg(Logger::L_CRIT, kLog, "[CRIT] daemon-error-handler(%d): Task (%d): Recognized error! (%d)\n",
                   __LINE__, task_id, err);
    action = ACTION_REDO;
    type = ERR_TYPE_NONE;
  }
  Logger::LogMsg(Logger::L_DEBUG, kLog,
                 "[DEBUG] daemon-error-handler(%d): Task (%d): Handle error '%s' (%d) done with result type = %d and "
                 "action = %d.\n",
                 __LINE__, task_id, GetErrorStringUtf8(err), err, static_cast<int>(type), static_cast<int>(action));
}

int DaemonErrorHandler::VerifyConnectionError(int err_origin, Connection& connection) const {
  const ConnectionInfo configured = connection.getConnectionInfo();
  const ConnectionInfo current = connection.getCurrentConnectionInfo();
  const ProxyInfo current_proxy = connection.getCurrentProxyInfo();
  const TunnelInfo current_tunnel = connection.getCurrentTunnelInfo();

  ConnectionInfo found;
  ProxyInfo found_proxy;
  TunnelInfo found_tunnel;
  const int found_rc =
      ConnectionManager::getInstance().findConnection(connection, found, found_proxy, found_tunnel, abort_flag, true);
  // A refused certificate is a confirmed connection failure of its own.
  if (found_rc == ERR_SSL_VERIFY_FAIL || found_rc == ERR_SSL_CHANGE) return found_rc;
  if (found_rc < 0) {
    Logger::LogMsg(Logger::L_INFO, kLog,
                   "[INFO] daemon-error-handler(%d): Task (%d) DaemonErrorHandler::VerifyConnectionError: cannot "
                   "connect to server to verify error '%d'.\n",
                   __LINE__, task_id, err_origin);
    return ERR_IO;
  }
  const uint32_t was = current.c_mode;
  const uint32_t now = found.c_mode;
  bool same = AutoConnectResult::IsProxyConnect(was) == AutoConnectResult::IsProxyConnect(now) &&
              AutoConnectResult::IsTunnelConnect(was) == AutoConnectResult::IsTunnelConnect(now) &&
              current.server_ip == found.server_ip && current.server_port == found.server_port;
  if (same && AutoConnectResult::IsProxyConnect(was)) {
    same = current_proxy.proxy_ip == found_proxy.proxy_ip && current_proxy.proxy_port == found_proxy.proxy_port;
  }
  if (same && AutoConnectResult::IsTunnelConnect(was)) {
    same = current_tunnel.tunnel_ip == found_tunnel.tunnel_ip && current_tunnel.tunnel_port == found_tunnel.tunnel_port;
  }
  if (!same) {
    Logger::LogMsg(Logger::L_INFO, kLog,
                   "[INFO] daemon-error-handler(%d): Task (%d) DaemonErrorHandler::VerifyConnectionError: connected "
                   "to a wrong BH this run for error '%d'.\n",
                   __LINE__, task_id, err_origin);
    return ERR_IO;
  }
  if (found.bh_id != configured.bh_id) return ERR_BH_ID_CHANGE;
  const PV_TEST_CODE check = ProtoCheck(found.protocol_version);
  if (check == PV_UNSUPPORT_OLD_SERVER) {
    Logger::LogMsg(Logger::L_ERR, kLog,
                   "[ERROR] daemon-error-handler(%d): Server protocol version is not supported (too low)\n", __LINE__);
    return ERR_VERSION;
  }
  if (check == PV_UNSUPPORT_OLD_CLIENT) {
    Logger::LogMsg(Logger::L_ERR, kLog,
                   "[ERROR] daemon-error-handler(%d): Server protocol version is not supported (too high)\n",
                   __LINE__);
    return ERR_VERSION;
  }
  if (IsServerVersionTooOld(found.version_info.build_number)) {
    Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] daemon-error-handler(%d): Server build number %d is too old\n",
                   __LINE__, found.version_info.build_number);
    return ERR_VERSION;
  }
  if (found.version_info != configured.version_info) return ERR_BUILD_NUM_CHANGED;
  return err_origin;
}
