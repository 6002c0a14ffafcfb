// Feeds arbitrary bytes to the delta engine as the signature to diff
// against, then diffs a fixed file (with repeats, so that weak sums find
// candidates) through it. Any result code is fine; a crash, a hang or an
// out-of-bounds access is not.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "lib/rsapi-cpp/delta-handler.h"

namespace {

struct Files {
  std::string dir, signature, delta;
};

const Files& Setup() {
  static Files files = [] {
    Files f;
    char tmpl[] = "/tmp/signature-fuzz-XXXXXX";
    f.dir = mkdtemp(tmpl);
    f.signature = f.dir + "/sig";
    f.delta = f.dir + "/delta";
    return f;
  }();
  return files;
}

// 64 KiB of a short repeated pattern with a few distinct runs.
const uint8_t* NewFile(size_t* size) {
  static uint8_t bytes[65536];
  static bool made = false;
  if (!made) {
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i % 64 < 32 ? i & 7 : (i * 131) >> 3);
    made = true;
  }
  *size = sizeof bytes;
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Files& f = Setup();
  FILE* s = fopen(f.signature.c_str(), "wb");
  if (!s) return 0;
  fwrite(data, 1, size, s);
  fclose(s);

  DeltaHandler handler(f.delta.c_str(), f.signature.c_str());
  handler.setFileSize(65536);
  if (handler.begin() == 0) {
    size_t n = 0;
    const uint8_t* content = NewFile(&n);
    // Uneven pieces, as a reader of a growing file might feed them.
    const size_t pieces[] = {1, 1000, 20000, 44535};
    size_t at = 0;
    for (size_t piece : pieces) {
      if (handler.update(content + at, piece) != 0) break;
      if (handler.wait() != 0) break;
      at += piece;
    }
  }
  (void)handler.end();
  return 0;
}
