// The launcher's package extractor beside bsdtar -x (libarchive's own
// command-line tool) unpacking the same package into a fresh folder: the
// staged program tree (a few large programs) and a tree of 10,000 small
// files, both gzip-compressed tar archives made by bsdtar. The extractor
// reads the archive twice (a count for the progress, then the unpacking);
// bsdtar once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QString>

#include "launcher/extractor.h"

namespace fs = std::filesystem;

namespace {

const std::string kRoot = std::string(LARKSPAN_BINARY_DIR) + "/bench-tmp/package-extract";

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// The package of `which` (0: the staged program tree, 1: 10,000 small
// files), made once.
std::string Package(int which) {
  const std::string package = kRoot + (which == 0 ? "/stage.qpk" : "/small.qpk");
  if (fs::exists(package)) return package;
  fs::create_directories(kRoot);
  std::string source = std::string(LARKSPAN_STAGE_DIR) + "/Larkspan.app";
  if (which == 1) {
    source = kRoot + "/small-tree";
    fs::remove_all(source);
    for (int d = 0; d < 100; ++d) {
      const std::string folder = source + "/conf" + std::to_string(d);
      fs::create_directories(folder);
      for (int f = 0; f < 100; ++f) std::ofstream(folder + "/f" + std::to_string(f)) << std::string(300, 'x') << f;
    }
  }
  const std::string make = "bsdtar -czf " + Quote(package) + " -C " + Quote(source) + " .";
  if (std::system(make.c_str()) != 0) return std::string();
  return package;
}

void FreshTarget(const std::string& target) {
  fs::remove_all(target);
  fs::create_directories(target);
}

void BM_Extractor(benchmark::State& state) {
  const std::string package = Package(static_cast<int>(state.range(0)));
  if (package.empty()) {
    state.SkipWithError("cannot make the package (bsdtar)");
    return;
  }
  const std::string target = kRoot + "/target-extractor";
  const Extractor extractor{QString::fromStdString(target), QString::fromStdString(package)};
  for (auto _ : state) {
    state.PauseTiming();
    FreshTarget(target);
    state.ResumeTiming();
    if (extractor.Extract() != 0) state.SkipWithError("extraction failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(package)));
  fs::remove_all(target);
}
BENCHMARK(BM_Extractor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BsdtarExtract(benchmark::State& state) {
  const std::string package = Package(static_cast<int>(state.range(0)));
  if (package.empty()) {
    state.SkipWithError("cannot make the package (bsdtar)");
    return;
  }
  const std::string target = kRoot + "/target-bsdtar";
  const std::string command = "bsdtar -xf " + Quote(package) + " -C " + Quote(target);
  for (auto _ : state) {
    state.PauseTiming();
    FreshTarget(target);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("bsdtar failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(package)));
  fs::remove_all(target);
}
BENCHMARK(BM_BsdtarExtract)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
