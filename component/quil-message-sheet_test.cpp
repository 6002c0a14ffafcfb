// The message and input sheets and their mask, driven as a user drives
// them: real windows on the offscreen platform, keys and clicks through the
// window system's entry (QWindow), every wait ended by a condition.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QtTest>

#include <cmath>
#include <functional>
#include <memory>

#include "component/message-helpers.h"
#include "component/quil-input-sheet.h"
#include "component/quil-mask.h"
#include "component/quil-message-sheet.h"
#include "component/ui-resource-manager.h"
#include "lib/testing/qt-test-main.h"

namespace {

constexpr int kOk = QDialogButtonBox::Ok;            // 1024
constexpr int kDiscard = QDialogButtonBox::Discard;  // 8388608
constexpr int kHung = -999;                          // the guard ended the sheet
constexpr int kGuardMs = 20000;                      // guards against a hang only

// A shown window with a few focusable widgets of its own around where the
// sheet goes, so focus has somewhere to escape to.
struct Window {
  explicit Window(int width = 800, int height = 600) {
    widget = std::make_unique<QWidget>();
    widget->resize(width, height);
    auto* box = new QVBoxLayout(widget.get());
    before = new QLineEdit(widget.get());
    area = new QWidget(widget.get());
    after = new QPushButton("after", widget.get());
    box->addWidget(before);
    box->addWidget(area, 1);
    box->addWidget(after);
    widget->show();
    QApplication::setActiveWindow(widget.get());
  }
  bool ready() const { return QTest::qWaitForWindowExposed(widget.get()) && QTest::qWaitForWindowActive(widget.get()); }
  QWindow* handle() const { return widget->windowHandle(); }

  std::unique_ptr<QWidget> widget;
  QLineEdit* before = nullptr;
  QWidget* area = nullptr;
  QPushButton* after = nullptr;
};

// Runs `sheet.exec()` with `action` called inside its loop; a guard ends a
// sheet that would never end with kHung.
template <typename Sheet>
int RunWith(Sheet& sheet, const std::function<void()>& action) {
  QTimer::singleShot(0, &sheet, action);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &sheet, [&sheet] { sheet.done(kHung); });
  guard.start(kGuardMs);
  return sheet.exec();
}

// A key typed on the keyboard: delivered by the application to whatever
// has focus in the active window.
void Type(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(window, key, modifiers);
}

}  // namespace

class QuilMessageSheetTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Which buttons each type has, what OK reads, and whether it has a
  // picture slot.
  void typesHaveTheirButtons_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("discard");
    QTest::addColumn<QString>("okText");
    QTest::newRow("0 wait: no button") << 0 << false << false << QString();
    QTest::newRow("1 information: OK") << 1 << true << false << QString("OK");
    QTest::newRow("2 plain: OK") << 2 << true << false << QString("OK");
    QTest::newRow("3 question: OK and Cancel") << 3 << true << true << QString("OK");
    QTest::newRow("4 upgrade: OK reads Upgrade") << 4 << true << false << QString("Upgrade");
    QTest::newRow("7 unknown: no button") << 7 << false << false << QString();
  }
  void typesHaveTheirButtons() {
    QFETCH(int, type);
    QFETCH(bool, ok);
    QFETCH(bool, discard);
    QFETCH(QString, okText);
    Window window;
    QuilMessageSheet sheet(type, "text", window.area);
    QCOMPARE(sheet.button(QDialogButtonBox::Ok) != nullptr, ok);
    QCOMPARE(sheet.button(QDialogButtonBox::Discard) != nullptr, discard);
    QCOMPARE(sheet.findChildren<QAbstractButton*>().size(), int(ok) + int(discard));
    if (ok) {
      QCOMPARE(sheet.button(QDialogButtonBox::Ok)->text(), okText);
      QVERIFY(static_cast<QPushButton*>(sheet.button(QDialogButtonBox::Ok))->isDefault());
    }
    if (discard) QCOMPARE(sheet.button(QDialogButtonBox::Discard)->text(), QString("Cancel"));
  }

  // Keys typed while the sheet runs: the table of what ends it with what.
  void keysEndTheSheetByItsButtons_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("want");  // kHung: swallowed, the sheet runs on
    QTest::newRow("question: Escape is Cancel") << 3 << int(Qt::Key_Escape) << kDiscard;
    QTest::newRow("question: Return is OK") << 3 << int(Qt::Key_Return) << kOk;
    QTest::newRow("question: Enter is OK") << 3 << int(Qt::Key_Enter) << kOk;
    QTest::newRow("question: Space is OK") << 3 << int(Qt::Key_Space) << kOk;
    QTest::newRow("question: a letter is swallowed") << 3 << int(Qt::Key_A) << kHung;
    QTest::newRow("wait: Escape is swallowed") << 0 << int(Qt::Key_Escape) << kHung;
    QTest::newRow("wait: Return is swallowed") << 0 << int(Qt::Key_Return) << kHung;
    QTest::newRow("information: Escape is swallowed") << 1 << int(Qt::Key_Escape) << kHung;
    QTest::newRow("information: Return is OK") << 1 << int(Qt::Key_Return) << kOk;
  }
  void keysEndTheSheetByItsButtons() {
    QFETCH(int, type);
    QFETCH(int, key);
    QFETCH(int, want);
    Window window;
    QVERIFY(window.ready());
    QuilMessageSheet sheet(type, "Delete the task?", window.area);
    QVERIFY(QuilMask::create(&sheet, window.widget.get()) == &sheet);
    QSignalSpy finished(&sheet, &QuilMessageSheet::finished);
    bool swallowed = false;
    const int got = RunWith(sheet, [&] {
      Type(window.handle(), Qt::Key(key));
      // Still running after the keys: end it ourselves, as the caller's
      // worker would.
      if (sheet.isVisible()) {
        swallowed = !window.before->hasFocus();
        sheet.done(kHung);
      }
    });
    QCOMPARE(got, want);
    if (want == kHung) QVERIFY(swallowed);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), want);
    QVERIFY(!sheet.isVisible());
    QVERIFY(window.before->text().isEmpty());  // no key leaked to the window's own widgets
  }

  // Tab to Cancel and answer with Space or Return: that is Cancel, not OK.
  void theFocusedCancelAnswersForItself() {
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
      Window window;
      QVERIFY(window.ready());
      QuilMessageSheet sheet(3, "Delete the task?", window.area);
      QuilMask::create(&sheet, window.widget.get());
      const int got = RunWith(sheet, [&] {
        sheet.button(QDialogButtonBox::Discard)->setFocus(Qt::TabFocusReason);
        Type(window.handle(), key);
      });
      QCOMPARE(got, kDiscard);
    }
  }

  void clicksGiveTheButtonsValues() {
    Window window;
    QVERIFY(window.ready());
    QuilMessageSheet sheet(3, "Really?", window.area);
    QuilMask::create(&sheet, window.widget.get());
    QCOMPARE(RunWith(sheet, [&] { QTest::mouseClick(sheet.button(QDialogButtonBox::Discard), Qt::LeftButton); }),
             kDiscard);
    QCOMPARE(RunWith(sheet, [&] { QTest::mouseClick(sheet.button(QDialogButtonBox::Ok), Qt::LeftButton); }), kOk);
  }

  // The mask covers the window: a click on the window's own button under
  // it reaches the mask, not the button.
  void theMaskSwallowsClicksMeantForTheWindow() {
    Window window;
    QVERIFY(window.ready());
    QSignalSpy clicked(window.after, &QPushButton::clicked);
    QuilMessageSheet sheet(0, "Please wait", window.area);
    QuilMask::create(&sheet, window.widget.get());
    const int got = RunWith(sheet, [&] {
      const QPoint at = window.after->mapTo(window.widget.get(), window.after->rect().center());
      QTest::mouseClick(window.handle(), Qt::LeftButton, Qt::NoModifier, at);
      sheet.quit();
    });
    QCOMPARE(got, 0);
    QCOMPARE(clicked.size(), 0);
    QTest::mouseClick(window.handle(), Qt::LeftButton, Qt::NoModifier,
                      window.after->mapTo(window.widget.get(), window.after->rect().center()));
    QCOMPARE(clicked.size(), 1);  // and the window takes clicks again after
  }

  // A hide while the loop runs ends exec() with 0 and emits no finished().
  void hidingARunningSheetGivesZeroWithoutFinished() {
    Window window;
    QVERIFY(window.ready());
    QuilMessageSheet sheet(3, "Really?", window.area);
    QuilMask::create(&sheet, window.widget.get());
    QSignalSpy finished(&sheet, &QuilMessageSheet::finished);
    QCOMPARE(RunWith(sheet, [&] { sheet.hide(); }), 0);
    QCOMPARE(finished.size(), 0);
    // Hiding the window hides the sheet too.
    QCOMPARE(RunWith(sheet, [&] { window.widget->hide(); }), 0);
    QCOMPARE(finished.size(), 0);
    QVERIFY(!sheet.isInExec());
  }

  // exec() on a running sheet returns -1 at once; the first still returns
  // the final value. A sheet kept for reuse runs again after it ended.
  void nestedExecGivesMinusOneAndAKeptSheetRunsAgain() {
    Window window;
    QVERIFY(window.ready());
    QuilMessageSheet sheet(3, "Really?", window.area);
    QuilMask::create(&sheet, window.widget.get());
    int inner = 0;
    const int outer = RunWith(sheet, [&] {
      inner = sheet.exec();
      sheet.button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(inner, -1);
    QCOMPARE(outer, kOk);
    for (int round = 1; round <= 3; ++round) {
      QCOMPARE(RunWith(sheet, [&] { sheet.done(round); }), round);
      QVERIFY(!sheet.isVisible());
    }
    QCOMPARE(RunWith(sheet, [&] { Type(window.handle(), Qt::Key_Escape); }), kDiscard);
  }

  // A close of the window, the window system's or the program's own, is
  // refused while a sheet runs and goes through after it ended.
  void theWindowCannotBeClosedWhileASheetRuns() {
    Window window;
    QVERIFY(window.ready());
    QuilMessageSheet sheet(0, "Please wait", window.area);
    QuilMask::create(&sheet, window.widget.get());
    bool refused_own = false;
    bool refused_system = false;
    QCOMPARE(RunWith(sheet,
                     [&] {
                       refused_own = !window.widget->close();
                       QCloseEvent event;
                       QSpontaneKeyEvent::setSpontaneous(&event);
                       QCoreApplication::instance()->notify(window.widget.get(), &event);
                       refused_system = !event.isAccepted();
                       sheet.quit();
                     }),
             0);
    QVERIFY(refused_own);
    QVERIFY(refused_system);
    QVERIFY(window.widget->isVisible());
    QVERIFY(window.widget->close());
    QVERIFY(!window.widget->isVisible());
  }

  // The sheet is 40 logical pixels narrower than the widget it is built
  // in, at most 480; once the mask holds it, a new message measures the
  // window. At whatever scale this platform gives (QuilSheetLookTest pins
  // 1.0 and 1.25).
  void widthFollowsTheParentThenTheWindow() {
    const double scale = Scale();
    const auto px = [scale](int logical) { return int(scale * logical); };
    // The least whole pixel width that holds `logical` logical pixels.
    const auto holding = [scale](int logical) { return int(std::ceil(scale * logical)); };
    for (const auto& [parent_width, want] : {std::pair{1000, 480}, std::pair{400, 360}, std::pair{519, 479},
                                             std::pair{560, 480}, std::pair{30, 0}}) {
      QWidget parent;
      parent.resize(holding(parent_width), 300);
      QuilMessageSheet sheet(1, "text", &parent);
      QCOMPARE(sheet.width(), px(want));
    }
    Window window(px(1000), 600);
    QVERIFY(window.ready());
    QWidget* narrow = new QWidget(window.area);
    narrow->resize(holding(400), 100);
    QuilMessageSheet sheet(1, "text", narrow);
    QCOMPARE(sheet.width(), px(360));
    QuilMask::create(&sheet, window.widget.get());
    sheet.setMessage("now over the window");
    QCOMPARE(sheet.width(), px(480));
    QuilMessageSheet no_parent(1, "text");
    QCOMPARE(no_parent.width(), px(480));
  }

  // The message is rich text in a paragraph with a 20px line height; every
  // pixel length in it, the caller's own included, is scaled.
  void theMessageGoesIntoItsParagraph() {
    QWidget parent;
    parent.resize(800, 600);
    QuilMessageSheet sheet(1, "<span style='font-size: 14px;'>big</span>", &parent);
    const QLabel* label = sheet.findChild<QLabel*>();
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), QString("<p style='line-height: %1px;'><span style='font-size: %2px;'>big</span></p>")
                                .arg(int(20 * Scale()))
                                .arg(int(14 * Scale())));
    QVERIFY(label->wordWrap());
    QCOMPARE(label->focusPolicy(), Qt::StrongFocus);
  }

  // The mask takes the window's size once, dims it while the sheet shows,
  // and is gone once the sheet is destroyed.
  void theMaskKeepsItsSizeAndEndsWithTheSheet() {
    Window window(600, 400);
    QVERIFY(window.ready());
    QPointer<QuilMask> mask;
    {
      QuilMessageSheet sheet(0, "Please wait", window.area);
      QuilMask::create(&sheet, window.widget.get(), QColor(0, 0, 0, 20));
      mask = window.widget->findChild<QuilMask*>();
      QVERIFY(mask != nullptr);
      QCOMPARE(sheet.parentWidget(), mask.data());
      QVERIFY(!mask->isVisible());
      bool shown_with_sheet = false;
      QCOMPARE(RunWith(sheet,
                       [&] {
                         shown_with_sheet = mask->isVisible();
                         window.widget->resize(900, 700);
                         QTest::qWait(0);
                         sheet.quit();
                       }),
             0);
      QVERIFY(shown_with_sheet);
      QVERIFY(!mask->isVisible());  // hidden with the sheet
      QCOMPARE(mask->size(), QSize(600, 400));
      QCOMPARE(mask->pos(), QPoint(0, 0));
      QCOMPARE(mask->colour(), QColor(0, 0, 0, 20));
    }
    QVERIFY(mask != nullptr);  // deleteLater: still there until the loop runs
    QTRY_VERIFY(mask == nullptr);
  }

  // No sheet, or nothing to cover: no mask, and the sheet still runs.
  void createWithoutSheetOrWindowMakesNoMask() {
    QVERIFY(QuilMask::create(nullptr, nullptr) == nullptr);
    QuilMessageSheet orphan(1, "text");
    QVERIFY(QuilMask::create(&orphan, nullptr) == nullptr);
    Window window;
    QVERIFY(window.ready());
    QuilMessageSheet sheet(1, "text", window.area);
    QVERIFY(QuilMask::create(&sheet, nullptr) == &sheet);  // covers its parent
    QCOMPARE(sheet.parentWidget()->parentWidget(), window.area);
  }

  // The window is deleted while a sheet on the caller's stack waits in it:
  // exec() returns 0 and the sheet outlives the window unharmed.
  void aWindowDeletedUnderAWaitingSheet() {
    auto window = std::make_unique<Window>();
    QVERIFY(window->ready());
    QuilMessageSheet sheet(3, "Really?", window->area);
    QuilMask::create(&sheet, window->widget.get());
    QCOMPARE(RunWith(sheet, [&] { window.reset(); }), 0);
    QVERIFY(!sheet.isVisible());
    QVERIFY(sheet.parentWidget() == nullptr);
    sheet.done(3);  // nothing left to touch
  }

  // Tab and Backtab cycle over the sheet's own widgets: from the last
  // button to the text, from the text back to the last button; the
  // window's own widgets are never reached.
  void focusCyclesInsideTheSheet() {
    Window window;
    QVERIFY(window.ready());
    QuilMessageSheet sheet(3, "Really?", window.area);
    QuilMask::create(&sheet, window.widget.get());
    QWidget* text = sheet.findChild<QLabel*>();
    QAbstractButton* ok = sheet.button(QDialogButtonBox::Ok);
    QAbstractButton* cancel = sheet.button(QDialogButtonBox::Discard);
    QList<QWidget*> forward;
    QList<QWidget*> backward;
    RunWith(sheet, [&] {
      forward << QApplication::focusWidget();
      for (int i = 0; i < 4; ++i) {
        Type(window.handle(), Qt::Key_Tab);
        forward << QApplication::focusWidget();
      }
      for (int i = 0; i < 4; ++i) {
        Type(window.handle(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward << QApplication::focusWidget();
      }
      sheet.quit();
    });
    QCOMPARE(forward, (QList<QWidget*>{text, ok, cancel, text, ok}));
    QCOMPARE(backward, (QList<QWidget*>{text, cancel, ok, text}));
  }

  // An informative text joins the ring after the buttons and leaves it
  // when removed.
  void theInformativeTextJoinsTheRing() {
    Window window;
    QVERIFY(window.ready());
    QuilMessageSheet sheet(1, "Message", window.area);
    sheet.setInformativeText("<a href='https://127.0.0.1/'>details</a>");
    QuilMask::create(&sheet, window.widget.get());
    QList<QWidget*> seen;
    RunWith(sheet, [&] {
      for (int i = 0; i < 3; ++i) {
        Type(window.handle(), Qt::Key_Tab);
        seen << QApplication::focusWidget();
      }
      sheet.quit();
    });
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.at(0), sheet.button(QDialogButtonBox::Ok));
    QVERIFY(qobject_cast<QLabel*>(seen.at(1)) != nullptr);
    QCOMPARE(qobject_cast<QLabel*>(seen.at(1))->text(), QString("<a href='https://127.0.0.1/'>details</a>"));
    const int before = sheet.findChildren<QLabel*>().size();
    sheet.setInformativeText(QString());
    QTRY_COMPARE(sheet.findChildren<QLabel*>().size(), before - 1);
  }

 private:
  static double Scale() { return UIResourceManager::getInstance()->getScale(); }
};

