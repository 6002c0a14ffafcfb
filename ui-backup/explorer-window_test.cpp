// The restore explorer of the real larkspan-ui, opened from its control
// center on an Xvfb display of the test's own at 96 DPI, against the real
// engine and the stand-in NAS, which stamps each version at its file's own
// time: a folder backed up at one moment and changed later, the explorer
// walked down to it by double clicks and taken back on its timeline (a
// click on an earlier mark) to the first moment, a file and a folder
// restored from there through the task queue. On disk the restored files
// hold the first version's bytes, the mode the NAS records (or 0666 less
// the umask where it records none) and the first version's time, and each
// local file that differed stays beside it under its conflict name. The
// explorer, the queue's rows and the filter menu are photographed (kept in
// $KIT_KEEP_SCREENSHOTS when set) for a person to look at.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/xvfb-display.h"
#include "ui-backup/testing/linked-connection.h"
#include "ui-backup/testing/screenshot-pixels.h"
#include "ui-backup/testing/ui-root.h"
#include "ui-backup/testing/screen-fixture.h"
#include "ui-backup/testing/x-screen.h"

#ifndef LARKSPAN_TEST_FONTS_CONF
#error "the fonts of the test's own (LARKSPAN_TEST_FONTS_CONF)"
#endif

namespace {

namespace fs = std::filesystem;
using larkspan::testing::EngineE2E;
using larkspan::testing::kXdotool;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;
using ui_testing::FirstBlueRow;
using ui_testing::Quote;
using ui_testing::Screen;
using ui_testing::Size;
using ui_testing::UiProcess;
using ui_testing::UiRoot;
using ui_testing::WaitFor;

constexpr char kComputer[] = "office-pc";
constexpr int kBackupCeilingMs = 240000;
constexpr int64_t kDay = 86400;

// Places of the 96-DPI design. The control center (620 x 195): its status
// picture's side, right of which its buttons stand (Version Explorer
// first).
constexpr int kPictureRight = 180;
// The explorer (1200 x 700): the file table's rows (folders first, then
// files, by name), the operation row's Restore button, the filter bar's
// menu button and the timeline's strip.
constexpr int kTableRowX = 420;
constexpr int kFirstRowY = 114;
constexpr int kRowPitch = 30;
constexpr int kRestoreX = 283;
constexpr int kRestoreY = 50;
constexpr int kFilterMenuX = 930;
constexpr int kFilterMenuY = 16;
constexpr int kStripY = 640;
constexpr int kDateRangeX = 1060;
constexpr int kDateRangeY = 259;
constexpr int kLineX = 610;
constexpr int kMarkPitch = 13;

std::string FontsEnvironment() { return std::string("FONTCONFIG_FILE=") + LARKSPAN_TEST_FONTS_CONF; }

// Lets a window paint what a click changed before it is photographed.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// The file `path` with `bytes`, `mode` and the modification time `mtime`,
// put in place by one rename, so the engine never meets it half written or
// with another time.
void PutFile(const std::string& staging, const std::string& path, const std::string& bytes, mode_t mode,
             int64_t mtime) {
  fs::create_directories(staging);
  const std::string staged = staging + "/" + fs::path(path).filename().string();
  WriteFileBytes(staged, bytes);
  ASSERT_EQ(::chmod(staged.c_str(), mode), 0) << staged;
  const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, staged.c_str(), times, 0), 0) << staged;
  fs::rename(staged, path);
}

void SetTime(const std::string& path, int64_t mtime) {
  const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct FileState {
  std::string bytes;
  mode_t mode = 0;
  int64_t mtime = 0;
};

FileState StateOf(const std::string& path) {
  FileState s;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return s;
  s.bytes = ReadFileBytes(path);
  s.mode = st.st_mode & 07777;
  s.mtime = st.st_mtime;
  return s;
}

std::string Octal(mode_t mode) {
  std::ostringstream out;
  out << std::oct << mode;
  return out.str();
}

// The process's umask, read without changing it for good.
mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// The names in `folder` that are `stem`'s conflict copies made by this
// computer: <stem>_<computer>_<Mon-DD-HHMMSS-YYYY>_Conflict<ext>; the local
// times their names state go to `*times`.
std::vector<std::string> ConflictCopies(const std::string& folder, const std::string& stem, const std::string& ext,
                                        std::vector<int64_t>* times) {
  const std::regex name(stem + "_" + kComputer +
                        "_((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\\d{2}-\\d{6}-\\d{4})_Conflict" +
                        std::regex_replace(ext, std::regex("\\."), "\\."));
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string n = entry.path().filename().string();
    std::smatch m;
    if (!std::regex_match(n, m, name)) continue;
    found.push_back(n);
    struct tm tm {};
    std::istringstream in(m[1].str());
    in >> std::get_time(&tm, "%b-%d-%H%M%S-%Y");
    tm.tm_isdst = -1;
    if (times != nullptr) times->push_back(in.fail() ? 0 : static_cast<int64_t>(std::mktime(&tm)));
  }
  return found;
}

