// The per-user installer's decision, the closing of the running programs
// and the start of the GUI (the Windows service code, in its Linux form).
//
// Linux forms: the programs carry no ".exe"; closing them is SIGTERM once a
// second, for at most 11 passes while any still runs, then SIGKILL, to this
// user's running copies of the per-user program files in the launcher's
// log-on session (/proc/PID/sessionid), each held by a pidfd through the
// check of lib/platform/stale-process.h; the GUI is started with the
// launcher's arguments as a list, without a shell.
//
// Threads: the launcher's worker thread only. Log component "service_debug".
#pragma once

#include <QString>
#include <QStringList>

#include "launcher/larkspan-service.h"

class WinService : public Service {
 public:
  // How long the programs get to end before they are killed.
  static constexpr int kCloseTimeoutMs = 10000;
  // The programs ended before an upgrade, in this order (files of the
  // per-user program folder's "bin").
  static const QStringList& programNames();

  // `arguments`: the launcher's own, after its program path; handed to
  // larkspan-ui unchanged.
  WinService(LauncherFolders folders, QStringList arguments);
  ~WinService() override;

  void closeRunningApps() override;
  void setCloseTimeout(int timeout_ms) override;
  [[nodiscard]] int upgrade() override;
  [[nodiscard]] int launch() override;
  void readVersions() override;
  // True when there is no per-user copy, else when its build is below the
  // installed one.
  bool needUpgrade() override;
  // Whether the per-user GUI program exists (any kind of entry) in a copy
  // whose unpacking finished (no kUnpackingMark).
  bool hasUserInstallation() const;

 private:
  const QStringList arguments_;
};
