#include "lib/protocol/digest-providers.h"

#include <openssl/provider.h>

#include <cstdlib>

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
