#include "client/core/settings.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "lib/config-reader.h"
#include "lib/platform/known-folders.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

constexpr const char kDataRootName[] = "LarkspanBackup";
constexpr const char kV4150Suffix[] = "-v4150";

// `name` inside the per-user data root; "" when there is no such folder
// (a path at the file-system root would be shared by every user).
ustring InDataRoot(const char* name) {
  const std::string app_data = platform::LocalAppDataDir();
  if (app_data.empty()) return ustring();
  return ustring(app_data + "/" + kDataRootName + "/" + name);
}

int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// A value that is present and not empty replaces the setting.
void ApplyText(const Config& file, const char* key, ustring* field) {
  const ustring& value = file[key];
  if (!value.empty()) *field = value;
}

void ApplyInt(const Config& file, const char* key, int* field) {
  if (!file[key].empty()) *field = ClampToInt(file.GetInteger(key));
}

void ApplyBool(const Config& file, const char* key, bool* field) {
  if (!file[key].empty()) *field = file.GetBoolean(key);
}

}  // namespace

Settings& Settings::getInstance() {
  static Settings instance;
  return instance;
}

Settings::Settings()
    : history_db_path_(InDataRoot("history.sqlite")),
      fstat_db_path_(InDataRoot("file-status.sqlite")),
      filter_db_path_(InDataRoot("filter.sqlite")),
      system_filter_path_(InDataRoot("filter")),
      pid_file_path_(InDataRoot("larkspan-daemon.pid")),
      log_file_path_(InDataRoot("larkspan-daemon.log")),
      log_level_file_path_(InDataRoot("larkspan-daemon.debug")),
      work_dir_name_(".QuillmarWorkingDirectory") {}

int Settings::loadConfigSettings(const ustring& path) {
  cat::LockGuard guard(mu_);
  Config file;  // quotes are not preserved: "a b" is stored as a b
  if (file.read(path) != 0) return kConfigNotRead;

  ApplyText(file, "history_db_path", &history_db_path_);
  ApplyText(file, "fstat_db_path", &fstat_db_path_);
  ApplyText(file, "filter_db_path", &filter_db_path_);
  ApplyText(file, "system_filter_path", &system_filter_path_);
  ApplyText(file, "pid_file_path", &pid_file_path_);
  ApplyText(file, "log_file_path", &log_file_path_);
  ApplyText(file, "log_level_file_path", &log_level_file_path_);
  ApplyText(file, "cert_path", &cert_path_);
  ApplyText(file, "work_dir_name", &work_dir_name_);
  if (!file["worker_count"].empty()) {
    // No workers would leave every file event waiting forever.
    worker_count_ = static_cast<unsigned>(std::clamp<int64_t>(file.GetInteger("worker_count"), 1, UINT_MAX));
  }
  ApplyText(file, "socket_path", &socket_path_);
  ApplyText(file, "ui_socket_path", &ui_socket_path_);
  ApplyInt(file, "ui_port", &ui_port_);
  ApplyBool(file, "is_foreground", &is_foreground_);
  ApplyBool(file, "support_snapshot", &support_snapshot_);
  if (!file["snapshot_retry_ms"].empty()) {
    snapshot_retry_ms_ = std::max<int64_t>(1, file.GetInteger("snapshot_retry_ms"));
  }
  ApplyInt(file, "punchd_port", &punchd_port_);
  return 0;
}

unsigned Settings::getWorkerCount() const {
  cat::LockGuard guard(mu_);
  return worker_count_;
}

int Settings::getUIPort() const {
  cat::LockGuard guard(mu_);
  return ui_port_;
}

bool Settings::isForeground() const {
  cat::LockGuard guard(mu_);
  return is_foreground_;
}

int Settings::getPunchdPort() const {
  cat::LockGuard guard(mu_);
  return punchd_port_;
}

bool Settings::isSupportSnapshot() const {
  cat::LockGuard guard(mu_);
  return support_snapshot_;
}

int64_t Settings::getSnapshotRetryMs() const {
  cat::LockGuard guard(mu_);
  return snapshot_retry_ms_;
}

#define LARKSPAN_TEXT_GETTER(name, field) \
  ustring Settings::name() const {        \
    cat::LockGuard guard(mu_);            \
    return field;                         \
  }
LARKSPAN_TEXT_GETTER(getHistoryDbPath, history_db_path_)
LARKSPAN_TEXT_GETTER(getFStatDbPath, fstat_db_path_)
LARKSPAN_TEXT_GETTER(getFilterDbPath, filter_db_path_)
LARKSPAN_TEXT_GETTER(getSystemFilterPath, system_filter_path_)
LARKSPAN_TEXT_GETTER(getPidFilePath, pid_file_path_)
LARKSPAN_TEXT_GETTER(getLogFilePath, log_file_path_)
LARKSPAN_TEXT_GETTER(getLogLevelFilePath, log_level_file_path_)
LARKSPAN_TEXT_GETTER(getCertPath, cert_path_)
LARKSPAN_TEXT_GETTER(getWorkDirName, work_dir_name_)
LARKSPAN_TEXT_GETTER(getSocketPath, socket_path_)
LARKSPAN_TEXT_GETTER(getUISocketPath, ui_socket_path_)
#undef LARKSPAN_TEXT_GETTER

ustring Settings::getSystemFilterV4150Path() const {
  cat::LockGuard guard(mu_);
  return system_filter_path_ + kV4150Suffix;
}
