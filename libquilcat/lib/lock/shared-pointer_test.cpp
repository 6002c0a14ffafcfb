/*
 * Exercises cat::SharedPointer and cat::WeakPointer through Tracked, whose static counters record
 * live instances and destructions. The fixture zeroes both counters before a test and expects no
 * live instance after it, so a leaked Tracked fails the test that made it. The earlier tests check
 * counts, casts, comparisons and expiry on one thread; the last two let threads race over the
 * final references and compare the destruction total after each round.
 */
#include "libquilcat/lib/lock/shared-pointer.h"

#include <gtest/gtest.h>

#include <memory>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

// Counts live instances and destructions so tests see exactly when, and how
// often, an object is destroyed.
struct Tracked {
  // Atomic because in the threaded tests the destructor runs on whichever thread drops the last
  // reference.
  static std::atomic<int> live;
  static std::atomic<int> destroyed;
  explicit Tracked(int v = 0) : value(v) { live.fetch_add(1); }
  // Being virtual, it lets a SharedPointer<Tracked> be the last owner of a Derived, and it makes
  // the type polymorphic, which dynamic_cast needs.
  virtual ~Tracked() {
    live.fetch_sub(1);
    destroyed.fetch_add(1);
  }
  int value;
};
std::atomic<int> Tracked::live{0};
std::atomic<int> Tracked::destroyed{0};

struct Derived : Tracked {
  explicit Derived(int v) : Tracked(v) {}
};

class SharedPointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tracked::live = 0;
    Tracked::destroyed = 0;
  }
  // Runs after the test body has returned, so pointers local to the body have already dropped
  // their references.
  void TearDown() override { EXPECT_EQ(Tracked::live.load(), 0) << "an object leaked"; }
};

