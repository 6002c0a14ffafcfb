// Hook that a buffered reader/writer consults before and after every
// transfer: whether to give up, how many bytes one transfer may move, and
// what moved. The channel's controller adds the caller's abort flag and
// progress reports; the bandwidth controller holds byte rates.
// Called on the transferring thread only.
#pragma once

#include <cstddef>

namespace cat {

class BufferedIOController {
 public:
  virtual ~BufferedIOController() = default;
  // True when the transfer should stop now.
  virtual bool abort() = 0;
  // Bytes that the next write or read may move, given `size` wanted.
  virtual size_t controlWriteSize(size_t size) = 0;
  virtual size_t controlReadSize(size_t size) = 0;
  // `size` bytes just moved.
  virtual void handleAfterWrite(size_t size) = 0;
  virtual void handleAfterRead(size_t size) = 0;
};

}  // namespace cat
