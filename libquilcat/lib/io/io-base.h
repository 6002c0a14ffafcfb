// The lowest byte endpoint of the base library: a TCP socket (cat::Socket)
// or an open file (cat::File) behind one small interface that the buffered
// and TLS layers wrap.
//
// Endpoints never own their handle: destroying one, or a clone of it, leaves
// the handle open; only close() closes it. That lets the buffered layers
// hand one connection from a plain reader/writer to a TLS one and back.
// An endpoint is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace cat {

class IOBase {
 public:
  using file_type = int;           // the platform's file handle
  using socket_type = int;         // the platform's socket handle
  using offset_type = uint64_t;    // absolute byte position in a file
  using ssize_type = std::ptrdiff_t;

  // Bit set of wait directions.
  enum Mode { MODE_WRITE = 1, MODE_READ = 2, MODE_READ_WRITE = 3 };

  IOBase() = default;
  IOBase(const IOBase&) = default;
  IOBase& operator=(const IOBase&) = default;
  virtual ~IOBase() = default;

  // Bytes read, 0 at the end of the stream, negative on failure (error()
  // of the concrete class says why).
  virtual ssize_type read(void* buffer, size_t length) = 0;
  // Bytes written (possibly fewer than `length`), negative on failure.
  virtual ssize_type write(const void* buffer, size_t length) = 0;
  // Flushes buffered data to the device: 0 or -1.
  virtual int sync() = 0;
  // Closes the handle and makes the endpoint invalid.
  virtual void close() = 0;
  // Waits at most `seconds` for the directions in `mode`: 1 ready, 0 time
  // out, -1 failure.
  virtual int select(Mode mode, int seconds) = 0;
  // The same with a wait of at most `ms` milliseconds; an endpoint without
  // a finer wait waits whole seconds (rounded up).
  virtual int selectMs(Mode mode, int64_t ms) { return select(mode, static_cast<int>((ms + 999) / 1000)); }
  // A new endpoint of the same class on the same handle.
  virtual std::unique_ptr<IOBase> clone() const = 0;
};

}  // namespace cat