TEST_F(SharedPointerTest, EmptyPointersOwnACounterAndBehaveLikeAnyOther) {
  struct Case {
    const char* name;
    cat::SharedPointer<Tracked> (*make)();
  };
  const Case kCases[] = {
      {"default-constructed", [] { return cat::SharedPointer<Tracked>(); }},
      {"from null", [] { return cat::SharedPointer<Tracked>(static_cast<Tracked*>(nullptr)); }},
      {"from nullptr", [] { return cat::SharedPointer<Tracked>(nullptr); }},
      {"reset to nothing", [] {
         cat::SharedPointer<Tracked> p(new Tracked);
         // A null argument passes the early return in Reset, so the Tracked is destroyed here and
         // p goes on with a fresh counter.
         p.Reset();
         return p;
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cat::SharedPointer<Tracked> p = c.make();
    EXPECT_FALSE(p);
    EXPECT_EQ(p.Get(), nullptr);
    EXPECT_EQ(p.GetUseCount(), 1);
    EXPECT_TRUE(p.IsUnique());
    {
      cat::SharedPointer<Tracked> copy = p;
      EXPECT_EQ(p.GetUseCount(), 2);
      EXPECT_TRUE(copy == p);
    }
    EXPECT_EQ(p.GetUseCount(), 1);
  }
}

TEST_F(SharedPointerTest, LastOwnerDestroysTheObjectOnce) {
  auto* raw = new Tracked(7);
  {
    cat::SharedPointer<Tracked> a(raw);
    cat::SharedPointer<Tracked> b = a;
    {
      cat::SharedPointer<Tracked> c;
      // Frees the counter c was built with, then a, b and c share one count of 3.
      c = b;
      EXPECT_EQ(a.GetUseCount(), 3);
    }
    // Moves b to a counter of its own; with c gone too, the count falls from 2 to 1 and a is the
    // sole owner.
    b.Reset();
    EXPECT_EQ(Tracked::destroyed.load(), 0);
    EXPECT_EQ(a->value, 7);
    EXPECT_TRUE(a.IsUnique());
  }
  EXPECT_EQ(Tracked::destroyed.load(), 1);
}

TEST_F(SharedPointerTest, AssignmentDropsTheOldObjectAndSelfAssignmentIsHarmless) {
  cat::SharedPointer<Tracked> a(new Tracked(1));
  cat::SharedPointer<Tracked> b(new Tracked(2));
  cat::SharedPointer<Tracked>& same = a;
  // The count goes from 1 to 2 and back to 1. Dropping the old reference first would reach 0 and
  // destroy the object still being assigned.
  a = same;
  EXPECT_EQ(a.GetUseCount(), 1);
  EXPECT_EQ(Tracked::destroyed.load(), 0);
  a = b;  // a was the last owner of 1
  EXPECT_EQ(Tracked::destroyed.load(), 1);
  EXPECT_EQ(a->value, 2);
  EXPECT_EQ(b.GetUseCount(), 2);
}

TEST_F(SharedPointerTest, ResetToTheHeldObjectDoesNotFreeIt) {
  auto* raw = new Tracked(3);
  cat::SharedPointer<Tracked> a(raw);
  cat::SharedPointer<Tracked> b = a;
  // Returns early because a already holds raw, so the count shared with b stays 2.
  a.Reset(raw);
  EXPECT_EQ(Tracked::destroyed.load(), 0);
  EXPECT_EQ(a.GetUseCount(), 2);
  // Only a leaves the shared counter; b keeps object 3 with a count of 1.
  a.Reset(new Tracked(4));
  EXPECT_EQ(a->value, 4);
  EXPECT_EQ(b->value, 3);
  EXPECT_TRUE(b.IsUnique());
}

TEST_F(SharedPointerTest, SwapExchangesObjectsAndCounts) {
  cat::SharedPointer<Tracked> a(new Tracked(1));
  cat::SharedPointer<Tracked> b(new Tracked(2));
  cat::SharedPointer<Tracked> b2 = b;
  // Counters move together with their objects, so the count of 2 held by b and b2 now shows
  // through a.
  a.Swap(b);
  EXPECT_EQ(a->value, 2);
  EXPECT_EQ(b->value, 1);
  EXPECT_EQ(a.GetUseCount(), 2);
  EXPECT_EQ(b.GetUseCount(), 1);
}

TEST_F(SharedPointerTest, ComparisonsUseTheObjectAddresses) {
  cat::SharedPointer<Tracked> x(new Tracked(5));
  cat::SharedPointer<Tracked> y(new Tracked(6));
  cat::SharedPointer<Tracked> x2 = x;
  EXPECT_TRUE(x == x2);
  EXPECT_FALSE(x != x2);
  EXPECT_TRUE(x <= x2 && x >= x2);
  EXPECT_FALSE(x < x2 || x > x2);
  EXPECT_TRUE(x != y);
  // Which object gets the lower address is up to the allocator, so the expected order is computed
  // rather than assumed.
  const bool x_first = std::less<Tracked*>()(x.Get(), y.Get());
  EXPECT_EQ(x < y, x_first);
  EXPECT_EQ(y > x, x_first);
  EXPECT_EQ(x >= y, !x_first);
  EXPECT_EQ(x <= y, x_first);
  // Ordered containers keep one entry per object, in address order.
  std::set<cat::SharedPointer<Tracked>> ordered{x, y, x2};
  // x and x2 hold the same address, so neither orders before the other and the set keeps two of
  // the three pointers.
  EXPECT_EQ(ordered.size(), 2u);
  EXPECT_EQ(ordered.begin()->Get(), x_first ? x.Get() : y.Get());
  EXPECT_TRUE(cat::SharedPointer<Tracked>() == nullptr);
  EXPECT_TRUE(x != nullptr);
}

TEST_F(SharedPointerTest, WeakPointerLocksWhileAliveAndExpiresAfter) {
  cat::WeakPointer<Tracked> weak;
  EXPECT_TRUE(weak.IsExpired());
  EXPECT_FALSE(weak.Lock());
  {
    cat::SharedPointer<Tracked> owner(new Tracked(9));
    weak = owner;
    EXPECT_FALSE(weak.IsExpired());
    EXPECT_EQ(weak.GetUseCount(), 1);
    cat::SharedPointer<Tracked> locked = weak.Lock();
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->value, 9);
    EXPECT_EQ(owner.GetUseCount(), 2);
  }
  EXPECT_EQ(Tracked::destroyed.load(), 1);
  EXPECT_TRUE(weak.IsExpired());
  EXPECT_EQ(weak.GetUseCount(), 0);
  // The use count is 0 and IncreaseIfAlive leaves it there, so Lock returns an empty pointer
  // instead of the old address.
  cat::SharedPointer<Tracked> late = weak.Lock();
  EXPECT_FALSE(late);
  EXPECT_EQ(late.GetUseCount(), 1) << "an empty result has a fresh counter of its own";
  // The counter survives for the remaining weak references (ASan would
  // report a use after free here otherwise) and goes with the last one.
  cat::WeakPointer<Tracked> copy = weak;
  weak.Reset();
  EXPECT_TRUE(copy.IsExpired());
}

TEST_F(SharedPointerTest, WeakPointerOutlivingNothingFreesTheCounterWithTheLastShare) {
  // Each order of dropping the last shared and the last weak reference must
  // free the counter exactly once (LeakSanitizer and ASan check both ways).
  for (bool weak_first : {false, true}) {
    SCOPED_TRACE(weak_first ? "weak dropped first" : "shared dropped first");
    // Both pointers live on the heap so that the test can choose the order in which they are
    // destroyed.
    auto* shared = new cat::SharedPointer<Tracked>(new Tracked);
    auto* weak = new cat::WeakPointer<Tracked>(*shared);
    if (weak_first) {
      // The weak count falls to 0 while the use count is still 1, so the counter stays until the
      // shared pointer goes.
      delete weak;
      delete shared;
    } else {
      // The use count falls to 0 and the object dies, but the weak count of 1 keeps the counter
      // readable for IsExpired.
      delete shared;
      EXPECT_TRUE(weak->IsExpired());
      delete weak;
    }
  }
  EXPECT_EQ(Tracked::destroyed.load(), 2);
}

TEST_F(SharedPointerTest, DerivedPointersShareOneCountAndDestroyThroughTheBase) {
  cat::SharedPointer<Derived> derived(new Derived(4));
  cat::SharedPointer<Tracked> base = derived;
  EXPECT_EQ(derived.GetUseCount(), 2);
  EXPECT_TRUE(base == derived);
  cat::SharedPointer<Derived> back = cat::DynamicPointerCast<Derived>(base);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->value, 4);
  EXPECT_EQ(base.GetUseCount(), 3);
  cat::SharedPointer<Tracked> plain(new Tracked(5));
  // The object is a plain Tracked, so dynamic_cast yields null and the result is empty, sharing
  // nothing with plain.
  EXPECT_FALSE(cat::DynamicPointerCast<Derived>(plain));
  cat::SharedPointer<Derived> down = cat::StaticPointerCast<Derived>(base);
  EXPECT_EQ(down.Get(), derived.Get());
  down.Reset();
  struct Plain {
    int n = 3;
  };
  cat::SharedPointer<Plain> mutable_plain(new Plain);
  cat::SharedPointer<const Plain> read_only = mutable_plain;  // no virtual destructor needed
  EXPECT_EQ(read_only->n, 3);
  EXPECT_EQ(mutable_plain.GetUseCount(), 2);
  // derived, base and back hold the three remaining uses. Dropping two leaves base to delete the
  // Derived through the virtual destructor of Tracked.
  derived.Reset();
  back.Reset();
  EXPECT_EQ(Tracked::destroyed.load(), 0);
  base.Reset();
  EXPECT_EQ(Tracked::destroyed.load(), 1);
}

