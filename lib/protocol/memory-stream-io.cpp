#include "lib/protocol/memory-stream-io.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "lib/platform/transfer-file.h"
#include "lib/protocol/digest-providers.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

// Chunk of the chunked file copies, as a channel's fallback path uses.
constexpr size_t kFileChunkBytes = 81920;

}  // namespace

struct MemoryStreamIO::Digest {
  EVP_MD_CTX* ctx = nullptr;
  ~Digest() { EVP_MD_CTX_free(ctx); }
};

MemoryStreamIO::MemoryStreamIO(std::string_view input) : input_(input) {}
MemoryStreamIO::~MemoryStreamIO() = default;

void MemoryStreamIO::SetInput(std::string_view input) {
  input_ = input;
  read_pos_ = 0;
}

int MemoryStreamIO::Read(void* buffer, size_t length) {
  if (length == 0) return 0;
  const size_t left = input_.size() - read_pos_;
  const size_t n = std::min(left, length);
  if (digest_ && n != 0) EVP_DigestUpdate(digest_->ctx, input_.data() + read_pos_, n);
  std::memcpy(buffer, input_.data() + read_pos_, n);
  read_pos_ += n;
  return n == length ? 0 : ERR_IO;
}

int MemoryStreamIO::Write(const void* buffer, size_t length) {
  if (length == 0) return 0;
  if (output_.size() + length > write_limit_) return ERR_IO;
  if (digest_) EVP_DigestUpdate(digest_->ctx, buffer, length);
  output_.append(static_cast<const char*>(buffer), length);
  return 0;
}

bool MemoryStreamIO::EnableHash(bool enable, const ustring& algorithm) {
  digest_.reset();
  if (!enable) return true;
  EnsureDigestProviders();
  const EVP_MD* md = EVP_get_digestbyname(algorithm.c_str_utf8());
  if (md == nullptr) return false;
  auto digest = std::make_unique<Digest>();
  digest->ctx = EVP_MD_CTX_new();
  if (digest->ctx == nullptr || EVP_DigestInit_ex(digest->ctx, md, nullptr) != 1) return false;
  digest_ = std::move(digest);
  return true;
}

ustring MemoryStreamIO::GetHash() {
  if (!digest_) return ustring();
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  if (copy == nullptr) return ustring();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  const bool ok = EVP_MD_CTX_copy_ex(copy, digest_->ctx) == 1 && EVP_DigestFinal_ex(copy, md, &md_len) == 1;
  EVP_MD_CTX_free(copy);
  if (!ok) return ustring();
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < md_len; ++i) {
    hex.push_back(kHex[md[i] >> 4]);
    hex.push_back(kHex[md[i] & 15]);
  }
  return ustring(hex);
}

int MemoryStreamIO::Sendfile(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter) {
  std::vector<char> chunk(kFileChunkBytes);
  uint64_t done = 0;
  while (done < length) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length - done, kFileChunkBytes));
    int error = 0;
    const int64_t got = platform::ReadFileAt(file, chunk.data(), want, offset + done, &error);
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
    if (done + want > file_fail_after_) {
      // Store up to the fault, then report it as the disk would.
      want = static_cast<size_t>(file_fail_after_ - done);
      if (want == 0) return file_fail_code_;
    }
    const int rc = Read(chunk.data(), want);
    if (rc != 0) return rc;
    int error = 0;
    if (platform::WriteFileAt(file, chunk.data(), want, offset + done, &error) != static_cast<int64_t>(want)) {
      return error == ENOSPC ? ERR_DISKFULL : (error == EFBIG ? ERR_FILE_TOO_BIG : ERR_IO);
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
  const int rc = RecvfileFallback(file, offset, length, &counter);
  *received = counter.total();
  return rc;
}
