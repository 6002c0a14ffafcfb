/*
 * Writes small settings files into a temporary folder and reads them back through
 * ReadServiceSettings, first varying the text under a fixed mode, then varying the mode under a
 * fixed text. Both tests reuse one settings object across reads, so the results also depend on
 * each read starting again from the defaults.
 */
#include "larkspan-vss/service-settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::TempDir;

TEST(ServiceSettingsTest, ReadsEachKeyAndRefusesBadValues) {
  TempDir dir("service-settings");
  const std::string path = dir.path("vss.conf");
  auto read = [&](const std::string& text, vss::ServiceSettings* out) {
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before the read.
    std::ofstream(path, std::ios::trunc) << text;
    // Sets the mode explicitly, so the umask of the test run cannot decide whether the file is
    // accepted.
    chmod(path.c_str(), 0600);
    return vss::ReadServiceSettings(path, out);
  };
  vss::ServiceSettings settings;
  ASSERT_EQ(read("state_folder = /srv/vss\nallowed_uids = 0,1000\nmax_snapshots_per_uid = 2\n"
                 "mapped_name = 'Global\\Other'\nblock_folder = /run/other\nfirst_port = 50000\nprovider = fake\n"
                 "fake_fail_takes = 3\n"
                 "fake_destination = /x\nfake_journal = /j\n",
                 &settings),
            0);
  EXPECT_EQ(settings.state_folder, "/srv/vss");
  EXPECT_FALSE(settings.every_user) << "a list names every user served";
  EXPECT_EQ(settings.allowed_uids, (std::vector<uint32_t>{0, 1000}));
  EXPECT_EQ(settings.max_snapshots_per_uid, 2u);
  EXPECT_EQ(settings.mapped_name, "Global\\Other");
  EXPECT_EQ(settings.block_folder, "/run/other");
  EXPECT_EQ(settings.first_port, 50000);
  EXPECT_TRUE(settings.fake_provider);
  EXPECT_EQ(settings.fake.fail_takes, 3);
  EXPECT_EQ(settings.fake.destination, "/x");
  EXPECT_EQ(settings.fake.journal, "/j");

  // An empty file is valid. The object still holds the values of the read before, so the checks
  // below also show that nothing carries over.
  ASSERT_EQ(read("", &settings), 0);
  EXPECT_EQ(settings.state_folder, "/var/lib/larkspan-vss");
  EXPECT_TRUE(settings.every_user) << "by default every local user, as the machine's service";
  EXPECT_TRUE(settings.allowed_uids.empty());
  EXPECT_EQ(settings.max_snapshots_per_uid, 4u);
  EXPECT_FALSE(settings.fake_provider);
  EXPECT_TRUE(settings.block_folder.empty()) << "by default the platform's folder for the service's user";

  // Among these, "1000," has an empty last piece, 0 lies below the minimum of 1, and 70000 lies
  // above 65535. Each text has a single fault, so one refusal cannot hide behind another.
  const char* kBad[] = {
      "state_folder = relative\n", "block_folder = run\n", "allowed_uids = 1000,\n",      "allowed_uids = -1\n",
      "allowed_uids = 10x\n",      "max_snapshots_per_uid = 0\n", "first_port = 70000\n",
      "provider = lvm\n",          "not a line\n",
  };
  for (const char* text : kBad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read(text, &settings), -1);
    EXPECT_FALSE(settings.fake_provider) << "a bad file yields the defaults";
  }
}

// The settings decide what a service run by the superuser does.
TEST(ServiceSettingsTest, AFileOthersMayChangeIsNotRead) {
  TempDir dir("service-settings");
  const std::string path = dir.path("vss.conf");
  std::ofstream(path) << "provider = fake\n";
  vss::ServiceSettings settings;
  // 0620 and 0602 set one foreign write bit each, so either must be enough for a refusal.
  for (mode_t mode : {0666, 0620, 0602}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    EXPECT_EQ(vss::ReadServiceSettings(path, &settings), -1);
  }
  // The text is unchanged, so the mode alone turns the refusal into success; being readable by
  // others is allowed.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(vss::ReadServiceSettings(path, &settings), 0);
  EXPECT_TRUE(settings.fake_provider);
  // Absence is an error here because this is not the default path.
  EXPECT_EQ(vss::ReadServiceSettings(dir.path("missing.conf"), &settings), -1);
}

}  // namespace
