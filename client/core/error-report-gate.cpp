/*
 * Remembers the last error code told for a connection or a file and compares a new failure with
 * it. ShouldReport both decides and records, so a failure that got true gets false when asked
 * about again; the methods that end states drop what is remembered, after which the same code is
 * told again. One lock covers both maps, so no other thread comes between a decision and its
 * record.
 */
#include "client/core/error-report-gate.h"

#include "lib/protocol/error-codes/error-codes.h"
#include "libquilcat/lib/lock/lock-guard.h"

ErrorReportGate& ErrorReportGate::getInstance() {
  static ErrorReportGate gate;
  return gate;
}

bool ErrorReportGate::ShouldReport(uint64_t conn_id, uint64_t sess_id, const std::string& path, int code,
                                   bool connection_type) {
  cat::LockGuard guard(mu_);
  if (code == ERR_LOCAL_DISKFULL || connection_type) {
    ConnectionState& state = connections_[conn_id];
    int& held = code == ERR_LOCAL_DISKFULL ? state.local_code : state.server_code;
    if (held == code) return false;
    held = code;
    return true;
  }
  const auto connection = connections_.find(conn_id);
  // The connection's own failure was told: a file's record now would say
  // the same again. The file is told once the connection works.
  if (connection != connections_.end() &&
      (connection->second.server_code != 0 || connection->second.local_code != 0)) {
    return false;
  }
  // A failure held back above returns before this line, so its code is not yet taken as told. A
  // new entry starts at 0 and thus differs from a first error code.
  int& told = file_codes_[{sess_id, path}];
  if (told == code) return false;
  told = code;
  return true;
}

void ErrorReportGate::ConnectionAnswered(uint64_t conn_id) {
  cat::LockGuard guard(mu_);
  const auto it = connections_.find(conn_id);
  if (it == connections_.end()) return;
  it->second.server_code = 0;
  if (it->second.local_code == 0) connections_.erase(it);
}

void ErrorReportGate::Succeeded(uint64_t conn_id, uint64_t sess_id, const std::string& path) {
  cat::LockGuard guard(mu_);
  connections_.erase(conn_id);
  file_codes_.erase({sess_id, path});
  file_codes_.erase({sess_id, std::string()});
}

void ErrorReportGate::ForgetConnection(uint64_t conn_id) {
  cat::LockGuard guard(mu_);
  connections_.erase(conn_id);
}

void ErrorReportGate::ForgetTask(uint64_t sess_id) {
  cat::LockGuard guard(mu_);
  // The empty path sorts before the others, so this is the task's first entry and the loop covers
  // the rest.
  auto it = file_codes_.lower_bound({sess_id, std::string()});
  while (it != file_codes_.end() && it->first.first == sess_id) it = file_codes_.erase(it);
}
