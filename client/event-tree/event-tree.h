// LKEvent::EventTree: the ordered store of the pending file changes of one
// backup task.
//
// Every local change from the folder watcher and every server change from a
// pull becomes one tree event filed under its path. The tree decides which
// event may be handed to a worker next, so that work on a path never
// overlaps work on a folder above it or anything below it, while unrelated
// paths run in parallel; it folds successive changes of one path into one
// event, ties the two halves of a local rename together, drops changes that
// a later removal makes pointless, and tells its observers about each step.
//
// Push rules: a waiting event is merged into by a newer one of the same
// kind and file type (a waiting create followed by a modify becomes the
// modify); rename halves and non-mergeable events are never merged into; a
// server event older (smaller sync id) than the newest server event of its
// path is dropped silently; a removal or rename first drops the waiting
// mergeable events at and below its path (up to its sync id) and marks
// running creates and modifies there aborted; a newer local create or
// modify aborts a running create or modify of the same path. A local rename
// files its "from" half at the old path and a blocked "to" half at the new
// one, unless that half would hold a rename it waits on (a chain such as
// /m/x to /q, then /q/p to /m): such a rename is filed as a removal of the
// old path and a creation of the new one. A rename from the server is
// filed as one server event. Before that
// clean-up, a local rename of a folder splits each waiting rename with a
// half below it into a removal and a creation, and moves the waiting
// removals and those creations below it to the same place below its new
// path, where they wait behind the folder's rename.
//
// Pop rules: the scan is breadth-first from the root with children in
// creation order, and at one node the server event goes first; a node's own
// event runs only when nothing below it is processing or aborted, and
// nothing below a node runs while its head is processing, aborted or
// blocked. Only the head (oldest event) of a list is handed out. Successive
// pops continue one scan, in which a node handed out is not offered again,
// until the scan runs dry (a Pop returning false) or it is invalidated: by
// every accepted push, by a Done of a waiting head and by a removal of more
// than one empty node. A Redo leaves the scan alone.
//
// Each node keeps the totals of its subtree, and the best candidate of its
// subtree in breadth-first order, so a pop costs a walk up one path rather
// than a scan from the root, also right after a push.
//
// Thread contract: not thread-safe. The owning pool serialises every call
// under its own lock; observers run inside the call, under that lock, and
// must not call back into the pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/event-tree/event.h"
#include "client/event-tree/observer.h"
#include "client/event-tree/path-tree.h"

namespace LKEvent {

enum EventTreeNotification {
  NOTIFY_EVENT_PUSH = 0,     // an accepted push, merged or appended (the pushed event; each rename half)
  NOTIFY_EVENT_POP = 1,      // Pop hands out the event (the copy, in STATUS_PROCESS)
  NOTIFY_EVENT_DONE = 2,     // Done removed an event (the caller's event)
  NOTIFY_EVENT_REDO = 3,     // Redo put an event back (the caller's event)
  NOTIFY_EVENT_REMOVE = 4,   // a clean-up dropped a waiting event (that event)
  NOTIFY_EVENT_ABORT = 5,    // a running event was marked STATUS_ABORT (that event)
  NOTIFY_PATH_SYNC = 6,      // a push put the first event on a path (the pushed event)
  NOTIFY_PATH_UPTODATE = 7,  // a completion left both lists of a node empty
  NOTIFY_PATH_REMOVE = 8,    // a clean-up emptied a node below a removed folder (its first event)
};

class EventTree;
using EventTreeObserver = Observer<EventTree, EventTreeNotification, Event>;

class EventTree : public EventPool, public Observable<EventTree, EventTreeNotification, Event> {
 public:
  struct NodeData;
  using TreeNode = PathTree<std::string, NodeData>;

  // Breadth-first order of nodes: shallower first, then by the creation
  // order of the first differing ancestors.
  struct BreadthFirstLess {
    bool operator()(const TreeNode* a, const TreeNode* b) const;
  };

  struct NodeData {
    EventList server_event_list;  // this exact path, oldest first
    EventList local_event_list;
    EventStatistics server_event_statistics;  // this node and its whole subtree
    EventStatistics local_event_statistics;

    // The pop index. `best` is the first node in breadth-first order of
    // this subtree whose event may be handed out now (null when none);
    // `child_best` holds the children's non-null `best`. Kept current by
    // every operation before it returns.
    TreeNode* best = nullptr;
    std::set<TreeNode*, BreadthFirstLess> child_best;
    // Handed out in the current scan: not offered again in it, nor is
    // anything below it.
    bool handed_out_in_scan = false;
    std::list<TreeNode*>::iterator scan_entry;  // valid while handed_out_in_scan
  };

  explicit EventTree(uint64_t session_id);
  ~EventTree() override;

  // Files a copy of the event. False (CRIT) for an event whose source is
  // neither SOURCE_LOCAL nor SOURCE_SERVER, or whose path (or rename
  // target) has more than kMaxPathComponents components; true otherwise,
  // also when the event was dropped as older than the path's newest server
  // event.
  bool Push(const Event& event) override;
  // Marks the next event that may run STATUS_PROCESS and copies it into
  // `event`; false when none may run now.
  bool Pop(Event& event) override;
  // The handler finished `event`: removes the head of its list at its
  // path. False (CRIT), with nothing changed, when the path is not in the
  // tree, the source is unknown or the head is missing or blocked.
  bool Done(const Event& event) override;
  // The handler wants `event` retried: the head of its list takes the
  // caller's fields back, waiting. False (CRIT), with nothing changed, when
  // the path is not in the tree, the source is unknown or the head is not
  // processing or aborted.
  bool Redo(const Event& event) override;
  // Drops every event, node and link; no notification.
  void Clear() override;

