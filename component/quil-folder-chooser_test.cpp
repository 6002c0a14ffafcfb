// The folder chooser block as the wizard and the folder dialog use it: the
// framed header alone without a view, the header text shortened once per
// show, the action button as large as its picture and reporting clicks,
// the view styled with an ItemDelegate it owns; and a screenshot under
// Xvfb (ImageMagick's `import`) of a chooser with a checked tree, whose
// branch arrows must be the registry's scaled copies.
#include "component/quil-folder-chooser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest/QtTest>

#include "component/file-system-tree-widget-item.h"
#include "component/item-delegate.h"
#include "component/quil-tree-widget.h"
#include "component/testing/kit-test-env.h"
#include "component/ui-resource-manager.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "libui/testing/run-program.h"

namespace {

const QString kEllipsis = QString(QChar(0x2026));
const QString kLongText =
    "Choose the folders on this computer that are backed up to the NAS, every one of them, "
    "with all the files and folders they hold";

QLabel* TextLabel(QuilFolderChooser& chooser) {
  // The header's labels: the icon's first, then the text's.
  const QList<QLabel*> labels = chooser.findChildren<QLabel*>();
  // Any other count means the header's make-up has changed, and an index could then pick the wrong
  // label.
  return labels.size() == 2 ? labels.at(1) : nullptr;
}

// Enough as long as the header's button is the first push button found under the chooser.
QPushButton* ActionButton(QuilFolderChooser& chooser) { return chooser.findChild<QPushButton*>(); }

// The offset in `shot` (within `area`) at which every opaque pixel of
// `picture` matches, or a null point.
QPoint FindPicture(const QImage& shot, const QRect& area, const QImage& picture) {
  // QRect::bottom() is the last row inside the area, hence the + 1: with rows 0 to 29 and a
  // picture 16 high, the last y tried is 14, since 14 + 16 = 30. The columns work the same way.
  for (int y = area.top(); y + picture.height() <= area.bottom() + 1; ++y) {
    for (int x = area.left(); x + picture.width() <= area.right() + 1; ++x) {
      bool all = true;
      // Counted so that a picture without a single opaque pixel, which has nothing to compare,
      // does not match at the first offset.
      int opaque = 0;
      for (int py = 0; py < picture.height() && all; ++py) {
        for (int px = 0; px < picture.width(); ++px) {
          const QRgb want = picture.pixel(px, py);
          // Pixels that are not fully opaque are blended with whatever lies behind them, so their
          // colour on screen is not the picture's own.
          if (qAlpha(want) != 255) continue;
          ++opaque;
          // The mask drops the alpha byte and compares red, green and blue only.
          if ((shot.pixel(x + px, y + py) & 0xFFFFFF) != (want & 0xFFFFFF)) {
            all = false;
            // Leaves the inner loop; the cleared flag then ends the outer one, and the search
            // moves to the next offset.
            break;
          }
        }
      }
      if (all && opaque > 0) return QPoint(x, y);
    }
  }
  return QPoint();
}

}  // namespace

class QuilFolderChooserTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void withoutViewShowsOnlyTheFramedHeader() {
    QuilFolderChooser chooser(nullptr);
    chooser.setText("Folders");
    // No size was set, so show() takes the layout's size hint: the scaled header height plus an
    // inset above and below. The height expected further down holds at scale 1; at 1.25 it would
    // be 37 + 1 + 1 = 39.
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    QCOMPARE(chooser.view(), nullptr);
    QCOMPARE(chooser.delegate(), nullptr);
    QVERIFY(chooser.findChildren<QAbstractItemView*>().isEmpty());
    QWidget* block = chooser.findChild<QWidget*>("WIZARDTREEBLOCK");
    QVERIFY(block != nullptr);
    QVERIFY(block->styleSheet().contains("border: 1px solid #D7E1EB"));
    // The header row (30 pixels) inside the 1-pixel border, nothing under it.
    QCOMPARE(chooser.height(), 30 + 2);
    QCOMPARE(TextLabel(chooser)->text(), QString("Folders"));
  }

  void blockVisibilityHidesOnlyTheHeader() {
    auto* tree = new QuilTreeWidget;
    QuilFolderChooser chooser(tree);
    chooser.resize(300, 200);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    // The chooser has no accessor for its header, so it is reached as the parent buildHeader gives
    // the button.
    QWidget* header = ActionButton(chooser)->parentWidget();
    QVERIFY(header->isVisible());
    chooser.setBlockVisible(false);
    QVERIFY(!header->isVisible());
    // isVisible() is true only if every ancestor is visible too, so this also proves that the
    // surrounding block was not hidden.
    QVERIFY(tree->isVisible());
    chooser.setBlockVisible(true);
    QVERIFY(header->isVisible());
  }

  void longTextIsShortenedOnceAtTheShow() {
    QWidget window;
    window.setFixedSize(300, 120);
    auto* chooser = new QuilFolderChooser(nullptr, &window);
    // The window has no layout, so this geometry alone decides how wide the label can get.
    chooser->setGeometry(0, 0, 300, 40);
    chooser->setText(kLongText);
    QLabel* label = TextLabel(*chooser);
    QCOMPARE(label->text(), kLongText);  // whole until shown
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString shortened = label->text();
    QVERIFY2(shortened.endsWith(kEllipsis), qPrintable(shortened));
    QVERIFY(shortened.size() < kLongText.size());
    // The ellipsis is a single QChar; without it, the rest must be an unchanged beginning of the
    // full text.
    QVERIFY(kLongText.startsWith(shortened.chopped(1)));
    QVERIFY(label->fontMetrics().horizontalAdvance(shortened) <= label->width());

    // The shortened text stays when the label grows, and a text set while
    // shown stays whole until the next show.
    window.setFixedSize(900, 120);
    chooser->setGeometry(0, 0, 900, 40);
    // Lets pending layout work reach the label, so the next check is made after it has had the
    // chance to grow.
    QApplication::processEvents();
    QCOMPARE(label->text(), shortened);
    chooser->setText(kLongText + " again");
    QCOMPARE(label->text(), kLongText + " again");
    window.setFixedSize(300, 120);
    chooser->setGeometry(0, 0, 300, 40);
    chooser->hide();
    chooser->show();
    // Showing a child of a visible window delivers its show event within the call, so there is
    // nothing to wait for.
    QVERIFY(label->text().endsWith(kEllipsis));
  }

  void namesAreShownAsWrittenNotAsMarkup() {
    QWidget window;
    window.setFixedSize(600, 120);
    auto* chooser = new QuilFolderChooser(nullptr, &window);
    chooser->setGeometry(0, 0, 600, 40);
    // Read as markup, this would be an image and a bold word instead of the characters themselves.
    const QString name = "<img src=\"/etc/passwd\"><b>NAS</b>";
    chooser->setText(name);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLabel* label = TextLabel(*chooser);
    QCOMPARE(label->text(), name);  // short enough to stay whole
    // text() returns the source string whether or not it is read as markup, so the width is the
    // telling check: rendered markup would ask for little more than the word between the tags,
    // plain text for the whole string.
    QVERIFY(label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(name));
  }

  void actionButtonIsAsLargeAsItsPictureAndReportsClicks() {
    QuilFolderChooser chooser(new QuilTreeWidget);
    // The pixmap has a device pixel ratio of 1, so its logical size is also 41 by 28.
    QPixmap picture(41, 28);
    picture.fill(Qt::darkCyan);
    chooser.setButtonPixmap(picture);
    QPushButton* button = ActionButton(chooser);
    QCOMPARE(button->accessibleName(), QString("Add new folder"));
    QCOMPARE(button->size(), QSize(41, 28));
    QCOMPARE(button->iconSize(), QSize(41, 28));
    // Equal limits show that the size is fixed and not just the current one, so the layout cannot
    // change it.
    QCOMPARE(button->minimumSize(), button->maximumSize());
    chooser.resize(300, 200);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));

    QSignalSpy clicks(&chooser, &QuilFolderChooser::sigActionBtnClicked);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks.count(), 2);
    // A disabled button swallows the click, so the count must stay at 2.
    chooser.setButtonEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks.count(), 2);
  }

  void viewIsStyledAndOwnsItsDelegate() {
    // Declared outside the block to outlive the chooser. QPointer turns null when its object is
    // deleted, which here happens down the chain of parents: chooser, framed block, tree,
    // delegate.
    QPointer<ItemDelegate> delegate;
    {
      // On the heap because the chooser's block takes it over and deletes it.
      auto* tree = new QuilTreeWidget;
      QuilFolderChooser chooser(tree);
      QCOMPARE(chooser.view(), tree);
      delegate = qobject_cast<ItemDelegate*>(tree->itemDelegate());
      QVERIFY(delegate != nullptr);
      QCOMPARE(chooser.delegate(), delegate.data());
      QCOMPARE(delegate->parent(), tree);
      QVERIFY(tree->isHeaderHidden());
      QVERIFY(!tree->hasAutoScroll());
      QCOMPARE(tree->horizontalScrollMode(), QAbstractItemView::ScrollPerPixel);
      QCOMPARE(tree->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
      UIResourceManager* look = UIResourceManager::getInstance();
      // The numbers repeat kTreeStyle and kScrollBarStyle of the chooser and must change with
      // them. The strings are compared whole, so the order of joining counts as well.
      QCOMPARE(tree->styleSheet(), look->scaleStyleSheet(look->getStyleSheet(16, 0) + look->getStyleSheet(21, 0)));
      QCOMPARE(tree->parentWidget()->objectName(), QString("WIZARDTREEBLOCK"));
    }
    QVERIFY(delegate.isNull());  // gone with the view
  }

  // The last argument sets the scale the probe expects: 96 / 96 = 1 here and 120 / 96 = 1.25 in
  // the next test.
  void screenshotOfACheckedTree() { KIT_QVERIFY_PROBE("FolderChooserShotProbe", "arrowsComeFromTheScaledCopies", 96); }
  void screenshotOfACheckedTreeAt125() {
    KIT_QVERIFY_PROBE("FolderChooserShotProbe", "arrowsComeFromTheScaledCopies", 120);
  }
};

