/*
 * Turns the bytes it is fed into delta commands by sliding a window of one block over them.
 * begin() loads the signature into a sorted table, a hash map and a bit filter; update() then runs
 * search() on a piece, inline or on the search thread, and the commands leave through an
 * asynchronous append that wait() completes. The open run, the input not yet passed and the
 * window's sums, which cover exactly that input, carry over between pieces. end() must come last,
 * because the open run and the final bytes reach the file only there.
 */
#include "lib/rsapi-cpp/delta-handler.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "lib/platform/clock.h"
#include "lib/rsapi-cpp/block-workers.h"
#include "lib/rsapi-cpp/diag.h"
#include "lib/rsapi-cpp/file-reader.h"
#include "lib/rsapi-cpp/md4.h"
#include "lib/rsapi-cpp/rs-constant.h"
#include "lib/scope-guard.h"

namespace {

constexpr size_t kInitialBufferBytes = 500;
// Speculation pays only for at least two windows and this many bytes.
constexpr size_t kSpeculateMinBytes = 256 * 1024;
// Windows handed to a thread at a time: at least this many bytes.
constexpr size_t kSliceBytes = 64 * 1024;
// Pieces of at least this many bytes are searched on the search thread
// while the reader reads the next one; smaller ones right away.
constexpr size_t kBackgroundMinBytes = 256 * 1024;

int64_t MonotonicSeconds() { return platform::MonotonicMs() / 1000; }

// Grows `buf` (keeping its bytes) so that it holds `needed`: doubling while
// small, then by a fixed step, so that a buffer sized for pieces of several
// MiB does not end up twice as large for the sake of a few header bytes.
constexpr size_t kGrowthStepBytes = 1 << 20;
// The vector's size serves as capacity here; the used length is kept apart, in input_size_ or
// commands_size_. A buffer of 500 bytes asked for 501 grows to 1000, one of 3 MiB asked for a
// little more grows to 4 MiB. The storage may move, so take pointers into it afterwards.
void Reserve(std::vector<uint8_t>* buf, size_t needed) {
  if (buf->size() >= needed) return;
  const size_t grown = buf->size() < kGrowthStepBytes ? buf->size() * 2 : buf->size() + kGrowthStepBytes;
  buf->resize(std::max(needed, grown));
}

// Windows per thread in a piece: two, so that a slowed thread delays the
// piece by at most about one block.
constexpr size_t kWindowsPerThread = 2;

}  // namespace

DeltaHandler::DeltaHandler(const ustring& delta_path, const ustring& signature_path)
    : delta_path_(delta_path), signature_path_(signature_path), clock_(MonotonicSeconds) {}

// The order matters: a running search writes commands_ and a pending append reads it, so both must
// finish before the members are destroyed, and the descriptor has to stay open until the append is
// done.
DeltaHandler::~DeltaHandler() {
  (void)joinSearch();
  if (rsapi::fd_aio_pending(aio_)) (void)rsapi::fd_aio_wait(&aio_);
  rsapi::fd_close(&fd_);
}

void DeltaHandler::setFileSize(uint64_t size) {
  // 1 GiB gives 4 * 8 = 32 seconds; below 256 MiB the floor of 6 applies. If this is not called,
  // the budget stays 0 and the search has no limit.
  budget_seconds_ = std::max<uint64_t>(6, 4 * (size >> 27));
}

size_t DeltaHandler::pieceBytes(size_t minimum, size_t maximum) const {
  const size_t b = block_length_;
  if (b == 0 || maximum / b < 1) return minimum;
  const size_t threads = size_t{BlockWorkers::suggestedHelpers()} + 1;
  // With 512 KiB blocks, a minimum of 1 MiB and 3 helpers, the minimum asks for 2 blocks but the 4
  // threads ask for 8, so the piece is 4 MiB if the maximum allows it. With 4 KiB blocks the
  // minimum's 256 blocks win.
  const size_t blocks = std::max((minimum + b - 1) / b, kWindowsPerThread * threads);
  return std::min(blocks, maximum / b) * b;
}

