// The nas-client program against the stand-in NAS on loopback: each
// command's output and exit code, the password from the environment or
// standard input, and its refusal of a password on the command line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "quilproxy/lib/testing/proxy-peers.h"
#include "tools/nas-server/nas-server.h"

namespace {

struct Result {
  int code = -1;
  std::string output;
};

// Runs `command` under /bin/sh with stdout and stderr captured.
Result RunShell(const std::string& command) {
  Result r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(NasClientTest, CommandsAgainstTheStandIn) {
  larkspan::testing::TempDir data;
  std::ofstream(data.path() + "/accounts.conf") << "demo plain:s3cret\n";
  std::ofstream(data.path() + "/one.txt") << "first";
  std::ofstream(data.path() + "/two.txt") << "second!";
  nas::NasServer server;
  nas::ServerOptions options;
  options.data_dir = data.path();
  std::string error;
  ASSERT_EQ(server.Start(options, &error), 0) << error;
  const std::string client = std::string(LARKSPAN_BINARY_DIR) + "/bin/nas-client --host 127.0.0.1 --port " +
                             std::to_string(server.port()) + " --user demo ";
  const std::string env = "LARKSPAN_PASSWORD=s3cret ";
  struct Case {
    const char* name;
    std::string command;
    int code;
    const char* output;  // must appear in the output
  };
  const Case cases[] = {
      {"sign-in, password from stdin", "echo s3cret | " + client + "sign-in", 0, "signed in as demo"},
      {"wrong password", "echo nope | " + client + "sign-in", 1, "(-704)"},
      {"no password on the command line", env + client + "--password s3cret sign-in", 2, "standard input only"},
      {"bad usage", env + client + "list", 2, "usage:"},
      {"mkdir", env + client + "mkdir /docs", 0, "created folder /docs (node id "},
      {"upload", env + client + "upload " + data.path() + "/one.txt /docs/a.txt", 0, "(5 bytes, version 1)"},
      {"upload again", env + client + "upload " + data.path() + "/two.txt /docs/a.txt", 0, "(7 bytes, version 2)"},
      {"upload of a missing file", env + client + "upload " + data.path() + "/none /docs/b.txt", 1, "cannot read"},
      {"list", env + client + "list /docs", 0, "file   a.txt  7 bytes"},
      {"list of a missing folder", env + client + "list /nope", 1, "(-504)"},
      {"versions", env + client + "versions /docs/a.txt", 0, "version 2  7 bytes"},
      {"link", env + client + "link /docs/a.txt", 0, "https://127.0.0.1:5001/d/"},
      {"link without TLS", env + client + "--no-tls link /docs/a.txt", 0, "http://127.0.0.1:5001/d/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunShell(c.command);
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("s3cret"), std::string::npos) << "the password is never printed";
  }
}

}  // namespace
