/*
 * Sends LAN search queries over UDP and hands the decoded answers to callbacks. udp_search binds
 * its listening socket first, then loops: check time-out and cancel, send a query when one is due,
 * wait for a datagram, decode and deliver it. udp_broadcast_query sends one packet out of each
 * chosen active adapter and a last one by the routing table. udp_send opens and closes a socket of
 * its own for each datagram and never reads from it, so an answer is seen only when it arrives at
 * the listening socket.
 */
#include "component/lan-search/udp.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "lib/platform/clock.h"
#include "lib/platform/datagram.h"
#include "lib/platform/error.h"

namespace dg = platform::datagrams;
namespace ss = platform::sockets;

namespace {

constexpr char kLimitedBroadcast[] = "255.255.255.255";
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr char kEveryAdapter[] = "*";

// Closes a socket on every way out of a scope.
class SocketCloser {
 public:
  explicit SocketCloser(ss::Handle h) : h_(h) {}
  // A copy would close the same handle a second time, when the number may already belong to
  // another socket.
  SocketCloser(const SocketCloser&) = delete;
  SocketCloser& operator=(const SocketCloser&) = delete;
  ~SocketCloser() { ss::Close(h_); }

 private:
  ss::Handle h_;
};

// The whole seconds of the monotonic clock: a search's time-out and resend
// marks never move with the wall clock.
int64_t NowSeconds() { return platform::MonotonicMs() / 1000; }

// Takes the address in network byte order, as LanInterface holds it.
std::string Dotted(uint32_t address_be) {
  dg::Ipv4Endpoint e;
  e.address_be = address_be;
  return dg::DottedAddress(e);
}

// The endpoint's address text, bounded by its 16 bytes.
std::string AddressText(const LanSearchEndpoint& e) {
  return std::string(lanSlotText(e.address, sizeof e.address));
}

// The wildcard counts only as the whole string. Names must match exactly, without trimming: "lan0,
// far0" selects lan0 but not far0, because the second name read is " far0".
bool IsChosen(const std::string& adapters, const char* name) {
  if (adapters == kEveryAdapter) return true;
  std::istringstream names(adapters);
  std::string one;
  while (std::getline(names, one, ',')) {
    if (one == name) return true;
  }
  return false;
}

}  // namespace

// Resets the whole endpoint, so adapters, cancel and logger have to be set after this call.
void lan_endpoint(LanSearchEndpoint* endpoint, const char* address, uint16_t port, int seconds) {
  *endpoint = LanSearchEndpoint{};
  std::memset(endpoint->address, 0, sizeof endpoint->address);
  std::snprintf(endpoint->address, sizeof endpoint->address, "%s", address != nullptr ? address : "");
  endpoint->port = port;
  endpoint->seconds = seconds;
  endpoint->logger = nullptr;
}

int udp_init(const LanSearchLogger*) { return 0; }

int udp_send(const LanSearchLogger* logger, const uint8_t* data, size_t length, const LanSearchEndpoint* send,
             const LanInterface* adapter, bool bind) {
  if (udp_init(logger) != 0) {
    LAN_LOG(logger, 1, "%s:%d Init socket error.\n");
    return -1;
  }
  if (send == nullptr || data == nullptr) return -1;
  // Binding needs a real adapter address; 0 and all ones are the same in either byte order, so no
  // conversion is needed here.
  if (bind && (adapter == nullptr || adapter->address == 0 || adapter->address == kAllOnes)) {
    LAN_LOG(logger, 1, "%s:%d fail to init Iface [%s] src addr [%X]\n", adapter != nullptr ? adapter->name : "",
            adapter != nullptr ? adapter->address : 0u);
    return -1;
  }
  dg::Ipv4Endpoint to;
  // The text fills all 16 bytes with its terminator, so this compares the whole field.
  if (std::strncmp(send->address, kLimitedBroadcast, sizeof send->address) == 0) {
    to.address_be = kAllOnes;
    to.port = send->port;
  } else if (dg::MakeEndpoint(AddressText(*send), send->port, &to) != 0) {
    LAN_LOG(logger, 1, "%s:%d fail to translate IP addr\n");
    return -1;
  }

  // A bound query leaves from the fixed port kLanQuerySourcePort, and address reuse lets it share
  // that port with another socket that allows it too. Unbound, port 0 leaves the choice to the
  // system.
  const ss::Handle h = bind ? dg::CreateUdp(Dotted(adapter->address), kLanQuerySourcePort, /*blocking=*/true,
                                            /*reuse_address=*/true)
                            : dg::CreateUdp("*", 0, /*blocking=*/true);
  if (h < 0) {
    if (bind) {
      LAN_LOG(logger, 1, "%s:%d bind(sockfd=%d, brdcast.sin_addr.s_addr = %lu) error!! error: %d [%s]\n", -1,
              static_cast<unsigned long>(adapter->address), -h, platform::ErrorText(h).c_str());
    } else {
      LAN_LOG(logger, 1, "%s:%d create socket error.\n");
    }
    return -1;
  }
  SocketCloser closer(h);
  // Not fatal here: a unicast destination works without the option, while a broadcast is then
  // refused at the send below.
  if (dg::SetBroadcast(h, true) != 0) LAN_LOG(logger, 1, "%s:%d control setsockopt (SO_BROADCAST)\n");
  // Bound to an adapter, the datagram also goes out of that adapter: Linux
  // would otherwise route a limited broadcast by its table.
  const long sent = bind ? dg::SendOutOf(h, data, length, to, adapter->index, adapter->address)
                         : dg::SendTo(h, data, length, to);
  // A short count is a failure as well; error stays 0 then, and the count is in the log.
  if (sent != static_cast<long>(length)) {
    const int error = sent < 0 ? static_cast<int>(-sent) : 0;
    LAN_LOG(logger, 1, "%s:%d sendto error ret=[%d] %d [%s]\n", static_cast<int>(sent), error,
            platform::ErrorText(error).c_str());
    return -1;
  }
  return static_cast<int>(sent);
}

