// Test helpers of the LAN search: a small network of the test's own and a
// capture of what crosses it. Shared by the search's tests and the server
// list box's.
//
//   LanPair: two network namespaces (lib/testing/net-namespace.h) joined by
//   a veth pair, the client's end "lan0" (192.168.1.10/24, MAC
//   02:4c:41:4e:00:0a) and the NAS's end "far0" (192.168.1.2/24), IPv6 off
//   in both so that nothing but the test's own datagrams crosses the veth.
//   The client has a default route out of lan0, so an unbound broadcast
//   has a way out there: the searches that must stay on loopback are
//   tested with that way open.
//
//   Capture: tcpdump inside a namespace on one interface into a pcap file,
//   read back as Ethernet frames with their UDP datagrams.
//
// Nothing here touches the machine's own network. Main test thread only.
#pragma once

#include <arpa/inet.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/platform/datagram.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/net-namespace.h"

namespace lansearch::testing {

inline constexpr char kClientAddress[] = "192.168.1.10";
inline constexpr char kNasAddress[] = "192.168.1.2";
inline constexpr char kClientMac[] = "02:4c:41:4e:00:0a";
inline constexpr char kClientAdapter[] = "lan0";
inline constexpr char kNasAdapter[] = "far0";

// IPv6 off before any link exists, so that no link gets it.
inline bool WithoutIpv6(const larkspan::testing::NetNamespace& ns) {
  return ns.Run("sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1");
}

class LanPair {
 public:
  // False when namespaces cannot be made here (not root, no util-linux).
  bool Start() {
    if (!client.Start() || !nas.Start() || !WithoutIpv6(client) || !WithoutIpv6(nas)) return false;
    return client.LinkTo(nas, kClientAdapter, kNasAdapter) &&
           client.Run(std::string("ip link set lan0 address ") + kClientMac + " && ip addr add " + kClientAddress +
                      "/24 brd + dev lan0 && ip link set lan0 up && ip route add default via 192.168.1.1 dev lan0") &&
           nas.Run(std::string("ip addr add ") + kNasAddress + "/24 brd + dev far0 && ip link set far0 up") &&
           client.WaitUntilUp(kClientAdapter) && nas.WaitUntilUp(kNasAdapter);
  }

  larkspan::testing::NetNamespace client;
  larkspan::testing::NetNamespace nas;
};

// One captured UDP datagram over IPv4.
struct CapturedDatagram {
  std::string source_mac;  // "02:4c:41:4e:00:0a"
  std::string source;      // dotted
  std::string destination;
  uint16_t source_port = 0;
  uint16_t destination_port = 0;
  std::vector<uint8_t> payload;
};

struct CaptureResult {
  int frames = 0;                         // every frame captured, UDP or not
  std::vector<CapturedDatagram> datagrams;
};

inline std::string MacText(const uint8_t* b) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
  return text;
}

