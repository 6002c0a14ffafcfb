// PObjectMap: the map of a PObject (PObject::map_type), text keys in the
// ustring byte order ("B" < "_a" < "a") to values. It offers the part of
// std::map that the code uses (ordered iteration, find, count, operator[],
// try_emplace, emplace, erase) with the same value type,
// std::pair<const ustring, PObject>, for maps of a few dozen members.
//
// Layout: each member lives in a slot of a block owned by the map and never
// moves; a sorted array of pointers to the members (the index) gives the
// order, positional access in constant time and binary search. A map built
// whole (a copy, or a map read off the wire) is one allocation: the index,
// the slots and the bytes of every key, which its keys show without owning
// (ustring::unowned). Members inserted later take a slot from a further
// block (or one an erased member left) and a key of their own.
//
// As with std::map, references and pointers to a member stay valid until
// that member is erased or the map is cleared or destroyed; unlike it,
// iterators are invalidated by every insertion and erasure (they walk the
// index). Moving or swapping a map moves no member. An insertion or
// erasure moves the index pointers after its place, so a map of many
// thousands of members built in random order costs more than a std::map
// would; a map read off the wire is sorted once, whatever its order.
//
// Thread contract: none; one thread uses a map at a time, like its PObject.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <utility>

#include "lib/ustring/ustring.h"

class PObject;

class PObjectMap {
 public:
  using key_type = ustring;
  using mapped_type = PObject;
  using value_type = std::pair<const ustring, PObject>;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = value_type&;
  using const_reference = const value_type&;

  // Random access over the index, in key order.
  template <bool kConst>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = PObjectMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<kConst, const value_type*, value_type*>;
    using reference = std::conditional_t<kConst, const value_type&, value_type&>;

    Iterator() = default;
    // A mutable iterator converts to a const one.
    template <bool kOther, typename = std::enable_if_t<kConst && !kOther>>
    Iterator(const Iterator<kOther>& other) : at_(other.at_) {}

