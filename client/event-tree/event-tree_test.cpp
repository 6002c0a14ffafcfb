/*
 * Drives the event tree through scripted scenarios and a few direct tests, comparing its answers,
 * lists, counts and notifications with expected text. RunAll gives each table row a new Scenario,
 * whose Run reads a step's first word and passes the step to a handler that calls the tree and
 * checks the outcome. Steps of one row build on each other through the tree, the recorded
 * notifications and the events handed out by pop, which a later done or redo gives back. The order
 * of steps in a row therefore matters, while the rows are independent.
 */
#include "client/event-tree/event-tree.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace LKEvent {
namespace {

// Records every notification as "NAME:path".
class Recorder : public EventTreeObserver {
 public:
  // Appends to one string with single spaces between entries, so a comparison checks the order and
  // number of notifications as well as their kinds. The path is that of the event passed along,
  // which for a rename's second half is the new path.
  void Update(EventTree*, EventTreeNotification notification, const Event& event) override {
    // Indexed by the enumerator's value, so the names must follow the order of
    // EventTreeNotification, from PUSH at 0 to PATHREMOVE at 8. An enumerator added there needs a
    // name at the same position here, or the lookup reads past the array.
    static const char* const kNames[] = {"PUSH", "POP", "DONE", "REDO", "REMOVE", "ABORT", "SYNC", "UPTODATE", "PATHREMOVE"};
    if (!notes.empty()) notes += " ";
    notes += std::string(kNames[notification]) + ":" + event.GetPath();
  }
  std::string notes;
};

// A word missing from the map makes at() throw, so a misspelt type fails the test instead of
// running with some default type.
Event::EventType TypeOf(const std::string& word) {
  static const std::map<std::string, Event::EventType> kTypes = {
      {"create", Event::EV_CREATE}, {"modify", Event::EV_MODIFY}, {"remove", Event::EV_REMOVE},
      {"rename", Event::EV_RENAME}, {"renameto", Event::EV_RENAME_TO}, {"expanddelete", Event::EV_EXPAND_DELETE}};
  return kTypes.at(word);
}

// Every word other than L and S gives the unknown source, which is how the U steps reach the
// tree's refusals.
Event::EventSource SideOf(const std::string& word) {
  if (word == "L") return Event::SOURCE_LOCAL;
  if (word == "S") return Event::SOURCE_SERVER;
  return Event::SOURCE_UNKNOWN;
}

// The suffix shows the max sync id, not the sync id: a push with max=2 renders as
// Modify/Waitting#2, while one with sync=5 alone gets no suffix. The type and status words in the
// tables must match what the event's own string functions return, letter for letter.
std::string Render(const Event& event) {
  std::string text = std::string(event.GetEventTypeString()) + "/" + event.GetStatusString();
  if (event.GetMaxSyncId() != 0) text += "#" + std::to_string(event.GetMaxSyncId());
  return text;
}

// Joins with bare commas because a list step is split at white space, so one side's events have to
// stay a single word. An empty list becomes "-", which keeps the field visible in the step.
std::string RenderList(const EventList& list) {
  if (list.empty()) return "-";
  std::string text;
  for (const Event& event : list) text += (text.empty() ? "" : ",") + Render(event);
  return text;
}

// Runs one scenario: each step is one line of a small language.
//   push <L|S|U> <type> <file|dir> <path> [sync=N] [max=N] [to=PATH] [nm]
//   pop <path> <L|S> <type> [to=PATH]   | pop none
//   done <L|S> <path>            | done! ... (expects false); redo likewise
//     (the event handed out last for that path and side, else a new one)
//   list <path> S=<events> L=<events>   (Type/Status[#max], comma-separated, "-" for none)
//   stats size=N server=N local=N proc=N
//   gone <path> | node <path>
//   notes <NAME:path ...>        (the notifications since the last notes)
class Scenario {
 public:
  // The recorder is attached before the first step, so the first notes step of a scenario also
  // sees what its first push sent.
  Scenario() : tree_(1) { tree_.AddObserver(&recorder_); }

