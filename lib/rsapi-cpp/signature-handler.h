// Writes the signature of the bytes a reader feeds: the 12-byte header
// (magic 72 73 01 36, block length, strong length, big-endian), then for
// each block of the input, in order, its weak sum (4 bytes, big-endian) and
// the first strong-length bytes of its MD4. The last block may be short and
// gets an entry over its own length. The output is the same for any
// chunking of the input.
//
// Whole blocks of a large piece are summed on a few helper threads (see
// BlockWorkers); the entries are then written with one asynchronous append
// that the reader's wait() joins. A reader that feeds pieces of
// pieceBytes() keeps every block inside one piece, so that no block is
// copied and every thread has blocks to sum whatever the block length.
// Used by the one thread of its reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/rsapi-cpp/fd-io.h"
#include "lib/ustring/ustring.h"

class BlockWorkers;

class SignatureHandler {
 public:
  static constexpr uint32_t DEFAULT_BLOCK_LENGTH = 2048;
  static constexpr uint32_t DEFAULT_STRONG_LENGTH = 8;

  explicit SignatureHandler(const ustring& path);
  ~SignatureHandler();
  SignatureHandler(const SignatureHandler&) = delete;
  SignatureHandler& operator=(const SignatureHandler&) = delete;

  // Replaces the block length when n is not 0.
  void setBlockSize(uint32_t n);
  // Replaces the strong length when n is 1 to 16.
  void setHashSize(uint32_t n);
  uint32_t blockSize() const { return block_length_; }
  uint32_t hashSize() const { return strong_length_; }

  // The entry bytes that `len` input bytes can produce at most:
  // (strong length + 4) * (len / block length + 2).
  uint64_t getSignatureSize(uint64_t len) const;

  // The length of piece a reader should feed: a whole number of blocks,
  // at least `minimum` bytes and two blocks for every summing thread where
  // that fits (else a multiple of the thread count), at most `maximum`
  // (MAX_PIECE_BYTES when 0). A block longer than the limit cannot be split
  // between threads; `minimum` is returned and such blocks are gathered.
  size_t pieceBytes(size_t minimum, size_t maximum = 0) const;
  static constexpr size_t MAX_PIECE_BYTES = 24 << 20;

  // Creates the output and writes the header: 0 or -2.
  [[nodiscard]] int begin();
  // Makes the entries of the whole blocks now complete and starts their
  // append. A large piece is summed on helper threads until wait(): `data`
  // must stay untouched until wait() returns. 0 or -2.
  [[nodiscard]] int update(const uint8_t* data, size_t len);
  // Joins the append: 0 or -2.
  [[nodiscard]] int wait();
  // Writes the short last block's entry and closes: 0 or -2.
  [[nodiscard]] int end();

 private:
  // Blocks per slice of a piece of `blocks` whole blocks handed to the
  // summing threads.
  size_t sliceBlocks(size_t blocks) const;
  void makeEntry(const uint8_t* block, size_t len, uint8_t* out) const;
  // The entries of the whole blocks [first, last) of `data` (blocks of `b`
  // bytes) at their places in `out`, the strong sums of up to MD4_LANES
  // blocks at a time.
  void makeEntries(const uint8_t* data, uint32_t b, size_t first, size_t last, uint8_t* out) const;

  const ustring path_;
  uint32_t block_length_ = DEFAULT_BLOCK_LENGTH;
  uint32_t strong_length_ = DEFAULT_STRONG_LENGTH;

  rsapi::fd_t fd_ = rsapi::FD_CLOSED;
  rsapi::fd_aio_t aio_;                 // appends entries_[0, entries_used_)
  std::vector<uint8_t> entries_;        // capacity grows to getSignatureSize()
  size_t entries_used_ = 0;
  std::vector<uint8_t> pending_;        // bytes of a block not yet complete
  std::unique_ptr<BlockWorkers> workers_;  // started for the first large piece
  bool computing_ = false;                 // helpers sum a piece until wait()
};
