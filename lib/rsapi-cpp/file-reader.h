// Readers of the delta engine: a reader produces the bytes of one file once,
// in pieces of 1 MiB or more, and feeds every piece to the handlers attached to it,
// so that one pass copies, hashes, signs and diffs a file. SimpleFileReader
// reads a plain file; DeltaFileReader (delta-file-reader.h) rebuilds one by
// patching; PushFileReader takes the bytes its caller writes into it (a
// file as it is received).
//
// Handler protocol, per handler in this order: copy handlers in the order
// added, then the delta, signature and MD4 handlers (except that the MD4
// handler takes each piece's update() first). begin() once, then update()
// and wait() per piece, then end(). Asynchronous appends started in
// update() are joined in wait(), before the piece's buffer is reused.
//
// Results: 0, or one of the negative codes below. Every failing file
// operation records its system error on the reader's error stack.
//
// Threading: a reader, its handlers and its error stack are used by one
// thread. The abort flag belongs to the caller and may be set from any
// thread; the reader only reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/rsapi-cpp/error-stack.h"
#include "lib/rsapi-cpp/fd-io.h"
#include "lib/ustring/ustring.h"

class BlockWorkers;
class CopyHandler;
class DeltaHandler;
class MD4HashHandler;
class SignatureHandler;

class FileReader {
 public:
  enum Result : int {
    SUCCESS = 0,
    ERROR_ARGUMENT = -1,           // started without its paths
    ERROR_SYSTEM_CALL = -2,        // a file operation or allocation failed
    ERROR_HANDLER_CALL = -3,       // declared; nothing returns it
    ERROR_ABORT = -4,              // the caller's abort flag was set
    ERROR_FILE_FORMAT = -5,        // a delta's magic or a command is invalid
    ERROR_SIGNATURE_CORRUPT = -6,  // the signature to diff against is unusable
    ERROR_UNKNOWN = -7,            // a merged delta refers outside its input
  };

  // Pieces fed to the handlers are this long, or longer to hold whole
  // signature blocks or enough delta windows (see pieceBytes()).
  static constexpr size_t READ_BUFFER_BYTES = 1 << 20;
  // The shortest piece for handlers that share it between threads (on a
  // machine with more than one usable CPU).
  static constexpr size_t PARALLEL_PIECE_BYTES = 8 << 20;

  FileReader();
  virtual ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Reads the file once through every handler: 0 or a negative Result.
  [[nodiscard]] virtual int readFile() = 0;

  // The caller's flag; non-zero asks the read to stop with ERROR_ABORT. It
  // must outlive readFile(). Null: never aborted. The reader loads it
  // atomically; another thread sets it with an atomic store
  // (std::atomic_ref<int>) to stay free of data races.
  void setAbortFlag(int* flag) { abort_flag_ = flag; }
  bool isAborted() const;

  // Adds a copy of the bytes to `path`.
  void pushCopyFile(const ustring& path);
  void pushCopyHandler(const ustring& path) { pushCopyFile(path); }
  // Adds the MD4 hash; `result` receives 32 lowercase hex digits at the end
  // of the read and must outlive it.
  void setHashString(ustring& result);
  void setMD4HashHandler(ustring& result) { setHashString(result); }
  // Adds a signature written to `path`; a block length of 0 or a strong
  // length outside 1..16 keeps the default (2048, 8).
  void setSignature(const ustring& path, uint32_t block_length, uint32_t strong_length);
  void setSignatureHandler(const ustring& path, uint32_t block_length, uint32_t strong_length) {
    setSignature(path, block_length, strong_length);
  }
  // Sets the delta handler's time budget from the file's size; no-op
  // without one.
  void setFileSize(uint64_t size);

  bool hasHandler() const;
  bool HasError(uint32_t code) const { return errors_.HasError(code); }
  const ErrorStack& GetErrorStack() const { return errors_; }

  // The block length for a file of `size` bytes: 128 up to 512 KiB, then
  // four times longer for each fourfold size, up to 8 MiB past 8 GiB.
  static uint32_t getSuggestedBlockSize(uint64_t size);

  // The attached handlers, for callers that tune them (block length, clock).
  DeltaHandler* deltaHandler() { return delta_.get(); }
  SignatureHandler* signatureHandler() { return signature_.get(); }

 protected:
  // Adds a delta of the bytes against the signature at `signature_path`.
  void setDeltaHandler(const ustring& delta_path, const ustring& signature_path);

  // The handler protocol over every attached handler; each returns 0 or the
  // code described in the header comment and records system errors.
  [[nodiscard]] int beginHandlers();
  [[nodiscard]] int updateHandlers(const uint8_t* data, size_t len);
  [[nodiscard]] int waitHandlers();
  [[nodiscard]] int endHandlers();
  // update() then wait(): the first negative result.
  [[nodiscard]] int feedHandlers(const uint8_t* data, size_t len);

