// PObject: the tagged value every message of the system is built from
// (requests and replies with the NAS, loopback commands between the
// programs, user events inside the engine). A value is null, an array, a
// map keyed by text, an unsigned 64-bit integer, a text, a file region
// (binary), a file region with digests (binary-ex) or a byte buffer held in
// memory. There is no boolean, signed or floating-point type: booleans and
// small numbers are integers. PStream (stream.h) writes and reads values;
// this module is the value model alone, with no I/O.
//
// Ownership: a value owns its payload and everything inside it, and every
// copy is deep. Assigning from a value or from anything inside it (the
// target itself, or one of its own members) is safe: the new payload is
// built completely before the old one is released.
//
// Map keys are ordered bytewise (the ustring order): "B" < "_a" < "a". A
// map is a PObjectMap (object-map.h): std::map's interface and value type;
// a member stays in place until it is erased, so references to members
// survive insertions as with std::map, but iterators do not.
//
// Thread contract: a value is not synchronised; one thread uses it at a
// time. The shared empty values are built before main() and only read, so
// any thread may read them.
//
// Nothing here throws on a failure except non-const positional access
// (std::out_of_range, "out_of_range: PObject::operator[]") and the standard
// allocation exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <utility>
#include <type_traits>
#include <vector>

#include "lib/protocol/object-map.h"
#include "lib/ustring/ustring.h"

class PObject {
 public:
  enum {
    TYPE_NULL = 0,
    TYPE_ARRAY = 1,
    TYPE_MAP = 2,
    TYPE_INTEGER = 3,
    TYPE_STRING = 4,
    TYPE_BINARY = 5,
    TYPE_BINARY_EX = 6,
    TYPE_BUFFER = 7,
  };

  // A region of a file: `length` bytes from `offset` of the file at `path`.
  // Empty when `path` is empty (offset and length do not count).
  struct binary_type {
    uint64_t offset = 0;
    uint64_t length = 0;
    ustring path;

    void clear();
    bool empty() const { return path.empty(); }
  };

  // A file region with digest fields. `hash_algorithm` names the digest
  // ("md4" in this system); `send_hash` is what the sender reported and
  // `recv_hash` what the receiver computed. Empty when `path` is empty.
  struct binary_ex_type {
    ustring path;
    uint64_t offset = 0;
    uint64_t length = 0;
    ustring hash_algorithm;
    ustring send_hash;
    ustring recv_hash;

    void clear();
    bool empty() const { return path.empty(); }
  };

  // Bytes held in memory. `data` is a block from malloc/realloc (released
  // with free), null until the first assignment; `data_length` bytes of its
  // `data_cap` are in use.
  struct buffer_type {
    uint32_t data_length = 0;
    uint32_t data_cap = 0;
    char* data = nullptr;

    buffer_type() = default;
    buffer_type(const buffer_type& other);
    buffer_type(buffer_type&& other) noexcept;
    buffer_type& operator=(const buffer_type& other);
    buffer_type& operator=(buffer_type&& other) noexcept;
    ~buffer_type();

    // Makes the block hold at least `n` bytes. Keeps the block when
    // data_cap >= n >= data_cap / 2, else reallocates it to exactly n bytes
    // (n == 0 releases it). Returns 0, or -1 when the allocator fails; the
    // buffer is then unchanged.
    [[nodiscard]] int realloc_data(uint32_t n);
    // Replaces the contents by the `n` bytes at `bytes` (which may lie in
    // this buffer's own block). Returns 0, or -1 on allocation failure with
    // the buffer unchanged.
    [[nodiscard]] int assign(const char* bytes, uint32_t n);
    // Zero-fills the whole block and sets data_length to 0; the block stays.
    void clear();
    bool empty() const { return data_length == 0; }
  };

  using array_type = std::vector<PObject>;
  using map_type = PObjectMap;
  using integer_type = uint64_t;
  using string_type = ustring;

  // Compile-time type id of a payload type.
  template <typename T>
  struct type_trait;

  // Shared empty values that read-only accessors return for a type
  // mismatch. Never written.
  static const PObject empty_object;
  static const array_type empty_array;
  static const map_type empty_map;
  static const ustring empty_string;
  static const binary_type empty_binary;
  static const binary_ex_type empty_binary_ex;
  static const buffer_type empty_buffer;

  PObject() = default;
  PObject(const PObject& other);
  PObject(PObject&& other) noexcept { MoveFrom(other); }
  PObject(const char* text);
  PObject(const ustring& text);
  PObject(uint64_t value);
  PObject(const buffer_type& buffer);
  // An integer or null holds nothing to release.
  ~PObject() {
    if (type_ != TYPE_NULL && type_ != TYPE_INTEGER) Release();
  }

