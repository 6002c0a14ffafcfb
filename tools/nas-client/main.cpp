// nas-client: drives the protocol client against a NAS (or the stand-in)
// from the command line.
//   nas-client --host H [--port N] --user U [--view ID] [--timeout SECONDS]
//              (--ca FILE | --pin SIGNATURE --pin-sha256 HASH | --trust-on-first-use
//               | --no-tls) COMMAND
//   COMMAND: sign-in | list PATH | versions PATH | mkdir PATH
//            | upload LOCAL REMOTE | link PATH | link-info FILE
//            | get REMOTE LOCAL
//            | rm REMOTE | mv FROM TO
// upload states the time of the upload as each file's modification time,
// or the seconds since 1970 that --mtime SECONDS gives, or with --mtime
// local each local file's own (for versions of chosen times, as the
// explorer's timeline shows them).
// upload of a local folder uploads every regular file below it, in name
// order, to the same relative path below REMOTE, in one process (a large
// tree for tests without one sign-in per file).
// get receives the newest version into a temporary file beside LOCAL and
// renames it over LOCAL only once it arrived whole; rm removes the newest
// version it was shown (a change made meanwhile is refused by the server).
// A command of one request sends the password with it; one of several (list,
// rm, link-info) signs in first and sends its session with each, so that
// the server checks the password once, not on every request.
// Over TLS the server's certificate is checked before the password goes
// out: against a CA file and the host name (--ca), or against a pin: the
// certificate's signature (--pin) and the SHA-256 of the whole certificate
// (--pin-sha256), both as printed by sign-in. A signature without the hash
// pins nothing: the server is refused as unknown and its certificate
// printed. Any certificate is accepted only with --trust-on-first-use,
// which prints both for later pinning.
// Texts from the server are printed with control characters escaped.
// The password comes from the environment variable LARKSPAN_PASSWORD, or
// else from the first line of standard input; a one-time code from
// LARKSPAN_OTP. Neither is ever taken from the arguments, where other users
// of the machine could read them. The session token is not printed;
// link-info writes it, with what the engine's "link_connection" needs of
// the server (its database id and package version), as one JSON object
// into FILE, a new file of mode 0600, for `engine-ctl PORT JSON --with
// FILE`, as the GUI hands a signed-in server to the engine.
// --timeout is how long one read of a reply may wait (10 s unless given):
// a stand-in on a busy disk may take longer than that to store a large
// upload before it answers.
// Exit code 0 on success, 1 on a failed request (the client's error is
// printed), 2 on bad usage.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "lib/channel/channel.h"
#include "lib/platform/fs.h"
#include "tools/engine-ctl/pobject-json.h"
#include "lib/protocol/proto-common.h"
#include "lib/protocol/proto-ui/larkspan.h"
#include "lib/protocol/protocol-builder.h"

