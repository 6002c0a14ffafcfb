// A randomised model test of the event tree: long runs of random pushes,
// pops, dones and redoes over a small universe of paths, checking after
// every step that the statistics equal a recount, that no processing event
// has a processing ancestor or descendant, that only heads are handed out
// (and exactly the one a plain breadth-first scan would choose), and that
// every pushed event is merged, dropped by a rule, cleaned up, or leaves
// exactly once by done.
#include "client/event-tree/event-tree.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace LKEvent {
namespace {

using TreeNode = EventTree::TreeNode;
// Event ids, sorted (a sorted vector serves as a multiset).
using Ids = std::vector<uint64_t>;

// Collects the ids (carried in node_id) of the events a clean-up dropped.
class RemovedIds : public EventTreeObserver {
 public:
  void Update(EventTree*, EventTreeNotification notification, const Event& event) override {
    if (notification == NOTIFY_EVENT_REMOVE) ids.push_back(event.GetNodeId());
  }
  Ids ids;
};

bool IsBusy(const Event& event) { return event.IsProcessing() || event.IsAbort(); }

bool IsOpen(const TreeNode& node) {
  const EventList& s = node.data.server_event_list;
  const EventList& l = node.data.local_event_list;
  return (s.empty() || s.front().IsWaiting()) && (l.empty() || l.front().IsWaiting());
}

// The reference: a breadth-first scan from the root as the rules state it.
// With `honour_scan_marks` nodes handed out in the current scan (and what
// is below them) are passed over, as a continuing scan does.
const TreeNode* ReferenceScan(const TreeNode& root, bool honour_scan_marks) {
  std::deque<const TreeNode*> queue{&root};
  while (!queue.empty()) {
    const TreeNode* node = queue.front();
    queue.pop_front();
    const EventTree::NodeData& d = node->data;
    if (d.server_event_statistics.GetEventCount() == 0 && d.local_event_statistics.GetEventCount() == 0) continue;
    if (!IsOpen(*node)) continue;
    if (honour_scan_marks && d.handed_out_in_scan) continue;
    if (d.server_event_statistics.GetProcessingEventCount() == 0 &&
        d.local_event_statistics.GetProcessingEventCount() == 0 &&
        (!d.server_event_list.empty() || !d.local_event_list.empty())) {
      return node;
    }
    for (const TreeNode& child : node->children) queue.push_back(&child);
  }
  return nullptr;
}

std::string PathOf(const TreeNode* node) {
  std::string path;
  for (; node->parent != nullptr; node = node->parent) path = "/" + node->name + path;
  return path.empty() ? "/" : path;
}

struct Recount {
  EventStatistics server;
  EventStatistics local;
};

// Checks the invariants of one subtree; returns its recount.
Recount CheckSubtree(const TreeNode& node, bool busy_above, Ids* ids) {
  SCOPED_TRACE(PathOf(&node));
  const EventTree::NodeData& d = node.data;
  Recount total{EventStatistics::Stat(d.server_event_list), EventStatistics::Stat(d.local_event_list)};
  int own_busy = 0;
  for (const EventList* list : {&d.server_event_list, &d.local_event_list}) {
    bool first = true;
    for (const Event& event : *list) {
      ids->push_back(event.GetNodeId());
      if (IsBusy(event)) {
        ++own_busy;
        EXPECT_TRUE(first) << "only a head is ever processing";
      }
      first = false;
    }
  }
  EXPECT_LE(own_busy, 1) << "one node runs one event at a time";
  if (own_busy > 0) {
    EXPECT_FALSE(busy_above) << "a processing event has a processing ancestor";
  }
  int below_busy = 0;
  for (const TreeNode& child : node.children) {
    const Recount sub = CheckSubtree(child, busy_above || own_busy > 0, ids);
    total.server += sub.server;
    total.local += sub.local;
    below_busy += sub.server.GetProcessingEventCount() + sub.local.GetProcessingEventCount();
  }
  if (own_busy > 0) {
    EXPECT_EQ(below_busy, 0) << "a processing event has a processing descendant";
  }
  EXPECT_EQ(d.server_event_statistics, total.server) << "server statistics differ from a recount";
  EXPECT_EQ(d.local_event_statistics, total.local) << "local statistics differ from a recount";
  if (node.parent != nullptr) {
    EXPECT_GT(total.server.GetEventCount() + total.local.GetEventCount(), 0) << "an empty node was left";
  }
  return total;
}

class Model {
 public:
  explicit Model(uint64_t seed) : rng_(seed), tree_(9) {
    tree_.AddObserver(&removed_);
    const char* names[] = {"a", "b", "c"};
    for (const char* x : names) {
      paths_.push_back(std::string("/") + x);
      for (const char* y : names) {
        paths_.push_back(std::string("/") + x + "/" + y);
        for (const char* z : names) paths_.push_back(std::string("/") + x + "/" + y + "/" + z);
      }
    }
  }

