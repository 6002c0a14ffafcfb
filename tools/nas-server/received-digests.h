// The MD4 of the files one request brings, computed while their bytes
// arrive (a PStream::FileSink on the request's streams), so that storing
// an upload need not read its file again. Only a file that arrives whole
// into an empty file (from its first byte) is digested; its receive has
// synced it to the disk as well, since the channel syncs a received file
// before it reports the end, and only a receive that ended well counts. A
// large file's MD4 is taken on a helper thread while the receiving thread
// decrypts and writes the next bytes: one thread doing both bounds a large
// upload's speed.
//
// One object per connection, used by that connection's thread; the helper
// thread only ever touches the buffers handed to it, and the digest object
// between a hand-over and its end.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/protocol/named-digest.h"
#include "lib/protocol/stream.h"

namespace nas {

class ReceivedDigests : public PStream::FileSink {
 public:
  // One file received whole and synced.
  struct File {
    std::string path;  // where it was received
    uint64_t size = 0;
    std::string md4;   // lower-case hex
  };

  ReceivedDigests() = default;
  ~ReceivedDigests() override;
  ReceivedDigests(const ReceivedDigests&) = delete;
  ReceivedDigests& operator=(const ReceivedDigests&) = delete;

  // Forgets the files of the last request.
  void Clear();
  // The file received whole at `path` in this request, or null.
  const File* Find(const std::string& path) const;

  // PStream::FileSink
  bool Begin(const ustring& path, uint64_t offset, uint64_t length) override;
  char* space(size_t* room) override;
  void stored(size_t n) override;
  void End(bool ok, uint64_t received) override;

 private:
  // Files from this size on are digested on the helper thread.
  static constexpr uint64_t kHelperFromBytes = 8 << 20;
  static constexpr size_t kBufferBytes = 256 * 1024;
  // Buffers in turn: the receiving thread fills one while the helper
  // digests those before it.
  static constexpr int kBuffers = 4;

  bool StartHelper();
  // Until every buffer handed over is digested.
  void WaitHelperIdle();
  // Until the buffer space() hands out next is free of the helper.
  void WaitNextBufferFree();
  void RunHelper();

  std::vector<File> files_;      // this request's digested files
  bool receiving_ = false;       // a file's transfer is between Begin and End
  bool use_helper_ = false;      // this file is digested on the helper thread
  File current_file_;            // the file being received
  // When use_helper_, used only by the helper between a hand-over and its
  // digest, and replaced only when the helper is idle.
  std::unique_ptr<NamedDigest> md4_;
  std::unique_ptr<char[]> buffers_[kBuffers];
  size_t filled_[kBuffers] = {};  // bytes of each handed buffer, written before its hand-over

  std::thread helper_;  // started by the first large file
  std::mutex mu_;
  std::condition_variable handed_cv_;    // a buffer was handed over, or the object stops
  std::condition_variable digested_cv_;  // the helper finished a buffer
  uint64_t handed_ = 0;                  // guarded by mu_: buffers handed over in this file
  uint64_t digested_ = 0;                // guarded by mu_: of those, digested
  bool stopping_ = false;                // guarded by mu_
};

}  // namespace nas
