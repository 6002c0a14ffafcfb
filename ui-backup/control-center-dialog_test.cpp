// The control center's window over stores of the test's own: its sizes
// collapsed and expanded (by a click on the header and by Space on it),
// its hidden keys counted through the hub, Escape hiding it with its
// settings window, the settings window kept while visible and replaced
// once closed, and the hub's updates refreshing it while collapsed.
#include "ui-backup/control-center-dialog.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest/QtTest>

#include <memory>

#include "component/quil-icon-button.h"
#include "lib/testing/qt-test-main.h"
#include "ui-backup/expanded-header.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/main-status-widget.h"
#include "ui-backup/queue-table.h"
#include "ui-backup/settings/general-setting.h"
#include "ui-backup/testing/status-stores.h"

using ui_testing::StatusStores;

class ControlCenterDialogTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    stores_ = std::make_unique<StatusStores>();
    dialog_ = std::make_unique<ControlCenterDialog>(stores_->sources());
  }
  void cleanup() {
    dialog_.reset();
    stores_.reset();
  }

  void aNewDialogIsCollapsedTopLevelAndTitled() {
    QCOMPARE(dialog_->size(), QSize(620, 195));
    QVERIFY(dialog_->isWindow());
    QVERIFY(!dialog_->isVisible());
    QVERIFY(!dialog_->isExpanded());
    QVERIFY(dialog_->activityTable()->isHidden());
    QCOMPARE(dialog_->windowTitle(), QString("Larkspan Backup"));
    const Qt::WindowFlags flags = dialog_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(dialog_->header()->arrowButton()->text(), QString("Recent activities"));
    QCOMPARE(dialog_->header()->accessibleName(), QString("Recent activities"));
    QCOMPARE(dialog_->activityTable()->accessibleName(), QString("Backup status"));
  }

  // A click on the header, or Space while it has the focus, flips the
  // table and the size; the window keeps its state across hide and show.
  void theHeaderOpensAndClosesTheTable_data() {
    QTest::addColumn<bool>("by_space");
    QTest::newRow("mouse click") << false;
    QTest::newRow("Space on the header") << true;
  }
  void theHeaderOpensAndClosesTheTable() {
    QFETCH(bool, by_space);
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    auto flip = [&] {
      if (by_space) {
        QTest::keyClick(dialog_->header(), Qt::Key_Space);
      } else {
        QTest::mouseClick(dialog_->header()->arrowButton(), Qt::LeftButton);
      }
    };
    flip();
    QVERIFY(dialog_->isExpanded());
    QCOMPARE(dialog_->size(), QSize(620, 420));
    QVERIFY(dialog_->activityTable()->isVisible());
    // The parts add up: 10 + 140 + 4 + 28 + 4 + 224 + 10.
    QTRY_COMPARE(dialog_->activityTable()->geometry().bottom() + 1, 410);
    dialog_->close();
    dialog_->show();
    QVERIFY(dialog_->isExpanded());
    QCOMPARE(dialog_->size(), QSize(620, 420));
    flip();
    QVERIFY(!dialog_->isExpanded());
    QCOMPARE(dialog_->size(), QSize(620, 195));
    QVERIFY(!dialog_->activityTable()->isVisible());
  }

  // F7 and F8 once give one signal each through the hub; letters and
  // arrows give none and do not close the window; Escape hides it and
  // closes its settings window, which stays.
  void theHiddenKeys() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    QSignalSpy checks(hub, &GlobalConnecter::sigCheckUpdate);
    QSignalSpy dumps(hub, &GlobalConnecter::sigDumpEvent);
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Left, Qt::Key_Down, Qt::Key_Return, Qt::Key_F5}) {
      QTest::keyClick(dialog_.get(), key);
    }
    QCOMPARE(checks.count(), 0);
    QCOMPARE(dumps.count(), 0);
    QVERIFY(dialog_->isVisible());
    QTest::keyClick(dialog_.get(), Qt::Key_F7);
    QCOMPARE(checks.count(), 1);
    QCOMPARE(dumps.count(), 0);
    QTest::keyClick(dialog_.get(), Qt::Key_F8);
    QCOMPARE(dumps.count(), 1);
    QCOMPARE(checks.count(), 1);

    Q_EMIT hub->sigSettingClicked();
    QPointer<GeneralSetting> settings = dialog_->settingWindow();
    QVERIFY(settings != nullptr && settings->isVisible());
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    QVERIFY(!dialog_->isVisible());
    QVERIFY(settings != nullptr);
    QVERIFY(!settings->isVisible());
  }

  // Settings while its window is visible does nothing; once it was closed,
  // a fresh window with the folder, connection and option pages.
  void theSettingsWindowIsKeptWhileVisibleAndReplacedOnceClosed() {
    dialog_->slotCloseSettingDialog();  // none yet: nothing to close
    QVERIFY(dialog_->settingWindow() == nullptr);
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    Q_EMIT hub->sigSettingClicked();
    QPointer<GeneralSetting> first = dialog_->settingWindow();
    QVERIFY(first != nullptr && first->isVisible());
    QCOMPARE(first->pages(), (QList<int>{GeneralSetting::kFolderPage, GeneralSetting::kConnectionPage,
                                          GeneralSetting::kOptionPage}));
    QCOMPARE(first->size(), QSize(620, 420));
    QCOMPARE(first->flag(), 0);
    Q_EMIT hub->sigSettingClicked();
    QCOMPARE(dialog_->settingWindow(), first.data());
    QCOMPARE(first->pages().size(), 3);

    Q_EMIT hub->sigCloseSettingDialog();
    QVERIFY(!first->isVisible());
    Q_EMIT hub->sigSettingClicked();
    QVERIFY(first.isNull());
    QVERIFY(dialog_->settingWindow() != nullptr && dialog_->settingWindow()->isVisible());
    QCOMPARE(dialog_->settingWindow()->pages().size(), 3);
  }

  // The hub's updates: a status update refreshes the page, an activity
  // update refreshes it too (collapsed as it is) and rebuilds the table.
  void theHubsUpdatesRefreshItWhileCollapsed() {
    QVERIFY(!dialog_->isExpanded());
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    stores_->status.setStatus(1);
    Q_EMIT hub->sigUpdateSystemStatus();
    QCOMPARE(dialog_->statusWidget()->page(), MainStatusWidget::kPaused);
    stores_->status.setStatus(4);
    FileEventItem done;
    done.path = "/home/u/done.txt";
    Q_EMIT hub->sigUpdateRecentActivities(QVector<FileEventItem>{done});
    QCOMPARE(dialog_->statusWidget()->page(), MainStatusWidget::kBackingUp);
    QCOMPARE(dialog_->activityTable()->table()->rowCount(), 1);
  }

 private:
  std::unique_ptr<StatusStores> stores_;
  std::unique_ptr<ControlCenterDialog> dialog_;
};

LARKSPAN_QT_WIDGETS_TEST(ControlCenterDialogTest);

#include "control-center-dialog_test.moc"
