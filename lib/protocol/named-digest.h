// Message digests chosen by name ("md4", "md5", "sha1", ...), as the value
// stream and the channels hash file contents on the way through.
//
// The file digests ("md4" above all) live in the TLS library's legacy
// provider, which a process does not load by itself. EnsureDigestProviders()
// loads it, beside the default provider, once per process; NamedDigest
// calls it, and so does every other caller about to ask for a digest by name.
// Thread contract: EnsureDigestProviders may be called from any thread; one
// NamedDigest is used by one thread at a time.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <memory>
#include <string>

void EnsureDigestProviders();

class NamedDigest {
 public:
  // A running digest of the algorithm `name`; null when the name is unknown
  // or its context cannot be set up.
  static std::unique_ptr<NamedDigest> Create(const std::string& name);

  NamedDigest(const NamedDigest&) = delete;
  NamedDigest& operator=(const NamedDigest&) = delete;

  void Update(const void* data, size_t length);
  // Lower-case hex of the digest of everything so far; "" on failure. The
  // running digest goes on.
  std::string HexDigest() const;
  // Starts over with the same algorithm. False on failure (the digest is
  // then unusable).
  [[nodiscard]] bool Reset();

 private:
  struct ContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

  explicit NamedDigest(const EVP_MD* md);

  const EVP_MD* md_;  // static table entry of the library
  Context ctx_;
};
