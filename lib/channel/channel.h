// Channel: the system's byte channel, one TCP connection behind a buffered
// reader/writer (plain cat::BufferedIO, or TLS after ConvertToSSLChannel).
//
// It gives every user (the value stream, the legacy header, the loopback
// IPC, the protocol client):
// - reads and writes that move exactly the requested bytes or fail, with
//   big-endian integer helpers;
// - an overall time-out (channel_timeout, 60 s by default) for connects and
//   for every buffered read or write, measured from the last byte moved;
// - a caller-owned abort integer (SetFlag) that every wait polls;
// - optional bandwidth limits (SetBandwidthConfig);
// - TCP keep-alive (idle 150 s, probes every 10 s) on connections it opens;
// - conversion of an open plain channel to TLS, client or server side;
// - an optional running digest of every byte moved by Read and Write;
// - file transfer between a file handle and the connection;
// - gathered output: writes collect in the channel's own buffer and leave
//   together, at FlushWrite (the end of a message), when the buffer fills,
//   and before any read, transfer, conversion or close, so that a message
//   goes out in few TLS records and TCP segments;
// - TCP no-delay on every socket it connects or adopts (the gathering
//   above keeps segments whole, and no small last segment waits for the
//   peer's delayed acknowledgement).
//
// TLS client checks: with allow-untrusted off, the chain (CA file), a peer
// certificate and the host name; a pin (the certificate's signature and the
// SHA-256 of its DER, both set) is checked whenever one is set; an unknown
// certificate (a signature without the hash counts as unknown) is accepted
// only by SetTrustOnFirstUse.
//
// Results are the system-wide codes of error-codes.h: 0 or negative.
// Threading: a channel is used by one thread at a time and takes no lock;
// any thread may set the abort integer. The process-wide TLS settings
// (SetServerCipherList .. SetVerifyCAPath) are set once at start-up, before
// any channel converts. Subclasses (proxy, tunnel) replace opening and
// closing only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "lib/ustring/ustring.h"
#include "libquilcat/lib/bio/controller/bandwidth-controller.h"
#include "libquilcat/lib/io/io-base.h"

class NamedDigest;
struct ssl_session_st;

namespace cat {
using TlsSession = std::shared_ptr<ssl_session_st>;  // as in ssl-socket.h
class BufferedIOBase;
class RecvSink;
class Socket;
class SslSocket;
class SslClientSocket;
class SslServerSocket;
}  // namespace cat

class Channel {
 public:
  using socket_type = cat::IOBase::socket_type;   // -1 when none
  using file_type = cat::IOBase::file_type;

  // Progress callback of file transfers, called on the transferring thread.
  // Report(n) replaces `bytes` with n (it does not add); subclasses that
  // want a total accumulate in their own Report. Never owned by a channel.
  class ProgressReporter {
   public:
    ProgressReporter() = default;
    virtual ~ProgressReporter() = default;
    virtual void Report(uint64_t n) { bytes = n; }
    virtual uint64_t GetProgress() { return bytes; }

    uint64_t bytes = 0;
  };

  // The capacity is accepted for the callers' sake and not used: the
  // buffers are the reader/writer's own (8192 bytes each way).
  explicit Channel(size_t capacity);
  virtual ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Local-domain socket: not used on this platform; does nothing, 0.
  [[nodiscard]] virtual int Open(const ustring& path);
  // Adopts a connected socket (accepted elsewhere); with `nonblock`, sets
  // linger 1 s and non-blocking mode. 0, ERR_INVAL (already open, invalid
  // handle) or ERR_SYS. No keep-alive is set here.
  [[nodiscard]] virtual int Open(socket_type socket, bool nonblock);
  // Connects to a literal IPv4 or IPv6 address (host names are resolved by
  // the callers) within channel_timeout, honouring the abort flag. 0,
  // ERR_INVAL (null address, negative port), ERR_IO (not an address, or
  // the connect failed, timed out or was aborted), ERR_SYS (linger).
  [[nodiscard]] virtual int Open(const char* ip, int port);
  // Flushes and releases reader/writer and socket; drops the bandwidth
  // config, the pinned signature and the allow-untrusted setting (back to
  // true). Keeps the time-out, host name, abort flag and digest.
  virtual void Close();
  // The transfer in progress is given up (an aborted request): the next
  // Close resets the connection at once, dropping what the socket still
  // holds, where it would linger up to 1 s for a slow peer to take it (and
  // reset it then all the same). So the peer learns of the end at once, and
  // no rest of the old transfer reaches it beside one that takes its place.
  // Nothing when there is no socket.
  void Abandon();
  // The socket handle, -1 when there is none.
  virtual socket_type GetFd();
  virtual void SetTimeout(uint32_t seconds);
  // `flag` (owned by the caller, may be null) must outlive the channel's
  // use of it; a non-zero value aborts every wait.
  virtual void SetFlag(int* flag);

