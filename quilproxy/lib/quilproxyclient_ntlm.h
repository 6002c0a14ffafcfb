// NTLM messages for proxy authentication: the negotiate (type 1) and
// authenticate (type 3) messages the proxy client sends, the parse of the
// proxy's challenge (type 2), and the hashes and responses of NTLMv1 and
// NTLMv2 (connection-oriented exchange of MS-NLMP).
//
// Byte layouts, little-endian:
//   type 1: "NTLMSSP\0", type 1, flags, domain (len, len, offset 32 + H),
//           workstation (len, len, offset 32), then workstation and domain,
//           upper-cased single bytes. Flags 0x00088205 (v2) or 0x00008201 (v1).
//   type 3: "NTLMSSP\0", type 3, LM, NT, domain, user, workstation and
//           session-key fields (len, len, offset), flags at 60 (byte 20 of
//           the challenge, sign-extended), then the payload from offset 64:
//           domain, user, workstation (UTF-16LE; domain and workstation
//           upper-cased), LM response, NT response.
// Both messages must fit kNtlmMessageBytes; longer input is refused.
// The challenge is checked against every field read from it.
//
// Pure functions over OpenSSL 3 (MD4 and single DES come from the legacy
// provider, loaded once per process). Secrets are held in WipedBytes, which
// clears its memory when destroyed. Thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quilproxy/lib/quilproxyclient.h"

namespace QuilProxy::Ntlm {

inline constexpr size_t kNtlmMessageBytes = 2048;        // type 1 and type 3 buffers
inline constexpr size_t kMinChallengeBytes = 32;         // up to the server challenge's end
inline constexpr size_t kTargetInfoHeaderBytes = 46;     // challenge long enough for target info
inline constexpr uint32_t kNegotiateFlagsV2 = 0x00088205;
inline constexpr uint32_t kNegotiateFlagsV1 = 0x00008201;
inline constexpr size_t kMaxUtf16Units = 4095;           // a converted name, without terminator

// A byte buffer for secrets: cleared before its memory is released.
class WipedBytes {
 public:
  WipedBytes() = default;
  explicit WipedBytes(size_t size) : bytes_(size, 0) {}
  WipedBytes(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
  ~WipedBytes();
  WipedBytes(const WipedBytes&) = default;
  WipedBytes& operator=(const WipedBytes&) = default;

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  void resize(size_t size) { bytes_.resize(size, 0); }
  std::vector<uint8_t>& vec() { return bytes_; }
  const std::vector<uint8_t>& vec() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Loads OpenSSL's legacy and default providers once. False when the legacy
// provider is missing (MD4 and DES then fail).
[[nodiscard]] bool EnsureLegacyProvider();

// The fields of a challenge (type 2) that the client reads.
struct Challenge {
  std::array<uint8_t, 8> server_challenge{};  // bytes 24..31
  uint8_t flags_low_byte = 0;                 // byte 20
  uint16_t target_name_len = 0;               // logged only
  uint16_t target_name_offset = 0;
  uint16_t target_info_len = 0;               // 0: no target information
  uint16_t target_info_offset = 0;
  std::vector<uint8_t> target_info;           // copy, empty when none or out of bounds
  size_t length = 0;                          // decoded message length
};

// Reads a decoded challenge. Returns 0, or -5 when it is shorter than the
// fields read from it or is not an NTLMSSP type 2 message; `*out` is
// unspecified on failure. Target information that lies outside the message
// is never read: the challenge then has none.
[[nodiscard]] int ParseChallenge(const uint8_t* data, size_t size, Challenge* out);

// ASCII letters upper-cased; other bytes unchanged.
[[nodiscard]] std::string StrToUpper(const std::string& text);

// UTF-8 to UTF-16LE bytes (no terminator). False for invalid UTF-8 or more
// than kMaxUtf16Units units.
[[nodiscard]] bool StrToUnicode(const std::string& text, WipedBytes* out);

// Base64 without line breaks, and its reverse (false for invalid text).
[[nodiscard]] std::string ToBase64(const uint8_t* data, size_t size);
[[nodiscard]] bool FromBase64(const std::string& text, std::vector<uint8_t>* out);

// Hashes and responses. Each returns false when a primitive fails.
[[nodiscard]] bool NtHash(const std::string& password, WipedBytes* hash16);
[[nodiscard]] bool LmHash(const std::string& password, WipedBytes* hash16);
[[nodiscard]] bool HmacMd5(const uint8_t* key, size_t key_size, const uint8_t* data, size_t size,
                           WipedBytes* mac16);
// HMAC-MD5 under the NT hash of the UTF-16LE of upper-cased user + domain.
[[nodiscard]] bool NtlmV2Hash(const WipedBytes& nt_hash, const std::string& user,
                              const std::string& domain, WipedBytes* hash16);
// 7 key bytes spread over 8, 7 bits a byte from the top, odd parity.
void DesKeyFrom7(const uint8_t* in7, uint8_t* out8);
// Three DES keys from bytes 0-6, 7-13, 14-20 of `key21` each encrypt the
// challenge; 24 bytes.
[[nodiscard]] bool DesResponse(const uint8_t* key21, const uint8_t* challenge8, WipedBytes* out24);

// Client side of an NTLMv2 response: 8 random bytes and the time stamp in
// tenths of microseconds since 1601.
struct ClientNonce {
  std::array<uint8_t, 8> client_challenge{};
  uint64_t timestamp = 0;
};
// Fresh random bytes and the current time. False when randomness fails.
[[nodiscard]] bool MakeClientNonce(ClientNonce* out);

// NT response = proof + blob, LM response = HMAC(server + client challenge)
// + client challenge (24 bytes).
[[nodiscard]] bool NtlmV2Responses(const WipedBytes& v2_hash, const uint8_t* server_challenge8,
                                   const ClientNonce& nonce, const std::vector<uint8_t>& target_info,
                                   WipedBytes* nt_response, WipedBytes* lm_response);

// Builds the negotiate message. 0; -1 for credentials that select neither
// version ("Unknown auth op"); -4 when the names do not fit.
[[nodiscard]] int BuildNegotiateMessage(const QUIL_PROXY_AUTH_DATA& cred, std::vector<uint8_t>* out);

// Builds the authenticate message for `challenge` with `nonce` (NTLMv2
// only). 0 or -4; `*failed_step` names the failing step for the log.
[[nodiscard]] int BuildAuthenticateMessage(const QUIL_PROXY_AUTH_DATA& cred, const Challenge& challenge,
                                           const ClientNonce& nonce, std::vector<uint8_t>* out,
                                           const char** failed_step);

}  // namespace QuilProxy::Ntlm
