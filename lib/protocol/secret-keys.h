// The members of protocol messages whose text values are secrets
// (passwords, one-time codes, session tokens), and the text that stands in
// for them wherever a message is written to the log (the protocol log and
// the value stream's debug trace).
#pragma once

#include <string_view>

inline constexpr char kProtocolSecretMask[] = "********";

// Whether a member named `key` carries a secret in requests and replies.
inline bool IsProtocolSecretKey(std::string_view key) {
  static constexpr std::string_view kSecretKeys[] = {
      "password", "passwd", "new_password", "old_password", "otp", "otp_code", "one_time_password",
      "session", "session_id", "sess_id", "token", "auth_token", "access_token", "proxy_password",
  };
  for (std::string_view k : kSecretKeys) {
    if (key == k) return true;
  }
  return false;
}
