// Feeds arbitrary bytes to the delta engine's readers of deltas: the
// patcher (with a reverse delta) and the merger (the input twice in a
// chain, and after a fixed delta). Any result code is fine; a crash, a hang
// or an out-of-bounds access is not.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "lib/rsapi-cpp/delta-file-reader.h"
#include "lib/rsapi-cpp/delta-merger.h"

namespace {

struct Files {
  std::string dir, basis, delta, fixed, out, reverse, merged;
};

const Files& Setup() {
  static Files files = [] {
    Files f;
    char tmpl[] = "/tmp/delta-fuzz-XXXXXX";
    f.dir = mkdtemp(tmpl);
    f.basis = f.dir + "/basis";
    f.delta = f.dir + "/delta";
    f.fixed = f.dir + "/fixed";
    f.out = f.dir + "/out";
    f.reverse = f.dir + "/reverse";
    f.merged = f.dir + "/merged";
    FILE* b = fopen(f.basis.c_str(), "wb");
    for (int i = 0; i < 4096; ++i) fputc((i * 7 + i / 13) & 0xff, b);
    fclose(b);
    // magic, LITERAL "abc", COPY(0, 300), END: 303 bytes of output.
    const unsigned char fixed[] = {0x72, 0x73, 0x02, 0x36, 0x03, 'a', 'b', 'c', 0x46, 0x00, 0x01, 0x2C, 0x00};
    FILE* d = fopen(f.fixed.c_str(), "wb");
    fwrite(fixed, 1, sizeof fixed, d);
    fclose(d);
    return f;
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Files& f = Setup();
  FILE* d = fopen(f.delta.c_str(), "wb");
  if (!d) return 0;
  fwrite(data, 1, size, d);
  fclose(d);

  {
    ustring md4;
    DeltaFileReader reader;
    reader.setFile(f.delta.c_str(), f.basis.c_str());
    reader.pushCopyFile(f.out.c_str());
    reader.setHashString(md4);
    reader.setReverseDeltaFile(f.reverse.c_str());
    (void)reader.readFile();
  }
  {
    DeltaMerger merger;
    merger.pushDelta(f.delta.c_str());
    merger.pushDelta(f.delta.c_str());
    merger.setMergedDelta(f.merged.c_str());
    (void)merger.mergeDeltas();
  }
  {
    DeltaMerger merger;
    merger.pushDelta(f.fixed.c_str());
    merger.pushDelta(f.delta.c_str());
    merger.setMergedDelta(f.merged.c_str());
    (void)merger.mergeDeltas();
  }
  return 0;
}
