// The shadow-copy manager and its providers on real volumes: tmpfs mounts
// and loop-mounted btrfs and ext4 images in a mount namespace of the test's
// own (root and loop devices; skipped without them, failed under CI).
#include "larkspan-vss/lib/shadow-copy.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "lib/platform/testing/child-process.h"
#include "lib/platform/testing/loop-volume.h"
#include "lib/platform/testing/private-run.h"
#include "lib/platform/testing/private-tmpfs.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace shadowcopy {
namespace {

using larkspan::testing::TempDir;

// A path that cannot be opened gives an empty text instead of an error, so comparing it with the
// expected content fails in the ordinary way. An empty result does not tell a missing file from an
// empty one.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// lstat looks at the entry itself, so a dangling symbolic link still counts as existing. Any
// failure, a refused path included, counts as absent.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A GUID text has 38 characters: a brace, 36 characters and a brace. Taking 36 from index 1 leaves
// the folder name. The text must not be empty, since substr throws when the start lies past the
// end.
std::string FolderOf(const std::string& id) { return id.substr(1, 36); }

TEST(ShadowCopyTextTest, ContextsAttributesAndIds) {
  struct ContextCase {
    const char* name;
    bool with_writer, persistent;
    uint32_t context;
    const char* attributes;
  };
  // The contexts are sums of two independent choices: "no writers" adds 0x10 and "persistent" adds
  // 0x9, so both together give 0x19. With neither flag the text is still not empty, because the
  // absence of a bit is itself reported as Auto_Release.
  const ContextCase kContexts[] = {
      {"defaults: with writers, not persistent", true, false, 0x0, " Auto_Release"},
      {"without writers", false, false, 0x10, " Auto_Release No_Writers"},
      {"persistent, with writers", true, true, 0x9, " No_Auto_Release Persistent"},
      {"persistent, without writers", false, true, 0x19, " No_Auto_Release Persistent No_Writers"},
  };
  // These paths need not exist: the loop below sets and reads the context, and no snapshot is
  // taken.
  SystemSnapshotProviders providers("/nonexistent", 0700);
  ShadowCopyManager manager(&providers, "/nonexistent/state", 1);
  for (const ContextCase& c : kContexts) {
    SCOPED_TRACE(c.name);
    manager.SetContext(c.with_writer, c.persistent);
    EXPECT_EQ(manager.context(), c.context);
    EXPECT_EQ(AttributesToString(c.context), c.attributes);
  }
  // Six bits give seven words, since Auto_Release stands for a bit that is not set. The words
  // follow the function's own order, not the numeric order of the bits: Client_accessible (0x4)
  // comes after Transportable (0x20).
  EXPECT_EQ(AttributesToString(0x20 | 0x4 | 0x10000 | 0x80000 | 0x40000 | 0x20000),
            " Transportable Auto_Release Client_accessible Hardware Imported Plex Differential");

  const std::string id = NewGuidText();
  EXPECT_TRUE(IsGuidText(id)) << id;
  EXPECT_NE(NewGuidText(), id);
  std::string upper = id;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, and plain char may be signed.
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  struct IdCase {
    const char* name;
    std::string text;
    bool valid;
  };
  // The upper-case row computes its expectation: a GUID that happens to hold digits alone is
  // unchanged by upper-casing and stays valid, so a fixed false would fail now and then.
  const IdCase kIds[] = {
      {"upper case", upper, upper == id},
      {"no braces", id.substr(1, 36), false},
      {"a path in braces", "{../../../../../../../../etc/passwd}", false},
      {"empty", "", false},
  };
  for (const IdCase& c : kIds) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsGuidText(c.text), c.valid);
  }
}

