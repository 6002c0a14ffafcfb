/*
 * Drives the process-wide Logger through its public calls and macros, then checks what reached
 * stdout, stderr or the log files. Tests built on LoggerTest get a folder of their own and hand a
 * stream logger back at the end, because the logger's state outlives a single test. Level files
 * and oversized logs are made on disk first, Initialize picks them up, and messages follow. File
 * output is decoded by iconv and cut into lines, so the encoding is judged by an independent
 * program. Checks that need a fresh process or end in abort run as gtest death tests in a child
 * process.
 */
#include "lib/log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib/platform/child-process.h"

namespace {

namespace fs = std::filesystem;

// "%b %d %H:%M:%S " in the C locale: always 16 characters.
constexpr int kPrefixChars = 16;
// Regex twin of HasTimePrefix for the death tests, where gtest matches the child's stderr against
// a pattern. A change of the time prefix must be made in both and in kPrefixChars.
const char* const kPrefixPattern = "[A-Z][a-z][a-z] [0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] ";

// The same shape checked by hand: "Abc 01 23:45:67 ".
bool HasTimePrefix(const std::string& line) {
  // A stands for an upper-case letter, a for a lower-case one and 0 for a digit; blanks and colons
  // must match as they are.
  static const char kShape[] = "Aaa 00 00:00:00 ";
  // Keeps line[i] below in range for short or empty output.
  if (line.size() < kPrefixChars) return false;
  for (int i = 0; i < kPrefixChars; ++i) {
    // The <cctype> functions are undefined for negative values, which a plain char holding a UTF-8
    // byte can have.
    const unsigned char c = static_cast<unsigned char>(line[i]);
    switch (kShape[i]) {
      case 'A': if (!std::isupper(c)) return false; break;
      case 'a': if (!std::islower(c)) return false; break;
      case '0': if (!std::isdigit(c)) return false; break;
      default: if (c != static_cast<unsigned char>(kShape[i])) return false;
    }
  }
  return true;
}

// "T<digit> L<digits>"
bool IsThreadTag(const std::string& tag) {
  // The length test comes first so that the four fixed positions exist. One digit is accepted for
  // the thread, so the concurrency test can use at most ten threads.
  if (tag.size() < 4 || tag[0] != 'T' || !std::isdigit(static_cast<unsigned char>(tag[1])) || tag[2] != ' ' ||
      tag[3] != 'L')
    return false;
  for (size_t i = 4; i < tag.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(tag[i]))) return false;
  // The loop passes "T1 L" without looking at anything, so a tag without a line number is refused
  // here.
  return tag.size() > 4;
}

// Returns the lines without their newline: "a\nb\n" gives "a" and "b", and empty text gives no
// lines. An empty line in the middle is kept, so a stray newline in a log changes the count the
// tests compare.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    // Text after the last newline still counts as a line; start then becomes size + 1, which ends
    // the loop.
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Decodes a log file with the system's iconv, the way a reader of the log
// would; fails the test when iconv rejects the bytes.
std::string ReadLogWithIconv(const fs::path& path) {
  // The checks are EXPECT, so a failed conversion is recorded and the test goes on with whatever
  // output there was.
  platform::ProgramResult r;
  EXPECT_EQ(platform::RunProgram({"iconv", "-f", "UTF-16LE", "-t", "UTF-8", path.string()}, "", &r), 0);
  EXPECT_EQ(r.exit_code, 0) << "iconv: " << r.err;
  return r.out;
}

