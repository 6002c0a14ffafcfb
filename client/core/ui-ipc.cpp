#include "client/core/ui-ipc.h"

#include <ctime>

#include "client/core/settings.h"
#include "lib/ipc.h"
#include "lib/log.h"
#include "lib/platform/shared-memory.h"

namespace {

constexpr const char* kLog = "channel_ui_debug";
// A notification is worth less than the work that reports it: a listener
// that does not take one within this long makes it dropped, not the task
// slower.
constexpr unsigned kNotifyTimeoutS = 1;

// Seconds since 1970 as the wire's unsigned 32-bit field holds them.
uint32_t ReportTimeNow() { return static_cast<uint32_t>(std::time(nullptr)); }

// A signed value as the 64-bit two's complement the GUI reads.
uint64_t TwosComplement(int64_t value) { return static_cast<uint64_t>(value); }

int SendFileRecord(const char* notify, const Event& event, const int* abort_flag) {
  return UI_IPC::SendMessageW(UI_IPC::BuildFileRecord(notify, event, ReportTimeNow()), abort_flag);
}

PObject BuildErrorRecord(const char* first_key, uint64_t first_id, uint64_t conn_id, uint64_t sess_id,
                         int error_code) {
  PObject record;
  record["notify"] = "error";
  record[first_key] = first_id;
  record["error_type"] = TwosComplement(error_code);
  record["sess_id"] = sess_id;
  record["conn_id"] = conn_id;
  return record;
}

}  // namespace

PObject UI_IPC::BuildFileRecord(const char* notify, const Event& event, uint32_t report_time) {
  PObject record;
  record["notify"] = notify;
  record["session_id"] = event.m_sess_id;
  record["path"] = event.m_path;
  record["opt"] = event.m_opt;
  record["is_dir"] = uint64_t{event.m_file_type == SFT_DIRECTORY ? 1u : 0u};
  record["event_type"] = TwosComplement(event.m_type);
  record["is_server"] = uint64_t{(event.m_mode & Event::kServerMode) != 0 ? 1u : 0u};
  record["report_time"] = uint64_t{report_time};
  return record;
}

PObject UI_IPC::BuildSessionErrorRecord(uint64_t conn_id, uint64_t sess_id, int error_code) {
  return BuildErrorRecord("session_id", sess_id, conn_id, sess_id, error_code);
}

PObject UI_IPC::BuildConnectionErrorRecord(uint64_t conn_id, uint64_t sess_id, int error_code) {
  return BuildErrorRecord("connection_id", conn_id, conn_id, sess_id, error_code);
}

int UI_IPC::ReportFileSyncingEventToUI(const Event& event, const int* abort_flag) {
  return SendFileRecord("syncing_file", event, abort_flag);
}

int UI_IPC::ReportFileROToUI(const Event& event, const int* abort_flag) {
  return SendFileRecord("readonly_file", event, abort_flag);
}

int UI_IPC::ReportFileNoPermToUI(const Event& event, const int* abort_flag) {
  return SendFileRecord("no_perm_file", event, abort_flag);
}

int UI_IPC::ReportFileEventToUI(const Event& event, const int* abort_flag) {
  return SendFileRecord("recent_file", event, abort_flag);
}

int UI_IPC::ReportNoopFileEventToUI(const Event& event, const int* abort_flag) {
  return SendFileRecord("noop_file", event, abort_flag);
}

int UI_IPC::ReportFileLockedEventToUI(const Event& event, int error_code, const int* abort_flag) {
  PObject record = BuildFileRecord("locked_file", event, ReportTimeNow());
  PObject error;
  error["reason"] = "file locked";
  error["code"] = TwosComplement(error_code);
  record["error"] = error;
  return SendMessageW(record, abort_flag);
}

int UI_IPC::ReportSessionErrorToUI(unsigned long long conn_id, unsigned long long sess_id, int error_code,
                                   const int* abort_flag) {
  return SendMessageW(BuildSessionErrorRecord(conn_id, sess_id, error_code), abort_flag);
}

int UI_IPC::ReportConnectionErrorToUI(unsigned long long conn_id, unsigned long long sess_id, int error_code,
                                      const int* abort_flag) {
  return SendMessageW(BuildConnectionErrorRecord(conn_id, sess_id, error_code), abort_flag);
}

int UI_IPC::SendMessageW(const PObject& message, const int* abort_flag) {
  IPCSender sender;
  sender.setTimeout(kNotifyTimeoutS);
  // The channel only reads the flag; its interface takes the pointer as
  // the callers' other flags are declared.
  if (abort_flag != nullptr) sender.setAbortFlag(const_cast<int*>(abort_flag));
  const Settings& settings = Settings::getInstance();
  const ustring socket_path = settings.getUISocketPath();
  if (socket_path.empty()) {
    const int port = settings.getUIPort();
    // Whoever listens on the GUI's port while the GUI is away would read
    // every path of the backup: only our own user's listener gets it.
    if (sender.connectToUser(port, platform::CurrentUserId()) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "failed to connect to local port %d\n", port);
      LK_LOG(Logger::L_ERR, kLog, "message (%s) is not sent\n", message.toString().c_str_utf8());
      return -1;
    }
  } else if (sender.connect(socket_path.str()) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to connect to domain socket %s\n", socket_path.c_str_utf8());
    LK_LOG(Logger::L_ERR, kLog, "message (%s) is not sent\n", message.toString().c_str_utf8());
    return -1;
  }
  // Written, then this end stays open until the listener has read the
  // message and hung up: the listener checks who owns this end when it
  // accepts, and an end closed before that would be refused unread.
  PObject no_reply;
  if (sender.send(message, false, no_reply) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to send message to IPC\n");
    LK_LOG(Logger::L_ERR, kLog, "message (%s) is not sent\n", message.toString().c_str_utf8());
    return -1;
  }
  sender.close();
  return 0;
}
