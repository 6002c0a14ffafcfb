// TLS server contexts for the stand-ins: from PEM files, or with a fresh
// self-signed P-256 certificate for 127.0.0.1 made in memory (no files).
// Thread-safety: a context is built once and then only shared read-only.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>

namespace tunnelendpoint {

struct SslCtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
  void operator()(SSL* s) const { SSL_free(s); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;
using SslPtr = std::unique_ptr<SSL, SslFree>;

// A server context. With empty paths a self-signed certificate is made;
// `*cert_pem` (when not null) receives the certificate in PEM so a client
// can trust it. Null on failure.
SslCtxPtr MakeServerContext(const std::string& cert_path, const std::string& key_path, std::string* cert_pem);

// A client context that trusts exactly `cert_pem` (verification on), or
// that verifies nothing when `cert_pem` is empty. Null on failure.
SslCtxPtr MakeClientContext(const std::string& cert_pem);

}  // namespace tunnelendpoint
