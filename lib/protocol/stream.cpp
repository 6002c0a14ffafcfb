#include "lib/protocol/stream.h"

#include <algorithm>
#include <cerrno>
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <optional>
#include <unordered_map>
#include <utility>

#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/named-digest.h"
#include "lib/scope-guard.h"
#include "lib/protocol/secret-keys.h"
#include "lib/tmp_name_gen.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

constexpr const char* kLog = "stream";

constexpr uint8_t kTagNull = 0x00;
constexpr uint8_t kTagInteger = 0x01;
constexpr uint8_t kTagString = 0x10;
constexpr uint8_t kTagBuffer = 0x20;
constexpr uint8_t kTagBinary = 0x30;
constexpr uint8_t kTagEnd = 0x40;
constexpr uint8_t kTagArray = 0x41;
constexpr uint8_t kTagMap = 0x42;
constexpr uint8_t kTagBinaryEx = 0x43;

// A progress line every 100 MiB moved.
constexpr uint64_t kProgressLogStepBytes = 104857600;
// Attempts at a fresh temporary name before giving up on a received file.
constexpr int kTempNameAttempts = 8;

// Deepest indentation of the debug trace: 11 levels of two blanks.
constexpr const char kIndentBlanks[] = "                      ";
constexpr unsigned kMaxIndentLevels = 11;

void PutBigEndian(uint8_t* out, uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

uint64_t GetBigEndian(const uint8_t* in, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) value = (value << 8) | in[i];
  return value;
}

int IntegerWidth(uint64_t value) {
  if (value <= 0xFF) return 1;
  if (value <= 0xFFFF) return 2;
  if (value <= 0xFFFFFFFFull) return 4;
  return 8;
}

}  // namespace

// ------------------------------------------------------------ reporter

void PStream::FileTransferProgressReporter::Report(uint64_t n) {
  bytes += n;
  {
    cat::LockGuard guard(stream->status_lock);
    stream->total_size = length;
    stream->total_sent = bytes + offset;
    stream->counters_set_.store(true, std::memory_order_relaxed);
  }
  if (bytes != 0 && bytes % kProgressLogStepBytes == 0) {
    LK_LOG(Logger::L_INFO, kLog, "sending %s ... (%" PRIu64 " / %" PRIu64 ")\n", path.c_str_utf8(),
           bytes + offset, length);
  }
}

// ------------------------------------------------------------- status

void PStream::GetStatus(ustring& item, uint64_t& sent, uint64_t& total) {
  cat::LockGuard guard(status_lock);
  item = published_path_;
  sent = total_sent;
  total = total_size;
}

void PStream::UpdateStatus(uint64_t sent, uint64_t total) {
  cat::LockGuard guard(status_lock);
  total_sent = sent;
  total_size = total;
  counters_set_.store(true, std::memory_order_relaxed);
}

ustring PStream::GetHistory() {
  ustring joined;
  for (size_t i = 0; i < history.size(); ++i) {
    if (i != 0) joined += '.';
    joined.append(history[i].data(), history[i].size());
  }
  return joined;
}

void PStream::PublishHistory() {
  ustring joined = GetHistory();
  cat::LockGuard guard(status_lock);
  published_path_.swap(joined);
  path_published_ = true;
}

void PStream::ClearHistory() {
  history.clear();
  indent = 0;
  // A message that moved no file published nothing and set no counter:
  // then there is nothing to clear under the lock.
  if (!path_published_ && !counters_set_.load(std::memory_order_relaxed)) return;
  cat::LockGuard guard(status_lock);
  published_path_.clear();
  path_published_ = false;
  total_sent = 0;
  total_size = 0;
  counters_set_.store(false, std::memory_order_relaxed);
}

void PStream::KeepHistoryFrom(size_t level) {
  if (owned_keys_.size() < history.size()) owned_keys_.resize(history.size());
  for (size_t i = level; i < history.size(); ++i) {
    ustring& kept = owned_keys_[i];
    if (history[i].data() == kept.c_str_utf8()) continue;  // already kept there
    kept = ustring(history[i]);
    history[i] = std::string_view(kept.c_str_utf8(), kept.length());
  }
}

void PStream::DumpHistory() {
  const ustring text = GetHistory();
  LK_LOG(Logger::L_ERR, kLog, "Error stack: %s\n", text.c_str_utf8());
}

void PStream::ZeroCountersLocked() {
  cat::LockGuard guard(status_lock);
  total_sent = 0;
  total_size = 0;
  counters_set_.store(false, std::memory_order_relaxed);
}


const char* PStream::Indent() const {
  const unsigned levels = indent > kMaxIndentLevels ? kMaxIndentLevels : indent;
  return kIndentBlanks + (sizeof(kIndentBlanks) - 1) - 2 * levels;
}

int PStream::EnterLevel() {
  if (indent >= limits_.max_depth) {
    LK_LOG(Logger::L_ERR, kLog, "message nests deeper than %u levels\n", limits_.max_depth);
    return ERR_STREAM;
  }
  ++indent;
  return ERR_OK;
}

// ------------------------------------------------------------ top level

int PStream::Send(PStreamIO& io, const PObject& value) { return SendMessage(io, value, true); }

int PStream::SendUnflushed(PStreamIO& io, const PObject& value) { return SendMessage(io, value, false); }

int PStream::SendMessage(PStreamIO& io, const PObject& value, bool flush_after) {
  trace_ = Logger::IsEnabled(Logger::L_DEBUG, kLog);
  mask_next_value_ = false;
  int rc = SendObject(io, value);
  if (rc != ERR_OK) {
    DumpHistory();
  } else if (flush_after) {
    const int flush = io.FlushWrite(0);
    if (flush != 0) {
      LK_LOG(Logger::L_WARNING, kLog, "Channel: %d\n", flush);
      rc = ERR_IO;
    }
  }
  ClearHistory();
  binary_handler.Clear();
  return rc;
}

