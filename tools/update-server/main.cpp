// update-server: the stand-in update server of larkspan-updater, on
// loopback only, over HTTPS (certificates of a test CA, test-ca.h) and
// plain HTTP side by side. Usage:
//   update-server --certs DIR --files DIR --reply FILE --log FILE
//                 [--sign-key PRIVATE.pem]
// Prints "listening <https port> <http port>" once both accept. Ends on
// SIGTERM or SIGINT. One thread per connection; every answer closes its
// connection.
//
// Every request is logged as one line of the log file:
//   "<https|http> <target> range=<the Range header, or ->"
// and every oversized or dripped body as one line of LOG.sent once it
// ended, whether sent whole or given up when the peer went away:
//   "<target> <body bytes sent>"
//
// Paths (the query string is ignored unless said otherwise):
//   /query...              the reply file, read anew each time, with
//                          @https@ and @http@ (this server's base addresses),
//                          @md5:NAME@ (the MD5 of files/NAME, hexadecimal),
//                          @sha256:NAME@ (its SHA-256, lower-case hex),
//                          @size:NAME@ (its size in bytes),
//                          @sig:NAME@ (base64 SHA-256 signature of files/NAME
//                          with --sign-key), @badsig:NAME@ (a signature of
//                          other bytes) and @release-sig@ replaced. The
//                          last is the base64 signature (--sign-key, over
//                          SHA-256) of the release text built from the reply
//                          once the others are replaced (parsed as JSON):
//                            "larkspan-update-release-1\n"
//                            "version=<version>\n"
//                            "updater=<updater.sha256>,<updater.size>\n"
//                            "pack=<update_pack.sha256>,<update_pack.size>\n"
//                              (only for a non-empty "update_pack" object)
//                            "arg=<base64 of the argument>\n" for each
//                              element of "updater_args" ("" for a non-text)
//                          @release-sig:OPTION,...@ signs as if the reply
//                          differed: version=N (another version), no-pack
//                          (no pack line), no-args (no argument lines)
//   /files/NAME            files/NAME, honouring "Range: bytes=A-" and "A-B"
//                          (206 with Content-Range; 416 past the end)
//   /tampered/NAME         the same with its middle byte flipped
//   /norange/NAME          the whole file (200) whatever the Range
//   /badrange/NAME         to a Range: 206 with the whole file from byte 0
//   /redirect/N/REST       302 to /redirect/N-1/REST (N > 0) or to /REST,
//                          the query kept, with a body of its own
//   /drop-query/REST       302 to /REST without the query
//   /with-query/REST       302 to /REST?own=1
//   /to-http/REST          302 to http://127.0.0.1:<http port>/REST
//   /status/CODE           that status with a small body
//   /html                  200, an HTML page
//   /close/...             the connection closed unanswered
//   /stall/...             no answer, the connection held open
//   /stall-after/N/NAME    as /files/NAME, but only its first N body bytes,
//                          then held open
//   /cut/N/NAME            as /files/NAME, but closed after N body bytes
//   /nolength/NAME         files/NAME whole, without Content-Length: the
//                          body ends when the connection closes
//   /oversize/N/NAME       files/NAME followed by zero bytes, N bytes in all,
//                          with Content-Length N (no ranges)
//   /oversize-nolength/N/NAME  the same without Content-Length
//   /drip/MS/NAME          files/NAME with its Content-Length, one body byte
//                          every MS milliseconds
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <json/json.h>
#include <openssl/ssl.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "lib/platform/socket.h"
#include "tools/update-server/test-ca.h"

namespace {

namespace sock = platform::sockets;

constexpr size_t kMaxRequestBytes = 16 * 1024;
constexpr int kPollMs = 100;
// The zero bytes of an oversized body are written in pieces of this size.
constexpr size_t kFillChunkBytes = 64 * 1024;

struct Options {
  std::string certs;
  std::string files;
  std::string reply;
  std::string log;
  std::string sign_key;
};

Options g_options;
uint16_t g_https_port = 0;
uint16_t g_http_port = 0;
SSL_CTX* g_ssl = nullptr;
EVP_PKEY* g_sign_key = nullptr;
std::mutex g_log_mu;
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

std::string ReadFile(const std::string& path, bool* ok = nullptr) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  if (ok != nullptr) *ok = static_cast<bool>(in);
  return s.str();
}