  // A failed ASSERT in a handler leaves that handler alone and the following steps still run, so
  // after one mismatch later failures may be mere consequences; the first one reported is the one
  // to read. Calling Run again on the same scenario continues with the tree as the earlier steps
  // left it.
  void Run(const std::vector<std::string>& steps) {
    for (const std::string& step : steps) {
      SCOPED_TRACE(step);
      std::istringstream in(step);
      std::string op;
      in >> op;
      // Most handlers read their words from the stream, but Notes gets the raw text after the six
      // characters of "notes ", since its expected value contains spaces. The step "notes " is
      // exactly six long and so expects no notification at all. An unknown word ends the scenario,
      // because FAIL returns from Run.
      if (op == "push") Push(in);
      else if (op == "pop") Pop(in);
      else if (op == "done" || op == "done!" || op == "redo" || op == "redo!") Finish(op, in);
      else if (op == "list") List(in);
      else if (op == "stats") Stats(in);
      else if (op == "gone" || op == "node") Node(op, in);
      else if (op == "notes") Notes(step.size() > 6 ? step.substr(6) : std::string());
      else FAIL() << "unknown step";
    }
  }

  // Lets a test mix direct calls with steps. An event popped directly is not remembered in
  // popped_, so a later done step would not find it there.
  EventTree& tree() { return tree_; }

 private:
  // The four leading words are required and the options may follow in any order. A sync id or max
  // that is not given keeps the event's default.
  void Push(std::istringstream& in) {
    std::string side, type, file_type, path, option;
    in >> side >> type >> file_type >> path;
    Event event(TypeOf(type), SideOf(side));
    event.SetPath(path);
    event.SetSessionId(1);
    event.SetFileType(file_type == "dir" ? Event::FTYPE_DIRECTORY : Event::FTYPE_FILE);
    while (in >> option) {
      // rfind with position 0 can match only at the start, so it serves as a prefix test; the
      // number given to substr is the prefix length, 5 for "sync=" and 4 for "max=".
      if (option.rfind("sync=", 0) == 0) event.SetSyncId(std::stoull(option.substr(5)));
      else if (option.rfind("max=", 0) == 0) event.SetMaxSyncId(std::stoull(option.substr(4)));
      else if (option.rfind("to=", 0) == 0) event.SetOptPath(option.substr(3));
      else if (option == "nm") event.AddAttributes(Event::EV_ATTR_NOT_MERGEABLE);
      else FAIL() << "unknown option " << option;
    }
    // Only an unknown side is expected to be refused. An older server event that the tree drops
    // still returns true: after sync=5, a push with sync=4 passes this check, and it takes a
    // following list or notes step to show that nothing was filed.
    EXPECT_EQ(tree_.Push(event), event.GetSource() != Event::SOURCE_UNKNOWN);
  }

  // "pop none" is more than a check: a Pop that returns false ends the current scan, so the next
  // pop starts again from the root and may offer nodes already handed out. Rows use it that way to
  // get a redone event back.
  void Pop(std::istringstream& in) {
    std::string path, side, type;
    in >> path;
    Event out;
    if (path == "none") {
      EXPECT_FALSE(tree_.Pop(out)) << "handed out " << out.ToString();
      return;
    }
    // Stays empty when the step has no fourth word, and then the rename target is not checked.
    // Otherwise the word is compared together with its "to=" prefix.
    std::string to;
    in >> side >> type >> to;
    // Stops here when nothing was handed out; otherwise a blank event would be compared and then
    // stored as if it were running.
    ASSERT_TRUE(tree_.Pop(out));
    EXPECT_EQ(out.GetPath(), path);
    EXPECT_EQ(out.GetSource(), SideOf(side));
    EXPECT_EQ(out.GetType(), TypeOf(type));
    if (!to.empty()) {
      EXPECT_EQ("to=" + out.GetOptPath(), to);
    }
    EXPECT_TRUE(out.IsProcessing());
    // The key uses the path as the step spells it, not as the tree splits it. After "pop a//b/ L
    // modify", the step "done L a/b" finds no entry and goes on with a new event, which still
    // works there because the tree looks the node up by path components.
    popped_[side + path] = out;
  }

