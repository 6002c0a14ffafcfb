// Test helper: prints N temporary names, one a line, so a test can compare
// the names of two processes started together.
#include <cstdio>
#include <cstdlib>

#include "lib/tmp_name_gen.h"

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
  for (long i = 0; i < count; ++i) {
    std::printf("%s\n", TmpNameGen::getInstance().getTmpName().c_str_utf8());
  }
  return 0;
}
