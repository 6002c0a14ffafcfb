// The stand-in NAS program under strace, sent one upload by nas-client: the
// system calls show that the blob's bytes are written and synced to the
// disk (and moved under their name, the folder synced) before the
// database write that holds the file's row, so a crash at any point never
// leaves a row naming bytes the disk does not have.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/platform/child-process.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The system call's name in a line of `strace -f` ("123 fsync(7</x>) = 0",
// or "123 <... fsync resumed>) = 0" for the second half of an interrupted
// one, which yields "").
std::string CallName(const std::string& line) {
  // strace pads the process id with blanks.
  size_t at = line.find(' ');
  if (at == std::string::npos) return "";
  at = line.find_first_not_of(' ', at);
  if (at == std::string::npos) return "";
  const size_t open = line.find('(', at);
  if (open == std::string::npos || line.compare(at, 4, "<...") == 0) return "";
  return line.substr(at, open - at);
}

// The path strace -y shows for the call's first descriptor ("7</x/y>").
std::string FirstFdPath(const std::string& line) {
  const size_t open = line.find("(");
  if (open == std::string::npos) return "";
  const size_t lt = line.find('<', open);
  const size_t comma = line.find_first_of(",)", open);
  if (lt == std::string::npos || lt > comma) return "";
  const size_t gt = line.find(">", lt);
  if (gt == std::string::npos) return "";
  return line.substr(lt + 1, gt - lt - 1);
}

TEST(NasServerDurabilityTest, BlobIsSyncedBeforeItsRowCommits) {
  LARKSPAN_REQUIRE_PROGRAM("strace");
  larkspan::testing::TempDir dir;
  // strace -y shows resolved paths: compare with the folder's own.
  const std::string top = std::filesystem::canonical(dir.path()).string();
  const std::string data = top + "/data";
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  std::ofstream(data + "/accounts.conf") << "demo plain:s3cret\n";
  const std::string marker = "durable-blob-marker-" + std::to_string(getpid());
  std::string contents;
  while (contents.size() < 3000) contents += marker + "\n";
  std::ofstream(dir.path() + "/upload.txt") << contents;
  const std::string remote_name = "durability-check-" + std::to_string(getpid()) + ".txt";

  // The server runs until its standard input, a FIFO the test holds open,
  // ends: then it stops by itself and strace has written every call. The
  // leak checker of a sanitizer build cannot work under strace.
  const std::string fifo = dir.path() + "/stdin";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string trace = dir.path() + "/trace";
  platform::testing::ChildProcess server;
  ASSERT_TRUE(server.Start("env \"ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0\" strace -f -qq -y -s 65536 -o " +
                           trace +
                           " -e trace=openat,write,pwrite64,pwritev,pwritev2,fsync,fdatasync,sync_file_range,"
                           "rename,renameat,renameat2 " LARKSPAN_BINARY_DIR "/bin/nas-server --data " +
                           data + " --port 0 < " + fifo));
  const int keep_open = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(keep_open, 0);
  std::string line;
  ASSERT_TRUE(server.WaitForLine("port ", &line)) << server.ReadAll();
  const std::string port = line.substr(5);

  // The password travels in the environment, never on a command line.
  platform::ProgramResult upload;
  ASSERT_EQ(platform::RunProgram({"env", "LARKSPAN_PASSWORD=s3cret", LARKSPAN_BINARY_DIR "/bin/nas-client", "--host",
                                  "127.0.0.1", "--port", port, "--user", "demo", "--ca", data + "/cert.pem",
                                  "upload", dir.path() + "/upload.txt", "/" + remote_name},
                                 "", &upload),
            0);
  close(keep_open);
  EXPECT_EQ(server.Wait(), 0);
  ASSERT_EQ(upload.exit_code, 0) << upload.out << upload.err;

  const std::vector<std::string> calls = Lines(ReadFile(trace));
  const std::string db_prefix = data + "/nas.db";
  // The blob: the file under the data folder that received the upload's
  // bytes (whatever the stand-in names it).
  std::string blob;
  size_t blob_written = calls.size();
  for (size_t i = 0; i < calls.size() && blob.empty(); ++i) {
    const std::string name = CallName(calls[i]);
    if ((name == "write" || name == "pwrite64") && calls[i].find(marker) != std::string::npos) {
      const std::string path = FirstFdPath(calls[i]);
      if (path.rfind(data + "/", 0) == 0 && path.rfind(db_prefix, 0) != 0) {
        blob = path;
        blob_written = i;
      }
    }
  }
  if (blob.empty()) {
    std::string writes;
    for (const std::string& call : calls) {
      if (CallName(call).find("write") != std::string::npos) writes += call.substr(0, 200) + "\n";
    }
    FAIL() << "no write of the upload's bytes under " << data << "; the writes:\n" << writes;
  }

  size_t blob_synced = calls.size(), renamed = calls.size(), folder_synced = calls.size(), row = calls.size();
  std::string final_path = blob;
  for (size_t i = blob_written + 1; i < calls.size(); ++i) {
    const std::string name = CallName(calls[i]);
    const std::string path = FirstFdPath(calls[i]);
    if ((name == "fsync" || name == "fdatasync") && path == blob && blob_synced == calls.size()) blob_synced = i;
    if (name.rfind("rename", 0) == 0 && calls[i].find("\"" + blob + "\"") != std::string::npos &&
        renamed == calls.size()) {
      renamed = i;
      const size_t last_quote = calls[i].rfind('"');
      const size_t first_quote = calls[i].rfind('"', last_quote - 1);
      final_path = calls[i].substr(first_quote + 1, last_quote - first_quote - 1);
      final_path = final_path.substr(0, final_path.rfind('/'));
    }
    if (renamed != calls.size() && folder_synced == calls.size() && (name == "fsync" || name == "fdatasync") &&
        path == final_path) {
      folder_synced = i;
    }
    if ((name == "write" || name.rfind("pwrite", 0) == 0) && path.rfind(db_prefix, 0) == 0 &&
        calls[i].find(remote_name) != std::string::npos && row == calls.size()) {
      row = i;
    }
  }
  ASSERT_LT(row, calls.size()) << "no database write of the file's row follows its bytes (committed before them?)";
  ASSERT_LT(blob_synced, calls.size()) << "the blob " << blob << " is never synced";
  EXPECT_LT(blob_synced, row) << "the row is written before the blob is on the disk";
  if (renamed != calls.size()) {
    EXPECT_LT(renamed, row) << "the row is written while the blob has its temporary name";
    EXPECT_LT(blob_synced, renamed) << "renamed before its bytes are on the disk";
    ASSERT_LT(folder_synced, calls.size()) << "the folder " << final_path << " is never synced after the rename";
    EXPECT_LT(folder_synced, row) << "the row is written before the rename is on the disk";
  }
  // No write to the database at all between the blob's bytes and their
  // sync: the transaction stays open until the blob is safe.
  for (size_t i = blob_written; i < blob_synced; ++i) {
    const std::string name = CallName(calls[i]);
    const bool db_write =
        (name == "write" || name.rfind("pwrite", 0) == 0) && FirstFdPath(calls[i]).rfind(db_prefix, 0) == 0;
    EXPECT_FALSE(db_write) << calls[i];
  }
}

}  // namespace
