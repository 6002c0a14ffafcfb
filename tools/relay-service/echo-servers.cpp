// Stand-in echo servers.
#include "tools/relay-service/echo-servers.h"

#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <cstring>

#include "client/libpunch/command.h"
#include "lib/platform/socket.h"

namespace relayservice {
namespace dg = platform::datagrams;

// Checks all addresses before opening a socket, and ends a previous run first. On failure no
// server socket stays open.
bool EchoServers::Start(const std::vector<std::string>& addresses, uint16_t port,
                        const std::vector<std::string>& extra_addresses) {
  Stop();
  stopping_ = false;
  servers_.clear();
  for (const std::string& a : addresses) {
    const bool allowed = platform::sockets::IsLoopbackLiteral(a) ||
                         std::find(extra_addresses.begin(), extra_addresses.end(), a) != extra_addresses.end();
    if (!allowed) return false;
  }
  // With port 0 the first socket picks a free port and the others must bind that same number. If
  // one of them finds it taken, all are closed and a new port is tried, up to 20 times. A fixed
  // port gets one attempt, since trying again would ask for the same number.
  for (int attempt = 0; attempt < 20 && servers_.size() < addresses.size(); ++attempt) {
    for (Server& s : servers_) platform::sockets::Close(s.fd);
    servers_.clear();
    port_ = port;
    for (const std::string& a : addresses) {
      const dg::Handle fd = dg::CreateUdp(a, port_, true);
      if (fd < 0) break;
      if (port_ == 0) port_ = static_cast<uint16_t>(dg::LocalPort(fd));
      servers_.push_back({fd, a, EchoFault::kNone});
    }
    if (port != 0 && servers_.size() < addresses.size()) break;
  }
  if (servers_.size() < addresses.size() || servers_.empty()) {
    for (Server& s : servers_) platform::sockets::Close(s.fd);
    servers_.clear();
    return false;
  }
  elsewhere_fd_ = dg::CreateUdp(servers_[0].address, 0, true);
  // The thread starts last because Serve reads the list of servers without the lock, so the list
  // must be complete by then.
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void EchoServers::Stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  // The thread has to end before the sockets are closed, or it could still poll or read them.
  // Calling Stop when nothing runs does nothing.
  thread_.join();
  for (Server& s : servers_) platform::sockets::Close(s.fd);
  servers_.clear();
  platform::sockets::Close(elsewhere_fd_);
  elsewhere_fd_ = -1;
}

std::string EchoServers::EchoListJson() const {
  std::string sites;
  for (const Server& s : servers_) sites += (sites.empty() ? "\"" : ", \"") + s.address + "\"";
  return "{\"errno\": 0, \"sites\": [" + sites + "], \"port\": " + std::to_string(port_) + "}";
}

void EchoServers::SetFault(size_t server, EchoFault fault) {
  std::lock_guard<std::mutex> lock(mu_);
  // An index beyond the last server is ignored.
  if (server < servers_.size()) servers_[server].fault = fault;
}

int EchoServers::RequestsWithCode(uint32_t code) const {
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = code_counts_.find(code);
  return it == code_counts_.end() ? 0 : it->second;
}

std::vector<std::string> EchoServers::ClientIds() const {
  std::lock_guard<std::mutex> lock(mu_);
  return client_ids_;
}

void EchoServers::Serve() {
  std::vector<pollfd> fds(servers_.size());
  for (size_t i = 0; i < servers_.size(); ++i) fds[i] = {servers_[i].fd, POLLIN, 0};
  while (!stopping_) {
    // The 50 ms timeout limits how long an idle thread takes to notice that Stop was called.
    if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      // Larger than a record on purpose of the length test in Handle: a datagram that is too long
      // shows its excess instead of being cut to a valid size.
      char bytes[2048];
      dg::Ipv4Endpoint from;
      const long n = dg::ReceiveFrom(servers_[i].fd, bytes, sizeof bytes, &from);
      if (n > 0) Handle(i, from, bytes, n);
    }
  }
}

void EchoServers::Handle(size_t server, const dg::Ipv4Endpoint& from, const char* bytes, long n) {
  if (n != LibPunch::kCommandRecordBytes) return;
  LibPunch::command_t record;
  std::memcpy(&record, bytes, sizeof record);
  if (!LibPunch::CommandHandler::get(record)) return;
  // The id ends at the first zero byte, and neither the stated length nor the size of the field
  // can be exceeded.
  const std::string id(record.data, strnlen(record.data, std::min<size_t>(record.length, sizeof record.data)));
  std::vector<std::pair<size_t, dg::Ipv4Endpoint>> clients;
  dg::Ipv4Endpoint nas;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++code_counts_[record.code];
    if (record.code == LibPunch::CMD_GET_PEER_ADDRESS_ALT) {
      nas_by_id_[id] = from;
      nas = from;
      // Only clients that asked this server are answered now; those waiting at another server stay
      // until the NAS registers there.
      const auto range = waiting_.equal_range(id);
      for (auto it = range.first; it != range.second; ++it)
        if (it->second.first == server) clients.push_back(it->second);
      for (auto it = range.first; it != range.second;)
        it = it->second.first == server ? waiting_.erase(it) : std::next(it);
    } else if (record.code == LibPunch::CMD_GET_PEER_ADDRESS) {
      client_ids_.push_back(id);
      const auto it = nas_by_id_.find(id);
      if (it == nas_by_id_.end()) {
        waiting_.insert({id, {server, from}});
        return;
      }
      nas = it->second;
      clients.push_back({server, from});
    } else {
      return;
    }
  }
  // The replies go out after the lock is released, because Reply takes the same mutex and would
  // otherwise deadlock.
  for (const auto& [s, client] : clients) {
    Reply(s, client, LibPunch::CMD_GET_PEER_ADDRESS, nas);
    Reply(s, nas, LibPunch::CMD_GET_PEER_ADDRESS_ALT, client);
  }
}

void EchoServers::Reply(size_t server, const dg::Ipv4Endpoint& to, uint32_t code, const dg::Ipv4Endpoint& about) {
  EchoFault fault;
  {
    std::lock_guard<std::mutex> lock(mu_);
    fault = servers_[server].fault;
  }
  if (fault == EchoFault::kSilent) return;
  char data[6];
  // The payload is four address bytes followed by two port bytes, both in network order. Port 4660
  // (0x1234) is sent as 0x12, 0x34.
  std::memcpy(data, &about.address_be, 4);
  const uint16_t port_be = htons(about.port);
  std::memcpy(data + 4, &port_be, 2);
  const uint32_t sent_code = fault == EchoFault::kBadCode ? code + 7 : code;
  LibPunch::command_t record;
  if (!LibPunch::CommandHandler::set(record, static_cast<LibPunch::COMMAND_CODE>(sent_code), data, sizeof data,
                                     LibPunch::CMD_OPTION_PROTECTED))
    return;
  // Altered only after the record is built, so the check is the one thing wrong with it. The XOR
  // flips a bit in each byte, so the value always differs.
  if (fault == EchoFault::kBadCheck) record.check = static_cast<uint16_t>(record.check ^ 0x0101);
  size_t length = sizeof record;
  if (fault == EchoFault::kBadLength) length -= 1;
  const dg::Handle fd = fault == EchoFault::kFromElsewhere ? elsewhere_fd_ : servers_[server].fd;
  (void)dg::SendTo(fd, &record, length, to);
}

}  // namespace relayservice
