#include "lib/openssl-exit.h"

#include <openssl/crypto.h>

namespace larkspan {

void SkipOpenSslCleanupAtExit() {
  // A failure here means OpenSSL cannot start at all; its first real
  // use then reports that.
  (void)OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

}  // namespace larkspan
