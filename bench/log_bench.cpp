// The logger's two paths: a message its component's level filters out
// (the common case in release builds: one lock-free lookup, no formatting),
// and a message written to the UTF-16LE log file with rotation.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "lib/log.h"

namespace {

namespace fs = std::filesystem;

class FileLogger {
 public:
  FileLogger() {
    dir_ = fs::temp_directory_path() / "larkspan-log-bench";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (Logger::Initialize(Logger::FILE_LOGGER, ustring((dir_ / "bench.log").string()), ustring(), 3) != 0)
      std::abort();
  }
  ~FileLogger() {
    (void)Logger::Initialize(Logger::STDERR_LOGGER, ustring(), ustring());
    fs::remove_all(dir_);
  }

 private:
  fs::path dir_;
};

// One logger for the whole run: Initialize is not meant to race with
// writers, and the threaded runs share the process.
void EnsureFileLogger() { static FileLogger logger; }

void BM_FilteredOut(benchmark::State& state) {
  EnsureFileLogger();
  const std::string path = "C:/Users/someone/Documents/report.docx";
  int i = 0;
  for (auto _ : state) {
    Logger::LogMsg(Logger::L_DEBUG, "worker_debug", "[DEBUG] worker(%d): upload %s chunk %d\n", __LINE__,
                   path.c_str(), ++i);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilteredOut)->Threads(1)->Threads(4);

void BM_Written(benchmark::State& state) {
  EnsureFileLogger();
  const std::string path = "C:/Users/someone/Documents/r\xc3\xa9port.docx";
  int i = 0;
  for (auto _ : state) {
    Logger::LogMsg(Logger::L_ERR, "worker_debug", "[ERROR] worker(%d): upload %s chunk %d failed\n", __LINE__,
                   path.c_str(), ++i);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Written);

}  // namespace
