/*
 * Runs a NAS server inside the test process and drives the engine's real connection code against
 * it. SetUp prepares the process-wide state and starts the server; a test then takes a record from
 * DirectConnection and passes it to Link or Outcome, which store it in the ConnectionManager
 * singleton and send a first request through QueryUser. That singleton outlives each test, so it
 * is cleared at both ends.
 */
#include "client/core/testing/standin-fixture.h"

#include <fstream>

#include "client/core/connection-manager.h"
#include "client/core/testing/ui-port.h"
#include "client/core/protocol-client.h"
#include "lib/channel/channel.h"
#include "lib/platform/child-process.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/proto-ui/larkspan.h"
#include "lib/protocol/protocol-builder.h"
#include "lib/protocol/stream.h"
#include "lib/utility-lock.h"

namespace enginetest {
namespace {

// The temporary stream is closed at the end of the statement, so the text is written out before
// the function returns.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

}  // namespace

// Both output paths are set before openssl runs, so they are filled in even when the result is
// false. The key is written without a passphrase and the certificate lasts two days.
bool MakeCertificate(const std::string& dir, const std::string& name, const std::string& host,
                     std::string* cert_path, std::string* key_path) {
  *cert_path = dir + "/" + name + ".pem";
  *key_path = dir + "/" + name + ".key";
  platform::ProgramResult result;
  const int rc = platform::RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                     "ec_paramgen_curve:P-256", "-nodes", "-days", "2", "-subj", "/CN=" + host,
                                     "-addext", "subjectAltName=DNS:" + host, "-keyout", *key_path, "-out",
                                     *cert_path},
                                      "", &result);
  return rc == 0 && result.exit_code == 0;
}

void StandinTest::SetUp() {
  // The engine's notifications go to a port of this test's, where nobody
  // listens: the default GUI port is the first one a real larkspan-ui
  // under test takes. A case that listens for them names its own port.
  ASSERT_EQ(larkspan::testing::UseUnusedUiPort(dir_.path()), 0);
  // The accounts file has to be in place before StartServer, which uses this folder as the
  // server's data directory and opens a session for alice.
  WriteFile(dir_.path() + "/accounts.conf", "alice plain:wonder\n");
  ConnectionManager::getInstance().clear();
  // The device id is set only when empty, so later tests in the same process keep the first one.
  if (DeviceUUID::GetInstance().GetUUID().empty()) DeviceUUID::GetInstance().SetUUID(DeviceUUID::Generate());
  StartServer();
}

void StandinTest::TearDown() {
  ConnectionManager::getInstance().clear();
  server_.reset();
}

void StandinTest::StartServer(const std::string& cert_path, const std::string& key_path, int port) {
  // Destroys the running server before the next is constructed; the assignment alone would build
  // the new one first.
  server_.reset();
  server_ = std::make_unique<nas::NasServer>();
  server_->RegisterAction("echo_body", {false, [](const nas::ActionContext&, const PObject& request, PObject* reply,
                                                  std::string*) {
                                          for (const char* key : {"first", "second", "third", "only"}) {
                                            if (request.hasMember(key)) (*reply)[key] = request[key];
                                          }
                                          PObject::array_type parts;
                                          for (uint64_t i = 0; i < request["reply_parts"].asUInt64(); ++i) {
                                            PObject part;
                                            part["part"] = i;
                                            parts.push_back(part);
                                          }
                                          // With reply_parts 2 the body is {"part": 0}, {"part":
                                          // 1}; with 0 the reply has no "@body" member.
                                          if (!parts.empty()) (*reply)["@body"] = parts;
                                          return 0u;
                                        }});
  RegisterActions(*server_);
  nas::ServerOptions options;
  options.data_dir = dir_.path();
  options.port = port;
  options.cert_path = cert_path;
  options.key_path = key_path;
  std::string error;
  ASSERT_EQ(server_->Start(options, &error), 0) << error;
  // This setting belongs to the process, not to one connection, so each restart points it at the
  // certificate now served.
  Channel::SetVerifyCAPath(ustring(server_->cert_path()));
  // A restart replaces the session too; records built earlier still carry the previous one.
  session_ = server_->NewSession("alice");
}

