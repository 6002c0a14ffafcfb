#include "lib/ustring/ustring.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

static_assert(sizeof(UChar) == sizeof(uchar16_t), "ICU UChar must be 16 bits");

namespace {

// A new string starts with room for 3 bytes / 3 units and the NUL.
constexpr uint32_t kInitialCap = 4;
// Lengths are kept in 32 bits; anything larger is an allocation failure.
constexpr size_t kMaxLen = std::numeric_limits<uint32_t>::max() - 1;

const UChar* AsICU(const uchar16_t* p) { return reinterpret_cast<const UChar*>(p); }
UChar* AsICU(uchar16_t* p) { return reinterpret_cast<UChar*>(p); }

void Warn(const char* what, UErrorCode code, int line) {
  std::fprintf(stderr, "Warning: %s: error code %d at line %d\n", what, static_cast<int>(code), line);
  std::fflush(stderr);
}

size_t Utf16Len(const uchar16_t* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

size_t BoundedStrLen(const char* s, size_t n) {
  const void* nul = std::memchr(s, 0, n);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - s) : n;
}

size_t BoundedUtf16Len(const uchar16_t* s, size_t n) {
  size_t i = 0;
  while (i < n && s[i] != 0) ++i;
  return i;
}

// ASCII-only case folding table: A-Z to a-z, every other byte to itself.
struct FoldTable {
  unsigned char map[256];
  constexpr FoldTable() : map() {
    for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(i);
    for (int i = 'A'; i <= 'Z'; ++i) map[i] = static_cast<unsigned char>(i - 'A' + 'a');
  }
};
constexpr FoldTable kFold;

bool InSet(const char* set, char c) {
  for (const char* p = set; *p; ++p)
    if (*p == c) return true;
  return false;
}

}  // namespace

// --- buffers -----------------------------------------------------------------

// The buffer of every string that has never held a byte: read, never
// written (every write first gives the string a buffer of its own).
char ustring::empty_text_[1] = {0};


ustring::ustring(ReserveTag, size_t bytes) : ustring() {
  // One buffer, as long as the text it is made for: the UTF-16 side is
  // allocated only when a wide call first asks for it. No text, no buffer.
  if (bytes > kMaxLen) throw std::bad_alloc();
  if (bytes == 0) return;
  const size_t cap = std::max<size_t>(kInitialCap, bytes + 1);
  data_ = static_cast<char*>(std::malloc(cap));
  if (!data_) throw std::bad_alloc();
  data_cap_ = static_cast<uint32_t>(cap);
  data_[0] = 0;
}

ustring::ustring(const char* utf8) : ustring(ReserveTag{}, utf8 ? std::strlen(utf8) : 0) { append(utf8); }
ustring::ustring(const uchar16_t* utf16) : ustring() { append(utf16); }
ustring::ustring(const std::string& utf8) : ustring(utf8.c_str()) {}
ustring::ustring(std::string_view utf8)
    : ustring(ReserveTag{}, utf8.find('\0') == std::string_view::npos ? utf8.size() : utf8.find('\0')) {
  append(utf8.data(), utf8.size());
}
ustring::ustring(char c) : ustring() { append(c, 1); }
ustring::ustring(const ustring& other) : ustring(ReserveTag{}, other.data_len_) {
  AppendBytes(other.data_, other.data_len_);
}

ustring::ustring(const wchar_t* wide) : ustring() {
  if (!wide) return;
  std::u16string units;
  for (const wchar_t* p = wide; *p; ++p) {
    uint32_t cp = static_cast<uint32_t>(*p);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
  }
  append(units.c_str(), units.size());
}


void ustring::MakeOwned() {
  if (data_cap_ == 0 && data_len_ != 0) ReserveUtf8(data_len_ + 1);
}

void ustring::FreeBuffers() noexcept {
  if (data_cap_ != 0) std::free(data_);
  std::free(wdata_);
}