std::string Hex(const unsigned char* data, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

std::string Md5Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), digest, &n, EVP_md5(), nullptr);
  return Hex(digest, n);
}

std::string Sha256Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), digest, &n, EVP_sha256(), nullptr);
  return Hex(digest, n);
}

std::string Base64(const std::string& data) {
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Sign(const std::string& data) {
  if (g_sign_key == nullptr) return "no-signing-key";
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  size_t n = 0;
  if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, g_sign_key) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    return "sign-failed";
  }
  std::string signature(n, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &n,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    return "sign-failed";
  }
  signature.resize(n);
  return Base64(signature);
}

std::string Base(bool https) {
  return std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(https ? g_https_port : g_http_port);
}

// A JSON number written in decimal when it is an integer; else its text
// as jsoncpp writes it (the updater refuses such a release anyway).
std::string Decimal(const Json::Value& v) {
  if (v.isIntegral()) return v.isUInt64() ? std::to_string(v.asUInt64()) : std::to_string(v.asInt64());
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}

// The release text of the reply (the format above), with the options of a
// @release-sig:...@ applied.
std::string ReleaseText(const Json::Value& reply, const std::string& options) {
  std::string version = Decimal(reply["version"]);
  bool with_pack = true;
  bool with_args = true;
  std::istringstream list(options);
  for (std::string option; std::getline(list, option, ',');) {
    if (option.rfind("version=", 0) == 0) version = option.substr(8);
    else if (option == "no-pack") with_pack = false;
    else if (option == "no-args") with_args = false;
  }
  std::string text = "larkspan-update-release-1\n";
  text += "version=" + version + "\n";
  const Json::Value& updater = reply["updater"];
  text += "updater=" + updater["sha256"].asString() + "," + Decimal(updater["size"]) + "\n";
  const Json::Value& pack = reply["update_pack"];
  if (with_pack && pack.isObject() && !pack.empty()) {
    text += "pack=" + pack["sha256"].asString() + "," + Decimal(pack["size"]) + "\n";
  }
  if (with_args && reply["updater_args"].isArray()) {
    for (const Json::Value& arg : reply["updater_args"]) {
      text += "arg=" + Base64(arg.isString() ? arg.asString() : "") + "\n";
    }
  }
  return text;
}

// Replaces the placeholders of `text` but @release-sig...@, which stays.
std::string ReplaceFilePlaceholders(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find('@', at);
    const size_t close = open == std::string::npos ? std::string::npos : text.find('@', open + 1);
    if (close == std::string::npos) {
      out += text.substr(at);
      break;
    }
    const std::string token = text.substr(open + 1, close - open - 1);
    out += text.substr(at, open - at);
    auto file_of = [&](const char* prefix) { return ReadFile(g_options.files + "/" + token.substr(std::strlen(prefix))); };
    if (token == "https") out += Base(true);
    else if (token == "http") out += Base(false);
    else if (token.rfind("md5:", 0) == 0) out += Md5Hex(file_of("md5:"));
    else if (token.rfind("sha256:", 0) == 0) out += Sha256Hex(file_of("sha256:"));
    else if (token.rfind("size:", 0) == 0) out += std::to_string(file_of("size:").size());
    else if (token.rfind("sig:", 0) == 0) out += Sign(file_of("sig:"));
    else if (token.rfind("badsig:", 0) == 0) out += Sign(file_of("badsig:") + "x");
    else {
      out += text.substr(open, close - open);
      at = close;
      continue;
    }
    at = close + 1;
  }
  return out;
}

// The reply file with its placeholders replaced.
std::string Reply() {
  std::string text = ReplaceFilePlaceholders(ReadFile(g_options.reply));
  const size_t first = text.find("@release-sig");
  if (first == std::string::npos) return text;
  Json::Value reply;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  if (!Json::parseFromStream(builder, in, &reply, &errors) || !reply.isObject()) reply = Json::Value(Json::objectValue);
  for (size_t open = first; open != std::string::npos; open = text.find("@release-sig", open)) {
    const size_t close = text.find('@', open + 1);
    if (close == std::string::npos) break;
    const std::string token = text.substr(open + 1, close - open - 1);
    const size_t colon = token.find(':');
    const std::string signature = Sign(ReleaseText(reply, colon == std::string::npos ? "" : token.substr(colon + 1)));
    text.replace(open, close - open + 1, signature);
    open += signature.size();
  }
  return text;
}