namespace {

constexpr uint64_t kMaxUpload = 64u << 20;  // one request holds the whole file

constexpr int kMaxListPages = 5000;   // a million entries at 200 a page

int Usage() {
  std::fprintf(stderr,
               "usage: nas-client --host H [--port N] --user U [--view ID] [--client NAME] [--timeout SECONDS]\n"
               "                  [--mtime SECONDS|local]\n"
               "                  (--ca FILE | --pin SIGNATURE --pin-sha256 HASH | --trust-on-first-use | --no-tls)\n"
               "                  COMMAND\n"
               "  COMMAND: sign-in | list PATH | versions PATH | mkdir PATH | upload LOCAL REMOTE | link PATH\n"
               "           | link-info FILE | get REMOTE LOCAL | rm REMOTE | mv FROM TO\n"
               "  --timeout SECONDS: how long one read of a reply may wait (default 10)\n"
               "  --mtime SECONDS|local: the modification time an upload states (default: now; local: each\n"
               "                         file's own)\n"
               "  --client NAME: sign in first as the client NAME and send the command in that session\n"
               "  password: LARKSPAN_PASSWORD or the first line of standard input; code: LARKSPAN_OTP\n");
  return 2;
}

// `text` with every control byte (and the backslash that would make an
// escape ambiguous) written as \xHH, so a server cannot drive the
// terminal.
std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == '\\') {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int Fail(const Larkspan& client, const char* what) {
  std::fprintf(stderr, "nas-client: %s failed: %s (%d)\n", what, Printable(client.GetLastErrorMessage()).c_str(),
               static_cast<int>(client.GetLastError()));
  if (client.GetLastError() == Larkspan::ERROR_CHANNEL_SSL_CHANGE ||
      client.GetLastError() == Larkspan::ERROR_CHANNEL_SSL_VERIFY) {
    if (!client.GetCurrentSSLSignature().empty()) {
      std::fprintf(stderr, "nas-client: the server presented the certificate with signature %s sha256 %s\n",
                   client.GetCurrentSSLSignature().c_str(), client.GetCurrentSSLCertificateHash().c_str());
    }
  }
  return 1;
}

std::string Password() {
  if (const char* env = std::getenv("LARKSPAN_PASSWORD")) return env;
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool ParseNumber(const std::string& text, uint64_t max, uint64_t* out) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *out = std::stoull(text);
  return *out <= max;
}

// Signs in and makes the new session the client's own (`*session`); 0,
// or 1 with the failure printed.
int SignIn(Larkspan& client, std::string* session, const std::string& client_name = "nas-client") {
  Larkspan::AuthInfo info;
  info.client_name = client_name;
  std::string signature;
  if (client.AuthSession(info, *session, signature) != 0) return Fail(client, "sign-in");
  client.SetSession(*session);
  return 0;
}

// The modification time the uploads state: 0 for the time of the upload.
uint64_t g_upload_mtime = 0;
// The uploads state each local file's own modification time instead.
bool g_upload_local_mtime = false;

int Upload(Larkspan& client, uint64_t view_id, const std::string& local, const std::string& remote) {
  std::ifstream in(local, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "nas-client: cannot read %s\n", local.c_str());
    return 1;
  }
  const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || contents.size() > kMaxUpload) {
    std::fprintf(stderr, "nas-client: %s cannot be read whole or is too large\n", local.c_str());
    return 1;
  }
  ProtocolFactory factory;
  factory.SetViewId(view_id);
  PObject request;
  factory.BuildProtocol("upload", request);
  request["path"] = remote.c_str();
  request["is_dir"] = false;
  request["file_type"] = "file";
  uint64_t mtime = g_upload_mtime != 0 ? g_upload_mtime : static_cast<uint64_t>(std::time(nullptr));
  if (g_upload_local_mtime) {
    struct stat st {};
    if (::stat(local.c_str(), &st) != 0 || st.st_mtime <= 0 || static_cast<uint64_t>(st.st_mtime) > UINT32_MAX) {
      std::fprintf(stderr, "nas-client: %s has no modification time to state\n", local.c_str());
      return 1;
    }
    mtime = static_cast<uint64_t>(st.st_mtime);
  }
  request["mtime"] = mtime;
  PObject::buffer_type data;
  if (data.assign(contents.data(), static_cast<uint32_t>(contents.size())) != 0) {
    std::fprintf(stderr, "nas-client: out of memory\n");
    return 1;
  }
  request["file_data"] = data;
  client.AppendAuthInfo(request);
  client.ClearError();
  PObject reply;
  if (client.RunProtocol(SCMD_LONG_POLLING, request, reply) != 0 || client.CheckReplyError(reply) != 0) {
    return Fail(client, "upload");
  }
  std::printf("uploaded %s to %s (%zu bytes, version %llu)\n", local.c_str(), remote.c_str(), contents.size(),
              static_cast<unsigned long long>(reply["version"].asUInt64()));
  return 0;
}

// Every regular file below the folder `local`, sorted by path, to the same
// relative path below `remote`; stops at the first failure.
int UploadFolder(Larkspan& client, uint64_t view_id, const std::string& local, const std::string& remote) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(local, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) files.push_back(it->path());
  }
  if (ec) {
    std::fprintf(stderr, "nas-client: cannot list %s: %s\n", local.c_str(), ec.message().c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());
  const std::string base = remote == "/" ? std::string() : remote;
  for (const std::filesystem::path& file : files) {
    const std::string relative = std::filesystem::relative(file, local).generic_string();
    if (const int rc = Upload(client, view_id, file.string(), base + "/" + relative); rc != 0) return rc;
  }
  return 0;
}

