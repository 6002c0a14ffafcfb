#include "libquilcat/lib/bio/ssl-socket.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "libquilcat/lib/bio/controller/buffered-io-controller.h"

namespace cat {

namespace {

// As the plain channel's: an abort is seen within one slice.
constexpr int64_t kWaitSliceMs = 100;
constexpr size_t kMaxCaPathBytes = 4095;   // room for the terminating zero in 4096
// TLS 1.0 and 1.1 are deprecated (RFC 8996); every server speaks 1.2.
constexpr int kClientMinVersion = TLS1_2_VERSION;
constexpr const char* kTls13Suites =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

// TLS 1.2 suites with forward secrecy only (ECDHE): a recorded session must
// not open to a server key that leaks later. The ECDHE-RSA suites the
// servers have always been offered, and their ECDSA forms for servers with
// an EC key (the stand-in's P-256 certificate); no RC4 (RFC 7465), no
// static-RSA key exchange.
constexpr const char* kClientCipherList =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-SHA256:ECDHE-RSA-AES128-SHA256:"
    "ECDHE-ECDSA-AES128-SHA:ECDHE-RSA-AES128-SHA:ECDHE-ECDSA-AES256-SHA384:ECDHE-RSA-AES256-SHA384:"
    "ECDHE-ECDSA-AES256-SHA:ECDHE-RSA-AES256-SHA";

// The names of the suites `ctx` offers as made, which is what the system's
// OpenSSL configuration allows.
std::vector<std::string> SuitesOffered(SSL_CTX* ctx) {
  std::vector<std::string> names;
  STACK_OF(SSL_CIPHER)* suites = SSL_CTX_get_ciphers(ctx);
  for (int i = 0; suites != nullptr && i < sk_SSL_CIPHER_num(suites); ++i) {
    names.emplace_back(SSL_CIPHER_get_name(sk_SSL_CIPHER_value(suites, i)));
  }
  return names;
}

// The suites of the ':'-separated `ours` that `allowed` holds, in our
// order: an administrator who forbids a suite forbids it to us too.
std::string SuitesWithin(const char* ours, const std::vector<std::string>& allowed) {
  std::string kept;
  const std::string list(ours);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(start, end - start);
    if (std::find(allowed.begin(), allowed.end(), name) != allowed.end()) {
      if (!kept.empty()) kept += ':';
      kept += name;
    }
    start = end + 1;
  }
  return kept;
}

// Narrows what the system's configuration gave the client context `ctx`
// to our own minimum: TLS 1.2 or later, `tls12_suites` in TLS 1.2,
// kTls13Suites in TLS 1.3, each only where the configuration allows it
// too. False when nothing is left that both allow (the context is then
// left offering no version at all).
bool KeepWithinSystemPolicy(SSL_CTX* ctx, const char* tls12_suites) {
  const std::vector<std::string> allowed = SuitesOffered(ctx);
  const std::string tls13 = SuitesWithin(kTls13Suites, allowed);
  long min_version = std::max<long>(SSL_CTX_get_min_proto_version(ctx), kClientMinVersion);
  long max_version = SSL_CTX_get_max_proto_version(ctx);   // 0: the newest the library has
  SSL_CTX_set_ciphersuites(ctx, tls13.c_str());
  if (tls13.empty() && (max_version == 0 || max_version > TLS1_2_VERSION)) max_version = TLS1_2_VERSION;
  const std::string tls12 = SuitesWithin(tls12_suites, allowed);
  if (tls12.empty() || SSL_CTX_set_cipher_list(ctx, tls12.c_str()) != 1) {
    ERR_clear_error();
    min_version = std::max<long>(min_version, TLS1_3_VERSION);
  }
  const bool usable = max_version == 0 || max_version >= min_version;
  SSL_CTX_set_min_proto_version(ctx, usable ? min_version : TLS1_3_VERSION);
  SSL_CTX_set_max_proto_version(ctx, usable ? max_version : TLS1_2_VERSION);
  return usable;
}

SSL_CTX* NewContext(const SSL_METHOD* method) {
  SSL_CTX* ctx = SSL_CTX_new(method);
  if (ctx == nullptr) return nullptr;
  SSL_CTX_set_options(ctx, SSL_OP_NO_SSLv2 | SSL_OP_NO_SSLv3);
  // Writes are retried from the caller's loop, maybe with a shorter length
  // when a rate limit applies.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // Read as many record bytes per receive call as have arrived instead of
  // one record header and body at a time: bulk transfers are bound by
  // system calls.
  SSL_CTX_set_read_ahead(ctx, 1);
  return ctx;
}

// A filter in front of the socket's read side that first hands out the
// bytes a plain reader had received before the switch to TLS (the peer's
// hello may arrive in one packet with the plain header before it), then
// reads through to the socket.
struct HandedOverInput {
  std::string bytes;
  size_t offset = 0;
};

int HandedOverRead(BIO* bio, char* out, int length) {
  auto* state = static_cast<HandedOverInput*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  if (length <= 0) return 0;
  if (state != nullptr && state->offset < state->bytes.size()) {
    const size_t n = std::min(static_cast<size_t>(length), state->bytes.size() - state->offset);
    std::memcpy(out, state->bytes.data() + state->offset, n);
    state->offset += n;
    return static_cast<int>(n);
  }
  BIO* next = BIO_next(bio);
  if (next == nullptr) return 0;
  const int rc = BIO_read(next, out, length);
  BIO_copy_next_retry(bio);
  return rc;
}

int HandedOverWrite(BIO* bio, const char* in, int length) {
  BIO_clear_retry_flags(bio);
  BIO* next = BIO_next(bio);
  if (next == nullptr) return 0;
  const int rc = BIO_write(next, in, length);
  BIO_copy_next_retry(bio);
  return rc;
}

long HandedOverCtrl(BIO* bio, int command, long number, void* pointer) {
  auto* state = static_cast<HandedOverInput*>(BIO_get_data(bio));
  BIO* next = BIO_next(bio);
  if (command == BIO_CTRL_PENDING && state != nullptr && state->offset < state->bytes.size()) {
    return static_cast<long>(state->bytes.size() - state->offset);
  }
  return next != nullptr ? BIO_ctrl(next, command, number, pointer) : 0;
}

int HandedOverCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

int HandedOverDestroy(BIO* bio) {
  delete static_cast<HandedOverInput*>(BIO_get_data(bio));
  BIO_set_data(bio, nullptr);
  return 1;
}

const BIO_METHOD* HandedOverMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_FILTER, "handed-over input");
    if (m == nullptr) return m;
    BIO_meth_set_read(m, HandedOverRead);
    BIO_meth_set_write(m, HandedOverWrite);
    BIO_meth_set_ctrl(m, HandedOverCtrl);
    BIO_meth_set_create(m, HandedOverCreate);
    BIO_meth_set_destroy(m, HandedOverDestroy);
    return m;
  }();
  return method;
}