  // Gives back the copy that pop received, so a redo carries that event's own fields. Without such
  // a copy it sends a plain modify for the side and path, which is enough for the refusal steps,
  // where no event was handed out.
  void Finish(const std::string& op, std::istringstream& in) {
    std::string side, path;
    in >> side >> path;
    const bool want = op.back() != '!';
    Event event(Event::EV_MODIFY, SideOf(side));
    event.SetPath(path);
    const auto it = popped_.find(side + path);
    if (it != popped_.end()) event = it->second;
    // Matches both "done" and "done!"; the mark only changes the expected result.
    const bool is_done = op.rfind("done", 0) == 0;
    EXPECT_EQ(is_done ? tree_.Done(event) : tree_.Redo(event), want);
    // Forgets the copy only when the step expects success, so an event whose completion was meant
    // to be refused can still be given back by a later step.
    if (want && it != popped_.end()) popped_.erase(it);
  }

  // The server field must come before the local one, since each word is compared whole with its
  // "S=" or "L=" prefix. The node itself must exist: a path whose node is expected to be dropped
  // is checked with gone instead.
  void List(std::istringstream& in) {
    std::string path, server, local;
    in >> path >> server >> local;
    const EventTree::TreeNode* node = tree_.FindNode(path);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ("S=" + RenderList(node->data.server_event_list), server);
    EXPECT_EQ("L=" + RenderList(node->data.local_event_list), local);
  }

  // Checks just the fields that the step names, so "stats size=1" says nothing about the sides.
  // The size counts both halves of a local rename, and proc counts aborted events too: a list of
  // Create/Abort,Modify/Waitting gives size=2 proc=1.
  void Stats(std::istringstream& in) {
    std::string field;
    while (in >> field) {
      const size_t eq = field.find('=');
      const std::string name = field.substr(0, eq);
      const size_t want = std::stoul(field.substr(eq + 1));
      if (name == "size") EXPECT_EQ(tree_.GetSize(), want);
      else if (name == "server") EXPECT_EQ(tree_.GetServerEventCount(), want);
      else if (name == "local") EXPECT_EQ(tree_.GetLocalEventCount(), want);
      else if (name == "proc") EXPECT_EQ(tree_.GetProcessingEventCount(), want);
      else FAIL() << "unknown stat " << name;
    }
  }

  // "gone" asks for the absence of the node, not merely of its events, and so also checks that
  // emptied nodes were taken out of the tree.
  void Node(const std::string& op, std::istringstream& in) {
    std::string path;
    in >> path;
    if (op == "gone") EXPECT_EQ(tree_.FindNode(path), nullptr);
    else EXPECT_NE(tree_.FindNode(path), nullptr);
  }

  // Clears even after a mismatch, so each notes step covers just the time since the previous one
  // and one wrong entry does not spoil the next comparison. A row without a notes step leaves its
  // notifications unchecked.
  void Notes(const std::string& want) {
    EXPECT_EQ(recorder_.notes, want);
    recorder_.notes.clear();
  }

