// The explorer's folder tree, offscreen at scale 1, answered on the hub as
// the controller answers: finding items by path, the tree of the current
// path with folders that did not exist at the moment, listings on first
// expansion, what it relays (masks, node chains, requests, errors) and how
// it takes the mouse.
#include <QBrush>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest/QtTest>

#include <memory>

#include "component/item-delegate.h"
#include "component/testing/kit-test-env.h"
#include "component/ui-resource-manager.h"
#include "lib/testing/qt-test-main.h"
#include "ui-backup/explorer/file-filter-bar.h"
#include "ui-backup/explorer/file-filter-menu.h"
#include "ui-backup/explorer/path-bar.h"
#include "ui-backup/explorer/task-queue-dialog.h"
#include "ui-backup/explorer/testing/explorer-views.h"
#include "ui-backup/explorer/testing/scripted-controller.h"
#include "ui-backup/explorer/tree-widget.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/testing/qt-helpers.h"

using explorer_testing::File;
using explorer_testing::Folder;
using explorer_testing::Level;
using explorer_testing::ListingAnswer;
using explorer_testing::MomentAnswer;
using ui_testing::Text;

namespace {

// The tree as text: each item its name, a folder that did not exist
// prefixed "~", children in brackets ("PC-1[a[b,c],x]").
QString Dump(const QTreeWidgetItem* item) {
  QString out = (TreeWidget::itemExists(item) ? QString() : QString("~")) + item->text(0);
  if (item->childCount() == 0) return out;
  QStringList children;
  for (int i = 0; i < item->childCount(); ++i) children << Dump(item->child(i));
  return out + "[" + children.join(',') + "]";
}

// The moment's answer for a/b: the root holds a, x and a file; a holds b
// and c; b holds d.
ServerResponse TreeOfAB() {
  return MomentAnswer("a/b", {Level("", "", 10, {Folder("a", 10), Folder("x", 11), File("f.txt", 12)}),
                              Level("a", "a", 20, {Folder("b", 20), Folder("c", 21)}),
                              Level("a/b", "b", 20, {Folder("d", 30)})});
}

}  // namespace

class TreeWidgetTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { explorer_testing::RegisterExplorerTypes(); }
  void init() {
    tree_ = std::make_unique<TreeWidget>(nullptr, registry_.get());
    tree_->resize(300, 400);
    tree_->show();
    QVERIFY(QTest::qWaitForWindowExposed(tree_.get()));
    hub_ = std::make_unique<explorer_testing::HubRecorder>();
  }
  void cleanup() {
    hub_.reset();
    tree_.reset();
  }

  void findsOnlyExactLoadedPaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("found");  // the item's name, "" for none, "<root>"
    QTest::newRow("a folder two levels down") << "a/b" << "b";
    QTest::newRow("its sub-folder") << "a/b/d" << "d";
    QTest::newRow("a leading slash") << "/a/b" << "";
    QTest::newRow("a doubled slash") << "a//b" << "";
    QTest::newRow("a trailing slash") << "a/b/" << "";
    QTest::newRow("another letter case") << "A/b" << "";
    QTest::newRow("below a folder not loaded") << "x/y" << "";
    QTest::newRow("a name that is no folder") << "f.txt" << "";
    QTest::newRow("the empty path is the root") << "" << "<root>";
  }
  void findsOnlyExactLoadedPaths() {
    QFETCH(QString, path);
    QFETCH(QString, found);
    Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForExplorer(TreeOfAB());
    QTreeWidgetItem* item = tree_->findItemByPath(path);
    if (found.isEmpty()) {
      QVERIFY2(item == nullptr, qPrintable(item != nullptr ? tree_->itemPath(item) : QString()));
      return;
    }
    QVERIFY(item != nullptr);
    if (found == "<root>") {
      QCOMPARE(item, tree_->topLevelItem(0));
      QCOMPARE(tree_->itemPath(item), QString());
    } else {
      QCOMPARE(item->text(0), found);
      QCOMPARE(tree_->itemPath(item), path);
    }
  }

  // The moment's answer builds the root (the computer's name), the folders
  // of each level and the current folder, which the path bar and the queue
  // learn as a chain of node and sync ids from the root.
  void momentAnswerBuildsThePathAndItsChain() {
    Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForExplorer(TreeOfAB());
    QCOMPARE(tree_->topLevelItemCount(), 1);
    QCOMPARE(Dump(tree_->topLevelItem(0)), QString("PC-1[a[b[d],c],x]"));
    QCOMPARE(tree_->itemPath(), QString("a/b"));
    QVERIFY(tree_->currentItem()->isExpanded());
    QCOMPARE(hub_->lines, QStringList({"unmask", "chain 0/0,10/1010,20/1020"}));
  }

  // b did not exist at the moment: it shows grey under a, is current, the
  // table is masked, and presses on it do nothing; a moment at which b
  // exists takes the mask away.
  void missingFolderIsGreyMaskedAndIgnoresPresses() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    Q_EMIT hub->sigResponseDateTimeChangeForExplorer(
        MomentAnswer("a/b", {Level("", "", 10, {Folder("a", 10)}), Level("a", "a", 10, {Folder("c", 21)}),
                             Level("a/b", "b", 10, {})}));
    QCOMPARE(Dump(tree_->topLevelItem(0)), QString("PC-1[a[c,~b]]"));
    QTreeWidgetItem* b = tree_->findItemByPath("a/b");
    QVERIFY(b != nullptr);
    QCOMPARE(tree_->currentItem(), b);
    QCOMPARE(b->foreground(0), QBrush(Qt::gray, Qt::SolidPattern));
    QCOMPARE(b->data(0, Qt::UserRole).toJsonObject().value("exist").toBool(true), false);
    QCOMPARE(hub_->Only("mask"), QStringList({"mask " + Text("msg_no_such_directory")}));

    hub_->lines.clear();
    tree_->setCurrentItem(tree_->findItemByPath("a/c"));
    QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, tree_->visualItemRect(b).center());
    QCOMPARE(hub_->lines, QStringList());
    QCOMPARE(tree_->itemPath(), QString("a/c"));

    Q_EMIT hub->sigResponseDateTimeChangeForExplorer(
        MomentAnswer("a/b", {Level("", "", 10, {Folder("a", 10)}), Level("a", "a", 20, {Folder("b", 20), Folder("c", 21)}),
                             Level("a/b", "b", 20, {})}));
    QCOMPARE(Dump(tree_->topLevelItem(0)), QString("PC-1[a[b,c]]"));
    QCOMPARE(hub_->Only("mask"), QStringList());
    QCOMPARE(hub_->Only("unmask"), QStringList({"unmask"}));
  }

  // A click on a folder that exists: the mask goes, the chain from the
  // root and the folder's path with its node id go to the hub.
  void clickOnAFolderAsksForIt() {
    Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForExplorer(TreeOfAB());
    hub_->lines.clear();
    QTreeWidgetItem* c = tree_->findItemByPath("a/c");
    QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, tree_->visualItemRect(c).center());
    QCOMPARE(hub_->lines, QStringList({"unmask", "chain 0/0,10/1010,21/1021", "path a/c 21"}));
    QCOMPARE(tree_->currentItem(), c);
  }

  // An unloaded folder expanded, collapsed and expanded again before its
  // answer asks twice; the two answers leave each sub-folder once, and a
  // later answer adds only what is new.
  void twoExpansionsBeforeTheAnswersListEachFolderOnce() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    Q_EMIT hub->sigResponseDateTimeChangeForExplorer(TreeOfAB());
    hub_->lines.clear();
    QTreeWidgetItem* x = tree_->findItemByPath("x");
    tree_->expandItem(x);
    tree_->collapseItem(x);
    tree_->expandItem(x);
    QCOMPARE(hub_->lines, QStringList({"subfolders x 11", "subfolders x 11"}));
    const ServerResponse answer = ListingAnswer("x", {Folder("y", 40), File("note.txt", 41), Folder("z", 42)});
    Q_EMIT hub->sigResponseSubfolderRequest(answer);
    Q_EMIT hub->sigResponseSubfolderRequest(answer);
    QCOMPARE(Dump(x), QString("x[y,z]"));
    Q_EMIT hub->sigResponseSubfolderRequest(ListingAnswer("x", {Folder("y", 40), Folder("w", 43), Folder("w", 44)}));
    QCOMPARE(Dump(x), QString("x[y,z,w]"));
    // Loaded now: a further expansion asks nothing.
    hub_->lines.clear();
    tree_->collapseItem(x);
    tree_->expandItem(x);
    QCOMPARE(hub_->lines, QStringList());
    // The new items carry their node ids into the next request.
    QTreeWidgetItem* y = tree_->findItemByPath("x/y");
    tree_->expandItem(y);
    QCOMPARE(hub_->lines, QStringList({"subfolders x/y 40"}));
  }

  // The current folder never asks for its sub-folders; without any, its
  // expand arrow goes. An empty sub-folder answer hides the arrow of the
  // folder it is for.
  void expandingTheCurrentFolderAsksNothing() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    Q_EMIT hub->sigResponseDateTimeChangeForExplorer(
        MomentAnswer("a", {Level("", "", 10, {Folder("a", 10), Folder("x", 11)}), Level("a", "a", 10, {})}));
    QTreeWidgetItem* a = tree_->findItemByPath("a");
    QCOMPARE(tree_->currentItem(), a);
    QCOMPARE(a->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    hub_->lines.clear();
    tree_->collapseItem(a);
    tree_->expandItem(a);
    QCOMPARE(hub_->Only("subfolders"), QStringList());

    QTreeWidgetItem* x = tree_->findItemByPath("x");
    QCOMPARE(x->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    Q_EMIT hub->sigResponseSubfolderRequest(ListingAnswer("x", {}));
    QCOMPARE(x->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
  }

  // A path change moves the current item; an unloaded current folder is
  // filled with the folders of its listing, and one with files only loses
  // its arrow.
  void pathAnswerMovesTheCurrentFolderAndFillsIt() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    Q_EMIT hub->sigResponseDateTimeChangeForExplorer(TreeOfAB());
    hub_->lines.clear();
    Q_EMIT hub->sigResponsePathChange(ListingAnswer("x", {File("r.pdf", 50), Folder("2020", 51)}, 11));
    QTreeWidgetItem* x = tree_->findItemByPath("x");
    QCOMPARE(tree_->currentItem(), x);
    QCOMPARE(Dump(x), QString("x[2020]"));
    QVERIFY(x->isExpanded());
    Q_EMIT hub->sigResponsePathChange(ListingAnswer("x/2020", {File("only-a-file.txt", 52)}, 51));
    QTreeWidgetItem* year = tree_->findItemByPath("x/2020");
    QCOMPARE(tree_->currentItem(), year);
    QCOMPARE(year->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    // Back to a loaded folder: its children stay as they are.
    Q_EMIT hub->sigResponsePathChange(ListingAnswer("a", {Folder("other", 60)}, 10));
    QCOMPARE(Dump(tree_->findItemByPath("a")), QString("a[b[d],c]"));
    QCOMPARE(hub_->Only("error"), QStringList());
  }

  // A folder of a listing's later page (not among the folders the tree
  // was given) that the table opened joins its parent instead of failing.
  void aFolderOfALaterPageJoinsItsParent() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    Q_EMIT hub->sigResponseDateTimeChangeForExplorer(TreeOfAB());
    Q_EMIT hub->sigResponsePathChange(ListingAnswer("a/b/page2", {Folder("inner", 71)}, 70));
    QCOMPARE(hub_->Only("error"), QStringList());
    QCOMPARE(tree_->itemPath(), QString("a/b/page2"));
    QCOMPARE(TreeWidget::itemNodeId(tree_->currentItem()), uint64_t{70});
    QCOMPARE(Dump(tree_->findItemByPath("a/b")), QString("b[d,page2[inner]]"));
  }

  // An answer for a path the tree does not hold raises one error and
  // changes nothing.
  void answersForUnknownPathsRaiseOnceAndChangeNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    QTest::newRow("sub-folders of a folder never loaded") << "subfolders" << "x/y";
    QTest::newRow("sub-folders with a leading slash") << "subfolders" << "/a";
    QTest::newRow("a path change below a folder never loaded") << "path" << "x/y";
    QTest::newRow("a path change below a missing folder") << "path" << "nowhere/deep";
  }
  void answersForUnknownPathsRaiseOnceAndChangeNothing() {
    QFETCH(QString, kind);
    QFETCH(QString, path);
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    Q_EMIT hub->sigResponseDateTimeChangeForExplorer(TreeOfAB());
    const QString before = Dump(tree_->topLevelItem(0));
    QTreeWidgetItem* current = tree_->currentItem();
    hub_->lines.clear();
    const ServerResponse answer = ListingAnswer(path, {Folder("new", 80)}, 80);
    if (kind == "path") {
      Q_EMIT hub->sigResponsePathChange(answer);
    } else {
      Q_EMIT hub->sigResponseSubfolderRequest(answer);
    }
    QCOMPARE(hub_->lines, QStringList({"error -1 " + Text("msg_fail_load_session")}));
    QCOMPARE(Dump(tree_->topLevelItem(0)), before);
    QCOMPARE(tree_->currentItem(), current);
  }

  // A root without folders at the moment asks for the "No data" mask; so
  // does a click on a root whose only child did not exist, after the
  // unmask of the click.
  void emptyRootAsksForTheNoDataMask() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    Q_EMIT hub->sigResponseDateTimeChangeForExplorer(MomentAnswer("", {Level("", "", 0, {File("loose.txt", 5)})}));
    QCOMPARE(tree_->topLevelItem(0)->childCount(), 0);
    QCOMPARE(hub_->Only("mask"), QStringList({"mask " + Text("history_no_data")}));

    Q_EMIT hub->sigResponseDateTimeChangeForExplorer(
        MomentAnswer("gone", {Level("", "", 0, {}), Level("gone", "gone", 0, {})}));
    QCOMPARE(Dump(tree_->topLevelItem(0)), QString("PC-1[~gone]"));
    hub_->lines.clear();
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, tree_->visualItemRect(root).center());
    QCOMPARE(hub_->lines, QStringList({"unmask", "mask " + Text("history_no_data"), "chain 0/0", "path  0"}));
  }

  // Folder names that would make another path (the root, a parent, two
  // levels) are not shown, in a moment's tree or a sub-folder answer.
  void namesThatMakeOtherPathsAreLeftOut() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    const std::vector<Larkspan::Node> hostile = {Folder("", 90), Folder(".", 91), Folder("..", 92),
                                                 Folder("a/b", 93), Folder(std::string("n\0ul", 4), 94),
                                                 Folder("back\\slash", 95)};
    std::vector<Larkspan::Node> root = hostile;
    root.push_back(Folder("x", 11));
    Q_EMIT hub->sigResponseDateTimeChangeForExplorer(MomentAnswer("", {Level("", "", 0, root)}));
    QCOMPARE(Dump(tree_->topLevelItem(0)), QString("PC-1[back\\slash,x]"));
    Q_EMIT hub->sigResponseSubfolderRequest(ListingAnswer("x", hostile));
    QCOMPARE(Dump(tree_->findItemByPath("x")), QString("x[back\\slash]"));
    QCOMPARE(hub_->Only("error"), QStringList());
  }

  // A right press changes neither the selection nor the current item.
  void rightClickChangesNothing() {
    Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForExplorer(TreeOfAB());
    QTreeWidgetItem* current = tree_->currentItem();
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    hub_->lines.clear();
    QTreeWidgetItem* c = tree_->findItemByPath("a/c");
    QTest::mouseClick(tree_->viewport(), Qt::RightButton, {}, tree_->visualItemRect(c).center());
    QCOMPARE(tree_->currentItem(), current);
    QCOMPARE(tree_->selectedItems(), selected);
    QCOMPARE(hub_->lines, QStringList());
  }

 private:
  explorer_testing::ComputerRegistry registry_{"PC-1"};
  std::unique_ptr<TreeWidget> tree_;
  std::unique_ptr<explorer_testing::HubRecorder> hub_;
};