// One connection, plain or TLS.
class Conn {
 public:
  Conn(sock::Handle fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Conn() {
    if (ssl_ != nullptr) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    sock::Close(fd_);
  }
  long Read(char* buffer, size_t n) {
    if (ssl_ != nullptr) return SSL_read(ssl_, buffer, static_cast<int>(n));
    return sock::Receive(fd_, buffer, n);
  }
  bool Write(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      const long n = ssl_ != nullptr ? SSL_write(ssl_, data.data() + sent, static_cast<int>(data.size() - sent))
                                     : sock::Send(fd_, data.data() + sent, data.size() - sent);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  // Waits until the peer closes or the server stops.
  void Hold() {
    char byte;
    while (!g_stop) {
      if (ssl_ != nullptr && SSL_pending(ssl_) > 0) {
        if (Read(&byte, 1) <= 0) return;
        continue;
      }
      pollfd p{fd_, POLLIN, 0};
      const int rc = poll(&p, 1, kPollMs);
      if (rc < 0) return;
      if (rc > 0 && Read(&byte, 1) <= 0) return;
    }
  }

 private:
  sock::Handle fd_;
  SSL* ssl_;
};

std::string Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

std::string Head(int status, size_t length, const std::string& extra) {
  return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\nContent-Length: " +
         std::to_string(length) + "\r\nConnection: close\r\n" + extra + "\r\n";
}

void Answer(Conn* c, int status, const std::string& body, const std::string& extra = "") {
  (void)c->Write(Head(status, body.size(), extra) + body);
}

// Splits "N/REST" into N and REST.
bool CountAndRest(const std::string& text, long* n, std::string* rest) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  *n = std::strtol(text.substr(0, slash).c_str(), nullptr, 10);
  *rest = text.substr(slash + 1);
  return true;
}

// Serves a file with Range. `limit` >= 0: send only that many body bytes,
// then `then_close` closes, else holds.
void ServeFile(Conn* c, std::string data, const std::string& range, bool honour_range, bool bad_range, long limit,
               bool then_close) {
  int status = 200;
  std::string extra = "Accept-Ranges: bytes\r\nContent-Type: application/octet-stream\r\n";
  std::string body = data;
  if (!range.empty() && honour_range) {
    unsigned long long start = 0, end = 0;
    const bool has_end = std::sscanf(range.c_str(), "bytes=%llu-%llu", &start, &end) == 2;
    if (!has_end && std::sscanf(range.c_str(), "bytes=%llu-", &start) != 1) start = 0;
    if (bad_range) {
      status = 206;
      extra += "Content-Range: bytes 0-" + std::to_string(data.size() - 1) + "/" + std::to_string(data.size()) + "\r\n";
    } else if (start >= data.size()) {
      Answer(c, 416, "", "Content-Range: bytes */" + std::to_string(data.size()) + "\r\n");
      return;
    } else {
      if (!has_end || end >= data.size()) end = data.size() - 1;
      body = data.substr(start, end - start + 1);
      status = 206;
      extra += "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" +
               std::to_string(data.size()) + "\r\n";
    }
  }
  if (limit < 0) {
    (void)c->Write(Head(status, body.size(), extra) + body);
    return;
  }
  (void)c->Write(Head(status, body.size(), extra) + body.substr(0, static_cast<size_t>(limit)));
  if (!then_close) c->Hold();
}

void LogSent(const std::string& target, unsigned long long sent) {
  std::lock_guard<std::mutex> lock(g_log_mu);
  std::ofstream log(g_options.log + ".sent", std::ios::app);
  log << target << " " << sent << "\n";
}

// files/NAME and then zero bytes, `total` bytes in all, written in pieces
// until the peer goes away; with Content-Length when `with_length`.
void ServeOversize(Conn* c, const std::string& target, const std::string& data, unsigned long long total,
                   bool with_length) {
  std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n";
  if (with_length) head += "Content-Length: " + std::to_string(total) + "\r\n";
  if (!c->Write(head + "\r\n")) return LogSent(target, 0);
  unsigned long long sent = 0;
  while (sent < total && !g_stop) {
    const size_t n = static_cast<size_t>(std::min<unsigned long long>(kFillChunkBytes, total - sent));
    std::string part = sent < data.size() ? data.substr(static_cast<size_t>(sent), n) : std::string();
    part.resize(n, '\0');
    if (!c->Write(part)) break;
    sent += n;
  }
  LogSent(target, sent);
}

// files/NAME with its length, one byte every `interval_ms`.
void ServeDrip(Conn* c, const std::string& target, const std::string& data, long interval_ms) {
  const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n"
                           "Content-Length: " + std::to_string(data.size()) + "\r\n\r\n";
  if (!c->Write(head)) return LogSent(target, 0);
  unsigned long long sent = 0;
  while (sent < data.size() && !g_stop) {
    if (!c->Write(data.substr(sent, 1))) break;
    ++sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
  }
  LogSent(target, sent);
}

void Serve(Conn* c, bool https) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const long n = c->Read(buffer, sizeof(buffer));
    if (n <= 0 || request.size() > kMaxRequestBytes) return;
    request.append(buffer, static_cast<size_t>(n));
  }
  const size_t line_end = request.find("\r\n");
  std::istringstream first(request.substr(0, line_end));
  std::string method, target;
  first >> method >> target;
  std::string range;
  for (size_t at = line_end + 2; at < request.size();) {
    const size_t end = request.find("\r\n", at);
    if (end == std::string::npos || end == at) break;
    const std::string header = request.substr(at, end - at);
    if (strncasecmp(header.c_str(), "range:", 6) == 0) {
      range = header.substr(6);
      range.erase(0, range.find_first_not_of(' '));
    }
    at = end + 2;
  }
  {
    std::lock_guard<std::mutex> lock(g_log_mu);
    std::ofstream log(g_options.log, std::ios::app);
    log << (https ? "https " : "http ") << target << " range=" << (range.empty() ? "-" : range) << "\n";
  }
  const size_t q = target.find('?');
  const std::string path = target.substr(0, q);
  const std::string query = q == std::string::npos ? "" : target.substr(q);
  auto under = [&](const char* prefix, std::string* rest) {
    if (path.rfind(prefix, 0) != 0) return false;
    *rest = path.substr(std::strlen(prefix));
    return true;
  };
  auto file = [&](const std::string& name, bool* ok) {
    if (name.empty() || name.find("..") != std::string::npos) {
      *ok = false;
      return std::string();
    }
    return ReadFile(g_options.files + "/" + name, ok);
  };
  std::string rest;
  long n = 0;
  bool ok = false;
  if (path.rfind("/query", 0) == 0) {
    Answer(c, 200, Reply(), "Content-Type: application/json\r\n");
  } else if (under("/files/", &rest) || under("/norange/", &rest) || under("/badrange/", &rest)) {
    const std::string data = file(rest, &ok);
    if (!ok) return Answer(c, 404, "no such file");
    ServeFile(c, data, range, path.rfind("/norange/", 0) != 0, path.rfind("/badrange/", 0) == 0, -1, true);
  } else if (under("/tampered/", &rest)) {
    std::string data = file(rest, &ok);
    if (!ok || data.empty()) return Answer(c, 404, "no such file");
    data[data.size() / 2] = static_cast<char>(data[data.size() / 2] ^ 0x5a);
    ServeFile(c, data, range, true, false, -1, true);
  } else if (under("/redirect/", &rest) && CountAndRest(rest, &n, &rest)) {
    const std::string to = n > 0 ? "/redirect/" + std::to_string(n - 1) + "/" + rest : "/" + rest;
    Answer(c, 302, "<html>moved elsewhere</html>", "Location: " + to + query + "\r\n");
  } else if (under("/drop-query/", &rest)) {
    Answer(c, 302, "", "Location: /" + rest + "\r\n");
  } else if (under("/with-query/", &rest)) {
    Answer(c, 302, "", "Location: /" + rest + "?own=1\r\n");
  } else if (under("/to-http/", &rest)) {
    Answer(c, 302, "", "Location: " + Base(false) + "/" + rest + query + "\r\n");
  } else if (under("/status/", &rest)) {
    const int status = std::atoi(rest.c_str());
    Answer(c, status, "status " + rest);
  } else if (path == "/html") {
    Answer(c, 200, "<html><body>Not JSON</body></html>", "Content-Type: text/html\r\n");
  } else if (under("/nolength/", &rest)) {
    const std::string data = file(rest, &ok);
    if (!ok) return Answer(c, 404, "no such file");
    (void)c->Write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n\r\n" + data);
  } else if ((under("/oversize/", &rest) || under("/oversize-nolength/", &rest)) && CountAndRest(rest, &n, &rest)) {
    const std::string data = file(rest, &ok);
    if (!ok || n < 0) return Answer(c, 404, "no such file");
    ServeOversize(c, target, data, static_cast<unsigned long long>(n), path.rfind("/oversize/", 0) == 0);
  } else if (under("/drip/", &rest) && CountAndRest(rest, &n, &rest)) {
    const std::string data = file(rest, &ok);
    if (!ok || n < 0) return Answer(c, 404, "no such file");
    ServeDrip(c, target, data, n);
  } else if (path.rfind("/close/", 0) == 0) {
    return;
  } else if (path.rfind("/stall/", 0) == 0) {
    c->Hold();
  } else if ((under("/stall-after/", &rest) || under("/cut/", &rest)) && CountAndRest(rest, &n, &rest)) {
    const std::string data = file(rest, &ok);
    if (!ok) return Answer(c, 404, "no such file");
    ServeFile(c, data, range, true, false, n, path.rfind("/cut/", 0) == 0);
  } else {
    Answer(c, 404, "unknown path");
  }
}

