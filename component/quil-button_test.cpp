// The kit's buttons: QuilButton's look by type, and QuilIconButton's
// picture by state, driven with QTest's mouse events and real keyboard
// focus (a disabled button cannot take focus, so it gets the focus events
// themselves). The pictures are the staged artwork, so these run in a
// program tree of their own (component/testing/kit-test-env.h).
#include "component/quil-button.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QtTest/QtTest>

#include "component/quil-icon-button.h"
#include "component/testing/kit-test-env.h"
#include "component/ui-resource-manager.h"
#include "lib/testing/qt-test-main.h"

namespace {

// Pictures with four different looks of one size (the language button's
// normal, hover and pressed looks) and a fourth, different one.
constexpr int kNormal = 13;
constexpr int kHover = 14;
constexpr int kPressed = 15;
constexpr int kDisabled = 27;
constexpr int kOther = 17;
// ShownPicture returns the first id that matches, so these pictures must all differ; two equal
// ones would make it report the earlier id for both.
const int kCandidates[] = {kNormal, kHover, kPressed, kDisabled, kOther};

// QImage's comparison needs equal formats as well as equal pixels, so both sides are brought to
// ARGB32 first.
QImage Look(const QIcon& icon, QSize size) {
  return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The pixmap id whose picture the button shows now, or -1.
int ShownPicture(const QuilIconButton& button) {
  const QImage shown = Look(button.icon(), button.iconSize());
  for (int id : kCandidates) {
    // The registry's pixmap goes through a QIcon at the button's own icon size, so that it gets
    // the same scaling as the picture it is compared with.
    if (Look(QIcon(UIResourceManager::getInstance()->getPixmap(id)), button.iconSize()) == shown) return id;
  }
  // No expected id is -1, so an unrecognised picture fails the caller's QCOMPARE.
  return -1;
}

}  // namespace

// Checks QuilButton directly, and hands the picture checks of QuilIconButton to IconButtonProbe,
// whose slots it starts by class and slot name. Renaming either there means changing the strings
// here.
class QuilButtonTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void typeChoosesTheKitStyle_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("style");
    QTest::newRow("0 blue with margin") << 0 << 7;
    QTest::newRow("1 grey with margin") << 1 << 8;
    QTest::newRow("2 text button") << 2 << 5;
    QTest::newRow("3 bare tool button") << 3 << 11;
    QTest::newRow("4 blue flat") << 4 << 12;
    QTest::newRow("5 white flat") << 5 << 13;
    QTest::newRow("6 grey push") << 6 << 10;
    // The two rows just outside 0 to 6 reach the default case, where the style id is -1.
    QTest::newRow("7 has no kit style") << 7 << -1;
    QTest::newRow("-1 has no kit style") << -1 << -1;
  }
  void typeChoosesTheKitStyle() {
    QFETCH(int, type);
    QFETCH(int, style);
    QuilButton button("OK", type);
    UIResourceManager* look = UIResourceManager::getInstance();
    // For a negative style the constructor returns before setStyleSheet(), so the sheet must be
    // empty; otherwise it must equal the scaled registry sheet.
    const QString want = style < 0 ? QString() : look->scaleStyleSheet(look->getStyleSheet(style, 0));
    QCOMPARE(button.styleSheet(), want);
    QVERIFY(button.isFlat());
    QCOMPARE(button.text(), QString("OK"));
    QCOMPARE(button.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(button.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(button.parent(), nullptr);
  }

  void buttonsMadeWithoutParentBelongToTheirLayout() {
    // A QPointer turns null when its object is deleted, which lets the test look at both buttons
    // after the window is gone.
    QPointer<QuilButton> button = new QuilButton("OK", 0);
    QPointer<QuilIconButton> icon_button = new QuilIconButton(kNormal);
    {
      // The inner scope ends the window's life before the null checks. The layout is already
      // installed on the window, so addWidget() reparents the buttons at once and the window's
      // destructor deletes them.
      QWidget window;
      auto* row = new QHBoxLayout(&window);
      row->addWidget(button);
      row->addWidget(icon_button);
      QCOMPARE(button->parentWidget(), &window);
      QCOMPARE(icon_button->parentWidget(), &window);
    }
    QVERIFY(button.isNull());
    QVERIFY(icon_button.isNull());
  }

  void iconButtonFollowsItsState() { KIT_QVERIFY_PROBE("IconButtonProbe", "followsItsState", 96); }
  void iconSizeIsThePictureOverThePixelRatio() {
    // The probe compares fixed pixel sizes just for a pixel ratio of 2 at scale 1; in other runs
    // it relies on the computed size alone.
    KIT_QVERIFY_PROBE("IconButtonProbe", "iconSizeIsThePictureOverThePixelRatio", 96, 2);
    KIT_QVERIFY_PROBE("IconButtonProbe", "iconSizeIsThePictureOverThePixelRatio", 120, 1);
  }
};

class IconButtonProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each row gives the enabled state before the show, the steps to play in order, and the picture
  // id expected after the last one.
  void followsItsState_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("shown");
    QTest::newRow("shown") << true << QStringList{} << kNormal;
    QTest::newRow("pointer enters") << true << QStringList{"enter"} << kHover;
    QTest::newRow("pointer leaves") << true << QStringList{"enter", "leave"} << kNormal;
    QTest::newRow("pressed") << true << QStringList{"enter", "press"} << kPressed;
    // A release goes back to the normal picture even though the pointer is still inside; the next
    // row shows that hover needs a new enter event.
    QTest::newRow("released with the pointer inside") << true << QStringList{"enter", "press", "release"} << kNormal;
    QTest::newRow("hover again only after leaving and entering")
        << true << QStringList{"enter", "press", "release", "leave", "enter"} << kHover;
    QTest::newRow("focus in") << true << QStringList{"focus in"} << kHover;
    // Focus holds the hover picture when the pointer leaves, while losing focus drops it even with
    // the pointer inside.
    QTest::newRow("leaving while focused keeps hover") << true << QStringList{"enter", "focus in", "leave"} << kHover;
    QTest::newRow("focus lost with the pointer inside") << true << QStringList{"enter", "focus in", "focus out"}
                                                        << kNormal;
    QTest::newRow("disabled while shown") << true << QStringList{"disable"} << kDisabled;
    QTest::newRow("enabled again") << true << QStringList{"disable", "enable"} << kNormal;
    // Replacing a picture that is not on show changes nothing visible. The new one appears with
    // the next event that calls for it, as the two rows after this one check.
    QTest::newRow("hover replaced after the show waits for the pointer")
        << true << QStringList{"hover becomes other"} << kNormal;
    QTest::newRow("hover replaced after the show, then entered")
        << true << QStringList{"hover becomes other", "enter"} << kOther;
    QTest::newRow("disabled picture replaced after the show, then disabled")
        << true << QStringList{"disabled becomes other", "disable"} << kOther;

    QTest::newRow("disabled: shown") << false << QStringList{} << kDisabled;
    QTest::newRow("disabled: pointer enters") << false << QStringList{"enter"} << kDisabled;
    QTest::newRow("disabled: pressed and released") << false << QStringList{"press", "release"} << kDisabled;
    // Focus events change the picture even while the button is disabled, so focus out ends on the
    // normal picture, not the disabled one.
    QTest::newRow("disabled: focus in shows hover") << false << QStringList{"focus in"} << kHover;
    QTest::newRow("disabled: focus out shows normal") << false << QStringList{"focus in", "focus out"} << kNormal;
  }
  void followsItsState() {
    QFETCH(bool, enabled);
    QFETCH(QStringList, steps);
    QFETCH(int, shown);
    QWidget window;
    auto* button = new QuilIconButton(kNormal);
    button->setPressedIcon(kPressed);
    button->setHoverIcon(kHover);
    button->setDisabledIcon(kDisabled);
    // Set before the show, so that the disabled rows start out on the disabled picture.
    button->setEnabled(enabled);
    // A second widget to hold the focus: the button must start without it, or the rows that expect
    // the normal picture would begin on hover, and "focus out" needs somewhere to send it.
    auto* other = new QLineEdit;
    auto* row = new QHBoxLayout(&window);
    row->addWidget(button);
    row->addWidget(other);
    window.show();
    // A widget gets real keyboard focus only in an active window, so the focus steps depend on
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    for (const QString& step : steps) {
      if (step == "enter") {
        // The event is sent straight to the button and the real pointer stays where it is, so the
        // result does not hang on the desktop's mouse position.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &enter);
      } else if (step == "leave") {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
      } else if (step == "press") {
        QTest::mousePress(button, Qt::LeftButton);
      } else if (step == "release") {
        QTest::mouseRelease(button, Qt::LeftButton);
      } else if (step == "focus in" && button->isEnabled()) {
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
      } else if (step == "focus out" && button->isEnabled()) {
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!button->hasFocus());
      } else if (step == "focus in" || step == "focus out") {
        // Reached for a disabled button only, as the two branches above take the enabled case.
        QFocusEvent focus(step == "focus in" ? QEvent::FocusIn : QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(button, &focus);
      } else if (step == "disable" || step == "enable") {
        button->setEnabled(step == "enable");
      } else if (step == "hover becomes other") {
        button->setHoverIcon(kOther);
      } else if (step == "disabled becomes other") {
        button->setDisabledIcon(kOther);
      } else {
        // A misspelt step in the table fails the row instead of being skipped, which could let it
        // pass untested.
        QFAIL(qPrintable("unknown step " + step));
      }
    }
    QCOMPARE(ShownPicture(*button), shown);
  }

  void iconSizeIsThePictureOverThePixelRatio() {
    UIResourceManager* look = UIResourceManager::getInstance();
    const double ratio = look->getDevicePixelRatio();
    // Confirms that the scale factor from the environment took effect; without this a run meant
    // for ratio 2 could pass at ratio 1.
    QCOMPARE(ratio, double(qEnvironmentVariableIntValue("QT_SCALE_FACTOR")));
    const QPixmap create = look->getPixmap(12);  // "bt_create.png", 41 x 28
    QVERIFY(!create.isNull());
    // At ratio 2 an 82 x 56 picture gives 41 x 28; at ratio 1 the logical size is the picture's
    // own.
    const QSize logical(qRound(create.width() / ratio), qRound(create.height() / ratio));
    if (ratio == 2.0 && look->getScale() == 1.0) {
      QCOMPARE(create.size(), QSize(82, 56));
      QCOMPARE(logical, QSize(41, 28));
    }

    // The size is applied with the picture shown at the show.
    QuilIconButton icon_button(12);
    icon_button.setHoverIcon(kNormal);  // a picture of another size changes nothing
    icon_button.show();
    QCOMPARE(icon_button.iconSize(), logical);
    // Entering brings up the hover picture, so the check below shows that a change of picture
    // leaves the icon size alone.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&icon_button, &enter);
    QCOMPARE(icon_button.iconSize(), logical);

    // QuilButton sets its size through logicalIconSize(), which must agree with the division
    // worked out above.
    QuilButton button("New", 3);
    button.setIconById(12);
    QCOMPARE(button.iconSize(), logical);
  }
};

LARKSPAN_QT_WIDGETS_TEST(QuilButtonTest);
// The probe needs its own registration besides its moc code, since QuilButtonTest refers to it
// just by name.
LARKSPAN_QT_WIDGETS_TEST(IconButtonProbe);
#include "quil-button_test.moc"
