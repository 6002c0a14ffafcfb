#include "tools/nas-server/received-digests.h"

#include <algorithm>
#include <system_error>

namespace nas {

ReceivedDigests::~ReceivedDigests() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  handed_cv_.notify_all();
  for (std::thread& helper : helpers_) {
    if (helper.joinable()) helper.join();
  }
}

void ReceivedDigests::Clear() { files_.clear(); }

const ReceivedDigests::File* ReceivedDigests::Find(const std::string& path) const {
  for (const File& f : files_) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

bool ReceivedDigests::StartHelpers() {
  for (int which = 0; which < kHelpers; ++which) {
    if (helpers_[which].joinable()) continue;
    try {
      helpers_[which] = std::thread([this, which] { RunHelper(which); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  return true;
}

bool ReceivedDigests::Begin(const ustring& path, uint64_t offset, uint64_t length) {
  // A file whose transfer broke off may have left buffers with the helpers.
  if (use_helpers_) WaitHelpersIdle();
  receiving_ = false;
  use_helpers_ = false;
  // A file that continues one kept earlier (a resumed upload) is digested
  // when it is stored, from the disk.
  if (offset != 0) return false;
  md4_ = NamedDigest::Create("md4");
  md5_ = NamedDigest::Create("md5");
  if (!md4_ || !md5_) return false;
  // A small file takes the first buffer only; the ring is made for the
  // first large one. Without the ring or both helpers (no memory or thread
  // to be had) the receiving thread digests.
  auto have = [this](int count) {
    for (int i = 0; i < count; ++i) {
      if (!buffers_[i]) buffers_[i].reset(new (std::nothrow) char[kBufferBytes]);
      if (!buffers_[i]) return false;
    }
    return true;
  };
  if (!have(1)) return false;
  const bool use_helpers = length >= kHelperFromBytes && have(kBuffers) && StartHelpers();
  {
    std::lock_guard<std::mutex> lock(mu_);
    handed_ = 0;
    std::fill(std::begin(digested_), std::end(digested_), 0);
  }
  use_helpers_ = use_helpers;
  current_file_ = File();
  current_file_.path = path.str();
  receiving_ = true;
  return true;
}

char* ReceivedDigests::space(size_t* room) {
  *room = kBufferBytes;
  if (!use_helpers_) return buffers_[0].get();
  WaitNextBufferFree();
  return buffers_[handed_ % kBuffers].get();
}

void ReceivedDigests::stored(size_t n) {
  if (n == 0) return;
  current_file_.size += n;
  if (!use_helpers_) {
    md4_->Update(buffers_[0].get(), n);
    md5_->Update(buffers_[0].get(), n);
    return;
  }
  filled_[handed_ % kBuffers] = n;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++handed_;
  }
  handed_cv_.notify_all();
}

void ReceivedDigests::WaitHelpersIdle() {
  std::unique_lock<std::mutex> lock(mu_);
  digested_cv_.wait(lock, [this] {
    return std::all_of(std::begin(digested_), std::end(digested_), [this](uint64_t d) { return d == handed_; });
  });
}

void ReceivedDigests::WaitNextBufferFree() {
  std::unique_lock<std::mutex> lock(mu_);
  digested_cv_.wait(lock, [this] {
    return std::all_of(std::begin(digested_), std::end(digested_),
                       [this](uint64_t d) { return d + kBuffers > handed_; });
  });
}

void ReceivedDigests::RunHelper(int which) {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    handed_cv_.wait(lock, [this, which] { return digested_[which] < handed_ || stopping_; });
    if (digested_[which] == handed_) return;  // stopping, nothing left
    const int slot = static_cast<int>(digested_[which] % kBuffers);
    NamedDigest* digest = DigestOf(which);
    lock.unlock();
    digest->Update(buffers_[slot].get(), filled_[slot]);
    lock.lock();
    ++digested_[which];
    digested_cv_.notify_all();
  }
}

void ReceivedDigests::End(bool ok, uint64_t received) {
  if (!receiving_) return;
  receiving_ = false;
  if (use_helpers_) WaitHelpersIdle();
  use_helpers_ = false;
  if (!ok || received != current_file_.size) return;
  current_file_.md4 = md4_->HexDigest();
  current_file_.md5 = md5_->HexDigest();
  if (current_file_.md4.empty() || current_file_.md5.empty()) return;
  files_.push_back(std::move(current_file_));
}

}  // namespace nas
