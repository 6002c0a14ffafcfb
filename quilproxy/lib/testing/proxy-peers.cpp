// Test peers: child processes for tinyproxy and squid, and in-process
// stand-ins. Test-only code, so it calls POSIX directly for processes.
#include "quilproxy/lib/testing/proxy-peers.h"
#include "lib/testing/peers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace proxytest {

namespace fs = std::filesystem;
using NetFd = platform::sockets::Handle;

namespace {

// Runs in the monitor process: starts the program in the monitor's process
// group, then waits until the program ends or the test program closes its
// end of `lifeline` (on Stop, or because it died: even SIGKILL closes it),
// and then kills the program's group. A death signal alone would not do: squid
// changes its user id, which clears it.
[[noreturn]] void RunMonitor(char** args, const std::string& log_path, int lifeline) {
  // The monitor is a copy of the test program: it must not hold the
  // lifelines of other monitors (nor any other descriptor), or their end of
  // file would never come.
  close_range(3, static_cast<unsigned>(lifeline) - 1, 0);
  close_range(static_cast<unsigned>(lifeline) + 1, ~0U, 0);
  // Helpers the program leaves behind are reparented here and reaped.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t program = fork();
  if (program == 0) {
    setpgid(0, 0);  // the program and its helpers, apart from the monitor
    close(lifeline);
    const int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execv(args[0], args);
    _exit(127);
  }
  if (program > 0) {
    bool ended = false;
    for (;;) {
      int status = 0;
      if (waitpid(program, &status, WNOHANG) == program) {
        ended = true;
        break;
      }
      pollfd p{lifeline, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) break;  // readable only at end of file
    }
    // Throwaway peers with private folders: nothing to shut down cleanly,
    // and squid takes seconds to stop on SIGTERM.
    kill(-program, SIGKILL);  // its helpers (and the program unless it ended)
    if (!ended) kill(program, SIGKILL);
  }
  while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
  }
  _exit(0);
}

}  // namespace

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& log_path) {
  if (argv.empty() || access(argv[0].c_str(), X_OK) != 0) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int lifeline[2];
  if (pipe2(lifeline, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    close(lifeline[0]);
    close(lifeline[1]);
    return false;
  }
  if (pid == 0) {
    close(lifeline[1]);
    RunMonitor(args.data(), log_path, lifeline[0]);
  }
  close(lifeline[0]);
  pid_ = pid;
  lifeline_ = lifeline[1];
  return true;
}

bool ChildProcess::IsRunning() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void ChildProcess::Stop() {
  if (lifeline_ >= 0) {
    close(lifeline_);  // the monitor stops the program and its helpers
    lifeline_ = -1;
  }
  if (pid_ <= 0) return;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

uint16_t PickFreePort() {
  uint16_t port = 0;
  const NetFd fd = platform::sockets::ListenLoopback("127.0.0.1", 0, &port);
  platform::sockets::Close(fd);
  return port;
}

bool WaitForListener(uint16_t port, int ceiling_ms, ChildProcess* child) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceiling_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    const NetFd fd = platform::sockets::ConnectBlocking("127.0.0.1", port);
    if (fd >= 0) {
      platform::sockets::Close(fd);
      return true;
    }
    if (child != nullptr && !child->IsRunning()) return false;
    pollfd none{};
    poll(&none, 0, 20);  // retry pace of the readiness probe
  }
  return false;
}

