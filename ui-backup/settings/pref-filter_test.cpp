// The backup-rules window as the settings window opens it (the rules page
// alone, 420 x 480, offscreen at scale 1) in a program folder of the test's
// own: its user filter and shipped default written and read back with
// BlackList2, its system database read back with sqlite3. The entry forms
// and the rules they become, the entries refused, the size limit and the
// dot rule, the rules the page does not show kept through an apply, the
// fallback to the default, a show that drops unapplied edits, deletion by
// button and by Space, a data folder the user cannot write (as a user
// without root's file-access override) and a kill -9 during an apply.
#include "ui-backup/settings/pref-filter.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest/QtTest>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "client/testing/engine-harness.h"
#include "component/quil-icon-button.h"
#include "filter/black-list.h"
#include "gui-data/system-db.h"
#include "lib/log.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/qt-unprivileged.h"
#include "lib/testing/temp-dir.h"
#include "libui/app-folders.h"
#include "libui/testing/run-program.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/settings/black-name-del-btn.h"
#include "ui-backup/settings/general-setting.h"
#include "ui-backup/testing/qt-helpers.h"
#include "ui-backup/wizard/testing/sheet-answerer.h"

using larkspan::testing::EngineHarness;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using ui_testing::Q;
using ui_testing::Text;
using wizard_testing::SheetAnswerer;