int PStream::Recv(PStreamIO& io, PObject& value) {
  op_mode = MODE_NORMAL;
  return RecvTop(io, value);
}

int PStream::Discard(PStreamIO& io, PObject& value) {
  op_mode = MODE_DISCARD;
  return RecvTop(io, value);
}

int PStream::RecvTop(PStreamIO& io, PObject& value) {
  trace_ = Logger::IsEnabled(Logger::L_DEBUG, kLog);
  mask_next_value_ = false;
  if (shared_ != nullptr) {
    // What the last message left of its grant is this one's.
    granted_bytes_ = granted_bytes_ > message_bytes_ ? granted_bytes_ - message_bytes_ : 0;
    granted_values_ = granted_values_ > message_values_ ? granted_values_ - message_values_ : 0;
  }
  message_bytes_ = 0;
  message_values_ = 0;
  UpdateCaps();
  // Nothing of an earlier message that ended in an exception (an
  // allocation failure) carries over: no view of another IO, no key path.
  view_ = nullptr;
  view_left_ = 0;
  view_taken_ = 0;
  history.clear();
  pending_members_.clear();
  pending_keys_size_ = 0;
  const int rc = RecvObject(io, value);
  SettleView(io);
  if (rc != ERR_OK) DumpHistory();
  ClearHistory();
  binary_handler.Clear();
  return rc;
}

// --------------------------------------------------------------- writing

int PStream::WriteBytes(PStreamIO& io, const void* bytes, size_t n) {
  const int rc = io.Write(bytes, n);
  if (rc != 0) {
    LK_LOG(Logger::L_WARNING, kLog, "Channel: %d\n", rc);
    return ERR_IO;
  }
  return ERR_OK;
}

int PStream::SendObject(PStreamIO& io, const PObject& value) {
  const bool masked = mask_next_value_;
  mask_next_value_ = false;
  switch (value.type()) {
    case PObject::TYPE_NULL: return SendNull(io);
    case PObject::TYPE_INTEGER: return SendInteger(io, value.asUInt64());
    case PObject::TYPE_STRING:
      ZeroCounters();
      return SendText(io, value.asStringRef().c_str_utf8(), value.asStringRef().length(), masked);
    case PObject::TYPE_MAP: return SendMap(io, value.asMap());
    case PObject::TYPE_ARRAY: return SendArray(io, value.asArray());
    case PObject::TYPE_BINARY: return SendBinary(io, value.asBinary());
    case PObject::TYPE_BINARY_EX: return SendBinaryEx(io, value.asBinaryEx());
    case PObject::TYPE_BUFFER: return SendBuffer(io, value.asBuffer());
    default: return ERR_SYS;
  }
}

int PStream::SendNull(PStreamIO& io) {
  ZeroCounters();
  const uint8_t bytes[2] = {kTagNull, 0};
  return WriteBytes(io, bytes, sizeof(bytes));
}

int PStream::SendInteger(PStreamIO& io, uint64_t value) {
  ZeroCounters();
  uint8_t bytes[10];
  const int width = IntegerWidth(value);
  bytes[0] = kTagInteger;
  bytes[1] = static_cast<uint8_t>(width);
  PutBigEndian(bytes + 2, value, width);
  if (trace_) {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "%s%" PRIu64 "\n", Indent(), value);
  }
  return WriteBytes(io, bytes, 2 + static_cast<size_t>(width));
}

int PStream::SendText(PStreamIO& io, const char* bytes, size_t length, bool masked) {
  // The count is 16 bits wide: a longer text cannot be described, and a
  // wrapped count would make the peer misread everything after it.
  if (length > 0xFFFF) {
    LK_LOG(Logger::L_ERR, kLog, "text of %zu bytes is longer than the wire format allows\n", length);
    return ERR_INPUT;
  }
  if (trace_ && masked) {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "%s\"%s\"\n", Indent(), kProtocolSecretMask);
  } else if (trace_) {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "%s\"%.*s\"\n", Indent(), static_cast<int>(length), bytes);
  }
  // Small texts go out with their head in one write.
  uint8_t head[3 + 64];
  head[0] = kTagString;
  PutBigEndian(head + 1, length, 2);
  if (length <= 64) {
    if (length != 0) std::memcpy(head + 3, bytes, length);
    return WriteBytes(io, head, 3 + length);
  }
  int rc = WriteBytes(io, head, 3);
  if (rc != ERR_OK) return rc;
  return WriteBytes(io, bytes, length);
}

int PStream::SendBuffer(PStreamIO& io, const PObject::buffer_type& buffer) {
  ZeroCounters();
  if (trace_) {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "%s%" PRIu64 "\n", Indent(), static_cast<uint64_t>(buffer.data_length));
  }
  uint8_t head[5] = {kTagBuffer, 0, 0, 0, 0};
  PutBigEndian(head + 1, buffer.data_length, 4);
  int rc = WriteBytes(io, head, sizeof(head));
  if (rc != ERR_OK || buffer.data_length == 0) return rc;
  return WriteBytes(io, buffer.data, buffer.data_length);
}

int PStream::SendKeyAndValue(PStreamIO& io, const char* key, size_t key_length, const PObject& value) {
  ZeroCounters();
  int rc = SendText(io, key, key_length);
  if (rc != ERR_OK) return rc;
  PushHistory(key, key_length);
  mask_next_value_ = trace_ && IsProtocolSecretKey(std::string_view(key, key_length));
  rc = SendObject(io, value);
  if (rc != ERR_OK) return rc;  // the key stays on the path for the error stack
  PopHistory();
  return ERR_OK;
}

