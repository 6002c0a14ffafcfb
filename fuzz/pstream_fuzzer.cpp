// Feeds arbitrary bytes to the value stream's decoder, as a hostile peer
// would send them: in normal mode (file bodies land in a scratch folder that
// is emptied every 256 inputs) and in discard mode (first input byte odd).
// A decoded value without file regions must encode again without failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/log.h"
#include "lib/protocol/memory-stream-io.h"
#include "lib/protocol/stream.h"

namespace {

const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pstream-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

// A received file region points at a scratch file (or at nothing, when
// discarded), so re-sending it is not a property of the codec.
bool HasFileRegion(const PObject& value) {
  if (value.isBinary() || value.isBinaryEx()) return true;
  for (const PObject& element : value.asArray()) {
    if (HasFileRegion(element)) return true;
  }
  for (const auto& member : value.asMap()) {
    if (HasFileRegion(member.second)) return true;
  }
  return false;
}

}  // namespace

// Error lines for every malformed input would only slow the search down.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Logger::Destroy();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool discard = (data[0] & 1) != 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  PStream::Limits limits;
  limits.max_buffer_bytes = 1u << 20;
  PStream stream(limits);
  stream.SetDefaultRecvLocation(ustring(ScratchDir().string()));
  if ((data[0] & 2) != 0) stream.SetDefaultHashAlgorithm(ustring("md4"));
  MemoryStreamIO io(input);
  PObject value;
  const int rc = discard ? stream.Discard(io, value) : stream.Recv(io, value);
  if (rc == PStream::ERR_OK && !HasFileRegion(value)) {
    PStream writer;
    MemoryStreamIO out;
    if (writer.Send(out, value) != PStream::ERR_OK) std::abort();
  }
  // Emptying the folder after every input would cost more than decoding.
  static unsigned inputs_since_cleanup = 0;
  if (++inputs_since_cleanup == 256) {
    inputs_since_cleanup = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(ScratchDir(), ignored)) {
      std::filesystem::remove(entry.path(), ignored);
    }
  }
  return 0;
}
