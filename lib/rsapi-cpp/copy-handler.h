// Writes every byte a reader feeds to an output file, with one
// asynchronous append per piece so the write runs while the reader's other
// handlers work on the same piece.
// Used by the one thread of its reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/rsapi-cpp/fd-io.h"
#include "lib/ustring/ustring.h"

class CopyHandler {
 public:
  explicit CopyHandler(const ustring& path);
  ~CopyHandler();  // joins an append in flight and closes the output
  CopyHandler(const CopyHandler&) = delete;
  CopyHandler& operator=(const CopyHandler&) = delete;

  // Creates or truncates the output: 0 or -2.
  [[nodiscard]] int begin();
  // Starts the append of `data` (which stays untouched until wait()): 0 or -2.
  [[nodiscard]] int update(const uint8_t* data, size_t len);
  // Joins the append: 0, or -2 unless every byte was written.
  [[nodiscard]] int wait();
  // Joins any append and closes the output: 0 or -2.
  [[nodiscard]] int end();

  const ustring& path() const { return path_; }

 private:
  const ustring path_;
  rsapi::fd_t fd_ = rsapi::FD_CLOSED;
  rsapi::fd_aio_t aio_;
  size_t pending_bytes_ = 0;  // length of the append in flight
};
