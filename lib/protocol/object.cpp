/*
 * Keeps one value of changing type: type_ tells whether payload_ holds a text, map or array in
 * place, integer bits, or a pointer to a heap payload for the binary and buffer kinds. Assignments
 * finish the new payload first, then hand it to an Install function, which moves the old one into
 * a local that releases it on return. Const accessors leave the value alone and answer a type
 * mismatch with a shared empty object, while the non-const ones convert the value through Ensure.
 * Nested values are copied, released and printed by recursion through the map and array payloads.
 */
#include "lib/protocol/object.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// ---------------------------------------------------------------- payloads

void PObject::binary_type::clear() {
  offset = 0;
  length = 0;
  path.clear();
}

void PObject::binary_ex_type::clear() {
  path.clear();
  offset = 0;
  length = 0;
  hash_algorithm.clear();
  send_hash.clear();
  recv_hash.clear();
}

// Copies only the data_length bytes in use, not the spare capacity. A constructor has no return
// code, so assign's -1 becomes std::bad_alloc.
PObject::buffer_type::buffer_type(const buffer_type& other) {
  if (assign(other.data, other.data_length) != 0) throw std::bad_alloc();
}

// The source must give up its pointer, or both destructors would free the same block.
PObject::buffer_type::buffer_type(buffer_type&& other) noexcept
    : data_length(other.data_length), data_cap(other.data_cap), data(other.data) {
  other.data_length = 0;
  other.data_cap = 0;
  other.data = nullptr;
}

// Self-assignment reaches assign with a source inside its own block, which the aliased path there
// handles.
PObject::buffer_type& PObject::buffer_type::operator=(const buffer_type& other) {
  if (assign(other.data, other.data_length) != 0) throw std::bad_alloc();
  return *this;
}

PObject::buffer_type& PObject::buffer_type::operator=(buffer_type&& other) noexcept {
  // Without this test a self-move would free the block and then keep the dangling pointer.
  if (this != &other) {
    std::free(data);
    data_length = other.data_length;
    data_cap = other.data_cap;
    data = other.data;
    other.data_length = 0;
    other.data_cap = 0;
    other.data = nullptr;
  }
  return *this;
}

PObject::buffer_type::~buffer_type() {
  std::free(data);
  data = nullptr;
  data_length = 0;
  data_cap = 0;
}

// Makes the block fit n bytes and returns 0, or -1 with the old block and length untouched.
int PObject::buffer_type::realloc_data(uint32_t n) {
  // A block is kept while n lies between half its capacity and all of it: with data_cap 100, 50 to
  // 100 keep it, 49 and 101 reallocate. A capacity of 1 keeps its block even for n = 0, since 1 /
  // 2 is 0.
  if (data != nullptr && data_cap >= n && n >= data_cap / 2) return 0;
  if (n == 0) {
    // realloc(p, 0) may free the block and return null, which would read
    // as a failure with the block already gone; release it explicitly.
    std::free(data);
    data = nullptr;
    data_cap = 0;
    data_length = 0;
    return 0;
  }
  // The result goes to a local first: on failure realloc returns null but leaves the old block
  // alive, and data must still point to it.
  char* block = static_cast<char*>(std::realloc(data, n));
  if (block == nullptr) return -1;
  data = block;
  data_cap = n;
  // Shrinking preserved only the first n bytes, so the length may not reach past them.
  if (data_length > n) data_length = n;
  return 0;
}