// Run by QuilFolderChooserTest on an Xvfb display of its own, in a program
// tree with the staged pictures and a data folder for the scaled copies.
class FolderChooserShotProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void arrowsComeFromTheScaledCopies() {
    LARKSPAN_QREQUIRE_PROGRAM("import");
    UIResourceManager* look = UIResourceManager::getInstance();
    const double scale = look->getScale();
    // Checked first because every size below is derived from the scale. With the variable unset
    // the right side is 0, so the probe fails here and not later with puzzling pixel differences.
    QCOMPARE(scale, qEnvironmentVariableIntValue("QT_FONT_DPI") / 96.0);

    QWidget window;
    window.setStyleSheet("background: white;");
    auto* tree = new QuilTreeWidget;
    auto* chooser = new QuilFolderChooser(tree, &window);
    chooser->setIconPixmap(look->getPixmap(11));
    chooser->setText("Backup folders of this computer");
    chooser->setButtonPixmap(look->getPixmap(12));
    // Returns the new item so that calls can nest; the tree or the parent item owns it.
    auto add = [&](QTreeWidgetItem* parent, const QString& name, Qt::CheckState state) {
      auto* item = new FileSystemTreeWidgetItem;
      item->path = name;
      item->setText(0, name);
      item->setCheckState(0, state);
      if (parent == nullptr) {
        tree->addTopLevelItem(item);
      } else {
        parent->addChild(item);
      }
      return item;
    };
    // The tree is shaped for the checks below: home is open, Pictures is closed but has a child
    // and so gets an arrow, and Music becomes the current row.
    FileSystemTreeWidgetItem* home = add(nullptr, "home", Qt::PartiallyChecked);
    add(home, "Documents", Qt::Checked);
    FileSystemTreeWidgetItem* pictures = add(home, "Pictures", Qt::Unchecked);
    add(pictures, "2026", Qt::Unchecked);
    FileSystemTreeWidgetItem* music = add(nullptr, "Music", Qt::Checked);
    add(music, "Albums", Qt::Checked);
    // Pictures has a row on screen only while home is open; otherwise there would be no rectangle
    // to search for its arrow.
    home->setExpanded(true);
    tree->setCurrentItem(music);
    // At scale 1.25 the chooser is 450 by 300 pixels.
    const int width = static_cast<int>(360 * scale);
    const int height = static_cast<int>(240 * scale);
    chooser->setGeometry(0, 0, width, height);
    window.resize(width, height);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();

