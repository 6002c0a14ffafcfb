// The date picker on an Xvfb display of the test's own, at 96 DPI: the
// calendar's own widgets that it restyles (reached by Qt's object names,
// so a Qt that names them otherwise fails here, by name), the weekday row
// and month names, the pop-up that only a chosen date closes, the
// placeholder, the page shown, and Tab and Backtab through the focus chain.
// With $LARKSPAN_SCREENSHOTS set, the open pop-up is photographed there.
#include "component/quil-date-selector.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QProcess>
#include <QTableView>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QtTest>

#include <memory>

#include "component/quil-calander-view.h"
#include "component/testing/kit-test-env.h"
#include "component/ui-resource-manager.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "libui/ui-string-table.h"

namespace {

constexpr int kCeilingMs = 20000;
const char kDateFormat[] = "yyyy-MM-dd";

const char* const kCalendarChildren[] = {"qt_calendar_prevmonth",   "qt_calendar_nextmonth",
                                         "qt_calendar_monthbutton", "qt_calendar_yearbutton",
                                         "qt_calendar_yearedit",    "qt_calendar_navigationbar",
                                         "qt_calendar_calendarview"};

QWidget* Child(QuilCalanderView* view, const char* name) {
  return view->calendar()->findChild<QWidget*>(QString::fromLatin1(name));
}

// A left click where the window system would deliver it: on the widget
// under `global`, at that point.
void ClickAt(const QPoint& global) {
  QWidget* target = QApplication::widgetAt(global);
  QVERIFY2(target != nullptr, "nothing under the point");
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFromGlobal(global));
}

void Screenshot(const QString& name) {
  const QString folder = qEnvironmentVariable("LARKSPAN_SCREENSHOTS");
  if (folder.isEmpty()) return;
  QTest::qWait(300);  // the window system draws the pop-up first
  QProcess::execute("import", {"-window", "root", "-crop", "420x420+0+0", folder + "/" + name + ".png"});
}

}  // namespace

class QuilDateSelectorTest : public QObject {
  Q_OBJECT

  // A window holding one selector at the top left, shown and active.
  struct Window {
    QWidget widget;
    QuilDateSelector* selector;
    Window() : selector(new QuilDateSelector("Select a date", &widget)) {
      auto* layout = new QVBoxLayout(&widget);
      layout->addWidget(selector);
      layout->addStretch();
      widget.setGeometry(20, 20, 260, 340);
      widget.show();
    }
  };

  void openPopup(Window* w) {
    QVERIFY(QTest::qWaitForWindowExposed(&w->widget));
    w->selector->showPopup();
    QTRY_VERIFY_WITH_TIMEOUT(w->selector->view()->isVisible(), kCeilingMs);
    QVERIFY(QTest::qWaitForWindowExposed(w->selector->view()->window()));
  }

