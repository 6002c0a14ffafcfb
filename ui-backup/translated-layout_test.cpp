// The windows a user meets, built in every language (the three whose
// texts run longest measured first, with the program's own font, verdana 9
// at 96 DPI, over every text of the table) in a program tree of the test's
// own with the staged pictures, so that each window has its real layout,
// on an Xvfb display of the test's own with the fonts scripts/setup
// installs and nothing else (fontconfig reads a file of the build's own):
// the wizard's four pages, the control center open in each of its states,
// the settings window's pages and the restore explorer. In each, every text
// a label, button, check box, list, header, combo box or empty field shows
// must fit the width the window shows of it; a text cut with an ellipsis
// must carry its whole text as a tool tip. Every character of every
// translation, and each language's own name in the language menu, must
// have a glyph in the installed fonts.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QTextLayout>
#include <QTranslator>
#include <QtTest/QtTest>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "component/quil-icon-button.h"
#include "component/testing/kit-test-env.h"
#include "gui-data/system-db.h"
#include "lib/log.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libcommon/quil-locale.h"
#include "libui/app-folders.h"
#include "libui/system-setting.h"
#include "libui/ui-language.h"
#include "libui/ui-string-table.h"
#include "ui-backup/client-manager.h"
#include "ui-backup/control-center-dialog.h"
#include "ui-backup/main-status-widget.h"
#include "ui-backup/expanded-header.h"
#include "ui-backup/explorer/restore-explorer.h"
#include "ui-backup/settings/general-setting.h"
#include "ui-backup/testing/status-stores.h"
#include "ui-backup/wizard/wizard.h"

#ifndef LARKSPAN_TEST_FONTS_CONF
#error "the fonts of the test's own (LARKSPAN_TEST_FONTS_CONF)"
#endif

namespace {

using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;

// How the probe runs: at 96 DPI, with only the fonts of the packages
// scripts/setup installs (fontconfig reads the file when the probe's
// QApplication first needs a font). Set for the probe's process alone: the
// other tests of this program keep the machine's fonts.
component::testing::ProbeLaunch TestFonts() {
  component::testing::ProbeLaunch launch;
  launch.environment << qMakePair(QStringLiteral("FONTCONFIG_FILE"), QStringLiteral(LARKSPAN_TEST_FONTS_CONF));
  return launch;
}
constexpr int kDpi = 96;

// The probe refuses to measure with any other fonts.
bool UsesTestFonts() { return qgetenv("FONTCONFIG_FILE") == QByteArray(LARKSPAN_TEST_FONTS_CONF); }

// The program's font (ui-main.cpp).
QFont ProgramFont() { return QFont(QStringLiteral("verdana"), 9); }

// The compiled translation of `code`, installed while it lives.
class Language {
 public:
  explicit Language(const QString& code) {
    if (code != QLatin1String("enu") && translator_.load(":/" + code + ".qm")) {
      installed_ = QCoreApplication::installTranslator(&translator_);
    }
  }
  ~Language() {
    if (installed_) QCoreApplication::removeTranslator(&translator_);
  }
  bool installed() const { return installed_; }