// Gives a test an empty folder named after it and helpers to put files there. The folder exists
// only between SetUp and TearDown.
class LoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Inside this build's own folder: a second build running the same test
    // at the same time must not share it.
    dir_ = fs::path(LARKSPAN_BINARY_DIR) / "test-tmp" /
           (std::string("logger-") + testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers of an aborted run would distort results: the file logger appends, and its size
    // count starts from the bytes already there.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // The level table is not reset here, since Initialize keeps earlier entries. Tests therefore use
  // component names of their own; reusing a name that another test listed in a level file would
  // make the result depend on test order.
  void TearDown() override {
    // Back to a stream logger so that no later test writes into our folder.
    (void)Logger::Initialize(Logger::STDERR_LOGGER, ustring(), ustring());
    fs::remove_all(dir_);
  }

  // Builds the path and creates nothing, so it also serves for files that must be missing.
  ustring PathOf(const std::string& name) const { return ustring((dir_ / name).string()); }

  // The temporary stream is closed at the end of its statement, so the bytes are on disk before
  // the path reaches Initialize.
  ustring WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return PathOf(name);
  }

  // A live log that already holds `bytes` bytes, without writing them: a
  // sparse file of that size.
  ustring SparseLog(const std::string& name, uintmax_t bytes) const {
    // resize_file needs an existing file. Append mode creates a missing one and does not truncate
    // one that is there.
    std::ofstream(dir_ / name, std::ios::binary | std::ios::app);
    fs::resize_file(dir_ / name, bytes);
    return PathOf(name);
  }

  fs::path dir_;
};

// The text goes through "%s", so a percent sign in it is not read as a format.
std::string CaptureStderrOf(int level, const char* component, const char* text) {
  testing::internal::CaptureStderr();
  Logger::LogMsg(level, component, "%s", text);
  return testing::internal::GetCapturedStderr();
}

