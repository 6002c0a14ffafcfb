#include "lib/tmp_name_gen.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

bool IsValidName(const std::string& name) {
  if (name.size() != TmpNameGen::kNameLength) return false;
  for (char c : name) {
    if (std::strchr(TmpNameGen::kAlphabet, c) == nullptr || c == '\0') return false;
  }
  return true;
}

TEST(TmpNameGenTest, NamesAreEightCharactersOfTheAlphabet) {
  for (int i = 0; i < 2000; ++i) {
    const std::string name = TmpNameGen::getInstance().getTmpName().c_str_utf8();
    ASSERT_TRUE(IsValidName(name)) << name;
  }
}

TEST(TmpNameGenTest, PathJoinsPrefixAsGiven) {
  struct Case { const char* name; const char* prefix; const char* want_head; };
  const Case kCases[] = {
      {"plain folder", "C:/tmp", "C:/tmp/"},
      {"prefix ending in a slash keeps both slashes", "/var/tmp/", "/var/tmp//"},
      {"empty prefix", "", "/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = TmpNameGen::getInstance().getTmpPath(ustring(c.prefix)).c_str_utf8();
    const std::string head = c.want_head;
    ASSERT_EQ(path.size(), head.size() + TmpNameGen::kNameLength);
    EXPECT_EQ(path.substr(0, head.size()), head);
    EXPECT_TRUE(IsValidName(path.substr(head.size())));
  }
}

TEST(TmpNameGenTest, ManyNamesInARowArePairwiseDifferent) {
  std::set<std::string> seen;
  for (int i = 0; i < 20000; ++i) {
    EXPECT_TRUE(seen.insert(TmpNameGen::getInstance().getTmpName().c_str_utf8()).second);
  }
}

TEST(TmpNameGenTest, ThreadsNeverShareAName) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  std::vector<std::vector<std::string>> names(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&names, t] {
      for (int i = 0; i < kPerThread; ++i) {
        names[t].push_back(TmpNameGen::getInstance().getTmpName().c_str_utf8());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& list : names) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
}

std::vector<std::string> ReadLines(FILE* f) {
  std::vector<std::string> lines;
  char line[64];
  while (std::fgets(line, sizeof(line), f) != nullptr) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    lines.push_back(s);
  }
  return lines;
}

TEST(TmpNameGenTest, ProcessesStartedTogetherNeverShareAName) {
  // Fixed command line of our own helper; nothing from outside reaches it.
  const std::string command = std::string(LARKSPAN_BINARY_DIR) + "/tests/tmp_name_gen_dump 5000";
  FILE* a = popen(command.c_str(), "r");
  FILE* b = popen(command.c_str(), "r");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const std::vector<std::string> names_a = ReadLines(a);
  const std::vector<std::string> names_b = ReadLines(b);
  EXPECT_EQ(pclose(a), 0);
  EXPECT_EQ(pclose(b), 0);
  ASSERT_EQ(names_a.size(), 5000u);
  ASSERT_EQ(names_b.size(), 5000u);
  std::set<std::string> all(names_a.begin(), names_a.end());
  all.insert(names_b.begin(), names_b.end());
  EXPECT_EQ(all.size(), 10000u);
}

TEST(TmpNameGenTest, ForkedChildDoesNotRepeatItsParent) {
  TmpNameGen::getInstance().getTmpName();  // make sure the parent is keyed
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  constexpr int kCount = 500;
  if (child == 0) {
    close(fds[0]);
    for (int i = 0; i < kCount; ++i) {
      std::string name = std::string(TmpNameGen::getInstance().getTmpName().c_str_utf8()) + "\n";
      if (write(fds[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) _exit(1);
    }
    _exit(0);
  }
  close(fds[1]);
  std::set<std::string> parent;
  for (int i = 0; i < kCount; ++i) parent.insert(TmpNameGen::getInstance().getTmpName().c_str_utf8());
  FILE* from_child = fdopen(fds[0], "r");
  ASSERT_NE(from_child, nullptr);
  const std::vector<std::string> child_names = ReadLines(from_child);
  fclose(from_child);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(child_names.size(), static_cast<size_t>(kCount));
  for (const std::string& name : child_names) EXPECT_EQ(parent.count(name), 0u) << name;
}

}  // namespace
