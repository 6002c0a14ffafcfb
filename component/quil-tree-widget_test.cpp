// The folder tree as a person meets it: how its folders sort (the "home"
// rule), what its name editor lets through, where it scrolls sideways, what
// gaining focus makes current, and how its rows are drawn (disabled rows,
// the full check mark over a partly checked folder whose children are not
// listed). Offscreen; the scales other than 1.0 run in a program tree of
// their own (component/testing/kit-test-env.h).
#include "component/quil-tree-widget.h"

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QValidator>
#include <QtTest/QtTest>
#include <map>

#include "component/file-system-tree-widget-item.h"
#include "component/item-delegate.h"
#include "component/testing/kit-test-env.h"
#include "component/ui-resource-manager.h"
#include "lib/testing/qt-test-main.h"

namespace {

// Makes a top-level folder whose path and shown text can differ, as the sort tests need:
// AddFolder(&tree, "home", "zz last by text") has the path "home" under another text. An empty
// `text` falls back to the path, so a folder without text cannot be made this way. The tree owns
// the item once it is added, and callers only borrow the returned pointer.
FileSystemTreeWidgetItem* AddFolder(QTreeWidget* tree, const QString& path, const QString& text = {}) {
  auto* item = new FileSystemTreeWidgetItem;
  item->path = path;
  item->setText(0, text.isEmpty() ? path : text);
  tree->addTopLevelItem(item);
  return item;
}

QStringList TopLevelTexts(const QTreeWidget& tree) {
  QStringList texts;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) texts << tree.topLevelItem(i)->text(0);
  return texts;
}

// Remembers, per row, whether it was painted enabled and where its check
// box went.
class RecordingDelegate : public ItemDelegate {
 public:
  // Mutable because the const paint() and drawCheck() fill them. The key is the row number under
  // its parent alone, so the maps suit trees that show top-level rows only: an expanded child at
  // row 0 would overwrite top-level row 0. A repaint replaces the earlier entry.
  mutable std::map<int, bool> enabled_by_row;
  mutable std::map<int, QRect> check_by_row;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Kept before the base paints, because drawCheck() is handed no index and files its rectangle
    // under this row.
    painting_row_ = index.row();
    // This is the state after drawRow has changed it, so it shows whether the row lost
    // State_Enabled on the way.
    enabled_by_row[index.row()] = option.state.testFlag(QStyle::State_Enabled);
    ItemDelegate::paint(painter, option, index);
  }

 protected:
  void drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                 Qt::CheckState state) const override {
    check_by_row[painting_row_] = rect;
    ItemDelegate::drawCheck(painter, option, rect, state);
  }

 private:
  mutable int painting_row_ = -1;
};

// The picture drawn into a rectangle of `size` as drawRow draws it.
QImage DrawnInto(const QString& picture, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // Pixels the picture leaves untouched keep alpha 0, which is how the comparison later knows to
  // skip them.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Drawing into a rectangle scales the picture to it, as drawRow does with the check box's
  // rectangle, so both sides go through the same scaling.
  painter.drawPixmap(image.rect(), QPixmap(picture));
  return image;
}

// A partly checked folder whose one child is checked or not.
FileSystemTreeWidgetItem* AddPartlyChecked(QTreeWidget* tree, const QString& path, bool holds_placeholder,
                                           Qt::CheckState child_state) {
  FileSystemTreeWidgetItem* folder = AddFolder(tree, path);
  // drawRow shows the full mark only when three things hold: the folder is partly checked,
  // holdsPlaceholder is set and its first child is checked. The two parameters vary the last two;
  // the first is the same for every folder made here.
  folder->holdsPlaceholder = holds_placeholder;
  auto* child = new FileSystemTreeWidgetItem;
  child->isPlaceholder = holds_placeholder;
  child->setCheckState(0, child_state);
  folder->addChild(child);
  folder->setCheckState(0, Qt::PartiallyChecked);
  return folder;
}

}  // namespace

class TreeWidgetTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sortPutsHomeFirst_data() {
    QTest::addColumn<QStringList>("inserted");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("sorted");
    const int up = Qt::AscendingOrder;
    const int down = Qt::DescendingOrder;
    // "home" inserted after a folder whose text sorts before its own: a
    // rule asked from one side only leaves "Archive" in front.
    QTest::newRow("home after a folder that sorts before it")
        << QStringList{"Documents", "Archive", "home", "Home"} << up
        << QStringList{"home", "Archive", "Documents", "Home"};
    QTest::newRow("home inserted first") << QStringList{"home", "Documents", "Archive"} << up
                                         << QStringList{"home", "Archive", "Documents"};
    QTest::newRow("home inserted last") << QStringList{"Archive", "Zeta", "home"} << up
                                        << QStringList{"home", "Archive", "Zeta"};
    // The rule is case-sensitive: "Home" takes its ordinary place after "Archive".
    QTest::newRow("Home is an ordinary folder") << QStringList{"Home", "Archive"} << up
                                                << QStringList{"Archive", "Home"};
    // The home rule is part of the order itself, so a descending sort turns it round too and
    // "home" ends up last.
    QTest::newRow("descending puts home last") << QStringList{"Documents", "home", "Archive", "Home"} << down
                                               << QStringList{"Home", "Documents", "Archive", "home"};
  }
  void sortPutsHomeFirst() {
    QFETCH(QStringList, inserted);
    QFETCH(int, order);
    QFETCH(QStringList, sorted);
    QuilTreeWidget tree;
    // Path and text are equal here, so this test cannot tell which of them the rule reads;
    // homeRuleGoesByPathNotText keeps them apart.
    for (const QString& path : inserted) AddFolder(&tree, path);
    tree.sortItems(0, static_cast<Qt::SortOrder>(order));
    QCOMPARE(TopLevelTexts(tree), sorted);
  }

  void homeRuleGoesByPathNotText() {
    QuilTreeWidget tree;
    AddFolder(&tree, "Archive");
    AddFolder(&tree, "home", "zz last by text");
    AddFolder(&tree, "other", "home");  // a "home" text on another path
    tree.sortItems(0, Qt::AscendingOrder);
    // Path "home" comes first in spite of its text; the other two follow by text, "Archive" before
    // "home". The parentheses keep the preprocessor from splitting the braced list at its commas.
    QCOMPARE(TopLevelTexts(tree), (QStringList{"zz last by text", "Archive", "home"}));
  }

  void nameEditorAcceptsOnlyNamesWithoutSlashes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("state");
    QTest::newRow("a plain name") << "a" << int(QValidator::Acceptable);
    // Intermediate lets the user empty the field on the way to another name, while Return does not
    // accept it; Invalid would refuse the deletion itself.
    QTest::newRow("empty is not final") << "" << int(QValidator::Intermediate);
    QTest::newRow("slash") << "a/b" << int(QValidator::Invalid);
    QTest::newRow("backslash") << "a\\b" << int(QValidator::Invalid);
    QTest::newRow("leading slash") << "/a" << int(QValidator::Invalid);
    QTest::newRow("leading dot is a name") << ".a" << int(QValidator::Acceptable);
    QTest::newRow("blanks are a name") << " x " << int(QValidator::Acceptable);
  }
  void nameEditorAcceptsOnlyNamesWithoutSlashes() {
    QFETCH(QString, name);
    QFETCH(int, state);
    QuilTreeWidget tree;
    // A view does not take ownership of its delegate, so the tree is made its parent. It is set
    // before OpenEditor because the view asks its current delegate for the editor.
    tree.setItemDelegate(new ItemDelegate(&tree));
    QLineEdit* editor = OpenEditor(&tree, "New folder");
    QVERIFY(editor != nullptr);
    QVERIFY(editor->validator() != nullptr);
    // validate() takes the cursor position by reference and so needs a variable.
    int position = 0;
    QCOMPARE(int(editor->validator()->validate(name, position)), state);
  }

  void typingIntoTheEditorDropsSlashesAndSelectsTheName() {
    QuilTreeWidget tree;
    tree.setItemDelegate(new ItemDelegate(&tree));
    QLineEdit* editor = OpenEditor(&tree, "New folder");
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->selectedText(), QString("New folder"));
    // The whole name is selected, so the first key replaces it. Each slash is refused as it is
    // typed while the letters around it go in, which leaves "abc".
    QTest::keyClicks(editor, "a/b\\c");
    QCOMPARE(editor->text(), QString("abc"));
  }

  void escapeInTheEditorIsReported() {
    QuilTreeWidget tree;
    auto* delegate = new ItemDelegate(&tree);
    tree.setItemDelegate(delegate);
    QSignalSpy escapes(delegate, &ItemDelegate::sigKeyPressed);
    QLineEdit* editor = OpenEditor(&tree, "New folder");
    QVERIFY(editor != nullptr);
    // An ordinary key must not be reported. It also replaces the selected name, so Escape has a
    // real change to drop.
    QTest::keyClick(editor, Qt::Key_A);
    QCOMPARE(escapes.count(), 0);
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(escapes.count(), 1);
    QCOMPARE(tree.topLevelItem(0)->text(0), QString("New folder"));  // the edit was dropped
  }

  void keyPressesAreReportedBeforeTheTreeMoves() {
    QuilTreeWidget tree;
    AddFolder(&tree, "a");
    AddFolder(&tree, "b");
    tree.setCurrentItem(tree.topLevelItem(0));
    // Stays null if the signal never comes, and the comparison with row 0 then fails.
    QTreeWidgetItem* current_when_reported = nullptr;
    // The slot runs inside the emission, so it sees the current item as it was before the base
    // class handles the key, and may use `event` only there.
    connect(&tree, &QuilTreeWidget::sigKeyPressEvent, this, [&](QKeyEvent* event) {
      QCOMPARE(event->key(), int(Qt::Key_Down));
      current_when_reported = tree.currentItem();
    });
    QTest::keyClick(&tree, Qt::Key_Down);
    QCOMPARE(current_when_reported, tree.topLevelItem(0));
    QCOMPARE(tree.currentItem(), tree.topLevelItem(1));
  }

  void focusWithoutCurrentItemMakesTheTopVisibleRowCurrent() {
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* tree = new QuilTreeWidget(&window);
    auto* box = new QVBoxLayout(&window);
    box->addWidget(other);
    box->addWidget(tree);
    // Forty rows are far more than a window 300 pixels high can show, so row 10 can be scrolled to
    // the top with rows left below it.
    for (int i = 0; i < 40; ++i) AddFolder(tree, QString("folder %1").arg(i, 2, 10, QChar('0')));
    window.resize(300, 300);
    window.show();
    // A widget gets keyboard focus only in the active window, so being exposed is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    tree->scrollToItem(tree->topLevelItem(10), QAbstractItemView::PositionAtTop);
    // Makes sure the focus change below takes the branch without a current item.
    QCOMPARE(tree->currentItem(), nullptr);

    tree->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(tree->hasFocus());
    // focusInEvent asks for the item at (0, 0) of the viewport, which is row 10 after the scroll.
    // Row 0 would mean the tree's first row was taken instead of the first visible one.
    QCOMPARE(tree->currentItem(), tree->topLevelItem(10));
  }

  void focusWithACurrentItemAnnouncesItAgain() {
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* tree = new QuilTreeWidget(&window);
    auto* box = new QVBoxLayout(&window);
    box->addWidget(other);
    box->addWidget(tree);
    for (int i = 0; i < 5; ++i) AddFolder(tree, QString("folder %1").arg(i));
    // Set before the signal is connected, so `announced` holds only what gaining focus causes.
    tree->setCurrentItem(tree->topLevelItem(3));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QList<QTreeWidgetItem*> announced;  // the new current item of each change
    connect(tree, &QTreeWidget::currentItemChanged, this,
            [&](QTreeWidgetItem* now, QTreeWidgetItem*) { announced << now; });

    tree->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(tree->hasFocus());
    QCOMPARE(tree->currentItem(), tree->topLevelItem(3));
    // Two changes: to no item, then back to row 3. Setting the same current item directly would
    // emit nothing and leave the list empty.
    QCOMPARE(announced, (QList<QTreeWidgetItem*>{nullptr, tree->topLevelItem(3)}));
  }

  void rowsThatCannotBeCheckedAreDrawnDisabled() {
    QuilTreeWidget tree;
    auto* delegate = new RecordingDelegate;
    delegate->setParent(&tree);
    tree.setItemDelegate(delegate);
    FileSystemTreeWidgetItem* checkable = AddFolder(&tree, "checkable");
    checkable->setCheckState(0, Qt::Unchecked);
    FileSystemTreeWidgetItem* fixed = AddFolder(&tree, "not checkable");
    // Only the checkable flag goes; the item itself stays enabled. With the tree enabled as well,
    // a disabled row can only come from drawRow.
    fixed->setFlags(fixed->flags() & ~Qt::ItemIsUserCheckable);
    QVERIFY(tree.isEnabled());
    tree.resize(300, 200);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    // Grabbing paints the viewport at once, so the delegate's maps are filled before they are
    // read.
    tree.viewport()->grab();
    // Asked before operator[] is used, which would insert false for a row never painted and let
    // the check of row 1 pass for nothing.
    QVERIFY(delegate->enabled_by_row.count(0) == 1 && delegate->enabled_by_row.count(1) == 1);
    QCOMPARE(delegate->enabled_by_row[0], true);
    QCOMPARE(delegate->enabled_by_row[1], false);
  }

  void partlyCheckedFolderWithCheckedPlaceholderShowsAFullMark() {
    QCursor::setPos(5000, 5000);  // off every row: the mark's normal form
    QuilTreeWidget tree;
    auto* delegate = new RecordingDelegate;
    delegate->setParent(&tree);
    tree.setItemDelegate(delegate);
    // Row 0 meets every condition for the mark. Row 1 lacks the placeholder flag and row 2 the
    // checked child, so each shows that its one condition counts. The folders stay collapsed, so
    // no child row gets into the delegate's maps.
    AddPartlyChecked(&tree, "not listed, placeholder checked", true, Qt::Checked);
    AddPartlyChecked(&tree, "listed, child checked", false, Qt::Checked);
    AddPartlyChecked(&tree, "not listed, placeholder unchecked", true, Qt::Unchecked);
    tree.resize(400, 200);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QImage drawn = tree.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < 3; ++row) {
      QVERIFY2(delegate->check_by_row.count(row) == 1, qPrintable(QString("row %1 drew no check box").arg(row)));
      const QRect check = delegate->check_by_row[row];
      QVERIFY(!check.isEmpty());
      const QImage mark = DrawnInto(":/images/checkbox4_normal.png", check.size());
      QVERIFY(!QPixmap(":/images/checkbox4_normal.png").isNull());
      // The mark is opaque where it draws; compare the pixels it covers.
      int differing = 0;
      int covered = 0;
      for (int y = 0; y < check.height(); ++y) {
        for (int x = 0; x < check.width(); ++x) {
          const QRgb want = mark.pixel(x, y);
          // Half-transparent edge pixels blend with whatever lies under them, so only fully opaque
          // ones have a predictable colour.
          if (qAlpha(want) != 255) continue;
          ++covered;
          // The rectangle is in viewport coordinates, as the grabbed picture is, so its corner is
          // the offset. The mask leaves out alpha.
          if ((drawn.pixel(check.left() + x, check.top() + y) & 0xFFFFFF) != (want & 0xFFFFFF)) ++differing;
        }
      }
      // Without a single covered pixel, `differing` would be 0 and row 0 would pass with nothing
      // compared.
      QVERIFY(covered > 0);
      if (row == 0) {
        QCOMPARE(differing, 0);
      } else {
        // One differing pixel is enough, as the ordinary partial check box may share some colours
        // with the mark.
        QVERIFY2(differing > 0, qPrintable(QString("row %1 shows the full mark").arg(row)));
      }
    }
  }

  // 96 DPI gives scale 1 and 120 DPI gives 1.25. The probe's class and slot are named by strings,
  // so renaming either means changing these calls too.
  void scrollTreeToItemAtScale1() { KIT_QVERIFY_PROBE("TreeScrollProbe", "landsWhereTheRuleSays", 96); }
  void scrollTreeToItemAtScale125() { KIT_QVERIFY_PROBE("TreeScrollProbe", "landsWhereTheRuleSays", 120); }

 private:
  // Opens the name editor of a single editable folder named `text`.
  static QLineEdit* OpenEditor(QuilTreeWidget* tree, const QString& text) {
    FileSystemTreeWidgetItem* item = AddFolder(tree, text);
    // editItem() opens an editor only for an editable item, and tree items are not editable by
    // default.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    tree->resize(300, 200);
    tree->show();
    // QVERIFY returns without a value and cannot be used in this function, so failure is a null
    // pointer that callers check.
    if (!QTest::qWaitForWindowExposed(tree)) return nullptr;
    tree->editItem(item, 0);
    // The view makes the editor a child of its viewport. The pointer is borrowed and is good only
    // while the edit lasts.
    return tree->viewport()->findChild<QLineEdit*>();
  }
};

