// Buffered reader/writer over one endpoint (cat::IOBase): the layer through
// which the channel moves every byte. Two forms: cat::BufferedIO (plain,
// 8192-byte buffers each way) and cat::SslSocket (TLS, ssl-socket.h).
//
// Contract shared by both forms:
// - read() and write() move the whole length unless an error, the end of
//   the stream or an abort stops them; a short count says so, and error()
//   or the no-read / no-write bits tell why;
// - every wait is cut into 100 ms slices, so an abort is seen quickly;
// - a transfer that makes no progress for m_timeout seconds (60 by default,
//   0 = none) ends with error_timeout; the clock restarts with every byte.
// An error stays until clear() or load(). Used by one thread at a time.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "libquilcat/lib/io/file.h"
#include "libquilcat/lib/io/io-base.h"

namespace cat {

class BufferedIOController;

// Lends recvfileInto() the buffers it reads into and hears of each piece
// once it is stored in the file, so that one pass over the received bytes
// both stores and digests them. Used by the thread of the transfer.
class RecvSink {
 public:
  virtual ~RecvSink() = default;
  // Where the next received bytes go: `*room` (at least 1) bytes. Null
  // stops the transfer as a failed allocation would.
  virtual char* space(size_t* room) = 0;
  // The first `n` bytes of the last space() are stored in the file; the
  // buffer is the sink's again.
  virtual void stored(size_t n) = 0;
};

class BufferedIOBase {
 public:
  using offset_type = IOBase::offset_type;
  using ssize_type = IOBase::ssize_type;

  enum Error {
    error_none = 0,
    error_syscall = -1,   // a wait, receive, send, file call or allocation failed
    error_abort = -2,     // the controller asked to abort
    error_timeout = -3,   // no progress for longer than the time-out
    error_invalid = -4,   // no endpoint, or one of the wrong kind
    error_nospace = -5,   // a file write failed: disk full
    error_fbig = -6,      // a file write failed: file too large
  };

  BufferedIOBase() = default;
  virtual ~BufferedIOBase();
  BufferedIOBase(const BufferedIOBase&) = delete;
  BufferedIOBase& operator=(const BufferedIOBase&) = delete;

  // Moves the endpoint to `target` (which gets the time-out and controller
  // and load()s a clone of the endpoint). Bytes this object has received
  // and not yet handed out go with it: `target` reads them before anything
  // new from the endpoint (a peer may send its TLS hello in the same packet
  // as the plain header before it). 0, and this object is unloaded; -1, and
  // this object is untouched.
  virtual int handoverTo(BufferedIOBase& target);
  // Starts using a clone of `io`; clears error and flags. 0 or -1.
  virtual int load(IOBase& io) = 0;
  // Drops the endpoint clone (the handle stays open) and any buffers.
  virtual void unload() = 0;
  virtual ssize_type read(void* buffer, size_t length) = 0;
  virtual ssize_type write(const void* buffer, size_t length) = 0;
  // Sends `length` bytes of `file` from `offset`. The count sent, or -1;
  // a count short of `length` leaves the reason in error().
  virtual int64_t sendfile(File& file, offset_type offset, uint64_t length);
  // Stores `length` bytes from the endpoint into `file` at `offset`.
  // The count stored, or -1 (error_nospace / error_fbig / error_syscall).
  virtual int64_t recvfile(File& file, offset_type offset, uint64_t length);
  // recvfile() through `sink`'s buffers: every piece is read into the
  // sink's space, written to the file, then handed to the sink, in order.
  // Any form; the same results and the same closing sync as recvfile().
  // The file's pages leave the cache once on disk (it is not read again).
  int64_t recvfileInto(File& file, offset_type offset, uint64_t length, RecvSink& sink);
  // Sends pending output: 0, or -1 with the rest still pending.
  virtual int flush() = 0;
  // Received bytes that read() would hand out next without waiting, in
  // place: a pointer to `*available` contiguous ones (0 and null when there
  // are none, or the form keeps none of its own). Valid until the next
  // call other than consumeBuffered(). consumeBuffered(n) drops n of them,
  // as a read() of n bytes would (at most what peekBuffered showed).
  virtual const char* peekBuffered(size_t* available) {
    *available = 0;
    return nullptr;
  }
  virtual void consumeBuffered(size_t n) { (void)n; }

  void setController(BufferedIOController* controller) { m_controller = controller; }
  BufferedIOController* controller() const { return m_controller; }
  void setTimeout(unsigned seconds) { m_timeout = seconds; }
  unsigned timeout() const { return m_timeout; }
  bool isGoodToRead() const { return m_io && !(m_flag & kNoRead) && m_error == 0; }
  bool isGoodToWrite() const { return m_io && !(m_flag & kNoWrite) && m_error == 0; }
  int error() const { return m_error; }
  bool isNoRead() const { return m_flag & kNoRead; }
  bool isNoWrite() const { return m_flag & kNoWrite; }
  // The calling thread's last system error is "disk full" / "too large".
  static bool isErrorDiskFull();
  static bool isErrorFileTooBig();
  void clear() { m_error = 0; m_flag = 0; }
  void setNoRead() { m_flag |= kNoRead; }
  void setNoWrite() { m_flag |= kNoWrite; }
  void setError(int error) { m_error = error; }
  // The endpoint in use, null when unloaded.
  IOBase* endpoint() const { return m_io.get(); }

  // A received file's stored bytes are sent on to the disk in stretches of
  // this length while the transfer goes on.
  static constexpr uint64_t kWritebackBytes = 8u << 20;

 protected:
  static constexpr unsigned kNoRead = 1;
  static constexpr unsigned kNoWrite = 2;
  static constexpr size_t kCopyBufferBytes = 256 * 1024;   // file copy chunk

  // The loop of recvfile() and recvfileInto(): `buffer` null takes the
  // sink's space.
  int64_t receiveToFile(File& file, offset_type offset, uint64_t length, char* buffer, RecvSink* sink);

  // The bytes received from the endpoint and not yet read (left in place).
  virtual std::string unreadInput() const { return std::string(); }

  // True when m_timeout is set and more than m_timeout seconds passed
  // since `start` (monotonic whole seconds, see Now()).
  bool functionTimeout(time_t start) const;
  bool functionAbort() const;
  // Monotonic whole seconds: the time base of functionTimeout.
  static time_t Now();

  std::unique_ptr<IOBase> m_io;               // owned clone; null when unloaded
  BufferedIOController* m_controller = nullptr;  // not owned; may be null
  unsigned m_timeout = 60;
  unsigned m_flag = 0;
  int m_error = error_none;
  // Set by the previous reader's handoverTo just before load(): received
  // bytes that come before anything still to be read from the endpoint.
  // load() takes them over (or drops them when the form cannot use them).
  std::string m_handed_over_input;
};

}  // namespace cat