  EventTree tree_;
  Recorder recorder_;
  std::map<std::string, Event> popped_;  // by side + path
};

// The name is put in the failure trace, next to the failing step.
struct ScenarioCase {
  const char* name;
  std::vector<std::string> steps;
};

// Some rows rest on counts. Where a removal keeps non-mergeable events and rename halves, size=6
// is one modify, two renames of two halves each, and the removal itself. In the local folder
// removal, /d/b was already running, so it is aborted and its node stays, while /d/x/a and /d/c go
// together with their nodes; /d then has to wait until the aborted event is done. SYNC:/d comes
// last but one because /d had no event before.
const ScenarioCase kPushScenarios[] = {
    {"two local modifies leave one event with the newer content",
     {"push L modify file /f max=1", "push L modify file /f max=2", "list /f S=- L=Modify/Waitting#2",
      "stats size=1 local=1 server=0 proc=0", "notes SYNC:/f PUSH:/f PUSH:/f"}},
    {"a waiting create followed by a modify becomes a modify",
     {"push L create file /f", "push L modify file /f max=3", "list /f S=- L=Modify/Waitting#3", "stats size=1"}},
    {"a modify does not merge into a create of another file type",
     {"push L create dir /f", "push L modify file /f", "list /f S=- L=Create/Waitting,Modify/Waitting"}},
    {"a modify followed by a create stays two events",
     {"push L modify file /f", "push L create file /f", "list /f S=- L=Modify/Waitting,Create/Waitting"}},
    {"a non-mergeable event is never merged into",
     {"push L modify file /f nm", "push L modify file /f", "list /f S=- L=Modify/Waitting,Modify/Waitting"}},
    {"a remove drops the waiting modify of its path and sends no path sync",
     {"push L modify file /f", "notes SYNC:/f PUSH:/f", "push L remove file /f", "list /f S=- L=Remove/Waitting",
      "notes REMOVE:/f PUSH:/f", "stats size=1"}},
    {"a remove keeps a modify with a greater sync id",
     {"push L modify file /f sync=5", "push L remove file /f", "list /f S=- L=Modify/Waitting,Remove/Waitting"}},
    {"a local modify aborts a running upload and waits behind it",
     {"push L create file /f", "pop /f L create", "push L modify file /f", "list /f S=- L=Create/Abort,Modify/Waitting",
      "notes SYNC:/f PUSH:/f POP:/f ABORT:/f PUSH:/f", "stats size=2 proc=1", "pop none", "done L /f",
      "list /f S=- L=Modify/Waitting", "pop /f L modify", "done L /f", "gone /f", "stats size=0"}},
    {"a server push never aborts a running event",
     {"push S modify file /f sync=1", "pop /f S modify", "push S modify file /f sync=2",
      "list /f S=Modify/Processing,Modify/Waitting L=-"}},
    {"an older server event is dropped silently, an equal one merges",
     {"push S modify file /f sync=5 max=1", "notes SYNC:/f PUSH:/f", "push S modify file /f sync=4 max=2",
      "list /f S=Modify/Waitting#1 L=-", "notes ", "push S modify file /f sync=5 max=3", "list /f S=Modify/Waitting#3 L=-",
      "stats size=1 server=1"}},
    {"a newer server remove cleans the waiting server events of the path and below",
     {"push S modify file /d/a sync=1", "push S create dir /d sync=2", "push S remove dir /d sync=3",
      "list /d S=Remove/Waitting L=-", "gone /d/a", "stats size=1",
      "notes SYNC:/d/a PUSH:/d/a SYNC:/d PUSH:/d REMOVE:/d/a PATHREMOVE:/d/a REMOVE:/d PUSH:/d"}},
    {"a server remove older than the path's newest keeps what is below",
     {"push S modify file /d/a sync=9", "push S modify dir /d sync=9", "push S remove dir /d sync=8", "node /d/a",
      "list /d S=Modify/Waitting L=-"}},
    {"a local folder removal cleans below it, aborts running work and drops empty nodes",
     {"push L create file /d/x/a", "push L modify file /d/b", "push L create file /d/c", "pop /d/b L modify",
      "notes SYNC:/d/x/a PUSH:/d/x/a SYNC:/d/b PUSH:/d/b SYNC:/d/c PUSH:/d/c POP:/d/b", "push L remove dir /d",
      "notes REMOVE:/d/x/a PATHREMOVE:/d/x/a ABORT:/d/b REMOVE:/d/c PATHREMOVE:/d/c SYNC:/d PUSH:/d", "gone /d/x",
      "gone /d/c", "list /d/b S=- L=Modify/Abort", "list /d S=- L=Remove/Waitting", "stats size=2 proc=1",
      "pop none", "done L /d/b", "pop /d L remove", "done L /d", "stats size=0", "gone /d"}},
    {"a removal keeps non-mergeable events and rename halves below it",
     {"push L modify file /d/a nm", "push L rename file /d/r to=/e", "push L rename file /q to=/d/t",
      "push L remove dir /d", "list /d/a S=- L=Modify/Waitting", "list /d/r S=- L=Rename/Waitting",
      "list /d/t S=- L=RenameTo/Blocking", "stats size=6"}},
    {"a removal keeps the other side's events",
     {"push S modify file /d/a sync=1", "push L remove dir /d", "list /d/a S=Modify/Waitting L=-"}},
    {"paths name nodes whatever their slashes",
     {"push L modify file a//b/", "list /a/b S=- L=Modify/Waitting", "pop a//b/ L modify", "done L a/b",
      "gone /a"}},
    {"a push from an unknown source is refused and makes no node",
     {"push U modify file /u", "gone /u", "stats size=0", "notes "}},
};

// The rows turn on when a scan ends. A redo does not end it, so /a comes back only after /b and a
// pop that finds nothing, whereas a push starts over and offers /a at once. In the row with two
// events on /a, the first is non-mergeable so that a second one remains after the done; /a was
// already handed out in that scan, so /b goes first.
const ScenarioCase kPopScenarios[] = {
    {"a folder runs before what is below it and holds it while running",
     {"push L modify dir /a", "push L modify file /a/b", "pop /a L modify", "pop none", "done L /a",
      "pop /a/b L modify", "done L /a/b", "stats size=0"}},
    {"a folder waits while something below it runs; siblings still run",
     {"push L modify file /a/b", "push L modify file /a/c", "pop /a/b L modify", "push L modify dir /a",
      "pop /a/c L modify", "pop none", "done L /a/b", "pop none", "done L /a/c", "pop /a L modify"}},
    {"breadth first: a shallower path goes before a deeper one pushed earlier",
     {"push L modify file /x/y/z", "push L modify file /q", "pop /q L modify", "pop /x/y/z L modify"}},
    {"children go in creation order",
     {"push L modify file /b", "push L modify file /a", "push L modify file /c", "pop /b L modify",
      "pop /a L modify", "pop /c L modify", "pop none"}},
    {"the server event of a node goes before the local one",
     {"push L modify file /f", "push S modify file /f sync=1", "pop /f S modify", "pop none", "done S /f",
      "pop /f L modify"}},
    {"after a redo the event comes back only once the scan ran dry",
     {"push L modify file /a", "push L modify file /b", "pop /a L modify", "redo L /a", "pop /b L modify",
      "pop none", "pop /a L modify"}},
    {"after a redo a push starts a new scan from the root",
     {"push L modify file /a", "push L modify file /b", "pop /a L modify", "redo L /a", "push L modify file /c",
      "pop /a L modify", "pop /b L modify", "pop /c L modify"}},
    {"a node handed out in a scan is not offered again in it",
     {"push L modify file /a nm", "push L modify file /a", "push L modify file /b", "pop /a L modify",
      "done L /a", "list /a S=- L=Modify/Waitting", "pop /b L modify", "pop none", "pop /a L modify"}},
    {"done of a path not in the tree or of a blocked head is refused",
     {"done! L /nowhere", "push L rename file /x to=/y", "done! L /y", "redo! L /y", "redo! L /x",
      "list /y S=- L=RenameTo/Blocking", "done! U /x"}},
    {"redo of a waiting head is refused and changes nothing",
     {"push L modify file /a", "redo! L /a", "list /a S=- L=Modify/Waitting"}},
};

// A done of the first half also removes the blocked one, hence UPTODATE:/y before DONE:/x. After a
// redo, /y runs first because /x was already handed out in that scan. In the circle row, a blocked
// half at /m would hold /m/x, whose completion alone frees /q and with it /q/p, so the second
// rename is filed as a removal and a creation. Work moved with a folder sends PATHREMOVE at the
// old path and SYNC at the new one, without a second PUSH; size=4 there is the folder's two halves
// plus a removal and a creation.
const ScenarioCase kRenameScenarios[] = {
    {"a rename files a blocked second half that is never offered",
     {"push L rename file /x to=/y", "list /x S=- L=Rename/Waitting", "list /y S=- L=RenameTo/Blocking",
      "notes SYNC:/x PUSH:/x SYNC:/y PUSH:/y", "stats size=2", "pop /x L rename", "pop none", "done L /x",
      "notes POP:/x UPTODATE:/y DONE:/x UPTODATE:/x", "gone /x", "gone /y", "stats size=0"}},
    {"the two halves of a rename never merge",
     {"push L rename file /x to=/y", "push L rename file /x to=/y",
      "list /x S=- L=Rename/Waitting,Rename/Waitting", "list /y S=- L=RenameTo/Blocking,RenameTo/Blocking"}},
    {"a blocked second half holds the folders below its path",
     {"push L modify file /y/z", "push L rename dir /x to=/y", "pop /x L rename", "pop none", "done L /x",
      "pop /y/z L modify"}},
    {"a redo splits a rename into a removal and a creation",
     {"push L rename file /x to=/y", "pop /x L rename", "redo L /x", "list /x S=- L=Remove/Waitting",
      "list /y S=- L=Create/Waitting", "stats size=2 proc=0", "pop /y L create", "pop none", "pop /x L remove"}},
    {"a rename first cleans the old path",
     {"push L modify file /x", "push L rename file /x to=/y", "list /x S=- L=Rename/Waitting"}},
    {"a rename into its own folder keeps both halves",
     {"push L rename dir /a to=/a/b", "list /a S=- L=Rename/Waitting", "list /a/b S=- L=RenameTo/Blocking",
      "pop /a L rename", "done L /a", "gone /a"}},
    {"a rename whose blocked half would hold the rename it waits on becomes a removal and a creation",
     {"push L rename dir /m/x to=/q", "push L rename dir /q/p to=/m", "list /q S=- L=RenameTo/Blocking",
      "list /q/p S=- L=Remove/Waitting", "list /m S=- L=Create/Waitting", "pop /m L create", "pop none",
      "done L /m", "pop /m/x L rename", "done L /m/x", "pop /q/p L remove", "done L /q/p", "stats size=0"}},
    {"a chain of three renames that would wait in a circle runs",
     {"push L rename dir /a/x to=/b", "push L rename dir /b/y to=/c", "push L rename dir /c/z to=/a",
      "list /c/z S=- L=Remove/Waitting", "list /a S=- L=Create/Waitting", "pop /a L create", "pop none", "done L /a",
      "pop /a/x L rename", "done L /a/x", "pop /b/y L rename", "done L /b/y", "pop /c/z L remove", "done L /c/z",
      "stats size=0"}},
    {"a rename that waits on another without a circle keeps its halves",
     {"push L rename dir /m/x to=/q", "push L rename dir /q/p to=/r", "list /q/p S=- L=Rename/Waitting",
      "list /r S=- L=RenameTo/Blocking", "pop /m/x L rename", "pop none", "done L /m/x", "pop /q/p L rename",
      "done L /q/p", "stats size=0"}},
    {"a rename onto its own path completes",
     {"push L rename file /x to=/x", "list /x S=- L=Rename/Waitting,RenameTo/Blocking", "pop /x L rename",
      "done L /x", "stats size=0"}},
    {"a file's removal below a renamed folder waits at the new path behind the folder's rename",
     {"push L remove file /d/f", "push L rename dir /d to=/e", "gone /d/f", "list /e/f S=- L=Remove/Waitting",
      "notes SYNC:/d/f PUSH:/d/f PATHREMOVE:/d/f SYNC:/e/f SYNC:/d PUSH:/d SYNC:/e PUSH:/e", "stats size=3",
      "pop /d L rename to=/e", "pop none", "done L /d", "pop /e/f L remove", "done L /e/f", "stats size=0",
      "gone /e"}},
    {"a file's rename inside a renamed folder becomes a removal and a creation below the new name",
     {"push L rename file /d/f to=/d/g", "push L rename dir /d to=/e", "gone /d/f", "gone /d/g",
      "list /e/f S=- L=Remove/Waitting", "list /e/g S=- L=Create/Waitting", "stats size=4", "pop /d L rename",
      "pop none", "done L /d", "pop /e/f L remove", "pop /e/g L create", "done L /e/f", "done L /e/g",
      "stats size=0", "gone /e"}},
    {"a file renamed out of a renamed folder is removed below the new name and created where it went",
     {"push L rename file /d/f to=/x", "push L rename dir /d to=/e", "list /e/f S=- L=Remove/Waitting",
      "list /x S=- L=Create/Waitting", "pop /d L rename", "pop /x L create", "pop none", "done L /d",
      "pop /e/f L remove", "done L /e/f", "done L /x", "stats size=0"}},
    {"a file renamed into a renamed folder is removed where it was and created below the new name",
     {"push L rename file /x to=/d/f", "push L rename dir /d to=/e", "gone /d/f", "list /x S=- L=Remove/Waitting",
      "list /e/f S=- L=Create/Waitting", "pop /x L remove", "pop /d L rename", "pop none", "done L /x",
      "done L /d", "pop /e/f L create", "done L /e/f", "stats size=0"}},
    {"a rename already running below a renamed folder stays as it is",
     {"push L rename file /d/f to=/d/g", "pop /d/f L rename", "push L rename dir /d to=/e",
      "list /d/f S=- L=Rename/Processing", "list /d/g S=- L=RenameTo/Blocking", "pop none", "done L /d/f",
      "pop /d L rename", "done L /d", "stats size=0"}},
    {"a folder's rename leaves a running removal below it in place and waits for it",
     {"push L remove file /d/f", "pop /d/f L remove", "push L rename dir /d to=/e", "list /d/f S=- L=Remove/Processing",
      "pop none", "done L /d/f", "pop /d L rename", "done L /d", "stats size=0"}},
    {"a rename from the server is one server event, completed on the server side",
     {"push S rename file /x to=/y sync=3", "list /x S=Rename/Waitting L=-", "gone /y", "pop /x S rename",
      "done! L /x", "done S /x", "stats size=0"}},
    {"a rename from the server and a local one crossing it do not wait on each other",
     {"push L rename file /a to=/b", "push S rename file /b to=/a sync=1", "pop /a L rename", "pop none",
      "done L /a", "pop /b S rename", "done S /b", "stats size=0"}},
};

// Each row gets its own tree, recorder and popped events, so a failed row cannot disturb the next
// and the rows may be reordered freely.
void RunAll(const ScenarioCase* begin, const ScenarioCase* end) {
  for (const ScenarioCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    Scenario scenario;
    scenario.Run(c->steps);
  }
}

// The bounds come from the array, so a new row runs without a change here, but a new table needs a
// test of its own.
TEST(EventTreeTest, PushRules) { RunAll(std::begin(kPushScenarios), std::end(kPushScenarios)); }
TEST(EventTreeTest, PopRules) { RunAll(std::begin(kPopScenarios), std::end(kPopScenarios)); }
TEST(EventTreeTest, RenameRules) { RunAll(std::begin(kRenameScenarios), std::end(kRenameScenarios)); }

// The caller's copy, not the event stored in the tree, decides what waits after a redo. Error
// count, flags and attributes are changed on that copy between Pop and Redo and must then be found
// on the head, which is waiting again.
TEST(EventTreeTest, RedoKeepsTheCallersChanges) {
  EventTree tree(4);
  Event event(Event::EV_MODIFY, Event::SOURCE_LOCAL);
  event.SetPath("/f");
  ASSERT_TRUE(tree.Push(event));
  Event out;
  ASSERT_TRUE(tree.Pop(out));
  out.SetErrorCount(3);
  out.SetFlags(2048);
  out.AddAttributes(Event::EV_ATTR_NOT_MERGEABLE);
  ASSERT_TRUE(tree.Redo(out));
  const Event& head = tree.FindNode("/f")->data.local_event_list.front();
  EXPECT_EQ(head.GetErrorCount(), 3u);
  EXPECT_EQ(head.GetFlags(), 2048u);
  EXPECT_FALSE(head.IsMergeable());
  EXPECT_TRUE(head.IsWaiting());
  // This event is itself still mergeable; it is the attribute now on the waiting head that keeps
  // them apart. Had the redo lost it, the two modifies would have merged and the size would be 1
  // instead of 2.
  ASSERT_TRUE(tree.Push(event));
  EXPECT_EQ(tree.GetSize(), 2u) << "a non-mergeable redone event is not merged into";
}

// Clears a tree that holds linked rename halves, a server event in a subfolder and an event being
// processed, with a scan in progress, so links, counts and scan state all have something to lose.
TEST(EventTreeTest, ClearEmptiesEverything) {
  Scenario scenario;
  scenario.Run({"push L rename file /x to=/y", "push S modify file /a/b sync=1", "pop /x L rename"});
  EventTree& tree = scenario.tree();
  tree.Clear();
  EXPECT_TRUE(tree.IsEmpty());
  EXPECT_EQ(tree.GetSize(), 0u);
  EXPECT_EQ(tree.GetServerEventCount(), 0u);
  EXPECT_EQ(tree.GetLocalEventCount(), 0u);
  EXPECT_EQ(tree.GetProcessingEventCount(), 0u);
  EXPECT_TRUE(tree.GetRoot()->children.empty());
  Event out;
  EXPECT_FALSE(tree.Pop(out));
  // Reuses the path that was running when the tree was cleared. Getting the modify here shows that
  // neither the old rename nor its mark from the earlier scan survived; the pop also replaces the
  // stale copy kept under the same key.
  scenario.Run({"push L modify file /x", "pop /x L modify", "done L /x", "stats size=0"});
}

// The 2500 characters split as 1023 + 1023 + 454, and "b" makes the fourth part. The doubled and
// the trailing slash add no empty parts, and a path of slashes alone has no components, which
// means the root.
TEST(EventTreeTest, LongComponentsAreCutInto1023BytePieces) {
  const std::string long_name(2500, 'n');
  const std::vector<std::string> parts = EventTree::SplitPath("/" + long_name + "//b/");
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].size(), 1023u);
  EXPECT_EQ(parts[1].size(), 1023u);
  EXPECT_EQ(parts[2].size(), 454u);
  EXPECT_EQ(parts[3], "b");
  EXPECT_TRUE(EventTree::SplitPath("///").empty());
}

