/*
 * Folds a chain of deltas into a single one that leads from the first delta's basis straight to
 * the last delta's output. mergeDeltas() opens and parses the inputs, then traces each command of
 * the last delta back through the chain until it rests on literal bytes in some input or on a
 * range of the first basis. The resulting list, merged_, is in output order, and writeOutput()
 * turns it into the new delta, fetching literal bytes from the inputs. The inputs therefore stay
 * open until the output is written.
 */
#include "lib/rsapi-cpp/delta-merger.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "lib/rsapi-cpp/diag.h"
#include "lib/rsapi-cpp/file-reader.h"
#include "lib/rsapi-cpp/rs-constant.h"

namespace {

constexpr size_t kPieceBytes = 1 << 20;
constexpr size_t kStreamBufferBytes = 1 << 20;

}  // namespace

DeltaMerger::DeltaMerger() = default;

DeltaMerger::~DeltaMerger() {
  closeInputs();
  rsapi::fd_bio_unload(&output_bio_);
  rsapi::fd_close(&output_fd_);
}

// Deltas must be pushed oldest first: translate() takes the input before a delta as the one that
// produced its basis. Nothing is opened until mergeDeltas().
void DeltaMerger::pushDelta(const ustring& path) {
  auto input = std::make_unique<DeltaInput>();
  input->path = path;
  inputs_.push_back(std::move(input));
}

void DeltaMerger::closeInputs() {
  for (auto& input : inputs_) {
    rsapi::fd_bio_unload(&input->bio);
    rsapi::fd_close(&input->fd);
  }
}

int DeltaMerger::openInput(DeltaInput* input) {
  if (rsapi::fd_open_read(input->path, &input->fd) != 0) {
    RS_DIAG("fd_open_read: Error Code %d", errno);
    return FileReader::ERROR_SYSTEM_CALL;
  }
  if (rsapi::fd_bio_load(&input->bio, input->fd, kStreamBufferBytes) != 0) return FileReader::ERROR_SYSTEM_CALL;
  uint8_t magic[4];
  if (rsapi::fd_bio_read(&input->bio, magic, sizeof magic) != 0) {
    RS_DIAG("fd_bio_read<int>: Error Code %d", errno);
    return FileReader::ERROR_SYSTEM_CALL;
  }
  const uint32_t value = RSConstant::getBE32(magic);
  if (value != RSConstant::MAGIC_DELTA) {
    RS_DIAG("invalid patch1 (%x)", value);
    return FileReader::ERROR_FILE_FORMAT;
  }
  // Offsets count from after the magic, which is why copyLiteral() adds 4 when it seeks.
  input->offset = 0;
  return 0;
}

int DeltaMerger::parseInput(DeltaInput* input) {
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[kPieceBytes]);
  if (!scratch) return FileReader::ERROR_SYSTEM_CALL;
  uint64_t position = 0;
  for (;;) {
    PatchCommand cmd;
    bool is_end = false;
    int r = rsapi::readPatchCommand(&input->bio, &input->offset, &cmd, &is_end);
    if (r != 0) return r;
    if (is_end) break;
    // Positions index the translation: a chain whose lengths wrap 64 bits
    // would make them meaningless, so such a delta is malformed.
    if (cmd.length > UINT64_MAX - position) {
      RS_DIAG("output length overflows: offset = %llu", static_cast<unsigned long long>(input->offset));
      return FileReader::ERROR_FILE_FORMAT;
    }
    if (cmd.literal) {
      uint64_t left = cmd.length;
      // The data is read and dropped: this brings the stream to the next command, shows early that
      // a delta is cut short, and needs one piece of memory however long the literal is.
      while (left > 0) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, kPieceBytes));
        if (rsapi::fd_bio_read(&input->bio, scratch.get(), piece) != 0) {
          RS_DIAG("fd_bio_read: offset = %llu, length = %zu", static_cast<unsigned long long>(input->offset), piece);
          return FileReader::ERROR_SYSTEM_CALL;
        }
        input->offset += piece;
        left -= piece;
      }
    }
    try {
      input->cmds.push_back(cmd);
      // Records where the command's output begins: lengths 100, 50 and 30 give offsets 0, 100 and
      // 150 and an output size of 180. The offsets never decrease, as the binary search in
      // translate() requires.
      input->cmd_offsets.push_back(position);
    } catch (const std::bad_alloc&) {
      return FileReader::ERROR_SYSTEM_CALL;
    }
    position += cmd.length;
  }
  input->output_size = position;
  return 0;
}