// The TLS library's socket writes are send() calls with MSG_NOSIGNAL: a
// peer that hung up gives EPIPE, never SIGPIPE, and no write needs the
// signal mask changed around it (four system calls each time). Everything
// else is the library's own socket BIO.
int NoSignalWrite(BIO* bio, const char* in, int length) {
  int fd = -1;
  BIO_clear_retry_flags(bio);
  if (BIO_get_fd(bio, &fd) < 0 || fd < 0 || length <= 0) return length == 0 ? 0 : -1;
  ssize_t rc;
  do {
    rc = ::send(fd, in, static_cast<size_t>(length), MSG_NOSIGNAL);
  } while (rc < 0 && errno == EINTR);
  if (rc <= 0 && BIO_sock_should_retry(static_cast<int>(rc))) BIO_set_retry_write(bio);
  return static_cast<int>(rc);
}

const BIO_METHOD* NoSignalSocketMethod() {
  static BIO_METHOD* const method = [] {
    const BIO_METHOD* plain = BIO_s_socket();
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                 "socket without SIGPIPE");
    if (m == nullptr) return m;
    BIO_meth_set_write(m, NoSignalWrite);
    BIO_meth_set_read(m, BIO_meth_get_read(plain));
    BIO_meth_set_puts(m, BIO_meth_get_puts(plain));
    BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(plain));
    BIO_meth_set_create(m, BIO_meth_get_create(plain));
    BIO_meth_set_destroy(m, BIO_meth_get_destroy(plain));
    return m;
  }();
  return method;
}

// A BIO over the socket `fd` (left open when the BIO goes) that writes
// with NoSignalWrite; null when it cannot be made.
BIO* NewNoSignalSocketBio(int fd) {
  const BIO_METHOD* method = NoSignalSocketMethod();
  BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
  if (bio != nullptr) BIO_set_fd(bio, fd, BIO_NOCLOSE);
  return bio;
}