// Replaces the contents with a copy of n bytes. On -1 the previous contents are intact, and
// `bytes` is not read when n is 0.
int PObject::buffer_type::assign(const char* bytes, uint32_t n) {
  if (n == 0) {
    if (realloc_data(0) != 0) return -1;
    // Still needed after realloc_data(0), which may keep a one-byte block together with its old
    // length.
    clear();
    return 0;
  }
  // The source may lie inside our own block, which realloc may move and
  // clear() zeroes: take the bytes through a fresh block in that case.
  const bool aliased = data != nullptr && bytes >= data && bytes < data + data_cap;
  // The test spans data_cap rather than data_length, because clear() zeroes the whole capacity.
  if (aliased) {
    char* block = static_cast<char*>(std::malloc(n));
    if (block == nullptr) return -1;
    // The copy has to come before the free, as the source is part of the block being freed.
    std::memcpy(block, bytes, n);
    std::free(data);
    data = block;
    data_cap = n;
    data_length = n;
    return 0;
  }
  if (realloc_data(n) != 0) return -1;
  // Zeroes the whole block, so no old bytes remain after the new ones: 60 bytes put into a kept
  // block of 100 leave bytes 60 to 99 zero.
  clear();
  std::memcpy(data, bytes, n);
  data_length = n;
  return 0;
}

// Empties the buffer but keeps the block and its capacity for reuse.
void PObject::buffer_type::clear() {
  if (data == nullptr) return;
  std::memset(data, 0, data_cap);
  data_length = 0;
}

// ---------------------------------------------------------- shared values

const PObject PObject::empty_object;
// These back the references that const accessors return on a type mismatch or a missing member;
// static storage keeps such a reference valid after the call.
const PObject::array_type PObject::empty_array;
const PObject::map_type PObject::empty_map;
const ustring PObject::empty_string;
const PObject::binary_type PObject::empty_binary;
const PObject::binary_ex_type PObject::empty_binary_ex;
const PObject::buffer_type PObject::empty_buffer;

// ------------------------------------------------------------- lifecycle

namespace {

// The cast back to the exact type is required: deleting through void* would run no destructor. A
// null value has nothing to delete and falls to the default.
void DeletePayload(int type, void* data) {
  switch (type) {
    case PObject::TYPE_BINARY: delete static_cast<PObject::binary_type*>(data); break;
    case PObject::TYPE_BINARY_EX: delete static_cast<PObject::binary_ex_type*>(data); break;
    case PObject::TYPE_BUFFER: delete static_cast<PObject::buffer_type*>(data); break;
    default: break;
  }
}

// Returns a new payload the caller owns; an allocation failure throws before anything is
// installed.
void* ClonePayload(int type, const void* data) {
  switch (type) {
    case PObject::TYPE_BINARY: return new PObject::binary_type(*static_cast<const PObject::binary_type*>(data));
    case PObject::TYPE_BINARY_EX: return new PObject::binary_ex_type(*static_cast<const PObject::binary_ex_type*>(data));
    case PObject::TYPE_BUFFER: return new PObject::buffer_type(*static_cast<const PObject::buffer_type*>(data));
    default: return nullptr;
  }
}

}  // namespace

// Texts, maps and arrays live inside payload_, so their destructors are called by hand. The value
// ends as null, which makes a second call harmless.
void PObject::Release() noexcept {
  switch (type_) {
    case TYPE_STRING: payload_.text.~ustring(); break;
    case TYPE_MAP: payload_.map.~map_type(); break;
    case TYPE_ARRAY: payload_.array.~array_type(); break;
    case TYPE_INTEGER: break;
    default: DeletePayload(type_, payload_.ptr); break;
  }
  type_ = TYPE_NULL;
  payload_.ptr = nullptr;
}

// Takes ownership of `payload`, which must have been allocated as the class that DeletePayload
// deletes for `type`.
void PObject::Install(int type, void* payload) {
  PObject old;
  old.MoveFrom(*this);
  // A null payload forces TYPE_NULL, so a heap type is never paired with a null pointer here.
  type_ = payload == nullptr ? TYPE_NULL : type;
  payload_.ptr = payload;
  // `old` releases the previous payload here, after the new one is in.
}

// `text` comes by value, so a caller's copy is complete, or has thrown, before the current payload
// is touched.
void PObject::InstallText(ustring text) {
  PObject old;
  old.MoveFrom(*this);
  // MoveFrom left no live object in payload_, so the text is constructed there rather than
  // assigned.
  new (&payload_.text) ustring(std::move(text));
  type_ = TYPE_STRING;
}

