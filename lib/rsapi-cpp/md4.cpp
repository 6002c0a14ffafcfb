/*
 * Computes MD4 digests, either streamed through an OpenSSL context or for eight inputs of equal
 * length at a time with AVX2. Contexts get their algorithm from Md4Method(), which loads the
 * providers once; a failure there or in setting up a context ends the process. md4DigestLanes()
 * hands full groups of eight to Digest8(), which pads the inputs itself and runs Chunk8() on each
 * 64-byte step. Left-over inputs, and all inputs on a CPU without AVX2, go one by one through
 * md4Digest() and its per-thread context. A streamed digest takes init(), the updates, then
 * final(), and init() again before reuse.
 */
#include "lib/rsapi-cpp/md4.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <immintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "lib/hex.h"
#include "lib/rsapi-cpp/diag.h"

namespace {

// The methods that call this have no way to report a failure, so it ends the process.
[[noreturn]] void Unavailable(const char* what) {
  RS_DIAG("MD4 is unavailable (%s); OpenSSL's legacy provider is needed", what);
  abort();
}

// Fetched once; the providers stay loaded for the life of the process.
const EVP_MD* Md4Method() {
  static std::once_flag once;
  static EVP_MD* method = nullptr;
  std::call_once(once, [] {
    // Loading "legacy" explicitly turns off the implicit default provider,
    // so "default" is loaded beside it for everything else in the process.
    if (!OSSL_PROVIDER_load(nullptr, "legacy")) Unavailable("legacy provider");
    if (!OSSL_PROVIDER_load(nullptr, "default")) Unavailable("default provider");
    method = EVP_MD_fetch(nullptr, "MD4", nullptr);
    if (!method) Unavailable("EVP_MD_fetch");
  });
  return method;
}

}  // namespace

Md4::Md4() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_) Unavailable("EVP_MD_CTX_new");
  init();
}

void Md4::ContextFree::operator()(evp_md_ctx_st* ctx) const { EVP_MD_CTX_free(ctx); }

Md4::~Md4() = default;

void Md4::init() {
  if (EVP_DigestInit_ex2(ctx_.get(), Md4Method(), nullptr) != 1) Unavailable("EVP_DigestInit_ex2");
}

// The length check lets callers pass a null pointer with length 0.
void Md4::update(const void* data, size_t len) {
  if (len > 0) EVP_DigestUpdate(ctx_.get(), data, len);
}

void Md4::final(uint8_t out[MD4_DIGEST_BYTES]) {
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx_.get(), out, &n);
}

void md4Digest(const void* data, size_t len, uint8_t out[MD4_DIGEST_BYTES]) {
  // One context per thread: a fresh context per block would cost an
  // allocation for every 128-byte block of a small file.
  thread_local Md4 md4;
  md4.init();
  md4.update(data, len);
  md4.final(out);
}

std::string md4Hex(const uint8_t digest[MD4_DIGEST_BYTES]) { return larkspan::ToHex(digest, MD4_DIGEST_BYTES); }

// ---- several inputs side by side ------------------------------------------
// RFC 1320's rounds on eight 32-bit lanes: lane j carries input j. The words
// of each 64-byte chunk are brought into the lanes by an 8x8 transpose.