int PStream::SendMap(PStreamIO& io, const PObject::map_type& map) {
  const uint8_t open = kTagMap;
  int rc = WriteBytes(io, &open, 1);
  if (rc != ERR_OK) return rc;
  if (trace_) Logger::LogMsg(Logger::L_DEBUG, kLog, "%s{\n", Indent());
  ++indent;
  for (const auto& [key, member] : map) {
    // Keys whose first character is the underscore travel without it.
    const size_t skip = (!key.empty() && key[0] == '_') ? 1 : 0;
    rc = SendKeyAndValue(io, key.c_str_utf8() + skip, key.length() - skip, member);
    if (rc != ERR_OK) return rc;
  }
  const uint8_t close = kTagEnd;
  rc = WriteBytes(io, &close, 1);
  if (rc != ERR_OK) return rc;
  --indent;
  if (trace_) Logger::LogMsg(Logger::L_DEBUG, kLog, "%s}\n", Indent());
  return ERR_OK;
}

int PStream::SendArray(PStreamIO& io, const PObject::array_type& array) {
  const uint8_t open = kTagArray;
  int rc = WriteBytes(io, &open, 1);
  if (rc != ERR_OK) return rc;
  if (trace_) Logger::LogMsg(Logger::L_DEBUG, kLog, "%s[\n", Indent());
  ++indent;
  for (const PObject& element : array) {
    rc = SendObject(io, element);
    if (rc != ERR_OK) return rc;
  }
  const uint8_t close = kTagEnd;
  rc = WriteBytes(io, &close, 1);
  if (rc != ERR_OK) return rc;
  --indent;
  if (trace_) Logger::LogMsg(Logger::L_DEBUG, kLog, "%s]\n", Indent());
  return ERR_OK;
}

int PStream::SendBinary(PStreamIO& io, const PObject::binary_type& binary) {
  PublishHistory();
  FileTransferProgressReporter reporter(this, binary.path, binary.offset + binary.length, binary.offset);
  uint8_t head[9];
  head[0] = kTagBinary;
  PutBigEndian(head + 1, binary.length, 8);
  int rc = WriteBytes(io, head, sizeof(head));
  if (rc != ERR_OK) return rc;

  const int fd = platform::OpenForRead(binary.path.c_str_utf8());
  if (fd < 0) {
    LK_LOG(Logger::L_ERR, kLog, "CreateFile(\"%s\"): Error code %d\n", binary.path.c_str_utf8(), -fd);
    LK_LOG(Logger::L_ERR, kLog, "open(%s) error\n", binary.path.c_str_utf8());
    return ERR_SYS;
  }
  larkspan::ScopeGuard closer([fd] { (void)platform::CloseFd(fd); });

  const ustring algorithm = binary_handler.hash_algorithm;
  const bool hashing = !algorithm.empty();
  if (hashing) EnsureDigestProviders();
  if (hashing && !io.EnableHash(true, algorithm)) {
    LK_LOG(Logger::L_ERR, kLog, "failed to initial channel hashing '%s'\n", algorithm.c_str_utf8());
    (void)io.EnableHash(false, ustring("md4"));
    return ERR_SYS;
  }
  const int sent = io.Sendfile(fd, binary.offset, binary.length, &reporter);
  if (sent < 0) {
    LK_LOG(Logger::L_WARNING, kLog, "Channel: %d\n", sent);
    rc = ERR_IO;
  } else if (hashing) {
    binary_handler.hash_result = io.GetHash();
  }
  if (hashing) (void)io.EnableHash(false, ustring("md4"));
  return rc;
}

int PStream::SendBinaryEx(PStreamIO& io, const PObject::binary_ex_type& binary_ex) {
  const uint8_t open = kTagBinaryEx;
  int rc = WriteBytes(io, &open, 1);
  if (rc != ERR_OK) return rc;
  const ustring algorithm =
      binary_ex.hash_algorithm.empty() ? default_hash_algorithm : binary_ex.hash_algorithm;
  if (!algorithm.empty()) {
    binary_handler.hash_result.clear();
    binary_handler.hash_algorithm = algorithm;
  }
  if (trace_) Logger::LogMsg(Logger::L_DEBUG, kLog, "%s{\n", Indent());
  ++indent;

  PObject::binary_type region;
  region.offset = binary_ex.offset;
  region.length = binary_ex.length;
  region.path = binary_ex.path;
  PObject binary;
  binary = region;
  rc = SendKeyAndValue(io, "binary", 6, binary);
  if (rc == ERR_OK) {
    ustring send_hash;
    if (!algorithm.empty()) {
      send_hash = binary_handler.hash_result;
      binary_handler.Clear();
    }
    rc = SendKeyAndValue(io, "send_hash", 9, PObject(send_hash));
  }
  if (rc == ERR_OK) {
    const uint8_t close = kTagEnd;
    rc = WriteBytes(io, &close, 1);
    if (rc == ERR_OK) {
      --indent;
      if (trace_) Logger::LogMsg(Logger::L_DEBUG, kLog, "%s}\n", Indent());
    }
  }
  binary_handler.Clear();
  return rc;
}

// --------------------------------------------------------------- reading

int PStream::MessageTooLong() {
  LK_LOG(Logger::L_ERR, kLog, "message is longer than the limit of %" PRIu64 " bytes\n", limits_.max_message_bytes);
  return ERR_STREAM;
}

int PStream::SharedBudgetSpent() {
  LK_LOG(Logger::L_ERR, kLog, "the replies in flight hold the whole shared budget of %" PRIu64 " bytes\n",
         shared_->size_bytes());
  return ERR_STREAM;
}

int PStream::MoreMessageBytes(uint64_t n) {
  if (shared_ == nullptr || n > limits_.max_message_bytes - message_bytes_) return MessageTooLong();
  // Within the limit but past the grant: the grant covers the bytes read
  // so far, and at least these `n` more are asked for, in a step large
  // enough that most reads never come here.
  const uint64_t need = message_bytes_ + n - granted_bytes_;
  uint64_t grant = std::min(std::max(need, kSharedGrantBytes), limits_.max_message_bytes - granted_bytes_);
  if (!shared_->Take(grant)) {
    grant = need;
    if (!shared_->Take(grant)) return SharedBudgetSpent();
  }
  granted_bytes_ += grant;
  shared_taken_ += grant;
  UpdateCaps();
  return ERR_OK;
}

