#include "component/lan-search/lan-log.h"

#include <cstdio>

namespace {

// The largest message: 8191 characters and the terminator.
constexpr int kMessageBytes = 8192;

}  // namespace

int lan_vlog(const LanSearchLogger* logger, int level, const char* format, va_list args) {
  if (logger == nullptr || format == nullptr || (level != 1 && level != 2)) return -1;
  const auto& printer = logger->printers[level - 1];
  if (!printer) return 0;
  char text[kMessageBytes];
  const int written = std::vsnprintf(text, sizeof text, format, args);
  if (written < 0) return -1;
  if (logger->lock && logger->lock(1) == -1) return -1;
  printer(text);
  if (logger->lock) logger->lock(0);
  return written < kMessageBytes ? written : kMessageBytes - 1;
}

int lan_log(const LanSearchLogger* logger, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int rc = lan_vlog(logger, level, format, args);
  va_end(args);
  return rc;
}

int lan_set_printer(LanSearchLogger* logger, int level, std::function<void(const char*)> printer) {
  if (logger == nullptr || (level != 1 && level != 2)) return -1;
  logger->printers[level - 1] = std::move(printer);
  return 0;
}

std::function<void(const char*)> lan_get_printer(const LanSearchLogger* logger, int level) {
  if (logger == nullptr || (level != 1 && level != 2)) return {};
  return logger->printers[level - 1];
}

void lan_default_printer(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

int lan_call_lock(const LanSearchLogger* logger, int on) {
  if (logger == nullptr) return -1;
  return logger->lock ? logger->lock(on) : 0;
}
