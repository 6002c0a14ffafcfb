// TLS over a connected socket, as buffered reader/writers (OpenSSL):
// cat::SslClientSocket, which a channel switches to when a server
// connection is upgraded, and cat::SslServerSocket for the server role.
//
// The client verifies the peer in load(), after the handshake (which never
// fails because of the certificate), so that the two kinds of refusal stay
// apart:
// - verification on: the chain must verify against the CA file, the peer
//   must present a certificate and it must name the expected host (which
//   must be set; an address is matched against the IP entries) -> else
//   error_verify (-101);
// - a pin is the pair of the certificate's signature (the form the stored
//   connections keep) and the SHA-256 of the certificate's DER encoding,
//   taken when the user accepted it. When both are set, the peer's
//   certificate must have exactly that hash and that signature, whatever
//   the verification setting -> else error_change (-102). No certificate
//   the peer presents vouches for another: only the hash names the
//   certificate, key and all;
// - verification off and no pin (a signature without a hash is none): the
//   certificate is unknown. It is accepted only when the caller asked for
//   trust on first use (setTrustOnFirstUse), and then reads the pair to pin
//   with getPeerSSLSignature and getPeerCertificateHash; otherwise
//   error_verify.
// The client offers TLS 1.2 and later only, and in TLS 1.2 only ECDHE
// suites; within that it keeps to the system's OpenSSL configuration
// (openssl.cnf or $OPENSSL_CONF: its versions, suites and groups), so a
// suite the administrator forbids is not offered either. Where the two
// leave nothing in common, load() fails at once with error_policy.
// Bytes a plain reader had
// received before the hand-over (handoverTo) are read before the socket.
// There is no buffering of its own: reads and writes go straight to
// OpenSSL in 100 ms wait slices with the time-out and abort rules of
// buffered-io-base.h. A TLS close by the peer ends reading and writing
// without an error code. Used by one thread at a time.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "libquilcat/lib/bio/buffered-io-base.h"
#include "libquilcat/lib/io/socket.h"

namespace cat {

class SslSocket : public BufferedIOBase {
 public:
  enum ssl_error {
    error_invalid_fd = -100,   // load() given no endpoint or not a socket
    error_verify = -101,       // chain, peer certificate or host name refused
    error_change = -102,       // certificate differs from the pinned one
    error_policy = -103,       // the system's configuration allows no version or suite of ours
  };

  ~SslSocket() override;

  [[nodiscard]] int load(IOBase& io) override = 0;
  void unload() override;
  ssize_type read(void* buffer, size_t length) override;
  ssize_type write(const void* buffer, size_t length) override;
  // Flushes the connection's write BIO: 0, or -1 (also when unloaded).
  [[nodiscard]] int flush() override;

  SSL* getSsl() const { return m_ssl.get(); }
  // Drains OpenSSL's error queue of this thread; returns how many entries
  // it held.
  static int logError();

 protected:
  struct CtxFree { void operator()(SSL_CTX* c) const { SSL_CTX_free(c); } };
  struct SslFree { void operator()(SSL* s) const { SSL_free(s); } };

  explicit SslSocket(SSL_CTX* context);

  // New connection object on `socket` (switched to non-blocking mode, so
  // that every wait keeps its slices). 0 or -1.
  [[nodiscard]] int createSsl(Socket& socket);
  void destroySsl();
  // Runs the handshake to its end: 0 or -1. SIGPIPE stays blocked on
  // this thread meanwhile (the library writes through plain socket writes).
  [[nodiscard]] int handshake();
  // One handshake step: 0 done, 1 call again, -1 failed. The caller holds
  // the broken-pipe guard (handshake() does).
  [[nodiscard]] int wait_and_handshake();
  // Waits in 100 ms slices for `mode`: 0 ready, -1 (error set).
  [[nodiscard]] int waitForIO(IOBase::Mode mode);
  ssize_type wait_and_read(void* buffer, size_t length);
  // One SSL_write (at most one record with partial writes on); the caller
  // holds the broken-pipe guard, once for the whole send (write() does).
  ssize_type wait_and_write(const void* buffer, size_t length);
  // 0 no error, 1 retry (mode set to the direction to wait for), -1 fatal.
  [[nodiscard]] int handleError(int ret, IOBase::Mode& mode);
  // Common part of the client's and server's load(): steps up to a
  // finished handshake in the given role, a client offering `resume` (may
  // be null). 0 or -1.
  [[nodiscard]] int loadAndHandshake(IOBase& io, bool connecting, SSL_SESSION* resume = nullptr);

  std::unique_ptr<SSL_CTX, CtxFree> m_ssl_ctx;   // made by the subclass
  std::unique_ptr<SSL, SslFree> m_ssl;           // null when unloaded
};

// A TLS session a client keeps to resume it on its next connection to the
// same server; shared by the holders, freed with the last.
using TlsSession = std::shared_ptr<SSL_SESSION>;

class SslClientSocket : public SslSocket {
 public:
  using verify_callback_type = int (*)(int, X509_STORE_CTX*);

  SslClientSocket();

