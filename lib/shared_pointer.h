// shared_pointer: the engine's reference-counted owning pointer.
//
// The engine holds with it every object that several threads or records
// share (a task's event database, its compiled filter lists, selective-sync
// profiles, a server connection and its channel pool). Every value, even a
// null one, has a counter of its own: the constructor makes it with count 0
// and takes the first reference. The last value to drop its reference frees
// the counter and destroys the object.
//
// Thread contract: the count is guarded by the counter's mutex, so copies of
// one pointer may be made and dropped on any threads at once; of two threads
// dropping the last two shares exactly one frees. The object itself is not
// guarded. One shared_pointer VALUE must not be assigned on one thread while
// another thread copies or drops it.
#pragma once

#include <cstddef>
#include <mutex>

template <typename T>
class shared_pointer {
 public:
  // The control block shared by all copies of one pointer.
  struct reference_counter {
    size_t count = 0;  // guarded by mutex
    std::mutex mutex;
  };

  // Owns `object` (may be null) with a new counter.
  shared_pointer(T* object = nullptr)  // NOLINT: implicit, as the engine assigns raw pointers
      : counter(new reference_counter), pointer(object) {
    reference();
  }

  shared_pointer(const shared_pointer& other) : counter(other.counter), pointer(other.pointer) {
    reference();
  }

  ~shared_pointer() { dereference(); }

  // Gives up the current share, then owns `object` with a new counter.
  // Assigning the object this pointer already holds changes nothing: a
  // second counter over one object would free it twice.
  shared_pointer& operator=(T* object) {
    if (object != nullptr && object == pointer) return *this;
    dereference();
    counter = new reference_counter;
    pointer = object;
    reference();
    return *this;
  }

  // Gives up the current share, then shares `other`'s. Assigning a value to
  // itself, or to a copy of itself, changes nothing.
  shared_pointer& operator=(const shared_pointer& other) {
    if (other.counter == counter) return *this;
    dereference();
    counter = other.counter;
    pointer = other.pointer;
    reference();
    return *this;
  }

  T& operator*() { return *pointer; }
  const T& operator*() const { return *pointer; }
  T* operator->() { return pointer; }
  const T* operator->() const { return pointer; }
  explicit operator bool() const { return pointer != nullptr; }

  // The owned object, or null.
  T* get() const { return pointer; }

  bool operator==(const T* other) const { return pointer == other; }
  bool operator!=(const T* other) const { return pointer != other; }
  bool operator==(const shared_pointer& other) const { return pointer == other.pointer; }
  bool operator!=(const shared_pointer& other) const { return pointer != other.pointer; }

  // The number of values sharing this one's counter (for diagnostics; it may
  // change as soon as it is read).
  size_t use_count() const {
    std::lock_guard<std::mutex> lock(counter->mutex);
    return counter->count;
  }

 private:
  void reference() {
    std::lock_guard<std::mutex> lock(counter->mutex);
    ++counter->count;
  }

  // The decision to free is taken on the count read under the lock.
  void dereference() {
    size_t was;
    {
      std::lock_guard<std::mutex> lock(counter->mutex);
      was = counter->count;
      counter->count = was - 1;
    }
    if (was != 1) return;
    delete counter;
    counter = nullptr;
    delete pointer;
    pointer = nullptr;
  }

  reference_counter* counter;  // shared by all copies; never null outside dereference()
  T* pointer;                  // the owned object; may be null
};
