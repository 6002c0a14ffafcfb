#include "lib/rsapi-cpp/signature-handler.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "lib/rsapi-cpp/block-workers.h"
#include "lib/rsapi-cpp/file-reader.h"
#include "lib/rsapi-cpp/md4.h"
#include "lib/rsapi-cpp/rs-checksum.h"
#include "lib/rsapi-cpp/rs-constant.h"

namespace {

// Pieces with fewer whole-block bytes than this are summed on the calling
// thread: waking the helpers costs more than it saves.
constexpr size_t kParallelMinBytes = 256 * 1024;
// Items handed to a thread at a time: at least this many bytes of blocks.
constexpr size_t kSliceBytes = 64 * 1024;
// Blocks per piece for each summing thread: with two, a thread that is
// slowed down (a loaded machine) delays the piece by less than a block.
constexpr size_t kBlocksPerThread = 2;

}  // namespace

SignatureHandler::SignatureHandler(const ustring& path) : path_(path) {}

SignatureHandler::~SignatureHandler() {
  // The reader always waits after an update, so nothing is left computing
  // over a buffer that may be gone; joining here only stops the helpers.
  if (computing_) workers_->join();
  if (rsapi::fd_aio_pending(aio_)) (void)rsapi::fd_aio_wait(&aio_);
  rsapi::fd_close(&fd_);
}

void SignatureHandler::setBlockSize(uint32_t n) {
  if (n != 0) block_length_ = n;
}

void SignatureHandler::setHashSize(uint32_t n) {
  if (n >= 1 && n <= RSConstant::MAX_STRONG_LENGTH) strong_length_ = n;
}

uint64_t SignatureHandler::getSignatureSize(uint64_t len) const {
  return (uint64_t{strong_length_} + 4) * (len / block_length_ + 2);
}

size_t SignatureHandler::pieceBytes(size_t minimum, size_t maximum) const {
  if (maximum == 0) maximum = MAX_PIECE_BYTES;
  const size_t b = block_length_;
  const size_t most = maximum / b;
  if (most < 1) return minimum;
  const size_t threads = size_t{BlockWorkers::suggestedHelpers()} + 1;
  size_t blocks = std::max((minimum + b - 1) / b, kBlocksPerThread * threads);
  if (blocks > most) {
    blocks = most;
    // Every thread gets as many blocks as the others: a piece of 12 blocks
    // for 8 threads keeps half of them waiting for the second round.
    if (blocks > threads) blocks -= blocks % threads;
  }
  return blocks * b;
}

size_t SignatureHandler::sliceBlocks(size_t blocks) const {
  // Slices of whole lane groups, so that every block's strong sum is
  // computed beside others.
  size_t grain = std::max<size_t>(1, kSliceBytes / block_length_);
  if (md4HasLanes()) grain = (grain + MD4_LANES - 1) / MD4_LANES * MD4_LANES;
  // Unless that leaves threads without a slice: with long blocks a piece
  // holds only a few (8 blocks of 2 MiB in 16 MiB), and one thread hashing
  // them all in its lanes is several times slower than every thread hashing
  // its own.
  const size_t threads = size_t{BlockWorkers::suggestedHelpers()} + 1;
  const size_t per_thread = (blocks + threads - 1) / threads;
  return std::max<size_t>(1, std::min(grain, per_thread));
}

void SignatureHandler::makeEntry(const uint8_t* block, size_t len, uint8_t* out) const {
  RSConstant::putBE32(out, RSRollingChecksum::of(block, len));
  uint8_t digest[MD4_DIGEST_BYTES];
  md4Digest(block, len, digest);
  memcpy(out + 4, digest, strong_length_);
}

void SignatureHandler::makeEntries(const uint8_t* data, uint32_t b, size_t first, size_t last, uint8_t* out) const {
  const size_t entry_size = strong_length_ + 4;
  for (size_t i = first; i < last; i += MD4_LANES) {
    const size_t n = std::min(MD4_LANES, last - i);
    const uint8_t* blocks[MD4_LANES];
    uint8_t digests[MD4_LANES][MD4_DIGEST_BYTES];
    for (size_t j = 0; j < n; ++j) blocks[j] = data + (i + j) * b;
    md4DigestLanes(blocks, n, b, digests);
    for (size_t j = 0; j < n; ++j) {
      uint8_t* entry = out + (i + j) * entry_size;
      RSConstant::putBE32(entry, RSRollingChecksum::of(blocks[j], b));
      memcpy(entry + 4, digests[j], strong_length_);
    }
  }
}

