// Constants of the signature and delta formats, the table of delta opcodes
// and the encoder of command headers that every writer of deltas uses.
//
// Delta layout: the 4 magic bytes 72 73 02 36, then commands until END. A
// command is one opcode byte and zero, one or two unsigned big-endian
// parameters whose widths the opcode fixes:
//   0x00          END
//   0x01..0x40    LITERAL of 1..64 bytes (length = opcode), data follows
//   0x41..0x44    LITERAL, length in 1, 2, 4 or 8 bytes, data follows
//   0x45..0x54    COPY 0x45 + 4*w1 + w2: basis offset in 1<<w1 bytes, length
//                 in 1<<w2 bytes
//   0x55..0xFF    reserved: a format error for every reader
// Signature layout: magic 72 73 01 36, block length (4), strong-sum length
// (4), then per block its weak sum (4) and strong sum (strong-length bytes).
// Thread-safe: everything here is constant.
#pragma once

#include <cstddef>
#include <cstdint>

class RSConstant {
 public:
  static constexpr uint32_t MAGIC_SIGNATURE = 0x72730136;
  static constexpr uint32_t MAGIC_DELTA = 0x72730236;

  static constexpr uint8_t OP_END = 0x00;
  static constexpr uint8_t OP_LITERAL_N1 = 0x41;
  static constexpr uint8_t OP_LITERAL_N2 = 0x42;
  static constexpr uint8_t OP_LITERAL_N4 = 0x43;
  static constexpr uint8_t OP_LITERAL_N8 = 0x44;
  static constexpr uint8_t OP_COPY_N1_N1 = 0x45;
  static constexpr uint8_t OP_COPY_N2_N1 = 0x49;
  static constexpr uint8_t OP_COPY_N4_N1 = 0x4D;
  static constexpr uint8_t OP_COPY_N8_N1 = 0x51;

  // The signature header: magic, block length, strong length.
  static constexpr size_t SIGNATURE_HEADER_SIZE = 12;
  // The longest strong sum: a whole MD4 digest.
  static constexpr uint32_t MAX_STRONG_LENGTH = 16;
  // The longest command header: opcode and two 8-byte parameters.
  static constexpr size_t MAX_COMMAND_HEADER = 17;

  enum Kind : uint8_t { KIND_END = 0, KIND_LITERAL = 1, KIND_COPY = 2, KIND_RESERVED = 3 };

  // One row of the opcode table.
  struct CmdInfo {
    uint8_t kind;        // Kind
    uint8_t immediate;   // literal length carried by the opcode, 1..64; else 0
    uint8_t len1;        // width of parameter 1 in bytes: 0, 1, 2, 4 or 8
    uint8_t len2;        // width of parameter 2 in bytes
  };

  // The row of `opcode`.
  static const CmdInfo& getInfo(uint8_t opcode);

  // Encode the header of a LITERAL of `length` bytes (1 or more) or of a
  // COPY into `out` (at least MAX_COMMAND_HEADER bytes) by the writing
  // rules: the single-byte literal form up to 64, else the smallest width
  // that holds each value. Both return the header's size.
  static size_t writeLiteralHeader(uint8_t* out, uint64_t length);
  static size_t writeCopyHeader(uint8_t* out, uint64_t offset, uint64_t length);

  // Big-endian helpers.
  static void putBE32(uint8_t* out, uint32_t v);
  static uint32_t getBE32(const uint8_t* in);
};
