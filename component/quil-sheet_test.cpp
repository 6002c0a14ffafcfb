// The sheets' look at a known scale, on a real X server: widths, pictures
// and a screenshot of a question over a dimmed window. The registry takes
// its scale from the screen's DPI and its pictures from the program's own
// Larkspan.app, both once per process; so QuilSheetLookTest runs
// QuilSheetLookProbe in a copy of this program placed in a Larkspan.app
// whose images are the staged ones, once per DPI.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest/QtTest>

#include <unistd.h>

#include "component/message-helpers.h"
#include "component/quil-mask.h"
#include "component/quil-message-sheet.h"
#include "component/ui-resource-manager.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"

namespace {

constexpr int kCeilingMs = 60000;  // guards against a hang only

// Every colour channel of `got` within `slack` of `want`.
bool Near(QColor got, QColor want, int slack = 3) {
  return std::abs(got.red() - want.red()) <= slack && std::abs(got.green() - want.green()) <= slack &&
         std::abs(got.blue() - want.blue()) <= slack;
}

QString Describe(QColor c) { return QString("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()); }

}  // namespace

class QuilSheetLookProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    const double want = qEnvironmentVariable("LARKSPAN_PROBE_SCALE").toDouble();
    QCOMPARE(UIResourceManager::getInstance()->getScale(), want);
  }

  // 480 over a parent 1000 logical pixels wide, 360 over one 400 wide;
  // the scaled lengths in device pixels.
  void widths() {
    const double scale = UIResourceManager::getInstance()->getScale();
    for (const auto& [parent_logical, want_logical] : {std::pair{1000, 480}, std::pair{400, 360}}) {
      QWidget parent;
      parent.resize(int(parent_logical * scale), 300);
      QuilMessageSheet sheet(3, "Remove the task?", &parent);
      QCOMPARE(sheet.width(), int(want_logical * scale));
      QCOMPARE(sheet.shadowWidth(), int(22 * scale));
    }
  }

  // Types 0 to 4 and an unknown one: the picture of the type's table row,
  // or none.
  void pictures_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("picture");  // -1: no picture shown
    QTest::newRow("0 wait: the logo") << 0 << 0;
    QTest::newRow("1 information") << 1 << 30;
    QTest::newRow("2 plain: the logo") << 2 << 0;
    QTest::newRow("3 question") << 3 << 31;
    QTest::newRow("4 upgrade: information") << 4 << 30;
    QTest::newRow("7 unknown: none") << 7 << -1;
  }
  void pictures() {
    QFETCH(int, type);
    QFETCH(int, picture);
    QWidget window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QuilMessageSheet sheet(type, "text", &window);
    QuilMask::create(&sheet, &window);
    QLabel* shown = nullptr;
    QTimer::singleShot(0, &sheet, [&] {
      for (QLabel* label : sheet.findChildren<QLabel*>()) {
        if (label->isVisible() && !label->pixmap(Qt::ReturnByValue).isNull()) shown = label;
      }
      sheet.done(1);
    });
    QCOMPARE(sheet.exec(), 1);
    if (picture < 0) {
      QVERIFY(shown == nullptr);
      return;
    }
    QVERIFY(shown != nullptr);
    const QPixmap want = UIResourceManager::getInstance()->getPixmap(picture);
    QVERIFY(!want.isNull());
    QCOMPARE(shown->pixmap(Qt::ReturnByValue).toImage(), want.toImage());
  }

  // Each message helper over a parent shows the picture of its kind: the
  // information picture, a warning's amber sign and an error's red one,
  // never one picture for two kinds.
  void eachKindOfMessageShowsItsOwnPicture() {
    QWidget window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<QImage> shown;
    auto answer = [&] {
      QTimer::singleShot(0, &window, [&] {
        auto* sheet = window.findChild<QuilMessageSheet*>();
        QVERIFY(sheet != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->isVisible(), kCeilingMs);
        QImage picture;
        for (QLabel* label : sheet->findChildren<QLabel*>()) {
          if (label->isVisible() && !label->pixmap(Qt::ReturnByValue).isNull()) {
            picture = label->pixmap(Qt::ReturnByValue).toImage();
          }
        }
        shown << picture;
        sheet->button(QDialogButtonBox::Ok)->click();
      });
    };
    answer();
    showInformationMessage("t", "Saved.", &window);
    answer();
    showWarningMessage("t", "Choose a folder first.", &window);
    answer();
    showErrorMessage("t", "The server refused the sign-in.", &window);
    QCOMPARE(shown.size(), 3);
    const UIResourceManager* look = UIResourceManager::getInstance();
    QCOMPARE(shown[0], look->getPixmap(30).toImage());
    QCOMPARE(shown[1], look->getPicture(kWarningPictureFile).toImage());
    QCOMPARE(shown[2], look->getPicture(kErrorPictureFile).toImage());
    // Blue, amber and red at a point inside each sign, off its white mark.
    auto hue = [](const QImage& image) {
      return QColor(image.convertToFormat(QImage::Format_ARGB32).pixel(image.width() * 3 / 10, image.height() * 8 / 10))
          .hue();
    };
    QVERIFY2(hue(shown[0]) >= 195 && hue(shown[0]) <= 215, qPrintable(QString::number(hue(shown[0]))));
    QVERIFY2(hue(shown[1]) >= 30 && hue(shown[1]) <= 50, qPrintable(QString::number(hue(shown[1]))));
    QVERIFY2(hue(shown[2]) >= 0 && (hue(shown[2]) <= 10 || hue(shown[2]) >= 350),
             qPrintable(QString::number(hue(shown[2]))));
  }

  // A question over a window of one colour, grabbed from the X server:
  // the sheet centred at its width, its body white, its shadow darker than
  // the dimmed window around it, and the window dimmed by black at alpha
  // 20.
  void screenshotOfAQuestion() {
    const double scale = UIResourceManager::getInstance()->getScale();
    const QColor background(200, 220, 240);
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, background);
    window.setPalette(palette);
    window.resize(int(800 * scale), int(600 * scale));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QuilMessageSheet sheet(3, "Remove the backup task <b>Documents</b> from this computer?", &window);
    QuilMask::create(&sheet, &window);
    QImage shot;
    QRect at;
    QTimer::singleShot(0, &sheet, [&] {
      QTest::qWait(200);  // one round of painting; the checks below say whether it came
      QTRY_VERIFY_WITH_TIMEOUT(sheet.isVisible(), kCeilingMs);
      at = QRect(sheet.mapTo(&window, QPoint(0, 0)), sheet.size());
      shot = window.screen()->grabWindow(window.winId()).toImage();
      sheet.done(QDialogButtonBox::Ok);
    });
    QCOMPARE(sheet.exec(), int(QDialogButtonBox::Ok));
    QVERIFY(!shot.isNull());
    const QString out_dir = QString(LARKSPAN_BINARY_DIR) + "/screenshots";
    QDir().mkpath(out_dir);
    shot.save(QString("%1/question-sheet-%2.png").arg(out_dir).arg(int(scale * 96)));

    QCOMPARE(at.width(), int(480 * scale));
    QVERIFY2(at.height() > int(100 * scale) && at.height() < int(300 * scale), qPrintable(QString::number(at.height())));
    QVERIFY(std::abs(at.center().x() - window.width() / 2) <= 1);
    QVERIFY(std::abs(at.center().y() - window.height() / 2) <= 1);

    // Black at alpha 20 over the background.
    const auto dim = [](int c) { return c * (255 - 20) / 255; };
    const QColor dimmed(dim(background.red()), dim(background.green()), dim(background.blue()));
    const QColor corner = shot.pixelColor(5, 5);
    QVERIFY2(Near(corner, dimmed), qPrintable(Describe(corner) + " want " + Describe(dimmed)));
    const int b = sheet.shadowWidth();
    const QColor body = shot.pixelColor(at.left() + b + 2, at.top() + b + 2);
    QVERIFY2(Near(body, Qt::white, 0), qPrintable(Describe(body)));
    const QColor shadow = shot.pixelColor(at.left() + b - 2, at.center().y());
    QVERIFY2(shadow.lightness() < dimmed.lightness() && shadow != dimmed, qPrintable(Describe(shadow)));
    const QColor outside = shot.pixelColor(at.left() - 3, at.center().y());
    QVERIFY2(Near(outside, dimmed), qPrintable(Describe(outside)));
  }
};

