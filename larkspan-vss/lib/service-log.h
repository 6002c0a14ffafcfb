// The shadow-copy service's log channel: one line per message on standard
// error (the Linux form of the debugger output, which the service manager's
// journal collects), written as the source file's name, the line number in
// parentheses and the text, with no level and no time. A message is cut at
// 1023 bytes. The service and its snapshot code log only through here.
//
// Thread-safe: each message is one write(2) of the whole line.
#pragma once

#include <string>

namespace shadowcopy {

// Formats and writes one message; `source` is __FILE__ (only its base name
// without the extension is written).
void ServiceLog(const char* source, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// A client's text for a log line: its control bytes become '?', so that a
// request cannot write lines of its own into the service's log.
std::string Printable(std::string text);

}  // namespace shadowcopy

#define VSS_LOG(...) ::shadowcopy::ServiceLog(__FILE__, __LINE__, __VA_ARGS__)