void ustring::ReserveUtf8(size_t cap) {
  if (cap > kMaxLen + 1) throw std::bad_alloc();
  if (data_cap_ == 0) {
    // The shared empty buffer or bytes the string does not own: it gets a
    // buffer of its own, holding its text.
    if (cap == 0) return;
    if (cap < data_len_ + 1u) cap = data_len_ + 1u;
    char* fresh = static_cast<char*>(std::malloc(cap));
    if (!fresh) throw std::bad_alloc();
    std::memcpy(fresh, data_, data_len_);
    fresh[data_len_] = 0;
    data_ = fresh;
    data_cap_ = static_cast<uint32_t>(cap);
    return;
  }
  if (data_cap_ >= cap && 2 * cap >= data_cap_) return;  // grow, or shrink below half
  if (cap < data_len_ + 1u) cap = data_len_ + 1u;  // never cut the text
  char* p = static_cast<char*>(std::realloc(data_, cap));
  if (!p) throw std::bad_alloc();
  data_ = p;
  data_cap_ = static_cast<uint32_t>(cap);
}

void ustring::ReserveUtf16(size_t cap) {
  if (cap > kMaxLen + 1) throw std::bad_alloc();
  if (wdata_cap_ >= cap && 2 * cap >= wdata_cap_) return;
  if (cap < wdata_len_ + 1u) cap = wdata_len_ + 1u;
  uchar16_t* p = static_cast<uchar16_t*>(std::realloc(wdata_, cap * sizeof(uchar16_t)));
  if (!p) throw std::bad_alloc();
  wdata_ = p;
  wdata_cap_ = static_cast<uint32_t>(cap);
}

void ustring::InvalidateUtf16() const {
  wdata_len_ = 0;
  if (wdata_) wdata_[0] = 0;
}

bool ustring::PointsIntoUtf8(const void* p) const {
  auto* b = static_cast<const char*>(p);
  return b >= data_ && b < data_ + data_cap_;
}

bool ustring::PointsIntoUtf16(const void* p) const {
  auto* u = static_cast<const uchar16_t*>(p);
  return wdata_ && u >= wdata_ && u < wdata_ + wdata_cap_;
}

bool ustring::MakeUtf16() const {
  if (wdata_len_ != 0 || data_len_ == 0) return true;
  UErrorCode err = U_ZERO_ERROR;
  int32_t need = 0;
  u_strFromUTF8(nullptr, 0, &need, data_, static_cast<int32_t>(data_len_), &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) {
    Warn("u_strFromUTF8", err, __LINE__);
    InvalidateUtf16();
    return false;
  }
  const_cast<ustring*>(this)->ReserveUtf16(static_cast<size_t>(need) + 1);
  err = U_ZERO_ERROR;
  u_strFromUTF8(AsICU(wdata_), static_cast<int32_t>(wdata_cap_), &need, data_,
                static_cast<int32_t>(data_len_), &err);
  if (U_FAILURE(err)) {
    Warn("u_strFromUTF8", err, __LINE__);
    InvalidateUtf16();
    return false;
  }
  wdata_len_ = static_cast<uint32_t>(need);
  wdata_[wdata_len_] = 0;
  return true;
}

void ustring::RebuildUtf8FromUtf16() {
  if (wdata_len_ == 0) {
    clear();
    return;
  }
  UErrorCode err = U_ZERO_ERROR;
  int32_t need = 0;
  u_strToUTF8(nullptr, 0, &need, AsICU(wdata_), static_cast<int32_t>(wdata_len_), &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) {
    Warn("u_strToUTF8", err, __LINE__);
    clear();
    return;
  }
  data_len_ = 0;
  if (data_cap_ != 0) data_[0] = 0;
  ReserveUtf8(static_cast<size_t>(need) + 1);
  err = U_ZERO_ERROR;
  u_strToUTF8(data_, static_cast<int32_t>(data_cap_), &need, AsICU(wdata_),
              static_cast<int32_t>(wdata_len_), &err);
  if (U_FAILURE(err)) {
    Warn("u_strToUTF8", err, __LINE__);
    clear();
    return;
  }
  data_len_ = static_cast<uint32_t>(need);
  data_[data_len_] = 0;
}

