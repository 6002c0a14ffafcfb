#include "lib/platform/child-process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace platform {
namespace {

struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void CloseEnd(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
};

}  // namespace

int RunProgram(const std::vector<std::string>& argv, const std::string& input, ProgramResult* result) {
  *result = ProgramResult();
  if (argv.empty()) return -1;
  Pipe in, out, err;
  if (::pipe2(in.fd, O_CLOEXEC) != 0 || ::pipe2(out.fd, O_CLOEXEC) != 0 || ::pipe2(err.fd, O_CLOEXEC) != 0)
    return -1;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  in.CloseEnd(0);
  out.CloseEnd(1);
  err.CloseEnd(1);

  // Feed the input and drain both outputs together, so that a program that
  // fills one pipe while we wait on the other cannot stall.
  size_t written = 0;
  if (input.empty()) {
    in.CloseEnd(1);
  } else {
    // Our end only (the child's read end is a description of its own): a
    // blocking write larger than the pipe would wait for the child, which
    // may itself wait for us to read its output.
    ::fcntl(in.fd[1], F_SETFL, ::fcntl(in.fd[1], F_GETFL) | O_NONBLOCK);
  }
  // A program that exits without reading its input must not kill us with
  // SIGPIPE: the process ignores it from then on (write() reports EPIPE).
  if (!input.empty()) ::signal(SIGPIPE, SIG_IGN);
  char buf[65536];
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out.fd[0] >= 0) fds[out_i = n++] = {out.fd[0], POLLIN, 0};
    if (err.fd[0] >= 0) fds[err_i = n++] = {err.fd[0], POLLIN, 0};
    if (in.fd[1] >= 0) fds[in_i = n++] = {in.fd[1], POLLOUT, 0};
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (in_i >= 0 && fds[in_i].revents) {
      ssize_t put = ::write(in.fd[1], input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<size_t>(put);
      if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) in.CloseEnd(1);
    }
    for (int which : {out_i, err_i}) {
      if (which < 0 || !fds[which].revents) continue;
      Pipe& p = which == out_i ? out : err;
      std::string& text = which == out_i ? result->out : result->err;
      ssize_t got = ::read(p.fd[0], buf, sizeof buf);
      if (got > 0)
        text.append(buf, static_cast<size_t>(got));
      else if (got == 0 || errno != EINTR)
        p.CloseEnd(0);
    }
  }
  in.CloseEnd(1);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return 0;
}

void StopWhenParentEndsInChild(int parent_pid) {
  (void)prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent_pid) _exit(127);
}

}  // namespace platform
