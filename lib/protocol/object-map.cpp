/*
 * Keeps the members sorted by key through an index of pointers, while the members themselves stay
 * put in blocks. Lookups search the index by halving; insertion and erasure shift pointers only,
 * so a member's address holds until it is erased or the map cleared, but iterators point into the
 * index and do not survive its changes. Erased slots go to a free list for reuse, and blocks are
 * released only by clear. A copy is built in a single block that also holds its index and key
 * texts.
 */
#include "lib/protocol/object-map.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "lib/protocol/object.h"

namespace {

// Members a block for later insertions has room for at least.
constexpr size_t kMinBlockSlots = 4;
// Pointers a grown index has room for at least.
constexpr size_t kMinIndexSlots = 4;

}  // namespace

// Blocks come from plain operator new, which does not cater for stricter alignments.
static_assert(alignof(PObjectMap::value_type) <= alignof(std::max_align_t));

// Gives raw memory: no member is constructed, the index is not filled, and the block is not yet
// linked into the map.
PObjectMap::Block* PObjectMap::NewBlock(size_t index_slots, size_t slots, size_t key_bytes) {
  // A map never holds more members than a 32-bit count (the stream's value
  // limit is far below): anything larger is an allocation failure.
  if (index_slots > UINT32_MAX / 2 || slots > UINT32_MAX / 2 || key_bytes > UINT32_MAX) throw std::bad_alloc();
  const size_t bytes = HeaderBytes() + index_slots * sizeof(value_type*) + slots * SlotBytes() + key_bytes;
  Block* block = static_cast<Block*>(::operator new(bytes));
  block->next = nullptr;
  block->slots = static_cast<uint32_t>(slots);
  block->used = 0;
  block->index_slots = static_cast<uint32_t>(index_slots);
  block->key_bytes = static_cast<uint32_t>(key_bytes);
  return block;
}

// ------------------------------------------------------------- lifecycle

PObjectMap::PObjectMap(const PObjectMap& other) {
  size_t key_bytes = 0;
  // One extra byte per key for its NUL: "a" and "bcd" need 2 + 4 = 6 bytes.
  for (uint32_t i = 0; i < other.size_; ++i) key_bytes += other.index_[i]->first.length() + 1;
  BuildSorted(
      other.size_, key_bytes,
      [&](char* bytes) {
        // Key i at its offset in the block, each with its NUL.
        for (uint32_t i = 0; i < other.size_; ++i) {
          const ustring& key = other.index_[i]->first;
          std::memcpy(bytes, key.c_str_utf8(), key.length() + 1);
          bytes += key.length() + 1;
        }
        // The loop has moved `bytes` to the end of the key area, so subtracting the total gives
        // its start. The lambda then steps from key to key ("a" at 0, "bcd" at 2), which is why it
        // must be called once per key and in order.
        return [&, at = bytes - key_bytes](size_t i) mutable {
          const size_t length = other.index_[i]->first.length();
          const std::string_view key(at, length);
          at += length + 1;
          return key;
        };
      },
      [&](size_t i, void* slot, ustring&& key) { ConstructMember(slot, std::move(key), other.index_[i]->second); });
}


// If copying throws, this map still has its old members; otherwise they leave with the local after
// the swap.
PObjectMap& PObjectMap::operator=(const PObjectMap& other) {
  if (&other != this) {
    // Built completely first: `other` may be one of our own members.
    PObjectMap copy(other);
    swap(copy);
  }
  return *this;
}

PObjectMap& PObjectMap::operator=(PObjectMap&& other) noexcept {
  if (&other != this) {
    // Taken over first: `other` may be one of our own members, which the
    // release of our old members below then finds empty.
    PObjectMap taken(std::move(other));
    swap(taken);
  }
  return *this;
}


void PObjectMap::clear() noexcept {
  // Detached first: a member's destruction must not see a half-cleared map.
  value_type** index = index_;
  const uint32_t size = size_;
  Block* blocks = blocks_;
  const bool index_in_block = index_in_block_ != 0;
  index_ = nullptr;
  size_ = 0;
  index_cap_ = 0;
  index_in_block_ = 0;
  blocks_ = nullptr;
  free_slots_ = nullptr;
  // Members go before the blocks, because they live in them and so may their key texts.
  for (uint32_t i = 0; i < size; ++i) DestroyMember(index[i]);
  // An index inside a block is freed with that block; only a separately grown one is deleted by
  // itself.
  if (!index_in_block) ::operator delete(static_cast<void*>(index));
  while (blocks != nullptr) {
    // Read before the delete, as the link is part of the block being freed.
    Block* next = blocks->next;
    ::operator delete(static_cast<void*>(blocks));
    blocks = next;
  }
}