void ustring::AppendBytes(const char* s, size_t n) {
  if (n == 0) return;
  if (n > kMaxLen - data_len_) throw std::bad_alloc();
  ReserveUtf8(data_len_ + n + 1);
  std::memcpy(data_ + data_len_, s, n);
  data_len_ += static_cast<uint32_t>(n);
  data_[data_len_] = 0;
  InvalidateUtf16();
}

void ustring::AppendUnits(const uchar16_t* s, size_t n) {
  MakeUtf16();
  if (n > kMaxLen - wdata_len_) throw std::bad_alloc();
  ReserveUtf16(wdata_len_ + n + 1);
  std::memcpy(wdata_ + wdata_len_, s, n * sizeof(uchar16_t));
  wdata_len_ += static_cast<uint32_t>(n);
  wdata_[wdata_len_] = 0;
  RebuildUtf8FromUtf16();
}

// --- assignment ----------------------------------------------------------------

ustring& ustring::assign(const char* s) {
  if (s == data_) return *this;
  if (s && PointsIntoUtf8(s)) {
    std::string copy(s);
    clear();
    AppendBytes(copy.data(), copy.size());
    return *this;
  }
  clear();
  return append(s);
}

ustring& ustring::assign(const char* s, size_t n) {
  if (s == data_) {
    if (n < data_len_) {
      MakeOwned();
      data_len_ = static_cast<uint32_t>(n);
      data_[n] = 0;
      InvalidateUtf16();
    }
    return *this;
  }
  if (s && PointsIntoUtf8(s)) {
    std::string copy(s, BoundedStrLen(s, n));
    clear();
    AppendBytes(copy.data(), copy.size());
    return *this;
  }
  clear();
  return append(s, n);
}

ustring& ustring::assign(const uchar16_t* s) {
  if (s && PointsIntoUtf16(s)) {
    if (s == wdata_ && wdata_len_ != 0) return *this;
    std::u16string copy(s);
    clear();
    return append(copy.c_str(), copy.size());
  }
  clear();
  return append(s);
}

ustring& ustring::assign(const uchar16_t* s, size_t n) {
  if (s && PointsIntoUtf16(s)) {
    if (s == wdata_ && wdata_len_ != 0 && n >= wdata_len_) return *this;
    std::u16string copy(s, BoundedUtf16Len(s, n));
    clear();
    return append(copy.c_str(), copy.size());
  }
  clear();
  return append(s, n);
}

ustring& ustring::assign(char c, size_t n) {
  clear();
  return append(c, n);
}

ustring& ustring::assign(uchar16_t c, size_t n) {
  clear();
  return append(c, n);
}

ustring& ustring::assign(const ustring& s, size_t pos, size_t len) {
  if (&s == this) {
    ustring sub = substr(pos, len);
    swap(sub);
    return *this;
  }
  clear();
  return append(s, pos, len);
}

ustring& ustring::assign(const std::string& s, size_t pos, size_t len) {
  std::string sub = s.substr(pos, len);
  clear();
  return append(sub.c_str());
}

ustring& ustring::operator=(const ustring& s) { return assign(s); }
ustring& ustring::operator=(ustring&& s) noexcept {
  if (&s != this) {
    swap(s);
    s.clear();
  }
  return *this;
}
ustring& ustring::operator=(const char* s) { return assign(s); }
ustring& ustring::operator=(const uchar16_t* s) { return assign(s); }
ustring& ustring::operator=(const std::string& s) { return assign(s); }
ustring& ustring::operator=(char c) { return assign(c, 1); }
ustring& ustring::operator=(uchar16_t c) { return assign(c, 1); }

// --- appending -----------------------------------------------------------------

ustring& ustring::append(const char* s) {
  if (!s) return *this;
  if (PointsIntoUtf8(s)) {
    std::string copy(s);
    AppendBytes(copy.data(), copy.size());
    return *this;
  }
  AppendBytes(s, std::strlen(s));
  return *this;
}

