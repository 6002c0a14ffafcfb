// Writes the delta of the bytes a reader feeds against the signature of an
// older version (the basis), in one pass: windows of one block are looked
// up by their weak sum, confirmed by MD4, and runs of consecutive matching
// blocks become one COPY; everything else becomes LITERAL data. Delta
// layout: see rs-constant.h.
//
// A time budget (setFileSize) bounds the search on large files: once it is
// spent, the rest of the input is sent as literal data, so the delta stays
// correct, only larger.
// Used by the one thread of its reader. A large piece is searched on the
// handler's own search thread between update() and wait(), so that the
// reader reads the next piece meanwhile; the runs it extends have their
// sums computed ahead on a few more threads (BlockWorkers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "lib/rsapi-cpp/background-job.h"
#include "lib/rsapi-cpp/fd-io.h"
#include "lib/rsapi-cpp/rs-checksum.h"
#include "lib/ustring/ustring.h"

class BlockWorkers;

class DeltaHandler {
 public:
  // A clock of whole seconds with any origin; the time budget is measured
  // with it.
  using SecondsClock = int64_t (*)();

  DeltaHandler(const ustring& delta_path, const ustring& signature_path);
  ~DeltaHandler();
  DeltaHandler(const DeltaHandler&) = delete;
  DeltaHandler& operator=(const DeltaHandler&) = delete;

  // Time budget = max(6, 4 * floor(size / 2^27)) seconds.
  void setFileSize(uint64_t size);
  uint64_t timeBudgetSeconds() const { return budget_seconds_; }
  // Replaces the monotonic clock (for a caller that keeps its own time).
  void setClock(SecondsClock clock) { clock_ = clock; }

  // Loads the signature (-6 when it is unreadable or malformed), then
  // creates the delta file and writes its magic (-2 on failure).
  [[nodiscard]] int begin();
  // Consumes `data` and starts the append of the commands it completed: 0
  // or -2. A large piece is searched on the handler's search thread until
  // wait(), so `data` must stay untouched until wait() returns (as the
  // reader keeps it); a small one is copied and searched at once.
  [[nodiscard]] int update(const uint8_t* data, size_t len);
  // Joins the search and the append: 0 or -2 (errno tells why).
  [[nodiscard]] int wait();
  // Writes the open run, the unmatched tail and END, and closes: 0 or -2.
  [[nodiscard]] int end();

  bool timedOut() const { return timed_out_; }

  // Promises that the `bytes` bytes in front of every piece given to
  // update() belong to the caller, are writable and are read by nobody
  // else until wait(): the handler then puts the bytes left from the last
  // piece there instead of copying the piece. Useful from the basis's
  // block length on (blockLength()); 0 (the default) takes no such room.
  void setInputHeadroom(size_t bytes) { input_headroom_ = bytes; }

  // The basis's block length once begin() loaded its signature, else 0.
  uint32_t blockLength() const { return block_length_; }
  // The length of piece a reader should feed once begin() succeeded: a
  // whole number of the basis's blocks, at least `minimum` bytes and two
  // windows for every thread that computes the sums of an unchanged run
  // ahead, where that fits in `maximum`; `minimum` before begin() or when
  // one block is longer than `maximum`. Commands (literal data included)
  // of up to about a piece wait in the handler for their append, so a
  // reader that diffs caps its pieces lower than one that only signs.
  size_t pieceBytes(size_t minimum, size_t maximum) const;
  static constexpr size_t MAX_PIECE_BYTES = 12 << 20;

 private:
  struct DeltaBlock {
    uint32_t weak;   // the entry's weak sum
    uint32_t index;  // the entry's position in the signature
  };

