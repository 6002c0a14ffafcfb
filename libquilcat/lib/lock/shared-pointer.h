// SharedPointer / WeakPointer: the base library's thread-safe
// reference-counted owning pointer and its weak companion.
//
// Ownership rules (callers rely on them):
// - Every SharedPointer owns a ReferenceCounter while its object lives, even
//   an empty one: default construction makes a fresh counter with use count
//   1 and a null object.
// - The last SharedPointer to drop its reference destroys the object (the
//   virtual destructor for class types); the counter itself goes when both
//   counts are 0, whichever side drops last.
// - WeakPointer::Lock yields a SharedPointer to the object while any
//   SharedPointer still holds it, else an empty one with a fresh counter.
//
// Thread contract: the counts change only under the counter's mutex, so
// pointers to one object may be copied and dropped on any threads at once.
// The pointee is not guarded; one pointer VALUE must not be assigned on one
// thread while another copies or drops it.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/thread-mutex.h"

namespace cat {

// Both counts of a ReferenceCounter, as they are after the operation that
// returned them.
struct CountResult {
  int32_t use_count;
  int32_t weak_count;
};

// The control block shared by all shared and weak pointers to one object.
class ReferenceCounter {
 public:
  ReferenceCounter(int32_t use_count, int32_t weak_count)
      : use_count_(use_count), weak_count_(weak_count) {}

  CountResult Increase() { LockGuard g(mutex_); return {++use_count_, weak_count_}; }
  CountResult IncreaseWeak() { LockGuard g(mutex_); return {use_count_, ++weak_count_}; }
  CountResult Decrease() { LockGuard g(mutex_); return {--use_count_, weak_count_}; }
  CountResult DecreaseWeak() { LockGuard g(mutex_); return {use_count_, --weak_count_}; }
  CountResult GetUseCount() { LockGuard g(mutex_); return {use_count_, weak_count_}; }
  // Adds a use only while the object is alive (use count above 0). A weak
  // pointer locks through this: adding first and checking after would let
  // two lockers racing with the last owner's drop see each other's
  // temporary use, revive the object being destroyed, and destroy it twice.
  CountResult IncreaseIfAlive() {
    LockGuard g(mutex_);
    if (use_count_ > 0) ++use_count_;
    return {use_count_, weak_count_};
  }

 private:
  ThreadMutex mutex_;
  int32_t use_count_;   // guarded by mutex_
  int32_t weak_count_;  // guarded by mutex_
};

template <typename T>
class WeakPointer;

template <typename T>
class SharedPointer {
 public:
  using element_type = T;

  // Empty: a fresh counter with use count 1 and no object.
  SharedPointer() : counter_(new ReferenceCounter(1, 0)), pointer_(nullptr) {}
  SharedPointer(std::nullptr_t) : SharedPointer() {}  // NOLINT: empty, like the default
  // Takes ownership of `object` (may be null): a fresh counter, use count 1.
  explicit SharedPointer(T* object) : counter_(new ReferenceCounter(1, 0)), pointer_(object) {}

  SharedPointer(const SharedPointer& other) : counter_(other.counter_), pointer_(other.pointer_) {
    counter_->Increase();
  }
  // Shares an object held through a derived type. T must have a virtual
  // destructor, since the last owner may be this pointer.
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*> &&
                                                    !std::is_same_v<U, T>>>
  SharedPointer(const SharedPointer<U>& other)  // NOLINT: implicit like T* from U*
      : counter_(other.counter_), pointer_(other.pointer_) {
    static_assert(DestroysSafelyFrom<U>(),
                  "a SharedPointer to a base class needs a virtual destructor");
    counter_->Increase();
  }

  // Locks a weak pointer: shares its object when a SharedPointer still holds
  // it, else empty (fresh counter).
  explicit SharedPointer(const WeakPointer<T>& weak);

  ~SharedPointer() { Dereference(); }

