// The LAN search's own small logger: a lock hook and one printer per level
// (1 errors, 2 details), handed to the search's functions by pointer. A
// missing logger, or a missing printer, silences a level; the server list
// box gives none, so the search writes nothing.
//
// Every message of the search starts with its source unit's file name and
// line ("%s:%d "), which LAN_LOG adds.
//
// Thread contract: a logger is read, never changed, while a search uses it;
// its hooks run on the search's thread.
#pragma once

#include <cstdarg>
#include <functional>

#if defined(__GNUC__) || defined(__clang__)
#define LAN_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define LAN_PRINTF_FORMAT(fmt_index, first_arg)
#endif

struct LanSearchLogger {
  // Called with 1 before and 0 after a message is printed; a result of -1
  // when called with 1 cancels the message. Empty: no locking.
  std::function<int(int on)> lock;
  // printers[0] for level 1 (errors), printers[1] for level 2 (details);
  // each gets one whole formatted message. Empty: that level is silent.
  std::function<void(const char* text)> printers[2];
};

// Formats into an 8192-byte buffer (at most 8191 characters) and hands the
// text to the printer of `level`. Returns the length printed, 0 for a
// silent level, or -1 for a missing logger or format, a level other than 1
// or 2, or a lock hook that answers -1.
int lan_log(const LanSearchLogger* logger, int level, const char* format, ...) LAN_PRINTF_FORMAT(3, 4);
int lan_vlog(const LanSearchLogger* logger, int level, const char* format, va_list args) LAN_PRINTF_FORMAT(3, 0);

// Sets the printer of `level` (1 or 2); 0, or -1 for another level or a
// missing logger.
int lan_set_printer(LanSearchLogger* logger, int level, std::function<void(const char*)> printer);
// The printer of `level` (1 or 2), empty for another level or a missing
// logger.
std::function<void(const char*)> lan_get_printer(const LanSearchLogger* logger, int level);
// A printer that writes the text to standard output.
void lan_default_printer(const char* text);
// Calls the logger's lock hook with `on`: its answer, 0 without a hook, -1
// without a logger.
int lan_call_lock(const LanSearchLogger* logger, int on);

// The file name of a source path, for the "%s:%d " head of every message.
constexpr const char* lan_source_name(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

// LAN_LOG(logger, level, "%s:%d fail to write!\n") with the file and line
// filled in; further arguments follow them.
#define LAN_LOG(logger, level, format, ...) \
  lan_log((logger), (level), format, lan_source_name(__FILE__), __LINE__, ##__VA_ARGS__)
