/*
 * Holds a long poll at the server for the subscribed tasks of one connection and turns the changed
 * views into pull events for the syncer. Each working pass of DoTask clears the abort flag, copies
 * the subscribed tasks into context_ and polls; a task that is to be pulled is unsubscribed and
 * stays out of later polls until Subscribe is called again. sessions_ is shared with the control
 * methods under mutex_, while context_ is the polling thread's working copy. A held request is
 * reached through abort_flag_, and a failed poll or an old server leads to plain pulls.
 */
#include "client/core/long-poller.h"

#include <vector>

#include "client/core/connection-manager.h"
#include "client/core/error-report-gate.h"
#include "client/core/protocol-client.h"
#include "client/core/ui-ipc.h"
#include "client/event-generator.h"
#include "lib/log.h"
#include "lib/protocol/proto-client.h"
#include "lib/protocol/protocol-builder.h"
#include "lib/protocol/stream.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

constexpr const char* kComponent = "long_poller_debug";

unsigned long long Ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// A copy of the first element of `array` whose "view_id" is `view_id`, or a
// null value.
PObject MatchOne(uint64_t view_id, const PObject& array) {
  if (!array.isArray()) return PObject();
  for (const PObject& element : array.asArray()) {
    if (element.isMap() && element.hasMember("view_id") && element["view_id"].asUInt64() == view_id) {
      return element;
    }
  }
  return PObject();
}

// The "profiles" of the element for `view_id`, or an empty array.
PObject ProfilesOf(uint64_t view_id, const PObject& array) {
  const PObject match = MatchOne(view_id, array);
  if (match.isMap() && match.hasMember("profiles")) return match["profiles"];
  PObject empty;
  // A default PObject is null; the assignment makes it an array with no elements.
  empty = PObject::array_type{};
  return empty;
}

}  // namespace

void LongPoller::Context::Clear() {
  connection.clear();
  subscription_list.clear();
}

LongPoller::LongPoller(uint64_t conn_id, Syncer* syncer) : conn_id_(conn_id), syncer_(syncer) {}

LongPoller::~LongPoller() {
  context_.Clear();
  sessions_.clear();
}

// The flag's address is handed to the protocol client and the error handler as that of a plain
// int, and atomic_ref makes the accesses here atomic. Relaxed order is enough because the flag
// carries no data: the task table it announces is read under mutex_.
void LongPoller::SetAbortFlagLocked(int value) {
  std::atomic_ref<int>(abort_flag_).store(value, std::memory_order_relaxed);
}

bool LongPoller::IsAbortRequested() const {
  return std::atomic_ref<int>(const_cast<int&>(abort_flag_)).load(std::memory_order_relaxed) != 0;
}

int LongPoller::Register(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_INFO, kComponent, "Register session %llu.\n", Ull(sess_id));
  // Registering a task twice keeps its present entry, so a subscribed task does not fall back to
  // unsubscribed.
  sessions_.try_emplace(sess_id, Session(sess_id));
  return 0;
}

int LongPoller::Subscribe(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_DEBUG, kComponent, "Subscribe session %llu.\n", Ull(sess_id));
  auto it = sessions_.find(sess_id);
  if (it == sessions_.end()) {
    LK_LOG(Logger::L_WARNING, kComponent, "Can't find registered session %llu.\n", Ull(sess_id));
    return kNotPolled;
  }
  it->second.status = Session::SUBSCRIBED;
  // A request already held was built without this task, so it has to be given up; the next pass
  // builds one that names it.
  SetAbortFlagLocked(1);
  return 0;
}

// Leaves the abort flag alone: a held request goes on listening for the task, and the next one
// leaves it out.
int LongPoller::Unsubscribe(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_DEBUG, kComponent, "Unsubscribe session %llu.\n", Ull(sess_id));
  auto it = sessions_.find(sess_id);
  if (it != sessions_.end()) it->second.status = Session::UNSUBSCRIBED;
  return 0;
}

int LongPoller::Remove(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_INFO, kComponent, "Remove session %llu.\n", Ull(sess_id));
  // An unknown id changes nothing in the table, so it does not disturb a held request.
  if (sessions_.erase(sess_id) != 0) SetAbortFlagLocked(1);
  return 0;
}

int LongPoller::Pause() {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_INFO, kComponent, "Pause long poller for connection %llu\n.", Ull(conn_id_));
  SetAbortFlagLocked(1);
  return Task::Pause();
}

