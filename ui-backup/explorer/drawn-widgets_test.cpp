// The explorer's drawn widgets: the scale selector's markers (CircleButton)
// and the band's inset look (InnerShadowEffect) photographed on an Xvfb
// display at scale 1 and 1.5 and compared with ImageMagick's `compare`
// against the pictures kept in testdata/; the scale selector's clicks and
// setScale, a mark's bar, labels and tool tip, and the date bubble,
// photographed at both scales (KIT_KEEP_SCREENSHOTS=DIR keeps the pictures;
// EXPLORER_WRITE_REFERENCES=DIR writes the reference pictures anew).
#include <QApplication>
#include <QDir>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest/QtTest>

#include "component/testing/kit-test-env.h"
#include "component/ui-resource-manager.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "libui/testing/run-program.h"
#include "libui/ui-string-table.h"
#include "ui-backup/explorer/circle-button.h"
#include "ui-backup/explorer/inner-shadow-effect.h"
#include "ui-backup/explorer/version-dialog.h"
#include "ui-backup/explorer/timeline/graphics-event-item.h"
#include "ui-backup/explorer/timeline/time-line-message.h"
#include "ui-backup/explorer/timeline/time-line-scale.h"

namespace {

const QString kReferences = LARKSPAN_SOURCE_DIR "/ui-backup/explorer/testdata";

QString ScaleName(double scale) { return scale == 1.0 ? "1" : QString::number(scale); }

// `widget`, shown at the screen's top-left corner, photographed with
// ImageMagick's import; the file, kept or written as a reference when asked.
QString Photograph(QWidget* widget, const QString& name) {
  const QString file = QDir::tempPath() + "/" + name + ".png";
  const auto run = libui::testing::RunProgram("import", {"-window", QString::number(widget->winId()), file});
  if (run.code != 0) return {};
  for (const char* folder : {"KIT_KEEP_SCREENSHOTS", "EXPLORER_WRITE_REFERENCES"}) {
    const QString keep = qEnvironmentVariable(folder);
    if (keep.isEmpty()) continue;
    QDir().mkpath(keep);
    QFile::remove(keep + "/" + name + ".png");
    QFile::copy(file, keep + "/" + name + ".png");
  }
  return file;
}

// The pixels in which `shot` differs from the reference `name` (ImageMagick
// `compare -metric AE`), or -1 when it could not compare them; 0 while the
// references are being written anew.
int DifferingPixels(const QString& shot, const QString& name) {
  if (!qEnvironmentVariableIsEmpty("EXPLORER_WRITE_REFERENCES")) return 0;
  const auto run = libui::testing::RunProgram(
      "compare", {"-metric", "AE", kReferences + "/" + name + ".png", shot, QDir::tempPath() + "/diff.png"});
  if (run.code != 0 && run.code != 1) return -1;
  bool ok = false;
  const int pixels = QString::fromLatin1(run.out).trimmed().toInt(&ok);
  return ok ? pixels : -1;
}

bool Expose(QWidget* w) {
  w->move(0, 0);
  w->show();
  if (!QTest::qWaitForWindowExposed(w)) return false;
  QApplication::processEvents();
  return true;
}

}  // namespace

class DrawnWidgetsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void circleButtonsAndTheInsetShadowAsPictured() {
    KIT_QVERIFY_PROBE("DrawnWidgetsShotProbe", "matchTheReferences", 96);
  }
  void circleButtonsAndTheInsetShadowAsPicturedAt150() {
    KIT_QVERIFY_PROBE("DrawnWidgetsShotProbe", "matchTheReferences", 144);
  }
  void theVersionDialogAsShown() { KIT_QVERIFY_PROBE("DrawnWidgetsShotProbe", "versionDialog", 96); }
  void theBubbleAndTheMarks() { KIT_QVERIFY_PROBE("DrawnWidgetsShotProbe", "marksAndBubble", 96); }
  void theBubbleAndTheMarksAt150() { KIT_QVERIFY_PROBE("DrawnWidgetsShotProbe", "marksAndBubble", 144); }
};

