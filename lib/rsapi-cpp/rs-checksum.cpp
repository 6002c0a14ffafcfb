#include "lib/rsapi-cpp/rs-checksum.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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
#if defined(__SSE2__)
  SumChunks(data, len / 16, &a, &b);
  i = len / 16 * 16;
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