// A classic pcap file (microsecond or nanosecond, Ethernet link type) into
// frames and UDP datagrams; `frames` -1 when it is no such file.
inline CaptureResult ReadPcap(const std::string& path) {
  CaptureResult result;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(all[at]) | static_cast<uint32_t>(all[at + 1]) << 8 |
           static_cast<uint32_t>(all[at + 2]) << 16 | static_cast<uint32_t>(all[at + 3]) << 24;
  };
  constexpr size_t kFileHeader = 24, kRecordHeader = 16;
  if (all.size() < kFileHeader || (u32(0) != 0xa1b2c3d4u && u32(0) != 0xa1b23c4du) || u32(20) != 1) {
    result.frames = -1;
    return result;
  }
  for (size_t at = kFileHeader; at + kRecordHeader <= all.size();) {
    const size_t length = u32(at + 8);
    const size_t frame = at + kRecordHeader;
    if (frame + length > all.size()) break;
    ++result.frames;
    at = frame + length;
    // Ethernet (14), IPv4 (its header length), UDP (8).
    if (length < 14 + 20 + 8 || all[frame + 12] != 0x08 || all[frame + 13] != 0x00) continue;
    const size_t ip = frame + 14;
    const size_t ip_header = (all[ip] & 0x0F) * 4u;
    if (all[ip + 9] != 17 || 14 + ip_header + 8 > length) continue;
    const size_t udp = ip + ip_header;
    const size_t udp_length = static_cast<size_t>(all[udp + 4]) << 8 | all[udp + 5];
    if (udp_length < 8 || udp + udp_length > frame + length) continue;
    CapturedDatagram d;
    d.source_mac = MacText(&all[frame + 6]);
    char text[INET_ADDRSTRLEN];
    d.source = inet_ntop(AF_INET, &all[ip + 12], text, sizeof text);
    d.destination = inet_ntop(AF_INET, &all[ip + 16], text, sizeof text);
    d.source_port = static_cast<uint16_t>(all[udp] << 8 | all[udp + 1]);
    d.destination_port = static_cast<uint16_t>(all[udp + 2] << 8 | all[udp + 3]);
    d.payload.assign(all.begin() + static_cast<long>(udp + 8), all.begin() + static_cast<long>(udp + udp_length));
    result.datagrams.push_back(std::move(d));
  }
  return result;
}

// tcpdump on `interface` inside `ns`, every frame, into `path` (a name
// ending in .pcap), each frame written at once.
class Capture {
 public:
  bool Start(const larkspan::testing::NetNamespace& ns, const std::string& interface, const std::string& path) {
    path_ = path;
    // -Z root: Debian's tcpdump would give up root for a user who may not
    // write the test's folder.
    if (!dump_.Start("setpriv --pdeathsig KILL " + ns.Prefix() + "tcpdump -n -U -Z root -i " + interface + " -w '" +
                     path + "'")) {
      return false;
    }
    std::string line;
    return dump_.WaitForLine("tcpdump: listening on", &line);
  }
  // Stops the capture and reads it.
  CaptureResult Stop() {
    dump_.Signal(SIGINT);
    int status = 0;
    if (!dump_.WaitWithin(20000, &status)) dump_.Signal(SIGKILL);
    return ReadPcap(path_);
  }

 private:
  platform::testing::ChildProcess dump_;
  std::string path_;
};

// The stand-in responder program (tools/lan-responder), started through
// `prefix` (a namespace's Prefix(), or "" for this one); its lines are
// read after it ends.
class ResponderRun {
 public:
  static std::string Program() { return std::string(LARKSPAN_BINARY_DIR) + "/bin/lan-responder"; }
  bool Start(const std::string& prefix, const std::string& arguments) {
    // Killed with the test however that ends, so that none is left behind
    // holding its namespace.
    if (!child_.Start("setpriv --pdeathsig KILL " + prefix + "'" + Program() + "' " + arguments)) return false;
    std::string line;
    if (!child_.ReadLine(&line) || line.rfind("ready ", 0) != 0) return false;
    port_ = static_cast<uint16_t>(std::stoi(line.substr(6)));
    return true;
  }
  uint16_t port() const { return port_; }
  // Ends it; the lines it wrote after "ready".
  std::vector<std::string> Stop() {
    child_.Signal(SIGTERM);
    std::vector<std::string> lines;
    std::string line;
    while (child_.ReadLine(&line)) lines.push_back(line);
    return lines;
  }

 private:
  platform::testing::ChildProcess child_;
  uint16_t port_ = 0;
};

// The "query ..." lines among a responder's.
inline std::vector<std::string> Queries(const std::vector<std::string>& lines) {
  std::vector<std::string> queries;
  for (const std::string& l : lines) {
    if (l.rfind("query ", 0) == 0) queries.push_back(l);
  }
  return queries;
}

// A loopback UDP port nobody holds right now.
inline uint16_t FreePort() {
  const int h = platform::datagrams::CreateUdp("127.0.0.1", 0, true);
  const int port = platform::datagrams::LocalPort(h);
  platform::sockets::Close(h);
  return static_cast<uint16_t>(port);
}

}  // namespace lansearch::testing