int DeltaHandler::begin() {
  try {
    input_.assign(kInitialBufferBytes, 0);
    commands_.assign(kInitialBufferBytes, 0);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return FileReader::ERROR_SYSTEM_CALL;
  }
  input_size_ = commands_size_ = 0;
  // The signature is loaded before the delta is opened, so a bad signature leaves the delta path
  // untouched.
  if (loadSignature() != 0) return FileReader::ERROR_SIGNATURE_CORRUPT;
  if (rsapi::fd_open_write(delta_path_, &fd_) != 0) return FileReader::ERROR_SYSTEM_CALL;
  uint8_t magic[4];
  RSConstant::putBE32(magic, RSConstant::MAGIC_DELTA);
  if (rsapi::fd_write(fd_, magic, sizeof magic) != static_cast<long>(sizeof magic)) {
    return FileReader::ERROR_SYSTEM_CALL;
  }
  return 0;
}

int DeltaHandler::loadSignature() {
  rsapi::fd_t fd = rsapi::FD_CLOSED;
  if (rsapi::fd_open_read(signature_path_, &fd) != 0) return -1;
  larkspan::ScopeGuard closer([&fd] { rsapi::fd_close(&fd); });

  uint8_t header[RSConstant::SIGNATURE_HEADER_SIZE];
  if (rsapi::fd_read_full(fd, header, sizeof header) != static_cast<long>(sizeof header) ||
      RSConstant::getBE32(header) != RSConstant::MAGIC_SIGNATURE) {
    RS_DIAG("invalid signature header");
    errno = EINVAL;
    return -1;
  }
  const uint32_t block_length = RSConstant::getBE32(header + 4);
  const uint32_t strong_length = RSConstant::getBE32(header + 8);
  if (block_length == 0) {
    RS_DIAG("invalid signature block size");
    errno = EINVAL;
    return -1;
  }
  if (strong_length < 1 || strong_length > RSConstant::MAX_STRONG_LENGTH) {
    RS_DIAG("invalid signature hash size");
    errno = EINVAL;
    return -1;
  }
  uint64_t file_size = 0;
  if (rsapi::fd_stat(fd, &file_size) != 0) return -1;
  const uint64_t entry_size = strong_length + 4;
  // This wraps when the file is shorter than the header, but the first half of the next test
  // rejects that case before the value is used. With 16-byte hashes an entry takes 20 bytes, so a
  // body of 100 bytes holds 5 entries.
  const uint64_t body_size = file_size - sizeof header;
  if (file_size < sizeof header || body_size % entry_size != 0) {
    RS_DIAG("File format mismatch, may be truncated");
    errno = EINVAL;
    return -1;
  }
  // Zero entries are accepted: the filter then stays empty, findWeak() finds nothing and the whole
  // input becomes literal data.
  const uint64_t count = body_size / entry_size;
  // The map is indexed with 32-bit hashes: 2^30 entries (a 5 GiB signature)
  // are far beyond what any block length the engine picks produces.
  if (count > (uint64_t{1} << 30) || body_size > SIZE_MAX / 2) {
    RS_DIAG("memory insufficient.");
    errno = ENOMEM;
    return -1;
  }
  try {
    body_.assign(static_cast<size_t>(body_size), 0);
    table_.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    RS_DIAG("memory insufficient.");
    errno = ENOMEM;
    return -1;
  }
  if (rsapi::fd_read_full(fd, body_.data(), body_.size()) != static_cast<long>(body_.size())) {
    RS_DIAG("File format mismatch, may be truncated");
    errno = EINVAL;
    return -1;
  }
  block_length_ = block_length;
  strong_length_ = strong_length;
  entry_count_ = count;

  for (uint64_t i = 0; i < count; ++i) {
    table_[i] = {RSConstant::getBE32(body_.data() + i * entry_size), static_cast<uint32_t>(i)};
  }
  // Sorting makes entries with the same weak sum neighbours, so the map needs only the first
  // position of each group. Ties go by index, so a window equal to several identical blocks starts
  // its run at the earliest one.
  std::sort(table_.begin(), table_.end(), [](const DeltaBlock& l, const DeltaBlock& r) {
    return l.weak != r.weak ? l.weak < r.weak : l.index < r.index;
  });

  // The map from weak sum to its group: open addressing at most half full.
  size_t slot_count = 16;
  // The hash is the top bits of a 32-bit product, so the shift must follow slot_count: 16 slots
  // take 4 bits, a shift of 28; 10 entries need 20 slots, rounded up to 32 with a shift of 27. The
  // empty slots left over are what ends the probing in findWeak().
  slot_shift_ = 28;
  while (slot_count < 2 * count) {
    slot_count *= 2;
    --slot_shift_;
  }
  // The filter: about 64 bits per entry (a false hit in 64), at least 2^12
  // bits, at most 2^30.
  uint32_t filter_bits_log2 = 12;
  while (filter_bits_log2 < 30 && (uint64_t{1} << filter_bits_log2) < 64 * count) ++filter_bits_log2;
  // 100 entries ask for 6400 bits, rounded up to 2^13, which gives a shift of 19. findWeak() must
  // use the same multipliers and shifts as the loop below, or entries that are present would not
  // be found.
  filter_shift_ = 32 - filter_bits_log2;
  try {
    slots_.assign(slot_count, 0);
    filter_.assign((size_t{1} << filter_bits_log2) / 64, 0);
  } catch (const std::bad_alloc&) {
    RS_DIAG("memory insufficient.");
    errno = ENOMEM;
    return -1;
  }
  const size_t mask = slot_count - 1;
  for (size_t t = 0; t < table_.size(); ++t) {
    if (t > 0 && table_[t].weak == table_[t - 1].weak) continue;
    size_t h = (table_[t].weak * 0x9E3779B1u) >> slot_shift_;
    while (slots_[h] != 0) h = (h + 1) & mask;
    // Stored plus one, because 0 marks an empty slot.
    slots_[h] = static_cast<uint32_t>(t + 1);
    const uint32_t bit = (table_[t].weak * 0x85EBCA77u) >> filter_shift_;
    filter_[bit >> 6] |= uint64_t{1} << (bit & 63);
  }
  return 0;
}

