// DownloadRunner: saves one stored version of a file to a path the user
// chose (restore-runner.h describes how it is put in place).
#pragma once

#include <QString>

#include <cstdint>

#include "ui-backup/explorer/protocol/protocol-runner.h"

class DownloadRunner : public ProtocolRunner {
  Q_OBJECT

 public:
  DownloadRunner(uint64_t view_id, uint64_t sync_id, uint64_t node_id, const QString& location,
                 const ConnectionEntry& connection);

 protected:
  void makeRequest() override;
  int runProtocol(PObject& reply) override;
  void handleResult(int code, const PObject& reply) override;

 private:
  const uint64_t view_id_;
  const uint64_t sync_id_;
  const uint64_t node_id_;
  const QString location_;
};