  // Starts (enable true) or stops the running digest; any existing digest
  // is discarded first. False for an unknown algorithm name ("md5",
  // "sha256", ...: the TLS library's names) or a context failure.
  virtual bool EnableHash(bool enable, const ustring& algorithm);
  // Digest of the bytes so far, lower-case hex; "" when hashing is off.
  // The running digest continues.
  virtual ustring GetHash();
  // Restarts the digest with the same algorithm (digest of no data).
  virtual void ResetHash();

  // Switches the open plain channel to TLS. Client side: verification as
  // set with SetAllowUntrust / SetSSLHostname / SetSSLSignature. 0 (also
  // when already TLS), ERR_SSL_VERIFY_FAIL (chain or host name refused),
  // ERR_SSL_CHANGE (certificate differs from the pin), ERR_IO (closed
  // channel, server socket not prepared, handshake failed). On failure
  // the channel keeps its plain reader/writer.
  [[nodiscard]] virtual int ConvertToSSLChannel(bool is_server);

  // Big-endian integers. On failure the out-value is untouched and Read's
  // code is returned.
  [[nodiscard]] virtual int ReadByte(uint8_t* value);
  [[nodiscard]] virtual int ReadInt16(uint16_t* value);
  [[nodiscard]] virtual int ReadInt32(uint32_t* value);
  [[nodiscard]] virtual int ReadInt64(uint64_t* value);
  [[nodiscard]] virtual int WriteByte(uint8_t value);
  [[nodiscard]] virtual int WriteInt16(uint16_t value);
  [[nodiscard]] virtual int WriteInt32(uint32_t value);
  [[nodiscard]] virtual int WriteInt64(uint64_t value);

  // Exactly `length` bytes, or ERR_IO (closed, time-out, abort, end of
  // stream, error). A length of 0 succeeds at once, even when closed.
  // Bytes delivered are fed to the digest even when the read is short;
  // `*count` is set only on success.
  [[nodiscard]] virtual int Read(void* buffer, size_t length);
  [[nodiscard]] virtual int Read(void* buffer, size_t length, size_t* count);
  // Received bytes that Read would deliver next without waiting, in place:
  // a pointer to `*available` contiguous ones, 0 and null when there are
  // none (closed, failed, nothing buffered, or output still gathered: Read
  // sends that first). Valid until the next call other than ConsumeRead.
  // ConsumeRead(n) takes n of them exactly as Read would, digest included.
  const char* PeekRead(size_t* available);
  void ConsumeRead(size_t n);
  // Exactly `length` bytes accepted (maybe still buffered), or ERR_IO.
  [[nodiscard]] virtual int Write(const void* buffer, size_t length);

  // File transfer. `file` is opened by the caller and not closed here;
  // `reporter` may be null (Recvfile with a digest installed needs one).
  // With a digest installed the fallback paths run (81920-byte chunks via
  // Read / Write); otherwise the reader/writer's kernel paths. Results: 0,
  // ERR_IO, ERR_DISKFULL, ERR_FILE_TOO_BIG, or the failing Read's code.
  // `*received` is the count stored (set also on a short receive).
  [[nodiscard]] virtual int Sendfile(file_type file, uint64_t offset, uint64_t length,
                       ProgressReporter* reporter);
  [[nodiscard]] virtual int SendfileSystem(file_type file, uint64_t offset, uint64_t length,
                             ProgressReporter* reporter);
  [[nodiscard]] virtual int SendfileFallback(file_type file, uint64_t offset,
                               uint64_t length, ProgressReporter* reporter);
  [[nodiscard]] virtual int Recvfile(file_type file, uint64_t offset, uint64_t length,
                       ProgressReporter* reporter, uint64_t* received);
  [[nodiscard]] virtual int RecvfileSystem(file_type file, uint64_t offset, uint64_t length,
                             ProgressReporter* reporter, uint64_t* received);
  [[nodiscard]] virtual int RecvfileFallback(file_type file, uint64_t offset,
                               uint64_t length, ProgressReporter* reporter);
  // Recvfile that reads into `sink`'s buffers and hands it every piece
  // once stored (cat::RecvSink). With a digest installed this is plain
  // Recvfile and the sink sees nothing.
  [[nodiscard]] int RecvfileInto(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter,
                                 uint64_t* received, cat::RecvSink& sink);

