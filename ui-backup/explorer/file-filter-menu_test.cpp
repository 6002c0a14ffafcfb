// The explorer's search line and filter menu, offscreen at scale 1: what
// Search, Enter and Reset store and send, the form put back at each
// opening, the size field, the date ranges against Python's datetime under
// faketime, and the record read by a real second thread while the menu is
// edited (the copy a request carries; also run under ThreadSanitizer).
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QtTest/QtTest>

#include <memory>
#include <utility>

#include "component/quil-date-selector.h"
#include "component/quil-icon-button.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "ui-backup/explorer/file-filter-bar.h"
#include "ui-backup/explorer/file-filter-menu.h"
#include "ui-backup/explorer/testing/explorer-views.h"
#include "ui-backup/explorer/testing/scripted-controller.h"
#include "ui-backup/global-connecter.h"

namespace {

constexpr int kCeilingMs = 60000;  // guards against a hang only

template <typename T>
T* Child(QObject* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) qFatal("no child %s", name);
  return child;
}

void Choose(QComboBox* box, int data) { box->setCurrentIndex(box->findData(data)); }

QString Dates(const FilterStatus& f) {
  return f.first_date.toString(Qt::ISODate) + ".." + f.second_date.toString(Qt::ISODate);
}

// The output of `program` with `arguments` under faketime at `moment`.
QByteArray UnderFaketime(const QString& moment, const QString& program, const QStringList& arguments) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start("faketime", QStringList{moment, program} + arguments);
  if (!p.waitForFinished(kCeilingMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return "failed";
  return p.readAllStandardOutput();
}

// Python's Last Week (Sunday to Saturday) and Last Month of each of `days`
// ("yyyy-MM-dd"): "week FIRST LAST\nmonth FIRST LAST\n" for each.
QByteArray PythonRanges(const QStringList& days) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  const char* script =
      "import datetime as d, sys\n"
      "for day in sys.argv[1:]:\n"
      "  t = d.date.fromisoformat(day)\n"
      "  w = (t.weekday() + 1) % 7\n"
      "  print('week', t - d.timedelta(w + 7), t - d.timedelta(w + 1))\n"
      "  last = t.replace(day=1) - d.timedelta(1)\n"
      "  print('month', last.replace(day=1), last)\n";
  p.start("python3", QStringList{"-c", script} + days);
  if (!p.waitForFinished(kCeilingMs) || p.exitCode() != 0) return "failed";
  return p.readAllStandardOutput();
}

// Reads every request on a thread of its own, field by field, as the
// controller does.
class FilterReader : public QObject {
 public:
  void Read(FilterStatus filter) {
    // Every field, so that a shared record would be read while the GUI
    // thread writes it.
    const QString seen = filter.keyword + QString::number(filter.file_type) + QString::number(filter.size_mode) +
                         QString::number(filter.size) + filter.first_date.toString() +
                         filter.second_date.toString() + QString::number(filter.date_range);
    seen_.append(seen);
    keywords_.append(filter.keyword);
  }
  QStringList keywords_;  // written on the reader's thread; read after it ends
  QStringList seen_;
};

}  // namespace

class FileFilterMenuTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { explorer_testing::RegisterExplorerTypes(); }
  void init() {
    menu_ = std::make_unique<FileFilterMenu>();
    bar_ = std::make_unique<FileFilterBar>();
    bar_->setFilterMenu(menu_.get());
    hub_ = std::make_unique<explorer_testing::HubRecorder>();
  }
  void cleanup() {
    hub_.reset();
    bar_.reset();
    menu_.reset();
  }

  // Search stores the form and sends it; the search line's Enter then
  // sends the stored filter with its keyword, which the menu's keyword
  // field shows when it next opens.
  void searchLineSendsTheStoredFilterWithItsKeyword() {
    Choose(Child<QComboBox>(menu_.get(), "type_box"), 2);
    Choose(Child<QComboBox>(menu_.get(), "size_box"), 1);
    Child<QLineEdit>(menu_.get(), "size_edit")->setText("4096");
    Child<QuilDateSelector>(menu_.get(), "from_selector")->dateSelect(QDate(2020, 5, 1));
    Child<QPushButton>(menu_.get(), "search_button")->click();
    QCOMPARE(hub_->filters.size(), 1);
    QCOMPARE(hub_->filters[0].file_type, 2);
    QCOMPARE(hub_->filters[0].size_mode, 1);
    QCOMPARE(hub_->filters[0].size, uint64_t{4096});
    QCOMPARE(Dates(hub_->filters[0]), QString("2020-05-01.."));

    bar_->setText("report");
    QTest::keyClick(bar_.get(), Qt::Key_Return);
    QCOMPARE(hub_->filters.size(), 2);
    const FilterStatus& sent = hub_->filters[1];
    QCOMPARE(sent.keyword, QString("report"));
    QCOMPARE(sent.file_type, 2);
    QCOMPARE(sent.size, uint64_t{4096});
    QCOMPARE(Dates(sent), QString("2020-05-01.."));
    menu_->show();
    QCOMPARE(Child<QLineEdit>(menu_.get(), "keyword_edit")->text(), QString("report"));
  }

  // Reset clears the form and the stored filter but for its size, and
  // sends nothing.
  void resetSendsNothingAndKeepsTheSize() {
    Choose(Child<QComboBox>(menu_.get(), "size_box"), 3);
    Child<QLineEdit>(menu_.get(), "size_edit")->setText("500");
    Child<QLineEdit>(menu_.get(), "keyword_edit")->setText("tax");
    Choose(Child<QComboBox>(menu_.get(), "date_range_box"), FileFilterMenu::kToday);
    QTest::keyClick(Child<QLineEdit>(menu_.get(), "keyword_edit"), Qt::Key_Return);
    QCOMPARE(hub_->filters.size(), 1);
    QCOMPARE(hub_->filters[0].keyword, QString("tax"));
    QCOMPARE(Dates(hub_->filters[0]), QDate::currentDate().toString(Qt::ISODate) + ".." +
                                          QDate::currentDate().toString(Qt::ISODate));

    Child<QPushButton>(menu_.get(), "reset_button")->click();
    QCOMPARE(hub_->filters.size(), 1);
    const FilterStatus& stored = menu_->status();
    QCOMPARE(stored.keyword, QString());
    QCOMPARE(Dates(stored), QString(".."));
    QCOMPARE(stored.size_mode, 0);
    QCOMPARE(stored.date_range, 0);
    QCOMPARE(stored.size, uint64_t{500});
    QCOMPARE(Child<QLineEdit>(menu_.get(), "size_edit")->text(), QString());
    QVERIFY(!Child<QLineEdit>(menu_.get(), "size_edit")->isEnabled());
  }

  // The size field: a text that is no decimal number sends 0; Any empties
  // and disables it, a comparison enables it empty.
  void sizeFieldReadsDecimalNumbersOnly_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qulonglong>("sent");
    QTest::newRow("a number") << "1024" << qulonglong{1024};
    QTest::newRow("the largest 64-bit number") << "18446744073709551615" << qulonglong{18446744073709551615ull};
    QTest::newRow("one past it") << "18446744073709551616" << qulonglong{0};
    QTest::newRow("letters after digits") << "12abc" << qulonglong{0};
    QTest::newRow("a negative number") << "-5" << qulonglong{0};
    QTest::newRow("a hexadecimal number") << "0x10" << qulonglong{0};
    QTest::newRow("nothing") << "" << qulonglong{0};
  }
  void sizeFieldReadsDecimalNumbersOnly() {
    QFETCH(QString, typed);
    QFETCH(qulonglong, sent);
    QComboBox* box = Child<QComboBox>(menu_.get(), "size_box");
    QLineEdit* edit = Child<QLineEdit>(menu_.get(), "size_edit");
    Choose(box, 2);
    QVERIFY(edit->isEnabled());
    QCOMPARE(edit->text(), QString());
    edit->setText(typed);
    menu_->applyStatus();
    QCOMPARE(hub_->filters.last().size, sent);
    Choose(box, 0);
    QCOMPARE(edit->text(), QString());
    QVERIFY(!edit->isEnabled());
  }

  // Opening the menu puts the stored filter back: edits without Search are
  // gone, and a stored choice of dates and size stays whole.
  void openingPutsTheStoredFilterBack() {
    QuilDateSelector* from = Child<QuilDateSelector>(menu_.get(), "from_selector");
    QuilDateSelector* to = Child<QuilDateSelector>(menu_.get(), "to_selector");
    from->dateSelect(QDate(2019, 1, 2));
    to->dateSelect(QDate(2019, 2, 3));
    Choose(Child<QComboBox>(menu_.get(), "size_box"), 1);
    Child<QLineEdit>(menu_.get(), "size_edit")->setText("77");
    menu_->applyStatus();
    menu_->show();
    menu_->hide();

    Choose(Child<QComboBox>(menu_.get(), "date_range_box"), FileFilterMenu::kYesterday);
    Choose(Child<QComboBox>(menu_.get(), "size_box"), 3);
    Child<QLineEdit>(menu_.get(), "keyword_edit")->setText("not searched");
    menu_->show();
    QCOMPARE(Child<QComboBox>(menu_.get(), "date_range_box")->currentData().toInt(), 0);
    QCOMPARE(from->date(), QDate(2019, 1, 2));
    QCOMPARE(to->date(), QDate(2019, 2, 3));
    QCOMPARE(Child<QComboBox>(menu_.get(), "size_box")->currentData().toInt(), 1);
    QCOMPARE(Child<QLineEdit>(menu_.get(), "size_edit")->text(), QString("77"));
    QCOMPARE(Child<QLineEdit>(menu_.get(), "keyword_edit")->text(), QString());
    QCOMPARE(hub_->filters.size(), 1);
  }

  // A click on an empty part of the open panel does not close it.
  void clickOnThePanelKeepsItOpen() {
    menu_->popup(QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(menu_.get()));
    const QPoint empty(menu_->width() - 3, 3);
    QVERIFY(menu_->childAt(empty) == nullptr);
    QTest::mouseClick(menu_.get(), Qt::LeftButton, {}, empty);
    QVERIFY(menu_->isVisible());
  }

  // Last Week and Last Month of a day, against Python's datetime on the
  // same days: a Wednesday, a Sunday, the turn of a year, a leap February,
  // a first of the month. Then the menu on a faked local day (faketime),
  // which must take that day as today.
  void dateRangesMatchPython() {
    const QStringList days = {"2021-03-10", "2021-03-14", "2021-01-02", "2020-03-31", "2024-07-01"};
    QByteArray ranges;
    for (const QString& day : days) {
      for (const auto& [name, range] :
           {std::pair{"week", FileFilterMenu::kLastWeek}, std::pair{"month", FileFilterMenu::kLastMonth}}) {
        QDate first;
        QDate last;
        QVERIFY(FileFilterMenu::rangeDates(range, QDate::fromString(day, Qt::ISODate), &first, &last));
        ranges += QByteArray(name) + " " + first.toString(Qt::ISODate).toLatin1() + " " +
                  last.toString(Qt::ISODate).toLatin1() + "\n";
      }
    }
    QCOMPARE(ranges, PythonRanges(days));
  }
  void menuTakesTheLocalDayAsToday_data() {
    QTest::addColumn<QString>("moment");
    QTest::newRow("Wednesday noon") << "2021-03-10 12:00:00";
    QTest::newRow("Sunday just after midnight") << "2021-03-14 00:30:00";
    QTest::newRow("the last half hour of a year's second day") << "2021-01-02 23:30:00";
  }
  void menuTakesTheLocalDayAsToday() {
#if defined(LARKSPAN_SANITIZED)
    // libfaketime's clock calls recurse into themselves while the address
    // sanitizer's runtime starts, and the probe hangs; dateRangesMatchPython
    // checks the same ranges by their day.
    QSKIP("libfaketime cannot start beside the address sanitizer's runtime");
#endif
    LARKSPAN_QREQUIRE_PROGRAM("faketime");
    QFETCH(QString, moment);
    const QByteArray menu = UnderFaketime(moment, QCoreApplication::applicationFilePath(),
                                          {"FileFilterMenuClockProbe", "printRanges"});
    QByteArray ranges;
    for (const QByteArray& line : menu.split('\n')) {
      if (line.startsWith("week ") || line.startsWith("month ")) ranges += line + '\n';
    }
    QCOMPARE(ranges, PythonRanges({moment.left(10)}));
  }

  // Requests read on a real second thread while the menu goes on being
  // edited: each arrives whole and as it was when it was sent.
  void aSecondThreadReadsEachRequestAsSent() {
    QThread thread;
    FilterReader reader;
    reader.moveToThread(&thread);
    connect(GlobalConnecter::getInstance(), &GlobalConnecter::sigRequestFilterChange, &reader,
            [&reader](FilterStatus f) { reader.Read(f); }, Qt::QueuedConnection);
    thread.start();
    QLineEdit* keyword = Child<QLineEdit>(menu_.get(), "keyword_edit");
    QComboBox* type = Child<QComboBox>(menu_.get(), "type_box");
    constexpr int kRequests = 300;
    for (int i = 0; i < kRequests; ++i) {
      keyword->setText(QString("k%1").arg(i));
      Choose(type, i % 3);
      if (i % 2 == 0) {
        menu_->applyStatus();
      } else {
        bar_->setText(QString("k%1").arg(i));
        bar_->keywordChange();
      }
      // Edits after the request, while the reader may be reading it.
      keyword->setText(QString("edited after %1").arg(i));
      menu_->clearStatus();
    }
    QVERIFY(QMetaObject::invokeMethod(&reader, [] {}, Qt::BlockingQueuedConnection));
    thread.quit();
    QVERIFY(thread.wait(kCeilingMs));
    QCOMPARE(reader.keywords_.size(), kRequests);
    for (int i = 0; i < kRequests; ++i) QCOMPARE(reader.keywords_[i], QString("k%1").arg(i));
  }

 private:
  std::unique_ptr<FileFilterMenu> menu_;
  std::unique_ptr<FileFilterBar> bar_;
  std::unique_ptr<explorer_testing::HubRecorder> hub_;
};

// Run by menuTakesTheLocalDayAsToday under faketime: prints the
// menu's Last Week and Last Month on the faked day.
class FileFilterMenuClockProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void printRanges() {
    FileFilterMenu menu;
    QComboBox* box = Child<QComboBox>(&menu, "date_range_box");
    const auto print = [&](const char* name, int range) {
      Choose(box, range);
      printf("%s %s %s\n", name,
             qPrintable(Child<QuilDateSelector>(&menu, "from_selector")->date().toString(Qt::ISODate)),
             qPrintable(Child<QuilDateSelector>(&menu, "to_selector")->date().toString(Qt::ISODate)));
    };
    print("week", FileFilterMenu::kLastWeek);
    print("month", FileFilterMenu::kLastMonth);
    fflush(stdout);
  }
};

LARKSPAN_QT_WIDGETS_TEST(FileFilterMenuTest);
LARKSPAN_QT_WIDGETS_TEST(FileFilterMenuClockProbe);
#include "file-filter-menu_test.moc"