// The input sheet: what is typed stays in the line edit; Return gives OK
// with the text, Escape typed in the line edit gives Cancel.
class QuilInputSheetTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void returnGivesTheTextAndEscapeRefuses() {
    Window window;
    QVERIFY(window.ready());
    QuilInputSheet sheet("One-time code", window.area);
    QuilMask::create(&sheet, window.widget.get());
    QLineEdit* edit = sheet.findChild<QLineEdit*>();
    QVERIFY(edit != nullptr);
    bool focused = false;
    QCOMPARE(RunWith(sheet,
                     [&] {
                       focused = edit->hasFocus();
                       for (char c : QByteArray("12 34")) QTest::keyClick(window.handle(), c);  // the space stays in the edit
                       Type(window.handle(), Qt::Key_Return);
                     }),
             kOk);
    QVERIFY(focused);
    QCOMPARE(sheet.text(), QString("12 34"));
    QCOMPARE(RunWith(sheet,
                     [&] {
                       QTest::keyClick(window.handle(), '5');
                       Type(window.handle(), Qt::Key_Escape);
                     }),
             kDiscard);
    QVERIFY(window.before->text().isEmpty());
    QCOMPARE(RunWith(sheet, [&] { QTest::mouseClick(sheet.button(QDialogButtonBox::Ok), Qt::LeftButton); }), kOk);
  }

  void hideNestingAndClose() {
    Window window;
    QVERIFY(window.ready());
    QuilInputSheet sheet("Code", window.area);
    QuilMask::create(&sheet, window.widget.get());
    QSignalSpy finished(&sheet, &QuilInputSheet::finished);
    int inner = 0;
    bool refused = false;
    QCOMPARE(RunWith(sheet,
                     [&] {
                       inner = sheet.exec();
                       refused = !window.widget->close();
                       sheet.hide();
                     }),
             0);
    QCOMPARE(inner, -1);
    QVERIFY(refused);
    QCOMPARE(finished.size(), 0);
    QVERIFY(window.widget->close());
  }
};

