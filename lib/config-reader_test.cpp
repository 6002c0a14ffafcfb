#include "lib/config-reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

class ConfigReadTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(LARKSPAN_BINARY_DIR) / "test-tmp" /
           (std::string("config-reader-") + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  ustring Write(const std::string& name, const std::string& bytes) {
    std::filesystem::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return ustring(p.string());
  }

  static Entries Dump(const Config& c) {
    Entries out;
    for (const auto& [k, v] : c.store) out.emplace_back(k.str(), v.str());
    return out;
  }

  std::filesystem::path dir_;
};

struct Case {
  const char* name;
  std::string file;
  int want_rc;
  Entries want;
};

TEST_F(ConfigReadTest, LinesAsTheSyntaxGives) {
  const Case cases[] = {
      {"comment, blank line and blanks around equals", "# levels\n\nlog_level = 7\n", 0, {{"log_level", "7"}}},
      {"double-quoted text with blanks and backslashes", "path=\"C:\\Program Files\\Larkspan\"\n", 0,
       {{"path", "C:\\Program Files\\Larkspan"}}},
      {"single quotes hold double quotes and hashes", "q='say \"hi\" # not a comment'\n", 0,
       {{"q", "say \"hi\" # not a comment"}}},
      {"two words are invalid", "name=a b\n", -1, {}},
      {"nothing after equals is invalid", "name=\n", -1, {}},
      {"only blanks after equals is invalid", "name=   \n", -1, {}},
      {"two quotes give an empty value", "name=\"\"\n", 0, {{"name", ""}}},
      {"hash inside an unquoted value is kept", "tag=ab#cd\n", 0, {{"tag", "ab#cd"}}},
      {"hash after a blank starts a comment", "tag=ab #cd\n", 0, {{"tag", "ab"}}},
      {"comment after a quoted value", "tag=\"a b\"   # note\n", 0, {{"tag", "a b"}}},
      {"text after a quoted value is invalid", "tag=\"a\"b\n", -1, {}},
      {"last line of a key wins", "k=1\nk=2\n", 0, {{"k", "2"}}},
      {"empty key", "=5\n", 0, {{"", "5"}}},
      {"bare key followed by line feed is invalid", "alone\nk=v\n", -1, {}},
      {"bare key as last line without line feed is ignored", "k=v\nalone", 0, {{"k", "v"}}},
      {"key then hash is a comment line", "key# whatever = x\n", 0, {}},
      {"missing closing quote", "k=\"open\n", -1, {}},
      {"tab inside quotes is invalid", "k=\"a\tb\"\n", -1, {}},
      {"DEL inside quotes is invalid", "k=\"a\x7f" "b\"\n", -1, {}},
      {"UTF-8 in quoted and unquoted values", "a=\"caf\xc3\xa9 x\"\nb=\xc3\xa9t\xc3\xa9\n", 0,
       {{"a", "caf\xc3\xa9 x"}, {"b", "\xc3\xa9t\xc3\xa9"}}},
      {"CRLF line ends", "a=1\r\nb=\"two\"\r\n", 0, {{"a", "1"}, {"b", "two"}}},
      {"key bytes include hyphen and full stop", "my-key.v_2=x\n", 0, {{"my-key.v_2", "x"}}},
      {"a key byte outside the set is invalid", "my:key=x\n", -1, {}},
      {"blanks between key and equals", "k \t = v\n", 0, {{"k", "v"}}},
      {"equals sign alone in an unquoted value", "k=a=b\n", 0, {{"k", "a=b"}}},
      {"hash right after equals belongs to the value", "k=#x\n", 0, {{"k", "#x"}}},
      {"control byte ends the value and is invalid", "k=ab\x01\n", -1, {}},
      {"one bad line among good ones empties all", "a=1\nb=2\nc d\n", -1, {}},
      {"empty file", "", 0, {}},
      {"last line without line feed", "a=1\nb=2", 0, {{"a", "1"}, {"b", "2"}}},
      {"a long value is one line", "k=" + std::string(20000, 'v') + "\n", 0, {{"k", std::string(20000, 'v')}}},
      {"a long line with a blank is still invalid", "k=" + std::string(9000, 'v') + " w\n", -1, {}},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config config;
    ustring path = Write("case" + std::to_string(i++) + ".conf", c.file);
    EXPECT_EQ(config.read(path), c.want_rc);
    EXPECT_EQ(Dump(config), c.want);
  }
}