// Returns 0 once the final send was tried, even if sends failed. -1 means a null argument, no
// matching adapter, a packet that could not be built, or a cancel.
int udp_broadcast_query(const LanSearchEndpoint* send, const LanSearchQuery* query) {
  if (send == nullptr || query == nullptr) return -1;
  const LanSearchLogger* logger = send->logger;
  std::vector<uint8_t> packet(kLanMaxDatagramBytes);
  // Field 124 is set per adapter in a copy: the caller's query stays as it is.
  auto own = std::make_unique<LanSearchQuery>(*query);
  size_t length = 0;

  if (!send->adapters.empty()) {
    auto table = std::make_unique<LanInterface[]>(kLanMaxInterfaces);
    const int count = iface_list(logger, table.get(), kLanMaxInterfaces);
    int chosen = 0;
    for (int i = 0; i < count; ++i) {
      // Packs the chosen adapters to the front in place; chosen never passes i, so no unread entry
      // is overwritten.
      if (IsChosen(send->adapters, table[i].name)) table[chosen++] = table[i];
    }
    if (chosen <= 0) {
      LAN_LOG(logger, 1, "%s:%d get physical interface error or no interface\n");
      return -1;
    }
    for (int i = 0; i < chosen; ++i) {
      if (send->cancel && send->cancel() == 1) return -1;
      const LanInterface& adapter = table[i];
      if (adapter.is_active != 1) continue;
      // A hardware address shorter than six bytes is padded with zeros: four bytes give
      // "02:4c:41:4e:00:00".
      uint8_t mac[6] = {0};
      for (size_t b = 0; b < 6 && b < adapter.mac_length; ++b) mac[b] = adapter.mac[b];
      char text[18];
      // Six pairs of digits and five colons make 17 characters, the length given to
      // packet_set_field; the 18th byte is the terminator.
      std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
      if (packet_set_field(logger, own.get(), 124, text, 17) != 0) return -1;
      std::fill(packet.begin(), packet.end(), 0);
      length = packet_write(logger, &packet, own.get());
      if (length == 0) {
        LAN_LOG(logger, 1, "%s:%d fail to create output-packet content.\n");
        return -1;
      }
      // One failing adapter does not keep the query from the others.
      if (udp_send(logger, packet.data(), length, send, &adapter, /*bind=*/true) != static_cast<int>(length)) {
        LAN_LOG(logger, 1, "%s:%d UDPSend error. interface: %s\n", adapter.name);
      }
    }
  }
  // Also the case when every chosen adapter was inactive. Otherwise the packet of the last active
  // adapter, with its field 124, is what goes out again below.
  if (length == 0) {
    // No adapter chosen: the query as the caller gave it, for the final
    // send alone.
    if (send->cancel && send->cancel() == 1) return -1;
    length = packet_write(logger, &packet, own.get());
    if (length == 0) {
      LAN_LOG(logger, 1, "%s:%d fail to create output-packet content.\n");
      return -1;
    }
  }
  // Once more without binding, wherever the routing table sends it; its
  // failure is only logged (inside udp_send).
  (void)udp_send(logger, packet.data(), length, send, nullptr, /*bind=*/false);
  return 0;
}

