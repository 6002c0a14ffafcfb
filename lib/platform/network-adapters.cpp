// Linux form of the adapter list.
#include "lib/platform/network-adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

namespace platform::adapters {

namespace {

// The interface an address entry of getifaddrs belongs to: its label
// ("eth0:1") up to the colon.
std::string InterfaceOfLabel(const char* label) {
  // A null label becomes an empty name, which matches no interface in List, so such an entry is
  // dropped there.
  std::string name = label != nullptr ? label : "";
  const size_t colon = name.find(':');
  if (colon != std::string::npos) name.resize(colon);
  return name;
}

// An empty file gives an empty string with `*error` 0, the same text as a failed open, so callers
// must test `*error` and not the text.
std::string ReadWholeFile(const char* path, int* error) {
  std::ifstream in(path);
  if (!in) {
    *error = errno != 0 ? -errno : -ENOENT;
    return std::string();
  }
  std::ostringstream text;
  text << in.rdbuf();
  *error = 0;
  return text.str();
}

// The kernel's netlink macros compare its unsigned lengths with int ones.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"

// (interface index, address) of every IPv4 address that the kernel marks
// permanent, from one RTM_GETADDR dump. Empty when netlink cannot be read.
std::set<std::pair<int, uint32_t>> PermanentAddresses() {
  std::set<std::pair<int, uint32_t>> permanent;
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return permanent;
  struct {
    nlmsghdr header;
    ifaddrmsg body;
  } request{};
  // The length covers the netlink header plus the ifaddrmsg; sendto below uses the same value as
  // its byte count.
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
  request.header.nlmsg_type = RTM_GETADDR;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.body.ifa_family = AF_INET;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    ::close(fd);
    return permanent;
  }
  // A dump arrives in datagrams of at most a page or so each; 32 KiB holds
  // any one of them.
  constexpr size_t kReceiveBytes = 32768;
  auto buffer = std::make_unique<char[]>(kReceiveBytes);
  bool done = false;
  while (!done) {
    const ssize_t n = ::recv(fd, buffer.get(), kReceiveBytes, 0);
    if (n <= 0) break;
    int left = static_cast<int>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.get()); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      // The end marker can share a datagram with the last entries. `done` has to stop the outer
      // loop as well, since another recv would block waiting for data that never comes. An error
      // message ends the dump the same way, keeping what was gathered.
      if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
        done = true;
        break;
      }
      // The length test comes before the body is read, so a message too short to hold an ifaddrmsg
      // is passed over.
      if (h->nlmsg_type != RTM_NEWADDR || h->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) continue;
      const auto* body = static_cast<const ifaddrmsg*>(NLMSG_DATA(h));
      if (body->ifa_family != AF_INET) continue;
      // The header has room for just 8 flag bits. An IFA_FLAGS attribute carries the full 32-bit
      // set and replaces this starting value when present.
      uint32_t flags = body->ifa_flags;
      uint32_t local = 0, address = 0;
      bool has_local = false, has_address = false;
      int attributes_left = static_cast<int>(IFA_PAYLOAD(h));
      for (auto* a = IFA_RTA(body); RTA_OK(a, attributes_left); a = RTA_NEXT(a, attributes_left)) {
        const size_t payload = RTA_PAYLOAD(a);
        if (a->rta_type == IFA_FLAGS && payload >= sizeof(uint32_t)) {
          std::memcpy(&flags, RTA_DATA(a), sizeof flags);
        } else if (a->rta_type == IFA_LOCAL && payload >= sizeof(uint32_t)) {
          std::memcpy(&local, RTA_DATA(a), sizeof local);
          has_local = true;
        } else if (a->rta_type == IFA_ADDRESS && payload >= sizeof(uint32_t)) {
          std::memcpy(&address, RTA_DATA(a), sizeof address);
          has_address = true;
        }
      }
      // IFA_LOCAL is the interface's own address; IFA_ADDRESS is the peer's
      // on point-to-point links and the same address elsewhere.
      const uint32_t own = has_local ? local : address;
      // Without either attribute `own` would be a meaningless 0, so such an entry is not recorded.
      if ((has_local || has_address) && (flags & IFA_F_PERMANENT) != 0) {
        // The address stays in network byte order, the form of `address_be`, so List can look the
        // pair up without converting.
        permanent.emplace(static_cast<int>(body->ifa_index), own);
      }
    }
  }
  ::close(fd);
  return permanent;
}

#pragma GCC diagnostic pop

Kind KindOf(unsigned hardware_type) {
  switch (hardware_type) {
    case ARPHRD_ETHER: return Kind::kEthernet;
    case ARPHRD_LOOPBACK: return Kind::kLoopback;
    default: return Kind::kOther;
  }
}

}  // namespace

// Takes the first matching row in table order; the metric is read but not compared. The name must
// match in full, so "eth1" does not pick up a row of "eth10". On a little-endian machine the
// gateway text 0101A8C0 parses to 0x0101A8C0, whose bytes in memory are C0 A8 01 01, which is
// 192.168.1.1.
uint32_t ParseDefaultGateway(const std::string& route_table, const std::string& name) {
  // "Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT",
  // addresses as the kernel's 32-bit values in hexadecimal, which are the
  // network-order words themselves.
  std::istringstream lines(route_table);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
    // The row must reach the mask, its eighth field; a shorter one is skipped, and the columns
    // after it are ignored.
    if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
    if (iface != name) continue;
    char* end = nullptr;
    const unsigned long dest = std::strtoul(destination.c_str(), &end, 16);
    // strtoul stops at the first character that is not a hex digit, so anything but the terminator
    // there means a malformed field, and the row is skipped rather than read as 0.
    if (*end != '\0') continue;
    const unsigned long netmask = std::strtoul(mask.c_str(), &end, 16);
    if (*end != '\0') continue;
    const unsigned long route_flags = std::strtoul(flags.c_str(), &end, 16);
    if (*end != '\0') continue;
    const unsigned long via = std::strtoul(gateway.c_str(), &end, 16);
    if (*end != '\0') continue;
    constexpr unsigned long kUpAndGateway = RTF_UP | RTF_GATEWAY;
    if (dest == 0 && netmask == 0 && (route_flags & kUpAndGateway) == kUpAndGateway && via != 0) {
      return static_cast<uint32_t>(via);
    }
  }
  return 0;
}

