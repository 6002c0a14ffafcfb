// The text table without a translator: its rows as callers rely on them
// (the indexes other windows hold, the keys, the form of the texts), the
// lookup by key and the texts outside the table. The lookup through a
// translation is tested with the translation files in libcommon.
#include "libui/ui-string-table.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest/QtTest>

#include "lib/testing/qt-test-main.h"

class UiStringTableTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { UiStringTable::init(); }

  void rowsHoldWellFormedKeysAndTexts() {
    const QRegularExpression key_form(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)*$"));
    QSet<QString> keys;
    for (int i = 0; i < UiStringTable::kRowCount; ++i) {
      const QString key = QString::fromLatin1(UiStringTable::keyAt(i));
      const QString text = QString::fromUtf8(UiStringTable::englishAt(i));
      QVERIFY2(key_form.match(key).hasMatch(), qPrintable(key));
      QVERIFY2(!keys.contains(key), qPrintable(key));
      keys.insert(key);
      QVERIFY2(!text.isEmpty(), qPrintable(key));
      QVERIFY2(!text.contains("\\n") && !text.contains("\\t"), qPrintable(key));
      for (QChar c : text) QVERIFY2(c.category() != QChar::Other_Control, qPrintable(key));
      QCOMPARE(UiStringTable::get(i), text);
    }
    QCOMPARE(keys.size(), 326);
    QVERIFY(QString::fromUtf8(UiStringTable::englishAt(67)).contains(QChar(0x2026)));
    QVERIFY(UiStringTable::keyAt(326) == nullptr);
    QVERIFY(UiStringTable::englishAt(-1) == nullptr);
  }

  // Rows other windows name by index: a moved row shows another message.
  void rowsOtherWindowsName_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("first row") << 0 << "main_queue_progress" << "Progress";
    QTest::newRow("a network error") << 3 << "wizard_network_err_sync_folder_warning"
                                     << "Connection failed. Please check your network settings and try again.";
    QTest::newRow("the same text, another row") << 75 << "err_network"
                                                << "Connection failed. Please check your network settings and try again.";
    QTest::newRow("product name") << 100 << "app_name" << "Larkspan Backup";
    QTest::newRow("OK") << 102 << "btn_ok" << "OK";
    QTest::newRow("Cancel") << 64 << "btn_cancel" << "Cancel";
    QTest::newRow("June") << 1 << "month_jun" << "June";
    QTest::newRow("two placeholders") << 238 << "wizard_client_upgrade_failed" << "%1 upgrade failed (error code: %2).";
    QTest::newRow("restart for a language") << 244 << "setting_option_language_restart"
                                            << "Please restart %1 to apply the new language settings.";
    QTest::newRow("unmounted share") << 268 << "err_share_not_mounted" << "Server shared folder is unmounted";
    QTest::newRow("server changed") << 299 << "err_bh_change"
                                    << "Server mismatched. Please correct your server address, or unlink and start a new connection.";
    QTest::newRow("write privilege") << 304 << "err_share_perm" << "Account does not have write privileges.";
    QTest::newRow("the last of one release") << 310 << "schedulebkp_backup_desktop_notification"
                                             << "Show a desktop notification when a backup ends";
    QTest::newRow("the restore's last") << 319 << "restore_file_unchanged" << "%1 file already up to date";
    QTest::newRow("not a NAS of ours") << 320 << "err_not_larkspan_server"
                                       << "The server at %1 is not a Quillmar NAS with Larkspan Server. Please check the "
                                          "address and the port.";
    QTest::newRow("last row") << 325 << "setting_filter_size_unit" << "MB";
  }
  void rowsOtherWindowsName() {
    QFETCH(int, index);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QCOMPARE(QString::fromLatin1(UiStringTable::keyAt(index)), key);
    QCOMPARE(UiStringTable::get(index), text);
    QCOMPARE(UiStringTable::indexOf(key), index);
  }

  void indexOfKeys_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("index");
    QTest::newRow("capital letters") << "APP_NAME" << 100;
    QTest::newRow("mixed case") << "Err_Network" << 75;
    QTest::newRow("first key") << "main_queue_progress" << 0;
    QTest::newRow("last key") << "setting_filter_size_unit" << 325;
    QTest::newRow("no such key") << "no_such_key" << -1;
    QTest::newRow("a prefix of a key") << "app_nam" << -1;
    QTest::newRow("a key and more") << "app_name_" << -1;
    QTest::newRow("empty") << "" << -1;
  }
  void indexOfKeys() {
    QFETCH(QString, key);
    QFETCH(int, index);
    QCOMPARE(UiStringTable::indexOf(key), index);
  }

  void indexesOutsideTheTableGiveNoText() {
    for (int index : {-1, 326, 327, 100000, INT_MIN}) QVERIFY(UiStringTable::get(index).isEmpty());
  }
};
LARKSPAN_QT_TEST(UiStringTableTest);

#include "ui-string-table_test.moc"
