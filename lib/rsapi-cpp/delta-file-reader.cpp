/*
 * Rebuilds a file by replaying a delta's COPY and LITERAL commands against a basis, and feeds the
 * result to the handlers in pieces. readFile() drives it: the handlers begin, validate() opens
 * both inputs, the commands fill one buffer, and feedPiece() hands that over when full while the
 * other is filled. At the end command the remainder is fed and, if a reverse path is set, the
 * recorded commands become a delta that leads from the rebuilt file back to the basis. Once the
 * handlers have begun, they are ended and the files closed on failure too.
 */
#include "lib/rsapi-cpp/delta-file-reader.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <new>
#include <type_traits>

#include "lib/rsapi-cpp/diag.h"
#include "lib/rsapi-cpp/rs-constant.h"

namespace {

constexpr size_t kStreamBufferBytes = 1 << 20;

}  // namespace

DeltaFileReader::DeltaFileReader() = default;

DeltaFileReader::~DeltaFileReader() { closeAll(); }

void DeltaFileReader::setFile(const ustring& patch_path, const ustring& basis_path) {
  impl_.patch_path = patch_path;
  impl_.basis_path = basis_path;
}

// An empty path turns the reverse delta off: readFile() then neither records commands nor calls
// writeReverseDelta().
void DeltaFileReader::setReverseDeltaFile(const ustring& path) { impl_.reverse_path = path; }

// Runs at the end of readFile() and again from the destructor, so it has to cope with what is
// already released. The handlers must be done with transfer_ by then, which is why readFile()
// calls finishPiece() first.
void DeltaFileReader::closeAll() {
  rsapi::fd_bio_unload(&impl_.patch_bio);
  rsapi::fd_close(&impl_.patch_fd);
  rsapi::fd_close(&impl_.basis_fd);
  rsapi::fd_bio_unload(&impl_.reverse_bio);
  rsapi::fd_close(&impl_.reverse_fd);
  transfer_[0].reset();
  transfer_[1].reset();
}

int DeltaFileReader::validate() {
  if (rsapi::fd_open_read(impl_.patch_path, &impl_.patch_fd) != 0 ||
      rsapi::fd_open_read(impl_.basis_path, &impl_.basis_fd) != 0) {
    RS_DIAG("fd_open_read: Error Code %d", errno);
    errors_.PushLastError();
    return ERROR_SYSTEM_CALL;
  }
  if (rsapi::fd_bio_load(&impl_.patch_bio, impl_.patch_fd, kStreamBufferBytes) != 0) {
    errno = ENOMEM;
    errors_.PushLastError();
    return ERROR_SYSTEM_CALL;
  }
  uint8_t magic[4];
  // Cleared so that an old error is not reported: if the read fails and errno is still 0, the data
  // ended early and ENODATA stands in.
  errno = 0;
  if (rsapi::fd_bio_read(&impl_.patch_bio, magic, sizeof magic) != 0) {
    RS_DIAG("fd_bio_read<int>: Error Code %d", errno);
    if (errno == 0) errno = ENODATA;
    errors_.PushLastError();
    return ERROR_SYSTEM_CALL;
  }
  const uint32_t value = RSConstant::getBE32(magic);
  if (value != RSConstant::MAGIC_DELTA) {
    RS_DIAG("invalid patch file (%x)", value);
    return ERROR_FILE_FORMAT;
  }
  // Counting starts after the magic, so offsets in the diagnostics leave out its four bytes.
  impl_.patch_offset = 0;
  return 0;
}

// Waits for the previous piece before handing over this one, so at most one piece is in flight and
// the buffer switched to is free to fill. With nothing filled, as when the output ends exactly on
// a piece boundary, it only does that wait.
int DeltaFileReader::feedPiece() {
  int r = finishPiece();
  if (r != 0) return r;
  const size_t len = piece_fill_;
  piece_fill_ = 0;
  if (len == 0) return 0;
  r = updateHandlers(pieceBuffer(), len);
  // Set even when updateHandlers() failed, since some handlers may already be working on the
  // buffer; the finishPiece() at the end of readFile() then still waits for them.
  piece_in_flight_ = true;
  current_ = 1 - current_;
  return r;
}

int DeltaFileReader::pieceFilled(size_t n) {
  piece_fill_ += n;
  return piece_fill_ == piece_bytes_ ? feedPiece() : 0;
}

int DeltaFileReader::finishPiece() {
  if (!piece_in_flight_) return 0;
  piece_in_flight_ = false;
  return waitHandlers();
}

