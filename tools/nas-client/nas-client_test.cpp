// The nas-client program against the stand-in NAS on loopback: each
// command's output and exit code, the password from the environment or
// standard input, and its refusal of a password on the command line.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/platform/child-process.h"
#include "libquilcat/lib/bio/testing/forged-chain.h"
#include "quilproxy/lib/testing/proxy-peers.h"
#include "tools/nas-server/nas-server.h"

namespace {

// What one shell command left behind. The code stays -1 when the shell could not be started or did
// not exit normally; real exit codes run from 0 to 255, so -1 can match no expectation in the
// tests.
struct Result {
  int code = -1;
  std::string output;
};

// Runs `command` under /bin/sh with stdout and stderr captured.
Result RunShell(const std::string& command) {
  Result r;
  // The redirection is appended to the whole text, so in a pipeline such as "echo s3cret |
  // nas-client ..." it applies to the last command. That is nas-client, whose error messages thus
  // land in the same output as its normal ones.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  // Called only after the output was read to its end: closing the pipe earlier could cut the
  // command off while it still writes. The shell's status for a pipeline is that of its last
  // command, again nas-client.
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// One server and one data folder serve the whole test, and each command works on what earlier ones
// left there, so the order of the cases is part of the test.
TEST(NasClientTest, CommandsAgainstTheStandIn) {
  larkspan::testing::TempDir data;
  std::ofstream(data.path() + "/accounts.conf") << "demo plain:s3cret\n";
  // The two files differ in length (5 and 7 bytes), so the sizes printed later tell which upload a
  // version or a download holds.
  std::ofstream(data.path() + "/one.txt") << "first";
  std::ofstream(data.path() + "/two.txt") << "second!";
  // A file at the top and one in a subfolder, of 1 and 2 bytes: /tree/sub/y.txt must arrive as
  // /up/sub/y.txt, which shows that the relative path is kept and not just the file name.
  std::filesystem::create_directories(data.path() + "/tree/sub");
  std::ofstream(data.path() + "/tree/x.txt") << "x";
  std::ofstream(data.path() + "/tree/sub/y.txt") << "yy";
  std::filesystem::create_directories(data.path() + "/dated");
  std::ofstream(data.path() + "/dated/a.txt") << "a";
  std::ofstream(data.path() + "/dated/b.txt") << "b";
  // Each file gets a time of its own, far from the present. An upload that stated the current
  // time, or one time for the whole folder, would then fail at least one of the two version cases.
  for (const auto& [name, seconds] : {std::pair{"a.txt", 1300000000}, std::pair{"b.txt", 1600000000}}) {
    // The first entry is the access time, the second the modification time; only the second is
    // what the upload states.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (data.path() + "/dated/" + name).c_str(), times, 0), 0);
  }
  nas::NasServer server;
  nas::ServerOptions options;
  options.data_dir = data.path();
  std::string error;
  ASSERT_EQ(server.Start(options, &error), 0) << error;
  // Kept without any trust option, because nas-client refuses --no-tls together with --ca and the
  // case without TLS needs a command line of its own.
  const std::string bare = std::string(LARKSPAN_BINARY_DIR) + "/bin/nas-client --host 127.0.0.1 --port " +
                           std::to_string(server.port()) + " --user demo ";
  const std::string client = bare + "--ca " + server.cert_path() + " ";
  // A shell assignment in front of the command, valid for that command alone. The cases that pipe
  // the password in leave it out, since nas-client does not read standard input once the variable
  // is set.
  const std::string env = "LARKSPAN_PASSWORD=s3cret ";
  struct Case {
    const char* name;
    std::string command;
    int code;
    const char* output;  // must appear in the output
    // Password checks the server makes for the command (-1: not counted):
    // a command of several requests signs in once and uses its session.
    int password_checks = -1;
  };
  // The life of /docs/a.txt runs through the table: one.txt becomes version 1, two.txt version 2,
  // get fetches those 7 bytes, mv renames it to c.txt, rm removes that, and the folder then lists
  // 0 entries. A count of 1 for rm covers sign-in, query and removal; "rm again" also counts 1,
  // because the sign-in succeeds before the query fails.
  const Case cases[] = {
      {"sign-in, password from stdin", "echo s3cret | " + client + "sign-in", 0, "signed in as demo"},
      {"wrong password", "echo nope | " + client + "sign-in", 1, "(-704)"},
      {"no password on the command line", env + client + "--password s3cret sign-in", 2, "standard input only"},
      {"bad usage", env + client + "list", 2, "usage:"},
      {"mkdir", env + client + "mkdir /docs", 0, "created folder /docs (node id "},
      {"upload", env + client + "upload " + data.path() + "/one.txt /docs/a.txt", 0, "(5 bytes, version 1)", 1},
      {"upload again", env + client + "upload " + data.path() + "/two.txt /docs/a.txt", 0, "(7 bytes, version 2)"},
      {"upload of a missing file", env + client + "upload " + data.path() + "/none /docs/b.txt", 1, "cannot read"},
      {"upload of a folder: every file below it", env + client + "upload " + data.path() + "/tree /up", 0,
       "to /up/sub/y.txt (2 bytes, version 1)"},
      {"the folder's files keep their places", env + client + "list /up/sub", 0, "file   y.txt  2 bytes"},
      {"list", env + client + "list /docs", 0, "file   a.txt  7 bytes", 1},
      {"list of a missing folder", env + client + "list /nope", 1, "(-504)"},
      {"versions", env + client + "versions /docs/a.txt", 0, "version 2  7 bytes"},
      {"upload at a stated time", env + client + "--mtime 1616893200 upload " + data.path() + "/one.txt /timed/t.txt", 0,
       "(5 bytes, version 1)"},
      {"the version keeps the stated time", env + client + "versions /timed/t.txt", 0, "mtime 1616893200\n"},
      {"a time that is no number", env + client + "--mtime soon upload " + data.path() + "/one.txt /timed/t.txt", 2,
       "usage:"},
      {"a folder at each file's own time", env + client + "--mtime local upload " + data.path() + "/dated /timed",
       0, "to /timed/b.txt (1 bytes, version 1)"},
      {"each version keeps its file's time", env + client + "versions /timed/a.txt", 0, "mtime 1300000000\n"},
      {"the other file's too", env + client + "versions /timed/b.txt", 0, "mtime 1600000000\n"},
      {"link", env + client + "link /docs/a.txt", 0, "https://127.0.0.1:5001/d/"},
      {"link without TLS", env + bare + "--no-tls link /docs/a.txt", 0, "http://127.0.0.1:5001/d/"},
      {"get", env + client + "get /docs/a.txt " + data.path() + "/got.txt", 0, "(7 bytes, sync id "},
      {"get of a missing file", env + client + "get /docs/none.txt " + data.path() + "/none.txt", 1, "failed"},
      {"mv", env + client + "mv /docs/a.txt /docs/c.txt", 0, "moved /docs/a.txt to /docs/c.txt"},
      {"mv of a missing file", env + client + "mv /docs/a.txt /docs/d.txt", 1, "failed"},
      {"get after the move", env + client + "get /docs/c.txt " + data.path() + "/moved.txt", 0, "(7 bytes"},
      {"rm", env + client + "rm /docs/c.txt", 0, "removed /docs/c.txt", 1},
      {"rm again", env + client + "rm /docs/c.txt", 1, "failed", 1},
      {"list after rm", env + client + "list /docs", 0, "0 entries in /docs"},
      {"link-info", env + client + "link-info " + data.path() + "/link.json", 0, "link details in"},
      {"link-info never overwrites", env + client + "link-info " + data.path() + "/link.json", 1, "must not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter runs on over all commands, so only the difference across one command says how
    // often that command had its password checked.
    const uint64_t checks_before = server.counters().Get().password_checks;
    const Result r = RunShell(c.command);
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    // Checked for failing commands too, among them the one that has the password in its arguments:
    // the refusal must not repeat it.
    EXPECT_EQ(r.output.find("s3cret"), std::string::npos) << "the password is never printed";
    if (c.password_checks >= 0) {
      EXPECT_EQ(server.counters().Get().password_checks - checks_before, static_cast<uint64_t>(c.password_checks));
    }
  }
  // A reply slower than the read's wait fails the command; a longer wait
  // takes it. The stand-in reads faults.conf before every request.
  std::ofstream(data.path() + "/faults.conf") << "delay_ms=4000\n";
  // With replies held back 4 s, a wait of 1 s gives up and one of 30 s does not. The first two
  // cases end while the options are parsed: 0 is excluded, and "1s" is not all digits. The last
  // case makes another folder than the one before it, since a request the client gave up on may
  // still be carried out by the server.
  const Case slow_cases[] = {
      {"timeout 0", env + client + "--timeout 0 mkdir /slow", 2, "usage:"},
      {"timeout not a number", env + client + "--timeout 1s mkdir /slow", 2, "usage:"},
      {"a reply slower than the wait", env + client + "--timeout 1 mkdir /slow", 1, "failed"},
      {"a wait longer than the reply", env + client + "--timeout 30 mkdir /slow2", 0, "created folder /slow2"},
  };
  for (const Case& c : slow_cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunShell(c.command);
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
  }
  // Ends the delay before the link-info run further down, which uses the default wait of 10 s and
  // sends several requests.
  std::filesystem::remove(data.path() + "/faults.conf");
  // The cases compared only sizes; here the bytes themselves are compared, for the download before
  // the move and the one after it.
  for (const char* name : {"/got.txt", "/moved.txt"}) {
    std::ifstream in(data.path() + name, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "second!") << name;
  }
  // Get receives into a temporary folder and renames onto the target only after a complete
  // download, so a refused one must not leave even an empty file.
  EXPECT_FALSE(std::ifstream(data.path() + "/none.txt").good()) << "a failed get leaves nothing";
  // The link details: the live session and the server's identity, readable
  // by the owner only; the session is never printed.
  struct stat st {};
  ASSERT_EQ(stat((data.path() + "/link.json").c_str(), &st), 0);
  // The mask drops the file type, which st_mode holds beside the nine permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(data.path() + "/link.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The search texts rely on JSON written without blanks after the colons. The version is a number
  // and so has no quotes, while the session and the id are strings whose values differ between
  // runs and are therefore matched only up to their opening quote.
  for (const char* key : {"\"session\":\"", "\"bh_id\":\"", "\"package_version\":4421", "\"username\":\"demo\""}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << " in " << text;
  }
  // 11 is the length of the searched text: seven letters, three quotes and a colon. The position
  // is thus that of the token's first character, and the token runs to the next quote.
  const size_t at = text.find("\"session\":\"") + 11;
  const std::string session = text.substr(at, text.find('"', at) - at);
  // Needed for the search that follows: an empty token would be found at position 0 of any output.
  ASSERT_FALSE(session.empty());
  // Uses a new file name because link-info refuses a file that already exists, and a refused run
  // would show nothing about what a successful one prints.
  EXPECT_EQ(RunShell(env + client + "link-info " + data.path() + "/link2.json").output.find(session),
            std::string::npos);
}

std::string Program() { return std::string(LARKSPAN_BINARY_DIR) + "/bin/nas-client"; }

// An account added by `nas-server --add-user` with a password of blanks and
// accents signs in through nas-client over TLS with those very bytes, from
// standard input and from the environment; the same letters without their
// last blank, or with the accent apart from its letter, are refused.
TEST(NasClientTest, SignsInWithAPasswordOfBlanksAndAccents) {
  larkspan::testing::TempDir data;
  // Begins and ends with a blank, so trimming at either end would change it. The literal is split
  // after \x9f because a hex escape takes in every hex digit that follows, and the "e" of the next
  // letters would be read as part of it.
  const std::string password = " Gr\xc3\xbc\xc3\x9f""e aus K\xc3\xb6ln, \xe5\xaf\x86\xe7\xa0\x81 ";
  platform::ProgramResult r;
  // Programs run here from an argument list and not through a shell, so blanks and accented bytes
  // need no quoting. The newline ends the password line and is not part of the password.
  ASSERT_EQ(platform::RunProgram({std::string(LARKSPAN_BINARY_DIR) + "/bin/nas-server", "--data", data.path(),
                                  "--add-user", "j\xc3\xb6rg"},
                                 password + "\n", &r),
            0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  nas::NasServer server;
  nas::ServerOptions options;
  options.data_dir = data.path();
  std::string error;
  ASSERT_EQ(server.Start(options, &error), 0) << error;
  const std::vector<std::string> client = {Program(), "--host", "127.0.0.1", "--port", std::to_string(server.port()),
                                           "--user", "j\xc3\xb6rg", "--ca", server.cert_path()};
  struct Case {
    const char* name;
    std::string env;    // LARKSPAN_PASSWORD; empty: standard input
    std::string input;  // standard input
    std::vector<std::string> command;
    int code;
    const char* output;
  };
  // The refused cases each differ from the password in one detail. One drops the last blank. The
  // other writes the o and its accent as two code points where the password has one: both look
  // alike on screen, but their bytes differ.
  const Case kCases[] = {
      {"from standard input", "", password + "\n", {"sign-in"}, 0, "signed in as j\xc3\xb6rg"},
      {"from the environment", password, "", {"sign-in"}, 0, "signed in as j\xc3\xb6rg"},
      {"a command that signs in first", "", password + "\n", {"mkdir", "/caf\xc3\xa9"}, 0, "created folder"},
      {"without the last blank", "", password.substr(0, password.size() - 1) + "\n", {"sign-in"}, 1, "(-704)"},
      {"the accent apart from its letter", "",
       " Gr\xc3\xbc\xc3\x9f""e aus Ko\xcc\x88ln, \xe5\xaf\x86\xe7\xa0\x81 \n", {"sign-in"}, 1, "(-704)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv;
    // The env program sets the variable for nas-client. It is left out when the case has no value,
    // because nas-client takes a variable that is set but empty as the password and would never
    // read standard input.
    if (!c.env.empty()) argv = {"env", "LARKSPAN_PASSWORD=" + c.env};
    argv.insert(argv.end(), client.begin(), client.end());
    argv.insert(argv.end(), c.command.begin(), c.command.end());
    ASSERT_EQ(platform::RunProgram(argv, c.input, &r), 0);
    EXPECT_EQ(r.exit_code, c.code) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.output), std::string::npos) << r.out << r.err;
    // Searches for a plain ASCII piece from the middle of the password, so a printed copy is found
    // even if its blanks were trimmed or its accented bytes written differently.
    EXPECT_EQ((r.out + r.err).find("aus"), std::string::npos) << "the password is never printed";
  }
}

// The password goes out only to a server whose certificate was checked:
// against a CA file, a pin, or trusted on first use when asked for.
TEST(NasClientTest, VerifiesTheServerBeforeSendingThePassword) {
  larkspan::testing::TempDir data, other;
  std::ofstream(data.path() + "/accounts.conf") << "demo plain:s3cret\n";
  std::ofstream(other.path() + "/accounts.conf") << "demo plain:s3cret\n";
  nas::NasServer server, stranger;
  nas::ServerOptions options;
  std::string error;
  // A certificate of another server (the TLS identity is one per process:
  // that server is stopped before ours starts).
  options.data_dir = other.path();
  ASSERT_EQ(stranger.Start(options, &error), 0) << error;
  // Only the certificate file of this server is wanted; the case with another CA file names it
  // long after the server has stopped.
  stranger.Stop();
  options.data_dir = data.path();
  ASSERT_EQ(server.Start(options, &error), 0) << error;
  // Names no way to trust the server, so that each case can add its own options, or none.
  const std::string client = "LARKSPAN_PASSWORD=s3cret " + Program() + " --host 127.0.0.1 --port " +
                             std::to_string(server.port()) + " --user demo ";

  const Result first = RunShell(client + "--trust-on-first-use sign-in");
  ASSERT_EQ(first.code, 0) << first.output;
  const std::string marker = "server certificate signature ";
  const size_t at = first.output.find(marker);
  ASSERT_NE(at, std::string::npos) << first.output;
  // The value runs from the end of the marker to the end of its line. After "signed in as demo"
  // and its newline the marker starts at 18; it is 29 characters long, so the signature starts at
  // 47.
  const std::string pin = first.output.substr(at + marker.size(), first.output.find('\n', at) - at - marker.size());
  ASSERT_FALSE(pin.empty());
  const std::string hash_marker = "server certificate sha256 ";
  const size_t hash_at = first.output.find(hash_marker);
  ASSERT_NE(hash_at, std::string::npos) << first.output;
  // A SHA-256 has 32 bytes, which makes 64 hex digits. Were fewer printed, the piece would take in
  // the newline, and the check for hex digits would fail.
  const std::string hash = first.output.substr(hash_at + hash_marker.size(), 64);
  ASSERT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
  const std::string full_pin = "--pin " + pin + " --pin-sha256 " + hash + " ";
  std::string wrong_pin = pin;
  // Changes one character and keeps the length: an 'a' becomes 'b', and anything else becomes 'a',
  // so the result differs from the real signature whatever that begins with.
  wrong_pin[0] = wrong_pin[0] == 'a' ? 'b' : 'a';

  struct Case {
    const char* name;
    std::string options;
    int code;
    std::string output;
  };
  // Code 2 marks option mistakes, found before any connection is made: a hash alone counts as no
  // way to trust, a pin beside --trust-on-first-use as two. Code 1 marks a server refused during
  // the connection, where -201 and -202 tell an unverified certificate from one that contradicts a
  // full pin.
  const Case cases[] = {
      {"no way to trust the server", "", 2, "give one of --ca FILE, --pin SIGNATURE --pin-sha256 HASH or"},
      {"a hash without the signature", "--pin-sha256 " + hash + " ", 2, "give one of"},
      {"two ways at once", "--trust-on-first-use --pin " + pin + " ", 2, "give one of"},
      {"verification options without TLS", "--no-tls --pin " + pin + " ", 2, "nothing to verify"},
      {"the server's own CA file", "--ca " + server.cert_path() + " ", 0, "signed in as demo"},
      {"another CA file", "--ca " + stranger.cert_path() + " ", 1, "(-201)"},
      {"the pinned certificate", full_pin, 0, "signed in as demo"},
      {"a signature without its hash pins nothing", "--pin " + pin + " ", 1, "(-201)"},
      {"the refused certificate is shown to pin", "--pin " + pin + " ", 1, "sha256 " + hash},
      {"a changed certificate", "--pin " + wrong_pin + " --pin-sha256 " + hash + " ", 1, "(-202)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t checks_before = server.counters().Get().password_checks;
    const Result r = RunShell(client + c.options + "sign-in");
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    if (c.code != 0) {
      // An unchanged count is what shows that the refusal came before the sign-in; the exit code
      // alone would be the same if the password had been sent first.
      EXPECT_EQ(server.counters().Get().password_checks, checks_before) << "no password went out";
    }
  }
}

// A hostile server that copied the pinned certificate's signature into a
// certificate of its own key and presents an issuer whose key makes that
// signature verify: the pin names the whole certificate, so nas-client
// refuses it before the password goes out. The genuine server still works.
TEST(NasClientTest, ForgedChainForThePinnedCertificateGetsNoPassword) {
  larkspan::testing::TempDir data;
  std::ofstream(data.path() + "/accounts.conf") << "demo plain:s3cret\n";
  nas::ServerOptions options;
  options.data_dir = data.path();
  std::string error;
  std::string pin_options;
  const std::string genuine_cert = data.path() + "/cert.pem";
  {
    // The block ends this server's life before the hostile one starts, since the TLS identity is
    // one per process. Only the pin options outlive it.
    nas::NasServer genuine;
    ASSERT_EQ(genuine.Start(options, &error), 0) << error;
    const Result first = RunShell("LARKSPAN_PASSWORD=s3cret " + Program() + " --host 127.0.0.1 --port " +
                                  std::to_string(genuine.port()) + " --user demo --trust-on-first-use sign-in");
    ASSERT_EQ(first.code, 0) << first.output;
    // 10 and 7 are the lengths of the two search texts, so both positions point at the first
    // character of the value.
    const size_t s = first.output.find("signature ") + 10, h = first.output.find("sha256 ") + 7;
    pin_options = "--pin " + first.output.substr(s, first.output.find('\n', s) - s) + " --pin-sha256 " +
                  first.output.substr(h, 64) + " ";
  }
  const std::string forged_chain = data.path() + "/forged-chain.pem", forged_key = data.path() + "/forged.key";
  ASSERT_TRUE(cat::testing::WriteEcdsaForgedChain(genuine_cert, forged_chain, forged_key));
  {
    nas::NasServer hostile;
    nas::ServerOptions forged = options;
    // Everything else, the data folder with its account included, is the same as for the genuine
    // server. The password would therefore be accepted here, and a client that went on would show
    // up in the counters.
    forged.cert_path = forged_chain;
    forged.key_path = forged_key;
    ASSERT_EQ(hostile.Start(forged, &error), 0) << error;
    const std::string client = "LARKSPAN_PASSWORD=s3cret " + Program() + " --host 127.0.0.1 --port " +
                               std::to_string(hostile.port()) + " --user demo " + pin_options;
    // All three commands start with a sign-in request, so none of them has a reason to contact the
    // server without credentials. The blank after link-info separates it from the path appended
    // below.
    for (const char* command : {"sign-in", "list /", "link-info " }) {
      SCOPED_TRACE(command);
      const std::string link = std::string(command) == "link-info " ? data.path() + "/link.json" : "";
      const Result r = RunShell(client + command + link);
      EXPECT_EQ(r.code, 1) << r.output;
      EXPECT_NE(r.output.find("(-202)"), std::string::npos) << r.output;
    }
    const auto counts = hostile.counters().Get();
    EXPECT_EQ(counts.password_checks, 0u);
    EXPECT_EQ(counts.requests.count("auth"), 0u) << "no sign-in request reached the server";
    // link-info creates its file only after the sign-in and the server query have both succeeded.
    EXPECT_FALSE(std::filesystem::exists(data.path() + "/link.json"));
  }
  // Started with the unchanged options on the same folder, so the pin taken from the first run
  // must still fit the certificate after a restart.
  nas::NasServer genuine;
  ASSERT_EQ(genuine.Start(options, &error), 0) << error;
  const Result again = RunShell("LARKSPAN_PASSWORD=s3cret " + Program() + " --host 127.0.0.1 --port " +
                                std::to_string(genuine.port()) + " --user demo " + pin_options + "sign-in");
  EXPECT_EQ(again.code, 0) << again.output;
}

// A hostile server: a total that never comes, and names that would drive
// the terminal. The listing ends at the first short page and prints the
// control characters escaped.
TEST(NasClientTest, ListingStopsOnAShortPageAndEscapesNames) {
  larkspan::testing::TempDir data;
  std::ofstream(data.path() + "/accounts.conf") << "demo plain:s3cret\n";
  nas::NasServer server;
  int requests = 0;
  // Registered before the server starts, so that the client's first listing already gets this
  // answer.
  server.RegisterAction("list", {true, [&](const nas::ActionContext&, const PObject&, PObject* reply, std::string*) {
                                   ++requests;
                                   PObject node;
                                   node["node_id"] = uint64_t{7};
                                   // Holds an escape sequence that clears a terminal, a bell and a
                                   // backslash. The backslash has to be escaped as well, or a name
                                   // containing the plain text \x07 could not be told from one
                                   // with a real bell.
                                   node["name"] = "evil\x1b[2J\x07name\\";
                                   node["is_dir"] = true;
                                   (*reply)["node_list"] = PObject::array_type{node};
                                   (*reply)["total_count"] = uint64_t{2000000000};
                                   return 0u;
                                 }});
  nas::ServerOptions options;
  options.data_dir = data.path();
  std::string error;
  ASSERT_EQ(server.Start(options, &error), 0) << error;
  // The timeout program ends a listing that would go on for ever, which then fails on the exit
  // code instead of hanging the test.
  const Result r = RunShell("LARKSPAN_PASSWORD=s3cret timeout 60 " + Program() + " --host 127.0.0.1 --port " +
                            std::to_string(server.port()) + " --user demo --ca " + server.cert_path() + " list /");
  EXPECT_EQ(r.code, 0) << r.output;
  // The page brought 1 entry where 200 were asked for, and that alone ends the loop: the other
  // condition, reaching the claimed total of 2000000000, is far from met.
  EXPECT_EQ(requests, 1);
  // 0x1b, 0x07 and the backslash (0x5c) each come out as four visible characters; the slash at the
  // end is added by nas-client because the entry is a folder.
  EXPECT_NE(r.output.find("folder evil\\x1b[2J\\x07name\\x5c/"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.output.find('\x07'), std::string::npos);
}

// A hostile server whose listing page is an array of 1.2 million values:
// nas-client refuses the reply at its budget (a million values) instead of
// holding it, and says so.
TEST(NasClientTest, OversizeReplyIsRefused) {
  larkspan::testing::TempDir data;
  std::ofstream(data.path() + "/accounts.conf") << "demo plain:s3cret\n";
  nas::NasServer server;
  server.RegisterAction("list", {true, [&](const nas::ActionContext&, const PObject&, PObject* reply, std::string*) {
                                   PObject::array_type huge(1200000, PObject(uint64_t{7}));
                                   (*reply)["node_list"] = std::move(huge);
                                   (*reply)["total_count"] = uint64_t{1};
                                   return 0u;
                                 }});
  nas::ServerOptions options;
  options.data_dir = data.path();
  std::string error;
  ASSERT_EQ(server.Start(options, &error), 0) << error;
  const Result r = RunShell("LARKSPAN_PASSWORD=s3cret timeout 120 " + Program() + " --host 127.0.0.1 --port " +
                            std::to_string(server.port()) + " --user demo --ca " + server.cert_path() + " list /");
  EXPECT_EQ(r.code, 1) << r.output;
  // Exit code 1 would also follow from a refused sign-in or a timeout; the message ties the
  // failure to reading the reply.
  EXPECT_NE(r.output.find("stream error while receiving response"), std::string::npos) << r.output;
}

// Two accounts of one server: each has its own home view (demo view 1, eve
// view 2), and eve, signed in properly, can neither list, read nor
// overwrite what demo stored.
TEST(NasClientTest, SecondAccountCannotListReadOrOverwriteTheFirstsFiles) {
  larkspan::testing::TempDir data;
  std::ofstream(data.path() + "/accounts.conf") << "demo plain:s3cret\neve plain:apple\n";
  std::ofstream(data.path() + "/mine.txt") << "demo's";
  std::ofstream(data.path() + "/theirs.txt") << "eve's!!";
  nas::NasServer server;
  nas::ServerOptions options;
  options.data_dir = data.path();
  std::string error;
  ASSERT_EQ(server.Start(options, &error), 0) << error;
  // The view is a separate argument so that an account can be paired with a view that is not its
  // own.
  auto as = [&](const char* user, const char* password, int view) {
    return std::string("LARKSPAN_PASSWORD=") + password + " " + Program() + " --host 127.0.0.1 --port " +
           std::to_string(server.port()) + " --user " + user + " --view " + std::to_string(view) + " --ca " +
           server.cert_path() + " ";
  };
  const std::string demo = as("demo", "s3cret", 1);
  ASSERT_EQ(RunShell(demo + "upload " + data.path() + "/mine.txt /docs/a.txt").code, 0);

  struct Case {
    const char* name;
    std::string command;
    int code;
    const char* output;
  };
  // The first three cases give eve's correct password with demo's view, so it is the access that
  // is refused and not the sign-in. The fourth stores to the same path in her own view and gets
  // version 1, not 2, which shows that equal paths in two views are different files. The last
  // looks at demo's file after all of eve's attempts.
  const Case cases[] = {
      {"list demo's folder", as("eve", "apple", 1) + "list /docs", 1, "list failed"},
      {"read demo's versions", as("eve", "apple", 1) + "versions /docs/a.txt", 1, "versions failed"},
      {"overwrite demo's file", as("eve", "apple", 1) + "upload " + data.path() + "/theirs.txt /docs/a.txt", 1,
       "upload failed"},
      {"eve's own view", as("eve", "apple", 2) + "upload " + data.path() + "/theirs.txt /docs/a.txt", 0,
       "(7 bytes, version 1)"},
      {"demo's file is as it was", demo + "versions /docs/a.txt", 0, "version 1  6 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunShell(c.command);
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
  }
  // The last case would pass even if eve's upload had added a version, because version 1 would
  // still be listed with its 6 bytes. Only the absence of a second version rules that out.
  EXPECT_EQ(RunShell(demo + "versions /docs/a.txt").output.find("version 2"), std::string::npos);
}

}  // namespace