int DeltaMerger::translate(uint32_t id, const PatchCommand& cmd) {
  // Depth-first over the chain with an explicit stack (a long chain must not
  // exhaust the thread's stack); parts are pushed in reverse so that they
  // come out in file order.
  struct Work {
    uint32_t id;
    PatchCommand cmd;
  };
  std::vector<Work> stack{{id, cmd}};
  std::vector<Work> parts;
  while (!stack.empty()) {
    Work w = stack.back();
    stack.pop_back();
    // Two cases need no more tracing: a COPY in delta 0 reads the first basis, and a literal's
    // bytes sit in the delta numbered w.id. Empty commands are dropped.
    if (w.id == 0 || w.cmd.literal) {
      if (w.cmd.length > 0) merged_.push_back({w.cmd.start, w.cmd.length, w.cmd.literal, w.id});
      continue;
    }
    const DeltaInput& before = *inputs_[w.id - 1];
    uint64_t s = w.cmd.start;
    uint64_t left = w.cmd.length;
    // Written as a subtraction because s + left could wrap. It also ensures that the search below
    // lands on a command that contains s.
    if (s >= before.output_size || left > before.output_size - s) {
      RS_DIAG("copy out of range: patch %u, offset = %llu, length = %llu", w.id, static_cast<unsigned long long>(s),
              static_cast<unsigned long long>(left));
      return FileReader::ERROR_UNKNOWN;
    }
    if (left == 0) continue;
    // The last command whose position is not above s.
    size_t i = static_cast<size_t>(
        std::upper_bound(before.cmd_offsets.begin(), before.cmd_offsets.end(), s) - before.cmd_offsets.begin() - 1);
    parts.clear();
    // Splits the range at command borders. With offsets 0, 100 and 150, a copy of 60 bytes from
    // 120 takes 30 bytes at skip 20 of the second command and 30 at skip 0 of the third.
    while (left > 0) {
      if (i >= before.cmds.size()) return FileReader::ERROR_UNKNOWN;
      const PatchCommand& c = before.cmds[i];
      const uint64_t skip = s - before.cmd_offsets[i];
      const uint64_t take = std::min(left, c.length - skip);
      // The part belongs to the preceding delta, so its id drops by one; each round moves one
      // delta back, which bounds the tracing by the chain's length.
      if (take > 0) parts.push_back({w.id - 1, {c.start + skip, take, c.literal}});
      s += take;
      left -= take;
      ++i;
    }
    stack.insert(stack.end(), parts.rbegin(), parts.rend());
  }
  return 0;
}

int DeltaMerger::copyLiteral(const MergedDeltaCommand& cmd, uint8_t* buffer) {
  DeltaInput& input = *inputs_[cmd.from_patch_id];
  // Seeks the descriptor itself, past the input's read buffer. That works because parsing is over
  // by now and the buffered reader is not used again.
  if (rsapi::fd_seek(input.fd, cmd.start + 4) != 0) {
    RS_DIAG("fd_seek: Error Code %d", errno);
    return FileReader::ERROR_SYSTEM_CALL;
  }
  uint64_t left = cmd.length;
  while (left > 0) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, kPieceBytes));
    if (rsapi::fd_read_full(input.fd, buffer, piece) != static_cast<long>(piece)) {
      RS_DIAG("fd_read: Error Code %d", errno);
      return FileReader::ERROR_SYSTEM_CALL;
    }
    if (rsapi::fd_bio_write(&output_bio_, buffer, piece) != 0) {
      RS_DIAG("fd_bio_write: Error Code %d", errno);
      return FileReader::ERROR_SYSTEM_CALL;
    }
    left -= piece;
  }
  return 0;
}

