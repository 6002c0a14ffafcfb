#include "client/core/abort-filter.h"

#include "client/event/event-type.h"
#include "lib/duvu-framework/channel-handler-context.h"
#include "lib/log.h"

namespace {

constexpr const char* kLog = "abort_filter_debug";

template <typename T>
bool MatchValue(const T& value, const T& criterion, bool is_set, bool is_exact) {
  if (!is_exact && !is_set) return true;
  return value == criterion;
}

bool MatchId(uint64_t id, const std::set<uint64_t>& ids, bool is_exact) {
  if (!is_exact && ids.empty()) return true;
  return ids.count(id) != 0;
}

std::string IdList(const std::set<uint64_t>& ids) {
  std::string text;
  for (uint64_t id : ids) {
    if (!text.empty()) text += ", ";
    text += std::to_string(id);
  }
  return text;
}

std::string TypeName(int type) { return type == 0 ? std::string("No") : EventSystem::EventTypeTrait::GetName(type).str(); }

}  // namespace

void AbortFilter::SetSession(uint64_t id) {
  sess_id_set_.clear();
  sess_id_set_.insert(id);
}

void AbortFilter::SetConnection(uint64_t id) {
  conn_id_set_.clear();
  conn_id_set_.insert(id);
}

bool AbortFilter::MatchSession(uint64_t id, bool is_exact) const { return MatchId(id, sess_id_set_, is_exact); }

bool AbortFilter::MatchConnection(uint64_t id, bool is_exact) const { return MatchId(id, conn_id_set_, is_exact); }

bool AbortFilter::MatchPath(const ustring& path, bool is_exact) const {
  return MatchValue(path.str(), path_.str(), !path_.empty(), is_exact);
}

bool AbortFilter::MatchEventType(int type, bool is_exact) const {
  return MatchValue(type, event_type_, event_type_ != 0, is_exact);
}

bool AbortFilter::MatchEventGroupType(int type, bool is_exact) const {
  return MatchValue(type, event_group_type_, event_group_type_ != 0, is_exact);
}

bool AbortFilter::MatchReason(int reason, bool is_exact) const {
  if (!is_exact && reason_ == REASON_NONE) return true;
  return (reason & reason_) != 0;
}

void AbortFilter::Abort(Duvu::ChannelHandlerContext& channel_context) const {
  auto* context = dynamic_cast<AbortableContext*>(&channel_context);
  if (context == nullptr) return;
  const int accepted = context->GetAcceptedAbortReason();
  const EventHandle event = context->GetEvent();
  const bool selected = MatchSession(context->GetSessionId(), false) &&
                        MatchConnection(context->GetConnectionId(), false) &&
                        MatchPath(context->GetPath(), false) && MatchReason(accepted, false) &&
                        static_cast<bool>(event) && MatchEventType(event.GetType(), false) &&
                        MatchEventGroupType(event.GetTypeGroup(), false);
  if (!selected || !context->IsAbortable()) return;
  if (spare_unchanged_source_ && context->IsSourceUnchanged()) {
    LK_LOG(Logger::L_INFO, kLog, "Keep job context %p: its file '%s' is as its work read it\n",
           static_cast<void*>(&channel_context), context->GetPath().c_str_utf8());
    return;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "Abort job context %p\n", static_cast<void*>(&channel_context));
  context->SetAbort(true, reason_);
}

cat::SharedPointer<Duvu::ChannelTaskReport> AbortFilter::Report(Duvu::ChannelHandlerContext& channel_context) const {
  auto* context = dynamic_cast<AbortableContext*>(&channel_context);
  if (context == nullptr) return cat::SharedPointer<Duvu::ChannelTaskReport>();
  const TransferStatus transfer = context->GetTransferStatus();
  return cat::SharedPointer<Duvu::ChannelTaskReport>(new WorkerStatus(context->GetSessionId(),
                                                                      context->GetWorkingType(), context->GetPath(),
                                                                      transfer.sent_size, transfer.total_size, 0));
}

std::string AbortFilter::ToString() const {
  return "{path: '" + path_.str() + "', event_type: '" + TypeName(event_type_) + "', group_type: '" +
         TypeName(event_group_type_) + "', reason: '" + std::to_string(reason_) + "', sess_id: [" +
         IdList(sess_id_set_) + "], conn_id: [" + IdList(conn_id_set_) + "]}";
}
