// Reply bounds: the room for a received file, the free-space test, the
// reply reader and the removal of files a reply may not carry.
#include "lib/protocol/reply-bounds.h"

#include <algorithm>

#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/platform/volume.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

// Meters one reply across all its messages. The reader narrows the stream's limits before each
// read, charges what the message used, and puts the stream's own settings back when destroyed. A
// keep-alive passes through a recursive walk that strips its files, then counts against a limit
// and a deadline fixed at construction. The walk judges a file value by its member path, looked up
// both in the allowed list and in the caller's prepared value.
constexpr uint64_t kPatchFramingBytes = uint64_t{64} << 10;

bool IsFileMember(const std::vector<std::string>& at, const FileMembers& allowed) {
  return std::find(allowed.begin(), allowed.end(), at) != allowed.end();
}

ustring PathOf(const PObject& v) { return v.isBinary() ? v.asBinary().path : v.asBinaryEx().path; }
uint64_t OffsetOf(const PObject& v) { return v.isBinary() ? v.asBinary().offset : v.asBinaryEx().offset; }
uint64_t LengthOf(const PObject& v) { return v.isBinary() ? v.asBinary().length : v.asBinaryEx().length; }

size_t DropFilesAt(PObject& value, std::vector<std::string>& at, const FileMembers& allowed,
                   const PObject& prepared) {
  if (value.isBinary() || value.isBinaryEx()) {
    if (IsFileMember(at, allowed)) return 0;
    // Copied out because value is overwritten below.
    const ustring path = PathOf(value);
    const PObject* p = &prepared;
    for (const std::string& key : at) {
      if (!p->isMap() || key == "[]") {
        p = nullptr;
        break;
      }
      p = &(*p)[ustring(key)];
    }
    const bool is_prepared = p != nullptr && (p->isBinary() || p->isBinaryEx()) && PathOf(*p) == path;
    // The caller's value as it was: nothing arrived into it.
    if (is_prepared && OffsetOf(*p) == OffsetOf(value) && LengthOf(*p) == LengthOf(value)) return 0;
    if (!path.empty() && !is_prepared) (void)platform::Unlink(path.str());
    value = PObject();
    return 1;
  }
  size_t count = 0;
  if (value.isMap()) {
    for (auto& member : value.asMap()) {
      // One path vector serves the whole recursion, so each push needs its pop or later siblings
      // would be matched under the wrong path. A file in {"a": [file]} is visited with the path
      // "a", "[]".
      at.push_back(member.first.str());
      count += DropFilesAt(member.second, at, allowed, prepared);
      at.pop_back();
    }
  } else if (value.isArray()) {
    at.push_back("[]");
    for (PObject& element : value.asArray()) count += DropFilesAt(element, at, allowed, prepared);
    at.pop_back();
  }
  return count;
}

}  // namespace

uint64_t ReceivableBytes(uint64_t announced) {
  // For 1048576 announced bytes the slack is 16384 + 65536 = 81920, giving 1130496.
  const uint64_t slack = announced / 64 + kPatchFramingBytes;
  // Comparing with UINT64_MAX - slack keeps the test itself from wrapping.
  return announced > UINT64_MAX - slack ? UINT64_MAX : announced + slack;
}

bool HasFreeSpaceFor(const std::string& path, uint64_t bytes) {
  uint64_t free_bytes = 0;
  if (platform::FreeBytesOf(path, &free_bytes) != 0) return true;
  return free_bytes >= bytes;
}

std::chrono::milliseconds ReplyWaitFor(int timeout_seconds) {
  // A negative time-out counts as 0. A time-out of 10 gives 40 and is raised to 60 seconds; 30
  // gives 120.
  return std::chrono::seconds(std::max(kMinReplyWaitSeconds, kReplyWaitFactor * std::max(timeout_seconds, 0)));
}