  void Step() {
    const int size = static_cast<int>(tree_.GetSize());
    const int push_weight = size > 60 ? 20 : 45;
    const int roll = Uniform(0, push_weight + 30 + 15 + 8 + 2 - 1);
    if (roll < push_weight) {
      Push();
    } else if (roll < push_weight + 30) {
      Pop();
    } else if (roll < push_weight + 45) {
      GiveBack(/*done=*/true);
    } else if (roll < push_weight + 53) {
      GiveBack(/*done=*/false);
    } else {
      Refused();
    }
  }

  // Hands out and completes everything left, then checks every pushed
  // event met exactly one fate.
  void Drain() {
    while (!outstanding_.empty()) GiveBack(true);
    for (int idle = 0; !tree_.IsEmpty() && idle < 2;) {
      const int before = pops_;
      Pop();
      idle = pops_ == before ? idle + 1 : 0;
      while (!outstanding_.empty()) GiveBack(true);
    }
    EXPECT_TRUE(tree_.IsEmpty()) << tree_.ToString();
    EXPECT_TRUE(tree_.GetRoot()->children.empty());
    for (uint64_t id = 1; id < next_id_; ++id) {
      EXPECT_EQ(fate_.count(id), 1u) << "event " << id << " has no fate";
    }
  }

  int pops() const { return pops_; }
  int merges() const { return merges_; }
  int drops() const { return drops_; }
  int cleaned() const { return cleaned_; }

 private:
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  const std::string& AnyPath() { return paths_[Uniform(0, static_cast<int>(paths_.size()) - 1)]; }

  // Checks the whole tree and returns the ids it holds; the last result is
  // kept as the state before the next step.
  Ids Snapshot() {
    Ids ids;
    CheckSubtree(*tree_.GetRoot(), false, &ids);
    std::sort(ids.begin(), ids.end());
    last_ = ids;
    return ids;
  }

  static size_t Count(const Ids& ids, uint64_t id) {
    const auto range = std::equal_range(ids.begin(), ids.end(), id);
    return static_cast<size_t>(range.second - range.first);
  }

  static Ids Minus(const Ids& a, const Ids& b) {
    Ids out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
  }

  void SetFate(uint64_t id, const char* fate) {
    EXPECT_TRUE(fate_.emplace(id, fate).second) << "event " << id << " met a second fate: " << fate;
  }

  static bool IsAncestorOrSelf(const std::string& a, const std::string& b) {
    return a == b || b.compare(0, a.size() + 1, a + "/") == 0;
  }

