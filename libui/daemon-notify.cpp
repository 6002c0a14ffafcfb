/*
 * Translates what the engine and the connection registry report into GUI values by copying fields
 * and searching two constant tables, with no state kept between calls. ParseFileNotify leaves the
 * type to FileNotifyType. The two error functions yield the codes that ErrorHandler::HandleError
 * takes, where 0 means that there is nothing to do.
 */
#include "libui/daemon-notify.h"

#include <iterator>

#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

constexpr const char* kLog = "daemon_mgr_debug";

struct CodeMap {
  int from;
  int to;
};

// The engine's codes that have a recovery of their own.
constexpr CodeMap kEngineErrors[] = {
    {ERR_AUTH, 5},
    {ERR_VERSION, 14},
    {ERR_BHMDISABLE, 33},
    {ERR_QUOTA, 7},
    {ERR_DISKFULL, 9},
    {ERR_SYNCFOLDER_MISS, 11},
    {ERR_VIEW, 1},
    {ERR_PERMISS, 3},
    {ERR_VIEW_PATH, 2},
    {ERR_LOCAL_DISKFULL, 10},
    {ERR_SSL_VERIFY_FAIL, 19},
    {ERR_SSL_CHANGE, 20},
    {ERR_PERMISS_READ_ONLY, 4},
    {ERR_NOT_MOUNTED, 15},
    {ERR_WATCH_VOL_UMOUNT, 17},
    {ERR_SESSION_INITIAL, 18},
    {ERR_BUILD_NUM_CHANGED, 16},
    {ERR_IP_NOT_ALLOW, 6},
    {ERR_BH_ID_CHANGE, 21},
    {ERR_SHARE_QUOTA_FULL, 8},
    {ERR_AUTH_WIPE, 32},
    {ERR_USER_HOME_DISABLED, 31},
    {ERR_USER_NO_PRIVILEGE, 34},
    {ERR_USER_INFO_UNAVAILABLE, 35},
};

// Connection errors -1 to -12, by position.
constexpr int kConnectionErrorCodes[] = {26, 22, 23, 24, 25, 27, 28, 29, 6, 33, 34, 35};

}  // namespace

int32_t FileNotifyType(bool is_server, int32_t event_type) {
  const int32_t side = is_server ? 0x20 : 0x10;
  // Types 1 and 3 share a bit, so a create and a modify look alike afterwards. A server event of
  // type 4 gives 0x20 | 0x04 = 0x24.
  if (event_type == 1 || event_type == 3) return side | 0x01;
  if (event_type == 4) return side | 0x04;
  return side | 0x02;
}

int ParseFileNotify(const PObject& notify, FileNotifyEntry* entry) {
  entry->session_id = notify["session_id"].asUInt64();
  entry->path = notify["path"].asString().str();
  entry->is_dir = notify["is_dir"].asBool();
  entry->type = FileNotifyType(notify["is_server"].asBool(), notify["event_type"].asInt32());
  entry->report_time = notify["report_time"].asUInt32();
  entry->opt = notify["opt"].asString().str();
  LK_LOG(Logger::L_DEBUG, kLog, "notify %s\n", notify.toString().c_str_utf8());
  // The check comes after the fields are filled, so a result of 0 still leaves `*entry`
  // overwritten; callers must test the result before using it.
  if (entry->path.empty()) {
    LK_LOG(Logger::L_ERR, kLog, "file path changed file is empty\n");
    return 0;
  }
  return 1;
}

int ErrorHandlerCodeOfEngineError(int32_t engine_code) {
  for (const CodeMap& m : kEngineErrors) {
    if (m.from == engine_code) return m.to;
  }
  LK_LOG(Logger::L_WARNING, kLog, "unhandled daemon error code %d\n", engine_code);
  return 0;
}

int ErrorHandlerCodeOfConnectionError(int connection_error) {
  // -1 gives index 0 and so 26, -9 gives index 8 and so 6. 0 would give -1, which the sign test
  // keeps out, and -13 gives 12, one past the end.
  const int index = -connection_error - 1;
  if (connection_error < 0 && index < static_cast<int>(std::size(kConnectionErrorCodes))) {
    return kConnectionErrorCodes[index];
  }
  LK_LOG(Logger::L_ERR, kLog, "unknown connection error %d\n", connection_error);
  return 0;
}
