// Hashes every byte a reader feeds with MD4; the digest is the file's
// content hash that the server compares.
// Used by the one thread of its reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/rsapi-cpp/md4.h"
#include "lib/ustring/ustring.h"

class MD4HashHandler {
 public:
  MD4HashHandler() = default;

  // `result` receives the 32 hex digits at end(); it must outlive the
  // handler's end().
  void setResultString(ustring& result) { result_ = &result; }

  [[nodiscard]] int begin();
  [[nodiscard]] int update(const uint8_t* data, size_t len);
  [[nodiscard]] int wait() { return 0; }
  [[nodiscard]] int end();

  // The digest as 32 lowercase hexadecimal digits (zeros before end()).
  ustring getResult() const;

 private:
  Md4 state_;
  uint8_t digest_[MD4_DIGEST_BYTES] = {};
  ustring* result_ = nullptr;  // borrowed from the caller
  bool initialised_ = false;
};