  [[nodiscard]] int loadSignature();
  // Moves `data` into the input and makes the commands of what the window
  // passes: 0 or -2. Runs on the reader's thread or on the search thread,
  // one call at a time; the owner touches no search state meanwhile.
  [[nodiscard]] int search(const uint8_t* data, size_t len);
  [[nodiscard]] int searchAndAppend(const uint8_t* data, size_t len);
  [[nodiscard]] int startAppend();
  // Waits for the search handed to the search thread: 0 or its code, with
  // errno set to its error.
  [[nodiscard]] int joinSearch();
  // The first table position of `weak`, or -1. Called for every byte of a
  // search, hence inline.
  int64_t findWeak(uint32_t weak) const {
    // Most windows of a search match nothing: a sparse bit filter answers
    // them with one well-predicted branch.
    const uint32_t bit = (weak * 0x85EBCA77u) >> filter_shift_;
    if ((filter_[bit >> 6] & (uint64_t{1} << (bit & 63))) == 0) return -1;
    const size_t mask = slots_.size() - 1;
    size_t h = (weak * 0x9E3779B1u) >> slot_shift_;
    for (;;) {
      const uint32_t slot = slots_[h];
      if (slot == 0) return -1;
      if (table_[slot - 1].weak == weak) return slot - 1;
      h = (h + 1) & mask;
    }
  }
  bool strongEquals(uint64_t index, const uint8_t* digest) const;
  uint32_t entryWeak(uint64_t index) const;

  // While a run is open, the windows that follow it one block apart are
  // likely to match too: their weak sums, and the MD4 of those whose weak
  // sum is the next entry's, are computed ahead on a few threads.
  void speculate(const uint8_t* in, size_t size, size_t p);
  // The MD4 of the window at `p` into `digest`, from the speculation when
  // it holds it.
  void windowDigest(const uint8_t* in, size_t p, uint8_t* digest) const;

  void emitRun();
  void emitLiteral(const uint8_t* data, size_t len);
  void emitHeader(const uint8_t* header, size_t len);
  void releaseTables();

  const ustring delta_path_;
  const ustring signature_path_;
  rsapi::fd_t fd_ = rsapi::FD_CLOSED;
  rsapi::fd_aio_t aio_;

  // The signature, fixed by begin().
  uint32_t block_length_ = 0;
  uint32_t strong_length_ = 0;
  std::vector<uint8_t> body_;            // all entries as stored
  uint64_t entry_count_ = 0;
  std::vector<DeltaBlock> table_;        // sorted by weak sum, then index
  std::vector<uint32_t> slots_;          // open addressing: table position + 1, 0 empty
  uint32_t slot_shift_ = 32;
  std::vector<uint64_t> filter_;         // one bit per hash of a weak sum present
  uint32_t filter_shift_ = 32;

  // Input not yet passed by the window, from the window's start: between
  // pieces fewer than a block of bytes, while searching with no headroom
  // also the piece.
  std::vector<uint8_t> input_;
  size_t input_size_ = 0;
  size_t input_headroom_ = 0;  // see setInputHeadroom()
  // Commands completed, waiting for (or in) the append.
  std::vector<uint8_t> commands_;
  size_t commands_size_ = 0;
  bool append_in_flight_ = false;

  RSPairChecksum sums_;
  uint64_t run_start_ = 0;     // entry index where the open run starts
  uint64_t run_blocks_ = 0;    // 0: no run open
  std::unordered_set<uint64_t> misses_;  // weak-sum pairs with no strong match

  // Digests computed ahead for the windows at spec_base_ + k * block, k <
  // spec_count_, valid where spec_valid_[k]; positions in input_ as laid
  // out during one update().
  std::unique_ptr<BlockWorkers> workers_;
  size_t spec_base_ = 0;
  size_t spec_count_ = 0;
  std::vector<uint8_t> spec_digests_;
  std::vector<uint8_t> spec_valid_;
  std::vector<RSRollingChecksum> spec_sums_;  // each window's weak sum state

  // The search thread, started for the first large piece. A search handed
  // to it owns every search field above (and workers_) until joinSearch().
  BackgroundJob search_job_;
  int search_result_ = 0;   // the search's result, read after the join
  int search_errno_ = 0;    // its errno
  bool searching_ = false;  // a search awaits joinSearch()

  uint64_t budget_seconds_ = 0;  // 0: none
  SecondsClock clock_;
  int64_t start_seconds_ = 0;
  bool started_ = false;
  bool timed_out_ = false;
};