int DeltaFileReader::applyCopy(const PatchCommand& cmd) {
  if (rsapi::fd_seek(impl_.basis_fd, cmd.start) != 0) {
    RS_DIAG("fd_seek: Error Code %d", errno);
    RS_DIAG("fd_seek: offset = %llu", static_cast<unsigned long long>(cmd.start));
    errors_.PushLastError();
    return ERROR_SYSTEM_CALL;
  }
  uint64_t left = cmd.length;
  while (left > 0) {
    if (isAborted()) return ERROR_ABORT;
    // Reads no further than the end of the current piece. With piece_bytes_ 100 and piece_fill_
    // 70, a COPY of 150 reads 30, 100 and 20 bytes: two pieces are fed and piece_fill_ is left at
    // 20 for the next command. A full piece is fed at once, so there is room here on each pass.
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, piece_bytes_ - piece_fill_));
    errno = 0;
    const long got = rsapi::fd_read_full(impl_.basis_fd, pieceBuffer() + piece_fill_, piece);
    if (got != static_cast<long>(piece)) {
      // A COPY past the end of the basis lands here with a short count.
      if (errno == 0) errno = ENODATA;
      RS_DIAG("fd_read: Error Code %d", errno);
      RS_DIAG("fd_read: length = %zu, return code = %zd", piece, static_cast<std::make_signed_t<size_t>>(got));
      errors_.PushLastError();
      return ERROR_SYSTEM_CALL;
    }
    int r = pieceFilled(piece);
    if (r != 0) return r;
    left -= piece;
  }
  return 0;
}

int DeltaFileReader::applyLiteral(const PatchCommand& cmd) {
  uint64_t left = cmd.length;
  while (left > 0) {
    if (isAborted()) return ERROR_ABORT;
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, piece_bytes_ - piece_fill_));
    errno = 0;
    // The literal's bytes follow its command in the patch stream, so they must be consumed in full
    // before readPatchCommand() can find the next command.
    if (rsapi::fd_bio_read(&impl_.patch_bio, pieceBuffer() + piece_fill_, piece) != 0) {
      if (errno == 0) errno = ENODATA;
      RS_DIAG("fd_bio_read: Error Code %d", errno);
      RS_DIAG("fd_bio_read: offset = %llu, length = %zu", static_cast<unsigned long long>(impl_.patch_offset),
              piece);
      errors_.PushLastError();
      return ERROR_SYSTEM_CALL;
    }
    impl_.patch_offset += piece;
    int r = pieceFilled(piece);
    if (r != 0) return r;
    left -= piece;
  }
  return 0;
}

int DeltaFileReader::readFile() {
  errors_.Clear();
  if (impl_.basis_path.empty() || impl_.patch_path.empty()) {
    RS_DIAG("invalid arguments (basis_file = '%s', patch_file = '%s'", impl_.basis_path.c_str_utf8(),
            impl_.patch_path.c_str_utf8());
    return ERROR_ARGUMENT;
  }
  impl_.commands.clear();
  int result = beginHandlers();
  if (result == 0 && isAborted()) result = ERROR_ABORT;
  if (result == 0) result = validate();
  if (result == 0) {
    // The rebuilt file's length is known only at the end; the basis and the
    // delta together are a fair guess for sizing the pieces, which are
    // filled whole (whatever the commands' lengths) so that a signature's
    // blocks never straddle two of them.
    uint64_t basis_size = 0;
    uint64_t patch_size = 0;
    (void)rsapi::fd_stat(impl_.basis_fd, &basis_size);
    (void)rsapi::fd_stat(impl_.patch_fd, &patch_size);
    piece_bytes_ = pieceBytes(basis_size + patch_size);
    // The nothrow form yields null instead of throwing, so running out of memory takes the same
    // error path as a failed system call.
    transfer_[0].reset(new (std::nothrow) uint8_t[piece_bytes_]);
    transfer_[1].reset(new (std::nothrow) uint8_t[piece_bytes_]);
    current_ = 0;
    piece_fill_ = 0;
    piece_in_flight_ = false;
    if (!transfer_[0] || !transfer_[1]) {
      errno = ENOMEM;
      errors_.PushLastError();
      result = ERROR_SYSTEM_CALL;
    }
  }
  const bool want_reverse = !impl_.reverse_path.empty();
  while (result == 0) {
    if (isAborted()) {
      result = ERROR_ABORT;
      break;
    }
    PatchCommand cmd;
    bool is_end = false;
    result = rsapi::readPatchCommand(&impl_.patch_bio, &impl_.patch_offset, &cmd, &is_end);
    if (result != 0) {
      // Other results, such as a malformed command, have no errno worth recording.
      if (result == ERROR_SYSTEM_CALL) errors_.PushLastError();
      break;
    }
    if (is_end) {
      // The partly filled last piece goes out and is waited for first, so the reverse delta is
      // begun only after the handlers have reported success for the whole output.
      result = feedPiece();
      if (result == 0) result = finishPiece();
      if (result == 0 && want_reverse) result = writeReverseDelta();
      break;
    }
    result = cmd.literal ? applyLiteral(cmd) : applyCopy(cmd);
    // Literals are recorded as well: reverseBlocks() needs their lengths to know where later COPYs
    // land in the rebuilt file.
    if (result == 0 && want_reverse) {
      try {
        impl_.commands.push_back(cmd);
      } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        errors_.PushLastError();
        result = ERROR_SYSTEM_CALL;
      }
    }
  }
  // Whatever happened, the last piece's appends are joined before the
  // handlers end and the buffers go.
  const int finished = finishPiece();
  // The first error wins; later ones from waiting or ending do not replace it.
  if (result == 0) result = finished;
  int ended = endHandlers();
  if (result == 0) result = ended;
  closeAll();
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<PatchCommand>().swap(impl_.commands);
  return result;
}

