// ustring: the one string type of the code outside the GUI's own windows
// (paths, protocol keys and values, log components, configuration keys).
//
// The text is held as UTF-8 bytes, the master copy. A second UTF-16 form
// (`uchar16_t`, i.e. char16_t: Linux wchar_t is 32 bits) is made only when
// a wide call asks for it and is reused until the next change, so code that
// never needs wide text pays nothing for it. All positions, lengths and
// comparisons count and compare UTF-8 bytes; only the conversions and the
// Unicode normalization know about characters, and they go through ICU.
//
// Invariants: the UTF-8 side is always a NUL-terminated buffer; a new
// string gets one buffer as long as its text, and a string that has never
// held a byte (new, empty or moved from) shares a static empty one, so it
// allocates nothing and its move is free. A string made by unowned() shows
// bytes it does not own; its first change gives it a buffer of its own. The
// UTF-16 buffer is allocated by the first wide call and is then either
// empty (no current copy) or the exact conversion of the UTF-8 side; every
// change of the bytes empties it.
// Copies stop at the first NUL byte, so text holding a NUL is cut there.
//
// Errors: allocation failure throws std::bad_alloc; substr past the end
// throws std::out_of_range("substr"). Conversion failures never throw: they
// print a "Warning: ..." line to stderr and leave an empty UTF-16 form (from
// UTF-8) or an empty string (from UTF-16). Call is_valid() first when the
// validity of the bytes matters.
//
// Threading: no lock. Even the const c_str() writes the UTF-16 copy, so a
// string read by two threads at once must already have a current UTF-16
// copy, or be read only through c_str_utf8(); shared strings are guarded by
// their owners' locks.
//
// Logging: printf formats of the logger take UTF-8, so pass
// `text.c_str_utf8()` for a "%s" (c_str() is the UTF-16 form).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <new>
#include <string>
#include <string_view>

typedef char16_t uchar16_t;

class ustring {
 public:
  // Returned by every search for "not found" (all bits set).
  static constexpr size_t npos = static_cast<size_t>(-1);

  enum normalization_form { NFC = 0, NFD = 1 };