TEST_F(SharedPointerTest, MakeSharedBuildsAnOwnedObject) {
  auto p = cat::MakeShared<Tracked>(12);
  EXPECT_EQ(p->value, 12);
  EXPECT_TRUE(p.IsUnique());
  // With no arguments the object is built as new bool(), which value-initializes it to false.
  auto flag = cat::MakeShared<bool>();
  EXPECT_FALSE(*flag);
}

TEST_F(SharedPointerTest, CopiesDroppedOnManyThreadsDestroyOnce) {
  constexpr int kThreads = 4;
  for (int round = 0; round < 100; ++round) {
    cat::SharedPointer<Tracked> original(new Tracked(round));
    std::vector<cat::SharedPointer<Tracked>> copies(kThreads, original);
    // Leaves the four entries of copies as the only owners, so the last drop happens on one of the
    // threads.
    original.Reset();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&copies, t] {
        for (int i = 0; i < 40; ++i) {
          // Each thread touches only its own entry, since a pointer value is not guarded; what the
          // threads contend for is the shared counter.
          cat::SharedPointer<Tracked> extra = copies[t];
          cat::WeakPointer<Tracked> w = extra;
        }
        copies[t].Reset();  // the threads race to drop the last shares
      });
    }
    for (auto& t : threads) t.join();
    // Each round makes one object and rounds start at 0, so the total after round 0 must be 1; a
    // double destruction would exceed it.
    ASSERT_EQ(Tracked::destroyed.load(), round + 1);
  }
}

TEST_F(SharedPointerTest, LockersRacingTheLastDropNeverReviveTheObject) {
  // Several threads lock one weak pointer while the only owner lets go. A
  // locker must either share a live object or get an empty pointer; two
  // lockers must never hand each other a use of an object already being
  // destroyed (which would destroy it a second time).
  constexpr int kLockers = 4;
  for (int round = 0; round < 300; ++round) {
    // The unique_ptr lets the test drop the owner at a chosen moment while weak stays in scope for
    // the lockers.
    auto owner = std::make_unique<cat::SharedPointer<Tracked>>(new Tracked(round));
    cat::WeakPointer<Tracked> weak = *owner;
    std::atomic<int> ready{0};
    std::vector<std::thread> lockers;
    for (int t = 0; t < kLockers; ++t) {
      lockers.emplace_back([&weak, &ready, round] {
        // The owner is dropped only after every locker has reported in, so that locking and the
        // last drop overlap.
        ready.fetch_add(1);
        for (;;) {
          cat::SharedPointer<Tracked> locked = weak.Lock();
          // Lock turns empty only after the owner and all temporary uses are gone. A locker may
          // itself hold the last use and destroy the object, and from then on the count stays 0.
          if (!locked) break;
          ASSERT_EQ(locked->value, round);
        }
      });
    }
    while (ready.load() < kLockers) std::this_thread::yield();
    owner.reset();
    for (auto& t : lockers) t.join();
    ASSERT_EQ(Tracked::destroyed.load(), round + 1);
    EXPECT_TRUE(weak.IsExpired());
  }
}

}  // namespace