int DeltaMerger::writeOutput() {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kPieceBytes]);
  if (!buffer) return FileReader::ERROR_SYSTEM_CALL;
  if (rsapi::fd_open_write(output_path_, &output_fd_) != 0) return FileReader::ERROR_SYSTEM_CALL;
  if (rsapi::fd_bio_load(&output_bio_, output_fd_, kStreamBufferBytes) != 0) return FileReader::ERROR_SYSTEM_CALL;
  if (rsapi::fd_bio_write_uint32(&output_bio_, RSConstant::MAGIC_DELTA) != 0) {
    RS_DIAG("fd_bio_write_int<uint32_t>: Error Code %d", errno);
    return FileReader::ERROR_ARGUMENT;
  }
  for (size_t i = 0; i < merged_.size();) {
    const MergedDeltaCommand& cmd = merged_[i];
    if (!cmd.literal) {
      if (rsapi::writeCopyHeader(&output_bio_, cmd.start, cmd.length) != 0) {
        RS_DIAG("fd_bio_write: Error Code %d", errno);
        return FileReader::ERROR_SYSTEM_CALL;
      }
      ++i;
      continue;
    }
    // A run of consecutive literals becomes one LITERAL.
    size_t run_end = i;
    // The sum cannot wrap: tracing preserves lengths, so all of merged_ adds up to the last
    // delta's output size, which parseInput() kept within 64 bits.
    uint64_t total = 0;
    while (run_end < merged_.size() && merged_[run_end].literal) total += merged_[run_end++].length;
    if (rsapi::writeLiteralHeader(&output_bio_, total) != 0) {
      RS_DIAG("fd_bio_write: Error Code %d", errno);
      return FileReader::ERROR_SYSTEM_CALL;
    }
    // The pieces may come from different inputs; they follow the one header without a gap, in the
    // order in which their lengths were added.
    for (; i < run_end; ++i) {
      int r = copyLiteral(merged_[i], buffer.get());
      if (r != 0) return r;
    }
  }
  const uint8_t end_op = RSConstant::OP_END;
  // The flush is part of the result, since an error in writing the last buffered bytes shows up
  // only here.
  if (rsapi::fd_bio_write(&output_bio_, &end_op, 1) != 0 || rsapi::fd_bio_flush(&output_bio_) != 0) {
    RS_DIAG("fd_bio_write: Error Code %d", errno);
    return FileReader::ERROR_SYSTEM_CALL;
  }
  return 0;
}

int DeltaMerger::mergeDeltas() {
  if (inputs_.empty()) return FileReader::ERROR_SYSTEM_CALL;
  merged_.clear();
  int result = 0;
  for (auto& input : inputs_) {
    result = openInput(input.get());
    if (result != 0) break;
  }
  // All inputs are parsed and translated before writeOutput() creates the output, so a malformed
  // chain leaves the output path untouched.
  for (size_t i = 0; result == 0 && i < inputs_.size(); ++i) result = parseInput(inputs_[i].get());
  if (result == 0) {
    // Only the last delta's commands are walked; the earlier ones contribute just the ranges these
    // refer to. With a single delta this is number 0, and its commands pass through untraced.
    const uint32_t last = static_cast<uint32_t>(inputs_.size() - 1);
    try {
      for (const PatchCommand& cmd : inputs_[last]->cmds) {
        result = translate(last, cmd);
        if (result != 0) break;
      }
    } catch (const std::bad_alloc&) {
      result = FileReader::ERROR_SYSTEM_CALL;
    }
  }
  if (result == 0) result = writeOutput();
  // Reached on success and failure alike. The buffer is unloaded before its descriptor is closed,
  // as in closeInputs().
  rsapi::fd_bio_unload(&output_bio_);
  rsapi::fd_close(&output_fd_);
  closeInputs();
  return result;
}