void PObject::InstallMap(map_type map) {
  PObject old;
  old.MoveFrom(*this);
  // Moving a map moves no member, so references to its members stay valid across the install.
  new (&payload_.map) map_type(std::move(map));
  type_ = TYPE_MAP;
}

void PObject::InstallArray(array_type array) {
  PObject old;
  old.MoveFrom(*this);
  new (&payload_.array) array_type(std::move(array));
  type_ = TYPE_ARRAY;
}

// Gives a mutable reference to the payload as T. A value of another type is replaced by an empty T
// and what it held is lost: asking the integer 5 for its map yields an empty map.
template <typename T>
T& PObject::Ensure() {
  constexpr int kType = type_trait<T>::value;
  if constexpr (kType == TYPE_STRING) {
    if (type_ != kType) InstallText(ustring());
    return payload_.text;
  } else if constexpr (kType == TYPE_MAP) {
    // A null value has no payload to detach, so the map is built directly in place.
    if (type_ == TYPE_NULL) {
      new (&payload_.map) map_type();
      type_ = TYPE_MAP;
    } else if (type_ != kType) {
      InstallMap(map_type());
    }
    return payload_.map;
  } else if constexpr (kType == TYPE_ARRAY) {
    if (type_ != kType) InstallArray(array_type());
    return payload_.array;
  } else {
    // `new T()` runs before Install is entered; if it throws, the value is unchanged.
    if (type_ != kType) Install(kType, new T());
    return *static_cast<T*>(payload_.ptr);
  }
}

PObject::PObject(const PObject& other) { copy(other); }


// These constructors reuse the assignments, which first detach the current payload, so the value
// must already be null when the body runs.
PObject::PObject(const char* text) { *this = text; }
PObject::PObject(const ustring& text) { *this = text; }
PObject::PObject(uint64_t value) { *this = value; }
PObject::PObject(const buffer_type& buffer) { *this = buffer; }


void PObject::clear() {
  // Released through a detached copy: the payload's destruction may reach
  // code that looks at this value.
  PObject old;
  old.MoveFrom(*this);
}

void PObject::swap(PObject& other) noexcept {
  if (&other == this) return;
  PObject held;
  held.MoveFrom(other);
  other.MoveFrom(*this);
  MoveFrom(held);
}

// Makes a deep copy. If a payload's copy constructor throws, this value keeps its old contents.
void PObject::copy(const PObject& other) {
  if (&other == this) return;
  if (other.type_ == TYPE_INTEGER) {
    *this = other.payload_.bits;
    return;
  }
  // Build the new payload completely before releasing the old one: `other`
  // may be one of our own members.
  switch (other.type_) {
    case TYPE_STRING: InstallText(ustring(other.payload_.text)); return;
    case TYPE_MAP: InstallMap(map_type(other.payload_.map)); return;
    case TYPE_ARRAY: InstallArray(array_type(other.payload_.array)); return;
    default: break;
  }
  // Copying a null value still goes through Install, which releases what was held here.
  Install(other.type_, other.type_ == TYPE_NULL ? nullptr : ClonePayload(other.type_, other.payload_.ptr));
}

// ------------------------------------------------------------- assignment

const PObject& PObject::operator=(const PObject& other) {
  copy(other);
  return *this;
}

const PObject& PObject::operator=(PObject&& other) noexcept {
  if (&other != this) {
    // `other` may live inside our payload: detach it first, then release.
    PObject taken;
    // In v = std::move(v["a"]), `taken` gets the member's payload, `old` gets the map with the
    // emptied member, v receives the payload, and the map dies with `old` at the end of the block.
    taken.MoveFrom(other);
    PObject old;
    old.MoveFrom(*this);
    MoveFrom(taken);
  }
  return *this;
}

