// The platform layer's one error convention: every call returns 0 or a
// count (a descriptor for the calls that make one), else a negative errno
// (-ENOENT, -ENOSPC, ...), so that callers can log the system's code and map
// it to their own results. No call leaves a result to be fetched later from
// a thread-local "last error".
#pragma once

#include <string>

namespace platform {

// The system's text for an error number, in the C locale whatever the
// user's language; `code` may be given as errno or as the negative value
// the platform calls return.
std::string ErrorText(int code);

}  // namespace platform
