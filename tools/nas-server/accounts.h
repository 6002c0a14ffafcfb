// Accounts of the stand-in NAS, read from "accounts.conf" in its data
// folder. One account per line, '#' starts a comment line:
//   <user> <password> [<one-time-code secret>]
// <password> is "plain:<text>" (for files written by hand or by tests) or
// "pbkdf2:<iterations>:<salt hex>:<hash hex>" (PBKDF2-HMAC-SHA256, what the
// server itself writes: it never stores a clear password). The secret is
// base32 (RFC 4648) for time-based codes (RFC 6238: HMAC-SHA1, 30 s, six
// digits; the neighbouring steps are accepted for clock drift). The fields
// are separated by blanks, so a "plain:" password written by hand holds
// none; AppendAccount hashes any password of printable characters (blanks
// and letters of every script included), as UTF-8.
// Thread contract: loaded once, then only read (any thread).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/protocol/error-codes/server-codes.h"

namespace nas {

struct Account {
  std::string user;
  std::string password_spec;  // "plain:..." or "pbkdf2:..."
  std::string otp_secret;     // base32; empty: no one-time code
  uint32_t uid = 0;           // 1000 + position in the file
};

class Accounts {
 public:
  // Reads `path`. 0, or -1 when the file cannot be read or a line is
  // malformed (`*error` names the line); the accounts are then empty. A
  // missing file gives 0 and no accounts.
  [[nodiscard]] int Load(const std::string& path, std::string* error);

  // Checks a sign-in at `now_seconds` (wall clock). Returns 0 and sets
  // `*account`, or the server error code: SPROTO_ERR_USER_PASSWD unknown
  // user or wrong password (the same code, so names cannot be probed),
  // SPROTO_ERR_USER_OTP_REQUIRED code required but empty,
  // SPROTO_ERR_USER_OTP_INVALID wrong code.
  [[nodiscard]] unsigned Verify(const std::string& user, const std::string& password, const std::string& otp,
                                int64_t now_seconds, const Account** account) const;

  // The account of `user` (one hash-table lookup), null when there is none.
  const Account* Find(const std::string& user) const;
  const std::vector<Account>& all() const { return accounts_; }

  // The stored form of `password` with a fresh random salt; empty when the
  // random source fails.
  static std::string HashPassword(const std::string& password);
  // The longest password AppendAccount takes, in bytes of UTF-8.
  static constexpr size_t kMaxPasswordBytes = 1024;
  // Why `password` cannot be an account's: "" when it can (valid UTF-8 of
  // printable characters, at least one and at most kMaxPasswordBytes),
  // else a sentence saying why (empty, too long, not UTF-8 or a control
  // character, with the character's place).
  static std::string PasswordProblem(const std::string& password);
  // Appends an account line with a hashed password to `path` (made with
  // mode 0600 when new). 0, or -1 with `*error` (when given) saying why: a
  // user name that is empty, holds a blank, a '#' or a control character,
  // or is taken already; a password of PasswordProblem; a one-time-code
  // secret that is not base32; or the file that cannot be read or written.
  [[nodiscard]] static int AppendAccount(const std::string& path, const std::string& user,
                                         const std::string& password, const std::string& otp_secret,
                                         std::string* error = nullptr);
  // The six-digit code of `secret` (base32) for the 30-second step that
  // holds `now_seconds`; empty for a secret that is not base32.
  static std::string TotpCode(const std::string& secret, int64_t now_seconds);

 private:
  std::vector<Account> accounts_;
  std::unordered_map<std::string, size_t> by_user_;  // user -> index in accounts_
};

}  // namespace nas
