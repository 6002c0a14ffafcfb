// Request envelope.
#include "lib/protocol/protocol-builder.h"

// Adds the envelope on a private copy of the caller's request: the constructor copies it, the
// header, agent and action steps write into the copy, and the factory assigns the result back.
ProtocolBuilder::ProtocolBuilder(const Protocol& request, uint64_t view, uint64_t root, const ustring& session,
                                 const ustring& uuid)
    : _protocol(request), view_id(view), session_id(session), root_id(root), device_uuid(uuid) {}

ProtocolBuilder::~ProtocolBuilder() = default;

void ProtocolBuilder::BuildProtocolHeader() {
  if (view_id != 0) _protocol["view_id"] = view_id;
  // An empty session writes no key, so a "session" member the caller already set survives.
  if (!session_id.empty()) _protocol["session"] = session_id;
  if (root_id != 0) _protocol["node_id"] = root_id;
  if (!device_uuid.empty()) _protocol["_agent"]["device_uuid"] = device_uuid;
}

void ProtocolBuilder::BuildProtocolAgent() {
  // The reference reaches the same member the header step may have given a device_uuid, so that
  // entry stays.
  PObject& agent = _protocol["_agent"];
  agent["platform"] = kAgentPlatform;
  agent["type"] = kAgentType;
  PObject& version = agent["version"];
  version["major"] = kAgentVersionMajor;
  version["minor"] = kAgentVersionMinor;
  version["mini"] = kAgentVersionMini;
  version["build"] = kAgentVersionBuild;
}

void ProtocolBuilder::BuildProtocolAction(const std::string& action) { _protocol["_action"] = ustring(action); }

void ProtocolFactory::BuildProtocol(const std::string& action, Protocol& request) const {
  // View comes before root; both are uint64_t, so swapped arguments would still compile.
  ProtocolBuilder builder(request, view_id, root_id, session, device_uuid);
  builder.BuildProtocolHeader();
  builder.BuildProtocolAgent();
  builder.BuildProtocolAction(action);
  request = builder.GetProtocol();
}