// Returns 0 on time-out or when listen's cancel gives 1, and -1 when set-up or a query fails. A
// cancel through send's own hook during a query therefore ends the search with -1.
int udp_search(const LanSearchEndpoint* listen, const LanSearchCallbacks* callbacks, const LanSearchEndpoint* send,
               const LanSearchQuery* query) {
  if (listen == nullptr) return -1;
  const LanSearchLogger* logger = listen->logger;
  if (udp_init(logger) != 0) {
    LAN_LOG(logger, 1, "%s:%d Init socket error.\n");
    return -1;
  }
  dg::Ipv4Endpoint local;
  if (dg::MakeEndpoint(AddressText(*listen), listen->port, &local) != 0) {
    LAN_LOG(logger, 1, "%s:%d fail to translate IP addr\n");
    return -1;
  }
  const ss::Handle h = dg::CreateUdp(AddressText(*listen), listen->port, /*blocking=*/true, /*reuse_address=*/true);
  if (h < 0) {
    LAN_LOG(logger, 1, "%s:%d bind(sockfd=%d, servaddr.sin_addr.s_addr = %lu) error!! errno: %d [%s]\n", -1,
            static_cast<unsigned long>(local.address_be), -h, platform::ErrorText(h).c_str());
    return -1;
  }
  SocketCloser closer(h);
  // A smaller buffer only risks losing answers that arrive in a burst, so the search goes on.
  if (const int rc = dg::SetReceiveBufferBytes(h, kLanReceiveBufferBytes); rc != 0) {
    LAN_LOG(logger, 1, "%s:%d set sock opt error: %s\n", platform::ErrorText(rc).c_str());
  }

  const LanSearchCallbacks none;
  const LanSearchCallbacks& hooks = callbacks != nullptr ? *callbacks : none;
  std::vector<uint8_t> datagram(kLanMaxDatagramBytes);
  auto record = std::make_unique<LanSearchRecord>();
  const int timeout = listen->seconds;
  const int64_t start = NowSeconds();
  int64_t next_send = 0;
  bool first_pass = true;
  for (;;) {
    // Both readings are cut to whole seconds, so elapsed can run ahead: from 10.9 s to 11.0 s it
    // is already 1.
    const int64_t elapsed = NowSeconds() - start;
    // With a time-out of 5 the search ends on the first pass that sees 6. Zero or less sets no
    // limit.
    if (timeout > 0 && elapsed > timeout) return 0;
    if (listen->cancel && listen->cancel() == 1) return 0;
    if (hooks.progress) hooks.progress(timeout, static_cast<int>(elapsed), 0);
    if (send != nullptr && query != nullptr) {
      bool due = false;
      if (send->seconds > 0) {
        // With an interval of 3, queries go out when elapsed reaches 1, 4 and 7, as next_send
        // steps through 0, 3 and 6. After a long stall the missed ones follow one per pass.
        if (next_send < elapsed) {
          due = true;
          next_send += send->seconds;
        }
      } else if (send->seconds == -1) {
        // -1 asks for a single query on the first pass; 0 and other negative values send none.
        due = first_pass;
      }
      if (due && udp_broadcast_query(send, query) != 0) {
        LAN_LOG(logger, 1, "%s:%d broadcast query packet error!\n");
        return -1;
      }
    }
    first_pass = false;

    // Each pass takes at most one datagram, so steady traffic cannot hold off the checks above.
    // The 64-bit factor keeps the product from overflowing int.
    const int ready = ss::WaitReadable(h, int64_t{kLanWaitSeconds} * 1000 * 1000);
    if (ready <= 0) continue;  // time-out, or a signal: the next pass
    std::fill(datagram.begin(), datagram.end(), 0);
    const long n = dg::ReceiveFrom(h, datagram.data(), datagram.size(), nullptr);
    // A datagram longer than 8192 bytes is no packet of this format.
    if (n < 0 || static_cast<size_t>(n) > datagram.size()) {
      LAN_LOG(logger, 1, "%s:%d recvfrom error ,getlasterror=%d,recvdatalen=%d\n", n < 0 ? static_cast<int>(-n) : 0,
              static_cast<int>(n));
      continue;
    }
    const int rc = packet_read(logger, datagram.data(), static_cast<size_t>(n), record.get());
    if (rc <= 0) {
      LAN_LOG(logger, 2, "%s:%d PacketRead Error! ret=[%d]\n", rc);
      continue;
    }
    // Runs outside the lock; only a return of 1 lets the record through.
    if (hooks.filter && hooks.filter(record.get()) != 1) continue;
    if (hooks.lock) hooks.lock(1);
    // The same record object is filled again for the next datagram, so the callback must copy what
    // it wants to keep.
    if (hooks.result) hooks.result(record.get());
    if (hooks.lock) hooks.lock(0);
  }
}
