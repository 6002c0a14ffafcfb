// The MD4 and MD5 digests of the files one request brings, computed while
// their bytes arrive (a PStream::FileSink on the request's streams), so
// that storing an upload need not read its file again. Only a file that
// arrives whole into an empty file (from its first byte) is digested; its
// receive has synced it to the disk as well, since the channel syncs a
// received file before it reports the end, and only a receive that ended
// well counts. A large file's MD5 is taken on a helper thread while the
// receiving thread takes its MD4 and the next bytes.
//
// One object per connection, used by that connection's thread; the helper
// thread only ever touches the buffer handed to it.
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
    std::string md5;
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
  // Files from this size on have their MD5 taken on the helper thread.
  static constexpr uint64_t kHelperFromBytes = 8 << 20;
  static constexpr size_t kBufferBytes = 256 * 1024;

  // Hands the `n` bytes at `buffer_[current_]` to the helper (waiting for
  // it to finish the other buffer first), then switches buffers.
  void HandOver(size_t n);
  void WaitHelperIdle();
  void RunHelper();

  std::vector<File> files_;      // this request's digested files
  bool receiving_ = false;       // a file's transfer is between Begin and End
  bool use_helper_ = false;      // this file's MD5 goes to the helper thread
  File current_file_;            // the file being received
  std::unique_ptr<NamedDigest> md4_;
  std::unique_ptr<NamedDigest> md5_;  // when use_helper_, only the helper uses it between hand-overs
  std::unique_ptr<char[]> buffers_[2];
  int current_ = 0;              // the buffer space() hands out

  std::thread helper_;           // started by the first large file
  std::mutex mu_;
  std::condition_variable changed_;
  const char* handed_ = nullptr;  // guarded by mu_: bytes for the helper's MD5, or null when idle
  size_t handed_bytes_ = 0;       // guarded by mu_
  bool stopping_ = false;         // guarded by mu_
};

}  // namespace nas
