#include "lib/rsapi-cpp/md4-hash-handler.h"

int MD4HashHandler::begin() {
  state_.init();
  initialised_ = true;
  return 0;
}

int MD4HashHandler::update(const uint8_t* data, size_t len) {
  state_.update(data, len);
  return 0;
}

int MD4HashHandler::end() {
  if (initialised_) {
    state_.final(digest_);
    initialised_ = false;
    if (result_) *result_ = md4Hex(digest_).c_str();
  }
  return 0;
}

ustring MD4HashHandler::getResult() const { return ustring(md4Hex(digest_)); }
