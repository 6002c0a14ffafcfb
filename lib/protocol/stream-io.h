// PStreamIO: what the value stream needs of a byte channel, as a small
// interface, so the encoder and decoder run over a Channel (ChannelStreamIO,
// stream-channel.h), over memory (MemoryStreamIO, memory-stream-io.h: tests,
// fuzzers, benchmarks) or over anything else that moves bytes.
//
// Codes are the system-wide ones of error-codes.h (0, ERR_IO, ERR_DISKFULL,
// ERR_FILE_TOO_BIG, ...), as a Channel gives them. Reads and writes are
// all-or-nothing. File handles are the platform's (descriptors); they are
// opened and closed by the caller. Used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/channel/channel.h"
#include "lib/ustring/ustring.h"
#include "libquilcat/lib/bio/buffered-io-base.h"

class PStreamIO {
 public:
  using ProgressReporter = Channel::ProgressReporter;
  using file_type = Channel::file_type;

  virtual ~PStreamIO() = default;

  // Exactly `length` bytes: 0, or a negative code with nothing promised
  // about how many bytes moved.
  [[nodiscard]] virtual int Read(void* buffer, size_t length) = 0;
  [[nodiscard]] virtual int Write(const void* buffer, size_t length) = 0;
  // Flushes buffered output; `want` 0 is the only supported form. 0 or
  // negative.
  [[nodiscard]] virtual int FlushWrite(int want) = 0;

  // Bytes that have arrived and can be read without waiting, in place: a
  // pointer to `*available` contiguous bytes (0 and null when the IO holds
  // none or cannot show them). The view stays valid until the next call on
  // this object other than Consume. Consume(n) takes n of them, exactly as
  // Read would (the digest included); n never exceeds what Peek showed.
  virtual const char* Peek(size_t* available) {
    *available = 0;
    return nullptr;
  }
  virtual void Consume(size_t n) { (void)n; }

  // Running digest over every byte Read and Write move. EnableHash(false)
  // removes it (true). An unknown name gives false.
  virtual bool EnableHash(bool enable, const ustring& algorithm) = 0;
  // Lower-case hex digest so far; "" when off.
  virtual ustring GetHash() = 0;

  // File region to the channel / channel to a file at `offset`. The
  // reporter (may be null, except for RecvfileFallback and for Recvfile
  // while a digest is on) sees each piece moved. `*received` is the count
  // stored in the file.
  [[nodiscard]] virtual int Sendfile(file_type file, uint64_t offset, uint64_t length,
                                     ProgressReporter* reporter) = 0;
  [[nodiscard]] virtual int Recvfile(file_type file, uint64_t offset, uint64_t length,
                                     ProgressReporter* reporter, uint64_t* received) = 0;
  [[nodiscard]] virtual int RecvfileFallback(file_type file, uint64_t offset, uint64_t length,
                                             ProgressReporter* reporter) = 0;
  // Recvfile that reads into `sink`'s buffers and hands it each piece once
  // stored (cat::RecvSink). An IO without that path receives as Recvfile
  // does and the sink sees nothing.
  [[nodiscard]] virtual int RecvfileInto(file_type file, uint64_t offset, uint64_t length,
                                         ProgressReporter* reporter, uint64_t* received, cat::RecvSink& sink) {
    (void)sink;
    return Recvfile(file, offset, length, reporter, received);
  }
};
