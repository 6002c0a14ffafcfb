// Address texts: recognise and split IPv4 ("a.b.c.d[:port]") and IPv6
// ("x:y::z", "[x::y]", "[x::y]:port", with an optional embedded IPv4 tail)
// addresses, and tell private ranges. Used by the channel to pick the
// socket family and by the connection finder to classify candidates.
// Thread-safe: pure functions.
#pragma once

namespace cat {

class Net {
 public:
  // 0 with the four numbers and the port (-1 when absent), or -1 (the
  // out-values are then unspecified). `text` is NUL-terminated.
  static int ParseIPv4(const char* text, unsigned ip[4], int* port);
  static bool IsIPv4(const char* text);
  // 0 with the eight 16-bit groups and the port (-1 when absent), or -1.
  static int ParseIPv6(const char* text, unsigned ip[8], int* port);
  static bool IsIPv6(const char* text);
  // 10/8, 172.16/12, 192.168/16.
  static bool IsLocalAddressv4(const unsigned ip[4]);
  // Unique local addresses, fc00::/7.
  static bool IsLocalAddressv6(const unsigned ip[8]);
};

}  // namespace cat