 private:
  QTranslator translator_;
  bool installed_ = false;
};

// Every row's text in the language installed now.
QStringList TableTexts() {
  QStringList texts;
  for (int i = 0; i < UiStringTable::kRowCount; ++i) texts << UiStringTable::get(i);
  return texts;
}

// How wide the table's texts run in `code`, in pixels of the program's font.
qint64 TotalWidth(const QString& code) {
  const Language language(code);
  const QFontMetrics metrics(ProgramFont());
  qint64 total = 0;
  for (const QString& text : TableTexts()) total += metrics.horizontalAdvance(text);
  return total;
}

// The three languages whose texts run longest, longest first; the whole
// ranking goes to the test's output.
QStringList LongestLanguages() {
  QList<QPair<qint64, QString>> widths;
  for (const QString& code : QuilLocale::getLanguageList()) widths << qMakePair(TotalWidth(code), code);
  std::sort(widths.begin(), widths.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QStringList longest;
  QStringList report;
  for (const auto& w : widths) report << w.second + " " + QString::number(w.first);
  qInfo("text widths: %s", qPrintable(report.join(", ")));
  for (int i = 0; i < 3; ++i) longest << widths[i].second;
  return longest;
}

// The characters of `text` that no installed font draws in `font`: the
// glyphs Qt's font fallback gives index 0 (the empty box).
QString MissingGlyphs(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  while (layout.createLine().isValid()) {
  }
  layout.endLayout();
  QString missing;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QVector<quint32> glyphs = run.glyphIndexes();
    if (std::find(glyphs.begin(), glyphs.end(), 0u) != glyphs.end()) {
      missing += run.rawFont().familyName() + " ";
    }
  }
  return missing;
}

QString Plain(QString text) { return text.remove('&'); }

bool EndsElided(const QString& text) { return text.endsWith(QChar(0x2026)); }

// Where a widget's text would be cut, one line per text: `window` names
// the window, `translations` the texts the language has (a text of its own
// ending in an ellipsis is no cut).
QStringList CutTexts(QWidget* window, const QString& name, const QSet<QString>& translations) {
  QStringList cuts;
  const auto cut = [&](QWidget* w, const QString& text, int need, int have) {
    cuts << QStringLiteral("%1: %2 %3 \"%4\" needs %5 px, has %6")
                .arg(name, QString::fromLatin1(w->metaObject()->className()), w->objectName(), text)
                .arg(need)
                .arg(have);
  };
  const auto checkElision = [&](QWidget* w, const QString& text) {
    if (EndsElided(text) && !translations.contains(text) && (w->toolTip().isEmpty() || w->toolTip() == text)) {
      cuts << name + ": \"" + text + "\" is cut without a tool tip holding the whole text";
    }
  };
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* w : widgets) {
    if (!w->isVisible() || w->width() <= 0) continue;
    const QFontMetrics fm(w->font());
    // The part of the widget its window shows: a widget wider than its
    // parent is cut at the parent's edge.
    const int shown_right = w->visibleRegion().boundingRect().right();
    const auto shown = [&](int left, int width) { return std::min(width, shown_right - left + 1); };
    if (auto* label = qobject_cast<QLabel*>(w)) {
      const QString text = label->text();
      if (text.isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull()) continue;
      const QRect inside = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                          -label->margin());
      const bool rich = label->textFormat() == Qt::RichText ||
                        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
      if (label->wordWrap()) {
        const int need = label->heightForWidth(label->width());
        if (need > label->height() + 1) cut(label, text, need, label->height());
      } else {
        int need = 0;
        if (rich) {
          QTextDocument doc;
          doc.setDefaultFont(label->font());
          doc.setDocumentMargin(0);
          doc.setHtml(text);
          need = static_cast<int>(doc.idealWidth());
        } else {
          for (const QString& line : text.split('\n')) need = std::max(need, fm.horizontalAdvance(line));
        }
        const int have = shown(inside.left(), inside.width());
        if (need > have + 1) cut(label, text, need, have);
        checkElision(label, text);
      }
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      const QString text = Plain(button->text());
      if (text.isEmpty()) continue;
      int have = button->contentsRect().width();
      const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
      if (qobject_cast<QPushButton*>(button) != nullptr) {
        // The style's own measure of what the text and its padding need.
        const int need = button->sizeHint().width();
        have = std::min(button->width(), shown_right + 1);
        if (need > have) cut(button, text, need, have);
        checkElision(button, text);
        continue;
      }
      if (qobject_cast<QCheckBox*>(button) != nullptr || qobject_cast<QRadioButton*>(button) != nullptr) {
        QStyleOptionButton option;
        option.initFrom(button);
        const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
        have = button->style()
                   ->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option,
                                    button)
                   .width();
      }
      have = std::min(have, shown_right + 1);
      const int need = fm.horizontalAdvance(text) + icon;
      if (need > have + 1) cut(button, text, need, have);
      checkElision(button, text);
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
      for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const QRect rect = list->visualItemRect(item);
        if (rect.isEmpty()) continue;
        const QFontMetrics item_fm(item->font());
        const int icon = item->icon().isNull() ? 0 : list->iconSize().width() + 4;
        const int need = item_fm.horizontalAdvance(item->text()) + icon;
        if (need > rect.width()) cut(list, item->text(), need, rect.width());
      }
    } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
      if (header->orientation() != Qt::Horizontal || header->model() == nullptr) continue;
      const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
      for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i) || header->sectionSize(i) <= 0) continue;
        const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
        const int need = fm.horizontalAdvance(text) + margin;
        if (!text.isEmpty() && need > header->sectionSize(i)) cut(header, text, need, header->sectionSize(i));
      }
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      const QString text = edit->placeholderText();
      if (text.isEmpty() || !edit->text().isEmpty()) continue;
      const int have = edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right() - 4;
      const int need = fm.horizontalAdvance(text);
      if (need > have) cut(edit, text, need, have);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      const QString text = combo->currentText();
      if (text.isEmpty() || combo->isEditable()) continue;
      QStyleOptionComboBox option;
      option.initFrom(combo);
      const int have =
          combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
      const int need = fm.horizontalAdvance(text);
      if (need > have + 1) cut(combo, text, need, have);
    }
  }
  return cuts;
}