int RunCapture(const std::vector<std::string>& argv, std::string* out) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(pipefd[1], 1);
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    close(pipefd[0]);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipefd[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool TinyproxyPeer::Start(const std::string& basic_user, const std::string& basic_password) {
  const std::string program = larkspan::testing::FindOnPath("tinyproxy");
  if (program.empty()) return false;
  port_ = PickFreePort();
  const std::string conf = dir_.path() + "/tinyproxy.conf";
  std::ofstream f(conf);
  f << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 60\nMaxClients 50\n"
    << "PidFile \"" << dir_.path() << "/tinyproxy.pid\"\n"
    << "LogFile \"" << dir_.path() << "/tinyproxy.log\"\nLogLevel Info\nAllow 127.0.0.1\n";
  if (!basic_user.empty()) f << "BasicAuth " << basic_user << " " << basic_password << "\n";
  f.close();
  if (!child_.Start({program, "-d", "-c", conf}, dir_.path() + "/out.log")) return false;
  return WaitForListener(port_, 20000, &child_);
}

bool SquidPeer::Start(bool basic, bool ntlm, const std::string& user, const std::string& password) {
  const std::string program = larkspan::testing::FindOnPath("squid");
  if (program.empty()) return false;
  const std::string& d = dir_.path();
  // squid drops to its own user when started as root: it must write here.
  chmod(d.c_str(), 0777);
  if (basic) {
    std::string out;
    if (RunCapture({"htpasswd", "-bc", d + "/passwd", user, password}, &out) != 0) return false;
    chmod((d + "/passwd").c_str(), 0644);
  }
  port_ = PickFreePort();
  const std::string conf = d + "/squid.conf";
  std::ofstream f(conf);
  f << "http_port 127.0.0.1:" << port_ << "\n"
    << "pid_filename " << d << "/squid.pid\n"
    << "cache_log " << d << "/cache.log\n"
    << "access_log stdio:" << d << "/access.log\n"
    << "cache deny all\ncache_mem 8 MB\ncoredump_dir " << d << "\n"
    << "pinger_enable off\nnetdb_filename none\nshutdown_lifetime 0 seconds\n"
    // Resolve nothing off this machine.
    << "dns_nameservers 127.0.0.1\n";
  if (ntlm) f << "auth_param ntlm program /usr/lib/squid/ntlm_fake_auth\nauth_param ntlm children 2\n";
  if (basic) {
    f << "auth_param basic program /usr/lib/squid/basic_ncsa_auth " << d << "/passwd\n"
      << "auth_param basic children 2\nauth_param basic realm larkspan\n";
  }
  f << "acl authed proxy_auth REQUIRED\nhttp_access allow authed\nhttp_access deny all\n";
  f.close();
  chmod(conf.c_str(), 0644);
  static std::atomic<int> started{0};
  service_ = "larkspan" + std::to_string(getpid()) + "n" + std::to_string(started++);
  if (!child_.Start({program, "-N", "-n", service_, "-f", conf}, d + "/out.log")) return false;
  return WaitForListener(port_, 30000, &child_);
}

SquidPeer::~SquidPeer() {
  child_.Stop();
  if (service_.empty()) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
    if (entry.path().filename().string().rfind(service_ + "-", 0) == 0) std::filesystem::remove(entry.path(), ec);
  }
}

