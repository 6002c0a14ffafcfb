// Token envelope over OpenSSL (Triple-DES CBC, SHA-1, MD5, random bytes).
#include "libquiltunnelclient/quilcrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 24;
constexpr size_t kTrailerBytes = 2;
constexpr size_t kMinEnvelopeBytes = 27;
constexpr uint16_t kMarker = 0xFFFF;
constexpr uint16_t kVersion = 1;

std::mutex g_constants_mu;
QUILCryptoConstants g_constants = QUILCryptoDefaultConstants();  // guarded by g_constants_mu

void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
uint16_t GetBe16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t GetBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// 24 key bytes from the seed.
void KeyFromSeed(uint32_t seed, const QUILCryptoConstants& c, uint8_t key[24]) {
  uint8_t mixed[4];
  PutBe32(mixed, seed * c.seed_multiplier + c.seed_addend);
  uint8_t material[SHA_DIGEST_LENGTH + MD5_DIGEST_LENGTH];
  unsigned int len = 0;
  EVP_Digest(mixed, sizeof mixed, material, &len, EVP_sha1(), nullptr);
  EVP_Digest(mixed, sizeof mixed, material + SHA_DIGEST_LENGTH, &len, EVP_md5(), nullptr);
  std::memcpy(key, material, 24);
  OPENSSL_cleanse(material, sizeof material);
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Runs Triple-DES CBC over `in`; returns the output length or -1.
long RunCipher(bool encrypt, const uint8_t key[24], const uint8_t iv[8], const uint8_t* in, size_t in_size,
               uint8_t* out) {
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return -1;
  if (EVP_CipherInit_ex(ctx.get(), EVP_des_ede3_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1) return -1;
  int n = 0;
  int tail = 0;
  if (EVP_CipherUpdate(ctx.get(), out, &n, in, static_cast<int>(in_size)) != 1) return -1;
  if (EVP_CipherFinal_ex(ctx.get(), out + n, &tail) != 1) return -1;
  return n + tail;
}

}  // namespace

QUILCryptoConstants QUILCryptoDefaultConstants() {
  return QUILCryptoConstants{0x41C64E6Du, 0x00003039u, {'L', 'k', 'T', 'u', 'n', 'n', 'e', 'l'}};
}

void QUILCryptoSetConstants(const QUILCryptoConstants& constants) {
  std::lock_guard<std::mutex> lock(g_constants_mu);
  g_constants = constants;
}

QUILCryptoConstants QUILCryptoGetConstants() {
  std::lock_guard<std::mutex> lock(g_constants_mu);
  return g_constants;
}

size_t QUILCryptoEncryptLength(size_t cbContext) { return cbContext + 34; }

size_t QUILCryptoEncrypt(uint8_t* pOutput, size_t cbOutput, const uint8_t* pContext, size_t cbContext) {
  return QUILCryptoEncryptWith(QUILCryptoGetConstants(), pOutput, cbOutput, pContext, cbContext);
}

size_t QUILCryptoDecrypt(uint8_t* pOutput, size_t cbOutput, const uint8_t* pContext, size_t cbContext) {
  return QUILCryptoDecryptWith(QUILCryptoGetConstants(), pOutput, cbOutput, pContext, cbContext);
}

size_t QUILCryptoEncryptWith(const QUILCryptoConstants& c, uint8_t* pOutput, size_t cbOutput,
                             const uint8_t* pContext, size_t cbContext) {
  if (pOutput == nullptr || (pContext == nullptr && cbContext != 0)) return 0;
  if (cbOutput < QUILCryptoEncryptLength(cbContext)) return 0;
  PutBe16(pOutput, kMarker);
  PutBe16(pOutput + 2, kVersion);
  if (RAND_bytes(pOutput + 4, 20) != 1) return 0;  // random 4..9, seed 10..13, random 14..19
  uint8_t key[24];
  KeyFromSeed(GetBe32(pOutput + 10), c, key);
  const long n = RunCipher(true, key, c.iv.data(), pContext, cbContext, pOutput + kHeaderBytes);
  OPENSSL_cleanse(key, sizeof key);
  if (n <= 0) return 0;
  PutBe32(pOutput + 20, static_cast<uint32_t>(n));
  if (RAND_bytes(pOutput + kHeaderBytes + n, kTrailerBytes) != 1) return 0;
  return static_cast<size_t>(n) + kHeaderBytes + kTrailerBytes;
}

size_t QUILCryptoDecryptWith(const QUILCryptoConstants& c, uint8_t* pOutput, size_t cbOutput,
                             const uint8_t* pContext, size_t cbContext) {
  if (pOutput == nullptr || pContext == nullptr || cbContext < kMinEnvelopeBytes) return 0;
  if (GetBe16(pContext) != kMarker || GetBe16(pContext + 2) > kVersion) return 0;
  const uint32_t n = GetBe32(pContext + 20);
  if (n == 0 || n % 8 != 0 || static_cast<uint64_t>(n) + kHeaderBytes + kTrailerBytes > cbContext) return 0;
  uint8_t key[24];
  KeyFromSeed(GetBe32(pContext + 10), c, key);
  std::vector<uint8_t> plain(n);
  const long got = RunCipher(false, key, c.iv.data(), pContext + kHeaderBytes, n, plain.data());
  OPENSSL_cleanse(key, sizeof key);
  if (got < 0 || static_cast<size_t>(got) > cbOutput) return 0;
  std::memcpy(pOutput, plain.data(), static_cast<size_t>(got));
  OPENSSL_cleanse(plain.data(), plain.size());
  return static_cast<size_t>(got);
}

size_t QUILCryptoBase64Encode(char* pszEncoded, size_t cbEncoded, const uint8_t* pContext, size_t cbContext) {
  if (pszEncoded == nullptr || (pContext == nullptr && cbContext != 0)) return 0;
  std::vector<unsigned char> text(4 * ((cbContext + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(text.data(), pContext, static_cast<int>(cbContext));
  if (n < 0) return 0;
  const size_t take = static_cast<size_t>(n) < cbEncoded ? static_cast<size_t>(n) : cbEncoded;
  std::memcpy(pszEncoded, text.data(), take);
  return take;
}

size_t QUILCryptoBase64Decode(uint8_t* pszDecoded, size_t cbDecoded, const char* pszEncoded, size_t cbEncoded) {
  if (pszDecoded == nullptr || pszEncoded == nullptr || cbEncoded == 0 || cbEncoded % 4 != 0) return 0;
  std::vector<unsigned char> out(cbEncoded / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(pszEncoded),
                                static_cast<int>(cbEncoded));
  if (n < 0) return 0;
  size_t len = static_cast<size_t>(n);
  if (pszEncoded[cbEncoded - 1] == '=') --len;
  if (pszEncoded[cbEncoded - 2] == '=') --len;
  if (len > cbDecoded) return 0;
  std::memcpy(pszDecoded, out.data(), len);
  return len;
}
