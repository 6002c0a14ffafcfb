// The backup chooser as a person meets it, on a fixture tree under the
// build tree shown as extra roots beside "/": what each folder lists (find
// is the oracle), what can be checked, the chosen folders and exclusions
// that check marks make, paths that can no longer be reached, the
// destination and the computer name, and how the destination fits its
// line. Offscreen, at scale 1; the look on an Xvfb display of its own,
// with a screenshot, in BackupChooserLookTest.
#include "ui-backup/wizard/backup-chooser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <QtTest/QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "component/file-system-tree-widget-item.h"
#include "component/item-delegate.h"
#include "component/quil-button.h"
#include "component/quil-tree-widget.h"
#include "component/testing/kit-test-env.h"
#include "lib/log.h"
#include "lib/platform/testing/private-tmpfs.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/qt-unprivileged.h"
#include "lib/testing/temp-dir.h"
#include "libui/ui-string-table.h"
#include "ui-backup/testing/qt-helpers.h"

using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;

namespace {

using ui_testing::Text;

QString RealPath(const std::string& path) { return QFileInfo(QString::fromStdString(path)).canonicalFilePath(); }

bool MakeDir(const QString& path) { return QDir().mkpath(path); }

// The log file is UTF-16LE, as every program of the system writes it.
QString ReadLog(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  const QByteArray bytes = file.readAll();
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

// The folder names `find DIR -mindepth 1 -maxdepth 1 -type d` prints.
QSet<QString> FindFolderNames(const QString& dir) {
  QProcess find;
  find.start("find", {dir, "-mindepth", "1", "-maxdepth", "1", "-type", "d", "-printf", "%f\\n"});
  if (!find.waitForFinished(60000)) return {};
  QSet<QString> names;
  for (const QString& line : QString::fromUtf8(find.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    names.insert(line);
  }
  return names;
}

FileSystemTreeWidgetItem* Folder(QTreeWidgetItem* item) { return dynamic_cast<FileSystemTreeWidgetItem*>(item); }

QSet<QString> ChildNames(QTreeWidgetItem* item) {
  QSet<QString> names;
  for (int i = 0; i < item->childCount(); ++i) {
    FileSystemTreeWidgetItem* child = Folder(item->child(i));
    if (child != nullptr && !child->isPlaceholder) names.insert(child->text(0));
  }
  return names;
}

FileSystemTreeWidgetItem* RootItem(BackupChooser* chooser, const QString& path) {
  for (int i = 0; i < chooser->tree()->topLevelItemCount(); ++i) {
    FileSystemTreeWidgetItem* root = Folder(chooser->tree()->topLevelItem(i));
    if (root->path == path) return root;
  }
  return nullptr;
}

// The item of `relative` below the root `root`, opened on the way as a
// person opens folders.
FileSystemTreeWidgetItem* Open(BackupChooser* chooser, const QString& root, const QString& relative) {
  FileSystemTreeWidgetItem* item = RootItem(chooser, root);
  for (const QString& part : relative.split('/', Qt::SkipEmptyParts)) {
    if (item == nullptr) return nullptr;
    chooser->tree()->expandItem(item);
    FileSystemTreeWidgetItem* next = nullptr;
    for (int i = 0; i < item->childCount(); ++i) {
      FileSystemTreeWidgetItem* child = Folder(item->child(i));
      if (!child->isPlaceholder && child->text(0) == part) next = child;
    }
    item = next;
  }
  if (item != nullptr) chooser->tree()->expandItem(item);
  return item;
}

// Every item's state, the placeholders' included, by path.
void CollectStates(QTreeWidgetItem* item, std::map<QString, int>* states) {
  FileSystemTreeWidgetItem* folder = Folder(item);
  const QString key = folder->isPlaceholder ? Folder(item->parent())->path + "#placeholder" : folder->path;
  (*states)[key] = item->checkState(0);
  for (int i = 0; i < item->childCount(); ++i) CollectStates(item->child(i), states);
}

std::map<QString, int> States(BackupChooser* chooser) {
  std::map<QString, int> states;
  for (int i = 0; i < chooser->tree()->topLevelItemCount(); ++i) CollectStates(chooser->tree()->topLevelItem(i), &states);
  return states;
}

// Space on the item, as the keyboard toggles a check box.
void PressSpaceOn(BackupChooser* chooser, QTreeWidgetItem* item) {
  chooser->tree()->setCurrentItem(item);
  QTest::keyClick(chooser->tree(), Qt::Key_Space);
}

// The fixture: two roots of the test's own under the build tree,
//   R1: data/{photos/2015,music,video,tmp}, tmp, docs/{a,b}, .hidden,
//       link-dir -> docs, fifo, a device node (as root), file.txt, the four
//       reserved names in other letter cases, sys (the injected system
//       folder), appdata (the data folder: LarkspanBackup, Temp, other),
//       locked/sub (mode 000 once a test locks it)
//   R2: tmp, x
// shown after "/" ($LARKSPAN_LOCAL_ROOTS), with HOME at R1/docs, and a log
// of "wizard_debug" at DEBUG.
class ChooserFixture {
 public:
  ChooserFixture() : dir_("chooser") {
    r1_ = RealPath(dir_.path()) + "/R1";
    r2_ = RealPath(dir_.path()) + "/R2";
    for (const char* folder : {"data/photos/2015", "data/music", "data/video", "data/tmp", "tmp", "docs/a", "docs/b",
                               ".hidden", "SYSTEM VOLUME INFORMATION", "#Recycle", "$recycle.BIN",
                               ".quillmarworkingdirectory", "sys/inner", "appdata/LarkspanBackup/data",
                               "appdata/Temp", "appdata/other", "locked/sub"}) {
      ok_ = MakeDir(r1_ + "/" + folder) && ok_;
    }
    ok_ = MakeDir(r2_ + "/tmp") && MakeDir(r2_ + "/x") && ok_;
    ok_ = symlink((r1_ + "/docs").toUtf8().constData(), (r1_ + "/link-dir").toUtf8().constData()) == 0 && ok_;
    ok_ = mkfifo((r1_ + "/fifo").toUtf8().constData(), 0644) == 0 && ok_;
    WriteFileBytes((r1_ + "/file.txt").toStdString(), "text");
    // A device node needs root; where it cannot be made the case holds
    // without it.
    (void)mknod((r1_ + "/dev").toUtf8().constData(), S_IFCHR | 0600, makedev(1, 3));
    WriteFileBytes(dir_.path("levels.conf"), "wizard_debug=7\n");
    log_path_ = dir_.path("ui.log");
    ok_ = Logger::Initialize(Logger::FILE_LOGGER, ustring(log_path_), ustring(dir_.path("levels.conf"))) == 0 && ok_;
  }
  ~ChooserFixture() {
    chmod((r1_ + "/locked").toUtf8().constData(), 0755);
    Logger::Destroy();
  }

  // Sets the environment the chooser reads; `extra_roots` follow R1, R2.
  void Apply(const QStringList& extra_roots = {}) const {
    qputenv("LARKSPAN_LOCAL_ROOTS", (QStringList{r1_, r2_} + extra_roots).join(':').toUtf8());
    qputenv("LARKSPAN_SYSTEM_PREFIXES", (r1_ + "/sys").toUtf8());
    qputenv("XDG_DATA_HOME", (r1_ + "/appdata").toUtf8());
    qputenv("HOME", (r1_ + "/docs").toUtf8());
  }

  bool ok() const { return ok_; }
  const QString& r1() const { return r1_; }
  const QString& r2() const { return r2_; }
  QString Log() const { return ReadLog(log_path_); }
  const TempDir& dir() const { return dir_; }

  // "data/photos" is below R1, "R2:x" below R2, "." is R1 itself.
  QString PathOf(const QString& spec) const {
    if (spec == ".") return r1_;
    if (spec.startsWith("R2:")) return r2_ + "/" + spec.mid(3);
    return r1_ + "/" + spec;
  }
  QStringList PathsOf(const QStringList& specs) const {
    QStringList paths;
    for (const QString& spec : specs) paths << PathOf(spec);
    return paths;
  }

 private:
  TempDir dir_;
  QString r1_;
  QString r2_;
  std::string log_path_;
  bool ok_ = true;
};

}  // namespace

class BackupChooserTreeTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    fixture_ = std::make_unique<ChooserFixture>();
    QVERIFY(fixture_->ok());
    fixture_->Apply();
  }
  void cleanup() { fixture_.reset(); }