// The moments the explorer's listings asked the NAS for, in order (the
// stand-in's request log).
std::vector<int64_t> ListedMoments(const EngineE2E& nas) {
  std::vector<int64_t> moments;
  std::istringstream lines(ReadFileBytes(nas.nas_data() + "/requests.log"));
  const std::regex moment("\"version_ctime_upper_bound\" *: *(\\d+)");
  const std::regex activity("\"list_activity\" *: *(1|true)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, activity)) continue;
    if (std::regex_search(line, m, moment)) moments.push_back(std::stoll(m[1]));
  }
  return moments;
}



class ExplorerScreen : public Screen {
 public:
  using Screen::Screen;

  // Clicks the window at (x, y) and waits until its picture changes (a
  // row chosen, a button enabled), then until it is still again; false at
  // the ceiling. A slow program has then taken the click before the next.
  bool ClickAndWaitForChange(const std::string& id, int x, int y) const {
    const std::string before = Picture(id);
    Click(id, x, y);
    return WaitFor([&] { return Picture(id) != before; }, 30000) && WaitStill(id);
  }
  std::string Picture(const std::string& id) const { return Tool("import -window " + id + " rgb:- | md5sum"); }

  // Waits until three pictures of the window in a row are the same (a
  // change of moment cross-fades the listing in); false at the ceiling.
  bool WaitStill(const std::string& id) const {
    std::string last;
    int same = 0;
    return WaitFor(
        [&] {
          const std::string now = Picture(id);
          same = now == last ? same + 1 : 0;
          last = now;
          return same >= 2;
        },
        20000);
  }
};

class ExplorerWindowTest : public ui_testing::ScreenFixture<ExplorerScreen> {
 protected:
  ExplorerWindowTest() : ScreenFixture({"convert"}) {}
};