// The scale selector and the marks, offscreen at scale 1.
class ScaleAndMarksTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void clickingWeekSelectsItAndEmitsOnce() {
    TimeLineScale selector(5, nullptr);
    QCOMPARE(selector.size(), QSize(230, 50));
    QCOMPARE(selector.nameLabel()->text(), UiStringTable::get(80));  // Day
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));
    QVERIFY(selector.buttons()[2]->isSelected());
    QSignalSpy changes(&selector, &TimeLineScale::sigChangeScale);
    QTest::mouseClick(selector.buttons()[3], Qt::LeftButton);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes[0][0].toInt(), 3);
    QCOMPARE(selector.nameLabel()->text(), QString("Week"));
    for (int i = 0; i < 5; ++i) QCOMPARE(selector.buttons()[i]->isSelected(), i == 3);
  }

  void setScaleSelectsWithoutASignal_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("name");
    QTest::newRow("2 is Day") << 2 << 2 << "Day";
    QTest::newRow("4 is Month") << 4 << 4 << "Month";
    QTest::newRow("7 is past the markers: Minute") << 7 << 0 << "Minute";
    QTest::newRow("5, the count itself: Minute") << 5 << 0 << "Minute";
  }
  void setScaleSelectsWithoutASignal() {
    QFETCH(int, index);
    QFETCH(int, selected);
    QFETCH(QString, name);
    TimeLineScale selector(5, nullptr);
    QSignalSpy changes(&selector, &TimeLineScale::sigChangeScale);
    selector.setScale(3);
    selector.setScale(index);
    QCOMPARE(changes.count(), 0);
    for (int i = 0; i < 5; ++i) QCOMPARE(selector.buttons()[i]->isSelected(), i == selected);
    QCOMPARE(selector.nameLabel()->text(), name);
  }

  void withoutMarkersSetScaleShowsMinute() {
    TimeLineScale selector(0, nullptr);
    QCOMPARE(selector.size(), QSize(100, 50));
    selector.setScale(3);
    QCOMPARE(selector.nameLabel()->text(), QString("Minute"));
  }

  // A clicked marker stays selected, a second click included, until the
  // selector unselects it.
  void aClickedMarkerStaysSelected() {
    CircleButton button(QString(), nullptr);
    QVERIFY(!button.isSelected());
    button.click();
    QVERIFY(button.isSelected());
    button.click();
    QVERIFY(button.isSelected());
    button.unselect();
    QVERIFY(!button.isSelected());
  }

  // A count of 70 is 51 pixels high, one of 3 the visible minimum; a reset
  // mark 50 with no bar drawn;
  // the tool tip counts the changes.
  void aMarksBarAndToolTip() {
    const QDateTime time(QDate(2021, 3, 28), QTime(5, 0));
    GraphicsEventItem mark(QRectF(26, -1, 13, 50), time, 1, 0, true);
    QCOMPARE(mark.pos(), QPointF(26, -1));
    QCOMPARE(mark.boundingRect(), QRectF(0, -50, 13, 50));
    mark.setActivityCount(70);
    QCOMPARE(mark.activityCount(), 70);
    QCOMPARE(mark.boundingRect(), QRectF(0, -51, 13, 51));
    mark.setActivityCount(3);
    QCOMPARE(mark.barHeight(), qreal(GraphicsEventItem::kMinBarHeight));  // a few changes still show
    mark.setActivityCount(20);
    QCOMPARE(mark.barHeight(), qreal(20));
    mark.setActivityCount(3);
    QCOMPARE(mark.activityToolTip(),
             QString("<div style=\"line-height: 18px\"><font color=\"#ffffff\">3 changes<br/>2021.03.28 "
                     "05:00</font></div>"));
    mark.resetActivity();
    QCOMPARE(mark.activityCount(), 0);
    QCOMPARE(mark.barHeight(), qreal(50));
    // No changes: nothing drawn, whatever the height.
    QImage image(40, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.translate(0, 55);
      GraphicsEventItem plain(QRectF(0, 0, 13, 50), time, 1, 0, false);
      plain.paint(&painter, nullptr, nullptr);
    }
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) QCOMPARE(image.pixelColor(x, y), QColor(Qt::white));
    }
  }

  // The hour scale: midnight shows 00:00 and the date, the other labelled
  // hours only their hour; the day scale shows the year under 1 January.
  void labelsByScale_data() {
    QTest::addColumn<int>("scale");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("boundary");
    const QDate day(2021, 10, 31);
    QTest::newRow("hour scale midnight") << 1 << QDateTime(day, QTime(0, 0)) << "00:00" << "2021-10-31";
    QTest::newRow("hour scale 05:00") << 1 << QDateTime(day, QTime(5, 0)) << "05:00" << "";
    QTest::newRow("hour scale 20:00") << 1 << QDateTime(day, QTime(20, 0)) << "20:00" << "";
    QTest::newRow("minute scale midnight") << 0 << QDateTime(day, QTime(0, 0)) << "00:00" << "2021-10-31";
    QTest::newRow("minute scale 12:35") << 0 << QDateTime(day, QTime(12, 35)) << "12:35" << "";
    QTest::newRow("day scale 1 January") << 2 << QDateTime(QDate(2022, 1, 1), QTime(0, 0)) << "01/01" << "2022";
    QTest::newRow("day scale 26 December") << 2 << QDateTime(QDate(2021, 12, 26), QTime(0, 0)) << "12/26" << "";
    QTest::newRow("week scale in January") << 3 << QDateTime(QDate(2022, 1, 3), QTime(0, 0)) << "Jan" << "2022";
    QTest::newRow("month scale October") << 4 << QDateTime(QDate(2021, 10, 1), QTime(0, 0)) << "Oct" << "";
  }
  void labelsByScale() {
    QFETCH(int, scale);
    QFETCH(QDateTime, time);
    QFETCH(QString, label);
    QFETCH(QString, boundary);
    GraphicsEventItem mark(QRectF(0, -1, 13, 50), time, scale, 0, true);
    QCOMPARE(mark.markLabel(), label);
    QCOMPARE(mark.isBoundary() ? mark.boundaryLabel() : QString(), boundary);
  }
};

