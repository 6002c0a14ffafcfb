// WorkerStatus: the report of one worker that is busy with an event, as
// the status command shows it: the task, what the worker does with the
// file (upload, download or nothing yet), the path and the transfer's
// progress. The abort filter builds one per running worker from the
// worker's context; the scheduler collects them for "get_status".
//
// A WorkerStatus is immutable after construction; any thread may read it.
#pragma once

#include <cstdint>

#include "lib/duvu-framework/channel-task-report.h"
#include "lib/ustring/ustring.h"

enum WorkingType {
  W_TYPE_NONE = 0,
  W_TYPE_UPLOAD = 1,
  W_TYPE_DOWNLOAD = 2,
};

// Progress of the transfer a worker runs; both 0 before one starts.
struct TransferStatus {
  uint64_t sent_size = 0;   // bytes sent or received so far
  uint64_t total_size = 0;  // bytes of the whole transfer
};

class WorkerStatus : public Duvu::ChannelTaskReport {
 public:
  WorkerStatus(uint64_t session_id, WorkingType working_type, const ustring& path, uint64_t sent,
               uint64_t total_size, uint64_t bit_rate)
      : session_id_(session_id),
        working_type_(working_type),
        path_(path),
        sent_(sent),
        total_size_(total_size),
        bit_rate_(bit_rate) {}

  uint64_t GetSessionId() const { return session_id_; }
  WorkingType GetWorkingType() const { return working_type_; }
  const ustring& GetPath() const { return path_; }
  uint64_t GetSentBytes() const { return sent_; }
  uint64_t GetTotalSize() const { return total_size_; }
  uint64_t GetBitRate() const { return bit_rate_; }

 private:
  const uint64_t session_id_;       // the backup task
  const WorkingType working_type_;
  const ustring path_;              // inside the task; empty when no event is handled
  const uint64_t sent_;             // bytes
  const uint64_t total_size_;       // bytes
  const uint64_t bit_rate_;         // bytes per second; 0 when not measured
};
