// The engine's session layer of the stand-in NAS, on top of the request
// loop of nas-server.cpp:
//   "connect": signs a channel in with a live session (checked like every
//     signed-in action), notes "agent"."device_uuid" and answers with
//     "server"."package_version" and "alive";
//   "alive" on every reply: how long the server keeps the channel open;
//     the channel's idle time-out is at least that long;
//   "@proto" body messages after a header message flagged "body-continue"
//     are read and their members joined into the request;
//   "query_server_info" reports the build and database id of the plan;
//   a reply may be followed by body messages (TakeReplyBody).
// The plan (SessionPlan) comes with the fault plan, so faults.conf can
// change it while the server runs. Keys:
//   build=N               the package build reported (4421)
//   protocol_version=N    the connection test's protocol version (70)
//   database_id=TEXT      the database id reported (empty: the stored one)
//   alive=N               seconds a channel stays open after a reply (30;
//                         0 closes after each reply but "connect")
//   connect_without_alive=1  "connect" replies carry no "alive"
//   alias=TEXT            the server's relay alias in "query_server_info"
//                         ("standin"; "alias=" reports an empty one)
// Threading: the functions are called from the connection threads; they
// keep no state of their own.
#pragma once

#include <cstdint>
#include <string>

#include "lib/protocol/object.h"
#include "lib/protocol/stream-io.h"

class Channel;
class PStream;
class PStreamIO;

namespace nas {

class NasServer;
class Storage;

inline constexpr uint32_t kDefaultAliveSeconds = 30;

struct SessionPlan {
  int build = 4421;
  int protocol_version = 70;
  std::string database_id;  // empty: the stored one
  uint32_t alive = kDefaultAliveSeconds;
  bool connect_without_alive = false;
  std::string alias = "standin";

  // Applies one key of the list above: 0, or -1 for an unknown key or a
  // bad value (the plan unchanged).
  [[nodiscard]] int Apply(const std::string& key, const std::string& value);
};

// The database id the server reports under `plan`.
std::string ReportedDatabaseId(const SessionPlan& plan, const Storage& storage);

// Registers "connect" and the plan-aware "query_server_info"; called by the
// server's constructor after its built-in actions.
void RegisterSessionActions(NasServer* server);

// Reads the body messages that follow `*request` when its "@proto" says
// "body-continue", joining their members (but "@proto") into `*request`;
// `*flags` gets their flags joined with commas ("1,1,0"; empty without a
// body). At most kMaxBodyMessages. 0, or -1 when the channel fails or the
// limit is passed.
inline constexpr int kMaxBodyMessages = 4096;
// `in` reads them (its limits and receive location apply); the first body
// message is received into a copy of `prepared` when it is a map (a
// binary member there with a path receives into that file).
[[nodiscard]] int ReadBodyMessages(PStreamIO& io, PStream& in, PObject* request, std::string* flags,
                                   const PObject& prepared = PObject());

// Sets the reply's "alive" by the plan (none for "connect" under
// connect_without_alive).
void AddAlive(const SessionPlan& plan, const std::string& action, PObject* reply);

// An action may answer with body messages: the array in its reply's
// "@body". TakeReplyBody removes it and flags the reply header with
// "@proto"."body-continue" when it is not empty; SendReplyBody sends the
// elements, each flagged 1 but the last. 0 or -1.
PObject TakeReplyBody(PObject* reply);
[[nodiscard]] int SendReplyBody(Channel& channel, const PObject& parts);
[[nodiscard]] int SendReplyBody(PStreamIO& io, const PObject& parts);

// The channel's wait for the next request: never shorter than "alive".
uint32_t IdleTimeoutSeconds(const SessionPlan& plan, uint32_t base_seconds);

}  // namespace nas
