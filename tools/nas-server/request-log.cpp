#include "tools/nas-server/request-log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <json/value.h>

#include "lib/protocol/proto-client.h"
#include "tools/engine-ctl/pobject-json.h"

namespace nas {
namespace {

// File contents sent in a buffer (an upload's, up to 64 MiB) stand in the
// log as their length: {"buffer_bytes": N}.
void ReplaceBuffers(PObject& value) {
  if (value.isBuffer()) {
    const uint64_t bytes = value.asBuffer().data_length;
    value = PObject();
    value["buffer_bytes"] = bytes;
  } else if (value.isMap()) {
    for (auto& [key, member] : value.asMap()) ReplaceBuffers(member);
  } else if (value.isArray()) {
    for (PObject& element : value.asArray()) ReplaceBuffers(element);
  }
}

}  // namespace

RequestLog::~RequestLog() { Close(); }

int RequestLog::Open(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  return fd_ >= 0 ? 0 : -1;
}

void RequestLog::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int64_t RequestLog::NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void RequestLog::Append(const std::string& action, int command, const PObject& request, int64_t start_us,
                        int64_t end_us, int64_t error) {
  Json::Value line(Json::objectValue);
  line["action"] = action;
  line["command"] = command;
  PObject members = request.isNull() ? PObject() : ProtoMaskedCopy(request);
  ReplaceBuffers(members);
  line["members"] = members.isNull() ? Json::Value(Json::objectValue) : PObjectToJson(members);
  line["start_us"] = Json::Int64(start_us);
  line["end_us"] = Json::Int64(end_us);
  if (error >= 0) line["error"] = Json::Int64(error);
  const std::string text = JsonLine(line) + "\n";
  std::lock_guard<std::mutex> lock(mu_);
  if (fd_ < 0) return;
  // O_APPEND: one write is one line at the end, whoever else appends.
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace nas
