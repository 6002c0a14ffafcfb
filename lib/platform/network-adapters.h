// The computer's network adapters and their IPv4 settings: the Linux form
// of the adapter list (one entry per interface, with its kind, hardware
// address, first IPv4 address, netmask, broadcast address and default
// gateway) and of the computer's first DNS server. Used by the LAN search
// of NAS servers (its adapter enumeration) and by anything else that must
// know which adapters the computer has.
//
// Linux forms: the interfaces come from getifaddrs (the link entry of each
// gives its index, hardware type and hardware address; ARPHRD_ETHER covers
// wired and wireless adapters alike), the default gateways from the main
// routing table (the calling thread's /proc/net/route), whether an address
// is static from the kernel's "permanent" flag (an address with no
// lifetime, which a DHCP client never sets up), the DNS server from
// /etc/resolv.conf.
//
// The convention of lib/platform/error.h: 0 or a count, else a negative
// errno. Thread-safe: no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::adapters {

enum class Kind {
  kEthernet,  // wired or wireless (ARPHRD_ETHER)
  kLoopback,  // lo
  kOther,     // tunnels, bridges' special ports, anything else
};

inline constexpr size_t kMaxHardwareBytes = 8;

// One interface. Addresses are IPv4 in network byte order, 0 when the
// interface has none.
struct Adapter {
  std::string name;          // the interface name ("eth0"), never a label
  int index = 0;             // the interface index (what IP_PKTINFO takes)
  Kind kind = Kind::kOther;
  unsigned hardware_type = 0;                      // the ARPHRD_ value
  uint8_t hardware[kMaxHardwareBytes] = {0};       // the link-layer address
  size_t hardware_length = 0;                      // bytes of `hardware` in use
  bool is_up = false;                              // IFF_UP
  bool is_running = false;                         // IFF_RUNNING (carrier)
  uint32_t address_be = 0;    // the first IPv4 address in the kernel's order
  uint32_t netmask_be = 0;    // its netmask
  uint32_t broadcast_be = 0;  // its broadcast address, 0 when it has none
  uint32_t gateway_be = 0;    // the interface's first default gateway, 0 for none
  bool is_static = false;     // the first address has no lifetime (not leased)
};

// Every interface of the network namespace the calling thread is in, in
// index order, into `*out` (cleared first). Returns the count, or a
// negative errno when the list cannot be read (`*out` then empty). A
// gateway or flag that cannot be read leaves its member at 0 or false.
[[nodiscard]] int List(std::vector<Adapter>* out);

// The first IPv4 "nameserver" of /etc/resolv.conf, in network byte order.
// 0, -ENOENT when there is none, or the error opening the file.
[[nodiscard]] int FirstDnsServer(uint32_t* address_be);

// For tests and tools: the parsers behind List and FirstDnsServer, over
// the texts of /proc/net/route and /etc/resolv.conf. ParseDefaultGateway
// gives the first default route's gateway (network byte order) through
// `name` in `route_table`, 0 when there is none.
uint32_t ParseDefaultGateway(const std::string& route_table, const std::string& name);
[[nodiscard]] int ParseFirstDnsServer(const std::string& resolv_conf, uint32_t* address_be);

}  // namespace platform::adapters
