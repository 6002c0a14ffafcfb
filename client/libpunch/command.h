// The echo command record: one fixed-size UDP datagram that the punch phase
// sends to the relay service's echo servers, which answer with a record of
// the same layout. `CommandHandler` builds, checks and reads records; the
// data area travels protected with AES-128-CBC under a key and an
// initialization vector derived from random fields of the same record.
//
// Layout of `command_t`, 148 bytes; multi-byte fields are in network byte
// order on the wire and in host order while a record is built or read:
//
//   offset size field
//        0    1 version     always 2
//        1    3 reserved    0
//        4    4 code        COMMAND_CODE
//        8    2 length      data bytes in use, at most 128
//       10    2 check       low 16 bits of the record sum
//       12    1 option      bit 0: the data area is protected
//       13    1 reserved    0
//       14    2 random1     how often key and IV texts are hashed
//       16    2 random2     start value of the key
//       18    2 random3     start value of the IV
//       20  128 data        request: the NAS's server id; reply: the
//                           peer's IPv4 address (bytes 0-3) and UDP port
//                           (bytes 4-5), both in network byte order
//
// The record sum is the 32-bit sum of version, length, code, option and the
// three random fields (unsigned, host order) and of the first `length` data
// bytes (unsigned), all before protection.
//
// Thread-safe: no shared state but the runtime's random generator, which
// MyRand seeds once per process.
#pragma once

#include <cstdint>

namespace LibPunch {

enum COMMAND_CODE : uint32_t {
  CMD_GET_PEER_ADDRESS = 1,       // the request the relay program sends
  CMD_GET_PEER_ADDRESS_ALT = 2,   // the alternative request code
};

enum COMMAND_OPTION : uint8_t {
  CMD_OPTION_NONE = 0,
  CMD_OPTION_PROTECTED = 1,
};

inline constexpr int kCommandVersion = 2;
inline constexpr int kCommandDataBytes = 128;
inline constexpr int kCommandRecordBytes = 148;

struct command_t {
  uint8_t version;
  uint8_t reserved1[3];
  uint32_t code;
  uint16_t length;
  uint16_t check;
  uint8_t option;
  uint8_t reserved2;
  uint16_t random1;
  uint16_t random2;
  uint16_t random3;
  char data[kCommandDataBytes];
};
static_assert(sizeof(command_t) == kCommandRecordBytes, "the echo record is 148 bytes on the wire");

class CommandHandler {
 public:
  // Builds a record in network byte order from `length` bytes of `data`
  // (null only with length 0). False when length is negative or above 128;
  // the record is then unchanged.
  [[nodiscard]] static bool set(command_t& record, COMMAND_CODE code, const char* data, int length,
                                COMMAND_OPTION option);
  // Converts a received record to host order and removes the protection.
  static void parse(command_t& record);
  // parse(), then true exactly when the length is at most 128 and the check
  // equals the record sum.
  [[nodiscard]] static bool get(command_t& record);

  // Low 16 bits of the record sum of a host-order, unprotected record; its
  // length must already be at most 128.
  static uint16_t Checksum(const command_t& record);
};

// A pseudo-random number 0..32767 from the runtime's generator, seeded once
// per process with the time in seconds at the first call.
int MyRand();

// The code space of the record's digest helper (GetMd5String). 0 is
// success; the value never changes.
enum CommandError : int {
  COMMAND_ERR_FAILED = -1,  // an argument is missing or the digest failed
};

// Writes the lower-case hexadecimal form of the first 8 bytes of the MD5
// digest of `text` (16 characters and a zero byte) to `out`, which holds at
// least 17 bytes. 0, or COMMAND_ERR_FAILED when an argument is missing or
// the digest fails (`out` is then unchanged).
[[nodiscard]] int GetMd5String(const char* text, char* out);

// Protects (mode 1) or unprotects (mode 0) the 128-byte data area in place.
// Encryption keeps the first 128 of the 144 bytes that AES-128-CBC with
// block padding makes; decryption always writes the first 112 bytes and
// writes the last 16 only when the final block's padding checks (they are
// 0 otherwise). Returns false when the cipher cannot be run; `data` is then
// unchanged.
bool DataCrypto(char* data, uint16_t random1, uint16_t random2, uint16_t random3, int mode);

// The 16 characters used as key (`random` = random2, `hashings` = (random1
// & 15) + 1) or as initialization vector (`random` = random3, `hashings` =
// ((random1 & 255) >> 4) + 1). False when a digest fails.
bool DeriveCipherText(uint16_t random, int hashings, char out[16]);

}  // namespace LibPunch
