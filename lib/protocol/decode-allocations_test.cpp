// How many heap allocations decoding costs. The C allocator's entry points
// are replaced in this test binary only, so that both the strings' own
// buffers (malloc/realloc) and everything made with operator new (which
// calls malloc) are counted; the count runs only while a test asks for it,
// on the asking thread.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/protocol/memory-stream-io.h"
#include "lib/protocol/stream.h"

#ifndef LARKSPAN_SANITIZED
namespace {
thread_local bool t_counting = false;
thread_local uint64_t t_allocations = 0;
}  // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);

void* malloc(size_t size) {
  if (t_counting) ++t_allocations;
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  if (t_counting) ++t_allocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  if (t_counting) ++t_allocations;
  return __libc_realloc(p, size);
}
}
#endif

namespace {

#ifndef LARKSPAN_SANITIZED
// Allocations made by decoding `message` into a fresh value (its release
// afterwards is not counted), on a stream that has decoded it once before:
// the stream keeps its own state (the key path) from message to message, so
// what is left is the cost of the value itself.
uint64_t AllocationsToDecode(const std::string& message, PObject* value) {
  PStream stream;
  {
    MemoryStreamIO io(message);
    PObject first;
    EXPECT_EQ(stream.Recv(io, first), PStream::ERR_OK);
  }
  MemoryStreamIO io(message);
  t_allocations = 0;
  t_counting = true;
  const int rc = stream.Recv(io, *value);
  t_counting = false;
  EXPECT_EQ(rc, PStream::ERR_OK);
  return t_allocations;
}
#endif

// `value` as the wire gives it back: keys without their leading underscore.
[[maybe_unused]] PObject AsReceived(const PObject& value) {
  if (!value.isMap()) return value;
  PObject received;
  (void)received.asMap();
  for (const auto& [key, member] : value.asMap()) {
    received[key.length() > 0 && key[0] == '_' ? key.substr(1) : key] = AsReceived(member);
  }
  return received;
}

[[maybe_unused]] std::string Encode(const PObject& value) {
  PStream stream;
  MemoryStreamIO io;
  EXPECT_EQ(stream.Send(io, value), PStream::ERR_OK);
  return io.output();
}

TEST(DecodeAllocationsTest, EachMapCostsOneBlockAndEachTextOneBuffer) {
#ifdef LARKSPAN_SANITIZED
  GTEST_SKIP() << "the sanitizer owns the allocator";
#else
  // A map of ten texts: the map's one block (its members and their keys)
  // and a buffer per text. Nothing per member or key, nothing per byte, no
  // second (wide) buffer, no scratch copies.
  PObject ten_texts;
  for (int i = 0; i < 10; ++i) {
    ten_texts[ustring("member_" + std::to_string(i))] = PObject(ustring("a text of some length " + std::to_string(i)));
  }
  // The same texts nested one map down, and short and empty ones (an empty
  // text needs no buffer).
  PObject nested;
  nested["inner"] = ten_texts;
  PObject short_texts;
  for (int i = 0; i < 10; ++i) short_texts[ustring(std::string(1, static_cast<char>('a' + i)))] = PObject(i % 2 ? "" : "x");

  PObject three_levels;
  three_levels["a"]["b"]["c"] = PObject("deep");

  // Keys of any length cost nothing of their own, in any order on the wire
  // (a leading underscore is dropped there, which puts "agent" after
  // "action").
  PObject long_keys;
  for (int i = 0; i < 12; ++i) {
    long_keys[ustring("_a_key_much_longer_than_any_inline_buffer_" + std::to_string(11 - i))] = static_cast<uint64_t>(i);
  }
  PObject request;
  request["_agent"]["platform"] = "Windows";
  request["_agent"]["version"]["build"] = static_cast<uint64_t>(4421);
  request["action"] = "list_folder";
  request["path"] = "/home/backup/Documents";
  request["limit"] = static_cast<uint64_t>(1000);
  request["filter"].asArray().push_back(PObject("*.tmp"));

  struct Case {
    const char* name;
    const PObject* value;
    uint64_t most;  // allocations allowed
  };
  const Case kCases[] = {
      {"map of ten texts", &ten_texts, 1 + 10},
      {"the same map one level down", &nested, 2 + 10},
      {"short and empty texts", &short_texts, 1 + 5},
      {"three maps deep", &three_levels, 3 + 1},
      {"long keys out of order", &long_keys, 1},
      // Three maps, the array's elements, four texts.
      {"a request", &request, 3 + 1 + 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string message = Encode(*c.value);
    PObject received;
    EXPECT_LE(AllocationsToDecode(message, &received), c.most);
    EXPECT_EQ(std::string(received.toString().c_str_utf8()),
              std::string(AsReceived(*c.value).toString().c_str_utf8()));
  }
#endif
}

}  // namespace