// Takes the limit from both sides: a path of exactly kMaxPathComponents components is filed,
// cleaned and destroyed, and one more component is refused.
TEST(EventTreeTest, DeepestAcceptedPathIsCleanedAndTornDownAndADeeperOneRefused) {
  std::string deep;
  for (size_t i = 0; i < EventTree::kMaxPathComponents; ++i) deep += "/d";
  {
    // The inner scope makes the destructor run within the test, on a tree that is again at full
    // depth.
    EventTree tree(3);
    Event modify(Event::EV_MODIFY, Event::SOURCE_LOCAL);
    modify.SetPath(deep);
    ASSERT_TRUE(tree.Push(modify));
    Event remove(Event::EV_REMOVE, Event::SOURCE_LOCAL);
    remove.SetPath("/d");
    ASSERT_TRUE(tree.Push(remove));  // cleans every level below /d
    EXPECT_EQ(tree.GetSize(), 1u);
    // The removal has dropped the deep nodes, so this push builds them anew for the tear-down. The
    // removal at /d is still waiting above them and is therefore what the next pop hands out.
    ASSERT_TRUE(tree.Push(modify));
    Event out;
    ASSERT_TRUE(tree.Pop(out));
    EXPECT_EQ(out.GetPath(), "/d");
  }  // tears a tree of that depth down
  EventTree tree(3);
  Event too_deep(Event::EV_MODIFY, Event::SOURCE_SERVER);
  too_deep.SetPath(deep + "/d");
  EXPECT_FALSE(tree.Push(too_deep));
  // The source path is short and only the target is too deep, so the refusal has to come from
  // checking the target as well. The empty root afterwards shows that neither half was filed and
  // no node was left behind.
  Event rename(Event::EV_RENAME, Event::SOURCE_LOCAL);
  rename.SetPath("/x");
  rename.SetOptPath(deep + "/d");
  EXPECT_FALSE(tree.Push(rename));
  EXPECT_TRUE(tree.IsEmpty());
  EXPECT_TRUE(tree.GetRoot()->children.empty());
}

