// Logger: the one logger of a process. All members are static.
//
// A process calls Logger::Initialize once at start; every module then writes
// through Logger::LogMsg under a component name of its own ("utility_debug",
// "file_op_debug", ...). Each component has its own level, read from a level
// file (key=value lines, see lib/config-reader.h: component name = level),
// so one module can be traced at L_DEBUG while the rest stays at L_WARNING.
// A component the table does not list logs up to L_WARNING.
//
// Formats are narrow printf formats in UTF-8; "%s" takes a UTF-8
// `const char*` (for a ustring pass `text.c_str_utf8()`; the compiler checks
// the arguments against the format). Every caller formats its line as the
// level tag, a blank, the source name with the line in parentheses, ": ",
// the text and "\n", e.g.
//   Logger::LogMsg(Logger::L_ERR, "utility_debug",
//                  "[ERROR] utility(%d): failed %s\n", __LINE__, path.c_str_utf8());
// The logger adds only the time prefix "%b %d %H:%M:%S " (local time).
//
// The FILE_LOGGER writes the log file as UTF-16LE text and rotates it when
// the characters written, counted on top of the file's starting size in
// bytes, exceed 1,048,576: the live file becomes "<path>_0", older ones move
// up to "<path>_<rotate_cnt-2>", so the live file plus at most rotate_cnt-1
// rotated files remain (0 the newest).
//
// Before Initialize the logger is active and writes, with the time prefix,
// to stderr every message of level L_WARNING or below.
//
// Threading: any thread may log. A message that its component's level
// filters out costs one lock-free map lookup, no formatting and no lock.
// One process-wide mutex serialises the write, the size accounting and the
// rotation, so lines never interleave. Initialize and Destroy are called
// from the start-up / shut-down thread while no other thread logs.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/ustring/ustring.h"

#if defined(__GNUC__) || defined(__clang__)
#define LK_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define LK_PRINTF_FORMAT(fmt_index, first_arg)
#endif

class Logger {
 public:
  enum Type {
    ANDROID_LOGGER = 0,  // stderr, no time prefix (the file is opened, not written)
    SYSLOG_LOGGER = 1,   // stderr, no time prefix
    STDOUT_LOGGER = 2,   // stdout, time prefix
    STDERR_LOGGER = 3,   // stderr, time prefix
    FILE_LOGGER = 4,     // the log file, time prefix, size accounting, rotation
  };

  enum Level {
    L_EMERG = 0,
    L_ALERT = 1,
    L_CRIT = 2,
    L_ERR = 3,
    L_WARNING = 4,
    L_NOTICE = 5,
    L_INFO = 6,
    L_DEBUG = 7,
  };

  // Size above which the file logger rotates (characters counted on top of
  // the starting size in bytes).
  static constexpr int64_t kRotateThreshold = 0x100000;
  static constexpr int kDefaultRotateCount = 50;

  // Starts (or restarts) the logger. Reads `level_path` when not empty (a
  // missing or malformed level file leaves the levels as they were; entries
  // of an earlier Initialize stay unless overwritten). For FILE_LOGGER and
  // ANDROID_LOGGER opens `log_path` for appending. Returns 0, or -1 when a
  // file type has an empty path or the file cannot be opened.
  [[nodiscard]] static int Initialize(Type type, const ustring& log_path, const ustring& level_path,
                                      int rotate_cnt = kDefaultRotateCount);

  // Writes one message if the component's level admits `level` (a message
  // is written when level <= the component's level).
  static void LogMsg(int level, const char* component, const char* format, ...) LK_PRINTF_FORMAT(3, 4);
  static void LogMsg(int level, const ustring& component, const char* format, ...) LK_PRINTF_FORMAT(3, 4);
  // The same with an argument list.
  static void LogMsg2(int level, const char* component, const char* format, va_list args)
      LK_PRINTF_FORMAT(3, 0);
  static void LogMsg2(int level, const ustring& component, const char* format, va_list args)
      LK_PRINTF_FORMAT(3, 0);

  // Writes "[<TAG>] <source>(<line>): " and then the formatted text (which
  // ends in "\n" as usual). Tags: [EMERG] [ALERT] [CRIT] [ERROR] [WARNING]
  // [NOTE] [INFO] [DEBUG]. Used by the LK_LOG macro below.
  static void LogAt(int level, const char* component, std::string_view source, int line, const char* format,
                    ...)
      LK_PRINTF_FORMAT(5, 6);

