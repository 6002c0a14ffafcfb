// Settings: the engine's configuration, every path, port and switch that
// larkspan-daemon takes from outside. One process-wide instance
// (getInstance), holding built-in defaults until the engine entry loads the
// key=value file "client.conf" (written by larkspan-ui before every engine
// start) at start-up, before the logger or any other thread exists. After
// that nothing changes it.
//
// Defaults: the databases, the system filter list, the pid file and the
// log files lie in the per-user data root (the local application-data
// folder's "LarkspanBackup"); when that folder cannot be determined they
// are empty. A value from the file wins over a default.
//
// Thread-safe: every getter and the load take mu_, a plain mutex; string
// getters return copies. No other lock is taken while mu_ is held. The load
// logs nothing (it runs before the logger exists).
#pragma once

#include <cstdint>

#include "lib/ustring/ustring.h"
#include "libquilcat/lib/lock/thread-mutex.h"

class Settings {
 public:
  // The process's instance, made with the defaults on the first call
  // (concurrent first calls are safe).
  static Settings& getInstance();

  // An instance with the built-in defaults. The engine uses getInstance();
  // tests make their own.
  Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // loadConfigSettings's result for a file that was not read.
  static constexpr int kConfigNotRead = -1;

  // Reads the key=value file at `path` and applies it. Returns 0 when the
  // file was read; kConfigNotRead when it was not (empty path, unreadable file, or a
  // malformed line anywhere), and then no setting changes. A key that is
  // absent or has an empty value ("") leaves its setting as it was; keys
  // that are not settings are ignored. Integers read as a text stream reads
  // them ("5000abc" is 5000, "abc" is 0); booleans are true only for
  // exactly "true".
  [[nodiscard]] int loadConfigSettings(const ustring& path);

  // Worker threads for file events; never below 1.
  unsigned getWorkerCount() const;
  // The GUI's notification port; the engine listens from this + 1 upward.
  int getUIPort() const;
  // Log to standard output instead of the log file.
  bool isForeground() const;
  // Local port of the connection relay program (0: none known).
  int getPunchdPort() const;
  // A file another program holds open may be read from a shadow copy.
  bool isSupportSnapshot() const;
  // "snapshot_retry_ms": the pause after a shadow copy could not be had
  // (no service, or it refused), doubled after each further failure up to
  // 60 times this; 60000 (1 minute, up to 1 hour) by default, never below
  // 1. Tests shorten it.
  int64_t getSnapshotRetryMs() const;

  ustring getHistoryDbPath() const;
  ustring getFStatDbPath() const;
  ustring getFilterDbPath() const;
  // The system black list of version 0.
  ustring getSystemFilterPath() const;
  // The system black list of version 4150: getSystemFilterPath() + "-v4150".
  ustring getSystemFilterV4150Path() const;
  // Empty: no pid file is written.
  ustring getPidFilePath() const;
  ustring getLogFilePath() const;
  ustring getLogLevelFilePath() const;
  // CA bundle for verifying servers; empty: none set.
  ustring getCertPath() const;
  // Name of a task's hidden working folder.
  ustring getWorkDirName() const;
  // Non-empty: listen on this local socket instead of the loopback port.
  ustring getSocketPath() const;
  // Non-empty: send notifications to this local socket instead of ui_port.
  ustring getUISocketPath() const;

 private:
  mutable cat::ThreadMutex mu_;
  ustring history_db_path_;      // guarded by mu_
  ustring fstat_db_path_;        // guarded by mu_
  ustring filter_db_path_;       // guarded by mu_
  ustring system_filter_path_;   // guarded by mu_
  ustring pid_file_path_;        // guarded by mu_
  ustring log_file_path_;        // guarded by mu_
  ustring log_level_file_path_;  // guarded by mu_
  ustring cert_path_;            // guarded by mu_
  ustring work_dir_name_;        // guarded by mu_
  unsigned worker_count_ = 3;    // guarded by mu_
  ustring socket_path_;          // guarded by mu_
  ustring ui_socket_path_;       // guarded by mu_
  int ui_port_ = 1024;           // guarded by mu_
  bool is_foreground_ = false;   // guarded by mu_
  bool support_snapshot_ = false;  // guarded by mu_
  int64_t snapshot_retry_ms_ = 60000;  // guarded by mu_
  int punchd_port_ = 0;          // guarded by mu_
};
