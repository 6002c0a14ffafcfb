// The restore explorer's file table (offscreen, scale 1.0, the staged
// pictures: the program runs itself again from a tree of its own beside
// them, so the table's icons are the real ones):
//  - BM_TableRebuild1000: one answer of 1,000 nodes (files of ten
//    extensions, some removed, and folders) through the hub, the table
//    rebuilt from scratch with its icons, then the events it posted;
//    goal under 150 ms. Beside it BM_PlainTableFill1000: a bare
//    QTableWidget of four columns given the same texts, no icons, the same
//    events: the least a table of items costs;
//  - BM_RssAfterAnswers: the resident memory after one answer and after
//    100 (rss_one_kb, rss_hundred_kb, growth_kb, which must stay near 0),
//    and the peak (peak_kb, VmHWM) beside the one-answer figure.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QTableWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui-backup/explorer/explorer-types.h"
#include "ui-backup/explorer/table-widget.h"
#include "ui-backup/global-connecter.h"

namespace {

constexpr int kRows = 1000;
const char* const kExtensions[] = {"jpg", "PDF", "docx", "gz", "mp3", "xyz", "txt", "cpp", "mkv", "xlsx"};

std::vector<Larkspan::Node> Nodes() {
  std::vector<Larkspan::Node> nodes;
  for (int i = 0; i < kRows; ++i) {
    Larkspan::Node n;
    n.node_id = 1000000 + i;
    n.is_dir = i % 10 == 0;
    n.is_removed = i % 7 == 0;
    n.file_size = static_cast<uint64_t>(i) * 37911;
    n.mtime = 1600000000 + i * 61;
    n.name = n.is_dir ? "Folder " + std::to_string(i) : "report-" + std::to_string(i) + "." + kExtensions[i % 10];
    nodes.push_back(n);
  }
  return nodes;
}

ServerResponse Answer() {
  ServerResponse r;
  r.node_list = Nodes();
  r.total_count = kRows;
  r.path = "Users/ann/Documents";
  return r;
}

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return -1;
}

void BM_TableRebuild1000(benchmark::State& state) {
  qRegisterMetaType<ServerResponse>("ServerResponse");
  TableWidget table;
  table.resize(1000, 600);
  table.show();
  const ServerResponse answer = Answer();
  for (auto _ : state) {
    Q_EMIT GlobalConnecter::getInstance()->sigResponsePathChange(answer);
    QApplication::processEvents();
  }
  if (table.rowCount() != kRows || table.item(1, 0)->icon().isNull()) state.SkipWithError("no rows or no icons");
  state.counters["rows"] = table.rowCount();
}
BENCHMARK(BM_TableRebuild1000)->Unit(benchmark::kMillisecond);

void BM_PlainTableFill1000(benchmark::State& state) {
  QTableWidget table(0, 4);
  table.resize(1000, 600);
  table.show();
  const std::vector<Larkspan::Node> nodes = Nodes();
  for (auto _ : state) {
    table.setRowCount(0);
    table.setRowCount(kRows);
    for (int r = 0; r < kRows; ++r) {
      const Larkspan::Node& n = nodes[static_cast<size_t>(r)];
      table.setItem(r, 0, new QTableWidgetItem(QString::fromStdString(n.name)));
      table.setItem(r, 1, new QTableWidgetItem(TableWidget::sizeText(n.file_size)));
      table.setItem(r, 2, new QTableWidgetItem(n.is_dir ? QStringLiteral("Folder") : QStringLiteral("File")));
      table.setItem(r, 3, new QTableWidgetItem(QDateTime::fromSecsSinceEpoch(n.mtime).toString("yyyy-MM-dd hh:mm:ss")));
    }
    QApplication::processEvents();
  }
}
BENCHMARK(BM_PlainTableFill1000)->Unit(benchmark::kMillisecond);

void BM_RssAfterAnswers(benchmark::State& state) {
  qRegisterMetaType<ServerResponse>("ServerResponse");
  for (auto _ : state) {
    TableWidget table;
    table.resize(1000, 600);
    table.show();
    const ServerResponse answer = Answer();
    Q_EMIT GlobalConnecter::getInstance()->sigResponsePathChange(answer);
    QApplication::processEvents();
    const long one = StatusKb("VmRSS");
    for (int i = 1; i < 100; ++i) {
      Q_EMIT GlobalConnecter::getInstance()->sigResponsePathChange(answer);
      QApplication::processEvents();
    }
    const long hundred = StatusKb("VmRSS");
    state.counters["rss_one_kb"] = one;
    state.counters["rss_hundred_kb"] = hundred;
    state.counters["growth_kb"] = hundred - one;
    state.counters["peak_kb"] = StatusKb("VmHWM");
  }
}
BENCHMARK(BM_RssAfterAnswers)->Unit(benchmark::kMillisecond)->Iterations(1);

// The program's folder is Larkspan.app/bin of a tree beside the staged
// pictures (the registry reads them from there), else it makes one and
// runs itself again from it.
int RunFromOwnTree(char** argv) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || fs::exists(self.parent_path().parent_path() / "images")) return 0;
  const char* tmp = std::getenv("TMPDIR");
  std::string base = std::string(tmp != nullptr ? tmp : "/tmp") + "/explorer-table-bench-XXXXXX";
  if (mkdtemp(base.data()) == nullptr) return 1;
  const fs::path bin = fs::path(base) / "Larkspan.app" / "bin";
  fs::create_directories(bin, ec);
  fs::create_directories(fs::path(base) / "data", ec);
  fs::create_directory_symlink(fs::path(LARKSPAN_BINARY_DIR) / "stage/Larkspan.app/images",
                               fs::path(base) / "Larkspan.app" / "images", ec);
  const fs::path program = bin / self.filename();
  fs::create_hard_link(self, program, ec);
  if (ec) fs::copy_file(self, program, ec);
  setenv("LARKSPAN_BENCH_TREE", base.c_str(), 1);
  execv(program.c_str(), argv);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (RunFromOwnTree(argv) != 0) return 1;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_FONT_DPI", "96", 0);
  int app_argc = 1;
  QApplication app(app_argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (const char* tree = std::getenv("LARKSPAN_BENCH_TREE")) {
    std::error_code ec;
    std::filesystem::remove_all(tree, ec);
  }
  return 0;
}
