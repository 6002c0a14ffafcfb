/*
 * Turns a text file of accounts into a vector plus a name-to-index map, and answers sign-ins from
 * the two. Load fills both containers together, and Verify goes through Find to the account, then
 * checks the password and, where a secret is set, the time-based code. AppendAccount works on the
 * file alone: it validates its input, loads the file into a temporary object to look for the name,
 * and writes one line that a later Load can parse. An object already loaded does not see that line
 * until it is loaded again.
 */
#include "tools/nas-server/accounts.h"

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/platform/fs.h"


namespace nas {
namespace {

// The count is written into each stored hash and PasswordMatches reads it back from there, so a
// change here affects new hashes only.
constexpr int kPbkdf2Iterations = 100000;
constexpr size_t kSaltBytes = 16;
// Not part of the stored text: PasswordMatches refuses a hash of any other length, so a change
// here would make existing "pbkdf2:" lines fail.
constexpr size_t kHashBytes = 32;
constexpr int64_t kTotpStepSeconds = 30;

std::string Hex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// Empty text decodes to an empty result and succeeds. After a false return `*out` may hold the
// bytes decoded up to the bad pair.
bool Unhex(const std::string& s, std::string* out) {
  if (s.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    unsigned v = 0;
    if (std::sscanf(s.c_str() + i, "%2x", &v) != 1) return false;
    out->push_back(static_cast<char>(v));
  }
  return true;
}

// Each character adds 5 bits and a byte is taken out whenever 8 are waiting. "MZXW6" gives 25
// bits, hence the three bytes "foo", and the bit left over is dropped. Decoding ends at the first
// '=', and text too short for one byte counts as a failure.
bool Base32Decode(const std::string& text, std::string* out) {
  out->clear();
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=' ) break;
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a';
    else if (c >= '2' && c <= '7') v = c - '2' + 26;
    else return false;
    // Old bits fall off the top of the 32-bit buffer. That loses nothing, since at most 7 bits
    // wait here and 5 join them, so only the low 12 matter.
    buffer = (buffer << 5) | static_cast<uint32_t>(v);
    bits += 5;
    if (bits >= 8) {
      out->push_back(static_cast<char>((buffer >> (bits - 8)) & 0xff));
      bits -= 8;
    }
  }
  return !out->empty();
}

constexpr char32_t kNotUtf8 = 0xffffffff;

// The code point that starts at `*at` in `text`, `*at` moved past it;
// kNotUtf8 for bytes that are not the shortest UTF-8 of a Unicode scalar
// value (stray continuation bytes, cut sequences, overlong forms,
// surrogates, values past U+10FFFF).
char32_t NextCodePoint(const std::string& text, size_t* at) {
  unsigned long value = 0;
  const int length = UTF8_getc(reinterpret_cast<const unsigned char*>(text.data()) + *at,
                               static_cast<int>(text.size() - *at), &value);
  // On failure `*at` stays where it was, so a loop over the text has to stop at kNotUtf8 or it
  // would never end.
  if (length <= 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return kNotUtf8;
  *at += static_cast<size_t>(length);
  return static_cast<char32_t>(value);
}

bool Pbkdf2(const std::string& password, const std::string& salt, int iterations, unsigned char* out) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                           reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                           iterations, EVP_sha256(), kHashBytes, out) == 1;
}

// CRYPTO_memcmp takes the same time wherever the bytes differ; only a difference in length returns
// early.
bool SameBytes(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The prefix picks the comparison. For "pbkdf2:" the hash is computed again with the iteration
// count and salt of the stored text, not with this file's constants.
bool PasswordMatches(const std::string& stored, const std::string& password) {
  if (stored.rfind("plain:", 0) == 0) return SameBytes(stored.substr(6), password);
  if (stored.rfind("pbkdf2:", 0) != 0) return false;
  std::istringstream parts(stored.substr(7));
  std::string iterations, salt_hex, hash_hex;
  if (!std::getline(parts, iterations, ':') || !std::getline(parts, salt_hex, ':') ||
      !std::getline(parts, hash_hex)) {
    return false;
  }
  const int n = std::atoi(iterations.c_str());
  std::string salt, want;
  // atoi gives 0 for text that does not start with a number, which the first test turns away.
  if (n <= 0 || !Unhex(salt_hex, &salt) || !Unhex(hash_hex, &want) || want.size() != kHashBytes) return false;
  unsigned char got[kHashBytes];
  if (!Pbkdf2(password, salt, n, got)) return false;
  return SameBytes(std::string(reinterpret_cast<char*>(got), kHashBytes), want);
}

}  // namespace

