// DownloadRunner: saves one stored version of a file to a path the user
// chose (restore-runner.h describes how it is put in place).
#pragma once

#include <QString>

#include <cstdint>

#include "ui-backup/explorer/protocol/protocol-runner.h"

class DownloadRunner : public ProtocolRunner {
  Q_OBJECT

 public:
  // `announced_bytes`: the size the server listed for the version (its
  // attributes' included); the reply's file may not be larger
  // (protocol-runner.h).
  DownloadRunner(uint64_t view_id, uint64_t sync_id, uint64_t node_id, const QString& location,
                 const ConnectionEntry& connection, uint64_t announced_bytes);

 protected:
  void makeRequest() override;
  int runProtocol(PObject& reply) override;
  void handleResult(int code, const PObject& reply) override;

 private:
  const uint64_t view_id_;
  const uint64_t sync_id_;
  const uint64_t node_id_;
};