uint32_t DeltaHandler::entryWeak(uint64_t index) const {
  return RSConstant::getBE32(body_.data() + index * (strong_length_ + 4));
}

bool DeltaHandler::strongEquals(uint64_t index, const uint8_t* digest) const {
  // The 4 bytes skipped are the entry's weak sum. Only the first strong_length_ bytes of the
  // digest take part, as the signature may store shortened hashes.
  return memcmp(body_.data() + index * (strong_length_ + 4) + 4, digest, strong_length_) == 0;
}

void DeltaHandler::speculate(const uint8_t* in, size_t size, size_t p) {
  spec_count_ = 0;
  const size_t block = block_length_;
  const size_t windows = (size - p) / block;
  if (windows < 2 || windows * block < kSpeculateMinBytes) return;
  spec_digests_.resize(windows * MD4_DIGEST_BYTES);
  spec_valid_.assign(windows, 0);
  spec_sums_.resize(windows);
  spec_base_ = p;
  // Window 0 is the current one at p, so window k is compared with the entry k places after the
  // open run's end.
  const uint64_t next_entry = run_start_ + run_blocks_;
  auto job = [&](size_t first, size_t last) {
    for (size_t k = first; k < last; ++k) {
      const uint8_t* window = in + p + k * block;
      RSRollingChecksum& sum = spec_sums_[k];
      sum.reset();
      sum.update(window, block);
      // The bounds test comes first because entryWeak() reads body_ unchecked. A window that fails
      // here gets no MD4, but its weak sum stays in spec_sums_, where search() can still pick it
      // up. The threads write separate elements, so they need no lock.
      if (next_entry + k >= entry_count_ || entryWeak(next_entry + k) != sum.digest()) continue;
      md4Digest(window, block, &spec_digests_[k * MD4_DIGEST_BYTES]);
      spec_valid_[k] = 1;
    }
  };
  if (!workers_) workers_ = std::make_unique<BlockWorkers>(BlockWorkers::suggestedHelpers());
  workers_->run(windows, std::max<size_t>(1, kSliceBytes / block), job);
  // Set last: if an allocation above throws, the count is still 0 and no half-filled result is
  // used.
  spec_count_ = windows;
}

