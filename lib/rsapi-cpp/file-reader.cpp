#include "lib/rsapi-cpp/file-reader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>

#include "lib/rsapi-cpp/block-workers.h"
#include "lib/rsapi-cpp/copy-handler.h"
#include "lib/rsapi-cpp/delta-handler.h"
#include "lib/rsapi-cpp/fd-io.h"
#include "lib/rsapi-cpp/md4-hash-handler.h"
#include "lib/rsapi-cpp/signature-handler.h"

FileReader::FileReader() = default;
FileReader::~FileReader() = default;

bool FileReader::isAborted() const {
  return abort_flag_ && std::atomic_ref<int>(*abort_flag_).load(std::memory_order_relaxed) != 0;
}

void FileReader::pushCopyFile(const ustring& path) { copies_.push_back(std::make_unique<CopyHandler>(path)); }

void FileReader::setHashString(ustring& result) {
  md4_ = std::make_unique<MD4HashHandler>();
  md4_->setResultString(result);
}

void FileReader::setSignature(const ustring& path, uint32_t block_length, uint32_t strong_length) {
  signature_ = std::make_unique<SignatureHandler>(path);
  signature_->setBlockSize(block_length);
  signature_->setHashSize(strong_length);
}

void FileReader::setDeltaHandler(const ustring& delta_path, const ustring& signature_path) {
  delta_ = std::make_unique<DeltaHandler>(delta_path, signature_path);
}

void FileReader::setFileSize(uint64_t size) {
  if (delta_) delta_->setFileSize(size);
}

bool FileReader::hasHandler() const { return !copies_.empty() || delta_ || signature_ || md4_; }

uint32_t FileReader::getSuggestedBlockSize(uint64_t size) {
  constexpr uint64_t KiB = 1024;
  constexpr uint64_t MiB = 1024 * KiB;
  constexpr uint64_t GiB = 1024 * MiB;
  if (size <= 512 * KiB) return 128;
  if (size <= 2 * MiB) return 512;
  if (size <= 8 * MiB) return 2048;
  if (size <= 32 * MiB) return 8192;
  if (size <= 128 * MiB) return 32768;
  if (size <= 512 * MiB) return 131072;
  if (size <= 2 * GiB) return 524288;
  if (size <= 8 * GiB) return 2097152;
  return 8388608;
}

int FileReader::beginHandlers() {
  int result = 0;
  for (auto& copy : copies_) {
    if (copy->begin() != 0) {
      errors_.PushLastError();
      result = ERROR_SYSTEM_CALL;
      break;  // the later copies stay unopened
    }
  }
  if (delta_) {
    int r = delta_->begin();
    if (r != 0) {
      errors_.PushLastError();
      result = r;
    }
  }
  if (signature_) {
    int r = signature_->begin();
    if (r != 0) {
      errors_.PushLastError();
      result = r;
    }
  }
  if (md4_) (void)md4_->begin();
  return result;
}

int FileReader::updateHandlers(const uint8_t* data, size_t len) {
  // The whole-file hash is one thread's work over every byte, the longest
  // of any handler's on a piece, so it gets its piece first: waking the
  // signature's helpers can take the reader's core for milliseconds, and a
  // hash handed its piece after them would sleep all that while.
  if (md4_) {
    if (isAborted()) return ERROR_ABORT;
    (void)md4_->update(data, len);
  }
  int result = 0;
  for (auto& copy : copies_) {
    if (isAborted()) return ERROR_ABORT;
    if (copy->update(data, len) != 0) {
      errors_.PushLastError();
      result = ERROR_SYSTEM_CALL;
      break;
    }
  }
  if (delta_) {
    if (isAborted()) return ERROR_ABORT;
    int r = delta_->update(data, len);
    if (r != 0) {
      errors_.PushLastError();
      result = r;
    }
  }
  if (signature_) {
    if (isAborted()) return ERROR_ABORT;
    int r = signature_->update(data, len);
    if (r != 0) {
      errors_.PushLastError();
      result = r;
    }
  }
  return result;
}

int FileReader::waitHandlers() {
  // Every append started is joined, whatever happens, before the piece's
  // buffer can be reused.
  int result = 0;
  for (auto& copy : copies_) {
    if (copy->wait() != 0) {
      errors_.PushLastError();
      result = ERROR_SYSTEM_CALL;
    }
  }
  if (delta_ && delta_->wait() != 0) {
    errors_.PushLastError();
    result = ERROR_SYSTEM_CALL;
  }
  if (signature_ && signature_->wait() != 0) {
    errors_.PushLastError();
    result = ERROR_SYSTEM_CALL;
  }
  if (md4_) (void)md4_->wait();
  if (result == 0 && isAborted()) result = ERROR_ABORT;
  return result;
}

