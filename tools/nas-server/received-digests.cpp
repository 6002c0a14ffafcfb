#include "tools/nas-server/received-digests.h"

#include <system_error>

namespace nas {

ReceivedDigests::~ReceivedDigests() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (helper_.joinable()) helper_.join();
}

void ReceivedDigests::Clear() { files_.clear(); }

const ReceivedDigests::File* ReceivedDigests::Find(const std::string& path) const {
  for (const File& f : files_) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

bool ReceivedDigests::Begin(const ustring& path, uint64_t offset, uint64_t length) {
  receiving_ = false;
  // A file that continues one kept earlier (a resumed upload) is digested
  // when it is stored, from the disk.
  if (offset != 0) return false;
  md4_ = NamedDigest::Create("md4");
  md5_ = NamedDigest::Create("md5");
  if (!md4_ || !md5_) return false;
  for (auto& b : buffers_) {
    if (!b) b.reset(new (std::nothrow) char[kBufferBytes]);
    if (!b) return false;
  }
  use_helper_ = length >= kHelperFromBytes;
  if (use_helper_ && !helper_.joinable()) {
    try {
      helper_ = std::thread([this] { RunHelper(); });
    } catch (const std::system_error&) {
      use_helper_ = false;
    }
  }
  current_file_ = File();
  current_file_.path = path.str();
  current_ = 0;
  receiving_ = true;
  return true;
}

char* ReceivedDigests::space(size_t* room) {
  *room = kBufferBytes;
  return buffers_[current_].get();
}

void ReceivedDigests::stored(size_t n) {
  if (n == 0) return;
  current_file_.size += n;
  md4_->Update(buffers_[current_].get(), n);
  if (!use_helper_) {
    md5_->Update(buffers_[current_].get(), n);
    return;
  }
  HandOver(n);
}

void ReceivedDigests::HandOver(size_t n) {
  WaitHelperIdle();
  {
    std::lock_guard<std::mutex> lock(mu_);
    handed_ = buffers_[current_].get();
    handed_bytes_ = n;
  }
  changed_.notify_all();
  current_ = 1 - current_;
}

void ReceivedDigests::WaitHelperIdle() {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [this] { return handed_ == nullptr; });
}

void ReceivedDigests::RunHelper() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    changed_.wait(lock, [this] { return handed_ != nullptr || stopping_; });
    if (handed_ == nullptr) return;
    const char* bytes = handed_;
    const size_t n = handed_bytes_;
    lock.unlock();
    md5_->Update(bytes, n);
    lock.lock();
    handed_ = nullptr;
    changed_.notify_all();
  }
}

void ReceivedDigests::End(bool ok, uint64_t received) {
  if (!receiving_) return;
  receiving_ = false;
  if (use_helper_) WaitHelperIdle();
  if (!ok || received != current_file_.size) return;
  current_file_.md4 = md4_->HexDigest();
  current_file_.md5 = md5_->HexDigest();
  if (current_file_.md4.empty() || current_file_.md5.empty()) return;
  files_.push_back(std::move(current_file_));
}

}  // namespace nas
