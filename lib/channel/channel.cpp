/*
 * Moves exact byte counts, big-endian integers and file ranges over a socket, in plain form or
 * over TLS. Traffic runs through m_bio, a buffered reader and writer on m_socket, which
 * ConvertToSSLChannel replaces with a TLS object. Small writes collect in m_gather and go out on
 * FlushWrite, before a read, when room runs out or at Close. Open has to succeed first, and the
 * pins, host name and trust flags must be set before the conversion, which reads them. An enabled
 * digest has to see the bytes, so file transfers then go through Read and Write in chunks.
 */
#include "lib/channel/channel.h"

#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/platform/socket.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/named-digest.h"
#include "libquilcat/lib/bio/buffered-io.h"
#include "libquilcat/lib/bio/ssl-socket.h"
#include "libquilcat/lib/io/file.h"
#include "libquilcat/lib/io/socket.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "libquilcat/lib/utils/net.h"

namespace {

constexpr const char* kLog = "channel_debug";
// A close may wait up to this long for unsent data to leave.
constexpr int kLingerSeconds = 1;
constexpr int kKeepAliveIdleSeconds = 150;       // first probe after 150 s idle
constexpr int kKeepAliveIntervalSeconds = 10;    // then one every 10 s
// Larger than kGatherBytes, so a full chunk passes straight through Write, while a short last
// chunk may stay gathered until the next flush.
constexpr size_t kFallbackChunkBytes = 81920;
// Gathered output: a request or reply of the protocol fits, and a TLS
// write of it is four full records at most.
constexpr size_t kGatherBytes = 65536;

// The system-wide code of a failed file receive.
int CodeFromBufferedError(int error) {
  // Too big and disk full stay distinct so that the caller can report them; every other error
  // becomes ERR_IO.
  switch (error) {
    case cat::BufferedIOBase::error_fbig: return ERR_FILE_TOO_BIG;
    case cat::BufferedIOBase::error_nospace: return ERR_DISKFULL;
    default: return ERR_IO;
  }
}

// The address as the resolver's numeric form, without brackets or a port
// suffix, so that connecting never asks a name server. Empty when `ip` is
// no address.
std::string NumericAddress(const char* ip, bool* is_v6) {
  // The parsed port is dropped, since the caller passes its own. IPv6 comes out as eight plain
  // groups without shortening, so fe80::1 becomes fe80:0:0:0:0:0:0:1; with four digits in each
  // group that is 39 characters, which fits text.
  unsigned v4[4];
  unsigned v6[8];
  int port = -1;
  char text[64];
  if (cat::Net::ParseIPv4(ip, v4, &port) == 0) {
    *is_v6 = false;
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", v4[0], v4[1], v4[2], v4[3]);
    return text;
  }
  if (cat::Net::ParseIPv6(ip, v6, &port) == 0) {
    *is_v6 = true;
    std::snprintf(text, sizeof(text), "%x:%x:%x:%x:%x:%x:%x:%x", v6[0], v6[1], v6[2], v6[3], v6[4],
                  v6[5], v6[6], v6[7]);
    return text;
  }
  return std::string();
}

}  // namespace

// ---- controller ---------------------------------------------------------------

void Channel::ChannelController::handleAfterWrite(size_t size) {
  // The reporter is set only while SendfileSystem or RecvfileThrough runs, so ordinary protocol
  // bytes do not count as progress. The base class call must stay, as it does the bandwidth
  // accounting.
  if (reporter != nullptr) reporter->Report(size);
  cat::BandwidthController::handleAfterWrite(size);
}

void Channel::ChannelController::handleAfterRead(size_t size) {
  if (reporter != nullptr) reporter->Report(size);
  cat::BandwidthController::handleAfterRead(size);
}

// ---- process-wide TLS settings -----------------------------------------------

std::string Channel::m_server_cipher_list;
// These settings belong to the whole process and have no lock, so they should be in place before
// channels start converting on other threads.
std::string Channel::m_cert_path;
std::string Channel::m_key_path;
ustring Channel::m_ca_path("/certs.pem");

// A new value takes effect at the next server conversion, where CreateSSLServer compares the
// settings with those its shared context was made from.
void Channel::SetServerCipherList(const std::string& list) { m_server_cipher_list = list; }
void Channel::SetCERTPath(const std::string& path) { m_cert_path = path; }
void Channel::SetPriKeyPath(const std::string& path) { m_key_path = path; }
void Channel::SetVerifyCAPath(const ustring& path) { m_ca_path = path; }

// ---- life cycle -----------------------------------------------------------------

Channel::Channel(size_t /*capacity*/) : channel_controller(std::make_unique<ChannelController>()) {}

// Close goes first because m_bio holds a raw pointer to the controller and still flushes at that
// point.
Channel::~Channel() {
  Close();
  channel_controller.reset();
}

int Channel::Open(const ustring& /*path*/) { return 0; }