  // The roots come first, "/" before the home and the extra ones; "/" is
  // blocked and cannot be checked, by its flags and by the keyboard.
  void rootsAndTheSystemRoot() {
    BackupChooser chooser(nullptr);
    QStringList texts;
    for (int i = 0; i < chooser.tree()->topLevelItemCount(); ++i) texts << chooser.tree()->topLevelItem(i)->text(0);
    QCOMPARE(texts, (QStringList{"/", fixture_->PathOf("docs"), fixture_->r1(), fixture_->r2()}));
    FileSystemTreeWidgetItem* system_root = RootItem(&chooser, "/");
    QCOMPARE(system_root->blockState, BackupChooser::kBlockedSystemRoot);
    QVERIFY(!(system_root->flags() & Qt::ItemIsUserCheckable));
    QCOMPARE(system_root->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    PressSpaceOn(&chooser, system_root);
    QCOMPARE(system_root->checkState(0), Qt::Unchecked);
    QVERIFY(chooser.chosenFolders().isEmpty());
    QVERIFY(fixture_->Log().contains("/ is blocked (system root)"));
    FileSystemTreeWidgetItem* r1 = RootItem(&chooser, fixture_->r1());
    QCOMPARE(r1->blockState, 0);
    QVERIFY(r1->flags() & Qt::ItemIsUserCheckable);
  }

  // The home is a root of its own and opens, whatever system folder holds
  // it (homes below /var/home): its sub-folders are listed and can be
  // chosen, while the system folder's other contents stay out. A home that
  // is a link shows as the folder it names; one that is missing, or a
  // file, adds no root, and the tree opens at its top.
  void theHomeIsARootThatOpensBelowASystemFolder_data() {
    QTest::addColumn<QString>("home");  // below R1
    QTest::addColumn<QString>("shown");  // the home root, "" for none
    QTest::newRow("below the system folder") << "sys/home/ann" << "sys/home/ann";
    QTest::newRow("a link to it") << "home-link" << "sys/home/ann";
    QTest::newRow("missing") << "nobody" << "";
    QTest::newRow("a file") << "file.txt" << "";
  }
  void theHomeIsARootThatOpensBelowASystemFolder() {
    QFETCH(QString, home);
    QFETCH(QString, shown);
    const QString ann = fixture_->PathOf("sys/home/ann");
    for (const char* folder : {"/Documents/2024", "/Music"}) QVERIFY(QDir().mkpath(ann + folder));
    QVERIFY(QDir().mkpath(fixture_->PathOf("sys/home/bob")));
    QVERIFY(QFile::link(ann, fixture_->PathOf("home-link")));
    qputenv("HOME", fixture_->PathOf(home).toUtf8());
    BackupChooser chooser(nullptr);
    QStringList roots;
    for (int i = 0; i < chooser.tree()->topLevelItemCount(); ++i) roots << Folder(chooser.tree()->topLevelItem(i))->path;
    if (shown.isEmpty()) {
      QCOMPARE(roots, (QStringList{"/", fixture_->r1(), fixture_->r2()}));
      QCOMPARE(chooser.tree()->currentItem(), chooser.tree()->topLevelItem(0));
      QVERIFY(!chooser.checkPath(fixture_->PathOf(home)));
      return;
    }
    QCOMPARE(roots, (QStringList{"/", fixture_->PathOf(shown), fixture_->r1(), fixture_->r2()}));
    FileSystemTreeWidgetItem* root = RootItem(&chooser, fixture_->PathOf(shown));
    // The tree opens at the home, listed.
    QCOMPARE(chooser.tree()->currentItem(), root);
    QVERIFY(root->isExpanded());
    QCOMPARE(ChildNames(root), (QSet<QString>{"Documents", "Music"}));
    QCOMPARE(ChildNames(Open(&chooser, fixture_->PathOf(shown), "Documents")), QSet<QString>{"2024"});
    QVERIFY(chooser.checkPath(ann + "/Documents"));
    QCOMPARE(chooser.chosenFolders(), QStringList{ann + "/Documents"});
    // The system folder itself, and the other homes in it, stay out.
    QVERIFY(!ChildNames(RootItem(&chooser, fixture_->r1())).contains("sys"));
    QVERIFY(!chooser.checkPath(fixture_->PathOf("sys/home/bob")));
  }

  // Each listing is what find lists, less the folders the tree never
  // shows; links, FIFOs, devices and files never appear.
  void listingsEqualFindLessTheLeftOutFolders_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("left_out");
    QTest::newRow("a root: reserved names in any case and the injected system folder")
        << "." << QStringList{"SYSTEM VOLUME INFORMATION", "#Recycle", "$recycle.BIN", ".quillmarworkingdirectory", "sys"};
    QTest::newRow("the data folder: the program's folders") << "appdata" << QStringList{"LarkspanBackup", "Temp"};
    QTest::newRow("a plain folder") << "data" << QStringList{};
  }
  void listingsEqualFindLessTheLeftOutFolders() {
    QFETCH(QString, folder);
    QFETCH(QStringList, left_out);
    BackupChooser chooser(nullptr);
    FileSystemTreeWidgetItem* item =
        folder == "." ? Open(&chooser, fixture_->r1(), "") : Open(&chooser, fixture_->r1(), folder);
    QVERIFY(item != nullptr);
    QSet<QString> want = FindFolderNames(fixture_->PathOf(folder));
    QVERIFY(!want.isEmpty());
    for (const QString& name : left_out) QVERIFY2(want.remove(name), qPrintable(name + " is not in find's list"));
    QCOMPARE(ChildNames(item), want);
    for (const QString& never : {"link-dir", "fifo", "dev", "file.txt"}) QVERIFY(!ChildNames(item).contains(never));
    // Every child has the path of its folder, real and without a trailing
    // "/", and can be opened before it was listed.
    for (int i = 0; i < item->childCount(); ++i) {
      FileSystemTreeWidgetItem* child = Folder(item->child(i));
      if (child->isPlaceholder) continue;
      QCOMPARE(child->path, fixture_->PathOf(folder) + "/" + child->text(0));
      QCOMPARE(child->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    }
  }

  // "/" lists real folders only, never one of the system's.
  void systemRootListsNoSystemFolder() {
    qunsetenv("LARKSPAN_SYSTEM_PREFIXES");
    BackupChooser chooser(nullptr);
    FileSystemTreeWidgetItem* system_root = Open(&chooser, "/", "");
    const QSet<QString> listed = ChildNames(system_root);
    const QSet<QString> found = FindFolderNames("/");
    for (const QString& name : listed) QVERIFY2(found.contains(name), qPrintable(name));
    for (const char* system : {"proc", "sys", "dev", "run", "boot", "usr", "etc", "var", "bin", "sbin", "lib", "lib64"}) {
      QVERIFY2(!listed.contains(system), system);
    }
  }

  // A root on a RAM disk is listed and opens, but neither it nor its
  // folders can be checked; its folders are left out as RAM-disk folders.
  void ramDiskRootListsAndOpensButCannotBeChecked() {
    platform::testing::PrivateTmpfs tmpfs;
    LARKSPAN_QREQUIRE_PEER(tmpfs.Mount(fixture_->dir().path(), 1 << 20), "a tmpfs of the test's own needs root");
    QVERIFY(MakeDir(QString::fromStdString(tmpfs.path()) + "/inside"));
    fixture_->Apply({QString::fromStdString(tmpfs.path())});
    BackupChooser chooser(nullptr);
    FileSystemTreeWidgetItem* ram = RootItem(&chooser, RealPath(tmpfs.path()));
    QVERIFY(ram != nullptr);
    QVERIFY(!(ram->flags() & Qt::ItemIsUserCheckable));
    QCOMPARE(ram->blockState, 0);
    QCOMPARE(ram->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    chooser.tree()->expandItem(ram);
    QVERIFY(ram->isExpanded());
    QVERIFY(ram->holdsPlaceholder);
    QCOMPARE(FindFolderNames(QString::fromStdString(tmpfs.path())), QSet<QString>{"inside"});
    QVERIFY(ChildNames(ram).isEmpty());
    PressSpaceOn(&chooser, ram);
    QCOMPARE(ram->checkState(0), Qt::Unchecked);
    QVERIFY(!chooser.checkPath(RealPath(tmpfs.path()) + "/inside"));
    QVERIFY(chooser.chosenFolders().isEmpty());
  }

  // A folder that cannot be listed opens with no children; a readable one
  // beside it still lists.
  void unreadableFolderShowsNoChildren() {
    LARKSPAN_QRUN_WITHOUT_FILE_ACCESS_OVERRIDE();
    QCOMPARE(chmod((fixture_->r1() + "/locked").toUtf8().constData(), 0), 0);
    BackupChooser chooser(nullptr);
    FileSystemTreeWidgetItem* locked = Open(&chooser, fixture_->r1(), "locked");
    QVERIFY(locked != nullptr);
    QVERIFY(locked->isExpanded());
    QVERIFY(ChildNames(locked).isEmpty());
    QVERIFY(FindFolderNames(fixture_->r1() + "/locked").isEmpty());  // find cannot read it either
    QCOMPARE(ChildNames(Open(&chooser, fixture_->r1(), "docs")), (QSet<QString>{"a", "b"}));
  }

  // A name that is not UTF-8 cannot be shown or handed on as it is: such a
  // folder is left out, and its neighbours still list.
  void folderWhoseNameIsNotUtf8IsLeftOut() {
    const QByteArray odd = (fixture_->r1() + "/docs/").toUtf8() + QByteArray("bad-\xff\xfe-name");
    QCOMPARE(mkdir(odd.constData(), 0755), 0);
    BackupChooser chooser(nullptr);
    FileSystemTreeWidgetItem* docs = Open(&chooser, fixture_->r1(), "docs");
    QCOMPARE(ChildNames(docs), (QSet<QString>{"a", "b"}));
    QCOMPARE(FindFolderNames(fixture_->r1() + "/docs").size(), 3);
  }

  // Opening a folder again adds the folders made since, once each; folders
  // removed since stay until they are checked.
  void openingAgainAddsOnlyNewFolders() {
    BackupChooser chooser(nullptr);
    FileSystemTreeWidgetItem* docs = Open(&chooser, fixture_->r1(), "docs");
    QCOMPARE(ChildNames(docs), (QSet<QString>{"a", "b"}));
    QVERIFY(MakeDir(fixture_->r1() + "/docs/c"));
    QVERIFY(QDir(fixture_->r1() + "/docs/b").removeRecursively());
    chooser.tree()->collapseItem(docs);
    chooser.tree()->expandItem(docs);
    QCOMPARE(ChildNames(docs), (QSet<QString>{"a", "b", "c"}));
    QCOMPARE(docs->childCount(), 4);  // the placeholder, a, b, c
    FileSystemTreeWidgetItem* placeholder = Folder(docs->child(0));
    QVERIFY(placeholder->isPlaceholder && placeholder->isHidden() && placeholder->text(0).isEmpty());
  }

 private:
  std::unique_ptr<ChooserFixture> fixture_;
};

class BackupChooserChoiceTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    fixture_ = std::make_unique<ChooserFixture>();
    QVERIFY(fixture_->ok());
    fixture_->Apply();
  }
  void cleanup() { fixture_.reset(); }

