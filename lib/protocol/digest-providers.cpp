#include "lib/protocol/digest-providers.h"

#include <openssl/provider.h>

void EnsureDigestProviders() {
  // Loading the legacy provider alone would hide the default one: load
  // both. Thread-safe through the static's one-time initialisation; the
  // providers stay loaded for the life of the process.
  static const bool loaded = [] {
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");
    return true;
  }();
  (void)loaded;
}