void Shown(QWidget* window) {
  window->show();
  window->raise();
  QVERIFY(QTest::qWaitForWindowExposed(window));
}

}  // namespace

// Run by TranslatedLayoutTest from a program tree of its own, whose staged
// pictures give every window its real layout.
class TranslatedLayoutProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Every character of every translation, and every language's own name
  // as the language menu shows it, is drawn by an installed font.
  void everyCharacterHasAGlyph() {
    QVERIFY(UsesTestFonts());
    QStringList missing;
    for (const QString& code : QuilLocale::getLanguageList()) {
      const Language language(code);
      for (const QString& text : TableTexts()) {
        const QString fonts = MissingGlyphs(text, ProgramFont());
        if (!fonts.isEmpty()) missing << code + ": \"" + text + "\" (" + fonts + ")";
      }
    }
    for (const auto& entry : LanguageTable::getInstance().getList()) {
      const QString fonts = MissingGlyphs(entry.second, ProgramFont());
      if (!fonts.isEmpty()) missing << "menu: " + entry.second + " (" + fonts + ")";
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
  }

  // Which languages run longest, measured: each is checked below with the
  // others, and must be among the languages the table is translated into.
  void longestLanguagesMeasured() {
    QVERIFY(UsesTestFonts());
    const QStringList longest = LongestLanguages();
    QCOMPARE(longest.size(), 3);
    for (const QString& code : longest) QVERIFY(QuilLocale::getLanguageList().contains(code));
    QVERIFY(!longest.contains(QStringLiteral("enu")));
  }

  // Every language, the three longest among them.
  void windowsFitTheirTexts_data() {
    QTest::addColumn<QString>("code");
    for (const QString& code : QuilLocale::getLanguageList()) QTest::newRow(qPrintable(code)) << code;
  }
  void windowsFitTheirTexts() {
    QFETCH(QString, code);
    QVERIFY(UsesTestFonts());
    const Language language(code);
    QVERIFY(language.installed() || code == QLatin1String("enu"));
    QApplication::setFont(ProgramFont());
    QSet<QString> translations;
    for (const QString& text : TableTexts()) translations.insert(text);

    TempDir dir("translated-layout");
    qputenv("HOME", QByteArray::fromStdString(dir.path("home")));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.path("xdg-config")));
    AppFolders folders;
    folders.base = QString::fromStdString(dir.path("base"));
    folders.data = folders.base + "/data";
    folders.app = QDir::cleanPath(LARKSPAN_STAGE_DIR "/Larkspan.app");
    QDir().mkpath(folders.data + "/db");
    QDir().mkpath(folders.base + "/log");
    WriteFileBytes(dir.path("levels.conf"), "ui_mgr_debug=6\n");
    QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring(dir.path("ui.log")), ustring(dir.path("levels.conf"))),
             0);
    QCOMPARE(SystemDB::initialize(ustring((folders.data + "/db/sys.sqlite").toStdString())), 0);
    (void)SystemSetting::load();
    SystemSetting::resetProxy();
    QStringList cuts;
    {
      ClientManager::Options options;
      options.folders = folders;
      options.first_ui_port = 20000 + static_cast<int>(getpid() % 20000);
      ClientManager manager(options);
      manager.showWizard();
      Wizard* wizard = manager.wizard();
      QVERIFY(wizard != nullptr);
      QVERIFY(QTest::qWaitForWindowExposed(wizard));
      const char* const pages[] = {"welcome page", "connection page", "folder page", "summary page"};
      for (const char* page : pages) {
        QCoreApplication::processEvents();
        cuts << CutTexts(wizard, QString::fromLatin1(page), translations);
        if (wizard->currentPage() < Wizard::kFinishPage) wizard->slotChangeToNextPage();
      }
      wizard->hide();
    }
    {
      ui_testing::StatusStores stores;
      stores.addConnection(1);
      stores.addTask(11, 1, "/home/user/Documents");
      stores.addTransfer(11, "/Reports/quarterly-report-2024-final-version.xlsx", 40, 1 << 20, 200000);
      ControlCenterDialog center(stores.sources());
      Shown(&center);
      center.header()->arrowButton()->click();
      QTRY_VERIFY(center.isExpanded());
      // Connecting, up to date, paused, backing up and an error.
      for (int code : {-1, 0, 1, 4, -7}) {
        stores.status.setStatus(code);
        center.statusWidget()->refresh();
        QCoreApplication::processEvents();
        cuts << CutTexts(&center, "control center, status " + QString::number(code), translations);
      }
    }
    {
      GeneralSetting settings(0);
      settings.setFixedSize(620, 420);
      settings.addFolderPage();
      settings.addConnectionPage();
      settings.addOptionPage();
      Shown(&settings);
      for (int row = 0; row < settings.pageList()->count(); ++row) {
        settings.pageList()->setCurrentRow(row);
        QCoreApplication::processEvents();
        cuts << CutTexts(&settings, "settings page " + QString::number(row), translations);
      }
    }
    {
      RestoreExplorer explorer;
      Shown(&explorer);
      cuts << CutTexts(&explorer, "explorer", translations);
    }
    SystemDB::deinitialize();
    Logger::Destroy();
    QVERIFY2(cuts.isEmpty(), qPrintable(QString::number(cuts.size()) + " cut texts:\n" + cuts.join('\n')));
  }
};
LARKSPAN_QT_WINDOW_TEST(TranslatedLayoutProbe);

class TranslatedLayoutTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void everyCharacterHasAGlyph() {
    KIT_QVERIFY_PROBE("TranslatedLayoutProbe", "everyCharacterHasAGlyph", kDpi, 1, TestFonts());
  }
  // The ranking goes to this test's output too.
  void longestLanguagesMeasured() {
    const auto run = component::testing::RunInstalledProbe("TranslatedLayoutProbe", "longestLanguagesMeasured", kDpi,
                                                           1, TestFonts());
    for (const QByteArray& line : run.out.split('\n')) {
      if (line.contains("text widths")) qInfo("%s", line.constData());
    }
    QVERIFY2(run.code == 0, component::testing::FailureLines(run.out).constData());
  }
  void windowsFitTheirTexts() {
    KIT_QVERIFY_PROBE("TranslatedLayoutProbe", "windowsFitTheirTexts", kDpi, 1, TestFonts());
  }
};
LARKSPAN_QT_TEST(TranslatedLayoutTest);

#include "translated-layout_test.moc"