int PStream::CountValueSlow() {
  if (shared_ == nullptr || message_values_ >= limits_.max_values) {
    LK_LOG(Logger::L_ERR, kLog, "message holds more than %u values\n", limits_.max_values);
    return ERR_STREAM;
  }
  uint32_t grant = std::min(kSharedGrantValues, limits_.max_values - granted_values_);
  if (!shared_->Take(uint64_t{grant} * SharedReplyBudget::kBytesPerValue)) {
    grant = 1;
    if (!shared_->Take(SharedReplyBudget::kBytesPerValue)) return SharedBudgetSpent();
  }
  granted_values_ += grant;
  shared_taken_ += uint64_t{grant} * SharedReplyBudget::kBytesPerValue;
  UpdateCaps();
  ++message_values_;
  return ERR_OK;
}

void PStream::SettleView(PStreamIO& io) {
  if (view_taken_ != 0) io.Consume(view_taken_);
  view_ = nullptr;
  view_left_ = 0;
  view_taken_ = 0;
}

int PStream::ReadBytesSlow(PStreamIO& io, void* bytes, size_t n) {
  if (CheckMessageBytes(n) != ERR_OK) return ERR_STREAM;
  message_bytes_ += n;
  if (n > view_left_) {
    SettleView(io);
    view_ = io.Peek(&view_left_);
    if (n > view_left_) {
      // Not all here yet: a read that waits for them.
      view_ = nullptr;
      view_left_ = 0;
      const int rc = io.Read(bytes, n);
      if (rc != 0) {
        LK_LOG(Logger::L_WARNING, kLog, "Channel: %d\n", rc);
        return ERR_IO;
      }
      return ERR_OK;
    }
  }
  TakeFromView(bytes, n);
  return ERR_OK;
}


int PStream::RecvObject(PStreamIO& io, PObject& value) {
  uint8_t tag = 0;
  const int rc = RecvTag(io, &tag);
  if (rc != ERR_OK) return rc;
  return RecvDispatch(io, tag, value);
}

int PStream::RecvDispatch(PStreamIO& io, uint8_t tag, PObject& value) {
  const bool masked = mask_next_value_;
  mask_next_value_ = false;
  int rc;
  switch (tag) {
    case kTagNull: rc = RecvNull(io, value); break;
    // The converting accessors keep a payload of the matching type (so a
    // prepared target is read into) and replace any other by an empty one.
    case kTagInteger: {
      uint64_t number = 0;
      rc = RecvInteger(io, number);
      if (rc == ERR_OK) {
        value = number;  // in place when the target is an integer
      } else if (!value.isInteger()) {
        value = static_cast<uint64_t>(0);
      }
      break;
    }
    case kTagString: {
      ZeroCounters();
      uint32_t count = 0;
      rc = RecvTextCount(io, &count);
      if (rc != ERR_OK) {
        (void)value.asStringRef();
        break;
      }
      // The bytes go straight into the value's one buffer, sized for them.
      rc = RecvTextBytes(io, count, value.prepareText(count));
      if (rc != ERR_OK) break;
      if (trace_) {
        Logger::LogMsg(Logger::L_DEBUG, kLog, "%s\"%s\"\n", Indent(),
                       masked ? kProtocolSecretMask : value.asStringRef().c_str_utf8());
      }
      break;
    }
    case kTagBuffer: rc = RecvBuffer(io, value.asBuffer()); break;
    case kTagBinary: rc = RecvBinary(io, value.asBinary()); break;
    case kTagArray: rc = RecvArray(io, value.asArray()); break;
    case kTagMap: rc = RecvMap(io, value.asMap()); break;
    case kTagBinaryEx: rc = RecvBinaryEx(io, value.asBinaryEx()); break;
    default: return ERR_STREAM;  // 0x40 in a value's place included
  }
  return rc > 0 ? ERR_OK : rc;
}

int PStream::RecvNull(PStreamIO& io, PObject& value) {
  uint8_t body = 0;
  const int rc = ReadBytes(io, &body, 1);
  if (rc != ERR_OK) return rc;
  if (body != 0) {
    LK_LOG(Logger::L_ERR, kLog, "expect length 0, but we've got %u\n", static_cast<unsigned>(body));
    return ERR_STREAM;
  }
  value.clear();
  return ERR_OK;
}

int PStream::RecvInteger(PStreamIO& io, PObject::integer_type& value) {
  ZeroCounters();
  uint8_t width = 0;
  int rc = ReadBytes(io, &width, 1);
  if (rc != ERR_OK) return rc;
  // The value holds 8 bytes; a wider integer is a malformed message, not
  // something to truncate.
  if (width > 8) {
    LK_LOG(Logger::L_ERR, kLog, "integer width %u is more than 8 bytes\n", static_cast<unsigned>(width));
    return ERR_STREAM;
  }
  uint8_t bytes[8];
  if (width != 0) {
    rc = ReadBytes(io, bytes, width);
    if (rc != ERR_OK) return rc;
  }
  value = GetBigEndian(bytes, width);
  if (trace_) {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "%s%" PRIu64 "\n", Indent(), static_cast<uint64_t>(value));
  }
  return ERR_OK;
}

int PStream::RecvTextCount(PStreamIO& io, uint32_t* count_out) {
  uint8_t count_bytes[2];
  const int rc = ReadBytes(io, count_bytes, 2);
  if (rc != ERR_OK) return rc;
  const uint32_t count = static_cast<uint32_t>(GetBigEndian(count_bytes, 2));
  if (count > limits_.max_text_bytes) {
    LK_LOG(Logger::L_ERR, kLog, "text of %u bytes is over the limit of %u\n", count, limits_.max_text_bytes);
    return ERR_STREAM;
  }
  if (CheckMessageBytes(count) != ERR_OK) return ERR_STREAM;
  *count_out = count;
  return ERR_OK;
}

