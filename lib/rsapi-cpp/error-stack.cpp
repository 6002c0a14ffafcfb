/*
 * Keeps system error codes with their message texts in a vector, appending at the back so that the
 * oldest stays in front.
 */
#include "lib/rsapi-cpp/error-stack.h"

#include <cerrno>

#include "lib/platform/error.h"

namespace {

const ErrorStack::Error kSuccess{"success", 0};

}  // namespace

void ErrorStack::PushLastError() {
  PushError(static_cast<uint32_t>(errno));
}

void ErrorStack::PushError(uint32_t code) {
  // Compares with the newest record alone: codes 2, 2, 13, 2 leave the records 2, 13, 2.
  if (!errors_.empty() && errors_.back().error_code == code) return;
  errors_.push_back({platform::ErrorText(static_cast<int>(code)), code});
}

// The reference points into the vector, so a later push may invalidate it.
const ErrorStack::Error& ErrorStack::GetLastError() const {
  return errors_.empty() ? kSuccess : errors_.back();
}

const ErrorStack::Error& ErrorStack::GetFirstError() const {
  return errors_.empty() ? kSuccess : errors_.front();
}

bool ErrorStack::HasError(uint32_t code) const {
  for (const Error& e : errors_) {
    if (e.error_code == code) return true;
  }
  return false;
}

std::string ErrorStack::ToString() const {
  std::string out;
  for (const Error& e : errors_) {
    out += "[" + std::to_string(e.error_code) + "] " + e.error_string + "\n";
  }
  return out;
}