TEST(ShadowCopyTextTest, OnlyMountPointsAsTheTableListsThemAreSources) {
  struct Case {
    const char* source;
    bool valid;
  };
  // The rejected spellings of /proc lead the kernel to the same folder, but the match is on the
  // text in the mount table. /proc/self exists without being a mount point. /proc itself passes
  // here because refusing kernel file systems is the separate job of HoldsFiles.
  const Case kCases[] = {
      {"/", true},          {"/proc", true},     {"proc", false},   {"/proc/", false}, {"/./proc", false},
      {"/usr/../proc", false}, {"//proc", false}, {"/proc/self", false}, {"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(ShadowCopyManager::IsMountPoint(c.source), c.valid);
  }
}

// A volume of the test's own (tmpfs) with one file, and a state folder.
class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under a /run of its own, which the users the snapshots are taken for
    // reach (they must be able to read the volume).
    LARKSPAN_REQUIRE_PEER(platform::testing::MountPrivateRun(8) && volume_.Mount("/run", 4 << 20),
                          "a tmpfs mount needs root");
    std::ofstream(volume_.path() + "/a.txt") << "old";
    // The state folder is made here, but the "snapshots" folder in it is left to the provider,
    // which creates it on the first take.
    ASSERT_EQ(mkdir(dir_.path("state").c_str(), 0700), 0);
  }
  std::string Container() const { return dir_.path("state/snapshots"); }
  std::string State() const { return dir_.path("state/snapshots.state"); }
  // Recover has to succeed before CreateSnapshot yields anything, and having no state file yet
  // counts as success. Calling this again in one test plays a restart, since both managers use the
  // same state path. A failed Recover is reported with EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  std::unique_ptr<ShadowCopyManager> NewManager(size_t max_per_user = 4) {
    auto manager = std::make_unique<ShadowCopyManager>(&providers_, State(), max_per_user);
    EXPECT_EQ(manager->Recover(), 0);
    return manager;
  }

  // This member must stay ahead of providers_, whose initializer reads its path: members are
  // initialized in the order they are declared and destroyed in reverse. That initializer and
  // Container() must name the same folder.
  TempDir dir_{"shadow-copy"};
  platform::testing::PrivateTmpfs volume_;
  SystemSnapshotProviders providers_{dir_.path("state/snapshots"), 0700};
};

