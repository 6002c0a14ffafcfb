#include "lib/rsapi-cpp/rs-checksum.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {

#if defined(__SSE2__)
uint32_t HorizontalSum(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// The raw sums of `chunks` runs of 16 bytes, as the scalar 16-byte step
// below would make them. Everything is linear modulo 2^32, so the lanes may
// wrap freely. Per chunk k: b += 16 a_k + sum (16 - j) xj, a += sum xj; over
// all chunks b gains 16 N a0 + 16 (sum of the byte sums before each chunk)
// + the weighted sums.
void SumChunks(const uint8_t* p, size_t chunks, uint32_t* a, uint32_t* b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights_first = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
  const __m128i weights_second = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
  __m128i byte_sum = zero;      // sum of all bytes so far
  __m128i prefix_sum = zero;    // sum over chunks of byte_sum before the chunk
  __m128i weighted = zero;
  for (size_t k = 0; k < chunks; ++k, p += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    prefix_sum = _mm_add_epi32(prefix_sum, byte_sum);
    byte_sum = _mm_add_epi32(byte_sum, _mm_sad_epu8(x, zero));
    weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), weights_first));
    weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), weights_second));
  }
  const uint32_t n = static_cast<uint32_t>(chunks);
  *b += 16 * n * *a + 16 * HorizontalSum(prefix_sum) + HorizontalSum(weighted);
  *a += HorizontalSum(byte_sum);
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RS_CHECKSUM_AVX2 1
// The same sums over runs of 32 bytes, where the processor has AVX2 (it is
// checked once at run time; the build itself assumes only SSE2). Per chunk
// k: b += 32 a_k + sum (32 - j) xj, a += sum xj. The weighted sum is one
// multiply-add of the bytes by the weights 32..1 into 16-bit pairs (at most
// 255 * 63, no saturation), then one into 32 bits.
__attribute__((target("avx2"))) uint32_t HorizontalSum256(__m256i v) {
  __m128i h = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  h = _mm_add_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(1, 0, 3, 2)));
  h = _mm_add_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(h));
}

__attribute__((target("avx2"))) void SumChunks32(const uint8_t* p, size_t chunks, uint32_t* a, uint32_t* b) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                           14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i byte_sum = zero;
  __m256i prefix_sum = zero;
  __m256i weighted = zero;
  for (size_t k = 0; k < chunks; ++k, p += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    prefix_sum = _mm256_add_epi32(prefix_sum, byte_sum);
    byte_sum = _mm256_add_epi32(byte_sum, _mm256_sad_epu8(x, zero));
    weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(x, weights), ones));
  }
  const uint32_t n = static_cast<uint32_t>(chunks);
  *b += 32 * n * *a + 32 * HorizontalSum256(prefix_sum) + HorizontalSum256(weighted);
  *a += HorizontalSum256(byte_sum);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

void RSRollingChecksum::update(const uint8_t* data, size_t len) {
  // The loops sum the raw bytes; the character offset is added once at the
  // end. Appending y1..yn to (a0, b0) gives
  //   a = a0 + sum yi + n*o
  //   b = b0 + n*a0 + sum of the raw prefix sums + o*n(n+1)/2.
  // Sixteen bytes at a time, b grows by 16a + sum (16 - j) xj and a by
  // sum xj; the inner sums have a fixed trip count that the compiler
  // vectorises.
  uint32_t a = a_;
  uint32_t b = b_;
  size_t i = 0;
#if defined(RS_CHECKSUM_AVX2)
  if (len >= 256 && HasAvx2()) {
    SumChunks32(data, len / 32, &a, &b);
    i = len / 32 * 32;
  }
#endif
#if defined(__SSE2__)
  SumChunks(data + i, (len - i) / 16, &a, &b);
  i += (len - i) / 16 * 16;
#endif
  for (; i + 16 <= len; i += 16) {
    const uint8_t* p = data + i;
    uint32_t s = 0;
    uint32_t w = 0;
    for (int j = 0; j < 16; ++j) {
      s += p[j];
      w += static_cast<uint32_t>(16 - j) * p[j];
    }
    b += 16 * a + w;
    a += s;
  }
  for (; i < len; ++i) {
    a += data[i];
    b += a;
  }
  // n(n+1)/2 modulo 2^64 (halving the even factor first), which keeps the
  // low 32 bits exact.
  const uint64_t n = len;
  const uint64_t triangle = (n % 2 == 0) ? (n / 2) * (n + 1) : n * ((n + 1) / 2);
  a_ = a + offset_ * static_cast<uint32_t>(n);
  b_ = b + offset_ * static_cast<uint32_t>(triangle);
  count_ += static_cast<uint32_t>(n);
}

uint32_t RSRollingChecksum::of(const uint8_t* data, size_t len, uint32_t char_offset) {
  RSRollingChecksum sum(char_offset);
  sum.update(data, len);
  return sum.digest();
}