void Accept(sock::Handle listener, bool https) {
  while (!g_stop) {
    if (sock::WaitReadable(listener, kPollMs * 1000) <= 0) continue;
    const sock::Handle fd = sock::Accept(listener);
    if (fd < 0) continue;
    std::thread([fd, https] {
      SSL* ssl = nullptr;
      if (https) {
        ssl = SSL_new(g_ssl);
        if (ssl == nullptr || SSL_set_fd(ssl, fd) != 1 || SSL_accept(ssl) != 1) {
          if (ssl != nullptr) SSL_free(ssl);
          sock::Close(fd);
          return;
        }
      }
      Conn conn(fd, ssl);
      Serve(&conn, https);
    }).detach();
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--certs") g_options.certs = value;
    else if (flag == "--files") g_options.files = value;
    else if (flag == "--reply") g_options.reply = value;
    else if (flag == "--log") g_options.log = value;
    else if (flag == "--sign-key") g_options.sign_key = value;
    else {
      std::fprintf(stderr, "unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  if (g_options.certs.empty() || g_options.files.empty() || g_options.reply.empty() || g_options.log.empty()) {
    std::fprintf(stderr, "usage: update-server --certs DIR --files DIR --reply FILE --log FILE [--sign-key F]\n");
    return 2;
  }
  std::string why;
  if (!updateserver::EnsureTestCertificates(g_options.certs, &why)) {
    std::fprintf(stderr, "certificates: %s\n", why.c_str());
    return 1;
  }
  g_ssl = SSL_CTX_new(TLS_server_method());
  if (g_ssl == nullptr ||
      SSL_CTX_use_certificate_chain_file(g_ssl, (g_options.certs + "/server.pem").c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(g_ssl, (g_options.certs + "/server.key").c_str(), SSL_FILETYPE_PEM) != 1) {
    std::fprintf(stderr, "cannot load the server certificate\n");
    return 1;
  }
  if (!g_options.sign_key.empty()) {
    FILE* f = std::fopen(g_options.sign_key.c_str(), "r");
    g_sign_key = f != nullptr ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
    if (f != nullptr) std::fclose(f);
    if (g_sign_key == nullptr) {
      std::fprintf(stderr, "cannot read the signing key %s\n", g_options.sign_key.c_str());
      return 1;
    }
  }
  const sock::Handle https = sock::ListenLoopback("127.0.0.1", 0, &g_https_port);
  const sock::Handle http = sock::ListenLoopback("127.0.0.1", 0, &g_http_port);
  if (https < 0 || http < 0) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);
  std::thread(Accept, https, true).detach();
  std::thread(Accept, http, false).detach();
  std::printf("listening %u %u\n", g_https_port, g_http_port);
  std::fflush(stdout);
  while (!g_stop) pause();
  // Connections still held end with the process.
  _exit(0);
}