  void setVerify(bool need_verify) { m_need_verify = need_verify; }
  // Loads a CA bundle file (PEM) into the context; a path that is empty or
  // longer than 4095 bytes does nothing.
  void setVerifyCa(const std::string& path);
  // Verification mode none with `callback` (may be null): the verdict is
  // taken after the handshake.
  void setVerifyCallback(verify_callback_type callback);
  void setVerifyHostname(const std::string& name) { m_hostname = name; }
  void setVerifySignature(const std::string& signature) { m_signature = signature; }
  // The other half of the pin: the SHA-256 of the pinned certificate's DER
  // encoding as 64 lower-case hex digits (CertificateHash's form).
  void setVerifyCertificateHash(const std::string& sha256_hex) { m_certificate_hash = sha256_hex; }
  // Whether both halves of a pin are set.
  bool isPinned() const { return !m_signature.empty() && !m_certificate_hash.empty(); }
  // With verification off and no pin, accept whatever certificate the peer
  // presents (the caller reads it with getPeerSSLSignature to pin it).
  void setTrustOnFirstUse(bool trust) { m_trust_on_first_use = trust; }
  // The session of an earlier connection to the same server, offered in
  // the next load()'s handshake (null: none). A resumption saves the
  // server's key exchange and certificate; the checks of the header
  // comment still run on the certificate the session holds, and a server
  // that refuses it makes a full handshake instead.
  void setResumeSession(TlsSession session) { m_resume_session = std::move(session); }
  // After load(): whether the server took the offered session.
  bool sessionReused() const { return m_ssl && SSL_session_reused(m_ssl.get()) == 1; }
  // The connection's session as it stands, to offer on the next connection
  // to the same server; null when it cannot be resumed (a TLS 1.3 server
  // sends its ticket after the handshake, so ask after the first reply).
  TlsSession resumableSession() const;

  // Handshake as client, then the checks of the header comment. 0 or -1
  // (error(): error_invalid_fd, error_verify, error_change, error_policy
  // before any byte is sent, or a buffered
  // I/O error for a failed handshake). On failure the connection object
  // is freed; the socket stays open.
  [[nodiscard]] int load(IOBase& io) override;

  [[nodiscard]] int verifyResult() const;
  [[nodiscard]] int verifyHostname() const;
  // 0 when there is no pin or the peer's certificate is the pinned one
  // (hash and signature), -1 otherwise.
  [[nodiscard]] int verifySignature() const;
  // The peer certificate's signature value as lower-case hex pairs joined
  // by ':'; `*out` unchanged without a peer certificate. Always 0.
  [[nodiscard]] int getPeerSSLSignature(std::string* out) const;
  // The peer certificate's CertificateHash; `*out` unchanged without a
  // peer certificate. Always 0.
  [[nodiscard]] int getPeerCertificateHash(std::string* out) const;
  // The peer certificate's subject, one line in RFC 2253's form with its
  // characters as they are (UTF-8); `*out` unchanged without a peer
  // certificate. Always 0.
  [[nodiscard]] int getPeerCertificateSubject(std::string* out) const;
  // After load() refused the peer's certificate (verification or a changed
  // pin), that certificate's signature, in getPeerSSLSignature's form, so a
  // caller can show it and pin it if the user accepts; "" otherwise.
  const std::string& refusedPeerSignature() const { return m_refused_signature; }
  // The same certificate's CertificateHash; "" when nothing was refused.
  const std::string& refusedPeerCertificateHash() const { return m_refused_certificate_hash; }
  // The same certificate's subject; "" when nothing was refused.
  const std::string& refusedPeerCertificateSubject() const { return m_refused_certificate_subject; }
  // The subject of `certificate` as getPeerCertificateSubject gives it; ""
  // for null.
  static std::string CertificateSubject(X509* certificate);

  // The host-name check of `certificate` (may be null): 0 when `host` is
  // an address among its IP entries or a name it carries by OpenSSL's own
  // rules (X509_check_host: DNS entries, the CN only when there are none, a
  // wildcard as one whole left-most label), -1 otherwise and for an empty
  // host.
  static int CheckCertificateHost(X509* certificate, const std::string& host);
  // SHA-256 of the DER encoding of `certificate` as 64 lower-case hex
  // digits; "" for null.
  static std::string CertificateHash(X509* certificate);

 private:
  bool m_need_verify = false;
  std::string m_hostname;     // empty: refused when verification is on
  std::string m_signature;          // empty: no pin
  std::string m_certificate_hash;   // empty: no pin
  std::string m_refused_signature;         // set by a failed load()
  std::string m_refused_certificate_hash;  // set by a failed load()
  std::string m_refused_certificate_subject;  // set by a failed load()
  bool m_trust_on_first_use = false;
  TlsSession m_resume_session;  // null: a full handshake
  // False when the system's configuration and our minimum share no
  // version or suite; fixed at construction.
  bool m_policy_allows_us = true;
};

class SslServerSocket : public SslSocket {
 public:
  // Version-flexible server, SSLv2/SSLv3 off, ECDH on P-256.
  SslServerSocket();
  // A server on the context of `configured` (its certificate, key, suites,
  // session cache and ticket keys), which it shares: a server that makes
  // one configured socket and a socket per connection from it reads its
  // key once and resumes the sessions of its earlier connections. The
  // setters then change the shared context.
  explicit SslServerSocket(const SslServerSocket& configured);

  [[nodiscard]] int setCipherList(const std::string& list);       // 0 or -1
  [[nodiscard]] int setCertificate(const std::string& path);      // PEM chain file; 0 or -1
  [[nodiscard]] int setPrivateKey(const std::string& path);       // PEM key file; 0 or -1
  // Handshake as server, no verification of the peer. 0 or -1.
  [[nodiscard]] int load(IOBase& io) override;
};

}  // namespace cat
