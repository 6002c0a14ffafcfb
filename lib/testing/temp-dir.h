// Test helper: a fresh folder under the build tree, removed with its contents
// at destruction. Tests keep their folders here, never under /tmp: the
// engine's folder policy refuses /tmp, $TMPDIR and RAM disks as backup
// folders. One folder per object; safe to make on any thread.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#ifndef LARKSPAN_BINARY_DIR
#error "temp-dir.h is for tests built with larkspan_add_test"
#endif

namespace larkspan::testing {

class TempDir {
 public:
  // `prefix` names the folder ("<build>/test-tmp/<prefix>-XXXXXX").
  explicit TempDir(const std::string& prefix = "t") {
    const std::filesystem::path base = std::filesystem::path(LARKSPAN_BINARY_DIR) / "test-tmp";
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    // Made under whatever umask the run has: the programs under test refuse
    // folders below one that others may write, as they should.
    std::filesystem::permissions(base, std::filesystem::perms::group_write | std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove, ec);
    std::string tmpl = (base / (prefix + "-XXXXXX")).string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed under " + base.string());
    root_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder itself, without a trailing "/".
  const std::string& path() const { return root_; }
  // `name` inside the folder ("a/b" is allowed; nothing is created).
  std::string path(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
};

// Gives the test program a temporary folder of its own under the build
// tree and names it in $TMPDIR, which the programs its tests start inherit
// (the engine refuses the temporary folder as a backup folder, so with the
// system's /tmp a tree cloned under /tmp would have every test folder
// refused). A test program started by a test keeps the folder it inherits,
// and gets nothing back. The folder goes with the returned object.
inline std::unique_ptr<TempDir> UseOwnTmpDir() {
  const std::string own_prefix = std::string(LARKSPAN_BINARY_DIR) + "/test-tmp/tmpdir-";
  const char* inherited = std::getenv("TMPDIR");
  if (inherited != nullptr && std::string(inherited).rfind(own_prefix, 0) == 0) return nullptr;
  auto temp = std::make_unique<TempDir>("tmpdir");
  setenv("TMPDIR", temp->path().c_str(), 1);
  return temp;
}

}  // namespace larkspan::testing