TEST_F(ManagerTest, ACopyKeepsTheOldContentAndOnlyItsUserDeletesIt) {
  auto manager = NewManager();
  const ShadowCopy* copy = manager->CreateSnapshot(volume_.path(), 1000);
  ASSERT_NE(copy, nullptr);
  // The id is copied because the record behind `copy` ends with the delete further down, while the
  // folder name is still needed after it.
  const std::string id = copy->id;
  // The path has two levels: a holder named after the id, made for the user, and the copied tree
  // in its "volume" folder. A tmpfs source is not btrfs, so the copy provider serves it.
  EXPECT_EQ(copy->device_name, Container() + "/" + FolderOf(id) + "/volume");
  EXPECT_EQ(copy->original_vol_name, volume_.path());
  std::ofstream(volume_.path() + "/a.txt") << "new";
  EXPECT_EQ(ReadText(copy->device_name + "/a.txt"), "old");
  struct stat st;
  ASSERT_EQ(stat(Container().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  std::string upper = id;
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  struct Case {
    const char* name;
    std::string id;
    uint32_t uid;
  };
  // Each of these requests is answered with 0, the same as a real deletion, so the return value
  // proves nothing. The check that the holder still stands is what shows that nothing was done.
  const Case kNothing[] = {
      {"another user", id, 1001},
      {"upper-cased id", upper, 1000},
      {"unknown id", NewGuidText(), 1000},
      {"empty id", "", 1000},
  };
  for (const Case& c : kNothing) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(manager->DeleteSnapshot(c.id, c.uid), 0);
    EXPECT_TRUE(Exists(Container() + "/" + FolderOf(id)));
  }
  EXPECT_EQ(manager->DeleteSnapshot(id, 1000), 0);
  EXPECT_FALSE(Exists(Container() + "/" + FolderOf(id)));
  EXPECT_EQ(manager->size(), 0u);
}

TEST_F(ManagerTest, EachUserHoldsAtMostTheLimit) {
  auto manager = NewManager(2);
  EXPECT_NE(manager->CreateSnapshot(volume_.path(), 1000), nullptr);
  EXPECT_NE(manager->CreateSnapshot(volume_.path(), 1000), nullptr);
  // The user already holds two of two, so this take gives null and adds no record. With the other
  // user's snapshot the total is 2 + 0 + 1 = 3.
  EXPECT_EQ(manager->CreateSnapshot(volume_.path(), 1000), nullptr);
  EXPECT_NE(manager->CreateSnapshot(volume_.path(), 1001), nullptr) << "the limit is per user";
  EXPECT_EQ(manager->size(), 3u);
}

TEST_F(ManagerTest, PersistentSnapshotsOutliveTheServiceAndStayDeletable) {
  auto manager = NewManager();
  // The context applies to the takes that follow it: the first snapshot gets 0x9, the second 0x0.
  // Both are confirmed, so persistence is the one thing that can decide which survives.
  manager->SetContext(true, true);
  const ShadowCopy* kept = manager->CreateSnapshot(volume_.path(), 1000);
  ASSERT_NE(kept, nullptr);
  const std::string kept_id = kept->id;
  manager->Confirm(kept_id);
  manager->SetContext(true, false);
  const ShadowCopy* gone = manager->CreateSnapshot(volume_.path(), 1000);
  ASSERT_NE(gone, nullptr);
  const std::string gone_id = gone->id;
  manager->Confirm(gone_id);
  manager->Clear();
  EXPECT_TRUE(Exists(Container() + "/" + FolderOf(kept_id)));
  EXPECT_FALSE(Exists(Container() + "/" + FolderOf(gone_id)));
  // The old manager must be gone before the next one is built. A plain assignment would run the
  // new manager's Recover first and the old one's destructor, which calls Clear, afterwards, with
  // both using the same state file.
  manager.reset();

  manager = NewManager();
  EXPECT_EQ(manager->size(), 1u);
  // The owner has to come back from the state file too: after the restart another user's request
  // still answers 0 and leaves the folder alone.
  EXPECT_EQ(manager->DeleteSnapshot(kept_id, 1001), 0);
  EXPECT_TRUE(Exists(Container() + "/" + FolderOf(kept_id)));
  EXPECT_EQ(manager->DeleteSnapshot(kept_id, 1000), 0);
  EXPECT_FALSE(Exists(Container() + "/" + FolderOf(kept_id)));
}

// What a crash leaves: the state file lists snapshots of every kind, and
// entries that no run of the service writes.
TEST_F(ManagerTest, RecoverRemovesLeftoversAndActsOnNothingItDidNotMake) {
  // Three genuine ids, one for each outcome: persistent and confirmed is kept, persistent but
  // unconfirmed is removed, and confirmed but not persistent is removed.
  const std::string kept = NewGuidText(), unconfirmed = NewGuidText(), plain = NewGuidText();
  for (const std::string& id : {kept, unconfirmed, plain}) {
    ASSERT_EQ(system(("mkdir -p '" + Container() + "/" + FolderOf(id) + "'").c_str()), 0);
  }
  // A folder that a trusted path from the state file would name.
  ASSERT_EQ(mkdir(dir_.path("decoy").c_str(), 0700), 0);
  // The values go into the JSON unescaped, so they must hold no quotes or backslashes. Context 9
  // is the persistent one (0x9), 0 the default.
  auto entry = [&](const std::string& id, const std::string& source, const std::string& provider, int context,
                   bool confirmed) {
    return "{\"id\":\"" + id + "\",\"source\":\"" + source + "\",\"provider\":\"" + provider +
           "\",\"uid\":1000,\"context\":" + std::to_string(context) + ",\"confirmed\":" +
           (confirmed ? "true" : "false") + "}";
  };
  // The last three entries each carry one bad field: an id that is no GUID text, a source with
  // "..", and a provider name that ByName does not know. Joined to the container, the first would
  // give state/snapshots/../../decoy, which is the decoy folder.
  std::ofstream(State()) << "{\"snapshots\":[" << entry(kept, volume_.path(), "copy", 9, true) << ","
                         << entry(unconfirmed, volume_.path(), "copy", 9, false) << ","
                         << entry(plain, volume_.path(), "copy", 0, true) << ","
                         << entry("{../../decoy}", volume_.path(), "copy", 0, true) << ","
                         << entry(NewGuidText(), "/../" + dir_.path("decoy"), "copy", 0, true) << ","
                         << entry(NewGuidText(), volume_.path(), "rm", 0, true) << "]}\n";
  auto manager = NewManager();
  EXPECT_EQ(manager->size(), 1u);
  EXPECT_TRUE(Exists(Container() + "/" + FolderOf(kept)));
  EXPECT_FALSE(Exists(Container() + "/" + FolderOf(unconfirmed))) << "nobody knows its id";
  EXPECT_FALSE(Exists(Container() + "/" + FolderOf(plain)));
  EXPECT_TRUE(Exists(dir_.path("decoy")));
  EXPECT_EQ(manager->DeleteSnapshot(kept, 1000), 0);
  EXPECT_FALSE(Exists(Container() + "/" + FolderOf(kept)));
}

TEST_F(ManagerTest, AnUnreadableStateFileStopsTakesAndIsKept) {
  std::ofstream(State()) << "{\"snapshots\": [ truncated";
  // Built directly because NewManager expects Recover to return 0. After the failure the manager
  // refuses takes, since saving a new snapshot would overwrite the list it could not read.
  ShadowCopyManager manager(&providers_, State(), 4);
  EXPECT_EQ(manager.Recover(), -1);
  EXPECT_EQ(manager.CreateSnapshot(volume_.path(), 1000), nullptr);
  EXPECT_EQ(ReadText(State()), "{\"snapshots\": [ truncated");
}

class CopyProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The volume has to hold the 3000000-byte file of the first test: 8 << 20 is 8388608 bytes.
    LARKSPAN_REQUIRE_PEER(source_.Mount(dir_.path(), 8 << 20), "a tmpfs mount needs root");
  }
  TempDir dir_{"copy-provider"};
  platform::testing::PrivateTmpfs source_;
};

