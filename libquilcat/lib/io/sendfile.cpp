#include "libquilcat/lib/io/sendfile.h"

#include <cerrno>

#include "lib/platform/socket.h"

namespace cat {

int64_t sys_sendfile(Socket& socket, File& file, uint64_t offset, uint64_t n) {
  if (n == 0) return 0;
  const int64_t rc = platform::sockets::SendFile(socket.fd(), file.fd(), offset, n);
  if (rc >= 0) return rc;
  errno = static_cast<int>(-rc);  // the base library's last-error contract
  return -1;
}

}  // namespace cat
