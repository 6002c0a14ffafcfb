// The resource registry at chosen scales (offscreen, built apart from the
// process's one), against the artwork the build drew into the staged
// Larkspan.app: the scaling of style sheets against an independent
// regular-expression oracle (std::regex), the sizes of pictures and icons,
// which file each id and extension reads (a fixture folder of one-colour
// files), and, under an Xvfb display with Xft.dpi set by xrdb, the scale
// the real program takes from the desktop and the copies ImageMagick's
// `identify` reads back.
#include "component/ui-resource-manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcessEnvironment>
#include <QSet>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest/QtTest>

#include <regex>
#include <string>

#include "component/style-sheets.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/xvfb-display.h"
#include "libui/testing/run-program.h"

using larkspan::testing::TempDir;
using libui::testing::Q;
using libui::testing::RunProgram;

namespace {

const QString kStage = QStringLiteral(LARKSPAN_STAGE_DIR);

// An installation's layout in `dir`: Larkspan.app/images is the staged
// artwork (or `images` when given), data/ exists; returns the program
// folder (Larkspan.app/bin).
QString MakeLayoutIn(const QString& root, const QString& images = kStage + "/Larkspan.app/images") {
  QDir().mkpath(root + "/Larkspan.app/bin");
  QDir().mkpath(root + "/data");
  QFile::link(images, root + "/Larkspan.app/images");
  return root + "/Larkspan.app/bin";
}
QString MakeLayout(const TempDir& dir, const QString& images = kStage + "/Larkspan.app/images") {
  return MakeLayoutIn(Q(dir.path()), images);
}

// The oracle: every "<digits>[.<digits>]px" outside url(...) times `scale`,
// truncated, by std::regex (ECMAScript) over the UTF-8 text.
std::string ScaledByOracle(const std::string& sheet, double scale) {
  static const std::regex token(R"(url\([^)]*\)|(\d+(?:\.\d*)?)px)");
  std::string out;
  auto last = sheet.cbegin();
  for (std::sregex_iterator it(sheet.begin(), sheet.end(), token), end; it != end; ++it) {
    const std::smatch& m = *it;
    out.append(last, m[0].first);
    if (m[1].matched) {
      out += std::to_string(static_cast<int>(std::stod(m[1].str()) * scale)) + "px";
    } else {
      out += m[0].str();
    }
    last = m[0].second;
  }
  out.append(last, sheet.cend());
  return out;
}

// A one-colour PNG whose colour names it: fixture files tell which file a
// lookup read.
void WriteColour(const QString& path, QRgb colour, int width = 24, int height = 24) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  QVERIFY2(image.save(path, "PNG"), qPrintable(path));
}

QRgb ColourOf(const QString& name) { return qRgb(qHash(name) & 0xFF, (qHash(name) >> 8) & 0xFF, (qHash(name) >> 16) & 0xFF); }

// How many different colours (alpha included) `image` holds, up to 3.
int ColoursOf(const QImage& image) {
  QSet<QRgb> seen;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height() && seen.size() < 3; ++y) {
    for (int x = 0; x < argb.width() && seen.size() < 3; ++x) seen.insert(argb.pixel(x, y));
  }
  return seen.size();
}

// The sum of squared steps of opacity and grey between neighbours: the
// larger, the crisper the edges of the same drawing at the same size.
double EdgeStrength(const QImage& image) {
  double sum = 0;
  auto value = [&](int x, int y) {
    const QRgb p = image.pixel(x, y);
    return qAlpha(p) + qGray(p) * qAlpha(p) / 255.0;
  };
  for (int y = 0; y + 1 < image.height(); ++y) {
    for (int x = 0; x + 1 < image.width(); ++x) {
      const double dx = value(x + 1, y) - value(x, y), dy = value(x, y + 1) - value(x, y);
      sum += dx * dx + dy * dy;
    }
  }
  return sum;
}

void WriteTextFile(const QString& path, const char* text) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(text);
}

QRgb CentrePixel(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage();
  return image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000;
}

}  // namespace

class UIResourceManagerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void scalesPixelLengths_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("want");
    QTest::newRow("whole lengths stay at 1.0") << 1.0 << "font-size: 12px; width: 22px;" << "font-size: 12px; width: 22px;";
    QTest::newRow("a fraction is truncated even at 1.0") << 1.0 << "border: 1.5px solid" << "border: 1px solid";
    QTest::newRow("12px at 1.25") << 1.25 << "font-size: 12px;" << "font-size: 15px;";
    QTest::newRow("22px at 1.25 truncates 27.5") << 1.25 << "width: 22px;" << "width: 27px;";
    QTest::newRow("1px border at 1.25") << 1.25 << "border: 1px solid #C8D2DC" << "border: 1px solid #C8D2DC";
    QTest::newRow("3px at 1.5") << 1.5 << "radius: 3px" << "radius: 4px";
    QTest::newRow("0px stays") << 1.5 << "margin: 0px" << "margin: 0px";
    QTest::newRow("four digits are one length") << 1.25 << "max-width: 1000px" << "max-width: 1250px";
    QTest::newRow("a placeholder is no length") << 1.25 << "width: %1px; height: 8px" << "width: %1px; height: 10px";
    QTest::newRow("numbers without px stay") << 1.5 << "padding: 0; font: 9pt; color: #505A64" << "padding: 0; font: 9pt; color: #505A64";
    QTest::newRow("a trailing point") << 1.5 << "width: 10.px" << "width: 15px";
    QTest::newRow("text after the last length") << 1.5 << "a 2px b 4px c" << "a 3px b 6px c";
    QTest::newRow("the empty text") << 1.25 << "" << "";
    QTest::newRow("an image path keeps its digits") << 1.25
        << "QWidget { image: url(/home/u/shots12px/data/tmp_images/tmp_tab.png); width: 12px; }"
        << "QWidget { image: url(/home/u/shots12px/data/tmp_images/tmp_tab.png); width: 15px; }";
  }
  void scalesPixelLengths() {
    QFETCH(double, scale);
    QFETCH(QString, sheet);
    QFETCH(QString, want);
    TempDir dir("uirm");
    UIResourceManager registry(scale, 1.0, MakeLayout(dir));
    QCOMPARE(registry.scaleStyleSheet(sheet), want);
  }

  // Every sheet at 1.25, with a data folder whose name holds a length.
  void everySheetScalesAsTheOracleSays() {
    TempDir dir("uirm");
    UIResourceManager registry(1.25, 1.0, MakeLayoutIn(Q(dir.path()) + "/shots12px"));
    int lengths = 0;
    for (int id = 0; id < kStyleSheetCount; ++id) {
      const QString sheet = registry.getStyleSheet(id, 4);
      QVERIFY2(!sheet.isEmpty(), qPrintable(QString::number(id)));
      const std::string want = ScaledByOracle(sheet.toStdString(), 1.25);
      QCOMPARE(registry.scaleStyleSheet(sheet).toStdString(), want);
      lengths += sheet.count(QRegularExpression("\\d+px"));
    }
    QVERIFY(lengths > 150);
    QVERIFY(registry.scaleStyleSheet(registry.getStyleSheet(2, 0)).contains("/shots12px/data/tmp_images/tmp_tab.png"));
  }

  // Qt parses a sheet when a widget that carries it is polished, and only
  // warns about one it cannot read: each sheet, scaled, on a shown widget
  // of the kinds it styles, with the warnings caught.
  void everySheetParses() {
    TempDir dir("uirm");
    UIResourceManager registry(1.25, 1.0, MakeLayout(dir));
    static QStringList* warnings = nullptr;
    QStringList caught;
    warnings = &caught;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtWarningMsg && warnings != nullptr) warnings->append(text);
    });
    for (int id = 0; id < kStyleSheetCount; ++id) {
      QWidget window;
      auto* layout = new QVBoxLayout(&window);
      layout->addWidget(new QPushButton("button"));
      layout->addWidget(new QCheckBox("check"));
      layout->addWidget(new QComboBox);
      layout->addWidget(new QTreeWidget);
      window.setStyleSheet(registry.scaleStyleSheet(registry.getStyleSheet(id, 4)));
      window.show();
      for (QWidget* child : window.findChildren<QWidget*>()) child->ensurePolished();
      QCoreApplication::processEvents();
      const QStringList unparsed = caught.filter("parse");
      QVERIFY2(unparsed.isEmpty(), qPrintable(QString("style %1: %2").arg(id).arg(unparsed.join("; "))));
    }
    qInstallMessageHandler(previous);
    warnings = nullptr;
  }

  void sheetsByIdAndMargin() {
    TempDir dir("uirm");
    UIResourceManager registry(1.0, 1.0, MakeLayout(dir));
    QCOMPARE(registry.getStyleSheet(4, 0), registry.getStyleSheet(24, 0));
    QVERIFY(registry.getStyleSheet(32, 0).isEmpty());
    QVERIFY(registry.getStyleSheet(-1, 0).isEmpty());
    for (int id : {7, 8, 9}) {
      QVERIFY(registry.getStyleSheet(id, 4.0).contains("margin-right: 4px; \n"));
      QVERIFY(registry.getStyleSheet(id, 0.0).contains("margin-right: 0px; \n"));
      QVERIFY(registry.getStyleSheet(id, 2.5).contains("margin-right: 2.5px; \n"));
    }
    QVERIFY(!registry.getStyleSheet(6, 4.0).contains("margin-right"));
    // The sheets that embed a path name the copies this registry wrote.
    const QString copies = registry.dataFolder() + "/tmp_images/tmp_";
    QVERIFY(registry.getStyleSheet(2, 0).contains("url(" + copies + "tab2.png)"));
    QVERIFY(registry.getStyleSheet(2, 0).contains("url(" + copies + "tab.png)"));
    QVERIFY(registry.getStyleSheet(17, 0).contains("url(" + copies + "bg_title.png)"));
    for (int id : {16, 28}) {
      for (const char* arrow : {"tree_arrow1-1", "tree_arrow1-2", "tree_arrow2-1", "tree_arrow2-2"}) {
        QVERIFY(registry.getStyleSheet(id, 0).contains("url(" + copies + arrow + ".png)"));
      }
    }
    QVERIFY(registry.getStyleSheet(16, 0).contains(":/images/checkbox3_normal.png"));
    QVERIFY(!registry.getStyleSheet(28, 0).contains(":/images/checkbox"));
    QVERIFY(registry.getStyleSheet(18, 0).contains("url(" + Q(dir.path()) + "/Larkspan.app/images/trigger_click.png)"));
    QVERIFY(registry.getStyleSheet(18, 0).contains("trigger_click_reverse.png)"));
  }

  // Every image a sheet names exists: the built-in ones in the resource
  // bundle, the others in the staged tree or among the copies.
  void everyImageASheetNamesExists() {
    TempDir dir("uirm");
    UIResourceManager registry(1.25, 1.0, MakeLayout(dir));
    const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    int checked = 0;
    for (int id = 0; id < kStyleSheetCount; ++id) {
      if (id == 14) continue;  // asked for by no widget; its copy is never written
      const QString sheet = registry.getStyleSheet(id, 0);
      for (auto it = url.globalMatch(sheet); it.hasNext();) {
        const QString path = it.next().captured(1);
        QVERIFY2(!QImage(path).isNull(), qPrintable(QString("style %1: %2").arg(id).arg(path)));
        ++checked;
      }
    }
    QVERIFY(checked > 40);
    QCOMPARE(builtInImageNames().size(), 28);
    for (const QString& name : builtInImageNames()) QVERIFY2(!QImage(":/images/" + name).isNull(), qPrintable(name));
  }

  void pixmapSizes_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("id");
    QTest::addColumn<QSize>("device");
    QTest::newRow("status picture at 1.25") << 1.25 << 1.0 << 19 << QSize(120, 120);
    QTest::newRow("welcome background at 1.25") << 1.25 << 1.0 << 9 << QSize(775, 525);
    QTest::newRow("path bar arrow at 1.25") << 1.25 << 1.0 << 54 << QSize(15, 15);
    QTest::newRow("new-folder button at ratio 2") << 1.0 << 2.0 << 12 << QSize(82, 56);
    QTest::newRow("next page is 24, not 28") << 1.0 << 1.0 << 35 << QSize(24, 24);
    QTest::newRow("previous page is 24, not 28") << 1.0 << 1.0 << 39 << QSize(24, 24);
    // qRound(1.25 * 18) = 23: a half rounds up, where truncation gives 22
    QTest::newRow("halves round up") << 1.25 << 1.0 << 17 << QSize(23, 23);
    // The target is 62 x 42 (61.5 rounds up); the fit of 41 x 28 into it
    // is 61 x 42
    QTest::newRow("the fit keeps the aspect ratio") << 1.5 << 1.0 << 12 << QSize(61, 42);
    // qRound(1.25 * 18) = 23 (22.5), then ratio 2: 46
    QTest::newRow("logical first, then device") << 1.25 << 2.0 << 17 << QSize(46, 46);
  }
  void pixmapSizes() {
    QFETCH(double, scale);
    QFETCH(double, ratio);
    QFETCH(int, id);
    QFETCH(QSize, device);
    TempDir dir("uirm");
    UIResourceManager registry(scale, ratio, MakeLayout(dir));
    const QPixmap pixmap = registry.getPixmap(id);
    QCOMPARE(pixmap.size(), device);
    QCOMPARE(pixmap.devicePixelRatio(), ratio);
  }

  // The staged artwork has every file at its design size, so at 1.0 each id
  // comes back at its design size.
  void everyPixmapIsDrawnAtItsDesignSize() {
    TempDir dir("uirm");
    UIResourceManager registry(1.0, 1.0, MakeLayout(dir));
    for (int id = 0; id < kPixmapCount; ++id) {
      const PixmapEntry entry = pixmapEntry(id);
      QCOMPARE(QImage(registry.programImagesFolder() + entry.file).size(), QSize(entry.width, entry.height));
      QCOMPARE(registry.getPixmap(id).size(), QSize(entry.width, entry.height));
    }
    QVERIFY(registry.getPixmap(73).isNull());
    QVERIFY(registry.getPixmap(-1).isNull());
    QCOMPARE(registry.getPixmap(34).toImage(), registry.getPixmap(32).toImage());
  }

  // Every picture, every file-type icon and both message pictures of the
  // sheets, rendered at the screen's scale from the staged sources: none
  // may come back empty, transparent or of one colour (a placeholder or a
  // source that failed to draw), and each has the size its design gives.
  void everyPictureRendersAtEveryScale_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("ratio");
    QTest::newRow("96 DPI") << 1.0 << 1.0;
    QTest::newRow("120 DPI") << 1.25 << 1.0;
    QTest::newRow("192 DPI") << 2.0 << 1.0;
    QTest::newRow("device-pixel ratio 2") << 1.0 << 2.0;
  }
  void everyPictureRendersAtEveryScale() {
    QFETCH(double, scale);
    QFETCH(double, ratio);
    TempDir dir("uirm");
    UIResourceManager registry(scale, ratio, MakeLayout(dir));
    auto check = [&](const QPixmap& pixmap, const QSize& device, const QString& what) {
      QVERIFY2(!pixmap.isNull(), qPrintable(what));
      QCOMPARE(pixmap.size(), device);
      QVERIFY2(ColoursOf(pixmap.toImage()) > 1, qPrintable(what + " is of one colour"));
    };
    // The fit of the design size into the target, aspect ratio kept.
    auto device = [&](int w, int h) {
      return QSize(w, h).scaled(qRound(ratio * qRound(scale * w)), qRound(ratio * qRound(scale * h)),
                                Qt::KeepAspectRatio);
    };
    for (int id = 0; id < kPixmapCount; ++id) {
      const PixmapEntry entry = pixmapEntry(id);
      check(registry.getPixmap(id), device(entry.width, entry.height), QString("pixmap %1").arg(id));
    }
    for (const char* file : {kWarningPictureFile, kErrorPictureFile}) {
      check(registry.getPicture(file), device(48, 48), QString::fromLatin1(file));
    }
    check(registry.getPicture(kExitPictureFile), device(16, 16), QString::fromLatin1(kExitPictureFile));
    const int side = qRound(ratio * qRound(24 * scale));
    for (const QString& icon : fileTypeIconNames()) {
      for (bool removed : {false, true}) {
        check(registry.getFileTypeIcon(icon == "xxx" ? "nothing-known" : icon, removed), QSize(side, side),
              icon + (removed ? " removed" : ""));
      }
    }
    const QString copies = registry.scaledImagesFolder();
    for (const ScaledImageEntry& copy : kScaledImages) {
      const QImage image(copies + "tmp_" + copy.file);
      QVERIFY2(!image.isNull(), copy.file);
      QVERIFY2(ColoursOf(image) > 1, copy.file);
    }
  }

  // The pictures are drawn anew for the screen, not enlarged: at a
  // device-pixel ratio of 2 a glyph's edge is as crisp as at its design
  // size, where the PNG scaled up would blur it across twice the pixels.
  void picturesAtRatioTwoAreRenderedNotEnlarged_data() {
    QTest::addColumn<int>("id");
    QTest::newRow("next page") << 35;
    QTest::newRow("back") << 55;
    QTest::newRow("calendar") << 32;
    QTest::newRow("search") << 43;
    QTest::newRow("status: error") << 22;
  }
  void picturesAtRatioTwoAreRenderedNotEnlarged() {
    QFETCH(int, id);
    TempDir dir("uirm");
    UIResourceManager sharp(1.0, 2.0, MakeLayout(dir));
    const QImage rendered = sharp.getPixmap(id).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage design(sharp.programImagesFolder() + pixmapEntry(id).file);
    const QImage enlarged = design.scaled(rendered.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(rendered.size(), enlarged.size());
    QVERIFY2(EdgeStrength(rendered) > EdgeStrength(enlarged) * 1.2,
             qPrintable(QString("rendered %1, enlarged %2").arg(EdgeStrength(rendered)).arg(EdgeStrength(enlarged))));
  }

  // A picture of a standard action comes from the desktop's icon theme
  // when the theme has its name, also in the symbolic form, and is our
  // own otherwise; a picture of ours alone never asks the theme. A file's
  // icon is its MIME type's, else the type's generic one, else ours of
  // the extension table. The theme is one of the test's own, so the
  // machine's themes do not count.
  void iconsComeFromTheThemeWhenItHasThem() {
    TempDir dir("uirm");
    const QString themes = Q(dir.path()) + "/icons";
    QDir().mkpath(themes + "/testtheme/16x16/actions");
    QDir().mkpath(themes + "/testtheme/16x16/mimetypes");
    WriteTextFile(themes + "/testtheme/index.theme",
                  "[Icon Theme]\nName=testtheme\nDirectories=16x16/actions,16x16/mimetypes\n\n"
                  "[16x16/actions]\nSize=16\nType=Fixed\n\n[16x16/mimetypes]\nSize=16\nType=Fixed\n");
    // A JPEG's type has no icon here, its generic one has; a text file's
    // type has its own.
    WriteColour(themes + "/testtheme/16x16/mimetypes/image-x-generic.png", qRgb(30, 40, 220), 16, 16);
    WriteColour(themes + "/testtheme/16x16/mimetypes/text-plain.png", qRgb(220, 200, 10), 16, 16);
    WriteColour(themes + "/testtheme/16x16/actions/go-next.png", qRgb(10, 200, 30), 16, 16);
    WriteColour(themes + "/testtheme/16x16/actions/edit-find-symbolic.png", qRgb(200, 10, 30), 16, 16);
    const QStringList paths = QIcon::themeSearchPaths();
    const QString name = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes});
    QIcon::setThemeName("testtheme");
    UIResourceManager registry(1.0, 1.0, MakeLayout(dir));
    const QRgb next = CentrePixel(registry.getIcon(35).pixmap(16, 16));
    const QRgb find = CentrePixel(registry.getIcon(43).pixmap(16, 16));
    const QImage status = registry.getIcon(19).pixmap(96, 96).toImage();
    const QImage back = registry.getIcon(55).pixmap(22, 22).toImage();
    const QPixmap photo = registry.getFileIcon("holiday.JPG", false);
    const QPixmap notes = registry.getFileIcon("notes.txt", false);
    const QImage removed_notes = registry.getFileIcon("notes.txt", true).toImage();
    const QImage report = registry.getFileIcon("report.pdf", false).toImage();
    const QImage unknown = registry.getFileIcon("data.xyz", false).toImage();
    QIcon::setThemeName("no-such-theme");
    const QImage notes_without = registry.getFileIcon("notes.txt", false).toImage();
    const QImage next_without = registry.getIcon(35).pixmap(24, 24).toImage();
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(name);
    QCOMPARE(next, qRgb(10, 200, 30) | 0xFF000000);
    QCOMPARE(find, qRgb(200, 10, 30) | 0xFF000000);
    QCOMPARE(status, registry.getPixmap(19).toImage());
    QCOMPARE(back, registry.getPixmap(55).toImage());  // the theme has no go-previous
    QCOMPARE(next_without, registry.getPixmap(35).toImage());
    QVERIFY(registry.getIcon(73).isNull());
    QCOMPARE(photo.size(), QSize(24, 24));
    QCOMPARE(CentrePixel(photo), qRgb(30, 40, 220) | 0xFF000000);
    QCOMPARE(CentrePixel(notes), qRgb(220, 200, 10) | 0xFF000000);
    QVERIFY(removed_notes != notes.toImage());  // faded, with the removed mark
    QCOMPARE(report, registry.getFileTypeIcon("pdf", false).toImage());
    QCOMPARE(unknown, registry.getFileTypeIcon("xyz", false).toImage());
    QCOMPARE(notes_without, registry.getFileTypeIcon("txt", false).toImage());
  }

  // The program's icon holds picture 0 and the application icon at every
  // hicolor size the installation has, each at its own size.
  void theApplicationIconHasEveryHicolorSize() {
    TempDir dir("uirm");
    const QString program = MakeLayout(dir);
    QVERIFY(QFile::link(kStage + "/Larkspan.app/share", Q(dir.path()) + "/Larkspan.app/share"));
    UIResourceManager registry(1.25, 1.0, program);
    const QList<QSize> sizes = registry.getApplicationIcon().availableSizes();
    for (int side : kApplicationIconSizes) QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
    QVERIFY(sizes.contains(QSize(60, 60)));  // picture 0 at 1.25
    QCOMPARE(registry.getApplicationIcon().pixmap(256, 256).size(), QSize(256, 256));
  }

  // Which file an id reads, through a fixture folder of one-colour files.
  void pixmapIdsReadTheirFiles() {
    struct Case {
      int id;
      const char* file;
    };
    const Case kCases[] = {
        {1, "bg_tutorial_1.png"}, {2, "bg_tutorial_2.png"}, {3, "bg_tutorial_3.png"}, {4, "bg_tutorial_5.png"},
        {5, "bg_tutorial_8.png"}, {6, "bg_tutorial_7.png"}, {7, "bg_tutorial_6.png"}, {8, "bg_tutorial_4.png"},
        {9, "wizerd_bg.png"},     {32, "timeline_calendar.png"}, {34, "timeline_calendar.png"},
        {33, "timeline_calendar_hover.png"}, {72, "timeline_now_hover.png"}, {0, "512.png"},
    };
    TempDir dir("uirm");
    const QString images = Q(dir.path()) + "/fixture-images";
    QDir().mkpath(images);
    for (const Case& c : kCases) WriteColour(images + "/" + c.file, ColourOf(c.file));
    UIResourceManager registry(1.0, 1.0, MakeLayout(dir, images));
    for (const Case& c : kCases) {
      QCOMPARE(CentrePixel(registry.getPixmap(c.id)), ColourOf(c.file));
    }
    // A file missing from the folder: a null pixmap.
    QVERIFY(registry.getPixmap(10).isNull());
  }

  void fileTypeIcons_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("file");
    QTest::newRow("upper-case JPG") << "JPG" << false << "bmp.png";
    QTest::newRow("lower-case jpg") << "jpg" << false << "bmp.png";
    QTest::newRow("mixed-case Jpeg") << "Jpeg" << false << "bmp.png";
    QTest::newRow("gz is an archive") << "gz" << false << "zip.png";
    QTest::newRow("zip listed twice") << "zip" << false << "zip.png";
    QTest::newRow("ac3: the later list wins") << "ac3" << false << "mp3.png";
    QTest::newRow("dvr-ms keeps its dash") << "dvr-ms" << false << "avi.png";
    QTest::newRow("a list of one") << "pdf" << false << "pdf.png";
    QTest::newRow("unknown extension") << "xyz" << false << "xxx.png";
    QTest::newRow("no extension") << "" << false << "xxx.png";
    QTest::newRow("unknown, removed") << "xyz" << true << "xxx_removed.png";
    QTest::newRow("known, removed") << "docx" << true << "doc_removed.png";
  }
  void fileTypeIcons() {
    QFETCH(QString, extension);
    QFETCH(bool, removed);
    QFETCH(QString, file);
    TempDir dir("uirm");
    const QString images = Q(dir.path()) + "/fixture-images";
    QDir().mkpath(images + "/files_ext");
    for (const QString& icon : fileTypeIconNames()) {
      for (const QString& name : {icon + ".png", icon + "_removed.png"}) {
        WriteColour(images + "/files_ext/" + name, ColourOf(name));
      }
    }
    UIResourceManager registry(1.0, 1.0, MakeLayout(dir, images));
    QCOMPARE(CentrePixel(registry.getFileTypeIcon(extension, removed)), ColourOf(file));
    // Looking up an unknown extension does not add it.
    QCOMPARE(CentrePixel(registry.getFileTypeIcon("xyz", false)), ColourOf("xxx.png"));
  }

  void fileTypeIconSizes_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("side");
    QTest::newRow("1.0") << 1.0 << 1.0 << 24;
    QTest::newRow("1.25") << 1.25 << 1.0 << 30;
    QTest::newRow("1.5") << 1.5 << 1.0 << 36;
    QTest::newRow("ratio 2") << 1.0 << 2.0 << 48;
  }
  void fileTypeIconSizes() {
    QFETCH(double, scale);
    QFETCH(double, ratio);
    QFETCH(int, side);
    TempDir dir("uirm");
    UIResourceManager registry(scale, ratio, MakeLayout(dir));
    for (const QString& icon : fileTypeIconNames()) {
      for (bool removed : {false, true}) {
        const QPixmap pixmap = registry.getFileTypeIcon(icon == "xxx" ? "nothing-known" : icon, removed);
        QCOMPARE(pixmap.size(), QSize(side, side));
        QCOMPARE(pixmap.devicePixelRatio(), 1.0);
      }
    }
  }

  // The copies at 1.25: each the fit of the artwork into the truncated
  // target (tab.png, 16 x 10, into 20 x 12 gives 19 x 12), whatever the
  // ratio; written again at every start.
  void scaledCopies() {
    TempDir dir("uirm");
    const QString program = MakeLayout(dir);
    const QString copies = Q(dir.path()) + "/data/tmp_images/";
    QDir().mkpath(copies);
    WriteColour(copies + "tmp_tab.png", qRgb(1, 2, 3), 5, 5);  // from an earlier start
    UIResourceManager registry(1.25, 2.0, program);
    const struct {
      const char* file;
      QSize size;
    } kCopies[] = {
        {"tmp_tab.png", {19, 12}},          {"tmp_tab2.png", {19, 12}},         {"tmp_tree_arrow1-1.png", {20, 20}},
        {"tmp_tree_arrow1-2.png", {20, 20}}, {"tmp_tree_arrow2-1.png", {20, 20}}, {"tmp_tree_arrow2-2.png", {20, 20}},
        {"tmp_bg_title.png", {12, 37}},
    };
    for (const auto& copy : kCopies) QCOMPARE(QImage(copies + copy.file).size(), copy.size);
    QCOMPARE(QDir(copies).entryList(QDir::Files).size(), 7);
  }

  // Without a data folder the copies cannot be written: the registry is
  // still built, and the sheets name files that do not exist.
  void noDataFolderLeavesNoCopies() {
    TempDir dir("uirm");
    const QString root = Q(dir.path());
    QDir().mkpath(root + "/Larkspan.app/bin");
    QFile::link(kStage + "/Larkspan.app/images", root + "/Larkspan.app/images");
    UIResourceManager registry(1.25, 1.0, root + "/Larkspan.app/bin");
    QVERIFY(!QDir(root + "/data").exists());
    QCOMPARE(registry.getPixmap(19).size(), QSize(120, 120));
  }
};
LARKSPAN_QT_WIDGETS_TEST(UIResourceManagerTest);