TEST_F(CopyProviderTest, ACopyThatWouldNotFitIsRefusedBeforeCopying) {
  platform::testing::PrivateTmpfs small;
  ASSERT_TRUE(small.Mount(dir_.path(), 1 << 20));
  ASSERT_EQ(system(("head -c 3000000 /dev/urandom > '" + source_.path() + "/big'").c_str()), 0);
  CopySnapshotProvider provider(small.path() + "/snapshots", 0700);
  std::string destination;
  // About 3000000 bytes are needed and fewer than 1048576 are free. Take compares the two after
  // preparing its container but before making the holder, so "snapshots" may exist while
  // "snapshots/x" does not, and the destination is left unwritten.
  EXPECT_EQ(provider.Take(source_.path(), 0, "x", getuid(), &destination), -ENOSPC);
  EXPECT_TRUE(destination.empty());
  EXPECT_FALSE(Exists(small.path() + "/snapshots/x"));
}

TEST_F(CopyProviderTest, StaysOnTheOneFileSystemAndLeavesItsOwnFolderOut) {
  std::ofstream(source_.path() + "/top.txt") << "top";
  ASSERT_EQ(mkdir((source_.path() + "/inner").c_str(), 0755), 0);
  ASSERT_EQ(mount("tmpfs", (source_.path() + "/inner").c_str(), "tmpfs", 0, "size=1m"), 0);
  std::ofstream(source_.path() + "/inner/other-volume.txt") << "not ours";
  ASSERT_EQ(mkdir((source_.path() + "/state").c_str(), 0700), 0);
  std::ofstream(source_.path() + "/state/beside.txt") << "beside";
  // This container lies inside the source, so the copy walks down "state/snapshots". The first
  // round copies top.txt, makes an empty "inner" and skips "state"; the second copies beside.txt
  // and skips "snapshots". The other provider's container lies outside, so a single cp does its
  // whole copy.
  CopySnapshotProvider provider(source_.path() + "/state/snapshots", 0700);
  CopySnapshotProvider elsewhere(dir_.path("snapshots"), 0700);
  std::string first, second, outside;
  ASSERT_EQ(provider.Take(source_.path(), 0, "first", getuid(), &first), 0);
  ASSERT_EQ(provider.Take(source_.path(), 0, "second", getuid(), &second), 0);
  ASSERT_EQ(elsewhere.Take(source_.path(), 0, "outside", getuid(), &outside), 0);
  // A mount that still has another mount inside cannot be unmounted normally, so the inner one is
  // detached before the fixture goes. The copies do not lie on it and stay readable.
  umount2((source_.path() + "/inner").c_str(), MNT_DETACH);
  EXPECT_EQ(ReadText(outside + "/top.txt"), "top");
  EXPECT_FALSE(Exists(outside + "/inner/other-volume.txt"));
  EXPECT_EQ(ReadText(second + "/top.txt"), "top");
  EXPECT_EQ(ReadText(second + "/state/beside.txt"), "beside");
  EXPECT_FALSE(Exists(second + "/inner/other-volume.txt"));
  EXPECT_FALSE(Exists(second + "/state/snapshots")) << "the first copy was copied into the second";
  EXPECT_EQ(provider.Remove(source_.path(), "first"), 0);
  EXPECT_FALSE(Exists(first));
  EXPECT_EQ(provider.Remove(source_.path(), "first"), 0) << "gone already";
}