// Takes over a connected socket. An open channel refuses with ERR_INVAL, and the passed socket
// then stays the caller's to close; after ERR_SYS it has already been assigned, and Close will
// close it.
int Channel::Open(socket_type socket, bool nonblock) {
  if (m_socket && m_socket->isValid()) {
    LK_LOG(Logger::L_ERR, kLog, "Open: Channel already opened.");
    return ERR_INVAL;
  }
  if (!m_socket) m_socket = std::make_unique<cat::Socket>();
  m_socket->assign(socket);
  if (!m_socket->isValid()) return ERR_INVAL;
  if (nonblock) {
    if (m_socket->setLinger(kLingerSeconds) != 0) {
      LK_LOG(Logger::L_WARNING, kLog, "Open: SetLinger to socket [%d] failed, %s\n", socket,
             platform::ErrorText(m_socket->error()).c_str());
      return ERR_SYS;
    }
    if (m_socket->setBlocking(false) != 0) {
      LK_LOG(Logger::L_WARNING, kLog, "Open: SetNonBlock to socket [%d] failed, %s\n", socket,
             platform::ErrorText(m_socket->error()).c_str());
      return ERR_SYS;
    }
  }
  (void)platform::sockets::SetNoDelay(socket, true);  // not a TCP socket: nothing to do
  CreateBufferIO();
  LK_LOG(Logger::L_DEBUG, kLog, "Channel: opening socket %d\n", socket);
  return 0;
}

// Returns -1 for anything but a numeric address, so a host name fails here without a lookup. The
// controller's flag goes along so that a connect in progress can be given up.
Channel::socket_type Channel::CreateSocketAndConnectWithTimeout(const char* ip, int port) {
  bool is_v6 = false;
  const std::string address = NumericAddress(ip, &is_v6);
  if (address.empty()) return -1;
  const int timeout = static_cast<int>(channel_timeout);
  return is_v6 ? cat::Socket::connectIPv6(address.c_str(), port, timeout, channel_controller->flag)
               : cat::Socket::connectIPv4(address.c_str(), port, timeout, channel_controller->flag);
}

// Unlike the overload for a ready socket, this one replaces an open connection. It connects first,
// so a failed attempt leaves the old connection working.
int Channel::Open(const char* ip, int port) {
  if (ip == nullptr || port < 0) return ERR_INVAL;
  const socket_type fd = CreateSocketAndConnectWithTimeout(ip, port);
  if (fd < 0) return ERR_IO;
  if (m_socket && m_socket->isValid()) {
    // Reopening: the previous reader/writer goes with its connection.
    m_bio.reset();
    // Both resets are needed: CreateBufferIO would reuse an old TLS object, and a flag left true
    // would make ConvertToSSLChannel return 0 without a handshake on the new connection.
    m_isSSL = false;
    m_socket->shutdown();
    m_socket->close();
  }
  if (!m_socket) m_socket = std::make_unique<cat::Socket>();
  m_socket->assign(fd);
  if (m_socket->setLinger(kLingerSeconds) != 0) {
    m_socket->shutdown();
    m_socket->close();
    return ERR_SYS;
  }
  // Small writes are already gathered here, so delaying short segments in the kernel would only
  // hold back a flushed request. Failure costs speed, not correctness, and is only logged.
  if (platform::sockets::SetNoDelay(fd, true) != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "Channel::Open: TCP no-delay failed (ignoring)\n");
  }
  if (SetupTcpKeepAlive(fd) != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "Channel::Open: SetupTcpKeepAlive failed (ignoring)\n");
  }
  CreateBufferIO();
  return 0;
}

// Binds m_bio to the current socket. Clearing m_gathered drops output collected for an earlier
// connection, which must not reach the new peer. The controller and timeout are set again because
// m_bio may be a new object.
void Channel::CreateBufferIO() {
  m_gathered = 0;
  if (!m_bio) m_bio = std::make_unique<cat::BufferedIO>();
  m_bio->unload();
  (void)m_bio->load(*m_socket);
  m_bio->setController(channel_controller.get());
  m_bio->setTimeout(channel_timeout);
}

// Only prepares the socket: with linger on at zero seconds, a later close of a TCP connection
// discards unsent data and resets the connection instead of ending it in order.
void Channel::Abandon() {
  const socket_type fd = GetFd();
  if (fd < 0) return;
  if (platform::sockets::SetLinger(fd, true, 0) != 0) {
    LK_LOG(Logger::L_WARNING, kLog, "Abandon: SetLinger 0 on socket [%d] failed\n", static_cast<int>(fd));
  }
}

