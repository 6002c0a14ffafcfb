// The shadow-copy service's four command words ("install", "start",
// "stop", "uninstall", optionally followed by a service name) and the
// service manager they speak to. Linux form: systemd. "install" writes the
// system unit "<name>.service" (run by the superuser for every user's
// engine, started at boot, the program's full path as its command,
// restarted when it fails, with the sandboxing options that leave every
// volume as it is: no new privileges, only the capabilities that copies
// and btrfs snapshots need, loopback only, the kernel's settings, modules,
// logs and control groups read-only) and enables it; a program that
// another user than the installing one (the superuser) could change is
// refused, since the service would run it as root; "install" starts the
// service at once as well; "uninstall" disables it
// and removes the unit; "start" and "stop" ask systemctl, which waits for
// the state itself. systemctl is run through platform::RunProgram, never a
// shell; a name that is not a plain unit name (letters, digits, "-", "_",
// ".", at most 64) is refused before anything is done, since it becomes a
// file name and a command's argument. Tests give a fake manager, or this
// one with a folder of their own and a stand-in systemctl.
//
// Results: 0, or -1 (the reason logged). Threading: one thread.
#pragma once

#include <string>

namespace vss {

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;
  // `program`: the full path of the service's program.
  [[nodiscard]] virtual int Install(const std::string& name, const std::string& program) = 0;
  [[nodiscard]] virtual int Start(const std::string& name) = 0;
  [[nodiscard]] virtual int Stop(const std::string& name) = 0;
  [[nodiscard]] virtual int Uninstall(const std::string& name) = 0;
};

class SystemdServiceManager : public ServiceManager {
 public:
  explicit SystemdServiceManager(std::string unit_folder = "/etc/systemd/system",
                                 std::string systemctl = "systemctl");
  [[nodiscard]] int Install(const std::string& name, const std::string& program) override;
  [[nodiscard]] int Start(const std::string& name) override;
  [[nodiscard]] int Stop(const std::string& name) override;
  [[nodiscard]] int Uninstall(const std::string& name) override;

  // The unit file's text for `program`; empty when the path cannot be
  // written into a unit (a line break in it).
  static std::string UnitText(const std::string& name, const std::string& program);

 private:
  // systemctl VERB [UNIT] (VERB may be words with blanks between): 0, or
  // its exit code (-1 when it cannot start).
  [[nodiscard]] int Systemctl(const std::string& verb, const std::string& unit);

  const std::string unit_folder_;
  const std::string systemctl_;
};

// The name of the service when the command line gives none.
constexpr const char* kDefaultServiceName = "larkspan-vss";

// Whether `word` is one of the four command words (exactly, case matters).
bool IsServiceCommand(const std::string& word);
// Whether `name` may name a service (see above).
bool IsValidServiceName(const std::string& name);
// Runs the command `word` for the service `name` and logs its closing line
// ("Install service Done: %s", ...). The program's exit code: always 0.
int RunServiceCommand(ServiceManager* manager, const std::string& word, const std::string& name,
                      const std::string& program);

}  // namespace vss