int LongPoller::Resume() {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_INFO, kComponent, "Resume long poller for connection %llu.\n", Ull(conn_id_));
  SetAbortFlagLocked(0);
  return Task::Resume();
}

int LongPoller::Stop() {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_INFO, kComponent, "Stop long poller for connection %llu.\n", Ull(conn_id_));
  // Both this flag and run_ are needed: the flag ends a held request, and run_ keeps the loop from
  // starting another pass.
  SetAbortFlagLocked(1);
  run_.store(0);
  return Task::Stop();
}

int LongPoller::SetAbort(bool abort) {
  cat::LockGuard guard(mutex_);
  SetAbortFlagLocked(abort ? 1 : 0);
  return 0;
}

void LongPoller::SetAbort(Barrier* barrier) {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_INFO, kComponent, "Set abort with barrier.\n");
  SetAbortFlagLocked(1);
  if (barrier != nullptr) {
    // Counted in under mutex_ before the pointer is stored, so the thread cannot signal a barrier
    // that has not yet counted it.
    barrier->Increase(GetId());
    // A barrier still pending would never be signalled once replaced.
    if (abort_done_barrier_ != nullptr && abort_done_barrier_ != barrier) abort_done_barrier_->Signal(GetId());
    abort_done_barrier_ = barrier;
  }
}

void LongPoller::NotifyAbortDone() {
  cat::LockGuard guard(mutex_);
  if (abort_done_barrier_ != nullptr) {
    abort_done_barrier_->Signal(GetId());
    // The barrier belongs to the waiting caller and may be gone soon after the signal, so the
    // pointer must not be kept.
    abort_done_barrier_ = nullptr;
    LK_LOG(Logger::L_INFO, kComponent, "Abort done.\n");
  }
  SetAbortFlagLocked(0);
}

bool LongPoller::IsRegistered(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  return sessions_.count(sess_id) != 0;
}

bool LongPoller::IsSubscribed(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  auto it = sessions_.find(sess_id);
  return it != sessions_.end() && it->second.status == Session::SUBSCRIBED;
}

void LongPoller::DoTask() {
  LK_LOG(Logger::L_INFO, kComponent, "Long poller (%d) for connection %llu is up.\n", GetId(), Ull(conn_id_));
  error_handler_.SetTaskId(GetId());
  error_handler_.SetAbortFlag(&abort_flag_);
  while (run_.load() != 0) {
    context_.Clear();
    // The flag is cleared before the state and the subscriptions are read. A Subscribe that came
    // earlier is seen by UpdateContext, and one that comes later sets the flag again and cuts the
    // request short, so neither is lost. The call also stands ahead of the PAUSE branch, so a
    // paused poller still answers an Interrupt on its next turn.
    NotifyAbortDone();
    const State state = GetState();
    if (state == STOP) break;
    if (state == PAUSE) {
      ForceSleep(1);
      continue;
    }
    if (!UpdateContext()) {
      Wait(kNothingToDoSeconds);
      continue;
    }
    if (!IsSupportLongPoll()) {
      LK_LOG(Logger::L_DEBUG, kComponent, "Connection %llu doesn't support long poll, fallback to pull event.\n",
             Ull(conn_id_));
      FallBackPullEvent();
      Wait(kOldServerPullSeconds);
      continue;
    }
    const int rc = LongPollEvent();
    if (rc < 0) {
      LK_LOG(Logger::L_ERR, kComponent,
             "Failed to long poll event for connection %llu, fallback to pull event. (code: %d)\n", Ull(conn_id_),
             rc);
      // Whatever the error's action, the tasks fall back to pulling.
      (void)HandleError(rc);
      FallBackPullEvent();
      Wait(kAfterFailureSeconds);
      continue;
    }
    // An aborted poll came back as 0 too, and the flag tells it apart. Skipping the wait lets the
    // next pass pick up the changed tasks at once.
    if (IsAbortRequested()) continue;
    LK_LOG(Logger::L_DEBUG, kComponent, "Long poll for connection %llu successed.\n", Ull(conn_id_));
    Wait(kAfterPollSeconds);
  }
  context_.Clear();
  LK_LOG(Logger::L_INFO, kComponent, "Long poller for connection %llu is down.\n", Ull(conn_id_));
}

