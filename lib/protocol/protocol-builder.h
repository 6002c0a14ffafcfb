// The request envelope every server request carries, and the factory that
// builds it. On top of the caller's members a request gets:
//   "view_id"  (integer, when the view id is not 0)
//   "session"  (text, when the session is not empty)
//   "node_id"  (integer, the root id, when not 0)
//   "_agent"   {"device_uuid" (when known), "platform": "Windows",
//               "type": "backup", "version": {"major": 4, "minor": 2,
//               "mini": 8, "build": 4421}}
//   "_action"  the action name
// (on the wire the two underscored names travel as "agent" and "action",
// first in key order). The agent's version is this client's, whatever the
// server's build number is. Thread contract: one thread per object.
#pragma once

#include <cstdint>
#include <string>

#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"

using Protocol = PObject;

// This client's identity in every request.
inline constexpr const char* kAgentPlatform = "Windows";
inline constexpr const char* kAgentType = "backup";
inline constexpr uint64_t kAgentVersionMajor = 4;
inline constexpr uint64_t kAgentVersionMinor = 2;
inline constexpr uint64_t kAgentVersionMini = 8;
inline constexpr uint64_t kAgentVersionBuild = 4421;

class ProtocolBuilder {
 public:
  ProtocolBuilder(const Protocol& request, uint64_t view_id, uint64_t root_id, const ustring& session,
                  const ustring& device_uuid);
  virtual ~ProtocolBuilder();

  // View, session, root node and device identity, each when set.
  virtual void BuildProtocolHeader();
  // Platform, type and version of the agent.
  virtual void BuildProtocolAgent();
  virtual void BuildProtocolAction(const std::string& action);

  // A copy of the request built so far.
  Protocol GetProtocol() const { return _protocol; }

 protected:
  Protocol _protocol;
  uint64_t view_id;
  ustring session_id;
  uint64_t root_id;
  ustring device_uuid;
};

class ProtocolFactory {
 public:
  ProtocolFactory() = default;

  // Kept, not used when building: the agent is always this client.
  void SetVersionBuilderNumber(int build) { build_number = build; }
  void SetViewId(uint64_t id) { view_id = id; }
  void SetRootId(uint64_t id) { root_id = id; }
  void SetSession(const ustring& s) { session = s; }
  void SetDeviceUUID(const ustring& uuid) { device_uuid = uuid; }

  // Replaces `request` with itself plus the envelope for `action`; the
  // caller's members stay unless the envelope overwrites them.
  void BuildProtocol(const std::string& action, Protocol& request) const;

 private:
  int build_number = 0;
  uint64_t view_id = 0;
  uint64_t root_id = 0;
  ustring session;
  ustring device_uuid;
};