// A null pointer gives an empty text, not a null value. The text is copied before the old payload
// goes, so `text` may point into it.
const PObject& PObject::operator=(const char* text) {
  InstallText(ustring(text == nullptr ? "" : text));
  return *this;
}

const PObject& PObject::operator=(const ustring& text) {
  InstallText(ustring(text));
  return *this;
}

const PObject& PObject::operator=(ustring&& text) {
  if (type_ == TYPE_STRING) {
    // The former text leaves through the caller's `text` instead of being destroyed here.
    payload_.text.swap(text);
  } else {
    InstallText(std::move(text));
  }
  return *this;
}


// If this is not a text yet, the new one is complete before the old payload is released, so
// `bytes` may lie inside that payload.
void PObject::assignText(const char* bytes, size_t n) {
  if (type_ == TYPE_STRING) {
    payload_.text.assign(bytes, n);
  } else {
    // The string_view constructor sizes the one buffer for the text.
    InstallText(ustring(std::string_view(bytes, n)));
  }
}

// Returns an empty text for the caller to fill. `n` is a capacity hint used only when a text is
// newly made; an existing one is just cleared.
ustring& PObject::prepareText(size_t n) {
  if (type_ == TYPE_STRING) {
    payload_.text.clear();
    return payload_.text;
  }
  if (type_ == TYPE_NULL) {
    // Nothing to release: the text is made in place.
    new (&payload_.text) ustring(ustring::with_capacity(n));
    type_ = TYPE_STRING;
    return payload_.text;
  }
  InstallText(ustring::with_capacity(n));
  return payload_.text;
}

const PObject& PObject::operator=(int32_t value) {
  // Sign-extends: -1 is stored as 18446744073709551615, whereas the uint32_t overload stores
  // 4294967295 unchanged.
  return *this = static_cast<uint64_t>(static_cast<int64_t>(value));
}

const PObject& PObject::operator=(uint32_t value) { return *this = static_cast<uint64_t>(value); }

// There is no separate boolean type: false becomes the integer 0, for which asBool() is false but
// isEmpty() is false too.
const PObject& PObject::operator=(bool value) { return *this = static_cast<uint64_t>(value ? 1 : 0); }

const PObject& PObject::operator=(const map_type& map) {
  // The copy is made before the current payload is detached, so `map` may belong to one of this
  // value's own members.
  InstallMap(map_type(map));
  return *this;
}

const PObject& PObject::operator=(const array_type& array) {
  InstallArray(array_type(array));
  return *this;
}

const PObject& PObject::operator=(const binary_type& binary) {
  // The payload is allocated before Install runs, so a throwing allocation leaves the old value in
  // place.
  Install(TYPE_BINARY, new binary_type(binary));
  return *this;
}

const PObject& PObject::operator=(const binary_ex_type& binary_ex) {
  Install(TYPE_BINARY_EX, new binary_ex_type(binary_ex));
  return *this;
}

const PObject& PObject::operator=(const buffer_type& buffer) {
  Install(TYPE_BUFFER, new buffer_type(buffer));
  return *this;
}

// ------------------------------------------------------------- type tests

bool PObject::isContainer() const {
  // TYPE_BINARY_EX counts as a container while TYPE_BINARY is a primitive; a null value is
  // neither.
  return type_ == TYPE_ARRAY || type_ == TYPE_MAP || type_ == TYPE_BINARY_EX;
}

bool PObject::isPrimitive() const {
  return type_ == TYPE_INTEGER || type_ == TYPE_STRING || type_ == TYPE_BINARY || type_ == TYPE_BUFFER;
}

// A member whose value is null still counts as present.
bool PObject::hasMember(const ustring& key) const {
  return type_ == TYPE_MAP && payload_.map.count(key) != 0;
}