  // --- construction -------------------------------------------------------
  ustring() noexcept                        // empty
      : data_(empty_text_), data_len_(0), data_cap_(0), wdata_(nullptr), wdata_len_(0), wdata_cap_(0) {}
  ustring(const char* utf8);                // bytes up to the NUL; null: empty
  ustring(const uchar16_t* utf16);          // converted to UTF-8 at once
  ustring(const std::string& utf8);         // the whole byte string (to a NUL)
  ustring(std::string_view utf8);           // the bytes (to a NUL)
  explicit ustring(char c);                 // one byte
  // Wide text of the platform's wchar_t (UTF-32 on Linux), converted to
  // UTF-8 at once; code points that are not valid give U+FFFD.
  explicit ustring(const wchar_t* wide);
  ustring(const ustring& other);            // copies the UTF-8 bytes only
  ustring(ustring&& other) noexcept         // `other` becomes empty
      : data_(other.data_), data_len_(other.data_len_), data_cap_(other.data_cap_), wdata_(other.wdata_),
        wdata_len_(other.wdata_len_), wdata_cap_(other.wdata_cap_) {
    other.data_ = empty_text_;
    other.data_len_ = 0;
    other.data_cap_ = 0;
    other.wdata_ = nullptr;
    other.wdata_len_ = 0;
    other.wdata_cap_ = 0;
  }
  // A string without buffers of its own (new, moved from, unowned) frees
  // nothing.
  ~ustring() {
    if (data_cap_ != 0 || wdata_ != nullptr) FreeBuffers();
  }
  // An empty string whose one buffer has room for `bytes` bytes and the
  // NUL, so that a text of that length needs no further allocation.
  static ustring with_capacity(size_t bytes) { return ustring(ReserveTag{}, bytes); }
  // A string that shows the `length` bytes at `bytes` without copying or
  // owning them: for containers that keep the text of many read-only
  // strings in one block of their own (the keys of a PObject map). The
  // bytes must hold no NUL, be followed by one, stay unchanged and outlive
  // the string and every string it is moved into. Copies are ordinary
  // strings with their own buffer; any change first copies the bytes into
  // one (a write through the non-const operator[] excepted: do not).
  static ustring unowned(const char* bytes, size_t length) {
    ustring text;
    if (length == 0) return text;
    if (length >= UINT32_MAX) throw std::bad_alloc();
    text.data_ = const_cast<char*>(bytes);  // never written: data_cap_ stays 0
    text.data_len_ = static_cast<uint32_t>(length);
    return text;
  }
  // Bytes before the first NUL among the `n` at `bytes` (n when none).
  static size_t bounded_length(const char* bytes, size_t n) {
    // Eight bytes at a time: a word holds a zero byte when the classic
    // (w - 0x01..) & ~w & 0x80.. test says so; then the bytes tell where.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      if (((word - kOnes) & ~word & kHighs) != 0) break;
    }
    while (i < n && bytes[i] != 0) ++i;
    return i;
  }

  // --- assignment: empties both forms, then appends; returns *this ------
  // Assigning the string's own data pointer is a no-op; a count shorter
  // than the length truncates in place. Parts of the string itself may be
  // passed to every form.
  ustring& assign(const char* s);
  ustring& assign(const char* s, size_t n);
  ustring& assign(const uchar16_t* s);
  ustring& assign(const uchar16_t* s, size_t n);
  ustring& assign(char c, size_t n);
  ustring& assign(uchar16_t c, size_t n);
  ustring& assign(const ustring& s, size_t pos = 0, size_t len = npos);
  ustring& assign(const std::string& s, size_t pos = 0, size_t len = npos);

  ustring& operator=(const ustring& s);
  ustring& operator=(ustring&& s) noexcept;
  ustring& operator=(const char* s);
  ustring& operator=(const uchar16_t* s);
  ustring& operator=(const std::string& s);
  ustring& operator=(char c);
  ustring& operator=(uchar16_t c);

  // --- appending; returns *this -------------------------------------------
  ustring& append(const char* s);             // bytes up to the NUL
  ustring& append(const char* s, size_t n);   // at most n bytes, stops at NUL
  ustring& append(char c, size_t n);          // n copies of the byte
  // substr(pos, len) of the other string. The std::string form throws
  // std::out_of_range ("basic_string::substr") when pos is past its end,
  // the ustring form std::out_of_range("substr").
  ustring& append(const ustring& s, size_t pos = 0, size_t len = npos);
  ustring& append(const std::string& s, size_t pos = 0, size_t len = npos);
  // Wide appends: the UTF-16 copy is made current (from the UTF-8 side),
  // the units are appended to it and the UTF-8 side is rebuilt from it. If
  // the old bytes are not valid UTF-8, only the appended text remains.
  ustring& append(const uchar16_t* s);
  ustring& append(const uchar16_t* s, size_t n);
  ustring& append(uchar16_t c, size_t n);

  ustring& operator+=(const ustring& s);
  ustring& operator+=(const char* s);
  ustring& operator+=(const std::string& s);
  ustring& operator+=(char c);
  ustring& operator+=(const uchar16_t* s);
  ustring& operator+=(uchar16_t c);

  // --- reading -------------------------------------------------------------
  // The UTF-16 form, NUL-terminated; made first when there is no current
  // copy. Bytes that are not valid UTF-8 give "" and a warning on stderr.
  // The pointer stays valid until the next change of the string.
  const uchar16_t* c_str() const;
  const uchar16_t* c_str_utf16() const;
  // The UTF-8 bytes, NUL-terminated; valid until the next change.
  const char* c_str_utf8() const { return data_; }

  size_t length() const { return data_len_; }
  size_t size() const { return data_len_; }
  bool empty() const { return data_len_ == 0; }
  // Length of the UTF-16 form in units (makes the copy when needed).
  size_t length_utf16() const;

  // The byte at pos; pos is not checked (pos == length() gives the NUL).
  // A write through the reference does not refresh the UTF-16 copy.
  const char& operator[](size_t pos) const { return data_[pos]; }
  char& operator[](size_t pos) { return data_[pos]; }

  // Bytes from pos, at most len of them (npos: to the end). Throws
  // std::out_of_range("substr") when pos > length().
  ustring substr(size_t pos = 0, size_t len = npos) const;

  // Conveniences: the bytes as a std::string / view; the text as the
  // platform's wchar_t (UTF-32 on Linux; empty when not valid UTF-8).
  std::string str() const { return std::string(data_, data_len_); }
  std::string_view view() const { return std::string_view(data_, data_len_); }
  std::wstring wstr() const;

  // --- searching: byte positions, npos when not found --------------------
  // find: first position >= pos where s begins; an empty s yields pos;
  // pos at or past the end yields npos.
  size_t find(const char* s, size_t pos = 0) const;
  size_t find(const std::string& s, size_t pos = 0) const;
  size_t find(const ustring& s, size_t pos = 0) const;
  size_t find(char c, size_t pos = 0) const;
  // rfind: last position <= pos where s begins; pos at or past the end (or
  // npos) starts at the last byte; an empty s yields the start position;
  // an empty string yields npos.
  size_t rfind(const char* s, size_t pos = npos) const;
  size_t rfind(const std::string& s, size_t pos = npos) const;
  size_t rfind(const ustring& s, size_t pos = npos) const;
  size_t rfind(char c, size_t pos = npos) const;
  // find_first_of: first byte >= pos in the set; an empty set yields npos.
  size_t find_first_of(const char* set, size_t pos = 0) const;
  size_t find_first_of(const std::string& set, size_t pos = 0) const;
  size_t find_first_of(const ustring& set, size_t pos = 0) const;
  size_t find_first_of(char c, size_t pos = 0) const;
  // find_first_not_of: first byte >= pos not in the set; an empty set
  // yields pos; pos at or past the end yields npos.
  size_t find_first_not_of(const char* set, size_t pos = 0) const;
  size_t find_first_not_of(const std::string& set, size_t pos = 0) const;
  size_t find_first_not_of(const ustring& set, size_t pos = 0) const;
  size_t find_first_not_of(char c, size_t pos = 0) const;
  // find_last_of: scanning backwards from pos (past the end or npos: the
  // last byte), the first byte in the set; an empty set or an empty string
  // yields npos.
  size_t find_last_of(const char* set, size_t pos = npos) const;
  size_t find_last_of(const std::string& set, size_t pos = npos) const;
  size_t find_last_of(const ustring& set, size_t pos = npos) const;
  size_t find_last_of(char c, size_t pos = npos) const;
  // find_last_not_of: as find_last_of, the first byte not in the set; an
  // empty set yields the start position.
  size_t find_last_not_of(const char* set, size_t pos = npos) const;
  size_t find_last_not_of(const std::string& set, size_t pos = npos) const;
  size_t find_last_not_of(const ustring& set, size_t pos = npos) const;
  size_t find_last_not_of(char c, size_t pos = npos) const;

  // --- changing in place ---------------------------------------------------
  // Remove leading / trailing / both runs of bytes in the set (default:
  // blank, tab, line feed, vertical tab, form feed, carriage return).
  ustring& ltrim(const char* set = " \t\n\v\f\r");
  ustring& ltrim(const ustring& set);
  ustring& rtrim(const char* set = " \t\n\v\f\r");
  ustring& rtrim(const ustring& set);
  ustring& trim(const char* set = " \t\n\v\f\r");
  ustring& trim(const ustring& set);
  // Makes the string the `n` bytes that `fill(char* buffer)` writes straight
  // into the string's own buffer (room for `n` bytes; the NUL is added
  // here), cut at the first NUL as every copy is. `fill` returns true when
  // it delivered all `n` bytes; on false the string is left empty. Returns
  // what `fill` returned. The buffer is sized as by assign (one buffer, no
  // copy of the bytes); throws std::bad_alloc like every growth.
  template <typename Fill>
  bool assign_in_place(size_t n, Fill&& fill);
  // Replaces every byte equal to `from` by `to`.
  ustring& replace(char from, char to);
  // Length 0 on both sides; capacity kept.
  void clear();
  void swap(ustring& other) noexcept;

  // A new string holding the Unicode normalization (ICU "nfc" instance,
  // compose for NFC, decompose for NFD). An empty or invalid input, or an
  // ICU failure (reported on stderr), gives an empty string.
  ustring normalize(normalization_form form) const;
  static ustring normalize(const ustring& text, normalization_form form);

  // True for an empty string, else true unless the bytes are not valid
  // UTF-8 for ICU.
  static bool is_valid(const ustring& text);
  static bool is_valid(const char* text);

  // --- comparing ------------------------------------------------------------
  // strcmp-like walk over the bytes taken as unsigned; returns the
  // difference of the first differing bytes (0 when equal). Caseless folds
  // only ASCII A-Z to a-z first (no Unicode case folding).
  static int compare(const ustring& a, const ustring& b, bool caseless);
  static int compare(const char* a, const char* b, bool caseless);
  int compare(const ustring& other) const;
  // strncmp-like over at most n bytes (n == 0 yields 0).
  int compare(const ustring& other, size_t n) const;

 private:
  // Grows or shrinks a buffer to exactly `cap` when it is smaller than
  // `cap` or more than twice `cap`; throws std::bad_alloc.
  void ReserveUtf8(size_t cap);
  void ReserveUtf16(size_t cap);
  void InvalidateUtf16() const;
  // Makes the UTF-16 copy current; false (copy empty) on a conversion error.
  bool MakeUtf16() const;
  // Rebuilds the UTF-8 side from the UTF-16 side; empties both on error.
  void RebuildUtf8FromUtf16();
  // An empty string whose UTF-8 buffer holds `bytes` bytes and the NUL.
  struct ReserveTag {};
  ustring(ReserveTag, size_t bytes);
  void AppendBytes(const char* s, size_t n);     // s not inside data_
  void AppendUnits(const uchar16_t* s, size_t n);  // s not inside wdata_
  bool PointsIntoUtf8(const void* p) const;
  void FreeBuffers() noexcept;
  // Gives a string showing unowned bytes a buffer of its own (no-op else).
  void MakeOwned();
  bool PointsIntoUtf16(const void* p) const;

  // The shared buffer of strings without a buffer of their own.
  static char empty_text_[1];

  char* data_;                  // UTF-8, NUL-terminated; empty_text_ or unowned bytes when data_cap_ is 0
  uint32_t data_len_;           // bytes before the NUL
  uint32_t data_cap_;           // capacity of data_ in bytes; 0: not ours (never written or freed)
  mutable uchar16_t* wdata_;    // UTF-16 copy; null until a wide call
  mutable uint32_t wdata_len_;  // units before the NUL; 0: no current copy
  mutable uint32_t wdata_cap_;  // capacity of wdata_ in units
};

