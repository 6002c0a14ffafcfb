// delta-tool: the delta engine on files, for people and scripts.
//
//   delta-tool [-b BYTES] [-S BYTES] signature BASIS SIG
//   delta-tool delta SIG NEW DELTA
//   delta-tool patch BASIS DELTA OUT [REVERSE]
//   delta-tool merge DELTA... OUT
//   delta-tool hash FILE
//
// The signature's block length defaults to the engine's choice for the
// basis's size, its strong length to 8. Exit status: 0 on success, 1 for a
// usage error, 2 when the engine fails (its result code is printed).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/rsapi-cpp/delta-file-reader.h"
#include "lib/rsapi-cpp/delta-merger.h"
#include "lib/rsapi-cpp/fd-io.h"
#include "lib/rsapi-cpp/file-reader.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: delta-tool [-b BYTES] [-S BYTES] signature BASIS SIG\n"
          "       delta-tool delta SIG NEW DELTA\n"
          "       delta-tool patch BASIS DELTA OUT [REVERSE]\n"
          "       delta-tool merge DELTA... OUT\n"
          "       delta-tool hash FILE\n");
  return 1;
}

int Report(const char* what, int result) {
  if (result == 0) return 0;
  fprintf(stderr, "delta-tool: %s failed with result %d\n", what, result);
  return 2;
}

// A decimal count in 1..2^32-1, or 0 when the text is not one.
uint32_t ParseLength(const char* text) {
  char* end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v == 0 || v > 0xffffffffULL) return 0;
  return static_cast<uint32_t>(v);
}

uint64_t SizeOf(const char* path) {
  rsapi::fd_t fd = rsapi::FD_CLOSED;
  uint64_t size = 0;
  if (rsapi::fd_open_read(path, &fd) == 0) {
    if (rsapi::fd_stat(fd, &size) != 0) size = 0;
    rsapi::fd_close(&fd);
  }
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t block_length = 0;
  uint32_t strong_length = 8;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if ((strcmp(argv[i], "-b") == 0 || strcmp(argv[i], "-S") == 0) && i + 1 < argc) {
      uint32_t v = ParseLength(argv[i + 1]);
      if (v == 0 || (argv[i][1] == 'S' && v > 16)) return Usage();
      (argv[i][1] == 'b' ? block_length : strong_length) = v;
      ++i;
    } else {
      return Usage();
    }
  }
  if (i >= argc) return Usage();
  const std::string command = argv[i++];
  std::vector<const char*> args(argv + i, argv + argc);

  if (command == "signature" && args.size() == 2) {
    if (block_length == 0) block_length = FileReader::getSuggestedBlockSize(SizeOf(args[0]));
    SimpleFileReader reader;
    reader.setFile(args[0]);
    reader.setSignature(args[1], block_length, strong_length);
    return Report("signature", reader.readFile());
  }
  if (command == "delta" && args.size() == 3) {
    SimpleFileReader reader;
    reader.setFile(args[1]);
    reader.setDelta(args[2], args[0]);
    return Report("delta", reader.readFile());
  }
  if (command == "patch" && (args.size() == 3 || args.size() == 4)) {
    DeltaFileReader reader;
    reader.setFile(args[1], args[0]);
    reader.pushCopyFile(args[2]);
    if (args.size() == 4) reader.setReverseDeltaFile(args[3]);
    return Report("patch", reader.readFile());
  }
  if (command == "merge" && args.size() >= 2) {
    DeltaMerger merger;
    for (size_t k = 0; k + 1 < args.size(); ++k) merger.pushDelta(args[k]);
    merger.setMergedDelta(args.back());
    return Report("merge", merger.mergeDeltas());
  }
  if (command == "hash" && args.size() == 1) {
    ustring hex;
    SimpleFileReader reader;
    reader.setFile(args[0]);
    reader.setHashString(hex);
    int r = reader.readFile();
    if (r == 0) printf("%s\n", hex.c_str_utf8());
    return Report("hash", r);
  }
  return Usage();
}