ustring& ustring::append(const char* s, size_t n) {
  if (!s || n == 0) return *this;
  if (PointsIntoUtf8(s)) {
    const size_t avail = s <= data_ + data_len_ ? static_cast<size_t>(data_ + data_len_ - s) : 0;
    std::string copy(s, BoundedStrLen(s, std::min(n, avail)));
    AppendBytes(copy.data(), copy.size());
    return *this;
  }
  AppendBytes(s, BoundedStrLen(s, n));
  return *this;
}

ustring& ustring::append(char c, size_t n) {
  if (n == 0 || c == 0) return *this;
  if (n > kMaxLen - data_len_) throw std::bad_alloc();
  ReserveUtf8(data_len_ + n + 1);
  std::memset(data_ + data_len_, c, n);
  data_len_ += static_cast<uint32_t>(n);
  data_[data_len_] = 0;
  InvalidateUtf16();
  return *this;
}

ustring& ustring::append(const ustring& s, size_t pos, size_t len) {
  ustring sub = s.substr(pos, len);
  AppendBytes(sub.data_, sub.data_len_);
  return *this;
}

ustring& ustring::append(const std::string& s, size_t pos, size_t len) {
  std::string sub = s.substr(pos, len);
  return append(sub.c_str());
}

ustring& ustring::append(const uchar16_t* s) {
  if (!s) return *this;
  return append(s, Utf16Len(s));
}

ustring& ustring::append(const uchar16_t* s, size_t n) {
  if (!s) return *this;
  if (PointsIntoUtf16(s)) {
    // Own units: the copy below survives the buffer being rebuilt.
    const size_t avail = s <= wdata_ + wdata_len_ ? static_cast<size_t>(wdata_ + wdata_len_ - s) : 0;
    std::u16string copy(s, BoundedUtf16Len(s, std::min(n, avail)));
    if (copy.empty()) return *this;
    AppendUnits(copy.data(), copy.size());
    return *this;
  }
  n = BoundedUtf16Len(s, n);
  if (n == 0) return *this;
  AppendUnits(s, n);
  return *this;
}

ustring& ustring::append(uchar16_t c, size_t n) {
  if (n == 0 || c == 0) return *this;
  std::u16string units(n, c);
  AppendUnits(units.data(), units.size());
  return *this;
}

ustring& ustring::operator+=(const ustring& s) { return append(s); }
ustring& ustring::operator+=(const char* s) { return append(s); }
ustring& ustring::operator+=(const std::string& s) { return append(s); }
ustring& ustring::operator+=(char c) { return append(c, 1); }
ustring& ustring::operator+=(const uchar16_t* s) { return append(s); }
ustring& ustring::operator+=(uchar16_t c) { return append(c, 1); }

// --- reading -------------------------------------------------------------------

const uchar16_t* ustring::c_str() const {
  MakeUtf16();
  if (!wdata_) {
    // Empty text that never had a UTF-16 side: give it its NUL now.
    const_cast<ustring*>(this)->ReserveUtf16(kInitialCap);
    wdata_len_ = 0;
    wdata_[0] = 0;
  }
  return wdata_;
}

const uchar16_t* ustring::c_str_utf16() const { return c_str(); }

size_t ustring::length_utf16() const {
  MakeUtf16();
  return wdata_len_;
}

ustring ustring::substr(size_t pos, size_t len) const {
  if (pos > data_len_) throw std::out_of_range("substr");
  size_t n = std::min<size_t>(len, data_len_ - pos);
  ustring out;
  out.AppendBytes(data_ + pos, BoundedStrLen(data_ + pos, n));
  return out;
}

