// Two combo boxes of the kit.
//
// QuilComboBox: the kit's plain combo box (the options page, the explorer's
// file-filter menu): the combo style (style 3, then the scroll bars of
// style 21, scaled) and a QStyledItemDelegate on its list view, so that the
// style sheet's item rules reach the list.
//
// BHListComboBox: the server address box of the wizard's connection page
// and of the connection settings page. Each time its list opens it runs a
// LAN search for NAS servers behind a modal "Searching..." sheet
// (component/blocking-call.h) and fills the list with the servers that
// answered, in the order of their address text, each shown as
// "<address>(<name>)" with the dotted address as its data. Its tool tip
// shows only over the drop-down arrow. The pages that own it make it
// editable with a line edit of their own and react to a choice themselves.
//
// Where the search's query goes is a setting (LanSearchSettings): by
// default it goes to loopback only, so that nothing leaves the computer
// until a person sets a broadcast address and the adapters to send on.
//
// GUI thread only, but for the search worker and its hooks, which run on a
// thread of Qt's global pool while the GUI thread waits in the sheet.
#pragma once

#include <QComboBox>
#include <QList>
#include <QString>

#include <optional>

#include "component/lan-search/packet.h"

class QEvent;
class QKeyEvent;

class QuilComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit QuilComboBox(QWidget* parent = nullptr);
};

class BHListComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit BHListComboBox(QWidget* parent = nullptr);

  // Runs the search, fills the list, empties the line edit and opens the
  // list when the application still has an active window. A call while a
  // search of any box runs (from a timer or a queued call delivered inside
  // the sheet's loop) does nothing.
  void showPopup() override;

 protected:
  // A tool-tip event anywhere but over the arrow is consumed.
  bool event(QEvent* event) override;
  // Space opens the list through showPopup (and so searches).
  void keyPressEvent(QKeyEvent* event) override;
};

// Where and how long the search of the box looks. The defaults keep every
// datagram on loopback: the query goes to lo's broadcast address and out
// of no adapter.
struct LanSearchSettings {
  QString listenAddress = QStringLiteral("0.0.0.0");  // where answers are awaited
  quint16 listenPort = 9999;
  int timeoutSeconds = 4;                              // the search's time-out
  QString queryAddress = QStringLiteral("127.255.255.255");  // the query's destination
  quint16 queryPort = 9999;
  int resendSeconds = 4;                               // resend interval
  // The adapters the query goes out of: names separated by commas, "*" for
  // every Ethernet and wireless adapter, empty for none.
  QString adapters;
};

// The settings in force: those set with setLanSearchSettings, else the
// defaults with what the environment says: LARKSPAN_LAN_SEARCH_ADDRESS
// (the query's destination), LARKSPAN_LAN_SEARCH_PORT (the query's port
// and the listening port), LARKSPAN_LAN_SEARCH_ADAPTERS. A value that does
// not parse is ignored (logged). Any thread.
LanSearchSettings lanSearchSettings();
// Replaces the settings for the rest of the process (a settings page, the
// tests); std::nullopt goes back to the defaults and the environment. Any
// thread.
void setLanSearchSettings(const std::optional<LanSearchSettings>& settings);

// The answers of the last search, one per address, in arrival order, at
// most kMaxLanServers: emptied when a search starts, filled by its worker,
// read by the GUI thread once the search has ended. Shared by every
// BHListComboBox. Any thread: the list is locked (a copy comes back).
QList<LanSearchRecord> lanSearchResults();
void clearLanSearchResults();

// The search worker: one search with lanSearchSettings(), its answers into
// lanSearchResults(). Logs "Fail to search!" when the search fails.
void runLanSearch();

// The search's filter: -1 for a missing record, 1 for an answer of type 2
// or 6 (the type with its bit 4 cleared is 2), else 0.
int acceptLanAnswer(const LanSearchRecord* record);

// The search's result hook: -1 for a missing record, else 0 after adding a
// copy of the answer to lanSearchResults() unless one with the same
// address is already there or the list holds kMaxLanServers answers.
inline constexpr int kMaxLanServers = 1024;
int collectLanAnswer(const LanSearchRecord* record);

// The dotted text of a record's server address (slot 18).
QString lanAnswerAddress(const LanSearchRecord& record);
