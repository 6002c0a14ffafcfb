// The diagnostic dump of the adapters. No part of the program calls it; it
// is kept for diagnosing a search from a debugger or a tool.
#include "component/lan-search/iface.h"

#include <memory>
#include <string>

#include "lib/platform/datagram.h"

namespace {

std::string Dotted(uint32_t address_be) {
  platform::datagrams::Ipv4Endpoint e;
  e.address_be = address_be;
  return platform::datagrams::DottedAddress(e);
}

}  // namespace

int iface_dump(const LanSearchLogger* logger) {
  auto table = std::make_unique<LanInterface[]>(kLanMaxInterfaces);
  const int count = iface_list(logger, table.get(), kLanMaxInterfaces);
  if (count < 0) {
    LAN_LOG(logger, 1, "%s:%d fail to enum IP\n");
    return -1;
  }
  LAN_LOG(logger, 1, "%s:%d Global DNS:\t%s\n", Dotted(iface_dns_server()).c_str());
  for (int i = 0; i < count; ++i) {
    const LanInterface& a = table[i];
    uint8_t mac[6] = {0};
    for (size_t b = 0; b < 6 && b < a.mac_length; ++b) mac[b] = a.mac[b];
    LAN_LOG(logger, 1, "%s:%d [%s]\n", a.name);
    LAN_LOG(logger, 1, "%s:%d Mac Address:\t%02X:%02X:%02X:%02X:%02X:%02X\n", mac[0], mac[1], mac[2], mac[3], mac[4],
            mac[5]);
    LAN_LOG(logger, 1, "%s:%d IP:\t%s\n", Dotted(a.address).c_str());
    LAN_LOG(logger, 1, "%s:%d Mask:\t%s\n", Dotted(a.netmask).c_str());
    LAN_LOG(logger, 1, "%s:%d ulBroadCast:\t%s\n", Dotted(a.broadcast).c_str());
    LAN_LOG(logger, 1, "%s:%d ulGateway:\t%s\n", Dotted(a.gateway).c_str());
    LAN_LOG(logger, 1, "%s:%d DNS:\t%s\n", Dotted(a.dns).c_str());
    LAN_LOG(logger, 1, "%s:%d DHCP:\t%s\n", a.is_static ? "NO" : "YES");
    LAN_LOG(logger, 1, "%s:%d Active:\t%s\n", a.is_active ? "YES" : "NO");
  }
  return 0;
}
