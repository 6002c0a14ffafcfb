// The recent-activity table over stores of the test's own: the rows it
// builds from the transfers and the status updater's items (their order,
// texts, colours and progress), the 50-row cap that never drops a
// transfer, paths shown once, and Tab moving on through the window.
#include "ui-backup/queue-table.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QtTest/QtTest>

#include <cmath>
#include <limits>
#include <memory>

#include "lib/testing/qt-test-main.h"
#include "ui-backup/testing/status-stores.h"

using ui_testing::StatusStores;

namespace {

// A FileEventItem from "S:path": S is the state (C 0 completed, W 1
// waiting, L 2 locked, or a number).
FileEventItem Item(const QString& text) {
  const QString state = text.section(':', 0, 0);
  FileEventItem item;
  item.path = QDir::toNativeSeparators(text.section(':', 1));
  item.state = state == "C" ? 0 : state == "W" ? 1 : state == "L" ? 2 : state.toInt();
  return item;
}

// What a tool tip shows: Qt renders it as rich text when it takes it for
// some, else as it is.
QString ShownToolTip(const QString& tip) {
  return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// Row `row` as "path|status|progress|colour" (colour "-" when unset); the
// path cell's tool tip must be its text.
QString Row(QTableWidget* table, int row) {
  const QTableWidgetItem* path = table->item(row, 0);
  const QTableWidgetItem* status = table->item(row, 1);
  const QTableWidgetItem* progress = table->item(row, 2);
  if (path == nullptr || status == nullptr || progress == nullptr) return "missing cells";
  if (ShownToolTip(path->toolTip()) != path->text()) return "tool tip " + path->toolTip();
  const QVariant colour = status->data(Qt::ForegroundRole);
  const QString colour_name = colour.isValid() ? colour.value<QBrush>().color().name().toUpper() : "-";
  return QDir::fromNativeSeparators(path->text()) + "|" + status->text() + "|" + progress->text() + "|" + colour_name;
}

QStringList Rows(QTableWidget* table) {
  QStringList rows;
  for (int r = 0; r < table->rowCount(); ++r) rows << Row(table, r);
  return rows;
}

}  // namespace

class QueueTableTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    stores_ = std::make_unique<StatusStores>();
    stores_->addConnection(1);
    stores_->addTask(3, 1, "/home/u/three");
    stores_->addTask(7, 1, "/home/u/seven");
    table_ = std::make_unique<QueueTable>(nullptr, stores_->sources());
  }
  void cleanup() {
    table_.reset();
    stores_.reset();
  }

  void theRowsReadTopToBottom_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("transfers");  // "task:path:percent"
    QTest::addColumn<QStringList>("items");      // as Item takes them
    QTest::addColumn<QStringList>("rows");       // as Row gives them
    const QString up = "Uploading...|50.00% of 1 KB|#0086E5";
    QTest::newRow("transfers of tasks 7 and 3: task 3 first")
        << 4 << QStringList{"7:/b.txt:50", "3:/z.txt:50", "3:/a.txt:50"} << QStringList{}
        << QStringList{"/home/u/three/a.txt|" + up, "/home/u/three/z.txt|" + up, "/home/u/seven/b.txt|" + up};
    QTest::newRow("no transfer rows unless backing up")
        << 3 << QStringList{"3:/a.txt:50"} << QStringList{"C:/home/u/done.txt"}
        << QStringList{"/home/u/done.txt|Completed|--|#1CA600"};
    QTest::newRow("0.0 prepares, 0.01 and NaN upload")
        << 4 << QStringList{"3:/a:0", "3:/b:0.01", "3:/c:nan"} << QStringList{}
        << QStringList{"/home/u/three/a|Preparing||#0086E5", "/home/u/three/b|Uploading...|0.01% of 1 KB|#0086E5",
                       "/home/u/three/c|Uploading...|nan% of 1 KB|#0086E5"};
    QTest::newRow("a task the registry does not know: the relative path alone")
        << 4 << QStringList{"99:/lost/x.bin:50"} << QStringList{} << QStringList{"/lost/x.bin|" + up};
    QTest::newRow("locked newest first, transfers, waiting, completed")
        << 4 << QStringList{"3:/t.txt:50"}
        << QStringList{"L:/l/A", "L:/l/B", "W:/w/1", "W:/w/2", "C:/c/new", "C:/c/old"}
        << QStringList{"/l/B|Locked|--|#FA4B4B", "/l/A|Locked|--|#FA4B4B", "/home/u/three/t.txt|" + up,
                       "/w/1|Waiting|--|-", "/w/2|Waiting|--|-", "/c/new|Completed|--|#1CA600",
                       "/c/old|Completed|--|#1CA600"};
    QTest::newRow("the same path waiting, then completed: the first only")
        << 3 << QStringList{} << QStringList{"W:/p", "C:/p"} << QStringList{"/p|Waiting|--|-"};
    QTest::newRow("a file being transferred is not listed again")
        << 4 << QStringList{"7:/b.txt:50"} << QStringList{"W:/home/u/seven/b.txt", "C:/home/u/seven/b.txt"}
        << QStringList{"/home/u/seven/b.txt|" + up};
    QTest::newRow("state 5 is locked, red, at the top")
        << 3 << QStringList{} << QStringList{"C:/c", "5:/five"}
        << QStringList{"/five|Locked|--|#FA4B4B", "/c|Completed|--|#1CA600"};
    QTest::newRow("nothing at all") << 3 << QStringList{} << QStringList{} << QStringList{};
    // The cells are plain text; the tool tips show the names as they are.
    QTest::newRow("names that read as markup")
        << 4 << QStringList{"3:/<b>x:50"} << QStringList{"L:/l/a&lt;b", "C:/c/<img src=y>", "W:/w/a & b"}
        << QStringList{"/l/a&lt;b|Locked|--|#FA4B4B", "/home/u/three/<b>x|" + up,
                       "/c/<img src=y>|Completed|--|#1CA600", "/w/a & b|Waiting|--|-"};
  }
  void theRowsReadTopToBottom() {
    QFETCH(int, status);
    QFETCH(QStringList, transfers);
    QFETCH(QStringList, items);
    QFETCH(QStringList, rows);
    for (const QString& t : transfers) {
      const QString percent = t.section(':', 2);
      const double progress = percent == "nan" ? std::numeric_limits<double>::quiet_NaN() : percent.toDouble();
      stores_->addTransfer(t.section(':', 0, 0).toULongLong(), t.section(':', 1, 1).toStdString(), progress);
    }
    stores_->status.setStatus(status);
    QVector<FileEventItem> events;
    for (const QString& i : items) events << Item(i);
    // Rebuilt from scratch each time: an earlier build leaves nothing.
    table_->updateActivities(QVector<FileEventItem>{Item("C:/stale/row")});
    table_->updateActivities(events);
    QCOMPARE(Rows(table_->table()), rows);
  }

  void theProgressText_data() {
    QTest::addColumn<qulonglong>("total");
    QTest::addColumn<double>("percent");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero is empty") << qulonglong(1572864) << 0.0 << "";
    QTest::newRow("12.5 of 1.5 MiB") << qulonglong(1572864) << 12.5 << "12.50% of 1.5 MB";
    QTest::newRow("0.01 of bytes") << qulonglong(999) << 0.01 << "0.01% of 999 Bytes";
    QTest::newRow("whole") << qulonglong(2048) << 100.0 << "100.00% of 2 KB";
  }
  void theProgressText() {
    QFETCH(qulonglong, total);
    QFETCH(double, percent);
    QFETCH(QString, text);
    QCOMPARE(QueueTable::progressText(total, percent), text);
  }

  // 60 completed files: the newest 50 show, the last 10 of the vector not.
  void sixtyCompletedFilesGiveFiftyRows() {
    QVector<FileEventItem> events;
    for (int i = 0; i < 60; ++i) events << Item(QString("C:/c/%1").arg(i));
    table_->updateActivities(events);
    QCOMPARE(table_->table()->rowCount(), 50);
    QCOMPARE(Row(table_->table(), 0), QString("/c/0|Completed|--|#1CA600"));
    QCOMPARE(Row(table_->table(), 49), QString("/c/49|Completed|--|#1CA600"));
  }

  // Transfers count in the 50 rows, but are never dropped: 55 of them and
  // then items give the 55 transfers alone; 45 leave room for 5 items.
  void transfersCountInTheCapButAreNeverDropped_data() {
    QTest::addColumn<int>("transfers");
    QTest::addColumn<int>("rows");
    QTest::newRow("55 transfers") << 55 << 55;
    QTest::newRow("45 transfers") << 45 << 50;
  }
  void transfersCountInTheCapButAreNeverDropped() {
    QFETCH(int, transfers);
    QFETCH(int, rows);
    for (int i = 0; i < transfers; ++i) stores_->addTransfer(3, QString("/t%1").arg(i, 3, 10, QChar('0')).toStdString());
    stores_->status.setStatus(4);
    QVector<FileEventItem> events;
    for (int i = 0; i < 20; ++i) events << Item(QString("C:/c/%1").arg(i)) << Item(QString("L:/l/%1").arg(i));
    table_->updateActivities(events);
    QCOMPARE(table_->table()->rowCount(), rows);
    int transfer_rows = 0;
    for (int r = 0; r < rows; ++r) transfer_rows += table_->table()->item(r, 1)->text() == "Uploading...";
    QCOMPARE(transfer_rows, transfers);
  }

  // The header's texts and the look both tables share.
  void theHeaderNamesTheColumns() {
    QTableWidget* header = table_->headerTable();
    QCOMPARE(header->rowCount(), 1);
    QCOMPARE(header->item(0, 0)->text(), QString("File path"));
    QCOMPARE(header->item(0, 1)->text(), QString("Status"));
    QCOMPARE(header->item(0, 2)->text(), QString("Progress"));
    for (QTableWidget* t : {header, table_->table()}) {
      QCOMPARE(t->columnWidth(0), 300);
      QCOMPARE(t->columnWidth(1), 120);
      QCOMPARE(t->selectionMode(), QAbstractItemView::NoSelection);
      QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    }
    QCOMPARE(table_->table()->textElideMode(), Qt::ElideLeft);
  }

  // Tab on the table goes on to the next widget of the window, Backtab to
  // the one before; the key goes no further.
  void tabAndBacktabMoveOnThroughTheWindow() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* table = new QueueTable(&window, stores_->sources());
    auto* after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(table);
    layout->addWidget(after);
    table->updateActivities(QVector<FileEventItem>{Item("C:/a"), Item("C:/b")});
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    table->table()->setFocus();
    QVERIFY(table->table()->hasFocus());
    QTest::keyClick(table->table(), Qt::Key_Tab);
    QVERIFY(after->hasFocus());
    table->table()->setFocus();
    QTest::keyClick(table->table(), Qt::Key_Backtab);
    QVERIFY(before->hasFocus());
    // As the control center has it: the table's frame takes focus too, and
    // Tab there moves into the rows, the current item kept.
    table->setFocusPolicy(Qt::StrongFocus);
    table->table()->setCurrentCell(1, 0);
    table->setFocus();
    QVERIFY(table->hasFocus());
    QTest::keyClick(table, Qt::Key_Tab);
    QVERIFY(table->table()->hasFocus());
    QCOMPARE(table->table()->currentRow(), 1);
  }

 private:
  std::unique_ptr<StatusStores> stores_;
  std::unique_ptr<QueueTable> table_;
};

LARKSPAN_QT_WIDGETS_TEST(QueueTableTest);

#include "queue-table_test.moc"