// Two backups days apart; the explorer, taken back to the first, restores a
// file and a folder as they were then, keeping the local files that
// differed under conflict names.
TEST_F(ExplorerWindowTest, AnEarlierMomentsFileAndFolderComeBackBesideConflictCopies) {
  UiRoot root("explorer-window", {"larkspan-ui", "larkspan-daemon"});
  WriteFileBytes(root.app() + "/log_template/syncfolder_c.debug",
                 "ui_mgr_debug=7\nclient_debug=7\nmain_status_debug=7\nexplorer_debug=7\n");
  ui_testing::LinkImages(root);
  EngineE2E nas(root.path("nas-side"));
  // Each version stands at its file's own time, so that the two backups of
  // this minute lie days apart on the timeline.
  ASSERT_TRUE(nas.StartNas({"stored_at_file_time=1"}));
  const std::string ca = root.home() + "/.config/LarkspanBackup/certificates/CA";
  fs::create_directories(ca);
  fs::copy_file(nas.nas_data() + "/cert.pem", ca + "/standin.pem");

  // The first version five days ago, the second yesterday.
  const int64_t first = Now() - 5 * kDay;
  const int64_t second = Now() - kDay - 3600;
  const std::string local = nas.Local("Documents");
  const std::string staging = root.path("staging");
  fs::create_directories(local + "/Letters");
  const std::string script_v1 = "#!/bin/sh\necho first\n";
  const std::string insurance_v1 = "Dear Sir or Madam,\nthe first letter.\n";
  const std::string reply_bytes = "Thank you for your letter.\n";
  PutFile(staging, local + "/start.sh", script_v1, 0755, first);
  PutFile(staging, local + "/notes.txt", "to do\n", 0644, first);
  PutFile(staging, local + "/Letters/insurance.txt", insurance_v1, 0644, first);
  PutFile(staging, local + "/Letters/reply.txt", reply_bytes, 0644, first);
  SetTime(local + "/Letters", first);
  SetTime(local, first);
  // The task's folder on the NAS is the local folder's own path, as the
  // wizard stores it: the explorer restores each file to the local path of
  // its place on the NAS. The NAS records the script's mode; the letters'
  // it does not.
  WriteFileBytes(nas.nas_data() + "/state.conf", "path " + local + "/start.sh mode=0x755\n");
  ASSERT_NE(ui_testing::StoreUploadTask(root, nas, nas.nas_port(), local, kComputer, "", local), 0u);
  const auto backed_up = [&] {
    const std::string out = root.path("export");
    if (!nas.Export(out).empty()) return false;
    return platform::testing::RunAndCapture("diff -r -x .QuillmarWorkingDirectory " + Quote(local) + " " +
                                            Quote(out + local) + " >/dev/null 2>&1 && echo same") == "same\n";
  };

  UiProcess ui;
  ASSERT_TRUE(ui.Start(root, display_.display(),
                       FontsEnvironment() + " " + platform::testing::WithoutFileAccessOverride()));
  const std::string center = ui_testing::OpenControlCenter(root, *screen_);
  ASSERT_FALSE(center.empty()) << root.Log();
  ASSERT_TRUE(WaitFor(backed_up, kBackupCeilingMs)) << root.Log();

  // The second version, yesterday: the script and a letter changed, the
  // script's mode too.
  const std::string script_v2 = "#!/bin/sh\necho second, longer\n";
  const std::string insurance_v2 = "Dear Sir or Madam,\nthe second letter, changed.\n";
  PutFile(staging, local + "/start.sh", script_v2, 0700, second);
  PutFile(staging, local + "/Letters/insurance.txt", insurance_v2, 0644, second);
  ASSERT_TRUE(WaitFor(backed_up, kBackupCeilingMs)) << root.Log();

  // The explorer, from the control center's first button.
  Settle();
  const std::string center_png = root.path("control-center.png");
  screen_->Shot(center, root.root(), "control-center");
  const int buttons_top = FirstBlueRow(center_png, kPictureRight + 25);
  ASSERT_GT(buttons_top, 0) << center_png;
  screen_->Click(center, kPictureRight + 40, buttons_top + 14);
  std::string explorer;
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& id : screen_->ProgramWindows()) {
      if (screen_->SizeOf(id).width > 620 && id != center) explorer = id;
    }
    return !explorer.empty();
  })) << root.Log();
  EXPECT_EQ(screen_->SizeOf(explorer), (Size{1200, 700}));
  ASSERT_TRUE(WaitFor([&] { return !ListedMoments(nas).empty(); })) << root.Log();
  EXPECT_GE(ListedMoments(nas).back(), second);
  EXPECT_TRUE(screen_->WaitStill(explorer));

  // Down to the backed-up folder: each folder of its path is the only one
  // its parent holds on the NAS, opened by a double click on the table's
  // first row.
  std::vector<std::string> parts;
  for (const auto& part : fs::path(local).relative_path()) parts.push_back(part.string());
  for (size_t depth = 0; depth < parts.size(); ++depth) {
    const size_t listed = ListedMoments(nas).size();
    screen_->Tool(kXdotool + "mousemove --window " + explorer + " " + std::to_string(kTableRowX) + " " +
                  std::to_string(kFirstRowY) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(WaitFor([&] { return ListedMoments(nas).size() > listed; })) << parts[depth];
    EXPECT_TRUE(screen_->WaitStill(explorer));
  }
  Settle();
  screen_->Shot(explorer, root.root(), "explorer-now");

  // Back on the timeline: a click three marks (days) left of the line that
  // stands at the present asks for that moment, between the two backups.
  const size_t asked = ListedMoments(nas).size();
  screen_->Click(explorer, kLineX - 3 * kMarkPitch, kStripY);
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<int64_t> moments = ListedMoments(nas);
    return moments.size() > asked && moments.back() < second;
  })) << root.Log();
  const int64_t moment = ListedMoments(nas).back();
  ASSERT_GE(moment, first);
  ASSERT_LT(moment, second);
  EXPECT_TRUE(screen_->WaitStill(explorer));
  Settle();
  screen_->Shot(explorer, root.root(), "explorer-earlier");

  // The script, restored from the moment: rows are Letters, notes.txt,
  // start.sh.
  const int64_t restore_started = Now();
  ASSERT_TRUE(screen_->ClickAndWaitForChange(explorer, kTableRowX, kFirstRowY + 2 * kRowPitch)) << "not chosen";
  screen_->Shot(explorer, root.root(), "explorer-script-selected");
  screen_->Click(explorer, kRestoreX, kRestoreY);
  std::string queue;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const std::string& id : screen_->ProgramWindows()) {
          if (id != center && id != explorer && screen_->SizeOf(id).width > 300) queue = id;
        }
        return !queue.empty();
      },
      60000))
      << root.Log();
  std::vector<int64_t> script_times;
  const bool script_restored = WaitFor([&] {
    script_times.clear();
    return ConflictCopies(local, "start", ".sh", &script_times).size() == 1 &&
           StateOf(local + "/start.sh").bytes == script_v1;
  }, 60000);
  Settle();
  screen_->Shot(queue, root.root(), "explorer-queue-script");
  ASSERT_TRUE(script_restored) << root.Log();

  // The letters' folder, the explorer raised over the queue.
  screen_->Tool(kXdotool + "windowraise " + explorer);
  EXPECT_TRUE(screen_->WaitStill(explorer));
  ASSERT_TRUE(screen_->ClickAndWaitForChange(explorer, kTableRowX, kFirstRowY)) << "not chosen";
  screen_->Click(explorer, kRestoreX, kRestoreY);
  std::vector<int64_t> letter_times;
  ASSERT_TRUE(WaitFor([&] {
    letter_times.clear();
    return ConflictCopies(local + "/Letters", "insurance", ".txt", &letter_times).size() == 1 &&
           StateOf(local + "/Letters/insurance.txt").bytes == insurance_v1;
  }, 60000)) << root.Log();
  screen_->Tool(kXdotool + "windowraise " + queue);
  Settle();
  screen_->Shot(queue, root.root(), "explorer-queue");
  const int64_t restore_ended = Now();

  // The script: the first bytes, the mode the NAS records, the first time;
  // the local one beside it as it was.
  const FileState script = StateOf(local + "/start.sh");
  EXPECT_EQ(Octal(script.mode), "755");
  EXPECT_EQ(script.mtime, first);
  std::vector<int64_t> unused;
  const std::vector<std::string> script_copies = ConflictCopies(local, "start", ".sh", &unused);
  ASSERT_EQ(script_copies.size(), 1u);
  const FileState kept_script = StateOf(local + "/" + script_copies[0]);
  EXPECT_EQ(kept_script.bytes, script_v2);
  EXPECT_EQ(Octal(kept_script.mode), "700");
  EXPECT_EQ(kept_script.mtime, second);
  ASSERT_EQ(script_times.size(), 1u);
  EXPECT_GE(script_times[0], restore_started - 2) << script_copies[0];
  EXPECT_LE(script_times[0], restore_ended + 2) << script_copies[0];

  // The letter: the first bytes and time, 0666 less the umask; the changed
  // one beside it; the unchanged reply untouched, with no copy.
  const FileState insurance = StateOf(local + "/Letters/insurance.txt");
  EXPECT_EQ(Octal(insurance.mode), Octal(0666 & ~CurrentUmask()));
  EXPECT_EQ(insurance.mtime, first);
  const std::vector<std::string> letter_copies =
      ConflictCopies(local + "/Letters", "insurance", ".txt", &unused);
  ASSERT_EQ(letter_copies.size(), 1u);
  const FileState kept_letter = StateOf(local + "/Letters/" + letter_copies[0]);
  EXPECT_EQ(kept_letter.bytes, insurance_v2);
  EXPECT_EQ(kept_letter.mtime, second);
  ASSERT_EQ(letter_times.size(), 1u);
  EXPECT_GE(letter_times[0], restore_started - 2) << letter_copies[0];
  EXPECT_LE(letter_times[0], restore_ended + 2) << letter_copies[0];
  const FileState reply = StateOf(local + "/Letters/reply.txt");
  EXPECT_EQ(reply.bytes, reply_bytes);
  EXPECT_EQ(reply.mtime, first);
  EXPECT_TRUE(ConflictCopies(local + "/Letters", "reply", ".txt", &unused).empty());
  // Nothing else was touched.
  EXPECT_EQ(StateOf(local + "/notes.txt").bytes, "to do\n");
  EXPECT_TRUE(ConflictCopies(local, "notes", ".txt", &unused).empty());

  // The filter menu's ranges.
  const size_t windows = screen_->ProgramWindows().size();
  screen_->Click(explorer, kFilterMenuX, kFilterMenuY);
  EXPECT_TRUE(WaitFor([&] { return screen_->ProgramWindows().size() > windows; }, 10000)) << "no filter menu";
  Settle();
  // Its date ranges: the list of the range box.
  screen_->Click(explorer, kDateRangeX, kDateRangeY);
  EXPECT_TRUE(WaitFor([&] { return screen_->ProgramWindows().size() > windows + 1; }, 10000)) << "no ranges";
  Settle();
  screen_->ShotAround(explorer, 1280, 700, root.root(), "explorer-filter-menu");
  screen_->Tool(kXdotool + "key Escape");
  Settle();
  screen_->Tool(kXdotool + "key Escape");
  EXPECT_TRUE(WaitFor([&] { return screen_->ProgramWindows().size() <= windows; }, 10000));

  ASSERT_TRUE(ui.Signal(SIGTERM));
  EXPECT_EQ(ui.WaitExit(), 0) << root.Log();
}

}  // namespace
