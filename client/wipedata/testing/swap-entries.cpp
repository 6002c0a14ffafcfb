// Test peer of the cleaner's tests: another local user's program that
// exchanges two entries of a folder of hers over and over, as fast as the
// kernel lets it (renameat2 with RENAME_EXCHANGE, so that one of the two
// names is always a folder and the other a link), until it is ended.
//
//   swap-entries FOLDER NAME1 NAME2
//
// Prints "swapping" once the first exchange is done, then nothing; ends
// with 1 when an exchange fails.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: swap-entries FOLDER NAME1 NAME2\n");
    return 2;
  }
  const int folder = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  for (long n = 0;; ++n) {
    if (renameat2(folder, argv[2], folder, argv[3], RENAME_EXCHANGE) != 0) {
      std::fprintf(stderr, "cannot exchange %s and %s: %s\n", argv[2], argv[3], std::strerror(errno));
      return 1;
    }
    if (n == 0) {
      std::printf("swapping\n");
      std::fflush(stdout);
    }
  }
}