std::wstring ustring::wstr() const {
  std::wstring out;
  const uchar16_t* u = c_str();
  for (size_t i = 0; u[i] != 0; ++i) {
    uint32_t cp = u[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(static_cast<wchar_t>(cp));
  }
  return out;
}

// --- searching -----------------------------------------------------------------

size_t ustring::find(const char* s, size_t pos) const {
  if (pos >= data_len_) return npos;
  if (!s || *s == 0) return pos;
  const char* hit = std::strstr(data_ + pos, s);
  return hit ? static_cast<size_t>(hit - data_) : npos;
}
size_t ustring::find(const std::string& s, size_t pos) const { return find(s.c_str(), pos); }
size_t ustring::find(const ustring& s, size_t pos) const { return find(s.data_, pos); }
size_t ustring::find(char c, size_t pos) const {
  const char s[2] = {c, 0};
  return find(s, pos);
}

size_t ustring::rfind(const char* s, size_t pos) const {
  if (data_len_ == 0) return npos;
  size_t start = pos >= data_len_ ? data_len_ - 1 : pos;
  if (!s || *s == 0) return start;
  size_t n = std::strlen(s);
  if (n > data_len_) return npos;
  size_t last = std::min(start, data_len_ - n);
  for (size_t i = last + 1; i-- > 0;) {
    if (std::memcmp(data_ + i, s, n) == 0) return i;
  }
  return npos;
}
size_t ustring::rfind(const std::string& s, size_t pos) const { return rfind(s.c_str(), pos); }
size_t ustring::rfind(const ustring& s, size_t pos) const { return rfind(s.data_, pos); }
size_t ustring::rfind(char c, size_t pos) const {
  const char s[2] = {c, 0};
  return rfind(s, pos);
}

size_t ustring::find_first_of(const char* set, size_t pos) const {
  if (!set || *set == 0 || pos >= data_len_) return npos;
  for (size_t i = pos; i < data_len_; ++i)
    if (InSet(set, data_[i])) return i;
  return npos;
}
size_t ustring::find_first_of(const std::string& set, size_t pos) const { return find_first_of(set.c_str(), pos); }
size_t ustring::find_first_of(const ustring& set, size_t pos) const { return find_first_of(set.data_, pos); }
size_t ustring::find_first_of(char c, size_t pos) const {
  const char s[2] = {c, 0};
  return find_first_of(s, pos);
}

size_t ustring::find_first_not_of(const char* set, size_t pos) const {
  if (pos >= data_len_) return npos;
  if (!set || *set == 0) return pos;
  for (size_t i = pos; i < data_len_; ++i)
    if (!InSet(set, data_[i])) return i;
  return npos;
}
size_t ustring::find_first_not_of(const std::string& set, size_t pos) const { return find_first_not_of(set.c_str(), pos); }
size_t ustring::find_first_not_of(const ustring& set, size_t pos) const { return find_first_not_of(set.data_, pos); }
size_t ustring::find_first_not_of(char c, size_t pos) const {
  const char s[2] = {c, 0};
  return find_first_not_of(s, pos);
}

size_t ustring::find_last_of(const char* set, size_t pos) const {
  if (!set || *set == 0 || data_len_ == 0) return npos;
  size_t start = pos >= data_len_ ? data_len_ - 1 : pos;
  for (size_t i = start + 1; i-- > 0;)
    if (InSet(set, data_[i])) return i;
  return npos;
}
size_t ustring::find_last_of(const std::string& set, size_t pos) const { return find_last_of(set.c_str(), pos); }
size_t ustring::find_last_of(const ustring& set, size_t pos) const { return find_last_of(set.data_, pos); }
size_t ustring::find_last_of(char c, size_t pos) const {
  const char s[2] = {c, 0};
  return find_last_of(s, pos);
}

size_t ustring::find_last_not_of(const char* set, size_t pos) const {
  if (data_len_ == 0) return npos;
  size_t start = pos >= data_len_ ? data_len_ - 1 : pos;
  if (!set || *set == 0) return start;
  for (size_t i = start + 1; i-- > 0;)
    if (!InSet(set, data_[i])) return i;
  return npos;
}
size_t ustring::find_last_not_of(const std::string& set, size_t pos) const { return find_last_not_of(set.c_str(), pos); }
size_t ustring::find_last_not_of(const ustring& set, size_t pos) const { return find_last_not_of(set.data_, pos); }
size_t ustring::find_last_not_of(char c, size_t pos) const {
  const char s[2] = {c, 0};
  return find_last_not_of(s, pos);
}

// --- changing in place ---------------------------------------------------------

ustring& ustring::ltrim(const char* set) {
  if (!set || *set == 0) return *this;
  size_t i = 0;
  while (i < data_len_ && InSet(set, data_[i])) ++i;
  if (i == 0) return *this;
  MakeOwned();
  std::memmove(data_, data_ + i, data_len_ - i + 1);
  data_len_ -= static_cast<uint32_t>(i);
  InvalidateUtf16();
  return *this;
}
ustring& ustring::ltrim(const ustring& set) {
  std::string copy(set.data_, set.data_len_);  // set may be *this
  return ltrim(copy.c_str());
}

ustring& ustring::rtrim(const char* set) {
  if (!set || *set == 0) return *this;
  size_t n = data_len_;
  while (n > 0 && InSet(set, data_[n - 1])) --n;
  if (n == data_len_) return *this;
  MakeOwned();
  data_len_ = static_cast<uint32_t>(n);
  data_[n] = 0;
  InvalidateUtf16();
  return *this;
}
ustring& ustring::rtrim(const ustring& set) {
  std::string copy(set.data_, set.data_len_);
  return rtrim(copy.c_str());
}

ustring& ustring::trim(const char* set) {
  rtrim(set);
  return ltrim(set);
}
ustring& ustring::trim(const ustring& set) {
  std::string copy(set.data_, set.data_len_);
  return trim(copy.c_str());
}

ustring& ustring::replace(char from, char to) {
  MakeOwned();
  for (uint32_t i = 0; i < data_len_; ++i)
    if (data_[i] == from) data_[i] = to;
  if (to == 0) data_len_ = static_cast<uint32_t>(std::strlen(data_));  // keep the NUL invariant
  InvalidateUtf16();
  return *this;
}

void ustring::clear() {
  data_len_ = 0;
  if (data_cap_ != 0) {
    data_[0] = 0;
  } else {
    data_ = empty_text_;  // shared or unowned bytes are never written
  }
  InvalidateUtf16();
}

void ustring::swap(ustring& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(data_len_, other.data_len_);
  std::swap(data_cap_, other.data_cap_);
  std::swap(wdata_, other.wdata_);
  std::swap(wdata_len_, other.wdata_len_);
  std::swap(wdata_cap_, other.wdata_cap_);
}

void swap(ustring& a, ustring& b) noexcept { a.swap(b); }

ustring ustring::normalize(normalization_form form) const { return normalize(*this, form); }

ustring ustring::normalize(const ustring& text, normalization_form form) {
  ustring out;
  if (text.empty()) return out;
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* norm =
      unorm2_getInstance(nullptr, "nfc", form == NFC ? UNORM2_COMPOSE : UNORM2_DECOMPOSE, &err);
  if (U_FAILURE(err) || !norm) {
    Warn("unorm2_getInstance", err, __LINE__);
    return out;
  }
  const uchar16_t* src = text.c_str();
  int32_t src_len = static_cast<int32_t>(text.wdata_len_);
  if (src_len == 0) return out;  // not valid UTF-8: already reported
  err = U_ZERO_ERROR;
  int32_t need = unorm2_normalize(norm, AsICU(src), src_len, nullptr, 0, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) {
    Warn("unorm2_normalize", err, __LINE__);
    return out;
  }
  out.ReserveUtf16(static_cast<size_t>(need) + 1);
  err = U_ZERO_ERROR;
  need = unorm2_normalize(norm, AsICU(src), src_len, AsICU(out.wdata_),
                          static_cast<int32_t>(out.wdata_cap_), &err);
  if (U_FAILURE(err)) {
    Warn("unorm2_normalize", err, __LINE__);
    out.clear();
    return out;
  }
  out.wdata_len_ = static_cast<uint32_t>(need);
  out.wdata_[need] = 0;
  out.RebuildUtf8FromUtf16();
  return out;
}

bool ustring::is_valid(const ustring& text) { return is_valid(text.data_); }

bool ustring::is_valid(const char* text) {
  if (!text || *text == 0) return true;
  UErrorCode err = U_ZERO_ERROR;
  int32_t need = 0;
  u_strFromUTF8(nullptr, 0, &need, text, -1, &err);
  return err != U_INVALID_CHAR_FOUND && err != U_ILLEGAL_CHAR_FOUND;
}

// --- comparing -----------------------------------------------------------------

int ustring::compare(const char* a, const char* b, bool caseless) {
  if (!a) a = "";
  if (!b) b = "";
  auto* x = reinterpret_cast<const unsigned char*>(a);
  auto* y = reinterpret_cast<const unsigned char*>(b);
  if (caseless) {
    while (*x && kFold.map[*x] == kFold.map[*y]) ++x, ++y;
    return static_cast<int>(kFold.map[*x]) - static_cast<int>(kFold.map[*y]);
  }
  while (*x && *x == *y) ++x, ++y;
  return static_cast<int>(*x) - static_cast<int>(*y);
}

int ustring::compare(const ustring& a, const ustring& b, bool caseless) {
  return compare(a.data_, b.data_, caseless);
}

int ustring::compare(const ustring& other) const { return compare(data_, other.data_, false); }

int ustring::compare(const ustring& other, size_t n) const {
  auto* x = reinterpret_cast<const unsigned char*>(data_);
  auto* y = reinterpret_cast<const unsigned char*>(other.data_);
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != y[i] || x[i] == 0) return static_cast<int>(x[i]) - static_cast<int>(y[i]);
  }
  return 0;
}