int PStream::RecvTextBytes(PStreamIO& io, uint32_t count, ustring& text) {
  int rc = ERR_OK;
  // The text ends at the first zero byte, if any (assign_in_place cuts it).
  (void)text.assign_in_place(count, [&](char* bytes) {
    if (count != 0) rc = ReadBytes(io, bytes, count);
    return rc == ERR_OK;
  });
  return rc;
}

int PStream::RecvTextBody(PStreamIO& io, ustring& text) {
  uint32_t count = 0;
  const int rc = RecvTextCount(io, &count);
  if (rc != ERR_OK) return rc;
  return RecvTextBytes(io, count, text);
}

int PStream::RecvBuffer(PStreamIO& io, PObject::buffer_type& buffer) {
  ZeroCounters();
  uint8_t count_bytes[4];
  int rc = ReadBytes(io, count_bytes, 4);
  if (rc != ERR_OK) return rc;
  const uint32_t count = static_cast<uint32_t>(GetBigEndian(count_bytes, 4));
  if (count > limits_.max_buffer_bytes) {
    LK_LOG(Logger::L_ERR, kLog, "buffer of %u bytes is over the limit of %u\n", count,
           limits_.max_buffer_bytes);
    return ERR_STREAM;
  }
  if (CheckMessageBytes(count) != ERR_OK) return ERR_STREAM;
  // Read into a block of our own and hand it over whole, so a failed read
  // leaves the target's old contents.
  PObject::buffer_type received;
  if (received.realloc_data(count) != 0) return ERR_SYS;
  if (count != 0) {
    rc = ReadBytes(io, received.data, count);
    if (rc != ERR_OK) return rc;
  }
  received.data_length = count;
  buffer = std::move(received);
  if (trace_) {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "%s\"%d\"\n", Indent(), static_cast<int>(count));
  }
  return ERR_OK;
}

int PStream::RecvMap(PStreamIO& io, PObject::map_type& map) {
  int rc = EnterLevel();
  if (rc != ERR_OK) return rc;
  if (trace_) Logger::LogMsg(Logger::L_DEBUG, kLog, "%s{\n", Indent());
  rc = map.empty() ? RecvNewMapMembers(io, map) : RecvMapMembers(io, map);
  if (rc != ERR_OK) return rc;
  LeaveLevel();
  if (trace_) Logger::LogMsg(Logger::L_DEBUG, kLog, "%s}\n", Indent());
  return ERR_OK;
}

int PStream::RecvNewMapMembers(PStreamIO& io, PObject::map_type& map) {
  const size_t first = pending_members_.size();
  const size_t keys_base = pending_keys_size_;
  // Writers send keys in the map's order, except that a key's leading
  // underscore is dropped on the wire ("_agent" arrives as "agent"), so
  // most keys only need a comparison with the greatest one so far.
  size_t greatest = SIZE_MAX;  // position of the greatest key so far
  bool sorted = true;
  // Keys to positions, made only when a map of many members repeats keys
  // or sends them out of order, so a hostile order costs no more than a
  // sort: a small map is searched member by member.
  // Held by the keys' hashes: the bytes may move while members are read.
  constexpr size_t kScannedMembers = 16;
  std::optional<std::unordered_multimap<size_t, size_t>> positions;
  const std::hash<std::string_view> hash;
  const auto key_of = [&](size_t at) {
    const PendingMember& member = pending_members_[at];
    return std::string_view(pending_keys_.data() + member.key_offset, member.key_length);
  };
  int rc = ERR_OK;
  for (;;) {
    uint8_t tag = 0;
    rc = RecvTag(io, &tag);
    if (rc != ERR_OK || tag == kTagEnd) break;
    if (tag != kTagString) {
      LK_LOG(Logger::L_ERR, kLog, "PStream: expect string, but get tag %u\n", static_cast<unsigned>(tag));
      rc = ERR_STREAM;
      break;
    }
    uint32_t key_length = 0;
    rc = RecvTextCount(io, &key_length);
    if (rc != ERR_OK) break;
    size_t key_offset = 0;
    rc = RecvPendingKey(io, key_length, &key_offset, &key_length);
    if (rc != ERR_OK) break;
    std::string_view key(pending_keys_.data() + key_offset, key_length);
    if (trace_) {
      Logger::LogMsg(Logger::L_DEBUG, kLog, "%s\"%.*s\"\n", Indent(), static_cast<int>(key.size()), key.data());
    }
    rc = CountValue();
    if (rc != ERR_OK) break;
    // The member this key names already, if any: it is then read into
    // again, as a map read member by member does.
    size_t repeated = SIZE_MAX;
    const size_t members = pending_members_.size() - first;
    const bool ascends = greatest == SIZE_MAX || PObjectMap::compare_keys(key_of(greatest), key) < 0;
    if (!ascends) {
      sorted = false;
      if (members <= kScannedMembers) {
        for (size_t at = first; at < first + members; ++at) {
          if (key_of(at) == key) {
            repeated = at;
            break;
          }
        }
      } else {
        if (!positions) {
          positions.emplace();
          for (size_t at = first; at < first + members; ++at) positions->emplace(hash(key_of(at)), at);
        }
        const auto [from, to] = positions->equal_range(hash(key));
        for (auto it = from; it != to; ++it) {
          if (key_of(it->second) == key) {
            repeated = it->second;
            break;
          }
        }
      }
    }
    size_t at = repeated;
    if (repeated != SIZE_MAX) {
      pending_keys_size_ = key_offset;  // the member's own key stands for it
      key = key_of(repeated);
    } else {
      pending_members_.emplace_back(static_cast<uint32_t>(key_offset), key_length);
      at = pending_members_.size() - 1;
      if (ascends) greatest = at;
      if (positions) positions->emplace(hash(key), at);
    }
    const size_t path_at = history.size();
    PushHistory(key.data(), key.size());
    mask_next_value_ = trace_ && IsProtocolSecretKey(key);
    uint8_t value_tag = 0;
    rc = RecvTag(io, &value_tag);
    if (rc == ERR_OK) {
      if (value_tag == kTagMap || value_tag == kTagArray || value_tag == kTagBinaryEx) {
        // Read into a value of our own: a nested map adds pending members,
        // which may move those already here.
        PObject member(std::move(pending_members_[at].value));
        rc = RecvDispatch(io, value_tag, member);
        pending_members_[at].value = std::move(member);
      } else {
        rc = RecvDispatch(io, value_tag, pending_members_[at].value);
      }
    }
    if (rc != ERR_OK) {
      // The map keeps what was read, this member as far as it came; the
      // path then names the key where it lives from now on. The key is
      // taken by its offset again: a nested map's keys may have moved the
      // bytes that `key` still points into.
      const ustring failed_key(key_of(at));
      BuildPendingMap(map, first, keys_base, sorted);
      const auto placed = map.find(failed_key);
      if (placed != map.end()) history[path_at] = placed->first.view();
      return rc;
    }
    PopHistory();
  }
  BuildPendingMap(map, first, keys_base, sorted);
  return rc;
}

