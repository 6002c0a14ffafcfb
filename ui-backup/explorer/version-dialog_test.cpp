// The version dialog offscreen at scale 1 with Qt's own save dialog: the
// rows it shows of a version list (removals left out, numbered in order),
// which version each row's button downloads, the save dialog's start path,
// filter and default suffix, what a cancel sends, and names that must not
// become the start path.
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QtTest>

#include <functional>

#include "component/testing/kit-test-env.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/ui-string-table.h"
#include "ui-backup/explorer/version-dialog.h"
#include "ui-backup/global-connecter.h"

namespace {

constexpr int kCeilingMs = 60000;  // guards against a hang only

VersionData Version(uint32_t ctime, uint32_t mtime, const char* computer, bool removal = false) {
  VersionData v;
  v.ctime = ctime;
  v.mtime = mtime;
  v.computer_name = ustring(computer);
  v.is_remove = removal;
  v.sync_id = ctime;  // tells the versions apart
  return v;
}

VersionDataList List(const QString& location, const QString& name, const QList<VersionData>& versions) {
  VersionDataList list;
  list.location = location;
  list.name = name;
  list.version_list = versions;
  // A fixed id, so that the third argument of the download signal can be checked against a value
  // that nothing else in these tests uses.
  list.node_id = 4242;
  return list;
}

// Formats in the machine's own time zone, as the cells do, so the expected text holds wherever the
// test runs.
QString Local(uint32_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime).toString("yyyy-MM-dd hh:mm:ss");
}

// What the save dialog showed when it opened, and how the test answered.
struct SaveDialogSeen {
  // Stays false when no dialog came up. The other fields then still hold their defaults and prove
  // nothing, which is why the tests check this one first.
  bool opened = false;
  QString directory;
  QString file_name;  // the name field's text
  QStringList filters;
  QString suffix;
  QString caption;
  bool parentless = false;
};

// Answers the next save dialog: `answer` types into its name field and
// accepts, or (empty) cancels.
void AnswerNextSaveDialog(SaveDialogSeen* seen, const QString& answer) {
  // Has to be called before the click. The tests read `seen` as soon as click() returns, so the
  // answer must run inside the save dialog's own event loop, and the zero timer fires there.
  // `seen` is held by pointer and must live until then.
  QTimer::singleShot(0, [seen, answer] {
    QFileDialog* dialog = nullptr;
    // The macro evaluates the expression again on each poll, so `dialog` is assigned anew until a
    // visible one is found. On a timeout it returns from this lambda only, not from the test.
    QTRY_VERIFY_WITH_TIMEOUT((dialog = [] {
                               for (QWidget* w : QApplication::topLevelWidgets()) {
                                 if (auto* d = qobject_cast<QFileDialog*>(w); d != nullptr && d->isVisible()) return d;
                               }
                               // The cast gives both returns one type. A bare nullptr would break
                               // the deduction of the lambda's return type.
                               return static_cast<QFileDialog*>(nullptr);
                             }()) != nullptr,
                             kCeilingMs);
    seen->opened = true;
    seen->directory = dialog->directory().absolutePath();
    seen->filters = dialog->nameFilters();
    seen->suffix = dialog->defaultSuffix();
    seen->caption = dialog->windowTitle();
    seen->parentless = dialog->parentWidget() == nullptr;
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    seen->file_name = name != nullptr ? name->text() : QString("(no field)");
    // A missing field also rejects the dialog. Otherwise it would stay open and the click that
    // opened it would not return.
    if (answer.isEmpty() || name == nullptr) {
      dialog->reject();
      return;
    }
    name->setText(answer);
    // Return goes through the dialog's normal accept path, where the default suffix is added:
    // "copy" typed with suffix "gz" comes back as "copy.gz".
    QTest::keyClick(name, Qt::Key_Return);
  });
}

}  // namespace

