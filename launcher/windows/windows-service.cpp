#include "launcher/windows/windows-service.h"

#include <QProcess>

#include <csignal>
#include <string>
#include <vector>

#include "lib/log.h"
#include "lib/platform/thread.h"
#include "lib/platform/fs.h"
#include "lib/platform/owner-only.h"
#include "lib/platform/stale-process.h"

namespace {

constexpr const char* kLog = "service_debug";
constexpr int kPassPauseMs = 1000;

std::string Local(const QString& path) { return path.toUtf8().toStdString(); }

}  // namespace

const QStringList& WinService::programNames() {
  static const QStringList names = {"larkspan-ui", "larkspan-daemon", "larkspan-updater", "larkspan-connect"};
  return names;
}

WinService::WinService(LauncherFolders folders, QStringList arguments)
    : Service(std::move(folders)), arguments_(std::move(arguments)) {
  close_timeout_ms_ = kCloseTimeoutMs;
}

WinService::~WinService() = default;

void WinService::setCloseTimeout(int timeout_ms) { close_timeout_ms_ = timeout_ms; }

void WinService::readVersions() {
  readTargetVersion();
  readSourceVersion();
  LK_LOG(Logger::L_DEBUG, kLog, "Source version: ('%s', '%s')\n", qUtf8Printable(per_user_.build),
         qUtf8Printable(per_user_.icon_overlay));
  LK_LOG(Logger::L_DEBUG, kLog, "Target version: ('%s', '%s')\n", qUtf8Printable(installed_.build),
         qUtf8Printable(installed_.icon_overlay));
}

bool WinService::hasUserInstallation() const {
  const QString gui = perUserGuiProgram();
  platform::NodeInfo info;
  if (gui.isEmpty() || platform::StatNoFollow(Local(gui), &info) != 0) return false;
  // An unpacking cut short: whatever it wrote is no installation.
  const QString mark = folders_.program_folder + "/" + kUnpackingMark;
  return platform::StatNoFollow(Local(mark), &info) != 0;
}

bool WinService::needUpgrade() {
  const int per_user = BuildNumberOf(per_user_.build);
  const int installed = BuildNumberOf(installed_.build);
  LK_LOG(Logger::L_DEBUG, kLog, "source version = %d, target version = %d\n", per_user, installed);
  if (!hasUserInstallation()) return true;
  return per_user < installed;
}

int WinService::upgrade() {
  if (hasUserInstallation()) {
    LK_LOG(Logger::L_DEBUG, kLog, "local appdata exist\n");
    closeRunningApps();
  }
  return backupExtractRollback();
}

void WinService::closeRunningApps() {
  // One program at a time, in the order of the list, as the passes go.
  std::vector<std::vector<std::string>> programs;
  for (const QString& name : programNames()) {
    programs.push_back({Local(folders_.program_folder + "/bin/" + name)});
  }
  for (int elapsed_ms = 0; elapsed_ms <= close_timeout_ms_; elapsed_ms += kPassPauseMs) {
    int signalled = 0;
    for (const auto& program : programs) {
      std::vector<platform::OwnProcess> running;
      if (platform::HoldProcessesInSession(program, &running) != 0) continue;
      for (platform::OwnProcess& process : running) {
        if (process.Signal(SIGTERM) == 0) {
          ++signalled;
          LK_LOG(Logger::L_DEBUG, kLog, "asked %s (pid %llu) to end\n", program[0].c_str(),
                 static_cast<unsigned long long>(process.pid()));
        }
      }
    }
    if (signalled == 0) break;
    platform::SleepMs(kPassPauseMs);
  }
  for (const auto& program : programs) {
    std::vector<platform::OwnProcess> running;
    if (platform::HoldProcessesInSession(program, &running) != 0) continue;
    for (platform::OwnProcess& process : running) {
      if (process.Signal(SIGKILL) != 0) continue;
      if (!process.WaitForExit(platform::kKillWaitMs)) {
        LK_LOG(Logger::L_ERR, kLog, "%s (pid %llu) did not end after SIGKILL\n", program[0].c_str(),
               static_cast<unsigned long long>(process.pid()));
        continue;
      }
      LK_LOG(Logger::L_INFO, kLog, "killed %s (pid %llu)\n", program[0].c_str(),
             static_cast<unsigned long long>(process.pid()));
    }
  }
  platform::SleepMs(kPassPauseMs);
}

int WinService::launch() {
  const QString program = perUserGuiProgram();
  // Runs as the user: only a program that no one else could have put or
  // changed there.
  platform::OwnershipProblem problem;
  if (platform::CheckOwnedFile(Local(program), &problem) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "UI binary refused, not started: %s\n", platform::OwnershipProblemText(problem).c_str());
    return -1;
  }
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments_);
  process.setWorkingDirectory(folders_.program_folder + "/bin");
  qint64 pid = 0;
  if (!process.startDetached(&pid)) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to launch UI binary(err: %d)\n", static_cast<int>(process.error()));
    return -1;
  }
  LK_LOG(Logger::L_INFO, kLog, "started '%s' (pid %lld)\n", qUtf8Printable(program), static_cast<long long>(pid));
  return 0;
}