    const QString shot_path = QDir::tempPath() + "/chooser.png";
    // Grabs the window from the X display by its id, so the picture holds what was really painted
    // there.
    const auto run = libui::testing::RunProgram("import", {"-window", QString::number(window.winId()), shot_path});
    QVERIFY2(run.code == 0, run.out.constData());
    const QString keep = qEnvironmentVariable("KIT_KEEP_SCREENSHOTS");
    // The scale in the name keeps the two runs apart, as chooser-1.png and chooser-1.25.png.
    // QFile::copy does not overwrite, so a file kept earlier stays.
    if (!keep.isEmpty()) QFile::copy(shot_path, keep + QString("/chooser-%1.png").arg(scale));
    // A file that could not be read gives a null image, which the size check then catches.
    const QImage shot = QImage(shot_path).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shot.size(), QSize(width, height));

    // The border round the block.
    const QPoint block_at = chooser->findChild<QWidget*>("WIZARDTREEBLOCK")->mapTo(&window, QPoint(0, 0));
    // The leftmost column of the block at half the window's height lies on the left border, well
    // away from the corners.
    QCOMPARE(shot.pixel(block_at + QPoint(0, height / 2)) & 0xFFFFFF, qRgb(0xD7, 0xE1, 0xEB) & 0xFFFFFF);

    // The arrows: an open folder shows the open arrow, a closed one with
    // children the closed arrow, each the scaled copy in data/tmp_images.
    const QPoint viewport_at = tree->viewport()->mapTo(&window, QPoint(0, 0));
    auto branch_area = [&](QTreeWidgetItem* item) {
      const QRect row = tree->visualItemRect(item).translated(viewport_at);
      // The arrow is drawn in the indentation step just left of the item: with an indentation of
      // 20, an item starting at x = 40 is searched from 20 to 39.
      return QRect(row.left() - tree->indentation(), row.top(), tree->indentation(), row.height());
    };
    const struct {
      QTreeWidgetItem* item;
      const char* copy;
    } kArrows[] = {{home, "tmp_tree_arrow1-1.png"}, {pictures, "tmp_tree_arrow2-1.png"}};
    for (const auto& arrow : kArrows) {
      // The names are appended without a separator, so the folder's path has to end with one.
      const QImage copy = QImage(look->scaledImagesFolder() + arrow.copy).convertToFormat(QImage::Format_ARGB32);
      QVERIFY2(!copy.isNull(), arrow.copy);
      // At scale 1.25 the 16-pixel arrow must have become 20 pixels each way.
      QCOMPARE(copy.size(), QSize(static_cast<int>(16 * scale), static_cast<int>(16 * scale)));
      QVERIFY2(!FindPicture(shot, branch_area(arrow.item), copy).isNull(), arrow.copy);
    }

    // The current row is the blue bar, 3 pixels (scaled) in from each side.
    const QRect music_row = tree->visualItemRect(music).translated(viewport_at);
    const int inset = static_cast<int>(3 * scale);
    // Samples two pixels inside the bar's left end: at scale 1.25 the inset is 3.75 cut to 3, so x
    // is 5 from the viewport's edge. The row's rectangle supplies only the height.
    QCOMPARE(shot.pixel(tree->viewport()->mapTo(&window, QPoint(inset + 2, 0)).x(), music_row.center().y()) & 0xFFFFFF,
             qRgb(0, 134, 229) & 0xFFFFFF);
  }
};

LARKSPAN_QT_WIDGETS_TEST(QuilFolderChooserTest);
LARKSPAN_QT_WINDOW_TEST(FolderChooserShotProbe);
#include "quil-folder-chooser_test.moc"
