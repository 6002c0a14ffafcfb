// Token envelope of the relay tunnel handshake and its Base64 form.
//
// Envelope, numbers big-endian:
//   0   2  marker 0xFFFF
//   2   2  version 1
//   4   6  random bytes
//   10  4  seed (random)
//   14  6  random bytes
//   20  4  N, the ciphertext length
//   24  N  Triple-DES (three-key EDE) CBC with PKCS#7 padding of the plaintext
//   24+N 2 random bytes
// so an envelope is N + 26 bytes, N being the plaintext length rounded up to
// the next multiple of 8 (1 to 8 bytes of padding).
//
// The cipher key is derived from the seed: seed * multiplier + addend (mod
// 2^32) as 4 big-endian bytes, hashed with SHA-1 and with MD5; the first 24
// bytes of SHA-1 || MD5 are the key. The initialisation vector is fixed.
// Multiplier, addend and vector are shared with the relay service: they are
// settings (QUILCryptoSetConstants) whose defaults are the service's values.
//
// Thread-safety: the functions are thread-safe; set the constants once at
// start-up, before any envelope is made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The constants shared with the relay service.
struct QUILCryptoConstants {
  uint32_t seed_multiplier;
  uint32_t seed_addend;
  std::array<uint8_t, 8> iv;
};

// The relay service's values.
[[nodiscard]] QUILCryptoConstants QUILCryptoDefaultConstants();
// Replaces the process-wide constants (from the configuration).
void QUILCryptoSetConstants(const QUILCryptoConstants& constants);
[[nodiscard]] QUILCryptoConstants QUILCryptoGetConstants();

// The most room an envelope of `cbContext` plaintext bytes can need: + 34.
[[nodiscard]] size_t QUILCryptoEncryptLength(size_t cbContext);

// Writes the envelope of the `cbContext` bytes at `pContext` into `pOutput`
// and returns its length; 0 when `cbOutput` is smaller than
// QUILCryptoEncryptLength(cbContext) or a primitive fails (nothing usable
// is written then).
[[nodiscard]] size_t QUILCryptoEncrypt(uint8_t* pOutput, size_t cbOutput, const uint8_t* pContext,
                                       size_t cbContext);

// Opens an envelope: returns the plaintext length written to `pOutput`, or
// 0 when the envelope is refused (shorter than 27 bytes, another marker, a
// version above 1, shorter than N + 26, N not a multiple of 8, padding that
// does not check, or a plaintext larger than `cbOutput`).
[[nodiscard]] size_t QUILCryptoDecrypt(uint8_t* pOutput, size_t cbOutput, const uint8_t* pContext,
                                       size_t cbContext);

// The same with explicit constants, for the service's side (which keeps
// its own copy of the constants).
[[nodiscard]] size_t QUILCryptoEncryptWith(const QUILCryptoConstants& constants, uint8_t* pOutput,
                                           size_t cbOutput, const uint8_t* pContext, size_t cbContext);
[[nodiscard]] size_t QUILCryptoDecryptWith(const QUILCryptoConstants& constants, uint8_t* pOutput,
                                           size_t cbOutput, const uint8_t* pContext, size_t cbContext);

// Base64 without line breaks, cut to `cbEncoded` characters, no terminator
// added. Returns the characters written.
[[nodiscard]] size_t QUILCryptoBase64Encode(char* pszEncoded, size_t cbEncoded, const uint8_t* pContext,
                                            size_t cbContext);

// Decodes Base64 without line breaks; returns the bytes decoded, 0 for
// invalid text or when they do not fit `cbDecoded`.
[[nodiscard]] size_t QUILCryptoBase64Decode(uint8_t* pszDecoded, size_t cbDecoded, const char* pszEncoded,
                                            size_t cbEncoded);
