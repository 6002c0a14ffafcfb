#include "lib/platform/error.h"

#include <climits>
#include <locale.h>
#include <string.h>

namespace platform {

std::string ErrorText(int code) {
  // INT_MIN has no positive form; no errno is that large.
  if (code < 0) code = code == INT_MIN ? INT_MAX : -code;
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const char* text = c_locale ? strerror_l(code, c_locale) : nullptr;
  return text ? std::string(text) : "Unknown error " + std::to_string(code);
}

}  // namespace platform