// Run by ExplorerViewsLookTest in a program tree with the staged pictures,
// at the DPI it gives: the views as the explorer shows them, their sizes
// at the scale, segment texts that fit their buttons, and screenshots.
class ExplorerViewsLookProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void drawViews() {
    explorer_testing::RegisterExplorerTypes();
    const double scale = UIResourceManager::getInstance()->getScale();
    const auto scaled = [scale](int length) { return static_cast<int>(length * scale); };
    explorer_testing::ComputerRegistry registry("PC-1");
    QWidget window;
    window.setObjectName("window");
    window.setStyleSheet("QWidget#window { background: white; }");
    auto* column = new QVBoxLayout(&window);
    auto* row = new QHBoxLayout();
    auto* bar = new PathBar(&window, registry.get());
    auto* search = new FileFilterBar(&window);
    FileFilterMenu menu;
    search->setFilterMenu(&menu);
    row->addWidget(bar, 1);
    row->addWidget(search);
    column->addLayout(row);
    // Styled as the explorer body styles it.
    auto* tree = new TreeWidget(&window, registry.get());
    tree->setStyleSheet(UIResourceManager::getInstance()->scaleStyleSheet(
        UIResourceManager::getInstance()->getStyleSheet(28)));
    tree->setItemDelegate(new ItemDelegate(tree));
    column->addWidget(tree, 1);
    window.resize(scaled(640), scaled(360));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    GlobalConnecter* hub = GlobalConnecter::getInstance();
    Q_EMIT hub->sigResponseDateTimeChangeForExplorer(MomentAnswer(
        "Documents/Taxes & Bills/2021",
        {Level("", "", 1, {Folder("Documents", 1), Folder("Pictures", 2), Folder("Music", 3)}),
         Level("Documents", "Documents", 4, {Folder("Taxes & Bills", 4), Folder("Letters", 5)}),
         Level("Documents/Taxes & Bills", "Taxes & Bills", 4, {Folder("2020", 6)}),
         Level("Documents/Taxes & Bills/2021", "2021", 4, {})}));
    QCOMPARE(bar->height(), scaled(30));
    for (int k = 0; k < bar->segmentCount(); ++k) {
      QPushButton* segment = bar->segmentButton(k);
      const int text_width = segment->fontMetrics().horizontalAdvance(bar->segmentText(k));
      QVERIFY2(segment->width() >= text_width, qPrintable(bar->segmentText(k)));
    }
    QCOMPARE(search->size(), QSize(scaled(212), scaled(28)));

