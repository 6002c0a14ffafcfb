// PathTree: one node of a tree of path components, each holding a value.
//
// Children are held by value in creation order and found by name through an
// ordered map (bytewise, case-sensitive). Each node also knows its depth
// (the root is 0) and a creation number, unique among the nodes made by
// one `MakeChild` counter, so that a caller can order nodes breadth-first.
// Destroying a node destroys its subtree. Not thread-safe.
#pragma once

#include <cstdint>
#include <list>
#include <map>

namespace LKEvent {

template <typename Key, typename Value>
class PathTree {
 public:
  using ChildList = std::list<PathTree>;
  using ChildHash = std::map<Key, typename ChildList::iterator>;

  PathTree(const Key& name, PathTree* parent, uint32_t depth, uint64_t seq)
      : name(name), parent(parent), depth(depth), seq(seq) {}
  PathTree(const PathTree&) = delete;
  PathTree& operator=(const PathTree&) = delete;

  // The child of that name, or null.
  PathTree* FindChild(const Key& child_name) {
    const auto it = child_hash.find(child_name);
    return it == child_hash.end() ? nullptr : &*it->second;
  }
  // Appends a new child (the name must not be taken).
  PathTree* MakeChild(const Key& child_name, uint64_t child_seq) {
    children.emplace_back(child_name, this, depth + 1, child_seq);
    auto it = std::prev(children.end());
    child_hash.emplace(child_name, it);
    return &*it;
  }
  // Destroys the child of that name and its subtree; nothing when absent.
  void RemoveChild(const Key& child_name) {
    const auto it = child_hash.find(child_name);
    if (it == child_hash.end()) return;
    const auto place = it->second;
    child_hash.erase(it);
    children.erase(place);
  }

  Key name;          // the path component; "/" for the root
  PathTree* parent;  // null for the root
  ChildList children;
  ChildHash child_hash;
  Value data;
  const uint32_t depth;
  const uint64_t seq;
};

}  // namespace LKEvent
