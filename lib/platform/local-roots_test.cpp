#include "lib/platform/local-roots.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::TempDir;
using Paths = std::vector<std::string>;

// Sets an environment variable (or unsets it, for null) for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    if (value != nullptr) setenv(name, value, 1); else unsetenv(name);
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

// A home that is no folder adds no root (see TheHomeIsAlwaysARoot).
TEST(LocalRootsTest, SystemRootAloneWithoutExtraRoots) {
  ScopedEnv roots("LARKSPAN_LOCAL_ROOTS", nullptr);
  TempDir dir("no-home");
  ScopedEnv home("HOME", dir.path("missing").c_str());
  EXPECT_EQ(platform::LocalRoots(), Paths{"/"});
  EXPECT_TRUE(platform::IsSystemRoot("/"));
  EXPECT_FALSE(platform::IsSystemRoot("/home"));
  EXPECT_FALSE(platform::IsSystemRoot(""));
}

// Extra roots come in their real form, each once, after "/"; what is not
// an absolute path of an existing folder is left out.
TEST(LocalRootsTest, ExtraRootsAreRealFoldersInOrder) {
  TempDir dir("roots");
  ASSERT_EQ(mkdir(dir.path("b").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.path("a").c_str(), 0755), 0);
  ASSERT_EQ(symlink(dir.path("a").c_str(), dir.path("link-to-a").c_str()), 0);
  std::ofstream(dir.path("file")) << "x";
  const std::string list = dir.path("b") + ":relative/a:" + dir.path("missing") + "::" + dir.path("link-to-a") +
                           "/:" + dir.path("a") + ":" + dir.path("file") + ":/";
  ScopedEnv roots("LARKSPAN_LOCAL_ROOTS", list.c_str());
  ScopedEnv home("HOME", dir.path("missing").c_str());
  char* real = realpath(dir.path().c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string base(real);
  free(real);
  EXPECT_EQ(platform::LocalRoots(), (Paths{"/", base + "/b", base + "/a"}));
}

TEST(LocalRootsTest, SystemFoldersDefaultAndInjected) {
  TempDir dir("system-folders");
  ScopedEnv home("HOME", dir.path("missing").c_str());
  {
    ScopedEnv prefixes("LARKSPAN_SYSTEM_PREFIXES", nullptr);
    const Paths folders = platform::SystemFolderPrefixes();
    for (const char* want : {"/proc", "/sys", "/dev", "/run", "/boot", "/usr", "/etc", "/var", "/bin", "/sbin",
                             "/lib", "/lib32", "/lib64", "/libx32"}) {
      EXPECT_TRUE(platform::IsInSystemFolder(want)) << want;
    }
    EXPECT_EQ(folders.size(), 14u);
    EXPECT_FALSE(platform::IsInSystemFolder("/home/ann"));
    EXPECT_FALSE(platform::IsInSystemFolder("/library"));
  }
  {
    ScopedEnv prefixes("LARKSPAN_SYSTEM_PREFIXES", "/data/sys/:relative:");
    EXPECT_EQ(platform::SystemFolderPrefixes(), Paths{"/data/sys"});
    EXPECT_TRUE(platform::IsInSystemFolder("/data/sys/x"));
    EXPECT_FALSE(platform::IsInSystemFolder("/usr"));
  }
  {
    ScopedEnv prefixes("LARKSPAN_SYSTEM_PREFIXES", "");
    EXPECT_TRUE(platform::SystemFolderPrefixes().empty());
    EXPECT_FALSE(platform::IsInSystemFolder("/usr"));
  }
}

// The home folder is a root of its own after "/", in its real form and
// once, whatever it is reached through; it and all it holds are never
// system folders, whatever system folder holds the home (homes below
// /var/home), while that folder's other contents stay system folders.
TEST(LocalRootsTest, TheHomeIsAlwaysARootAndNeverASystemFolder) {
  TempDir dir("home-roots");
  char* real = realpath(dir.path().c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string base(real);
  free(real);
  for (const char* folder : {"var", "var/home", "var/home/ann", "var/home/ann/Documents", "var/lib", "extra"}) {
    ASSERT_EQ(mkdir((base + "/" + folder).c_str(), 0755), 0) << folder;
  }
  const std::string ann = base + "/var/home/ann";
  ASSERT_EQ(symlink(ann.c_str(), (base + "/home-link").c_str()), 0);
  std::ofstream(base + "/a-file") << "x";
  ScopedEnv prefixes("LARKSPAN_SYSTEM_PREFIXES", (base + "/var").c_str());

  struct Case {
    const char* name;
    std::string home;
    std::string extra_roots;
    Paths roots;
  };
  const Case kCases[] = {
      {"a home below a system folder", ann, "", {"/", ann}},
      {"a home reached through a link", base + "/home-link", "", {"/", ann}},
      {"a home with a trailing slash", ann + "/", "", {"/", ann}},
      {"the home before the extra roots", ann, base + "/extra", {"/", ann, base + "/extra"}},
      {"a home that is an extra root too", ann, base + "/extra:" + base + "/home-link", {"/", ann, base + "/extra"}},
      {"a missing home", base + "/nobody", base + "/extra", {"/", base + "/extra"}},
      {"a home that is a file", base + "/a-file", "", {"/"}},
      {"extra roots that are missing or files", ann, base + "/gone:" + base + "/a-file", {"/", ann}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedEnv home("HOME", c.home.c_str());
    ScopedEnv roots("LARKSPAN_LOCAL_ROOTS", c.extra_roots.empty() ? nullptr : c.extra_roots.c_str());
    EXPECT_EQ(platform::LocalRoots(), c.roots);
  }

  ScopedEnv home("HOME", (base + "/home-link").c_str());
  EXPECT_EQ(platform::HomeFolder(), ann);
  EXPECT_FALSE(platform::IsInSystemFolder(ann));
  EXPECT_FALSE(platform::IsInSystemFolder(ann + "/Documents"));
  EXPECT_TRUE(platform::IsInSystemFolder(base + "/var/home"));
  EXPECT_TRUE(platform::IsInSystemFolder(base + "/var/lib"));
  EXPECT_TRUE(platform::IsInSystemFolder(base + "/var/home/annex"));
  EXPECT_FALSE(platform::IsInSystemFolderBesideHome(ann + "/x", Paths{base + "/var"}, ann));
  EXPECT_TRUE(platform::IsInSystemFolderBesideHome(ann + "/x", Paths{base + "/var"}, ""));
  // A home of "/" would exempt everything: it exempts nothing.
  EXPECT_TRUE(platform::IsInSystemFolderBesideHome("/usr", Paths{"/usr"}, "/"));
}

TEST(LocalRootsTest, FolderListHoldsWholeComponentsOnly) {
  struct Case {
    const char* name;
    const char* path;
    bool want;
  };
  const Paths folders{"/usr", "/data/sys"};
  const Case kCases[] = {
      {"the folder itself", "/usr", true},
      {"a folder inside it", "/usr/lib/x", true},
      {"a name that only begins the same", "/usr2", false},
      {"a deeper listed folder", "/data/sys/a", true},
      {"its parent", "/data", false},
      {"a sibling sharing the prefix", "/data/system", false},
      {"letter case matters", "/USR", false},
      {"empty path", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::IsInFolderList(c.path, folders), c.want);
  }
  EXPECT_TRUE(platform::IsInFolderList("/anything", Paths{"/"}));
}

TEST(LocalRootsTest, LocalFolderToServerPathAndBack) {
  struct Case {
    const char* name;
    const char* local;
    bool ok;
    const char* server;
  };
  const Case kCases[] = {
      {"a home folder", "/home/ann/Documents", true, "home/ann/Documents"},
      {"the system root", "/", true, ""},
      {"repeated and trailing slashes", "//home//ann/", true, "home/ann"},
      {"a name holding a colon and a backslash stays one component", "/data/a:b\\c", true, "data/a:b\\c"},
      {"a relative path", "home/ann", false, ""},
      {"empty", "", false, ""},
      {"a parent component", "/home/../etc", false, ""},
      {"a dot component", "/home/./ann", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string server = "untouched";
    ASSERT_EQ(platform::ServerPathOfLocalFolder(c.local, &server), c.ok);
    if (!c.ok) {
      EXPECT_EQ(server, "untouched");
      continue;
    }
    EXPECT_EQ(server, c.server);
    std::string local = "untouched";
    ASSERT_TRUE(platform::LocalFolderOfServerPath(server, &local));
    EXPECT_EQ(local, server.empty() ? "" : "/" + server);
  }
}

TEST(LocalRootsTest, ServerPathsNeverLeadOutOfTheirFolder) {
  struct Case {
    const char* name;
    std::string server;
    bool ok;
    const char* local;
  };
  const Case kCases[] = {
      {"first component is the top folder", "home", true, "/home"},
      {"empty parts dropped", "/home//ann/", true, "/home/ann"},
      {"the task's root", "", true, ""},
      {"a parent component", "home/../../etc", false, ""},
      {"a lone parent", "..", false, ""},
      {"a dot component", "home/./x", false, ""},
      {"a NUL inside", std::string("home/a\0b", 8), false, ""},
      {"dots inside a name are a name", "home/..x/a..", true, "/home/..x/a.."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string local = "untouched";
    ASSERT_EQ(platform::LocalFolderOfServerPath(c.server, &local), c.ok);
    EXPECT_EQ(local, c.ok ? std::string(c.local) : std::string("untouched"));
  }
}

}  // namespace
