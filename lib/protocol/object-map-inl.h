// Inline parts of PObjectMap (object-map.h) that need PObject whole;
// included at the end of object.h, not on its own.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <tuple>
#include <utility>

// A slot has room for at least a pointer because a freed slot stores the link to the next free
// one.
constexpr size_t PObjectMap::SlotBytes() {
  constexpr size_t kBytes = sizeof(value_type) > sizeof(void*) ? sizeof(value_type) : sizeof(void*);
  return (kBytes + alignof(value_type) - 1) / alignof(value_type) * alignof(value_type);
}

// The header, rounded so that the pointers and members after it are aligned.
constexpr size_t PObjectMap::HeaderBytes() {
  // Rounds up to a multiple of the alignment: 24 bytes at alignment 16 become (24 + 15) / 16 * 16
  // = 32.
  return (sizeof(Block) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
}

// A block is one allocation: header, index pointers, member slots, then key bytes. The later parts
// are found from the counts in the header, so those must be set before these helpers are used.
inline PObjectMap::value_type** PObjectMap::BlockIndex(Block* block) {
  return reinterpret_cast<value_type**>(reinterpret_cast<char*>(block) + HeaderBytes());
}

inline char* PObjectMap::BlockSlots(Block* block) {
  return reinterpret_cast<char*>(block) + HeaderBytes() + block->index_slots * sizeof(value_type*);
}

inline char* PObjectMap::BlockKeyBytes(Block* block) { return BlockSlots(block) + block->slots * SlotBytes(); }

// Expects a map without members, since the old index pointer is overwritten and not freed. Slots
// and index are marked full, so the next insertion takes a new block and a separate index.
inline void PObjectMap::AdoptBuilt(Block* block, size_t count) noexcept {
  block->used = static_cast<uint32_t>(count);
  block->next = blocks_;
  blocks_ = block;
  index_ = BlockIndex(block);
  index_cap_ = static_cast<uint32_t>(count);
  index_in_block_ = 1;
  size_ = static_cast<uint32_t>(count);
}

// Ends the member only; its memory stays with the block.
inline void PObjectMap::DestroyMember(value_type* member) noexcept { member->~value_type(); }

inline void PObjectMap::ConstructMember(void* slot, ustring&& key, PObject&& value) {
  new (slot) value_type(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                        std::forward_as_tuple(std::move(value)));
}

inline void PObjectMap::ConstructMember(void* slot, ustring&& key, const PObject& value) {
  new (slot) value_type(std::piecewise_construct, std::forward_as_tuple(std::move(key)), std::forward_as_tuple(value));
}

inline void PObjectMap::ConstructMember(void* slot, ustring&& key) {
  new (slot) value_type(std::piecewise_construct, std::forward_as_tuple(std::move(key)), std::forward_as_tuple());
}

// Keys must come in ascending order without duplicates: nothing here checks it, and the binary
// search relies on it. The map itself is untouched until AdoptBuilt, so an exception leaves it as
// it was.
template <typename PlaceKeys, typename Construct>
void PObjectMap::BuildSorted(size_t count, size_t key_bytes, PlaceKeys&& place_keys, Construct&& construct) {
  if (count == 0) return;
  Block* block = NewBlock(count, count, key_bytes);
  value_type** index = BlockIndex(block);
  char* slot = BlockSlots(block);
  const size_t slot_bytes = SlotBytes();
  size_t made = 0;
  try {
    auto key_at = place_keys(BlockKeyBytes(block));  // called for 0, 1, ... in turn
    for (; made < count; ++made, slot += slot_bytes) {
      const std::string_view key = key_at(made);
      construct(made, static_cast<void*>(slot), ustring::unowned(key.data(), key.size()));
      // Entered only once the member is complete, so on an exception the first `made` entries are
      // exactly the members to destroy.
      index[made] = static_cast<value_type*>(static_cast<void*>(slot));
    }
  } catch (...) {
    while (made > 0) DestroyMember(index[--made]);
    ::operator delete(static_cast<void*>(block));
    throw;
  }
  AdoptBuilt(block, count);
}

// Each view from key_at must lie inside key_bytes, because only its offset is used: a key 2 bytes
// into key_bytes becomes bytes + 2. Values are moved out of what value_at returns.
template <typename KeyAt, typename ValueAt>
void PObjectMap::assign_sorted(size_t count, std::string_view key_bytes, KeyAt&& key_at, ValueAt&& value_at) {
  BuildSorted(
      count, key_bytes.size(),
      [&](char* bytes) {
        // One copy of them all; each key then lies at its own offset.
        std::memcpy(bytes, key_bytes.data(), key_bytes.size());
        // `bytes` is captured by value because it is a parameter of the outer lambda and gone when
        // this one runs.
        return [&, bytes](size_t i) {
          const std::string_view key = key_at(i);
          return std::string_view(bytes + (key.data() - key_bytes.data()), key.size());
        };
      },
      [&](size_t i, void* slot, ustring&& key) { ConstructMember(slot, std::move(key), std::move(value_at(i))); });
}