// Run by TreeWidgetTest at each scale: the tree's viewport is 400 pixels
// wide and a folder at depth d starts 50 * (d + 1) pixels from its left.
class TreeScrollProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void landsWhereTheRuleSays_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("left_at_1");
    QTest::addColumn<int>("left_at_125");
    // Both margins fit: 50 + 100 and 50 + 125 are within 400, so nothing moves.
    QTest::newRow("50 pixels in stays") << 0 << 0 << 50 << 50;
    // 350 + 100 is over 400, so the bar goes to 0 + 350 - 200 = 150 and the item lands at 350 -
    // 150 = 200.
    QTest::newRow("350 pixels in lands at the middle") << 6 << 0 << 200 << 200;
    // The limit itself still counts as visible: 300 + 100 = 400 stays. At scale 1.25 the sum is
    // 425, the bar goes to 100 and the item to 200.
    QTest::newRow("300 pixels in: 100 to the edge stays, 125 does not") << 5 << 0 << 300 << 200;
    // The item starts at 200 - 300 = -100, so the bar goes to 300 - 100 - 200 = 0 and the item
    // lands at 200.
    QTest::newRow("left of the viewport lands at the middle") << 3 << 300 << 200 << 200;
  }
  void landsWhereTheRuleSays() {
    QFETCH(int, depth);
    QFETCH(int, start);
    QFETCH(int, left_at_1);
    QFETCH(int, left_at_125);
    const double scale = UIResourceManager::getInstance()->getScale();
    // The registry took the DPI the test asked for.
    QCOMPARE(scale, qEnvironmentVariableIntValue("QT_FONT_DPI") / 96.0);
    // The table has expected values for these two scales only. Both are exact in binary, so == is
    // enough.
    QVERIFY(scale == 1.0 || scale == 1.25);

    QuilTreeWidget tree;
    // No frame and no vertical scroll bar, so the viewport gets the full 400 pixels of the tree's
    // width.
    tree.setFrameShape(QFrame::NoFrame);
    tree.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar's value must count pixels, since scrollTreeToItem adds pixel distances to it.
    tree.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree.setIndentation(50);
    tree.header()->setStretchLastSection(false);
    // A column of 3000 pixels in a viewport of 400 lets the bar go up to 2600, so no value used
    // here is clamped. A stretched last section would not keep this width.
    tree.header()->resizeSection(0, 3000);
    QTreeWidgetItem* item = nullptr;
    QTreeWidgetItem* parent = nullptr;
    for (int d = 0; d <= depth; ++d) {
      item = new FileSystemTreeWidgetItem;
      item->setText(0, QString("depth %1").arg(d));
      if (parent == nullptr) {
        tree.addTopLevelItem(item);
      } else {
        parent->addChild(item);
      }
      // Called after the item is in the tree, as it has no effect before. Every ancestor must be
      // open, or the deepest item would have no visible rectangle to measure.
      item->setExpanded(true);
      parent = item;
    }
    tree.resize(400, 300);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QCOMPARE(tree.viewport()->width(), 400);
    tree.horizontalScrollBar()->setValue(start);
    // Checks the starting place first, so a wrong layout is not taken for a wrong scroll.
    QCOMPARE(tree.visualItemRect(item).left(), 50 * (depth + 1) - start);

    scrollTreeToItem(&tree, item);
    QCOMPARE(tree.visualItemRect(item).left(), scale == 1.0 ? left_at_1 : left_at_125);
  }
};

LARKSPAN_QT_WIDGETS_TEST(TreeWidgetTest);
LARKSPAN_QT_WIDGETS_TEST(TreeScrollProbe);
#include "quil-tree-widget_test.moc"