  virtual void ClearRead() {}
  virtual void ClearWrite() {}
  // `want` 0 flushes buffered output: the reader/writer's result (0 or -1;
  // -1 also without one). Any other value: -1, nothing touched.
  [[nodiscard]] virtual int FlushWrite(int want);
  // Not supported: ERR_SYS.
  [[nodiscard]] virtual int GetPeerInfo(ustring* ip, int* port);
  // After a TLS client conversion: the peer certificate's signature in the
  // pinning form ("ab:cd:..."), to pin next time. Untouched otherwise.
  // Always 0.
  [[nodiscard]] virtual int GetPeerSSLSignature(ustring* signature);
  // The same certificate's SHA-256 (of its DER, 64 lower-case hex digits),
  // the other half of its pin; the same rules. Always 0.
  [[nodiscard]] virtual int GetPeerSSLCertificateHash(ustring* sha256_hex);
  // The same certificate's subject (RFC 2253, UTF-8), to show the user
  // with its hash; the same rules. Always 0.
  [[nodiscard]] virtual int GetPeerSSLCertificateSubject(ustring* subject);
  virtual bool IsClosed();

  static uint64_t Convert(uint64_t value);
  static uint32_t Convert(uint32_t value);
  static uint16_t Convert(uint16_t value);

  // A new socket connected to `ip`:`port` (literal address), or -1.
  virtual socket_type CreateSocketAndConnectWithTimeout(const char* ip,
                                                        int port);

  // TLS client settings, read at the next conversion. Close() resets the
  // allow-untrusted flag (true) and the pin (empty).
  void SetAllowUntrust(bool allow) { m_is_allowing_untrust = allow; }
  bool IsAllowingUntrust() const { return m_is_allowing_untrust; }
  void SetSSLHostname(const ustring& hostname) { m_ssl_hostname = hostname; }
  void SetSSLSignature(const ustring& signature) { m_ssl_signature = signature; }
  void SetSSLCertificateHash(const ustring& sha256_hex) { m_ssl_certificate_hash = sha256_hex; }
  // With allow-untrusted on and no signature pinned, the server's
  // certificate is unknown: the conversion fails with ERR_SSL_VERIFY_FAIL
  // unless the caller explicitly trusts it on first use here, and then
  // reads GetPeerSSLSignature to pin it. Close() resets it to false.
  void SetTrustOnFirstUse(bool trust) { m_trust_on_first_use = trust; }
  // A session of an earlier channel to the same server, offered at the next
  // client conversion (null: none; Close() keeps it). The certificate
  // checks above still apply to a resumed session, and a server that
  // refuses it gets a full handshake.
  void SetTlsSession(cat::TlsSession session) { m_resume_session = std::move(session); }
  // After a TLS client conversion: the channel's session as it stands, to
  // offer on the next channel to the same server (ask after a reply: a TLS
  // 1.3 server sends its ticket after the handshake); null when it cannot
  // be resumed, or on a plain or server channel.
  cat::TlsSession GetTlsSession() const;
  // After a TLS conversion: whether the handshake resumed a session.
  bool IsTlsSessionReused() const;

  // Takes ownership of `config` (null: none) and applies it to every
  // transfer; DropBandwidthConfig removes the limits.
  void SetBandwidthConfig(std::unique_ptr<cat::BandwidthConfig> config);
  void DropBandwidthConfig();

