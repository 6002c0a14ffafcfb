// The kit's two combo boxes. The server list box searches the stand-in
// responder (tools/lan-responder): on loopback, the query by unicast to
// 127.0.0.1; and in two network namespaces of the test's own joined by a
// veth pair, where its broadcast is captured with tcpdump, the box itself
// running in a probe of this program inside the client's namespace (on an
// Xvfb of the probe's own, with a screenshot of the open list).
#include "component/quil-combo-box.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QtEndian>
#include <QtTest/QtTest>

#include <cstring>
#include <memory>

#include <optional>
#include <string>
#include <vector>

#include "component/lan-search/testing/lan-test-net.h"
#include "component/lan-search/udp.h"
#include "component/quil-message-sheet.h"
#include "component/testing/kit-test-env.h"
#include "component/ui-resource-manager.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "libui/testing/run-program.h"

namespace {

using lansearch::testing::FreePort;
using lansearch::testing::Queries;
using lansearch::testing::ResponderRun;

constexpr qint64 kHangMs = 60000;  // guards against a hang only

QString StyleOf(int first, int second) {
  UIResourceManager* look = UIResourceManager::getInstance();
  return look->scaleStyleSheet(look->getStyleSheet(first, 0) + look->getStyleSheet(second, 0));
}

QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

// Settings for a search on loopback: the query to the responder's port on
// 127.0.0.1 on the first pass, the answers awaited on `listen_port`, a
// time-out of one second (the search ends after two or three).
LanSearchSettings LoopbackSettings(uint16_t responder_port, uint16_t listen_port) {
  LanSearchSettings s;
  s.listenAddress = "127.0.0.1";
  s.listenPort = listen_port;
  s.timeoutSeconds = 1;
  s.queryAddress = "127.0.0.1";
  s.queryPort = responder_port;
  s.resendSeconds = -1;
  return s;
}

// A window holding an editable server box, shown and active.
struct BoxWindow {
  QWidget window;
  BHListComboBox* box = nullptr;
  explicit BoxWindow(bool editable = true) {
    auto* row = new QHBoxLayout(&window);
    row->addWidget(new QLabel("Server", &window));
    box = new BHListComboBox(&window);
    if (editable) {
      box->setEditable(true);
      box->setLineEdit(new QLineEdit(box));
    }
    row->addWidget(box);
    window.resize(420, 80);
  }
  bool Show() {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
  }
};

}  // namespace

class QuilComboBoxTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() {
    setLanSearchSettings(std::nullopt);
    QApplication::processEvents();
  }

  void plainBoxHasTheKitStyleAndAStyledDelegate() {
    QuilComboBox box;
    QCOMPARE(box.styleSheet(), StyleOf(3, 21));
    QVERIFY(!box.styleSheet().isEmpty());
    QAbstractItemDelegate* delegate = box.view()->itemDelegate();
    QVERIFY(delegate != nullptr);
    QCOMPARE(QByteArray(delegate->metaObject()->className()), QByteArray("QStyledItemDelegate"));
    QCOMPARE(delegate->parent(), &box);
  }

  void stylesAreScaledAt125() { KIT_QVERIFY_PROBE("ComboBoxScaleProbe", "bothBoxesTakeTheScaledStyles", 120); }

  void serverBoxToolTipShowsOnlyOverTheArrow() {
    QWidget window;
    auto* box = new BHListComboBox(&window);
    box->setGeometry(10, 10, 300, 30);
    window.resize(340, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(box->styleSheet(), StyleOf(22, 21));
    QCOMPARE(box->toolTip(), QString("Search for Quillmar NAS in LAN."));
    QCOMPARE(QByteArray(box->view()->itemDelegate()->metaObject()->className()), QByteArray("QStyledItemDelegate"));

    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    const QRect arrow = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
    QVERIFY(!arrow.isEmpty());
    const QPoint over_text(box->width() / 4, box->height() / 2);
    QVERIFY(!arrow.contains(over_text));

    QToolTip::hideText();
    QHelpEvent on_text(QEvent::ToolTip, over_text, box->mapToGlobal(over_text));
    QVERIFY(QApplication::sendEvent(box, &on_text));  // consumed
    QVERIFY(!QToolTip::isVisible());

    QHelpEvent on_arrow(QEvent::ToolTip, arrow.center(), box->mapToGlobal(arrow.center()));
    QApplication::sendEvent(box, &on_arrow);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QString("Search for Quillmar NAS in LAN."));
    QToolTip::hideText();
  }

  void acceptsAnswersOfType2And6Only() {
    struct Row {
      uint32_t type;
      int want;
    };
    const Row rows[] = {{2, 1}, {6, 1}, {1, 0}, {3, 0}, {0, 0}, {4, 0}, {0x102, 0}};
    auto record = std::make_unique<LanSearchRecord>();
    for (const Row& r : rows) {
      record->slot1 = r.type;
      QCOMPARE(acceptLanAnswer(record.get()), r.want);
    }
    QCOMPARE(acceptLanAnswer(nullptr), -1);
    QCOMPARE(collectLanAnswer(nullptr), -1);
  }

  void collectKeepsTheFirstAnswerPerAddressUpToItsLimit() {
    clearLanSearchResults();
    auto record = std::make_unique<LanSearchRecord>();
    const auto answer = [&](uint32_t address_be, const char* name) {
      std::memset(record.get(), 0, sizeof *record);
      record->slot1 = 2;
      record->slot18 = address_be;
      std::strncpy(record->slot17, name, sizeof record->slot17);
      QCOMPARE(collectLanAnswer(record.get()), 0);
    };
    answer(qToBigEndian(0xC0A80114u), "first");  // 192.168.1.20
    answer(qToBigEndian(0xC0A80114u), "second");
    QCOMPARE(lanSearchResults().size(), 1);
    QCOMPARE(lanAnswerAddress(lanSearchResults().first()), QString("192.168.1.20"));
    QCOMPARE(QByteArray(lanSearchResults().first().slot17), QByteArray("first"));
    // A machine answering under ever new addresses fills the list to its
    // limit and no further.
    for (uint32_t i = 1; i <= 1500; ++i) answer(qToBigEndian(0x0A000000u + i), "flood");
    QCOMPARE(lanSearchResults().size(), kMaxLanServers);
    clearLanSearchResults();
  }

  void searchListsOneEntryPerAddressInTextOrder() {
    const uint16_t listen_port = FreePort();
    ResponderRun nas;
    const std::string name36(36, 'N');
    QVERIFY(nas.Start("", "--port 0 --answer-port " + std::to_string(listen_port) +
                              " --answer-queries 1 --garbage --complete-setting"
                              " --answer 10.0.0.9=nine --answer 192.168.1.20=a --typed 1:10.1.1.1=query"
                              " --answer 10.0.0.10=ten --typed 3:10.3.3.3=setting --answer 192.168.1.3=b"
                              " --typed 6:10.6.6.6=six --answer 192.168.1.20=z --answer 10.0.0.36=" +
                              name36 + " --unknown-last-id"));
    setLanSearchSettings(LoopbackSettings(nas.port(), listen_port));
    BoxWindow w;
    QVERIFY(w.Show());
    w.box->lineEdit()->setText("typed before");

    // While it searches, the window is masked and the sheet says so.
    QString sheet_text;
    QTimer::singleShot(300, [&] {
      for (QuilMessageSheet* sheet : w.window.findChildren<QuilMessageSheet*>()) {
        if (sheet->isVisible()) {
          for (QLabel* label : sheet->findChildren<QLabel*>()) sheet_text += label->text();
        }
      }
    });
    QElapsedTimer took;
    took.start();
    w.box->showPopup();
    QVERIFY(took.elapsed() < kHangMs);
    QVERIFY2(sheet_text.contains("Searching..."), qPrintable(sheet_text));

    QCOMPARE(Items(*w.box), QStringList({"10.0.0.10(ten)", "10.0.0.36(" + QString::fromStdString(name36) + ")",
                                         "10.0.0.9(nine)", "10.6.6.6(six)", "192.168.1.20(a)", "192.168.1.3(b)"}));
    QCOMPARE(w.box->itemData(4).toString(), QString("192.168.1.20"));
    QCOMPARE(w.box->itemData(0).toString(), QString("10.0.0.10"));
    QVERIFY(w.box->itemIcon(0).isNull());
    QCOMPARE(w.box->lineEdit()->text(), QString());
    QVERIFY(w.box->view()->isVisible());  // the list opened
    w.box->hidePopup();

    // The next opening searches again and starts from an empty list: this
    // time nobody answers.
    w.box->lineEdit()->setText("again");
    w.box->showPopup();
    QCOMPARE(w.box->count(), 0);
    QCOMPARE(w.box->lineEdit()->text(), QString());
    w.box->hidePopup();
    const std::vector<std::string> queries = Queries(nas.Stop());
    QCOMPARE(queries.size(), size_t{2});
  }

  void spaceKeyOpensTheListAndSearches() {
    const uint16_t listen_port = FreePort();
    ResponderRun nas;
    QVERIFY(nas.Start("", "--port 0 --answer-port " + std::to_string(listen_port) + " --answer 10.9.9.9=space"));
    setLanSearchSettings(LoopbackSettings(nas.port(), listen_port));
    BoxWindow w(/*editable=*/false);
    QVERIFY(w.Show());
    w.box->setFocus();
    QTest::keyClick(w.box, Qt::Key_Space);
    QCOMPARE(Items(*w.box), QStringList({"10.9.9.9(space)"}));
    QVERIFY(w.box->view()->isVisible());
    w.box->hidePopup();
    QCOMPARE(Queries(nas.Stop()).size(), size_t{1});
  }

  void withoutAnActiveWindowTheListIsFilledButStaysClosed() {
    const uint16_t listen_port = FreePort();
    ResponderRun nas;
    QVERIFY(nas.Start("", "--port 0 --answer-port " + std::to_string(listen_port) + " --answer 10.0.0.1=left"));
    setLanSearchSettings(LoopbackSettings(nas.port(), listen_port));
    BoxWindow w;
    QVERIFY(w.Show());
    // The user leaves the program while it searches.
    QTimer::singleShot(300, &w.window, [&] { w.window.hide(); });
    w.box->showPopup();
    QCOMPARE(QApplication::activeWindow(), nullptr);
    QCOMPARE(Items(*w.box), QStringList({"10.0.0.1(left)"}));
    QVERIFY(!w.box->view()->isVisible());
    nas.Stop();
  }

  void aFailedSearchLeavesWhatItHas() {
    // A listening address that is not this computer's: the search fails at
    // once; the list is emptied, no message is shown (and Qt opens no empty
    // list).
    LanSearchSettings s = LoopbackSettings(FreePort(), FreePort());
    s.listenAddress = "192.0.2.1";
    setLanSearchSettings(s);
    BoxWindow w;
    QVERIFY(w.Show());
    w.box->addItem("stale(old)", "stale");
    w.box->showPopup();
    QCOMPARE(w.box->count(), 0);
    QVERIFY(w.window.findChildren<QuilMessageSheet*>().isEmpty());  // the wait sheet is gone
    QCOMPARE(QApplication::activeWindow(), &w.window);
  }

  void settingsComeFromTheEnvironmentWhenNotSet() {
    qputenv("LARKSPAN_LAN_SEARCH_ADDRESS", "192.168.1.255");
    qputenv("LARKSPAN_LAN_SEARCH_PORT", "19999");
    qputenv("LARKSPAN_LAN_SEARCH_ADAPTERS", "lan0,lan1");
    // Settings that were set win over the environment.
    setLanSearchSettings(LanSearchSettings());
    LanSearchSettings from_env = lanSearchSettings();
    QCOMPARE(from_env.queryAddress, QString("127.255.255.255"));
    setLanSearchSettings(std::nullopt);
    from_env = lanSearchSettings();
    QCOMPARE(from_env.queryAddress, QString("192.168.1.255"));
    QCOMPARE(from_env.queryPort, quint16(19999));
    QCOMPARE(from_env.listenPort, quint16(19999));
    QCOMPARE(from_env.adapters, QString("lan0,lan1"));
    qputenv("LARKSPAN_LAN_SEARCH_ADDRESS", "not an address");
    qputenv("LARKSPAN_LAN_SEARCH_PORT", "70000");
    qunsetenv("LARKSPAN_LAN_SEARCH_ADAPTERS");
    from_env = lanSearchSettings();
    const LanSearchSettings defaults;
    QCOMPARE(from_env.queryAddress, defaults.queryAddress);
    QCOMPARE(from_env.queryPort, defaults.queryPort);
    QCOMPARE(from_env.adapters, QString());
    qunsetenv("LARKSPAN_LAN_SEARCH_ADDRESS");
    qunsetenv("LARKSPAN_LAN_SEARCH_PORT");
    // The defaults: loopback only, no adapter.
    QCOMPARE(defaults.queryAddress, QString("127.255.255.255"));
    QCOMPARE(defaults.adapters, QString());
    QCOMPARE(defaults.listenPort, quint16(9999));
    QCOMPARE(defaults.queryPort, quint16(9999));
    QCOMPARE(defaults.timeoutSeconds, 4);
    QCOMPARE(defaults.resendSeconds, 4);
  }

  // ---- In two network namespaces of the test's own ----

  void broadcastSearchInTwoNamespaces() {
    LARKSPAN_QREQUIRE_PROGRAM("ip");
    LARKSPAN_QREQUIRE_PROGRAM("tcpdump");
    LARKSPAN_QREQUIRE_PROGRAM("import");
    lansearch::testing::LanPair net;
    LARKSPAN_QREQUIRE_PEER(net.Start(), "network namespaces are not permitted here (needs root)");
    ResponderRun nas;
    QVERIFY(nas.Start(net.nas.Prefix(), "--listen 0.0.0.0 --complete-setting --answer 192.168.1.20=a"
                                        " --answer 192.168.1.3=b --typed 1:192.168.1.30=query"
                                        " --typed 3:192.168.1.31=setting --answer 192.168.1.20=z"));
    lansearch::testing::Capture capture;
    const QString pcap = QDir::tempPath() + "/lan0.pcap";
    QVERIFY(capture.Start(net.client, lansearch::testing::kClientAdapter, pcap.toStdString()));

    component::testing::ProbeLaunch launch;
    launch.prefix = QString::fromStdString(net.client.Prefix()).split(' ', Qt::SkipEmptyParts);
    launch.environment = {{"LARKSPAN_LAN_SEARCH_ADDRESS", "255.255.255.255"},
                          {"LARKSPAN_LAN_SEARCH_ADAPTERS", lansearch::testing::kClientAdapter}};
    const auto run = component::testing::RunInstalledProbe("ServerBoxNamespaceProbe", "listsTheLanAnswers", 96, 1,
                                                           launch);
    const lansearch::testing::CaptureResult captured = capture.Stop();
    const std::vector<std::string> queries = Queries(nas.Stop());
    QVERIFY2(run.code == 0, component::testing::FailureLines(run.out).constData());
    const QByteArray elapsed_line = run.out.mid(run.out.indexOf("SEARCH-MS "), 20).split('\n').first();
    qInfo("%s", elapsed_line.constData());

    // The query out of lan0: 45 bytes from its address and port 1234 to the
    // broadcast address, in a frame from its MAC that it also carries.
    QVERIFY2(captured.frames > 0, "nothing captured");
    int bound_queries = 0;
    for (const lansearch::testing::CapturedDatagram& d : captured.datagrams) {
      if (d.source != lansearch::testing::kClientAddress || d.source_port != kLanQuerySourcePort) continue;
      ++bound_queries;
      QCOMPARE(d.destination, std::string("255.255.255.255"));
      QCOMPARE(d.destination_port, uint16_t{9999});
      QCOMPARE(d.payload.size(), size_t{45});
      QCOMPARE(d.source_mac, std::string(lansearch::testing::kClientMac));
      QCOMPARE(std::string(d.payload.end() - 17, d.payload.end()), std::string(lansearch::testing::kClientMac));
    }
    QCOMPARE(bound_queries, 1);  // once in the whole search
    QVERIFY(!queries.empty());
  }

  void defaultSettingsSendNothingOnTheVeth() {
    LARKSPAN_QREQUIRE_PROGRAM("ip");
    LARKSPAN_QREQUIRE_PROGRAM("tcpdump");
    lansearch::testing::LanPair net;
    LARKSPAN_QREQUIRE_PEER(net.Start(), "network namespaces are not permitted here (needs root)");
    ResponderRun nas;
    QVERIFY(nas.Start(net.nas.Prefix(), "--listen 0.0.0.0 --answer 192.168.1.20=a"));
    lansearch::testing::Capture on_veth, on_loopback;
    QVERIFY(on_veth.Start(net.client, lansearch::testing::kClientAdapter, (QDir::tempPath() + "/lan0.pcap").toStdString()));
    QVERIFY(on_loopback.Start(net.client, "lo", (QDir::tempPath() + "/lo.pcap").toStdString()));

    component::testing::ProbeLaunch launch;
    launch.prefix = QString::fromStdString(net.client.Prefix()).split(' ', Qt::SkipEmptyParts);
    launch.environment = {{"LARKSPAN_LAN_SEARCH_ADDRESS", ""},
                          {"LARKSPAN_LAN_SEARCH_PORT", ""},
                          {"LARKSPAN_LAN_SEARCH_ADAPTERS", ""}};
    const auto run =
        component::testing::RunInstalledProbe("ServerBoxDefaultsProbe", "searchesLoopbackOnly", 96, 1, launch);
    const lansearch::testing::CaptureResult veth = on_veth.Stop();
    const lansearch::testing::CaptureResult loopback = on_loopback.Stop();
    QVERIFY2(run.code == 0, component::testing::FailureLines(run.out).constData());

    QCOMPARE(veth.frames, 0);  // nothing at all on the veth
    QVERIFY(Queries(nas.Stop()).empty());
    // The one query went to lo's broadcast address: the 26 bytes of fields
    // 164, 166 and 1, no adapter's address in it.
    int queries = 0;
    for (const lansearch::testing::CapturedDatagram& d : loopback.datagrams) {
      if (d.destination != "127.255.255.255") continue;
      ++queries;
      QCOMPARE(d.destination_port, uint16_t{9999});
      QCOMPARE(d.payload.size(), size_t{26});
    }
    QCOMPARE(queries, 1);
  }
};

