#include "larkspan-vss/service-manager.h"

#include <cerrno>
#include <vector>

#include "larkspan-vss/lib/service-log.h"
#include "lib/platform/child-process.h"
#include "lib/platform/fs.h"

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
  return "[Unit]\nDescription=" + name +
         "\n\n[Service]\nType=simple\nExecStart=" + QuotedForUnit(program) +
         "\nRestart=on-failure\nKillSignal=SIGTERM\n\n[Install]\nWantedBy=multi-user.target\n";
}

int SystemdServiceManager::Systemctl(const std::string& verb, const std::string& unit) {
  std::vector<std::string> argv = {systemctl_, verb};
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
  if ((rc = Systemctl("daemon-reload", "")) != 0 || (rc = Systemctl("enable", name + ".service")) != 0) {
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