  // The piece length for reading a file of `size` bytes: READ_BUFFER_BYTES,
  // or longer so that the threads of the handlers have enough to share (at
  // least PARALLEL_PIECE_BYTES, or the whole file when it is shorter):
  // with a signature handler a whole number of its blocks, so that every
  // block lies inside one piece and the blocks of a piece are summed on
  // several threads (see SignatureHandler::pieceBytes); with a delta
  // handler enough of the basis's blocks for its threads (see
  // DeltaHandler::pieceBytes), at most DeltaHandler::MAX_PIECE_BYTES. At
  // most SignatureHandler::MAX_PIECE_BYTES.
  size_t pieceBytes(uint64_t size) const;

  ErrorStack errors_;

 private:
  int* abort_flag_ = nullptr;  // borrowed from the caller
  std::vector<std::unique_ptr<CopyHandler>> copies_;
  std::unique_ptr<DeltaHandler> delta_;
  std::unique_ptr<SignatureHandler> signature_;
  std::unique_ptr<MD4HashHandler> md4_;
};

// Reads a plain file.
class SimpleFileReader : public FileReader {
 public:
  SimpleFileReader();
  ~SimpleFileReader() override;

  void setFile(const ustring& path) { path_ = path; }
  // Adds the delta of the file against the signature at `signature_path`,
  // written to `delta_path`.
  void setDelta(const ustring& delta_path, const ustring& signature_path) {
    setDeltaHandler(delta_path, signature_path);
  }
  // Bytes fed to the handlers by the last readFile().
  uint64_t getProcessedSize() const { return processed_size_; }

  // 0; ERROR_ARGUMENT for an empty path (nothing opened); 0 without
  // opening anything when no handler is attached; ERROR_SYSTEM_CALL,
  // ERROR_ABORT, or a handler's code.
  [[nodiscard]] int readFile() override;

  // Pieces at least this long are read in slices of kReadSliceBytes on
  // helper threads (when the process may use more than one CPU): one thread
  // copies out of the page cache more slowly than the helpers hash.
  static constexpr size_t PARALLEL_READ_MIN_BYTES = 2 << 20;
  static constexpr size_t READ_SLICE_BYTES = 512 << 10;

 private:
  // Reads up to `n` bytes at `offset` into `buffer`: the count, short only
  // at the end of the file, or -1 with errno set.
  long readPieceAt(rsapi::fd_t fd, uint8_t* buffer, size_t n, uint64_t offset);

  ustring path_;
  uint64_t processed_size_ = 0;
  std::unique_ptr<BlockWorkers> read_workers_;  // started for the first long piece
  std::vector<long> slice_reads_;               // per slice: its count or -errno
};

// Feeds the handlers with bytes its caller produces (a file as it arrives),
// in the same pieces as SimpleFileReader reads them, so the handlers' output
// is the same: the caller writes into space(), commit()s what it wrote and
// finish()es. Two piece buffers: the handlers work on one full piece while
// the caller fills the other.
class PushFileReader : public FileReader {
 public:
  PushFileReader();
  ~PushFileReader() override;  // finishes a feed still open

  // Starts the handlers for `size` bytes: 0, ERROR_SYSTEM_CALL, ERROR_ABORT
  // or a handler's code (the reader then takes nothing).
  [[nodiscard]] int begin(uint64_t size);
  // The room for the next bytes: `*room` (at least 1) bytes at the pointer;
  // null and 0 before begin(), after a failure and after finish().
  uint8_t* space(size_t* room);
  // `n` bytes (at most the room) were written at space(). 0, or the first
  // failure, which stays.
  [[nodiscard]] int commit(size_t n);
  // Hands over the last piece and ends the handlers: 0 or the first
  // failure. Once per begin().
  [[nodiscard]] int finish();

  // Bytes the handlers have taken so far (all committed ones after a
  // successful finish()).
  uint64_t getProcessedSize() const { return processed_size_; }

  // Not used: the bytes come through commit(). ERROR_ARGUMENT.
  [[nodiscard]] int readFile() override { return ERROR_ARGUMENT; }

 private:
  // Joins the piece in the handlers, then hands them the piece being
  // filled and switches to the other buffer.
  void handOver();
  // Joins the piece in the handlers, if any.
  void joinPiece();

  std::unique_ptr<uint8_t[]> buffers_[2];
  size_t piece_bytes_ = 0;
  size_t filled_ = 0;         // bytes in buffers_[which_]
  int which_ = 0;             // the buffer being filled
  size_t in_handlers_ = 0;    // length of the piece the handlers hold; 0: none
  uint64_t processed_size_ = 0;
  int result_ = ERROR_ARGUMENT;  // ERROR_ARGUMENT until begin()
  bool open_ = false;            // begun, not finished
};