// Inverts the COPYs: each result says which basis range is found where in the rebuilt file, sorted
// by basis start and without overlaps. For COPY start 100 length 50, a literal of 10 and COPY
// start 0 length 30, the rebuilt positions are 0, 50 and 60, giving {0, 30, 60} and {100, 50, 0}.
std::vector<DeltaFileReader::Block> DeltaFileReader::reverseBlocks(const std::vector<PatchCommand>& commands) {
  // Blocks by basis start, kept free of overlaps as each COPY arrives. Keys
  // are unique: two blocks with the same start always overlap and merge.
  struct Span {
    uint64_t length;
    uint64_t new_start;
  };
  std::map<uint64_t, Span> blocks;
  auto end_of = [](const std::map<uint64_t, Span>::iterator& it) { return it->first + it->second.length; };

  uint64_t new_position = 0;
  for (const PatchCommand& cmd : commands) {
    const uint64_t position = new_position;
    new_position += cmd.length;
    if (cmd.literal || cmd.length == 0) continue;

    Span span{cmd.length, position};
    // The new block goes before the first block that starts at or after it.
    // One that starts at the same offset overlaps it: the longer one stays,
    // the new one when both are equally long.
    auto at = blocks.lower_bound(cmd.start);
    if (at != blocks.end() && at->first == cmd.start) {
      if (at->second.length > span.length) span = at->second;
      at = blocks.erase(at);
    }
    auto inserted = blocks.emplace_hint(at, cmd.start, span);
    auto prev = inserted;
    if (inserted != blocks.begin()) {
      auto before = std::prev(inserted);
      // The blocks already stored are disjoint, so of those starting earlier only the nearest can
      // reach into the new one.
      if (cmd.start < end_of(before)) prev = before;
    }
    auto cur = std::next(prev);
    while (cur != blocks.end() && cur->first < end_of(prev)) {
      if (end_of(cur) <= end_of(prev)) {
        // cur lies inside prev (it cannot be longer, starting later).
        cur = blocks.erase(cur);
        continue;
      }
      // Partial overlap: the shorter one gives way; equal lengths trim cur.
      const uint64_t overlap = end_of(prev) - cur->first;
      if (prev->second.length < cur->second.length) {
        // Losing its tail leaves new_start as it is: lengths 8 at 0 and 10 at 6 cut prev to 6.
        prev->second.length = cur->first - prev->first;
      } else {
        // Losing its front moves both starts by the overlap: with prev at 0 length 10 and cur at 6
        // length 8, the overlap is 4, so cur becomes start 10, length 4, new_start + 4.
        Span trimmed{cur->second.length - overlap, cur->second.new_start + overlap};
        const uint64_t trimmed_start = end_of(prev);
        auto after = blocks.erase(cur);
        cur = blocks.emplace_hint(after, trimmed_start, trimmed);
      }
      prev = cur;
      cur = std::next(cur);
    }
  }
  std::vector<Block> out;
  out.reserve(blocks.size());
  for (const auto& [start, span] : blocks) out.push_back({start, span.length, span.new_start});
  return out;
}