TEST_F(LoggerTest, LevelFileDecidesPerComponent) {
  ustring levels = WriteFile("levels.conf",
                             "# component levels\n"
                             "lvl_worker_debug = 7\n"
                             "lvl_letters_debug = abc\n"
                             "lvl_prefix_debug = 5x\n"
                             "lvl_negative_debug = -1\n"
                             "lvl_quoted_debug = \" 6\"\n"
                             "default_component = 7\n");
  ASSERT_EQ(Logger::Initialize(Logger::STDERR_LOGGER, ustring(), levels), 0);
  struct Case {
    const char* name;
    const char* component;
    int level;
    bool written;
  };
  // A message is written when its level is at most the component's. "5x" reads as 5, so NOTICE (5)
  // passes and INFO (6) does not; "abc" reads as 0, which leaves EMERG (0); with -1 even 0 is too
  // high.
  const Case cases[] = {
      {"traced component writes DEBUG", "lvl_worker_debug", Logger::L_DEBUG, true},
      {"unlisted component writes WARNING", "lvl_utility_debug", Logger::L_WARNING, true},
      {"unlisted component drops NOTICE", "lvl_utility_debug", Logger::L_NOTICE, false},
      {"default_component does not raise unlisted ones", "lvl_other_debug", Logger::L_INFO, false},
      {"letters give level 0: EMERG stays", "lvl_letters_debug", Logger::L_EMERG, true},
      {"letters give level 0: ALERT dropped", "lvl_letters_debug", Logger::L_ALERT, false},
      {"digits before letters count", "lvl_prefix_debug", Logger::L_NOTICE, true},
      {"digits before letters only", "lvl_prefix_debug", Logger::L_INFO, false},
      {"negative level drops even EMERG", "lvl_negative_debug", Logger::L_EMERG, false},
      {"quoted value with a leading blank", "lvl_quoted_debug", Logger::L_INFO, true},
      {"quoted value with a leading blank stops there", "lvl_quoted_debug", Logger::L_DEBUG, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The [INFO] tag is plain text here; the level argument alone decides whether the line is
    // written.
    std::string out = CaptureStderrOf(c.level, c.component, "[INFO] levels(1): probe\n");
    // LK_LOG asks IsEnabled before it logs, so its answer has to agree with what LogMsg really
    // did.
    EXPECT_EQ(Logger::IsEnabled(c.level, c.component), c.written);
    if (c.written) {
      EXPECT_TRUE(HasTimePrefix(out)) << out;
      EXPECT_EQ(out.substr(kPrefixChars), "[INFO] levels(1): probe\n");
    } else {
      EXPECT_EQ(out, "");
    }
  }
}

TEST_F(LoggerTest, MissingOrMalformedLevelFileKeepsEarlierLevels) {
  ASSERT_EQ(Logger::Initialize(Logger::STDERR_LOGGER, ustring(), WriteFile("a.conf", "keep_debug=7\n")), 0);
  EXPECT_TRUE(Logger::IsEnabled(Logger::L_DEBUG, "keep_debug"));

  struct Case {
    const char* name;
    ustring level_path;
  };
  // The cases run in order on one level table that starts with keep_debug at 7. The malformed file
  // holds a valid keep_debug=1 before its bad line; the level staying at 7 shows that a file is
  // applied whole or not at all.
  const Case cases[] = {
      {"no level file", ustring()},
      {"missing level file", PathOf("missing.conf")},
      {"level file with a bad line", WriteFile("bad.conf", "keep_debug=1\nnot a line\n")},
      {"level file without that component", WriteFile("other.conf", "other_keep_debug=2\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Logger::Initialize(Logger::STDERR_LOGGER, ustring(), c.level_path), 0);
    EXPECT_TRUE(Logger::IsEnabled(Logger::L_DEBUG, "keep_debug"));
    EXPECT_FALSE(Logger::IsEnabled(Logger::L_INFO, "never_listed_debug"));
    EXPECT_TRUE(Logger::IsEnabled(Logger::L_WARNING, "never_listed_debug"));
  }
}

TEST_F(LoggerTest, StreamTypesWriteWhereTheyShould) {
  struct Case {
    const char* name;
    Logger::Type type;
    bool to_stdout;
    bool time_prefix;
  };
  const Case cases[] = {
      {"stdout logger", Logger::STDOUT_LOGGER, true, true},
      {"stderr logger", Logger::STDERR_LOGGER, false, true},
      {"syslog logger", Logger::SYSLOG_LOGGER, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Logger::Initialize(c.type, ustring(), ustring()), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Logger::LogMsg(Logger::L_ERR, "stream_debug", "[ERROR] stream(%d): %s\n", 42, "caf\xc3\xa9");
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    const std::string& got = c.to_stdout ? out : err;
    // Both streams are captured so that the one not meant for this type can be checked to be
    // empty.
    EXPECT_EQ(c.to_stdout ? err : out, "");
    if (c.time_prefix) {
      EXPECT_TRUE(HasTimePrefix(got)) << got;
      EXPECT_EQ(got.substr(kPrefixChars), "[ERROR] stream(42): caf\xc3\xa9\n");
    } else {
      EXPECT_EQ(got, "[ERROR] stream(42): caf\xc3\xa9\n");
    }
  }
}

TEST_F(LoggerTest, AndroidTypeOpensTheFileButWritesToStderr) {
  ustring path = PathOf("android.log");
  ASSERT_EQ(Logger::Initialize(Logger::ANDROID_LOGGER, path, ustring()), 0);
  EXPECT_TRUE(fs::exists(path.c_str_utf8()));
  std::string err = CaptureStderrOf(Logger::L_ERR, "android_debug", "[ERROR] a(1): x\n");
  EXPECT_EQ(err, "[ERROR] a(1): x\n");
  // The file's existence proves that it was opened; its zero size after a message proves that
  // nothing was written to it.
  EXPECT_EQ(fs::file_size(path.c_str_utf8()), 0u);
}

TEST_F(LoggerTest, InitializeFailuresReturnMinusOne) {
  struct Case {
    const char* name;
    Logger::Type type;
    ustring path;
  };
  const Case cases[] = {
      {"file logger without a path", Logger::FILE_LOGGER, ustring()},
      {"android logger without a path", Logger::ANDROID_LOGGER, ustring()},
      {"file in a folder that does not exist", Logger::FILE_LOGGER, PathOf("no/such/folder/x.log")},
      {"path that is a folder", Logger::FILE_LOGGER, ustring(dir_.string())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Logger::Initialize(c.type, c.path, ustring()), -1);
  }
}

TEST(LoggerBeforeInitialize, ErrGoesToStderrWithTimePrefixAndInfoIsDropped) {
  // In this style the child starts the test program anew and runs just this test. A plainly forked
  // child would inherit a logger that earlier tests had already initialized.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process runs this statement alone, before any Initialize.
  EXPECT_EXIT(
      {
        Logger::LogMsg(Logger::L_INFO, "early_debug", "[INFO] early(%d): dropped\n", 1);
        Logger::LogMsg(Logger::L_ERR, "early_debug", "[ERROR] early(%d): before start\n", 2);
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), std::string("^") + kPrefixPattern + "\\[ERROR\\] early\\(2\\): before start\n$");
}

TEST(LoggerAssert, FailedConditionLogsTheLineAndAborts) {
  // Applies to the EXPECT_DEATH calls below: the child is a fresh process, so the logger still has
  // its start-up behaviour and the line comes out on stderr with the time prefix.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const void* handler = nullptr;
  const int group = 5;
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* line;
  };
  // Each condition is false for a null handler and a group of 5. The expected texts are regexes,
  // hence the escaped full stops, and they repeat the messages' spelling letter by letter. In the
  // termination case the message ends in a newline of its own, which lands before the closing
  // quote.
  const Case kCases[] = {
      {"condition as written", [&] { LK_ASSERT("eventloop_debug", handler != nullptr, "Can't run null handler"); },
       "Assertion failed on condition 'handler != nullptr', message: 'Can't run null handler'\\.\n"},
      {"formatted message", [&] { LK_ASSERT("eventloop_debug", group < 0, "No nagtive port number %d", group); },
       "Assertion failed on condition 'group < 0', message: 'No nagtive port number 5'\\.\n"},
      {"condition shown under another text",
       [&] {
         LK_ASSERT("duvu_framework_debug", larkspan_log::ShowAs("this->pipeline", handler), "Pipeline must not null");
       },
       "Assertion failed on condition 'this->pipeline', message: 'Pipeline must not null'\\.\n"},
      {"termination form names no condition",
       [&] {
         LK_ASSERT("duvu_framework_debug", larkspan_log::FailTermination(handler != nullptr),
                   "Can't find group executor %d.\n", group);
       },
       "Fail termiation, message: 'Can't find group executor 5\\.\n'\\.\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The anchors at both ends make this line the child's whole stderr output. The line number is
    // matched as any digits because it differs per case.
    EXPECT_DEATH(c.call(), std::string("^") + kPrefixPattern + "\\[EMERG\\] log_test\\([0-9]+\\): " + c.line + "$");
  }
  int evaluated = 0;
  LK_ASSERT("eventloop_debug", ++evaluated == 1, "never shown");  // a true condition does nothing
  EXPECT_EQ(evaluated, 1) << "the condition is evaluated once";
  // A true condition wrapped in ShowAs must pass as well: Holds has to read the stored result, not
  // the wrapper or its text.
  LK_ASSERT("eventloop_debug", larkspan_log::ShowAs("shown", handler == nullptr), "never shown");
}

// Turns variable arguments into the va_list that LogMSG_c takes, as a module of plain functions
// would.
void PlainFunctionLog(const char* component, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogMSG_c(Logger::L_ERR, component, format, args);
  va_end(args);
}

TEST_F(LoggerTest, FileLinesReadBackAsUtf8WithEveryEntryPoint) {
  ustring path = PathOf("lines.log");
  ASSERT_EQ(Logger::Initialize(Logger::FILE_LOGGER, path, ustring()), 0);
  // The last four bytes are one character above U+FFFF, which UTF-16 stores as a surrogate pair.
  Logger::LogMsg(Logger::L_ERR, "file_debug", "[ERROR] utility(%d): failed %s\n", 7, "caf\xc3\xa9 \xf0\x9f\x98\x80");
  Logger::LogMsg(Logger::L_ERR, ustring("file_debug"), "[ERROR] utility(%d): as ustring\n", 8);
  PlainFunctionLog("file_debug", "[WARNING] plain(%d): %s\n", 9, "via va_list");
  // Holds the line number LK_LOG will print, so the macro call must stay on the very next line;
  // anything inserted between them breaks the comparison.
  const int macro_line = __LINE__ + 1;
  LK_LOG(Logger::L_WARNING, "file_debug", "prefixed %d\n", 10);
  Logger::LogMsg(Logger::L_ERR, "file_debug", "[ERROR] bad(%d): %s\n", 11, "x\xffy");
  // file_debug is not listed in a level file, so INFO is above its limit of WARNING and the log
  // ends with five lines.
  Logger::LogMsg(Logger::L_INFO, "file_debug", "[INFO] dropped(%d)\n", 12);

  // The logger still has the file open here, so the test also relies on written lines being
  // visible to another process at once.
  std::vector<std::string> lines = SplitLines(ReadLogWithIconv(path.c_str_utf8()));
  const std::vector<std::string> want = {
      "[ERROR] utility(7): failed caf\xc3\xa9 \xf0\x9f\x98\x80",
      "[ERROR] utility(8): as ustring",
      "[WARNING] plain(9): via va_list",
      "[WARNING] log_test(" + std::to_string(macro_line) + "): prefixed 10",
      "[ERROR] bad(11): x\xef\xbf\xbdy",  // a bad byte shows as U+FFFD
  };
  // Stops the test on a mismatch, since the loop indexes both vectors by the same i.
  ASSERT_EQ(lines.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(HasTimePrefix(lines[i])) << lines[i];
    EXPECT_EQ(lines[i].substr(kPrefixChars), want[i]);
  }
}

TEST_F(LoggerTest, RotationBoundaryCountsCharactersOnTopOfBytes) {
  struct Case {
    const char* name;
    uintmax_t start_bytes;
    const char* text;
    bool rotates;
  };
  // The middle cases start at 1048576 - 16 - 5 = 1048555. Prefix plus "abcd\n" adds 21 and gives
  // exactly 1048576, which stays; "abcde\n" gives 1048577, which rotates. The accented text has
  // five characters in six bytes and stays too. Its literal is split because the letters b, c and
  // d would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"file near the limit rotates on the first line", 1048570, "x\n", true},
      {"reaching the limit exactly does not rotate", 1048576 - kPrefixChars - 5, "abcd\n", false},
      {"one character more rotates", 1048576 - kPrefixChars - 5, "abcde\n", true},
      {"characters, not bytes, are counted", 1048576 - kPrefixChars - 5, "\xc3\xa9" "bcd\n", false},
      {"a fresh file stays", 0, "x\n", false},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new name per case, so that a "_0" file from an earlier case cannot be mistaken for this
    // one's.
    std::string name = "boundary" + std::to_string(i++) + ".log";
    ustring path = SparseLog(name, c.start_bytes);
    ASSERT_EQ(Logger::Initialize(Logger::FILE_LOGGER, path, ustring(), 50), 0);
    Logger::LogMsg(Logger::L_ERR, "boundary_debug", "%s", c.text);
    // On disk a UTF-16 unit takes two bytes, while the rotation counts it as one. The exact-limit
    // case thus leaves a file of 1048555 + 42 = 1048597 bytes that has not rotated.
    const uintmax_t line_bytes = 2 * (kPrefixChars + ustring(c.text).length_utf16());
    const fs::path live = dir_ / name;
    const fs::path rotated = dir_ / (name + "_0");
    EXPECT_EQ(fs::exists(rotated), c.rotates);
    if (c.rotates) {
      // The line that crosses the limit belongs to the old file: rotation follows the write and
      // leaves an empty live file.
      EXPECT_EQ(fs::file_size(rotated), c.start_bytes + line_bytes);
      EXPECT_EQ(fs::file_size(live), 0u);
    } else {
      EXPECT_EQ(fs::file_size(live), c.start_bytes + line_bytes);
    }
  }
}

TEST_F(LoggerTest, RotatedSetReadsBackInOrder) {
  ustring path = PathOf("set.log");
  ASSERT_EQ(Logger::Initialize(Logger::FILE_LOGGER, path, ustring(), 3), 0);
  // Each line is a little over half the threshold: every second line
  // rotates the file.
  const std::string pad(600000, 'p');
  for (int n = 1; n <= 7; ++n) Logger::LogMsg(Logger::L_ERR, "set_debug", "line %d %s\n", n, pad.c_str());

  struct FileWant {
    const char* suffix;
    std::vector<int> lines;
  };
  // Three files with a keep count of 3: lines 1-2 went with the oldest.
  const FileWant files[] = {{"_1", {3, 4}}, {"_0", {5, 6}}, {"", {7}}};
  for (const FileWant& f : files) {
    SCOPED_TRACE(std::string("file set.log") + f.suffix);
    std::vector<std::string> lines = SplitLines(ReadLogWithIconv(dir_ / (std::string("set.log") + f.suffix)));
    ASSERT_EQ(lines.size(), f.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(HasTimePrefix(lines[i]));
      EXPECT_EQ(lines[i].substr(kPrefixChars), "line " + std::to_string(f.lines[i]) + " " + pad);
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "set.log_2"));
}

TEST_F(LoggerTest, SixtyRotationsKeepFortyNineFiles) {
  ustring path;
  for (int n = 0; n < 60; ++n) {
    // Each start finds a full live file, so its first line rotates.
    path = SparseLog("many.log", 1048570);
    ASSERT_EQ(Logger::Initialize(Logger::FILE_LOGGER, path, ustring(), 50), 0);
    Logger::LogMsg(Logger::L_ERR, "many_debug", "rotation %d\n", n);
    // An empty live file proves that this round rotated; otherwise the count of 60 below would not
    // hold.
    ASSERT_EQ(fs::file_size(dir_ / "many.log"), 0u) << "rotation " << n;
  }
  // With a count of 50 the highest suffix is 50 - 2 = 48, so 49 rotated files remain and the
  // oldest 11 are gone.
  for (int k = 0; k <= 48; ++k) EXPECT_TRUE(fs::exists(dir_ / ("many.log_" + std::to_string(k)))) << k;
  EXPECT_FALSE(fs::exists(dir_ / "many.log_49"));
  Logger::LogMsg(Logger::L_ERR, "many_debug", "after\n");
  // Readable as text because the last rotation took the zero-filled part away and left this one
  // line.
  std::vector<std::string> live = SplitLines(ReadLogWithIconv(dir_ / "many.log"));
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].substr(kPrefixChars), "after");
}

TEST_F(LoggerTest, FailedRotationKeepsWritingToTheLiveFile) {
  // A non-empty folder where the rotated file must go: the rename fails.
  fs::create_directories(dir_ / "held.log_0" / "inside");
  ustring path = SparseLog("held.log", 1048570);
  ASSERT_EQ(Logger::Initialize(Logger::FILE_LOGGER, path, ustring(), 1), 0);
  Logger::LogMsg(Logger::L_ERR, "held_debug", "first\n");
  Logger::LogMsg(Logger::L_ERR, "held_debug", "second\n");
  EXPECT_TRUE(fs::is_directory(dir_ / "held.log_0"));
  // The messages have 6 and 7 characters with their newline, so 22 + 23 = 45 characters or 90
  // bytes. The exact size shows that both lines landed in the live file and nothing else did.
  const uintmax_t lines_bytes = 2 * ((kPrefixChars + 6) + (kPrefixChars + 7));
  EXPECT_EQ(fs::file_size(dir_ / "held.log"), 1048570 + lines_bytes);
}

TEST_F(LoggerTest, DestroyDropsLaterMessagesAndClosesTheFile) {
  ustring path = PathOf("destroy.log");
  ASSERT_EQ(Logger::Initialize(Logger::FILE_LOGGER, path, ustring()), 0);
  Logger::LogMsg(Logger::L_ERR, "destroy_debug", "kept\n");
  Logger::Destroy();
  EXPECT_FALSE(Logger::IsEnabled(Logger::L_EMERG, "destroy_debug"));
  // Captured to show that a stopped logger does not fall back to stderr, as one does before
  // Initialize.
  testing::internal::CaptureStderr();
  Logger::LogMsg(Logger::L_EMERG, "destroy_debug", "dropped\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::vector<std::string> lines = SplitLines(ReadLogWithIconv(path.c_str_utf8()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(kPrefixChars), "kept");
}

TEST_F(LoggerTest, ConcurrentWritersNeverInterleaveAcrossRotations) {
  ustring path = PathOf("threads.log");
  // Twenty files are far more than the run fills, so no line is lost to an old file being dropped
  // and the full count can be demanded at the end.
  ASSERT_EQ(Logger::Initialize(Logger::FILE_LOGGER, path, ustring(), 20), 0);
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 40;
  const std::string pad(30000, 'z');  // 160 lines of ~30k characters: ~4 rotations
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop changes it; pad may be a reference because the threads are
    // joined before it goes away.
    threads.emplace_back([t, &pad] {
      for (int i = 0; i < kLinesEach; ++i) {
        Logger::LogMsg(Logger::L_ERR, "threads_debug", "T%d L%d %s\n", t, i, pad.c_str());
        // unlisted components drop DEBUG, so this runs the filtering path alongside the writers; a
        // leaked line would fail the tag check.
        Logger::LogMsg(Logger::L_DEBUG, "threads_debug", "filtered %d\n", i);
      }
    });
  }
  // Reading starts after the last write and rotation, so no file moves while it is examined.
  for (std::thread& th : threads) th.join();

  std::set<std::string> seen;
  int files = 0;
  // -1 stands for the live file, 0 to 19 for the possible rotated ones.
  for (int k = -1; k < 20; ++k) {
    fs::path p = k < 0 ? dir_ / "threads.log" : dir_ / ("threads.log_" + std::to_string(k));
    if (!fs::exists(p)) continue;
    ++files;
    for (const std::string& line : SplitLines(ReadLogWithIconv(p))) {
      // "<time> T<t> L<i> <pad>", nothing else on the line.
      ASSERT_TRUE(HasTimePrefix(line)) << line.substr(0, 60);
      // Finds the second blank after the prefix. In "T2 L17 zzz" starting at 16, the inner search
      // gives 18 and the outer one 22, so the tag is the 6 characters "T2 L17".
      size_t blank = line.find(' ', line.find(' ', kPrefixChars) + 1);
      ASSERT_NE(blank, std::string::npos) << line.substr(0, 60);
      std::string tag = line.substr(kPrefixChars, blank - kPrefixChars);
      ASSERT_TRUE(IsThreadTag(tag)) << line.substr(0, 60);
      // The rest must equal the padding exactly; a piece of another thread's line, or a cut one,
      // would show here.
      ASSERT_EQ(line.substr(blank + 1), pad) << tag;
      EXPECT_TRUE(seen.insert(tag).second) << "twice: " << tag;
    }
  }
  // Together with the duplicate check this proves that the 160 lines arrived once each, with none
  // lost during a rotation.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLinesEach));
  // Without rotations the test would say nothing about them. About 35 lines of 30024 characters
  // fill a file, so five files are expected and three is a loose lower bound.
  EXPECT_GE(files, 3) << "the writers were meant to rotate the file";
}

}  // namespace