int PStream::RecvMapMembers(PStreamIO& io, PObject::map_type& map) {
  for (;;) {
    uint8_t tag = 0;
    int rc = RecvTag(io, &tag);
    if (rc != ERR_OK) return rc;
    if (tag == kTagEnd) return ERR_OK;
    if (tag != kTagString) {
      LK_LOG(Logger::L_ERR, kLog, "PStream: expect string, but get tag %u\n", static_cast<unsigned>(tag));
      return ERR_STREAM;
    }
    // The key is read straight into a buffer of its own length, which then
    // moves into the member: one allocation, no copy.
    uint32_t key_length = 0;
    rc = RecvTextCount(io, &key_length);
    if (rc != ERR_OK) return rc;
    ustring key = ustring::with_capacity(key_length);
    rc = RecvTextBytes(io, key_length, key);
    if (rc != ERR_OK) return rc;
    if (trace_) Logger::LogMsg(Logger::L_DEBUG, kLog, "%s\"%s\"\n", Indent(), key.c_str_utf8());
    rc = CountValue();
    if (rc != ERR_OK) return rc;
    const auto placed = map.try_emplace(std::move(key)).first;
    // The path names the member's own key, which stays in place: the map
    // outlives the message.
    const ustring& member_key = placed->first;
    PushHistory(member_key.c_str_utf8(), member_key.length());
    mask_next_value_ =
        trace_ && IsProtocolSecretKey(std::string_view(member_key.c_str_utf8(), member_key.length()));
    PObject& member = placed->second;
    rc = RecvObject(io, member);
    if (rc != ERR_OK) return rc;
    PopHistory();
  }
}

int PStream::RecvPendingKey(PStreamIO& io, uint32_t count, size_t* offset, uint32_t* length) {
  if (pending_keys_.size() - pending_keys_size_ <= count) GrowPendingKeys(count + 1);
  char* bytes = pending_keys_.data() + pending_keys_size_;
  if (count != 0) {
    const int rc = ReadBytes(io, bytes, count);
    if (rc != ERR_OK) return rc;
  }
  // A key ends at its first zero byte, as every text does.
  const auto n = static_cast<uint32_t>(ustring::bounded_length(bytes, count));
  bytes[n] = 0;  // each key is followed by a NUL, as in the map's block
  *offset = pending_keys_size_;
  *length = n;
  pending_keys_size_ += n + 1;
  return ERR_OK;
}

void PStream::GrowPendingKeys(size_t count) {
  constexpr size_t kMinPendingKeyBytes = 256;
  const size_t needed = pending_keys_size_ + count;
  const size_t cap = std::max({needed, kMinPendingKeyBytes, 2 * pending_keys_.size()});
  std::vector<char> grown(cap);
  const char* old = pending_keys_.data();
  if (pending_keys_size_ != 0) std::memcpy(grown.data(), old, pending_keys_size_);
  // Keys of the maps being read are on the path as views of these bytes.
  const std::less<const char*> before;
  for (std::string_view& key : history) {
    if (old != nullptr && !before(key.data(), old) && before(key.data(), old + pending_keys_size_)) {
      key = std::string_view(grown.data() + (key.data() - old), key.size());
    }
  }
  pending_keys_.swap(grown);
}

void PStream::BuildPendingMap(PObject::map_type& map, size_t first, size_t keys_base, bool sorted) {
  const size_t count = pending_members_.size() - first;
  if (count != 0) {
    const char* keys = pending_keys_.data();
    const auto key_of = [&](size_t at) {
      const PendingMember& member = pending_members_[at];
      return std::string_view(keys + member.key_offset, member.key_length);
    };
    // Only this map's keys are left above keys_base: those of nested maps
    // went with their maps.
    const std::string_view key_bytes(keys + keys_base, pending_keys_size_ - keys_base);
    if (sorted) {
      map.assign_sorted(
          count, key_bytes, [&](size_t i) { return key_of(first + i); },
          [&](size_t i) -> PObject& { return pending_members_[first + i].value; });
    } else {
      // Sorted by position, so that no value moves more than once. Most
      // maps have one or two keys out of place (those that lost their
      // underscore): a plain insertion sort then, a full sort for many.
      pending_order_.resize(count);
      for (size_t i = 0; i < count; ++i) pending_order_[i] = static_cast<uint32_t>(first + i);
      const auto before = [&](uint32_t a, uint32_t b) { return PObjectMap::compare_keys(key_of(a), key_of(b)) < 0; };
      constexpr size_t kInsertionSortMembers = 32;
      if (count <= kInsertionSortMembers) {
        for (size_t i = 1; i < count; ++i) {
          const uint32_t moving = pending_order_[i];
          size_t at = i;
          for (; at > 0 && before(moving, pending_order_[at - 1]); --at) pending_order_[at] = pending_order_[at - 1];
          pending_order_[at] = moving;
        }
      } else {
        std::sort(pending_order_.begin(), pending_order_.end(), before);
      }
      map.assign_sorted(
          count, key_bytes, [&](size_t i) { return key_of(pending_order_[i]); },
          [&](size_t i) -> PObject& { return pending_members_[pending_order_[i]].value; });
    }
    pending_members_.erase(pending_members_.begin() + static_cast<std::ptrdiff_t>(first), pending_members_.end());
  }
  pending_keys_size_ = keys_base;
}

