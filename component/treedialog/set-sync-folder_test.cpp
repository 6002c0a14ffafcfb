// The folder tree dialog with a recording filler of the test's own: the
// server path helpers, the name field's rule, the widgets of each mode,
// the order in which the dialog calls its filler (OK while a name is
// typed commits first, Escape drops the new folder, the new-folder button
// follows the filler), and exec(), which ends Rejected whatever ended it.
#include "component/treedialog/set-sync-folder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QValidator>
#include <QtTest/QtTest>

#include "component/file-system-tree-widget-item.h"
#include "component/quil-button.h"
#include "component/quil-folder-chooser.h"
#include "component/quil-tree-widget.h"
#include "component/testing/kit-test-env.h"
#include "component/ui-resource-manager.h"
#include "lib/testing/qt-test-main.h"
#include "libui/ui-string-table.h"

namespace {

// The item returned has no parent, so the caller must hand it to a tree or a parent item, which
// then owns it. Path and text serve different checks: acceptItem() logs the path, while
// defaultFolderName() and canCreateFolder() look at the column-0 text.
FileSystemTreeWidgetItem* Folder(const QString& path, const QString& text) {
  auto* item = new FileSystemTreeWidgetItem;
  item->path = path;
  item->setText(0, text);
  return item;
}

// A filler that records every call and does what the dialog expects of
// the simplest one: two top-level folders, new folders named by the
// editor, acceptance as the test says.
class RecordingHelper : public QuilTreeHelper {
 public:
  void populate(QuilTreeDialog* dialog) override {
    calls << "populate";
    QuilTreeWidget* tree = dialog->context()->tree;
    tree->addTopLevelItem(Folder("home", "Larkspan (home)"));
    tree->addTopLevelItem(Folder("photo", "photo"));
    // Has to follow the insertions. With this item current, the new-folder button is enabled right
    // after initialize(), and OK reports "acceptItem:home".
    tree->setCurrentItem(tree->topLevelItem(0));
  }
  void prepareExpand(QuilTreeDialog*) override { calls << "prepareExpand"; }
  // Adds no children, so a test that needs some puts them into the tree by hand.
  void loadChildren(QuilTreeDialog*) override { calls << "loadChildren"; }
  bool isNewChildPath(QTreeWidgetItem*, const QString&) override { return true; }
  void renameRequested(QuilTreeDialog*) override { calls << "renameRequested"; }
  // The call is logged before the guard, so an entry in the log shows that the dialog asked, not
  // that an item was dropped.
  void cancelNewFolder(QuilTreeDialog* dialog) override {
    calls << "cancelNewFolder";
    QuilTreeDialogContext* c = dialog->context();
    if (c->editingItem != nullptr && c->isNewFolder) {
      // Deleting a QTreeWidgetItem also takes it out of its parent. The context does not own the
      // item, so its pointer has to be cleared here or it would dangle.
      delete c->editingItem;
      c->editingItem = nullptr;
      c->isNewFolder = false;
    }
  }
  // Relies on a current item: `parent` is used unchecked. newFolderButtonFollowsTheFiller() checks
  // that the dialog makes no call here without one.
  void beginNewFolder(QuilTreeDialog* dialog) override {
    calls << "beginNewFolder";
    QuilTreeDialogContext* c = dialog->context();
    QTreeWidgetItem* parent = c->tree->currentItem();
    // The proposal is worked out before the item is inserted, so the new item never counts as a
    // name already taken: under an empty folder it is "Larkspan", not "Larkspan1".
    auto* item = Folder(QString(), defaultFolderName(parent));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    parent->insertChild(0, item);
    // Both fields are set before the editor opens, because the dialog picks between
    // commitNewFolder() and renameFinished() by isNewFolder when an editor closes.
    c->editingItem = item;
    c->isNewFolder = true;
    c->tree->editItem(item, 0);
  }
  void commitNewFolder(QuilTreeDialog* dialog) override {
    QuilTreeDialogContext* c = dialog->context();
    // Reads the text while editingItem is still set. The item must already carry the typed name by
    // now, which is how "commitNewFolder:Reports" can appear in the log.
    calls << "commitNewFolder:" + c->editingItem->text(0);
    c->editingItem = nullptr;
    c->isNewFolder = false;
  }
  void renameFinished(QuilTreeDialog*) override { calls << "renameFinished"; }
  // The path is logged whichever answer follows, so a refused choice leaves the same entry as an
  // accepted one.
  bool acceptItem(QuilTreeDialog*, FileSystemTreeWidgetItem* item) override {
    calls << "acceptItem:" + item->path;
    return accept;
  }
  // Replaces the base rule, so the null test is repeated here. `refused` is compared with the
  // item's shown text, not with its path.
  bool canCreateFolder(QTreeWidgetItem* item) override { return item != nullptr && item->text(0) != refused; }

