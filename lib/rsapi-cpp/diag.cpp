#include "lib/rsapi-cpp/diag.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

namespace rsapi {

void Diag(const char* unit, int line, const char* format, ...) {
  // Writing to stderr must not change the error that the caller is about to
  // record.
  const int saved = errno;
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string whole = std::string(unit) + "(" + std::to_string(line) + "): " + text + "\n";
  fwrite(whole.data(), 1, whole.size(), stderr);
  errno = saved;
}

}  // namespace rsapi