bool PObject::isEmpty() const {
  switch (type_) {
    case TYPE_ARRAY: return payload_.array.empty();
    case TYPE_MAP: return payload_.map.empty();
    // An integer is not empty even when it is 0; only null is empty whatever it holds.
    case TYPE_INTEGER: return false;
    case TYPE_STRING: return payload_.text.empty();
    case TYPE_BINARY: return static_cast<const binary_type*>(payload_.ptr)->empty();
    case TYPE_BINARY_EX: return static_cast<const binary_ex_type*>(payload_.ptr)->empty();
    case TYPE_BUFFER: return static_cast<const buffer_type*>(payload_.ptr)->empty();
    default: return true;
  }
}

// --------------------------------------------------------------- access

const PObject::map_type& PObject::asMap() const {
  // Read-only access never converts: a value of another type reads as an empty map and keeps its
  // contents.
  return type_ == TYPE_MAP ? payload_.map : empty_map;
}
const PObject::array_type& PObject::asArray() const {
  return type_ == TYPE_ARRAY ? payload_.array : empty_array;
}
const PObject::binary_type& PObject::asBinary() const {
  return type_ == TYPE_BINARY ? *static_cast<const binary_type*>(payload_.ptr) : empty_binary;
}
const PObject::binary_ex_type& PObject::asBinaryEx() const {
  return type_ == TYPE_BINARY_EX ? *static_cast<const binary_ex_type*>(payload_.ptr) : empty_binary_ex;
}
const PObject::buffer_type& PObject::asBuffer() const {
  return type_ == TYPE_BUFFER ? *static_cast<const buffer_type*>(payload_.ptr) : empty_buffer;
}

// On a non-const value these overloads are chosen even for reading, and they discard a payload of
// another type. Read through a const reference to avoid that.
PObject::map_type& PObject::asMap() { return Ensure<map_type>(); }
ustring& PObject::asStringRef() { return Ensure<ustring>(); }
PObject::array_type& PObject::asArray() { return Ensure<array_type>(); }
PObject::binary_type& PObject::asBinary() { return Ensure<binary_type>(); }
PObject::binary_ex_type& PObject::asBinaryEx() { return Ensure<binary_ex_type>(); }
PObject::buffer_type& PObject::asBuffer() { return Ensure<buffer_type>(); }

// No text is parsed: the string "12" gives 0, like any other non-integer.
uint64_t PObject::IntegerBits() const {
  return type_ == TYPE_INTEGER ? payload_.bits : 0;
}

const ustring& PObject::asStringRef() const {
  return type_ == TYPE_STRING ? payload_.text : empty_string;
}

ustring PObject::asString() const {
  if (type_ == TYPE_STRING) return payload_.text;
  // Only the low 32 bits are shown, unsigned: a stored -1 reads "4294967295" and 4294967297 reads
  // "1".
  if (type_ == TYPE_INTEGER) return ustring(std::to_string(static_cast<uint32_t>(IntegerBits())));
  return ustring();
}

bool PObject::asBool() const {
  if (type_ == TYPE_INTEGER) return IntegerBits() != 0;
  // Other types are judged by content alone, so the text "0" is true and an empty map is false.
  return !isEmpty();
}

// Inserts nothing. A miss returns empty_object, so chained lookups such as v["a"]["b"] need no
// checks between steps.
const PObject& PObject::operator[](const ustring& key) const {
  if (type_ != TYPE_MAP) return empty_object;
  const PObject* member = payload_.map.find_value(key.view());
  return member == nullptr ? empty_object : *member;
}

// Looked up by the bytes themselves: no key is built for a lookup.
const PObject& PObject::operator[](const char* key) const {
  if (type_ != TYPE_MAP) return empty_object;
  // A null key is looked up as the empty key.
  const PObject* member = payload_.map.find_value(key == nullptr ? std::string_view() : std::string_view(key));
  return member == nullptr ? empty_object : *member;
}

