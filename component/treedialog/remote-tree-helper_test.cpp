// The server folder tree in the folder tree dialog against the stand-in NAS
// program over TLS on loopback, trusted through the test's CA bundle: the
// shares (home first, read-only ones marked, those a task backs up grey),
// listings on every expansion, folders made on the server (checked with
// nas-client), each refusal of the stand-in shown with its text and the new
// item gone, names that would point elsewhere left out, the choice
// reported by the two signals, the conflict tests and the build gates.
// In a program tree of its own (a hard link of this program in
// Larkspan.app/bin, the staged pictures and filter lists, one rule added),
// the global filter's refusals and screenshots of the dialog on Xvfb.
#include "component/treedialog/remote-tree-helper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QtTest/QtTest>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "component/file-system-tree-widget-item.h"
#include "component/message-label.h"
#include "component/quil-button.h"
#include "component/quil-folder-chooser.h"
#include "component/quil-message-sheet.h"
#include "component/quil-tree-widget.h"
#include "component/testing/kit-test-env.h"
#include "component/ui-resource-manager.h"
#include "gui-data/system-db.h"
#include "lib/channel/channel.h"
#include "lib/protocol/error-codes/server-codes.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/bh-manager.h"
#include "libui/testing/run-program.h"
#include "libui/ui-string-table.h"

using larkspan::testing::EngineE2E;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using libui::testing::Q;
using libui::testing::RunProgram;

namespace {

constexpr int kCeilingMs = 60000;  // guards against a hang only

// Rows of the text table the tests read.
constexpr int kReadOnly = 167;
constexpr int kReadOnlyTooltip = 173;
constexpr int kShareEnabled = 77;
constexpr int kInvalidFolder = 49;
constexpr int kConflictFolder = 40;
constexpr int kShareNameDuplicate = 141;

QString Text(int row) { return UiStringTable::get(row); }

// Answers every message sheet with an OK button that shows over `window`:
// keeps its text, runs `before_ok` (a screenshot), then clicks OK. Wait
// sheets (no button) are left to end by themselves. Works inside the
// sheets' local loops, which deliver timers.
class SheetAnswerer : public QObject {
 public:
  explicit SheetAnswerer(QWidget* window) : window_(window) {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
  }

  QStringList messages;
  std::function<void(QuilMessageSheet*)> before_ok;
  int wait_sheets_seen = 0;

 private:
  void Poll() {
    for (QuilMessageSheet* sheet : window_->findChildren<QuilMessageSheet*>()) {
      if (!sheet->isVisible()) continue;
      QAbstractButton* ok = sheet->button(QDialogButtonBox::Ok);
      if (ok == nullptr) {
        ++wait_sheets_seen;
        continue;
      }
      const QList<MessageLabel*> labels = sheet->findChildren<MessageLabel*>();
      messages << (labels.isEmpty() ? QString() : QTextDocumentFragment::fromHtml(labels.first()->text()).toPlainText());
      if (before_ok) before_ok(sheet);
      ok->click();
    }
  }

  QWidget* window_;
  QTimer timer_;
};

FileSystemTreeWidgetItem* FindIn(QTreeWidgetItem* parent, const QString& path) {
  for (int i = 0; i < parent->childCount(); ++i) {
    auto* child = dynamic_cast<FileSystemTreeWidgetItem*>(parent->child(i));
    if (child == nullptr) continue;
    if (child->path == path) return child;
    if (FileSystemTreeWidgetItem* below = FindIn(child, path)) return below;
  }
  return nullptr;
}

// Runs `fn` from inside an event loop, as a key or click of the user
// arrives, and keeps the loop running until `done` holds (the editor's
// Enter commits through a queued call) or the ceiling passes: what the
// handlers delete later (a closed editor) goes after them, never inside a
// wait sheet's loop that they start.
void FromEventLoop(const std::function<void()>& fn, const std::function<bool()>& done = [] { return true; }) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(0, &loop, [&] {
    fn();
    poll.start(1);
  });
  QTimer::singleShot(kCeilingMs, &loop, &QEventLoop::quit);
  loop.exec();
}

QStringList ChildTexts(QTreeWidgetItem* item) {
  QStringList texts;
  for (int i = 0; i < item->childCount(); ++i) texts << item->child(i)->text(0);
  return texts;
}

// The texts of `item`'s children, which must be in the tree's ascending
// order (the locale's, so the test compares them as a sorted set).
QStringList SortedChildTexts(QTreeWidgetItem* item) {
  for (int i = 1; i < item->childCount(); ++i) {
    if (*item->child(i) < *item->child(i - 1)) return QStringList{"not sorted:"} + ChildTexts(item);
  }
  QStringList texts = ChildTexts(item);
  texts.sort();
  return texts;
}

// The stand-in with the account "demo" and its shares home, photo and
// docs; a system database of the test's own with the connection row signed
// in to it (its build from the identity test, as the wizard keeps it), and
// the connection in the GUI's registry (its share monitor stopped).
class Rig {
 public:
  Rig() : dir_("remote-tree"), e2e_(dir_.path("e2e")) {}
  ~Rig() {
    BHManager::getInstance().clear();
    SystemDB::deinitialize();
  }

