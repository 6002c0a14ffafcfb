// The stand-in NAS's answers about changes and the signed-in user:
//   "long_poll": {"subscribe": [{"view_id", "sync_id", ...}], "timeout"
//     (seconds), "profile_digest"}; held until the newest sync id of a
//     subscribed view passes the one sent, the profiles' digest (fault
//     plan) differs from the one sent, "timeout" ends (capped by the plan's
//     long_poll_hold_ms and by kMaxLongPollSeconds), the client hangs up or
//     the server stops. Answered with "changes" (the ids of the views that
//     passed, each once, in subscription order), "profile_changed" and
//     "profile_digest". A subscription of a view the account does not own
//     refuses the request with SPROTO_ERR_INVALID_VIEW_ID.
//   "query_user_info": "uid", "gid", "is_admin_group" (the state file's
//     admin flag) and the account's views in "view_list"; with
//     "get_groupset" also "group_set" (the state file's groups of the
//     user); with "get_profile" also "user_profiles" (the hashes of the
//     state file's profiles of the user), "view_profiles" and
//     "session_profiles" (the last two one {"view_id", "profiles"} per view
//     of "get_profile_view_filter" that the account owns, other views left
//     out; a view's "profiles" are empty, a task's the hashes of the user's
//     on-write profiles).
// Threading: run on the connection threads; a held long poll blocks only
// its own connection.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nas {

class NasServer;

// Longest hold of a "long_poll", whatever its "timeout" asks.
inline constexpr uint32_t kMaxLongPollSeconds = 3600;
// Most subscriptions one "long_poll" may carry.
inline constexpr size_t kMaxLongPollSubscriptions = 4096;
// The group every account of the stand-in is in.
inline constexpr uint64_t kUsersGroupId = 100;

// Called by the server's constructor after the other actions.
void RegisterChangeActions(NasServer* server);

}  // namespace nas