  bool IsEmpty() const override { return GetSize() == 0; }
  size_t GetSize() const override { return GetServerEventCount() + GetLocalEventCount(); }
  size_t GetServerEventCount() const override;
  size_t GetLocalEventCount() const override;
  size_t GetProcessingEventCount() const;

  // Logs every node depth first at INFO under "event_tree_debug".
  void Print() const;
  // The same lines, each ending in "\n".
  std::string ToString() const;

  // For tests and tools: the root and the node of a path (null when
  // missing). The tree keeps ownership.
  const TreeNode* GetRoot() const { return &root_; }
  const TreeNode* FindNode(const std::string& path) const;
  // Whether a scan is in progress (the next Pop continues it).
  bool IsScanInProgress() const { return is_cache_valid_; }

  // The components of a path: split at slashes, empty ones skipped, runs
  // longer than kMaxComponentBytes cut into pieces of that size.
  static std::vector<std::string> SplitPath(const std::string& path);
  static constexpr size_t kMaxComponentBytes = 1023;
  // Deepest path a push accepts, far beyond any real folder tree. Clean-up
  // and tear-down recurse once per level and a clean-up refreshes the path
  // up from each node it drops, so without a bound a path from outside (a
  // server may send anything) could exhaust the stack or stall the pool.
  static constexpr size_t kMaxPathComponents = 1024;

 private:
  using ScanList = std::list<TreeNode*>;

  TreeNode* WalkPath(const std::string& path);
  TreeNode* CreatePath(const std::string& path);

  void PushLocalEvent(TreeNode* node, const Event& event, Event::EventSource list_source);
  void PushServerEvent(TreeNode* node, const Event& event);
  void PushLocalRenameEvent(TreeNode* node, const Event& event);
  // Whether a local rename of `from` to `to`, filed as two halves, would
  // wait through a chain of waiting renames on its own blocked half.
  bool RenameWouldWaitOnItself(const std::string& from, const std::string& to);
  // Before a local rename of folder `from` to `to` is filed: a waiting
  // rename with a half below `from` becomes a removal and a creation, and
  // the waiting removals and those creations below `from` move to the same
  // place below `to`, so that they run after the folder's rename on the
  // paths the NAS then has.
  void MoveBelowRenamedFolder(TreeNode* node, const std::string& from, const std::string& to);
  // The waiting removals and the rename halves of the subtree below `node`.
  void CollectBelow(TreeNode* node, std::vector<std::pair<TreeNode*, EventRef>>* found);
  void CleanupEventRecursively(TreeNode* node, Event::EventSource source, uint64_t sync_id_limit, int depth);
  void UpdateStatistics(TreeNode* node, Event::EventSource source, const EventStatistics& delta);
  // The link of `head` and where its target lives. False (with the given
  // WARNING or CRIT line) when there is no link, the target's path is gone
  // or the source is unknown.
  struct Link {
    ReferentialAction::Action action = ReferentialAction::NO_ACTION;
    EventRef target;
    TreeNode* node = nullptr;
    EventList* list = nullptr;
  };
  bool FindLink(EventRef head, Event::EventSource source, const char* missing_path_text,
                const char* unknown_source_text, Link* link);
  void DoneReferentialEvent(EventRef head, Event::EventSource source);
  // `head_list` is the list of `head`, which the caller counts itself.
  void RedoReferentialEvent(EventRef head, Event::EventSource source, const EventList* head_list);
  void CleanupEmptyNodeUpward(TreeNode* node);

  // The list of `source` at `node`, or null for an unknown source.
  static EventList* ListOf(TreeNode* node, Event::EventSource source);
  // The list that holds `event` (its path's node in `*node`), or null after
  // the CRIT line "<verb> an event on nonexistent path" or "... from unknown
  // source".
  EventList* ListOfEvent(const Event& event, const char* verb, TreeNode** node);
  // Destroys `node` (empty subtree) below its parent.
  void DestroyNode(TreeNode* node);
  void ForgetScanMarks(TreeNode* node);
  void InvalidateCache() { is_cache_valid_ = false; }
  void StartNewScan();

  // The pop index (see NodeData).
  static bool IsOpen(const TreeNode* node);
  static bool IsReady(const TreeNode* node);
  void RefreshNode(TreeNode* node);
  void RefreshUpward(TreeNode* node);

  void Notify(EventTreeNotification notification, const Event& event) { NotifyObservers(this, notification, event); }
  void AppendNodeText(const TreeNode* node, int level, std::string* text) const;

  TreeNode root_;
  uint64_t next_seq_ = 1;         // creation numbers of nodes below the root
  ReferentialAction ref_action_;  // links between the halves of local renames
  bool is_cache_valid_ = false;   // whether a scan is in progress
  ScanList scan_list_;            // nodes handed out in the current scan
};

}  // namespace LKEvent