    const QString shots = QString(LARKSPAN_BINARY_DIR) + "/test-screenshots";
    QVERIFY(QDir().mkpath(shots));
    const QString suffix = QString::number(scale, 'f', 2);
    QVERIFY(window.grab().save(shots + "/explorer-navigation-" + suffix + ".png"));

    menu.popup(window.mapToGlobal(search->geometry().bottomLeft()));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QCOMPARE(menu.size(), QSize(scaled(370), scaled(340)));
    QVERIFY(menu.grab().save(shots + "/explorer-filter-menu-" + suffix + ".png"));
    menu.hide();

    TaskQueueDialog queue;
    QCOMPARE(queue.size(), QSize(scaled(740), scaled(500)));
    VersionData version;
    const char* names[] = {"/D/a.txt", "/D/Taxes & Bills", "/D/b.pdf", "/D/<b>c.doc", "/D/photos.zip"};
    for (int id = 0; id < 5; ++id) {
      version.path = ustring(names[id]);
      Q_EMIT hub->sigAddNewTask(id, version, true, id % 2);
    }
    Q_EMIT hub->sigStartWaitingTask(0, false);
    Q_EMIT hub->sigTaskDone(0, 0);
    Q_EMIT hub->sigStartWaitingTask(1, false);
    Q_EMIT hub->sigTaskDone(1, -1);
    queue.slotHandleCancelTask(2);
    Q_EMIT hub->sigStartWaitingTask(3, false);
    Q_EMIT hub->sigUpdateProgress(3, 40, 100);
    queue.show();
    QVERIFY(QTest::qWaitForWindowExposed(&queue));
    QVERIFY(queue.grab().save(shots + "/explorer-queue-" + suffix + ".png"));
  }
};

// The probe at 96 and 144 DPI.
class ExplorerViewsLookTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void atScaleOne() { KIT_QVERIFY_PROBE("ExplorerViewsLookProbe", "drawViews", 96); }
  void atScaleOneAndAHalf() { KIT_QVERIFY_PROBE("ExplorerViewsLookProbe", "drawViews", 144); }
};

LARKSPAN_QT_WIDGETS_TEST(TreeWidgetTest);
LARKSPAN_QT_WINDOW_TEST(ExplorerViewsLookProbe);
LARKSPAN_QT_TEST(ExplorerViewsLookTest);
#include "tree-widget_test.moc"