int SignatureHandler::begin() {
  pending_.clear();
  entries_used_ = 0;
  if (rsapi::fd_open_write(path_, &fd_) != 0) return FileReader::ERROR_SYSTEM_CALL;
  uint8_t header[RSConstant::SIGNATURE_HEADER_SIZE];
  RSConstant::putBE32(header, RSConstant::MAGIC_SIGNATURE);
  RSConstant::putBE32(header + 4, block_length_);
  RSConstant::putBE32(header + 8, strong_length_);
  if (rsapi::fd_write(fd_, header, sizeof header) != static_cast<long>(sizeof header)) {
    return FileReader::ERROR_SYSTEM_CALL;
  }
  return 0;
}

int SignatureHandler::update(const uint8_t* data, size_t len) {
  const size_t entry_size = strong_length_ + 4;
  const uint64_t needed = getSignatureSize(len);
  if (entries_.size() < needed) {
    try {
      entries_.assign(needed, 0);
    } catch (const std::bad_alloc&) {
      std::vector<uint8_t>().swap(entries_);
      errno = ENOMEM;
      return FileReader::ERROR_SYSTEM_CALL;
    }
  }
  entries_used_ = 0;

  // A block split across two pieces is completed in the pending buffer.
  if (!pending_.empty()) {
    size_t take = std::min<size_t>(block_length_ - pending_.size(), len);
    pending_.insert(pending_.end(), data, data + take);
    data += take;
    len -= take;
    if (pending_.size() == block_length_) {
      makeEntry(pending_.data(), pending_.size(), entries_.data());
      entries_used_ = entry_size;
      pending_.clear();
    }
  }

  // Whole blocks straight from the caller's buffer. A large piece is
  // summed by the helpers while the reader goes on (it keeps the piece
  // untouched until wait()); its entries are written in wait().
  const size_t blocks = len / block_length_;
  bool in_background = false;
  if (blocks > 0) {
    uint8_t* out = entries_.data() + entries_used_;
    const uint32_t b = block_length_;
    auto job = [this, data, out, b](size_t first, size_t last) { makeEntries(data, b, first, last, out); };
    const uint64_t block_bytes = uint64_t{blocks} * b;
    if (blocks >= 2 && block_bytes >= kParallelMinBytes) {
      if (!workers_) workers_ = std::make_unique<BlockWorkers>(BlockWorkers::suggestedHelpers());
      workers_->start(blocks, sliceBlocks(blocks), job);
      in_background = true;
      computing_ = true;
    } else {
      job(0, blocks);
    }
    entries_used_ += blocks * entry_size;
  }

  const size_t rest = len - blocks * block_length_;
  if (rest > 0) {
    try {
      pending_.assign(data + blocks * block_length_, data + len);
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      return FileReader::ERROR_SYSTEM_CALL;
    }
  }

  if (in_background) return 0;
  if (entries_used_ > 0 && rsapi::fd_aio_write(&aio_, fd_, entries_.data(), entries_used_) != 0) {
    entries_used_ = 0;
    return FileReader::ERROR_SYSTEM_CALL;
  }
  return 0;
}

int SignatureHandler::wait() {
  if (computing_) {
    computing_ = false;
    workers_->join();
    if (rsapi::fd_aio_write(&aio_, fd_, entries_.data(), entries_used_) != 0) {
      entries_used_ = 0;
      return FileReader::ERROR_SYSTEM_CALL;
    }
  }
  if (entries_used_ == 0) return 0;
  long written = rsapi::fd_aio_wait(&aio_);
  const size_t expected = entries_used_;
  entries_used_ = 0;
  return written == static_cast<long>(expected) ? 0 : FileReader::ERROR_SYSTEM_CALL;
}

int SignatureHandler::end() {
  int result = wait();
  if (result == 0 && !pending_.empty()) {
    uint8_t entry[4 + RSConstant::MAX_STRONG_LENGTH];
    makeEntry(pending_.data(), pending_.size(), entry);
    const size_t entry_size = strong_length_ + 4;
    if (rsapi::fd_write(fd_, entry, entry_size) != static_cast<long>(entry_size)) {
      result = FileReader::ERROR_SYSTEM_CALL;
    }
  }
  pending_.clear();
  workers_.reset();
  rsapi::fd_close(&fd_);
  return result;
}