std::string SquidPeer::AccessLog() const {
  std::ifstream f(dir_.path() + "/access.log");
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

namespace {

// Reads up to and including CR LF CR LF (or a line starting "echo " and its
// LF) into `*head`, keeping any excess in `*pending`. False at end/error.
bool ReadHead(NetFd fd, std::string* pending, std::string* head) {
  for (;;) {
    const size_t end = pending->find("\r\n\r\n");
    if (end != std::string::npos) {
      *head = pending->substr(0, end + 4);
      pending->erase(0, end + 4);
      return true;
    }
    if (pending->rfind("echo ", 0) == 0) {
      const size_t lf = pending->find('\n');
      if (lf != std::string::npos) {
        *head = pending->substr(0, lf + 1);
        pending->erase(0, lf + 1);
        return true;
      }
    }
    char buf[4096];
    const long n = platform::sockets::Receive(fd, buf, sizeof buf);
    if (n <= 0) return false;
    pending->append(buf, static_cast<size_t>(n));
  }
}

bool SendAll(NetFd fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const long n = platform::sockets::Send(fd, data.data() + sent, data.size() - sent);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Copies bytes both ways until either side closes.
void Splice(NetFd a, NetFd b, const std::string& a_pending) {
  if (!a_pending.empty() && !SendAll(b, a_pending)) return;
  char buf[16384];
  for (;;) {
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (poll(p, 2, 30000) <= 0) return;
    for (int i = 0; i < 2; ++i) {
      if (p[i].revents == 0) continue;
      const long n = platform::sockets::Receive(i == 0 ? a : b, buf, sizeof buf);
      if (n <= 0) return;
      if (!SendAll(i == 0 ? b : a, std::string(buf, static_cast<size_t>(n)))) return;
    }
  }
}

}  // namespace

HttpOkTarget::HttpOkTarget() {
  ok_ = server_.Start([this](NetFd fd, int) { Serve(fd); });
}

void HttpOkTarget::Serve(NetFd fd) {
  std::string pending;
  std::string head;
  while (ReadHead(fd, &pending, &head)) {
    if (head.rfind("echo ", 0) == 0) {
      if (!SendAll(fd, head)) break;
      continue;
    }
    SendAll(fd, "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    break;
  }
  shutdown(fd, SHUT_WR);
}

std::string SeenRequest::Header(const std::string& name) const {
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t colon = lines[i].find(':');
    if (colon == std::string::npos || colon != name.size()) continue;
    if (strncasecmp(lines[i].c_str(), name.c_str(), name.size()) != 0) continue;
    size_t v = colon + 1;
    while (v < lines[i].size() && lines[i][v] == ' ') ++v;
    return lines[i].substr(v);
  }
  return "";
}

ScriptedProxy::ScriptedProxy(Script script, uint16_t relay_port)
    : script_(std::move(script)), relay_port_(relay_port) {
  (void)server_.Start([this](NetFd fd, int connection) { Serve(fd, connection); });
}

// Stops the server first: the handlers use the script and the records.
ScriptedProxy::~ScriptedProxy() { server_.Stop(); }

std::vector<SeenRequest> ScriptedProxy::Seen() {
  std::lock_guard<std::mutex> lock(mu_);
  return seen_;
}

void ScriptedProxy::Serve(NetFd fd, int connection) {
  std::string pending;
  std::string head;
  for (int index = 0; ReadHead(fd, &pending, &head); ++index) {
    SeenRequest req;
    req.connection = connection;
    std::istringstream in(head);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) req.lines.push_back(line);
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      seen_.push_back(req);
    }
    const std::string reply = script_(req, index);
    if (reply.empty() || !SendAll(fd, reply)) break;
    if (reply.rfind("HTTP/1.1 200", 0) == 0 && relay_port_ != 0) {
      const NetFd target = platform::sockets::ConnectBlocking("127.0.0.1", relay_port_);
      if (target >= 0) {
        Splice(fd, target, pending);
        platform::sockets::Close(target);
      }
      break;
    }
    if (reply.find("Connection: close") != std::string::npos) break;
  }
  shutdown(fd, SHUT_WR);
}

std::string HttpGetOverSocket(NetFd fd) {
  const std::string req = "GET / HTTP/1.0\r\n\r\n";
  size_t sent = 0;
  while (sent < req.size()) {
    if (platform::sockets::WaitWritable(fd, 10000000) <= 0) return "";
    const long n = platform::sockets::Send(fd, req.data() + sent, req.size() - sent);
    if (n < 0 && platform::sockets::IsWouldBlock(static_cast<int>(n))) continue;
    if (n <= 0) return "";
    sent += static_cast<size_t>(n);
  }
  std::string got;
  char buf[4096];
  for (;;) {
    if (platform::sockets::WaitReadable(fd, 10000000) <= 0) return got;
    const long n = platform::sockets::Receive(fd, buf, sizeof buf);
    if (n < 0 && platform::sockets::IsWouldBlock(static_cast<int>(n))) continue;
    if (n <= 0) return got;
    got.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace proxytest
