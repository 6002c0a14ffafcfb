// MD4 (RFC 1320) through OpenSSL 3, whose legacy provider holds it. The
// providers are loaded once per process, on first use, under std::call_once.
// A process whose OpenSSL has no legacy provider cannot compute signatures
// at all: the first use writes one line to stderr and aborts.
//
// Threading: Md4 objects are used by one thread each; md4Digest() may be
// called from any thread (each thread keeps its own context).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct evp_md_ctx_st;

inline constexpr size_t MD4_DIGEST_BYTES = 16;

class Md4 {
 public:
  Md4();
  ~Md4();
  Md4(const Md4&) = delete;
  Md4& operator=(const Md4&) = delete;

  void init();
  void update(const void* data, size_t len);
  // Finishes; `out` receives 16 bytes. init() starts a new digest.
  void final(uint8_t out[MD4_DIGEST_BYTES]);

 private:
  struct ContextFree {
    void operator()(evp_md_ctx_st* ctx) const;
  };
  std::unique_ptr<evp_md_ctx_st, ContextFree> ctx_;
};

// The MD4 of `len` bytes in one call.
void md4Digest(const void* data, size_t len, uint8_t out[MD4_DIGEST_BYTES]);

// 32 lowercase hexadecimal digits, high nibble first.
std::string md4Hex(const uint8_t digest[MD4_DIGEST_BYTES]);

// The MD4 of each of `count` inputs of the same `len` bytes: out[i] is
// md4Digest(data[i], len). Up to MD4_LANES inputs are hashed side by side
// in the lanes of the vector unit where the CPU has one (AVX2), each
// otherwise on its own.
inline constexpr size_t MD4_LANES = 8;
void md4DigestLanes(const uint8_t* const data[], size_t count, size_t len, uint8_t out[][MD4_DIGEST_BYTES]);
// Whether md4DigestLanes hashes several inputs at once on this CPU.
bool md4HasLanes();
