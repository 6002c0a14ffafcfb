#include "acl/acl-rule.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <tuple>

namespace ACL_API {
namespace {

// The shortest text of one entry: six one-digit numbers and their blanks.
constexpr size_t kMinEntryBytes = 12;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Reads whitespace-separated decimal numbers from a text, never past its
// end. Each Next* either fills its result and moves on, or fails and leaves
// the reader failed for good.
class NumberReader {
 public:
  explicit NumberReader(std::string_view text) : text_(text) {}

  // Any signed 64-bit value.
  bool NextInt64(int64_t* out) {
    if (failed_) return false;
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    size_t at = pos_;
    bool negative = false;
    if (at < text_.size() && (text_[at] == '+' || text_[at] == '-')) negative = text_[at++] == '-';
    // Magnitudes up to 2^63 (the most negative value); checked before
    // each step so the sum never overflows.
    constexpr uint64_t kLimit = uint64_t{1} << 63;
    uint64_t magnitude = 0;
    const size_t digits_from = at;
    for (; at < text_.size() && text_[at] >= '0' && text_[at] <= '9'; ++at) {
      const uint64_t digit = static_cast<uint64_t>(text_[at] - '0');
      if (magnitude > (kLimit - digit) / 10) return Fail();
      magnitude = magnitude * 10 + digit;
    }
    // An empty, partly numeric or out-of-range token ends the text.
    if (at == digits_from || (at < text_.size() && !IsSpace(text_[at]))) return Fail();
    if (!negative && magnitude == kLimit) return Fail();
    pos_ = at;
    *out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
  }

  bool NextInt32(int32_t* out) {
    int64_t v = 0;
    if (!NextInt64(&v)) return false;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
      failed_ = true;
      return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
  }

  // An unsigned 32-bit field. A negative value wraps as strtoul does
  // ("-1" is 4294967295); anything beyond 32 bits is malformed.
  bool NextUint32(uint32_t* out) {
    int64_t v = 0;
    if (!NextInt64(&v)) return false;
    constexpr int64_t kMax = std::numeric_limits<uint32_t>::max();
    if (v > kMax || v < -kMax) {
      failed_ = true;
      return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
  }

  size_t Remaining() const { return text_.size() - pos_; }

  // True when only white space is left.
  bool AtEnd() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    return pos_ == text_.size();
  }

 private:
  bool Fail() {
    failed_ = true;
    return false;
  }

  std::string_view text_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// The number in decimal and its trailing blank.
template <typename Number>
void AppendNumber(std::string* out, Number value) {
  char buf[24];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof(buf), value);
  (void)ec;
  out->append(buf, ptr);
  out->push_back(' ');
}

}  // namespace

bool ACLRule::Entry::operator<(const Entry& other) const {
  // Deny (is_allow false) sorts before allow.
  return std::tie(is_allow, type, id, perm, inherit, level) <
         std::tie(other.is_allow, other.type, other.id, other.perm, other.inherit, other.level);
}

void ACLRule::clear() {
  version_ = -1;
  archive_ = 0;
  entries_.clear();
}

int ACLRule::set(std::string_view text) {
  clear();
  NumberReader reader(text);
  if (reader.AtEnd()) return 0;
  int rc = 0;
  uint32_t count = 0;
  if (!reader.NextInt32(&version_) || !reader.NextUint32(&archive_) || !reader.NextUint32(&count)) {
    rc = -1;
  } else {
    // Every pass consumes six numbers or stops, so a count the text does
    // not hold ends with the text. Room is reserved for no more entries
    // than the rest of the text can hold (six digits and six blanks each).
    entries_.reserve(std::min<size_t>(count, reader.Remaining() / kMinEntryBytes + 1));
    for (uint32_t i = 0; i < count; ++i) {
      Entry e;
      int64_t id = 0;
      uint32_t allow = 0;
      if (!reader.NextUint32(&e.type) || !reader.NextInt64(&id) || !reader.NextUint32(&e.perm) ||
          !reader.NextUint32(&e.inherit) || !reader.NextUint32(&allow) || !reader.NextUint32(&e.level)) {
        rc = -1;
        break;
      }
      e.id = static_cast<uint32_t>(static_cast<uint64_t>(id));
      e.is_allow = allow != 0;
      entries_.push_back(e);
    }
  }
  std::sort(entries_.begin(), entries_.end());
  return rc;
}

std::string ACLRule::get() const {
  std::string out;
  if (version_ == -1) return out;
  AppendNumber(&out, version_);
  AppendNumber(&out, archive_);
  const auto own = std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.level == 0; });
  AppendNumber(&out, static_cast<uint64_t>(own));
  for (const Entry& e : entries_) {
    if (e.level != 0) continue;
    AppendNumber(&out, e.type);
    AppendNumber(&out, e.id);
    AppendNumber(&out, e.perm);
    AppendNumber(&out, e.inherit);
    AppendNumber(&out, e.is_allow ? 1 : 0);
    AppendNumber(&out, e.level);
  }
  return out;
}

std::string ACLRule::toString() const {
  std::string out = "{";
  char buf[192];
  for (const Entry& e : entries_) {
    std::snprintf(buf, sizeof(buf),
                  "{\"Type\": %" PRIu32 ", \"ID\": %" PRIu32 ", \"Level\": %" PRIu32 ", \"Permission\": 0x%" PRIx32
                  ", \"Inherit\": 0x%" PRIx32 ", \"Allow\": %s},",
                  e.type, e.id, e.level, e.perm, e.inherit, e.is_allow ? "True" : "False");
    out += buf;
  }
  out += "}";
  return out;
}

int ACLRule::getEntry(size_t index, Entry* entry) const {
  if (index >= entries_.size()) return -1;
  *entry = entries_[index];
  return 0;
}

void ACLRule::addACE(const Entry& entry) {
  entries_.push_back(entry);
  std::sort(entries_.begin(), entries_.end());
}

}  // namespace ACL_API