// One request of `action` with the login's credentials: 0 with `*reply`,
// or 1 after the failure is printed.
int Request(Larkspan& client, uint64_t view_id, const char* action, PObject request, PObject* reply,
            uint8_t command = SCMD_REQUEST) {
  ProtocolFactory factory;
  factory.SetViewId(view_id);
  factory.BuildProtocol(action, request);
  client.AppendAuthInfo(request);
  client.ClearError();
  if (client.RunProtocol(command, request, *reply) != 0 || client.CheckReplyError(*reply) != 0) {
    return Fail(client, action);
  }
  return 0;
}

int Get(Larkspan& client, uint64_t view_id, const std::string& remote, const std::string& local) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target = fs::absolute(local, ec);
  if (ec || target.filename().empty()) {
    std::fprintf(stderr, "nas-client: bad local path %s\n", local.c_str());
    return 1;
  }
  // Received beside the target, so the final rename stays on one file
  // system and a cut transfer never replaces the target.
  const fs::path folder = target.parent_path() / (".nas-client-get-" + std::to_string(::getpid()));
  fs::create_directory(folder, ec);
  if (ec) {
    std::fprintf(stderr, "nas-client: cannot make %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  client.SetReceiveLocation(folder.string());
  PObject request, reply;
  request["path"] = remote.c_str();
  request["sync_id"] = uint64_t{0};  // nothing held: the whole newest version
  request["file"]["offset"] = uint64_t{0};
  request["mtime"]["offset"] = uint64_t{0};
  int rc = Request(client, view_id, "download", request, &reply, SCMD_EVT_SEND_2);
  client.SetReceiveLocation(std::string());
  const PObject& data = reply["file"]["data"];
  const std::string received = data.isBinary() ? data.asBinary().path.str() : std::string();
  if (rc == 0) {
    const uint64_t size = reply["file"]["size"].asUInt64();
    const fs::path from(received);
    if (received.empty() || reply["file"]["is_delta"].asBool() || from.parent_path() != folder ||
        fs::file_size(from, ec) != size || ec) {
      std::fprintf(stderr, "nas-client: the download of %s did not arrive whole\n", remote.c_str());
      rc = 1;
    } else {
      fs::rename(from, target, ec);
      if (ec) {
        std::fprintf(stderr, "nas-client: cannot write %s: %s\n", target.c_str(), ec.message().c_str());
        rc = 1;
      } else {
        std::printf("downloaded %s to %s (%llu bytes, sync id %llu)\n", remote.c_str(), local.c_str(),
                    static_cast<unsigned long long>(size), static_cast<unsigned long long>(reply["sync_id"].asUInt64()));
      }
    }
  }
  fs::remove_all(folder, ec);
  return rc;
}

int Remove(Larkspan& client, uint64_t view_id, const std::string& remote) {
  std::string session;
  if (SignIn(client, &session) != 0) return 1;
  PObject query, node;
  query["path"] = remote.c_str();
  if (Request(client, view_id, "query_node", query, &node) != 0) return 1;
  PObject request, reply;
  request["path"] = remote.c_str();
  request["sync_id"] = node["node"]["sync_id"].asUInt64();
  if (Request(client, view_id, "remove", request, &reply) != 0) return 1;
  std::printf("removed %s (sync id %llu)\n", remote.c_str(), static_cast<unsigned long long>(reply["sync_id"].asUInt64()));
  return 0;
}

int Move(Larkspan& client, uint64_t view_id, const std::string& from, const std::string& to) {
  PObject request, reply;
  request["src_path"] = from.c_str();
  request["dst_path"] = to.c_str();
  if (Request(client, view_id, "rename", request, &reply) != 0) return 1;
  std::printf("moved %s to %s (sync id %llu)\n", from.c_str(), to.c_str(),
              static_cast<unsigned long long>(reply["sync_id"].asUInt64()));
  return 0;
}

// Signs in, asks for the server's identity and writes the members of the
// engine's "link_connection" that come from them into `path` (a new file,
// mode 0600: it holds a live session).
int LinkInfo(Larkspan& client, const std::string& user, const std::string& path) {
  std::string session;
  if (SignIn(client, &session) != 0) return 1;
  Larkspan::ServerInfo server;
  if (client.QueryServer(server) != 0) return Fail(client, "query server");
  PObject members;
  members["session"] = session.c_str();
  members["username"] = user.c_str();
  members["bh_id"] = server.database_id.c_str();
  members["package_major"] = static_cast<uint64_t>(server.package[0]);
  members["package_minor"] = static_cast<uint64_t>(server.package[1]);
  members["package_version"] = static_cast<uint64_t>(server.package[2]);
  const std::string text = PObjectToJsonLine(members) + "\n";
  const int fd = platform::OpenForReceiving(path, /*exclusive=*/true);
  if (fd < 0) {
    std::fprintf(stderr, "nas-client: cannot create %s (it must not exist yet)\n", path.c_str());
    return 1;
  }
  const int64_t written = platform::WriteAllAt(fd, text.data(), text.size(), 0);
  platform::CloseFd(fd);
  if (written != static_cast<int64_t>(text.size())) {
    (void)platform::Unlink(path);
    std::fprintf(stderr, "nas-client: cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("signed in as %s; link details in %s\n", user.c_str(), path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string host, user, port_text = "6690", view_text = "1", ca_file, pin, pin_sha256, client_name,
      timeout_text = "10", mtime_text;
  bool tls = true, trust_on_first_use = false;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    if (arg == "--host" && value(&host)) continue;
    if (arg == "--port" && value(&port_text)) continue;
    if (arg == "--user" && value(&user)) continue;
    if (arg == "--view" && value(&view_text)) continue;
    if (arg == "--client" && value(&client_name)) continue;
    if (arg == "--timeout" && value(&timeout_text)) continue;
    if (arg == "--mtime" && value(&mtime_text)) continue;
    if (arg == "--ca" && value(&ca_file)) continue;
    if (arg == "--pin" && value(&pin)) continue;
    if (arg == "--pin-sha256" && value(&pin_sha256)) continue;
    if (arg == "--trust-on-first-use") {
      trust_on_first_use = true;
      continue;
    }
    if (arg == "--no-tls") {
      tls = false;
      continue;
    }
    if (arg == "--password") {
      std::fprintf(stderr, "nas-client: the password is read from LARKSPAN_PASSWORD or standard input only\n");
      return 2;
    }
    if (arg.rfind("--", 0) == 0) return Usage();
    rest.push_back(arg);
  }
  uint64_t port = 0, view_id = 0, timeout_seconds = 0;
  if (host.empty() || user.empty() || rest.empty() || !ParseNumber(port_text, 65535, &port) || port == 0 ||
      !ParseNumber(view_text, UINT64_MAX / 10, &view_id) || !ParseNumber(timeout_text, 3600, &timeout_seconds) ||
      timeout_seconds == 0 ||
      (!mtime_text.empty() && mtime_text != "local" &&
       (!ParseNumber(mtime_text, UINT32_MAX, &g_upload_mtime) || g_upload_mtime == 0))) {
    return Usage();
  }
  g_upload_local_mtime = mtime_text == "local";
  // Exactly one way to trust the server over TLS, none without it.
  const int trust_ways = (ca_file.empty() ? 0 : 1) + (pin.empty() ? 0 : 1) + (trust_on_first_use ? 1 : 0);
  if ((tls ? trust_ways != 1 : trust_ways != 0) || (!pin_sha256.empty() && pin.empty())) {
    std::fprintf(stderr, tls ? "nas-client: give one of --ca FILE, --pin SIGNATURE --pin-sha256 HASH or "
                             "--trust-on-first-use\n"
                             : "nas-client: --no-tls leaves nothing to verify\n");
    return Usage();
  }
  const std::string& command = rest[0];
  const size_t want_args = command == "sign-in"                                           ? 1
                           : command == "upload" || command == "get" || command == "mv" ? 3
                                                                                         : 2;
  if (rest.size() != want_args) return Usage();

  Larkspan client;
  client.SetServer(host, static_cast<uint32_t>(port));
  client.SetTimeout(static_cast<uint32_t>(timeout_seconds));
  if (!ca_file.empty()) Channel::SetVerifyCAPath(ustring(ca_file));
  // With neither verification nor a pin, the client takes the certificate
  // on first use.
  client.SetSSL(tls, !ca_file.empty(), host, pin, pin_sha256);
  const char* otp = std::getenv("LARKSPAN_OTP");
  client.SetUser(user, Password(), otp != nullptr ? otp : "");

  const int rc = [&]() -> int {
    if (!client_name.empty()) {
      std::string session;
      if (SignIn(client, &session, client_name) != 0) return 1;
    }
    if (command == "sign-in") {
      Larkspan::AuthInfo info;
      info.client_name = "nas-client";
      std::string session, signature;
      if (client.AuthSession(info, session, signature) != 0) return Fail(client, "sign-in");
      std::printf("signed in as %s\n", user.c_str());
      if (!signature.empty()) {
        std::printf("server certificate signature %s\n", signature.c_str());
        std::printf("server certificate sha256 %s\n", client.GetCurrentSSLCertificateHash().c_str());
      }
      return 0;
    }
    if (command == "list") {
      // Signed in once, the pages reuse the session: the server then checks
      // a token, not the password, on every page.
      std::string session;
      if (SignIn(client, &session) != 0) return 1;
      // Page after page, 200 entries at a time, until the server's total is
      // reached; a short or empty page ends it too, whatever total the server
      // claims.
      Larkspan::SearchNodeFilter filter;
      filter.limit = 200;
      std::vector<Larkspan::Node> nodes;
      int total = 0;
      for (int page = 0; page < kMaxListPages; ++page) {
        const size_t before = nodes.size();
        if (client.ListNode(view_id, rest[1], filter, nodes, total) != 0) return Fail(client, "list");
        if (nodes.size() - before < filter.limit || nodes.size() >= static_cast<size_t>(std::max(total, 0))) break;
        filter.offset += filter.limit;
      }
      for (const Larkspan::Node& n : nodes) {
        if (n.is_dir) {
          std::printf("folder %s/\n", Printable(n.name).c_str());
        } else {
          std::printf("file   %s  %llu bytes  hash %s\n", Printable(n.name).c_str(),
                      static_cast<unsigned long long>(n.file_size), Printable(n.hash).c_str());
        }
      }
      std::printf("%zu entries in %s\n", nodes.size(), rest[1].c_str());
      return 0;
    }
    if (command == "versions") {
      std::vector<Larkspan::VersionData> versions;
      if (client.ListVersion(view_id, rest[1], versions) != 0) return Fail(client, "versions");
      for (const Larkspan::VersionData& v : versions) {
        std::printf("version %d  %llu bytes  hash %s  sync id %llu  mtime %u\n", v.version_idx,
                    static_cast<unsigned long long>(v.size), Printable(v.hash).c_str(),
                    static_cast<unsigned long long>(v.sync_id), v.mtime);
      }
      std::printf("%zu versions of %s\n", versions.size(), rest[1].c_str());
      return 0;
    }
    if (command == "mkdir") {
      uint64_t node_id = 0;
      if (client.UploadEmptyFolder(view_id, rest[1], node_id) != 0) return Fail(client, "mkdir");
      std::printf("created folder %s (node id %llu)\n", rest[1].c_str(), static_cast<unsigned long long>(node_id));
      return 0;
    }
    if (command == "upload") {
      return std::filesystem::is_directory(rest[1]) ? UploadFolder(client, view_id, rest[1], rest[2])
                                                    : Upload(client, view_id, rest[1], rest[2]);
    }
    if (command == "get") return Get(client, view_id, rest[1], rest[2]);
    if (command == "rm") return Remove(client, view_id, rest[1]);
    if (command == "mv") return Move(client, view_id, rest[1], rest[2]);
    if (command == "link-info") return LinkInfo(client, user, rest[1]);
    if (command == "link") {
      Larkspan::DownloadLinkInfo link;
      if (client.GetDownloadLink(view_id, rest[1], link) != 0) return Fail(client, "link");
      std::printf("%s\n", Printable(link.download_link).c_str());
      return 0;
    }
    return Usage();
  }();
  if (trust_on_first_use && command != "sign-in" && !client.GetCurrentSSLSignature().empty()) {
    std::fprintf(stderr, "nas-client: trusted on first use the certificate with signature %s sha256 %s\n",
                 client.GetCurrentSSLSignature().c_str(), client.GetCurrentSSLCertificateHash().c_str());
  }
  return rc;
}
