/*
 * Checks the value types of the event tree through their getters and text forms: events with their
 * metadata, the counts taken over an event list, and the links between list entries. The event
 * cases compare single getters or the whole ToString line, so the exact wording is part of what is
 * tested. The metadata cases take a copy and then change one side, which shows whether the two
 * still influence each other. The link cases use iterators into one EventList as both keys and
 * targets, so that list stays alive and unchanged while links refer to it.
 */
#include "client/event-tree/event.h"

#include <gtest/gtest.h>

namespace LKEvent {
namespace {

TEST(TreeEventTest, NewCreateIsWaitingMergeableAndPrintsSo) {
  Event event(Event::EV_CREATE, Event::SOURCE_LOCAL);
  EXPECT_TRUE(event.IsWaiting());
  EXPECT_TRUE(event.IsMergeable());
  EXPECT_EQ(event.GetFileType(), Event::FTYPE_UNKNOWN);
  // The whole line is compared byte for byte. An empty path keeps its label and separators, giving
  // "path: , status".
  EXPECT_EQ(event.ToString(),
            "{type: Create, source: Local, file_type: Unknown, path: , status: Waitting, sync_id: 0, max_id: 0, "
            "sess_id: 0, attribute: Mergeable}");
}

TEST(TreeEventTest, TextFormsOfEveryValue) {
  struct Case { Event::EventType type; const char* text; };
  const Case types[] = {{Event::EV_UNKNOWN, "Unknown"}, {Event::EV_ANY, "Any"}, {Event::EV_EMPTY, "Empty"},
                        {Event::EV_CREATE, "Create"}, {Event::EV_MODIFY, "Modify"}, {Event::EV_REMOVE, "Remove"},
                        {Event::EV_RENAME, "Rename"}, {Event::EV_RENAME_TO, "RenameTo"},
                        {Event::EV_THREE_WAY_MERGE, "ThreeWayMerge"}, {Event::EV_EXPAND, "Expand"},
                        {Event::EV_RESCAN, "Rescan"}, {Event::EV_EXPAND_DELETE, "ExpandDelete"}};
  for (const Case& c : types) EXPECT_STREQ(Event(c.type, Event::SOURCE_ANY).GetEventTypeString(), c.text);
  // The index doubles as the enumerator's numeric value, so the order of the texts must follow the
  // enum, which has to count up from 0 without gaps. For example, i = 2 is cast to a source that
  // must print "Server". The status and file type tables below rest on the same rule.
  const char* sources[] = {"Unknown", "Any", "Server", "Local"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(Event(Event::EV_ANY, static_cast<Event::EventSource>(i)).GetSourceString(), sources[i]);
  }
  const char* statuses[] = {"Unknown", "Any", "Waitting", "Processing", "Blocking", "Done", "Abort"};
  const char* file_types[] = {"Unknown", "Any", "File", "Dir", "SymLink"};
  Event event;
  for (int i = 0; i < 7; ++i) {
    event.SetStatus(static_cast<Event::EventStatus>(i));
    EXPECT_STREQ(event.GetStatusString(), statuses[i]);
  }
  for (int i = 0; i < 5; ++i) {
    event.SetFileType(static_cast<Event::FileType>(i));
    EXPECT_STREQ(event.GetFileTypeString(), file_types[i]);
  }
  // Mergeable is the absence of a flag: adding EV_ATTR_NOT_MERGEABLE changes the text and removing
  // it brings the first text back.
  event.AddAttributes(Event::EV_ATTR_NOT_MERGEABLE);
  EXPECT_STREQ(event.GetAttributeString(), "Non-mergeable");
  event.RemoveAttributes(Event::EV_ATTR_NOT_MERGEABLE);
  EXPECT_STREQ(event.GetAttributeString(), "Mergeable");
}

TEST(TreeEventTest, TextOfAFilledEvent) {
  Event event(Event::EV_RENAME, Event::SOURCE_SERVER);
  event.SetPath("/a/b");
  event.SetFileType(Event::FTYPE_DIRECTORY);
  event.SetStatus(Event::STATUS_PROCESS);
  // The largest unsigned 64-bit value; formatting it as a signed number would print -1 and fail
  // the comparison.
  event.SetSyncId(18446744073709551615ull);
  event.SetMaxSyncId(9);
  event.SetSessionId(77);
  event.AddAttributes(Event::EV_ATTR_NOT_MERGEABLE);
  EXPECT_EQ(event.ToString(),
            "{type: Rename, source: Server, file_type: Dir, path: /a/b, status: Processing, "
            "sync_id: 18446744073709551615, max_id: 9, sess_id: 77, attribute: Non-mergeable}");
}

// The access list, the share privileges and the attribute hash live apart
// from the rest and are shared by copies: a change to one copy must never
// show in another, and emptying them gives the plain empty values back.
TEST(TreeEventTest, RareMetadataChangesStayWithTheirCopy) {
  EventMeta meta;
  EXPECT_EQ(meta.GetQuilAcl().GetAcl(), "");
  EXPECT_FALSE(meta.GetSharePrivilege().IsDisabled());
  QuilAcl acl;
  acl.SetAcl("allow:alice");
  acl.SetHash("a1");
  meta.SetQuilAcl(acl);
  meta.SetMacAttributeHash("m1");

  // Taken after the access list and the attribute hash were set but before any share privilege, so
  // the copy starts with the first two and an empty third.
  EventMeta copy = meta;
  QuilAcl other;
  other.SetAcl("deny:bob");
  copy.SetQuilAcl(other);
  SharePrivilege privilege;
  privilege.SetDenyList("bob");
  copy.SetSharePrivilege(privilege);

  EXPECT_EQ(meta.GetQuilAcl().GetAcl(), "allow:alice");
  EXPECT_EQ(meta.GetQuilAcl().GetHash(), "a1");
  EXPECT_EQ(meta.GetSharePrivilege().GetDenyList(), "");
  EXPECT_EQ(copy.GetQuilAcl().GetAcl(), "deny:bob");
  // `other` never received a hash. Finding "" here instead of "a1" shows that SetQuilAcl replaces
  // the whole value and does not merge it into the previous one.
  EXPECT_EQ(copy.GetQuilAcl().GetHash(), "");
  EXPECT_EQ(copy.GetSharePrivilege().GetDenyList(), "bob");
  EXPECT_EQ(copy.GetMacAttributeHash(), "m1");

  meta.SetQuilAcl(QuilAcl());
  meta.SetMacAttributeHash("");
  EXPECT_EQ(meta.GetQuilAcl().GetAcl(), "");
  EXPECT_EQ(meta.GetMacAttributeHash(), "");
  // Emptying the hash in `meta` leaves the copy's value in place, although the copy got it from
  // `meta`.
  EXPECT_EQ(copy.GetMacAttributeHash(), "m1");
}

TEST(TreeEventTest, ClearAndMetadataCopy) {
  Event event(Event::EV_MODIFY, Event::SOURCE_LOCAL);
  EventMeta meta;
  meta.SetFileSize(5);
  meta.SetFileHash("h");
  UnixPermission permission;
  permission.SetExecBit(true);
  // Octal, with no execute bit for anyone, so the true that GetExecBit returns below comes from
  // SetExecBit and not from the mode.
  permission.SetMode(0644);
  meta.SetUnixPermission(permission);
  SharePrivilege privilege;
  privilege.SetDisabled(true);
  privilege.SetRwList("rw");
  meta.SetSharePrivilege(privilege);
  event.SetMetadata(meta);
  event.SetPath("/x");
  event.SetErrorCount(2);
  const Event copy = event;
  EXPECT_EQ(copy.GetMetadata().GetFileSize(), 5u);
  EXPECT_TRUE(copy.GetMetadata().GetUnixPermisssion().GetExecBit());
  EXPECT_TRUE(copy.GetMetadata().GetSharePrivilege().IsDisabled());
  EXPECT_EQ(copy.GetMetadata().GetSharePrivilege().GetRwList(), "rw");
  // A cleared event has the type EV_EMPTY, not EV_UNKNOWN, while its source does go back to
  // SOURCE_UNKNOWN. Its metadata is emptied too, as the file size shows.
  event.Clear();
  EXPECT_EQ(event.GetType(), Event::EV_EMPTY);
  EXPECT_EQ(event.GetSource(), Event::SOURCE_UNKNOWN);
  EXPECT_EQ(event.GetPath(), "");
  EXPECT_EQ(event.GetErrorCount(), 0u);
  EXPECT_EQ(event.GetMetadata().GetFileSize(), 0u);
  meta.Clear();
  EXPECT_EQ(meta.GetFileHash(), "");
  EXPECT_FALSE(meta.GetUnixPermisssion().GetExecBit());
}

TEST(EventStatisticsTest, StatCountsProcessingAbortedAndNonRemove) {
  EventList list;
  Event modify(Event::EV_MODIFY, Event::SOURCE_LOCAL);
  modify.SetStatus(Event::STATUS_PROCESS);
  Event create(Event::EV_CREATE, Event::SOURCE_LOCAL);
  create.SetStatus(Event::STATUS_ABORT);
  Event remove(Event::EV_REMOVE, Event::SOURCE_LOCAL);
  // The list stores copies, so each status has to be set before this line. The processing count
  // takes in both STATUS_PROCESS and STATUS_ABORT: modify and create make 2, and remove, whose
  // status was never set, adds nothing. Modify and create are also the 2 that are not removals.
  list = {modify, create, remove};
  const EventStatistics stat = EventStatistics::Stat(list);
  EXPECT_EQ(stat.ToString(), "{count: 3, processing: 2, non-remove: 2}");
  EXPECT_EQ(stat, EventStatistics(3, 2, 2));
  const EventStatistics none = stat - stat;
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(none - stat, EventStatistics(-3, -2, -2)) << "a difference may be negative";
  EXPECT_EQ(stat + stat, EventStatistics(6, 4, 4));
  EventStatistics sum;
  sum += stat;
  sum -= EventStatistics(1, 1, 1);
  // Starting from zero, each field is added and then reduced by one: 3 - 1 = 2, 2 - 1 = 1 and 2 -
  // 1 = 1.
  EXPECT_EQ(sum, EventStatistics(2, 1, 1));
  sum.Clear();
  EXPECT_TRUE(sum.IsEmpty());
}

TEST(ReferentialActionTest, RemovingOneLinkDropsItsTargetFromTheSet) {
  EventList list(3);
  const EventRef a = list.begin();
  const EventRef b = std::next(a);
  const EventRef t = std::next(b);
  ReferentialAction links;
  links.AddConstraint(a, ReferentialAction::RENAME, t);
  links.AddConstraint(b, ReferentialAction::UNBLOCK, t);
  // At this point two links, from `a` and from `b`, lead to `t`.
  EXPECT_TRUE(links.IsConstrainted(t));
  links.RemoveConstraint(a);
  ReferentialAction::Action action;
  EventRef target;
  // Asserted rather than expected, because the next checks read `action` and `target`, which this
  // call fills in.
  ASSERT_TRUE(links.GetConstraint(b, action, target));
  EXPECT_EQ(action, ReferentialAction::UNBLOCK);
  EXPECT_EQ(target, t);
  EXPECT_FALSE(links.GetConstraint(a, action, target));
  // IsConstrainted does not count links. Removing the link from `a` takes the mark off `t`,
  // although GetConstraint has just returned `t` for `b`. A false answer therefore does not prove
  // that no link leads to the entry.
  EXPECT_FALSE(links.IsConstrainted(t));
  links.RemoveConstraint(a);  // nothing
  links.AddConstraint(b, ReferentialAction::CASCADE, a);  // replaces b's link
  ASSERT_TRUE(links.GetConstraint(b, action, target));
  EXPECT_EQ(action, ReferentialAction::CASCADE);
  EXPECT_EQ(target, a);
  links.Clear();
  EXPECT_TRUE(links.IsEmpty());
  EXPECT_FALSE(links.IsConstrainted(a));
}

}  // namespace
}  // namespace LKEvent