// The order matters: gathered bytes enter m_bio, m_bio is flushed, and only then does the socket
// shut down. Failures are not returned, so a caller that must know whether its data left calls
// FlushWrite first. A second call finds both pointers null and does no harm, which the destructor
// relies on.
void Channel::Close() {
  if (m_bio) (void)SendGathered();
  DropBandwidthConfig();
  m_gathered = 0;
  if (m_bio) {
    const int rc = m_bio->flush();
    if (rc < 0) {
      LK_LOG(Logger::L_WARNING, kLog, "FlushWrite: %s\n", ErrorCodeText(rc));
    }
    m_bio->unload();
    m_bio.reset();
  }
  if (m_socket) {
    m_socket->shutdown();
    m_socket->close();
    m_socket.reset();
  }
  // Pins and trust flags do not survive a close and must be set again before the next conversion.
  // The host name, the session to resume and the digest are not reset here.
  m_ssl_signature = ustring();
  m_ssl_certificate_hash = ustring();
  m_refused_peer_signature = ustring();
  m_refused_peer_certificate_hash = ustring();
  m_refused_peer_certificate_subject = ustring();
  m_is_allowing_untrust = true;
  m_trust_on_first_use = false;
  LK_LOG(Logger::L_DEBUG, kLog, "Channel has been closed.\n");
  m_isSSL = false;
}

Channel::socket_type Channel::GetFd() { return m_socket ? m_socket->fd() : -1; }

// The value is kept for the next connect and file copy as well as applied to the open connection.
void Channel::SetTimeout(uint32_t seconds) {
  channel_timeout = seconds;
  if (m_bio) m_bio->setTimeout(seconds);
}

// The pointer is borrowed: connects and the file copies read through it later, so the integer must
// outlive its use by the channel.
void Channel::SetFlag(int* flag) { channel_controller->flag = flag; }

// Judged by m_bio alone: a peer that hangs up does not make this true, and after a refused TLS
// conversion the channel still counts as open.
bool Channel::IsClosed() { return !m_bio; }

// ---- settings ---------------------------------------------------------------------

void Channel::SetBandwidthConfig(std::unique_ptr<cat::BandwidthConfig> config) {
  // The old limit always goes, so passing null simply removes it.
  DropBandwidthConfig();
  if (!config) return;
  m_bandwidth_config = std::move(config);
  channel_controller->setBandwidthConfig(m_bandwidth_config.get());
}

void Channel::DropBandwidthConfig() {
  // The controller holds a raw pointer to the config, so it is cleared before the config is freed.
  channel_controller->setBandwidthConfig(nullptr);
  m_bandwidth_config.reset();
}

int Channel::SetTcpNoDelay(bool enable) {
  if (!m_socket || !m_socket->isValid()) {
    LK_LOG(Logger::L_CRIT, kLog, "Invalid socket\n");
    return -1;
  }
  const int rc = platform::sockets::SetNoDelay(m_socket->fd(), enable);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to enable tcp nodelay. (fd: %d, error: %d)\n", m_socket->fd(), -rc);
    return -1;
  }
  return 0;
}

int Channel::SetupTcpKeepAlive(socket_type socket) {
  // The timing is set before keep-alive is turned on, so probing does not begin with the system's
  // default intervals.
  int rc = platform::sockets::SetKeepAliveTiming(socket, kKeepAliveIdleSeconds, kKeepAliveIntervalSeconds);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Channel::SetupTcpKeepAlive: WSAIoctl failed [%d]\n", -rc);
    return -1;
  }
  rc = platform::sockets::SetKeepAlive(socket, true);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Channel::SetupTcpKeepAlive: setsockopt failed [%d]\n", -rc);
    return -1;
  }
  return 0;
}

// ---- digest -------------------------------------------------------------------------

bool Channel::EnableHash(bool enable, const ustring& algorithm) {
  // Each call starts from a clean state, also when the digest was already on. If Create gives
  // null, the result is false and the digest stays off. Turning it on also changes the route that
  // Sendfile and Recvfile take.
  m_hash_handler.reset();
  if (!enable) return true;
  m_hash_handler = NamedDigest::Create(algorithm.str());
  return m_hash_handler != nullptr;
}

ustring Channel::GetHash() {
  if (!m_hash_handler) return ustring();
  return ustring(m_hash_handler->HexDigest());
}

void Channel::ResetHash() {
  // If the digest cannot be restarted it is dropped, so GetHash gives an empty string instead of a
  // value that mixes old and new bytes.
  if (m_hash_handler && !m_hash_handler->Reset()) m_hash_handler.reset();
}

// ---- TLS ------------------------------------------------------------------------------

std::unique_ptr<cat::SslClientSocket> Channel::CreateSSLClient(bool allow_untrust, const ustring& hostname,
                                                               const ustring& signature,
                                                               const ustring& certificate_hash,
                                                               bool trust_on_first_use) {
  auto client = std::make_unique<cat::SslClientSocket>();
  // With allow_untrust the CA check is off and the pin decides instead. The signature and the
  // certificate hash are needed together: a self-signed certificate with only its signature
  // pinned, or with no pin and no trust on first use, ends in ERR_SSL_VERIFY_FAIL.
  client->setVerify(!allow_untrust);
  client->setVerifyCa(m_ca_path.str());
  client->setVerifyCallback(nullptr);
  client->setVerifyHostname(hostname.str());
  client->setVerifySignature(signature.str());
  client->setVerifyCertificateHash(certificate_hash.str());
  client->setTrustOnFirstUse(trust_on_first_use);
  client->setResumeSession(m_resume_session);
  return client;
}