  void Push() {
    Event event;
    const bool server = Uniform(0, 99) < 40;
    event.SetSource(server ? Event::SOURCE_SERVER : Event::SOURCE_LOCAL);
    const int kind = Uniform(0, 99);
    event.SetType(kind < 25 ? Event::EV_CREATE
                  : kind < 65 ? Event::EV_MODIFY
                  : kind < 85 ? Event::EV_REMOVE
                  : kind < 95 ? Event::EV_RENAME
                              : Event::EV_EXPAND_DELETE);
    if (server && event.IsRenameFromEvent() && Uniform(0, 4) != 0) event.SetType(Event::EV_MODIFY);
    event.SetFileType(Uniform(0, 9) < 7 ? Event::FTYPE_FILE : Event::FTYPE_DIRECTORY);
    event.SetPath(AnyPath());
    if (event.IsRenameFromEvent()) {
      // Targets are leaves of the universe, apart from the source: a
      // blocked half above a path whose own rename's half sits above the
      // first can wait for ever (a cycle the rules do not break).
      std::string target = AnyPath();
      while (target.size() != 6 || IsAncestorOrSelf(event.GetPath(), target)) target = AnyPath();
      event.SetOptPath(target);
    }
    if (server) {
      server_sync_ += static_cast<uint64_t>(Uniform(0, 2));
      event.SetSyncId(server_sync_ >= 2 ? server_sync_ - static_cast<uint64_t>(Uniform(0, 2)) : server_sync_);
    } else {
      event.SetSyncId(Uniform(0, 9) == 0 ? static_cast<uint64_t>(Uniform(0, 5)) : 0);
    }
    if (Uniform(0, 19) == 0) event.AddAttributes(Event::EV_ATTR_NOT_MERGEABLE);
    const uint64_t id = next_id_++;
    event.SetNodeId(id);

    const TreeNode* node = tree_.FindNode(event.GetPath());
    const bool may_drop = server && node != nullptr &&
                          !node->data.server_event_list.empty() &&
                          node->data.server_event_list.back().GetSyncId() > event.GetSyncId();
    const Ids before = last_;
    removed_.ids.clear();
    ASSERT_TRUE(tree_.Push(event));
    std::sort(removed_.ids.begin(), removed_.ids.end());
    const Ids after = Snapshot();
    const Ids gone = Minus(before, after);
    const Ids added = Minus(after, before);
    const size_t copies = event.IsRenameFromEvent() && !server ? 2 : 1;
    if (added.empty()) {
      EXPECT_TRUE(may_drop) << "only an older server event may vanish: " << event.ToString();
      EXPECT_TRUE(gone.empty());
      SetFate(id, "dropped");
      ++drops_;
      return;
    }
    EXPECT_FALSE(may_drop) << "an older server event was filed: " << event.ToString();
    EXPECT_EQ(added.size(), copies);
    EXPECT_EQ(Count(added, id), copies);
    for (uint64_t removed : std::set<uint64_t>(removed_.ids.begin(), removed_.ids.end())) {
      EXPECT_GE(Count(before, removed), Count(removed_.ids, removed));
      if (Count(after, removed) == 0) SetFate(removed, "cleaned up");
      ++cleaned_;
    }
    const Ids merged = Minus(gone, removed_.ids);
    EXPECT_LE(merged.size(), 1u) << "a push merges into at most one event";
    for (uint64_t m : merged) {
      if (Count(after, m) == 0) SetFate(m, "merged");
      ++merges_;
    }
  }

  void Pop() {
    const TreeNode* want = ReferenceScan(*tree_.GetRoot(), tree_.IsScanInProgress());
    const Ids before = last_;
    Event out;
    const bool popped = tree_.Pop(out);
    if (!popped) {
      // A continuing scan may run dry while marked nodes wait; then the
      // next one starts from the root.
      EXPECT_EQ(want, nullptr) << "the scan missed " << PathOf(want);
      EXPECT_EQ(Snapshot(), before);
      return;
    }
    ++pops_;
    ASSERT_NE(want, nullptr) << "handed out " << out.ToString() << " where the scan finds nothing";
    const TreeNode* node = tree_.FindNode(out.GetPath());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node, want) << "handed out " << PathOf(node) << ", the scan chooses " << PathOf(want);
    const EventList& list = out.IsServerEvent() ? node->data.server_event_list : node->data.local_event_list;
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(list.front().IsProcessing());
    EXPECT_EQ(list.front().GetNodeId(), out.GetNodeId()) << "only heads are handed out";
    EXPECT_EQ(Snapshot(), before);
    outstanding_.push_back(out);
  }

