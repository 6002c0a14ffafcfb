#include "lib/log.h"

#include <unicode/ustring.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <algorithm>
#include <climits>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "lib/config-reader.h"
#include "lib/platform/owner-only.h"

namespace {

using LevelTable = std::map<ustring, int, ustring_less>;

// A component without an entry logs up to L_WARNING, whatever the entry
// "default_component" holds.
constexpr int kUnlistedLevel = Logger::L_WARNING;
constexpr size_t kTimePrefixBytes = 1024;

// Not atomic flags would make the lock-free filter a data race with
// Destroy; relaxed order is enough, they publish no other data.
std::atomic<bool> g_initialized{true};
std::atomic<int> g_type{Logger::STDOUT_LOGGER};

// The level table is read without a lock by every LogMsg. Initialize builds
// a new table and publishes it with a release store; tables are never freed
// (there is one per Initialize), so a reader holding an old one stays safe.
std::atomic<const LevelTable*> g_levels{nullptr};
std::mutex g_tables_mu;  // taken only by Initialize
// Guarded by g_tables_mu. Never destroyed: a static destructor that logs
// at exit must still find its table.
std::vector<std::unique_ptr<LevelTable>>& Tables() {
  static auto* tables = new std::vector<std::unique_ptr<LevelTable>>();
  return *tables;
}

// The logger's one lock: the write, the size accounting and the rotation.
std::mutex g_log_lock;
FILE* g_fp = stderr;                      // guarded by g_log_lock
bool g_fp_is_file = false;                // guarded by g_log_lock; g_fp is our log file
// Guarded by g_log_lock; never destroyed, for the same reason as Tables().
ustring& g_log_path = *new ustring();
int g_rotate_cnt = Logger::kDefaultRotateCount;  // guarded by g_log_lock
int64_t g_log_size = -1;                  // guarded by g_log_lock; -1: no accounting
uint64_t g_rotated_shared = 0;            // guarded by g_log_lock
uint64_t g_rotated_private = 0;           // guarded by g_log_lock

int LevelOf(const char* component) {
  const LevelTable* table = g_levels.load(std::memory_order_acquire);
  if (!table) return kUnlistedLevel;
  auto it = table->find(component ? component : "");
  return it == table->end() ? kUnlistedLevel : it->second;
}

// Like a narrow stream reading an int: leading blanks skipped, digits up to
// the first non-digit, 0 when the text does not start with a number.
std::string FormatV(const char* format, va_list args) {
  char stack_buf[512];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(stack_buf, sizeof stack_buf, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof stack_buf) return std::string(stack_buf, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  va_copy(copy, args);
  std::vsnprintf(out.data(), out.size(), format, copy);
  va_end(copy);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string TimePrefix() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[kTimePrefixBytes];
  size_t n = std::strftime(buf, sizeof buf, "%b %d %H:%M:%S ", &local);
  return std::string(buf, n);
}

// Opens the log for appending; the descriptor is not inherited by child
// processes. The log names the user's files: it is the owner's alone
// (0600 whatever the umask, a wider old one narrowed).
FILE* OpenLogFile(const ustring& path) {
  const int fd = platform::OpenOwnerOnlyForAppend(path.str());
  if (fd < 0) {
    errno = -fd;
    return nullptr;
  }
  FILE* fp = fdopen(fd, "a");
  if (fp == nullptr) close(fd);
  return fp;
}

ustring RotatedName(const ustring& path, int k) {
  ustring name(path);
  name += "_";
  name += std::to_string(k);
  return name;
}

// Writes `text` (UTF-8) to the stream: UTF-16LE for the log file, the bytes
// as they are for stdout/stderr. Returns the characters written (UTF-16
// units for the file, bytes for a stream), or -1 when the write failed.
int WriteTextLocked(const std::string& text) {
  if (!g_fp) return 0;
  if (!g_fp_is_file) {
    size_t put = std::fwrite(text.data(), 1, text.size(), g_fp);
    std::fflush(g_fp);
    return put == text.size() ? static_cast<int>(put) : -1;
  }
  // A bad byte in an argument (a foreign path, say) must not cost the whole
  // line: it shows as U+FFFD.
  UErrorCode err = U_ZERO_ERROR;
  int32_t units = 0;
  u_strFromUTF8WithSub(nullptr, 0, &units, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return -1;
  std::u16string wide(static_cast<size_t>(units), u'\0');
  err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(wide.data()), units, &units, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return -1;
  std::string bytes;
  bytes.reserve(wide.size() * 2);
  for (char16_t u : wide) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  size_t put = std::fwrite(bytes.data(), 1, bytes.size(), g_fp);
  std::fflush(g_fp);
  return put == bytes.size() ? static_cast<int>(wide.size()) : -1;
}

int PrintWithTimeLocked(const std::string& message) {
  if (!g_fp) return 0;
  return WriteTextLocked(TimePrefix() + message);
}

void CloseOwnFileLocked() {
  if (g_fp && g_fp_is_file) std::fclose(g_fp);
  g_fp = nullptr;
  g_fp_is_file = false;
}

void PublishLevels(const Config& levels, bool have_file) {
  std::lock_guard<std::mutex> guard(g_tables_mu);
  auto table = std::make_unique<LevelTable>();
  if (const LevelTable* old = g_levels.load(std::memory_order_acquire)) *table = *old;
  (*table)["default_component"] = Logger::L_WARNING;
  if (have_file) {
    for (const auto& entry : levels.store) {
      (*table)[entry.first] = static_cast<int>(std::clamp<int64_t>(levels.GetInteger(entry.first), INT_MIN, INT_MAX));
    }
  }
  g_levels.store(table.get(), std::memory_order_release);
  Tables().push_back(std::move(table));
}

}  // namespace

int Logger::Initialize(Type type, const ustring& log_path, const ustring& level_path, int rotate_cnt) {
  Config levels;
  bool have_file = !level_path.empty() && levels.read(level_path) == 0;
  PublishLevels(levels, have_file);

  std::lock_guard<std::mutex> guard(g_log_lock);
  g_type.store(type, std::memory_order_relaxed);
  switch (type) {
    case SYSLOG_LOGGER:
      CloseOwnFileLocked();
      break;
    case STDOUT_LOGGER:
    case STDERR_LOGGER:
      CloseOwnFileLocked();
      g_fp = type == STDOUT_LOGGER ? stdout : stderr;
      break;
    default: {
      if (log_path.empty()) return -1;
      FILE* fp = OpenLogFile(log_path);
      if (!fp) return -1;
      CloseOwnFileLocked();
      g_fp = fp;
      g_fp_is_file = true;
      g_log_path = log_path;
      // A count below one would name a file "_-1"; one keeps a single
      // rotated file.
      g_rotate_cnt = rotate_cnt < 1 ? 1 : rotate_cnt;
      // Kept logs written by an older version or under a wider umask.
      for (int k = 0; k < g_rotate_cnt; ++k) (void)platform::NarrowToOwner(RotatedName(log_path, k).str());
      if (!level_path.empty()) (void)platform::NarrowToOwner(level_path.str());
      g_rotated_shared = g_rotated_private = 0;
      g_log_size = GetFileSize(log_path);
      g_initialized.store(true, std::memory_order_relaxed);
      return 0;
    }
  }
  g_log_path.clear();
  g_log_size = -1;
  g_rotated_shared = g_rotated_private = 0;
  g_initialized.store(true, std::memory_order_relaxed);
  return 0;
}

// The text of one message, formatted outside the lock.
void Logger::WriteMessage(int level, const char* component, const std::string& message) {
  std::lock_guard<std::mutex> guard(g_log_lock);
  const int type = g_type.load(std::memory_order_relaxed);
  // After a failed reopen there is no file: drop quietly.
  if (type != Logger::SYSLOG_LOGGER && !g_fp) return;
  if (LevelOf(component) < level) return;
  if (g_rotated_shared != g_rotated_private) {
    // Another writer of the shared data rotated the file under us.
    ReloadLogFile();
    g_rotated_private = g_rotated_shared;
  }
  int count = 0;
  if (type == Logger::STDOUT_LOGGER || type == Logger::STDERR_LOGGER || type == Logger::FILE_LOGGER) {
    count = PrintWithTimeLocked(message);
  } else {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fflush(stderr);
  }
  if (type == Logger::FILE_LOGGER && count >= 0 && g_log_size >= 0) {
    g_log_size += count;
    if (g_log_size > Logger::kRotateThreshold) {
      (void)Rotate();  // a failed rotation keeps or loses the file; see Rotate
      g_log_size = 0;
    }
  }
}

bool Logger::AdmitsLevel(int level, const char* component) {
  return g_initialized.load(std::memory_order_relaxed) && LevelOf(component) >= level;
}

bool Logger::IsEnabled(int level, const char* component) { return AdmitsLevel(level, component); }

void Logger::LogMsg(int level, const char* component, const char* format, ...) {
  if (!AdmitsLevel(level, component)) return;
  va_list args;
  va_start(args, format);
  std::string message = FormatV(format, args);
  va_end(args);
  WriteMessage(level, component, message);
}

void Logger::LogMsg(int level, const ustring& component, const char* format, ...) {
  if (!AdmitsLevel(level, component.c_str_utf8())) return;
  va_list args;
  va_start(args, format);
  std::string message = FormatV(format, args);
  va_end(args);
  WriteMessage(level, component.c_str_utf8(), message);
}

void Logger::LogMsg2(int level, const char* component, const char* format, va_list args) {
  if (!AdmitsLevel(level, component)) return;
  WriteMessage(level, component, FormatV(format, args));
}

void Logger::LogMsg2(int level, const ustring& component, const char* format, va_list args) {
  LogMsg2(level, component.c_str_utf8(), format, args);
}

void Logger::LogAt(int level, const char* component, std::string_view source, int line, const char* format, ...) {
  if (!AdmitsLevel(level, component)) return;
  std::string message = LevelTag(level);
  message += ' ';
  message += source;
  message += '(';
  message += std::to_string(line);
  message += "): ";
  va_list args;
  va_start(args, format);
  message += FormatV(format, args);
  va_end(args);
  // Every line ends in exactly the one break its text asks for; a text
  // written without one still ends its line.
  if (message.back() != '\n') message += '\n';
  WriteMessage(level, component, message);
}

const char* Logger::LevelTag(int level) {
  switch (level) {
    case L_EMERG: return "[EMERG]";
    case L_ALERT: return "[ALERT]";
    case L_CRIT: return "[CRIT]";
    case L_ERR: return "[ERROR]";
    case L_WARNING: return "[WARNING]";
    case L_NOTICE: return "[NOTE]";
    case L_INFO: return "[INFO]";
    default: return "[DEBUG]";
  }
}

void Logger::Destroy() {
  std::lock_guard<std::mutex> guard(g_log_lock);
  g_initialized.store(false, std::memory_order_relaxed);
  const int type = g_type.load(std::memory_order_relaxed);
  if (type == FILE_LOGGER || type == ANDROID_LOGGER) {
    CloseOwnFileLocked();
    g_log_path.clear();
  }
}

int Logger::GetFileSize(const ustring& path) {
  std::error_code ec;
  std::filesystem::path p(path.c_str_utf8());
  if (!std::filesystem::exists(p, ec)) {
    std::ofstream create(p, std::ios::app | std::ios::binary);
    if (!create) {
      PrintToFilePointer("CreateFile(%s): error code %ld\n", path.c_str_utf8(), static_cast<long>(errno));
      return 0;
    }
  }
  uintmax_t size = std::filesystem::file_size(p, ec);
  if (ec) {
    PrintToFilePointer("GetFileSizeEx(%s): error code %ld\n", path.c_str_utf8(), static_cast<long>(ec.value()));
    return 0;
  }
  return static_cast<int>(static_cast<uint32_t>(size));  // the low 32 bits
}

// Caller holds g_log_lock.
int Logger::Rotate() {
  const int n = g_rotate_cnt;
  for (int i = n - 2; i >= 0; --i) {
    (void)std::rename(RotatedName(g_log_path, i).c_str_utf8(), RotatedName(g_log_path, i + 1).c_str_utf8());
  }
  (void)std::remove(RotatedName(g_log_path, n - 1).c_str_utf8());
  CloseOwnFileLocked();
  if (std::rename(g_log_path.c_str_utf8(), RotatedName(g_log_path, 0).c_str_utf8()) != 0) {
    // The live file is held by someone else: keep writing to it rather than
    // dropping every later message; the next threshold tries again.
    if ((g_fp = OpenLogFile(g_log_path)) != nullptr) g_fp_is_file = true;
    return -1;
  }
  g_fp = OpenLogFile(g_log_path);
  if (!g_fp) return -1;
  g_fp_is_file = true;
  ++g_rotated_shared;
  ++g_rotated_private;
  return 0;
}

// Caller holds g_log_lock.
void Logger::ReloadLogFile() {
  const int type = g_type.load(std::memory_order_relaxed);
  if (type == SYSLOG_LOGGER || type == STDOUT_LOGGER || type == STDERR_LOGGER) return;
  CloseOwnFileLocked();
  g_fp = OpenLogFile(g_log_path);
  if (!g_fp) return;
  g_fp_is_file = true;
  g_log_size = GetFileSize(g_log_path);
}

int Logger::PrintToFilePointer(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = PrintToFilePointerV(format, args);
  va_end(args);
  return n;
}

// Caller holds g_log_lock (or runs in Initialize, before other threads).
int Logger::PrintToFilePointerV(const char* format, va_list args) {
  if (!g_fp) return 0;
  return PrintWithTimeLocked(FormatV(format, args));
}

void LogMSG_c(int level, const char* component, const char* format, va_list args) {
  Logger::LogMsg2(level, component, format, args);
}

namespace larkspan_log {

void AssertionFailed(const char* component, std::string_view source, int line, const char* condition,
                     const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string message = FormatV(format, args);
  va_end(args);
  if (condition == nullptr) {
    Logger::LogMsg(Logger::L_EMERG, component, "[EMERG] %.*s(%d): Fail termiation, message: '%s'.\n",
                   static_cast<int>(source.size()), source.data(), line, message.c_str());
  } else {
    Logger::LogMsg(Logger::L_EMERG, component, "[EMERG] %.*s(%d): Assertion failed on condition '%s', message: '%s'.\n",
                   static_cast<int>(source.size()), source.data(), line, condition, message.c_str());
  }
  std::abort();
}

}  // namespace larkspan_log