ReplyReader::ReplyReader(PStream& stream, const ReplyBounds& bounds)
    : stream_(stream),
      base_limits_(stream.GetLimits()),
      base_file_budget_(stream.GetFileBytesBudgetLeft()),
      base_shared_(stream.GetSharedBudget()),
      deadline_(std::chrono::steady_clock::now() + bounds.max_wait),
      max_keep_alives_(bounds.max_keep_alives),
      bytes_left_(bounds.max_bytes),
      values_left_(bounds.max_values),
      takes_shared_(bounds.shared != nullptr) {
  // The initializer list has already saved the stream's settings; changing them any earlier would
  // make the destructor restore this reply's bounds instead.
  stream_.SetFileBytesBudget(bounds.max_file_bytes);
  if (takes_shared_) stream_.SetSharedBudget(bounds.shared);
}

ReplyReader::~ReplyReader() {
  stream_.SetLimits(base_limits_);
  stream_.RestoreFileBytesBudget(base_file_budget_);
  if (takes_shared_) stream_.SetSharedBudget(base_shared_);
}

int ReplyReader::Recv(Channel& channel, PObject& message) {
  // The stream's limits bound one message; the reply's budget all of them
  // together: each message may take what the ones before it left.
  PStream::Limits limits = base_limits_;
  // Starts from the saved limits, not the narrowed ones of the previous read. With 64 MiB for the
  // reply and 10 used, the next message may take 54, or the stream's own limit if lower.
  limits.max_message_bytes = std::min(limits.max_message_bytes, bytes_left_);
  limits.max_values = std::min(limits.max_values, values_left_);
  // The minimum is taken in 64 bits before narrowing; casting bytes_left_ first would turn 4 GiB
  // into 0.
  limits.max_buffer_bytes = static_cast<uint32_t>(std::min<uint64_t>(limits.max_buffer_bytes, bytes_left_));
  stream_.SetLimits(limits);
  const int rc = stream_.Recv(channel, message);
  // Charged whatever rc says, and clamped so the unsigned remainder stops at 0 instead of
  // wrapping.
  bytes_left_ -= std::min(bytes_left_, stream_.GetLastMessageBytes());
  values_left_ -= std::min(values_left_, stream_.GetLastMessageValues());
  return rc;
}

int ReplyReader::TakeKeepAlive(PObject& keep_alive, const char* log_component, const PObject& prepared) {
  // Must run before the reset below, which discards the paths needed to remove the files.
  const size_t files = DropFilesOutside(keep_alive, FileMembers(), prepared);
  keep_alive = PObject();
  if (files != 0) {
    LK_LOG(Logger::L_ERR, log_component, "A keep-alive carries %zu file(s); nothing of them is kept.\n", files);
    return ERR_PROTO;
  }
  // Keep-alives say the server still works on the request, not that it
  // ever answers.
  if (++keep_alives_ > max_keep_alives_ || std::chrono::steady_clock::now() >= deadline_) {
    LK_LOG(Logger::L_ERR, log_component, "No reply after %d keep-alives.\n", keep_alives_);
    return ERR_TIMEOUT;
  }
  return 0;
}

int ReplyReader::CodeOfStreamError(int stream_code) {
  switch (stream_code) {
    case PStream::ERR_OK: return 0;
    case PStream::ERR_IO:
    // A single read that times out is reported as a channel failure; ERR_TIMEOUT comes from
    // TakeKeepAlive.
    case PStream::ERR_TIMEOUT: return ERR_IO;
    case PStream::ERR_DISKFULL: return ERR_LOCAL_DISKFULL;
    case PStream::ERR_FBIG: return ERR_FILE_TOO_BIG;
    case PStream::ERR_SYS: return ERR_SYS;
    default: return ERR_PROTO;  // malformed, out of bounds, or a value we cannot hold
  }
}

size_t DropFilesOutside(PObject& value, const FileMembers& allowed, const PObject& prepared) {
  // The walk starts at the message's top with an empty path.
  std::vector<std::string> at;
  return DropFilesAt(value, at, allowed, prepared);
}
