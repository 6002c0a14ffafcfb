#include "libquilcat/lib/utils/net.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace cat {

namespace {

constexpr size_t kMaxIPv6TextChars = 128;   // the rest of a longer text is ignored
constexpr int kMaxGroups = 8;

// ":<port>" and nothing else, port 0..65535.
bool ParsePortSuffix(const char* rest, int* port) {
  int value = 0;
  char extra[33];
  if (std::sscanf(rest, ":%d%32s", &value, extra) != 1) return false;
  if (value < 0 || value > 65535) return false;
  *port = value;
  return true;
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Reads colon-separated groups of 1..4 hex digits from `text` into
// `groups`; the text must be consumed whole. Returns the count, or -1.
int ParseGroups(const std::string& text, unsigned groups[kMaxGroups]) {
  if (text.empty()) return 0;
  int count = 0;
  size_t i = 0;
  while (true) {
    size_t digits = 0;
    unsigned value = 0;
    while (i < text.size() && IsHex(text[i])) {
      if (++digits > 4) return -1;
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
      value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
      ++i;
    }
    if (digits == 0 || count == kMaxGroups) return -1;
    groups[count++] = value;
    if (i == text.size()) return count;
    if (text[i] != ':') return -1;
    ++i;
    if (i == text.size()) return -1;   // a single trailing colon
  }
}

// The address part: groups with at most one "::".
bool ParseIPv6Address(const std::string& text, unsigned ip[8]) {
  const size_t gap = text.find("::");
  unsigned head[kMaxGroups];
  unsigned tail[kMaxGroups];
  if (gap == std::string::npos) {
    if (ParseGroups(text, head) != kMaxGroups) return false;
    for (int i = 0; i < kMaxGroups; ++i) ip[i] = head[i];
    return true;
  }
  const std::string before = text.substr(0, gap);
  const std::string after = text.substr(gap + 2);
  if (after.find("::") != std::string::npos) return false;
  const int n_head = ParseGroups(before, head);
  const int n_tail = ParseGroups(after, tail);
  if (n_head < 0 || n_tail < 0) return false;
  const int total = n_head + n_tail;
  if (total < 1 || total > kMaxGroups - 1) return false;
  for (int i = 0; i < kMaxGroups; ++i) ip[i] = 0;
  for (int i = 0; i < n_head; ++i) ip[i] = head[i];
  for (int i = 0; i < n_tail; ++i) ip[kMaxGroups - n_tail + i] = tail[i];
  return true;
}

}  // namespace

int Net::ParseIPv4(const char* text, unsigned ip[4], int* port) {
  if (text == nullptr) return -1;
  unsigned a[4];
  char rest[65];
  const int fields = std::sscanf(text, "%u.%u.%u.%u%64s", &a[0], &a[1], &a[2], &a[3], rest);
  if (fields != 4 && fields != 5) return -1;
  for (unsigned v : a) {
    if (v > 255) return -1;
  }
  int parsed_port = -1;
  if (fields == 5 && !ParsePortSuffix(rest, &parsed_port)) return -1;
  for (int i = 0; i < 4; ++i) ip[i] = a[i];
  if (port != nullptr) *port = parsed_port;
  return 0;
}

bool Net::IsIPv4(const char* text) {
  unsigned ip[4];
  int port;
  return ParseIPv4(text, ip, &port) == 0;
}

int Net::ParseIPv6(const char* text, unsigned ip[8], int* port) {
  if (text == nullptr) return -1;
  std::string s(text);

  // An embedded IPv4 tail ("::ffff:1.2.3.4") becomes two hex groups.
  const size_t close = s.rfind(']');
  const size_t end = close == std::string::npos ? s.size() : close;
  const size_t colon = end == 0 ? std::string::npos : s.rfind(':', end - 1);
  if (colon != std::string::npos) {
    const std::string tail = s.substr(colon + 1, end - colon - 1);
    unsigned v4[4];
    int v4_port;
    if (ParseIPv4(tail.c_str(), v4, &v4_port) == 0 && v4_port == -1) {
      char groups[32];
      std::snprintf(groups, sizeof(groups), "%x%02x:%x%02x", v4[0], v4[1], v4[2], v4[3]);
      s = s.substr(0, colon + 1) + groups + s.substr(end);
    }
  }
  if (s.size() > kMaxIPv6TextChars) s.resize(kMaxIPv6TextChars);

  char address[65];
  char rest[65];
  int parsed_port = -1;
  if (std::sscanf(s.c_str(), "%64[0123456789abcdefABCDEF:]%64s", address, rest) == 1) {
    // bare address
  } else {
    const int fields = std::sscanf(s.c_str(), "[%64[0123456789abcdefABCDEF:]]%64s", address, rest);
    if (fields == 2) {
      if (!ParsePortSuffix(rest, &parsed_port)) return -1;
    } else if (fields != 1) {
      return -1;
    } else {
      // "[addr" without the closing bracket matches one field too.
      const size_t length = std::strlen(address);
      if (s.size() != length + 2 || s.back() != ']') return -1;
    }
  }
  unsigned groups[8];
  if (!ParseIPv6Address(address, groups)) return -1;
  for (int i = 0; i < 8; ++i) ip[i] = groups[i];
  if (port != nullptr) *port = parsed_port;
  return 0;
}

bool Net::IsIPv6(const char* text) {
  unsigned ip[8];
  int port;
  return ParseIPv6(text, ip, &port) == 0;
}

bool Net::IsLocalAddressv4(const unsigned ip[4]) {
  return ip[0] == 10 || (ip[0] == 172 && ip[1] >= 16 && ip[1] <= 31) ||
         (ip[0] == 192 && ip[1] == 168);
}

bool Net::IsLocalAddressv6(const unsigned ip[8]) { return (ip[0] & 0xFE00) == 0xFC00; }

}  // namespace cat