int Accounts::Load(const std::string& path, std::string* error) {
  accounts_.clear();
  by_user_.clear();
  std::ifstream in(path);
  if (!in) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return 0;
    if (error != nullptr) *error = "cannot read " + path;
    return -1;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    Account a;
    // A line that is empty or all blanks has no first field and is skipped; `number` has counted
    // it already, so error messages match the file.
    if (!(fields >> a.user)) continue;
    if (a.user[0] == '#') continue;
    std::string extra;
    if (!(fields >> a.password_spec) ||
        (a.password_spec.rfind("plain:", 0) != 0 && a.password_spec.rfind("pbkdf2:", 0) != 0)) {
      if (error != nullptr) *error = "line " + std::to_string(number) + ": bad password field";
      accounts_.clear();
      by_user_.clear();
      return -1;
    }
    fields >> a.otp_secret;
    std::string decoded;
    // The secret is optional, so a failed read just leaves it empty. A fourth field on the line is
    // refused with the same message.
    if ((!a.otp_secret.empty() && !Base32Decode(a.otp_secret, &decoded)) || (fields >> extra)) {
      if (error != nullptr) *error = "line " + std::to_string(number) + ": bad one-time-code secret";
      accounts_.clear();
      by_user_.clear();
      return -1;
    }
    // Counts accounts, not lines: the first account gets 1000 whatever comments precede it. A
    // repeated name still takes a number, and removing an account line shifts the uid of each
    // account after it.
    a.uid = 1000 + static_cast<uint32_t>(accounts_.size());
    by_user_.emplace(a.user, accounts_.size());  // a repeated name: the first line counts
    accounts_.push_back(a);
  }
  return 0;
}

// The pointer leads into `accounts_`, so it is good only until the next Load or the end of this
// object.
const Account* Accounts::Find(const std::string& user) const {
  const auto it = by_user_.find(user);
  return it == by_user_.end() ? nullptr : &accounts_[it->second];
}

unsigned Accounts::Verify(const std::string& user, const std::string& password, const std::string& otp,
                          int64_t now_seconds, const Account** account) const {
  const Account* a = Find(user);
  // The password is checked before the code, so the one-time-code errors are returned only to a
  // caller who has the right password.
  if (a == nullptr || !PasswordMatches(a->password_spec, password)) return SPROTO_ERR_USER_PASSWD;
  if (!a->otp_secret.empty()) {
    // Has to come before the loop: TotpCode returns an empty string when it fails, and an empty
    // `otp` would equal it.
    if (otp.empty()) return SPROTO_ERR_USER_OTP_REQUIRED;
    bool ok = false;
    // At second 95 the tries are for 65, 95 and 125, which are steps 2, 3 and 4. The loop runs to
    // its end even after a match.
    for (int64_t step = -1; step <= 1; ++step) {
      if (SameBytes(TotpCode(a->otp_secret, now_seconds + step * kTotpStepSeconds), otp)) ok = true;
    }
    if (!ok) return SPROTO_ERR_USER_OTP_INVALID;
  }
  if (account != nullptr) *account = a;
  return 0;
}

std::string Accounts::HashPassword(const std::string& password) {
  unsigned char salt[kSaltBytes];
  if (RAND_bytes(salt, sizeof salt) != 1) return {};
  unsigned char hash[kHashBytes];
  if (!Pbkdf2(password, std::string(reinterpret_cast<char*>(salt), sizeof salt), kPbkdf2Iterations, hash)) {
    return {};
  }
  return "pbkdf2:" + std::to_string(kPbkdf2Iterations) + ":" + Hex(salt, sizeof salt) + ":" +
         Hex(hash, sizeof hash);
}

