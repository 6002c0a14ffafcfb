// The abort filter: its match table, which contexts an abort touches, the
// worker reports and the text form.
#include "client/core/abort-filter.h"

#include <gtest/gtest.h>

#include "client/core/testing/fake-worker-context.h"
#include "client/event/event-type.h"
#include "client/event/file-event.h"
#include "client/event/user-event.h"

namespace {

using larkspan::testing::FakeWorkerContext;

// Read at run time: the ids are handed out during static initialisation of
// another file, in an order this file cannot rely on.
int ModifyType() { return EventSystem::EventTrait<FileModifyEvent>::type_id; }
int AddType() { return EventSystem::EventTrait<FileAddEvent>::type_id; }
int FileFamily() { return EventSystem::EventTrait<FileEvent>::type_id; }
int UserFamily() { return EventSystem::EventTrait<UserEvent>::type_id; }

TEST(AbortFilterTest, MatchTable) {
  AbortFilter empty;
  AbortFilter full;
  full.AddSession(3);
  full.AddSession(7);
  full.AddConnection(2);
  full.SetPath("/a");
  full.SetEventType(ModifyType());
  full.SetEventGroupType(FileFamily());
  full.SetReason(AbortFilter::REASON_PAUSE | AbortFilter::REASON_REMOVE);

  struct Case {
    const char* name;
    const AbortFilter* filter;
    bool (*match)(const AbortFilter&, bool);
    bool is_exact;
    bool want;
  };
  const Case kCases[] = {
      {"unset task matches any task without exactness", &empty,
       [](const AbortFilter& f, bool e) { return f.MatchSession(7, e); }, false, true},
      {"empty task set selects nothing with exactness", &empty,
       [](const AbortFilter& f, bool e) { return f.MatchSession(7, e); }, true, false},
      {"task in the set", &full, [](const AbortFilter& f, bool e) { return f.MatchSession(7, e); }, true, true},
      {"task not in the set", &full, [](const AbortFilter& f, bool e) { return f.MatchSession(5, e); }, false,
       false},
      {"unset connection matches", &empty, [](const AbortFilter& f, bool e) { return f.MatchConnection(9, e); },
       false, true},
      {"empty connection set with exactness", &empty,
       [](const AbortFilter& f, bool e) { return f.MatchConnection(9, e); }, true, false},
      {"connection in the set", &full, [](const AbortFilter& f, bool e) { return f.MatchConnection(2, e); }, true,
       true},
      {"other connection", &full, [](const AbortFilter& f, bool e) { return f.MatchConnection(4, e); }, false,
       false},
      {"unset path matches any path", &empty, [](const AbortFilter& f, bool e) { return f.MatchPath("/x", e); },
       false, true},
      {"unset path with exactness selects only the empty path", &empty,
       [](const AbortFilter& f, bool e) { return f.MatchPath("", e) && !f.MatchPath("/x", e); }, true, true},
      {"same path", &full, [](const AbortFilter& f, bool e) { return f.MatchPath("/a", e); }, false, true},
      {"a path below is another path", &full, [](const AbortFilter& f, bool e) { return f.MatchPath("/a/b", e); },
       false, false},
      {"unset type matches", &empty, [](const AbortFilter& f, bool e) { return f.MatchEventType(AddType(), e); },
       false, true},
      {"unset type with exactness", &empty,
       [](const AbortFilter& f, bool e) { return f.MatchEventType(AddType(), e); }, true, false},
      {"same type", &full, [](const AbortFilter& f, bool e) { return f.MatchEventType(ModifyType(), e); }, true,
       true},
      {"other type", &full, [](const AbortFilter& f, bool e) { return f.MatchEventType(AddType(), e); }, false,
       false},
      {"unset family matches", &empty,
       [](const AbortFilter& f, bool e) { return f.MatchEventGroupType(UserFamily(), e); }, false, true},
      {"same family", &full, [](const AbortFilter& f, bool e) { return f.MatchEventGroupType(FileFamily(), e); },
       true, true},
      {"other family", &full, [](const AbortFilter& f, bool e) { return f.MatchEventGroupType(UserFamily(), e); },
       false, false},
      {"unset reason matches without exactness", &empty,
       [](const AbortFilter& f, bool e) { return f.MatchReason(AbortFilter::REASON_MODIFIED, e); }, false, true},
      {"unset reason selects nothing with exactness", &empty,
       [](const AbortFilter& f, bool e) { return f.MatchReason(AbortFilter::REASON_ALL, e); }, true, false},
      {"a shared reason bit", &full,
       [](const AbortFilter& f, bool e) { return f.MatchReason(AbortFilter::REASON_REMOVE, e); }, true, true},
      {"no shared reason bit", &full,
       [](const AbortFilter& f, bool e) { return f.MatchReason(AbortFilter::REASON_MODIFIED, e); }, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.match(*c.filter, c.is_exact), c.want);
  }
}

TEST(AbortFilterTest, SetSessionReplacesTheSet) {
  AbortFilter filter;
  filter.AddSession(3);
  filter.SetSession(5);
  EXPECT_EQ(filter.GetSessions(), (std::set<uint64_t>{5}));
  filter.AddConnection(1);
  filter.SetConnection(2);
  EXPECT_EQ(filter.GetConnections(), (std::set<uint64_t>{2}));
}

// The contexts an abort touches, and the reason it records.
TEST(AbortFilterTest, AbortTouchesOnlySelectedAbortableContexts) {
  FileModifyEvent modify("/a");
  const EventHandle event(modify);
  const FakeWorkerContext::Fields base{.session_id = 7, .connection_id = 2, .path = "/a"};
  // The rescan, expand and three-way-merge handlers accept all but pause.
  const int kAllButPause = AbortFilter::REASON_ALL & ~AbortFilter::REASON_PAUSE;

  auto pause_only = [] {
    AbortFilter f;
    f.SetReason(AbortFilter::REASON_PAUSE);
    return f;
  };
  auto tracker = [] {
    AbortFilter f;
    f.SetSession(7);
    f.SetPath("/a");
    f.SetReason(AbortFilter::REASON_MODIFIED);
    return f;
  };
  auto by_type = [](int type) {
    AbortFilter f;
    f.SetEventType(type);
    return f;
  };
  // The working tracker's own: an unchanged source file keeps its worker.
  auto sparing_tracker = [&tracker] {
    AbortFilter f = tracker();
    f.SetSpareUnchangedSource(true);
    return f;
  };
  FakeWorkerContext::Fields unchanged = base;
  unchanged.source_unchanged = true;

  struct Case {
    const char* name;
    AbortFilter filter;
    FakeWorkerContext::Fields fields;
    bool has_event;
    bool want_aborted;
  };
  Case cases[] = {
      {"pause aborts a context of any task that accepts pause", pause_only(), base, true, true},
      {"pause leaves rescan-like work running", pause_only(),
       FakeWorkerContext::Fields{.session_id = 7, .path = "/a", .accepted_reasons = kAllButPause}, true, false},
      {"no reason aborts whatever the context accepts", AbortFilter(),
       FakeWorkerContext::Fields{.session_id = 1, .path = "/z", .accepted_reasons = AbortFilter::REASON_NONE}, true,
       true},
      {"an empty event handle is never aborted", AbortFilter(), base, false, false},
      {"a context that may not be aborted is left", AbortFilter(),
       FakeWorkerContext::Fields{.session_id = 7, .path = "/a", .is_abortable = false}, true, false},
      {"tracker filter aborts its task and path", tracker(), base, true, true},
      {"tracker filter leaves another task", tracker(), FakeWorkerContext::Fields{.session_id = 8, .path = "/a"},
       true, false},
      {"tracker filter leaves a path below", tracker(),
       FakeWorkerContext::Fields{.session_id = 7, .path = "/a/b"}, true, false},
      {"matching event type", by_type(ModifyType()), base, true, true},
      {"other event type", by_type(AddType()), base, true, false},
      {"a sparing filter leaves a worker whose file is as it read it", sparing_tracker(), unchanged, true, false},
      {"a sparing filter aborts a worker whose file changed", sparing_tracker(), base, true, true},
      {"a filter that does not spare aborts an unchanged file's worker", tracker(), unchanged, true, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorkerContext context(c.fields, c.has_event ? event : EventHandle());
    Duvu::ChannelTaskFilter& as_framework_filter = c.filter;
    as_framework_filter.Abort(context);
    EXPECT_EQ(context.WasAborted(), c.want_aborted);
    if (c.want_aborted) EXPECT_EQ(context.AbortReason(), c.filter.GetReason());
  }
}

TEST(AbortFilterTest, ReportDescribesEveryRunningContext) {
  FakeWorkerContext context(
      FakeWorkerContext::Fields{.session_id = 4,
                                .path = "/big.iso",
                                .working_type = W_TYPE_UPLOAD,
                                .transfer = TransferStatus{.sent_size = 100, .total_size = 4000}},
      EventHandle());
  AbortFilter filter;
  filter.SetSession(99);  // the criteria play no part in a report
  const cat::SharedPointer<Duvu::ChannelTaskReport> report =
      static_cast<const Duvu::ChannelTaskFilter&>(filter).Report(context);
  const auto status = cat::DynamicPointerCast<WorkerStatus>(report);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->GetSessionId(), 4u);
  EXPECT_EQ(status->GetWorkingType(), W_TYPE_UPLOAD);
  EXPECT_EQ(status->GetPath(), ustring("/big.iso"));
  EXPECT_EQ(status->GetSentBytes(), 100u);
  EXPECT_EQ(status->GetTotalSize(), 4000u);
  EXPECT_EQ(status->GetBitRate(), 0u);

  // A context of the framework alone is neither aborted nor reported.
  Duvu::ChannelHandlerContext plain;
  filter.Abort(plain);
  EXPECT_FALSE(static_cast<const Duvu::ChannelTaskFilter&>(filter).Report(plain));
}

TEST(AbortFilterTest, ToStringShowsEveryCriterion) {
  EXPECT_EQ(AbortFilter().ToString(),
            "{path: '', event_type: 'No', group_type: 'No', reason: '0', sess_id: [], conn_id: []}");
  AbortFilter filter;
  filter.SetPath("/a");
  filter.SetEventType(ModifyType());
  filter.SetEventGroupType(FileFamily());
  filter.SetReason(AbortFilter::REASON_PAUSE);
  filter.AddSession(5);
  filter.AddSession(1);
  filter.AddConnection(2);
  EXPECT_EQ(filter.ToString(),
            "{path: '/a', event_type: 'FileModifyEvent', group_type: 'FileEvent', reason: '2', sess_id: [1, 5], "
            "conn_id: [2]}");
}

}  // namespace