namespace {

// What a server context was made from: the settings and the identity of
// the two files, so that files replaced under the same names make a new
// context.
struct ServerContextSource {
  std::string cipher_list;
  std::string cert_path;
  std::string key_path;
  std::string files;  // device, inode, size and change time of both files

  // Defaulted, so a field added to the struct joins the comparison without further work.
  bool operator==(const ServerContextSource& other) const = default;
};

// A file rewritten in place keeps its device and inode, and perhaps its size, but its change time
// moves, so the text differs. A file that cannot be examined gives "-", which again differs once
// the file appears.
std::string FileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "-";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

// The one server context of the process: every server channel's TLS
// socket shares it, so the key is read once, not at every connection, and
// a client's session (in the context's cache, or a ticket under its keys)
// is resumed on its next connection.
struct SharedServerContext {
  cat::ThreadMutex mu;
  ServerContextSource source;                         // guarded by mu
  std::unique_ptr<cat::SslServerSocket> configured;   // guarded by mu; null until the first conversion
};

// Built on first use; the language makes the initialization of a local static happen once even
// when several threads arrive together.
SharedServerContext& ServerContext() {
  static SharedServerContext context;
  return context;
}

}  // namespace

// Examines both files at every conversion, but loads them only when the settings or file
// identities differ from those of the shared context. Returns null when the key, the certificate
// or the cipher list is rejected.
std::unique_ptr<cat::SslServerSocket> Channel::CreateSSLServer() {
  const ServerContextSource source{m_server_cipher_list, m_cert_path, m_key_path,
                                   FileIdentity(m_cert_path) + "/" + FileIdentity(m_key_path)};
  SharedServerContext& shared = ServerContext();
  cat::LockGuard lock(shared.mu);
  if (!shared.configured || !(shared.source == source)) {
    // Built in a local first: on failure the shared pair stays as it was, this conversion fails,
    // and the next one tries to load again.
    auto server = std::make_unique<cat::SslServerSocket>();
    if (!m_server_cipher_list.empty() && server->setCipherList(m_server_cipher_list) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "setCipherList failed, cipher list = '%s'\n", m_server_cipher_list.c_str());
      return nullptr;
    }
    if (server->setPrivateKey(m_key_path) != 0 || server->setCertificate(m_cert_path) != 0) return nullptr;
    shared.configured = std::move(server);
    shared.source = source;
  }
  // The new object is made while the lock is still held, so another thread cannot replace the
  // shared one in the middle of it.
  return std::make_unique<cat::SslServerSocket>(*shared.configured);
}

std::unique_ptr<cat::SslSocket> Channel::CreateSSLSocket(bool is_server) {
  if (is_server) return CreateSSLServer();
  return CreateSSLClient(m_is_allowing_untrust, m_ssl_hostname, m_ssl_signature, m_ssl_certificate_hash,
                         m_trust_on_first_use);
}

std::unique_ptr<cat::SslSocket> Channel::CreateRelayTlsClient(const std::string& relay_host) {
  // A host name set on the channel wins; only without one is the certificate checked against the
  // relay's own name. The same pins and trust flags apply as for a direct connection.
  const ustring host = m_ssl_hostname.empty() ? ustring(relay_host) : m_ssl_hostname;
  return CreateSSLClient(m_is_allowing_untrust, host, m_ssl_signature, m_ssl_certificate_hash, m_trust_on_first_use);
}