// Fills context_ for one pass. False means that the connection is unknown or the registry counts
// no active session for it. True does not promise any subscription: with every task unsubscribed
// the list is empty, and the poll still goes out with the profile digest.
bool LongPoller::UpdateContext() {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_DEBUG, kComponent, "Update Context for connection %llu.\n", Ull(conn_id_));
  Connection connection;
  if (ConnectionManager::getInstance().get(conn_id_, connection) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Invalid connection id: %llu\n", Ull(conn_id_));
    return false;
  }
  Registry& registry = Registry::getInstance();
  if (registry.GetAcitveSessionCount(conn_id_) == 0) {
    LK_LOG(Logger::L_DEBUG, kComponent, "No active session.\n");
    return false;
  }
  // A task that cannot be listened for is skipped by itself, so one bad entry does not keep the
  // others from being polled.
  for (const auto& [sess_id, registered] : sessions_) {
    Registry::Entry entry;
    if (!registry.Find(sess_id, entry)) {
      LK_LOG(Logger::L_WARNING, kComponent, "Invalid session id: %llu\n", Ull(sess_id));
      continue;
    }
    if (entry.pause) {
      LK_LOG(Logger::L_DEBUG, kComponent, "session %llu is paused.\n", Ull(sess_id));
      continue;
    }
    if (registered.status == Session::UNSUBSCRIBED) {
      LK_LOG(Logger::L_DEBUG, kComponent, "session %llu is unsubscribed.\n", Ull(sess_id));
      continue;
    }
    uint64_t sync_id = 0;
    // Read anew on each pass, because a pull in between may have moved the position from which the
    // server is to report.
    if (!entry.event_db || entry.event_db->getSyncId(sync_id) != 0) {
      LK_LOG(Logger::L_ERR, kComponent, "Failed to get current sync id of session %llu.\n", Ull(sess_id));
      continue;
    }
    Session session(sess_id);
    session.sync_id = sync_id;
    session.status = Session::SUBSCRIBED;
    session.entry = entry;
    context_.subscription_list.push_back(std::move(session));
  }
  context_.connection = connection;
  return true;
}

bool LongPoller::IsSupportLongPoll() const {
  const int32_t build = context_.connection.getConnectionInfo().version_info.build_number;
  if (build >= MIN_LONG_POLL_SUPPORT_VERSION) return true;
  LK_LOG(Logger::L_DEBUG, kComponent, "Server version %ld is not support long poll protocol.\n",
         static_cast<long>(build));
  return false;
}

bool LongPoller::IsSupportUpdateConnectionInfo() const {
  const int32_t build = context_.connection.getConnectionInfo().version_info.build_number;
  if (build > MIN_UPDATE_CONNECTION_INFO_SUPPORT_VERSION) return true;
  LK_LOG(Logger::L_DEBUG, kComponent, "Server version %ld is not support update connection info.\n",
         static_cast<long>(build));
  return false;
}

int LongPoller::LongPollEvent() {
  PObject reply;
  const int rc = LongPoll(reply);
  if (rc == ERR_INT) return 0;  // aborted: no failure, the next pass starts at once
  if (rc < 0) return rc;
  // The server took the session: a failure of the connection as a whole
  // is over, and the next one is news to the GUI.
  ErrorReportGate::getInstance().ConnectionAnswered(conn_id_);
  // The gate above is told even if the contents are rejected here: a malformed reply still shows
  // that the connection answers.
  return ProcessResponse(reply);
}

// Takes the build number and the session from this pass's copy of the connection, so UpdateContext
// must have succeeded first.
PObject LongPoller::NewRequest(const char* action) const {
  const ConnectionInfo& info = context_.connection.getConnectionInfo();
  ProtocolFactory factory;
  factory.SetVersionBuilderNumber(info.version_info.build_number);
  factory.SetSession(info.session);
  PObject request;
  factory.BuildProtocol(action, request);
  return request;
}

