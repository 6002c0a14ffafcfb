// MemoryStreamIO: the value stream's byte interface over memory. Reads come
// from a given input, writes append to an output string; file contents are
// copied between the file and memory in 81920-byte chunks, like a channel's
// fallback path, so a transfer broken mid-file stores whole chunks only.
// For the tests, fuzzers and benchmarks of the codec, and for encoding a
// value into bytes without a connection.
//
// Faults for tests: the input simply ends (ERR_IO), a write limit after
// which writes fail, and a code that file receiving returns after a given
// number of stored bytes (a full disk, a too-big file).
//
// Digests use the TLS library's digests by name (md4 included). One thread
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lib/protocol/stream-io.h"

class NamedDigest;

class MemoryStreamIO : public PStreamIO {
 public:
  // Reads come from `input`, which must outlive this object.
  explicit MemoryStreamIO(std::string_view input = {});
  ~MemoryStreamIO() override;
  MemoryStreamIO(const MemoryStreamIO&) = delete;
  MemoryStreamIO& operator=(const MemoryStreamIO&) = delete;

  int Read(void* buffer, size_t length) override;
  int Write(const void* buffer, size_t length) override;
  int FlushWrite(int want) override { return want == 0 ? 0 : -1; }
  const char* Peek(size_t* available) override;
  void Consume(size_t n) override;
  bool EnableHash(bool enable, const ustring& algorithm) override;
  ustring GetHash() override;
  int Sendfile(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter) override;
  int Recvfile(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter,
               uint64_t* received) override;
  int RecvfileFallback(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter) override;

  // Replaces the input (which must outlive this object) and rewinds.
  void SetInput(std::string_view input);
  size_t InputLeft() const { return input_.size() - read_pos_; }
  const std::string& output() const { return output_; }
  std::string& output() { return output_; }

  // Writes beyond `bytes` in total fail with ERR_IO.
  void FailWritesAfter(size_t bytes) { write_limit_ = bytes; }
  // File receiving fails with `code` once `bytes` have been stored.
  void FailFileReceiveAfter(uint64_t bytes, int code) {
    file_fail_after_ = bytes;
    file_fail_code_ = code;
  }

 private:

  std::string_view input_;
  size_t read_pos_ = 0;
  std::string output_;
  size_t write_limit_ = SIZE_MAX;
  uint64_t file_fail_after_ = UINT64_MAX;
  int file_fail_code_ = 0;
  std::unique_ptr<NamedDigest> digest_;  // present while hashing
};
