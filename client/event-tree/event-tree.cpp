#include "client/event-tree/event-tree.h"

#include <cinttypes>
#include <iterator>

#include "lib/log.h"

namespace LKEvent {
namespace {

constexpr const char* kComponent = "event_tree_debug";

bool IsCreateOrModify(const Event& event) { return event.IsAddEvent() || event.IsModifyEvent(); }

// Whether `event` may be folded into `last`, the newest event of its list.
// Rename halves are never folded, on either side.
bool CanMergeInto(const Event& last, const Event& event) {
  return last.IsMergeable() && last.IsWaiting() && last.GetFileType() == event.GetFileType() &&
         (event.GetType() == last.GetType() || (last.IsAddEvent() && event.IsModifyEvent())) &&
         !last.IsRenameEvent() && !event.IsRenameEvent();
}

Event::EventSource OtherSide(Event::EventSource source) {
  return source == Event::SOURCE_SERVER ? Event::SOURCE_LOCAL : Event::SOURCE_SERVER;
}

bool HoldsHead(const EventList& list) {
  if (list.empty()) return false;
  const Event& head = list.front();
  return head.IsProcessing() || head.IsAbort() || head.IsWaiting();
}

}  // namespace

bool EventTree::BreadthFirstLess::operator()(const TreeNode* a, const TreeNode* b) const {
  if (a == b) return false;
  if (a->depth != b->depth) return a->depth < b->depth;
  while (a->parent != b->parent) {
    a = a->parent;
    b = b->parent;
  }
  return a->seq < b->seq;
}

EventTree::EventTree(uint64_t session_id) : EventPool(session_id), root_("/", nullptr, 0, 0) {}

EventTree::~EventTree() = default;

std::vector<std::string> EventTree::SplitPath(const std::string& path) {
  std::vector<std::string> components;
  size_t pos = 0;
  while (pos < path.size()) {
    if (path[pos] == '/') {
      ++pos;
      continue;
    }
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    for (size_t start = pos; start < end; start += kMaxComponentBytes) {
      components.push_back(path.substr(start, std::min(kMaxComponentBytes, end - start)));
    }
    pos = end;
  }
  return components;
}

EventTree::TreeNode* EventTree::WalkPath(const std::string& path) {
  TreeNode* node = &root_;
  for (const std::string& name : SplitPath(path)) {
    node = node->FindChild(name);
    if (node == nullptr) return nullptr;
  }
  return node;
}

const EventTree::TreeNode* EventTree::FindNode(const std::string& path) const {
  return const_cast<EventTree*>(this)->WalkPath(path);
}

EventTree::TreeNode* EventTree::CreatePath(const std::string& path) {
  TreeNode* node = &root_;
  for (const std::string& name : SplitPath(path)) {
    TreeNode* child = node->FindChild(name);
    node = child != nullptr ? child : node->MakeChild(name, next_seq_++);
  }
  return node;
}

EventList* EventTree::ListOf(TreeNode* node, Event::EventSource source) {
  if (source == Event::SOURCE_SERVER) return &node->data.server_event_list;
  if (source == Event::SOURCE_LOCAL) return &node->data.local_event_list;
  return nullptr;
}

bool EventTree::Push(const Event& event) {
  LK_LOG(Logger::L_DEBUG, kComponent, "Push event: %s\n", event.ToString().c_str());
  const Event::EventSource source = event.GetSource();
  if (source != Event::SOURCE_SERVER && source != Event::SOURCE_LOCAL) {
    // Refused before any node is made for it.
    LK_LOG(Logger::L_CRIT, kComponent, "Push an event from unknown source.\n");
    return false;
  }
  if (SplitPath(event.GetPath()).size() > kMaxPathComponents ||
      (event.IsRenameFromEvent() && SplitPath(event.GetOptPath()).size() > kMaxPathComponents)) {
    LK_LOG(Logger::L_CRIT, kComponent, "Push an event with a path deeper than %zu folders.\n", kMaxPathComponents);
    return false;
  }
  // Events are filed waiting, whatever status the caller's copy carries: a
  // stale "processing" would hold the path for ever.
  Event filed = event;
  filed.SetStatus(Event::STATUS_WAIT);
  TreeNode* node = CreatePath(event.GetPath());
  if (filed.IsRenameFromEvent() && source == Event::SOURCE_LOCAL) {
    PushLocalRenameEvent(node, filed);
  } else if (source == Event::SOURCE_SERVER) {
    // A rename from the server is one server event at its old path: its
    // halves on the local lists would be completed against the wrong list
    // (Done picks the list by source), and a blocked half on a server list
    // can wait for ever on a local event of its own path.
    PushServerEvent(node, filed);
  } else {
    PushLocalEvent(node, filed, Event::SOURCE_LOCAL);
  }
  InvalidateCache();
  return true;
}

void EventTree::PushLocalEvent(TreeNode* node, const Event& event, Event::EventSource list_source) {
  EventList& list = *ListOf(node, list_source);
  const EventList& other = *ListOf(node, OtherSide(list_source));
  const bool was_empty = list.empty();
  if (event.IsRenameFromEvent()) MoveBelowRenamedFolder(node, event.GetPath(), event.GetOptPath());
  if (event.IsRemoveEvent() || event.IsRenameFromEvent()) {
    CleanupEventRecursively(node, list_source, event.GetSyncId(), 0);
  }
  const EventStatistics before = EventStatistics::Stat(list);
  if (list.empty()) {
    list.push_back(event);
    if (was_empty && other.empty()) Notify(NOTIFY_PATH_SYNC, event);
  } else {
    Event& last = list.back();
    if (CanMergeInto(last, event)) {
      last = event;
    } else {
      list.push_back(event);
    }
    // The worker busy with older content must give up; the newer event
    // waits behind it.
    Event& head = list.front();
    if (head.IsProcessing() && IsCreateOrModify(head) && IsCreateOrModify(event)) {
      head.SetStatus(Event::STATUS_ABORT);
      Notify(NOTIFY_EVENT_ABORT, head);
    }
  }
  UpdateStatistics(node, list_source, EventStatistics::Stat(list) - before);
  RefreshUpward(node);
  Notify(NOTIFY_EVENT_PUSH, event);
}

void EventTree::PushServerEvent(TreeNode* node, const Event& event) {
  EventList& list = node->data.server_event_list;
  const bool was_empty = list.empty();
  if (event.IsRemoveEvent() && (list.empty() || list.back().GetSyncId() < event.GetSyncId())) {
    CleanupEventRecursively(node, Event::SOURCE_SERVER, event.GetSyncId(), 0);
  }
  const EventStatistics before = EventStatistics::Stat(list);
  if (list.empty()) {
    list.push_back(event);
    if (was_empty && node->data.local_event_list.empty()) Notify(NOTIFY_PATH_SYNC, event);
  } else {
    Event& last = list.back();
    // An older server change than the newest one known is dropped silently.
    if (last.GetSyncId() > event.GetSyncId()) return;
    if (CanMergeInto(last, event)) {
      last = event;
    } else {
      list.push_back(event);
    }
  }
  UpdateStatistics(node, Event::SOURCE_SERVER, EventStatistics::Stat(list) - before);
  RefreshUpward(node);
  Notify(NOTIFY_EVENT_PUSH, event);
}

void EventTree::PushLocalRenameEvent(TreeNode* node, const Event& event) {
  const Event::EventSource source = Event::SOURCE_LOCAL;
  if (RenameWouldWaitOnItself(event.GetPath(), event.GetOptPath())) {
    // Its blocked half would hold a rename that it waits on: it goes as a
    // removal of the old path and a creation of the new one, as a failed
    // rename does, and the older renames run.
    LK_LOG(Logger::L_INFO, kComponent, "Rename '%s' to '%s' waits on itself; push a removal and a creation.\n",
           event.GetPath().c_str(), event.GetOptPath().c_str());
    Event removal = event;
    removal.SetType(Event::EV_REMOVE);
    removal.SetOptPath(std::string());
    Event creation = event;
    creation.SetType(Event::EV_CREATE);
    creation.SetPath(event.GetOptPath());
    creation.SetOptPath(std::string());
    PushLocalEvent(node, removal, source);
    PushLocalEvent(CreatePath(creation.GetPath()), creation, source);
    return;
  }
  Event second = event;
  second.SetType(Event::EV_RENAME_TO);
  second.SetPath(event.GetOptPath());
  second.SetOptPath(event.GetPath());
  second.SetStatus(Event::STATUS_BLOCK);

  PushLocalEvent(node, event, source);
  EventList& first_list = *ListOf(node, source);
  const EventRef first = std::prev(first_list.end());
  // The new path's node is found or made only now: the clean-up of the old
  // path's subtree removes empty nodes, and the new path may lie below it.
  TreeNode* target = CreatePath(event.GetOptPath());
  PushLocalEvent(target, second, source);
  EventList& second_list = *ListOf(target, source);
  ref_action_.AddConstraint(first, ReferentialAction::RENAME, std::prev(second_list.end()));
}

namespace {

// Whether `path` lies strictly below the folder `folder`.
bool IsBelow(const std::string& path, const std::string& folder) {
  if (folder.empty() || folder == "/") return false;
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

// A rename's "from" half waits on each rename whose blocked "to" half sits
// at a folder above it; those renames wait likewise. The new rename's "to"
// half will block everything below `to`: if a rename it waits on, however
// far down the chain, has its "from" half there, none of them ever runs.
bool EventTree::RenameWouldWaitOnItself(const std::string& from, const std::string& to) {
  std::vector<std::string> pending{from};
  std::set<std::string> seen{from};
  while (!pending.empty()) {
    const std::string path = pending.back();
    pending.pop_back();
    if (IsBelow(path, to)) return true;
    const std::vector<std::string> names = SplitPath(path);
    TreeNode* node = &root_;
    for (size_t depth = 0; depth + 1 < names.size(); ++depth) {
      node = node->FindChild(names[depth]);
      if (node == nullptr) break;
      for (const Event& held : node->data.local_event_list) {
        if (held.IsRenameToEvent() && seen.insert(held.GetOptPath()).second) pending.push_back(held.GetOptPath());
      }
    }
  }
  return false;
}

// A removal or a rename half waiting below a folder names a path that the
// NAS has only under the folder's old name until the folder's rename runs,
// and it runs after that rename (the folder is shallower): left at the old
// path it finds nothing, and the file stays on the NAS inside the renamed
// folder. So a rename with a half below the folder becomes a removal of
// its old path and a creation of its new one, as a failed rename does, and
// the removals and those creations below the folder move below its new
// path, where they wait behind the folder's rename. Rename halves are not
// moved as they are: a blocked half carried below another path can end up
// waiting on a rename that waits on it.
void EventTree::MoveBelowRenamedFolder(TreeNode* node, const std::string& from, const std::string& to) {
  // A folder renamed into itself or onto an ancestor cannot happen on a
  // disk; moving events there would walk the subtree being changed.
  if (from == to || IsBelow(to, from) || IsBelow(from, to)) return;
  std::vector<std::pair<TreeNode*, EventRef>> found;
  CollectBelow(node, &found);
  // The renames to split, by their "from" half.
  std::vector<std::pair<TreeNode*, EventRef>> renames;
  std::set<const Event*> seen;
  for (auto& [half_node, half] : found) {
    TreeNode* from_node = half_node;
    EventRef from_half = half;
    if (half->IsRenameToEvent()) {
      from_node = WalkPath(half->GetOptPath());
      if (from_node == nullptr) continue;
      bool linked = false;
      EventList& list = from_node->data.local_event_list;
      for (auto it = list.begin(); it != list.end() && !linked; ++it) {
        ReferentialAction::Action action = ReferentialAction::NO_ACTION;
        EventRef target;
        if (it->IsRenameFromEvent() && ref_action_.GetConstraint(it, action, target) && target == half) {
          from_half = it;
          linked = true;
        }
      }
      if (!linked) continue;
    } else if (!half->IsRenameFromEvent()) {
      continue;
    }
    // A rename already handed out runs to its end; the folder's rename waits
    // for what runs below it.
    if (!from_half->IsWaiting()) continue;
    if (seen.insert(&*from_half).second) renames.emplace_back(from_node, from_half);
  }
  std::vector<std::pair<TreeNode*, EventRef>> moved;
  for (auto& [from_node, from_half] : renames) {
    Link link;
    if (!FindLink(from_half, Event::SOURCE_LOCAL, "Split a ref event on a nonexistent path.",
                  "Split a ref event from unknown source.", &link) ||
        link.action != ReferentialAction::RENAME) {
      continue;
    }
    ref_action_.RemoveConstraint(from_half);
    EventList& from_list = from_node->data.local_event_list;
    EventList& to_list = *link.list;
    const EventStatistics from_before = EventStatistics::Stat(from_list);
    const EventStatistics to_before = EventStatistics::Stat(to_list);
    from_half->SetType(Event::EV_REMOVE);
    from_half->SetOptPath(std::string());
    link.target->SetType(Event::EV_CREATE);
    link.target->SetOptPath(std::string());
    link.target->SetStatus(Event::STATUS_WAIT);
    UpdateStatistics(from_node, Event::SOURCE_LOCAL, EventStatistics::Stat(from_list) - from_before);
    if (&to_list != &from_list) {
      UpdateStatistics(link.node, Event::SOURCE_LOCAL, EventStatistics::Stat(to_list) - to_before);
    }
    RefreshUpward(from_node);
    RefreshUpward(link.node);
  }
  // A creation among them is the new half of a rename just split.
  for (auto& [old_node, it] : found) {
    if (it->IsWaiting() && (it->IsRemoveEvent() || it->IsAddEvent())) moved.emplace_back(old_node, it);
  }
  for (auto& [old_node, it] : moved) {
    const std::string old_path = it->GetPath();
    const std::string new_path = to + old_path.substr(from.size());
    TreeNode* new_node = CreatePath(new_path);
    EventList& old_list = old_node->data.local_event_list;
    EventList& new_list = new_node->data.local_event_list;
    const bool new_was_empty = new_list.empty() && new_node->data.server_event_list.empty();
    const Event before_move = *it;
    const EventStatistics old_before = EventStatistics::Stat(old_list);
    const EventStatistics new_before = EventStatistics::Stat(new_list);
    new_list.splice(new_list.end(), old_list, it);
    it->SetPath(new_path);
    UpdateStatistics(old_node, Event::SOURCE_LOCAL, EventStatistics::Stat(old_list) - old_before);
    UpdateStatistics(new_node, Event::SOURCE_LOCAL, EventStatistics::Stat(new_list) - new_before);
    RefreshUpward(old_node);
    RefreshUpward(new_node);
    if (old_list.empty() && old_node->data.server_event_list.empty()) Notify(NOTIFY_PATH_REMOVE, before_move);
    if (new_was_empty) Notify(NOTIFY_PATH_SYNC, *it);
  }
}

void EventTree::CollectBelow(TreeNode* node, std::vector<std::pair<TreeNode*, EventRef>>* found) {
  for (TreeNode& child : node->children) {
    EventList& list = child.data.local_event_list;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if ((it->IsRemoveEvent() && it->IsWaiting()) || it->IsRenameEvent()) found->emplace_back(&child, it);
    }
    CollectBelow(&child, found);
  }
}

void EventTree::CleanupEventRecursively(TreeNode* node, Event::EventSource source, uint64_t sync_id_limit,
                                        int depth) {
  EventList* list = ListOf(node, source);
  if (list == nullptr) {
    LK_LOG(Logger::L_CRIT, kComponent, "Remove sub node events on unknown source.\n");
    return;
  }
  for (auto it = node->children.begin(); it != node->children.end();) {
    TreeNode* child = &*it;
    ++it;  // the child may remove itself
    CleanupEventRecursively(child, source, sync_id_limit, depth + 1);
  }
  const EventStatistics before = EventStatistics::Stat(*list);
  const bool had_head = !list->empty();
  const Event head_copy = had_head ? list->front() : Event();
  for (auto it = list->begin(); it != list->end();) {
    if (it->IsProcessing() && IsCreateOrModify(*it)) {
      it->SetStatus(Event::STATUS_ABORT);
      Notify(NOTIFY_EVENT_ABORT, *it);
      ++it;
    } else if (it->IsWaiting() && it->IsMergeable() && it->GetSyncId() <= sync_id_limit && !it->IsRenameEvent()) {
      Notify(NOTIFY_EVENT_REMOVE, *it);
      it = list->erase(it);
    } else {
      ++it;
    }
  }
  UpdateStatistics(node, source, EventStatistics::Stat(*list) - before);
  if (depth > 0) {
    if (had_head && node->data.server_event_list.empty() && node->data.local_event_list.empty()) {
      Notify(NOTIFY_PATH_REMOVE, head_copy);
    }
    if (node->data.server_event_statistics.GetEventCount() == 0 &&
        node->data.local_event_statistics.GetEventCount() == 0) {
      DestroyNode(node);
      return;
    }
  }
  RefreshUpward(node);
}

void EventTree::UpdateStatistics(TreeNode* node, Event::EventSource source, const EventStatistics& delta) {
  if (delta.IsEmpty()) return;
  if (source != Event::SOURCE_SERVER && source != Event::SOURCE_LOCAL) {
    LK_LOG(Logger::L_CRIT, kComponent, "Update statistics on unknown source.\n");
    return;
  }
  for (TreeNode* n = node; n != nullptr; n = n->parent) {
    (source == Event::SOURCE_SERVER ? n->data.server_event_statistics : n->data.local_event_statistics) += delta;
  }
}

void EventTree::StartNewScan() {
  ScanList marked;
  marked.swap(scan_list_);
  for (TreeNode* node : marked) {
    node->data.handed_out_in_scan = false;
    RefreshUpward(node);
  }
}

bool EventTree::Pop(Event& event) {
  if (!is_cache_valid_) {
    LK_LOG(Logger::L_DEBUG, kComponent, "Invalid cache, pop from root.\n");
    StartNewScan();
  } else {
    LK_LOG(Logger::L_DEBUG, kComponent, "Cache is valid, still %zd nodes in cache.\n",
           static_cast<ssize_t>(root_.data.child_best.size()));
  }
  TreeNode* node = root_.data.best;
  if (node == nullptr) {
    LK_LOG(Logger::L_DEBUG, kComponent, "No available event can be pop.\n");
    InvalidateCache();
    return false;
  }
  EventList& server = node->data.server_event_list;
  const bool from_server = !server.empty() && server.front().IsWaiting();
  const Event::EventSource source = from_server ? Event::SOURCE_SERVER : Event::SOURCE_LOCAL;
  EventList& list = from_server ? server : node->data.local_event_list;
  const EventStatistics before = EventStatistics::Stat(list);
  Event& head = list.front();
  head.SetStatus(Event::STATUS_PROCESS);
  UpdateStatistics(node, source, EventStatistics::Stat(list) - before);
  node->data.handed_out_in_scan = true;
  node->data.scan_entry = scan_list_.insert(scan_list_.end(), node);
  RefreshUpward(node);
  LK_LOG(Logger::L_DEBUG, kComponent, "Pop event: %s\n", head.ToString().c_str());
  Notify(NOTIFY_EVENT_POP, head);
  event = head;
  is_cache_valid_ = true;
  return true;
}

EventList* EventTree::ListOfEvent(const Event& event, const char* verb, TreeNode** node) {
  *node = WalkPath(event.GetPath());
  if (*node == nullptr) {
    LK_LOG(Logger::L_CRIT, kComponent, "%s an event on nonexistent path '%s'.\n", verb, event.GetPath().c_str());
    return nullptr;
  }
  EventList* list = ListOf(*node, event.GetSource());
  if (list == nullptr) LK_LOG(Logger::L_CRIT, kComponent, "%s an event from unknown source.\n", verb);
  return list;
}

bool EventTree::Done(const Event& event) {
  LK_LOG(Logger::L_DEBUG, kComponent, "Done event: %s\n", event.ToString().c_str());
  TreeNode* node = nullptr;
  EventList* list = ListOfEvent(event, "Done", &node);
  if (list == nullptr) return false;
  const Event::EventSource source = event.GetSource();
  if (!HoldsHead(*list)) {
    LK_LOG(Logger::L_CRIT, kComponent, "Done an event not in processing/abort state.\n");
    return false;
  }
  if (list->front().IsWaiting()) InvalidateCache();
  DoneReferentialEvent(list->begin(), source);
  const EventStatistics before = EventStatistics::Stat(*list);
  list->pop_front();
  UpdateStatistics(node, source, EventStatistics::Stat(*list) - before);
  RefreshUpward(node);
  Notify(NOTIFY_EVENT_DONE, event);
  if (node->data.server_event_list.empty() && node->data.local_event_list.empty()) {
    Notify(NOTIFY_PATH_UPTODATE, event);
  }
  if (node->data.server_event_statistics.GetEventCount() == 0 &&
      node->data.local_event_statistics.GetEventCount() == 0) {
    CleanupEmptyNodeUpward(node);
  }
  return true;
}

bool EventTree::FindLink(EventRef head, Event::EventSource source, const char* missing_path_text,
                         const char* unknown_source_text, Link* link) {
  if (!ref_action_.GetConstraint(head, link->action, link->target)) return false;
  link->node = WalkPath(link->target->GetPath());
  if (link->node == nullptr) {
    LK_LOG(Logger::L_WARNING, kComponent, "%s\n", missing_path_text);
    return false;
  }
  link->list = ListOf(link->node, source);
  if (link->list == nullptr) {
    LK_LOG(Logger::L_CRIT, kComponent, "%s\n", unknown_source_text);
    return false;
  }
  return true;
}

void EventTree::DoneReferentialEvent(EventRef head, Event::EventSource source) {
  Link link;
  if (!FindLink(head, source, "Done a ref event on a nonexistent path.", "Done a  ref event from unknown source.",
                &link)) {
    return;
  }
  const EventRef target = link.target;
  TreeNode* node = link.node;
  EventList* list = link.list;
  switch (link.action) {
    case ReferentialAction::NO_ACTION:
      ref_action_.RemoveConstraint(head);
      break;
    case ReferentialAction::CASCADE:
    case ReferentialAction::RENAME: {
      ref_action_.RemoveConstraint(head);
      ref_action_.RemoveConstraint(target);
      bool in_list = false;
      for (auto it = list->begin(); it != list->end() && !in_list; ++it) in_list = (it == target);
      if (!in_list) {
        // The target lives on another list than the one named: erasing it
        // there would corrupt both. Keep it; the link is gone.
        LK_LOG(Logger::L_WARNING, kComponent, "Done a ref event on a nonexistent path.\n");
        break;
      }
      const Event removed = *target;
      const EventStatistics before = EventStatistics::Stat(*list);
      list->erase(target);
      UpdateStatistics(node, source, EventStatistics::Stat(*list) - before);
      RefreshUpward(node);
      if (node->data.server_event_list.empty() && node->data.local_event_list.empty()) {
        Notify(NOTIFY_PATH_UPTODATE, removed);
      }
      if (node->data.server_event_statistics.GetEventCount() == 0 &&
          node->data.local_event_statistics.GetEventCount() == 0) {
        CleanupEmptyNodeUpward(node);
      }
      break;
    }
    case ReferentialAction::UNBLOCK:
      target->SetStatus(Event::STATUS_WAIT);
      ref_action_.RemoveConstraint(head);
      RefreshUpward(node);
      break;
  }
}

bool EventTree::Redo(const Event& event) {
  LK_LOG(Logger::L_DEBUG, kComponent, "Redo event: %s\n", event.ToString().c_str());
  TreeNode* node = nullptr;
  EventList* list = ListOfEvent(event, "Redo", &node);
  if (list == nullptr) return false;
  const Event::EventSource source = event.GetSource();
  if (list->empty() || !(list->front().IsProcessing() || list->front().IsAbort())) {
    LK_LOG(Logger::L_CRIT, kComponent, "Redo an event not in processing/abort state.\n");
    return false;
  }
  const EventStatistics before = EventStatistics::Stat(*list);
  Event& head = list->front();
  // The caller's version comes back, waiting; it is non-mergeable exactly
  // when the caller's is.
  head = event;
  head.SetStatus(Event::STATUS_WAIT);
  RedoReferentialEvent(list->begin(), source, list);
  UpdateStatistics(node, source, EventStatistics::Stat(*list) - before);
  RefreshUpward(node);
  Notify(NOTIFY_EVENT_REDO, event);
  return true;
}

void EventTree::RedoReferentialEvent(EventRef head, Event::EventSource source, const EventList* head_list) {
  Link link;
  if (!FindLink(head, source, "Redo a ref event on a nonexistent path.", "Redo a ref event from unknown source.",
                &link)) {
    return;
  }
  const EventRef target = link.target;
  TreeNode* node = link.node;
  EventList* list = link.list;
  switch (link.action) {
    case ReferentialAction::NO_ACTION:
      ref_action_.RemoveConstraint(head);
      break;
    case ReferentialAction::RENAME: {
      // A rename that failed once is retried as a removal of the old path
      // and a creation of the new one.
      ref_action_.RemoveConstraint(head);
      const EventStatistics before = EventStatistics::Stat(*list);
      target->SetType(Event::EV_CREATE);
      target->SetOptPath(std::string());
      target->SetStatus(Event::STATUS_WAIT);
      head->SetType(Event::EV_REMOVE);
      head->SetOptPath(std::string());
      head->SetStatus(Event::STATUS_WAIT);
      // The caller counts its own list; count the target's only when it is
      // another list.
      if (list != head_list) UpdateStatistics(node, source, EventStatistics::Stat(*list) - before);
      RefreshUpward(node);
      break;
    }
    case ReferentialAction::CASCADE:
    case ReferentialAction::UNBLOCK:
      break;
  }
}

void EventTree::CleanupEmptyNodeUpward(TreeNode* node) {
  int removed = 0;
  while (node != &root_ && node->data.server_event_statistics.GetEventCount() == 0 &&
         node->data.local_event_statistics.GetEventCount() == 0) {
    TreeNode* parent = node->parent;
    DestroyNode(node);
    ++removed;
    node = parent;
  }
  if (removed > 1) InvalidateCache();
}

void EventTree::DestroyNode(TreeNode* node) {
  // The node's subtree holds no event, so once the path up is refreshed no
  // index entry names anything in it.
  RefreshUpward(node);
  ForgetScanMarks(node);
  TreeNode* parent = node->parent;
  parent->RemoveChild(node->name);
}

void EventTree::ForgetScanMarks(TreeNode* node) {
  if (node->data.handed_out_in_scan) {
    scan_list_.erase(node->data.scan_entry);
    node->data.handed_out_in_scan = false;
  }
  for (TreeNode& child : node->children) ForgetScanMarks(&child);
}

bool EventTree::IsOpen(const TreeNode* node) {
  const EventList& server = node->data.server_event_list;
  const EventList& local = node->data.local_event_list;
  return (server.empty() || server.front().IsWaiting()) && (local.empty() || local.front().IsWaiting());
}

bool EventTree::IsReady(const TreeNode* node) {
  const NodeData& data = node->data;
  return data.server_event_statistics.GetProcessingEventCount() == 0 &&
         data.local_event_statistics.GetProcessingEventCount() == 0 &&
         (!data.server_event_list.empty() || !data.local_event_list.empty());
}

void EventTree::RefreshNode(TreeNode* node) {
  NodeData& data = node->data;
  TreeNode* best = nullptr;
  if (!data.handed_out_in_scan && IsOpen(node)) {
    if (IsReady(node)) {
      best = node;
    } else if (!data.child_best.empty()) {
      best = *data.child_best.begin();
    }
  }
  if (best == data.best) return;
  if (node->parent != nullptr) {
    if (data.best != nullptr) node->parent->data.child_best.erase(data.best);
    if (best != nullptr) node->parent->data.child_best.insert(best);
  }
  data.best = best;
}

void EventTree::RefreshUpward(TreeNode* node) {
  for (TreeNode* n = node; n != nullptr; n = n->parent) RefreshNode(n);
}

void EventTree::Clear() {
  root_.children.clear();
  root_.child_hash.clear();
  root_.data = NodeData();
  scan_list_.clear();
  ref_action_.Clear();
  InvalidateCache();
}

size_t EventTree::GetServerEventCount() const {
  return static_cast<size_t>(root_.data.server_event_statistics.GetEventCount());
}

size_t EventTree::GetLocalEventCount() const {
  return static_cast<size_t>(root_.data.local_event_statistics.GetEventCount());
}

size_t EventTree::GetProcessingEventCount() const {
  return static_cast<size_t>(root_.data.server_event_statistics.GetProcessingEventCount() +
                             root_.data.local_event_statistics.GetProcessingEventCount());
}

void EventTree::AppendNodeText(const TreeNode* node, int level, std::string* text) const {
  const NodeData& data = node->data;
  char line[512];
  snprintf(line, sizeof(line),
           " - event count: {local: %zd, server: %zd, tlocal: %d, tserver: %d, tlocal_p: %d, tserver_p: %d, "
           "tlocal_nr: %d, tserver_nr: %d}",
           static_cast<ssize_t>(data.local_event_list.size()), static_cast<ssize_t>(data.server_event_list.size()),
           data.local_event_statistics.GetEventCount(), data.server_event_statistics.GetEventCount(),
           data.local_event_statistics.GetProcessingEventCount(),
           data.server_event_statistics.GetProcessingEventCount(),
           data.local_event_statistics.GetNonRemoveEventCount(),
           data.server_event_statistics.GetNonRemoveEventCount());
  const std::string indent(static_cast<size_t>(level) * 2, ' ');
  *text += indent + "* " + node->name + line + "\n";
  const std::string event_indent = indent + "    ";
  for (const Event& event : data.server_event_list) *text += event_indent + "> " + event.ToString() + "\n";
  for (const Event& event : data.local_event_list) *text += event_indent + "> " + event.ToString() + "\n";
  for (const TreeNode& child : node->children) AppendNodeText(&child, level + 1, text);
}

std::string EventTree::ToString() const {
  std::string text;
  AppendNodeText(&root_, 0, &text);
  return text;
}

void EventTree::Print() const {
  const std::string text = ToString();
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    LK_LOG(Logger::L_INFO, kComponent, "%s\n", text.substr(start, end - start).c_str());
    start = end + 1;
  }
}

}  // namespace LKEvent