// Binds `ssl` to `fd` in both directions. True on success.
bool BindToSocket(SSL* ssl, int fd) {
  BIO* bio = NewNoSignalSocketBio(fd);
  if (bio == nullptr) return false;
  SSL_set_bio(ssl, bio, bio);  // one reference serves both directions
  return true;
}

// Binds `ssl` to `fd`, reading `handed_over` first. True on success.
bool BindWithHandedOverInput(SSL* ssl, int fd, std::string handed_over) {
  const BIO_METHOD* method = HandedOverMethod();
  if (method == nullptr) return false;
  BIO* filter = BIO_new(method);
  BIO* reader = BIO_new_socket(fd, BIO_NOCLOSE);
  BIO* writer = NewNoSignalSocketBio(fd);
  if (filter == nullptr || reader == nullptr || writer == nullptr) {
    BIO_free(filter);
    BIO_free(reader);
    BIO_free(writer);
    return false;
  }
  BIO_set_data(filter, new HandedOverInput{std::move(handed_over), 0});
  BIO_push(filter, reader);
  SSL_set_bio(ssl, filter, writer);   // the connection owns both chains now
  return true;
}

struct X509Free { void operator()(X509* x) const { X509_free(x); } };
using X509Ptr = std::unique_ptr<X509, X509Free>;

}  // namespace

// ---- SslSocket ------------------------------------------------------------

SslSocket::SslSocket(SSL_CTX* context) : m_ssl_ctx(context) {}

SslSocket::~SslSocket() { destroySsl(); }

void SslSocket::unload() { destroySsl(); }

int SslSocket::logError() {
  int count = 0;
  while (ERR_get_error() != 0) ++count;
  return count;
}

int SslSocket::createSsl(Socket& socket) {
  if (!m_ssl_ctx) return -1;
  m_ssl.reset(SSL_new(m_ssl_ctx.get()));
  if (!m_ssl) return -1;
  m_io = socket.clone();
  // Every wait goes through the slices below; a blocking socket would let
  // OpenSSL wait inside a call without time-out or abort.
  if (Socket::_setBlocking(socket.fd(), false) != 0) return -1;
  std::string handed_over = std::move(m_handed_over_input);
  m_handed_over_input.clear();
  if (handed_over.empty()) {
    if (!BindToSocket(m_ssl.get(), socket.fd())) return -1;
  } else if (!BindWithHandedOverInput(m_ssl.get(), socket.fd(), std::move(handed_over))) {
    return -1;
  }
  clear();
  return 0;
}

void SslSocket::destroySsl() {
  m_ssl.reset();
  m_io.reset();
}

int SslSocket::loadAndHandshake(IOBase& io, bool connecting, SSL_SESSION* resume) {
  Socket* socket = dynamic_cast<Socket*>(&io);
  if (socket == nullptr) {
    destroySsl();
    m_error = error_invalid_fd;
    return -1;
  }
  destroySsl();
  if (createSsl(*socket) != 0) {
    destroySsl();
    return -1;
  }
  if (connecting) {
    SSL_set_connect_state(m_ssl.get());
    // A session the library cannot offer (another version's, expired) only
    // means a full handshake.
    if (resume != nullptr && SSL_set_session(m_ssl.get(), resume) != 1) ERR_clear_error();
  } else {
    SSL_set_accept_state(m_ssl.get());
  }
  if (handshake() != 0) {
    if (m_error == error_none) m_error = error_syscall;
    destroySsl();
    return -1;
  }
  return 0;
}

int SslSocket::handshake() {
  int rc;
  while ((rc = wait_and_handshake()) > 0) {
  }
  return rc == 0 ? 0 : -1;
}

int SslSocket::wait_and_handshake() {
  if (functionAbort()) {
    m_error = error_abort;
    return -1;
  }
  const int rc = SSL_do_handshake(m_ssl.get());
  if (rc == 1) return 0;
  IOBase::Mode mode = IOBase::MODE_READ_WRITE;
  const int verdict = handleError(rc, mode);
  if (verdict > 0) return waitForIO(mode) == 0 ? 1 : -1;
  if (m_error == error_none) m_error = error_syscall;
  return -1;
}

int SslSocket::waitForIO(IOBase::Mode mode) {
  const time_t start = Now();
  while (!functionAbort()) {
    const int ready = m_io->selectMs(mode, kWaitSliceMs);
    if (ready < 0) {
      m_error = error_syscall;
      return -1;
    }
    if (ready > 0) return 0;
    if (functionTimeout(start)) {
      m_error = error_timeout;
      return -1;
    }
  }
  m_error = error_abort;
  return -1;
}