TEST_F(ConfigReadTest, PreserveKeepsTheQuotes) {
  Config config(true);
  ASSERT_EQ(config.read(Write("q.conf", "a=\"x y\"\nb='z'\nc=plain\n")), 0);
  EXPECT_EQ(Dump(config), (Entries{{"a", "\"x y\""}, {"b", "'z'"}, {"c", "plain"}}));
}

TEST_F(ConfigReadTest, EveryReadStartsFromAnEmptyStore) {
  Config config;
  ASSERT_EQ(config.read(Write("one.conf", "a=1\nb=2\n")), 0);
  ASSERT_EQ(config.read(Write("two.conf", "b=3\nc=4\n")), 0);
  EXPECT_EQ(Dump(config), (Entries{{"b", "3"}, {"c", "4"}})) << "nothing of the first file is left";

  // A path that cannot be read, and a file malformed on its last line,
  // leave nothing behind either.
  const ustring unreadable[] = {ustring((dir_ / "missing.conf").string()), ustring(), ustring(dir_.string()),
                                Write("bad.conf", "d=5\nbroken line\n")};
  for (const ustring& path : unreadable) {
    SCOPED_TRACE(path.str());
    ASSERT_EQ(config.read(Write("good.conf", "a=1\n")), 0);
    EXPECT_EQ(config.read(path), -1);
    EXPECT_TRUE(config.store.empty());
  }
}

TEST_F(ConfigReadTest, IntegerAndBooleanAccessorsReadLikeAStream) {
  Config config;
  ASSERT_EQ(config.read(Write("typed.conf",
                              "plain=5000\n"
                              "trailing=5000abc\n"
                              "letters=abc\n"
                              "negative=-23\n"
                              "plus=+7\n"
                              "quoted_blank=\" 42\"\n"
                              "hex=0x10\n"
                              "huge=99999999999999999999\n"
                              "tiny=-99999999999999999999\n"
                              "empty=\"\"\n"
                              "t=true\n"
                              "cap=True\n"
                              "one=1\n"
                              "upper=TRUE\n"
                              "padded=\"true \"\n")),
            0);
  struct IntCase {
    const char* key;
    int64_t want;
  };
  const IntCase kIntegers[] = {
      {"plain", 5000},
      {"trailing", 5000},
      {"letters", 0},
      {"negative", -23},
      {"plus", 7},
      {"quoted_blank", 42},
      {"hex", 0},
      {"huge", INT64_MAX},
      {"tiny", INT64_MIN},
      {"empty", 0},
      {"absent", 0},
  };
  for (const IntCase& c : kIntegers) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(config.GetInteger(c.key), c.want);
  }
  struct BoolCase {
    const char* key;
    bool want;
  };
  const BoolCase kBooleans[] = {
      {"t", true},       {"cap", false}, {"one", false},    {"upper", false},
      {"padded", false}, {"empty", false}, {"absent", false},
  };
  for (const BoolCase& c : kBooleans) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(config.GetBoolean(c.key), c.want);
  }
  EXPECT_EQ(config["trailing"], ustring("5000abc"));
  EXPECT_TRUE(config["absent"].empty());
}

TEST(ConfigParseLine, ResultsAndUntouchedOutputs) {
  struct LineCase {
    const char* name;
    const char* line;
    Config::LineResult want;
  };
  const LineCase cases[] = {
      {"blank", "   \t", Config::EMPTY},
      {"comment", "# x = y", Config::EMPTY},
      {"entry", "a=b", Config::OK},
      {"no equals", "a b", Config::INVALID},
      {"stray byte before the key", "[section]", Config::INVALID},
  };
  Config config;
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ustring key("k0"), value("v0");
    EXPECT_EQ(config.ParseLine(c.line, &key, &value), c.want);
    if (c.want != Config::OK) {
      EXPECT_EQ(key, "k0");
      EXPECT_EQ(value, "v0");
    }
  }
}

}  // namespace