template <typename Fill>
bool ustring::assign_in_place(size_t n, Fill&& fill) {
  if (n >= UINT32_MAX) throw std::bad_alloc();  // lengths are 32-bit
  // A fresh string (the common case) needs neither call.
  if (data_len_ != 0 || wdata_ != nullptr) clear();
  if (n == 0) return fill(data_);  // writes nothing: no buffer needed
  if (data_cap_ < n + 1 || data_cap_ > 2 * (n + 1)) ReserveUtf8(n + 1);
  if (!fill(data_)) {
    data_[0] = 0;
    return false;
  }
  // Most texts are short: a word-wise scan beats the library call there.
  size_t length = 0;
  if (n <= 64) {
    length = bounded_length(data_, n);
  } else {
    const void* nul = std::memchr(data_, 0, n);
    length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - data_) : n;
  }
  data_len_ = static_cast<uint32_t>(length);
  data_[data_len_] = 0;
  return true;
}

void swap(ustring& a, ustring& b) noexcept;

// Case-sensitive byte order: the key order of every map keyed by ustring.
bool operator==(const ustring& a, const ustring& b);
bool operator!=(const ustring& a, const ustring& b);
bool operator<(const ustring& a, const ustring& b);
bool operator>(const ustring& a, const ustring& b);
bool operator<=(const ustring& a, const ustring& b);
bool operator>=(const ustring& a, const ustring& b);
bool operator==(const ustring& a, const char* b);
bool operator!=(const ustring& a, const char* b);
bool operator==(const char* a, const ustring& b);
bool operator!=(const char* a, const ustring& b);

ustring operator+(const ustring& a, const ustring& b);
ustring operator+(const ustring& a, const char* b);
ustring operator+(const ustring& a, char b);
ustring operator+(const ustring& a, const uchar16_t* b);
ustring operator+(const ustring& a, uchar16_t b);
ustring operator+(const char* a, const ustring& b);

// Writes the UTF-8 bytes.
std::ostream& operator<<(std::ostream& os, const ustring& s);
// Reads one whitespace-delimited word and assigns it.
std::istream& operator>>(std::istream& is, ustring& s);

// Comparator with lookups by `const char*` or ustring without building a
// ustring, in the same byte order as operator<.
struct ustring_less {
  using is_transparent = void;
  bool operator()(const ustring& a, const ustring& b) const;
  bool operator()(const ustring& a, const char* b) const;
  bool operator()(const char* a, const ustring& b) const;
};

template <>
struct std::hash<ustring> {
  size_t operator()(const ustring& s) const noexcept {
    return std::hash<std::string_view>()(s.view());
  }
};
