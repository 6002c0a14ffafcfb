// Test fixture of the engine's connection tests: the stand-in NAS over TLS
// on loopback with one account ("alice"), certificates made with
// `openssl req`, and connection records that reach it directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "client/core/connection.h"
#include "lib/testing/temp-dir.h"
#include "tools/nas-server/nas-server.h"

namespace enginetest {

// A self-signed certificate for `host` (its CN and DNS name) and its key,
// made with `openssl req` in `dir` as <name>.pem and <name>.key. False when
// openssl failed.
bool MakeCertificate(const std::string& dir, const std::string& name, const std::string& host,
                     std::string* cert_path, std::string* key_path);

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Called by StartServer before the stand-in starts, to add the test's
  // own actions.
  virtual void RegisterActions(nas::NasServer&) {}

  // (Re)starts the stand-in on `port` (0: any free port); empty paths keep
  // the server's own certificate (CN 127.0.0.1). The certificate served is
  // the trusted CA file too. The server gains the action "echo_body",
  // which answers with the request's members "first", "second", "third"
  // and "only", followed by "reply_parts" body messages {"part": i}.
  void StartServer(const std::string& cert_path = "", const std::string& key_path = "", int port = 0);
  // The pin of the certificate the stand-in shows now: its signature and
  // the SHA-256 of its DER (both empty when the query failed).
  struct CertificatePin {
    std::string signature;
    std::string sha256;
  };
  CertificatePin Pin();
  // Replaces faults.conf (read before every request).
  void Faults(const std::string& text);

  // A record that reaches the stand-in directly at 127.0.0.1, verifying
  // its certificate for that name, with a live session of alice, the
  // stand-in's database id and version 4.2.<build>; find_connection off.
  ConnectionInfo DirectConnection(uint64_t conn_id, int32_t build = 4421);
  // Stores `info` in the connection manager and makes the first request,
  // which finds no route, has the route test run and goes on over the
  // route found; then `*conn` is a fresh copy from the manager with the
  // route. 0 once the route is stored (whatever that request's result),
  // else the failure.
  int Link(const ConnectionInfo& info, Connection* conn, const ProxyInfo& proxy = ProxyInfo());
  // One "query_user_info" request over `conn`, with the members of
  // `extra` (a map; null: none) added; the client's result.
  int QueryUser(Connection& conn, PObject* reply = nullptr, int timeout = 30, const PObject& extra = PObject());
  // Stores `info` and makes the first request (the route test included):
  // its result.
  int Outcome(const ConnectionInfo& info, const ProxyInfo& proxy = ProxyInfo());

  nas::ServerCounters::Snapshot Counts() { return server_->counters().Get(); }

  larkspan::testing::TempDir dir_;
  std::unique_ptr<nas::NasServer> server_;
  std::string session_;
};

}  // namespace enginetest