bool operator==(const ustring& a, const ustring& b) {
  return a.length() == b.length() && std::memcmp(a.c_str_utf8(), b.c_str_utf8(), a.length()) == 0;
}
bool operator!=(const ustring& a, const ustring& b) { return !(a == b); }
bool operator<(const ustring& a, const ustring& b) { return a.compare(b) < 0; }
bool operator>(const ustring& a, const ustring& b) { return a.compare(b) > 0; }
bool operator<=(const ustring& a, const ustring& b) { return a.compare(b) <= 0; }
bool operator>=(const ustring& a, const ustring& b) { return a.compare(b) >= 0; }
bool operator==(const ustring& a, const char* b) { return ustring::compare(a.c_str_utf8(), b, false) == 0; }
bool operator!=(const ustring& a, const char* b) { return !(a == b); }
bool operator==(const char* a, const ustring& b) { return b == a; }
bool operator!=(const char* a, const ustring& b) { return !(b == a); }

ustring operator+(const ustring& a, const ustring& b) { return ustring(a) += b; }
ustring operator+(const ustring& a, const char* b) { return ustring(a) += b; }
ustring operator+(const ustring& a, char b) { return ustring(a) += b; }
ustring operator+(const ustring& a, const uchar16_t* b) { return ustring(a) += b; }
ustring operator+(const ustring& a, uchar16_t b) { return ustring(a) += b; }
ustring operator+(const char* a, const ustring& b) { return ustring(a) += b; }

std::ostream& operator<<(std::ostream& os, const ustring& s) {
  return os.write(s.c_str_utf8(), static_cast<std::streamsize>(s.length()));
}

std::istream& operator>>(std::istream& is, ustring& s) {
  std::string word;
  if (is >> word) s.assign(word.c_str());
  return is;
}

bool ustring_less::operator()(const ustring& a, const ustring& b) const { return a < b; }
bool ustring_less::operator()(const ustring& a, const char* b) const {
  return ustring::compare(a.c_str_utf8(), b, false) < 0;
}
bool ustring_less::operator()(const char* a, const ustring& b) const {
  return ustring::compare(a, b.c_str_utf8(), false) < 0;
}
