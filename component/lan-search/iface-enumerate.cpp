// The adapter enumeration over the platform layer's adapter list: what the
// Windows form reads from the adapter and network-parameter tables.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "component/lan-search/iface.h"
#include "lib/platform/network-adapters.h"

namespace {

constexpr uint32_t kUnknownDns = 0xFFFFFFFFu;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// Written by every listing, read by iface_dns_server on any thread.
std::atomic<uint32_t> g_dns{kUnknownDns};

}  // namespace

uint32_t iface_dns_server() { return g_dns.load(std::memory_order_relaxed); }

int iface_list(const LanSearchLogger* logger, LanInterface* table, int max) {
  g_dns.store(kUnknownDns, std::memory_order_relaxed);
  return iface_enumerate(logger, table, max);
}

int iface_enumerate(const LanSearchLogger* logger, LanInterface* table, int max) {
  std::vector<platform::adapters::Adapter> adapters;
  const int rc = platform::adapters::List(&adapters);
  if (rc < 0) {
    LAN_LOG(logger, 1, "%s:%d GetAdaptersInfo() failed with error: %d\n", -rc);
    return -1;
  }
  int count = 0;
  for (const platform::adapters::Adapter& a : adapters) {
    if (count >= max) break;
    if (a.kind != platform::adapters::Kind::kEthernet) {
      LAN_LOG(logger, 2, "%s:%d GetAdaptersInfo() failed with error adapter-type: 0x%X\n", a.hardware_type);
      continue;
    }
    // A down interface keeps its address on Linux; it is no more reachable
    // than an adapter without one.
    if (a.address_be == 0 || !a.is_up) {
      LAN_LOG(logger, 2, "%s:%d ulAddr: 0x%X\n", a.is_up ? a.address_be : 0u);
      continue;
    }
    LanInterface& entry = table[count++];
    std::memset(&entry, 0, sizeof entry);
    const size_t name_length = std::min(a.name.size(), sizeof entry.name - 1);
    std::memcpy(entry.name, a.name.data(), name_length);
    entry.mac_length = std::min(a.hardware_length, sizeof entry.mac);
    std::memcpy(entry.mac, a.hardware, entry.mac_length);
    entry.address = a.address_be;
    entry.is_active = 1;
    // As the adapter table gives masks in text: 255.255.255.255 does not
    // parse there and leaves 0.
    entry.netmask = a.netmask_be == kAllOnes ? 0 : a.netmask_be;
    entry.broadcast = entry.address | ~entry.netmask;
    entry.gateway = a.gateway_be;
    entry.is_static = a.is_static ? 1 : 0;
    entry.index = a.index;
  }
  uint32_t dns = 0;
  const int dns_rc = platform::adapters::FirstDnsServer(&dns);
  if (dns_rc == 0) {
    g_dns.store(dns, std::memory_order_relaxed);
  } else if (dns_rc != -ENOENT) {
    LAN_LOG(logger, 1, "%s:%d GetNetworkParams() failed with error: %d\n", -dns_rc);
  }
  return count;
}