// The folder of copies on a volume of its own below the source: nothing of
// that volume enters the copy.
TEST_F(CopyProviderTest, AMountOnTheWayToItsFolderIsNotCopied) {
  std::ofstream(source_.path() + "/top.txt") << "top";
  ASSERT_EQ(mkdir((source_.path() + "/var").c_str(), 0755), 0);
  ASSERT_EQ(mount("tmpfs", (source_.path() + "/var").c_str(), "tmpfs", 0, "size=1m"), 0);
  std::ofstream(source_.path() + "/var/other-volume.txt") << "not ours";
  // The way down is "var/lib/snapshots". The first round skips "var" and makes it anew in the
  // copy; then the device number of the real "var" differs from the source's, and the walk ends
  // there with the folder empty.
  CopySnapshotProvider provider(source_.path() + "/var/lib/snapshots", 0700);
  std::string copy;
  // The copy lies on that volume: it is read before the volume goes.
  EXPECT_EQ(provider.Take(source_.path(), 0, "x", getuid(), &copy), 0);
  EXPECT_EQ(ReadText(copy + "/top.txt"), "top");
  EXPECT_TRUE(Exists(copy + "/var"));
  EXPECT_FALSE(Exists(copy + "/var/other-volume.txt"));
  // The checks above use EXPECT so that a failed take still reaches this line and the inner volume
  // is detached.
  umount2((source_.path() + "/var").c_str(), MNT_DETACH);
}