// Runs the handshake on the open connection and swaps m_bio only after success. On failure the
// plain m_bio stays, so IsClosed remains false and the details of the refused certificate can
// still be asked for.
int Channel::ConvertToSSLChannel(bool is_server) {
  if (m_isSSL) {
    LK_LOG(Logger::L_WARNING, kLog, "ConvertToSSLChannel: Channel is SSL channel, no need to be converted\n");
    return 0;
  }
  if (!m_bio || !m_socket || !m_socket->isValid()) return ERR_IO;
  // Created before any pending output is sent, so a server key or certificate that cannot be
  // loaded fails without putting a byte on the wire.
  std::unique_ptr<cat::SslSocket> tls = CreateSSLSocket(is_server);
  if (!tls) return ERR_IO;
  // Pending plain output belongs before the handshake.
  if (SendGathered() != 0 || m_bio->flush() != 0) return ERR_IO;
  // Cleared on every attempt, so that what the getters return belongs to this handshake and not to
  // an earlier refusal.
  m_refused_peer_signature = ustring();
  m_refused_peer_certificate_hash = ustring();
  m_refused_peer_certificate_subject = ustring();
  if (m_bio->handoverTo(*tls) != 0) {
    // The TLS object is destroyed on return, so the refused certificate's details are copied out
    // now. In the server role the cast gives null and nothing is recorded.
    if (auto* client = dynamic_cast<cat::SslClientSocket*>(tls.get())) {
      m_refused_peer_signature = ustring(client->refusedPeerSignature());
      m_refused_peer_certificate_hash = ustring(client->refusedPeerCertificateHash());
      m_refused_peer_certificate_subject = ustring(client->refusedPeerCertificateSubject());
    }
    switch (tls->error()) {
      case cat::SslSocket::error_verify: return ERR_SSL_VERIFY_FAIL;
      case cat::SslSocket::error_change: return ERR_SSL_CHANGE;
      case cat::SslSocket::error_policy: {
        // OpenSSL hands over an allocated string that the caller frees. The lambda is needed
        // because OPENSSL_free is a macro and cannot be passed as a function.
        std::unique_ptr<char, void (*)(char*)> file(CONF_get1_default_config_file(),
                                                   [](char* p) { OPENSSL_free(p); });
        LK_LOG(Logger::L_ERR, kLog,
               "TLS cannot start: the OpenSSL configuration (%s) allows no protocol version or cipher suite "
               "that this program accepts (TLS 1.2 or later, with forward secrecy)\n",
               file ? file.get() : "the library's default");
        // The caller sees the same code as for a broken connection; only the log line above tells
        // the two apart.
        return ERR_IO;
      }
      default: return ERR_IO;
    }
  }
  m_bio = std::move(tls);
  m_isSSL = true;
  return 0;
}

int Channel::GetPeerSSLSignature(ustring* signature) {
  // The answer comes from the live TLS client or, while m_bio is still plain after a refusal, from
  // the stored copy. The result is 0 in either case and the output is left untouched when nothing
  // is known, so callers should pass in an empty string and test that.
  auto* client = dynamic_cast<cat::SslClientSocket*>(m_bio.get());
  if (client != nullptr && signature != nullptr) {
    // A certificate always carries a signature: empty means none was shown.
    std::string text;
    (void)client->getPeerSSLSignature(&text);
    if (!text.empty()) *signature = ustring(text);
  } else if (client == nullptr && signature != nullptr && !m_refused_peer_signature.empty()) {
    *signature = m_refused_peer_signature;
  }
  return 0;
}

int Channel::GetPeerSSLCertificateHash(ustring* sha256_hex) {
  // Works like GetPeerSSLSignature: after ERR_SSL_CHANGE, for example, the cast gives null and the
  // stored hash of the refused certificate is returned.
  auto* client = dynamic_cast<cat::SslClientSocket*>(m_bio.get());
  if (client != nullptr && sha256_hex != nullptr) {
    std::string text;
    (void)client->getPeerCertificateHash(&text);
    if (!text.empty()) *sha256_hex = ustring(text);
  } else if (client == nullptr && sha256_hex != nullptr && !m_refused_peer_certificate_hash.empty()) {
    *sha256_hex = m_refused_peer_certificate_hash;
  }
  return 0;
}

int Channel::GetPeerSSLCertificateSubject(ustring* subject) {
  auto* client = dynamic_cast<cat::SslClientSocket*>(m_bio.get());
  if (client != nullptr && subject != nullptr) {
    std::string text;
    (void)client->getPeerCertificateSubject(&text);
    if (!text.empty()) *subject = ustring(text);
  } else if (client == nullptr && subject != nullptr && !m_refused_peer_certificate_subject.empty()) {
    *subject = m_refused_peer_certificate_subject;
  }
  return 0;
}

bool Channel::IsTlsSessionReused() const {
  if (!m_isSSL) return false;
  auto* client = dynamic_cast<cat::SslClientSocket*>(m_bio.get());
  // The client class keeps its own answer; for the server role the question goes to OpenSSL
  // directly.
  if (client != nullptr) return client->sessionReused();
  auto* tls = dynamic_cast<cat::SslSocket*>(m_bio.get());
  return tls != nullptr && tls->getSsl() != nullptr && SSL_session_reused(tls->getSsl()) == 1;
}

// Null for a plain or server channel. Under TLS 1.3 session tickets arrive after the handshake, so
// ask once a reply has been read.
cat::TlsSession Channel::GetTlsSession() const {
  auto* client = m_isSSL ? dynamic_cast<cat::SslClientSocket*>(m_bio.get()) : nullptr;
  return client != nullptr ? client->resumableSession() : nullptr;
}

int Channel::GetPeerInfo(ustring* /*ip*/, int* /*port*/) { return ERR_SYS; }

// ---- exact reads and writes --------------------------------------------------------

int Channel::Read(void* buffer, size_t length) {
  size_t count = 0;
  return Read(buffer, length, &count);
}