// Writes basis bytes [from, to) as one literal, using the piece buffer as scratch space, so no
// handler may still be reading it. An empty range writes nothing, as between two adjacent blocks.
// Errors are not pushed here; writeReverseDelta() does that once for whichever step failed.
int DeltaFileReader::copyBasisAsLiteral(uint64_t from, uint64_t to) {
  if (to <= from) return 0;
  if (rsapi::writeLiteralHeader(&impl_.reverse_bio, to - from) != 0) {
    RS_DIAG("fd_bio_write: Error Code %d", errno);
    return ERROR_SYSTEM_CALL;
  }
  if (rsapi::fd_seek(impl_.basis_fd, from) != 0) {
    RS_DIAG("fd_seek: Error Code %d", errno);
    return ERROR_SYSTEM_CALL;
  }
  uint64_t left = to - from;
  while (left > 0) {
    if (isAborted()) return ERROR_SYSTEM_CALL;
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, piece_bytes_));
    errno = 0;
    if (rsapi::fd_read_full(impl_.basis_fd, pieceBuffer(), piece) != static_cast<long>(piece)) {
      if (errno == 0) errno = ENODATA;
      RS_DIAG("fd_read: Error Code %d", errno);
      return ERROR_SYSTEM_CALL;
    }
    if (rsapi::fd_bio_write(&impl_.reverse_bio, pieceBuffer(), piece) != 0) {
      RS_DIAG("fd_bio_write: Error Code %d", errno);
      return ERROR_SYSTEM_CALL;
    }
    left -= piece;
  }
  return 0;
}

int DeltaFileReader::writeReverseDelta() {
  uint64_t basis_size = 0;
  if (rsapi::fd_stat(impl_.basis_fd, &basis_size) != 0) {
    RS_DIAG("fd_stat: Error Code %d", errno);
    errors_.PushLastError();
    return ERROR_SYSTEM_CALL;
  }
  if (rsapi::fd_open_write(impl_.reverse_path, &impl_.reverse_fd) != 0) {
    RS_DIAG("fd_open_write: Error Code %d", errno);
    errors_.PushLastError();
    return ERROR_SYSTEM_CALL;
  }
  if (rsapi::fd_bio_load(&impl_.reverse_bio, impl_.reverse_fd, kStreamBufferBytes) != 0) {
    errno = ENOMEM;
    errors_.PushLastError();
    return ERROR_SYSTEM_CALL;
  }
  std::vector<Block> blocks;
  try {
    blocks = reverseBlocks(impl_.commands);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    errors_.PushLastError();
    return ERROR_SYSTEM_CALL;
  }
  int result = 0;
  if (rsapi::fd_bio_write_uint32(&impl_.reverse_bio, RSConstant::MAGIC_DELTA) != 0) {
    RS_DIAG("fd_bio_write_int<uint32_t>: Error Code %d", errno);
    result = ERROR_SYSTEM_CALL;
  }
  // cursor is the end of the basis range covered so far; this relies on the blocks being sorted.
  // With a basis of 200 bytes and blocks {0, 30, 60} and {100, 50, 0}, it writes COPY 60/30, a
  // literal of 70, COPY 0/50 and a literal of 50.
  uint64_t cursor = 0;
  for (const Block& block : blocks) {
    if (result != 0) break;
    result = copyBasisAsLiteral(cursor, block.start);
    if (result == 0 && rsapi::writeCopyHeader(&impl_.reverse_bio, block.new_start, block.length) != 0) {
      RS_DIAG("fd_bio_write: Error Code %d", errno);
      result = ERROR_SYSTEM_CALL;
    }
    cursor = block.start + block.length;
  }
  if (result == 0) result = copyBasisAsLiteral(cursor, basis_size);
  const uint8_t end_op = RSConstant::OP_END;
  if (result == 0 && rsapi::fd_bio_write(&impl_.reverse_bio, &end_op, 1) != 0) {
    RS_DIAG("fd_bio_write: Error Code %d", errno);
    result = ERROR_SYSTEM_CALL;
  }
  // Buffered writes may fail only when flushed, so the result is checked here before the buffer is
  // dropped.
  if (result == 0 && rsapi::fd_bio_flush(&impl_.reverse_bio) != 0) {
    RS_DIAG("fd_bio_write: Error Code %d", errno);
    result = ERROR_SYSTEM_CALL;
  }
  if (result != 0) errors_.PushLastError();
  rsapi::fd_bio_unload(&impl_.reverse_bio);
  rsapi::fd_close(&impl_.reverse_fd);
  return result;
}