// Run at 96 and 144 DPI from a program tree of its own on an Xvfb display.
class DrawnWidgetsShotProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void matchTheReferences() {
    LARKSPAN_QREQUIRE_PROGRAM("import");
    LARKSPAN_QREQUIRE_PROGRAM("compare");
    const double scale = UIResourceManager::getInstance()->getScale();
    const int side = static_cast<int>(26 * scale);
    for (bool selected : {true, false}) {
      QWidget window;
      window.setStyleSheet("background: white;");
      window.setFixedSize(side, side);
      auto* button = new CircleButton(QString("not painted"), &window);
      button->setFixedSize(side, side);
      if (selected) button->select();
      QVERIFY(Expose(&window));
      const QString name = QString("circle-button-%1-%2").arg(selected ? "selected" : "unselected", ScaleName(scale));
      const QString shot = Photograph(&window, name);
      QVERIFY(!shot.isEmpty());
      QCOMPARE(QImage(shot).size(), QSize(side, side));
      QCOMPARE(DifferingPixels(shot, name), 0);
    }

    // The band: a light blue rectangle with its inset frames.
    QGraphicsScene scene;
    scene.setBackgroundBrush(Qt::white);
    auto* band = scene.addRect(0, 0, static_cast<int>(200 * scale), static_cast<int>(60 * scale),
                               QPen(QColor(217, 222, 227)), QBrush(QColor(230, 245, 255)));
    band->setGraphicsEffect(new InnerShadowEffect(nullptr));
    QGraphicsView view(&scene);
    view.setStyleSheet("border: none;");
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setFixedSize(static_cast<int>(220 * scale), static_cast<int>(80 * scale));
    QVERIFY(Expose(&view));
    const QString name = QString("inner-shadow-%1").arg(ScaleName(scale));
    const QString shot = Photograph(&view, name);
    QVERIFY(!shot.isEmpty());
    QCOMPARE(DifferingPixels(shot, name), 0);
  }

  // The version dialog with three versions, for the eye: each row's
  // download button shows its picture.
  void versionDialog() {
    LARKSPAN_QREQUIRE_PROGRAM("import");
    VersionDialog dialog(nullptr);
    VersionDataList list;
    list.location = QDir::tempPath();
    list.name = "report.tar.gz";
    for (int i = 0; i < 4; ++i) {
      VersionData v;
      v.ctime = 1616850000 + 86400 * i;
      v.mtime = 1616840000 + 86400 * i;
      v.computer_name = ustring(i % 2 == 0 ? "office-pc" : "<b>laptop</b>");
      v.is_remove = i == 2;
      list.version_list.append(v);
    }
    dialog.setVersionDataList(list);
    QVERIFY(Expose(&dialog));
    const QString shot = Photograph(&dialog, "version-dialog");
    QVERIFY(!shot.isEmpty());
    const QImage image = QImage(shot).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), dialog.size());
    for (int row = 0; row < 3; ++row) {
      const QRect cell = dialog.table()->visualRect(dialog.table()->model()->index(row, 4));
      const QRect in_dialog(dialog.table()->viewport()->mapTo(&dialog, cell.topLeft()), cell.size());
      int coloured = 0;
      for (int y = in_dialog.top(); y <= in_dialog.bottom(); ++y) {
        for (int x = in_dialog.left(); x <= in_dialog.right(); ++x) {
          const QColor c = image.pixelColor(x, y);
          if (c.saturation() > 80) ++coloured;
        }
      }
      QVERIFY2(coloured > 20, qPrintable(QString("row %1: %2 coloured pixels").arg(row).arg(coloured)));
    }
  }

  // The bubble and a few marks as the timeline draws them, for the eye;
  // the bubble's blue and its tip checked in the picture.
  void marksAndBubble() {
    LARKSPAN_QREQUIRE_PROGRAM("import");
    const double scale = UIResourceManager::getInstance()->getScale();
    QWidget window;
    window.setStyleSheet("background: white;");
    window.setFixedSize(static_cast<int>(200 * scale), static_cast<int>(50 * scale));
    auto* bubble = new TimeLineMessage("2021.10.31 02:30", &window);
    bubble->setFixedSize(static_cast<int>(140 * scale), static_cast<int>(37 * scale));
    bubble->move(static_cast<int>(10 * scale), 0);
    QVERIFY(Expose(&window));
    const QString shot = Photograph(&window, "bubble-" + ScaleName(scale));
    QVERIFY(!shot.isEmpty());
    const QImage image = QImage(shot).convertToFormat(QImage::Format_RGB32);
    const QPoint origin = bubble->pos();
    QCOMPARE(image.pixelColor(origin + QPoint(2, 2)), QColor(0, 134, 229));
    // The tip points down at the bubble's middle.
    const int tip_y = static_cast<int>(34 * scale);
    QCOMPARE(image.pixelColor(origin + QPoint(static_cast<int>(70 * scale), tip_y)), QColor(0, 134, 229));
    QCOMPARE(image.pixelColor(origin + QPoint(static_cast<int>(50 * scale), tip_y)), QColor(Qt::white));

    QGraphicsScene scene;
    scene.setBackgroundBrush(Qt::white);
    const QDateTime midnight(QDate(2021, 10, 31), QTime(0, 0));
    const qreal width = 13 * scale;
    const int pitch = static_cast<int>(width);
    for (int i = 0; i < 12; ++i) {
      const QDateTime t = midnight.addSecs(3600 * i);
      auto* mark = new GraphicsEventItem(QRectF(i * pitch, -1, width, 50 * scale), t, 1, 0, t.time().hour() % 5 == 0);
      if (i % 3 != 1) mark->setActivityCount(i * 9);
      scene.addItem(mark);
    }
    QGraphicsView view(&scene);
    view.setStyleSheet("border: none;");
    view.setFixedSize(static_cast<int>(200 * scale), static_cast<int>(110 * scale));
    QVERIFY(Expose(&view));
    QVERIFY(!Photograph(&view, "marks-" + ScaleName(scale)).isEmpty());
  }
};

LARKSPAN_QT_WIDGETS_TEST(DrawnWidgetsTest);
LARKSPAN_QT_WIDGETS_TEST(ScaleAndMarksTest);
LARKSPAN_QT_WINDOW_TEST(DrawnWidgetsShotProbe);
#include "drawn-widgets_test.moc"