  // Steps: "+P" checkPath, "-P" uncheckPath, "kP" Space on P's item (P
  // opened first). P is below R1, "R2:P" below R2, "." is R1.
  void chosenFoldersFollowTheCheckMarks_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("excluded");  // of the first chosen folder
    QTest::addColumn<QString>("partly");         // a folder then partially checked, or ""
    QTest::newRow("check data after data/photos: data alone")
        << QStringList{"+data/photos", "+data"} << QStringList{"data"} << QStringList{} << "";
    QTest::newRow("check data/photos under a chosen data: nothing changes")
        << QStringList{"+data", "+data/photos"} << QStringList{"data"} << QStringList{} << "";
    QTest::newRow("uncheck data/photos: the exclusion /photos, data stays")
        << QStringList{"+data", "-data/photos"} << QStringList{"data"} << QStringList{"/photos"} << "data";
    QTest::newRow("uncheck every listed child: data stays through its placeholder")
        << QStringList{"+data", "-data/music", "-data/photos", "-data/tmp", "-data/video"} << QStringList{"data"}
        << QStringList{"/music", "/photos", "/tmp", "/video"} << "data";
    QTest::newRow("a deeper exclusion") << QStringList{"+data", "-data/photos/2015"} << QStringList{"data"}
                                        << QStringList{"/photos/2015"} << "data/photos";
    QTest::newRow("check an excluded folder again: no exclusion")
        << QStringList{"+data", "-data/photos", "+data/photos"} << QStringList{"data"} << QStringList{} << "";
    QTest::newRow("uncheck a root: every chosen folder on it goes")
        << QStringList{"+data/photos", "+tmp", "+R2:x", "-."} << QStringList{"R2:x"} << QStringList{} << "";
    QTest::newRow("check a root: it alone") << QStringList{"+data", "+tmp", "+."} << QStringList{"."}
                                            << QStringList{} << "";
    QTest::newRow("separate folders keep their order")
        << QStringList{"+tmp", "+data/music"} << QStringList{"tmp", "data/music"} << QStringList{} << "data";
    QTest::newRow("by the keyboard: data, then data/photos")
        << QStringList{"kdata", "kdata/photos"} << QStringList{"data"} << QStringList{"/photos"} << "data";
    QTest::newRow("by the keyboard: children first, then their folder")
        << QStringList{"kdata/music", "kdata/tmp", "kdata"} << QStringList{"data"} << QStringList{} << "";
  }
  void chosenFoldersFollowTheCheckMarks() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, excluded);
    QFETCH(QString, partly);
    BackupChooser chooser(nullptr);
    for (const QString& step : steps) {
      const QString path = fixture_->PathOf(step.mid(1));
      if (step[0] == '+') {
        QVERIFY2(chooser.checkPath(path), qPrintable(step));
      } else if (step[0] == '-') {
        QVERIFY2(chooser.uncheckPath(path), qPrintable(step));
      } else {
        const QString spec = step.mid(1);
        FileSystemTreeWidgetItem* item = spec.startsWith("R2:") ? Open(&chooser, fixture_->r2(), spec.mid(3))
                                                                 : Open(&chooser, fixture_->r1(), spec);
        QVERIFY(item != nullptr);
        PressSpaceOn(&chooser, item);
      }
    }
    QCOMPARE(chooser.chosenFolders(), fixture_->PathsOf(chosen));
    QStringList got;
    chooser.getExcludedSubPaths(chooser.chosenFolders().value(0), &got);
    QCOMPARE(got, excluded);
    if (!partly.isEmpty()) {
      QCOMPARE(Open(&chooser, fixture_->r1(), partly)->checkState(0), Qt::PartiallyChecked);
    }
  }

  // The exclusions of a folder and of a root both begin with the
  // separator.
  void excludedSubPathsOfAFolderAndOfARoot_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("unchecked");
    QTest::newRow("a folder") << "data" << "data/tmp";
    QTest::newRow("a root") << "." << "tmp";
    QTest::newRow("the second root") << "R2:" << "R2:tmp";
  }
  void excludedSubPathsOfAFolderAndOfARoot() {
    QFETCH(QString, folder);
    QFETCH(QString, unchecked);
    BackupChooser chooser(nullptr);
    const QString folder_path = folder == "R2:" ? fixture_->r2() : fixture_->PathOf(folder);
    QVERIFY(chooser.checkPath(folder_path));
    QVERIFY(chooser.uncheckPath(fixture_->PathOf(unchecked)));
    QCOMPARE(chooser.chosenFolders(), QStringList{folder_path});
    QStringList excluded{"stale"};
    chooser.getExcludedSubPaths(folder_path, &excluded);
    QCOMPARE(excluded, QStringList{"/tmp"});
  }

  // A folder that cannot be reached changes no check mark and no chosen
  // folder, and says so; nor does asking for its exclusions give an
  // ancestor's.
  void unreachableFolderChangesNothing_data() {
    QTest::addColumn<bool>("check");
    QTest::addColumn<QString>("target");
    for (const bool check : {true, false}) {
      const char* verb = check ? "check" : "uncheck";
      QTest::addRow("%s a folder deleted after it was listed", verb) << check << "data/video";
      QTest::addRow("%s a folder deleted before it was listed", verb) << check << "data/photos/2015";
      QTest::addRow("%s a folder on a missing root", verb) << check << "/no-such-root-of-the-test/data";
      QTest::addRow("%s a file", verb) << check << "file.txt";
      QTest::addRow("%s a link to a folder", verb) << check << "link-dir";
    }
  }
  void unreachableFolderChangesNothing() {
    QFETCH(bool, check);
    QFETCH(QString, target);
    BackupChooser chooser(nullptr);
    QVERIFY(chooser.checkPath(fixture_->PathOf("data")));
    QVERIFY(chooser.uncheckPath(fixture_->PathOf("data/music")));
    QVERIFY(Open(&chooser, fixture_->r1(), "data/video") != nullptr);
    QVERIFY(QDir(fixture_->PathOf("data/video")).removeRecursively());
    QVERIFY(QDir(fixture_->PathOf("data/photos/2015")).removeRecursively());
    const std::map<QString, int> before = States(&chooser);
    const QStringList chosen_before = chooser.chosenFolders();
    const QString path = target.startsWith('/') ? target : fixture_->PathOf(target);
    QCOMPARE(check ? chooser.checkPath(path) : chooser.uncheckPath(path), false);
    // The walk may list folders on its way; what was there keeps its state.
    const std::map<QString, int> after = States(&chooser);
    for (const auto& [item, state] : before) {
      QVERIFY2(after.count(item) == 1 && after.at(item) == state, qPrintable(item));
    }
    QCOMPARE(chooser.chosenFolders(), chosen_before);
    QVERIFY(fixture_->Log().contains("Cannot expand item to"));
    QStringList excluded{"stale"};
    chooser.getExcludedSubPaths(path, &excluded);
    QVERIFY(excluded.isEmpty());
  }

  // A folder made after its parent was listed is still found (the folder
  // settings page checks every stored folder so).
  void folderMadeAfterTheListingIsReached() {
    BackupChooser chooser(nullptr);
    QVERIFY(Open(&chooser, fixture_->r1(), "data") != nullptr);
    QVERIFY(MakeDir(fixture_->PathOf("data/new")));
    QVERIFY(chooser.checkPath(fixture_->PathOf("data/new")));
    QCOMPARE(chooser.chosenFolders(), QStringList{fixture_->PathOf("data/new")});
  }

  // A folder made inside a chosen folder with an exclusion is chosen with
  // it when the folder is listed again, not excluded; inside a folder that
  // only holds chosen folders it stays unchecked.
  void folderMadeLaterTakesTheStateOfWhatWasNotListed_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("made");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("excluded");  // of R1/data when chosen
    QTest::newRow("inside a chosen folder with an exclusion")
        << QStringList{"+data", "-data/photos"} << "data/new" << int(Qt::Checked) << QStringList{"/photos"};
    QTest::newRow("inside a folder holding a chosen folder")
        << QStringList{"+data/music"} << "data/new" << int(Qt::Unchecked) << QStringList{};
    QTest::newRow("inside a chosen folder") << QStringList{"+data"} << "data/new" << int(Qt::Checked)
                                            << QStringList{};
  }
  void folderMadeLaterTakesTheStateOfWhatWasNotListed() {
    QFETCH(QStringList, steps);
    QFETCH(QString, made);
    QFETCH(int, state);
    QFETCH(QStringList, excluded);
    BackupChooser chooser(nullptr);
    for (const QString& step : steps) {
      const QString path = fixture_->PathOf(step.mid(1));
      QVERIFY(step[0] == '+' ? chooser.checkPath(path) : chooser.uncheckPath(path));
    }
    const QStringList chosen = chooser.chosenFolders();
    FileSystemTreeWidgetItem* data = Open(&chooser, fixture_->r1(), "data");
    QVERIFY(MakeDir(fixture_->PathOf(made)));
    chooser.tree()->collapseItem(data);
    chooser.tree()->expandItem(data);
    FileSystemTreeWidgetItem* item = Open(&chooser, fixture_->r1(), made);
    QVERIFY(item != nullptr);
    QCOMPARE(int(item->checkState(0)), state);
    QCOMPARE(chooser.chosenFolders(), chosen);
    if (chosen.contains(fixture_->PathOf("data"))) {
      QStringList got;
      chooser.getExcludedSubPaths(fixture_->PathOf("data"), &got);
      QCOMPARE(got, excluded);
    }
  }

  // A folder gone between its listing and its check is not chosen and
  // leaves the tree.
  void folderGoneBeforeItsCheckIsNotChosen() {
    BackupChooser chooser(nullptr);
    FileSystemTreeWidgetItem* video = Open(&chooser, fixture_->r1(), "data/video");
    QVERIFY(video != nullptr);
    QVERIFY(QDir(fixture_->PathOf("data/video")).removeRecursively());
    PressSpaceOn(&chooser, video);
    QVERIFY(chooser.chosenFolders().isEmpty());
    FileSystemTreeWidgetItem* data = Open(&chooser, fixture_->r1(), "data");
    QTRY_VERIFY(!ChildNames(data).contains("video"));
    QCOMPARE(data->checkState(0), Qt::Unchecked);
    QVERIFY(fixture_->Log().contains("is no longer there"));
  }

  // resetSelection unchecks everything and opens the tree at home.
  void resetSelectionUnchecksAndOpensHome() {
    BackupChooser chooser(nullptr);
    QCOMPARE(Folder(chooser.tree()->currentItem())->path, fixture_->PathOf("docs"));
    QVERIFY(chooser.checkPath(fixture_->PathOf("data")));
    QVERIFY(chooser.checkPath(fixture_->PathOf("R2:x")));
    chooser.resetSelection();
    QVERIFY(chooser.chosenFolders().isEmpty());
    for (const auto& [path, state] : States(&chooser)) QVERIFY2(state == Qt::Unchecked, qPrintable(path));
    QCOMPARE(Folder(chooser.tree()->currentItem())->path, fixture_->PathOf("docs"));
    QVERIFY(chooser.tree()->currentItem()->isExpanded());
    QVERIFY(!RootItem(&chooser, fixture_->r2())->isExpanded());
  }

  void destinationFromAServerPath_data() {
    QTest::addColumn<QString>("server_path");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("home") << "home" << "home/Backup/PC1" << "/home/Larkspan/Backup/PC1";
    QTest::newRow("home/Backup") << "home/Backup" << "home/Backup/PC1" << "/home/Larkspan/Backup/PC1";
    QTest::newRow("photo") << "photo" << "photo/PC1" << "/photo/PC1";
    QTest::newRow("photo/2015") << "photo/2015" << "photo/2015/PC1" << "/photo/2015/PC1";
    QTest::newRow("Home is not home") << "Home" << "Home/PC1" << "/Home/PC1";
    QTest::newRow("empty") << "" << "" << Text("backup_chooser_no_folder_selected");
    // A server's folder names are shown as written, never read as markup.
    QTest::newRow("markup in a folder name") << "photo/<b>x</b>" << "photo/<b>x</b>/PC1" << "/photo/<b>x</b>/PC1";
  }
  void destinationFromAServerPath() {
    QFETCH(QString, server_path);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    BackupChooser chooser(nullptr);
    ConnectionEntry entry;
    entry.conn_info.computer_name = ustring("PC1");
    chooser.setConnection(entry, {});
    chooser.resize(900, 300);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    QSignalSpy signalled(&chooser, &BackupChooser::sigUpdateServerSyncInfo);
    chooser.setServerSyncPath(server_path);
    QCOMPARE(signalled.count(), 1);
    QCOMPARE(chooser.getServerSyncPath(), stored);
    QCOMPARE(chooser.displayText(), shown);
    QCOMPARE(chooser.destinationLabel()->text(), shown);
    QCOMPARE(chooser.destinationLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(chooser.destinationLabel()->styleSheet().contains("red"), server_path.isEmpty());
    QCOMPARE(chooser.destinationLabel()->styleSheet().contains("#0086E6"), !server_path.isEmpty());
  }

  void existingDestinationShowsAsItIs() {
    BackupChooser chooser(nullptr);
    ConnectionEntry entry;
    entry.conn_info.computer_name = ustring("PC1");
    chooser.setConnection(entry, {});
    chooser.resize(900, 300);
    QSignalSpy signalled(&chooser, &BackupChooser::sigUpdateServerSyncInfo);
    chooser.setRemotePath("home/Backup/OLD-PC");
    QCOMPARE(signalled.count(), 0);
    QCOMPARE(chooser.getServerSyncPath(), QString("home/Backup/OLD-PC"));
    QCOMPARE(chooser.displayText(), QString("/home/Larkspan/Backup/OLD-PC"));
  }

  // The name from the server folder dialog is taken only as one clean
  // path component.
  void computerNameFromTheDialog_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kept");
    QTest::newRow("a parent and a separator") << "../x" << "PC1";
    QTest::newRow("a separator") << "a/b" << "PC1";
    QTest::newRow("a backslash") << "a\\b" << "PC1";
    QTest::newRow("a blank in front") << " pc" << "PC1";
    QTest::newRow("a blank behind") << "pc " << "PC1";
    QTest::newRow("a dot") << "." << "PC1";
    QTest::newRow("two dots") << ".." << "PC1";
    QTest::newRow("empty") << "" << "PC1";
    QTest::newRow("a line break") << "pc\nx" << "PC1";
    QTest::newRow("a clean name") << "PC-1" << "PC-1";
    QTest::newRow("a clean name with a blank inside") << "Ann's PC" << "Ann's PC";
  }
  void computerNameFromTheDialog() {
    QFETCH(QString, name);
    QFETCH(QString, kept);
    BackupChooser chooser(nullptr);
    ConnectionEntry entry;
    entry.conn_info.computer_name = ustring("PC1");
    chooser.setConnection(entry, {});
    chooser.slotUpdatePCName(name);
    QCOMPARE(chooser.computerName(), kept);
    chooser.setServerSyncPath("photo");
    QCOMPARE(chooser.getServerSyncPath(), "photo/" + kept);
    QCOMPARE(fixture_->Log().contains("not one clean name"), kept != name);
  }

  // A long destination is elided in its middle to the room there is, and
  // fitted again when that room changes.
  void longDestinationIsElidedInTheMiddle() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* chooser = new BackupChooser(&window);
    layout->addWidget(chooser);
    ConnectionEntry entry;
    entry.conn_info.computer_name = ustring("PC-END");
    chooser->setConnection(entry, {});
    window.resize(620, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString long_folder = "photo/" + QString("very long folder name ").repeated(12).trimmed();
    chooser->setServerSyncPath(long_folder);
    QApplication::processEvents();  // the row is laid out again for the new text
    const QString full = chooser->displayText();
    const QString narrow = chooser->destinationLabel()->text();
    QVERIFY2(narrow.contains(QChar(0x2026)) && narrow != full, qPrintable(narrow));
    QVERIFY(narrow.startsWith("/photo/"));
    QVERIFY(narrow.endsWith("PC-END"));
    // The whole line fits: the label ends before the Select button, which
    // ends inside the chooser.
    const QRect label = chooser->destinationLabel()->geometry();
    const QRect select = chooser->selectButton()->geometry();
    QVERIFY2(label.right() < select.left() && select.right() < chooser->width(),
             qPrintable(QString("label %1-%2, button %3-%4, width %5")
                            .arg(label.left()).arg(label.right()).arg(select.left()).arg(select.right())
                            .arg(chooser->width())));
    const QFontMetrics metrics(chooser->destinationLabel()->font());
    QVERIFY(metrics.horizontalAdvance(narrow) <= label.width());
    window.resize(1000, 300);
    QTRY_VERIFY(chooser->destinationLabel()->text().size() > narrow.size());
    const QString wide = chooser->destinationLabel()->text();
    chooser->setSelectButtonHidden(true);
    QVERIFY(chooser->destinationLabel()->text().size() > wide.size());
  }

  // Tab goes from the widget before the chooser through its description,
  // the tree, the destination's title, the destination and Select, which
  // is handed back as the last; the first root is then current.
  void tabOrderRunsThroughTheChooser() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QPushButton("before", &window);
    layout->addWidget(before);
    auto* chooser = new BackupChooser(&window);
    layout->addWidget(chooser);
    QWidget* last = nullptr;
    chooser->setTabOrderFrom(before, &last);
    QCOMPARE(last, static_cast<QWidget*>(chooser->selectButton()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    before->setFocus(Qt::OtherFocusReason);
    QStringList visited;
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      visited << (focus == chooser->tree()                 ? QString("tree")
                  : focus == chooser->destinationLabel()   ? QString("destination")
                  : focus == chooser->selectButton()       ? QString("select")
                  : qobject_cast<QLabel*>(focus) != nullptr ? QString("label")
                                                           : QString("other"));
    }
    QCOMPARE(visited, (QStringList{"label", "tree", "label", "destination", "select"}));
    chooser->selectFirstItem();
    QCOMPARE(chooser->tree()->currentItem(), chooser->tree()->topLevelItem(0));
  }

  // Select outside the wizard's folder page only logs.
  void selectOutsideTheFolderPageOnlyLogs() {
    QWidget parent;
    auto* chooser = new BackupChooser(&parent);
    QTest::mouseClick(chooser->selectButton(), Qt::LeftButton);
    QVERIFY(fixture_->Log().contains("[WARNING]"));
    QVERIFY(fixture_->Log().contains("Can not find parent or grandparent"));
    QVERIFY(QApplication::topLevelWidgets().size() >= 1);
    for (QWidget* widget : QApplication::topLevelWidgets()) QVERIFY(!widget->isVisible());
  }

 private:
  std::unique_ptr<ChooserFixture> fixture_;
};

