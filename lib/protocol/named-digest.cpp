#include "lib/protocol/named-digest.h"

#include <openssl/provider.h>

#include <cstdlib>

#include "lib/hex.h"

namespace {

OSSL_PROVIDER* g_legacy = nullptr;   // set once, under the static's init
OSSL_PROVIDER* g_default = nullptr;

void UnloadProviders() {
  if (g_legacy != nullptr) OSSL_PROVIDER_unload(g_legacy);
  if (g_default != nullptr) OSSL_PROVIDER_unload(g_default);
  g_legacy = nullptr;
  g_default = nullptr;
}

}  // namespace

void EnsureDigestProviders() {
  // Loading the legacy provider alone would hide the default one: load
  // both. Thread-safe through the static's one-time initialisation. The
  // handles are released at exit, before the library's own clean-up, so
  // the legacy module is not unloaded with its allocations still alive.
  static const bool loaded = [] {
    g_legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    g_default = OSSL_PROVIDER_load(nullptr, "default");
    std::atexit(UnloadProviders);
    return true;
  }();
  (void)loaded;
}

std::unique_ptr<NamedDigest> NamedDigest::Create(const std::string& name) {
  EnsureDigestProviders();
  const EVP_MD* md = EVP_get_digestbyname(name.c_str());
  if (md == nullptr) return nullptr;
  std::unique_ptr<NamedDigest> digest(new NamedDigest(md));
  if (!digest->Reset()) return nullptr;
  return digest;
}

NamedDigest::NamedDigest(const EVP_MD* md) : md_(md), ctx_(EVP_MD_CTX_new()) {}

void NamedDigest::Update(const void* data, size_t length) {
  if (length > 0) EVP_DigestUpdate(ctx_.get(), data, length);
}

std::string NamedDigest::HexDigest() const {
  Context copy(EVP_MD_CTX_new());
  if (copy == nullptr) return std::string();
  unsigned char bytes[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_MD_CTX_copy_ex(copy.get(), ctx_.get()) != 1 || EVP_DigestFinal_ex(copy.get(), bytes, &length) != 1) {
    return std::string();
  }
  return larkspan::ToHex(bytes, length);
}

bool NamedDigest::Reset() { return ctx_ != nullptr && EVP_DigestInit_ex(ctx_.get(), md_, nullptr) == 1; }