// Qt Test calls initTestCase first and then the other private slots in order. A slot whose name
// ends in _data fills the rows for its namesake, which runs once per row.
class VersionDialogTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    // The helper looks for a QFileDialog widget and its name field by Qt's object name. A native
    // dialog has neither, so this must be set before a dialog opens.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // QSignalSpy stores a signal's arguments by the type names in its declaration. Both names must
    // be known before a spy is made, or the arguments could not be read back with value<>().
    qRegisterMetaType<VersionData>("VersionData");
    qRegisterMetaType<uint64_t>("uint64_t");
  }

  // Four versions, the second a removal: rows 1 to 3, and row 2's button
  // downloads the list's third version to the place typed.
  void removalsAreLeftOutAndEachButtonDownloadsItsVersion() {
    larkspan::testing::TempDir folder("versions");
    const QString location = QString::fromStdString(folder.path());
    VersionDialog dialog(nullptr);
    const QList<VersionData> versions = {Version(1600000000, 1599990000, "pc-one"),
                                         Version(1600100000, 1600100000, "pc-one", /*removal=*/true),
                                         Version(1600200000, 1600190000, "pc-two"),
                                         Version(1600300000, 1600290000, "<b>pc</b>")};
    dialog.setVersionDataList(List(location, "report.tar.gz", versions));
    QTableWidget* table = dialog.table();
    QCOMPARE(table->rowCount(), 3);
    // Maps a table row to its index in the list. Index 1, the removal, is skipped, while the
    // number shown stays row + 1.
    const int shown[] = {0, 2, 3};
    for (int row = 0; row < 3; ++row) {
      const VersionData& v = versions[shown[row]];
      QCOMPARE(table->item(row, 0)->text(), QString::number(row + 1));
      QCOMPARE(table->item(row, 1)->text(), Local(v.ctime));
      QCOMPARE(table->item(row, 2)->text(), Local(v.mtime));
      QCOMPARE(table->item(row, 3)->text(), QString::fromUtf8(v.computer_name.c_str_utf8()));
      QCOMPARE(table->item(row, 1)->textAlignment(), int(Qt::AlignCenter));
      QVERIFY(qobject_cast<QPushButton*>(table->cellWidget(row, 4)) != nullptr);
    }
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    // The spies watch the hub, so the relay from the dialog is covered too. Sender and hub share
    // the GUI thread, so the counts are final when click() returns.
    QSignalSpy downloads(hub, &GlobalConnecter::sigRequestDownloadVersion);
    QSignalSpy queue(hub, &GlobalConnecter::sigShowTaskQueue);
    SaveDialogSeen seen;
    AnswerNextSaveDialog(&seen, location + "/copy");
    // Table row 1 is list index 2. Taking the row as the list index would download the removal,
    // whose sync_id is 1600100000, instead of 1600200000.
    qobject_cast<QPushButton*>(table->cellWidget(1, 4))->click();
    QVERIFY(seen.opened);
    QVERIFY(seen.parentless);
    QCOMPARE(seen.caption, UiStringTable::get(100));
    QCOMPARE(seen.directory, location);
    QCOMPARE(seen.file_name, QString("report.tar.gz"));
    QCOMPARE(seen.filters, QStringList({"*.gz"}));
    QCOMPARE(seen.suffix, QString("gz"));
    QCOMPARE(downloads.count(), 1);
    QCOMPARE(queue.count(), 1);
    // The default suffix completes the name typed.
    QCOMPARE(downloads[0][0].toString(), location + "/copy.gz");
    QCOMPARE(downloads[0][1].value<VersionData>().sync_id, quint64{1600200000});
    QCOMPARE(downloads[0][2].value<uint64_t>(), uint64_t{4242});

    // A new answer replaces the table.
    dialog.setVersionDataList(List(location, "README", {Version(1, 2, "x")}));
    // Going from three rows to one shows that rows of the earlier list do not stay behind.
    QCOMPARE(table->rowCount(), 1);
  }

  void theFilterFollowsTheName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("suffix");
    // Three parts: report, tar and gz. The last one alone makes the filter, not "tar.gz".
    QTest::newRow("report.tar.gz") << "report.tar.gz" << "*.gz" << "gz";
    QTest::newRow("README without a dot") << "README" << "All Files (*)" << "";
    QTest::newRow(".bashrc is one part") << ".bashrc" << "All Files (*)" << "";
    QTest::newRow("name. is one part") << "name." << "All Files (*)" << "";
    QTest::newRow("a..b skips the empty part") << "a..b" << "*.b" << "b";
  }
  void theFilterFollowsTheName() {
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QString, suffix);
    QCOMPARE(VersionDialog::filterOf(name), filter);
    QCOMPARE(VersionDialog::suffixOf(name), suffix);
  }

  // README's dialog offers all files; a cancel sends nothing and shows no
  // queue.
  void aCancelSendsNothing() {
    larkspan::testing::TempDir folder("versions");
    const QString location = QString::fromStdString(folder.path());
    VersionDialog dialog(nullptr);
    dialog.setVersionDataList(List(location, "README", {Version(10, 20, "pc")}));
    // The hub is shared by all tests in the process, but a new spy starts at zero, so downloads of
    // earlier tests are not counted.
    QSignalSpy downloads(GlobalConnecter::getInstance(), &GlobalConnecter::sigRequestDownloadVersion);
    QSignalSpy queue(GlobalConnecter::getInstance(), &GlobalConnecter::sigShowTaskQueue);
    SaveDialogSeen seen;
    AnswerNextSaveDialog(&seen, QString());
    qobject_cast<QPushButton*>(dialog.table()->cellWidget(0, 4))->click();
    QVERIFY(seen.opened);
    QCOMPARE(seen.filters, QStringList({"All Files (*)"}));
    QCOMPARE(seen.suffix, QString());
    QCOMPARE(seen.file_name, QString("README"));
    QCOMPARE(downloads.count(), 0);
    QCOMPARE(queue.count(), 0);
  }

  // A name that cannot stand as one file name never becomes the start
  // path: the dialog starts in the folder with an empty name.
  void hostileNamesAreNotTheStartPath_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("parent steps") << "../../etc/passwd";
    QTest::newRow("a slash") << "sub/evil.txt";
    QTest::newRow("the parent folder") << "..";
    QTest::newRow("the folder itself") << ".";
    QTest::newRow("empty") << "";
    // Built with QChar(0) because a plain string literal would be cut at the NUL and leave the
    // harmless name "ok.txt".
    QTest::newRow("a NUL") << QString("ok.txt") + QChar(0) + "/../x";
    QTest::newRow("a backslash") << "a\\..\\b";
  }
  void hostileNamesAreNotTheStartPath() {
    QFETCH(QString, name);
    larkspan::testing::TempDir folder("versions");
    const QString location = QString::fromStdString(folder.path());
    // Checks the static helper first, then the same name through a real dialog, so a click handler
    // that went round the helper would fail below.
    QCOMPARE(VersionDialog::startPath(location, name), location);
    VersionDialog dialog(nullptr);
    dialog.setVersionDataList(List(location, name, {Version(10, 20, "pc")}));
    SaveDialogSeen seen;
    AnswerNextSaveDialog(&seen, QString());
    qobject_cast<QPushButton*>(dialog.table()->cellWidget(0, 4))->click();
    QVERIFY(seen.opened);
    QCOMPARE(seen.directory, location);
    QCOMPARE(seen.file_name, QString());
  }

  // Only removals, or none at all: an empty table.
  void onlyRemovalsLeaveAnEmptyTable() {
    VersionDialog dialog(nullptr);
    dialog.setVersionDataList(List("/x", "a.txt", {Version(1, 1, "pc", true), Version(2, 2, "pc", true)}));
    QCOMPARE(dialog.table()->rowCount(), 0);
    // An empty list must work as well as one that filtering empties.
    dialog.setVersionDataList(List("/x", "a.txt", {}));
    QCOMPARE(dialog.table()->rowCount(), 0);
  }

  void theDialogsLook() {
    VersionDialog dialog(nullptr);
    // The dialog is never shown here, so its size and column widths must hold from construction,
    // without a layout pass on show.
    QCOMPARE(dialog.size(), QSize(600, 400));
    QCOMPARE(dialog.windowTitle(), UiStringTable::get(100));
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    QTableWidget* table = dialog.table();
    QCOMPARE(table->columnCount(), 5);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QString("#"));
    QCOMPARE(table->horizontalHeaderItem(3)->text(), UiStringTable::get(225));
    QCOMPARE(table->columnWidth(0), 50);
    QCOMPARE(table->columnWidth(4), 70);
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(3), QHeaderView::Stretch);
    QCOMPARE(table->horizontalHeader()->height(), 30);
    QVERIFY(!table->showGrid());
    QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);
  }
};

LARKSPAN_QT_WIDGETS_TEST(VersionDialogTest);
#include "version-dialog_test.moc"
