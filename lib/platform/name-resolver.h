// Host-name resolution for the connection finder: every address the
// system resolver gives for a name, in its order, as bare address text.
// Thread-safe (the resolver is reentrant).
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ResolvedAddress {
  int family = 0;          // 4 or 6
  std::string text;        // the system's textual form, no port or brackets
};

struct ResolveFailure {
  std::string resolver_text;   // the resolver's error text
  int resolver_code = 0;
  std::string system_text;     // the runtime's errno text
  int system_errno = 0;
};

// Asks for stream-socket addresses of any family. 0 with the addresses
// (other families skipped) in `*out`, or -1 with `*failure` filled.
[[nodiscard]] int ResolveStreamAddresses(const std::string& name, std::vector<ResolvedAddress>* out,
                                         ResolveFailure* failure);

// The textual form of a bare 4- or 16-byte address (`family` 4 or 6), or
// an empty string when it cannot be formed.
std::string AddressToText(int family, const void* address_bytes);

}  // namespace platform
