// The weak block checksums of the signature and delta formats.
//
// For bytes x1..xL and a character offset o: a = sum of (xi + o) and
// b = sum of the successive values of a, i.e. sum of (L - i + 1)(xi + o);
// the weak sum is ((b mod 2^16) << 16) | (a mod 2^16). The signature uses
// o = 31. Rolling: removing x from the front of a window of count c takes
// (x + o) from a and c(x + o) from b; appending y adds (y + o) to a and then
// the new a to b. All arithmetic is modulo 2^32, which keeps the low 16 bits
// exact.
//
// Thread-safe as values; one object is used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>

class RSRollingChecksum {
 public:
  explicit RSRollingChecksum(uint32_t char_offset = 31) : offset_(char_offset) {}

  void reset() { count_ = a_ = b_ = 0; }
  // Takes the state of another sum with the same offset.
  void set(uint32_t count, uint32_t a, uint32_t b) {
    count_ = count;
    a_ = a;
    b_ = b;
  }

  // Adds `len` bytes at the end of the window.
  void update(const uint8_t* data, size_t len);

  // Removes `out` from the front and appends `in`; the count stays.
  void rotate(uint8_t out, uint8_t in) {
    a_ += static_cast<uint32_t>(in) - static_cast<uint32_t>(out);
    b_ += a_ - count_ * (static_cast<uint32_t>(out) + offset_);
  }
  // Removes `out` from the front.
  void rollout(uint8_t out) {
    a_ -= static_cast<uint32_t>(out) + offset_;
    b_ -= count_ * (static_cast<uint32_t>(out) + offset_);
    --count_;
  }
  // Appends `in`.
  void rollin(uint8_t in) {
    a_ += static_cast<uint32_t>(in) + offset_;
    b_ += a_;
    ++count_;
  }

  uint32_t digest() const { return (b_ << 16) | (a_ & 0xffff); }
  uint32_t count() const { return count_; }
  uint32_t a() const { return a_; }
  uint32_t b() const { return b_; }
  uint32_t charOffset() const { return offset_; }

  // The weak sum of one block, computed afresh.
  static uint32_t of(const uint8_t* data, size_t len, uint32_t char_offset = 31);

 private:
  uint32_t offset_;
  uint32_t count_ = 0;  // bytes in the window, modulo 2^32
  uint32_t a_ = 0;
  uint32_t b_ = 0;
};

// Two rolling sums over the same window, with character offsets 31 and 29.
// The second one differs from the first only by terms of the count
// (a29 = a31 - 2c, b29 = b31 - c(c + 1)), so it is derived rather than
// summed a second time.
class RSPairChecksum {
 public:
  void reset() { sum_.reset(); }
  // The pair's state as that of its offset-31 sum.
  void set(const RSRollingChecksum& sum31) { sum_.set(sum31.count(), sum31.a(), sum31.b()); }
  void update(const uint8_t* data, size_t len) { sum_.update(data, len); }
  void rotate(uint8_t out, uint8_t in) { sum_.rotate(out, in); }
  void rollout(uint8_t out) { sum_.rollout(out); }
  void rollin(uint8_t in) { sum_.rollin(in); }
  uint32_t count() const { return sum_.count(); }

  // The weak sum with character offset 31 (the signature's).
  uint32_t weak31() const { return sum_.digest(); }
  // The weak sum with character offset 29.
  uint32_t weak29() const {
    uint32_t c = sum_.count();
    uint32_t a = sum_.a() - 2 * c;
    uint32_t b = sum_.b() - c * (c + 1);
    return (b << 16) | (a & 0xffff);
  }
  // Both, offset 31 in the high half: the key of the delta's miss cache.
  uint64_t pair() const { return (uint64_t{weak31()} << 32) | weak29(); }

 private:
  RSRollingChecksum sum_{31};
};
