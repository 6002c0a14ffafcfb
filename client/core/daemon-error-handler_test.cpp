// The engine's error table as one table of every code, and the re-check of
// connection failures against the stand-in NAS.
#include "client/core/daemon-error-handler.h"

#include <gtest/gtest.h>

#include <string>

#include "client/core/testing/standin-fixture.h"

namespace {

using enginetest::StandinTest;

// Copies each byte into one char16_t without decoding UTF-8, which gives the right text only for
// ASCII; the texts compared here are ASCII.
std::u16string Wide(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

TEST(DaemonErrorTableTest, EveryCodeHasItsTextTypeAndAction) {
  constexpr ErrorType N = ERR_TYPE_NONE, S = ERR_TYPE_SESSION, C = ERR_TYPE_CONNECTION, F = ERR_TYPE_FILE;
  constexpr ErrorAction DONE = ACTION_DONE, REDO = ACTION_REDO;
  struct Case {
    int code;
    const char* text;
    bool in_table;
    ErrorType type;
    ErrorAction action;
  };
  // Texts are compared exactly, down to the space that ends the text of -19. In rows with
  // `in_table` false, the type and action are the fallback HandleError must give, since the lookup
  // finds nothing: -47 still has a text of its own but no entry, -48 has neither, and 5 shares the
  // text of -5 without sharing its entry.
  const Case kCases[] = {
      {0, "Successful", true, N, DONE},
      {-1, "Interrupted", true, N, REDO},
      {-2, "I/O error", true, N, REDO},
      {-3, "System error", true, N, REDO},
      {-4, "Invalid argument", true, N, REDO},
      {-5, "Protocal error", true, N, REDO},
      {-6, "Authentication failure", true, C, REDO},
      {-7, "Server error", true, N, REDO},
      {-8, "Event conflict", true, N, REDO},
      {-9, "Connection timeout", true, N, REDO},
      {-10, "Incompatible version", true, C, REDO},
      {-11, "No such entry", true, N, REDO},
      {-12, "Invalid username", true, N, REDO},
      {-13, "Password and username not matched", true, N, REDO},
      {-14, "BHM disabled", true, C, REDO},
      {-15, "User quota not enough", true, S, REDO},
      {-16, "Disk is full", true, S, REDO},
      {-17, "Sync Folder is miss", true, S, REDO},
      {-18, "View missing/invalid", true, S, REDO},
      {-19, "no permission ", true, S, REDO},
      {-20, "pull event by path, but the path is missing", true, S, REDO},
      {-21, "connection about by setting flag", true, N, REDO},
      {-22, "Local Disk is full", true, S, REDO},
      {-23, "file locked or no permission", true, F, REDO},
      {-24, "ssl certificate verify fail", true, C, REDO},
      {-25, "ssl certificate changed", true, C, REDO},
      {-26, "permission is read-only", true, S, REDO},
      {-27, "no permission to access", true, N, DONE},
      {-28, "retry server download on local modified", true, N, REDO},
      {-29, "server enc share not mounted", true, S, REDO},
      {-30, "sync folder not mounted", true, N, REDO},
      {-31, "sync folder not mounted", true, N, REDO},
      {-32, "no access permission", true, N, DONE},
      {-33, "build number changed", true, C, REDO},
      {-34, "file too big", true, N, DONE},
      {-35, "IP is not allowed", true, C, REDO},
      {-36, "database id is changed", true, C, REDO},
      {-37, "Otp required", true, N, REDO},
      {-38, "user max tries", true, N, REDO},
      {-39, "Invalid otp", true, N, REDO},
      {-40, "Otp enforced", true, N, REDO},
      {-41, "Share quota full", true, S, REDO},
      {-42, "Authentication failure and need wipe", true, C, REDO},
      {-43, "Server home service disabled", true, S, REDO},
      {-44, "User password expired", true, N, REDO},
      {-45, "User has no privilege", true, C, REDO},
      {-46, "User information is unavailable", true, C, REDO},
      {-47, "Query path is not found", false, N, REDO},
      {-48, "Unknown error", false, N, REDO},
      {-1000, "Unknown error", false, N, REDO},
      {5, "Protocal error", false, N, REDO},
      {47, "Query path is not found", false, N, REDO},
      {48, "Unknown error", false, N, REDO},
  };
  DaemonErrorHandler handler;
  handler.SetTaskId(7);
  Connection none;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(std::u16string(GetErrorString(c.code)), Wide(c.text));
    EXPECT_STREQ(GetErrorStringUtf8(c.code), c.text);
    // Start values that differ from the fallback pair, and an action no row expects, so a failed
    // lookup that wrote to its outputs would show.
    ErrorType type = ERR_TYPE_SESSION;
    ErrorAction action = ACTION_REDO_NOWAIT;
    EXPECT_EQ(handler.GetErrorDetail(c.code, type, action), c.in_table);
    if (c.in_table) {
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(action, c.action);
    } else {
      EXPECT_EQ(type, ERR_TYPE_SESSION) << "left unchanged";
      EXPECT_EQ(action, ACTION_REDO_NOWAIT);
    }
    // What the worker's error handler gets: it passes ERR_TYPE_NONE and
    // ACTION_DEFAULT, so no re-check runs.
    type = ERR_TYPE_NONE;
    // Both are set again because the lookup may have left ERR_TYPE_CONNECTION in `type`, as it
    // does for -6, and HandleError would take that as the order to re-check the unrouted `none`.
    action = ACTION_DEFAULT;
    handler.HandleError(c.code, none, type, action);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(action, c.action);
  }
}

TEST(DaemonErrorTableTest, PositiveCodesAreNeverEntered) {
  DaemonErrorHandler handler;
  handler.AddErrorDetail(3, ACTION_DONE, ERR_TYPE_FILE);
  ErrorType type = ERR_TYPE_NONE;
  ErrorAction action = ACTION_DEFAULT;
  // A refused code must also leave its negative alone: had 3 been entered as -3, the lookup below
  // would give ACTION_DONE instead of ACTION_REDO.
  EXPECT_FALSE(handler.GetErrorDetail(3, type, action));
  EXPECT_TRUE(handler.GetErrorDetail(-3, type, action));
  EXPECT_EQ(action, ACTION_REDO);
  // The constructor enters codes down to -46, so entering -50 has to grow the table by four
  // places. -47 to -49 then hold default details and count as present, which is why -48 is found
  // with ACTION_DEFAULT although it was not entered.
  handler.AddErrorDetail(-50, ACTION_DONE, ERR_TYPE_FILE);
  EXPECT_TRUE(handler.GetErrorDetail(-50, type, action));
  EXPECT_TRUE(handler.GetErrorDetail(-48, type, action)) << "the gap is filled";
  EXPECT_EQ(action, ACTION_DEFAULT);
}

class DaemonErrorHandlerTest : public StandinTest {
 protected:
  // A connection whose current route is the stand-in's address.
  Connection Routed(const ConnectionInfo& configured) {
    Connection conn(configured, ProxyInfo(), TunnelInfo());
    ConnectionInfo current = configured;
    current.protocol_version = 70;
    conn.setCurrentConnectionInfo(current);
    return conn;
  }
};

TEST_F(DaemonErrorHandlerTest, ConnectionFailuresAreCheckedAgainstTheServer) {
  struct Case {
    const char* name;
    const char* faults;
    int32_t configured_build;
    bool other_address;
    int want_code;  // the code whose table entry the result must be
  };
  // Each row departs from the first in one respect; the first shows that an unchanged server
  // leaves ERR_AUTH in place. In the build row the server is the usual one and the configured
  // build differs from it.
  const Case kCases[] = {
      {"same route, same server, same version", "", 4421, false, ERR_AUTH},
      {"another database id", "database_id=replaced\n", 4421, false, ERR_BH_ID_CHANGE},
      {"protocol version 69", "protocol_version=69\n", 4421, false, ERR_VERSION},
      {"protocol version 80", "protocol_version=80\n", 4421, false, ERR_VERSION},
      {"build changed from 4300 to 4421", "", 4300, false, ERR_BUILD_NUM_CHANGED},
      {"the route moved", "", 4421, true, ERR_IO},
  };
  DaemonErrorHandler handler;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Faults(c.faults);
    ConnectionInfo configured = DirectConnection(1, c.configured_build);
    Connection conn = Routed(configured);
    if (c.other_address) {
      ConnectionInfo elsewhere = conn.getCurrentConnectionInfo();
      elsewhere.server_port = 1;
      conn.setCurrentConnectionInfo(elsewhere);
    }
    // The code is checked directly because the table entry cannot tell -36, -10, -33 and -6 apart:
    // they share ERR_TYPE_CONNECTION and ACTION_REDO. HandleError then repeats the re-check on the
    // same `conn`, so the moved row also needs the first run to leave the current route as it was.
    EXPECT_EQ(handler.VerifyConnectionError(ERR_AUTH, conn), c.want_code);
    ErrorType type = ERR_TYPE_CONNECTION;
    ErrorAction action = ACTION_DEFAULT;
    handler.HandleError(ERR_AUTH, conn, type, action);
    ErrorType want_type = ERR_TYPE_NONE;
    ErrorAction want_action = ACTION_DEFAULT;
    ASSERT_TRUE(handler.GetErrorDetail(c.want_code, want_type, want_action));
    EXPECT_EQ(type, want_type);
    EXPECT_EQ(action, want_action);
  }
}

TEST_F(DaemonErrorHandlerTest, UnreachableServerTurnsAConnectionFailureIntoARetry) {
  Connection conn = Routed(DirectConnection(1));
  server_.reset();
  DaemonErrorHandler handler;
  ErrorType type = ERR_TYPE_CONNECTION;
  ErrorAction action = ACTION_DEFAULT;
  handler.HandleError(ERR_AUTH, conn, type, action);
  EXPECT_EQ(type, ERR_TYPE_NONE);
  EXPECT_EQ(action, ACTION_REDO);
}

TEST_F(DaemonErrorHandlerTest, SetAbortFlagStopsTheRecheck) {
  Connection conn = Routed(DirectConnection(1));
  int flag = 1;
  DaemonErrorHandler handler;
  handler.SetAbortFlag(&flag);
  EXPECT_EQ(handler.VerifyConnectionError(ERR_AUTH, conn), ERR_IO);
}

}  // namespace