// The process's registry as larkspan-ui builds it: the probe runs in an
// installation's layout on an Xvfb display whose Xft.dpi xrdb set to 120.
class UIResourceManagerDisplayTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void scaleFollowsXftDpi() {
    LARKSPAN_QREQUIRE_PROGRAM("Xvfb");
    LARKSPAN_QREQUIRE_PROGRAM("xrdb");
    LARKSPAN_QREQUIRE_PROGRAM("identify");
    larkspan::testing::XvfbDisplay display;
    QVERIFY(display.Start());
    QProcess xrdb;
    xrdb.start("xrdb", {"-display", Q(display.display()), "-merge"});
    QVERIFY(xrdb.waitForStarted());
    xrdb.write("Xft.dpi: 120\n");
    xrdb.closeWriteChannel();
    QVERIFY(xrdb.waitForFinished());
    QCOMPARE(xrdb.exitCode(), 0);

    TempDir dir("uirm");
    const QString program = MakeLayout(dir) + "/ui-resource-probe";
    QVERIFY(QFile::copy(QStringLiteral(LARKSPAN_UI_RESOURCE_PROBE), program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", Q(display.display()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_FONT_DPI", "QT_ENABLE_HIGHDPI_SCALING"}) {
      env.remove(name);
    }
    probe.setProcessEnvironment(env);
    probe.start(program, QStringList());
    QVERIFY(probe.waitForFinished(libui::testing::kCeilingMs));
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("scale 1.25 ratio 1"));

    const QString copies = Q(dir.path()) + "/data/tmp_images/";
    const struct {
      const char* file;
      const char* size;
    } kCopies[] = {
        {"tmp_tab.png", "19x12"},          {"tmp_tab2.png", "19x12"},         {"tmp_tree_arrow1-1.png", "20x20"},
        {"tmp_tree_arrow1-2.png", "20x20"}, {"tmp_tree_arrow2-1.png", "20x20"}, {"tmp_tree_arrow2-2.png", "20x20"},
        {"tmp_bg_title.png", "12x37"},
    };
    for (const auto& copy : kCopies) {
      const auto run = RunProgram("identify", {"-format", "%m %wx%h", copies + copy.file});
      QCOMPARE(run.code, 0);
      QCOMPARE(QString::fromUtf8(run.out).trimmed(), QString("PNG ") + copy.size);
    }
  }
};
LARKSPAN_QT_TEST(UIResourceManagerDisplayTest);

#include "ui-resource-manager_test.moc"