// Run at 120 DPI in a program tree of its own.
class ComboBoxScaleProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void bothBoxesTakeTheScaledStyles() {
    UIResourceManager* look = UIResourceManager::getInstance();
    QCOMPARE(look->getScale(), 1.25);
    QuilComboBox plain;
    BHListComboBox server;
    const QString raw = look->getStyleSheet(3, 0) + look->getStyleSheet(21, 0);
    QCOMPARE(plain.styleSheet(), look->scaleStyleSheet(raw));
    QVERIFY(plain.styleSheet() != raw);  // pixel lengths grew
    QCOMPARE(server.styleSheet(), look->scaleStyleSheet(look->getStyleSheet(22, 0) + look->getStyleSheet(21, 0)));
  }
};

// Run inside the client's network namespace on an Xvfb of its own, with
// the search's settings in its environment (a broadcast out of lan0).
class ServerBoxNamespaceProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void listsTheLanAnswers() {
    BoxWindow w;
    // The kit's plain box beside it, for the screenshot.
    auto* plain = new QuilComboBox(&w.window);
    plain->addItems({"All file types", "Documents", "Pictures"});
    w.window.layout()->addWidget(plain);
    w.window.resize(600, 80);
    QVERIFY(w.Show());
    QElapsedTimer took;
    took.start();
    w.box->showPopup();
    const qint64 ms = took.elapsed();
    std::printf("SEARCH-MS %lld\n", static_cast<long long>(ms));
    std::fflush(stdout);
    // Both answers for 192.168.1.20 give one entry, the first's; the
    // addresses sort as text; types 1 and 3 are not listed.
    QCOMPARE(Items(*w.box), QStringList({"192.168.1.20(a)", "192.168.1.3(b)"}));
    // Four seconds' time-out: never sooner (the ceiling guards a hang).
    QVERIFY2(ms >= 4000, qPrintable(QString::number(ms)));
    QVERIFY(ms < kHangMs);
    QVERIFY(w.box->view()->isVisible());
    QTest::qWait(200);