int FileReader::endHandlers() {
  int result = 0;
  for (auto& copy : copies_) {
    if (copy->end() != 0) {
      errors_.PushLastError();
      result = ERROR_SYSTEM_CALL;
    }
  }
  if (delta_) {
    int r = delta_->end();
    if (r != 0) {
      errors_.PushLastError();
      result = r;
    }
  }
  if (signature_) {
    int r = signature_->end();
    if (r != 0) {
      errors_.PushLastError();
      result = r;
    }
  }
  if (md4_) (void)md4_->end();
  if (isAborted()) result = ERROR_ABORT;
  return result;
}

size_t FileReader::pieceBytes(uint64_t size) const {
  if ((!signature_ && !delta_) || size <= READ_BUFFER_BYTES) return READ_BUFFER_BYTES;
  // A delta handler holds the commands of about a piece (literal data
  // included) beside the reader's two buffers: its pieces are kept shorter.
  const size_t cap = delta_ ? DeltaHandler::MAX_PIECE_BYTES : SignatureHandler::MAX_PIECE_BYTES;
  // Helper threads need a few milliseconds of work per piece to pay for
  // waking them, on a busy machine more: with 1 MiB pieces of small blocks
  // the caller was done before most of them arrived.
  size_t piece = BlockWorkers::suggestedHelpers() > 0 ? PARALLEL_PIECE_BYTES : READ_BUFFER_BYTES;
  uint64_t unit = 1;
  if (delta_) {
    piece = delta_->pieceBytes(piece, cap);
    unit = std::max<uint64_t>(1, delta_->blockLength());
  }
  if (signature_) {
    piece = signature_->pieceBytes(piece, cap);
    unit = signature_->blockSize();
  }
  // No buffer much longer than the file: its blocks, rounded up.
  const uint64_t whole_file = (size + unit - 1) / unit * unit;
  return std::max(READ_BUFFER_BYTES, static_cast<size_t>(std::min<uint64_t>(piece, whole_file)));
}

int FileReader::feedHandlers(const uint8_t* data, size_t len) {
  int result = updateHandlers(data, len);
  int waited = waitHandlers();
  return result != 0 ? result : waited;
}

SimpleFileReader::SimpleFileReader() = default;
SimpleFileReader::~SimpleFileReader() = default;

int SimpleFileReader::readFile() {
  errors_.Clear();
  processed_size_ = 0;
  if (path_.empty()) return ERROR_ARGUMENT;
  if (!hasHandler()) return 0;

  // Two buffers: the next piece is read while the handlers still work on
  // the current one (between their update and wait), so reading overlaps
  // hashing and writing. The handlers see the same pieces, in order.
  //
  // A delta handler gets one of its blocks of room in front of each piece
  // for the bytes its window carries over from the piece before, so that
  // it searches the piece where it lies instead of copying it.
  rsapi::fd_t fd = rsapi::FD_CLOSED;
  std::unique_ptr<uint8_t[]> buffers[2];
  size_t piece_bytes = READ_BUFFER_BYTES;
  size_t headroom = 0;
  int result = beginHandlers();
  if (result == 0 && isAborted()) result = ERROR_ABORT;
  if (result == 0) {
    uint64_t size = 0;
    if (rsapi::fd_open_read(path_, &fd) != 0 || rsapi::fd_stat(fd, &size) != 0) {
      errors_.PushLastError();
      result = ERROR_SYSTEM_CALL;
    } else {
      setFileSize(size);
      piece_bytes = pieceBytes(size);
      if (DeltaHandler* delta = deltaHandler()) {
        headroom = delta->blockLength();
        delta->setInputHeadroom(headroom);
      }
      buffers[0].reset(new (std::nothrow) uint8_t[headroom + piece_bytes]);
      buffers[1].reset(new (std::nothrow) uint8_t[headroom + piece_bytes]);
      if (!buffers[0] || !buffers[1]) {
        errno = ENOMEM;
        errors_.PushLastError();
        result = ERROR_SYSTEM_CALL;
      }
    }
  }
  // Reads the next piece into `buffer`: its length, 0 at the end, or a
  // negative result. Only the last piece is short, so the pieces stay
  // aligned on signature blocks.
  uint64_t offset = 0;
  // A short piece ended where a read found the end of the file: the next
  // piece is empty without asking again.
  bool at_end = false;
  auto read_piece = [&](uint8_t* buffer) -> long {
    if (isAborted()) return ERROR_ABORT;
    if (at_end) return 0;
    long n = readPieceAt(fd, buffer, piece_bytes, offset);
    if (n < 0) {
      errors_.PushLastError();
      return ERROR_SYSTEM_CALL;
    }
    offset += static_cast<uint64_t>(n);
    at_end = static_cast<size_t>(n) < piece_bytes;
    return n;
  };
  long current = result == 0 ? read_piece(buffers[0].get() + headroom) : 0;
  int which = 0;
  if (current < 0) result = static_cast<int>(current);
  while (result == 0 && current > 0) {
    const size_t n = static_cast<size_t>(current);
    int updated = updateHandlers(buffers[which].get() + headroom, n);
    long next = updated == 0 ? read_piece(buffers[1 - which].get() + headroom) : 0;
    int waited = waitHandlers();
    result = updated != 0 ? updated : waited;
    if (result != 0) break;
    processed_size_ += n;
    if (next < 0) {
      result = static_cast<int>(next);
      break;
    }
    current = next;
    which = 1 - which;
  }
  int ended = endHandlers();
  if (result == 0) result = ended;
  rsapi::fd_close(&fd);
  return result;
}