  const PObject& operator=(const PObject& other);
  const PObject& operator=(PObject&& other) noexcept;
  const PObject& operator=(const char* text);
  const PObject& operator=(const ustring& text);
  const PObject& operator=(ustring&& text);
  // Held in place: no allocation. `value` is a copy, so releasing the old
  // payload first is safe.
  const PObject& operator=(uint64_t value) {
    if (type_ != TYPE_INTEGER && type_ != TYPE_NULL) clear();
    type_ = TYPE_INTEGER;
    payload_.bits = value;
    return *this;
  }
  // `unsigned long long` where it is a type of its own (64-bit literals).
  template <typename T>
    requires(std::is_same_v<T, unsigned long long> && !std::is_same_v<T, uint64_t>)
  const PObject& operator=(T value) {
    return *this = static_cast<uint64_t>(value);
  }
  // Sign-extended: -1 becomes the integer with all 64 bits set.
  const PObject& operator=(int32_t value);
  const PObject& operator=(uint32_t value);
  const PObject& operator=(bool value);
  const PObject& operator=(const map_type& map);
  const PObject& operator=(const array_type& array);
  const PObject& operator=(const binary_type& binary);
  const PObject& operator=(const binary_ex_type& binary_ex);
  const PObject& operator=(const buffer_type& buffer);
  // Makes the value the text of the `n` bytes at `bytes` (cut at a NUL, as
  // every ustring is). A text payload is reused; any other is replaced by a
  // text holding one buffer of exactly that length.
  void assignText(const char* bytes, size_t n);
  // Makes the value an empty text whose buffer has room for `n` bytes and
  // returns it, for the caller to fill in place (ustring::assign_in_place).
  // A text payload is reused; any other is replaced.
  ustring& prepareText(size_t n);

  int type() const { return type_; }

  bool isNull() const { return type_ == TYPE_NULL; }
  bool isArray() const { return type_ == TYPE_ARRAY; }
  bool isMap() const { return type_ == TYPE_MAP; }
  bool isInteger() const { return type_ == TYPE_INTEGER; }
  bool isString() const { return type_ == TYPE_STRING; }
  bool isBinary() const { return type_ == TYPE_BINARY; }
  bool isBinaryEx() const { return type_ == TYPE_BINARY_EX; }
  bool isBuffer() const { return type_ == TYPE_BUFFER; }
  // Array, map or binary-ex.
  bool isContainer() const;
  // Integer, text, binary or buffer.
  bool isPrimitive() const;
  // True for a map that holds `key`; false for every other type.
  bool hasMember(const ustring& key) const;
  // Null: always; array/map: no elements; integer: never; text: empty;
  // binary/binary-ex: empty path; buffer: data_length 0.
  bool isEmpty() const;

  // Read-only access: the payload when the type matches, else the shared
  // empty value of that kind.
  const map_type& asMap() const;
  const array_type& asArray() const;
  const binary_type& asBinary() const;
  const binary_ex_type& asBinaryEx() const;
  const buffer_type& asBuffer() const;

  // Converting access: a value of another type is first replaced by an
  // empty payload of the wanted kind.
  map_type& asMap();
  array_type& asArray();
  binary_type& asBinary();
  binary_ex_type& asBinaryEx();
  buffer_type& asBuffer();

  // The text itself when the value is a text, else the shared empty text.
  const ustring& asStringRef() const;
  // Converting: a value of another type first becomes the empty text.
  ustring& asStringRef();
  // A copy of the text; for an integer the decimal text of its low 32 bits
  // (unsigned); the empty text for any other type.
  ustring asString() const;
  // Integer: non-zero. Other types: !isEmpty().
  bool asBool() const;
  // The integer's bits (all 64, or the low 32/16/8); 0 when not an integer.
  uint64_t asInteger() const { return IntegerBits(); }
  uint64_t asUInt64() const { return IntegerBits(); }
  int64_t asInt64() const { return static_cast<int64_t>(IntegerBits()); }
  uint32_t asUInt32() const { return static_cast<uint32_t>(IntegerBits()); }
  int32_t asInt32() const { return static_cast<int32_t>(IntegerBits()); }
  uint16_t asUInt16() const { return static_cast<uint16_t>(IntegerBits()); }
  int16_t asInt16() const { return static_cast<int16_t>(IntegerBits()); }
  uint8_t asUInt8() const { return static_cast<uint8_t>(IntegerBits()); }
  int8_t asInt8() const { return static_cast<int8_t>(IntegerBits()); }