    const QString shot = QDir::tempPath() + "/server-list.png";
    const auto run = libui::testing::RunProgram("import", {"-window", "root", shot});
    QVERIFY2(run.code == 0, run.out.constData());
    const QString keep = qEnvironmentVariable("KIT_KEEP_SCREENSHOTS");
    if (!keep.isEmpty()) QFile::copy(shot, keep + "/server-list.png");
    // The open list lies below the box, inside the screen.
    const QImage image(shot);
    QVERIFY(!image.isNull());
    QWidget* popup = w.box->view()->window();
    const QRect list = QRect(popup->mapToGlobal(QPoint(0, 0)), popup->size());
    QVERIFY(list.top() >= w.box->mapToGlobal(QPoint(0, w.box->height() / 2)).y());
    QVERIFY(image.rect().contains(list));
    w.box->hidePopup();
  }
};

// Run inside the client's network namespace with no search settings at all.
class ServerBoxDefaultsProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void searchesLoopbackOnly() {
    BoxWindow w;
    QVERIFY(w.Show());
    QElapsedTimer took;
    took.start();
    w.box->showPopup();
    QVERIFY(took.elapsed() >= 4000);
    QCOMPARE(w.box->count(), 0);
    w.box->hidePopup();
  }
};

LARKSPAN_QT_WIDGETS_TEST(QuilComboBoxTest);
LARKSPAN_QT_WIDGETS_TEST(ComboBoxScaleProbe);
LARKSPAN_QT_WINDOW_TEST(ServerBoxNamespaceProbe);
LARKSPAN_QT_WIDGETS_TEST(ServerBoxDefaultsProbe);
#include "quil-combo-box_test.moc"