int PStream::RecvArray(PStreamIO& io, PObject::array_type& array) {
  int rc = EnterLevel();
  if (rc != ERR_OK) return rc;
  if (trace_) Logger::LogMsg(Logger::L_DEBUG, kLog, "%s[\n", Indent());
  for (;;) {
    uint8_t tag = 0;
    rc = RecvTag(io, &tag);
    if (rc != ERR_OK) return rc;
    if (tag == kTagEnd) break;
    rc = CountValue();
    if (rc != ERR_OK) return rc;
    array.emplace_back();
    rc = RecvDispatch(io, tag, array.back());
    if (rc != ERR_OK) return rc;
  }
  LeaveLevel();
  if (trace_) Logger::LogMsg(Logger::L_DEBUG, kLog, "%s]\n", Indent());
  return ERR_OK;
}

int PStream::RecvBinary(PStreamIO& io, PObject::binary_type& binary) {
  PublishHistory();
  FileTransferProgressReporter reporter(this, ustring(), 0);
  const ustring algorithm = binary_handler.hash_algorithm;
  bool hashing = !algorithm.empty();

  uint8_t count_bytes[8];
  int rc = ReadBytes(io, count_bytes, 8);
  if (rc != ERR_OK) return rc;
  const uint64_t length = GetBigEndian(count_bytes, 8);
  // The file contents come through the IO's own transfer calls (and its
  // digest): what was read in place is handed back first.
  SettleView(io);

  if (op_mode == MODE_NORMAL && length > max_file_bytes_) {
    LK_LOG(Logger::L_ERR, kLog, "binary of %" PRIu64 " bytes is longer than the %" PRIu64 " bytes expected\n", length,
           max_file_bytes_);
    refused_file_bytes_ = length;
    return ERR_STREAM;
  }
  if (op_mode == MODE_NORMAL && length > file_budget_left_) {
    LK_LOG(Logger::L_ERR, kLog, "binary of %" PRIu64 " bytes is longer than the %" PRIu64 " bytes left for files\n",
           length, file_budget_left_);
    refused_file_bytes_ = length;
    return ERR_STREAM;
  }
  if (op_mode == MODE_NORMAL) file_budget_left_ -= length;
  const bool into_target = op_mode == MODE_NORMAL && !binary.path.empty();
  if (into_target && length > UINT64_MAX - binary.offset) {
    LK_LOG(Logger::L_ERR, kLog, "binary of %" PRIu64 " bytes at offset %" PRIu64 " is past any file\n", length,
           static_cast<uint64_t>(binary.offset));
    return ERR_STREAM;
  }

  int fd = -1;
  uint64_t offset = 0;
  ustring path;
  if (op_mode == MODE_DISCARD) {
    LK_LOG(Logger::L_DEBUG, kLog, "discard binary to null device.\n");
    hashing = false;
    fd = platform::OpenNullDevice();
    path = ustring("/dev/null");
  } else if (binary.path.empty()) {
    // Without a receive location the temporary name would land in the
    // file-system root: refuse instead.
    if (recv_path.empty()) {
      LK_LOG(Logger::L_ERR, kLog, "no receive location for a binary of %" PRIu64 " bytes\n", length);
      return ERR_STREAM;
    }
    // A fresh name must not reuse somebody's file: create it exclusively,
    // with another name on a collision.
    for (int attempt = 0; attempt < kTempNameAttempts && fd < 0; ++attempt) {
      path = TmpNameGen::getInstance().getTmpPath(recv_path);
      if (path.empty()) return ERR_SYS;
      fd = platform::OpenForReceiving(path.c_str_utf8(), /*exclusive=*/true);
      if (fd < 0 && fd != -EEXIST) break;
    }
    if (fd >= 0) binary.path = path;
  } else {
    path = binary.path;
    offset = binary.offset;
    LK_LOG(Logger::L_DEBUG, kLog, "store binary to %s, offset %" PRIu64 "\n", path.c_str_utf8(), offset);
    fd = platform::OpenForReceiving(path.c_str_utf8(), /*exclusive=*/false);
  }
  if (fd < 0) {
    const int error = -fd;
    LK_LOG(Logger::L_ERR, kLog, "CreateFile(\"%s\"): Error code %d\n", path.c_str_utf8(), error);
    LK_LOG(Logger::L_ERR, kLog, "open(%s) error: reason %d\n", path.c_str_utf8(), error);
    return ERR_SYS;
  }
  larkspan::ScopeGuard closer([fd] { (void)platform::CloseFd(fd); });
  reporter.SetOffset(offset);

  uint64_t received = 0;
  bool hash_enabled = false;
  if (offset + length != 0) {
    reporter.SetPath(path);
    reporter.SetLength(offset + length);
    if (op_mode == MODE_DISCARD) {
      rc = io.RecvfileFallback(fd, offset, length, &reporter);
      received = reporter.GetProgress();
    } else if (hashing) {
      EnsureDigestProviders();
      if (!io.EnableHash(true, algorithm)) {
        LK_LOG(Logger::L_ERR, kLog, "enable channel hashing error. [hash algo: '%s']\n", algorithm.c_str_utf8());
        (void)io.EnableHash(false, ustring("md4"));
        return ERR_SYS;
      }
      hash_enabled = true;
      rc = io.RecvfileFallback(fd, offset, length, &reporter);
      received = reporter.GetProgress();
      if (rc == 0) {
        binary_handler.hash_result = io.GetHash();
        (void)io.EnableHash(false, ustring("md4"));
        hash_enabled = false;
      }
    } else if (file_sink_ != nullptr && file_sink_->Begin(path, offset, length)) {
      rc = io.RecvfileInto(fd, offset, length, &reporter, &received, *file_sink_);
      if (rc != 0 && received == 0) received = reporter.GetProgress();
      file_sink_->End(rc == 0, std::min(received, length));
    } else {
      rc = io.Recvfile(fd, offset, length, &reporter, &received);
      // A failing kernel path may leave the count untouched; what the
      // reporter saw arrive is then the best account of the file.
      if (rc != 0 && received == 0) received = reporter.GetProgress();
    }
    if (received > length) received = length;

    if (rc != 0) {
      if (received > 0 && op_mode == MODE_NORMAL) {
        LK_LOG(Logger::L_WARNING, kLog, "TruncateFile\n");
        const int cut = platform::TruncateFd(fd, offset + received);
        if (cut != 0) LK_LOG(Logger::L_ERR, kLog, "SetEndOfFile: Error code %d\n", -cut);
      }
      LK_LOG(Logger::L_WARNING, kLog, "Channel: %d\n", rc);
      if (rc == ::ERR_FILE_TOO_BIG) {
        rc = ERR_FBIG;
      } else if (rc == ::ERR_DISKFULL) {
        rc = ERR_DISKFULL;
      } else {
        rc = ERR_IO;
      }
    }
  }
  if (op_mode == MODE_NORMAL) {
    binary.offset = offset + received;
    binary.length = offset + received;
  } else {
    binary.offset = received;
    binary.length = received;
  }
  if (trace_) {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "%sbinary has been stored at '%s' with length %" PRIu64 "\n", Indent(),
                   path.c_str_utf8(), binary.length);
  }
  if (hash_enabled) (void)io.EnableHash(false, ustring("md4"));
  return rc;
}

