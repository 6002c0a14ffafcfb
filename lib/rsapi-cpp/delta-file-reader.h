// Rebuilds a new file from a basis and a delta, feeding the rebuilt bytes in
// order to the attached handlers (typically a copy that writes the new
// file, the MD4 that the caller compares with the expected hash, and the new
// file's signature). Optionally the same pass writes a reverse delta, which
// rebuilds the basis from the new file.
//
// The rebuilt bytes are not verified here: the caller compares the MD4.
// Threading: as FileReader.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/rsapi-cpp/fd-io.h"
#include "lib/rsapi-cpp/file-reader.h"
#include "lib/rsapi-cpp/patch-command.h"

// The state of one rebuild.
struct DeltaFileReaderImpl {
  ustring patch_path;
  ustring basis_path;
  ustring reverse_path;           // empty: no reverse delta

  rsapi::fd_t patch_fd = rsapi::FD_CLOSED;
  rsapi::fd_bio_t patch_bio;      // 1 MiB read buffer
  uint64_t patch_offset = 0;      // delta bytes consumed after the magic
  rsapi::fd_t basis_fd = rsapi::FD_CLOSED;
  rsapi::fd_t reverse_fd = rsapi::FD_CLOSED;
  rsapi::fd_bio_t reverse_bio;    // 1 MiB write buffer

  std::vector<PatchCommand> commands;  // kept only for a reverse delta
};

class DeltaFileReader : public FileReader {
 public:
  // A COPY of the basis in the reverse delta: basis range [start, start +
  // length) equals the new file at new_start.
  struct Block {
    uint64_t start = 0;
    uint64_t length = 0;
    uint64_t new_start = 0;
  };

  DeltaFileReader();
  ~DeltaFileReader() override;  // closes whatever is still open

  void setFile(const ustring& patch_path, const ustring& basis_path);
  // Also writes the delta that turns the rebuilt file back into the basis.
  void setReverseDeltaFile(const ustring& path);

  // 0; ERROR_ARGUMENT (no basis or delta path; nothing opened);
  // ERROR_SYSTEM_CALL (a file operation failed, the delta ends early or a
  // COPY reaches past the basis); ERROR_ABORT; ERROR_FILE_FORMAT (wrong
  // magic, reserved opcode); or a handler's code.
  [[nodiscard]] int readFile() override;

  // The non-overlapping blocks, by basis offset, that the reverse delta
  // copies from the new file, for a rebuild made of `commands`. Exposed for
  // the tests of the overlap rules.
  static std::vector<Block> reverseBlocks(const std::vector<PatchCommand>& commands);

 private:
  [[nodiscard]] int validate();
  [[nodiscard]] int applyCopy(const PatchCommand& cmd);
  [[nodiscard]] int applyLiteral(const PatchCommand& cmd);
  [[nodiscard]] int writeReverseDelta();
  [[nodiscard]] int copyBasisAsLiteral(uint64_t from, uint64_t to);
  void closeAll();

  DeltaFileReaderImpl impl_;
  // Hands the bytes gathered in the current buffer (if any) to the
  // handlers and switches buffers; the handlers' wait() for them runs
  // before the next piece is handed over (or at the end), so the next
  // reads overlap their work.
  [[nodiscard]] int feedPiece();
  // Counts `n` more bytes read into the current buffer at piece_fill_ and
  // hands the piece over once it is full: 0 or the handlers' code.
  [[nodiscard]] int pieceFilled(size_t n);
  // Waits for the piece handed over last: 0 or the handlers' code.
  [[nodiscard]] int finishPiece();
  uint8_t* pieceBuffer() { return transfer_[current_].get(); }

  // Two buffers of piece_bytes_ (FileReader::pieceBytes), used in turn.
  // Every piece but the last is full, whatever the commands' lengths.
  std::unique_ptr<uint8_t[]> transfer_[2];
  size_t piece_bytes_ = READ_BUFFER_BYTES;
  size_t piece_fill_ = 0;  // bytes gathered in the current buffer
  int current_ = 0;
  bool piece_in_flight_ = false;
};