  // Const: the member for `key` of a map, else empty_object; never inserts.
  const PObject& operator[](const ustring& key) const;
  const PObject& operator[](const char* key) const;
  // Const: element i of an array, or the member at position i (key order)
  // of a map; empty_object when out of range or another type.
  const PObject& operator[](size_t i) const;
  const PObject& operator[](int i) const { return (*this)[static_cast<size_t>(i)]; }

  // Non-const: turns a non-map into an empty map, inserts (key, null) when
  // missing, returns the member.
  PObject& operator[](const ustring& key);
  PObject& operator[](const char* key);
  // Non-const: a map's member at position i in key order. Any other type
  // (arrays included) or i past the last member throws std::out_of_range
  // ("out_of_range: PObject::operator[]").
  PObject& operator[](size_t i);
  PObject& operator[](int i) { return (*this)[static_cast<size_t>(i)]; }

  // Frees the payload (recursively) and makes the value null.
  void clear();
  // Exchanges type and payload with `other`; no copy.
  void swap(PObject& other) noexcept;
  // Deep copy of `other` into this value (safe when `other` lies inside it).
  void copy(const PObject& other);
  // Text form for log lines (no escaping).
  ustring toString() const;

 private:
  uint64_t IntegerBits() const;
  void AppendText(std::string* out) const;
  // Replaces the payload by the heap payload `payload` of type `type`
  // (taking ownership), releasing the old one afterwards.
  void Install(int type, void* payload);
  // Replace the payload by the text, map or array given (already built, so
  // it may have come from inside the old payload), releasing the old one
  // afterwards.
  void InstallText(ustring text);
  void InstallMap(map_type map);
  void InstallArray(array_type array);
  // Takes over `other`'s type and payload; this value must be null, and
  // `other` becomes null. No allocation: the moves of a text, a map and an
  // array take their buffers.
  void MoveFrom(PObject& other) noexcept {
    type_ = other.type_;
    switch (type_) {
      case TYPE_STRING:
        new (&payload_.text) ustring(std::move(other.payload_.text));
        other.payload_.text.~ustring();
        break;
      case TYPE_MAP:
        new (&payload_.map) map_type(std::move(other.payload_.map));
        other.payload_.map.~map_type();
        break;
      case TYPE_ARRAY:
        new (&payload_.array) array_type(std::move(other.payload_.array));
        other.payload_.array.~array_type();
        break;
      case TYPE_INTEGER: payload_.bits = other.payload_.bits; break;
      default: payload_.ptr = other.payload_.ptr; break;
    }
    other.type_ = TYPE_NULL;
    other.payload_.ptr = nullptr;
  }
  // Frees the payload and makes the value null.
  void Release() noexcept;
  template <typename T>
  T& Ensure();

  int type_ = TYPE_NULL;
  // An integer, a text, a map and an array are held in place (a text costs
  // only its one buffer of bytes, a map read off the wire one block); a
  // binary, binary-ex or buffer is owned through `ptr`, which is null when
  // type_ is TYPE_NULL.
  union Payload {
    constexpr Payload() : ptr(nullptr) {}
    ~Payload() {}  // the owning PObject destroys the member in use
    void* ptr;
    integer_type bits;
    ustring text;      // TYPE_STRING
    map_type map;      // TYPE_MAP
    array_type array;  // TYPE_ARRAY
  };
  Payload payload_;
};

template <> struct PObject::type_trait<PObject::integer_type> { static constexpr int value = PObject::TYPE_INTEGER; };
template <> struct PObject::type_trait<ustring> { static constexpr int value = PObject::TYPE_STRING; };
template <> struct PObject::type_trait<PObject::binary_type> { static constexpr int value = PObject::TYPE_BINARY; };
template <> struct PObject::type_trait<PObject::binary_ex_type> { static constexpr int value = PObject::TYPE_BINARY_EX; };
template <> struct PObject::type_trait<PObject::buffer_type> { static constexpr int value = PObject::TYPE_BUFFER; };
template <> struct PObject::type_trait<PObject::map_type> { static constexpr int value = PObject::TYPE_MAP; };
template <> struct PObject::type_trait<PObject::array_type> { static constexpr int value = PObject::TYPE_ARRAY; };

inline void swap(PObject& a, PObject& b) noexcept { a.swap(b); }

#include "lib/protocol/object-map-inl.h"