namespace {

// Remembers where each row's check box went, by the row's text.
class CheckRecordingDelegate : public ItemDelegate {
 public:
  using ItemDelegate::ItemDelegate;
  mutable std::map<QString, QRect> check_by_text;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painting_ = index.data(Qt::DisplayRole).toString();
    ItemDelegate::paint(painter, option, index);
  }

 protected:
  void drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                 Qt::CheckState state) const override {
    check_by_text[painting_] = rect;
    ItemDelegate::drawCheck(painter, option, rect, state);
  }

 private:
  mutable QString painting_;
};

// Whether `picture` is what `drawn` shows at `rect`, over the pixels the
// picture covers.
bool Shows(const QImage& drawn, const QRect& rect, const QString& picture) {
  QImage mark(rect.size(), QImage::Format_ARGB32_Premultiplied);
  mark.fill(Qt::transparent);
  QPainter painter(&mark);
  painter.drawPixmap(mark.rect(), QPixmap(picture));
  painter.end();
  int covered = 0;
  for (int y = 0; y < rect.height(); ++y) {
    for (int x = 0; x < rect.width(); ++x) {
      const QRgb want = mark.pixel(x, y);
      if (qAlpha(want) != 255) continue;
      ++covered;
      if ((drawn.pixel(rect.left() + x, rect.top() + y) & 0xFFFFFF) != (want & 0xFFFFFF)) return false;
    }
  }
  return covered > 0;
}

}  // namespace

