/*
 * Checks when shared_pointer destroys its object, by counting the constructions and destructions
 * of a small tracked type. The fixture zeroes the counts before each test and afterwards expects
 * no live object. The cases cover null values, copies, both assignments, comparison and shares
 * dropped on several threads.
 */
#include "lib/shared_pointer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The counters are static so that they can be read after the object is gone, and atomic because
// the last share may be dropped on any thread.
struct Tracked {
  static std::atomic<int> live;
  static std::atomic<int> destroyed;
  explicit Tracked(int v = 0) : value(v) { live.fetch_add(1); }
  ~Tracked() {
    live.fetch_sub(1);
    destroyed.fetch_add(1);
  }
  int value;
};
std::atomic<int> Tracked::live{0};
std::atomic<int> Tracked::destroyed{0};

class SharedPointerEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tracked::live = 0;
    Tracked::destroyed = 0;
  }
  // Runs after the test body has returned, when its local pointers have already given up their
  // shares.
  void TearDown() override { EXPECT_EQ(Tracked::live.load(), 0) << "an object leaked"; }
};

TEST_F(SharedPointerEngineTest, NullPointerHasItsOwnCounterAndFreesOnlyThat) {
  {
    // The inner block ends both values before the destroyed count is read.
    shared_pointer<Tracked> null_ptr(nullptr);
    EXPECT_FALSE(null_ptr);
    EXPECT_EQ(null_ptr.use_count(), 1u);
    EXPECT_TRUE(null_ptr == static_cast<Tracked*>(nullptr));
    shared_pointer<Tracked> copy = null_ptr;
    EXPECT_EQ(null_ptr.use_count(), 2u);
  }
  // LeakSanitizer checks that the counter went too.
  EXPECT_EQ(Tracked::destroyed.load(), 0);
}

TEST_F(SharedPointerEngineTest, ObjectLivesUntilTheLastOfThreeCopiesGoes) {
  // The pointers themselves live on the heap so that the test picks the moment at which each share
  // ends.
  auto* a = new shared_pointer<Tracked>(new Tracked(5));
  auto* b = new shared_pointer<Tracked>(*a);
  auto* c = new shared_pointer<Tracked>(*b);
  EXPECT_EQ(c->use_count(), 3u);
  EXPECT_TRUE(*a == *c);
  struct Step {
    const char* name;
    shared_pointer<Tracked>* drop;
    int destroyed_after;
  };
  // The first owner goes first and the middle copy last, so the object's life must not depend on
  // the pointer that created it. The count falls 3, 2, 1, 0.
  const Step kSteps[] = {{"first copy", a, 0}, {"second copy", c, 0}, {"last copy", b, 1}};
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    if (s.destroyed_after == 0) {
      EXPECT_EQ((*s.drop)->value, 5);
    }
    delete s.drop;
    EXPECT_EQ(Tracked::destroyed.load(), s.destroyed_after);
  }
}

TEST_F(SharedPointerEngineTest, AssignmentsGiveUpTheOldShareFirst) {
  struct Case {
    const char* name;
    void (*assign)(shared_pointer<Tracked>& target, shared_pointer<Tracked>& other);
    int destroyed_after;  // by the assignment alone
    int target_value;
  };
  const Case kCases[] = {
      {"raw pointer onto the last owner", [](shared_pointer<Tracked>& t, shared_pointer<Tracked>&) {
         t = new Tracked(9);
       }, 1, 9},
      {"other pointer onto the last owner", [](shared_pointer<Tracked>& t, shared_pointer<Tracked>& o) {
         // Target was the only owner of object 1, so that object is destroyed; target then shares
         // object 2 with other.
         t = o;
       }, 1, 2},
      {"itself", [](shared_pointer<Tracked>& t, shared_pointer<Tracked>&) {
         shared_pointer<Tracked>& self = t;
         // Both names have the same counter, so the assignment returns early. Without that check,
         // dropping the last share would free the counter and leave none to take a new reference
         // on.
         t = self;
       }, 0, 1},
      {"its own raw object", [](shared_pointer<Tracked>& t, shared_pointer<Tracked>&) {
         // Without the early return, object 1 would be destroyed and then given a new counter.
         t = t.get();
       }, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, since the pointers of the case before destroyed their objects when the
    // loop body ended.
    Tracked::destroyed = 0;
    shared_pointer<Tracked> target(new Tracked(1));
    shared_pointer<Tracked> other(new Tracked(2));
    c.assign(target, other);
    EXPECT_EQ(Tracked::destroyed.load(), c.destroyed_after);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->value, c.target_value);
  }
  EXPECT_EQ(Tracked::live.load(), 0);
}

TEST_F(SharedPointerEngineTest, ComparesObjectPointers) {
  auto* raw = new Tracked(1);
  shared_pointer<Tracked> a(raw);
  shared_pointer<Tracked> b = a;
  shared_pointer<Tracked> other(new Tracked(2));
  EXPECT_TRUE(a == raw);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a != other);
  EXPECT_FALSE(a != b);
  EXPECT_TRUE(other != raw);
  // The const reference selects the const overloads of the two access operators.
  const shared_pointer<Tracked>& view = a;
  EXPECT_EQ(view->value, 1);
  EXPECT_EQ((*view).value, 1);
}

TEST_F(SharedPointerEngineTest, CopiesDroppedOnManyThreadsFreeExactlyOnce) {
  constexpr int kThreads = 4;
  for (int round = 0; round < 100; ++round) {
    // All four elements are copies of one temporary, which is gone by the end of this statement
    // and leaves a count of 4.
    std::vector<shared_pointer<Tracked>> copies(kThreads, shared_pointer<Tracked>(new Tracked(round)));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // Each thread touches only its own element, because one value must not be assigned while
      // another thread copies it.
      threads.emplace_back([&copies, t] {
        for (int i = 0; i < 50; ++i) shared_pointer<Tracked> extra = copies[t];
        copies[t] = nullptr;  // the threads race to drop the last share
      });
    }
    for (auto& t : threads) t.join();
    // The count runs on across rounds: 1 after round 0, 100 after round 99.
    ASSERT_EQ(Tracked::destroyed.load(), round + 1);
  }
}

}  // namespace