void DeltaHandler::windowDigest(const uint8_t* in, size_t p, uint8_t* digest) const {
  const size_t block = block_length_;
  if (p >= spec_base_ && (p - spec_base_) % block == 0) {
    const size_t k = (p - spec_base_) / block;
    if (k < spec_count_ && spec_valid_[k]) {
      memcpy(digest, &spec_digests_[k * MD4_DIGEST_BYTES], MD4_DIGEST_BYTES);
      return;
    }
  }
  md4Digest(in + p, block, digest);
}

void DeltaHandler::emitHeader(const uint8_t* header, size_t len) {
  Reserve(&commands_, commands_size_ + len);
  memcpy(commands_.data() + commands_size_, header, len);
  commands_size_ += len;
}

void DeltaHandler::emitRun() {
  if (run_blocks_ == 0) return;
  uint8_t header[RSConstant::MAX_COMMAND_HEADER];
  // The run is kept in blocks and turned into bytes only here: entry 3 with 2 blocks of 2048 bytes
  // becomes a COPY of 4096 bytes from offset 6144.
  size_t n = RSConstant::writeCopyHeader(header, run_start_ * block_length_, run_blocks_ * block_length_);
  emitHeader(header, n);
  run_blocks_ = 0;
}

void DeltaHandler::emitLiteral(const uint8_t* data, size_t len) {
  if (len == 0) return;
  uint8_t header[RSConstant::MAX_COMMAND_HEADER];
  size_t n = RSConstant::writeLiteralHeader(header, len);
  // Room for header and data is reserved together, before either is written, so a failed
  // allocation leaves no header without its data.
  Reserve(&commands_, commands_size_ + n + len);
  memcpy(commands_.data() + commands_size_, header, n);
  memcpy(commands_.data() + commands_size_ + n, data, len);
  commands_size_ += n + len;
}

int DeltaHandler::update(const uint8_t* data, size_t len) {
  // The previous piece must be finished first: its search owns the window state, and its append
  // still reads commands_, which the new search would overwrite.
  if ((append_in_flight_ || searching_) && wait() != 0) return FileReader::ERROR_SYSTEM_CALL;
  if (len >= kBackgroundMinBytes) {
    // The reader keeps `data` untouched until wait(): the search runs on
    // the search thread while the reader reads the next piece.
    search_job_.start([this, data, len] {
      // errno belongs to the thread, so the search thread's value is saved here and joinSearch()
      // sets it again on the reader's thread.
      errno = 0;
      search_result_ = search(data, len);
      search_errno_ = errno;
    });
    searching_ = true;
    return 0;
  }
  return searchAndAppend(data, len);
}

int DeltaHandler::searchAndAppend(const uint8_t* data, size_t len) {
  const int result = search(data, len);
  if (result != 0) return result;
  return startAppend();
}

int DeltaHandler::startAppend() {
  if (commands_size_ == 0) return 0;
  if (rsapi::fd_aio_write(&aio_, fd_, commands_.data(), commands_size_) != 0) {
    commands_size_ = 0;
    return FileReader::ERROR_SYSTEM_CALL;
  }
  // From here until wait(), commands_ must not be changed or resized, since the write reads
  // straight from it.
  append_in_flight_ = true;
  return 0;
}