namespace {

// Lets the compiler use AVX2 in these functions alone, so the rest of the file runs on a CPU
// without it. They may be called only after md4HasLanes() returned true.
#define LK_MD4_ATTR __attribute__((target("avx2")))

LK_MD4_ATTR inline __m256i Rotl(__m256i x, int s) {
  return _mm256_or_si256(_mm256_slli_epi32(x, s), _mm256_srli_epi32(x, 32 - s));
}

// Words 0..7 of lane j in rows[j] -> word w of every lane in out[w].
LK_MD4_ATTR inline void Transpose8(const __m256i rows[8], __m256i out[8]) {
  // Unpacking works within each 128-bit half: t0 holds words 0 and 1 of rows 0 and 1 in its low
  // half and their words 4 and 5 in its high half.
  const __m256i t0 = _mm256_unpacklo_epi32(rows[0], rows[1]);
  const __m256i t1 = _mm256_unpackhi_epi32(rows[0], rows[1]);
  const __m256i t2 = _mm256_unpacklo_epi32(rows[2], rows[3]);
  const __m256i t3 = _mm256_unpackhi_epi32(rows[2], rows[3]);
  const __m256i t4 = _mm256_unpacklo_epi32(rows[4], rows[5]);
  const __m256i t5 = _mm256_unpackhi_epi32(rows[4], rows[5]);
  const __m256i t6 = _mm256_unpacklo_epi32(rows[6], rows[7]);
  const __m256i t7 = _mm256_unpackhi_epi32(rows[6], rows[7]);
  const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
  const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
  const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
  const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
  const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
  const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
  const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
  const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
  // u0 and u4 hold word 0 of rows 0 to 3 and 4 to 7 in their low halves and word 4 in the high
  // ones; 0x20 joins the low halves into word 0 of all rows, 0x31 the high halves into word 4.
  out[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  out[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  out[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  out[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  out[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  out[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  out[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  out[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

LK_MD4_ATTR inline __m256i F(__m256i x, __m256i y, __m256i z) {
  return _mm256_or_si256(_mm256_and_si256(x, y), _mm256_andnot_si256(x, z));
}
// Majority: a result bit is 1 where at least two of the three inputs have it set.
LK_MD4_ATTR inline __m256i G(__m256i x, __m256i y, __m256i z) {
  return _mm256_or_si256(_mm256_and_si256(x, y), _mm256_and_si256(z, _mm256_or_si256(x, y)));
}
LK_MD4_ATTR inline __m256i H(__m256i x, __m256i y, __m256i z) { return _mm256_xor_si256(_mm256_xor_si256(x, y), z); }

// One 64-byte chunk of every lane, at chunk[j] for lane j.
LK_MD4_ATTR void Chunk8(const uint8_t* const chunk[8], __m256i state[4]) {
  __m256i x[16];
  __m256i rows[8];
  for (int j = 0; j < 8; ++j) rows[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk[j]));
  Transpose8(rows, x);
  for (int j = 0; j < 8; ++j) rows[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk[j] + 32));
  Transpose8(rows, x + 8);

  __m256i a = state[0], b = state[1], c = state[2], d = state[3];
  const __m256i k2 = _mm256_set1_epi32(0x5A827999);
  const __m256i k3 = _mm256_set1_epi32(0x6ED9EBA1);
// The macros change A in place, and the calls below rotate the argument order instead of moving
// values between variables.
#define LK_R1(A, B, C, D, K, S) A = Rotl(_mm256_add_epi32(_mm256_add_epi32(A, F(B, C, D)), x[K]), S)
#define LK_R2(A, B, C, D, K, S) \
  A = Rotl(_mm256_add_epi32(_mm256_add_epi32(A, G(B, C, D)), _mm256_add_epi32(x[K], k2)), S)
#define LK_R3(A, B, C, D, K, S) \
  A = Rotl(_mm256_add_epi32(_mm256_add_epi32(A, H(B, C, D)), _mm256_add_epi32(x[K], k3)), S)
  for (int i = 0; i < 16; i += 4) {
    LK_R1(a, b, c, d, i + 0, 3);
    LK_R1(d, a, b, c, i + 1, 7);
    LK_R1(c, d, a, b, i + 2, 11);
    LK_R1(b, c, d, a, i + 3, 19);
  }
  // Round 2 takes the words in steps of four: 0, 4, 8, 12, then 1, 5, 9, 13, and so on.
  for (int i = 0; i < 4; ++i) {
    LK_R2(a, b, c, d, i + 0, 3);
    LK_R2(d, a, b, c, i + 4, 5);
    LK_R2(c, d, a, b, i + 8, 9);
    LK_R2(b, c, d, a, i + 12, 13);
  }
  // Round 3 takes words 0, 8, 4, 12, then 2, 10, 6, 14, then 1, 9, 5, 13, and last 3, 11, 7, 15.
  static constexpr int kOrder3[4] = {0, 2, 1, 3};
  for (int i : kOrder3) {
    LK_R3(a, b, c, d, i + 0, 3);
    LK_R3(d, a, b, c, i + 8, 9);
    LK_R3(c, d, a, b, i + 4, 11);
    LK_R3(b, c, d, a, i + 12, 15);
  }
#undef LK_R1
#undef LK_R2
#undef LK_R3
  state[0] = _mm256_add_epi32(state[0], a);
  state[1] = _mm256_add_epi32(state[1], b);
  state[2] = _mm256_add_epi32(state[2], c);
  state[3] = _mm256_add_epi32(state[3], d);
}

LK_MD4_ATTR void Digest8(const uint8_t* const data[8], size_t len, uint8_t out[][MD4_DIGEST_BYTES]) {
  __m256i state[4] = {_mm256_set1_epi32(0x67452301), _mm256_set1_epi32(static_cast<int>(0xefcdab89)),
                      _mm256_set1_epi32(static_cast<int>(0x98badcfe)), _mm256_set1_epi32(0x10325476)};
  const size_t whole = len / 64;
  const uint8_t* chunk[8];
  for (size_t k = 0; k < whole; ++k) {
    for (int j = 0; j < 8; ++j) chunk[j] = data[j] + k * 64;
    Chunk8(chunk, state);
  }
  // The padding: the rest, 0x80, zeros, the bit length (little-endian), in
  // one or two chunks, alike for every lane.
  const size_t rest = len % 64;
  // The 0x80 and the 8 length bytes need 9 free bytes: 55 left-over bytes just fill one chunk (55
  // + 1 + 8 = 64), while 56 need a second.
  const size_t tail_chunks = rest < 56 ? 1 : 2;
  alignas(32) uint8_t tails[8][128];
  const uint64_t bits = static_cast<uint64_t>(len) * 8;
  for (int j = 0; j < 8; ++j) {
    std::memset(tails[j], 0, sizeof tails[j]);
    if (rest > 0) std::memcpy(tails[j], data[j] + whole * 64, rest);
    tails[j][rest] = 0x80;
    // The length fills the last 8 bytes of the last chunk. For 128-byte inputs the bit count is
    // 1024, so byte 57 becomes 0x04 and the other length bytes are 0.
    for (int i = 0; i < 8; ++i) tails[j][tail_chunks * 64 - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  for (size_t k = 0; k < tail_chunks; ++k) {
    for (int j = 0; j < 8; ++j) chunk[j] = tails[j] + k * 64;
    Chunk8(chunk, state);
  }
  alignas(32) uint32_t words[4][8];
  for (int w = 0; w < 4; ++w) _mm256_store_si256(reinterpret_cast<__m256i*>(words[w]), state[w]);
  for (int j = 0; j < 8; ++j) {
    for (int w = 0; w < 4; ++w) {
      for (int i = 0; i < 4; ++i) out[j][w * 4 + i] = static_cast<uint8_t>(words[w][j] >> (8 * i));
    }
  }
}

#undef LK_MD4_ATTR

}  // namespace

bool md4HasLanes() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

void md4DigestLanes(const uint8_t* const data[], size_t count, size_t len, uint8_t out[][MD4_DIGEST_BYTES]) {
  size_t i = 0;
  if (md4HasLanes()) {
    // With 19 inputs, two groups of 8 go through the lanes and the loop below hashes the last 3;
    // without AVX2 it hashes all 19.
    for (; i + MD4_LANES <= count; i += MD4_LANES) Digest8(data + i, len, out + i);
  }
  for (; i < count; ++i) md4Digest(data[i], len, out[i]);
}
