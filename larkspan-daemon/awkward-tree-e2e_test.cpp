// An awkward tree end to end: the real engine program, linked by
// engine-ctl as the GUI, makes the first backup of a folder that already
// holds a few thousand files and every kind of entry a user's disk holds
// (odd names, deep paths, big, sparse and empty files, links, special
// files, entries it may not read) to the real stand-in NAS program. Each
// regular file that can be backed up must be byte-identical in the
// stand-in's store; each path left out must reach the GUI's listener once,
// with its reason; nothing else may be left out silently.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/platform/testing/child-process.h"
#include "lib/rsapi-cpp/md4.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::EngineE2E;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;

constexpr uint64_t kTask = 11;
constexpr char kFolder[] = "awkward";
// The bulk of the tree: kBulkFolders folders of kBulkFiles files each.
constexpr int kBulkFolders = 40;
constexpr int kBulkFiles = 50;
constexpr size_t kBigFileBytes = 40u << 20;
// The first backup of the tree, its big file included, on a slow machine.
constexpr int kFirstBackupCeilingMs = 400000;

std::string Md4HexOf(const std::string& bytes) {
  uint8_t digest[MD4_DIGEST_BYTES];
  md4Digest(bytes.data(), bytes.size(), digest);
  return md4Hex(digest);
}

// What becomes of one entry of the tree.
enum class Outcome {
  kOnNas,           // a regular file or folder: stored with its bytes
  kNoAccess,        // left out, "no_perm_file" to the GUI
  kUnlistable,      // a folder the engine may not list: stored empty, what it holds left out, "no_perm_file"
  kLeftOut,         // left out, "noop_file" to the GUI (not UTF-8, refused by the server, beyond the path limit)
  kIgnoredByDesign,  // left out without a record: links, pipes, sockets are not backed up on this platform
  kRenamedWithoutTail  // a trailing blank the server cannot hold: renamed without it locally, then stored
};

struct Entry {
  const char* what;
  std::string path;  // relative to the task folder, as the file system names it
  Outcome outcome;
  std::string shown;  // the path the GUI's record names ("/" + path unless the bytes are escaped)
};

class AwkwardTreeE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("sqlite3");
    LARKSPAN_REQUIRE_PROGRAM("python3");
  }
  void TearDown() override {
    // The test folder is removed by the test process, which may then be
    // without the capabilities that pass permission bits.
    for (const std::string& path : unreadable_) (void)chmod(path.c_str(), 0755);
    if (HasFailure()) {
      std::cerr << "--- the GUI's records ---\n"
                << e2e_.engine().Read("gui.out") << "--- end of the engine's log ---\n"
                << e2e_.LogTail(60000);
    }
  }

  // The records the GUI's listener printed so far, parsed.
  std::vector<PObject> Records() {
    std::vector<PObject> records;
    std::istringstream in(e2e_.engine().Read("gui.out"));
    std::string line;
    while (std::getline(in, line)) {
      PObject record;
      std::string error;
      if (ParseJsonToPObject(line, &record, &error) == 0) records.push_back(record);
    }
    return records;
  }

  // The newest stored version of each path of `file_type` ("file" or
  // "dir") the stand-in holds, removals left out: path (relative, no
  // leading "/") to the MD4 of its blob ("" for a folder). The stand-in may
  // be writing its database: the read waits for its lock.
  std::map<std::string, std::string> Stored(const std::string& file_type) const {
    platform::ProgramResult r;
    EXPECT_EQ(platform::RunProgram({"sqlite3", "-cmd", ".timeout 10000", "-separator", "\t",
                                    e2e_.nas_data() + "/nas.db",
                                    "SELECT CASE blob_id WHEN 0 THEN sync_id ELSE blob_id END, hex(path), size, md4, "
                                    "is_removed FROM versions WHERE file_type = '" +
                                        file_type + "' ORDER BY sync_id"},
                                   "", &r),
              0);
    EXPECT_EQ(r.err, "");
    std::map<std::string, std::string> stored;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string blob_id, hex_path, size, md4, removed, path;
      std::getline(fields, blob_id, '\t');
      std::getline(fields, hex_path, '\t');
      std::getline(fields, size, '\t');
      std::getline(fields, md4, '\t');
      std::getline(fields, removed, '\t');
      for (size_t i = 0; i + 1 < hex_path.size(); i += 2) {
        path += static_cast<char>(std::stoi(hex_path.substr(i, 2), nullptr, 16));
      }
      if (removed == "1") {
        stored.erase(path);
        continue;
      }
      if (file_type != "file") {
        stored[path] = "";
        continue;
      }
      // The blob must be whole: its MD4 is the one recorded for it.
      const std::string bytes = ReadFileBytes(e2e_.nas_data() + "/blobs/" + blob_id);
      const std::string hash = Md4HexOf(bytes);
      stored[path] = bytes.size() == std::strtoull(size.c_str(), nullptr, 10) && hash == md4 ? hash : "not whole";
    }
    return stored;
  }

  larkspan::testing::TempDir dir_{"awkward-e2e"};
  EngineE2E e2e_{dir_.path()};
  std::vector<std::string> unreadable_;  // given back their modes before the folder goes
};