int SslSocket::handleError(int ret, IOBase::Mode& mode) {
  const int kind = SSL_get_error(m_ssl.get(), ret);
  switch (kind) {
    case SSL_ERROR_NONE:
      return 0;
    case SSL_ERROR_WANT_READ:
      mode = IOBase::MODE_READ;
      return 1;
    case SSL_ERROR_WANT_WRITE:
      mode = IOBase::MODE_WRITE;
      return 1;
    case SSL_ERROR_WANT_X509_LOOKUP:
    case SSL_ERROR_WANT_ACCEPT:
    case SSL_ERROR_WANT_CONNECT:
      return 1;
    case SSL_ERROR_ZERO_RETURN:
      setNoRead();
      setNoWrite();
      return -1;
    case SSL_ERROR_SYSCALL: {
      const int queued = logError();
      if (queued == 0 && ret == 0) {
        setNoRead();
        setNoWrite();
      }
      m_error = error_syscall;
      return -1;
    }
    default: {
      // OpenSSL 3 reports a socket closed without a TLS close as a protocol
      // error; it ends the stream like the system-call case above.
      const unsigned long first = ERR_peek_error();
      if (ERR_GET_REASON(first) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
        setNoRead();
        setNoWrite();
      }
      logError();
      m_error = error_syscall;
      return -1;
    }
  }
}

SslSocket::ssize_type SslSocket::wait_and_read(void* buffer, size_t length) {
  if (functionAbort()) {
    m_error = error_abort;
    return 0;
  }
  const int want = static_cast<int>(std::min<size_t>(length, 1 << 30));
  const int rc = SSL_read(m_ssl.get(), buffer, want);
  if (rc > 0) return rc;
  IOBase::Mode mode = IOBase::MODE_READ_WRITE;
  if (handleError(rc, mode) > 0) (void)waitForIO(mode);
  return 0;
}

SslSocket::ssize_type SslSocket::wait_and_write(const void* buffer, size_t length) {
  if (functionAbort()) {
    m_error = error_abort;
    return 0;
  }
  const int want = static_cast<int>(std::min<size_t>(length, 1 << 30));
  const int rc = SSL_write(m_ssl.get(), buffer, want);
  if (rc > 0) return rc;
  IOBase::Mode mode = IOBase::MODE_READ_WRITE;
  if (handleError(rc, mode) > 0) (void)waitForIO(mode);
  return 0;
}

SslSocket::ssize_type SslSocket::read(void* buffer, size_t length) {
  char* out = static_cast<char*>(buffer);
  size_t total = 0;
  while (m_ssl && isGoodToRead() && total < length) {
    const size_t rest = length - total;
    const size_t size = m_controller ? std::max<size_t>(std::min(m_controller->controlReadSize(rest), rest), 1) : rest;
    const ssize_type got = wait_and_read(out + total, size);
    if (got > 0) {
      total += static_cast<size_t>(got);
      if (m_controller) m_controller->handleAfterRead(static_cast<size_t>(got));
    }
  }
  return static_cast<ssize_type>(total);
}

SslSocket::ssize_type SslSocket::write(const void* buffer, size_t length) {
  if (length == 0) return 0;
  // A peer that hung up gives an error here (EPIPE through NoSignalWrite),
  // never SIGPIPE.
  const char* in = static_cast<const char*>(buffer);
  size_t total = 0;
  while (m_ssl && isGoodToWrite() && total < length) {
    const size_t rest = length - total;
    const size_t size = m_controller ? std::max<size_t>(std::min(m_controller->controlWriteSize(rest), rest), 1) : rest;
    const ssize_type put = wait_and_write(in + total, size);
    if (put > 0) {
      total += static_cast<size_t>(put);
      if (m_controller) m_controller->handleAfterWrite(static_cast<size_t>(put));
    }
  }
  return static_cast<ssize_type>(total);
}

int SslSocket::flush() {
  if (!m_ssl) return -1;
  BIO* wbio = SSL_get_wbio(m_ssl.get());
  if (wbio == nullptr) return -1;
  return BIO_flush(wbio) == 1 ? 0 : -1;
}

// ---- SslClientSocket ------------------------------------------------------