  // Takes the new reference first, then drops the old one, so assigning a
  // pointer to itself (or to a copy of itself) is harmless.
  SharedPointer& operator=(const SharedPointer& other) {
    Assign(other.counter_, other.pointer_);
    return *this;
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*> &&
                                                    !std::is_same_v<U, T>>>
  SharedPointer& operator=(const SharedPointer<U>& other) {
    static_assert(DestroysSafelyFrom<U>(),
                  "a SharedPointer to a base class needs a virtual destructor");
    Assign(other.counter_, other.pointer_);
    return *this;
  }

  T* Get() const { return pointer_; }
  T& operator*() const { return *pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  // Drops the current reference and takes ownership of `object` with a
  // fresh counter. Resetting to the object already held changes nothing
  // (taking it a second time would free it twice).
  void Reset(T* object = nullptr) {
    if (object != nullptr && object == pointer_) return;
    Dereference();
    counter_ = new ReferenceCounter(1, 0);
    pointer_ = object;
  }

  void Swap(SharedPointer& other) {
    std::swap(counter_, other.counter_);
    std::swap(pointer_, other.pointer_);
  }

  int32_t GetUseCount() const { return counter_->GetUseCount().use_count; }
  bool IsUnique() const { return GetUseCount() == 1; }

 private:
  template <typename U>
  friend class SharedPointer;
  template <typename U>
  friend class WeakPointer;
  template <typename U, typename V>
  friend SharedPointer<U> StaticPointerCast(const SharedPointer<V>&);
  template <typename U, typename V>
  friend SharedPointer<U> DynamicPointerCast(const SharedPointer<V>&);

  // Deleting a U through a T* is sound when they are the same type up to
  // const, or T's destructor is virtual.
  template <typename U>
  static constexpr bool DestroysSafelyFrom() {
    return std::is_same_v<std::remove_cv_t<T>, std::remove_cv_t<U>> ||
           std::has_virtual_destructor_v<T>;
  }

  // Shares `counter` (already counted by someone else) and adds a reference.
  SharedPointer(ReferenceCounter* counter, T* object) : counter_(counter), pointer_(object) {
    counter_->Increase();
  }

  void Assign(ReferenceCounter* counter, T* object) {
    counter->Increase();
    Dereference();
    counter_ = counter;
    pointer_ = object;
  }

  // Drops this pointer's reference. The decision to destroy is taken on the
  // counts read under the counter's mutex, so of two threads dropping the
  // last two references exactly one destroys.
  void Dereference() {
    if (counter_ == nullptr) return;
    ReferenceCounter* counter = counter_;
    T* object = pointer_;
    counter_ = nullptr;
    pointer_ = nullptr;
    const CountResult after = counter->Decrease();
    if (after.use_count != 0) return;  // the use count read was not 1
    delete object;
    if (after.weak_count == 0) delete counter;
  }

  ReferenceCounter* counter_;  // never null while this pointer lives
  T* pointer_;                 // the object; may be null
};

template <typename T>
class WeakPointer {
 public:
  // Shares nothing: expired, use count 0.
  WeakPointer() : counter_(nullptr), pointer_(nullptr) {}
  WeakPointer(const SharedPointer<T>& shared)  // NOLINT: implicit, as weak_ptr is
      : counter_(shared.counter_), pointer_(shared.pointer_) {
    counter_->IncreaseWeak();
  }
  WeakPointer(const WeakPointer& other) : counter_(other.counter_), pointer_(other.pointer_) {
    if (counter_ != nullptr) counter_->IncreaseWeak();
  }
  ~WeakPointer() { Reset(); }

  WeakPointer& operator=(const SharedPointer<T>& shared) {
    Assign(shared.counter_, shared.pointer_);
    return *this;
  }
  WeakPointer& operator=(const WeakPointer& other) {
    Assign(other.counter_, other.pointer_);
    return *this;
  }

  // A SharedPointer to the object while one still holds it, else an empty
  // SharedPointer.
  SharedPointer<T> Lock() const { return SharedPointer<T>(*this); }
  // True when no SharedPointer holds the object any more (or none ever did).
  bool IsExpired() const { return GetUseCount() == 0; }
  int32_t GetUseCount() const {
    return counter_ == nullptr ? 0 : counter_->GetUseCount().use_count;
  }

  // Drops the weak reference; the counter goes with the last reference of
  // either kind.
  void Reset() {
    if (counter_ == nullptr) return;
    ReferenceCounter* counter = counter_;
    counter_ = nullptr;
    pointer_ = nullptr;
    const CountResult after = counter->DecreaseWeak();
    if (after.weak_count == 0 && after.use_count == 0) delete counter;
  }

  void Swap(WeakPointer& other) {
    std::swap(counter_, other.counter_);
    std::swap(pointer_, other.pointer_);
  }

 private:
  template <typename U>
  friend class SharedPointer;

  void Assign(ReferenceCounter* counter, T* object) {
    if (counter != nullptr) counter->IncreaseWeak();
    Reset();
    counter_ = counter;
    pointer_ = object;
  }

  ReferenceCounter* counter_;  // null only when default-constructed or reset
  T* pointer_;
};

template <typename T>
SharedPointer<T>::SharedPointer(const WeakPointer<T>& weak) : counter_(nullptr), pointer_(nullptr) {
  if (weak.counter_ != nullptr && weak.counter_->IncreaseIfAlive().use_count > 0) {
    counter_ = weak.counter_;
    pointer_ = weak.pointer_;
    return;
  }
  // The object is gone (or never was): an empty pointer with a fresh counter.
  counter_ = new ReferenceCounter(1, 0);
}

// A new object of type T built from `args`, owned by the returned pointer.
template <typename T, typename... Args>
SharedPointer<T> MakeShared(Args&&... args) {
  return SharedPointer<T>(new T(std::forward<Args>(args)...));
}

// Shares `from`'s object as a T (static_cast). The object is destroyed
// through whichever type the last owner holds, so either the types match or
// the destructor is virtual.
template <typename T, typename U>
SharedPointer<T> StaticPointerCast(const SharedPointer<U>& from) {
  return SharedPointer<T>(from.counter_, static_cast<T*>(from.pointer_));
}

// Shares `from`'s object as a T when dynamic_cast succeeds; else empty.
template <typename T, typename U>
SharedPointer<T> DynamicPointerCast(const SharedPointer<U>& from) {
  T* p = dynamic_cast<T*>(from.pointer_);
  if (p == nullptr) return SharedPointer<T>();
  return SharedPointer<T>(from.counter_, p);
}

// Comparisons look at the object pointers only; std::less gives the total
// order that ordered containers of shared pointers use.
template <typename T, typename U>
bool operator==(const SharedPointer<T>& a, const SharedPointer<U>& b) { return a.Get() == b.Get(); }
template <typename T, typename U>
bool operator!=(const SharedPointer<T>& a, const SharedPointer<U>& b) { return a.Get() != b.Get(); }
template <typename T>
bool operator<(const SharedPointer<T>& a, const SharedPointer<T>& b) { return std::less<T*>()(a.Get(), b.Get()); }
template <typename T>
bool operator>(const SharedPointer<T>& a, const SharedPointer<T>& b) { return b < a; }
template <typename T>
bool operator<=(const SharedPointer<T>& a, const SharedPointer<T>& b) { return !(b < a); }
template <typename T>
bool operator>=(const SharedPointer<T>& a, const SharedPointer<T>& b) { return !(a < b); }
template <typename T>
bool operator==(const SharedPointer<T>& a, std::nullptr_t) { return a.Get() == nullptr; }
template <typename T>
bool operator!=(const SharedPointer<T>& a, std::nullptr_t) { return a.Get() != nullptr; }

}  // namespace cat
