// Hashes every byte a reader feeds with MD4; the digest is the file's
// content hash that the server compares.
// Used by the one thread of its reader. A large piece is hashed on the
// handler's own thread between update() and wait(), so that the reader
// reads the next piece (and the other handlers work) meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/rsapi-cpp/background-job.h"
#include "lib/rsapi-cpp/md4.h"
#include "lib/ustring/ustring.h"

class MD4HashHandler {
 public:
  MD4HashHandler() = default;

  // `result` receives the 32 hex digits at end(); it must outlive the
  // handler's end().
  void setResultString(ustring& result) { result_ = &result; }

  [[nodiscard]] int begin();
  // Adds `len` bytes; a large piece is hashed in the background until
  // wait(), so `data` must stay untouched until then. Always 0.
  [[nodiscard]] int update(const uint8_t* data, size_t len);
  // Waits for the piece's hashing. Always 0.
  [[nodiscard]] int wait();
  [[nodiscard]] int end();

  // The digest as 32 lowercase hexadecimal digits (zeros before end()).
  ustring getResult() const;

 private:
  Md4 state_;
  uint8_t digest_[MD4_DIGEST_BYTES] = {};
  ustring* result_ = nullptr;  // borrowed from the caller
  bool initialised_ = false;
  // Last, so that it is joined before the state it hashes into goes.
  BackgroundJob hash_job_;  // owns state_ from update() until wait()
};
