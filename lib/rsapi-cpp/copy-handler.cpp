/*
 * Appends each piece to the output asynchronously: update() starts one write, and wait() must
 * collect it before the next update().
 */
#include "lib/rsapi-cpp/copy-handler.h"

#include "lib/rsapi-cpp/file-reader.h"

CopyHandler::CopyHandler(const ustring& path) : path_(path) {}

CopyHandler::~CopyHandler() {
  (void)wait();
  rsapi::fd_close(&fd_);
}

int CopyHandler::begin() {
  return rsapi::fd_open_write(path_, &fd_) == 0 ? 0 : FileReader::ERROR_SYSTEM_CALL;
}

int CopyHandler::update(const uint8_t* data, size_t len) {
  if (rsapi::fd_aio_write(&aio_, fd_, data, len) != 0) return FileReader::ERROR_SYSTEM_CALL;
  pending_bytes_ = len;
  return 0;
}

int CopyHandler::wait() {
  if (!rsapi::fd_aio_pending(aio_)) return 0;
  long written = rsapi::fd_aio_wait(&aio_);
  size_t expected = pending_bytes_;
  pending_bytes_ = 0;
  // A short write counts as a failure, even without a system error: 4096 bytes requested and 4000
  // written gives ERROR_SYSTEM_CALL.
  return written == static_cast<long>(expected) ? 0 : FileReader::ERROR_SYSTEM_CALL;
}

int CopyHandler::end() {
  int result = wait();
  rsapi::fd_close(&fd_);
  return result;
}