// One event at /a/b tells a node's own count from that of its subtree: local is 1 at b alone,
// while tlocal is 1 at b, a and the root. Each level indents by two spaces, and the event line
// sits four further in than its node.
TEST(EventTreeTest, PrintShowsNodesCountsAndEvents) {
  EventTree tree(2);
  Event event(Event::EV_CREATE, Event::SOURCE_LOCAL);
  event.SetPath("/a/b");
  ASSERT_TRUE(tree.Push(event));
  const std::string text = tree.ToString();
  EXPECT_EQ(text,
            "* / - event count: {local: 0, server: 0, tlocal: 1, tserver: 0, tlocal_p: 0, tserver_p: 0, "
            "tlocal_nr: 1, tserver_nr: 0}\n"
            "  * a - event count: {local: 0, server: 0, tlocal: 1, tserver: 0, tlocal_p: 0, tserver_p: 0, "
            "tlocal_nr: 1, tserver_nr: 0}\n"
            "    * b - event count: {local: 1, server: 0, tlocal: 1, tserver: 0, tlocal_p: 0, tserver_p: 0, "
            "tlocal_nr: 1, tserver_nr: 0}\n"
            "        > " + event.ToString() + "\n");
  // Only runs the logging variant; its output is not compared with the text above.
  tree.Print();
}

}  // namespace
}  // namespace LKEvent