  bool Start(const std::vector<std::string>& faults = {}) {
    const std::string db = dir_.path("db");
    ::mkdir(db.c_str(), 0700);
    if (SystemDB::initialize(ustring(db + "/sys.sqlite")) != 0) return false;
    std::filesystem::create_directories(e2e_.nas_data());
    WriteFileBytes(e2e_.nas_data() + "/views.conf", "demo photo\ndemo docs\n");
    if (!e2e_.StartNas(faults)) return false;
    // The test's CA bundle: the stand-in's certificate alone.
    bundle_ = dir_.path("certs.pem");
    if (!QFile::copy(Q(e2e_.nas_data() + "/cert.pem"), Q(bundle_))) return false;
    Channel::SetVerifyCAPath(ustring(bundle_));
    qputenv("LARKSPAN_PASSWORD", QByteArray::fromStdString(e2e_.password()));

    ConnectionInfo& c = entry_.conn_info;
    c.c_mode = AutoConnectResult::METHOD_DIRECT_LAN;
    c.server_name = c.server_ip = ustring("127.0.0.1");
    c.server_port = e2e_.nas_port();
    c.username = ustring(EngineE2E::kUser);
    c.password = ustring(e2e_.password());
    c.computer_name = ustring("test-pc");
    c.use_ssl = true;
    if (ProBHGetSvrAuth(&c, entry_.proxy_info, entry_.tunnel_info, "") != 0) return false;
    if (!ReadBuild()) return false;
    if (SystemDB::setConnectionEntry(c, entry_.proxy_info, entry_.tunnel_info) != 0) return false;
    if (ProBHGetListViewBySession(&views_, c, entry_.proxy_info, entry_.tunnel_info, nullptr) != 0) return false;
    if (views_.size() != 3) return false;
    BHManager::getInstance().addConnection(entry_);
    BHManager::getInstance().stopShareMonitor(c.conn_id);
    return true;
  }

  // The server's build, by the identity test, into the connection.
  bool ReadBuild() {
    return ProCommonTestConnect(entry_, true, &entry_.conn_info.version_info, nullptr) == 0;
  }

  const View& view(const std::string& name) const {
    for (const View& v : views_) {
      if (v.name.str() == name) return v;
    }
    return views_.front();
  }
  const std::list<View>& views() const { return views_; }
  ConnectionEntry& entry() { return entry_; }
  uint64_t conn_id() const { return entry_.conn_info.conn_id; }
  EngineE2E& nas() { return e2e_; }
  // The stand-in's count of `action` requests once every request made so
  // far is in its stats file: it writes the file after each reply, so a
  // request of nas-client's own ("list_version", which nothing else sends)
  // is sent and its count waited for first.
  uint64_t Requests(const std::string& action) {
    const uint64_t barriers = e2e_.Counter("requests.list_version");
    (void)NasClient("home", {"versions", "/"});
    QElapsedTimer waited;
    waited.start();
    while (e2e_.Counter("requests.list_version") <= barriers && waited.elapsed() < kCeilingMs) QTest::qWait(5);
    return e2e_.Counter("requests." + action);
  }

  // nas-client (trusting the same bundle) on `view`: its output, or
  // "FAILED: ..." when it failed.
  QString NasClient(const std::string& view_name, const QStringList& command) {
    QStringList args{"--host", "127.0.0.1", "--port", QString::number(e2e_.nas_port()), "--user",
                     EngineE2E::kUser, "--view", QString::number(view(view_name).view_id), "--ca", Q(bundle_)};
    const auto r = RunProgram(LARKSPAN_BINARY_DIR "/bin/nas-client", args + command);
    return r.code == 0 ? QString::fromUtf8(r.out) : "FAILED: " + QString::fromUtf8(r.out);
  }
  bool MakeFolder(const std::string& view_name, const QString& path) {
    return !NasClient(view_name, {"mkdir", path}).startsWith("FAILED");
  }

  // A task row of this connection in the system database.
  bool StoreTask(uint64_t view_id, const std::string& share, const std::string& remote_path) {
    SessionInfo s;
    s.conn_id = conn_id();
    s.view_id = view_id;
    s.share_name = ustring(share);
    s.remote_path = ustring(remote_path);
    s.sync_folder = ustring(dir_.path("local-" + std::to_string(++tasks_)));
    return SystemDB::addNewSessionInfo(s) == 0;
  }
  // A task of this connection in the GUI's registry only.
  void RegisterTask(uint64_t view_id, const std::string& remote_path) {
    SessionInfo s;
    s.id = 1000 + ++tasks_;
    s.conn_id = conn_id();
    s.view_id = view_id;
    s.share_name = ustring("registered");
    s.remote_path = ustring(remote_path);
    BHManager::getInstance().addSession(s);
  }

 private:
  TempDir dir_;
  EngineE2E e2e_;
  std::string bundle_;
  ConnectionEntry entry_;
  std::list<View> views_;
  int tasks_ = 0;
};

// The dialog in mode 2 with a RemoteTreeHelper for `rig`'s server, shown,
// its sheets answered.
class Tree {
 public:
  explicit Tree(Rig& rig, bool skip_conflict_check = true, std::list<View> views = {}) : dialog_(2) {
    helper_.setConnection(rig.entry());
    ServerSyncInfo info;
    info.server_name = "127.0.0.1";
    info.connection_id = rig.conn_id();
    info.views = views.empty() ? rig.views() : views;
    helper_.setServerSyncInfo(info);
    helper_.skipConflictCheck = skip_conflict_check;
    dialog_.setTreeHelper(&helper_);
    dialog_.initialize();
    dialog_.setName("test-pc");
    answerer_ = std::make_unique<SheetAnswerer>(&dialog_);
    dialog_.show();
  }

  QuilTreeDialog& dialog() { return dialog_; }
  RemoteTreeHelper& helper() { return helper_; }
  QuilTreeWidget* tree() { return dialog_.context()->tree; }
  SheetAnswerer& sheets() { return *answerer_; }
  QPushButton* newFolderButton() { return dialog_.context()->folderChooser->findChild<QPushButton*>(); }