// The chooser on a real X display: the disabled boxes of "/" and of a root
// on a RAM disk, the partial mark of a root over a chosen folder, the full
// mark of a chosen folder with an exclusion, and a screenshot of it all
// (build/test-screenshots/backup-chooser.png).
class BackupChooserLookTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void partialAndDisabledCheckBoxes() {
    ChooserFixture fixture;
    QVERIFY(fixture.ok());
    platform::testing::PrivateTmpfs tmpfs;
    const bool ram_root = tmpfs.Mount(fixture.dir().path(), 1 << 20);
    LARKSPAN_QREQUIRE_PEER(ram_root, "a tmpfs of the test's own needs root");
    fixture.Apply({QString::fromStdString(tmpfs.path())});
    QWidget window;
    window.setStyleSheet("QWidget#window { background: white; }");
    window.setObjectName("window");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 10, 0, 10);
    auto* chooser = new BackupChooser(&window);
    layout->addWidget(chooser);
    auto* delegate = new CheckRecordingDelegate(chooser->tree());
    chooser->tree()->setItemDelegate(delegate);
    ConnectionEntry entry;
    entry.conn_info.computer_name = ustring("PC1");
    chooser->setConnection(entry, {});
    window.resize(620, 520);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    chooser->setServerSyncPath("home");
    QVERIFY(chooser->checkPath(fixture.PathOf("data")));
    QVERIFY(chooser->uncheckPath(fixture.PathOf("data/photos")));
    chooser->tree()->collapseItem(Open(chooser, fixture.r1(), "docs"));
    chooser->tree()->collapseItem(RootItem(chooser, fixture.PathOf("docs")));
    chooser->selectFirstItem();
    QCursor::setPos(window.mapToGlobal(QPoint(610, 510)));
    QTest::qWait(50);
    const QImage drawn = chooser->tree()->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QString ram = RealPath(tmpfs.path());
    const struct {
      QString text;
      const char* picture;
    } kRows[] = {
        {"/", ":/images/checkbox1_disable.png"},          // blocked
        {ram, ":/images/checkbox1_disable.png"},          // a RAM disk
        {fixture.r1(), ":/images/checkbox3_normal.png"},  // partial: holds a chosen folder
        {"data", ":/images/checkbox4_normal.png"},        // chosen, with an exclusion
        {"photos", ":/images/checkbox1_normal.png"},      // the exclusion
        {"music", ":/images/checkbox2_normal.png"},       // inside the chosen folder
    };
    for (const auto& row : kRows) {
      QVERIFY2(delegate->check_by_text.count(row.text) == 1, qPrintable(row.text + " drew no check box"));
      QVERIFY2(Shows(drawn, delegate->check_by_text[row.text], row.picture),
               qPrintable(row.text + " does not show " + row.picture));
    }
    const QString shots = QString(LARKSPAN_BINARY_DIR) + "/test-screenshots";
    QVERIFY(QDir().mkpath(shots));
    QVERIFY(window.grab().save(shots + "/backup-chooser.png"));
    // What the X server itself shows, where ImageMagick is there.
    if (larkspan::testing::ProgramOnPath("import")) {
      QProcess import;
      import.start("import", {"-window", "root", "-crop", "700x400+0+0", shots + "/backup-chooser-screen.png"});
      QVERIFY(import.waitForFinished(60000));
    }
  }
};

LARKSPAN_QT_WIDGETS_TEST(BackupChooserTreeTest);
LARKSPAN_QT_WIDGETS_TEST(BackupChooserChoiceTest);
LARKSPAN_QT_WINDOW_TEST(BackupChooserLookTest);
#include "backup-chooser_test.moc"
