// Diagnostics of the delta engine: one line on the standard error stream,
// "<source file>(<line>): <text>". The engine keeps no log of its own; its
// callers log the result codes.
#pragma once

#include <cstdio>

#define RS_DIAG(...) ::rsapi::Diag(__FILE_NAME__, __LINE__, __VA_ARGS__)

namespace rsapi {

// printf-style; writes one whole line with a single call so that lines of
// concurrent readers do not interleave.
void Diag(const char* unit, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace rsapi