// All or nothing for the caller: if 100 bytes are wanted and the stream ends after 60, the digest
// takes the 60, count stays unchanged and ERR_IO is returned. A zero length succeeds even on a
// closed channel.
int Channel::Read(void* buffer, size_t length, size_t* count) {
  if (length == 0) {
    if (count != nullptr) *count = 0;
    return 0;
  }
  if (!m_bio) {
    LK_LOG(Logger::L_DEBUG, kLog, "Read failed: channel has been closed.\n");
    return ERR_IO;
  }
  // The peer answers what it was sent: send it before waiting.
  if (m_gathered > 0 && (SendGathered() != 0 || m_bio->flush() != 0)) return ERR_IO;
  if (!m_bio->isGoodToRead()) return ERR_IO;
  const cat::BufferedIOBase::ssize_type got = m_bio->read(buffer, length);
  if (got > 0 && m_hash_handler) m_hash_handler->Update(buffer, static_cast<size_t>(got));
  if (got != static_cast<cat::BufferedIOBase::ssize_type>(length)) return ERR_IO;
  LK_LOG(Logger::L_DEBUG, kLog, "Read %d bytes \n", static_cast<int>(got));
  if (count != nullptr) *count = length;
  return 0;
}

// Offers bytes that are already buffered, without waiting. Null tells the caller to use Read, also
// while output is gathered, because Read is what sends it. The digest sees the bytes only in
// ConsumeRead.
const char* Channel::PeekRead(size_t* available) {
  *available = 0;
  if (!m_bio || m_gathered > 0 || !m_bio->isGoodToRead()) return nullptr;
  const char* bytes = m_bio->peekBuffered(available);
  return *available == 0 ? nullptr : bytes;
}

void Channel::ConsumeRead(size_t n) {
  if (!m_bio || n == 0) return;
  size_t available = 0;
  const char* bytes = m_bio->peekBuffered(&available);
  // Never consumes more than is buffered: asking for 10 with 4 available takes 4.
  n = std::min(n, available);
  // The digest is fed first, since bytes points into the buffer that the next call releases.
  if (m_hash_handler) m_hash_handler->Update(bytes, n);
  m_bio->consumeBuffered(n);
  LK_LOG(Logger::L_DEBUG, kLog, "Read %d bytes \n", static_cast<int>(n));
}

// Success means the bytes were accepted, not that they left; a sending error may show up only in a
// later call. Bytes enter the digest in the order of the Write calls.
int Channel::Write(const void* buffer, size_t length) {
  if (!m_bio) {
    LK_LOG(Logger::L_DEBUG, kLog, "Write failed: channel has been closed.\n");
    return ERR_IO;
  }
  if (length == 0) return 0;
  // Allocated on the first write, so a channel that only reads does not pay for it. Running out of
  // memory becomes ERR_IO instead of an exception.
  if (!m_gather) {
    m_gather.reset(new (std::nothrow) char[kGatherBytes]);
    if (!m_gather) return ERR_IO;
  }
  // With 65000 bytes gathered there is room for 536, so a write of 1000 first sends the 65000 and
  // is then copied to the front. A write of 80000 cannot fit even in the emptied buffer and takes
  // the direct path below.
  if (length > kGatherBytes - m_gathered && SendGathered() != 0) return ERR_IO;
  if (length <= kGatherBytes - m_gathered) {
    std::memcpy(m_gather.get() + m_gathered, buffer, length);
    m_gathered += length;
    if (m_hash_handler) m_hash_handler->Update(buffer, length);
    return 0;
  }
  // Longer than the whole buffer: straight through, after what was gathered.
  const cat::BufferedIOBase::ssize_type put = m_bio->write(buffer, length);
  if (put > 0 && m_hash_handler) m_hash_handler->Update(buffer, static_cast<size_t>(put));
  LK_LOG(Logger::L_DEBUG, kLog, "Write %d bytes\n", static_cast<int>(put));
  return put == static_cast<cat::BufferedIOBase::ssize_type>(length) ? 0 : ERR_IO;
}

// Hands the gathered bytes to m_bio, which may buffer them itself, so callers that need them on
// the wire also flush. Callers check m_bio before calling with anything gathered.
int Channel::SendGathered() {
  if (m_gathered == 0) return 0;
  const size_t n = m_gathered;
  // Emptied before the write, so bytes from a failed attempt are not sent a second time.
  m_gathered = 0;
  const cat::BufferedIOBase::ssize_type put = m_bio->write(m_gather.get(), n);
  Logger::LogMsg(Logger::L_DEBUG, kLog, "[DEBUG] channel(%d): Write %d bytes\n", __LINE__, static_cast<int>(put));
  return put == static_cast<cat::BufferedIOBase::ssize_type>(n) ? 0 : ERR_IO;
}

// Any want other than 0 is refused with -1, as is a closed channel.
int Channel::FlushWrite(int want) {
  if (want != 0 || !m_bio) return -1;
  if (SendGathered() != 0) return -1;
  return m_bio->flush();
}