    reference operator*() const { return **at_; }
    pointer operator->() const { return *at_; }
    reference operator[](difference_type n) const { return *at_[n]; }
    Iterator& operator++() { ++at_; return *this; }
    Iterator operator++(int) { Iterator before = *this; ++at_; return before; }
    Iterator& operator--() { --at_; return *this; }
    Iterator operator--(int) { Iterator before = *this; --at_; return before; }
    Iterator& operator+=(difference_type n) { at_ += n; return *this; }
    Iterator& operator-=(difference_type n) { at_ -= n; return *this; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.at_ - b.at_; }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.at_ <=> b.at_; }

   private:
    friend class PObjectMap;
    template <bool> friend class Iterator;
    explicit Iterator(value_type* const* at) : at_(at) {}
    value_type* const* at_ = nullptr;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  PObjectMap() noexcept = default;
  PObjectMap(const PObjectMap& other);
  PObjectMap(PObjectMap&& other) noexcept { swap(other); }
  // Both are safe when `other` lies inside this map (one of its members).
  PObjectMap& operator=(const PObjectMap& other);
  PObjectMap& operator=(PObjectMap&& other) noexcept;
  ~PObjectMap() {
    if (blocks_ != nullptr || index_ != nullptr) clear();
  }

  iterator begin() { return iterator(index_); }
  iterator end() { return iterator(index_ + size_); }
  const_iterator begin() const { return const_iterator(index_); }
  const_iterator end() const { return const_iterator(index_ + size_); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Destroys every member and releases every block.
  void clear() noexcept;
  void swap(PObjectMap& other) noexcept {
    std::swap(index_, other.index_);
    std::swap(blocks_, other.blocks_);
    std::swap(free_slots_, other.free_slots_);
    std::swap(size_, other.size_);
    const uint32_t cap = index_cap_;
    index_cap_ = other.index_cap_;
    other.index_cap_ = cap;
    const uint32_t in_block = index_in_block_;
    index_in_block_ = other.index_in_block_;
    other.index_in_block_ = in_block;
  }

  // The member for `key`, or end().
  iterator find(const ustring& key) { return iterator(index_ + Find(key.view())); }
  iterator find(const char* key) { return iterator(index_ + Find(ViewOf(key))); }
  const_iterator find(const ustring& key) const { return const_iterator(index_ + Find(key.view())); }
  const_iterator find(const char* key) const { return const_iterator(index_ + Find(ViewOf(key))); }
  size_t count(const ustring& key) const { return Find(key.view()) != size_ ? 1 : 0; }
  size_t count(const char* key) const { return Find(ViewOf(key)) != size_ ? 1 : 0; }
  bool contains(const ustring& key) const { return count(key) != 0; }
  bool contains(const char* key) const { return count(key) != 0; }
  // Null when there is no member for `key`.
  PObject* find_value(std::string_view key);
  const PObject* find_value(std::string_view key) const;
  // The first member whose key is not less than `key`.
  iterator lower_bound(const ustring& key) { return iterator(index_ + LowerBound(key.view())); }
  const_iterator lower_bound(const ustring& key) const { return const_iterator(index_ + LowerBound(key.view())); }

  // The member for `key`, inserted as null when missing.
  PObject& operator[](const ustring& key);
  PObject& operator[](ustring&& key);
  PObject& operator[](const char* key);
  // Inserts (key, null) when `key` is missing; the bool tells whether it
  // did. The hint is accepted for std::map's form and not needed.
  std::pair<iterator, bool> try_emplace(const ustring& key);
  std::pair<iterator, bool> try_emplace(ustring&& key);
  iterator try_emplace(const_iterator hint, const ustring& key);
  iterator try_emplace(const_iterator hint, ustring&& key);
  // Inserts (key, value) when `key` is missing; an existing member is left
  // as it is (std::map::emplace).
  std::pair<iterator, bool> emplace(const ustring& key, const PObject& value);
  std::pair<iterator, bool> emplace(const ustring& key, PObject&& value);
  std::pair<iterator, bool> insert(const value_type& member);
  // Sets the member for `key` to `value`, inserting it when missing.
  std::pair<iterator, bool> insert_or_assign(const ustring& key, const PObject& value);

  // Erases the member for `key`; returns 1, or 0 when there was none.
  size_t erase(const ustring& key);
  size_t erase(const char* key);
  // Erases the member at `pos`; returns the iterator to the one after it.
  iterator erase(const_iterator pos);

  // The map's order of two keys (bytes without a NUL): negative, 0 or
  // positive as `a` sorts before, with or after `b`; the ustring order.
  // Keys are short and mostly differ early: a byte walk beats a call.
  static int compare_keys(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }

  // Makes this map, which must be empty, the `count` members whose keys
  // `key_at(i)` (a std::string_view without a NUL, lying in `key_bytes`
  // and followed there by a NUL) strictly ascend in the byte order;
  // `value_at(i)` gives each value (a PObject&), which is moved in. One
  // allocation holds the index, the members and a copy of `key_bytes`. On
  // an allocation failure (std::bad_alloc) the map stays empty and no value
  // has been moved.
  template <typename KeyAt, typename ValueAt>
  void assign_sorted(size_t count, std::string_view key_bytes, KeyAt&& key_at, ValueAt&& value_at);

 private:
  struct Block;

  static std::string_view ViewOf(const char* key) { return key == nullptr ? std::string_view() : std::string_view(key); }
  // Position of `key` in the index, or size_ when it is missing.
  size_t Find(std::string_view key) const;
  size_t LowerBound(std::string_view key) const;
  // Inserts a member for `key` at index position `at` (where the key
  // belongs), its value made by `make_value(void* where)`.
  template <typename MakeKey, typename MakeValue>
  value_type* InsertAt(size_t at, MakeKey&& make_key, MakeValue&& make_value);
  // Room for one more pointer in the index; throws std::bad_alloc.
  void ReserveIndex();
  // Memory for one more member; throws std::bad_alloc.
  void* TakeSlot();
  void ReturnSlot(void* slot) noexcept;
  // A block whose first `index_slots` pointers are the index, then
  // `slots` members, then `key_bytes` bytes; throws std::bad_alloc.
  Block* NewBlock(size_t index_slots, size_t slots, size_t key_bytes);
  // The members of the block (their memory, alive or not) and, for a block
  // made with an index, that index and the key bytes after the members.
  static char* BlockSlots(Block* block);
  static value_type** BlockIndex(Block* block);
  static char* BlockKeyBytes(Block* block);
  static constexpr size_t SlotBytes();
  static constexpr size_t HeaderBytes();
  // Builds the block of assign_sorted and the copy constructor; the map
  // must be empty. `place_keys(char* bytes)` fills the block's `key_bytes`
  // bytes and returns key_at(i), the view of key i there (NUL after it);
  // `construct(i, void* slot, ustring key)` makes member i.
  template <typename PlaceKeys, typename Construct>
  void BuildSorted(size_t count, size_t key_bytes, PlaceKeys&& place_keys, Construct&& construct);
  void AdoptBuilt(Block* block, size_t count) noexcept;
  static void DestroyMember(value_type* member) noexcept;
  static void ConstructMember(void* slot, ustring&& key, PObject&& value);
  static void ConstructMember(void* slot, ustring&& key, const PObject& value);
  static void ConstructMember(void* slot, ustring&& key);

  value_type** index_ = nullptr;  // size_ members in key order
  Block* blocks_ = nullptr;       // newest first; each owns its slots
  void* free_slots_ = nullptr;    // slots of erased members, chained through their memory
  uint32_t size_ = 0;
  uint32_t index_cap_ : 31 = 0;    // pointers the index has room for
  uint32_t index_in_block_ : 1 = 0;  // the index lies inside a block (not freed on its own)
};

inline void swap(PObjectMap& a, PObjectMap& b) noexcept { a.swap(b); }

// A block: this header, then `index_slots` pointers (the index of a map
// built whole; none otherwise), then `slots` member slots, then
// `key_bytes` bytes of keys (a map built whole; none otherwise). Slots past
// `used` have never held a member.
struct PObjectMap::Block {
  Block* next;
  uint32_t slots;
  uint32_t used;
  uint32_t index_slots;
  uint32_t key_bytes;
};

// The definitions that need PObject whole follow it in object.h.

