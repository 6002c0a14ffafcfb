// Lower-case hexadecimal text of bytes: digests, tokens and identifiers.
// Header-only; thread-safe (no state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace larkspan {

// Two lower-case digits per byte of `bytes[0..count)`, high nibble first.
inline std::string ToHex(const void* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto* in = static_cast<const uint8_t*>(bytes);
  std::string out(2 * count, '0');
  for (size_t i = 0; i < count; ++i) {
    out[2 * i] = kDigits[in[i] >> 4];
    out[2 * i + 1] = kDigits[in[i] & 0xf];
  }
  return out;
}

inline std::string ToHex(const std::string& bytes) { return ToHex(bytes.data(), bytes.size()); }

}  // namespace larkspan