 private Q_SLOTS:
  // Every inner widget the view restyles is where Qt 5 puts it, and got
  // its look.
  void theCalendarsOwnWidgetsAreFoundByTheirNames() {
    QuilCalanderView view;
    for (const char* name : kCalendarChildren) {
      QVERIFY2(Child(&view, name) != nullptr,
               qPrintable(QString("Qt's calendar has no child named %1: the date picker must reach it another way")
                              .arg(name)));
    }
    for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_nextmonth", "qt_calendar_monthbutton",
                             "qt_calendar_yearbutton"}) {
      QCOMPARE(Child(&view, name)->focusPolicy(), Qt::StrongFocus);
    }
    auto* prev = qobject_cast<QToolButton*>(Child(&view, "qt_calendar_prevmonth"));
    auto* next = qobject_cast<QToolButton*>(Child(&view, "qt_calendar_nextmonth"));
    QVERIFY(prev != nullptr && next != nullptr);
    QCOMPARE(prev->accessibleName(), QString("Previous month"));
    QCOMPARE(next->accessibleName(), QString("Next month"));
    QCOMPARE(view.accessibleName(), QString("Calendar"));
    QVERIFY(!Child(&view, "qt_calendar_navigationbar")->autoFillBackground());
    QVERIFY(!Child(&view, "qt_calendar_yearedit")->testAttribute(Qt::WA_MacShowFocusRect));
    auto* days = qobject_cast<QTableView*>(Child(&view, "qt_calendar_calendarview"));
    QVERIFY(days != nullptr);
    QCOMPARE(days->horizontalHeader()->defaultSectionSize(), 30);
    QCOMPARE(view.todayButton()->objectName(), QString("qt_calendar_today_button"));
    QCOMPARE(view.todayButton()->height(), 24);
  }

  // The kit's arrows on the month buttons, sized for the screen: the
  // pictures come from an installed program tree.
  void theMonthButtonsShowTheKitsArrows() {
    KIT_QVERIFY_PROBE("CalendarIconsProbe", "arrowsAreThePicturesOverThePixelRatio", 96, 1);
    KIT_QVERIFY_PROBE("CalendarIconsProbe", "arrowsAreThePicturesOverThePixelRatio", 96, 2);
  }

  // S M T W T F S between the navigation bar and the days, Sunday first
  // as the calendar; weekends drawn black; Qt's own header gone.
  void theWeekdayRowReadsSundayFirst() {
    QuilCalanderView view;
    QTableWidget* row = view.weekdayRow();
    QCOMPARE(row->objectName(), QString("qt_calendar_weekdayview"));
    QStringList cells;
    for (int c = 0; c < row->columnCount(); ++c) cells << row->item(0, c)->text();
    QCOMPARE(cells, (QStringList{"S", "M", "T", "W", "T", "F", "S"}));
    QCOMPARE(row->rowCount(), 1);
    QCOMPARE(row->item(0, 0)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(row->focusPolicy(), Qt::NoFocus);
    QCOMPARE(row->height(), 30);
    QCOMPARE(view.calendar()->firstDayOfWeek(), Qt::Sunday);
    QCOMPARE(view.calendar()->horizontalHeaderFormat(), QCalendarWidget::NoHorizontalHeader);
    QCOMPARE(view.calendar()->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
    auto* layout = qobject_cast<QBoxLayout*>(view.calendar()->layout());
    QVERIFY(layout != nullptr);
    QCOMPARE(layout->itemAt(0)->widget(), Child(&view, "qt_calendar_navigationbar"));
    QCOMPARE(layout->itemAt(1)->widget(), static_cast<QWidget*>(row));
    QCOMPARE(layout->itemAt(2)->widget(), Child(&view, "qt_calendar_calendarview"));
    QCOMPARE(view.calendar()->weekdayTextFormat(Qt::Sunday).foreground().color(), QColor(Qt::black));
    QCOMPARE(view.calendar()->weekdayTextFormat(Qt::Saturday).foreground().color(), QColor(Qt::black));
  }

  // The month button shows the table's full name of the page's month,
  // also after Qt renames it on a page change; its menu the first three
  // letters.
  void monthNamesComeFromTheTextTable() {
    QuilCalanderView view;
    auto* month = qobject_cast<QToolButton*>(Child(&view, "qt_calendar_monthbutton"));
    QVERIFY(month != nullptr && month->menu() != nullptr);
    QStringList menu;
    for (QAction* a : month->menu()->actions()) menu << a->text();
    QCOMPARE(menu, (QStringList{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}));
    QCOMPARE(month->text(), view.monthNames().at(QDate::currentDate().month() - 1));
    view.setCurrentPage(2020, 9);
    QCOMPARE(month->text(), QString("September"));
    QTest::mouseClick(Child(&view, "qt_calendar_prevmonth"), Qt::LeftButton);
    QCOMPARE(view.calendar()->monthShown(), 8);
    QCOMPARE(month->text(), QString("August"));
  }

  void todaySetsTheDateAndClosesThePopup() {
    Window w;
    openPopup(&w);
    QSignalSpy picked(w.selector->calendarView(), &QuilCalanderView::sigDateSelect);
    Screenshot("date-selector-open");
    QTest::mouseClick(w.selector->calendarView()->todayButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.selector->view()->isVisible(), kCeilingMs);
    QCOMPARE(picked.count(), 1);
    QCOMPARE(w.selector->count(), 1);
    QCOMPARE(w.selector->currentText(), QDate::currentDate().toString(kDateFormat));
    QCOMPARE(w.selector->date(), QDate::currentDate());
  }

  // A click on a day of another page picks that day and turns to it.
  void aClickedDayIsTakenAndTheCalendarTurnsToIt() {
    Window w;
    w.selector->calendarView()->setCurrentPage(2019, 2);
    openPopup(&w);
    auto* days = qobject_cast<QTableView*>(Child(w.selector->calendarView(), "qt_calendar_calendarview"));
    QVERIFY(days != nullptr);
    // Row 2 of the table lies inside the month whatever day it starts on.
    const QModelIndex index = days->model()->index(2, 3);
    const QRect cell = days->visualRect(index);
    ClickAt(days->viewport()->mapToGlobal(cell.center()));
    QTRY_VERIFY_WITH_TIMEOUT(!w.selector->view()->isVisible(), kCeilingMs);
    const QDate date = w.selector->date();
    QCOMPARE(date.year(), 2019);
    QCOMPARE(date.month(), 2);
    QCOMPARE(w.selector->currentText(), date.toString(kDateFormat));
    QCOMPARE(w.selector->calendarView()->calendar()->monthShown(), 2);
  }

  void aNullDateKeepsThePlaceholderAndThePopup() {
    Window w;
    w.selector->dateSelect(QDate(2021, 3, 4));
    QCOMPARE(w.selector->currentText(), QString("2021-03-04"));
    openPopup(&w);
    w.selector->dateSelect(QDate());
    QCOMPARE(w.selector->count(), 1);
    QCOMPARE(w.selector->currentText(), QString("Select a date"));
    QVERIFY(w.selector->date().isNull());
    QTest::qWait(200);
    QVERIFY(w.selector->view()->isVisible());
    QCOMPARE(w.selector->calendarView()->calendar()->yearShown(), 2021);
  }

  void clearDateTurnsToThisMonth() {
    Window w;
    w.selector->dateSelect(QDate(2001, 5, 17));
    QCOMPARE(w.selector->currentText(), QString("2001-05-17"));
    QCOMPARE(w.selector->calendarView()->calendar()->yearShown(), 2001);
    QCOMPARE(w.selector->calendarView()->calendar()->monthShown(), 5);
    w.selector->clearDate();
    QCOMPARE(w.selector->count(), 1);
    QCOMPARE(w.selector->currentText(), QString("Select a date"));
    QVERIFY(w.selector->date().isNull());
    QCOMPARE(w.selector->calendarView()->calendar()->yearShown(), QDate::currentDate().year());
    QCOMPARE(w.selector->calendarView()->calendar()->monthShown(), QDate::currentDate().month());
  }

  // Releases inside the pop-up away from a day (beside the Today button,
  // on the weekday row, on the navigation bar's empty part) close nothing
  // and pick nothing; the combo box alone would close on the first.
  void aMouseReleaseInsideNeverClosesThePopup() {
    Window w;
    openPopup(&w);
    QuilCalanderView* view = w.selector->calendarView();
    const QWidget* today = view->todayButton();
    const QPoint beside_today = today->mapToGlobal(QPoint(-8, today->height() / 2));
    const QPoint on_weekdays = view->weekdayRow()->mapToGlobal(view->weekdayRow()->rect().center());
    QWidget* bar = Child(view, "qt_calendar_navigationbar");
    QWidget* month = Child(view, "qt_calendar_monthbutton");
    const QPoint on_bar = bar->mapToGlobal(QPoint(month->geometry().left() - 3, bar->height() / 2));
    for (const QPoint& point : {beside_today, on_weekdays, on_bar}) {
      ClickAt(point);
      QTest::qWait(100);
      QVERIFY2(w.selector->view()->isVisible(),
               qPrintable(QString("closed by a click at %1,%2").arg(point.x()).arg(point.y())));
      QCOMPARE(w.selector->currentText(), QString("Select a date"));
    }
    // Nor one sent to the view's viewport itself, where the combo box
    // would take a release as the choice of its current entry.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::qWait(100);
    QVERIFY(w.selector->view()->isVisible());
  }

  // Tab and Backtab from the widgets the view watches follow its chain:
  // view, previous, next, month, year button, year edit (while the year is
  // edited), days, Today, view.
  void tabAndBacktabFollowTheFocusChain_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("tab");  // false: Backtab
    QTest::addColumn<QString>("to");
    QTest::newRow("Tab in the days goes to Today") << "qt_calendar_calendarview" << true << "qt_calendar_today_button";
    QTest::newRow("Backtab from Today goes to the days")
        << "qt_calendar_today_button" << false << "qt_calendar_calendarview";
    QTest::newRow("Tab from Today goes back to the view") << "qt_calendar_today_button" << true << "view";
    QTest::newRow("Backtab from the days skips the hidden year edit")
        << "qt_calendar_calendarview" << false << "qt_calendar_yearbutton";
    QTest::newRow("Tab from the year button skips the hidden year edit")
        << "qt_calendar_yearbutton" << true << "qt_calendar_calendarview";
    QTest::newRow("Backtab from the year edit goes to the year button")
        << "qt_calendar_yearedit" << false << "qt_calendar_yearbutton";
    QTest::newRow("Tab from the year edit goes to the days") << "qt_calendar_yearedit" << true
                                                             << "qt_calendar_calendarview";
    QTest::newRow("Backtab from the year button goes to the month")
        << "qt_calendar_yearbutton" << false << "qt_calendar_monthbutton";
  }
  void tabAndBacktabFollowTheFocusChain() {
    QFETCH(QString, from);
    QFETCH(bool, tab);
    QFETCH(QString, to);
    QuilCalanderView view;
    view.setGeometry(40, 40, 240, 260);
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto find = [&](const QString& name) -> QWidget* {
      if (name == "view") return &view;
      if (name == "qt_calendar_today_button") return view.todayButton();
      return Child(&view, qPrintable(name));
    };
    QWidget* start = find(from);
    QVERIFY(start != nullptr);
    if (from == "qt_calendar_yearedit") {
      // The year is edited after a click on the year button.
      QTest::mouseClick(find("qt_calendar_yearbutton"), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(start->isVisible() && start->hasFocus(), kCeilingMs);
    } else {
      start->setFocus(Qt::OtherFocusReason);
      QTRY_VERIFY_WITH_TIMEOUT(start->hasFocus(), kCeilingMs);
    }
    QTest::keyClick(QApplication::focusWidget(), tab ? Qt::Key_Tab : Qt::Key_Backtab);
    QWidget* want = find(to);
    auto describe = [](QWidget* w) {
      return w == nullptr ? QString("nothing")
                          : QString("%1 %2 of %3")
                                .arg(w->metaObject()->className(), w->objectName(),
                                     w->parentWidget() ? w->parentWidget()->objectName() : QString());
    };
    QTRY_VERIFY2_WITH_TIMEOUT(QApplication::focusWidget() == want, qPrintable(describe(QApplication::focusWidget())),
                              kCeilingMs);
    if (from == "qt_calendar_yearedit") {
      // The edit ended: the button is back in its place.
      QVERIFY(!start->isVisible());
      QVERIFY(find("qt_calendar_yearbutton")->isVisible());
    }
  }
};

// Run by theMonthButtonsShowTheKitsArrows in an installed program tree.
class CalendarIconsProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void arrowsAreThePicturesOverThePixelRatio() {
    UIResourceManager* look = UIResourceManager::getInstance();
    const double ratio = look->getDevicePixelRatio();
    QCOMPARE(ratio, double(qEnvironmentVariableIntValue("QT_SCALE_FACTOR")));
    QuilCalanderView view;
    // Previous month: pixmap 39; next month: pixmap 35.
    const struct {
      const char* name;
      int pixmap;
    } kArrows[] = {{"qt_calendar_prevmonth", 39}, {"qt_calendar_nextmonth", 35}};
    for (const auto& arrow : kArrows) {
      const QPixmap picture = look->getPixmap(arrow.pixmap);
      QVERIFY2(!picture.isNull(), arrow.name);
      auto* button = qobject_cast<QToolButton*>(Child(&view, arrow.name));
      QVERIFY2(button != nullptr, arrow.name);
      QCOMPARE(button->iconSize(), QSize(qRound(picture.width() / ratio), qRound(picture.height() / ratio)));
      // The picture itself, pixel for pixel.
      QImage shown = button->icon().pixmap(picture.size()).toImage().convertToFormat(QImage::Format_ARGB32);
      QImage want = picture.toImage().convertToFormat(QImage::Format_ARGB32);
      shown.setDevicePixelRatio(1);
      want.setDevicePixelRatio(1);
      QCOMPARE(shown, want);
    }
  }
};

LARKSPAN_QT_WINDOW_TEST(QuilDateSelectorTest);
LARKSPAN_QT_WIDGETS_TEST(CalendarIconsProbe);

#include "quil-date-selector_test.moc"
