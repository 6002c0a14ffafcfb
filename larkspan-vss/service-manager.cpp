#include "larkspan-vss/service-manager.h"

#include <cerrno>
#include <vector>

#include "larkspan-vss/lib/service-log.h"
#include "lib/platform/child-process.h"
#include "lib/platform/fs.h"
#include "lib/platform/owner-only.h"
#include "lib/platform/shared-memory.h"

namespace vss {
namespace {

constexpr size_t kMaxServiceNameBytes = 64;

// A path as one word of a unit's command line: in double quotes, with the
// characters systemd reads specially escaped.
std::string QuotedForUnit(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') out.push_back('\\');
    if (c == '%') out.push_back('%');
    if (c == '$') out.push_back('$');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

bool IsServiceCommand(const std::string& word) {
  return word == "install" || word == "start" || word == "stop" || word == "uninstall";
}

bool IsValidServiceName(const std::string& name) {
  if (name.empty() || name.size() > kMaxServiceNameBytes || name[0] == '.' || name[0] == '-') return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

SystemdServiceManager::SystemdServiceManager(std::string unit_folder, std::string systemctl)
    : unit_folder_(std::move(unit_folder)), systemctl_(std::move(systemctl)) {}

std::string SystemdServiceManager::UnitText(const std::string& name, const std::string& program) {
  if (program.find('\n') != std::string::npos || program.find('\r') != std::string::npos) return "";
  // The superuser's service, with no User=: it reads every user's files
  // and makes snapshots of every volume. What it does not need is taken
  // away; nothing that hides or freezes a volume (ProtectSystem,
  // ProtectHome, ReadOnlyPaths) is used, nor RestrictSUIDSGID, under which
  // a copy of a volume that holds a set-id program fails, nor what sets a
  // device policy (PrivateDevices, ProtectClock), under which the copy of a
  // device node fails before the copy is cleaned of it.
  return "[Unit]\nDescription=" + name +
         " (shadow copies for every user's backup)\nAfter=local-fs.target\n"
         "\n[Service]\nType=simple\nExecStart=" +
         QuotedForUnit(program) +
         "\nRestart=on-failure\nKillSignal=SIGTERM\n"
         "UMask=0077\n"
         "NoNewPrivileges=yes\n"
         "CapabilityBoundingSet=CAP_CHOWN CAP_DAC_OVERRIDE CAP_DAC_READ_SEARCH CAP_FOWNER CAP_FSETID CAP_MKNOD "
         "CAP_SETUID CAP_SETGID CAP_SYS_ADMIN\n"
         "PrivateTmp=yes\n"
         "PrivateNetwork=no\n"
         "IPAddressDeny=any\n"
         "IPAddressAllow=localhost\n"
         "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX AF_NETLINK\n"
         "ProtectKernelTunables=yes\n"
         "ProtectKernelModules=yes\n"
         "ProtectKernelLogs=yes\n"
         "ProtectControlGroups=yes\n"
         "ProtectHostname=yes\n"
         "RestrictNamespaces=yes\n"
         "RestrictRealtime=yes\n"
         "LockPersonality=yes\n"
         "MemoryDenyWriteExecute=yes\n"
         "SystemCallArchitectures=native\n"
         "\n[Install]\nWantedBy=multi-user.target\n";
}

int SystemdServiceManager::Systemctl(const std::string& verb, const std::string& unit) {
  std::vector<std::string> argv = {systemctl_};
  // "enable --now": two words.
  for (size_t start = 0; start < verb.size();) {
    const size_t blank = verb.find(' ', start);
    argv.push_back(verb.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    start = blank == std::string::npos ? verb.size() : blank + 1;
  }
  if (!unit.empty()) argv.push_back(unit);
  platform::ProgramResult result;
  if (platform::RunProgram(argv, "", &result) != 0) return -1;
  return result.exit_code == 0 ? 0 : result.exit_code;
}

int SystemdServiceManager::Install(const std::string& name, const std::string& program) {
  const std::string text = UnitText(name, program);
  if (text.empty()) {
    VSS_LOG("Failed to get current process path: %d", EINVAL);
    return -1;
  }
  // The superuser runs what the unit names: a program that another user
  // could replace (a copy in her own folder, say) would run as root.
  platform::OwnershipProblem problem;
  if (const int trusted = platform::CheckOwnedFile(program, &problem); trusted != 0) {
    VSS_LOG("Program %s may be changed by another user than %s; not installed (copy it where only that user can "
            "write, such as /usr/local/sbin)\n",
            platform::OwnershipProblemText(problem).c_str(), platform::CurrentUserId() == 0 ? "root" : "this one");
    VSS_LOG("CreateService failed (%d)\n", -trusted);
    return -1;
  }
  const std::string unit = unit_folder_ + "/" + name + ".service";
  const std::string temporary = unit + ".new";
  (void)platform::Unlink(temporary);
  platform::FileHandle file;
  int rc = file.CreateExclusive(temporary, 0644);
  if (rc == 0) rc = file.WriteAll(text.data(), text.size());
  const int closed = file.Close();
  if (rc == 0) rc = closed;
  if (rc == 0) rc = platform::RenameReplace(temporary, unit);
  if (rc != 0) {
    (void)platform::Unlink(temporary);
    VSS_LOG("CreateService failed (%d)\n", -rc);
    return -1;
  }
  // Started now as well as at every boot: one command makes the service
  // work.
  if ((rc = Systemctl("daemon-reload", "")) != 0 || (rc = Systemctl("enable --now", name + ".service")) != 0) {
    VSS_LOG("CreateService failed (%d)\n", rc);
    return -1;
  }
  VSS_LOG("Service installed successfully\n");
  return 0;
}

int SystemdServiceManager::Start(const std::string& name) {
  const int rc = Systemctl("start", name + ".service");
  if (rc != 0) {
    VSS_LOG("StartService failed (%d)\n", rc);
    return -1;
  }
  return 0;
}

int SystemdServiceManager::Stop(const std::string& name) {
  const int rc = Systemctl("stop", name + ".service");
  if (rc != 0) {
    VSS_LOG("ControlService failed (%d)\n", rc);
    return -1;
  }
  VSS_LOG("Service stopped successfully\n");
  return 0;
}

int SystemdServiceManager::Uninstall(const std::string& name) {
  const std::string unit = unit_folder_ + "/" + name + ".service";
  int rc = Systemctl("disable", name + ".service");
  if (rc == 0) {
    rc = platform::Unlink(unit);
    if (rc == -ENOENT) rc = 0;
  }
  if (rc == 0) rc = Systemctl("daemon-reload", "");
  if (rc != 0) {
    VSS_LOG("DeleteService failed (%d)\n", rc < 0 ? -rc : rc);
    return -1;
  }
  VSS_LOG("Service deleted successfully\n");
  return 0;
}

int RunServiceCommand(ServiceManager* manager, const std::string& word, const std::string& name,
                      const std::string& program) {
  if (!IsValidServiceName(name)) {
    VSS_LOG("OpenService failed (%d)\n", EINVAL);
    return 0;
  }
  if (word == "install") {
    (void)manager->Install(name, program);
    VSS_LOG("Install service Done: %s", name.c_str());
  } else if (word == "start") {
    (void)manager->Start(name);
    VSS_LOG("Start service Done: %s", name.c_str());
  } else if (word == "stop") {
    (void)manager->Stop(name);
    VSS_LOG("Stop service Done: %s", name.c_str());
  } else if (word == "uninstall") {
    (void)manager->Uninstall(name);
    VSS_LOG("UnInstall service Done: %s", name.c_str());
  }
  return 0;
}

}  // namespace vss