  FileSystemTreeWidgetItem* item(const QString& path) { return FindIn(tree()->invisibleRootItem(), path); }
  // Expands `path` as a click on its arrow does (the listing runs behind
  // the wait sheet before this returns).
  FileSystemTreeWidgetItem* Expand(const QString& path) {
    FileSystemTreeWidgetItem* it = item(path);
    if (it != nullptr) FromEventLoop([it] { it->setExpanded(true); });
    return it;
  }
  // Makes `parent` current, presses the new-folder button, types `name`
  // into the new item's editor and presses Enter. False when no editor
  // opened.
  bool NewFolder(const QString& parent, const QString& name) {
    FileSystemTreeWidgetItem* it = item(parent);
    if (it == nullptr) return false;
    tree()->setCurrentItem(it);
    if (!newFolderButton()->isEnabled()) return false;
    FromEventLoop([this] { newFolderButton()->click(); });
    QuilTreeDialogContext* c = dialog_.context();
    if (c->editingItem == nullptr || !c->isNewFolder) return false;
    auto* editor = qobject_cast<QLineEdit*>(tree()->itemWidget(c->editingItem, 0));
    if (editor == nullptr) return false;
    QTest::keyClicks(editor, name);
    FromEventLoop([editor] { QTest::keyClick(editor, Qt::Key_Return); },
                  [c] { return c->editingItem == nullptr && !c->isNewFolder; });
    return c->editingItem == nullptr && !c->isNewFolder;
  }
  // Makes `path` current and presses OK.
  void Accept(const QString& path) {
    tree()->setCurrentItem(item(path));
    FromEventLoop([this] { dialog_.context()->okButton->click(); });
  }


 private:
  RemoteTreeHelper helper_;  // outlives the dialog
  QuilTreeDialog dialog_;
  std::unique_ptr<SheetAnswerer> answerer_;
};

// Runs `function` of the probe class `RemoteTreeProbe` of this program in
// a program tree of its own: the program hard-linked into Larkspan.app/bin,
// the staged pictures, and conf/ with the staged filter lists, to which
// `filter_rule` and `old_filter_rule` are added (filter-v4150 and filter).
libui::testing::Run RunInTree(const char* function, const std::string& filter_rule,
                              const std::string& old_filter_rule) {
  namespace fs = std::filesystem;
  TempDir base("remote-tree-install");
  const fs::path app = fs::path(base.path()) / "Larkspan.app";
  std::error_code ec;
  fs::create_directories(app / "bin", ec);
  fs::create_directories(app / "conf", ec);
  fs::create_directories(fs::path(base.path()) / "data", ec);
  fs::create_symlink(fs::path(LARKSPAN_STAGE_DIR) / "Larkspan.app" / "images", app / "images", ec);
  const fs::path staged = fs::path(LARKSPAN_STAGE_DIR) / "Larkspan.app" / "conf";
  WriteFileBytes((app / "conf" / "filter-v4150").string(),
                 larkspan::testing::ReadFileBytes((staged / "filter-v4150").string()) + filter_rule);
  WriteFileBytes((app / "conf" / "filter").string(),
                 larkspan::testing::ReadFileBytes((staged / "filter").string()) + old_filter_rule);
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  const fs::path program = app / "bin" / self.filename();
  fs::create_hard_link(self, program, ec);
  if (ec) fs::copy_file(self, program, ec);

  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_FONT_DPI", "96");
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(Q(program.string()), {"RemoteTreeProbe", function});
  libui::testing::Run run;
  if (!process.waitForStarted(kCeilingMs)) return run;
  if (!process.waitForFinished(3 * kCeilingMs)) {
    process.kill();
    process.waitForFinished();
  } else {
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  run.out = process.readAll();
  return run;
}

}  // namespace

class RemoteTreeHelperTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void serverErrorTextTable_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("key");
    QTest::newRow("conflict in the same view") << 1 << "wizard_conflict_sync_folder_warning";
    QTest::newRow("two") << 2 << "wizard_readonly_sync_folder_warning";
    QTest::newRow("read-only share") << -26 << "wizard_readonly_sync_folder_warning";
    QTest::newRow("no upload permission") << -27 << "wizard_readonly_sync_folder_warning";
    QTest::newRow("no access permission") << -32 << "wizard_readonly_sync_folder_warning";
    QTest::newRow("a share of the same name") << 5 << "wizard_share_name_duplicate_warning";
    QTest::newRow("network") << -2 << "wizard_network_err_sync_folder_warning";
    QTest::newRow("sign-in") << -6 << "wizard_auth_error_warning";
    QTest::newRow("user") << -12 << "wizard_user_disable_sync_folder_warning";
    QTest::newRow("service disabled") << -14 << "wizard_user_disable_sync_folder_warning";
    QTest::newRow("quota") << -15 << "wizard_quotafull_sync_folder_warning";
    QTest::newRow("disk full") << -16 << "wizard_diskfull_sync_folder_warning";
    QTest::newRow("view") << -18 << "wizard_share_nonexist_sync_folder_warning";
    QTest::newRow("permission") << -19 << "wizard_access_deny_sync_folder_warning";
    QTest::newRow("certificate refused") << -24 << "wizard_ssl_verify_fail_sync_folder_warning";
    QTest::newRow("certificate changed") << -25 << "wizard_ssl_change_sync_folder_warning";
    QTest::newRow("share quota") << -41 << "msg_share_quotafull";
    QTest::newRow("success is no folder either") << 0 << "wizard_invalid_sync_folder_warning";
    QTest::newRow("any other") << -9 << "wizard_invalid_sync_folder_warning";
  }
  void serverErrorTextTable() {
    QFETCH(int, code);
    QFETCH(QString, key);
    QCOMPARE(RemoteTreeHelper::serverErrorText(code), UiStringTable::get(UiStringTable::indexOf(key)));
  }
  void systemErrorNamesItsCode() {
    QCOMPARE(RemoteTreeHelper::serverErrorText(-3),
             UiStringTable::get(UiStringTable::indexOf("wizard_system_err_sync_folder_warning")).arg(-3));
    QVERIFY(RemoteTreeHelper::serverErrorText(-3).contains("-3"));
  }

  void safeNodeNames_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << QByteArray("Reports") << true;
    QTest::newRow("dots inside") << QByteArray("a..b") << true;
    QTest::newRow("three dots") << QByteArray("...") << true;
    QTest::newRow("a backslash is a name's own") << QByteArray("a\\b") << true;
    QTest::newRow("UTF-8") << QByteArray("Fotos \xc3\xa4") << true;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("dot") << QByteArray(".") << false;
    QTest::newRow("dot dot") << QByteArray("..") << false;
    QTest::newRow("a slash") << QByteArray("a/b") << false;
    QTest::newRow("absolute") << QByteArray("/etc/passwd") << false;
    QTest::newRow("a NUL") << QByteArray("a\0b", 3) << false;
    QTest::newRow("not UTF-8") << QByteArray("a\xff") << false;
  }
  void safeNodeNames() {
    QFETCH(QByteArray, name);
    QFETCH(bool, safe);
    QCOMPARE(RemoteTreeHelper::isSafeNodeName(name.toStdString()), safe);
  }

  // "Larkspan (home)" first whatever the order of the views; a read-only
  // share reads "photo (Read only)" with the wrapped tool tip; a share
  // whose root a task backs up is grey, cannot expand and takes no new
  // folder, and can still be chosen.
  void sharesAtTheTopLevel() {
    Rig rig;
    QVERIFY(rig.Start());
    std::list<View> views(rig.views().rbegin(), rig.views().rend());  // home last
    for (View& v : views) {
      if (v.name.str() == "photo") v.read_only = true;
    }
    View aardvark = rig.view("docs");
    aardvark.name = ustring("Aardvark");
    views.push_back(aardvark);
    rig.RegisterTask(rig.view("docs").view_id, "/");
    Tree t(rig, true, views);
    QuilTreeWidget* tree = t.tree();
    QCOMPARE(tree->topLevelItemCount(), 4);
    QCOMPARE(tree->topLevelItem(0)->text(0), QString("Larkspan (home)"));
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
    QCOMPARE(t.item("home"), tree->topLevelItem(0));
    QCOMPARE(tree->topLevelItem(1)->text(0), QString("Aardvark"));

    FileSystemTreeWidgetItem* photo = t.item("photo");
    QCOMPARE(photo->text(0), QString("photo (Read only)"));
    QCOMPARE(photo->text(0), "photo (" + Text(kReadOnly) + ")");
    QVERIFY(photo->readOnly);
    QCOMPARE(photo->data(0, Qt::AccessibleDescriptionRole).toString(), photo->text(0));
    // A break after each white space that ends a run of 50 characters, the
    // text otherwise whole.
    const QString tip = photo->toolTip(0);
    QCOMPARE(QString(tip).remove('\n'), Text(kReadOnlyTooltip));
    const QStringList lines = tip.split('\n');
    QVERIFY(lines.size() > 2);
    for (int i = 0; i + 1 < lines.size(); ++i) {
      QVERIFY2(lines.at(i).size() >= 51 && lines.at(i).size() < 70, qPrintable(lines.at(i)));
      QVERIFY(lines.at(i).back().isSpace());
    }
    QCOMPARE(photo->nodeId, rig.view("photo").node_id);

    FileSystemTreeWidgetItem* docs = t.item("docs");
    QCOMPARE(docs->toolTip(0), Text(kShareEnabled));
    QCOMPARE(docs->foreground(0).color(), QColor(200, 200, 200));
    QCOMPARE(docs->childCount(), 0);  // no expand arrow
    QVERIFY(photo->childCount() == 1 && photo->holdsPlaceholder);
    tree->setCurrentItem(docs);
    QVERIFY(!t.newFolderButton()->isEnabled());
    tree->setCurrentItem(photo);
    QVERIFY(t.newFolderButton()->isEnabled());
    QSignalSpy chosen(&t.helper(), &RemoteTreeHelper::sigUpdateServerSyncInfo);
    t.Accept("docs");
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), QString("docs"));
  }

  // Build 4421: each expansion lists the folder again and adds only what is
  // new; a folder without sub-folders loses its arrow.
  void expandingListsTheFolders() {
    Rig rig;
    QVERIFY(rig.Start());
    QVERIFY(rig.MakeFolder("photo", "/b"));
    QVERIFY(rig.MakeFolder("photo", "/a"));
    QVERIFY(rig.MakeFolder("photo", "/a/x"));
    Tree t(rig);
    const uint64_t lists = rig.Requests("list");
    FileSystemTreeWidgetItem* photo = t.Expand("photo");
    QVERIFY(photo->isExpanded());
    QCOMPARE(SortedChildTexts(photo), QStringList({"a", "b"}));
    QCOMPARE(rig.Requests("list"), lists + 1);
    FileSystemTreeWidgetItem* a = t.item("photo/a");
    QCOMPARE(a->viewId, rig.view("photo").view_id);
    QVERIFY(a->nodeId != 0);
    QCOMPARE(a->data(0, Qt::CheckStateRole), QVariant());
    QVERIFY(a->holdsPlaceholder);

    QVERIFY(rig.MakeFolder("photo", "/c"));
    photo->setExpanded(false);
    t.Expand("photo");
    QCOMPARE(SortedChildTexts(photo), QStringList({"a", "b", "c"}));
    QCOMPARE(rig.Requests("list"), lists + 2);

    FileSystemTreeWidgetItem* b = t.Expand("photo/b");
    QCOMPARE(b->childCount(), 0);
    QVERIFY(!b->holdsPlaceholder);
    t.Expand("photo/a");
    QCOMPARE(ChildTexts(a), QStringList({"x"}));
    QVERIFY(t.sheets().messages.isEmpty());
  }

  // "docs. ." makes "docs" on the server; ". ." is dropped with no request;
  // a sibling of the same case is chosen with no request; another case
  // asks the server.
  void newFoldersOnTheServer() {
    Rig rig;
    QVERIFY(rig.Start());
    QVERIFY(rig.MakeFolder("photo", "/Reports"));
    Tree t(rig);
    FileSystemTreeWidgetItem* photo = t.Expand("photo");
    QCOMPARE(ChildTexts(photo), QStringList({"Reports"}));
    uint64_t uploads = rig.Requests("upload");

    QVERIFY(t.NewFolder("photo", "docs. ."));
    QCOMPARE(rig.Requests("upload"), ++uploads);
    FileSystemTreeWidgetItem* docs = t.item("photo/docs");
    QVERIFY(docs != nullptr);
    QCOMPARE(docs->text(0), QString("docs"));
    QVERIFY(docs->nodeId != 0);
    QCOMPARE(docs->viewId, rig.view("photo").view_id);
    QVERIFY(!(docs->flags() & Qt::ItemIsEditable));
    QCOMPARE(t.tree()->currentItem(), docs);
    QVERIFY(docs->holdsPlaceholder);  // can be expanded, then listed
    QCOMPARE(SortedChildTexts(photo), QStringList({"Reports", "docs"}));
    QVERIFY(rig.NasClient("photo", {"list", "/"}).contains("folder docs/"));

    QVERIFY(t.NewFolder("photo", ". ."));
    QCOMPARE(rig.Requests("upload"), uploads);
    QCOMPARE(SortedChildTexts(photo), QStringList({"Reports", "docs"}));

    QVERIFY(t.NewFolder("photo", "Reports"));
    QCOMPARE(rig.Requests("upload"), uploads);
    QCOMPARE(t.tree()->currentItem(), t.item("photo/Reports"));
    QCOMPARE(SortedChildTexts(photo), QStringList({"Reports", "docs"}));

    QVERIFY(t.NewFolder("photo", "reports"));
    QCOMPARE(rig.Requests("upload"), ++uploads);
    QVERIFY(t.item("photo/reports") != nullptr);
    QVERIFY(t.sheets().messages.isEmpty());

    // The proposal avoids the names shown, ignoring case; a folder made
    // under a new folder lands below it.
    QVERIFY(t.NewFolder("photo/docs", "2026"));
    QVERIFY(t.item("photo/docs/2026") != nullptr);
    QVERIFY(rig.NasClient("photo", {"list", "/docs"}).contains("folder 2026/"));
    QVERIFY(t.sheets().messages.isEmpty());
  }

  // Each refusal of the stand-in shows its mapped text and the new item
  // is removed; the next folder is made again.
  void eachRefusalShowsItsText() {
    Rig rig;
    QVERIFY(rig.Start());
    // The server's own refusal: a file holds the name.
    TempDir local("remote-tree-file");
    WriteFileBytes(local.path("f"), "text");
    QVERIFY(!rig.NasClient("photo", {"upload", Q(local.path("f")), "/taken"}).startsWith("FAILED"));
    const struct {
      const char* name;
      const char* folder;
      QString fault;
      const char* key;
    } kCases[] = {
        {"a file has the name", "taken", "", "wizard_invalid_sync_folder_warning"},
        {"missing parent", "n1", QString("error.upload:/n1=%1").arg(SPROTO_ERR_VIEW_INVALID_PATH),
         "wizard_share_nonexist_sync_folder_warning"},
        {"read-only share", "n2", QString("error.upload:/n2=%1").arg(SPROTO_ERR_READ_ONLY),
         "wizard_readonly_sync_folder_warning"},
        {"no upload permission", "n3", QString("error.upload:/n3=%1").arg(SPROTO_ERR_UPLOAD_NO_PERMISSION),
         "wizard_readonly_sync_folder_warning"},
        {"user quota", "n4", QString("error.upload:/n4=%1").arg(SPROTO_ERR_QUOTA),
         "wizard_quotafull_sync_folder_warning"},
        {"share quota", "n5", QString("error.upload:/n5=%1").arg(SPROTO_ERR_SHARE_QUOTA_FULL), "msg_share_quotafull"},
        {"disk full", "n6", QString("error.upload:/n6=%1").arg(SPROTO_ERR_DISKFULL),
         "wizard_diskfull_sync_folder_warning"},
        {"access denied", "n7", QString("error.upload:/n7=%1").arg(SPROTO_ERR_ACCESS_DENY),
         "wizard_access_deny_sync_folder_warning"},
        {"session gone", "n8", QString("error.upload:/n8=%1").arg(SPROTO_ERR_SESSION_MISS),
         "wizard_auth_error_warning"},
        {"no node id in the answer", "n9", "omit.upload=node_id", "wizard_invalid_sync_folder_warning"},
    };
    Tree t(rig);
    FileSystemTreeWidgetItem* photo = t.Expand("photo");
    QVERIFY(photo != nullptr);
    uint64_t uploads = rig.Requests("upload");
    for (const auto& c : kCases) {
      rig.nas().Faults(c.fault.toStdString() + "\n");
      t.sheets().messages.clear();
      QVERIFY2(t.NewFolder("photo", c.folder), c.name);
      QCOMPARE(rig.Requests("upload"), ++uploads);
      QCOMPARE(t.sheets().messages, QStringList({UiStringTable::get(UiStringTable::indexOf(c.key))}));
      QVERIFY2(t.item(QString("photo/") + c.folder) == nullptr, c.name);
      QCOMPARE(photo->childCount(), 0);
      QVERIFY(t.dialog().context()->editingItem == nullptr);
      QVERIFY(!t.tree()->signalsBlocked());
      QVERIFY(t.dialog().isVisible());
    }
    rig.nas().Faults("\n");
    QVERIFY(t.NewFolder("photo", "n1"));
    QVERIFY(t.item("photo/n1") != nullptr);
  }

  // A listing that fails shows its text; the folder keeps no children and
  // can still be chosen.
  void aFailedListingIsShown() {
    Rig rig;
    QVERIFY(rig.Start());
    QVERIFY(rig.MakeFolder("photo", "/a"));
    rig.nas().Faults(QString("error.list:/=%1\n").arg(SPROTO_ERR_ACCESS_DENY).toStdString());
    Tree t(rig);
    FileSystemTreeWidgetItem* photo = t.Expand("photo");
    QCOMPARE(t.sheets().messages,
             QStringList({UiStringTable::get(UiStringTable::indexOf("wizard_access_deny_sync_folder_warning"))}));
    QCOMPARE(photo->childCount(), 0);
    QVERIFY(!photo->isExpanded());
    QVERIFY(t.dialog().context()->folderChooser->isEnabled());
    QSignalSpy chosen(&t.helper(), &RemoteTreeHelper::sigUpdateServerSyncInfo);
    t.Accept("photo");
    QCOMPARE(chosen.count(), 1);
  }

  // Names that would make a tree path point elsewhere ("..", "/etc/passwd",
  // "a/b", "") are not shown; the rest of the listing is.
  void unsafeNamesFromTheServerAreLeftOut() {
    Rig rig;
    QVERIFY(rig.Start({"bad_paths.list=1"}));
    QVERIFY(rig.MakeFolder("photo", "/a"));
    QVERIFY(rig.MakeFolder("photo", "/z"));
    Tree t(rig);
    FileSystemTreeWidgetItem* photo = t.Expand("photo");
    QCOMPARE(ChildTexts(photo), QStringList({"a", "z"}));
    for (int i = 0; i < photo->childCount(); ++i) {
      const auto* child = static_cast<FileSystemTreeWidgetItem*>(photo->child(i));
      QVERIFY(child->path == "photo/a" || child->path == "photo/z");
    }
    QVERIFY(t.sheets().messages.isEmpty());
  }

  // Accepting a folder reports it: tree path, sub path, node id, and the
  // computer name trimmed first; a share reports "/" and its view's node.
  void acceptingReportsTheChoice() {
    Rig rig;
    QVERIFY(rig.Start());
    QVERIFY(rig.MakeFolder("photo", "/a"));
    Tree t(rig);
    t.Expand("photo");
    FileSystemTreeWidgetItem* a = t.item("photo/a");
    QVERIFY(a != nullptr);
    QStringList order;
    QList<QVariantList> infos;
    QList<QString> names;
    QObject::connect(&t.helper(), &RemoteTreeHelper::sigUpdatePCName, [&](const QString& name) {
      order << "name";
      names << name;
    });
    QObject::connect(&t.helper(), &RemoteTreeHelper::sigUpdateServerSyncInfo,
                     [&](const QString& path, const QString& remote, uint64_t node) {
                       order << "info";
                       QVERIFY(t.dialog().isVisible());  // before the dialog closes
                       infos << QVariantList{path, remote, QVariant::fromValue<qulonglong>(node)};
                     });
    t.dialog().context()->nameEdit->setText("my-pc. .");
    t.Accept("photo/a");
    QCOMPARE(order, QStringList({"name", "info"}));
    QCOMPARE(names, QList<QString>({"my-pc"}));
    QCOMPARE(infos.at(0), (QVariantList{"photo/a", "/a", QVariant::fromValue<qulonglong>(a->nodeId)}));
    QVERIFY(!t.dialog().isVisible());

    Tree again(rig);
    infos.clear();
    QObject::connect(&again.helper(), &RemoteTreeHelper::sigUpdateServerSyncInfo,
                     [&](const QString& path, const QString& remote, uint64_t node) {
                       infos << QVariantList{path, remote, QVariant::fromValue<qulonglong>(node)};
                     });
    again.Accept("photo");
    QCOMPARE(infos.size(), 1);
    QCOMPARE(infos.at(0),
             (QVariantList{"photo", "/", QVariant::fromValue<qulonglong>(rig.view("photo").node_id)}));
    QVERIFY(rig.view("photo").node_id != 0);
  }

  // With conflict checks on: a task of this connection in the same view at
  // photo/a refuses photo/a/b (and photo, which holds it) with the conflict
  // text; a task in another view of the same share name refuses with the
  // share-name text; other folders pass. Skipped, nothing is refused.
  void conflictsRefuseOnAccept() {
    Rig rig;
    QVERIFY(rig.Start());
    QVERIFY(rig.MakeFolder("photo", "/a"));
    QVERIFY(rig.MakeFolder("photo", "/a/b"));
    QVERIFY(rig.MakeFolder("photo", "/other"));
    QVERIFY(rig.MakeFolder("docs", "/d"));
    QVERIFY(rig.StoreTask(rig.view("photo").view_id, "photo", "/a"));
    QVERIFY(rig.StoreTask(rig.view("photo").view_id + 100, "docs", "/d/e"));
    for (const bool skip : {false, true}) {
      Tree t(rig, skip);
      QSignalSpy chosen(&t.helper(), &RemoteTreeHelper::sigUpdateServerSyncInfo);
      t.Expand("photo");
      t.Expand("photo/a");
      t.Expand("docs");
      const struct {
        const char* path;
        int code;
      } kCases[] = {{"photo/a/b", 1}, {"photo/a", 1}, {"photo", 1}, {"photo/other", 0}, {"docs/d", 5}, {"docs", 5}};
      for (const auto& c : kCases) {
        const int want = skip ? 0 : c.code;
        FileSystemTreeWidgetItem* it = t.item(c.path);
        QVERIFY2(it != nullptr, c.path);
        QCOMPARE(it->blockState, want);
        t.sheets().messages.clear();
        const int before = chosen.count();
        t.Accept(c.path);
        if (want == 0) {
          QCOMPARE(chosen.count(), before + 1);
          t.dialog().show();
        } else {
          QCOMPARE(chosen.count(), before);
          QCOMPARE(t.sheets().messages.size(), 1);
          QCOMPARE(t.sheets().messages.first(), Text(want == 1 ? kConflictFolder : kShareNameDuplicate));
          QVERIFY(t.dialog().isVisible());
        }
      }
      QVERIFY(!skip || t.sheets().messages.isEmpty());
    }
  }

  // Build 4006: the shares show without expand arrows and the new-folder
  // button stays disabled; 4007 has both.
  void buildGatesExpandAndCreate() {
    Rig rig;
    QVERIFY(rig.Start({"build=4006"}));
    QCOMPARE(rig.entry().conn_info.version_info.build_number, 4006);
    {
      Tree t(rig);
      for (int i = 0; i < t.tree()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* share = t.tree()->topLevelItem(i);
        QCOMPARE(share->childCount(), 0);
        t.tree()->setCurrentItem(share);
        QVERIFY(!t.newFolderButton()->isEnabled());
      }
      QVERIFY(!t.helper().canCreateFolder(t.item("photo")));
    }
    rig.nas().Faults("build=4007\n");
    QVERIFY(rig.ReadBuild());
    QCOMPARE(rig.entry().conn_info.version_info.build_number, 4007);
    Tree t(rig);
    QVERIFY(t.item("photo")->holdsPlaceholder);
    t.tree()->setCurrentItem(t.item("photo"));
    QVERIFY(t.newFolderButton()->isEnabled());
  }

  // Pressing OK while a new name is typed creates the folder first, then
  // accepts what is current then: the new folder.
  void okWhileTypingCreatesThenAccepts() {
    Rig rig;
    QVERIFY(rig.Start());
    Tree t(rig);
    t.Expand("photo");
    t.tree()->setCurrentItem(t.item("photo"));
    FromEventLoop([&t] { t.newFolderButton()->click(); });
    QuilTreeDialogContext* c = t.dialog().context();
    auto* editor = qobject_cast<QLineEdit*>(t.tree()->itemWidget(c->editingItem, 0));
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->text(), QString("Larkspan"));
    QTest::keyClicks(editor, "Backup ");
    QSignalSpy chosen(&t.helper(), &RemoteTreeHelper::sigUpdateServerSyncInfo);
    FromEventLoop([c] { c->okButton->click(); });
    QVERIFY(t.item("photo/Backup") != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(chosen.count(), 1, kCeilingMs);
    QCOMPARE(chosen.at(0).at(0).toString(), QString("photo/Backup"));
    QVERIFY(rig.NasClient("photo", {"list", "/"}).contains("folder Backup/"));
  }

  // Escape while typing drops the new item; nothing is made on the server.
  void escapeDropsTheNewFolder() {
    Rig rig;
    QVERIFY(rig.Start());
    Tree t(rig);
    t.tree()->setCurrentItem(t.item("photo"));
    FromEventLoop([&t] { t.newFolderButton()->click(); });
    QuilTreeDialogContext* c = t.dialog().context();
    QVERIFY(c->editingItem != nullptr);
    auto* editor = qobject_cast<QLineEdit*>(t.tree()->itemWidget(c->editingItem, 0));
    QVERIFY(editor != nullptr);
    const uint64_t uploads = rig.Requests("upload");
    QTest::keyClicks(editor, "gone");
    FromEventLoop([editor] { QTest::keyClick(editor, Qt::Key_Escape); });
    QVERIFY(c->editingItem == nullptr);
    QVERIFY(!c->isNewFolder);
    QCOMPARE(t.item("photo")->childCount(), 0);
    QCOMPARE(rig.Requests("upload"), uploads);
    QVERIFY(t.newFolderButton()->isEnabled());
  }

  // A share no view of the filler names is never asked for: neither listed
  // nor given a folder under view 0.
  void anUnknownShareIsNeverSentForViewZero() {
    Rig rig;
    QVERIFY(rig.Start());
    Tree t(rig);
    FileSystemTreeWidgetItem* photo = t.item("photo");
    photo->path = "renamed";  // as if the share had gone from the views
    const uint64_t lists = rig.Requests("list");
    const uint64_t uploads = rig.Requests("upload");
    t.Expand("renamed");
    QCOMPARE(rig.Requests("list"), lists);
    QCOMPARE(t.sheets().messages, QStringList({Text(kInvalidFolder)}));
    QCOMPARE(photo->childCount(), 0);
    // The new-folder button lists first (refused again), then the name.
    t.sheets().messages.clear();
    QVERIFY(t.NewFolder("renamed", "x"));
    QCOMPARE(rig.Requests("list"), lists);
    QCOMPARE(rig.Requests("upload"), uploads);
    QCOMPARE(t.sheets().messages, QStringList({Text(kInvalidFolder), Text(kInvalidFolder)}));
    QCOMPARE(photo->childCount(), 0);
  }

  // In a program tree with one rule in the staged filter lists.
  void globalFilterRefusesBarredNames() {
    const auto run = RunInTree("globalFilterRefusesBarredNames", "\n[Directory]\nblack_name = \"#recycle\"\n",
                               "\n[Directory]\nblack_name = \"old-only\"\n");
    QVERIFY2(run.code == 0, component::testing::FailureLines(run.out).constData());
  }
  void screenshotsOfTheDialog() {
    const auto run = RunInTree("screenshots", "", "");
    QVERIFY2(run.code == 0, component::testing::FailureLines(run.out).constData());
  }
};

