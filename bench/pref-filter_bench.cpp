// The backup-rules window with a user filter of 5,000 entries (names,
// prefixes, suffixes, globs and extensions), offscreen:
//  - BM_RulesWindow: the window built and shown (the rules read, 5,000
//    rows), 100 entries typed and added one at a time, Apply (the user
//    filter written, the two options stored); counters "open_s", "adds_s"
//    and "apply_s" split the time;
//  - BM_BlackList2Alone: beside it, the same rule file made by BlackList2
//    alone: the user filter read, its [File] lists replaced by the 5,100
//    entries' rules, written.
// The user filter is put back before every iteration, untimed. The
// program runs from a tree of its own (a hard link in Larkspan.app/bin,
// the staged pictures beside it), so the rows' buttons load their
// pictures as in the installed program.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "filter/black-list.h"
#include "gui-data/system-db.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"
#include "libui/app-folders.h"
#include "ui-backup/settings/general-setting.h"
#include "ui-backup/settings/pref-filter.h"

namespace {

constexpr int kEntries = 5000;
constexpr int kAdds = 100;

// 5,000 entries: a fifth of each form.
std::string UserFilter() {
  std::string lists[5];
  const char* keys[5] = {"black_name", "black_prefix", "black_suffix", "black_glob", "black_ext"};
  for (int i = 0; i < kEntries; ++i) {
    const int kind = i % 5;
    std::string value;
    switch (kind) {
      case 0: value = "file-" + std::to_string(i) + ".dat"; break;
      case 1: value = "draft-" + std::to_string(i); break;
      case 2: value = ".old" + std::to_string(i); break;
      case 3: value = "*cache" + std::to_string(i) + "*"; break;
      default: value = "x" + std::to_string(i); break;
    }
    // Five to a line: the reader takes a long line in pieces.
    const bool line_full = !lists[kind].empty() && (i / 5) % 5 == 0;
    lists[kind] += (lists[kind].empty() ? "\"" : line_full ? ",\n  \"" : ", \"") + value + "\"";
  }
  std::string text = "[Version]\nmajor = 1\nminor = 1\n[Common]\nblack_dir_prefix = \"/skip\"\n[File]\n";
  for (int k = 0; k < 5; ++k) text += std::string(keys[k]) + " = " + lists[k] + "\n";
  return text;
}

QString Added(int i) { return QString("added-%1.tmp").arg(i); }

class Fixture {
 public:
  Fixture() : dir_("rules-window-bench") {
    folders_.base = QString::fromStdString(dir_.path("base"));
    folders_.data = folders_.base + "/data";
    folders_.app = folders_.base + "/Larkspan.app";
    QDir().mkpath(folders_.data + "/db");
    QDir().mkpath(folders_.app + "/conf");
    larkspan::testing::WriteFileBytes((folders_.app + "/conf/blacklist.filter").toStdString(), "\n");
    ok_ = SystemDB::initialize(ustring((folders_.data + "/db/sys.sqlite").toStdString())) == 0;
    FileFilterPage::setFolders(folders_);
    text_ = UserFilter();
  }
  ~Fixture() { SystemDB::deinitialize(); }
  bool ok() const { return ok_; }
  std::string user() const { return (folders_.data + "/blacklist.filter").toStdString(); }
  void Reset() const { larkspan::testing::WriteFileBytes(user(), text_); }

