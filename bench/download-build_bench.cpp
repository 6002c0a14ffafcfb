// Building a downloaded file from a patch, beside its peer: the download
// handler's one pass (DeltaFileReader writing the rebuilt file while it
// computes the MD4 and the new signature) against `rdiff patch` followed by
// `rdiff -H md4 -R rollsum -b B -S 8 signature` of the result. The argument
// is the file size in MiB (1024 for the 1 GiB figure); the patch changes
// 1% of the file in 64 KiB runs. Files live in the build tree.
// bytes_per_second is file bytes built and signed per second for both:
//   build/bench/download-build_bench --benchmark_filter='/1024'
//   ROUNDS=3 bench/interleave.sh build/bench/download-build_bench bytes_per_second
//     'OnePass.*/1024' 'Rdiff.*/1024'
// The inputs stay in build/bench-data/download-build-<MiB> for the next
// run; remove the folder afterwards (about 4 GiB at 1024).
// Goal: the one pass at least as fast as the two rdiff runs in a row.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/platform/child-process.h"
#include "lib/rsapi-cpp/delta-file-reader.h"
#include "lib/rsapi-cpp/file-reader.h"

namespace {

namespace stdfs = std::filesystem;

// The basis, the new file and the patch between them, made once per size.
struct Inputs {
  std::string dir, basis, patch;
  uint64_t size = 0;
  bool ok = false;
};

bool Run(const std::vector<std::string>& argv) {
  platform::ProgramResult r;
  return platform::RunProgram(argv, "", &r) == 0 && r.exit_code == 0;
}

const Inputs& InputsOf(uint64_t mib) {
  static Inputs inputs;
  if (inputs.size == mib << 20) return inputs;
  inputs = Inputs();
  inputs.size = mib << 20;
  inputs.dir = std::string(LARKSPAN_BINARY_DIR) + "/bench-data/download-build-" + std::to_string(mib);
  stdfs::create_directories(inputs.dir);
  inputs.basis = inputs.dir + "/basis";
  const std::string fresh = inputs.dir + "/new", sig = inputs.dir + "/basis.sig";
  inputs.patch = inputs.dir + "/patch";
  // The inputs are the same on every run: a complete set from an earlier
  // process is used again (interleaved rounds run one process each).
  std::error_code ec;
  if (stdfs::exists(inputs.dir + "/complete", ec) && stdfs::file_size(inputs.basis, ec) == inputs.size) {
    inputs.ok = true;
    return inputs;
  }
  {
    std::ofstream basis(inputs.basis, std::ios::binary), next(fresh, std::ios::binary);
    std::string block(1 << 16, '\0');
    uint32_t x = 12345;
    for (uint64_t done = 0, n = 0; done < inputs.size; done += block.size(), ++n) {
      for (char& c : block) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
      }
      basis.write(block.data(), static_cast<std::streamsize>(block.size()));
      if (n % 100 == 7) block[0] = static_cast<char>(block[0] ^ 0x5a);  // 1% of the runs change
      next.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  inputs.ok = Run({"rdiff", "signature", inputs.basis, sig, "--force"}) &&
              Run({"rdiff", "delta", sig, fresh, inputs.patch, "--force"});
  if (inputs.ok) std::ofstream(inputs.dir + "/complete") << "";
  return inputs;
}

void BM_OnePassPatchVerifySign(benchmark::State& state) {
  const Inputs& in = InputsOf(static_cast<uint64_t>(state.range(0)));
  if (!in.ok) {
    state.SkipWithError("no rdiff to make the patch");
    return;
  }
  const uint32_t block = FileReader::getSuggestedBlockSize(in.size);
  for (auto _ : state) {
    DeltaFileReader reader;
    ustring hash;
    reader.setFile(ustring(in.patch), ustring(in.basis));
    reader.pushCopyFile(ustring(in.dir + "/ours.out"));
    reader.setHashString(hash);
    reader.setSignature(ustring(in.dir + "/ours.sig"), block, 8);
    if (reader.readFile() != 0 || hash.empty()) {
      state.SkipWithError("the rebuild failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size));
}
BENCHMARK(BM_OnePassPatchVerifySign)->Arg(64)->Arg(1024)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RdiffPatchThenSignature(benchmark::State& state) {
  const Inputs& in = InputsOf(static_cast<uint64_t>(state.range(0)));
  if (!in.ok) {
    state.SkipWithError("no rdiff to make the patch");
    return;
  }
  const std::string block = std::to_string(FileReader::getSuggestedBlockSize(in.size));
  const std::string out = in.dir + "/rdiff.out";
  for (auto _ : state) {
    if (!Run({"rdiff", "patch", in.basis, in.patch, out, "--force"}) ||
        !Run({"rdiff", "-H", "md4", "-R", "rollsum", "-b", block, "-S", "8", "signature", out, in.dir + "/rdiff.sig",
              "--force"})) {
      state.SkipWithError("rdiff failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size));
}
BENCHMARK(BM_RdiffPatchThenSignature)->Arg(64)->Arg(1024)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