  // True when a message of `level` under `component` would be written;
  // lets a caller skip building expensive arguments.
  [[nodiscard]] static bool IsEnabled(int level, const char* component);

  // Stops the logger: every later message is dropped; a file logger closes
  // its file. Initialize starts it again.
  static void Destroy();

  // The level tag of `level` ("[ERROR]" for L_ERR, ...).
  static const char* LevelTag(int level);

 private:
  // Size in bytes of the file at `path`, created when missing; 0 on error
  // (the error is written into the current log). Caller holds the lock.
  static int GetFileSize(const ustring& path);
  static int Rotate();
  static void ReloadLogFile();
  static int PrintToFilePointer(const char* format, ...) LK_PRINTF_FORMAT(1, 2);
  static int PrintToFilePointerV(const char* format, va_list args) LK_PRINTF_FORMAT(1, 0);
  // Writes one formatted message under the lock (the rest of LogMsg).
  static void WriteMessage(int level, const char* component, const std::string& message);
  static bool AdmitsLevel(int level, const char* component);
};

// For modules written as plain functions: logs through Logger::LogMsg2.
void LogMSG_c(int level, const char* component, const char* format, va_list args) LK_PRINTF_FORMAT(3, 0);

namespace larkspan_log {

// The source file's name without folder and extension, at compile time:
// "lib/eventloop/event-loop.cpp" gives "event-loop".
constexpr std::string_view SourceStem(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  size_t dot = path.find('.');
  if (dot != std::string_view::npos) path = path.substr(0, dot);
  return path;
}

// A condition whose log text is not its source text: ShowAs gives the text
// to show ("this->pipeline" for a member `pipeline_`); FailTermination asks
// for the termination form of the line, which names no condition.
struct ShownCondition {
  const char* text;  // null: the termination form
  bool holds;
};
template <class Condition>
ShownCondition ShowAs(const char* text, const Condition& condition) {
  return {text, static_cast<bool>(condition)};
}
template <class Condition>
ShownCondition FailTermination(const Condition& condition) {
  return {nullptr, static_cast<bool>(condition)};
}

template <class Condition>
bool Holds(const Condition& condition) {
  return static_cast<bool>(condition);
}
inline bool Holds(const ShownCondition& condition) { return condition.holds; }
template <class Condition>
const char* ConditionText(const Condition&, const char* source_text) {
  return source_text;
}
inline const char* ConditionText(const ShownCondition& condition, const char*) { return condition.text; }

// Logs the line of a failed condition at L_EMERG under `component` and
// aborts. `condition` null: the termination form.
[[noreturn]] void AssertionFailed(const char* component, std::string_view source, int line,
                                  const char* condition, const char* format, ...) LK_PRINTF_FORMAT(5, 6);

}  // namespace larkspan_log

// The one way to end the process on an impossible state. When `cond` is
// false, logs at L_EMERG under `component` the line
//   "[EMERG] <source>(<line>): Assertion failed on condition '<cond>', message: '<message>'.\n"
// and then calls abort(). <source> is this source file's name without folder
// and extension; <message> is printf-formatted from the arguments after
// `cond` (a plain text is its own format: write "%%" for a percent sign).
// <cond> is the condition as written, or the text given with
// larkspan_log::ShowAs(text, cond). With larkspan_log::FailTermination(cond)
// the line is instead
//   "[EMERG] <source>(<line>): Fail termiation, message: '<message>'.\n"
// `cond` is evaluated once.
#define LK_ASSERT(component, cond, ...)                                                         \
  do {                                                                                          \
    const auto& lk_assert_cond_ = (cond);                                                       \
    if (!::larkspan_log::Holds(lk_assert_cond_)) {                                              \
      ::larkspan_log::AssertionFailed((component), ::larkspan_log::SourceStem(__FILE__), __LINE__, \
                                      ::larkspan_log::ConditionText(lk_assert_cond_, #cond),     \
                                      __VA_ARGS__);                                             \
    }                                                                                           \
  } while (0)

// Logs with the usual prefix: LK_LOG(Logger::L_ERR, "utility_debug",
// "failed %s\n", path) writes "[ERROR] <source>(<line>): failed ...\n".
// Every line of the base layer that names its source and line goes through
// this macro rather than a hand-written "[ERROR] name(%d)" prefix.
#define LK_LOG(level, component, ...)                                                           \
  do {                                                                                          \
    if (::Logger::IsEnabled((level), (component)))                                              \
      ::Logger::LogAt((level), (component), ::larkspan_log::SourceStem(__FILE__), __LINE__, __VA_ARGS__); \
  } while (0)