  // TCP no-delay on the open socket: 0 or -1.
  [[nodiscard]] int SetTcpNoDelay(bool enable);
  // Keep-alive: idle 150 s, probes every 10 s. 0 or -1.
  [[nodiscard]] static int SetupTcpKeepAlive(socket_type socket);

  // Process-wide TLS settings: server cipher list (empty keeps the TLS
  // socket's own), server certificate and key files, client CA file
  // (default "/certs.pem").
  static void SetServerCipherList(const std::string& list);
  static void SetCERTPath(const std::string& path);
  static void SetPriKeyPath(const std::string& path);
  static void SetVerifyCAPath(const ustring& path);

 protected:
  // The channel's controller: bandwidth limits plus the caller's abort
  // integer and the file-transfer reporter (neither owned).
  class ChannelController : public cat::BandwidthController {
   public:
    // The flag is written by other threads: read it atomically (relaxed
    // is enough, it publishes nothing but itself).
    bool abort() override { return flag != nullptr && __atomic_load_n(flag, __ATOMIC_RELAXED) != 0; }
    void handleAfterWrite(size_t size) override;
    void handleAfterRead(size_t size) override;

    int* flag = nullptr;
    ProgressReporter* reporter = nullptr;
  };

  // Running digest over the bytes moved (TLS library's digest by name).

  // RecvfileSystem, through `sink` when it is not null.
  [[nodiscard]] int RecvfileThrough(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter,
                                    uint64_t* received, cat::RecvSink* sink);
  // RecvfileFallback with the count of bytes stored in `*stored`.
  [[nodiscard]] int RecvfileChunked(file_type file, uint64_t offset, uint64_t length,
                      ProgressReporter* reporter, uint64_t* stored);

  // Makes (or reloads) the plain reader/writer on m_socket.
  void CreateBufferIO();
  // Hands the gathered output to the reader/writer: 0, or ERR_IO (the
  // output is then dropped: the connection is broken).
  int SendGathered();
  std::unique_ptr<cat::SslSocket> CreateSSLSocket(bool is_server);
  std::unique_ptr<cat::SslClientSocket> CreateSSLClient(
      bool allow_untrust, const ustring& hostname, const ustring& signature,
      const ustring& certificate_hash, bool trust_on_first_use = false);
  std::unique_ptr<cat::SslServerSocket> CreateSSLServer();
  // The TLS client for the relay at `relay_host` that a tunnel's handshake
  // goes through: its certificate is checked for the host name set with
  // SetSSLHostname, or for `relay_host` when none is set.
  std::unique_ptr<cat::SslSocket> CreateRelayTlsClient(const std::string& relay_host);

  size_t capacity = 0;                       // declared, not used
  struct { long tv_sec; long tv_usec; } m_timeout = {1, 0};  // tunnel wait step
  uint32_t channel_timeout = 60;             // seconds
  std::unique_ptr<ChannelController> channel_controller;
  std::unique_ptr<cat::BandwidthConfig> m_bandwidth_config;  // may be null
  bool m_isSSL = false;
  bool m_is_allowing_untrust = true;
  bool m_trust_on_first_use = false;        // accept an unknown certificate
  ustring m_ssl_hostname;                    // empty: refused when verifying
  ustring m_ssl_signature;                   // empty: no pin
  ustring m_ssl_certificate_hash;            // empty: no pin
  // Signature of the certificate that the last failed TLS conversion
  // refused (a changed or unverifiable one), so the caller can show it and
  // pin it if the user accepts it; empty after a success or Close().
  ustring m_refused_peer_signature;
  ustring m_refused_peer_certificate_hash;   // the same certificate's hash
  ustring m_refused_peer_certificate_subject;  // and its subject
  std::unique_ptr<cat::BufferedIOBase> m_bio;   // null: closed
  std::unique_ptr<cat::Socket> m_socket;        // may be null
  std::unique_ptr<NamedDigest> m_hash_handler;  // present while hashing
  // Output written but not yet handed to m_bio; capacity kGatherBytes
  // once the first write came.
  std::unique_ptr<char[]> m_gather;
  size_t m_gathered = 0;

  cat::TlsSession m_resume_session;  // offered at the next client conversion
  static std::string m_server_cipher_list;
  static std::string m_cert_path;
  static std::string m_key_path;
  static ustring m_ca_path;
};