// These swap the bytes whatever the machine's own order is: 0x1234 becomes 0x3412.
uint64_t Channel::Convert(uint64_t value) { return __builtin_bswap64(value); }
uint32_t Channel::Convert(uint32_t value) { return __builtin_bswap32(value); }
uint16_t Channel::Convert(uint16_t value) { return __builtin_bswap16(value); }

namespace {

// Shifting makes the result independent of the machine's byte order: from 0x12, 0x34 the value is
// first 0x12, then 0x1234. The bytes need no alignment.
template <typename T>
T FromBigEndian(const unsigned char* bytes) {
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>((value << 8) | bytes[i]);
  return value;
}

// Fills from the end: for the 16-bit value 0x1234 the first round puts 0x34 in bytes[1] and the
// second puts 0x12 in bytes[0].
template <typename T>
void ToBigEndian(T value, unsigned char* bytes) {
  for (size_t i = 0; i < sizeof(T); ++i) bytes[sizeof(T) - 1 - i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

// Each pair goes through Read and Write, so integers take part in gathering and in the digest like
// other bytes. A failed read leaves *value untouched.
#define LARKSPAN_CHANNEL_INT_IO(Name, Type)                  \
  int Channel::Read##Name(Type* value) {                    \
    unsigned char bytes[sizeof(Type)];                       \
    const int rc = Read(bytes, sizeof(bytes));               \
    if (rc == 0) *value = FromBigEndian<Type>(bytes);        \
    return rc;                                               \
  }                                                          \
  int Channel::Write##Name(Type value) {                    \
    unsigned char bytes[sizeof(Type)];                       \
    ToBigEndian<Type>(value, bytes);                         \
    return Write(bytes, sizeof(bytes));                      \
  }

LARKSPAN_CHANNEL_INT_IO(Byte, uint8_t)
LARKSPAN_CHANNEL_INT_IO(Int16, uint16_t)
LARKSPAN_CHANNEL_INT_IO(Int32, uint32_t)
LARKSPAN_CHANNEL_INT_IO(Int64, uint64_t)

#undef LARKSPAN_CHANNEL_INT_IO

// ---- file transfer ----------------------------------------------------------------------

int Channel::Sendfile(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter) {
  // The direct path gives the file to m_bio, where the digest does not see its contents, so an
  // enabled digest needs the copying path.
  return m_hash_handler ? SendfileFallback(file, offset, length, reporter)
                        : SendfileSystem(file, offset, length, reporter);
}

int Channel::Recvfile(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter,
                      uint64_t* received) {
  if (!m_hash_handler) return RecvfileSystem(file, offset, length, reporter, received);
  uint64_t stored = 0;
  const int rc = RecvfileChunked(file, offset, length, reporter, &stored);
  // With a reporter the count is its GetProgress, not this call's own total. It is filled in on
  // failure as well.
  if (received != nullptr) *received = reporter != nullptr ? reporter->GetProgress() : stored;
  return rc;
}

int Channel::SendfileSystem(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter) {
  if (!m_bio) {
    LK_LOG(Logger::L_DEBUG, kLog, "Write failed: channel has been closed.\n");
    return ERR_IO;
  }
  // With 100 bytes gathered and a file of 5000, the contents fit in the remaining 65436 and
  // m_gathered becomes 5100. Before the first Write there is no buffer, and even a small file
  // takes the path below.
  if (m_gather && length <= kGatherBytes - m_gathered) {
    // Contents that fit beside what is gathered travel with it: a small
    // file's upload leaves in one write with its request, not three.
    for (uint64_t done = 0; done < length;) {
      const int64_t got = platform::ReadAt(file, m_gather.get() + m_gathered + done, length - done, offset + done);
      if (got <= 0) return ERR_IO;  // the file ended early, or cannot be read
      done += static_cast<uint64_t>(got);
    }
    // Raised only once the whole range has been read, so a file that ends early leaves no partial
    // contents in the output.
    m_gathered += length;
    if (reporter != nullptr) reporter->Report(length);
    LK_LOG(Logger::L_DEBUG, kLog, "Write %lld bytes.\n", static_cast<long long>(length));
    return 0;
  }
  // What was written earlier has to precede the file's contents on the wire.
  if (SendGathered() != 0) return ERR_IO;
  channel_controller->reporter = reporter;
  cat::File source(file);
  const int64_t sent = m_bio->sendfile(source, offset, length);
  // The reporter belongs to the caller and may be gone after this call, so the controller must not
  // keep it.
  channel_controller->reporter = nullptr;
  LK_LOG(Logger::L_DEBUG, kLog, "Write %lld bytes.\n", static_cast<long long>(sent));
  return sent >= 0 && static_cast<uint64_t>(sent) == length ? 0 : ERR_IO;
}

int Channel::RecvfileSystem(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter,
                            uint64_t* received) {
  return RecvfileThrough(file, offset, length, reporter, received, nullptr);
}

int Channel::RecvfileInto(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter,
                          uint64_t* received, cat::RecvSink& sink) {
  // With a digest on, the sink is not used and the data takes the chunked path into the file.
  if (m_hash_handler) return Recvfile(file, offset, length, reporter, received);
  return RecvfileThrough(file, offset, length, reporter, received, &sink);
}

int Channel::RecvfileThrough(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter,
                             uint64_t* received, cat::RecvSink* sink) {
  if (!m_bio) {
    LK_LOG(Logger::L_DEBUG, kLog, "Read failed: channel has been closed.\n");
    return ERR_IO;
  }
  // The peer may be waiting for the gathered request before it sends the file, so that goes out
  // first.
  if (m_gathered > 0 && (SendGathered() != 0 || m_bio->flush() != 0)) return ERR_IO;
  channel_controller->reporter = reporter;
  cat::File target(file);
  const int64_t got =
      sink != nullptr ? m_bio->recvfileInto(target, offset, length, *sink) : m_bio->recvfile(target, offset, length);
  channel_controller->reporter = nullptr;
  LK_LOG(Logger::L_DEBUG, kLog, "Read %lld bytes.\n", static_cast<long long>(got));
  // A negative result is an error with its own code, and received is left alone. A short transfer
  // is different: 600 of 1000 bytes set received to 600 and return ERR_IO.
  if (got < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to recvfile (rc: %lld, error: %d)\n", static_cast<long long>(got),
           m_bio->error());
    return CodeFromBufferedError(m_bio->error());
  }
  if (received != nullptr) *received = static_cast<uint64_t>(got);
  return static_cast<uint64_t>(got) == length ? 0 : ERR_IO;
}