std::string Accounts::PasswordProblem(const std::string& password) {
  if (password.empty()) return "the password is empty";
  if (password.size() > kMaxPasswordBytes) {
    return "the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes";
  }
  size_t character = 0;  // counted from 1, as a user counts them
  // The loop has no increment of its own; NextCodePoint moves `at` by the length of each
  // character.
  for (size_t at = 0; at < password.size();) {
    ++character;
    const char32_t c = NextCodePoint(password, &at);
    if (c == kNotUtf8) return "the password is not valid UTF-8 (at character " + std::to_string(character) + ")";
    // C0 and C1 controls and DEL: nothing a user types as a character, and
    // a line break would end the line that carries the password.
    if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      return std::string("the password holds the control character ") + code + " (character " +
             std::to_string(character) + ")";
    }
  }
  return "";
}

int Accounts::AppendAccount(const std::string& path, const std::string& user, const std::string& password,
                            const std::string& otp_secret, std::string* error) {
  auto refuse = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return -1;
  };
  if (user.empty()) return refuse("the user name is empty");
  for (unsigned char c : user) {
    // Blanks part the fields of the line and '#' starts a comment.
    if (c == ' ' || c == '#' || c < 0x20 || c == 0x7f) {
      return refuse("the user name may hold no blank, '#' or control character");
    }
  }
  if (const std::string why = PasswordProblem(password); !why.empty()) return refuse(why);
  std::string decoded;
  if (!otp_secret.empty() && !Base32Decode(otp_secret, &decoded)) {
    return refuse("the one-time-code secret is not base32");
  }
  // A second line of a name would never be read (the first one counts).
  // (Looked for only in a file that exists: the one call that creates it
  // is the one that gives it its mode.)
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    Accounts existing;
    std::string why;
    // An existing file with a malformed line is refused here, before anything is appended to it.
    if (existing.Load(path, &why) != 0) return refuse(path + ": " + why);
    if (existing.Find(user) != nullptr) return refuse("the account " + user + " exists already");
  }
  const std::string stored = HashPassword(password);
  if (stored.empty()) return refuse("no random source");
  // Created readable by its owner only: there is no moment in which other
  // users could open it (an existing file keeps the mode it has).
  platform::FileHandle f;
  if (f.OpenForAppend(path, 0600) != 0 || f.SetMode(0600) != 0) return refuse("cannot open " + path);
  std::string line = user + " " + stored;
  if (!otp_secret.empty()) line += " " + otp_secret;
  line += "\n";
  const bool ok = f.WriteAll(line.data(), line.size()) == 0;
  // Close stands first so that it runs even after a failed write, and its own failure counts as a
  // failed write too.
  return (f.Close() == 0 && ok) ? 0 : refuse("cannot write " + path);
}

std::string Accounts::TotpCode(const std::string& secret, int64_t now_seconds) {
  std::string key;
  if (!Base32Decode(secret, &key)) return {};
  // Whole steps since the epoch: seconds 60 to 89 all give 2. The loop below stores the number
  // with its highest byte first, as the HMAC input requires.
  uint64_t counter = static_cast<uint64_t>(now_seconds / kTotpStepSeconds);
  unsigned char msg[8];
  for (int i = 7; i >= 0; --i) {
    msg[i] = static_cast<unsigned char>(counter & 0xff);
    counter >>= 8;
  }
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_len = 0;
  if (HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), msg, sizeof msg, mac, &mac_len) == nullptr ||
      mac_len < 20) {
    return {};
  }
  // The low four bits of the last byte choose where to read, 0 to 15. Four bytes are read from
  // there, up to index 18 at most, which the check for 20 bytes above covers.
  const int offset = mac[mac_len - 1] & 0x0f;
  // The top bit is masked off, leaving a 31-bit number.
  const uint32_t bin = (static_cast<uint32_t>(mac[offset] & 0x7f) << 24) | (static_cast<uint32_t>(mac[offset + 1]) << 16) |
                       (static_cast<uint32_t>(mac[offset + 2]) << 8) | mac[offset + 3];
  char code[8];
  // Leading zeros are kept, so a remainder of 4821 becomes "004821".
  std::snprintf(code, sizeof code, "%06u", bin % 1000000);
  return code;
}

}  // namespace nas
