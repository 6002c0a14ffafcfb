// Open-file endpoint. Like the socket, a cat::File does not own its handle:
// only close() closes it. Used by one thread at a time.
#pragma once

#include <memory>

#include "libquilcat/lib/io/io-base.h"

namespace cat {

class File : public IOBase {
 public:
  static constexpr file_type kInvalid = -1;

  File() = default;
  explicit File(file_type fd) : m_fd(fd) {}
  File(const File& other) = default;
  File& operator=(const File& other) = default;
  ~File() override = default;  // leaves the handle open

  // One read or write at the current position: the byte count, -1 on
  // failure (error() tells why; a full disk is platform::IsDiskFullError).
  ssize_type read(void* buffer, size_t length) override;
  ssize_type write(const void* buffer, size_t length) override;
  // Flushes the file's data to disk: 0 or -1.
  int sync() override;
  void close() override;
  // A file is always ready: 1.
  int select(Mode, int) override { return 1; }
  std::unique_ptr<IOBase> clone() const override;

  bool isValid() const { return m_fd != kInvalid; }
  // Absolute position from the start, full 64 bits: 0 or -1.
  int seek(offset_type offset);
  void assign(file_type fd) { m_fd = fd; }
  file_type fd() const { return m_fd; }
  // The calling thread's last error number.
  int error() const;

 private:
  file_type m_fd = kInvalid;
};

}  // namespace cat