// Run by RemoteTreeHelperTest in a program tree of its own, on an Xvfb
// display of its own.
class RemoteTreeProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Build 4421 reads conf/filter-v4150: "#recycle" is refused with the
  // invalid-folder text and never sent; "old-only" is made. Build 4100
  // reads conf/filter. Without the file nothing is barred.
  void globalFilterRefusesBarredNames() {
    Rig rig;
    QVERIFY(rig.Start());
    const QString app = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/..");
    QVERIFY(QFile::exists(app + "/conf/filter-v4150"));
    {
      Tree t(rig);
      const uint64_t uploads = rig.Requests("upload");
      QVERIFY(t.NewFolder("photo", "#recycle"));
      QCOMPARE(t.sheets().messages, QStringList({Text(kInvalidFolder)}));
      QVERIFY(t.item("photo/#recycle") == nullptr);
      QCOMPARE(rig.Requests("upload"), uploads);
      QVERIFY(t.NewFolder("photo", "old-only"));
      QVERIFY(t.item("photo/old-only") != nullptr);
      QCOMPARE(rig.Requests("upload"), uploads + 1);
    }
    rig.nas().Faults("build=4100\n");
    QVERIFY(rig.ReadBuild());
    {
      Tree t(rig);
      t.Expand("photo");
      QVERIFY(t.NewFolder("photo", "#recycle"));
      QVERIFY(t.item("photo/#recycle") != nullptr);
      QVERIFY(t.NewFolder("photo", "old-only2"));
      QVERIFY(t.NewFolder("photo/old-only2", "old-only"));
      QCOMPARE(t.sheets().messages, QStringList({Text(kInvalidFolder)}));
      QVERIFY(t.item("photo/old-only2/old-only") == nullptr);
    }
    QVERIFY(QFile::remove(app + "/conf/filter"));
    Tree t(rig);
    t.Expand("photo");
    QVERIFY(t.NewFolder("photo/old-only", "old-only"));
    QVERIFY(t.item("photo/old-only/old-only") != nullptr);
    QVERIFY(t.sheets().messages.isEmpty());
  }

  // The dialog as the backup chooser shows it, with a listing, a new
  // folder's editor and a warning sheet over it.
  void screenshots() {
    LARKSPAN_QREQUIRE_PROGRAM("import");
    Rig rig;
    QVERIFY(rig.Start());
    for (const char* folder : {"/2024", "/2025", "/Camera uploads", "/Holidays"}) QVERIFY(rig.MakeFolder("photo", folder));
    std::list<View> views = rig.views();
    for (View& v : views) {
      if (v.name.str() == "docs") v.read_only = true;
    }
    rig.RegisterTask(rig.view("docs").view_id, "/");
    Tree t(rig, true, views);
    UIResourceManager* look = UIResourceManager::getInstance();
    QuilTreeDialog& dialog = t.dialog();
    dialog.setNameTitle(UiStringTable::get(225));
    dialog.setDescription(look->scaleStyleSheet(
        QString("<div style='line-height: 16px;'>%1</div>").arg(UiStringTable::get(288))));
    dialog.setChooserText("127.0.0.1");
    dialog.setChooserPixmap(look->getPixmap(11));
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString keep = qEnvironmentVariable("KIT_KEEP_SCREENSHOTS");
    int shots = 0;
    auto shoot = [&](QWidget* window, const char* name) {
      QApplication::processEvents();
      const QString path = QDir::tempPath() + QString("/%1.png").arg(name);
      const auto run = RunProgram("import", {"-window", QString::number(window->winId()), path});
      QVERIFY2(run.code == 0, run.out.constData());
      if (!keep.isEmpty()) {
        QFile::remove(keep + "/" + name + ".png");
        QFile::copy(path, keep + "/" + name + ".png");
      }
      const QImage shot(path);
      QCOMPARE(shot.size(), window->size());
      // The OK button is drawn: blue at its middle.
      const QPoint ok = dialog.context()->okButton->mapTo(window, dialog.context()->okButton->rect().center());
      const QColor blue = shot.pixelColor(ok.x() - dialog.context()->okButton->width() / 3, ok.y());
      QVERIFY2(blue.blue() > 150 && blue.red() < 100, qPrintable(blue.name()));
      ++shots;
    };
    shoot(&dialog, "tree-dialog-shares");
    t.Expand("photo");
    t.tree()->setCurrentItem(t.item("photo/2025"));
    FromEventLoop([&t] { t.newFolderButton()->click(); });
    QVERIFY(dialog.context()->editingItem != nullptr);
    shoot(&dialog, "tree-dialog-new-folder");
    QWidget* editor = t.tree()->itemWidget(dialog.context()->editingItem, 0);
    FromEventLoop([editor] { QTest::keyClick(editor, Qt::Key_Escape); });
    rig.nas().Faults(QString("error.upload:/2025/Trips=%1\n").arg(SPROTO_ERR_QUOTA).toStdString());
    t.sheets().before_ok = [&](QuilMessageSheet*) { shoot(&dialog, "tree-dialog-warning"); };
    QVERIFY(t.NewFolder("photo/2025", "Trips"));
    QCOMPARE(shots, 3);
  }
};

LARKSPAN_QT_WIDGETS_TEST(RemoteTreeHelperTest);
LARKSPAN_QT_WINDOW_TEST(RemoteTreeProbe);
#include "remote-tree-helper_test.moc"
