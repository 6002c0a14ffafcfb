#include "libquilcat/lib/io/sendfile.h"

#include "lib/platform/socket.h"

namespace cat {

int64_t sys_sendfile(Socket& socket, File& file, uint64_t offset, uint64_t n) {
  if (n == 0) return 0;
  return platform::sockets::SendFile(socket.fd(), file.fd(), offset, n);
}

}  // namespace cat
