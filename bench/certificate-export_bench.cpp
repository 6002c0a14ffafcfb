// The export of trusted certificates as the GUI runs it at every start:
// Debian's bundle (Qt's system list) and two empty user stores into a
// fresh certs.pem. Goal: under 200 ms per export. "first_call_ms" is the
// first export of the process, which also loads the system list (what a
// start pays); the timed iterations reuse Qt's loaded list.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <filesystem>
#include <string>

#include "libui/certificate-loader.h"

namespace {

std::string BenchFolder() {
  const std::filesystem::path base = std::filesystem::path(LARKSPAN_BINARY_DIR) / "bench-tmp";
  std::filesystem::create_directories(base);
  std::string tmpl = (base / "certs-XXXXXX").string();
  return mkdtemp(tmpl.data()) == nullptr ? std::string() : tmpl;
}

void BM_ExportCaCertificates(benchmark::State& state) {
  const std::string dir = BenchFolder();
  if (dir.empty()) {
    state.SkipWithError("no bench folder");
    return;
  }
  setenv("HOME", dir.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/.config").c_str(), 1);
  std::filesystem::create_directories(dir + "/.config/LarkspanBackup/certificates/CA");
  std::filesystem::create_directories(dir + "/.config/LarkspanBackup/certificates/MY");
  const QString out = QString::fromStdString(dir + "/certs.pem");
  static double first_call_ms = -1;
  if (first_call_ms < 0) {
    const auto start = std::chrono::steady_clock::now();
    exportCaCertificates(out);
    first_call_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  for (auto _ : state) exportCaCertificates(out);
  state.counters["first_call_ms"] = first_call_ms;
  state.counters["bundle_bytes"] = static_cast<double>(std::filesystem::file_size(dir + "/certs.pem"));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ExportCaCertificates)->Unit(benchmark::kMillisecond);

// Qt's reading of the system list alone, the part of an export that is
// Qt's own (it reads /etc/ssl/certs at every call).
void BM_SystemListAlone(benchmark::State& state) {
  int64_t count = 0;
  for (auto _ : state) count = QSslConfiguration::systemCaCertificates().size();
  state.counters["certificates"] = static_cast<double>(count);
}
BENCHMARK(BM_SystemListAlone)->Unit(benchmark::kMillisecond);

}  // namespace