  // In call order. Calls with an argument are stored as "name:argument", so contains() needs the
  // whole entry; to look for the bare name, join the list first.
  QStringList calls;
  bool accept = true;
  QString refused;  // the text of an item under which nothing may be made
};

// Takes the first push button found below the chooser, so it depends on no other QPushButton
// coming before the new-folder one.
QPushButton* NewFolderButton(QuilTreeDialog& dialog) {
  return dialog.context()->folderChooser->findChild<QPushButton*>();
}

// Null when no folder is being typed or when the item's widget is not a line edit. The pointer is
// good only while that editor is open, so fetch it again after each click that opens one.
QLineEdit* Editor(QuilTreeDialog& dialog) {
  QuilTreeDialogContext* c = dialog.context();
  return c->editingItem == nullptr ? nullptr : qobject_cast<QLineEdit*>(c->tree->itemWidget(c->editingItem, 0));
}

}  // namespace

// Qt Test runs the private slots one by one; a slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row. Tests that need a dialog build their own, with
// its filler declared first so that it is destroyed last.
class SetSyncFolderTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void splitServerPathTable_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("share");
    QTest::addColumn<QString>("sub");
    QTest::newRow("a share alone") << "photo" << "photo" << "/";
    QTest::newRow("a folder two deep") << "photo/a/b" << "photo" << "/a/b";
    QTest::newRow("empty") << "" << "" << "/";
    QTest::newRow("a leading slash: no share") << "/photo" << "" << "/photo";
    QTest::newRow("the home share") << "home" << "home" << "/";
    QTest::newRow("a trailing slash stays") << "photo/a/" << "photo" << "/a/";
  }
  void splitServerPathTable() {
    QFETCH(QString, path);
    QFETCH(QString, share);
    QFETCH(QString, sub);
    // Seeded with a value no row expects, so an output that splitServerPath() failed to set would
    // show up, even where the expected share is empty.
    QString got_share = "old";
    QString got_sub = "old";
    splitServerPath(path, &got_share, &got_sub);
    QCOMPARE(got_share, share);
    QCOMPARE(got_sub, sub);
  }

  void makeServerPathTable_data() {
    QTest::addColumn<QString>("share");
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QString>("shown");
    QTest::newRow("home below") << "home" << "/x" << "/home/Larkspan/x";
    QTest::newRow("home root") << "home" << "/" << "/home/Larkspan/";
    QTest::newRow("Home is another share") << "Home" << "/" << "/Home/";
    QTest::newRow("a share root") << "photo" << "/" << "/photo/";
    QTest::newRow("a share folder") << "photo" << "/a/b" << "/photo/a/b";
  }
  void makeServerPathTable() {
    QFETCH(QString, share);
    QFETCH(QString, sub);
    QFETCH(QString, shown);
    QCOMPARE(makeServerPath(share, sub), shown);
  }

  void trimTrailingDotsAndSpacesTable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    // Dots and spaces must be stripped together: one pass over the dots and then one over the
    // spaces would stop at "docs.".
    QTest::newRow("dots and spaces mixed") << "docs. ." << "docs";
    QTest::newRow("nothing but dots and spaces") << ". . ." << "";
    QTest::newRow("a dot inside stays") << "a.b" << "a.b";
    QTest::newRow("leading ones stay") << " .a" << " .a";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("a tab is not trimmed") << "a\t" << "a\t";
  }
  void trimTrailingDotsAndSpacesTable() {
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(trimTrailingDotsAndSpaces(text), trimmed);
  }

  void defaultFolderNameTable_data() {
    QTest::addColumn<QStringList>("children");
    QTest::addColumn<QString>("proposal");
    QTest::newRow("no children") << QStringList() << "Larkspan";
    // "larkspan" takes the plain name and "LARKSPAN1" the first numbered one, which leaves 2.
    QTest::newRow("taken ignoring case") << QStringList{"larkspan", "LARKSPAN1"} << "Larkspan2";
    QTest::newRow("a gap is filled") << QStringList{"Larkspan2"} << "Larkspan";
    QTest::newRow("first and a gap") << QStringList{"Larkspan", "Larkspan2"} << "Larkspan1";
    QTest::newRow("other names do not count") << QStringList{"Larkspan backup"} << "Larkspan";
  }
  void defaultFolderNameTable() {
    QFETCH(QStringList, children);
    QFETCH(QString, proposal);
    // Lives outside any tree and on the stack; its destructor deletes the children added below.
    QTreeWidgetItem parent;
    for (const QString& name : children) parent.addChild(Folder("p/" + name, name));
    QCOMPARE(defaultFolderName(&parent), proposal);
  }

  void nameFieldRule_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "my-pc" << true;
    QTest::newRow("a full stop inside") << "a.b" << true;
    QTest::newRow("a trailing full stop (trimmed only when read)") << "name." << true;
    QTest::newRow("a leading full stop") << ".name" << false;
    QTest::newRow("a slash") << "a/b" << false;
    QTest::newRow("a backslash") << "a\\b" << false;
    QTest::newRow("a colon") << "a:b" << false;
    QTest::newRow("an asterisk") << "a*" << false;
    QTest::newRow("a question mark") << "a?" << false;
    QTest::newRow("a double quote") << "a\"" << false;
    QTest::newRow("angle brackets") << "<a>" << false;
    QTest::newRow("a vertical bar") << "a|b" << false;
  }
  void nameFieldRule() {
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QuilTreeDialog dialog(2);
    dialog.initialize();
    QLineEdit* field = dialog.context()->nameEdit;
    QVERIFY(field != nullptr && field->validator() != nullptr);
    int at = 0;
    // validate() takes its arguments by non-const reference, so it works on a copy and `name`
    // stays intact for the typing below.
    QString text = name;
    QCOMPARE(field->validator()->validate(text, at) == QValidator::Acceptable, accepted);
    // Typed, a refused character never reaches the field.
    field->clear();
    QTest::keyClicks(field, name);
    // With the refused character dropped, "a/b" ends up as "ab" and ".name" as "name", so a
    // difference from `name` is the sign of a refusal.
    QCOMPARE(field->text() == name, accepted);
    // QLineEdit turns down an edit whose result is Invalid. If empty text were Invalid, the last
    // character could not be deleted.
    text = QString();
    QVERIFY(field->validator()->validate(text, at) != QValidator::Invalid);  // empty while typing
  }

  // Each mode builds its own widgets; the frame is the same.
  void widgetsOfEachMode() {
    const struct {
      int mode;
      bool name_row;
      bool check_box;
    } kModes[] = {{0, false, true}, {1, false, false}, {2, true, false}};
    for (const auto& m : kModes) {
      QuilTreeDialog dialog(m.mode);
      dialog.initialize();
      QuilTreeDialogContext* c = dialog.context();
      QCOMPARE(c->mode, m.mode);
      QCOMPARE(c->nameEdit != nullptr, m.name_row);
      QCOMPARE(c->nameTitleLabel != nullptr, m.name_row);
      QCOMPARE(c->descriptionLabel != nullptr, m.name_row);
      QCOMPARE(c->checkBox != nullptr, m.check_box);
      QVERIFY(c->tree != nullptr && c->folderChooser != nullptr && c->okButton != nullptr);
      // Holds at a scale factor of 1, since the dialog scales its fixed size.
      QCOMPARE(dialog.size(), QSize(450, 395));
      QCOMPARE(dialog.windowTitle(), UiStringTable::get(100));
      QCOMPARE(c->okButton->text(), UiStringTable::get(102));
      QCOMPARE(c->cancelButton->text(), UiStringTable::get(64));
      QVERIFY(!NewFolderButton(dialog)->isEnabled());  // no current item yet
      // Setters of the widgets a mode lacks change nothing and do not crash.
      dialog.setName("pc");
      dialog.setCheckBoxChecked(true);
      if (m.name_row) QCOMPARE(c->nameEdit->text(), QString("pc"));
      if (m.check_box) QVERIFY(c->checkBox->isChecked());
    }
  }

  // OK while a new folder's name is typed commits it first, and only on
  // the next turn is the current item judged; accepting closes the dialog.
  void okWhileTypingCommitsFirstThenAccepts() {
    RecordingHelper helper;
    QuilTreeDialog dialog(2);
    dialog.setTreeHelper(&helper);
    dialog.initialize();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(NewFolderButton(dialog)->isEnabled());
    NewFolderButton(dialog)->click();
    QLineEdit* editor = Editor(dialog);
    QVERIFY2(editor != nullptr, qPrintable(helper.calls.join(",")));
    QCOMPARE(editor->text(), QString("Larkspan"));
    QVERIFY(!NewFolderButton(dialog)->isEnabled());  // while the folder is inserted
    // The proposal is replaced, not extended: otherwise the commit below would log
    // "LarkspanReports".
    QTest::keyClicks(editor, "Reports");
    dialog.context()->okButton->click();
    QVERIFY(dialog.context()->editingItem == nullptr);
    // The commit happens inside click(), but acceptance waits for the event loop, hence the
    // retrying check. The path is "home" because the parent, not the new folder, is still current.
    QTRY_VERIFY(helper.calls.contains("acceptItem:home"));
    const int commit = helper.calls.indexOf("commitNewFolder:Reports");
    // indexOf() gives -1 for a missing entry, which would pass the order test alone; `commit >= 0`
    // rules that out.
    QVERIFY2(commit >= 0 && commit < helper.calls.indexOf("acceptItem:home"), qPrintable(helper.calls.join(",")));
    QVERIFY(!dialog.isVisible());
  }

  // A refusal keeps the dialog open; Escape while typing drops the item.
  void refusalKeepsTheDialogAndEscapeDropsTheNewFolder() {
    RecordingHelper helper;
    helper.accept = false;
    QuilTreeDialog dialog(1);
    dialog.setTreeHelper(&helper);
    dialog.initialize();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // No name is being typed, so the item is judged within the click and the log can be checked at
    // once.
    dialog.context()->okButton->click();
    QVERIFY(helper.calls.contains("acceptItem:home"));
    QVERIFY(dialog.isVisible());

    NewFolderButton(dialog)->click();
    QLineEdit* editor = Editor(dialog);
    QVERIFY(editor != nullptr);
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(helper.calls.contains("cancelNewFolder"));
    QVERIFY(dialog.context()->editingItem == nullptr);
    // Shows that the item itself is gone, not just its editor.
    QCOMPARE(dialog.context()->tree->topLevelItem(0)->childCount(), 0);
    QVERIFY(!helper.calls.join(",").contains("commitNewFolder"));
  }

  // Expanding loads (every time); the new-folder button loads a folder not
  // yet expanded once, never twice.
  void expansionLoadsOncePerExpansion() {
    RecordingHelper helper;
    QuilTreeDialog dialog(1);
    dialog.setTreeHelper(&helper);
    dialog.initialize();
    QuilTreeWidget* tree = dialog.context()->tree;
    QTreeWidgetItem* photo = tree->topLevelItem(1);
    photo->addChild(Folder("photo/a", "a"));
    photo->setExpanded(true);
    photo->setExpanded(false);
    photo->setExpanded(true);
    // Two expansions give two loads; the collapse between them adds none.
    QCOMPARE(helper.calls.count("loadChildren"), 2);
    QCOMPARE(helper.calls.count("prepareExpand"), 2);
    photo->setExpanded(false);
    tree->setCurrentItem(photo);
    helper.calls.clear();
    NewFolderButton(dialog)->click();
    // The whole log is compared, so a second load caused by the button's own expansion of the item
    // would fail here.
    QCOMPARE(helper.calls, QStringList({"prepareExpand", "loadChildren", "beginNewFolder"}));
    QVERIFY(photo->isExpanded());
  }

  // The button follows the filler's answer for the current item; without
  // a current item a click makes nothing.
  void newFolderButtonFollowsTheFiller() {
    RecordingHelper helper;
    helper.refused = "photo";
    QuilTreeDialog dialog(1);
    dialog.setTreeHelper(&helper);
    dialog.initialize();
    QuilTreeWidget* tree = dialog.context()->tree;
    QVERIFY(NewFolderButton(dialog)->isEnabled());
    tree->setCurrentItem(tree->topLevelItem(1));
    QVERIFY(!NewFolderButton(dialog)->isEnabled());
    tree->setCurrentItem(tree->topLevelItem(0));
    QVERIFY(NewFolderButton(dialog)->isEnabled());
    tree->setCurrentItem(nullptr);
    helper.calls.clear();
    // Calls the slot by name because click() does nothing on a disabled button.
    QMetaObject::invokeMethod(&dialog, "slotAddNewFolder");
    QVERIFY(helper.calls.isEmpty());
    // The early return must leave the tree's signals on as well, or the dialog would miss later
    // changes of the current item.
    QVERIFY(!tree->signalsBlocked());
  }

  // exec() carries nothing: accepted, cancelled or closed, it is Rejected.
  void execEndsRejectedWhateverEndsIt() {
    for (const char* how : {"ok", "cancel", "close"}) {
      RecordingHelper helper;
      QuilTreeDialog dialog(2);
      dialog.setTreeHelper(&helper);
      dialog.initialize();
      // A zero timer fires only once exec() runs its event loop, so the dialog is already modal
      // when it is ended. `how` points to a string literal and can be captured by value.
      QTimer::singleShot(0, &dialog, [&dialog, how] {
        const QString h = how;
        if (h == "ok") dialog.context()->okButton->click();
        if (h == "cancel") dialog.context()->cancelButton->click();
        if (h == "close") dialog.close();
      });
      QCOMPARE(dialog.exec(), int(QDialog::Rejected));
      // As the result is the same in each case, only the filler's log tells acceptance from the
      // other two endings.
      QCOMPARE(helper.calls.contains("acceptItem:home"), QString(how) == "ok");
    }
  }
};

LARKSPAN_QT_WIDGETS_TEST(SetSyncFolderTest);
#include "set-sync-folder_test.moc"