// Leaves `*address_be` untouched when it returns -ENOENT.
int ParseFirstDnsServer(const std::string& resolv_conf, uint32_t* address_be) {
  std::istringstream lines(resolv_conf);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string keyword, value;
    if (!(fields >> keyword >> value) || keyword != "nameserver") continue;
    in_addr a{};
    // With AF_INET, inet_pton accepts dotted IPv4 alone, so a server such as fd00::1 fails here
    // and the search goes on to the next line.
    if (inet_pton(AF_INET, value.c_str(), &a) == 1) {
      *address_be = a.s_addr;
      return 0;
    }
  }
  return -ENOENT;
}

int List(std::vector<Adapter>* out) {
  out->clear();
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return -errno;
  // Frees the list on every way out; the entries and the addresses they point to are valid until
  // then.
  std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> all(raw, freeifaddrs);

  // The link entries first: one per interface.
  std::map<std::string, Adapter> by_name;
  for (const ifaddrs* e = all.get(); e != nullptr; e = e->ifa_next) {
    // getifaddrs may leave `ifa_addr` null, so it is tested before the family is read.
    if (e->ifa_addr == nullptr || e->ifa_addr->sa_family != AF_PACKET || e->ifa_name == nullptr) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(e->ifa_addr);
    Adapter a;
    a.name = e->ifa_name;
    a.index = link->sll_ifindex;
    a.hardware_type = link->sll_hatype;
    a.kind = KindOf(link->sll_hatype);
    // Capped to the size of `hardware`: a 6-byte MAC is kept whole, while a 20-byte link address
    // would be cut to its first 8 bytes.
    a.hardware_length = std::min<size_t>(link->sll_halen, kMaxHardwareBytes);
    std::memcpy(a.hardware, link->sll_addr, a.hardware_length);
    a.is_up = (e->ifa_flags & IFF_UP) != 0;
    a.is_running = (e->ifa_flags & IFF_RUNNING) != 0;
    by_name.emplace(a.name, a);
  }
  // Then each interface's first IPv4 address.
  for (const ifaddrs* e = all.get(); e != nullptr; e = e->ifa_next) {
    if (e->ifa_addr == nullptr || e->ifa_addr->sa_family != AF_INET) continue;
    auto it = by_name.find(InterfaceOfLabel(e->ifa_name));
    // A nonzero address marks an interface already served, so later addresses and labelled ones
    // like "eth0:1" do not overwrite the first. An address whose interface had no link entry is
    // dropped.
    if (it == by_name.end() || it->second.address_be != 0) continue;
    Adapter& a = it->second;
    a.address_be = reinterpret_cast<const sockaddr_in*>(e->ifa_addr)->sin_addr.s_addr;
    if (e->ifa_netmask != nullptr && e->ifa_netmask->sa_family == AF_INET) {
      a.netmask_be = reinterpret_cast<const sockaddr_in*>(e->ifa_netmask)->sin_addr.s_addr;
    }
    // `ifa_broadaddr` shares its storage with the peer address of point-to-point links. Without
    // the flag test a tunnel's peer would be reported as its broadcast address.
    if ((e->ifa_flags & IFF_BROADCAST) != 0 && e->ifa_broadaddr != nullptr &&
        e->ifa_broadaddr->sa_family == AF_INET) {
      a.broadcast_be = reinterpret_cast<const sockaddr_in*>(e->ifa_broadaddr)->sin_addr.s_addr;
    }
  }

  // The calling thread's own view: /proc/net is the main thread's, which
  // may be in another network namespace.
  int error = 0;
  std::string routes = ReadWholeFile("/proc/thread-self/net/route", &error);
  if (error != 0) routes = ReadWholeFile("/proc/net/route", &error);
  // The routes and the permanent set are read once, ahead of the loop, and serve all adapters. If
  // either read fails its result is empty, and List still succeeds with gateways of 0 or
  // `is_static` false.
  const std::set<std::pair<int, uint32_t>> permanent = PermanentAddresses();
  for (auto& [name, a] : by_name) {
    a.gateway_be = ParseDefaultGateway(routes, name);
    // The index is part of the key because two interfaces can carry the same address, one
    // permanent and the other leased.
    a.is_static = a.address_be != 0 && permanent.count({a.index, a.address_be}) != 0;
    out->push_back(a);
  }
  // The map yields name order, in which "eth10" comes before "eth2"; sorting by index gives the
  // promised order.
  std::sort(out->begin(), out->end(), [](const Adapter& x, const Adapter& y) { return x.index < y.index; });
  return static_cast<int>(out->size());
}

int FirstDnsServer(uint32_t* address_be) {
  int error = 0;
  const std::string text = ReadWholeFile("/etc/resolv.conf", &error);
  if (error != 0) return error;
  return ParseFirstDnsServer(text, address_be);
}

}  // namespace platform::adapters