int PStream::RecvBinaryEx(PStreamIO& io, PObject::binary_ex_type& binary_ex) {
  const ustring algorithm =
      binary_ex.hash_algorithm.empty() ? default_hash_algorithm : binary_ex.hash_algorithm;
  if (!algorithm.empty()) {
    binary_handler.hash_result.clear();
    binary_handler.hash_algorithm = algorithm;
  }
  int rc = EnterLevel();
  if (rc == ERR_OK && trace_) {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "%s{\n", Indent());
  }
  while (rc == ERR_OK) {
    uint8_t tag = 0;
    rc = RecvTag(io, &tag);
    if (rc != ERR_OK) break;
    if (tag == kTagEnd) {
      LeaveLevel();
      if (trace_) Logger::LogMsg(Logger::L_DEBUG, kLog, "%s}\n", Indent());
      break;
    }
    if (tag != kTagString) {
      LK_LOG(Logger::L_ERR, kLog, "PStream: expect string, but get tag %u\n", static_cast<unsigned>(tag));
      rc = ERR_STREAM;
      break;
    }
    // The member's key lives on while it is on the path, also after a
    // failure, when the error stack is shown after this returns.
    if (owned_keys_.size() <= history.size()) owned_keys_.resize(history.size() + 1);
    ustring& key = owned_keys_[history.size()];
    rc = RecvTextBody(io, key);
    if (rc != ERR_OK) break;
    const size_t key_level = history.size();
    PushHistory(key.c_str_utf8(), key.length());
    PObject member;
    rc = RecvObject(io, member);
    const bool is_binary_member = key == ustring("binary") && member.isBinary();
    if (rc != ERR_OK) {
      // The path below this key names keys of `member`'s maps, which go
      // with it when this returns, before the error stack is shown.
      KeepHistoryFrom(key_level + 1);
      if (is_binary_member) {
        binary_ex.path = member.asBinary().path;
        binary_ex.length = member.asBinary().length;
        binary_ex.offset = member.asBinary().offset;
      }
      break;
    }
    if (is_binary_member) {
      const PObject::binary_type& b = member.asBinary();
      binary_ex.path = b.path;
      binary_ex.length = b.length;
      binary_ex.offset = b.offset;
      binary_ex.recv_hash = binary_handler.hash_result;
      binary_ex.hash_algorithm = binary_handler.hash_algorithm;
      if (trace_) {
        Logger::LogMsg(Logger::L_DEBUG, kLog, "%ssender provide binary to path: '%s', length: %" PRIu64
                       ", offset: %" PRIu64 ".\n", Indent(), b.path.c_str_utf8(), b.length, b.offset);
      }
    } else if (key == ustring("send_hash") && member.isString()) {
      binary_ex.send_hash = member.asString();
      if (trace_) {
        Logger::LogMsg(Logger::L_DEBUG, kLog, "%ssender provide binary hash '%s'.\n", Indent(),
                       binary_ex.send_hash.c_str_utf8());
      }
    } else if (op_mode == MODE_NORMAL && (member.isBinary() || member.isBinaryEx())) {
      // A member we do not use: its received file is ours to delete.
      const ustring& dropped = member.isBinary() ? member.asBinary().path : member.asBinaryEx().path;
      if (!dropped.empty()) {
        const int removed = platform::Unlink(dropped.c_str_utf8());
        if (removed != 0) {
          LK_LOG(Logger::L_ERR, kLog, "FSRemove: failed on %s. error code %d\n", dropped.c_str_utf8(), -removed);
        }
      }
    }
    PopHistory();
  }
  binary_handler.Clear();
  if (trace_) {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "%sbinary with hash has been stored at '%s' with length %" PRIu64 "\n",
                   Indent(), binary_ex.path.c_str_utf8(), binary_ex.length);
  }
  return rc;
}
