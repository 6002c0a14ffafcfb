// TrafficCounts of socket.h, apart from socket.cpp: the kernel's tcp_info
// with the byte counters lives in <linux/tcp.h>, which cannot be included
// beside the C library's older <netinet/tcp.h>.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "lib/platform/socket.h"

namespace platform::sockets {

int TrafficCounts(Handle h, uint64_t* received, uint64_t* sent) {
  struct tcp_info info;
  std::memset(&info, 0, sizeof info);
  socklen_t length = sizeof info;
  if (getsockopt(h, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return -errno;
  *received = info.tcpi_bytes_received;
  *sent = info.tcpi_bytes_acked;
  return 0;
}

}  // namespace platform::sockets
