/*
 * Gives tests seeded byte buffers, file helpers, runs of the external rdiff program, and a reader
 * and a writer for delta streams. The rdiff wrappers only assemble arguments; RunRdiff starts the
 * process, waits for it and returns its exit code. ParseDelta turns a delta into a list of
 * commands, while DeltaBuilder appends commands to a buffer that starts with the same 4-byte magic
 * ParseDelta checks. Both take the command layout from RSConstant.
 */
#include "lib/rsapi-cpp/testing/delta-fixture.h"

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "lib/rsapi-cpp/md4.h"
#include "lib/rsapi-cpp/rs-constant.h"

extern char** environ;

namespace rstest {

namespace fs = std::filesystem;

// The same seed and length give the same bytes on every platform: words are split by shifts, low
// byte first. For n = 13, one draw fills 8 bytes and five more draws give one byte each.
Bytes RandomBytes(uint64_t seed, size_t n) {
  std::mt19937_64 gen(seed);
  Bytes out(n);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v = gen();
    for (int k = 0; k < 8; ++k) out[i + k] = static_cast<uint8_t>(v >> (8 * k));
  }
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(gen());
  return out;
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Each offset receives the same n noise bytes. The buffer never grows: with 10 bytes and offset 8
// only two change, and an offset past the end changes nothing.
void Overwrite(Bytes* data, uint64_t seed, const std::vector<size_t>& offsets, size_t n) {
  Bytes noise = RandomBytes(seed, n);
  for (size_t at : offsets) {
    for (size_t k = 0; k < n && at + k < data->size(); ++k) (*data)[at + k] = noise[k];
  }
}

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives the same empty result as an empty file; FileExists tells them
// apart.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) { return fs::exists(path); }

int RunRdiff(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"rdiff", "-f"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of `all`, which must stay unchanged until the spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "rdiff", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait, so EINTR retries; giving up would leave the child unreaped.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // Death by a signal gives -1, which no exit code (0 to 255) can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RdiffSignature(const std::string& basis, const std::string& sig, uint32_t block, uint32_t strong) {
  // Hash and rolling sum are named explicitly, so the format does not depend on rdiff's defaults.
  return RunRdiff({"-H", "md4", "-R", "rollsum", "-b", std::to_string(block), "-S", std::to_string(strong),
                   "signature", basis, sig});
}

int RdiffDelta(const std::string& sig, const std::string& file, const std::string& delta) {
  return RunRdiff({"delta", sig, file, delta});
}

int RdiffPatch(const std::string& basis, const std::string& delta, const std::string& out) {
  return RunRdiff({"patch", basis, delta, out});
}

// Succeeds only if an END command is the very last byte. On failure `out` keeps the commands
// parsed so far.
bool ParseDelta(const Bytes& delta, std::vector<Command>* out) {
  out->clear();
  if (delta.size() < 4 || RSConstant::getBE32(delta.data()) != RSConstant::MAGIC_DELTA) return false;
  size_t at = 4;
  auto param = [&](unsigned width, uint64_t* v) {
    if (delta.size() - at < width) return false;
    *v = 0;
    // Big-endian: bytes 01 02 with width 2 give 258. Width 0 reads nothing and gives 0.
    for (unsigned k = 0; k < width; ++k) *v = (*v << 8) | delta[at++];
    return true;
  };
  while (at < delta.size()) {
    Command cmd{};
    cmd.opcode = delta[at++];
    const RSConstant::CmdInfo& info = RSConstant::getInfo(cmd.opcode);
    uint64_t p1 = 0;
    uint64_t p2 = 0;
    if (!param(info.len1, &p1) || !param(info.len2, &p2)) return false;
    switch (info.kind) {
      case RSConstant::KIND_END:
        cmd.kind = Command::END;
        out->push_back(cmd);
        return at == delta.size();
      case RSConstant::KIND_LITERAL:
        cmd.kind = Command::LITERAL;
        // A nonzero immediate is itself the literal's length; otherwise the first parameter holds
        // it.
        cmd.length = info.immediate ? info.immediate : p1;
        // Comparing with the bytes left, not adding to `at`, keeps a huge length from wrapping
        // around.
        if (delta.size() - at < cmd.length) return false;
        cmd.data.assign(delta.begin() + static_cast<long>(at), delta.begin() + static_cast<long>(at + cmd.length));
        at += cmd.length;
        break;
      case RSConstant::KIND_COPY:
        cmd.kind = Command::COPY;
        cmd.offset = p1;
        cmd.length = p2;
        break;
      default:
        return false;
    }
    out->push_back(cmd);
  }
  return false;
}

DeltaBuilder::DeltaBuilder() {
  bytes_.resize(4);
  RSConstant::putBE32(bytes_.data(), RSConstant::MAGIC_DELTA);
}

DeltaBuilder& DeltaBuilder::literal(const Bytes& data) {
  uint8_t header[RSConstant::MAX_COMMAND_HEADER];
  size_t n = RSConstant::writeLiteralHeader(header, data.size());
  bytes_.insert(bytes_.end(), header, header + n);
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

DeltaBuilder& DeltaBuilder::copy(uint64_t offset, uint64_t length) {
  uint8_t header[RSConstant::MAX_COMMAND_HEADER];
  size_t n = RSConstant::writeCopyHeader(header, offset, length);
  bytes_.insert(bytes_.end(), header, header + n);
  return *this;
}

// Appends bytes unchecked, so a test can also build streams that ParseDelta rejects.
DeltaBuilder& DeltaBuilder::raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

DeltaBuilder& DeltaBuilder::end() {
  bytes_.push_back(RSConstant::OP_END);
  return *this;
}

std::string Md4Hex(const Bytes& data) {
  uint8_t digest[MD4_DIGEST_BYTES];
  md4Digest(data.data(), data.size(), digest);
  return md4Hex(digest);
}

}  // namespace rstest
