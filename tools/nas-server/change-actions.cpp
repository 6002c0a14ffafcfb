/*
 * Serves two requests: one held open until a subscribed view or the profile changes, and one that
 * describes the signed-in user with views, groups and profiles. RegisterChangeActions hands both
 * handlers to the server under their request names. Each handler reaches storage and the
 * test-controlled state through the server in its context, fills the reply, and returns 0 or an
 * error code with a reason.
 */
#include "tools/nas-server/change-actions.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lib/scope-guard.h"
#include "tools/nas-server/nas-server.h"
#include "tools/nas-server/state-file.h"
#include "tools/nas-server/sync-actions.h"

namespace nas {
namespace {

// How often a held poll looks again at what the change signal cannot tell
// it: the client hanging up, the server stopping, the fault plan.
constexpr std::chrono::milliseconds kHoldCheck{50};

// One view the client watches, with the sync id it already has; only a newer id in storage counts
// as a change.
struct Subscription {
  uint64_t view_id = 0;
  uint64_t sync_id = 0;
};

// Alternates between a look at the state and a short wait. Running out of time, a stopping server
// and a client that hung up all end it as success, with whatever the last look found, so an empty
// change list is a normal answer.
unsigned LongPollAction(const ActionContext& ctx, const PObject& request, PObject* reply, std::string* reason) {
  NasServer& server = *ctx.server;
  Storage& storage = server.storage();
  std::vector<Subscription> subscriptions;
  if (request.hasMember("subscribe")) {
    if (!request["subscribe"].isArray() || request["subscribe"].asArray().size() > kMaxLongPollSubscriptions) {
      *reason = "bad subscribe list";
      return SPROTO_ERR_ERR;
    }
    for (const PObject& e : request["subscribe"].asArray()) {
      Subscription s;
      s.view_id = e["view_id"].asUInt64();
      s.sync_id = e["sync_id"].asUInt64();
      // Refusals up to here return before BeginLongPoll, so they are not counted as held polls.
      if (!server.OwnsView(*ctx.account, s.view_id)) {
        *reason = "no such view";
        return SPROTO_ERR_INVALID_VIEW_ID;
      }
      subscriptions.push_back(s);
    }
  }
  const std::string sent_digest = request["profile_digest"].asString().str();
  const uint32_t timeout_seconds = std::min(request["timeout"].asUInt32(), kMaxLongPollSeconds);
  // Widened to 64 bits before the multiplication, so the milliseconds cannot overflow. The fault
  // plan can only shorten the hold: 10000 ms under a plan of 200 becomes 200. The deadline is then
  // fixed, even if the plan changes during the wait.
  std::chrono::milliseconds hold{int64_t{timeout_seconds} * 1000};
  const FaultPlan first_plan = server.CurrentFaults();
  if (first_plan.long_poll_hold_ms > 0) hold = std::min(hold, std::chrono::milliseconds(first_plan.long_poll_hold_ms));
  const auto deadline = std::chrono::steady_clock::now() + hold;
  server.counters().BeginLongPoll(request);
  // Pairs with BeginLongPoll on each way out, the storage failure inside the loop included.
  const larkspan::ScopeGuard hold_end([&server] { server.counters().EndLongPoll(); });

  PObject::array_type changes;
  bool profile_changed = false;
  std::string digest;
  for (;;) {
    // The generation is read before the log, so a change committed after
    // the look below ends the wait at once.
    const uint64_t generation = storage.ChangeGeneration();
    const FaultPlan plan = server.CurrentFaults();
    digest = plan.profile_digest;
    // An empty digest in the plan is not compared, so it does not end the poll for a client that
    // sent one.
    profile_changed = plan.profile_changed || (!digest.empty() && digest != sent_digest);
    changes.clear();
    std::vector<uint64_t> seen;
    for (const Subscription& s : subscriptions) {
      // A view enters `seen` only once it is reported. With view 5 subscribed at sync ids 9 and 3
      // and the newest at 9, the first entry finds nothing, the second still reports the view, and
      // it is listed once.
      if (std::find(seen.begin(), seen.end(), s.view_id) != seen.end()) continue;
      uint64_t newest = 0;
      if (storage.NewestSyncId(s.view_id, &newest) != 0) {
        *reason = "storage failure";
        return SPROTO_ERR_INTERNAL;
      }
      if (newest > s.sync_id) {
        seen.push_back(s.view_id);
        changes.push_back(PObject(s.view_id));
      }
    }
    // Tested before the deadline, so a poll with a timeout of 0 still gets one full look.
    if (!changes.empty() || profile_changed) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline || server.stopping() || (ctx.client_gone && ctx.client_gone())) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // The cast drops fractions: with 0.4 ms left, `left` is 0, and without the extra millisecond
    // the loop would spin until the deadline.
    const auto pause = std::min(left + std::chrono::milliseconds(1), kHoldCheck);
    if (subscriptions.empty()) {
      // No commit can end this poll, only the plan, the stop or the
      // client's hang-up, which the next pass looks at: a poll that wakes
      // on every upload of a backup would take the store's lock each time.
      std::this_thread::sleep_for(pause);
    } else {
      (void)storage.WaitForChange(generation, pause);
    }
  }
  (*reply)["changes"] = changes;
  (*reply)["profile_changed"] = profile_changed;
  (*reply)["profile_digest"] = digest;
  return 0;
}

unsigned QueryUserInfoAction(const ActionContext& ctx, const PObject& request, PObject* reply, std::string* reason) {
  NasServer& server = *ctx.server;
  std::vector<View> views;
  if (server.storage().ListViews(ctx.account->user, &views) != 0) {
    *reason = "storage failure";
    return SPROTO_ERR_INTERNAL;
  }
  (*reply)["uid"] = static_cast<uint64_t>(ctx.account->uid);
  (*reply)["gid"] = kUsersGroupId;
  // Read once, so the view list and the user's groups and profiles below come from the same state.
  const StateFile state = CurrentState(server);
  PObject::array_type view_list;
  for (const View& v : views) {
    PObject view;
    view["view_id"] = v.view_id;
    view["name"] = v.name;
    view["privilege"] = "read-write";
    view["version"] = uint64_t{1};
    const ViewState* told = state.View(v.view_id);
    // Three cases: the state can leave the member out altogether, give its own id, or say nothing,
    // which yields 1.
    if (told == nullptr || !told->node_id_none) view["node_id"] = told && told->node_id ? *told->node_id : uint64_t{1};
    // Only values the state sets replace the defaults. `is_encryption` and `is_mounted` have no
    // default and stay out of the reply otherwise.
    if (told != nullptr) {
      if (told->name) view["name"] = *told->name;
      if (told->privilege) view["privilege"] = *told->privilege;
      if (told->encrypted) view["is_encryption"] = *told->encrypted;
      if (told->mounted) view["is_mounted"] = *told->mounted;
    }
    view_list.push_back(view);
  }
  (*reply)["view_list"] = view_list;
  const UserState user = state.User(ctx.account->user);
  (*reply)["is_admin_group"] = user.is_admin;
  if (request["get_groupset"].asBool()) {
    PObject::array_type groups;
    // With no groups in the state the user is in the users group alone. The conditional yields a
    // temporary vector, which the range-for keeps alive for the whole loop.
    for (uint64_t g : user.groups.empty() ? std::vector<uint64_t>{kUsersGroupId} : user.groups) {
      groups.push_back(PObject(g));
    }
    (*reply)["group_set"] = groups;
  }
  if (request["get_profile"].asBool()) {
    // The state file's profiles are the user's, its on-write profiles
    // those of each owned view's task; views have none of their own.
    PObject::array_type view_profiles;
    PObject::array_type session_profiles;
    // Without a filter list both per-view lists are returned empty.
    if (request["get_profile_view_filter"].isArray()) {
      const PObject::array_type on_write = ProfileRecords(server, user.on_write_profiles, false);
      for (const PObject& id : request["get_profile_view_filter"].asArray()) {
        const uint64_t view_id = id.asUInt64();
        // A view the user does not own is left out silently, whereas the long poll refuses the
        // whole request for one.
        if (!server.OwnsView(*ctx.account, view_id)) continue;
        PObject entry;
        entry["view_id"] = view_id;
        entry["profiles"] = PObject::array_type{};
        view_profiles.push_back(entry);
        entry["profiles"] = on_write;
        session_profiles.push_back(entry);
      }
    }
    (*reply)["user_profiles"] = ProfileRecords(server, user.profiles, false);
    (*reply)["view_profiles"] = view_profiles;
    (*reply)["session_profiles"] = session_profiles;
  }
  return 0;
}

}  // namespace

void RegisterChangeActions(NasServer* server) {
  server->RegisterAction("long_poll", {true, LongPollAction});
  server->RegisterAction("query_user_info", {true, QueryUserInfoAction});
}

}  // namespace nas
