// The explorer's file table and its paging bar. The table filled through
// the hub as the controller fills it (offscreen): its cells, sizes, icon
// extensions, names that look like markup, empty answers, what a selection
// allows, the context menu's entries, double clicks; then the selection
// rules with real clicks and keys from xdotool on an X display of the
// test's own. The paging bar and its model with clicks on their buttons.
#include "ui-backup/explorer/table-widget.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest/QtTest>

#include <time.h>

#include <functional>
#include <memory>
#include <vector>

#include "component/quil-button.h"
#include "component/quil-icon-button.h"
#include "component/testing/kit-test-env.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "ui-backup/explorer/quil-paging-bar.h"
#include "ui-backup/explorer/quil-paging-model.h"
#include "ui-backup/explorer/testing/scripted-controller.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/testing/qt-helpers.h"

using explorer_testing::MakeNode;
using ui_testing::Text;

namespace {

constexpr int kCeilingMs = 30000;  // guards against a hang only

GlobalConnecter* Hub() { return GlobalConnecter::getInstance(); }

void Answer(std::vector<Larkspan::Node> nodes) {
  ServerResponse r;
  r.node_list = std::move(nodes);
  r.total_count = static_cast<int>(r.node_list.size());
  Q_EMIT Hub()->sigResponsePathChange(r);
}

// What a tool tip shows: Qt renders it as rich text when it takes it for
// some, else as it is.
QString ShownToolTip(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument doc;
  doc.setHtml(tip);
  return doc.toPlainText();
}

QList<int> SelectedRows(const TableWidget& table) {
  QList<int> rows;
  for (const QModelIndex& i : table.selectionModel()->selectedRows()) rows << i.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The visible entries of the next context menu that opens, recorded from
// a timer of the GUI thread (the menu runs its own loop) and closed.
class MenuRecorder : public QObject {
 public:
  MenuRecorder() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      QStringList entries;
      for (QAction* a : menu->actions()) {
        if (a->isVisible()) entries << a->text();
      }
      menus << entries.join(", ");
      menu->close();
    });
    timer_.start();
  }
  QStringList menus;

 private:
  QTimer timer_;
};

// A listing with every kind of row.
std::vector<Larkspan::Node> MixedListing() {
  return {
      MakeNode("Docs", true, 0, false, 101),                    // 0 folder
      MakeNode("Old", true, 0, true, 102),                      // 1 removed folder
      MakeNode("report.pdf", false, 1536, false, 103),          // 2 file
      MakeNode("gone.txt", false, 99, true, 104),               // 3 removed file
      MakeNode("<b>x</b>", false, 0, false, 18446744073709551615u),  // 4 markup, the largest id
      MakeNode("a & b", false, 1023, false, 106),               // 5 an ampersand
  };
}

}  // namespace

class TableWidgetTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    explorer_testing::RegisterExplorerTypes();
    qputenv("TZ", "UTC");
    tzset();
  }
  void init() {
    table_ = std::make_unique<TableWidget>();
    table_->resize(900, 400);
    table_->show();
    QVERIFY(QTest::qWaitForWindowExposed(table_.get()));
  }
  void cleanup() { table_.reset(); }

  // Each row as the listing has it, in its order: name, size, type and
  // time; the node id as the name's data; names shown as text, also in
  // their tool tips.
  void rowsShowTheAnswer() {
    Answer(MixedListing());
    QCOMPARE(table_->rowCount(), 6);
    const struct {
      const char* name;
      const char* size;
      const char* type;
    } kRows[] = {
        {"Docs", "--", "type_folder"},    {"Old", "", "type_folder"},       {"report.pdf", "1 KB", "type_file"},
        {"gone.txt", "", "type_file"},    {"<b>x</b>", "0 B", "type_file"}, {"a & b", "1023 B", "type_file"},
    };
    for (int row = 0; row < 6; ++row) {
      const auto& want = kRows[row];
      QCOMPARE(table_->item(row, 0)->text(), QString(want.name));
      QCOMPARE(ShownToolTip(table_->item(row, 0)->toolTip()), QString(want.name));
      QCOMPARE(table_->item(row, 1)->text(), QString(want.size));
      QCOMPARE(table_->item(row, 2)->text(), Text(want.type));
      QCOMPARE(table_->item(row, 3)->text(), QString("2020-09-13 12:26:40"));
    }
    QCOMPARE(table_->item(4, 0)->data(Qt::UserRole).toString(), QString("18446744073709551615"));
    // A folder without a time in the listing shows none.
    Larkspan::Node timeless;
    timeless.name = "NoTime";
    timeless.is_dir = true;
    timeless.node_id = 7;
    Answer({timeless});
    QCOMPARE(table_->rowCount(), 1);
    QCOMPARE(table_->item(0, 3)->text(), QString());
    Answer(MixedListing());
    QCOMPARE(table_->item(0, 0)->data(Qt::UserRole).toString(), QString("101"));
    QCOMPARE(table_->horizontalHeaderItem(3)->text(), Text("col_time"));
  }

  // An answer with no nodes leaves no rows, and announces the empty
  // selection when rows were selected.
  void anEmptyAnswerEmptiesTheTable() {
    Answer(MixedListing());
    table_->selectRow(2);
    QSignalSpy allowed(table_.get(), &TableWidget::sigEnableOperationBtn);
    Answer({});
    QCOMPARE(table_->rowCount(), 0);
    QVERIFY(!table_->selectionModel()->hasSelection());
    QVERIFY(!allowed.isEmpty());
    QCOMPARE(allowed.last(), QList<QVariant>({false, false, false}));
    std::vector<Larkspan::Node> nodes;
    table_->selectedNodes(&nodes);
    QVERIFY(nodes.empty());
  }

  void sizeTexts_data() {
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << quint64(0) << "0 B";
    QTest::newRow("1023 bytes") << quint64(1023) << "1023 B";
    QTest::newRow("1024 bytes") << quint64(1024) << "1 KB";
    QTest::newRow("1536 bytes, no decimals") << quint64(1536) << "1 KB";
    QTest::newRow("one byte short of a MiB") << quint64(1048575) << "1023 KB";
    QTest::newRow("a MiB") << quint64(1048576) << "1 MB";
    QTest::newRow("2^51 bytes stay in TB") << (quint64(1) << 51) << "2048 TB";
    QTest::newRow("2^60 bytes") << (quint64(1) << 60) << "1048576 TB";
    QTest::newRow("the largest size") << quint64(18446744073709551615u) << "16777215 TB";
  }
  void sizeTexts() {
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(TableWidget::sizeText(bytes), text);
  }

  void iconExtensions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::newRow("two dots: after the last") << "archive.tar.gz" << "gz";
    QTest::newRow("no dot: the whole name") << "README" << "README";
    QTest::newRow("a trailing dot: empty") << "name." << "";
    QTest::newRow("a leading dot") << ".profile" << "profile";
    QTest::newRow("UTF-8") << QString::fromUtf8("r\xC3\xA9sum\xC3\xA9.D\xC3\x96" "C") << QString::fromUtf8("D\xC3\x96" "C");
  }
  void iconExtensions() {
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QCOMPARE(TableWidget::iconExtension(name.toStdString()), extension);
  }

  // What one selection allows (Restore, Browse, Download), and the context
  // menu on it.
  void theSelectionDecidesTheOperations_data() {
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QList<QVariant>>("allowed");
    QTest::addColumn<QString>("menu");
    const QString restore = Text("op_restore");
    const QString all = Text("op_version_browse") + ", " + Text("op_download") + ", " + restore;
    QTest::newRow("one file") << QList<int>{2} << QList<QVariant>{true, true, true} << all;
    QTest::newRow("one removed file") << QList<int>{3} << QList<QVariant>{true, true, false}
                                      << Text("op_version_browse") + ", " + restore;
    QTest::newRow("one folder") << QList<int>{0} << QList<QVariant>{true, false, false} << restore;
    QTest::newRow("one removed folder") << QList<int>{1} << QList<QVariant>{true, false, false} << restore;
    QTest::newRow("two files") << QList<int>{2, 5} << QList<QVariant>{true, false, false} << restore;
  }
  void theSelectionDecidesTheOperations() {
    QFETCH(QList<int>, rows);
    QFETCH(QList<QVariant>, allowed);
    QFETCH(QString, menu);
    Answer(MixedListing());
    QSignalSpy spy(table_.get(), &TableWidget::sigEnableOperationBtn);
    for (int row : rows) table_->selectRow(row);
    QCOMPARE(spy.last(), allowed);
    std::vector<Larkspan::Node> nodes;
    table_->selectedNodes(&nodes);
    QCOMPARE(static_cast<int>(nodes.size()), rows.size());
    QCOMPARE(nodes.front().node_id, MixedListing()[static_cast<size_t>(rows.front())].node_id);
    MenuRecorder recorder;
    const QRect cell = table_->visualItemRect(table_->item(rows.front(), 0));
    Q_EMIT table_->customContextMenuRequested(cell.center());
    QCOMPARE(recorder.menus, QStringList({menu}));
    // Below the last row there is no cell: no menu.
    Q_EMIT table_->customContextMenuRequested(QPoint(5, table_->viewport()->height() - 2));
    QCOMPARE(recorder.menus.size(), 1);
  }

  // The menu's entries reach the body's handlers through the table's
  // signals.
  void theMenuEntriesAreSignals() {
    Answer(MixedListing());
    table_->selectRow(2);
    QSignalSpy browse(table_.get(), &TableWidget::sigRequestBrowseVersion);
    QSignalSpy download(table_.get(), &TableWidget::sigRequestDownload);
    QSignalSpy restore(table_.get(), &TableWidget::sigRequestRestore);
    const QStringList picks = {Text("op_version_browse"), Text("op_download"), Text("op_restore")};
    for (const QString& pick : picks) {
      QTimer timer;
      timer.setInterval(10);
      connect(&timer, &QTimer::timeout, [pick] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        for (QAction* a : menu->actions()) {
          if (a->text() == pick) {
            menu->close();
            a->trigger();
            return;
          }
        }
      });
      timer.start();
      Q_EMIT table_->customContextMenuRequested(table_->visualItemRect(table_->item(2, 0)).center());
    }
    QCOMPARE(browse.size(), 1);
    QCOMPARE(download.size(), 1);
    QCOMPARE(restore.size(), 1);
  }

  // A double click enters a folder (removed or not) alone selected: the
  // node through sigUpdateNodeList, then the path change; the table
  // changes only with the answer. A file, or several rows, do nothing.
  void aDoubleClickEntersAFolder_data() {
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("entered");
    QTest::newRow("a folder") << QList<int>{0} << "Docs";
    QTest::newRow("a removed folder") << QList<int>{1} << "Old";
    QTest::newRow("a file") << QList<int>{2} << "";
    QTest::newRow("a folder among two") << QList<int>{0, 2} << "";
  }
  void aDoubleClickEntersAFolder() {
    QFETCH(QList<int>, rows);
    QFETCH(QString, entered);
    Answer(MixedListing());
    for (int row : rows) table_->selectRow(row);
    QSignalSpy chain(Hub(), &GlobalConnecter::sigUpdateNodeList);
    QSignalSpy path(Hub(), &GlobalConnecter::sigRequestPathChangeFromTable);
    Q_EMIT table_->cellDoubleClicked(rows.front(), 1);
    if (entered.isEmpty()) {
      QCOMPARE(chain.size() + path.size(), 0);
      return;
    }
    QCOMPARE(chain.size(), 1);
    const auto nodes = chain[0][0].value<std::vector<Larkspan::Node>>();
    QCOMPARE(nodes.size(), size_t{1});
    QCOMPARE(QString::fromStdString(nodes[0].name), entered);
    QCOMPARE(chain[0][1].toBool(), true);
    QCOMPARE(path.size(), 1);
    QCOMPARE(path[0][0].toString(), entered);
    QCOMPARE(path[0][1].value<uint64_t>(), MixedListing()[static_cast<size_t>(rows.front())].node_id);
    QVERIFY(!table_->selectionModel()->hasSelection());
    QCOMPARE(table_->rowCount(), 6);
  }

 private:
  std::unique_ptr<TableWidget> table_;
};

