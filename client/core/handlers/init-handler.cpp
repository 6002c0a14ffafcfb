/*
 * Starts a task: it checks the event database, refreshes the user's data from newer servers,
 * resets the stored merge counts and issues the first pull or rescan. Handle runs these steps in a
 * fixed order, and a failure in one returns before the next. UpdateConnectionInfo turns the reply
 * that QueryUserInfo fetches into an update event, using MatchOne to pick the profiles of the
 * task's view. Because the query comes first, a failed one leaves the merge counts as they were
 * and the queue without new work.
 */
#include "client/core/handlers/init-handler.h"

#include <memory>

#include "client/core/protocol-client.h"
#include "client/event-generator.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/proto-client.h"

namespace {

constexpr const char* kLog = "worker_debug";

// The "profiles" array of a matched element; an empty array for none.
PObject ProfilesOf(const PObject& element) {
  PObject profiles;
  if (element.hasMember("profiles")) {
    profiles = element["profiles"];
  } else {
    profiles = PObject::array_type();
  }
  return profiles;
}

}  // namespace

// Elements that are not maps are skipped and the first match wins. A list that is not an array
// gives the same null value as no match, so callers need only one check.
PObject InitHandler::MatchOne(uint64_t view_id, const PObject& list) {
  if (!list.isArray()) return PObject();
  for (const PObject& element : list.asArray()) {
    if (element.isMap() && element["view_id"].asUInt64() == view_id) return element;
  }
  return PObject();
}

int InitHandler::Handle() {
  EventContext& context = GetContext();
  const Registry::Entry entry = context.GetEntry();
  const auto sess_id = static_cast<unsigned long long>(entry.sess_id);

  uint64_t sync_id = 0;
  // The read itself is the test. The value goes to the log only; the pulls below start from 0
  // whatever it is.
  if (context.GetEventDatabaseSafe()->getSyncId(sync_id) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get sync id of session %llu.", sess_id);
    return ERR_SYS;
  }
  LK_LOG(Logger::L_INFO, kLog, "Initialize session %llu with sync_id: %llu", sess_id,
         static_cast<unsigned long long>(sync_id));

  // Strictly greater: build 4099 skips the query, build 4421 makes it.
  if (context.GetConnectionInfo().version_info.build_number > kLastBuildWithoutUserQuery) {
    LK_LOG(Logger::L_INFO, kLog, "Update connection info by query user.");
    const int rc = UpdateConnectionInfo();
    if (rc < 0) return rc;
  }

  // Sets the stored counts back to 1, so a path that had reached 2 is merged once, not twice.
  if (context.GetEventDatabaseSafe()->resetThreeWayMergeEventRefCnt(1) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to resetThreeWayMergeEventRefCnt for session %llu", sess_id);
    return ERR_SYS;
  }

  const bool merge = !entry.sync_mode;
  const char* remote = entry.remote_path.c_str_utf8();
  switch (entry.sync_direction) {
    case TWO_WAY:
      LK_LOG(Logger::L_INFO, kLog, "Start pull event and rescan later for session '%llu' path [%s] (merge: %d).",
             sess_id, remote, merge ? 1 : 0);
      IssueSyncerPullEvent(entry.sess_id, 0, true, merge);
      break;
    case ONE_WAY_UPLOAD:
      LK_LOG(Logger::L_INFO, kLog, "Start rescan for session '%llu' path [%s] (merge: %d).", sess_id, remote,
             merge ? 1 : 0);
      IssueRescanEvent(entry.sess_id, "/", merge);
      break;
    // Takes every direction not named above. The pull is issued with no later rescan and no merge,
    // whatever sync_mode says.
    default:
      LK_LOG(Logger::L_INFO, kLog, "Start pull event for session '%llu' path [%s] (merge: %d).", sess_id, remote,
             merge ? 1 : 0);
      IssueSyncerPullEvent(entry.sess_id, 0, false, false);
      break;
  }
  return 0;
}

int InitHandler::UpdateConnectionInfo() {
  PObject response;
  const int rc = QueryUserInfo(response);
  if (rc < 0) return rc;

  const uint64_t view_id = GetContext().GetEntry().view_id;
  PObject content;
  bool update = false;
  // Each group of fields is taken whole or not at all: a reply with "uid" but no "is_admin_group"
  // adds neither.
  if (response.hasMember("is_admin_group") && response.hasMember("uid")) {
    content["is_admin"] = response["is_admin_group"];
    content["uid"] = response["uid"];
    update = true;
  }
  if (response.hasMember("group_set")) {
    content["group_set"] = response["group_set"];
    update = true;
  }
  // All three lists must be present. A reply lacking only "session_profiles" leaves the user and
  // view profiles out too.
  if (response.hasMember("user_profiles") && response.hasMember("view_profiles") &&
      response.hasMember("session_profiles")) {
    content["user_profiles"] = response["user_profiles"];
    const PObject view = MatchOne(view_id, response["view_profiles"]);
    const PObject session = MatchOne(view_id, response["session_profiles"]);
    // A view without an element in the list yields an empty array here, so the key is still set
    // and holds an array.
    content["view_profiles"] = ProfilesOf(view);
    content["session_profiles"] = ProfilesOf(session);
    update = true;
  }
  if (!update) return 0;
  IssueSyncerUserUpdateEvent(GetContext().GetEntry().sess_id, content);
  return 0;
}

int InitHandler::QueryUserInfo(PObject& response) {
  EventContext& context = GetContext();
  PObject request;
  context.GetProtocolFactory().BuildProtocol("query_user_info", request);
  request["get_privilege"] = true;
  request["get_groupset"] = true;
  request["get_profile"] = true;
  request["get_profile_view_filter"] = PObject::array_type{PObject(context.GetEntry().view_id)};

  std::unique_ptr<ProtocolClient> client = context.GetProtocolClient();
  // Lets an abort reach a request that may otherwise wait up to kRequestTimeoutSeconds.
  client->SetAbortFlag(context.GetAbortFlagValue());
  if (Logger::IsEnabled(Logger::L_DEBUG, kLog)) {
    PObject logged = request;
    // Erased from `logged`, not from `request`, which is still to be sent.
    if (logged.isMap()) logged.asMap().erase("session");
    LK_LOG(Logger::L_DEBUG, kLog, "Query user request: %s", ProtoMaskedText(logged).c_str_utf8());
  }
  const int rc = client->Request(request, response, kRequestTimeoutSeconds);
  if (rc == ERR_INT) return ERR_INT;
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to send/recv query user request. (code: %d)", rc);
    return rc;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "Query user response: %s", ProtoMaskedText(response).c_str_utf8());
  // A request that went through can still carry a refusal, so the reply is checked separately from
  // rc.
  if (response.hasMember("error")) {
    LK_LOG(Logger::L_ERR, kLog, "Get error response: %s.", ProtoMaskedText(response["error"]).c_str_utf8());
    return ProtoResp2ErrorCode(response["error"]["code"].asUInt32());
  }
  return 0;
}
