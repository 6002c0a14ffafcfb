// The control center's status widget over stores of the test's own: the
// page each status code shows (and -26 keeping it), the error path winning,
// the two error-code tables, the speed, the current file, the eliding of
// the backup-failure text (translations given by a translator of the
// test's own) and file names that hold markup, read back as the label
// renders them.
#include "ui-backup/main-status-widget.h"

#include <QDateTime>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QSignalSpy>
#include <QTextDocumentFragment>
#include <QTranslator>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

#include "component/quil-button.h"
#include "lib/log.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/testing/status-stores.h"

using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using ui_testing::StatusStores;

namespace {

const char kBackupFail[] = "Failed to back up %1 due to insufficient privileges or disk space.";
const QChar kEllipsis(0x2026);

// What the label shows of an HTML text, a line break as "\n".
QString Rendered(const QString& html) {
  QString text = QTextDocumentFragment::fromHtml(html).toPlainText();
  text.replace(QChar::LineSeparator, '\n').replace(QChar::ParagraphSeparator, '\n');
  return text;
}

// A translation of one source text of the context "global".
class OneTextTranslator : public QTranslator {
 public:
  OneTextTranslator(const char* source, QString text) : source_(source), text_(std::move(text)) {}
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source_text, const char*, int) const override {
    if (qstrcmp(context, "global") == 0 && qstrcmp(source_text, source_) == 0) return text_;
    return QString();
  }

 private:
  const char* source_;
  QString text_;
};

QFont Bold(QFont font) {
  font.setWeight(75);
  return font;
}

QString LogText(const std::string& path) {
  const std::string raw = ReadFileBytes(path);
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.data()), static_cast<int>(raw.size() / 2));
}

}  // namespace

class MainStatusWidgetTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    stores_ = std::make_unique<StatusStores>();
    widget_ = std::make_unique<MainStatusWidget>(nullptr, stores_->sources());
  }
  void cleanup() {
    widget_.reset();
    stores_.reset();
  }

  // Before any status arrives.
  void aNewWidgetShowsBackupCompletedWithPause() {
    QCOMPARE(widget_->page(), MainStatusWidget::kUpToDate);
    QCOMPARE(Rendered(widget_->titleLabel()->text()), QString("Backup completed."));
    QVERIFY(widget_->titleLabel()->styleSheet().contains("#1CA600"));
    QCOMPARE(widget_->pauseButton()->text(), QString("Pause"));
    QVERIFY(widget_->pauseOnClick());
    QVERIFY(!widget_->explorerButton()->isHidden());
  }

  // Each code's page; then -26 (the registry busy) keeps every part of it.
  // The button asks for what it reads, through the hub.
  void theStatusCodeChoosesThePage_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("button");
    QTest::newRow("-1 connecting") << -1 << int(MainStatusWidget::kConnecting) << "Connecting" << "#0086E5" << "Pause";
    QTest::newRow("0 up to date") << 0 << int(MainStatusWidget::kUpToDate) << "Backup completed." << "#1CA600"
                                  << "Pause";
    QTest::newRow("3 up to date") << 3 << int(MainStatusWidget::kUpToDate) << "Backup completed." << "#1CA600"
                                  << "Pause";
    QTest::newRow("1 paused") << 1 << int(MainStatusWidget::kPaused) << "Paused" << "#78828C" << "Resume";
    QTest::newRow("2 paused") << 2 << int(MainStatusWidget::kPaused) << "Paused" << "#78828C" << "Resume";
    QTest::newRow("5 paused") << 5 << int(MainStatusWidget::kPaused) << "Paused" << "#78828C" << "Resume";
    QTest::newRow("4 backing up") << 4 << int(MainStatusWidget::kBackingUp) << "Backing up..." << "#0086E5"
                                  << "Pause";
    for (int code : {6, 100, -2, -7, -30}) {
      QTest::newRow(qPrintable(QString("%1 error").arg(code)))
          << code << int(MainStatusWidget::kError) << "Error" << "#FA4B4B" << "Resume";
    }
  }
  void theStatusCodeChoosesThePage() {
    QFETCH(int, code);
    QFETCH(int, page);
    QFETCH(QString, title);
    QFETCH(QString, colour);
    QFETCH(QString, button);
    stores_->addConnection(1);
    stores_->addTransfer(1, "/doc.txt", 10, 4096, 100);
    // Start from a page unlike the row's.
    stores_->status.setStatus(page == MainStatusWidget::kPaused ? 4 : 1);
    widget_->refresh();
    stores_->status.setStatus(code);
    widget_->refresh();
    QCOMPARE(int(widget_->page()), page);
    QCOMPARE(Rendered(widget_->titleLabel()->text()), title);
    QVERIFY2(widget_->titleLabel()->styleSheet().contains(colour), qPrintable(widget_->titleLabel()->styleSheet()));
    QCOMPARE(widget_->pauseButton()->text(), button);
    QCOMPARE(widget_->pauseOnClick(), button == "Pause");

    const QString detail = widget_->detailLabel()->text();
    const QString tool_tip = widget_->detailLabel()->toolTip();
    stores_->status.setStatus(-26);
    stores_->transfers.clear();
    widget_->refresh();
    QCOMPARE(int(widget_->page()), page);
    QCOMPARE(Rendered(widget_->titleLabel()->text()), title);
    QCOMPARE(widget_->detailLabel()->text(), detail);
    QCOMPARE(widget_->detailLabel()->toolTip(), tool_tip);
    QCOMPARE(widget_->pauseButton()->text(), button);
    QCOMPARE(widget_->pauseOnClick(), button == "Pause");

    GlobalConnecter* hub = GlobalConnecter::getInstance();
    QSignalSpy pauses(hub, &GlobalConnecter::sigPauseClicked);
    QSignalSpy resumes(hub, &GlobalConnecter::sigResumeClicked);
    widget_->pauseButton()->click();
    QCOMPARE(pauses.count(), button == "Pause" ? 1 : 0);
    QCOMPARE(resumes.count(), button == "Pause" ? 0 : 1);
  }

  // A set error path shows the error page whatever the code, -26 included;
  // an empty path hands the page back to the code.
  void anErrorPathWinsOverEveryCode_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("page_after");
    QTest::newRow("-26") << -26 << int(MainStatusWidget::kError);
    QTest::newRow("0") << 0 << int(MainStatusWidget::kUpToDate);
    QTest::newRow("3") << 3 << int(MainStatusWidget::kUpToDate);
    QTest::newRow("4") << 4 << int(MainStatusWidget::kBackingUp);
    QTest::newRow("-1") << -1 << int(MainStatusWidget::kConnecting);
    QTest::newRow("1") << 1 << int(MainStatusWidget::kPaused);
  }
  void anErrorPathWinsOverEveryCode() {
    QFETCH(int, code);
    QFETCH(int, page_after);
    stores_->status.setStatus(code);
    Q_EMIT GlobalConnecter::getInstance()->sigUpdateErrorPath(QDir::toNativeSeparators("/home/u/docs/report.pdf"));
    QCOMPARE(widget_->page(), MainStatusWidget::kError);
    widget_->refresh();
    QCOMPARE(widget_->page(), MainStatusWidget::kError);
    QVERIFY(!widget_->pauseOnClick());
    // The whole text is the tool tip; the label shows what fits of it.
    const QString whole = "Failed to back up report.pdf due to insufficient privileges or disk space.";
    QCOMPARE(Rendered(widget_->detailLabel()->toolTip()), whole);
    const QString shown = Rendered(widget_->detailLabel()->text());
    QVERIFY2(shown.startsWith("Failed to back up report.pdf ") && whole.startsWith(shown.chopped(1)),
             qPrintable(shown));

    Q_EMIT GlobalConnecter::getInstance()->sigUpdateErrorPath(QString());
    // -26 gives no page of its own: the error page stays until a code
    // comes.
    QCOMPARE(int(widget_->page()), page_after);
  }

  // The error page without a path: the first connection's code, or its
  // first failing task's; the detail and the tool tip carry the text.
  void theErrorTextComesFromTheFirstConnection_data() {
    QTest::addColumn<QList<int>>("connections");  // one error code per connection, ids 1, 2, ...
    QTest::addColumn<QList<int>>("tasks");        // error codes of the first connection's tasks
    QTest::addColumn<QString>("text");
    QTest::newRow("no connection") << QList<int>{} << QList<int>{} << "Status abnormal";
    QTest::newRow("no failing task") << QList<int>{0} << QList<int>{0, 0} << "Status abnormal";
    QTest::newRow("no task") << QList<int>{0} << QList<int>{} << "Status abnormal";
    QTest::newRow("only the first connection counts") << QList<int>{0, -6} << QList<int>{0} << "Status abnormal";
    const struct {
      int code;
      const char* text;
    } kConnection[] = {
        {-12, "User account information is unavailable."},
        {-11, "Your user account does not have sync privileges."},
        {-10, "Authentication error. Your user account has been disabled."},
        {-9, "Access from your current IP address is denied."},
        {-8, "SSL certificate has been changed."},
        {-7, "Untrusted SSL certificate"},
        {-6, "Authentication error"},
        {-5, "Server mismatched. Please correct your server address, or unlink and start a new connection."},
        {-4, "Server incompatibility. Please align the version of Larkspan Backup and Larkspan Server."},
        {-3, "Please upgrade Larkspan Backup."},
        {-2, "Please upgrade your Larkspan Server package."},
        {-1, "un mappped error code: -1"},
        {-13, "un mappped error code: -13"},
        {1, "un mappped error code: 1"},
    };
    for (const auto& c : kConnection) {
      QTest::newRow(qPrintable(QString("connection %1").arg(c.code))) << QList<int>{c.code} << QList<int>{-3} << c.text;
    }
    const struct {
      int code;
      const char* text;
    } kTask[] = {
        {-15, "Server user home service is disabled"},
        {-14, "Shared folder quota limit reached."},
        {-13, "Remote folder is disabled or is non-existent"},
        {-12, "Backup destination is read-only."},
        {-11, "Initialization failed."},
        {-10, "Synchronization folder is unmounted."},
        {-9, "Server shared folder is unmounted"},
        {-8, "un mappped error code: -8"},
        {-7, "un mappped error code: -7"},
        {-6, "Local folder missing."},
        {-5, "Out of space"},
        {-4, "Out of space"},
        {-3, "User quota limit reached."},
        {-2, "Account does not have write privileges."},
        {-1, "Remote folder is disabled or is non-existent"},
        {-16, "un mappped error code: -16"},
        {2, "un mappped error code: 2"},
    };
    for (const auto& c : kTask) {
      QTest::newRow(qPrintable(QString("task %1").arg(c.code))) << QList<int>{0} << QList<int>{c.code} << c.text;
    }
    // The walk stops at the first task that fails.
    QTest::newRow("tasks 0, -7, -3") << QList<int>{0} << QList<int>{0, -7, -3} << "un mappped error code: -7";
    QTest::newRow("tasks 0, -3, -7") << QList<int>{0} << QList<int>{0, -3, -7} << "User quota limit reached.";
  }
  void theErrorTextComesFromTheFirstConnection() {
    QFETCH(QList<int>, connections);
    QFETCH(QList<int>, tasks);
    QFETCH(QString, text);
    for (int i = 0; i < connections.size(); ++i) stores_->addConnection(i + 1, connections[i]);
    for (int i = 0; i < tasks.size(); ++i) stores_->addTask(11 + i, 1, "/local/t" + std::to_string(i), tasks[i]);
    stores_->status.setStatus(-7);
    widget_->refresh();
    QCOMPARE(widget_->page(), MainStatusWidget::kError);
    QCOMPARE(widget_->errorCodeText(), text);
    QCOMPARE(Rendered(widget_->detailLabel()->text()), text);
    QCOMPARE(widget_->detailLabel()->toolTip(), text);
  }

  // The summed rate of every transfer, shown from 11 bytes per second.
  void theSpeedShowsFromASumOf11_data() {
    QTest::addColumn<QList<double>>("rates");
    QTest::addColumn<QString>("speed");
    QTest::newRow("no transfer") << QList<double>{} << "";
    QTest::newRow("10.9") << QList<double>{10.9} << "";
    QTest::newRow("11") << QList<double>{11} << "(11 Bytes/s)";
    QTest::newRow("5.5 + 5.5") << QList<double>{5.5, 5.5} << "(11 Bytes/s)";
    QTest::newRow("1.5 KiB + 0.5 KiB") << QList<double>{1536, 512} << "(2 KB/s)";
  }
  void theSpeedShowsFromASumOf11() {
    QFETCH(QList<double>, rates);
    QFETCH(QString, speed);
    for (int i = 0; i < rates.size(); ++i) stores_->addTransfer(1, "/f" + std::to_string(i), 20, 4096, rates[i]);
    QCOMPARE(widget_->transferSpeedText(), speed);
    stores_->status.setStatus(4);
    widget_->refresh();
    const QString shown = Rendered(widget_->detailLabel()->text());
    QVERIFY2(speed.isEmpty() ? !shown.contains("/s)") : shown.contains(speed), qPrintable(shown));
  }

  // Backing up with no transfer: the count, the line break, nothing else.
  void backingUpWithoutTransfersShowsOnlyTheCount() {
    stores_->status.setUnfinished(7);
    stores_->status.setStatus(4);
    widget_->refresh();
    const QString detail = widget_->detailLabel()->text();
    QCOMPARE(detail, wrapInLineHeightDiv(wrapInSpan("Processing " + wrapInSpan("7", true) + " file(s)...", false) +
                                         "<br>"));
    QCOMPARE(Rendered(detail), QString("Processing 7 file(s)...\n"));
  }

  // The current file is the name of the lowest (task, path) key, elided in
  // the middle to what "Backing up %1" leaves of the label, in bold.
  void theCurrentFileIsTheLowestKeysNameElidedInTheMiddle() {
    stores_->addTransfer(7, "/a/first.txt");
    stores_->addTransfer(3, "/z/lowest.txt");
    stores_->addTransfer(3, "/zz/after.txt");
    QCOMPARE(widget_->currentFileText(), QString("lowest.txt"));
    stores_->status.setUnfinished(3);
    stores_->status.setStatus(4);
    widget_->refresh();
    QCOMPARE(Rendered(widget_->detailLabel()->text()),
             QString("Processing 3 file(s)...\nBacking up lowest.txt"));

    stores_->transfers.clear();
    const QString long_name = QString(60, 'a') + "-middle-" + QString(60, 'z') + ".txt";
    stores_->addTransfer(1, ("/deep/" + long_name).toStdString());
    const QString shown = widget_->currentFileText();
    QVERIFY2(shown.contains(kEllipsis), qPrintable(shown));
    QVERIFY(shown.startsWith("aaaa"));
    QVERIFY(shown.endsWith("zz.txt"));
    const QFontMetrics normal(widget_->detailLabel()->font());
    const QFontMetrics bold(Bold(widget_->detailLabel()->font()));
    QVERIFY(bold.horizontalAdvance(shown) <= 400 - normal.horizontalAdvance("Backing up "));
  }

  // Names that hold markup show as they are, on the progress line, in the
  // error text and its tool tip; nothing of them becomes a tag.
  void fileNamesWithMarkupShowLiterally_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("a tag") << "<b>x";
    QTest::newRow("an ampersand") << "a&b";
    QTest::newRow("an entity") << "&lt;kept";
    QTest::newRow("an image tag") << "x<img src=y>";
  }
  void fileNamesWithMarkupShowLiterally() {
    QFETCH(QString, name);
    stores_->addTransfer(1, ("/in/" + name).toStdString());
    stores_->status.setUnfinished(1);
    stores_->status.setStatus(4);
    widget_->refresh();
    QCOMPARE(Rendered(widget_->detailLabel()->text()), "Processing 1 file(s)...\nBacking up " + name);
    QVERIFY(!widget_->detailLabel()->text().contains("<img"));

    widget_->slotUpdateErrorPath("/home/u/" + name);
    const QString want = "Failed to back up " + name + " due to insufficient privileges or disk space.";
    const QString shown = Rendered(widget_->detailLabel()->text());
    QVERIFY2(shown.startsWith("Failed to back up " + name + " "), qPrintable(shown));
    QCOMPARE(Rendered(widget_->detailLabel()->toolTip()), want);
    QVERIFY(!widget_->detailLabel()->toolTip().contains("<img"));
  }

  // The failure text fitted into the 400 pixels of the label, in turn the
  // prefix, the bold name, the suffix, each cut at the right where the
  // width runs out.
  void theFailureTextIsCutWhereTheWidthRunsOut_data() {
    QTest::addColumn<QString>("translation");  // of err_backup_fail; empty: the English text
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shape");  // whole, name cut, suffix cut, prefix cut
    QTest::newRow("everything fits") << "Cannot back up %1 now." << "report.pdf" << "whole";
    QTest::newRow("the English text: its end is cut") << "" << "report.pdf" << "suffix cut";
    QTest::newRow("a long name") << "" << QString(200, 'n') + ".pdf" << "name cut";
    QTest::newRow("a long suffix") << "Cannot back up %1 " + QString(120, 's') << "r.pdf" << "suffix cut";
    QTest::newRow("a prefix wider than the label") << QString(200, 'W') + " %1 tail" << "r.pdf" << "prefix cut";
  }
  void theFailureTextIsCutWhereTheWidthRunsOut() {
    QFETCH(QString, translation);
    QFETCH(QString, name);
    QFETCH(QString, shape);
    OneTextTranslator translator(kBackupFail, translation);
    if (!translation.isEmpty()) QVERIFY(QCoreApplication::installTranslator(&translator));
    const QString text = translation.isEmpty() ? QString(kBackupFail) : translation;
    const QString prefix = text.section("%1", 0, 0);
    const QString suffix = text.section("%1", 1);
    widget_->slotUpdateErrorPath("/home/u/" + name);
    const QString shown = Rendered(widget_->detailLabel()->text());
    QCoreApplication::removeTranslator(&translator);

    const QFontMetrics normal(widget_->detailLabel()->font());
    const QFontMetrics bold(Bold(widget_->detailLabel()->font()));
    if (shape == "whole") {
      QCOMPARE(shown, prefix + name + suffix);
    } else if (shape == "name cut") {
      QVERIFY2(shown.startsWith(prefix) && shown.endsWith(kEllipsis), qPrintable(shown));
      const QString cut = shown.mid(prefix.size());
      QVERIFY(bold.horizontalAdvance(cut) <= 400 - normal.horizontalAdvance(prefix));
      QVERIFY(!shown.contains(suffix.trimmed()));
    } else if (shape == "suffix cut") {
      QVERIFY2(shown.startsWith(prefix + name) && shown.endsWith(kEllipsis), qPrintable(shown));
    } else {
      QCOMPARE(shown, normal.elidedText(prefix, Qt::ElideRight, 400));
      QVERIFY(shown.endsWith(kEllipsis));
      QVERIFY(!shown.contains(name));
    }
  }

  // A translation that does not split in two around "%1": an empty detail
  // and the log line; the tool tip is still set.
  void aTextThatDoesNotSplitInTwoGivesAnEmptyDetail_data() {
    QTest::addColumn<QString>("translation");
    QTest::newRow("no %1") << "Backup failed.";
    QTest::newRow("two %1") << "Failed %1 and %1.";
  }
  void aTextThatDoesNotSplitInTwoGivesAnEmptyDetail() {
    QFETCH(QString, translation);
    TempDir dir("main-status-log");
    const std::string log = dir.path("ui.log");
    WriteFileBytes(dir.path("levels.conf"), "main_status_debug = 3\n");
    QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring(log), ustring(dir.path("levels.conf"))), 0);
    OneTextTranslator translator(kBackupFail, translation);
    QVERIFY(QCoreApplication::installTranslator(&translator));
    widget_->slotUpdateErrorPath("/home/u/report.pdf");
    QCoreApplication::removeTranslator(&translator);
    Logger::Destroy();
    QCOMPARE(widget_->page(), MainStatusWidget::kError);
    QCOMPARE(widget_->detailLabel()->text(), QString());
    QVERIFY(!widget_->detailLabel()->toolTip().isEmpty());
    QVERIFY2(LogText(log).contains("Elide string failed for backup fail report.pdf"), qPrintable(LogText(log)));
  }

  // The newest history row's time; "--" when the query fails or finds
  // nothing.
  void theLastUploadTimeComesFromTheNewestHistoryRow() {
    QCOMPARE(widget_->lastBackupTimeText(), QString("--"));  // the history is not open: the query fails
    TempDir dir("main-status-history");
    QCOMPARE(stores_->history.initialize(ustring(dir.path("history.sqlite"))), 0);
    QCOMPARE(widget_->lastBackupTimeText(), QString("--"));
    for (uint32_t t : {1700000000u, 1700003600u, 1700001800u}) {
      HistoryEntry row;
      row.name = ustring("f" + std::to_string(t));
      row.path = ustring("/home/u/f" + std::to_string(t));
      row.sync_folder = ustring("/home/u");
      row.session_id = 1;
      row.update_time = t;
      QCOMPARE(stores_->history.updateFileEntry(row), 0);
    }
    // The row stored last is the newest.
    const QString want = QDateTime::fromSecsSinceEpoch(1700001800).toString("yyyy-MM-dd hh:mm:ss");
    QCOMPARE(widget_->lastBackupTimeText(), want);
    stores_->status.setStatus(1);
    widget_->refresh();
    QCOMPARE(Rendered(widget_->detailLabel()->text()), "Last uploaded:\n" + want);
    stores_->history.deinitialize();
  }

  // A backup being prepared (a task added or resumed that the engine has
  // not reported on yet) shows the backing-up page with "Preparing", never
  // "Backup completed." nor a count the engine has not told.
  void aBackupBeingPreparedShowsPreparing() {
    stores_->addConnection(1);
    stores_->status.setStatus(4, /*preparing=*/true);
    widget_->refresh();
    QCOMPARE(widget_->page(), MainStatusWidget::kBackingUp);
    QCOMPARE(Rendered(widget_->titleLabel()->text()), QString("Backing up..."));
    QCOMPARE(Rendered(widget_->detailLabel()->text()).trimmed(), QString("Preparing"));
    stores_->status.setUnfinished(1832);
    stores_->status.setStatus(4, /*preparing=*/false);
    widget_->refresh();
    QVERIFY2(Rendered(widget_->detailLabel()->text()).contains("Processing 1832 file(s)"),
             qPrintable(Rendered(widget_->detailLabel()->text())));
  }

  // An edit of a file already in the history is the newest upload too:
  // the time follows it, whatever the list holds (grouped by path, the
  // history's own listing kept the file's first row and its older time).
  void theLastUploadTimeFollowsAnEditOfAListedFile_data() {
    QTest::addColumn<QStringList>("paths");  // uploaded in this order, a second apart
    QTest::newRow("an edit of the first file") << QStringList{"a", "b", "c", "a"};
    QTest::newRow("an edit of a file twice") << QStringList{"a", "a", "b", "a"};
    QTest::newRow("new files only") << QStringList{"a", "b", "c"};
  }
  void theLastUploadTimeFollowsAnEditOfAListedFile() {
    QFETCH(QStringList, paths);
    TempDir dir("main-status-edits");
    QCOMPARE(stores_->history.initialize(ustring(dir.path("history.sqlite"))), 0);
    uint32_t t = 1700000000u;
    for (const QString& path : paths) {
      HistoryEntry row;
      row.name = ustring(path.toStdString());
      row.path = ustring("/" + path.toStdString());
      row.sync_folder = ustring("/home/u");
      row.session_id = 1;
      row.update_time = ++t;
      QCOMPARE(stores_->history.updateFileEntry(row), 0);
    }
    QCOMPARE(widget_->lastBackupTimeText(), QDateTime::fromSecsSinceEpoch(t).toString("yyyy-MM-dd hh:mm:ss"));
    stores_->history.deinitialize();
  }

  // Settings and the explorer reach the hub; the hub hides the explorer
  // button.
  void theOtherButtonsReachTheHub() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    QSignalSpy settings(hub, &GlobalConnecter::sigSettingClicked);
    QSignalSpy explorer(hub, &GlobalConnecter::sigOpenExplorerClicked);
    widget_->settingsButton()->click();
    widget_->explorerButton()->click();
    QCOMPARE(settings.count(), 1);
    QCOMPARE(explorer.count(), 1);
    Q_EMIT hub->sigShowExplorerBtn(false);
    QVERIFY(widget_->explorerButton()->isHidden());
    Q_EMIT hub->sigShowExplorerBtn(true);
    QVERIFY(!widget_->explorerButton()->isHidden());
    QCOMPARE(widget_->settingsButton()->text(), QString("Settings"));
    QCOMPARE(widget_->explorerButton()->text(), QString("Version Explorer"));
  }

 private:
  std::unique_ptr<StatusStores> stores_;
  std::unique_ptr<MainStatusWidget> widget_;
};

LARKSPAN_QT_WIDGETS_TEST(MainStatusWidgetTest);

#include "main-status-widget_test.moc"
