// The error-report gate: which failures of a run of retries reach the GUI.
#include "client/core/error-report-gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/protocol/error-codes/error-codes.h"

namespace {

// One step of a run: a failure (with whether its record is sent), or an
// event that ends states.
struct Step {
  enum Kind { kFail, kAnswered, kSucceeded, kForgetConnection, kForgetTask } kind;
  uint64_t conn_id = 1;
  uint64_t sess_id = 11;
  const char* path = "";
  int code = 0;
  // Passed straight to the gate, which does not look the code up; the steps must set it as the
  // error table would.
  bool connection_type = false;
  bool want_sent = false;  // for kFail
};

// ERR_LOCAL_DISKFULL goes through here too, although its state is the connection's: the gate knows
// it by its code, without `connection_type`.
Step Fail(const char* path, int code, bool want_sent, uint64_t sess_id = 11, uint64_t conn_id = 1) {
  return Step{Step::kFail, conn_id, sess_id, path, code, false, want_sent};
}
// The path is given but does not matter: a failure of connection type is judged by connection and
// code, so /a, /b and the empty path count as one.
Step FailConnection(int code, bool want_sent, uint64_t conn_id = 1, const char* path = "/a") {
  return Step{Step::kFail, conn_id, 11, path, code, true, want_sent};
}
Step Answered(uint64_t conn_id = 1) { return Step{Step::kAnswered, conn_id}; }
Step Succeeded(const char* path, uint64_t sess_id = 11, uint64_t conn_id = 1) {
  return Step{Step::kSucceeded, conn_id, sess_id, path};
}
Step ForgetConnection(uint64_t conn_id = 1) { return Step{Step::kForgetConnection, conn_id}; }
// The connection id is only a filler; ForgetTask takes the task alone.
Step ForgetTask(uint64_t sess_id = 11) { return Step{Step::kForgetTask, 1, sess_id}; }

TEST(ErrorReportGateTest, TellsEachChangeOfAConnectionsOrAFilesStateOnce) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // One code is remembered per file, not a history: ERR_LOCKED_FILE, ERR_QUOTA, ERR_LOCKED_FILE on
  // one path are three changes and three records. A connection has two codes, so ERR_AUTH and
  // ERR_LOCAL_DISKFULL can alternate and are told once each. In the row of the answered connection
  // with a full disk, the answer clears the server code alone; the local code still equals the
  // next ERR_LOCAL_DISKFULL and still holds back the ERR_QUOTA of /c.
  const Case kCases[] = {
      {"retries of one file's failure are told once",
       {Fail("/a", ERR_LOCKED_FILE, true), Fail("/a", ERR_LOCKED_FILE, false), Fail("/a", ERR_LOCKED_FILE, false)}},
      {"each file is told for itself", {Fail("/a", ERR_LOCKED_FILE, true), Fail("/b", ERR_LOCKED_FILE, true)}},
      {"the same path of another task is another file",
       {Fail("/a", ERR_QUOTA, true), Fail("/a", ERR_QUOTA, true, 12)}},
      {"a file failing with another code is told again",
       {Fail("/a", ERR_LOCKED_FILE, true), Fail("/a", ERR_QUOTA, true), Fail("/a", ERR_LOCKED_FILE, true)}},
      {"a file that succeeded and fails again is told again",
       {Fail("/a", ERR_LOCKED_FILE, true), Succeeded("/a"), Fail("/a", ERR_LOCKED_FILE, true)}},
      {"another file's success leaves a file's state",
       {Fail("/a", ERR_LOCKED_FILE, true), Succeeded("/b"), Fail("/a", ERR_LOCKED_FILE, false)}},
      {"a task's record is told once for all its files",
       {Fail("", ERR_SYNCFOLDER_MISS, true), Fail("", ERR_SYNCFOLDER_MISS, false)}},
      {"any work of the task that succeeds ends the task's state",
       {Fail("", ERR_QUOTA, true), Succeeded("/b"), Fail("", ERR_QUOTA, true)}},
      {"an authentication failure of every file is told once for the connection",
       {FailConnection(ERR_AUTH, true, 1, "/a"), FailConnection(ERR_AUTH, false, 1, "/b"),
        FailConnection(ERR_AUTH, false, 1, "")}},
      {"the engine's full disk is told once for the connection, whatever the task",
       {Fail("/a", ERR_LOCAL_DISKFULL, true), Fail("/b", ERR_LOCAL_DISKFULL, false),
        Fail("/a", ERR_LOCAL_DISKFULL, false, 12)}},
      {"another connection is told for itself",
       {FailConnection(ERR_AUTH, true, 1), FailConnection(ERR_AUTH, true, 2)}},
      {"files wait while their connection fails, and are told once it works",
       {FailConnection(ERR_AUTH, true), Fail("/a", ERR_QUOTA, false), Fail("/b", ERR_LOCKED_FILE, false),
        Answered(), Fail("/a", ERR_QUOTA, true), Fail("/b", ERR_LOCKED_FILE, true)}},
      {"files of another connection are told meanwhile",
       {FailConnection(ERR_AUTH, true, 1), Fail("/a", ERR_QUOTA, true, 11, 2)}},
      {"an answer ends an authentication failure: the next is told",
       {FailConnection(ERR_AUTH, true), Answered(), FailConnection(ERR_AUTH, true)}},
      {"an answer does not end a full local disk",
       {Fail("/a", ERR_LOCAL_DISKFULL, true), Answered(), Fail("/b", ERR_LOCAL_DISKFULL, false),
        Fail("/c", ERR_QUOTA, false)}},
      {"work that succeeded ends a full local disk",
       {Fail("/a", ERR_LOCAL_DISKFULL, true), Succeeded("/x"), Fail("/a", ERR_LOCAL_DISKFULL, true)}},
      {"a connection failure of another code is told",
       {FailConnection(ERR_AUTH, true), FailConnection(ERR_SSL_CHANGE, true), FailConnection(ERR_SSL_CHANGE, false)}},
      {"a full disk beside an authentication failure is told once each",
       {FailConnection(ERR_AUTH, true), Fail("/a", ERR_LOCAL_DISKFULL, true), FailConnection(ERR_AUTH, false),
        Fail("/b", ERR_LOCAL_DISKFULL, false)}},
      {"a reloaded connection's failure is told again",
       {FailConnection(ERR_AUTH, true), ForgetConnection(), FailConnection(ERR_AUTH, true)}},
      {"a removed task's files are told again",
       {Fail("/a", ERR_LOCKED_FILE, true), Fail("/b", ERR_QUOTA, true, 12), ForgetTask(),
        Fail("/a", ERR_LOCKED_FILE, true), Fail("/b", ERR_QUOTA, false, 12)}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A gate of its own for each row; the process-wide one would carry states from row to row.
    ErrorReportGate gate;
    int index = 0;
    for (const Step& step : c.steps) {
      // Rows repeat the same failure, so the step's number is needed to tell which one went wrong.
      SCOPED_TRACE("step " + std::to_string(index++));
      switch (step.kind) {
        case Step::kFail:
          // Only failures are checked. What an ending step did shows in the answer to a failure
          // after it, so a row needs one behind that step to prove anything.
          EXPECT_EQ(gate.ShouldReport(step.conn_id, step.sess_id, step.path, step.code, step.connection_type),
                    step.want_sent);
          break;
        case Step::kAnswered: gate.ConnectionAnswered(step.conn_id); break;
        case Step::kSucceeded: gate.Succeeded(step.conn_id, step.sess_id, step.path); break;
        case Step::kForgetConnection: gate.ForgetConnection(step.conn_id); break;
        case Step::kForgetTask: gate.ForgetTask(step.sess_id); break;
      }
    }
  }
}

// The largest task id has its own files too.
TEST(ErrorReportGateTest, ForgettingTheLastTaskIdLeavesTheOthers) {
  ErrorReportGate gate;
  // No id follows this one: an end of range taken as the id plus one would wrap to 0. ForgetTask
  // walks from the task's first entry and stops at the end of the map instead.
  const uint64_t last = ~uint64_t{0};
  EXPECT_TRUE(gate.ShouldReport(1, last, "/a", ERR_LOCKED_FILE, false));
  EXPECT_TRUE(gate.ShouldReport(1, 5, "/a", ERR_LOCKED_FILE, false));
  gate.ForgetTask(last);
  // True again because the entry was dropped; the entry of task 5, which sorts before it, stays
  // and holds back the repeat below.
  EXPECT_TRUE(gate.ShouldReport(1, last, "/a", ERR_LOCKED_FILE, false));
  EXPECT_FALSE(gate.ShouldReport(1, 5, "/a", ERR_LOCKED_FILE, false));
}

}  // namespace
