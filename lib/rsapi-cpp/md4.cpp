#include "lib/rsapi-cpp/md4.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "lib/hex.h"
#include "lib/rsapi-cpp/diag.h"

namespace {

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
