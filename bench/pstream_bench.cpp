// Encode and decode speed of the value stream over memory: a typical
// request (a map of 10 members) and a 64 MiB buffer. Reports messages/s
// (items), MB/s (bytes) and heap allocations per message: allocs_per_msg
// counts the replaced global operator new below plus the C allocator
// calls (ustring and the buffers allocate with malloc/realloc), which the
// glibc entry points below count too.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>

#include "lib/protocol/memory-stream-io.h"
#include "lib/protocol/stream.h"

namespace {
// Counts the calling thread's allocations: the messages are coded on the
// benchmark's thread, and a plain per-thread count costs the code under
// test far less than a shared atomic would.
thread_local uint64_t g_allocations = 0;
}  // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);

void* malloc(size_t size) {
  ++g_allocations;
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  ++g_allocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  ++g_allocations;
  return __libc_realloc(p, size);
}
}

void* operator new(std::size_t size) {
  // Counted once, by malloc above.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Shaped like a request to the NAS: agent block, session, a path, flags.
PObject TypicalRequest() {
  PObject request;
  request["_agent"]["platform"] = "Windows";
  request["_agent"]["type"] = "backup";
  request["_agent"]["version"]["major"] = static_cast<uint64_t>(4);
  request["_agent"]["version"]["build"] = static_cast<uint64_t>(4421);
  request["action"] = "list_folder";
  request["session"] = "0123456789abcdef0123456789abcdef";
  request["path"] = "/home/backup/Documents/2026/reports";
  request["offset"] = static_cast<uint64_t>(0);
  request["limit"] = static_cast<uint64_t>(1000);
  request["recursive"] = false;
  request["view_id"] = static_cast<uint64_t>(1ull << 40);
  request["sort_by"] = "name";
  request["filter"].asArray().push_back(PObject("*.tmp"));
  return request;
}

PObject BigBuffer() {
  std::string bytes(64u << 20, 'b');
  PObject value;
  if (value.asBuffer().assign(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) std::abort();
  return value;
}

void Encode(benchmark::State& state, const PObject& value) {
  PStream stream;
  MemoryStreamIO io;
  if (stream.Send(io, value) != 0) std::abort();
  const size_t message_bytes = io.output().size();
  io.output().reserve(message_bytes);
  uint64_t allocations = 0;
  for (auto _ : state) {
    io.output().clear();
    const uint64_t before = g_allocations;
    if (stream.Send(io, value) != 0) std::abort();
    allocations += g_allocations - before;
    benchmark::DoNotOptimize(io.output().data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message_bytes));
  state.counters["allocs_per_msg"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
  state.counters["msg_bytes"] = static_cast<double>(message_bytes);
}

void Decode(benchmark::State& state, const PObject& value) {
  PStream writer;
  MemoryStreamIO out;
  if (writer.Send(out, value) != 0) std::abort();
  const std::string message = out.output();
  PStream stream;
  uint64_t allocations = 0;
  for (auto _ : state) {
    MemoryStreamIO io(message);
    PObject received;
    const uint64_t before = g_allocations;
    if (stream.Recv(io, received) != 0) std::abort();
    allocations += g_allocations - before;
    benchmark::DoNotOptimize(received);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
  state.counters["allocs_per_msg"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

void BM_EncodeMap10(benchmark::State& state) { Encode(state, TypicalRequest()); }
void BM_DecodeMap10(benchmark::State& state) { Decode(state, TypicalRequest()); }
void BM_EncodeBuffer64MiB(benchmark::State& state) { Encode(state, BigBuffer()); }
void BM_DecodeBuffer64MiB(benchmark::State& state) { Decode(state, BigBuffer()); }

BENCHMARK(BM_EncodeMap10);
BENCHMARK(BM_DecodeMap10);
BENCHMARK(BM_EncodeBuffer64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBuffer64MiB)->Unit(benchmark::kMillisecond);

}  // namespace
