// The plain buffered reader/writer: 8192-byte read and write buffers over
// a socket or file endpoint, with the contract of buffered-io-base.h.
//
// Small reads and writes are served from the buffers; reads of 8192 bytes
// or more and writes that do not fit go straight to the endpoint. Files are
// sent from a mapped window of the file in sends of at most 1 MiB, and
// received through a mapped window of the target file (receives of at most
// 512 KiB). A receive that stops
// short cuts the file back so that it never ends in bytes that did not
// arrive. Used by one thread at a time.
#pragma once

#include <memory>

#include "libquilcat/lib/bio/buffered-io-base.h"
#include "libquilcat/lib/bio/ring-buffer.h"

namespace cat {

class MmapHandler;
class Socket;

class BufferedIO : public BufferedIOBase {
 public:
  static constexpr size_t kBufferBytes = 8192;
  static constexpr uint64_t kFileChunkBytes = 524288;   // 512 KiB per kernel call

  BufferedIO();
  ~BufferedIO() override;

  // Stores a clone of `io`, creates the buffers once, clears; bytes handed
  // over by a previous reader are read first when they fit the buffer
  // (they are dropped otherwise). Always 0.
  int load(IOBase& io) override;
  void unload() override;
  // `length` bytes unless an error, the end of the stream or an abort stops
  // it earlier; then the bytes delivered so far.
  ssize_type read(void* buffer, size_t length) override;
  // Buffers or sends; the bytes accepted (0 when pending output could not
  // be flushed). Pending bytes always go out before newer ones.
  ssize_type write(const void* buffer, size_t length) override;
  int64_t sendfile(File& file, offset_type offset, uint64_t length) override;
  int64_t recvfile(File& file, offset_type offset, uint64_t length) override;
  int flush() override;
  const char* peekBuffered(size_t* available) override;
  void consumeBuffered(size_t n) override;
  // Receives `length` bytes straight into a mapped window of `file` at
  // `offset`. The count received (-1 when the window cannot be set up);
  // a short count leaves the reason in error().
  int64_t mmap_recvfile(File& file, offset_type offset, uint64_t length);

  // Bytes received and not yet read (for the tests and the channel).
  size_t bufferedReadBytes() const { return m_rbuf ? m_rbuf->size() : 0; }
  size_t pendingWriteBytes() const { return m_wbuf ? m_wbuf->size() : 0; }

 protected:
  std::string unreadInput() const override;

 private:
  // The only reads of the endpoint: waits in 100 ms slices, returns as
  // soon as `min` bytes (when not 0) or all `n` arrived.
  ssize_type wait_and_read(char* p, size_t n, size_t min);
  // The only writes of the endpoint: returns when all `n` are written or
  // an error, abort or time-out stops it.
  ssize_type wait_and_write(const char* p, size_t n);
  void setWriteError();
  // The two ways of sendfile() over a socket: straight from a mapped
  // window of the file, or through one reused buffer. The count sent; a
  // short count leaves the reason in error().
  int64_t sendMapped(Socket& socket, MmapHandler& window, uint64_t length);
  int64_t sendThroughBuffer(Socket& socket, File& file, offset_type offset, uint64_t length);
  // One wait slice of every read, write and file transfer on `io`: 1 when
  // it is ready for `mode`, 0 to wait again, -1 when an abort, a failed
  // wait or the time-out counted from `start` ends it (reason in error()).
  int waitSlice(IOBase& io, IOBase::Mode mode, time_t start);

  std::unique_ptr<RingBuffer<char>> m_rbuf;   // null until load
  std::unique_ptr<LineBuffer<char>> m_wbuf;   // null until load
};

}  // namespace cat