int DeltaHandler::search(const uint8_t* data, size_t len) {
  if (!started_) {
    started_ = true;
    start_seconds_ = clock_();
  }
  try {
    // The input searched: the bytes left from the last piece (under one
    // block, input_[0, input_size_)) followed by `data`. With headroom in
    // front of the piece they are put there, so the piece itself is never
    // copied; otherwise both go into input_.
    const size_t block = block_length_;
    uint8_t* in = nullptr;
    size_t size = input_size_ + len;
    // With nothing left over this holds even at a headroom of 0, so such a piece is searched in
    // place.
    if (input_headroom_ >= input_size_ && input_size_ < block) {
      // The reader's own storage before its piece (setInputHeadroom).
      in = const_cast<uint8_t*>(data) - input_size_;
      memcpy(in, input_.data(), input_size_);
    } else {
      Reserve(&input_, size);
      memcpy(input_.data() + input_size_, data, len);
      in = input_.data();
    }
    // Keeps in[from, size) as the bytes left for the next piece.
    auto keep_tail = [&](size_t from) {
      // In the first case the source lies in the reader's memory, so input_ may grow and move. In
      // the second the tail moves within input_ itself, where the ranges can overlap, hence
      // memmove.
      if (in != input_.data()) {
        Reserve(&input_, size - from);
        memcpy(input_.data(), in + from, size - from);
      } else {
        memmove(input_.data(), in + from, size - from);
      }
      input_size_ = size - from;
    };

    // The window's sums cover in[0, count) on entry; complete it.
    const size_t summed = sums_.count();
    if (summed < block) {
      // With blocks of 1000 bytes, 300 left over and a piece of 500, the sums reach 800, still
      // short of a window, so all 800 bytes are kept for the next piece.
      size_t take = std::min(block - summed, size - summed);
      sums_.update(in + summed, take);
      if (summed + take < block) {
        keep_tail(0);
        return 0;
      }
    }

    // The clock is read once per piece, not per window, so the search can overrun the budget by
    // the time one piece takes. Once set, timed_out_ is not cleared.
    if (!timed_out_ && budget_seconds_ > 0 &&
        clock_() - start_seconds_ > static_cast<int64_t>(budget_seconds_)) {
      timed_out_ = true;
    }
    if (timed_out_) {
      // The run covers input before in[0], so it has to be written ahead of the literal. Clearing
      // the sums together with input_size_ keeps the two in step for the next piece.
      emitRun();
      emitLiteral(in, size);
      input_size_ = 0;
      sums_.reset();
    } else {
      size_t p = 0;  // the window is in[p, p + block) while searching
      spec_count_ = 0;
      bool literal_pending = false;
      size_t literal_start = 0;
      uint8_t digest[MD4_DIGEST_BYTES];
      for (;;) {
        bool matched = false;
        bool have_digest = false;
        // An open run is tried first against the single entry that would extend it, which avoids
        // the table lookup for unchanged stretches.
        if (run_blocks_ > 0) {
          const bool covered = spec_count_ > 0 && p >= spec_base_ && (p - spec_base_) % block == 0 &&
                               (p - spec_base_) / block < spec_count_;
          if (!covered) speculate(in, size, p);
          const uint64_t next_entry = run_start_ + run_blocks_;
          if (next_entry < entry_count_ && entryWeak(next_entry) == sums_.weak31()) {
            windowDigest(in, p, digest);
            have_digest = true;
            if (strongEquals(next_entry, digest)) {
              ++run_blocks_;
              matched = true;
            }
          }
          // This must precede the lookup, which overwrites run_start_ when the same window opens a
          // new run elsewhere in the basis.
          if (!matched) emitRun();
        }
        if (!matched) {
          const uint32_t weak = sums_.weak31();
          const int64_t first = findWeak(weak);
          if (first >= 0) {
            const uint64_t pair = sums_.pair();
            // Spares repeated input, such as long stretches of one byte value, an MD4 at every
            // offset. A different window with the same pair is skipped too, which can enlarge the
            // delta but not make it wrong.
            if (misses_.find(pair) == misses_.end()) {
              if (!have_digest) windowDigest(in, p, digest);
              for (size_t t = static_cast<size_t>(first); t < table_.size() && table_[t].weak == weak; ++t) {
                if (strongEquals(table_[t].index, digest)) {
                  run_start_ = table_[t].index;
                  run_blocks_ = 1;
                  matched = true;
                  break;
                }
              }
              if (!matched) misses_.insert(pair);
            }
          }
        }
        if (matched) {
          // The literal bytes lie before the matched window, and the new run is still only open,
          // so writing them now keeps the commands in file order.
          if (literal_pending) {
            emitLiteral(in + literal_start, p - literal_start);
            literal_pending = false;
          }
          p += block;
          const size_t next = std::min(block, size - p);
          if (next < block) {
            // Less than a block remains: the sums are rebuilt over just those bytes, matching what
            // keep_tail() saves below.
            sums_.reset();
            sums_.update(in + p, next);
            break;
          }
          if (spec_count_ > 0 && p >= spec_base_ && (p - spec_base_) % block == 0 &&
              (p - spec_base_) / block < spec_count_) {
            // Reuses the state computed ahead instead of summing the whole block again.
            sums_.set(spec_sums_[(p - spec_base_) / block]);
          } else {
            sums_.reset();
            sums_.update(in + p, block);
          }
        } else {
          if (!literal_pending) {
            literal_pending = true;
            literal_start = p;
          }
          if (p + block < size) {
            sums_.rotate(in[p], in[p + block]);
            ++p;
          } else {
            // The last full window did not match: its first byte turns literal and block - 1 bytes
            // stay. With blocks of 4 and a size of 10, the window at 6 gives up byte 6 and bytes 7
            // to 9 wait for the next piece.
            sums_.rollout(in[p]);
            ++p;
            break;
          }
        }
      }
      // A literal never spans two pieces; the bytes left (under one block,
      // already in the window's sums) wait for the next piece.
      if (literal_pending) emitLiteral(in + literal_start, p - literal_start);
      // Must follow emitLiteral(), because moving the tail to the front of input_ can overwrite
      // the literal bytes.
      keep_tail(p);
      spec_count_ = 0;
    }
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return FileReader::ERROR_SYSTEM_CALL;
  }
  return 0;
}

