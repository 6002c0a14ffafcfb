#include "client/event-tree/event.h"

namespace LKEvent {

const char* Event::GetSourceString() const {
  switch (source_) {
    case SOURCE_ANY: return "Any";
    case SOURCE_SERVER: return "Server";
    case SOURCE_LOCAL: return "Local";
    default: return "Unknown";
  }
}

const char* Event::GetEventTypeString() const {
  switch (type_) {
    case EV_ANY: return "Any";
    case EV_EMPTY: return "Empty";
    case EV_CREATE: return "Create";
    case EV_MODIFY: return "Modify";
    case EV_REMOVE: return "Remove";
    case EV_RENAME: return "Rename";
    case EV_RENAME_TO: return "RenameTo";
    case EV_THREE_WAY_MERGE: return "ThreeWayMerge";
    case EV_EXPAND: return "Expand";
    case EV_RESCAN: return "Rescan";
    case EV_EXPAND_DELETE: return "ExpandDelete";
    default: return "Unknown";
  }
}

const char* Event::GetStatusString() const {
  switch (status_) {
    case STATUS_ANY: return "Any";
    case STATUS_WAIT: return "Waitting";
    case STATUS_PROCESS: return "Processing";
    case STATUS_BLOCK: return "Blocking";
    case STATUS_DONE: return "Done";
    case STATUS_ABORT: return "Abort";
    default: return "Unknown";
  }
}

const char* Event::GetFileTypeString() const {
  switch (file_type_) {
    case FTYPE_ANY: return "Any";
    case FTYPE_FILE: return "File";
    case FTYPE_DIRECTORY: return "Dir";
    case FTYPE_SYMBOLIC_LINK: return "SymLink";
    default: return "Unknown";
  }
}

const char* Event::GetAttributeString() const { return IsMergeable() ? "Mergeable" : "Non-mergeable"; }

std::string Event::ToString() const {
  std::string text = "{type: ";
  text += GetEventTypeString();
  text += ", source: ";
  text += GetSourceString();
  text += ", file_type: ";
  text += GetFileTypeString();
  text += ", path: ";
  text += path_;
  text += ", status: ";
  text += GetStatusString();
  text += ", sync_id: " + std::to_string(sync_id_);
  text += ", max_id: " + std::to_string(max_sync_id_);
  text += ", sess_id: " + std::to_string(session_id_);
  text += ", attribute: ";
  text += GetAttributeString();
  text += "}";
  return text;
}

EventStatistics EventStatistics::Stat(const EventList& list) {
  EventStatistics stat;
  for (const Event& event : list) {
    ++stat.event_count_;
    if (event.IsProcessing() || event.IsAbort()) ++stat.processing_event_count_;
    if (!event.IsRemoveEvent()) ++stat.non_remove_event_count_;
  }
  return stat;
}

EventStatistics& EventStatistics::operator+=(const EventStatistics& other) {
  event_count_ += other.event_count_;
  processing_event_count_ += other.processing_event_count_;
  non_remove_event_count_ += other.non_remove_event_count_;
  return *this;
}

EventStatistics& EventStatistics::operator-=(const EventStatistics& other) {
  event_count_ -= other.event_count_;
  processing_event_count_ -= other.processing_event_count_;
  non_remove_event_count_ -= other.non_remove_event_count_;
  return *this;
}

std::string EventStatistics::ToString() const {
  return "{count: " + std::to_string(event_count_) + ", processing: " + std::to_string(processing_event_count_) +
         ", non-remove: " + std::to_string(non_remove_event_count_) + "}";
}

void ReferentialAction::AddConstraint(EventRef source, Action action, EventRef target) {
  constraint_hash_[source] = std::make_pair(action, target);
  constrainted_set_.insert(target);
}

bool ReferentialAction::GetConstraint(EventRef source, Action& action, EventRef& target) const {
  const auto it = constraint_hash_.find(source);
  if (it == constraint_hash_.end()) return false;
  action = it->second.first;
  target = it->second.second;
  return true;
}

void ReferentialAction::RemoveConstraint(EventRef source) {
  const auto it = constraint_hash_.find(source);
  if (it == constraint_hash_.end()) return;
  constrainted_set_.erase(it->second.second);
  constraint_hash_.erase(it);
}

void ReferentialAction::Clear() {
  constraint_hash_.clear();
  constrainted_set_.clear();
}

}  // namespace LKEvent