// The first backup of a tree of about 2,100 entries (2,000 bulk files in 40
// folders, the rows below, a chain of folders down to the longest full
// path). The expected outcome of each kind of entry is the table below,
// by the engine's own rules: links are filtered out before any handler
// (this platform's client does not back them up), pipes, sockets and
// devices never enter the local listing, a trailing blank is taken off the
// local name before the upload, names that are not UTF-8, names the server
// refuses and paths beyond the longest full path are left out and
// reported ("noop_file"), a file the engine may not read is reported as no
// access ("no_perm_file"), and so is a folder it may not list, which is
// stored as an empty folder. What lies below a folder left out or not
// listed goes with it.
// Every other regular file must be stored byte for byte (compared by MD4
// with the stand-in's blob), every other folder stored, nothing else.
TEST_F(AwkwardTreeE2ETest, AFirstBackupPutsEveryRegularFileOnTheNasAndReportsEveryPathLeftOut) {
  // The engine meets permission bits as any user does.
  const std::string prefix = platform::testing::WithoutFileAccessOverride();
  if (!prefix.empty()) LARKSPAN_REQUIRE_PROGRAM("setpriv");
  e2e_.engine().SetEnginePrefix(prefix);
  ASSERT_TRUE(e2e_.StartNas()) << e2e_.engine().Read("../nas.err");
  ASSERT_TRUE(e2e_.StartEngine()) << e2e_.engine().Read("engine.err");
  ASSERT_EQ(e2e_.LinkConnection(1), "");

  const std::string local = e2e_.Local(kFolder);
  fs::create_directories(local);
  const std::string name255(255, 'n');
  std::vector<Entry> entries = {
      {"name with spaces", "with  some spaces.txt", Outcome::kOnNas, ""},
      {"quotes", "it's \"quoted\".txt", Outcome::kOnNas, ""},
      {"hash and percent", "#50%25 %s %n #.txt", Outcome::kOnNas, ""},
      {"leading dash", "-rf", Outcome::kOnNas, ""},
      {"two leading dashes", "--help", Outcome::kOnNas, ""},
      {"leading dot", ".hidden", Outcome::kOnNas, ""},
      {"two leading dots", "..two dots", Outcome::kOnNas, ""},
      {"leading blank", " leading blank", Outcome::kOnNas, ""},
      {"trailing blank", "trailing blank ", Outcome::kRenamedWithoutTail, ""},
      {"NFC name", "caf\xC3\xA9.txt", Outcome::kOnNas, ""},
      {"NFD name beside it", "cafe\xCC\x81.txt", Outcome::kOnNas, ""},
      {"emoji", "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89.txt", Outcome::kOnNas, ""},
      {"NFD folder, emoji file", "Mu\xCC\x88nchen/\xF0\x9F\x8E\xB5 song", Outcome::kOnNas, ""},
      {"255-byte name", name255, Outcome::kOnNas, ""},
      {"255-byte folder name", std::string(255, 'f') + "/inside.txt", Outcome::kOnNas, ""},
      {"empty file", "empty", Outcome::kOnNas, ""},
      {"empty file in a folder", "odd dir #1/empty too", Outcome::kOnNas, ""},
      {"hard link, first name", "linked/first", Outcome::kOnNas, ""},
      {"hard link, second name", "linked/second", Outcome::kOnNas, ""},
      {"big file", "big.bin", Outcome::kOnNas, ""},
      {"sparse file", "sparse.img", Outcome::kOnNas, ""},
      {"empty folder", "empty folder", Outcome::kOnNas, ""},
      {"nested empty folders", "e1/e2/e3", Outcome::kOnNas, ""},
      {"file name not UTF-8", "latin\xE9.txt", Outcome::kLeftOut, "/latin\\xE9.txt"},
      {"folder name not UTF-8", "bad\xFF" "dir", Outcome::kLeftOut, "/bad\\xFFdir"},
      {"backslash in a file name", "back\\slash.txt", Outcome::kLeftOut, ""},
      {"backslash in a folder name", "dir\\name", Outcome::kLeftOut, ""},
      {"unreadable file", "secret.txt", Outcome::kNoAccess, ""},
      {"unreadable folder", "sealed dir", Outcome::kUnlistable, ""},
      {"link to a file", "link-to-file", Outcome::kIgnoredByDesign, ""},
      {"link to a folder", "link-to-folder", Outcome::kIgnoredByDesign, ""},
      {"dangling link", "dangling", Outcome::kIgnoredByDesign, ""},
      {"FIFO", "a fifo", Outcome::kIgnoredByDesign, ""},
      {"socket", "a socket", Outcome::kIgnoredByDesign, ""},
  };

  // The bulk: distinct contents of 1 to 4 KiB, in folders one level down.
  for (int d = 0; d < kBulkFolders; ++d) {
    const std::string folder = local + "/bulk " + std::to_string(d);
    fs::create_directories(folder);
    for (int f = 0; f < kBulkFiles; ++f) {
      const std::string seed = "file " + std::to_string(d) + "/" + std::to_string(f) + "\n";
      std::string text;
      while (text.size() < 1024u * (1 + (f % 4))) text += seed;
      WriteFileBytes(folder + "/f" + std::to_string(f) + ".txt", text);
    }
  }
  // The rows that are folders; links, the FIFO, the socket, the big and
  // the sparse file are made by the shell below.
  const std::set<std::string> folders = {"empty folder", "e1/e2/e3", "bad\xFF" "dir", "dir\\name", "sealed dir"};
  for (const Entry& e : entries) {
    const std::string path = local + "/" + e.path;
    if (e.outcome == Outcome::kIgnoredByDesign) continue;
    if (folders.count(e.path) == 1) {
      fs::create_directories(path);
      continue;
    }
    fs::create_directories(fs::path(path).parent_path());
    if (e.what == std::string("hard link, second name")) {
      ASSERT_EQ(link((local + "/linked/first").c_str(), path.c_str()), 0);
    } else if (e.path.rfind("empty", 0) == 0 || e.path.find("/empty") != std::string::npos) {
      WriteFileBytes(path, "");
    } else if (e.path != "big.bin" && e.path != "sparse.img") {
      WriteFileBytes(path, std::string(e.what) + "\n");
    }
  }
  // Inside the folders left out: what they hold goes with them.
  WriteFileBytes(local + "/bad\xFF" "dir/inside.txt", "below a name that is not UTF-8");
  WriteFileBytes(local + "/dir\\name/inside.txt", "below a refused name");
  WriteFileBytes(local + "/sealed dir/inside.txt", "below a folder the engine may not list");
  const platform::ProgramResult made = e2e_.Shell(
      kFolder,
      "head -c " + std::to_string(kBigFileBytes) +
          " /dev/urandom > big.bin && "
          "truncate -s 64M sparse.img && printf 'middle' | dd of=sparse.img bs=1 seek=33554432 conv=notrunc "
          "status=none && printf end >> sparse.img && "
          "ln -s 'with  some spaces.txt' link-to-file && ln -s 'odd dir #1' link-to-folder && "
          "ln -s /nonexistent/target dangling && mkfifo 'a fifo' && "
          "python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind(\"a socket\")' && "
          "chmod 000 secret.txt 'sealed dir'");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  unreadable_ = {local + "/secret.txt", local + "/sealed dir"};

  // Paths at and beyond the longest full local path (PATH_MAX - 1 bytes),
  // folders made each from inside the one above it: a file whose full path
  // is exactly the longest, and beside it a folder whose own path is beyond.
  const std::string component(200, 'd');
  const size_t depth = (PATH_MAX - 1 - local.size() - 1 - 50) / (component.size() + 1);
  std::string deep;
  for (size_t i = 0; i < depth; ++i) deep += "/" + component;
  const size_t inside_bytes = PATH_MAX - 1 - local.size() - deep.size() - 1;
  const std::string inside_name = std::string(inside_bytes - 4, 'i') + ".txt";
  const std::string over(255, 'o');
  const platform::ProgramResult deep_made =
      e2e_.Shell(kFolder, "for i in $(seq " + std::to_string(depth) + "); do mkdir " + component + " && cd " +
                              component + " || exit 1; done && printf 'at the limit' > " + inside_name +
                              " && mkdir " + over + " && printf beyond > " + over + "/out.txt");
  ASSERT_EQ(deep_made.exit_code, 0) << deep_made.err;
  const std::string inside = deep.substr(1) + "/" + inside_name;
  ASSERT_EQ(local.size() + 1 + inside.size(), size_t{PATH_MAX - 1});
  entries.push_back({"full path of the longest length", inside, Outcome::kOnNas, ""});
  entries.push_back({"folder beyond the longest path", deep.substr(1) + "/" + over, Outcome::kLeftOut, ""});
  for (Entry& e : entries) {
    if (e.shown.empty()) e.shown = "/" + e.path;
  }

  // The first backup.
  ASSERT_EQ(e2e_.AddTask(kTask, 1, kFolder), "");
  ASSERT_EQ(e2e_.Resume(kTask), "");
  ASSERT_TRUE(e2e_.WaitIdle(kTask, kFirstBackupCeilingMs)) << "the first backup never settled";

  // Every regular file and folder the test process finds, by a walk that
  // does not follow links and stops at the deep chain (read on its own
  // below: its paths are beyond what a whole-path call takes).
  std::set<std::string> left_out_prefixes;
  std::set<std::string> unlistable;  // stored as folders, what they hold left out
  std::map<std::string, const Entry*> by_path;
  for (const Entry& e : entries) {
    by_path[e.path] = &e;
    if (e.outcome == Outcome::kRenamedWithoutTail) {
      EXPECT_FALSE(fs::exists(local + "/" + e.path)) << "not renamed: " << e.path;
      const std::string trimmed = e.path.substr(0, e.path.find_last_not_of(' ') + 1);
      EXPECT_TRUE(fs::is_regular_file(local + "/" + trimmed)) << "not renamed to " << trimmed;
    } else if (e.outcome == Outcome::kUnlistable) {
      unlistable.insert(e.path);
    } else if (e.outcome != Outcome::kOnNas) {
      left_out_prefixes.insert(e.path);
    }
  }
  const auto is_left_out = [&](const std::string& rel) {
    for (const std::string& p : left_out_prefixes) {
      if (rel == p || rel.rfind(p + "/", 0) == 0) return true;
    }
    for (const std::string& p : unlistable) {
      if (rel.rfind(p + "/", 0) == 0) return true;
    }
    return false;
  };
  std::map<std::string, std::string> want_files;  // relative path to MD4
  std::set<std::string> want_dirs;
  size_t walked = 0;
  for (auto it = fs::recursive_directory_iterator(local); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(local).string();
    ++walked;
    if (rel == ".QuillmarWorkingDirectory" || rel == component) {
      it.disable_recursion_pending();
      if (rel == component) want_dirs.insert(rel);
      continue;
    }
    if (is_left_out(rel)) {
      it.disable_recursion_pending();
      continue;
    }
    if (unlistable.count(rel) == 1) {
      want_dirs.insert(rel);
      it.disable_recursion_pending();
      continue;
    }
    const fs::file_status st = it->symlink_status();
    if (fs::is_regular_file(st)) {
      want_files[rel] = Md4HexOf(ReadFileBytes(it->path().string()));
    } else if (fs::is_directory(st)) {
      want_dirs.insert(rel);
    } else {
      ADD_FAILURE() << "an entry of no known outcome: " << rel;
    }
  }
  {
    std::string prefix_path;
    for (size_t i = 0; i < depth; ++i) {
      prefix_path += (i == 0 ? "" : "/") + component;
      want_dirs.insert(prefix_path);
    }
    // Read from inside the chain (no call names the whole path beyond).
    const platform::ProgramResult read = e2e_.Shell(kFolder, "cd " + deep.substr(1) + " && cat " + inside_name);
    ASSERT_EQ(read.exit_code, 0) << read.err;
    want_files[inside] = Md4HexOf(read.out);
  }
  std::cout << "entries in the tree: " << walked + depth + 2 << " (" << want_files.size()
            << " regular files to back up)\n";
  EXPECT_GE(want_files.size(), size_t{kBulkFolders * kBulkFiles});

  // Byte for byte on the NAS, and nothing else there.
  const std::map<std::string, std::string> stored_files = Stored("file");
  for (const auto& [path, md4] : want_files) {
    const auto it = stored_files.find(path);
    if (it == stored_files.end()) {
      ADD_FAILURE() << "not on the NAS: " << path;
    } else {
      EXPECT_EQ(it->second, md4) << "other bytes on the NAS: " << path;
    }
  }
  for (const auto& [path, md4] : stored_files) {
    EXPECT_TRUE(want_files.count(path) == 1) << "on the NAS but not a file to back up: " << path;
  }
  const std::map<std::string, std::string> stored_dirs = Stored("dir");
  for (const std::string& path : want_dirs) EXPECT_EQ(stored_dirs.count(path), 1u) << "folder not on the NAS: " << path;
  for (const auto& [path, unused] : stored_dirs) {
    EXPECT_EQ(want_dirs.count(path), 1u) << "on the NAS but not a folder to back up: " << path;
  }

  // Each path left out reported with its reason, once; none reported
  // locked, no task error. A "noop_file" record also says that an event
  // found nothing to do (a file both the walk and the watcher saw, the
  // server's root): harmless for a path that is stored. The old name of a
  // file renamed without its trailing blank gets one: the outcome of the
  // watcher's rename of a name that was never stored, whose new name the
  // GUI then hears of as stored.
  std::map<std::string, std::map<std::string, int>> reported;  // path to notify to count
  for (const PObject& r : Records()) {
    const std::string notify = r["notify"].asString().c_str_utf8();
    if (notify == "noop_file" || notify == "no_perm_file" || notify == "locked_file") {
      ++reported[r["path"].asString().c_str_utf8()][notify];
    }
    EXPECT_NE(notify, "error") << "a task error: " << r.toString().c_str_utf8();
  }
  for (auto& [path, counts] : reported) {
    const std::string rel = path == "/" ? "" : path.substr(1);
    if (rel.empty() || stored_files.count(rel) == 1 || stored_dirs.count(rel) == 1) counts.erase("noop_file");
  }
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.what);
    std::map<std::string, int> want;
    if (e.outcome == Outcome::kNoAccess || e.outcome == Outcome::kUnlistable) want["no_perm_file"] = 1;
    if (e.outcome == Outcome::kLeftOut || e.outcome == Outcome::kRenamedWithoutTail) want["noop_file"] = 1;
    std::map<std::string, int> got = reported[e.shown];
    // A second event of a path left out, queued before the first was
    // refused and the path marked, finds nothing to do and ends with a
    // "noop_file" of its own, as every handled event does; one queued
    // after the mark is dropped without a record.
    const auto noop = got.find("noop_file");
    if (e.outcome == Outcome::kLeftOut && noop != got.end() && noop->second == 2) noop->second = 1;
    EXPECT_EQ(got, want) << e.shown;
    reported.erase(e.shown);
  }
  // Below a folder left out, a path may have a report of its own, once.
  for (const auto& [path, counts] : reported) {
    if (counts.empty()) continue;
    const bool below_left_out = path.size() > 1 && is_left_out(path.substr(1));
    if (!below_left_out || counts != std::map<std::string, int>{{"noop_file", 1}}) {
      ADD_FAILURE() << "reported though not left out, or more than once: " << path;
    }
  }
}

}  // namespace