// Sends one request on a fresh stream. Returns 0 when the reply has no error member, otherwise the
// client's own code or the server's error code translated. An abort comes back as ERR_INT and is
// not logged as an error. Requests carry the session, so messages are logged through
// ProtoMaskedText and new log lines should do the same.
int LongPoller::Exchange(const PObject& request, PObject& reply, int timeout, const char* what,
                         const char* failed) {
  PStream stream;
  ProtocolClient client(&stream, context_.connection);
  client.SetAbortFlag(&abort_flag_);
  LK_LOG(Logger::L_DEBUG, kComponent, "%s request: %s\n", what, ProtoMaskedText(request).c_str_utf8());
  const int rc = client.Request(request, reply, timeout);
  if (rc < 0) {
    if (rc != ERR_INT) {
      LK_LOG(Logger::L_ERR, kComponent, "Failed to send/recv %s request. (code: %d)\n", failed, rc);
    }
    return rc;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "%s response: %s\n", what, ProtoMaskedText(reply).c_str_utf8());
  if (reply.hasMember("error")) {
    LK_LOG(Logger::L_ERR, kComponent, "Get error response: %s.\n", ProtoMaskedText(reply["error"]).c_str_utf8());
    return ProtoResp2ErrorCode(reply["error"]["code"].asUInt32());
  }
  return 0;
}

int LongPoller::LongPoll(PObject& reply) {
  PObject request = NewRequest("long_poll");
  // This limit is for the server, while kLongPollReplySeconds below limits the client's wait. The
  // client's has to stay the longer one, or a quiet hold would end as a failed request.
  request["timeout"] = kLongPollHoldSeconds;
  PObject::array_type subscribe;
  for (const Session& session : context_.subscription_list) {
    LK_LOG(Logger::L_DEBUG, kComponent, "Long pull session %llu (view: %llu, path: %s) since sync id %llu.\n",
           Ull(session.sess_id), Ull(session.entry.view_id), session.entry.remote_path.c_str_utf8(),
           Ull(session.sync_id));
    PObject element;
    element["sync_id"] = session.sync_id;
    element["path"] = session.entry.remote_path;
    element["view_id"] = session.entry.view_id;
    element["node_id"] = session.entry.node_id;
    element["recursive"] = uint64_t{session.entry.recursive ? 1u : 0u};
    subscribe.push_back(element);
  }
  request["subscribe"] = subscribe;
  request["profile_digest"] = profile_digest_;
  return Exchange(request, reply, kLongPollReplySeconds, "Long pull", "long poll");
}

int LongPoller::ProcessResponse(const PObject& reply) {
  if (!reply.hasMember("changes") || !reply["changes"].isArray()) {
    LK_LOG(Logger::L_ERR, kComponent, "Invalid long poll response. (response: %s)\n",
           ProtoMaskedText(reply).c_str_utf8());
    return ERR_SYS;
  }
  const PObject::array_type& changes = reply["changes"].asArray();
  const bool profile_changed = reply.hasMember("profile_changed") && reply["profile_changed"].asBool();
  const bool user_info = IsSupportUpdateConnectionInfo();
  PObject info;
  if (user_info && (!changes.empty() || profile_changed)) {
    // One query serves all tasks of this reply. When it fails, no event has been issued yet, and
    // DoTask falls back to pulling for the polled tasks.
    const int rc = QueryUserInfo(info);
    if (rc < 0) return rc;
  }
  Registry& registry = Registry::getInstance();
  if (profile_changed) {
    Registry::SearchCriteria criteria;
    criteria.connection_id = conn_id_;
    std::vector<Registry::Entry> entries;
    if (registry.Find(criteria, entries) == 0) {
      LK_LOG(Logger::L_ERR, kComponent, "Can't find session id by conn id %llu.\n", Ull(conn_id_));
      return 0;
    }
    // The search was by connection alone, so tasks are updated whether or not this poll listened
    // for them.
    for (const Registry::Entry& entry : entries) UpdateUser(entry.sess_id, entry.view_id, info);
    // Stored only after the updates are issued; any return before this line leaves the old digest
    // in the next request.
    profile_digest_ = reply["profile_digest"].asString().str();
  }
  for (const PObject& change : changes) {
    const uint64_t view_id = change.asUInt64();
    Registry::SearchCriteria criteria;
    criteria.connection_id = conn_id_;
    criteria.view_id = view_id;
    std::vector<Registry::Entry> entries;
    // View 0 would match every view of the connection.
    if (view_id == 0 || registry.Find(criteria, entries) == 0) {
      LK_LOG(Logger::L_WARNING, kComponent, "Can't find session id by view id %llu.\n", Ull(view_id));
      continue;
    }
    // Say view 7 changed and tasks 1 and 2 both belong to it, but 2 was awaiting its pull when the
    // request was built. With user data supported both get the update, and only task 1 is
    // unsubscribed and pulled.
    for (const Registry::Entry& entry : entries) {
      if (user_info) UpdateUser(entry.sess_id, view_id, info);
      // A task of the view that this poll did not listen for has its pull
      // pending already (or is paused): a second pull would only repeat it.
      if (!Listened(entry.sess_id)) continue;
      LK_LOG(Logger::L_DEBUG, kComponent, "Session %llu has events, asking syncer to pull them.\n",
             Ull(entry.sess_id));
      (void)Unsubscribe(entry.sess_id);
      // Has to follow Unsubscribe: the syncer may pull and subscribe the task again very quickly,
      // and an Unsubscribe arriving after that would leave the task out of polling.
      IssueSyncerPullEvent(entry.sess_id, 0, false, false);
    }
  }
  return 0;
}