// Asks through a client of its own, without the connection manager, so a pin describes the
// certificate shown at the time of the call and must be taken again after a restart with another
// one.
StandinTest::CertificatePin StandinTest::Pin() {
  Larkspan client;
  client.SetServer("127.0.0.1", server_->port());
  client.SetSSL(true, false, "", "");
  Larkspan::ServerInfo info;
  if (client.QueryServer(info) != 0) return {};
  return {client.GetCurrentSSLSignature(), client.GetCurrentSSLCertificateHash()};
}

// Returns the first failure of storing, fetching or requesting. Unlike Link, it reports a failed
// request even when a route was stored.
int StandinTest::Outcome(const ConnectionInfo& info, const ProxyInfo& proxy) {
  ConnectionManager& manager = ConnectionManager::getInstance();
  if (int rc = manager.add(info, proxy, TunnelInfo()); rc != 0) return rc;
  Connection conn;
  if (int rc = manager.get(info.conn_id, conn); rc != 0) return rc;
  // The first request finds the route and goes on over it.
  return QueryUser(conn);
}

void StandinTest::Faults(const std::string& text) { WriteFile(dir_.path() + "/faults.conf", text); }

// Port, session and database id are copied from the running server, so call this after StartServer
// and again after a restart.
ConnectionInfo StandinTest::DirectConnection(uint64_t conn_id, int32_t build) {
  ConnectionInfo info;
  info.conn_id = conn_id;
  info.c_mode = AutoConnectResult::METHOD_DIRECT_LAN;
  info.server_name = "127.0.0.1";
  info.server_ip = "127.0.0.1";
  info.server_port = server_->port();
  info.find_connection = false;
  info.use_ssl = true;
  info.session = session_;
  info.bh_id = server_->storage().database_id();
  info.version_info.major = 4;
  info.version_info.minor = 2;
  info.version_info.build_number = build;
  return info;
}

int StandinTest::Link(const ConnectionInfo& info, Connection* conn, const ProxyInfo& proxy) {
  ConnectionManager& manager = ConnectionManager::getInstance();
  if (int rc = manager.add(info, proxy, TunnelInfo()); rc != 0) return rc;
  Connection first;
  if (int rc = manager.get(info.conn_id, first); rc != 0) return rc;
  // No route yet: this request has the route found and stored, then goes
  // on over it. A record made for another server build than the stand-in's
  // fails there (a changed or too old build), with the route stored all
  // the same.
  const int rc = QueryUser(first);
  // The record is fetched again because the route is looked for in the manager's current state,
  // not in the copy the request used.
  if (int got = manager.get(info.conn_id, *conn); got != 0) return got;
  if (conn->getCurrentConnectionInfo().c_mode != AutoConnectResult::METHOD_UNKNOWN) return 0;
  // A request that succeeded without leaving a route must not look like success: rc 0 becomes
  // -101, while any other rc is passed on.
  return rc != 0 ? rc : -101;
}

int StandinTest::QueryUser(Connection& conn, PObject* reply, int timeout, const PObject& extra) {
  PStream stream;
  ProtocolClient client(&stream, conn);
  ProtocolFactory factory;
  // The session comes from the connection's record rather than from session_, so a test can send a
  // different one by changing the record.
  factory.SetSession(conn.getConnectionInfo().session);
  PObject request;
  factory.BuildProtocol("query_user_info", request);
  if (extra.isMap()) {
    // Added after the builder has run, so a member of the same name replaces the builder's value.
    for (const auto& [key, value] : extra.asMap()) request[key] = value;
  }
  PObject ignored;
  return client.Request(request, reply != nullptr ? *reply : ignored, timeout);
}

}  // namespace enginetest