int DeltaHandler::joinSearch() {
  if (!searching_) return 0;
  // Cleared before the join, so a later call, such as the destructor's, does not join again.
  searching_ = false;
  search_job_.join();
  if (search_result_ != 0) {
    // The reader records the system error of this thread.
    errno = search_errno_;
    commands_size_ = 0;
    return search_result_;
  }
  return 0;
}

int DeltaHandler::wait() {
  if (searching_) {
    int r = joinSearch();
    if (r == 0) r = startAppend();
    if (r != 0) return r;
  }
  if (!append_in_flight_) return 0;
  append_in_flight_ = false;
  long written = rsapi::fd_aio_wait(&aio_);
  const size_t expected = commands_size_;
  // Reset only after the append has finished with the buffer. A short write counts as a failure.
  commands_size_ = 0;
  return written == static_cast<long>(expected) ? 0 : FileReader::ERROR_SYSTEM_CALL;
}

void DeltaHandler::releaseTables() {
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  std::vector<uint8_t>().swap(body_);
  std::vector<DeltaBlock>().swap(table_);
  std::vector<uint32_t>().swap(slots_);
  std::vector<uint64_t>().swap(filter_);
  std::unordered_set<uint64_t>().swap(misses_);
  std::vector<uint8_t>().swap(spec_digests_);
  std::vector<uint8_t>().swap(spec_valid_);
  std::vector<RSRollingChecksum>().swap(spec_sums_);
  spec_count_ = 0;
  workers_.reset();  // no search runs: end() joined it
  std::vector<uint8_t>().swap(input_);
  std::vector<uint8_t>().swap(commands_);
  input_size_ = commands_size_ = 0;
}

int DeltaHandler::end() {
  int result = wait();
  // After an earlier failure, or when begin() never opened the delta, nothing more is written, not
  // even END, but the memory and the descriptor are still released.
  if (result == 0 && rsapi::fd_is_open(fd_)) {
    try {
      emitRun();
      // The tail is shorter than a block, so it cannot match an entry and goes out as literal data
      // after the run that precedes it.
      emitLiteral(input_.data(), input_size_);
      input_size_ = 0;
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      result = FileReader::ERROR_SYSTEM_CALL;
    }
    if (result == 0 && commands_size_ > 0 &&
        rsapi::fd_write(fd_, commands_.data(), commands_size_) != static_cast<long>(commands_size_)) {
      RS_DIAG("fd_write: Error Code %d", errno);
      result = FileReader::ERROR_SYSTEM_CALL;
    }
    commands_size_ = 0;
    const uint8_t end_op = RSConstant::OP_END;
    if (result == 0 && rsapi::fd_write(fd_, &end_op, 1) != 1) {
      RS_DIAG("fd_write_int: Error Code %d", errno);
      result = FileReader::ERROR_SYSTEM_CALL;
    }
  }
  releaseTables();
  rsapi::fd_close(&fd_);
  return result;
}