// The selection rules as a person meets them: real presses from xdotool
// on an X display of the test's own.
class TableClicksTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { explorer_testing::RegisterExplorerTypes(); }
  void init() {
    LARKSPAN_QREQUIRE_PROGRAM("xdotool");
    table_ = std::make_unique<TableWidget>();
    table_->move(0, 0);
    table_->resize(600, 300);
    table_->show();
    QVERIFY(QTest::qWaitForWindowExposed(table_.get()));
    Answer(MixedListing());
  }
  void cleanup() { table_.reset(); }

  // Shift with nothing selected acts as a plain press; Shift selects from
  // the last selected row to the pressed one; Shift below the last row
  // from the first row to that one. Ctrl toggles one row and keeps the
  // others; a plain press keeps only the pressed row.
  void shiftAndCtrlPresses() {
    Press(2, "shift");
    QTRY_COMPARE_WITH_TIMEOUT(SelectedRows(*table_), QList<int>({2}), kCeilingMs);
    Press(4, "shift");
    QTRY_COMPARE_WITH_TIMEOUT(SelectedRows(*table_), QList<int>({2, 3, 4}), kCeilingMs);
    Press(-1, "shift");
    QTRY_COMPARE_WITH_TIMEOUT(SelectedRows(*table_), QList<int>({0, 1, 2, 3, 4}), kCeilingMs);
    Press(1, "ctrl");
    QTRY_COMPARE_WITH_TIMEOUT(SelectedRows(*table_), QList<int>({0, 2, 3, 4}), kCeilingMs);
    Press(5, "ctrl");
    QTRY_COMPARE_WITH_TIMEOUT(SelectedRows(*table_), QList<int>({0, 2, 3, 4, 5}), kCeilingMs);
    Press(3, "");
    QTRY_COMPARE_WITH_TIMEOUT(SelectedRows(*table_), QList<int>({3}), kCeilingMs);
  }

  // A right press on a row not selected makes it the only one before the
  // menu opens; with Ctrl the selection stays and the menu acts on it; a
  // right press below the last row clears the selection and opens none.
  void rightPresses() {
    MenuRecorder recorder;
    Press(2, "");
    Press(5, "ctrl");
    QTRY_COMPARE_WITH_TIMEOUT(SelectedRows(*table_), QList<int>({2, 5}), kCeilingMs);
    Press(3, "", 3);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.menus.size(), 1, kCeilingMs);
    QCOMPARE(SelectedRows(*table_), QList<int>({3}));
    QCOMPARE(recorder.menus[0], Text("op_version_browse") + ", " + Text("op_restore"));
    Press(2, "ctrl");
    QTRY_COMPARE_WITH_TIMEOUT(SelectedRows(*table_), QList<int>({2, 3}), kCeilingMs);
    Press(0, "ctrl", 3);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.menus.size(), 2, kCeilingMs);
    QCOMPARE(SelectedRows(*table_), QList<int>({2, 3}));
    QCOMPARE(recorder.menus[1], Text("op_restore"));
    Press(-1, "", 3);
    QTRY_VERIFY_WITH_TIMEOUT(SelectedRows(*table_).isEmpty(), kCeilingMs);
    // A left press after it is handled after any menu the right one opened.
    Press(0, "");
    QTRY_COMPARE_WITH_TIMEOUT(SelectedRows(*table_), QList<int>({0}), kCeilingMs);
    QCOMPARE(recorder.menus.size(), 2);
  }

  // Real double clicks: a file does nothing, a removed folder is entered.
  void doubleClicks() {
    QSignalSpy path(Hub(), &GlobalConnecter::sigRequestPathChangeFromTable);
    DoubleClick(2);
    QTRY_COMPARE_WITH_TIMEOUT(SelectedRows(*table_), QList<int>({2}), kCeilingMs);
    DoubleClick(1);
    QTRY_COMPARE_WITH_TIMEOUT(path.size(), 1, kCeilingMs);
    QCOMPARE(path[0][0].toString(), QString("Old"));
    QCOMPARE(path[0][1].value<uint64_t>(), uint64_t{102});
  }

 private:
  // The screen point of row `row` (-1: below the last row).
  QPoint Where(int row) const {
    if (row < 0) {
      return table_->viewport()->mapToGlobal(QPoint(40, table_->viewport()->height() - 10));
    }
    return table_->viewport()->mapToGlobal(table_->visualItemRect(table_->item(row, 0)).center());
  }
  void Xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    QVERIFY(p.waitForFinished(kCeilingMs));
    QCOMPARE(p.exitCode(), 0);
  }
  // A press of `button` on `row` with `key` ("shift", "ctrl" or "") held.
  void Press(int row, const QString& key, int button = 1) {
    const QPoint at = Where(row);
    QStringList args{"mousemove", QString::number(at.x()), QString::number(at.y())};
    if (!key.isEmpty()) args << "keydown" << key;
    args << "click" << QString::number(button);
    if (!key.isEmpty()) args << "keyup" << key;
    Xdotool(args);
  }
  void DoubleClick(int row) {
    const QPoint at = Where(row);
    Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat", "2", "--delay",
             "60", "1"});
  }

  std::unique_ptr<TableWidget> table_;
};

class QuilPagingBarTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    model_ = std::make_unique<QuilPagingModel>(1000);
    bar_ = std::make_unique<QuilPagingBar>(model_.get());
    bar_->resize(800, 28);
    bar_->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar_.get()));
    bar_->resetToFirstPage();
  }
  void cleanup() {
    bar_.reset();
    model_.reset();
  }

  // The page count and the label by total; with no pages every button is
  // disabled and only the middle number (1) is drawn.
  void totalsGivePages_data() {
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("label");
    QTest::newRow("nothing") << 0 << 0 << Text("history_no_data");
    QTest::newRow("below 0") << -5 << 0 << Text("history_no_data");
    QTest::newRow("one entry") << 1 << 1 << Text("history_item").arg(1);
    QTest::newRow("two entries") << 2 << 1 << Text("history_items").arg(2);
    QTest::newRow("one full page") << 1000 << 1 << Text("history_items").arg(1000);
    QTest::newRow("one more") << 1001 << 2 << Text("history_items").arg(1001);
  }
  void totalsGivePages() {
    QFETCH(int, total);
    QFETCH(int, pages);
    QFETCH(QString, label);
    bar_->setTotalCount(total);
    QCOMPARE(model_->pageCount(), pages);
    QTextDocument doc;
    doc.setHtml(bar_->countLabel()->text());
    QCOMPARE(doc.toPlainText(), label);
    if (pages == 0) {
      QCOMPARE(Numbers(), QString("-1 0 1 2 3"));
      QCOMPARE(Enabled(), QString("first:0 prev:0 00000 next:0 last:0"));
      QCOMPARE(model_->offset(), 0);
    }
    if (pages == 2) {
      QSignalSpy changed(bar_.get(), &QuilPagingBar::sigPageChanged);
      Click(bar_->nextPagesButton());
      QCOMPARE(model_->currentPage(), 2);
      QCOMPARE(changed.size(), 1);
    }
  }

  // Page 3 of 10, the jumps from there and from 8; page 7 of 7.
  void jumpsAndNumbers() {
    bar_->setTotalCount(10000);
    bar_->setPage(3);
    QCOMPARE(Numbers(), QString("1 2 3 4 5"));
    QCOMPARE(Enabled(), QString("first:1 prev:1 11111 next:1 last:1"));
    QCOMPARE(model_->offset(), 2000);
    Click(bar_->previousPagesButton());
    QCOMPARE(model_->currentPage(), 1);
    bar_->setPage(3);
    Click(bar_->nextPagesButton());
    QCOMPARE(model_->currentPage(), 8);
    Click(bar_->nextPagesButton());
    QCOMPARE(model_->currentPage(), 10);
    Click(bar_->firstPageButton());
    QCOMPARE(model_->currentPage(), 1);
    Click(bar_->lastPageButton());
    QCOMPARE(model_->currentPage(), 10);
    Click(bar_->numberButton(0));  // shows 8
    QCOMPARE(model_->currentPage(), 8);

    bar_->setTotalCount(7000);
    bar_->setPage(7);
    QCOMPARE(Numbers(), QString("5 6 7 8 9"));
    QCOMPARE(Enabled(), QString("first:1 prev:1 11100 next:0 last:0"));
  }

  // The middle number and Refresh ask for the page shown again.
  void theShownPageAgain() {
    bar_->setTotalCount(5000);
    bar_->setPage(4);
    QSignalSpy changed(bar_.get(), &QuilPagingBar::sigPageChanged);
    Click(bar_->numberButton(QuilPagingBar::kMiddleButton));
    Click(bar_->refreshButton());
    QCOMPARE(changed.size(), 2);
    QCOMPARE(model_->currentPage(), 4);
  }

  // A smaller total keeps the page, even past the new count; the numbers
  // past it and the forward jumps are disabled. setTotalCount emits
  // nothing.
  void aSmallerTotalKeepsThePage() {
    bar_->setTotalCount(10000);
    bar_->setPage(6);
    QSignalSpy changed(bar_.get(), &QuilPagingBar::sigPageChanged);
    bar_->setTotalCount(4500);
    QCOMPARE(model_->currentPage(), 6);
    QCOMPARE(Numbers(), QString("4 5 6 7 8"));
    QCOMPARE(Enabled(), QString("first:1 prev:1 11000 next:0 last:0"));
    QCOMPARE(changed.size(), 0);
  }

  // The model's arithmetic, odd values included.
  void theModelsArithmetic() {
    QuilPagingModel model(1000);
    QCOMPARE(model.currentPage(), 1);
    QCOMPARE(model.pageCount(), 0);
    model.setTotalCount(2147483647);
    QCOMPARE(model.pageCount(), 2147484);
    model.setCurrentPage(2147484);
    QCOMPARE(model.offset(), 2147483000);
    model.setPageSize(0);
    QCOMPARE(model.pageCount(), 0);
    QCOMPARE(model.offset(), 0);
    model.setPageSize(3);
    model.setCurrentPage(0);
    QCOMPARE(model.offset(), 0);
  }

 private:
  static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }
  QString Numbers() const {
    QStringList out;
    for (int k = 0; k < QuilPagingBar::kNumberButtons; ++k) out << bar_->numberButton(k)->text();
    return out.join(' ');
  }
  QString Enabled() const {
    QString numbers;
    for (int k = 0; k < QuilPagingBar::kNumberButtons; ++k) numbers += bar_->numberButton(k)->isEnabled() ? '1' : '0';
    return QString("first:%1 prev:%2 %3 next:%4 last:%5")
        .arg(int(bar_->firstPageButton()->isEnabled()))
        .arg(int(bar_->previousPagesButton()->isEnabled()))
        .arg(numbers)
        .arg(int(bar_->nextPagesButton()->isEnabled()))
        .arg(int(bar_->lastPageButton()->isEnabled()));
  }

  std::unique_ptr<QuilPagingModel> model_;
  std::unique_ptr<QuilPagingBar> bar_;
};

LARKSPAN_QT_WIDGETS_TEST(TableWidgetTest);
LARKSPAN_QT_WINDOW_TEST(TableClicksTest);
LARKSPAN_QT_WIDGETS_TEST(QuilPagingBarTest);
#include "table-widget_test.moc"
