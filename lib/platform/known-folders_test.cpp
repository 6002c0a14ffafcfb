#include "lib/platform/known-folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

// Sets an environment variable for the scope of one test and restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_old_) setenv(name_, old_.c_str(), 1); else unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_old_ = false;
  std::string old_;
};

TEST(KnownFoldersTest, XdgVariablesWinWhenAbsolute) {
  ScopedEnv home("HOME", "/home/alice");
  ScopedEnv data("XDG_DATA_HOME", "/data/alice/");
  ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(platform::HomeDir(), "/home/alice");
  EXPECT_EQ(platform::LocalAppDataDir(), "/data/alice");
  EXPECT_EQ(platform::ConfigDir(), "/cfg");
  EXPECT_EQ(platform::StartupDir(), "/cfg/autostart");
}

TEST(KnownFoldersTest, RelativeXdgVariablesFallBackToHome) {
  ScopedEnv home("HOME", "/home/bob");
  ScopedEnv data("XDG_DATA_HOME", "relative/path");
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(platform::LocalAppDataDir(), "/home/bob/.local/share");
  EXPECT_EQ(platform::ConfigDir(), "/home/bob/.config");
}

TEST(KnownFoldersTest, ModuleDirHoldsTheRunningTest) {
  std::string dir = platform::ModuleDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(platform::ModulePath().rfind(dir + "/", 0), 0u);
}

}  // namespace
