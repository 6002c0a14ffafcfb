#include "lib/rsapi-cpp/md4-hash-handler.h"

namespace {

// Pieces of at least this many bytes are hashed on the handler's thread:
// below it, handing over costs about as much as hashing.
constexpr size_t kBackgroundMinBytes = 256 * 1024;

}  // namespace

int MD4HashHandler::begin() {
  hash_job_.join();
  state_.init();
  initialised_ = true;
  return 0;
}

int MD4HashHandler::update(const uint8_t* data, size_t len) {
  if (len >= kBackgroundMinBytes) {
    hash_job_.start([this, data, len] { state_.update(data, len); });
  } else {
    hash_job_.join();
    state_.update(data, len);
  }
  return 0;
}

int MD4HashHandler::wait() {
  hash_job_.join();
  return 0;
}

int MD4HashHandler::end() {
  hash_job_.join();
  if (initialised_) {
    state_.final(digest_);
    initialised_ = false;
    if (result_) *result_ = md4Hex(digest_).c_str();
  }
  return 0;
}

ustring MD4HashHandler::getResult() const { return ustring(md4Hex(digest_)); }
