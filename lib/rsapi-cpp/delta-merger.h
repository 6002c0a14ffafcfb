// Turns a chain of deltas D0, D1, ..., Dn-1 (each applying to the file the
// one before it produces, D0 to a first basis) into one delta that produces
// the file of Dn-1 straight from the first basis. Works on the command
// streams alone: no basis is read, and literal data is copied from the
// input deltas into the output without being held in memory.
// Used by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lib/rsapi-cpp/fd-io.h"
#include "lib/rsapi-cpp/patch-command.h"
#include "lib/ustring/ustring.h"

// One delta of the chain.
struct DeltaInput {
  ustring path;
  rsapi::fd_t fd = rsapi::FD_CLOSED;
  rsapi::fd_bio_t bio;             // 1 MiB read buffer
  uint64_t offset = 0;             // bytes consumed after the magic
  std::vector<uint64_t> cmd_offsets;  // each command's position in the output
  std::vector<PatchCommand> cmds;
  uint64_t output_size = 0;        // the length of the file it produces
};

struct MergedDeltaCommand {
  uint64_t start = 0;   // COPY: first-basis offset; LITERAL: data offset after the magic
  uint64_t length = 0;
  bool literal = false;
  uint32_t from_patch_id = 0;  // the delta whose file holds a literal's data
};

class DeltaMerger {
 public:
  DeltaMerger();
  ~DeltaMerger();  // closes every input
  DeltaMerger(const DeltaMerger&) = delete;
  DeltaMerger& operator=(const DeltaMerger&) = delete;

  // Appends a delta to the chain; the first applies to the first basis.
  void pushDelta(const ustring& path);
  void setMergedDelta(const ustring& path) { output_path_ = path; }

  // 0; ERROR_SYSTEM_CALL (an empty chain, a file operation, a delta that
  // ends early); ERROR_FILE_FORMAT (wrong magic, reserved opcode);
  // ERROR_ARGUMENT (the output's magic could not be written); ERROR_UNKNOWN
  // (a COPY reaches past the file of the delta before it). On failure the
  // output is missing or incomplete.
  [[nodiscard]] int mergeDeltas();

 private:
  [[nodiscard]] int openInput(DeltaInput* input);
  [[nodiscard]] int parseInput(DeltaInput* input);
  // Appends the translation of part [start, start + length) of delta
  // `id`'s command `cmd` against the chain before it.
  [[nodiscard]] int translate(uint32_t id, const PatchCommand& cmd);
  [[nodiscard]] int writeOutput();
  [[nodiscard]] int copyLiteral(const MergedDeltaCommand& cmd, uint8_t* buffer);
  void closeInputs();

  std::vector<std::unique_ptr<DeltaInput>> inputs_;
  std::vector<MergedDeltaCommand> merged_;
  ustring output_path_;
  rsapi::fd_t output_fd_ = rsapi::FD_CLOSED;
  rsapi::fd_bio_t output_bio_;
};
