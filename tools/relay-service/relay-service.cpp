// Stand-in relay service: one HTTP request per connection, answered from
// the configuration, then the connection is closed.
#include "tools/relay-service/relay-service.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>

namespace relayservice {
namespace {

constexpr size_t kMaxHeadBytes = 8192;
constexpr size_t kMaxBodyBytes = 65536;

const char* const kAddressKeys[] = {"ip", "address", "relay_ip", "relay_dualstack",
                                    "https_ip", "ddns", "control_host"};

bool IsAddressKey(const std::string& key) {
  for (const char* k : kAddressKeys)
    if (key == k) return true;
  return false;
}

// "host:port" -> "host" for names and IPv4; an IPv6 literal stays whole.
std::string HostPart(const std::string& text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || text.find(':') != colon) return text;
  return text.substr(0, colon);
}

bool Allowed(const std::string& text, const std::vector<std::string>& extra) {
  if (text.empty()) return true;  // an empty member hands out nothing
  const std::string host = HostPart(text);
  if (host == "localhost" || platform::sockets::IsLoopbackLiteral(host)) return true;
  return std::find(extra.begin(), extra.end(), host) != extra.end();
}

// Byte stream over either a plain socket or a TLS session.
class Conn {
 public:
  Conn(platform::sockets::Handle fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  long Recv(char* buf, size_t n) {
    if (ssl_ != nullptr) return SSL_read(ssl_, buf, static_cast<int>(n));
    return platform::sockets::Receive(fd_, buf, n);
  }
  bool SendAll(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      long n = ssl_ != nullptr ? SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done))
                               : platform::sockets::Send(fd_, data.data() + done, data.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  platform::sockets::Handle fd_;
  SSL* ssl_;
};

size_t ContentLength(const std::string& head) {
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return static_cast<size_t>(std::strtoul(lower.c_str() + at + 17, nullptr, 10));
}

}  // namespace

bool OnlyAllowedAddresses(const Json::Value& value, const std::vector<std::string>& extra, std::string* bad) {
  if (value.isObject()) {
    for (const std::string& key : value.getMemberNames()) {
      const Json::Value& member = value[key];
      if (IsAddressKey(key) && member.isString() && !Allowed(member.asString(), extra)) {
        *bad = member.asString();
        return false;
      }
      if (key == "sites" && member.isArray()) {
        for (const Json::Value& site : member) {
          if (site.isString() && !Allowed(site.asString(), extra)) {
            *bad = site.asString();
            return false;
          }
        }
      }
      if (!OnlyAllowedAddresses(member, extra, bad)) return false;
    }
  } else if (value.isArray()) {
    for (const Json::Value& element : value)
      if (!OnlyAllowedAddresses(element, extra, bad)) return false;
  }
  return true;
}

bool RelayService::Load(const Json::Value& config, const std::vector<std::string>& extra_addresses,
                        std::string* error) {
  if (!config.isObject()) {
    *error = "configuration is not a JSON object";
    return false;
  }
  std::string bad;
  if (!OnlyAllowedAddresses(config, extra_addresses, &bad)) {
    *error = "address not allowed: " + bad;
    return false;
  }
  std::lock_guard<std::mutex> lock(mu_);
  config_ = config;
  return true;
}

bool RelayService::LoadText(const std::string& json_text, const std::vector<std::string>& extra_addresses,
                            std::string* error) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value config;
  std::string errors;
  if (!reader->parse(json_text.data(), json_text.data() + json_text.size(), &config, &errors)) {
    *error = "configuration is not JSON: " + errors;
    return false;
  }
  return Load(config, extra_addresses, error);
}

bool RelayService::Start(const ServiceOptions& options) {
  options_ = options;
  // A client that drops the connection mid-reply must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  if (!platform::sockets::IsLoopbackLiteral(options.listen_address) &&
      std::find(options.extra_addresses.begin(), options.extra_addresses.end(), options.listen_address) ==
          options.extra_addresses.end())
    return false;
  if (options.use_tls) {
    ctx_ = tunnelendpoint::MakeServerContext(options.cert_path, options.key_path, &cert_pem_);
    if (!ctx_) return false;
  }
  if (platform::sockets::IsLoopbackLiteral(options.listen_address)) {
    listener_ = platform::sockets::ListenLoopback(options.listen_address, options.port, &port_);
  } else {
    // An address inside a test's network namespace (IPv4).
    listener_ = platform::sockets::CreateTcp(platform::sockets::Family::kIPv4);
    std::string bound;
    int bound_port = 0;
    if (listener_ >= 0 && (platform::sockets::SetReuseAddress(listener_) != 0 ||
                           platform::sockets::BindIpv4(listener_, options.listen_address, options.port) != 0 ||
                           platform::sockets::Listen(listener_, 64) != 0 ||
                           platform::sockets::LocalAddress(listener_, &bound, &bound_port) != 0)) {
      platform::sockets::Close(listener_);
      listener_ = platform::sockets::kInvalid;
    }
    port_ = static_cast<uint16_t>(bound_port);
  }
  if (listener_ < 0) return false;
  stopping_ = false;
  acceptor_ = std::thread([this] {
    for (;;) {
      const platform::sockets::Handle fd = platform::sockets::Accept(listener_);
      if (stopping_) {
        platform::sockets::Close(fd);
        return;
      }
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(mu_);
      open_.push_back(fd);
      workers_.emplace_back([this, fd] { Serve(fd); });
    }
  });
  return true;
}

