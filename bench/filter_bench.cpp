// Path tests per second against a black list: a typical list of a few
// dozen rules and a 10,000-rule list, through BlackList2 (lock included)
// and through the plain function. Each run also reports how many heap
// allocations one test made ("allocs_per_test"); the goal for typical
// lists is over a million tests a second with none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "filter/black-list.h"
#include "filter/filter-match.h"

// Every allocation of the process passes through these, so a test that
// allocates shows up in the counter (operator new ends in malloc).
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}
namespace {
std::atomic<uint64_t> g_allocations{0};
}
extern "C" void* malloc(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }

namespace {

using Key = BlackList2::FilterKey;

void Insert(BlackList2* list, const std::vector<std::pair<int, std::string>>& rules) {
  Filter* f = list->GetFilter();
  for (const auto& [where, text] : rules) {
    int rc = 0;
    switch (where) {
      case 0: rc = BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_NAME, text); break;
      case 1: rc = BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_PREFIX, text); break;
      case 2: rc = BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_SUFFIX, text); break;
      case 3: rc = BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_PATH, text); break;
      case 4: rc = BlackList2::InsertFilter(&f->File, BlackList2::FILTER_KEY_EXT, text); break;
      case 5: rc = BlackList2::InsertFilter(&f->File, BlackList2::FILTER_KEY_GLOB, text); break;
      case 6: rc = BlackList2::InsertFilter(&f->Directory, BlackList2::FILTER_KEY_NAME, text); break;
      case 7: rc = BlackList2::InsertFilter(&f->File, BlackList2::FILTER_KEY_NAME, text); break;
    }
    if (rc != 0) std::abort();
  }
  (void)BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_CHAR, ustring("\\:*?\"<>|"));
  (void)BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_NAME_LEN, uint64_t{255});
  list->ReturnFilter();
}

// What a default list looks like: system and editor droppings, lock files,
// caches and a few user exclusions, about 40 rules.
BlackList2* TypicalList() {
  static BlackList2* list = [] {
    auto* l = new BlackList2;
    Insert(l, {{0, "Thumbs.db"}, {0, "desktop.ini"}, {0, ".DS_Store"}, {0, "ehthumbs.db"}, {0, "$RECYCLE.BIN"},
               {0, "System Volume Information"}, {0, ".QuillmarWorkingDirectory"}, {0, "#QuilRecycle"},
               {1, "~$"}, {1, "~lock."}, {1, ".~lock"}, {1, "._"}, {2, ".part"}, {2, ".crdownload"},
               {2, ".download"}, {2, "~"}, {3, "/AppData"}, {3, "/node_modules"}, {3, "/Private/Taxes"},
               {4, "tmp"}, {4, "temp"}, {4, "swp"}, {4, "bak"}, {4, "lnk"}, {4, "partial"}, {4, "lock"},
               {5, "*.sw?"}, {5, "core.*.dump"}, {5, "~*.tmp"}, {6, ".git"}, {6, ".svn"}, {6, "__pycache__"},
               {6, ".cache"}, {6, "build-*"}, {7, "pagefile.sys"}, {7, "hiberfil.sys"}, {7, "npm-debug.log"}});
    return l;
  }();
  return list;
}

BlackList2* LargeList() {
  static BlackList2* list = [] {
    auto* l = new BlackList2;
    std::vector<std::pair<int, std::string>> rules;
    for (int i = 0; i < 10000; ++i) {
      int where = i % 8;
      std::string text = "rule" + std::to_string(i);
      if (where == 3) text = "/folder" + std::to_string(i) + "/sub";
      if (where == 5) text = "*" + text + "*.x";
      rules.emplace_back(where, text);
    }
    Insert(l, rules);
    return l;
  }();
  return list;
}

const std::vector<ustring>& Paths() {
  static const std::vector<ustring> paths = {
      "/Documents/Reports/2026/quarterly-report.docx",
      "/Pictures/Holiday 2025/IMG_20250812_141516.jpg",
      "/Projects/larkspan/src/engine/main.cpp",
      "/Projects/web/node_modules/react/index.js",
      "/Music/Artist/Album/01 - Track.flac",
      "/Desktop/notes.txt",
      "/Documents/~$draft.docx",
      "/Downloads/installer.exe.crdownload",
      "/Pictures/Thumbs.db",
      "/Projects/tool/.git/objects/ab/cdef0123456789",
      "/Videos/2024/family/birthday/clip-0003.mp4",
      "/Documents/Taxes/2025/receipts/scan 17.pdf",
  };
  return paths;
}

void RunList(benchmark::State& state, BlackList2* list) {
  const std::vector<ustring>& paths = Paths();
  size_t i = 0;
  uint64_t before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(list->TestFilePath(paths[i]));
    if (++i == paths.size()) i = 0;
  }
  uint64_t allocations = g_allocations.load() - before;
  state.SetItemsProcessed(state.iterations());
  state.counters["allocs_per_test"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

void BM_TypicalListTestFilePath(benchmark::State& state) { RunList(state, TypicalList()); }
BENCHMARK(BM_TypicalListTestFilePath);
BENCHMARK(BM_TypicalListTestFilePath)->Threads(4);

void BM_LargeListTestFilePath(benchmark::State& state) { RunList(state, LargeList()); }
BENCHMARK(BM_LargeListTestFilePath);

// The plain function on the record, without the list's lock.
void BM_TypicalRecordFilterTestPath(benchmark::State& state) {
  BlackList2* list = TypicalList();
  const Filter* f = list->GetFilter();
  list->ReturnFilter();  // nothing edits the list during the run
  const std::vector<ustring>& paths = Paths();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter_test_path(f, 0, paths[i].c_str_utf8()));
    if (++i == paths.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TypicalRecordFilterTestPath);

// A hostile glob against a name of 511 bytes: a long piece of a's ending
// in b, which a naive search tries at every place. Linear time here.
void BM_HostileGlob(benchmark::State& state) {
  const std::string pattern = "*" + std::string(200, 'a') + "b*";
  const std::string name(511, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(filter_glob(name.c_str(), pattern.c_str()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostileGlob);

}  // namespace