// Runs the probe at 96 and 120 DPI from a program folder of its own.
class QuilSheetLookTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void atScaleOneAndOneQuarter_data() {
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("scale");
    QTest::newRow("96 DPI, scale 1") << 96 << "1";
    QTest::newRow("120 DPI, scale 1.25") << 120 << "1.25";
  }
  void atScaleOneAndOneQuarter() {
    QFETCH(int, dpi);
    QFETCH(QString, scale);
    larkspan::testing::TempDir base;
    const QString app = QString::fromStdString(base.path()) + "/Larkspan.app";
    QVERIFY(QDir().mkpath(app + "/bin"));
    const QString staged_images = QString(LARKSPAN_BINARY_DIR) + "/stage/Larkspan.app/images";
    QVERIFY2(QFile::exists(staged_images + "/icon_question.png"), qPrintable(staged_images));
    QVERIFY(QFile::link(staged_images, app + "/images"));
    // The registry reads the program's real folder, so a copy (a hard link
    // where the file system allows), not a symbolic link.
    const QString self = QCoreApplication::applicationFilePath();
    const QString program = app + "/bin/" + QFileInfo(self).fileName();
    if (::link(self.toLocal8Bit().constData(), program.toLocal8Bit().constData()) != 0) {
      QVERIFY(QFile::copy(self, program));
    }
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_FONT_DPI", QString::number(dpi));
    env.insert("LARKSPAN_PROBE_SCALE", scale);
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(program, {"QuilSheetLookProbe"});
    QVERIFY(probe.waitForStarted(kCeilingMs));
    QVERIFY(probe.waitForFinished(kCeilingMs));
    const QByteArray out = probe.readAll();
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0, out.constData());
    QVERIFY2(out.contains("PASS   : QuilSheetLookProbe::screenshotOfAQuestion()"), out.constData());
    QVERIFY2(out.contains("PASS   : QuilSheetLookProbe::eachKindOfMessageShowsItsOwnPicture()"), out.constData());
  }
};

LARKSPAN_QT_WINDOW_TEST(QuilSheetLookProbe);
LARKSPAN_QT_TEST(QuilSheetLookTest);

#include "quil-sheet_test.moc"