// --------------------------------------------------------------- lookup

size_t PObjectMap::LowerBound(std::string_view key) const {
  size_t low = 0;
  size_t high = size_;
  // Keys below `low` sort before the wanted key, keys from `high` on do not. With b, d, f and
  // wanted e: d moves low to 2, f moves high to 2, and 2 is where e belongs. An empty map gives 0.
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (compare_keys(index_[mid]->first.view(), key) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

size_t PObjectMap::Find(std::string_view key) const {
  const size_t at = LowerBound(key);
  // The bound is tested first, since LowerBound returns size_ when every key is smaller. size_
  // also means "not found" to the callers.
  return at < size_ && index_[at]->first.view() == key ? at : size_;
}

PObject* PObjectMap::find_value(std::string_view key) {
  const size_t at = Find(key);
  return at == size_ ? nullptr : &index_[at]->second;
}

const PObject* PObjectMap::find_value(std::string_view key) const {
  const size_t at = Find(key);
  return at == size_ ? nullptr : &index_[at]->second;
}

// ------------------------------------------------------------ insertion

void PObjectMap::ReserveIndex() {
  // Makes room for one more pointer. The capacity goes 0, 4, 8, 16; an index built for exactly 3
  // members grows to 6.
  if (size_ < index_cap_) return;
  const size_t cap = std::max<size_t>(kMinIndexSlots, 2 * static_cast<size_t>(index_cap_));
  if (cap > UINT32_MAX / 4) throw std::bad_alloc();
  auto** grown = static_cast<value_type**>(::operator new(cap * sizeof(value_type*)));
  if (size_ != 0) std::memcpy(grown, index_, size_ * sizeof(value_type*));
  // An index lying in a block cannot be deleted alone; its space just stays unused until the block
  // goes.
  if (!index_in_block_) ::operator delete(static_cast<void*>(index_));
  index_ = grown;
  index_cap_ = static_cast<uint32_t>(cap);
  index_in_block_ = 0;
}

void* PObjectMap::TakeSlot() {
  if (free_slots_ != nullptr) {
    void* slot = free_slots_;
    // The first bytes of a free slot hold the link to the next one; they are copied out because no
    // pointer object lives there.
    std::memcpy(&free_slots_, slot, sizeof(void*));
    return slot;
  }
  // Only the front block is checked for unused slots. Starting empty, the blocks get 4, 4, 8, 16
  // slots, as each is sized by the members present.
  if (blocks_ == nullptr || blocks_->used == blocks_->slots) {
    // Each new block doubles the room, so n insertions cost O(log n) blocks.
    Block* block = NewBlock(0, std::max<size_t>(kMinBlockSlots, size_), 0);
    block->next = blocks_;
    blocks_ = block;
  }
  return BlockSlots(blocks_) + static_cast<size_t>(blocks_->used++) * SlotBytes();
}

// The slot must no longer hold a living member, because the link overwrites its first bytes.
void PObjectMap::ReturnSlot(void* slot) noexcept {
  std::memcpy(slot, &free_slots_, sizeof(void*));
  free_slots_ = slot;
}

template <typename MakeKey, typename MakeValue>
PObjectMap::value_type* PObjectMap::InsertAt(size_t at, MakeKey&& make_key, MakeValue&& make_value) {
  // Whatever may throw comes before the index is changed: if room, key or value fails, the map's
  // members are as before. `at` must come from LowerBound, or the order breaks.
  ReserveIndex();
  void* slot = TakeSlot();
  try {
    make_value(slot, make_key());
  } catch (...) {
    ReturnSlot(slot);
    throw;
  }
  auto* member = static_cast<value_type*>(slot);
  // The ranges overlap, hence memmove: with 3 members and at = 1, pointers 1 and 2 move to 2 and
  // 3.
  std::memmove(index_ + at + 1, index_ + at, (size_ - at) * sizeof(value_type*));
  index_[at] = member;
  ++size_;
  return member;
}

namespace {

// A key of its own for an inserted member (the caller's text is copied).
ustring OwnKey(std::string_view key) { return ustring(key); }

}  // namespace

// An existing member is left as it is; a new one gets a default-constructed value.
std::pair<PObjectMap::iterator, bool> PObjectMap::try_emplace(const ustring& key) {
  const size_t at = LowerBound(key.view());
  if (at < size_ && index_[at]->first == key) return {iterator(index_ + at), false};
  InsertAt(
      at, [&] { return ustring(key); }, [](void* slot, ustring&& k) { ConstructMember(slot, std::move(k)); });
  // index_ is read again here because the insertion may have replaced the array.
  return {iterator(index_ + at), true};
}

// The key is moved from only when a member is really inserted; if the key is present, the caller's
// string is untouched.
std::pair<PObjectMap::iterator, bool> PObjectMap::try_emplace(ustring&& key) {
  const size_t at = LowerBound(key.view());
  if (at < size_ && index_[at]->first == key) return {iterator(index_ + at), false};
  InsertAt(
      at, [&] { return std::move(key); }, [](void* slot, ustring&& k) { ConstructMember(slot, std::move(k)); });
  return {iterator(index_ + at), true};
}

// The hint is ignored and the place searched for, so a wrong hint does no harm.
PObjectMap::iterator PObjectMap::try_emplace(const_iterator /*hint*/, const ustring& key) {
  return try_emplace(key).first;
}

PObjectMap::iterator PObjectMap::try_emplace(const_iterator /*hint*/, ustring&& key) {
  return try_emplace(std::move(key)).first;
}

// An absent key is inserted, so use find_value for a plain lookup. The reference outlasts later
// insertions, since members do not move.
PObject& PObjectMap::operator[](const ustring& key) { return try_emplace(key).first->second; }

PObject& PObjectMap::operator[](ustring&& key) { return try_emplace(std::move(key)).first->second; }

// Searches with the plain text first, so a ustring is built only when the key is new.
PObject& PObjectMap::operator[](const char* key) {
  const std::string_view view = ViewOf(key);
  const size_t at = LowerBound(view);
  if (at < size_ && index_[at]->first.view() == view) return index_[at]->second;
  return InsertAt(
             at, [&] { return OwnKey(view); }, [](void* slot, ustring&& k) { ConstructMember(slot, std::move(k)); })
      ->second;
}

// Does not replace an existing value. `value` may belong to this very map: growing the index moves
// pointers, not members, so the reference still holds when it is copied.
std::pair<PObjectMap::iterator, bool> PObjectMap::emplace(const ustring& key, const PObject& value) {
  const size_t at = LowerBound(key.view());
  if (at < size_ && index_[at]->first == key) return {iterator(index_ + at), false};
  InsertAt(
      at, [&] { return ustring(key); },
      [&](void* slot, ustring&& k) { ConstructMember(slot, std::move(k), value); });
  return {iterator(index_ + at), true};
}

// If the key is already present, `value` is not moved from and the caller keeps it.
std::pair<PObjectMap::iterator, bool> PObjectMap::emplace(const ustring& key, PObject&& value) {
  const size_t at = LowerBound(key.view());
  if (at < size_ && index_[at]->first == key) return {iterator(index_ + at), false};
  InsertAt(
      at, [&] { return ustring(key); },
      [&](void* slot, ustring&& k) { ConstructMember(slot, std::move(k), std::move(value)); });
  return {iterator(index_ + at), true};
}

std::pair<PObjectMap::iterator, bool> PObjectMap::insert(const value_type& member) {
  return emplace(member.first, member.second);
}

std::pair<PObjectMap::iterator, bool> PObjectMap::insert_or_assign(const ustring& key, const PObject& value) {
  const size_t at = LowerBound(key.view());
  if (at < size_ && index_[at]->first == key) {
    // Only the value is replaced; the member, its key and its place in the index stay.
    index_[at]->second = value;
    return {iterator(index_ + at), false};
  }
  InsertAt(
      at, [&] { return ustring(key); },
      [&](void* slot, ustring&& k) { ConstructMember(slot, std::move(k), value); });
  return {iterator(index_ + at), true};
}

// -------------------------------------------------------------- erasure

PObjectMap::iterator PObjectMap::erase(const_iterator pos) {
  // `pos` must refer to a member, not to the end.
  const size_t at = static_cast<size_t>(pos.at_ - index_);
  value_type* member = index_[at];
  // Out of the index first: the value's destruction must not find itself.
  std::memmove(index_ + at, index_ + at + 1, (size_ - at - 1) * sizeof(value_type*));
  --size_;
  // Destroyed before the slot is returned, because ReturnSlot writes its link over the member's
  // bytes.
  DestroyMember(member);
  ReturnSlot(member);
  // The following member has moved into this position; after erasing the last one, this is the
  // end.
  return iterator(index_ + at);
}

size_t PObjectMap::erase(const ustring& key) {
  const size_t at = Find(key.view());
  if (at == size_) return 0;
  // `key` may be the erased member's own key: it has done its work by now and is not read again.
  erase(const_iterator(index_ + at));
  return 1;
}

size_t PObjectMap::erase(const char* key) {
  const size_t at = Find(ViewOf(key));
  if (at == size_) return 0;
  erase(const_iterator(index_ + at));
  return 1;
}