namespace {

constexpr uint64_t kMb = 1048576;

QString Sqlite(const QString& file, const QString& sql) {
  const libui::testing::Run r = libui::testing::RunProgram("sqlite3", {"-cmd", ".timeout 20000", file, sql});
  return r.code == 0 ? QString::fromUtf8(r.out).trimmed() : "FAILED: " + QString::fromUtf8(r.out);
}

QString Join(const value_type_string_set& set) {
  QStringList texts;
  for (size_t i = 0; i < set.used; ++i) texts << QString::fromUtf8(set.set[i]);
  return texts.join(",");
}

QString Text(const value_type_string& text) { return text.str == nullptr ? QString() : QString::fromUtf8(text.str); }

// What the page writes of a filter file: "name: a,b; prefix: ...; suffix:
// ...; glob: ...; ext: ...; max_size: N; common prefix: ." with the empty
// ones left out; "unreadable" when BlackList2 refuses it.
QString Edited(const std::string& path) {
  BlackList2 rules;
  if (rules.Load(ustring(path)) != 0) return "unreadable";
  const Filter* f = rules.GetFilter();
  QStringList parts;
  const std::pair<const char*, const value_type_string_set*> lists[] = {
      {"name", &f->File.black_name},     {"prefix", &f->File.black_prefix}, {"suffix", &f->File.black_suffix},
      {"glob", &f->File.black_glob},     {"ext", &f->File.black_ext},
  };
  for (const auto& [label, set] : lists) {
    if (set->used > 0) parts << QString("%1: %2").arg(QLatin1String(label), Join(*set));
  }
  if (f->File.max_size != 0) parts << QString("max_size: %1").arg(f->File.max_size);
  if (f->Common.black_prefix.used > 0) parts << "common prefix: " + Join(f->Common.black_prefix);
  rules.ReturnFilter();
  return parts.join("; ");
}

// The rules of a filter file that the page neither shows nor edits.
QString Unshown(const std::string& path) {
  BlackList2 rules;
  if (rules.Load(ustring(path)) != 0) return "unreadable";
  const Filter* f = rules.GetFilter();
  QStringList common_prefixes;
  for (size_t i = 0; i < f->Common.black_prefix.used; ++i) {
    if (QString::fromUtf8(f->Common.black_prefix.set[i]) != ".") common_prefixes << f->Common.black_prefix.set[i];
  }
  const QString text =
      QString("common char %1 name %2 prefix %3 suffix %4 dirs %5 max_length %6 max_path %7 | file char %8 | "
              "directory char %9 name %10 prefix %11 suffix %12 | ea %13")
          .arg(Text(f->Common.black_char), Join(f->Common.black_name), common_prefixes.join(","),
               Join(f->Common.black_suffix), Join(f->Common.black_dir_prefix))
          .arg(f->Common.max_length)
          .arg(f->Common.max_path)
          .arg(Text(f->File.black_char), Text(f->Directory.black_char), Join(f->Directory.black_name),
               Join(f->Directory.black_prefix), Join(f->Directory.black_suffix), Join(f->EA.black_ea_name));
  rules.ReturnFilter();
  return text;
}

// A filter with a rule of every kind the page does not show.
constexpr char kUnshownRules[] =
    "[Version]\nmajor = 1\nminor = 1\n"
    "[Common]\nblack_char = \"\\\\\"\nblack_name = \"Thumbs.db\"\nblack_prefix = \"~$\"\n"
    "black_suffix = \".part\"\nblack_dir_prefix = \"/skip\", \"/also skip\"\nmax_length = 255\nmax_path = 260\n"
    "[File]\nblack_char = \":\"\nblack_name = \"desktop.ini\"\n"
    "[Directory]\nblack_char = \"|\"\nblack_name = \"$RECYCLE.BIN\"\nblack_prefix = \".Trash\"\n"
    "black_suffix = \".tmpdir\"\n"
    "[EA]\nblack_ea_name = \"com.apple.quarantine\"\n";

// A program folder of the test's own (base, data with its system
// database, the app folder with its conf/), the page's filter files in it.
class RulesWindow {
 public:
  explicit RulesWindow(const std::string& prefix) : dir_(prefix) {
    qputenv("HOME", QByteArray::fromStdString(dir_.path("home")));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.path("xdg-config")));
    folders_.base = Q(dir_.path("base"));
    folders_.data = folders_.base + "/data";
    folders_.app = folders_.base + "/Larkspan.app";
    QDir().mkpath(folders_.data + "/db");
    QDir().mkpath(folders_.app + "/conf");
    log_path_ = dir_.path("ui.log");
    WriteFileBytes(dir_.path("levels.conf"), "preference_debug=7\nsystem_db_debug=7\n");
    ok_ = Logger::Initialize(Logger::FILE_LOGGER, ustring(log_path_), ustring(dir_.path("levels.conf"))) == 0 &&
          SystemDB::initialize(ustring(sys().toStdString())) == 0;
    FileFilterPage::setFolders(folders_);
    WriteDefault("# nothing beyond the system lists\n");
  }
  ~RulesWindow() {
    window_.reset();
    SystemDB::deinitialize();
    Logger::Destroy();
  }

  bool ok() const { return ok_; }
  const TempDir& dir() const { return dir_; }
  const AppFolders& folders() const { return folders_; }
  QString sys() const { return folders_.data + "/db/sys.sqlite"; }
  std::string user() const { return (folders_.data + "/blacklist.filter").toStdString(); }
  std::string fallback() const { return (folders_.app + "/conf/blacklist.filter").toStdString(); }
  std::string log() const { return EngineHarness::ReadUtf16File(log_path_); }
  void WriteDefault(const std::string& text) const { WriteFileBytes(fallback(), text); }
  void WriteUser(const std::string& text) const { WriteFileBytes(user(), text); }

  // A new window, as the Backup rules button builds one.
  FileFilterPage* Open() {
    window_ = std::make_unique<GeneralSetting>(0);
    window_->addFilterPage();
    window_->setFixedSize(420, 480);
    window_->setPageListHidden(true);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    return window_->filterPage();
  }
  GeneralSetting* window() const { return window_.get(); }
  FileFilterPage* page() const { return window_->filterPage(); }

  // Types into the editor and presses the add button.
  void Add(const QString& entry) const {
    FileFilterPage* p = page();
    p->nameEditor()->setFocus();
    p->nameEditor()->clear();
    QTest::keyClicks(p->nameEditor(), entry);
    p->addButton()->click();
  }
  // The size field typed as a user does.
  void TypeSize(const QString& text) const {
    QLineEdit* edit = page()->sizeEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  QStringList Rows() const {
    QStringList rows;
    QTableWidget* table = page()->ruleTable();
    for (int r = 0; r < table->rowCount(); ++r) rows << (table->item(r, 0) ? table->item(r, 0)->text() : "<none>");
    return rows;
  }
  // Apply; the texts of the warnings it showed.
  QStringList Apply() const {
    SheetAnswerer answers(window_.get());
    answers.add(SheetAnswerer::kOk);
    window_->okButton()->click();
    return answers.answered;
  }

 private:
  TempDir dir_;
  AppFolders folders_;
  std::string log_path_;
  std::unique_ptr<GeneralSetting> window_;
  bool ok_ = false;
};

}  // namespace

class FileFilterPageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    w_ = std::make_unique<RulesWindow>("rules-page");
    QVERIFY(w_->ok());
  }
  void cleanup() { w_.reset(); }

  // Each form of entry becomes its rule in the user filter, and nothing
  // else is written of the page's rules.
  void eachEntryFormIsWrittenAsItsRule_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("typed");  // false: the editor cannot take it typed
    QTest::addColumn<QString>("written");
    QTest::newRow("a name") << "Larkspan.exe" << true << "name: Larkspan.exe";
    QTest::newRow("a name and a star") << "draft*" << true << "prefix: draft";
    QTest::newRow("a star and a name") << "*name" << true << "suffix: name";
    QTest::newRow("a star at both ends") << "*a*" << true << "glob: *a*";
    QTest::newRow("a star inside") << "a*b" << false << "glob: a*b";
    QTest::newRow("an extension") << "*.iso" << true << "suffix: .iso";
    QTest::newRow("blanks are part of a name") << " space .txt" << true << "name:  space .txt";
  }
  void eachEntryFormIsWrittenAsItsRule() {
    QFETCH(QString, entry);
    QFETCH(bool, typed);
    QFETCH(QString, written);
    FileFilterPage* p = w_->Open();
    QSignalSpy changed(p, &PreferencePage::sigContentChanged);
    if (typed) {
      w_->Add(entry);
    } else {
      // The editor refuses the keystroke that would make it.
      p->nameEditor()->clear();
      QTest::keyClicks(p->nameEditor(), entry);
      QVERIFY(p->nameEditor()->text() != entry);
      p->nameEditor()->setText(entry);
      p->addButton()->click();
    }
    QCOMPARE(w_->Rows(), QStringList{entry});
    QCOMPARE(p->ruleTable()->item(0, 0)->toolTip(), entry);
    QVERIFY(p->nameEditor()->text().isEmpty());
    QCOMPARE(changed.count(), 1);
    QVERIFY(w_->window()->okButton()->isEnabled());
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(Edited(w_->user()), written);
  }

  // Adds that add nothing: an empty editor, a listed entry (left in the
  // editor), "*." and stars alone (the editor emptied). None is a change.
  void refusedEntriesAddNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("editor_after");
    QTest::newRow("an empty editor") << "" << "";
    QTest::newRow("an entry already listed") << "keep.me" << "keep.me";
    QTest::newRow("a star and a full stop") << "*." << "";
    QTest::newRow("a lone star") << "*" << "";
    QTest::newRow("stars alone") << "***" << "";
  }
  void refusedEntriesAddNothing() {
    QFETCH(QString, text);
    QFETCH(QString, editor_after);
    w_->WriteUser("[File]\nblack_name = \"keep.me\"\n");
    FileFilterPage* p = w_->Open();
    QSignalSpy changed(p, &PreferencePage::sigContentChanged);
    p->nameEditor()->setText(text);
    p->addButton()->click();
    QCOMPARE(w_->Rows(), QStringList{"keep.me"});
    QCOMPARE(p->nameEditor()->text(), editor_after);
    QCOMPARE(changed.count(), 0);
    // Applied, the rules hold no empty or starless prefix.
    p->dotPrefixBox()->click();
    p->dotPrefixBox()->click();
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(Edited(w_->user()), QString("name: keep.me"));
  }

  // Entries that differ only in letter case are two rows and one rule, the
  // first in the table's order.
  void entriesDifferingInCaseAreWrittenOnce() {
    FileFilterPage* p = w_->Open();
    w_->Add("report.doc");
    w_->Add("Report.DOC");
    QCOMPARE(w_->Rows(), (QStringList{"Report.DOC", "report.doc"}));
    QCOMPARE(p->entries(), w_->Rows());
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(Edited(w_->user()), QString("name: Report.DOC"));
  }

  // A loaded extension shows as "*." and the extension, and is written as
  // a suffix; the loaded forms collapse with what they show as.
  void loadedRulesShowAsEntries() {
    w_->WriteUser(
        "[File]\nblack_ext = \"iso\"\nblack_suffix = \".iso\", \".bak\"\nblack_prefix = \"~\"\n"
        "black_glob = \"a*b\"\nblack_name = \"Thumbs.db\", \"~*\"\n");
    w_->Open();
    QCOMPARE(w_->Rows(), (QStringList{"*.bak", "*.iso", "Thumbs.db", "a*b", "~*"}));
    w_->page()->sizeEdit()->setFocus();
    QTest::keyClicks(w_->page()->sizeEdit(), "0");
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(Edited(w_->user()), QString("name: Thumbs.db; prefix: ~; suffix: .bak,.iso; glob: a*b"));
  }

  // The size limit in MB: empty is no limit, the largest the field takes is
  // 10240000, a loaded limit that is no whole MB shows rounded down and is
  // written so.
  void theSizeLimit_data() {
    QTest::addColumn<QString>("loaded");  // [File] max_size in the user filter, "" for none
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");   // null: left as shown
    QTest::addColumn<QString>("written");
    QTest::newRow("left empty") << "" << "0" << "" << "";
    QTest::newRow("the largest") << "" << "0" << "10240000" << QString("max_size: %1").arg(10240000 * kMb);
    QTest::newRow("more than the field takes") << "" << "0" << "10240001"
                                              << QString("max_size: %1").arg(1024000 * kMb);
    QTest::newRow("a letter") << "" << "0" << "12a" << QString("max_size: %1").arg(12 * kMb);
    QTest::newRow("a part MB") << "5767168" << "5" << QString() << QString("max_size: %1").arg(5 * kMb);
    QTest::newRow("less than 1 MB") << "1000" << "0" << QString() << "";
  }
  void theSizeLimit() {
    QFETCH(QString, loaded);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    if (!loaded.isEmpty()) w_->WriteUser("[File]\nmax_size = " + loaded.toStdString() + "\n");
    FileFilterPage* p = w_->Open();
    QCOMPARE(p->sizeEdit()->text(), shown);
    if (typed.isNull()) {
      p->tempFilesBox()->click();
    } else {
      w_->TypeSize(typed);
    }
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(Edited(w_->user()), written);
  }

  // The dot box follows a [Common] black_prefix ".", not a [File] one, and
  // writes the [Common] one only when unchecked.
  void theDotBoxFollowsTheCommonDotRule_data() {
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("written_unchanged");
    QTest::addColumn<QString>("written_clicked");
    // Ticked: the files are left out, as the heading above the rules says.
    QTest::newRow("no dot rule") << "" << false << "" << "common prefix: .";
    QTest::newRow("a common dot rule") << "[Common]\nblack_prefix = \"~$\", \".\"\n" << true
                                       << "common prefix: ~$,." << "common prefix: ~$";
    QTest::newRow("a file dot prefix only") << "[File]\nblack_prefix = \".\"\n" << false << "prefix: ."
                                            << "prefix: .; common prefix: .";
  }
  void theDotBoxFollowsTheCommonDotRule() {
    QFETCH(QString, loaded);
    QFETCH(bool, checked);
    QFETCH(QString, written_unchanged);
    QFETCH(QString, written_clicked);
    w_->WriteUser(loaded.toStdString());
    FileFilterPage* p = w_->Open();
    QCOMPARE(p->dotPrefixBox()->isChecked(), checked);
    p->keepRemoteBox()->click();
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(Edited(w_->user()), written_unchanged);
    p = w_->Open();
    QCOMPARE(p->dotPrefixBox()->isChecked(), checked);
    p->dotPrefixBox()->click();
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(Edited(w_->user()), written_clicked);
  }

  // Rules the page does not show stay through an apply that changes the
  // ones it does: read from the default, and again from the user filter.
  void rulesThePageDoesNotShowAreKept() {
    w_->WriteDefault(kUnshownRules);
    const QString unshown = Unshown(w_->fallback());
    QVERIFY(unshown.contains("$RECYCLE.BIN") && unshown.contains("com.apple.quarantine"));
    w_->Open();
    QCOMPARE(w_->Rows(), QStringList{"desktop.ini"});
    w_->Add("*.bak");
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(Unshown(w_->user()), unshown);
    QCOMPARE(Edited(w_->user()), QString("name: desktop.ini; suffix: .bak; common prefix: ~$"));

    FileFilterPage* p = w_->Open();
    p->dotPrefixBox()->click();
    p->slotDeleteFilter(0);
    QCOMPARE(w_->Rows(), QStringList{"desktop.ini"});
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(Unshown(w_->user()), unshown);
    QCOMPARE(Edited(w_->user()), QString("name: desktop.ini; common prefix: ~$,."));
  }

  // Without a user filter the default is shown; after an apply the user
  // filter is read. One that does not load leaves the page on the default,
  // with the log line.
  void theUserFilterWinsAndARefusedOneGivesWayToTheDefault() {
    w_->WriteDefault("[File]\nblack_name = \"default.txt\"\n");
    QVERIFY(!QFileInfo::exists(Q(w_->user())));
    w_->Open();
    QCOMPARE(w_->Rows(), QStringList{"default.txt"});
    w_->Add("user.txt");
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(Edited(w_->fallback()), QString("name: default.txt"));
    w_->Open();
    QCOMPARE(w_->Rows(), (QStringList{"default.txt", "user.txt"}));
    QVERIFY(w_->log().find("Failed to Load Filter.") == std::string::npos);

    w_->WriteUser("[File]\nblack_name = \"unterminated\n");
    w_->Open();
    QCOMPARE(w_->Rows(), QStringList{"default.txt"});
    QVERIFY(w_->log().find("[ERROR]") != std::string::npos);
    QVERIFY(w_->log().find("Failed to Load Filter.") != std::string::npos);
  }

  // Each show starts from the rules read: entries added or deleted and a
  // size typed but not applied are gone.
  void aShowDropsUnappliedEdits() {
    w_->WriteUser("[File]\nblack_name = \"a.txt\", \"b.txt\"\nmax_size = 2097152\n");
    FileFilterPage* p = w_->Open();
    w_->Add("c.txt");
    p->slotDeleteFilter(0);
    w_->TypeSize("7");
    QCOMPARE(w_->Rows(), (QStringList{"b.txt", "c.txt"}));
    w_->window()->hide();
    w_->window()->show();
    QCOMPARE(w_->Rows(), (QStringList{"a.txt", "b.txt"}));
    QCOMPARE(p->sizeEdit()->text(), QString("2"));
  }

  // A row's button deletes its entry, also after rows before it came and
  // went; Space deletes the table's current row and does nothing without
  // one; in the editor Space is a blank.
  void rowsAreDeletedByTheirButtonAndBySpace() {
    w_->WriteUser("[File]\nblack_name = \"b.txt\", \"d.txt\", \"f.txt\"\n");
    FileFilterPage* p = w_->Open();
    QSignalSpy changed(p, &PreferencePage::sigContentChanged);
    w_->Add("a.txt");
    w_->Add("c.txt");
    QCOMPARE(w_->Rows(), (QStringList{"a.txt", "b.txt", "c.txt", "d.txt", "f.txt"}));
    auto button = [&](int row) { return p->rowButton(row); };
    QVERIFY(button(3) != nullptr);
    QCOMPARE(button(3)->button()->focusPolicy(), Qt::NoFocus);
    button(3)->button()->click();
    QCOMPARE(w_->Rows(), (QStringList{"a.txt", "b.txt", "c.txt", "f.txt"}));
    p->slotDeleteFilter(0);
    button(1)->button()->click();
    QCOMPARE(w_->Rows(), (QStringList{"b.txt", "f.txt"}));

    p->ruleTable()->setFocus();
    p->ruleTable()->setCurrentCell(1, 0);
    QTest::keyClick(p->ruleTable(), Qt::Key_Space);
    QCOMPARE(w_->Rows(), QStringList{"b.txt"});
    p->ruleTable()->setCurrentCell(0, 0);
    QTest::keyClick(p->ruleTable(), Qt::Key_Space);
    QCOMPARE(w_->Rows(), QStringList());
    QTest::keyClick(p->ruleTable(), Qt::Key_Space);
    QCOMPARE(changed.count(), 2 + 5);
    p->slotDeleteFilter(0);
    QCOMPARE(changed.count(), 2 + 5);

    p->nameEditor()->setFocus();
    QTest::keyClicks(p->nameEditor(), "a b");
    QCOMPARE(p->nameEditor()->text(), QString("a b"));
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(Edited(w_->user()), QString());
  }

  // The delete buttons stand over the rows in view as the table scrolls:
  // the bottom row's deletes the bottom entry, the top rows have none there.
  void theRowButtonsFollowTheRowsInView() {
    std::string names = "[File]\nblack_name = ";
    for (int i = 0; i < 300; ++i) names += (i == 0 ? "\"" : i % 5 ? ", \"" : ",\n  \"") + std::to_string(1000 + i) + "\"";
    w_->WriteUser(names + "\n");
    FileFilterPage* p = w_->Open();
    QVERIFY(QTest::qWaitForWindowExposed(w_->window()));
    QCOMPARE(p->entries().size(), 300);
    QVERIFY(p->rowButton(0) != nullptr);
    QVERIFY(p->rowButton(299) == nullptr);
    const int shown = p->findChildren<BlackNameDelBtn*>().size();
    QVERIFY2(shown > 0 && shown < 30, qPrintable(QString::number(shown)));
    p->ruleTable()->scrollToBottom();
    QVERIFY(p->rowButton(0) == nullptr);
    QVERIFY(p->rowButton(299) != nullptr);
    QCOMPARE(p->rowButton(299)->geometry(), p->ruleTable()->visualRect(p->ruleTable()->model()->index(299, 0)));
    p->rowButton(299)->button()->click();
    QCOMPARE(p->entries().size(), 299);
    QCOMPARE(p->entries().last(), QString("1298"));
    w_->Add("0999");
    p->ruleTable()->scrollToTop();
    p->rowButton(0)->button()->click();
    QCOMPARE(p->entries().first(), QString("1000"));
    // One more at most: a row cut at the top and one at the bottom.
    QVERIFY(p->findChildren<BlackNameDelBtn*>().size() <= shown + 1);
  }

  // The focus walks the page in its order and on to the footer; Tab into
  // the table makes its first row current, Backtab leaves it again.
  void theKeyboardWalksThePage() {
    w_->WriteUser("[File]\nblack_name = \"a.txt\", \"b.txt\"\n");
    FileFilterPage* p = w_->Open();
    QVERIFY(QTest::qWaitForWindowActive(w_->window()));
    const QList<QWidget*> order{p->sizeLabel(),   p->sizeEdit(),     p->descriptionLabel(), p->ruleTable(),
                                p->nameEditor(),  p->addButton(),    p->dotPrefixBox(),     p->tempFilesBox(),
                                p->localDeleteTitle(), p->keepRemoteBox(), w_->window()->okButton(),
                                w_->window()->cancelButton()};
    QCOMPARE(ui_testing::FocusOrderBreak(w_->window()->pageList(), order), QString());
    p->descriptionLabel()->setFocus();
    QTest::keyClick(p->descriptionLabel(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p->ruleTable()));
    QCOMPARE(p->ruleTable()->currentRow(), 0);
    QTest::keyClick(p->ruleTable(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p->nameEditor()));
    QTest::keyClick(p->nameEditor(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p->ruleTable()));
    QCOMPARE(p->ruleTable()->currentRow(), 0);
  }

  // The two options go to the system database and every task row, the
  // hub hears of the change once, and the window closes.
  void anApplyStoresTheOptionsAndClosesTheWindow() {
    const QString sys = w_->sys();
    QVERIFY(Sqlite(sys, "INSERT INTO session_table (id, sync_folder) VALUES (7, '/x')").isEmpty());
    FileFilterPage* p = w_->Open();
    // Ticked: temporary files are left out ("sync_temp_file" 0).
    QVERIFY(p->tempFilesBox()->isChecked());
    QVERIFY(p->keepRemoteBox()->isChecked());  // true until stored
    QSignalSpy announced(GlobalConnecter::getInstance(), &GlobalConnecter::sigSyncRuleChanged);
    p->tempFilesBox()->click();
    p->keepRemoteBox()->click();
    QCOMPARE(w_->Apply(), QStringList());
    QCOMPARE(announced.count(), 1);
    QVERIFY(!w_->window()->isVisible());
    QCOMPARE(Sqlite(sys, "SELECT value FROM system_table WHERE key IN ('ignore_local_remove', 'sync_temp_file') "
                         "ORDER BY key"),
             QString("0\n1"));
    QCOMPARE(Sqlite(sys, "SELECT ignore_local_remove, sync_temp_file FROM session_table"), QString("0|1"));
    p = w_->Open();
    QVERIFY(!p->tempFilesBox()->isChecked());
    QVERIFY(!p->keepRemoteBox()->isChecked());
  }

  // A data folder the user cannot write: the warning with the code, the
  // user filter byte for byte as it was, the options not stored, nothing
  // announced, the window open.
  void aFolderThatCannotBeWrittenStoresNothing() {
    LARKSPAN_QRUN_WITHOUT_FILE_ACCESS_OVERRIDE();
    w_->WriteUser("[File]\nblack_name = \"a.txt\"\n");
    const std::string before = ReadFileBytes(w_->user());
    const QString options = Sqlite(w_->sys(), "SELECT * FROM system_table ORDER BY key");
    FileFilterPage* p = w_->Open();
    QSignalSpy announced(GlobalConnecter::getInstance(), &GlobalConnecter::sigSyncRuleChanged);
    w_->Add("b.txt");
    p->tempFilesBox()->click();
    const std::string data = w_->folders().data.toStdString();
    QCOMPARE(::chmod(data.c_str(), 0555), 0);
    const QStringList warnings = w_->Apply();
    (void)::chmod(data.c_str(), 0755);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].contains(Text("err_invalid").arg(-1)), qPrintable(warnings[0]));
    QCOMPARE(ReadFileBytes(w_->user()), before);
    QCOMPARE(Sqlite(w_->sys(), "SELECT * FROM system_table ORDER BY key"), options);
    QCOMPARE(announced.count(), 0);
    QVERIFY(w_->window()->isVisible());
    QVERIFY(w_->log().find("Failed to prepare new filter file") != std::string::npos);
    QCOMPARE(QDir(w_->folders().data).entryList(QDir::Files), QStringList{"blacklist.filter"});
  }

  // A kill -9 at any moment of a run of applies of 5,000 entries leaves a
  // user filter that loads, holding one whole apply's rules.
  void aKillDuringAnApplyLeavesAWholeFilter() {
    std::string rules = "[File]\nblack_name = ";
    // Five to a line: the reader takes a long line in pieces.
    for (int i = 0; i < 5000; ++i) rules += (i == 0 ? "\"" : i % 5 ? ", \"" : ",\n  \"") + std::to_string(i) + ".dat\"";
    for (int delay_ms : {0, 30, 70, 120}) {
      w_->WriteUser(rules + "\n");
      QProcess probe;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("RULES_PROBE_BASE", w_->folders().base);
      probe.setProcessEnvironment(env);
      probe.setProcessChannelMode(QProcess::MergedChannels);
      probe.start(QCoreApplication::applicationFilePath(), {"FilterApplyProbe"});
      QVERIFY(probe.waitForStarted(30000));
      QByteArray out;
      QVERIFY2(QTest::qWaitFor([&] { return (out += probe.readAll()).contains("applied 1\n"); }, 60000),
               out.constData());
      QTest::qWait(delay_ms);
      QCOMPARE(::kill(static_cast<pid_t>(probe.processId()), SIGKILL), 0);
      QVERIFY(probe.waitForFinished(30000));
      out += probe.readAll();
      QVERIFY2(!out.contains("FAIL!"), out.constData());

      BlackList2 now;
      QCOMPARE(now.Load(ustring(w_->user())), 0);
      Filter* f = now.GetFilter();
      const QString names = Join(f->File.black_name);
      const size_t count = f->File.black_name.used;
      now.ReturnFilter();
      // 5,000 names and the probe's "added-N" of every apply up to one:
      // added-1 ... added-K, none missing.
      QVERIFY2(count > 5000, qPrintable(QString::number(count)));
      for (size_t k = 1; k <= count - 5000; ++k) {
        QVERIFY2(names.contains(QString(",added-%1,").arg(k)) || names.endsWith(QString(",added-%1").arg(k)) ||
                     names.startsWith(QString("added-%1,").arg(k)),
                 qPrintable(QString("added-%1 missing at delay %2").arg(k).arg(delay_ms)));
      }
    }
  }

  // The window's look: sizes of the table rows, the editor and the add
  // button; a picture for the eye (kept with KIT_KEEP_SCREENSHOTS=DIR).
  void theWindowAsItLooks() {
    w_->WriteUser("[Common]\nblack_prefix = \".\"\n[File]\nblack_name = \"Thumbs.db\", \"desktop.ini\"\n"
                  "black_ext = \"iso\", \"tmp\"\nblack_glob = \"~*.doc*\"\nmax_size = 104857600\n");
    FileFilterPage* p = w_->Open();
    QVERIFY(QTest::qWaitForWindowExposed(w_->window()));
    QCOMPARE(p->ruleTable()->rowHeight(0), 28);
    QCOMPARE(p->ruleTable()->horizontalHeader()->height(), 28);
    QCOMPARE(p->addButton()->size(), QSize(36, 28));
    QCOMPARE(p->nameEditor()->height(), 28);
    QCOMPARE(p->nameEditor()->maxLength(), 255);
    QVERIFY(!p->isHidden());
    QVERIFY(w_->window()->pageList()->isHidden());
    // The page ends above the footer.
    QVERIFY(p->mapTo(w_->window(), QPoint(0, p->height())).y() <=
            w_->window()->okButton()->mapTo(w_->window(), QPoint(0, 0)).y());
    QVERIFY(ui_testing::SaveWindowPicture(w_->window(), w_->dir().path(), "rules-window.png"));
  }

 private:
  std::unique_ptr<RulesWindow> w_;
};

LARKSPAN_QT_WIDGETS_TEST(FileFilterPageTest);

// Run by aKillDuringAnApplyLeavesAWholeFilter: the page over the folders
// under $RULES_PROBE_BASE, applied again and again, each time with one
// entry "added-N" more, until it is killed.
class FilterApplyProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void applyUntilKilled() {
    const QString base = qEnvironmentVariable("RULES_PROBE_BASE");
    QVERIFY(!base.isEmpty());
    AppFolders folders;
    folders.base = base;
    folders.data = base + "/data";
    folders.app = base + "/Larkspan.app";
    QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring((base + "/probe.log").toStdString()), ustring()), 0);
    QCOMPARE(SystemDB::initialize(ustring((folders.data + "/db/sys.sqlite").toStdString())), 0);
    FileFilterPage::setFolders(folders);
    QWidget window;
    auto* page = new FileFilterPage(&window);
    window.show();
    for (int n = 1;; ++n) {
      page->nameEditor()->setText(QString("added-%1").arg(n));
      page->slotAddFilter();
      page->apply();
      printf("applied %d\n", n);
      fflush(stdout);
    }
  }
};

LARKSPAN_QT_WIDGETS_TEST(FilterApplyProbe);

#include "pref-filter_test.moc"