// The helpers: over a parent a sheet without title; without one a message
// box with the title. The test answers both.
class MessageHelpersTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void overAParentTheySheetWithoutTitle() {
    Window window;
    QVERIFY(window.ready());
    QString ok_text;
    bool title_shown = true;
    QTimer::singleShot(0, [&] {
      auto* sheet = window.widget->findChild<QuilMessageSheet*>();
      QVERIFY(sheet != nullptr);
      QTRY_VERIFY(sheet->isVisible());
      ok_text = sheet->button(QDialogButtonBox::Ok)->text();
      title_shown = false;
      for (QLabel* l : sheet->findChildren<QLabel*>()) title_shown = title_shown || l->text().contains("The title");
      sheet->button(QDialogButtonBox::Ok)->click();
    });
    showUpgradeMessage("The title", "A newer release is ready.", window.area);
    QVERIFY(!title_shown);
    QCOMPARE(ok_text, QString("Upgrade"));
    QTRY_VERIFY(window.widget->findChild<QuilMask*>() == nullptr);
  }

  void withoutParentTheyUseAMessageBox_data() {
    QTest::addColumn<int>("helper");
    QTest::addColumn<int>("icon");
    QTest::newRow("information") << 0 << int(QMessageBox::Information);
    QTest::newRow("warning") << 1 << int(QMessageBox::Warning);
    QTest::newRow("upgrade is a warning with OK") << 2 << int(QMessageBox::Warning);
    QTest::newRow("error") << 3 << int(QMessageBox::Critical);
  }
  void withoutParentTheyUseAMessageBox() {
    QFETCH(int, helper);
    QFETCH(int, icon);
    QString title;
    QString ok_text;
    int got_icon = -1;
    bool ok_icon = false;  // true while the OK button has no picture
    QTimer::singleShot(0, [&] {
      QMessageBox* box = nullptr;
      QTRY_VERIFY((box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr);
      title = box->windowTitle();
      got_icon = box->icon();
      ok_text = box->button(QMessageBox::Ok)->text();
      ok_icon = box->button(QMessageBox::Ok)->icon().isNull();
      box->button(QMessageBox::Ok)->click();
    });
    const QString t = "Larkspan Backup";
    if (helper == 0) showInformationMessage(t, "text", nullptr);
    if (helper == 1) showWarningMessage(t, "text", nullptr);
    if (helper == 2) showUpgradeMessage(t, "text", nullptr);
    if (helper == 3) showErrorMessage(t, "text", nullptr);
    QCOMPARE(title, t);
    QCOMPARE(got_icon, icon);
    QCOMPARE(ok_text, QString("OK"));
    QVERIFY(ok_icon);
  }
};


LARKSPAN_QT_WIDGETS_TEST(QuilMessageSheetTest);
LARKSPAN_QT_WIDGETS_TEST(QuilInputSheetTest);
LARKSPAN_QT_WIDGETS_TEST(MessageHelpersTest);

#include "quil-message-sheet_test.moc"