SslClientSocket::SslClientSocket() : SslSocket(NewContext(TLS_client_method())) {
  if (m_ssl_ctx) m_policy_allows_us = KeepWithinSystemPolicy(m_ssl_ctx.get(), kClientCipherList);
}

void SslClientSocket::setVerifyCa(const std::string& path) {
  if (!m_ssl_ctx || path.empty() || path.size() > kMaxCaPathBytes) return;
  if (SSL_CTX_load_verify_locations(m_ssl_ctx.get(), path.c_str(), nullptr) != 1) logError();
}

void SslClientSocket::setVerifyCallback(verify_callback_type callback) {
  if (m_ssl_ctx) SSL_CTX_set_verify(m_ssl_ctx.get(), SSL_VERIFY_NONE, callback);
}

int SslClientSocket::load(IOBase& io) {
  if (!m_policy_allows_us) {
    destroySsl();
    m_error = error_policy;
    return -1;
  }
  if (loadAndHandshake(io, /*connecting=*/true, m_resume_session.get()) != 0) return -1;
  // On a resumed session the certificate is the one the session holds,
  // checked below as on a full handshake.
  X509Ptr peer(SSL_get1_peer_certificate(m_ssl.get()));
  // A signature alone does not name a certificate (it can be copied into
  // another one, and a presented issuer can be made to vouch for it): a pin
  // without the certificate's hash counts as none.
  const bool pinned = isPinned();
  int verdict = error_none;
  if (m_need_verify) {
    // Without a certificate there is nothing to verify: refuse, whatever
    // the library's verification result says.
    if (!peer || verifyResult() != 0 || verifyHostname() != 0) verdict = error_verify;
  } else if (!pinned) {
    // An unknown certificate: only on the caller's explicit request, and
    // only when there is a certificate that can be pinned.
    if (!m_trust_on_first_use || !peer) verdict = error_verify;
  }
  if (verdict == error_none && pinned && verifySignature() != 0) verdict = error_change;
  m_refused_signature.clear();
  m_refused_certificate_hash.clear();
  m_refused_certificate_subject.clear();
  if (verdict != error_none) {
    (void)getPeerSSLSignature(&m_refused_signature);
    (void)getPeerCertificateHash(&m_refused_certificate_hash);
    (void)getPeerCertificateSubject(&m_refused_certificate_subject);
    destroySsl();
    m_error = verdict;
    return -1;
  }
  return 0;
}

TlsSession SslClientSocket::resumableSession() const {
  if (!m_ssl) return nullptr;
  SSL_SESSION* live = SSL_get_session(m_ssl.get());
  if (live == nullptr || SSL_SESSION_is_resumable(live) != 1) return nullptr;
  // A copy: the connection's own session is marked spent when the
  // connection is freed without a TLS close, as a channel's close does.
  SSL_SESSION* copy = SSL_SESSION_dup(live);
  if (copy == nullptr) return nullptr;
  return TlsSession(copy, SSL_SESSION_free);
}

int SslClientSocket::verifyResult() const {
  return m_ssl && SSL_get_verify_result(m_ssl.get()) == X509_V_OK ? 0 : -1;
}

int SslClientSocket::CheckCertificateHost(X509* certificate, const std::string& host) {
  if (certificate == nullptr || host.empty()) return -1;
  // An address is matched against the IP entries only, a name by the
  // library's rules: DNS entries first, the CN only without any, and a
  // wildcard standing for exactly one whole left-most label.
  if (X509_check_ip_asc(certificate, host.c_str(), 0) == 1) return 0;
  constexpr unsigned kFlags = X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS;
  return X509_check_host(certificate, host.data(), host.size(), kFlags, nullptr) == 1 ? 0 : -1;
}

int SslClientSocket::verifyHostname() const {
  if (!m_ssl) return -1;
  X509Ptr peer(SSL_get1_peer_certificate(m_ssl.get()));
  return CheckCertificateHost(peer.get(), m_hostname);
}

int SslClientSocket::verifySignature() const {
  if (!isPinned()) return 0;
  std::string signature, hash;
  (void)getPeerSSLSignature(&signature);
  (void)getPeerCertificateHash(&hash);
  // The hash covers the whole certificate, its key included; the signature
  // stays compared for the readers that know the pin by it.
  return !hash.empty() && hash == m_certificate_hash && signature == m_signature ? 0 : -1;
}

