// Per-file decisions of the handlers: one comparison of two attribute sets
// under a table rule, and the access-control checks over a chain of ten
// levels (the item and nine folders above it, every level inheriting, so
// the checks walk the whole chain). Handlers ask once per file, so each
// should cost well below the lstat(2) of that file, measured alongside.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "acl/acl.h"
#include "lib/client-control/comparator.h"
#include "lib/platform/known-folders.h"

namespace {

Comparator::Attribute LocalFile() {
  Comparator::Attribute a;
  a.SetFileType(SFT_REGULAR_FILE);
  a.SetMtime(1765800000);
  a.SetSize(123456);
  a.SetFileHash("0123456789abcdef0123456789abcdef");
  return a;
}

void BM_CompareLocalToDb(benchmark::State& state) {
  const Comparator::Attribute local = LocalFile();
  const Comparator::Attribute record = LocalFile();
  for (auto _ : state) {
    Comparator cmp(Comparator::IS_LOCAL_EQUAL_TO_DB, Comparator::USER_CONFIG_STRICT);
    cmp.SetAttribute(local, record);
    benchmark::DoNotOptimize(cmp.CompareResult());
  }
}
BENCHMARK(BM_CompareLocalToDb);

void BM_CompareSizeAndHashToServer(benchmark::State& state) {
  const Comparator::Attribute local = LocalFile();
  const Comparator::Attribute server = LocalFile();
  for (auto _ : state) {
    Comparator cmp(Comparator::IS_LOCAL_EQUAL_TO_SERVER, Comparator::USER_CONFIG_STRICT);
    cmp.SetAttribute(local, server);
    benchmark::DoNotOptimize(cmp.CompareResult());
  }
}
BENCHMARK(BM_CompareSizeAndHashToServer);

// Level 0 decides nothing for the user; every folder above inherits from
// its parent and grants a little of what is wanted, the top one the rest.
std::vector<ACL_API::ACL::Privilege> TenLevels() {
  std::vector<ACL_API::ACL::Privilege> levels;
  for (int level = 0; level < 10; ++level) {
    ACL_API::ACL::Privilege p;
    p.level = level;
    p.is_dir = level > 0;
    p.path = "/share/level" + std::to_string(level);
    p.unix_perm = {1, 1, 0x755};
    if (level == 0) {
      p.acl = "1 64 1 4 100 1 0 1 0 ";
    } else if (level < 9) {
      p.acl = "1 64 3 1 1026 1 14 1 0 4 100 1 6 1 0 8 4294967295 1 6 1 0 ";
    } else {
      p.acl = "1 0 3 1 1026 1535 6 1 0 4 100 117 6 1 0 8 4294967295 117 6 1 0 ";
    }
    levels.push_back(p);
  }
  return levels;
}

ACL_API::ACL ChainOf(const std::vector<ACL_API::ACL::Privilege>& levels) {
  ACL_API::ACL acl("/share");
  for (const auto& p : levels) acl.AddPrivilege(p);
  return acl;
}

ACL_API::ACL::UserInfo User() {
  ACL_API::ACL::UserInfo u;
  u.uid = 1026;
  u.gids = {100, 101};
  return u;
}

void BM_AclIsReadableTenLevels(benchmark::State& state) {
  const ACL_API::ACL acl = ChainOf(TenLevels());
  const ACL_API::ACL::UserInfo user = User();
  if (!acl.IsReadable(user)) state.SkipWithError("chain should be readable");
  for (auto _ : state) benchmark::DoNotOptimize(acl.IsReadable(user));
}
BENCHMARK(BM_AclIsReadableTenLevels);

void BM_AclIsAccessibleTenLevels(benchmark::State& state) {
  const ACL_API::ACL acl = ChainOf(TenLevels());
  const ACL_API::ACL::UserInfo user = User();
  if (!acl.IsAccessible(user, 0)) state.SkipWithError("chain should be accessible");
  for (auto _ : state) benchmark::DoNotOptimize(acl.IsAccessible(user, 0));
}
BENCHMARK(BM_AclIsAccessibleTenLevels);

// What a download handler pays per file: the chain built from the
// server's texts (each parsed once) and both checks over it.
void BM_AclBuildChainAndCheckTenLevels(benchmark::State& state) {
  const ACL_API::ACL::UserInfo user = User();
  const std::vector<ACL_API::ACL::Privilege> levels = TenLevels();
  for (auto _ : state) {
    const ACL_API::ACL acl = ChainOf(levels);
    benchmark::DoNotOptimize(acl.IsReadable(user));
    benchmark::DoNotOptimize(acl.IsAccessible(user, 0));
  }
}
BENCHMARK(BM_AclBuildChainAndCheckTenLevels);

// The yardstick: the lstat(2) a handler makes of the same file.
void BM_LstatOfOneFile(benchmark::State& state) {
  const std::string path = platform::TempDir();
  struct stat st;
  for (auto _ : state) benchmark::DoNotOptimize(lstat(path.c_str(), &st));
}
BENCHMARK(BM_LstatOfOneFile);

}  // namespace
