// The last look at the files before the updater runs: the copy that runs
// holds exactly the release's bytes or does not exist, and the pack is
// taken only as the release's own file.
#include "updater/update-verified-file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>

#include <filesystem>
#include <functional>
#include <string>

#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;

// The expected values come from bytes in memory, not from a file, so a test can place other
// content under the name and still ask for these.
UpdateFileDigest DigestOf(const std::string& bytes) {
  return {QCryptographicHash::hash(QByteArray(bytes.data(), static_cast<int>(bytes.size())), QCryptographicHash::Sha256)
              .toHex(),
          static_cast<qint64>(bytes.size())};
}

// Both folders are opened once per test; the calls under test name entries relative to these
// handles, while the test changes the entries by path.
class VerifiedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.path("downloads"));
    std::filesystem::create_directories(dir_.path("run"));
    ASSERT_EQ(downloads_.OpenNoFollow(dir_.path("downloads")), 0);
    ASSERT_EQ(run_.OpenNoFollow(dir_.path("run")), 0);
    // More than one read chunk.
    program_.resize(200 * 1024 + 3);
    // The first term alone repeats every 256 bytes; i / 509 shifts the pattern, so that a block
    // written twice or in the wrong place shows. Byte 0 and byte 256 are both 0, but byte 512 is
    // 6656 + 1, cut to 1.
    for (size_t i = 0; i < program_.size(); ++i) program_[i] = static_cast<char>(i * 13 + i / 509);
  }

  larkspan::testing::TempDir dir_{"verified-file"};
  platform::FolderHandle downloads_;
  platform::FolderHandle run_;
  std::string program_;
};

TEST_F(VerifiedFileTest, TheCopyHoldsTheReleasesBytesOrIsNotThere) {
  const UpdateFileDigest want = DigestOf(program_);
  std::string changed = program_;
  // Same length, one bit different, far from both ends of the 204803 bytes: the size cannot tell
  // it apart, only the hash.
  changed[150000] ^= 1;
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> place;  // what the download folder holds
    bool want;
  };
  const Case kCases[] = {
      {"the release's bytes", [&](const std::string& p) { WriteFileBytes(p, program_); }, true},
      {"one bit changed", [&](const std::string& p) { WriteFileBytes(p, changed); }, false},
      {"one byte more", [&](const std::string& p) { WriteFileBytes(p, program_ + "x"); }, false},
      {"one byte short", [&](const std::string& p) { WriteFileBytes(p, program_.substr(1)); }, false},
      {"a link to the release's bytes",
       [&](const std::string& p) {
         // The target holds the right bytes, so a copy that followed the link would succeed and
         // fail the case.
         WriteFileBytes(dir_.path("elsewhere"), program_);
         std::filesystem::create_symlink(dir_.path("elsewhere"), p);
       },
       false},
      {"nothing", [](const std::string&) {}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir_.path("downloads/updater");
    std::filesystem::remove(source);
    // The first case leaves a copy behind. An entry that exists makes the next call fail whatever
    // the source holds, so the refusals would prove nothing without this.
    std::filesystem::remove(dir_.path("run/updater"));
    c.place(source);
    QString why;
    EXPECT_EQ(copyVerifiedUpdateFile(downloads_, "updater", run_, "updater", 0700, want, &why), c.want)
        << why.toStdString();
    if (c.want) {
      EXPECT_EQ(ReadFileBytes(dir_.path("run/updater")), program_);
      struct stat st {};
      // lstat() looks at the entry itself, and the mask 07777 takes in the set-user-ID,
      // set-group-ID and sticky bits too, so the mode must be 0700 exactly.
      ASSERT_EQ(lstat(dir_.path("run/updater").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u);
    } else {
      EXPECT_FALSE(why.isEmpty());
      // symlink_status() does not follow a link, so even a dangling link left under the name
      // counts as existing here; exists() on the path would report it as absent.
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir_.path("run/updater"))))
          << "nothing is left to run";
    }
  }
}

// What already has the copy's name is never written through, whatever
// it is.
TEST_F(VerifiedFileTest, TheCopyIsANewFileOfItsOwn) {
  // The source is right in every respect, so the refusal can come only from the entry already in
  // the run folder.
  WriteFileBytes(dir_.path("downloads/updater"), program_);
  WriteFileBytes(dir_.path("target"), "someone else's file");
  std::filesystem::create_symlink(dir_.path("target"), dir_.path("run/updater"));
  QString why;
  EXPECT_FALSE(copyVerifiedUpdateFile(downloads_, "updater", run_, "updater", 0700, DigestOf(program_), &why));
  EXPECT_EQ(ReadFileBytes(dir_.path("target")), "someone else's file");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.path("run/updater"))) << "not removed: it was not ours";
}

TEST_F(VerifiedFileTest, ThePackIsTakenOnlyAsTheReleasesOwnFile) {
  const std::string pack = "pack bytes, not many";
  const UpdateFileDigest want = DigestOf(pack);
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> place;
    bool want;
  };
  const Case kCases[] = {
      {"the release's bytes", [&](const std::string& p) { WriteFileBytes(p, pack); }, true},
      {"other bytes of the same size",
       [&](const std::string& p) { WriteFileBytes(p, std::string(pack.size(), 'x')); }, false},
      {"a longer file", [&](const std::string& p) { WriteFileBytes(p, pack + "!"); }, false},
      {"a second name that could change it later",
       [&](const std::string& p) {
         // The bytes and the size are right; the link count of 2 is what must get the file
         // refused.
         WriteFileBytes(p, pack);
         std::filesystem::create_hard_link(p, dir_.path("second-name"));
       },
       false},
      {"a link", [&](const std::string& p) {
         WriteFileBytes(dir_.path("real-pack"), pack);
         std::filesystem::create_symlink(dir_.path("real-pack"), p);
       },
       false},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Removing a symbolic link leaves its target, so "real-pack" is cleared by itself; none of
    // these calls minds a missing entry.
    std::filesystem::remove_all(dir_.path("downloads/pack"));
    std::filesystem::remove(dir_.path("second-name"));
    std::filesystem::remove(dir_.path("real-pack"));
    c.place(dir_.path("downloads/pack"));
    QString why;
    EXPECT_EQ(checkUpdateFile(downloads_, "pack", want, &why), c.want) << why.toStdString();
  }
}

TEST_F(VerifiedFileTest, AnotherUsersFileIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  // Digest and size match and the file has one link, so the owner is the only ground for refusal.
  WriteFileBytes(dir_.path("downloads/updater"), program_);
  ASSERT_EQ(chown(dir_.path("downloads/updater").c_str(), 65534, 65534), 0);
  QString why;
  EXPECT_FALSE(checkUpdateFile(downloads_, "updater", DigestOf(program_), &why));
  EXPECT_FALSE(copyVerifiedUpdateFile(downloads_, "updater", run_, "updater", 0700, DigestOf(program_), &why));
  EXPECT_TRUE(why.contains("another user")) << why.toStdString();
}

}  // namespace
