// The adapters the LAN search sends its queries on: every active Ethernet
// or wireless adapter with an IPv4 address, from the platform layer's
// adapter list (lib/platform/network-adapters.h; on Linux getifaddrs, whose
// ARPHRD_ETHER covers wired and wireless adapters alike), with the
// computer's first DNS server kept as a process-wide value.
//
// Plain functions. Any thread; the DNS value is the module's only state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "component/lan-search/lan-log.h"

inline constexpr int kLanMaxInterfaces = 64;  // adapters one search lists

// One adapter. Addresses are 32-bit values in network byte order.
struct LanInterface {
  char name[64];           // at most 63 characters and a terminator
  uint8_t mac[8];          // hardware address: `mac_length` bytes in use
  size_t mac_length;
  uint32_t address;        // its first IPv4 address
  uint32_t netmask;        // 0 when it does not parse (255.255.255.255 included)
  uint32_t broadcast;      // address | ~netmask
  uint32_t gateway;        // first default gateway, 0 for none
  uint32_t dns;            // never filled by the enumeration
  int is_static;           // 1 when the address is not leased (DHCP off)
  int is_active;           // 1 for every listed adapter
  int index;               // the interface index the query goes out of
};

// The first DNS server found by the last listing, or 0xFFFFFFFF (-1) when
// unknown.
uint32_t iface_dns_server();

// Fills up to `max` entries of `table` with the adapters as above and
// returns how many, or -1 when the adapters cannot be read. iface_list
// first resets the DNS value to -1.
int iface_list(const LanSearchLogger* logger, LanInterface* table, int max);
int iface_enumerate(const LanSearchLogger* logger, LanInterface* table, int max);

// Lists the adapters and writes them to the level-1 log, DNS first. 0, or
// -1 with "%s:%d fail to enum IP\n".
int iface_dump(const LanSearchLogger* logger);
