// The updater's transfers beside named peers, on loopback:
//   - UpdateDownloader fetching 64 MiB over HTTPS from nginx (TLS with the
//     stand-in's test certificates) beside `curl` fetching the same file
//     from the same nginx in the same run (bytes per second);
//   - verifyFileChecksum over a 500 MiB file beside `md5sum` (rate, and
//     peak resident memory: ours measured in a child forked to do only
//     that, as its peak and its growth over what it started with, which
//     should stay near 16 MiB since the file is fed to the digest in
//     chunks; md5sum's by GNU time).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QSslCertificate>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/temp-dir.h"
#include "tools/update-server/test-ca.h"
#include "updater/testing/update-peers.h"
#include "updater/update-downloader.h"
#include "updater/update-transport.h"

namespace {

constexpr size_t kDownloadBytes = 64u << 20;
constexpr size_t kChecksumBytes = 500u << 20;

QCoreApplication* App() {
  static int argc = 1;
  static char name[] = "updater-download_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return app;
}

void WriteFile(const std::string& path, size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::string block(1 << 20, '\0');
  uint32_t x = 88172645u;
  for (size_t written = 0; written < bytes; written += block.size()) {
    for (char& c : block) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

// The files, certificates and nginx shared by the download benchmarks.
struct Peers {
  larkspan::testing::TempDir dir{"updater-bench"};
  updatertest::NginxPeer nginx;
  bool ok = false;
  QString md5;
  Peers() {
    std::string why;
    if (!updateserver::EnsureTestCertificates(dir.path("certs"), &why)) return;
    std::filesystem::create_directories(dir.path("files"));
    WriteFile(dir.path("files/big.bin"), kDownloadBytes);
    QFile file(QString::fromStdString(dir.path("files/big.bin")));
    if (!file.open(QIODevice::ReadOnly)) return;
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    md5 = QString::fromLatin1(hash.result().toHex());
    ok = nginx.Start(dir.path("files"), dir.path("certs"));
  }
};

Peers* SharedPeers() {
  static Peers* peers = new Peers();
  return peers;
}

void BM_UpdateDownloaderFromNginx(benchmark::State& state) {
  App();
  Peers* peers = SharedPeers();
  if (!peers->ok) return state.SkipWithError("nginx does not start (scripts/setup installs it)");
  const QList<QSslCertificate> ca = QSslCertificate::fromPath(QString::fromStdString(peers->dir.path("certs/ca.pem")));
  const QString save = QString::fromStdString(peers->dir.path("out.bin"));
  for (auto _ : state) {
    QFile::remove(save);
    UpdateDownloader downloader;
    downloader.setSslConfiguration(updateTlsConfiguration(&ca));
    downloader.setUrl(QString::fromStdString(peers->nginx.https() + "/files/big.bin"));
    downloader.setSavePath(save);
    downloader.setChecksum(peers->md5);
    bool done = false, failed = false;
    QEventLoop loop;
    QObject::connect(&downloader, &UpdateDownloader::finished, [&] { done = true; loop.quit(); });
    QObject::connect(&downloader, &UpdateDownloader::error, [&] { failed = true; loop.quit(); });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    downloader.download();
    loop.exec();
    if (!done || failed) return state.SkipWithError("the download failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBytes));
}
BENCHMARK(BM_UpdateDownloaderFromNginx)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlFromNginx(benchmark::State& state) {
  Peers* peers = SharedPeers();
  if (!peers->ok) return state.SkipWithError("nginx does not start (scripts/setup installs it)");
  const std::string command = "curl -sS --fail --cacert " + peers->dir.path("certs/ca.pem") + " -o " +
                              peers->dir.path("curl.bin") + " " + peers->nginx.https() + "/files/big.bin";
  for (auto _ : state) {
    int status = 0;
    platform::testing::RunAndCapture(command, &status);
    if (status != 0) return state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBytes));
}
BENCHMARK(BM_CurlFromNginx)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resident set of this process now, in KiB (VmRSS).
long RssKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

struct ChildPeak {
  bool ok = false;
  long start_kib = 0;  // the child's resident set before the work
  long peak_kib = 0;   // its peak (ru_maxrss)
};

// Runs `work` in a child and measures it. `work` returns the exit code.
template <typename Work>
ChildPeak InChild(Work work) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const long start = RssKiB();
    if (write(fds[1], &start, sizeof(start)) != static_cast<ssize_t>(sizeof(start))) _exit(3);
    _exit(work());
  }
  close(fds[1]);
  ChildPeak peak;
  if (read(fds[0], &peak.start_kib, sizeof(peak.start_kib)) != static_cast<ssize_t>(sizeof(peak.start_kib))) {
    peak.start_kib = 0;
  }
  close(fds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  peak.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  peak.peak_kib = usage.ru_maxrss;
  return peak;
}

struct ChecksumFile {
  larkspan::testing::TempDir dir{"updater-checksum-bench"};
  std::string path = dir.path("500mib.bin");
  std::string md5;
  ChecksumFile() {
    WriteFile(path, kChecksumBytes);
    md5 = platform::testing::RunAndCapture("md5sum < " + path).substr(0, 32);
  }
};

ChecksumFile* SharedChecksumFile() {
  static ChecksumFile* file = new ChecksumFile();
  return file;
}

void BM_VerifyFileChecksum500MiB(benchmark::State& state) {
  ChecksumFile* file = SharedChecksumFile();
  ChildPeak last;
  for (auto _ : state) {
    last = InChild([&] {
      return verifyFileChecksum(QString::fromStdString(file->path), QString::fromStdString(file->md5)) ? 0 : 1;
    });
    if (!last.ok) return state.SkipWithError("the checksum did not match");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChecksumBytes));
  state.counters["peak_rss_MiB"] = static_cast<double>(last.peak_kib) / 1024.0;
  state.counters["growth_MiB"] = static_cast<double>(last.peak_kib - last.start_kib) / 1024.0;
}
BENCHMARK(BM_VerifyFileChecksum500MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Md5sum500MiB(benchmark::State& state) {
  ChecksumFile* file = SharedChecksumFile();
  long peak_kib = 0;
  for (auto _ : state) {
    // GNU time forks and execs md5sum from its own small process, so the
    // peak it reports is md5sum's (a child forked from this benchmark
    // would carry this process's peak across the exec).
    const std::string out =
        platform::testing::RunAndCapture("/usr/bin/time -f 'peak_kib=%M' md5sum " + file->path + " 2>&1");
    const size_t at = out.find("peak_kib=");
    if (at == std::string::npos || out.find(file->md5) == std::string::npos) {
      return state.SkipWithError("md5sum under /usr/bin/time failed");
    }
    peak_kib = std::strtol(out.c_str() + at + 9, nullptr, 10);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChecksumBytes));
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}
BENCHMARK(BM_Md5sum500MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
