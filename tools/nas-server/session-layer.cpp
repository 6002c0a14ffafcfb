#include "tools/nas-server/session-layer.h"

#include <algorithm>
#include <charconv>

#include "lib/channel/channel.h"
#include "lib/protocol/stream-channel.h"
#include "lib/protocol/stream-io.h"
#include "lib/protocol/stream.h"
#include "tools/nas-server/nas-server.h"
#include "tools/nas-server/storage.h"

namespace nas {
namespace {

bool ParseInt(const std::string& text, int64_t min, int64_t max, int64_t* out) {
  int64_t v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || ptr != end || v < min || v > max) return false;
  *out = v;
  return true;
}

void PackageVersion(const SessionPlan& plan, PObject* version) {
  (*version)["major"] = uint64_t{4};
  (*version)["minor"] = uint64_t{2};
  (*version)["build"] = static_cast<uint64_t>(plan.build);
}

}  // namespace

int SessionPlan::Apply(const std::string& key, const std::string& value) {
  int64_t n = 0;
  if (key == "build") {
    if (!ParseInt(value, 0, 1000000, &n)) return -1;
    build = static_cast<int>(n);
  } else if (key == "protocol_version") {
    if (!ParseInt(value, 0, 255, &n)) return -1;
    protocol_version = static_cast<int>(n);
  } else if (key == "database_id") {
    database_id = value;
  } else if (key == "alive") {
    if (!ParseInt(value, 0, 86400, &n)) return -1;
    alive = static_cast<uint32_t>(n);
  } else if (key == "connect_without_alive") {
    if (!ParseInt(value, 0, 1, &n)) return -1;
    connect_without_alive = n != 0;
  } else if (key == "alias") {
    alias = value;
  } else {
    return -1;
  }
  return 0;
}

std::string ReportedDatabaseId(const SessionPlan& plan, const Storage& storage) {
  return plan.database_id.empty() ? storage.database_id() : plan.database_id;
}

void RegisterSessionActions(NasServer* server) {
  server->RegisterAction("connect", {true, [](const ActionContext& ctx, const PObject& request, PObject* reply,
                                              std::string*) {
                               ctx.server->counters().SetDeviceUuid(
                                   request["agent"]["device_uuid"].asString().str());
                               PackageVersion(ctx.plan, &(*reply)["server"]["package_version"]);
                               return 0u;
                             }});
  server->RegisterAction("query_server_info",
                         {false, [](const ActionContext& ctx, const PObject&, PObject* reply, std::string*) {
                            Storage& storage = ctx.server->storage();
                            (*reply)["server_id"] = storage.server_id();
                            (*reply)["database_serial"] = ReportedDatabaseId(ctx.plan, storage);
                            (*reply)["server_alias"] = ctx.plan.alias;
                            PackageVersion(ctx.plan, &(*reply)["package_version"]);
                            (*reply)["bhm"]["major"] = uint64_t{7};
                            (*reply)["bhm"]["minor"] = uint64_t{2};
                            (*reply)["bhm"]["build"] = uint64_t{64570};
                            (*reply)["bhm"]["fix"] = uint64_t{0};
                            (*reply)["bhm"]["unique"] = "larkspan_standin";
                            return 0u;
                          }});
}

int ReadBodyMessages(PStreamIO& io, PStream& in, PObject* request, std::string* flags, const PObject& prepared) {
  flags->clear();
  if (!(*request)["@proto"]["body-continue"].asBool()) return 0;
  for (int count = 0; count < kMaxBodyMessages; ++count) {
    PObject part;
    if (count == 0 && prepared.isMap()) part = prepared;
    const int rc = in.Recv(io, part);
    // What arrived of a cut body still counts: its received files are
    // named in the request, for the server to keep or drop.
    if (part.isMap()) {
      for (const auto& [key, value] : part.asMap()) {
        if (key != "@proto") (*request)[key] = value;
      }
    }
    if (rc != 0 || !part.isMap()) return -1;
    const bool more = part["@proto"]["body-continue"].asBool();
    if (!flags->empty()) *flags += ",";
    *flags += more ? "1" : "0";
    if (!more) return 0;
  }
  return -1;
}

void AddAlive(const SessionPlan& plan, const std::string& action, PObject* reply) {
  if (action == "connect") {
    if (plan.connect_without_alive) return;
    // A signed-in channel is always kept for a while: alive=0 closes it
    // after the next request's reply, not after the sign-in.
    (*reply)["alive"] = static_cast<uint64_t>(plan.alive != 0 ? plan.alive : kDefaultAliveSeconds);
    return;
  }
  (*reply)["alive"] = static_cast<uint64_t>(plan.alive);
}

PObject TakeReplyBody(PObject* reply) {
  PObject parts;
  if (!reply->isMap() || !reply->hasMember("@body")) return parts;
  parts = (*reply)["@body"];
  reply->asMap().erase("@body");
  if (parts.isArray() && !parts.asArray().empty()) (*reply)["@proto"]["body-continue"] = uint64_t{1};
  return parts;
}

int SendReplyBody(Channel& channel, const PObject& parts) {
  ChannelStreamIO io(&channel);
  return SendReplyBody(io, parts);
}

int SendReplyBody(PStreamIO& io, const PObject& parts) {
  if (!parts.isArray()) return 0;
  const PObject::array_type& list = parts.asArray();
  for (size_t i = 0; i < list.size(); ++i) {
    PObject part = list[i];
    part["@proto"]["type"] = "body";
    part["@proto"]["body-continue"] = uint64_t{i + 1 < list.size() ? 1u : 0u};
    PStream out;
    if (out.Send(io, part) != 0) return -1;
  }
  return 0;
}

uint32_t IdleTimeoutSeconds(const SessionPlan& plan, uint32_t base_seconds) {
  // A few seconds past "alive", so a client that reuses the channel at the
  // last moment still finds it open.
  return std::max(base_seconds, plan.alive + 5);
}

}  // namespace nas
