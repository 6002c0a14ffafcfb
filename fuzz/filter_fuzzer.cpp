// Feeds arbitrary bytes to the rule-file reader, as a corrupted or hostile
// rule file would hold them, under each of the three schemas. A black list
// that the reader accepts must print again (unless a value is too long to
// escape) into text that the reader accepts, and that text must print the
// same: the writer never emits what its own reader refuses. The path tests
// and the glob matcher then run over the record's rules.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "filter/filter-match.h"
#include "filter/filter.h"

namespace {

std::string Print(const Filter& f, bool* ok) {
  char* buf = nullptr;
  size_t size = 0;
  FILE* s = open_memstream(&buf, &size);
  if (s == nullptr) std::abort();
  *ok = filter_print(&f, s) == 0;
  fclose(s);
  std::string text(buf, size);
  free(buf);
  return text;
}

void CheckBlackList(const char* data, size_t size) {
  Filter f;
  filter_init(&f);
  parse_result r = parse_text(data, size, &lk_filter_schema, &f, nullptr, nullptr);
  if (parse_accepted(r, f.Version)) {
    bool ok = false;
    const std::string first = Print(f, &ok);
    if (ok) {
      Filter back;
      filter_init(&back);
      if (parse_text(first.data(), first.size(), &lk_filter_schema, &back, nullptr, nullptr) != PARSE_DONE) {
        std::abort();
      }
      bool ok_again = false;
      if (Print(back, &ok_again) != first || !ok_again) std::abort();
      filter_destroy(&back);
    }
    static const char* const kPaths[] = {"/a/b.tmp", "/", "//x//", "/.hidden", "/Photos/IMG_0001.JPG",
                                         "/deep/a/b/c/d/e/f/g/h/name.with.many.dots"};
    for (const char* p : kPaths) {
      (void)filter_test_path(&f, 0, p);
      (void)filter_test_path(&f, 1, p);
    }
    for (size_t i = 0; i < f.File.black_glob.used; ++i) {
      const char* pattern = f.File.black_glob.set[i];
      (void)filter_glob(pattern, pattern);
      (void)filter_glob("a.bak", pattern);
    }
    (void)filter_test_ea(&f, "user.x");
  }
  filter_destroy(&f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  CheckBlackList(text, size);

  WhiteList w;
  white_list_init(&w);
  if (parse_text(text, size, &white_list_schema, &w, nullptr, nullptr) != PARSE_ERROR) {
    (void)white_list_test(&w, "report.TXT");
  }
  white_list_destroy(&w);

  ForceHashCheckList h;
  force_hash_check_list_init(&h);
  if (parse_text(text, size, &force_hash_check_list_schema, &h, nullptr, nullptr) != PARSE_ERROR) {
    (void)force_hash_extension_test(&h, "x.psd");
  }
  force_hash_check_list_destroy(&h);
  return 0;
}
