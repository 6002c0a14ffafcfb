// Fixed-capacity byte rings for the buffered reader/writer.
//
// RingBuffer (read side): unread bytes may wrap from the end of the
// storage to its start; when it runs empty the head returns to the start.
// LineBuffer (write side): pending bytes always start at the storage's
// start; a partial drain moves the rest to the front.
// Not thread-safe: owned by one buffered reader/writer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace cat {

template <typename T>
class RingBuffer {
 public:
  explicit RingBuffer(size_t capacity)
      : _storage(new T[capacity]), _data(_storage.get()), _head(_data), _capacity(capacity) {}
  RingBuffer(const RingBuffer&) = delete;
  RingBuffer& operator=(const RingBuffer&) = delete;

  size_t size() const { return _size; }
  size_t capacity() const { return _capacity; }
  bool empty() const { return _size == 0; }

  // Copies up to `n` unread items out (both pieces when they wrap); returns
  // how many.
  size_t read(T* out, size_t n) {
    n = std::min(n, _size);
    const size_t offset = static_cast<size_t>(_head - _data);
    const size_t first = std::min(n, _capacity - offset);
    std::memcpy(out, _head, first * sizeof(T));
    std::memcpy(out + first, _data, (n - first) * sizeof(T));
    _head = _data + (offset + n) % _capacity;
    _size -= n;
    if (_size == 0) _head = _data;
    return n;
  }

  // Copies up to `n` unread items out without consuming them; returns how
  // many.
  size_t peek(T* out, size_t n) const {
    n = std::min(n, _size);
    const size_t offset = static_cast<size_t>(_head - _data);
    const size_t first = std::min(n, _capacity - offset);
    std::memcpy(out, _head, first * sizeof(T));
    std::memcpy(out + first, _data, (n - first) * sizeof(T));
    return n;
  }

  // The unread items that lie in one piece from the head, in place: their
  // count in `*n` (the rest, after a wrap, follows once these are
  // consumed). Valid until the buffer changes.
  const T* readArea(size_t* n) const {
    const size_t offset = static_cast<size_t>(_head - _data);
    *n = std::min(_size, _capacity - offset);
    return _head;
  }
  // Drops the first `n` unread items (at most all of them).
  void consume(size_t n) {
    n = std::min(n, _size);
    const size_t offset = static_cast<size_t>(_head - _data);
    _head = _data + (offset + n) % _capacity;
    _size -= n;
    if (_size == 0) _head = _data;
  }

  // Storage for a refill of an empty buffer: the whole capacity.
  T* fillArea() { return _data; }
  // `n` items were stored at fillArea() of an empty buffer.
  void commitFill(size_t n) {
    _head = _data;
    _size = std::min(n, _capacity);
  }

 private:
  std::unique_ptr<T[]> _storage;
  T* _data;
  T* _head;          // first unread item
  size_t _size = 0;  // unread items
  size_t _capacity;
};

template <typename T>
class LineBuffer {
 public:
  explicit LineBuffer(size_t capacity)
      : _storage(new T[capacity]), _data(_storage.get()), _head(_data), _capacity(capacity) {}
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  size_t size() const { return _size; }
  size_t capacity() const { return _capacity; }
  size_t freeSpace() const { return _capacity - _size; }
  bool empty() const { return _size == 0; }
  const T* data() const { return _head; }

  // Appends `n` items; the caller checked freeSpace().
  void append(const T* in, size_t n) {
    std::memcpy(_data + _size, in, n * sizeof(T));
    _size += n;
  }
  // Drops the first `n` pending items and moves the rest to the front.
  void consume(size_t n) {
    n = std::min(n, _size);
    std::memmove(_data, _data + n, (_size - n) * sizeof(T));
    _size -= n;
  }

 private:
  std::unique_ptr<T[]> _storage;
  T* _data;
  T* _head;          // start of the pending items, always _data
  size_t _capacity;
  size_t _size = 0;  // pending items
};

}  // namespace cat
