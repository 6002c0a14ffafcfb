// The installed user guides as the help window shows them (offscreen, no
// help host: the installed copy at once) from the staged program tree: for
// each UI language the guide of its folder, written in that language (its
// own lang attribute, not the English text), with every section the
// contents list names; a click on each entry of the contents brings its
// section to the top of the window; every picture the guide shows loads.
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QtTest/QtTest>

#include <memory>

#include "lib/log.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/app-folders.h"
#include "libui/ui-language.h"
#include "ui-backup/help-window.h"

namespace {

using larkspan::testing::TempDir;

constexpr int kCeilingMs = 10000;  // the offline page shows at once; guards against a hang only

QString StagedApp() { return QDir::cleanPath(QStringLiteral(LARKSPAN_STAGE_DIR "/Larkspan.app")); }

QString PageText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The links of the document to anchors of its own ("#name"), in order,
// each with its place in the text.
QList<QPair<QString, int>> InternalLinks(const QTextDocument* document) {
  QList<QPair<QString, int>> links;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QString href = fragment.charFormat().anchorHref();
      if (href.startsWith('#')) links << qMakePair(href.mid(1), fragment.position());
    }
  }
  return links;
}

// Where the anchor `name` is in the text, or -1.
int AnchorPosition(const QTextDocument* document, const QString& name) {
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      if (it.fragment().charFormat().anchorNames().contains(name)) return it.fragment().position();
    }
  }
  return -1;
}

// The pictures the document shows.
QStringList Images(const QTextDocument* document) {
  QStringList images;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (format.isImageFormat()) images << format.toImageFormat().name();
    }
  }
  return images;
}

}  // namespace

class HelpGuidesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    dir_ = std::make_unique<TempDir>("help-guides");
    larkspan::testing::WriteFileBytes(dir_->path("levels.conf"), "ui_debug=7\n");
    QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring(dir_->path("ui.log")), ustring(dir_->path("levels.conf"))),
             0);
  }
  void cleanupTestCase() {
    Logger::Destroy();
    dir_.reset();
  }

  void eachLanguageReadsItsGuide_data() {
    QTest::addColumn<QString>("ui_language");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("lang");  // the page's lang attribute
    QTest::newRow("English") << "enu" << "enu" << "en";
    QTest::newRow("German") << "deu" << "ger" << "de";
    QTest::newRow("French") << "fra" << "fre" << "fr";
    QTest::newRow("Spanish") << "esn" << "spn" << "es";
    QTest::newRow("Italian") << "ita" << "ita" << "it";
    QTest::newRow("Dutch") << "nld" << "nld" << "nl";
    QTest::newRow("Polish") << "plk" << "plk" << "pl";
    QTest::newRow("Czech") << "csy" << "csy" << "cs";
    QTest::newRow("Russian") << "rus" << "rus" << "ru";
    QTest::newRow("Japanese") << "jpn" << "jpn" << "ja";
    QTest::newRow("Korean") << "krn" << "krn" << "ko";
    QTest::newRow("simplified Chinese") << "chs" << "chs" << "zh-CN";
    QTest::newRow("traditional Chinese") << "cht" << "cht" << "zh-TW";
    // The languages without a guide of their own read the English one.
    QTest::newRow("Danish reads English") << "dan" << "enu" << "en";
    QTest::newRow("Brazilian Portuguese reads English") << "ptb" << "enu" << "en";
  }
  void eachLanguageReadsItsGuide() {
    QFETCH(QString, ui_language);
    QFETCH(QString, folder);
    QFETCH(QString, lang);
    setUILanguage(ui_language);
    HelpWindow::Options options;
    options.folders = AppFoldersFrom(StagedApp() + "/bin");
    HelpWindow window(options, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(window.state() == HelpWindow::State::kOffline, kCeilingMs);
    QCOMPARE(window.offlineFolder(), StagedApp() + "/help/" + folder);
    const QString page = PageText(window.offlineFolder() + "/larkspanbackup.html");
    QVERIFY(page.contains("<html lang=\"" + lang + "\">"));
    if (folder != QLatin1String("enu")) {
      const QString english = PageText(StagedApp() + "/help/enu/larkspanbackup.html");
      QVERIFY(!english.isEmpty());
      QVERIFY2(page != english, qPrintable(folder));
      QVERIFY(!window.browser()->toPlainText().contains("Restoring files and folders"));
    }

    window.resize(700, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTextBrowser* browser = window.browser();
    const QTextDocument* document = browser->document();
    const QList<QPair<QString, int>> links = InternalLinks(document);
    // The contents, every section it names, and the way back.
    QVERIFY2(links.size() >= 9, qPrintable(QString::number(links.size())));
    QScrollBar* bar = browser->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    for (const auto& link : links) {
      const int target = AnchorPosition(document, link.first);
      QVERIFY2(target >= 0, qPrintable("no anchor " + link.first));
      // From the link's own place, a click on it.
      QTextCursor at(browser->document());
      at.setPosition(link.second + 1);
      browser->setTextCursor(at);
      browser->ensureCursorVisible();
      const QPoint click = browser->cursorRect(at).center();
      QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, click);
      QTextCursor anchor(browser->document());
      anchor.setPosition(target);
      // The section's start is at the top, or the page has scrolled as far
      // as it goes.
      QTRY_VERIFY2_WITH_TIMEOUT(
          (browser->cursorRect(anchor).top() >= -2 && browser->cursorRect(anchor).top() < 40) ||
              bar->value() == bar->maximum(),
          qPrintable(link.first + " at " + QString::number(browser->cursorRect(anchor).top())), kCeilingMs);
    }

    const QStringList images = Images(document);
    QCOMPARE(images.size(), 5);
    for (const QString& image : images) {
      const QVariant loaded = browser->loadResource(QTextDocument::ImageResource, QUrl(image));
      QVERIFY2(loaded.isValid() && !loaded.toByteArray().isEmpty(), qPrintable(folder + ": " + image));
    }
  }

 private:
  std::unique_ptr<TempDir> dir_;
};
LARKSPAN_QT_WIDGETS_TEST(HelpGuidesTest);

#include "help-guides_test.moc"
