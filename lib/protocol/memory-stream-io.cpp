/*
 * Plays a stream over memory: reads advance a position through the input view and writes append to
 * the output string. The file transfers are built on Read and Write, so their bytes meet the same
 * digest, input end and write limit as plain values. One digest serves both directions and sees
 * bytes in the order they pass.
 */
#include "lib/protocol/memory-stream-io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "lib/platform/fs.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/named-digest.h"

namespace {

// Chunk of the chunked file copies, as a channel's fallback path uses.
constexpr size_t kFileChunkBytes = 81920;

}  // namespace

MemoryStreamIO::MemoryStreamIO(std::string_view input) : input_(input) {}
// Defined here because the header only forward-declares NamedDigest, and the unique_ptr needs the
// complete type to delete it.
MemoryStreamIO::~MemoryStreamIO() = default;

void MemoryStreamIO::SetInput(std::string_view input) {
  input_ = input;
  read_pos_ = 0;
}

// A short read still delivers and hashes what is left: with 3 bytes left and 5 asked for, 3 are
// copied, the input is used up and ERR_IO is returned.
int MemoryStreamIO::Read(void* buffer, size_t length) {
  if (length == 0) return 0;
  const size_t left = input_.size() - read_pos_;
  const size_t n = std::min(left, length);
  if (digest_ && n != 0) digest_->Update(input_.data() + read_pos_, n);
  std::memcpy(buffer, input_.data() + read_pos_, n);
  read_pos_ += n;
  return n == length ? 0 : ERR_IO;
}

// Peeked bytes are not hashed; Consume does that, so a byte counts once.
const char* MemoryStreamIO::Peek(size_t* available) {
  *available = input_.size() - read_pos_;
  return input_.data() + read_pos_;
}

void MemoryStreamIO::Consume(size_t n) {
  n = std::min(n, input_.size() - read_pos_);
  if (digest_ && n != 0) digest_->Update(input_.data() + read_pos_, n);
  read_pos_ += n;
}

int MemoryStreamIO::Write(const void* buffer, size_t length) {
  if (length == 0) return 0;
  // All or nothing: with a limit of 10 and 8 bytes held, a write of 3 adds and hashes nothing,
  // while a later write of 2 still fits.
  if (output_.size() + length > write_limit_) return ERR_IO;
  if (digest_) digest_->Update(buffer, length);
  output_.append(static_cast<const char*>(buffer), length);
  return 0;
}

// Turning hashing off drops the digest, so GetHash must be called first. An unknown algorithm
// leaves hashing off too.
bool MemoryStreamIO::EnableHash(bool enable, const ustring& algorithm) {
  digest_.reset();
  if (!enable) return true;
  digest_ = NamedDigest::Create(algorithm.str());
  return digest_ != nullptr;
}

ustring MemoryStreamIO::GetHash() {
  if (!digest_) return ustring();
  return ustring(digest_->HexDigest());
}

int MemoryStreamIO::Sendfile(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter) {
  std::vector<char> chunk(kFileChunkBytes);
  uint64_t done = 0;
  while (done < length) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length - done, kFileChunkBytes));
    const int64_t got = platform::ReadAt(file, chunk.data(), want, offset + done);
    if (got != static_cast<int64_t>(want)) return ERR_IO;
    if (Write(chunk.data(), want) != 0) return ERR_IO;
    done += want;
    if (reporter != nullptr) reporter->Report(want);
  }
  return 0;
}

int MemoryStreamIO::RecvfileFallback(file_type file, uint64_t offset, uint64_t length,
                                     ProgressReporter* reporter) {
  std::vector<char> chunk(kFileChunkBytes);
  uint64_t done = 0;
  while (done < length) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(length - done, kFileChunkBytes));
    // With a limit of 100000 and a longer transfer, the first chunk stores 81920 bytes, the second
    // is cut to 18080, and the third finds no room and returns the code. A transfer of exactly
    // 100000 succeeds.
    if (done + want > file_fail_after_) {
      // Store up to the fault, then report it as the disk would.
      want = static_cast<size_t>(file_fail_after_ - done);
      if (want == 0) return file_fail_code_;
    }
    const int rc = Read(chunk.data(), want);
    if (rc != 0) return rc;
    const int64_t put = platform::WriteAllAt(file, chunk.data(), want, offset + done);
    if (put != static_cast<int64_t>(want)) {
      const int error = put < 0 ? static_cast<int>(put) : -EIO;
      return platform::IsDiskFull(error) ? ERR_DISKFULL : (platform::IsFileTooBig(error) ? ERR_FILE_TOO_BIG : ERR_IO);
    }
    done += want;
    if (reporter != nullptr) reporter->Report(want);
  }
  return 0;
}

int MemoryStreamIO::Recvfile(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter,
                             uint64_t* received) {
  // Counts what was stored whatever the reporter does with its reports.
  class Counter : public ProgressReporter {
   public:
    explicit Counter(ProgressReporter* inner) : inner_(inner) {}
    void Report(uint64_t n) override {
      total_ += n;
      if (inner_ != nullptr) inner_->Report(n);
    }
    uint64_t total() const { return total_; }

   private:
    ProgressReporter* inner_;
    uint64_t total_ = 0;
  };
  Counter counter(reporter);
  // The count is handed out on failure too, so the caller learns how much reached the file.
  const int rc = RecvfileFallback(file, offset, length, &counter);
  *received = counter.total();
  return rc;
}