int Channel::SendfileFallback(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter) {
  cat::File source(file);
  cat::BufferedIO reader;
  // Reading the local file through a controller of its own keeps disk reads out of the bandwidth
  // limit, which applies to the sending side.
  ChannelController abort_only;   // the channel's abort flag, no limit, no reporter
  abort_only.flag = channel_controller->flag;
  (void)reader.load(source);
  reader.setController(&abort_only);
  reader.setTimeout(channel_timeout);
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kFallbackChunkBytes]);
  if (!buffer || source.seek(offset) != 0) return ERR_IO;
  uint64_t total = 0;
  while (total < length) {
    // A range of 200000 bytes goes as 81920, 81920 and 36160. A short read or failed write ends
    // the loop, and the smaller total then turns into ERR_IO.
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length - total, kFallbackChunkBytes));
    if (reader.read(buffer.get(), chunk) != static_cast<cat::BufferedIOBase::ssize_type>(chunk)) break;
    if (Write(buffer.get(), chunk) != 0) break;
    total += chunk;
    if (reporter != nullptr) reporter->Report(chunk);
  }
  LK_LOG(Logger::L_DEBUG, kLog, "Write %lld bytes.\n", static_cast<long long>(total));
  return total == length ? 0 : ERR_IO;
}

int Channel::RecvfileFallback(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter) {
  uint64_t stored = 0;
  return RecvfileChunked(file, offset, length, reporter, &stored);
}

// Copies from the channel to the file through Read, which feeds the digest. The stored count grows
// by whole chunks: if the connection ends after 100000 of 200000 bytes, it is 81920, although the
// digest may have taken part of the broken chunk.
int Channel::RecvfileChunked(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter,
                             uint64_t* stored) {
  *stored = 0;
  cat::File target(file);
  cat::BufferedIO writer;
  ChannelController abort_only;
  abort_only.flag = channel_controller->flag;
  (void)writer.load(target);
  writer.setController(&abort_only);
  writer.setTimeout(channel_timeout);
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kFallbackChunkBytes]);
  if (!buffer) return ERR_IO;
  if (target.seek(offset) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Can't seek file to offset %llu.\n", static_cast<unsigned long long>(offset));
    return ERR_IO;
  }
  uint64_t total = 0;
  while (total < length) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length - total, kFallbackChunkBytes));
    const int rc = Read(buffer.get(), chunk);
    if (rc != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to read. (code: %d)\n", rc);
      // What was buffered for the file is still stored.
      (void)writer.flush();
      return rc;
    }
    // The writer buffers, so a full disk may show up here or only in the final flush; both places
    // translate the writer's error.
    const cat::BufferedIOBase::ssize_type put = writer.write(buffer.get(), chunk);
    if (put != static_cast<cat::BufferedIOBase::ssize_type>(chunk)) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to write. (rc: %d, error: %d)\n", static_cast<int>(put), writer.error());
      return CodeFromBufferedError(writer.error());
    }
    total += chunk;
    *stored = total;
    if (reporter != nullptr) reporter->Report(chunk);
  }
  // Without this flush the tail of the file could remain in the writer's memory while the call
  // reports success.
  if (writer.error() == cat::BufferedIOBase::error_none && writer.flush() != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to flush. (error: %d)\n", writer.error());
    return CodeFromBufferedError(writer.error());
  }
  return total == length ? 0 : ERR_IO;
}
