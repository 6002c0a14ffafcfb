// The delta engine's inner loops: block sums, MD4, signing a piece, and a
// delta search over content that matches nothing (the rolling worst case)
// and over unchanged content (a run extended block by block).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "lib/rsapi-cpp/delta-handler.h"
#include "lib/rsapi-cpp/file-reader.h"
#include "lib/rsapi-cpp/md4.h"
#include "lib/rsapi-cpp/rs-checksum.h"
#include "lib/rsapi-cpp/signature-handler.h"

namespace {

std::vector<uint8_t> Random(size_t n, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(gen());
  return v;
}

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("delta-bench-") + name)).string();
}

void BM_WeakSum(benchmark::State& state) {
  const auto data = Random(static_cast<size_t>(state.range(0)), 1);
  for (auto _ : state) benchmark::DoNotOptimize(RSRollingChecksum::of(data.data(), data.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_WeakSum)->Arg(128)->Arg(131072);

void BM_Md4(benchmark::State& state) {
  const auto data = Random(static_cast<size_t>(state.range(0)), 2);
  uint8_t digest[MD4_DIGEST_BYTES];
  for (auto _ : state) {
    md4Digest(data.data(), data.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Md4)->Arg(128)->Arg(131072);

// One 1 MiB piece through a signature handler, at the given block length.
void BM_SignPiece(benchmark::State& state) {
  const auto data = Random(1 << 20, 3);
  SignatureHandler handler(TempPath("sig").c_str());
  handler.setBlockSize(static_cast<uint32_t>(state.range(0)));
  if (handler.begin() != 0) state.SkipWithError("begin");
  for (auto _ : state) {
    if (handler.update(data.data(), data.size()) != 0 || handler.wait() != 0) state.SkipWithError("update");
  }
  (void)handler.end();
  std::remove(TempPath("sig").c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_SignPiece)->Arg(128)->Arg(131072)->UseRealTime();

// 1 MiB pieces diffed against the signature of an 8 MiB basis; `matching`
// feeds the basis itself, else unrelated bytes.
void DeltaPieces(benchmark::State& state, bool matching) {
  const uint32_t block = 8192;
  const auto basis = Random(8 << 20, 4);
  const auto other = Random(8 << 20, 5);
  const std::string basis_path = TempPath("basis");
  FILE* f = std::fopen(basis_path.c_str(), "wb");
  std::fwrite(basis.data(), 1, basis.size(), f);
  std::fclose(f);
  SimpleFileReader sign;
  sign.setFile(basis_path.c_str());
  sign.setSignature(TempPath("basis.sig").c_str(), block, 8);
  if (sign.readFile() != 0) state.SkipWithError("signature");
  const auto& content = matching ? basis : other;
  for (auto _ : state) {
    DeltaHandler handler(TempPath("delta").c_str(), TempPath("basis.sig").c_str());
    if (handler.begin() != 0) state.SkipWithError("begin");
    for (size_t at = 0; at < content.size(); at += 1 << 20) {
      if (handler.update(content.data() + at, 1 << 20) != 0 || handler.wait() != 0) state.SkipWithError("update");
    }
    (void)handler.end();
  }
  for (const char* name : {"basis", "basis.sig", "delta"}) std::remove(TempPath(name).c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}
void BM_DeltaUnchanged(benchmark::State& state) { DeltaPieces(state, true); }
void BM_DeltaUnrelated(benchmark::State& state) { DeltaPieces(state, false); }
BENCHMARK(BM_DeltaUnchanged)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaUnrelated)->UseRealTime()->Unit(benchmark::kMillisecond);

// A whole file through the plain reader at the block lengths of 128 MiB,
// 1 GiB and 4 GiB files (32 KiB, 512 KiB, 2 MiB): its signature, and its
// delta against the signature of a copy with a few edits. The file (64 MiB,
// in the page cache after the first round) stands in for the large ones:
// what changes with the size is the block length and so how the pieces
// are shared between threads. Pin with taskset to see two cores.
constexpr size_t kReaderFileBytes = 64 << 20;

// The files above, removed (with the outputs) when the program ends.
struct ReaderFiles {
  std::string paths[2];
  ~ReaderFiles() {
    for (const std::string& p : paths) {
      if (!p.empty()) std::remove(p.c_str());
    }
    for (const char* name : {"reader.sig", "reader-basis.sig", "reader.delta"}) std::remove(TempPath(name).c_str());
  }
};

const std::string& ReaderFile(const char* name, bool edited) {
  static ReaderFiles files;
  std::string& path = files.paths[edited ? 1 : 0];
  if (path.empty()) {
    path = TempPath(name);
    auto data = Random(kReaderFileBytes, 6);
    if (edited) {
      for (size_t at = 12345; at < data.size(); at += 7 << 20) data[at] ^= 0x5a;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  return path;
}

void BM_ReaderSignature(benchmark::State& state) {
  const std::string& file = ReaderFile("reader-basis", false);
  const uint32_t block = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    SimpleFileReader reader;
    reader.setFile(file.c_str());
    reader.setSignature(TempPath("reader.sig").c_str(), block, 8);
    if (reader.readFile() != 0) state.SkipWithError("signature");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kReaderFileBytes));
}
BENCHMARK(BM_ReaderSignature)->Arg(32768)->Arg(524288)->Arg(2097152)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReaderDelta(benchmark::State& state) {
  const std::string& basis = ReaderFile("reader-basis", false);
  const std::string& edited = ReaderFile("reader-edited", true);
  const uint32_t block = static_cast<uint32_t>(state.range(0));
  const std::string sig = TempPath("reader-basis.sig");
  SimpleFileReader sign;
  sign.setFile(basis.c_str());
  sign.setSignature(sig.c_str(), block, 8);
  if (sign.readFile() != 0) state.SkipWithError("signature");
  for (auto _ : state) {
    SimpleFileReader reader;
    reader.setFile(edited.c_str());
    reader.setDelta(TempPath("reader.delta").c_str(), sig.c_str());
    if (reader.readFile() != 0) state.SkipWithError("delta");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kReaderFileBytes));
}
BENCHMARK(BM_ReaderDelta)->Arg(32768)->Arg(524288)->Arg(2097152)->UseRealTime()->Unit(benchmark::kMillisecond);


}  // namespace