 private:
  larkspan::testing::TempDir dir_;
  AppFolders folders_;
  std::string text_;
  bool ok_ = false;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

void BM_RulesWindow(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok()) {
    state.SkipWithError("no system database");
    return;
  }
  double open_s = 0;
  double adds_s = 0;
  double apply_s = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.Reset();
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    auto window = std::make_unique<GeneralSetting>(0);
    window->addFilterPage();
    window->setFixedSize(420, 480);
    window->setPageListHidden(true);
    window->show();
    QCoreApplication::processEvents();
    FileFilterPage* page = window->filterPage();
    open_s += clock.nsecsElapsed() / 1e9;
    clock.restart();
    for (int i = 0; i < kAdds; ++i) {
      QTest::keyClicks(page->nameEditor(), Added(i));
      page->addButton()->click();
    }
    QCoreApplication::processEvents();
    adds_s += clock.nsecsElapsed() / 1e9;
    clock.restart();
    window->okButton()->click();
    apply_s += clock.nsecsElapsed() / 1e9;
    if (page->entries().size() != kEntries + kAdds) state.SkipWithError("the adds were not taken");
    state.PauseTiming();
    window.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["open_s"] = benchmark::Counter(open_s, benchmark::Counter::kAvgIterations);
  state.counters["adds_s"] = benchmark::Counter(adds_s, benchmark::Counter::kAvgIterations);
  state.counters["apply_s"] = benchmark::Counter(apply_s, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RulesWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_BlackList2Alone(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.Reset();
    state.ResumeTiming();
    BlackList2 rules;
    if (rules.Load(ustring(f.user())) != 0) {
      state.SkipWithError("the user filter did not load");
      break;
    }
    Filter* filter = rules.GetFilter();
    // The entries as the page holds them: the names, "*." plus each
    // extension, each prefix with a star, a star and each suffix, the globs.
    std::vector<std::pair<BlackList2::FilterKey, std::string>> entries;
    FileSection& file = filter->File;
    for (size_t i = 0; i < file.black_name.used; ++i) entries.emplace_back(BlackList2::FILTER_KEY_NAME, file.black_name.set[i]);
    for (size_t i = 0; i < file.black_ext.used; ++i) entries.emplace_back(BlackList2::FILTER_KEY_SUFFIX, std::string(".") + file.black_ext.set[i]);
    for (size_t i = 0; i < file.black_prefix.used; ++i) entries.emplace_back(BlackList2::FILTER_KEY_PREFIX, file.black_prefix.set[i]);
    for (size_t i = 0; i < file.black_suffix.used; ++i) entries.emplace_back(BlackList2::FILTER_KEY_SUFFIX, file.black_suffix.set[i]);
    for (size_t i = 0; i < file.black_glob.used; ++i) entries.emplace_back(BlackList2::FILTER_KEY_GLOB, file.black_glob.set[i]);
    for (int i = 0; i < kAdds; ++i) entries.emplace_back(BlackList2::FILTER_KEY_NAME, Added(i).toStdString());
    for (value_type_string_set* set :
         {&file.black_name, &file.black_prefix, &file.black_suffix, &file.black_glob, &file.black_ext}) {
      vt_string_set_destroy(set);
    }
    for (const auto& [key, value] : entries) (void)BlackList2::InsertFilter(&file, key, ustring(value));
    rules.ReturnFilter();
    if (rules.Write(ustring(f.user())) != 0) state.SkipWithError("the write failed");
  }
}
BENCHMARK(BM_BlackList2Alone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Starts this program again from its own tree; returns only when that
// failed.
void RunFromOwnTree(char** argv) {
  namespace fs = std::filesystem;
  const fs::path tree = fs::path(LARKSPAN_BINARY_DIR) / "bench" / "pref-filter-tree";
  const fs::path bin = tree / "Larkspan.app" / "bin";
  std::error_code ec;
  fs::create_directories(bin, ec);
  fs::remove(bin / "pref-filter_bench", ec);
  fs::create_hard_link(fs::read_symlink("/proc/self/exe"), bin / "pref-filter_bench", ec);
  if (!fs::exists(tree / "Larkspan.app" / "images")) {
    fs::create_directory_symlink(fs::path(LARKSPAN_STAGE_DIR) / "Larkspan.app" / "images",
                                 tree / "Larkspan.app" / "images", ec);
  }
  setenv("PREF_FILTER_BENCH_IN_TREE", "1", 1);
  const std::string program = (bin / "pref-filter_bench").string();
  execv(program.c_str(), argv);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("PREF_FILTER_BENCH_IN_TREE") == nullptr) RunFromOwnTree(argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_FONT_DPI", "96", 1);
  int app_argc = 1;
  QApplication app(app_argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