  void GiveBack(bool done) {
    if (outstanding_.empty()) return;
    const size_t pick = static_cast<size_t>(Uniform(0, static_cast<int>(outstanding_.size()) - 1));
    Event event = outstanding_[pick];
    outstanding_.erase(outstanding_.begin() + static_cast<long>(pick));
    const Ids before = last_;
    if (done) {
      ASSERT_TRUE(tree_.Done(event)) << event.ToString();
      const Ids after = Snapshot();
      const Ids gone = Minus(before, after);
      EXPECT_GE(Count(gone, event.GetNodeId()), 1u);
      EXPECT_EQ(gone.size(), Count(gone, event.GetNodeId())) << "done removed another event";
      EXPECT_TRUE(Minus(after, before).empty());
      // A rename split by a redo leaves two events with one id; the id
      // leaves with the last of them.
      if (Count(after, event.GetNodeId()) == 0) SetFate(event.GetNodeId(), "done");
    } else {
      event.SetErrorCount(event.GetErrorCount() + 1);
      if (Uniform(0, 3) == 0) event.AddAttributes(Event::EV_ATTR_NOT_MERGEABLE);
      ASSERT_TRUE(tree_.Redo(event)) << event.ToString();
      EXPECT_EQ(Snapshot(), before);
    }
  }

  // Calls the tree must refuse without changing anything.
  void Refused() {
    const std::string& path = AnyPath();
    const TreeNode* node = tree_.FindNode(path);
    Event event(Event::EV_MODIFY, Uniform(0, 1) ? Event::SOURCE_SERVER : Event::SOURCE_LOCAL);
    event.SetPath(path);
    const Ids before = last_;
    if (node == nullptr) {
      EXPECT_FALSE(tree_.Done(event));
      EXPECT_FALSE(tree_.Redo(event));
    } else {
      const EventList& list = event.IsServerEvent() ? node->data.server_event_list : node->data.local_event_list;
      if (list.empty() || list.front().IsWaiting() || list.front().IsBlocking()) {
        EXPECT_FALSE(tree_.Redo(event));
      }
      if (list.empty() || list.front().IsBlocking()) {
        EXPECT_FALSE(tree_.Done(event));
      }
    }
    Event unknown(Event::EV_MODIFY, Event::SOURCE_UNKNOWN);
    unknown.SetPath(path);
    EXPECT_FALSE(tree_.Push(unknown));
    EXPECT_EQ(Snapshot(), before);
  }

  std::mt19937_64 rng_;
  EventTree tree_;
  RemovedIds removed_;
  std::vector<std::string> paths_;
  std::vector<Event> outstanding_;  // handed out, not yet given back
  Ids last_;                        // the ids after the last step
  std::map<uint64_t, const char*> fate_;
  uint64_t next_id_ = 1;
  uint64_t server_sync_ = 0;
  int pops_ = 0;
  int merges_ = 0;
  int drops_ = 0;
  int cleaned_ = 0;
};

TEST(EventTreeModelTest, RandomOperationsKeepTheInvariants) {
  constexpr int kRuns = 4;
  constexpr int kStepsPerRun = 25000;  // 100,000 operations in all
  for (int run = 0; run < kRuns; ++run) {
    const uint64_t seed = 0x5eed0000u + static_cast<uint64_t>(run);
    SCOPED_TRACE("seed " + std::to_string(seed));
    Model model(seed);
    for (int step = 0; step < kStepsPerRun; ++step) {
      model.Step();
      if (::testing::Test::HasFailure()) FAIL() << "first failure at step " << step;
    }
    model.Drain();
    // The run must have exercised every rule.
    EXPECT_GT(model.pops(), kStepsPerRun / 10);
    EXPECT_GT(model.merges(), 100);
    EXPECT_GT(model.drops(), 10);
    EXPECT_GT(model.cleaned(), 100);
  }
}

}  // namespace
}  // namespace LKEvent