// Asks the list the request was built from, not sessions_, whose status may have changed while the
// poll was held.
bool LongPoller::Listened(uint64_t sess_id) const {
  for (const Session& session : context_.subscription_list) {
    if (session.sess_id == sess_id) return true;
  }
  return false;
}

int LongPoller::QueryUserInfo(PObject& info) {
  PObject request = NewRequest("query_user_info");
  request["get_privilege"] = uint64_t{1};
  request["get_groupset"] = uint64_t{1};
  request["get_profile"] = uint64_t{1};
  PObject::array_type views;
  for (const Session& session : context_.subscription_list) views.push_back(PObject(session.entry.view_id));
  request["get_profile_view_filter"] = views;
  return Exchange(request, info, kQueryUserReplySeconds, "Query user", "query user");
}

// Builds the event from those parts that the reply holds completely: the admin flag needs the uid
// beside it, and the profiles need all three lists. A reply with only group_set gives an event
// with just that key, and one with none of the parts gives no event.
void LongPoller::UpdateUser(uint64_t sess_id, uint64_t view_id, const PObject& info) {
  if (!info.isMap()) return;  // an old server: nothing was asked
  PObject content;
  if (info.hasMember("is_admin_group") && info.hasMember("uid")) {
    content["is_admin"] = info["is_admin_group"];
    content["uid"] = info["uid"];
  }
  if (info.hasMember("group_set")) content["group_set"] = info["group_set"];
  if (info.hasMember("user_profiles") && info.hasMember("view_profiles") && info.hasMember("session_profiles")) {
    content["user_profiles"] = info["user_profiles"];
    // The user's profiles go on whole, while the view and session lists are cut down to this view.
    // A view without an element gets an empty array, so the key is present either way.
    content["view_profiles"] = ProfilesOf(view_id, info["view_profiles"]);
    content["session_profiles"] = ProfilesOf(view_id, info["session_profiles"]);
  }
  if (!content.isMap() || content.asMap().empty()) return;
  IssueSyncerUserUpdateEvent(sess_id, content);
}

// Asks for one pull per task of this pass. Because the task is unsubscribed first, later passes
// against an old server do not pull it again until Subscribe has been called for it.
void LongPoller::FallBackPullEvent() {
  for (const Session& session : context_.subscription_list) {
    (void)Unsubscribe(session.sess_id);
    IssueSyncerPullEvent(session.sess_id, 0, false, false);
  }
}

// error_handler_ fills in type and action. A connection error goes on to the GUI report, a session
// error is only logged here, and any other type just has its action returned.
int LongPoller::HandleError(int code) {
  LK_LOG(Logger::L_DEBUG, kComponent, "HandleError: %d.\n", code);
  ErrorType type = ERR_TYPE_NONE;
  ErrorAction action = ACTION_DEFAULT;
  error_handler_.HandleError(code, context_.connection, type, action);
  if (type == ERR_TYPE_SESSION) {
    LK_LOG(Logger::L_DEBUG, kComponent, "Long poller catched a session-related error '%s' (%d) (ignoring).\n",
           GetErrorStringUtf8(code), code);
  } else if (type == ERR_TYPE_CONNECTION) {
    ReportConnectionError(code);
  }
  return action;
}

// The gate is asked first because a lasting failure comes through here pass after pass;
// ConnectionAnswered in LongPollEvent makes the next failure reportable again.
void LongPoller::ReportConnectionError(int code) {
  // Told once per failure of the connection, as the workers' own reports.
  if (!ErrorReportGate::getInstance().ShouldReport(conn_id_, 0, std::string(), code, /*connection_type=*/true)) return;
  // Sent without any lock held: the GUI may be slow to accept.
  (void)UI_IPC::ReportConnectionErrorToUI(conn_id_, 0, code, &abort_flag_);
}
