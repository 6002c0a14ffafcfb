#include "larkspan-vss/lib/service-log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "lib/platform/fs.h"

namespace shadowcopy {
namespace {

// The service's messages are formatted into 1024 units and cut at 1023.
constexpr size_t kMaxMessageBytes = 1023;

std::string BaseName(const char* source) {
  std::string name = source;
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return name;
}

}  // namespace

std::string Printable(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return text;
}

void ServiceLog(const char* source, int line, const char* format, ...) {
  char text[kMaxMessageBytes + 1];
  const int prefix = std::snprintf(text, sizeof(text), "%s(%d)", BaseName(source).c_str(), line);
  size_t used = prefix > 0 ? std::min(static_cast<size_t>(prefix), kMaxMessageBytes) : 0;
  va_list args;
  va_start(args, format);
  (void)std::vsnprintf(text + used, sizeof(text) - used, format, args);
  va_end(args);
  used = std::strlen(text);
  // Most messages end in their own line break; the others get one, so
  // that two messages never share a line.
  std::string out(text, used);
  if (out.empty() || out.back() != '\n') out.push_back('\n');
  (void)platform::WriteAllFd(2, out.data(), out.size());
}

}  // namespace shadowcopy
