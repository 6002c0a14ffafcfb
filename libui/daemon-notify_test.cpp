// The engine's notifications as the GUI reads them, each record built by
// the engine's own UI_IPC builders, so that what is read here is what the
// engine sends (signed values as 64-bit two's complement).
#include "libui/daemon-notify.h"

#include <QtTest/QtTest>

#include "client/core/ui-ipc.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/qt-test-main.h"

class DaemonNotifyTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Side and action of every event type the engine reports, and one it
  // does not know.
  void fileRecordsReadAsTheEngineBuildsThem_data() {
    QTest::addColumn<int>("event_type");
    QTest::addColumn<bool>("from_server");
    QTest::addColumn<int>("want");
    const struct {
      const char* name;
      int type;
      bool server;
      int want;
    } rows[] = {
        {"local create", Event::EV_CREATE, false, 0x11}, {"local modify", Event::EV_MODIFY, false, 0x11},
        {"local remove", Event::EV_REMOVE, false, 0x12}, {"local empty", Event::EV_EMPTY, false, 0x12},
        {"local rename", Event::EV_RENAME, false, 0x14}, {"server create", Event::EV_CREATE, true, 0x21},
        {"server modify", Event::EV_MODIFY, true, 0x21}, {"server remove", Event::EV_REMOVE, true, 0x22},
        {"server rename", Event::EV_RENAME, true, 0x24}, {"an unknown type", 9, true, 0x22},
    };
    for (const auto& r : rows) QTest::newRow(r.name) << r.type << r.server << r.want;
  }
  void fileRecordsReadAsTheEngineBuildsThem() {
    QFETCH(int, event_type);
    QFETCH(bool, from_server);
    QFETCH(int, want);
    // 9 is no type of this engine's: the record is built with one and then
    // given 9, as a later engine might send it (an enum holds no 9).
    const bool known_type = event_type != 9;
    Event event;
    event.m_type = known_type ? static_cast<Event::Type>(event_type) : Event::EV_CREATE;
    event.m_mode = from_server ? Event::kServerMode : 0;
    event.m_file_type = SFT_DIRECTORY;
    event.m_path = ustring("/docs/a b");
    event.m_opt = ustring("/docs/c");
    event.m_sess_id = 0xFFFFFFFF01ull;
    PObject record = UI_IPC::BuildFileRecord("recent_file", event, 4000000000u);
    if (!known_type) record["event_type"] = uint64_t{9};
    FileNotifyEntry entry;
    entry.reason = "kept";
    QCOMPARE(ParseFileNotify(record, &entry), 1);
    QCOMPARE(entry.type, want);
    QCOMPARE(entry.session_id, 0xFFFFFFFF01ull);
    QCOMPARE(QString::fromStdString(entry.path), QString("/docs/a b"));
    QCOMPARE(QString::fromStdString(entry.opt), QString("/docs/c"));
    QCOMPARE(entry.is_dir, true);
    QCOMPARE(entry.report_time, 4000000000u);
    QCOMPARE(QString::fromStdString(entry.reason), QString("kept"));
  }

  void aRecordWithoutPathIsRefused() {
    Event event;
    event.m_type = Event::EV_CREATE;
    FileNotifyEntry entry;
    QCOMPARE(ParseFileNotify(UI_IPC::BuildFileRecord("syncing_file", event, 1), &entry), 0);
    QCOMPARE(ParseFileNotify(PObject(), &entry), 0);
  }

  // Every engine code from 0 down to the end of the list, through the
  // engine's error record: the table's code, 0 for the rest.
  void engineErrorsMapToHandlerCodes() {
    const QMap<int, int> table = {
        {ERR_AUTH, 5},           {ERR_VERSION, 14},          {ERR_BHMDISABLE, 33},        {ERR_QUOTA, 7},
        {ERR_DISKFULL, 9},       {ERR_SYNCFOLDER_MISS, 11},  {ERR_VIEW, 1},               {ERR_PERMISS, 3},
        {ERR_VIEW_PATH, 2},      {ERR_LOCAL_DISKFULL, 10},   {ERR_SSL_VERIFY_FAIL, 19},   {ERR_SSL_CHANGE, 20},
        {ERR_PERMISS_READ_ONLY, 4}, {ERR_NOT_MOUNTED, 15},   {ERR_WATCH_VOL_UMOUNT, 17},  {ERR_SESSION_INITIAL, 18},
        {ERR_BUILD_NUM_CHANGED, 16}, {ERR_IP_NOT_ALLOW, 6},  {ERR_BH_ID_CHANGE, 21},      {ERR_SHARE_QUOTA_FULL, 8},
        {ERR_AUTH_WIPE, 32},     {ERR_USER_HOME_DISABLED, 31}, {ERR_USER_NO_PRIVILEGE, 34},
        {ERR_USER_INFO_UNAVAILABLE, 35},
    };
    QCOMPARE(table.size(), 24);
    for (int code = 1; code >= ERR_MAX; --code) {
      const PObject record = UI_IPC::BuildSessionErrorRecord(3, 4, code);
      QCOMPARE(record["error_type"].asUInt64(), static_cast<uint64_t>(static_cast<int64_t>(code)));
      QCOMPARE(ErrorHandlerCodeOfEngineError(record["error_type"].asInt32()), table.value(code, 0));
    }
    QCOMPARE(ErrorHandlerCodeOfEngineError(-21), 0);
  }

  void connectionErrorsMapToHandlerCodes() {
    const int want[] = {26, 22, 23, 24, 25, 27, 28, 29, 6, 33, 34, 35};
    for (int error = -1; error >= -12; --error) QCOMPARE(ErrorHandlerCodeOfConnectionError(error), want[-error - 1]);
    for (int error : {0, 1, -13, -100}) QCOMPARE(ErrorHandlerCodeOfConnectionError(error), 0);
  }
};

LARKSPAN_QT_TEST(DaemonNotifyTest);
#include "daemon-notify_test.moc"
