// vss-standin ROOT [BLOCK-NAME [FAIL-TAKES]]: serves until stdin closes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/vss-standin/vss-standin.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: vss-standin ROOT [BLOCK-NAME [FAIL-TAKES]]\n");
    return 2;
  }
  vssstandin::VssStandin service;
  // Set before Start, so that the count is in place when the first request comes.
  if (argc == 4) service.FailNextTakes(std::atoi(argv[3]));
  const int port = service.Start(argv[1], argc >= 3 ? argv[2] : ShareMemory::kDefaultName);
  if (port < 0) {
    std::fprintf(stderr, "cannot start\n");
    return 1;
  }
  std::fprintf(stderr, "listening on port %d\n", port);
  // Input is read and dropped; only its end matters, so a parent can stop the service by closing
  // the pipe.
  while (std::getchar() != EOF) {
  }
  service.Stop();
  return 0;
}
