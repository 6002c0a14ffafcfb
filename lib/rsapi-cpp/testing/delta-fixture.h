// Helpers for the delta engine's tests: a folder under the build tree, files
// made of seeded random bytes with edits, the rdiff peer run as a real
// process (no shell), and a parser that lists a delta's commands.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "lib/testing/temp-dir.h"

namespace rstest {

using larkspan::testing::TempDir;

using Bytes = std::vector<uint8_t>;

// The parts one after another.
inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// `n` bytes of `b` from `from` (the range must lie inside `b`).
inline Bytes Slice(const Bytes& b, size_t from, size_t n) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

Bytes RandomBytes(uint64_t seed, size_t n);
Bytes TextBytes(const std::string& text);
// `n` random bytes in place at each offset (clipped at the end).
void Overwrite(Bytes* data, uint64_t seed, const std::vector<size_t>& offsets, size_t n);

void WriteFile(const std::string& path, const Bytes& data);
Bytes ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Runs rdiff with `args` and returns its exit status (-1 when it could not
// run). Its standard error goes to the test's.
int RunRdiff(const std::vector<std::string>& args);
// rdiff signature with the engine's formats: -H md4 -R rollsum -b B -S S.
int RdiffSignature(const std::string& basis, const std::string& sig, uint32_t block, uint32_t strong = 8);
int RdiffDelta(const std::string& sig, const std::string& file, const std::string& delta);
int RdiffPatch(const std::string& basis, const std::string& delta, const std::string& out);

// One command of a delta, as the tests inspect it.
struct Command {
  enum Kind { END, LITERAL, COPY } kind;
  uint64_t offset = 0;   // COPY: basis offset
  uint64_t length = 0;
  uint8_t opcode = 0;
  Bytes data;            // LITERAL: its bytes
};
// The commands of a delta up to and including END; false when it is not a
// well-formed delta.
bool ParseDelta(const Bytes& delta, std::vector<Command>* out);

// A delta built by hand: magic, then the given pieces.
class DeltaBuilder {
 public:
  DeltaBuilder();
  DeltaBuilder& literal(const Bytes& data);
  DeltaBuilder& copy(uint64_t offset, uint64_t length);
  DeltaBuilder& raw(const Bytes& bytes);
  DeltaBuilder& end();
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// The MD4 of `data`, as 32 hex digits.
std::string Md4Hex(const Bytes& data);

}  // namespace rstest