void RelayService::Stop() {
  if (!acceptor_.joinable()) return;
  stopping_ = true;
  (void)platform::sockets::Shutdown(listener_);
  // Wake the blocking accept with a connection of our own.
  platform::sockets::Close(platform::sockets::ConnectBlocking(options_.listen_address, port_));
  acceptor_.join();
  platform::sockets::Close(listener_);
  listener_ = platform::sockets::kInvalid;
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (platform::sockets::Handle fd : open_) (void)platform::sockets::Shutdown(fd);
    workers.swap(workers_);
  }
  stop_cv_.notify_all();
  for (std::thread& t : workers) t.join();
}

std::string RelayService::endpoint() const {
  if (options_.listen_address.find(':') != std::string::npos)
    return "[" + options_.listen_address + "]:" + std::to_string(port_);
  return options_.listen_address + ":" + std::to_string(port_);
}

std::vector<Json::Value> RelayService::Requests() {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

std::vector<std::string> RelayService::RawBodies() {
  std::lock_guard<std::mutex> lock(mu_);
  return raw_bodies_;
}

size_t RelayService::CountCommand(const std::string& command) {
  std::lock_guard<std::mutex> lock(mu_);
  size_t n = 0;
  for (const Json::Value& r : requests_)
    if (r.isObject() && r["command"].isString() && r["command"].asString() == command) ++n;
  return n;
}

void RelayService::Track(platform::sockets::Handle fd, bool add) {
  std::lock_guard<std::mutex> lock(mu_);
  if (add) {
    open_.push_back(fd);
  } else {
    open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
  }
}

bool RelayService::Answer(const Json::Value& request, const std::string& raw_body, std::string* body) {
  Json::Value reply;
  {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(request);
    raw_bodies_.push_back(raw_body);
    const std::string command =
        request.isObject() && request["command"].isString() ? request["command"].asString() : "";
    const std::string id =
        request.isObject() && request["serverID"].isString() ? request["serverID"].asString() : "";
    if (command == "get_server_info" || command == "request_tunnel") {
      const Json::Value& table = config_[command == "get_server_info" ? "servers" : "tunnels"];
      if (table.isObject() && table.isMember(id)) {
        reply = table[id];
      } else if (config_.isMember("unknown")) {
        reply = config_["unknown"];
      } else {
        reply["errno"] = 4;
      }
    } else if (command == "get_site_list" && config_.isMember("site_list")) {
      reply = config_["site_list"];
    } else if (command == "get_echo_list" && config_.isMember("echo_list")) {
      reply = config_["echo_list"];
    } else {
      reply["errno"] = 3;
    }
  }
  if (reply.isObject() && reply["_stall"].isBool() && reply["_stall"].asBool()) return false;
  if (reply.isObject() && reply["_raw"].isString()) {
    *body = reply["_raw"].asString();
    return true;
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  *body = Json::writeString(writer, reply) + "\n";
  return true;
}

void RelayService::Serve(platform::sockets::Handle fd) {
  tunnelendpoint::SslPtr ssl;
  if (ctx_) {
    ssl.reset(SSL_new(ctx_.get()));
    if (!ssl || SSL_set_fd(ssl.get(), fd) != 1 || SSL_accept(ssl.get()) != 1) {
      Track(fd, false);
      platform::sockets::Close(fd);
      return;
    }
  }
  Conn conn(fd, ssl.get());
  std::string data;
  char buf[4096];
  size_t head_end = std::string::npos;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos && data.size() < kMaxHeadBytes) {
    const long n = conn.Recv(buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  bool answered = false;
  if (head_end != std::string::npos) {
    const std::string head = data.substr(0, head_end);
    const size_t want = std::min(ContentLength(head), kMaxBodyBytes);
    std::string body = data.substr(head_end + 4);
    while (body.size() < want) {
      const long n = conn.Recv(buf, sizeof buf);
      if (n <= 0) break;
      body.append(buf, static_cast<size_t>(n));
    }
    std::string status = "200 OK";
    Json::Value request;
    if (head.compare(0, 19, "POST /Serv.php HTTP") != 0) {
      status = "404 Not Found";
    } else {
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      std::string errors;
      if (!reader->parse(body.data(), body.data() + body.size(), &request, &errors)) request = Json::Value();
    }
    std::string reply_body;
    if (status != "200 OK") {
      reply_body = "{\"errno\": 3}\n";
      answered = true;
    } else {
      answered = Answer(request, body, &reply_body);
    }
    if (answered) {
      (void)conn.SendAll("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                         std::to_string(reply_body.size()) + "\r\nConnection: close\r\n\r\n" + reply_body);
    } else {
      std::unique_lock<std::mutex> lock(mu_);
      stop_cv_.wait(lock, [this] { return stopping_.load(); });
    }
  }
  if (ssl) SSL_shutdown(ssl.get());
  Track(fd, false);
  platform::sockets::Close(fd);
}

}  // namespace relayservice