long SimpleFileReader::readPieceAt(rsapi::fd_t fd, uint8_t* buffer, size_t n, uint64_t offset) {
  const unsigned helpers = BlockWorkers::suggestedHelpers();
  if (n < PARALLEL_READ_MIN_BYTES || helpers == 0) return rsapi::fd_read_full_at(fd, buffer, n, offset);
  if (!read_workers_) read_workers_ = std::make_unique<BlockWorkers>(helpers);
  const size_t slices = (n + READ_SLICE_BYTES - 1) / READ_SLICE_BYTES;
  slice_reads_.assign(slices, 0);
  read_workers_->run(slices, 1, [&](size_t first, size_t last) {
    for (size_t i = first; i < last; ++i) {
      const size_t at = i * READ_SLICE_BYTES;
      const long got = rsapi::fd_read_full_at(fd, buffer + at, std::min(READ_SLICE_BYTES, n - at), offset + at);
      slice_reads_[i] = got < 0 ? -static_cast<long>(errno) : got;
    }
  });
  // The piece is what a sequential read would have returned: the slices up
  // to the first short one (the end of the file, as it was when read).
  size_t total = 0;
  for (size_t i = 0; i < slices; ++i) {
    if (slice_reads_[i] < 0) {
      errno = static_cast<int>(-slice_reads_[i]);
      return -1;
    }
    total += static_cast<size_t>(slice_reads_[i]);
    if (static_cast<size_t>(slice_reads_[i]) < std::min(READ_SLICE_BYTES, n - i * READ_SLICE_BYTES)) break;
  }
  return static_cast<long>(total);
}

PushFileReader::PushFileReader() = default;

PushFileReader::~PushFileReader() {
  if (open_) (void)finish();
}

int PushFileReader::begin(uint64_t size) {
  if (open_) (void)finish();
  errors_.Clear();
  processed_size_ = 0;
  filled_ = 0;
  which_ = 0;
  in_handlers_ = 0;
  open_ = true;
  result_ = beginHandlers();
  if (result_ == 0 && isAborted()) result_ = ERROR_ABORT;
  if (result_ == 0) {
    setFileSize(size);
    piece_bytes_ = pieceBytes(size);
    for (auto& buffer : buffers_) {
      if (!buffer) buffer.reset(new (std::nothrow) uint8_t[piece_bytes_]);
    }
    if (!buffers_[0] || !buffers_[1]) {
      errno = ENOMEM;
      errors_.PushLastError();
      result_ = ERROR_SYSTEM_CALL;
    }
  }
  return result_;
}

uint8_t* PushFileReader::space(size_t* room) {
  if (!open_ || result_ != 0) {
    *room = 0;
    return nullptr;
  }
  *room = piece_bytes_ - filled_;
  return buffers_[which_].get() + filled_;
}

int PushFileReader::commit(size_t n) {
  if (!open_ || result_ != 0) return result_;
  filled_ += std::min(n, piece_bytes_ - filled_);
  if (filled_ == piece_bytes_) handOver();
  return result_;
}

void PushFileReader::joinPiece() {
  if (in_handlers_ == 0) return;
  const int waited = waitHandlers();
  if (result_ == 0) result_ = waited;
  if (result_ == 0) processed_size_ += in_handlers_;
  in_handlers_ = 0;
}

void PushFileReader::handOver() {
  // The buffer the handlers hold takes the next bytes only once they are
  // done with it.
  joinPiece();
  if (result_ != 0) return;
  const int updated = updateHandlers(buffers_[which_].get(), filled_);
  in_handlers_ = filled_;
  if (updated != 0) {
    result_ = updated;
    joinPiece();
    return;
  }
  which_ = 1 - which_;
  filled_ = 0;
}

int PushFileReader::finish() {
  if (!open_) return result_;
  if (result_ == 0 && filled_ > 0) handOver();
  joinPiece();
  const int ended = endHandlers();
  if (result_ == 0) result_ = ended;
  open_ = false;
  filled_ = 0;
  for (auto& buffer : buffers_) buffer.reset();
  return result_;
}
