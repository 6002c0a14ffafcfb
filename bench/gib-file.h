// A gibibyte file for the download benchmarks: one pseudo-random MiB
// repeated, each copy stamped with its index and a seed, so that no two
// seeds store the same MD4 (the stand-in keeps one blob per content).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace benchstandin {

constexpr uint64_t kGiB = uint64_t{1} << 30;

inline bool WriteGiB(const std::string& path, uint32_t seed) {
  constexpr uint64_t kChunk = uint64_t{1} << 20;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string chunk(kChunk, '\0');
  uint32_t x = 12345u + seed;
  for (char& c : chunk) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  for (uint64_t i = 0; i < kGiB / kChunk; ++i) {
    const uint64_t stamp = (static_cast<uint64_t>(seed) << 32) | i;
    chunk.replace(0, sizeof stamp, reinterpret_cast<const char*>(&stamp), sizeof stamp);
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  return static_cast<bool>(out.flush());
}

}  // namespace benchstandin