int SslClientSocket::getPeerCertificateSubject(std::string* out) const {
  if (!m_ssl) return 0;
  X509Ptr peer(SSL_get1_peer_certificate(m_ssl.get()));
  if (!peer) return 0;
  *out = CertificateSubject(peer.get());
  return 0;
}

std::string SslClientSocket::CertificateSubject(X509* certificate) {
  if (certificate == nullptr) return std::string();
  std::unique_ptr<BIO, decltype(&BIO_free)> mem(BIO_new(BIO_s_mem()), &BIO_free);
  if (mem == nullptr) return std::string();
  // RFC 2253 order and escaping, but the characters themselves (UTF-8)
  // rather than escapes: the text is shown to the user.
  constexpr unsigned long kFlags = XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB;
  if (X509_NAME_print_ex(mem.get(), X509_get_subject_name(certificate), 0, kFlags) < 0) {
    ERR_clear_error();
    return std::string();
  }
  char* data = nullptr;
  const long length = BIO_get_mem_data(mem.get(), &data);
  return length > 0 && data != nullptr ? std::string(data, static_cast<size_t>(length)) : std::string();
}

int SslClientSocket::getPeerCertificateHash(std::string* out) const {
  if (!m_ssl) return 0;
  X509Ptr peer(SSL_get1_peer_certificate(m_ssl.get()));
  if (!peer) return 0;
  *out = CertificateHash(peer.get());
  return 0;
}

std::string SslClientSocket::CertificateHash(X509* certificate) {
  if (certificate == nullptr) return std::string();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // X509_digest hashes the certificate's DER encoding as received.
  if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1 || length != 32) {
    ERR_clear_error();
    return std::string();
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0f]);
  }
  return text;
}

int SslClientSocket::getPeerSSLSignature(std::string* out) const {
  if (!m_ssl) return 0;
  X509Ptr peer(SSL_get1_peer_certificate(m_ssl.get()));
  if (!peer) return 0;
  const ASN1_BIT_STRING* signature = nullptr;
  const X509_ALGOR* algorithm = nullptr;
  X509_get0_signature(&signature, &algorithm, peer.get());
  if (signature == nullptr) return 0;
  // The library's own dump: "xx:xx:..." in lines of 18 bytes.
  std::unique_ptr<BIO, decltype(&BIO_free)> mem(BIO_new(BIO_s_mem()), &BIO_free);
  if (mem == nullptr) return 0;
  if (X509_signature_dump(mem.get(), signature, 0) == 1) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(mem.get(), &data);
    std::string text;
    for (long i = 0; i < length; ++i) {
      if (data[i] != '\n' && data[i] != '\r') text.push_back(data[i]);
    }
    *out = text;
  }
  return 0;
}

// ---- SslServerSocket ------------------------------------------------------

SslServerSocket::SslServerSocket() : SslSocket(NewContext(TLS_server_method())) {
  if (!m_ssl_ctx) return;
  // The server's TLS 1.2 suites and versions are its caller's
  // (setCipherList) and the system's.
  SSL_CTX_set_ciphersuites(m_ssl_ctx.get(), SuitesWithin(kTls13Suites, SuitesOffered(m_ssl_ctx.get())).c_str());
  SSL_CTX_set1_groups_list(m_ssl_ctx.get(), "P-256");
}

SslServerSocket::SslServerSocket(const SslServerSocket& configured) : SslSocket(nullptr) {
  SSL_CTX* shared = configured.m_ssl_ctx.get();
  if (shared != nullptr && SSL_CTX_up_ref(shared) == 1) m_ssl_ctx.reset(shared);
}

int SslServerSocket::setCipherList(const std::string& list) {
  if (!m_ssl_ctx || SSL_CTX_set_cipher_list(m_ssl_ctx.get(), list.c_str()) != 1) {
    logError();
    return -1;
  }
  return 0;
}

int SslServerSocket::setCertificate(const std::string& path) {
  if (!m_ssl_ctx || SSL_CTX_use_certificate_chain_file(m_ssl_ctx.get(), path.c_str()) != 1) {
    logError();
    return -1;
  }
  return 0;
}

int SslServerSocket::setPrivateKey(const std::string& path) {
  if (!m_ssl_ctx ||
      SSL_CTX_use_PrivateKey_file(m_ssl_ctx.get(), path.c_str(), SSL_FILETYPE_PEM) != 1) {
    logError();
    return -1;
  }
  return 0;
}

int SslServerSocket::load(IOBase& io) { return loadAndHandshake(io, /*connecting=*/false); }

}  // namespace cat
