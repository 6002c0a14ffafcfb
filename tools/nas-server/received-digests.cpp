#include "tools/nas-server/received-digests.h"

#include <system_error>

namespace nas {

ReceivedDigests::~ReceivedDigests() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  handed_cv_.notify_all();
  if (helper_.joinable()) helper_.join();
}

void ReceivedDigests::Clear() { files_.clear(); }

const ReceivedDigests::File* ReceivedDigests::Find(const std::string& path) const {
  for (const File& f : files_) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

bool ReceivedDigests::StartHelper() {
  if (helper_.joinable()) return true;
  try {
    helper_ = std::thread([this] { RunHelper(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool ReceivedDigests::Begin(const ustring& path, uint64_t offset, uint64_t length) {
  // A file whose transfer broke off may have left buffers with the helper.
  if (use_helper_) WaitHelperIdle();
  receiving_ = false;
  use_helper_ = false;
  // A file that continues one kept earlier (a resumed upload) is digested
  // when it is stored, from the disk.
  if (offset != 0) return false;
  md4_ = NamedDigest::Create("md4");
  if (!md4_) return false;
  // A small file takes the first buffer only; the ring is made for the
  // first large one. Without the ring or the helper (no memory or thread
  // to be had) the receiving thread digests.
  auto have = [this](int count) {
    for (int i = 0; i < count; ++i) {
      if (!buffers_[i]) buffers_[i].reset(new (std::nothrow) char[kBufferBytes]);
      if (!buffers_[i]) return false;
    }
    return true;
  };
  if (!have(1)) return false;
  const bool use_helper = length >= kHelperFromBytes && have(kBuffers) && StartHelper();
  {
    std::lock_guard<std::mutex> lock(mu_);
    handed_ = 0;
    digested_ = 0;
  }
  use_helper_ = use_helper;
  current_file_ = File();
  current_file_.path = path.str();
  receiving_ = true;
  return true;
}

char* ReceivedDigests::space(size_t* room) {
  *room = kBufferBytes;
  if (!use_helper_) return buffers_[0].get();
  WaitNextBufferFree();
  return buffers_[handed_ % kBuffers].get();
}

void ReceivedDigests::stored(size_t n) {
  if (n == 0) return;
  current_file_.size += n;
  if (!use_helper_) {
    md4_->Update(buffers_[0].get(), n);
    return;
  }
  filled_[handed_ % kBuffers] = n;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++handed_;
  }
  handed_cv_.notify_all();
}

void ReceivedDigests::WaitHelperIdle() {
  std::unique_lock<std::mutex> lock(mu_);
  digested_cv_.wait(lock, [this] { return digested_ == handed_; });
}

void ReceivedDigests::WaitNextBufferFree() {
  std::unique_lock<std::mutex> lock(mu_);
  digested_cv_.wait(lock, [this] { return digested_ + kBuffers > handed_; });
}

void ReceivedDigests::RunHelper() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    handed_cv_.wait(lock, [this] { return digested_ < handed_ || stopping_; });
    if (digested_ == handed_) return;  // stopping, nothing left
    const int slot = static_cast<int>(digested_ % kBuffers);
    lock.unlock();
    md4_->Update(buffers_[slot].get(), filled_[slot]);
    lock.lock();
    ++digested_;
    digested_cv_.notify_all();
  }
}

void ReceivedDigests::End(bool ok, uint64_t received) {
  if (!receiving_) return;
  receiving_ = false;
  if (use_helper_) WaitHelperIdle();
  use_helper_ = false;
  if (!ok || received != current_file_.size) return;
  current_file_.md4 = md4_->HexDigest();
  if (current_file_.md4.empty()) return;
  files_.push_back(std::move(current_file_));
}

}  // namespace nas