// A volume another user controls (mounted nosuid,nodev) may hold device
// nodes and set-id programs; in the copy they would work.
TEST_F(CopyProviderTest, DeviceNodesAndSetIdBitsDoNotReachTheCopy) {
  const std::string node = source_.path() + "/disk";
  ASSERT_EQ(mknod(node.c_str(), S_IFBLK | 0666, makedev(7, 0)), 0);
  ASSERT_EQ(mknod((source_.path() + "/tty").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  std::ofstream(source_.path() + "/shell") << "#!/bin/sh\n";
  ASSERT_EQ(chmod((source_.path() + "/shell").c_str(), 06755), 0);
  ASSERT_EQ(mkfifo((source_.path() + "/fifo").c_str(), 0600), 0);
  // Setting file capabilities needs a tool that may not be installed. Without it that part is left
  // out and the rest of the test still counts.
  const bool with_capabilities = larkspan::testing::ProgramOnPath("setcap");
  if (with_capabilities) {
    std::ofstream(source_.path() + "/capable") << "#!/bin/sh\n";
    ASSERT_EQ(system(("setcap cap_setuid+ep '" + source_.path() + "/capable'").c_str()), 0);
  }
  CopySnapshotProvider provider(dir_.path("snapshots"), 0700);
  std::string copy;
  ASSERT_EQ(provider.Take(source_.path(), 0, "x", getuid(), &copy), 0);
  EXPECT_FALSE(Exists(copy + "/disk"));
  EXPECT_FALSE(Exists(copy + "/tty"));
  struct stat st;
  ASSERT_EQ(stat((copy + "/shell").c_str(), &st), 0);
  // The source has 06755, which is set-user-id (04000) and set-group-id (02000) on top of 0755.
  // The ordinary permission bits must come through unchanged.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_TRUE(Exists(copy + "/fifo")) << "a FIFO grants nothing and stays";
  if (with_capabilities) {
    EXPECT_EQ(platform::testing::RunAndCapture("getcap '" + copy + "/capable'"), "");
    // getcap prints nothing for a file without capabilities, but also when it fails. The output
    // for the source shows that the tool works and that there was a capability to lose.
    EXPECT_NE(platform::testing::RunAndCapture("getcap '" + source_.path() + "/capable'"), "");
  }
}

// A snapshot keeps what the volume held when it was taken, and its removal
// leaves nothing behind, on each kind of volume the providers serve.
TEST(VolumeSnapshotTest, KeepsTheOldContentAndIsRemovedWhole) {
  struct Case {
    const char* name;
    const char* mkfs;
    int size_mib;
    const char* provider;
  };
  const Case kCases[] = {
      {"btrfs: read-only snapshot", "mkfs.btrfs -q -f", 128, "btrfs"},
      {"ext4: copy", "mkfs.ext4 -q -F", 16, "copy"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The program name is the command up to its first blank: "mkfs.ext4 -q -F" gives "mkfs.ext4".
    const std::string mkfs = std::string(c.mkfs).substr(0, std::string(c.mkfs).find(' '));
    LARKSPAN_REQUIRE_PROGRAM(mkfs);
    if (std::string(c.provider) == "btrfs") LARKSPAN_REQUIRE_PROGRAM("btrfs");
    // Declared before the volume, so that it is destroyed after it: the image file and the mount
    // point both lie in this folder.
    TempDir dir("volume-snapshot");
    platform::testing::LoopVolume volume;
    LARKSPAN_REQUIRE_PEER(volume.Mount(dir.path("vol.img"), dir.path("vol"), c.size_mib, c.mkfs),
                          std::string("a loop-mounted ") + mkfs + " image needs root, loop devices and mount");
    ASSERT_EQ(system(("head -c 200000 /dev/urandom > '" + dir.path("vol/data") + "'").c_str()), 0);
    // The reference copy lies outside the volume, where neither the later overwrite nor the
    // snapshot can affect it.
    ASSERT_EQ(system(("cp '" + dir.path("vol/data") + "' '" + dir.path("old") + "'").c_str()), 0);
    SystemSnapshotProviders providers(dir.path("state/snapshots"), 0700);
    // btrfs is chosen when the volume's root also belongs to root or the current user and is not
    // writable by group or others; otherwise the copy provider serves it.
    SnapshotProvider* provider = providers.ForSource(dir.path("vol"));
    ASSERT_EQ(provider->Name(), c.provider);
    std::string destination;
    ASSERT_EQ(provider->Take(dir.path("vol"), 0, "snap", getuid(), &destination), 0);
    EXPECT_EQ(destination, provider->PathFor(dir.path("vol"), "snap"));
    ASSERT_EQ(system(("head -c 100000 /dev/urandom > '" + dir.path("vol/data") + "'").c_str()), 0);
    // Starting at -1 makes the check below fail as well if cmp never sets a status.
    int status = -1;
    platform::testing::RunAndCapture("cmp '" + dir.path("old") + "' '" + destination + "/data'", &status);
    EXPECT_EQ(status, 0) << "the snapshot does not hold the old content";
    if (std::string(c.provider) == "btrfs") {
      const std::string listed = platform::testing::RunAndCapture("btrfs subvolume list '" + dir.path("vol") + "'");
      EXPECT_NE(listed.find(".larkspan-vss/snap/volume"), std::string::npos) << listed;
      // Opening for append fails on a read-only subvolume even for the superuser, which leaves the
      // stream in a failed state that reads as false.
      EXPECT_FALSE(std::ofstream(destination + "/data", std::ios::app) << "x") << "the snapshot is writable";
      struct stat st;
      ASSERT_EQ(stat(dir.path("vol/.larkspan-vss").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u);
      // Unmounted, the snapshot is out of reach, not gone.
      ASSERT_TRUE(volume.Unmount());
      // Remove asks whether the source is a mounted volume before it looks for the holder.
      // Returning 0 here would let a caller drop its record while the snapshot comes back with the
      // next mount.
      EXPECT_EQ(provider->Remove(dir.path("vol"), "snap"), -ENODEV);
      ASSERT_TRUE(volume.Remount());
    }
    EXPECT_EQ(provider->Remove(dir.path("vol"), "snap"), 0);
    EXPECT_FALSE(Exists(destination));
    // Cutting the last part turns ".../snap/volume" into ".../snap". Deleting the btrfs subvolume
    // leaves that folder standing, so Remove has to take it away in a second step.
    EXPECT_FALSE(Exists(destination.substr(0, destination.rfind('/')))) << "the holder was left";
    if (std::string(c.provider) == "btrfs") {
      const std::string listed = platform::testing::RunAndCapture("btrfs subvolume list '" + dir.path("vol") + "'");
      EXPECT_EQ(listed.find("snap"), std::string::npos) << listed;
      // An older release made the snapshot at its holder's place; the
      // state file of such a run still names it.
      ASSERT_EQ(system(("btrfs -q subvolume snapshot -r '" + dir.path("vol") + "' '" +
                        dir.path("vol/.larkspan-vss/older") + "' >/dev/null")
                           .c_str()),
                0);
      // Remove knows this form by its inode, 256, the root of a btrfs subvolume, and deletes the
      // folder itself as a subvolume. Taken for a holder, it would have no "volume" inside, and
      // removing it as an empty folder would fail on its contents.
      EXPECT_EQ(provider->Remove(dir.path("vol"), "older"), 0);
      EXPECT_FALSE(Exists(dir.path("vol/.larkspan-vss/older")));
    }
  }
}

}  // namespace
}  // namespace shadowcopy
