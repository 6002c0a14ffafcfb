/*
 * Holds the opcode rules of the delta format twice: as a table of 256 rows for decoding and as two
 * encoders for writing. Both sides derive parameter widths as powers of two from an index of 0 to
 * 3, so the table and the encoders have to change together, or written deltas no longer decode.
 */
#include "lib/rsapi-cpp/rs-constant.h"

#include <array>

namespace {

// Index of the smallest width (1, 2, 4, 8 bytes) that holds `v`.
int WidthIndex(uint64_t v) {
  if (v < (1ULL << 8)) return 0;
  if (v < (1ULL << 16)) return 1;
  if (v < (1ULL << 32)) return 2;
  return 3;
}

size_t PutBE(uint8_t* out, uint64_t v, int width_index) {
  size_t width = size_t{1} << width_index;
  for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
  return width;
}

std::array<RSConstant::CmdInfo, 256> BuildTable() {
  std::array<RSConstant::CmdInfo, 256> table{};
  for (int op = 0; op < 256; ++op) {
    RSConstant::CmdInfo& row = table[op];
    if (op == RSConstant::OP_END) {
      row = {RSConstant::KIND_END, 0, 0, 0};
    } else if (op <= 0x40) {
      row = {RSConstant::KIND_LITERAL, static_cast<uint8_t>(op), 0, 0};
    } else if (op <= RSConstant::OP_LITERAL_N8) {
      row = {RSConstant::KIND_LITERAL, 0, static_cast<uint8_t>(1 << (op - RSConstant::OP_LITERAL_N1)), 0};
    } else if (op <= 0x54) {
      // Opcode 0x4A gives code 5: 5 / 4 is 1 and 5 % 4 is 1, so offset and length take 2 bytes
      // each.
      int code = op - RSConstant::OP_COPY_N1_N1;
      row = {RSConstant::KIND_COPY, 0, static_cast<uint8_t>(1 << (code / 4)),
             static_cast<uint8_t>(1 << (code % 4))};
    } else {
      row = {RSConstant::KIND_RESERVED, 0, 0, 0};
    }
  }
  return table;
}

}  // namespace

const RSConstant::CmdInfo& RSConstant::getInfo(uint8_t opcode) {
  static const std::array<CmdInfo, 256> kTable = BuildTable();
  return kTable[opcode];
}

size_t RSConstant::writeLiteralHeader(uint8_t* out, uint64_t length) {
  // Length 0 must not take this form, as its opcode byte would be END; it is written as 41 00
  // instead.
  if (length >= 1 && length <= 64) {
    out[0] = static_cast<uint8_t>(length);
    return 1;
  }
  // 0x41 below 256, 0x42 up to 65535, 0x43 below 2^32, else 0x44.
  int w = WidthIndex(length);
  out[0] = static_cast<uint8_t>(OP_LITERAL_N1 + w);
  return 1 + PutBE(out + 1, length, w);
}

size_t RSConstant::writeCopyHeader(uint8_t* out, uint64_t offset, uint64_t length) {
  int w1 = WidthIndex(offset);
  int w2 = WidthIndex(length);
  out[0] = static_cast<uint8_t>(OP_COPY_N1_N1 + 4 * w1 + w2);
  size_t n = 1 + PutBE(out + 1, offset, w1);
  return n + PutBE(out + n, length, w2);
}

void RSConstant::putBE32(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v >> 24);
  out[1] = static_cast<uint8_t>(v >> 16);
  out[2] = static_cast<uint8_t>(v >> 8);
  out[3] = static_cast<uint8_t>(v);
}

uint32_t RSConstant::getBE32(const uint8_t* in) {
  // Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not
  // fit a signed int.
  return (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | in[3];
}
