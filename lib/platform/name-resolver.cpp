#include "lib/platform/name-resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace platform {

int ResolveStreamAddresses(const std::string& name, std::vector<ResolvedAddress>* out, ResolveFailure* failure) {
  out->clear();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  errno = 0;
  const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &list);
  if (rc != 0) {
    const int e = errno;
    failure->resolver_text = gai_strerror(rc);
    failure->resolver_code = rc;
    failure->system_text = std::strerror(e);
    failure->system_errno = e;
    return -1;
  }
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    ResolvedAddress r;
    if (a->ai_family == AF_INET) {
      r.family = 4;
      r.text = AddressToText(4, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
    } else if (a->ai_family == AF_INET6) {
      r.family = 6;
      r.text = AddressToText(6, &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
    } else {
      continue;
    }
    out->push_back(r);  // an empty text tells the caller the conversion failed
  }
  freeaddrinfo(list);
  return 0;
}

std::string AddressToText(int family, const void* address_bytes) {
  char text[INET6_ADDRSTRLEN] = {0};
  const int af = family == 6 ? AF_INET6 : family == 4 ? AF_INET : -1;
  if (af < 0 || ::inet_ntop(af, address_bytes, text, sizeof text) == nullptr) return std::string();
  return text;
}

}  // namespace platform
