// The explorer's path bar, offscreen at scale 1, answered on the hub as the
// controller answers: its segments for a path, the ones the moment's tree
// does not reach, the climb a click asks for with its node chain, the
// drop-down of segments out of view, and server names with "&".
#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QtTest>

#include <memory>

#include "lib/testing/qt-test-main.h"
#include "ui-backup/explorer/path-bar.h"
#include "ui-backup/explorer/testing/explorer-views.h"
#include "ui-backup/explorer/testing/scripted-controller.h"
#include "ui-backup/global-connecter.h"

using explorer_testing::File;
using explorer_testing::Folder;
using explorer_testing::Level;
using explorer_testing::MomentAnswer;

namespace {

QStringList Segments(const PathBar& bar) {
  QStringList out;
  for (int k = 0; k < bar.segmentCount(); ++k) out << bar.segmentText(k);
  return out;
}

// What a person reads on a button: Qt's accessible name strips a mnemonic
// "&" and shows "&&" as one "&".
QString Shown(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// The tree of a path whose every folder exists, each level listing the
// next folder (ids 10, 11, ...).
ServerResponse ExistingPath(const QString& path) {
  const QStringList parts = path.split('/', Qt::SkipEmptyParts);
  std::vector<TreeStructureLevel> levels;
  QString at;
  for (int i = 0; i <= parts.size(); ++i) {
    std::vector<Larkspan::Node> nodes;
    if (i < parts.size()) nodes.push_back(Folder(parts[i].toStdString(), 10 + i));
    levels.push_back(Level(at, i == 0 ? QString() : parts[i - 1], 10 + i, nodes));
    if (i < parts.size()) at = at.isEmpty() ? parts[i] : at + "/" + parts[i];
  }
  return MomentAnswer(path, levels);
}

std::vector<Larkspan::Node> Chain(std::initializer_list<uint64_t> ids) {
  std::vector<Larkspan::Node> chain;
  for (uint64_t id : ids) chain.push_back(Folder("", id));
  return chain;
}

}  // namespace

class PathBarTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { explorer_testing::RegisterExplorerTypes(); }
  void init() {
    bar_ = std::make_unique<PathBar>(nullptr, registry_.get());
    bar_->resize(600, bar_->height());
    bar_->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar_.get()));
    hub_ = std::make_unique<explorer_testing::HubRecorder>();
  }
  void cleanup() {
    hub_.reset();
    bar_.reset();
  }

  // Docs/2020 on PC-1: PC-1, an arrow, Docs, an arrow, 2020; a click on
  // Docs asks for Docs with its node and keeps two entries of the chain.
  void docsOf2020ClimbsToDocs() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    Q_EMIT hub->sigUpdateNodeList(Chain({0, 10, 11}), false);
    Q_EMIT hub->sigResponseDateTimeChangeForExplorer(ExistingPath("Docs/2020"));
    QCOMPARE(bar_->columnCount(), 5);
    QCOMPARE(Segments(*bar_), QStringList({"PC-1", "Docs", "2020"}));
    QCOMPARE(bar_->columnWidth(1), 12);
    QCOMPARE(bar_->columnWidth(3), 12);
    QCOMPARE(bar_->lastSegmentText(), QString("2020"));
    QVERIFY(!bar_->overflowButton()->isVisible());
    hub_->lines.clear();
    bar_->segmentButton(1)->click();
    QCOMPARE(hub_->lines, QStringList({"unmask", "path Docs 10"}));
    QCOMPARE(bar_->nodeChain().size(), size_t{2});
  }

  // The computer's segment asks for the root with the chain's first node.
  void theComputerSegmentAsksForTheRoot() {
    Q_EMIT GlobalConnecter::getInstance()->sigResponsePathChange(ExistingPath(""));
    QCOMPARE(Segments(*bar_), QStringList({"PC-1"}));
    QCOMPARE(bar_->lastSegmentText(), QString());
    bar_->segmentButton(0)->click();
    QCOMPARE(hub_->lines, QStringList({"unmask", "path  0"}));
  }

  void pathsWithEmptyPartsGiveNoEmptySegments_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("segments");
    QTest::newRow("one folder") << "Docs" << QStringList({"PC-1", "Docs"});
    QTest::newRow("leading, doubled and trailing slashes") << "/Docs//2020/" << QStringList({"PC-1", "Docs", "2020"});
    QTest::newRow("slashes only") << "//" << QStringList({"PC-1"});
  }
  void pathsWithEmptyPartsGiveNoEmptySegments() {
    QFETCH(QString, path);
    QFETCH(QStringList, segments);
    ServerResponse answer;
    answer.path = path;
    Q_EMIT GlobalConnecter::getInstance()->sigResponsePathChange(answer);
    QCOMPARE(Segments(*bar_), segments);
    QCOMPARE(bar_->columnCount(), 2 * segments.size() - 1);
    bar_->segmentButton(segments.size() - 1)->click();
    QCOMPARE(hub_->Only("path"), QStringList({"path " + segments.mid(1).join('/') + " 0"}));
  }

  // A segment is enabled only when its folder was among its parent's
  // listed nodes at the moment; a tree that stops short of a segment
  // disables it instead of being read past its end.
  void segmentsTheMomentDoesNotReachAreDisabled_data() {
    QTest::addColumn<int>("shape");
    QTest::addColumn<QList<bool>>("enabled");  // segments 0, 1, 2 of a/b
    QTest::newRow("every folder listed") << 0 << QList<bool>({true, true, true});
    QTest::newRow("b missing from a's listing") << 1 << QList<bool>({true, true, false});
    QTest::newRow("a listed without nodes") << 2 << QList<bool>({true, true, false});
    QTest::newRow("a tree of two levels") << 3 << QList<bool>({true, true, false});
    QTest::newRow("a tree of the root only") << 4 << QList<bool>({true, false, false});
    QTest::newRow("no tree at all") << 5 << QList<bool>({true, true, true});
    QTest::newRow("b listed as a file") << 6 << QList<bool>({true, true, true});
  }
  void segmentsTheMomentDoesNotReachAreDisabled() {
    QFETCH(int, shape);
    QFETCH(QList<bool>, enabled);
    ServerResponse answer = ExistingPath("a/b");
    switch (shape) {
      case 1: answer.tree_levels[1].node_list = {Folder("c", 30)}; break;
      case 2: answer.tree_levels[1].node_list.clear(); break;
      case 3: answer.tree_levels.resize(2); break;
      case 4: answer.tree_levels.resize(1); break;
      case 5: answer.tree_levels.clear(); break;
      case 6: answer.tree_levels[1].node_list = {File("b", 31)}; break;
      default: break;
    }
    Q_EMIT GlobalConnecter::getInstance()->sigResponsePathChange(answer);
    QCOMPARE(bar_->segmentCount(), 3);
    for (int k = 0; k < 3; ++k) {
      QCOMPARE(bar_->segmentButton(k)->isEnabled(), enabled[k]);
    }
    // A disabled segment cannot be clicked.
    QTest::mouseClick(bar_->segmentButton(2), Qt::LeftButton);
    QCOMPARE(hub_->Only("path").size(), enabled[2] ? 1 : 0);
  }

  // "&" marks no mnemonic in a server's name: R&D shows as R&D, on its
  // button and in the drop-down, and is what the click asks for.
  void serverNamesShowLiterally() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    Q_EMIT hub->sigUpdateNodeList(Chain({0, 10, 11, 12}), false);
    bar_->resize(150, bar_->height());
    Q_EMIT hub->sigResponsePathChange(ExistingPath("R&D/Q&&A/&Plans"));
    QCOMPARE(Shown(bar_->segmentButton(1)), QString("R&D"));
    QCOMPARE(Shown(bar_->segmentButton(2)), QString("Q&&A"));
    QCOMPARE(Shown(bar_->segmentButton(3)), QString("&Plans"));
    QCOMPARE(bar_->lastSegmentText(), QString("&Plans"));
    QVERIFY(bar_->overflowButton()->isVisible());
    const QList<QAction*> entries = bar_->overflowButton()->menu()->actions();
    QVERIFY(entries.size() >= 2);
    QCOMPARE(entries[1]->iconText(), QString("R&D"));
    entries[1]->trigger();
    QCOMPARE(hub_->Only("path"), QStringList({"path R&D 10"}));
  }

  // Too long for the bar: the drop-down lists, from the left, exactly the
  // segments wholly or partly scrolled out of view (the view's own
  // geometry is the judge), the last segment is in view, and an entry acts
  // as a click on its segment. At every width of the bar.
  void overflowMenuListsTheSegmentsOutOfView() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    const ServerResponse answer =
        ExistingPath("alpha-folder/bravo/charlie-the-third/delta/echo-echo-echo/foxtrot/golf-is-last");
    for (int width = 120; width <= 700; width += 7) {
      bar_->resize(width, bar_->height());
      Q_EMIT hub->sigResponsePathChange(answer);
      const int visible = bar_->viewport()->width();
      int total = 0;
      for (int column = 0; column < bar_->columnCount(); ++column) total += bar_->columnWidth(column);
      const QString at = QString("width %1").arg(width);
      QCOMPARE(bar_->overflowButton()->isVisible(), total > visible);
      const int last = bar_->columnCount() - 1;
      QVERIFY2(bar_->columnViewportPosition(last) + bar_->columnWidth(last) <= visible, qPrintable(at));
      QStringList hidden;
      for (int k = 0; k < bar_->segmentCount(); ++k) {
        if (total > visible && bar_->columnViewportPosition(2 * k) < 0) hidden << bar_->segmentText(k);
      }
      QStringList listed;
      for (QAction* entry : bar_->overflowButton()->menu()->actions()) listed << entry->iconText();
      QVERIFY2(listed == hidden, qPrintable(at + ": " + listed.join('|') + " vs " + hidden.join('|')));
    }
    bar_->resize(200, bar_->height());
    Q_EMIT hub->sigUpdateNodeList(Chain({0, 10, 11, 12, 13, 14, 15, 16}), false);
    Q_EMIT hub->sigResponsePathChange(answer);
    const QList<QAction*> entries = bar_->overflowButton()->menu()->actions();
    QVERIFY(entries.size() >= 3);
    hub_->lines.clear();
    entries[2]->trigger();
    QCOMPARE(hub_->lines, QStringList({"unmask", "path alpha-folder/bravo 11"}));
    QCOMPARE(bar_->nodeChain().size(), size_t{3});
  }

  // The table's folder joins the chain; the tree's chain replaces it; a
  // click on a segment deeper than the chain keeps it whole.
  void tableAppendsAndTreeReplacesTheChain() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    Q_EMIT hub->sigUpdateNodeList(Chain({0, 10}), false);
    Q_EMIT hub->sigUpdateNodeList(Chain({11, 99}), true);
    Q_EMIT hub->sigUpdateNodeList({}, true);
    QCOMPARE(bar_->nodeChain().size(), size_t{3});
    QCOMPARE(bar_->nodeChain().back().node_id, uint64_t{11});
    Q_EMIT hub->sigResponsePathChange(ExistingPath("a/b/c/d"));
    bar_->segmentButton(4)->click();
    QCOMPARE(hub_->Only("path"), QStringList({"path a/b/c/d 11"}));
    QCOMPARE(bar_->nodeChain().size(), size_t{3});
    Q_EMIT hub->sigUpdateNodeList(Chain({0}), false);
    QCOMPARE(bar_->nodeChain().size(), size_t{1});
    // A chain emptied by a hostile tree still gives a node id.
    Q_EMIT hub->sigUpdateNodeList({}, false);
    bar_->segmentButton(2)->click();
    QCOMPARE(hub_->Only("path").last(), QString("path a/b 0"));
  }

 private:
  explorer_testing::ComputerRegistry registry_{"PC-1"};
  std::unique_ptr<PathBar> bar_;
  std::unique_ptr<explorer_testing::HubRecorder> hub_;
};

LARKSPAN_QT_WIDGETS_TEST(PathBarTest);
#include "path-bar_test.moc"
