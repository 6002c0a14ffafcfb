// TransferStatus: how far the one stream of a worker's context got with the
// element it transfers, and WorkingType, what the worker does with it.
//
// A record is made on request (the status command's thread) from the
// stream's counters; it is a plain value, copied freely.
#pragma once

#include <cstdint>

// What a worker's handler is doing: set by the upload and download handlers
// while they transfer; none for every other handler.
enum WorkingType {
  W_TYPE_NONE = 0,
  W_TYPE_UPLOAD = 1,
  W_TYPE_DOWNLOAD = 2,
};

class TransferStatus {
 public:
  enum Status {
    STATUS_NONE = 0,      // no file content on the stream
    STATUS_TRANSFER = 1,  // a file's content is being sent or received
  };

  Status GetStatus() const { return status_; }
  void SetStatus(Status status) { status_ = status; }
  uint64_t GetSentSize() const { return sent_size_; }
  void SetSentSize(uint64_t size) { sent_size_ = size; }
  uint64_t GetTotalSize() const { return total_size_; }
  void SetTotalSize(uint64_t size) { total_size_ = size; }

 private:
  uint64_t sent_size_ = 0;   // bytes sent or received so far
  uint64_t total_size_ = 0;  // bytes of the whole element
  Status status_ = STATUS_NONE;
};