// On a map, `i` counts members in key order, not insertion order: with "b" added before "a",
// position 0 is the value of "a".
const PObject& PObject::operator[](size_t i) const {
  if (type_ == TYPE_ARRAY) {
    const array_type& array = payload_.array;
    return i < array.size() ? array[i] : empty_object;
  }
  if (type_ == TYPE_MAP) {
    const map_type& map = payload_.map;
    return i < map.size() ? map.begin()[static_cast<std::ptrdiff_t>(i)].second : empty_object;
  }
  return empty_object;
}

// A value of another type first becomes an empty map, and a missing key is inserted as null, so
// merely reading through a non-const value can add a member.
PObject& PObject::operator[](const ustring& key) {
  map_type& map = Ensure<map_type>();
  return map.try_emplace(key).first->second;
}

PObject& PObject::operator[](const char* key) {
  if (key == nullptr) key = "";
  // A key that lies in the text this value is about to stop being is
  // copied first; a map builds a key only when it inserts one.
  if (type_ != TYPE_MAP) {
    ustring owned(key);
    return Ensure<map_type>()[std::move(owned)];
  }
  return payload_.map[key];
}

// Reaches existing map members only and never converts or inserts. Array elements are reached
// through asArray(); a position it cannot serve throws where the const overload returns
// empty_object.
PObject& PObject::operator[](size_t i) {
  if (type_ == TYPE_MAP && i < payload_.map.size()) {
    return payload_.map.begin()[static_cast<std::ptrdiff_t>(i)].second;
  }
  throw std::out_of_range("out_of_range: PObject::operator[]");
}

// ------------------------------------------------------------- text form

void PObject::AppendText(std::string* out) const {
  switch (type_) {
    case TYPE_ARRAY: {
      out->push_back('[');
      bool first = true;
      for (const PObject& element : payload_.array) {
        if (!first) out->append(", ");
        first = false;
        element.AppendText(out);
      }
      out->push_back(']');
      return;
    }
    case TYPE_MAP: {
      out->push_back('{');
      bool first = true;
      // Members come in key order, so equal maps print alike however they were filled.
      for (const auto& [key, member] : payload_.map) {
        if (!first) out->append(", ");
        first = false;
        out->push_back('"');
        // Keys and texts are written without escaping, which makes the form JSON-like rather than
        // JSON.
        out->append(key.c_str_utf8());
        out->append("\": ");
        member.AppendText(out);
      }
      out->push_back('}');
      return;
    }
    case TYPE_INTEGER:
      // Prints all 64 bits unsigned, unlike asString(): a stored -1 appears as
      // 18446744073709551615.
      out->append(std::to_string(IntegerBits()));
      return;
    case TYPE_STRING:
      out->push_back('"');
      out->append(payload_.text.c_str_utf8());
      out->push_back('"');
      return;
    case TYPE_BINARY: {
      const binary_type& b = *static_cast<const binary_type*>(payload_.ptr);
      out->append("{offset: ").append(std::to_string(b.offset));
      out->append(", length: ").append(std::to_string(b.length));
      out->append(", path: \"").append(b.path.c_str_utf8()).append("\"}");
      return;
    }
    case TYPE_BINARY_EX: {
      const binary_ex_type& b = *static_cast<const binary_ex_type*>(payload_.ptr);
      out->append("{offset: ").append(std::to_string(b.offset));
      out->append(", length: ").append(std::to_string(b.length));
      out->append(", path: \"").append(b.path.c_str_utf8());
      out->append("\", send_hash: \"").append(b.send_hash.c_str_utf8());
      out->append("\", recv_hash: \"").append(b.recv_hash.c_str_utf8());
      out->append("\", hash_algo: \"").append(b.hash_algorithm.c_str_utf8()).append("\"}");
      return;
    }
    case TYPE_BUFFER:
      // Only the length is printed, never the bytes.
      out->append("{data_length: ")
          .append(std::to_string(static_cast<const buffer_type*>(payload_.ptr)->data_length))
          .append(", }");
      return;
    default:
      out->append("null");
      return;
  }
}

ustring PObject::toString() const {
  std::string text;
  AppendText(&text);
  return ustring(text);
}
